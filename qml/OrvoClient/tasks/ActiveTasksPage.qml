import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The start view: the tasks the user set active, in sections by root project, narrowed by a
// name filter and sorted by name or by the user's latest changes (a setting). Each row works on
// its task in place; opening a task is announced with its guid (the window opens the editor).
Page {
    id: page

    signal openTaskRequested(string guid)

    readonly property alias backend: backend

    objectName: "activeTasks.page"
    title: qsTr("Aktive Aufgaben")

    ActiveTasksListBackend {
        id: backend
        sortByLastModified: orvoSettings.sortActiveTasksByModifiedTime
        session: orvoSession
    }

    // A task that just became active is brought into view.
    Connections {
        target: backend
        function onNewSingleItemAtIndex(index) { list.positionViewAtIndex(index, ListView.Contain) }
    }

    header: ColumnLayout {
        spacing: 0

        Label {
            text: page.title
            font.pixelSize: 20
            padding: 16
            bottomPadding: 4
        }

        // One line that creates a placed, active, tracked task; hidden without the right.
        QuickTaskCreation {
            backend: page.backend
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8

            TextField {
                id: filterField
                objectName: "activeTasks.filter"
                Accessible.name: placeholderText
                placeholderText: qsTr("Aufgaben filtern")
                selectByMouse: true
                Layout.fillWidth: true
                onTextChanged: backend.filter = text
            }

            Switch {
                objectName: "activeTasks.sortByModified"
                Accessible.name: text
                text: qsTr("Nach letzter Änderung sortieren")
                checked: orvoSettings.sortActiveTasksByModifiedTime
                onToggled: orvoSettings.sortActiveTasksByModifiedTime = checked
            }
        }
    }

    Component {
        id: sectionHeading

        Label {
            required property string section
            objectName: "activeTasks.section." + section
            Accessible.name: section
            text: section
            font.bold: true
            topPadding: 12
            leftPadding: 8
        }
    }

    ListView {
        id: list
        objectName: "activeTasks.list"
        Accessible.name: qsTr("Aktive Aufgaben")
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        spacing: 4
        model: backend.sectionedModel
        section.property: "rootProjectName"
        section.delegate: sectionHeading

        delegate: ActiveTaskRow {
            width: ListView.view.width
            backend: page.backend
            onOpenRequested: page.openTaskRequested(guid)
        }
    }

    Label {
        objectName: "activeTasks.empty"
        Accessible.name: text
        anchors.centerIn: parent
        visible: list.count === 0 && !backend.busyObject.isBusy
        text: filterField.text.length > 0 ? qsTr("Keine passende aktive Aufgabe") : qsTr("Keine aktiven Aufgaben")
        opacity: 0.7
    }
}
