import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The tasks and projects the user subscribed to, each list in sections by root project. Opening
// a row is announced with its guid (the window opens the editor); ending a subscription goes to
// the server, and the row leaves when the server confirms it.
Page {
    id: page

    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)

    readonly property alias backend: backend

    objectName: "subscriptions.page"
    title: qsTr("Abonnements")

    SubscriptionListBackend {
        id: backend
        session: orvoSession
    }

    Component {
        id: sectionHeading

        Label {
            required property string section
            objectName: "subscriptions.section." + section
            Accessible.name: section
            text: section
            font.bold: true
            topPadding: 12
            leftPadding: 8
        }
    }

    header: Label {
        text: page.title
        font.pixelSize: 20
        padding: 16
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        Label {
            objectName: "subscriptions.empty"
            Accessible.name: text
            visible: taskList.count === 0 && projectList.count === 0 && !backend.busyObject.isBusy
            text: qsTr("Keine Abonnements")
            opacity: 0.7
        }

        Label {
            visible: taskList.count > 0
            text: qsTr("Aufgaben")
            font.pixelSize: 16
        }

        ListView {
            id: taskList
            objectName: "subscriptions.tasks"
            Accessible.name: qsTr("Abonnierte Aufgaben")
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            clip: true
            model: backend.taskModel
            section.property: "rootProjectName"
            section.delegate: sectionHeading

            delegate: SubscriptionRow {
                required property var object
                // The task as every list shows it: name, number and status follow the task cache.
                // Null while the row is taken down.
                readonly property TaskListDataItem task: object ? object.sharedItem : null

                width: ListView.view.width
                objectName: "subscriptions.task." + guid
                guid: task ? task.taskGuid : ""
                title: !task ? "" : task.id > 0 ? "#" + task.id + " " + task.name : task.name
                statusText: task ? orvoTaskSemantics.statusText(task.status) : ""
                kindText: qsTr("Aufgabe")
                onOpenRequested: page.openTaskRequested(guid)
                onUnsubscribeRequested: backend.setTaskSubscription(guid, false)
            }
        }

        Label {
            visible: projectList.count > 0
            text: qsTr("Projekte")
            font.pixelSize: 16
        }

        ListView {
            id: projectList
            objectName: "subscriptions.projects"
            Accessible.name: qsTr("Abonnierte Projekte")
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            clip: true
            model: backend.projectModel
            section.property: "rootProjectName"
            section.delegate: sectionHeading

            delegate: SubscriptionRow {
                required property var object
                // The project as every list shows it, following the project cache.
                readonly property ProjectListDataItem project: object ? object.sharedItem : null

                width: ListView.view.width
                objectName: "subscriptions.project." + guid
                guid: project ? project.projectGuid : ""
                title: project ? project.name : ""
                kindText: qsTr("Projekt")
                onOpenRequested: page.openProjectRequested(guid)
                onUnsubscribeRequested: backend.setProjectSubscription(guid, false)
            }
        }
    }
}
