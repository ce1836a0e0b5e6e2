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
                width: ListView.view.width
                objectName: "subscriptions.task." + model.guid
                guid: model.guid
                title: model.id > 0 ? "#" + model.id + " " + model.name : model.name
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
                // Read through the model: the shared project row carries the name.
                readonly property ProjectListDataItem project: model.sharedItem

                width: ListView.view.width
                objectName: "subscriptions.project." + model.guid
                guid: model.guid
                title: project ? project.name : ""
                kindText: qsTr("Projekt")
                onOpenRequested: page.openProjectRequested(guid)
                onUnsubscribeRequested: backend.setProjectSubscription(guid, false)
            }
        }
    }
}
