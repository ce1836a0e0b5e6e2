import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo

// The tasks area: the user's active tasks (the start view), the finder and the subscriptions as
// tabs, and the editors of the tasks the user opened from them; each tab but the start view is
// made when first shown. One OpenTasksBackend holds the editors for the whole area; the window
// asks it for unsaved changes before a logout or closing.
Page {
    id: page
    objectName: "tasks.page"

    readonly property alias openTasks: openTasks

    // A project is to open in the projects area; the shell takes it there.
    signal openProjectRequested(string guid)
    // A new invoice or offer filled from a task; the shell takes it to the invoice area.
    signal invoiceFromSourceRequested(string guid, bool offer)

    // Shows the task's editor (a clean one is reused) and switches to it.
    function openTask(guid) {
        openTasks.openTask(guid)
        tabs.currentIndex = editorsTab.TabBar.index
    }

    // A new task made from the message (its tags, its writers as subscribers, a link to it),
    // unsaved, in a new editor; any page that shows messages hands its card's message (a
    // MailItem, or the message's guid) here through the shell's newTaskFromMail.
    function newTaskFromMail(mail) {
        if (typeof mail === "string")
            openTasks.newTaskFromMailGuid(mail)
        else
            openTasks.newTaskFromMail(mail)
        tabs.currentIndex = editorsTab.TabBar.index
    }

    OpenTasksBackend {
        id: openTasks
        session: orvoSession
    }

    Component.onCompleted: appWindow.registerEditorBackend(openTasks)
    Component.onDestruction: appWindow.unregisterEditorBackend(openTasks)

    header: TabBar {
        id: tabs
        objectName: "tasks.tabs"
        Accessible.name: qsTr("Aufgabenbereiche")

        TabButton {
            objectName: "tasks.tab.active"
            text: qsTr("Aktive Aufgaben")
            Accessible.name: text
        }
        TabButton {
            objectName: "tasks.tab.finder"
            text: qsTr("Aufgaben finden")
            Accessible.name: text
        }
        TabButton {
            objectName: "tasks.tab.subscriptions"
            text: qsTr("Abonnements")
            Accessible.name: text
        }
        TabButton {
            id: editorsTab
            objectName: "tasks.tab.editors"
            text: openTasks.model.count > 0 ? qsTr("Offene Aufgaben (%1)").arg(openTasks.model.count)
                                            : qsTr("Offene Aufgaben")
            Accessible.name: text
        }
    }

    Orvo.PageStack {
        anchors.fill: parent
        currentIndex: tabs.currentIndex

        ActiveTasksPage {
            id: activeTasks
            onOpenTaskRequested: page.openTask(guid)
        }
        Orvo.PagePart {
            RowLayout {
                spacing: 0

                TaskFinderPage {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    onOpenTaskRequested: page.openTask(guid)
                }
                // Beside the finder, the editors that hold unsaved changes, one click from their work.
                ListView {
                    objectName: "tasks.modified"
                    visible: count > 0
                    clip: true
                    model: page.openTasks.modifiedTasksModel
                    Layout.preferredWidth: 240
                    Layout.fillHeight: true
                    header: Label {
                        text: qsTr("Ungespeicherte Änderungen")
                        font.bold: true
                        padding: 8
                    }
                    delegate: ItemDelegate {
                        required property int index
                        required property var object
                        objectName: "tasks.modified." + index
                        width: ListView.view.width
                        text: object.title
                        Accessible.name: qsTr("%1 öffnen").arg(object.title)
                        onClicked: {
                            if (object.taskGuid.length > 0)
                                page.openTask(object.taskGuid)
                            else
                                tabs.currentIndex = editorsTab.TabBar.index
                        }
                    }
                }
            }
        }
        Orvo.PagePart {
            SubscriptionsPage {
                onOpenTaskRequested: page.openTask(guid)
            }
        }
        Orvo.PagePart {
            OpenTasksView {
                backend: page.openTasks
                onOpenTaskRequested: page.openTask(guid)
                onOpenProjectRequested: page.openProjectRequested(guid)
                onMakeTaskFromMailRequested: page.newTaskFromMail(mail)
                onInvoiceFromSourceRequested: page.invoiceFromSourceRequested(guid, offer)
                // Setting a task active is open to readers too; the box follows what the server did.
                onSetActiveRequested: {
                    const overview = task.overviewBackend
                    const result = activeTasks.backend.setTaskActive(task.taskGuid, active)
                    result.finishedChanged.connect(function () {
                        if (result.finished && result.success)
                            overview.active = active
                    })
                }
            }
        }
    }
}
