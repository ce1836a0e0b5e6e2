import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// One found customer: its name and firm. The list's row keeps the values of the answer that
// listed it, so the row shows the session's shared record of its guid, which follows later
// changes. Activating it asks for the customer's page.
ItemDelegate {
    id: row

    required property var object
    required property int index
    readonly property string guid: object ? object.guid : ""
    // The customer's page is open.
    property bool current: false

    signal activated(string guid)

    // The list answer's values until the shared record has loaded.
    readonly property string name: shown.name.length > 0 ? shown.name : (object ? object.name : "")
    readonly property string firm: shown.name.length > 0 ? shown.firm : (object ? object.firm : "")

    objectName: "customerFinder.row." + index
    text: name
    Accessible.name: firm.length > 0 ? name + ", " + firm : name
    highlighted: current
    width: ListView.view ? ListView.view.width : implicitWidth
    onClicked: activated(guid)
    Keys.onReturnPressed: activated(guid)
    Keys.onEnterPressed: activated(guid)

    CustomerListItem {
        id: shown
        session: orvoSession
        guid: row.guid
    }

    contentItem: ColumnLayout {
        spacing: 0
        Label {
            objectName: row.objectName + ".name"
            text: row.name
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Label {
            objectName: row.objectName + ".firm"
            text: row.firm
            visible: text.length > 0
            elide: Text.ElideRight
            font.pixelSize: 12
            opacity: 0.7
            Layout.fillWidth: true
        }
    }
}
