import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// One found invoice or offer: its number (its name while it has none), its customer, its status
// and its gross sum. The row's item is the session's shared record, so a change made anywhere
// shows at once. An invoice open in an editor is marked.
//
// Controls: "<namePrefix>.row.<n>" with ".title", ".customer", ".status", ".sum", ".open".
ItemDelegate {
    id: row

    required property var object
    required property int index
    property string namePrefix: "invoiceFinder"
    // The invoice has an editor open.
    property bool open: false

    readonly property string guid: object ? object.guid : ""
    readonly property string title: {
        if (!object)
            return ""
        if (object.number.length > 0)
            return object.number
        return object.name.length > 0 ? object.name : qsTr("Ohne Namen")
    }

    signal activated(string guid)

    objectName: namePrefix + ".row." + index
    Accessible.name: customer.name.length > 0 ? title + ", " + customer.name : title
    width: ListView.view ? ListView.view.width : implicitWidth
    highlighted: open
    onClicked: activated(guid)
    Keys.onReturnPressed: activated(guid)
    Keys.onEnterPressed: activated(guid)

    CustomerListItem {
        id: customer
        session: orvoSession
        guid: row.object ? row.object.customerGuid : ""
    }

    contentItem: RowLayout {
        spacing: 8

        InvoiceStatusBadge {
            objectName: row.objectName + ".status"
            status: row.object ? row.object.status : 0
        }

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true

            Label {
                objectName: row.objectName + ".title"
                text: row.title
                elide: Text.ElideRight
                font.bold: row.open
                Layout.fillWidth: true
            }
            Label {
                objectName: row.objectName + ".customer"
                text: customer.name
                visible: text.length > 0
                elide: Text.ElideRight
                opacity: 0.7
                font.pixelSize: 12
                Layout.fillWidth: true
            }
        }

        Label {
            objectName: row.objectName + ".sum"
            text: orvoLocaleSemantics.currencyString(row.object ? row.object.sumTotalIncl : 0)
        }

        Label {
            objectName: row.objectName + ".open"
            Accessible.name: qsTr("Geöffnet")
            visible: row.open
            text: "●"
            color: Material.accent
        }
    }
}
