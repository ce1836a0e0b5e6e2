import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The open task editors of an OpenTasksBackend as tabs, each with the task's name and, while it
// holds unsaved changes, a mark; below them the editor of the current task. A click on a tab
// makes its task current; the editor's "Schließen" closes it. "Neue Aufgabe" beside the tabs
// opens an empty editor, for users who may write tasks.
//
// Controls: "openTasks.tab.<row>", its mark "openTasks.tab.<row>.unsaved", "openTasks.new" and
// the editor "openTasks.editor".
ColumnLayout {
    id: view

    property OpenTasksBackend backend: null

    // The editor's "Aktiv" box: the host sets the task active or not.
    signal setActiveRequested(OpenTask task, bool active)
    // The editor's work breakdown asks to open a task or a project.
    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)
    // A message of the editor's task is to become a new task.
    signal makeTaskFromMailRequested(MailItem mail)
    // A new invoice or offer filled from the task of guid.
    signal invoiceFromSourceRequested(string guid, bool offer)

    objectName: "openTasks"
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        spacing: 0

        TabBar {
            id: tabs
            objectName: "openTasks.tabs"
            Accessible.name: qsTr("Geöffnete Aufgaben")
            currentIndex: view.backend && view.backend.currentTask ? view.backend.indexOfTask(view.backend.currentTask) : -1
            Layout.fillWidth: true

            Repeater {
                model: view.backend ? view.backend.model : null

                TabButton {
                    id: tab

                    required property int index
                    required property var object
                    readonly property bool dirty: object.dirtyObject.dirty
                    readonly property string name: object.overviewBackend.name.length > 0
                                                   ? object.overviewBackend.name : qsTr("Neue Aufgabe")

                    objectName: "openTasks.tab." + index
                    Accessible.name: dirty ? qsTr("%1, nicht gespeichert").arg(name) : name
                    width: implicitWidth
                    // A task not created yet has no guid to open it by.
                    onClicked: object.taskGuid.length > 0 ? view.backend.openTask(object.taskGuid)
                                                          : view.backend.showTask(object)

                    contentItem: RowLayout {
                        spacing: 4
                        Label {
                            text: tab.name
                            elide: Text.ElideRight
                            Layout.maximumWidth: 200
                        }
                        Label {
                            objectName: tab.objectName + ".unsaved"
                            Accessible.name: qsTr("Ungespeicherte Änderungen")
                            visible: tab.dirty
                            text: "●"
                            color: Material.accent
                        }
                    }
                }
            }
        }

        ToolButton {
            objectName: "openTasks.new"
            Accessible.name: text
            text: qsTr("Neue Aufgabe")
            // Creating tasks needs the right to write them.
            visible: orvoSession !== null && orvoSession.accessWriteTask
            // The list starts no editor while an opening or closing is under way.
            enabled: view.backend !== null && !view.backend.busyObject.isBusy
            onClicked: view.backend.newTask()
        }
    }

    TaskEditor {
        objectName: "openTasks.editor"
        openTask: view.backend ? view.backend.currentTask : null
        visible: openTask !== null
        Layout.fillWidth: true
        Layout.fillHeight: true
        onCloseRequested: view.backend.closeTask(openTask.taskGuid)
        onSetActiveRequested: view.setActiveRequested(openTask, active)
        onOpenTaskRequested: view.openTaskRequested(guid)
        onOpenProjectRequested: view.openProjectRequested(guid)
        onMakeTaskFromMailRequested: view.makeTaskFromMailRequested(mail)
        onInvoiceFromSourceRequested: view.invoiceFromSourceRequested(guid, offer)
    }
}
