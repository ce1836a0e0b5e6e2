import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// One found project: its number, name, status and priority, read from the row's
// ProjectListDataItem, so that a change pushed into the project cache shows at once. Activating
// it asks for the project.
ItemDelegate {
    id: row

    required property var object
    required property int index
    property string namePrefix: "projectFinder"

    signal activated(string guid)

    objectName: namePrefix + ".row." + index
    text: object.name
    Accessible.name: object.name
    width: ListView.view ? ListView.view.width : implicitWidth
    onClicked: activated(object.projectGuid)
    Keys.onReturnPressed: activated(object.projectGuid)
    Keys.onEnterPressed: activated(object.projectGuid)

    contentItem: RowLayout {
        Label {
            objectName: row.objectName + ".id"
            text: "#" + row.object.id
            Layout.preferredWidth: 64
        }
        Label {
            objectName: row.objectName + ".name"
            text: row.object.name
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Label {
            objectName: row.objectName + ".status"
            text: orvoProjectSemantics.statusText(row.object.status)
        }
        Label {
            objectName: row.objectName + ".priority"
            text: orvoProjectSemantics.priorityText(row.object.priority)
            Layout.preferredWidth: 72
        }
    }
}
