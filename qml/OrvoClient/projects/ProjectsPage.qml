import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo
import "../shell"

// The projects area: the finder with, beside it, the editors holding unsaved changes, and one
// tab per open project editor (the editor is made when the first project opens), marked while
// it holds unsaved changes. One OpenProjectsBackend holds the editors for the whole window; the
// window asks it for unsaved changes before a logout or closing, and closing a changed editor
// asks first.
//
// Controls: "projects.tab.finder", the editors' tabs "projects.tab.<row>" with their mark
// "projects.tab.<row>.unsaved", the changed editors beside the finder "projects.modified.<row>",
// and the editor "projectEditor".
Page {
    id: page
    objectName: "projects.page"

    readonly property alias openProjects: openProjects
    // The editor on screen: the backend's current one, or a new one (without guid) whose tab
    // the user chose, since the backend opens editors by guid only.
    property var shownEditor: null
    property bool finderShown: true

    // A task is to open in the tasks area; the shell takes it there.
    signal openTaskRequested(string guid)
    // A message about a project is to become a new task in the tasks area; the shell takes it there.
    signal newTaskFromMailRequested(MailItem mail)
    // A new invoice or offer filled from a project; the shell takes it to the invoice area.
    signal invoiceFromSourceRequested(string guid, bool offer)

    // What the unsaved-changes prompt needs of an editor: its title, save() and discard().
    function promptEntry(editor, discard) {
        return {
            title: editor.title,
            save: function () { return editor.save() },
            discard: discard
        }
    }

    function openProject(guid) {
        finderShown = false
        if (openProjects.currentEntity && openProjects.currentEntity.projectGuid === guid)
            shownEditor = openProjects.currentEntity
        openProjects.openEntity(guid)
    }

    function newProject() {
        const editor = openProjects.newEntity()
        if (!editor)
            return
        shownEditor = editor
        finderShown = false
    }

    function showEditor(editor) {
        finderShown = false
        if (editor.projectGuid.length > 0)
            openProjects.openEntity(editor.projectGuid)
        shownEditor = editor
    }

    // Closing an editor with unsaved changes asks first; "Verwerfen" closes it without them.
    function closeEditor(editor) {
        const close = function () { openProjects.closeEntity(editor.projectGuid) }
        if (!editor.dirtyObject.dirty) {
            close()
            return
        }
        closePrompt.ask([promptEntry(editor, function () {})], close)
    }

    OpenProjectsBackend {
        id: openProjects
        session: orvoSession
        onCurrentEntityChanged: page.shownEditor = currentEntity
    }

    // The window's unsaved-changes hook: the changed editors, as the prompt lists them.
    QtObject {
        id: unsavedHook
        function modifiedEditors() {
            return openProjects.modifiedEditors().map(function (editor) {
                return page.promptEntry(editor, function () { editor.discard() })
            })
        }
    }

    Component.onCompleted: appWindow.registerEditorBackend(unsavedHook)
    Component.onDestruction: appWindow.unregisterEditorBackend(unsavedHook)

    UnsavedChangesDialog {
        id: closePrompt
        objectName: "projects.closePrompt"
    }

    header: TabBar {
        id: tabs
        objectName: "projects.tabs"
        Accessible.name: qsTr("Projektbereiche")
        currentIndex: page.finderShown ? 0 : openProjects.indexOfEntity(page.shownEditor) + 1

        TabButton {
            objectName: "projects.tab.finder"
            text: qsTr("Projekte finden")
            Accessible.name: text
            width: implicitWidth
            onClicked: page.finderShown = true
        }

        Repeater {
            model: openProjects.model

            TabButton {
                id: tab

                required property int index
                required property var object
                readonly property bool dirty: object.dirtyObject.dirty
                readonly property string name: object.title

                objectName: "projects.tab." + index
                Accessible.name: dirty ? qsTr("%1, nicht gespeichert").arg(name) : name
                width: implicitWidth
                onClicked: page.showEditor(object)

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

    Orvo.PageStack {
        anchors.fill: parent
        currentIndex: page.finderShown || !page.shownEditor ? 0 : 1

        RowLayout {
            spacing: 0

            ProjectFinderPage {
                Layout.fillWidth: true
                Layout.fillHeight: true
                onOpenProjectRequested: page.openProject(guid)
                onNewProjectRequested: page.newProject()
            }
            // Beside the finder, the editors that hold unsaved changes, one click from their work.
            ListView {
                objectName: "projects.modified"
                visible: count > 0
                clip: true
                model: openProjects.modifiedProjectsModel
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
                    objectName: "projects.modified." + index
                    width: ListView.view.width
                    text: object.title
                    Accessible.name: qsTr("%1 öffnen").arg(text)
                    onClicked: page.showEditor(object)
                }
            }
        }

        Orvo.PagePart {
            ProjectEditor {
                openProject: page.shownEditor
                openProjects: page.openProjects
                onOpenProjectRequested: page.openProject(guid)
                onOpenTaskRequested: page.openTaskRequested(guid)
                onMakeTaskFromMailRequested: page.newTaskFromMailRequested(mail)
                onInvoiceFromSourceRequested: page.invoiceFromSourceRequested(guid, offer)
                onCloseRequested: page.closeEditor(openProject)
                onDiscardRequested: openProject.discard()
            }
        }
    }
}
