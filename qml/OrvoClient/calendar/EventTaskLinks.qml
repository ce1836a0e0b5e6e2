import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../tasks"

// The tasks an event is linked to (its work items): each listed by name with a button that
// takes it off, and a search field below whose matches are added with a click.
ColumnLayout {
    id: links

    // Work items, {"type": "task", "guid": …} each.
    property var workItems: []
    property bool readOnly: false

    function add(guid) {
        if (workItems.some(function (item) { return item.guid === guid }))
            return
        workItems = workItems.concat([{ type: "task", guid: guid }])
    }

    objectName: "taskLinks"
    spacing: 2

    Label {
        text: qsTr("Verknüpfte Aufgaben")
        font.bold: true
    }

    Repeater {
        model: links.workItems

        RowLayout {
            id: row
            required property var modelData
            required property int index
            Layout.fillWidth: true

            TaskListDataItem {
                id: task
                session: orvoSession
                taskGuid: row.modelData.guid
            }
            Label {
                text: task.name
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: links.objectName + ".remove." + row.index
                text: "\u2715"
                Accessible.name: qsTr("Verknüpfung mit %1 entfernen").arg(task.name)
                visible: !links.readOnly
                onClicked: links.workItems = links.workItems.filter(function (item) { return item.guid !== row.modelData.guid })
            }
        }
    }

    OrvoTextField {
        id: searchField
        objectName: links.objectName + ".search"
        label: qsTr("Aufgabe verknüpfen")
        placeholder: qsTr("Aufgabe suchen")
        visible: !links.readOnly
        Layout.fillWidth: true
    }

    TaskLinkSearch {
        id: search
        text: searchField.text.trim()
        // No task of its own to leave out; the search asks through the user's session.
        openTask: ({ taskGuid: "", session: orvoSession })
    }

    Repeater {
        model: searchField.text.trim() !== "" ? search.results : null

        ItemDelegate {
            required property string guid
            required property string name
            objectName: links.objectName + ".result." + guid
            text: name
            Accessible.name: qsTr("%1 verknüpfen").arg(name)
            Layout.fillWidth: true
            onClicked: {
                links.add(guid)
                searchField.clear()
            }
        }
    }
}
