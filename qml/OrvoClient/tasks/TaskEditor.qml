import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo
import "../files"
import "../framework"
import "../messages"
import "../projects"

// The editor of one task (an OpenTask): its fields, checklist, tags, dates, estimates, people,
// project, links and the messages about it, with "Speichern", "Verwerfen" and "Schließen". Nothing is sent while a
// field holds input it cannot read (a blank name, a date or duration not understood); the
// field says why. A refused save keeps every typed value and shows the server's reason.
// Without write access the fields only show; setting the task active and subscribing stay open,
// since the server allows both to readers.
//
// Its parts: the actions (TaskEditorActions), the state (TaskStateFields), the description
// (TaskDescription), the time tracked (TaskTimeTracking), dates and estimates (TaskSchedule),
// person, project and branch (TaskAssignment), the links and subscribers (TaskRelations).
Flickable {
    id: editor

    // The OpenTask shown; null shows nothing.
    property var openTask: null
    readonly property TaskOverviewBackend overview: openTask ? openTask.overviewBackend : null
    readonly property bool readOnly: !openTask || !openTask.writeAccess
    // The German text of the last failed save; empty otherwise.
    readonly property alias errorText: actionBar.errorText

    signal closeRequested()
    // The user asks to put the task into (or take it out of) the active list. The box shows the
    // state the server pushes; the host sends the request.
    signal setActiveRequested(bool active)
    // "Öffnen" in the work breakdown: a task opens among the task editors, a project in its area.
    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)
    // "Aufgabe erstellen" on one of the task's messages: a new task is to be made of it.
    signal makeTaskFromMailRequested(MailItem mail)
    // "Aufgabe abrechnen" (offer false) or "Aufgabe anbieten" (offer true): a new invoice or offer
    // filled from this task.
    signal invoiceFromSourceRequested(string guid, bool offer)

    objectName: "task"
    // The form's laid-out height: its implicit height, read inside this binding, laid it out again.
    contentHeight: form.y + form.height + 12
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    function inputAcceptable() {
        let acceptable = true
        if (editor.overview.name.trim().length === 0) {
            synopsis.message = qsTr("Bitte einen Namen eingeben.")
            acceptable = false
        }
        return acceptable && schedule.acceptable()
    }

    function save() {
        actionBar.errorText = ""
        if (!inputAcceptable())
            return
        const result = editor.openTask.save()
        const settle = function () {
            if (!result.success)
                actionBar.errorText = refusalText(result.jsonError)
        }
        // AsyncResult has a property and a signal named "finished": watch the property.
        if (result.finished === true)
            settle()
        else
            result.finishedChanged.connect(settle)
    }

    function refusalText(code) {
        if (typeof code === "number")
            return orvoSession.responseText(code)
        if (typeof code === "string" && code.length > 0)
            return code
        return qsTr("Speichern fehlgeschlagen.")
    }

    function discard() {
        actionBar.errorText = ""
        synopsis.message = ""
        editor.openTask.discard()
    }

    Connections {
        target: editor.overview
        function onNameChanged() {
            if (editor.overview.name.trim().length > 0)
                synopsis.message = ""
        }
    }
    // Another task starts at its name, not where the last one was scrolled to.
    onOpenTaskChanged: contentY = 0

    // "Speichern" and the other actions stay in sight above the fields while the long form
    // scrolls beneath them, with the reason of a refused save.
    TaskEditorActions {
        id: actionBar
        // The editor's own child, not its content's: it does not scroll.
        parent: editor
        z: 1
        width: editor.width
        openTask: editor.openTask
        readOnly: editor.readOnly
        onSaveRequested: editor.save()
        onDiscardRequested: editor.discard()
        onCloseRequested: editor.closeRequested()
        onInvoiceFromSourceRequested: editor.invoiceFromSourceRequested(guid, offer)
    }

    ColumnLayout {
        id: form
        x: 12
        y: actionBar.height + 4
        width: editor.width - 24
        enabled: editor.overview !== null
        spacing: 8

        DirtyNotice {
            Layout.fillWidth: true
            page: "task"
            dirtyObject: editor.openTask ? editor.openTask.dirtyObject : null
            onReloadRequested: editor.openTask.refresh()
        }

        Orvo.OrvoTextField {
            id: synopsis
            objectName: "task.synopsis"
            label: qsTr("Name")
            text: editor.overview ? editor.overview.name : ""
            readOnly: editor.readOnly
            Layout.fillWidth: true
            onTextEdited: editor.overview.name = text
        }

        TaskStateFields {
            openTask: editor.openTask
            overview: editor.overview
            readOnly: editor.readOnly
            Layout.fillWidth: true
            onSetActiveRequested: editor.setActiveRequested(active)
        }

        TaskDescription {
            overview: editor.overview
            readOnly: editor.readOnly
            Layout.fillWidth: true
        }

        Label { text: qsTr("Schritte"); font.bold: true }
        ActionChecklist {
            objectName: "task.actions"
            backend: editor.openTask ? editor.openTask.actionListBackend : null
            readOnly: editor.readOnly
            Layout.fillWidth: true
        }

        Label { text: qsTr("Schlagwörter"); font.bold: true }
        TagEditor {
            objectName: "task.tags"
            tagsBackend: editor.overview ? editor.overview.activeTags : null
            readOnly: editor.readOnly
            Layout.fillWidth: true
        }

        TaskTimeTracking {
            openTask: editor.openTask
            overview: editor.overview
            Layout.fillWidth: true
        }

        TaskSchedule {
            id: schedule
            overview: editor.overview
            readOnly: editor.readOnly
            Layout.fillWidth: true
        }

        TaskAssignment {
            overview: editor.overview
            readOnly: editor.readOnly
            Layout.fillWidth: true
        }

        TaskRelations {
            openTask: editor.openTask
            readOnly: editor.readOnly
            Layout.fillWidth: true
        }

        // The task's files; new, replaced and deleted ones reach the server with the task's save.
        FileCard {
            page: "task.files"
            backend: editor.openTask ? editor.openTask.filesBackend : null
            readOnly: editor.readOnly
            Layout.fillWidth: true
        }

        // The messages about a stored task, live; writing one happens where messages are written.
        Label {
            text: qsTr("Nachrichten")
            font.bold: true
            visible: messages.visible
        }
        RelatedMessages {
            id: messages
            page: "task.messages"
            visible: editor.openTask !== null && editor.openTask.taskGuid !== ""
            mails: editor.openTask ? editor.openTask.relatedMails : null
            maximumHeight: editor.height
            Layout.fillWidth: true
            onMakeTaskRequested: editor.makeTaskFromMailRequested(mail)
            onOpenTaskRequested: editor.openTaskRequested(guid)
            onOpenProjectRequested: editor.openProjectRequested(guid)
        }

        // The task's work breakdown: its subtasks and branches. The tree takes its write access
        // from the task's own; the surface zooms and scrolls itself, so it gets a fixed height.
        // Built only while a stored task is shown: an editor kept empty needs no surface.
        Label {
            text: qsTr("Strukturplan")
            font.bold: true
            visible: wbsPart.active
        }
        Loader {
            id: wbsPart
            active: editor.openTask !== null && editor.openTask.taskGuid !== ""
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: active ? 420 : 0
            sourceComponent: WbsEditor {
                tree: editor.openTask.wbsLineTree
                onOpenRequested: function (guid, entityType) {
                    if (entityType === EntitySemantics.EntityProject)
                        editor.openProjectRequested(guid)
                    else
                        editor.openTaskRequested(guid)
                }
            }
        }

        TaskFacts {
            objectName: "task.facts"
            overview: editor.overview
            Layout.fillWidth: true
        }
    }

}
