import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
// After QtQuick: its Binding, with restoreMode.
import QtQml 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo
import "../files"
import "../framework"
import "../links"
import "../messages"
import "../projects"
import "../timetracking"
import "../users"
import "../calendar"

// The editor of one task (an OpenTask): its fields, checklist, tags, dates, estimates, people,
// project, links and the messages about it, with "Speichern", "Verwerfen" and "Schließen". Nothing is sent while a
// field holds input it cannot read (a blank name, a date or duration not understood); the
// field says why. A refused save keeps every typed value and shows the server's reason.
// Without write access the fields only show; setting the task active and subscribing stay open,
// since the server allows both to readers.
Flickable {
    id: editor

    // The OpenTask shown; null shows nothing.
    property var openTask: null
    readonly property TaskOverviewBackend overview: openTask ? openTask.overviewBackend : null
    readonly property bool readOnly: !openTask || !openTask.writeAccess
    // The German text of the last failed save; empty otherwise.
    readonly property alias errorText: error.text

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
        return acceptable && startDate.acceptable && dueDate.acceptable
               && duration.message === "" && effort.message === ""
    }

    function save() {
        error.text = ""
        if (!inputAcceptable())
            return
        const result = editor.openTask.save()
        const settle = function () {
            if (!result.success)
                error.text = refusalText(result.jsonError)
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
        error.text = ""
        synopsis.message = ""
        editor.openTask.discard()
    }

    // The estimates as spans from the epoch, so that the duration fields can read and show them.
    // The spans are named in full: a bare "duration" would be the field of that id below.
    Orvo.PrettyTimespan {
        id: durationSpan
        onTimespanChanged: {
            if (editor.overview && editor.overview.estimatedDuration !== durationSpan.duration)
                editor.overview.estimatedDuration = durationSpan.duration
        }
    }
    Orvo.PrettyTimespan {
        id: effortSpan
        onTimespanChanged: {
            // A task without an estimate shows 0 and keeps having none until the user types one.
            if (editor.overview && editor.overview.estimatedEffort < 0 && effortSpan.duration === 0)
                return
            if (editor.overview && editor.overview.estimatedEffort !== effortSpan.duration)
                editor.overview.estimatedEffort = effortSpan.duration
        }
    }
    Connections {
        target: editor.overview
        function onEstimatedDurationChanged() {
            durationSpan.setTimespan(0, editor.overview.estimatedDuration)
        }
        function onEstimatedEffortChanged() {
            effortSpan.setTimespan(0, Math.max(0, editor.overview.estimatedEffort))
        }
        function onNameChanged() {
            if (editor.overview.name.trim().length > 0)
                synopsis.message = ""
        }
    }
    // Another task starts at its name, not where the last one was scrolled to.
    onOpenTaskChanged: contentY = 0
    onOverviewChanged: {
        if (!overview)
            return
        durationSpan.setTimespan(0, overview.estimatedDuration)
        effortSpan.setTimespan(0, Math.max(0, overview.estimatedEffort))
    }

    TaskLinkSearch {
        id: taskSearch
        text: links.searchText
        openTask: editor.openTask
    }

    // "Speichern" and the other actions stay in sight above the fields while the long form
    // scrolls beneath them, with the reason of a refused save.
    Pane {
        id: actionBar
        // The editor's own child, not its content's: it does not scroll.
        parent: editor
        z: 1
        width: editor.width
        padding: 12
        bottomPadding: 6

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 4

            Label {
                id: error
                objectName: "task.error"
                Accessible.name: text
                visible: text.length > 0
                color: Orvo.TextColors.error(Material.theme)
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            RowLayout {
                Layout.fillWidth: true
                Orvo.Button {
                    objectName: "task.save"
                    Accessible.name: text
                    text: qsTr("Speichern")
                    highlighted: true
                    // While a part still loads or asks the server (an added link is tested first),
                    // a save would miss it.
                    enabled: !editor.readOnly && editor.openTask.dirtyObject.dirty && !editor.openTask.busyObject.isBusy
                    onClicked: editor.save()
                }
                Button {
                    objectName: "task.discard"
                    Accessible.name: text
                    text: qsTr("Verwerfen")
                    enabled: editor.openTask !== null && editor.openTask.dirtyObject.dirty
                    onClicked: editor.discard()
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "task.invoice"
                    Accessible.name: text
                    text: qsTr("Aufgabe abrechnen")
                    flat: true
                    visible: orvoSession.accessWriteInvoice && editor.openTask !== null && editor.openTask.taskGuid !== ""
                    onClicked: editor.invoiceFromSourceRequested(editor.openTask.taskGuid, false)
                }
                Button {
                    objectName: "task.offer"
                    Accessible.name: text
                    text: qsTr("Aufgabe anbieten")
                    flat: true
                    visible: orvoSession.accessWriteInvoice && editor.openTask !== null && editor.openTask.taskGuid !== ""
                    onClicked: editor.invoiceFromSourceRequested(editor.openTask.taskGuid, true)
                }
                Button {
                    objectName: "task.close"
                    Accessible.name: text
                    text: qsTr("Schließen")
                    flat: true
                    onClicked: editor.closeRequested()
                }
            }
        }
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

        GridLayout {
            columns: 2
            columnSpacing: 12
            Layout.fillWidth: true

            Label { text: qsTr("Status") }
            ComboBox {
                objectName: "task.status"
                Accessible.name: qsTr("Status")
                enabled: !editor.readOnly
                model: [TaskSemantics.Open, TaskSemantics.InProgress, TaskSemantics.ForReview,
                    TaskSemantics.Paused, TaskSemantics.Closed, TaskSemantics.Deferred,
                    TaskSemantics.Deprecated]
                displayText: editor.overview ? orvoTaskSemantics.statusText(editor.overview.status) : ""
                currentIndex: editor.overview ? model.indexOf(editor.overview.status) : -1
                delegate: MenuItem {
                    required property var modelData
                    required property int index
                    objectName: "task.status." + modelData
                    Accessible.name: text
                    text: orvoTaskSemantics.statusText(modelData)
                    width: parent ? parent.width : implicitWidth
                }
                onActivated: editor.overview.status = model[index]
                Layout.fillWidth: true
            }

            Label { text: qsTr("Priorität") }
            ComboBox {
                objectName: "task.priority"
                Accessible.name: qsTr("Priorität")
                enabled: !editor.readOnly
                model: [TaskSemantics.Low, TaskSemantics.Normal, TaskSemantics.High, TaskSemantics.Critical]
                displayText: editor.overview ? orvoTaskSemantics.priorityText(editor.overview.priority) : ""
                currentIndex: editor.overview ? model.indexOf(editor.overview.priority) : -1
                delegate: MenuItem {
                    required property var modelData
                    objectName: "task.priority." + modelData
                    Accessible.name: text
                    text: orvoTaskSemantics.priorityText(modelData)
                    width: parent ? parent.width : implicitWidth
                }
                onActivated: editor.overview.priority = model[index]
                Layout.fillWidth: true
            }

            Label { text: qsTr("Farbe") }
            TaskColorChooser {
                objectName: "task.color"
                enabled: !editor.readOnly
                color: editor.overview ? editor.overview.color : "transparent"
                onPicked: function (picked) { editor.overview.color = picked }
            }
        }

        RowLayout {
            CheckBox {
                objectName: "task.private"
                Accessible.name: text
                text: qsTr("Privat")
                enabled: !editor.readOnly
                checked: editor.overview ? editor.overview.privateObject : false
                onToggled: editor.overview.privateObject = checked
            }
            CheckBox {
                objectName: "task.active"
                Accessible.name: text
                text: qsTr("Aktiv")
                enabled: editor.openTask !== null && editor.openTask.taskGuid !== ""
                checked: editor.overview ? editor.overview.active : false
                onToggled: {
                    editor.setActiveRequested(checked)
                    checked = Qt.binding(function () { return editor.overview ? editor.overview.active : false })
                }
            }
            CheckBox {
                objectName: "task.subscribe"
                Accessible.name: text
                text: qsTr("Abonniert")
                enabled: editor.openTask !== null && editor.openTask.taskGuid !== ""
                checked: editor.overview ? editor.overview.subscribed : false
                // The server's push sets the state; until then the box shows the old one.
                onToggled: {
                    editor.openTask.setSubscription(checked)
                    checked = Qt.binding(function () { return editor.overview ? editor.overview.subscribed : false })
                }
            }
        }

        Label { text: qsTr("Beschreibung"); font.bold: true }
        Orvo.OrvoTextArea {
            id: explanation
            objectName: "task.explanation"
            label: qsTr("Beschreibung")
            visible: !editor.readOnly
            text: editor.overview ? editor.overview.annotation : ""
            Layout.fillWidth: true
            Layout.preferredHeight: 120
            Connections {
                target: explanation.textArea
                function onTextChanged() {
                    if (explanation.textArea.activeFocus && editor.overview
                            && editor.overview.annotation !== explanation.text)
                        editor.overview.annotation = explanation.text
                }
            }
        }
        Orvo.MarkdownText {
            objectName: "task.explanation.preview"
            label: qsTr("Vorschau")
            markdown: editor.overview ? editor.overview.annotation : ""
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

        // Time is tracked and corrected on a stored task only.
        RowLayout {
            visible: editor.openTask !== null && editor.openTask.taskGuid !== ""
            Layout.fillWidth: true
            Label { text: qsTr("Zeiterfassung"); font.bold: true; Layout.fillWidth: true }
            TrackingControl {
                namePrefix: "task.tracking"
                label: editor.overview ? editor.overview.name : ""
                timeEfforts: editor.openTask ? editor.openTask.timeEffortBackend : null
            }
        }
        EffortList {
            id: efforts
            namePrefix: "task.efforts"
            visible: editor.openTask !== null && editor.openTask.taskGuid !== ""
            timeEfforts: editor.openTask ? editor.openTask.timeEffortBackend : null
            Layout.fillWidth: true
        }
        EffortActivity {
            namePrefix: "task.activity"
            visible: efforts.visible
            openObject: editor.openTask
            actions: efforts.actions
            Layout.fillWidth: true
        }
        EffortStatistics {
            namePrefix: "task.statistics"
            visible: efforts.visible
            timeEfforts: editor.openTask ? editor.openTask.timeEffortBackend : null
            Layout.fillWidth: true
        }

        Orvo.DateTimeField {
            id: startDate
            objectName: "task.start"
            label: qsTr("Beginn")
            event: editor.overview ? editor.overview.estimatedStartDate : null
            withTime: true
            linkPage: dateEventLink
            enabled: !editor.readOnly
            Layout.fillWidth: true
        }
        Orvo.DateTimeField {
            id: dueDate
            objectName: "task.due"
            label: qsTr("Fällig am")
            event: editor.overview ? editor.overview.dueDate : null
            withTime: true
            linkPage: dateEventLink
            enabled: !editor.readOnly
            Layout.fillWidth: true
        }
        Orvo.DurationField {
            id: duration
            objectName: "task.duration"
            label: qsTr("Geschätzte Dauer")
            timespan: durationSpan
            readOnly: editor.readOnly
            Layout.fillWidth: true
        }
        Orvo.DurationField {
            id: effort
            objectName: "task.effort"
            label: qsTr("Geschätzter Aufwand")
            timespan: effortSpan
            readOnly: editor.readOnly
            Layout.fillWidth: true
        }

        UserPicker {
            objectName: "task.responsible"
            label: qsTr("Verantwortlich")
            session: orvoSession
            enabled: !editor.readOnly
            userGuid: editor.overview ? editor.overview.responsibleUser.userGuid : ""
            onUserGuidChanged: {
                if (editor.overview && editor.overview.responsibleUser.userGuid !== userGuid)
                    editor.overview.responsibleUser.userGuid = userGuid
            }
            Layout.fillWidth: true
        }

        ProjectPicker {
            id: projectPicker
            objectName: "task.project"
            label: qsTr("Projekt")
            session: orvoSession
            allowNew: true
            requireWriteable: true
            enabled: !editor.readOnly
            onProjectGuidChanged: {
                if (editor.overview && editor.overview.projectGuid !== projectGuid)
                    editor.overview.projectGuid = projectGuid
            }
            onNewProjectNameChanged: {
                if (editor.overview && editor.overview.newProjectName !== newProjectName)
                    editor.overview.newProjectName = newProjectName
            }
            Layout.fillWidth: true
        }
        // The picker shows the project of the task shown. A binding of its own properties would end
        // with the user's first pick, and the editor of the next task would show that choice
        // while the task holds none.
        Binding {
            target: projectPicker
            property: "projectGuid"
            value: editor.overview ? editor.overview.projectGuid : ""
            restoreMode: Binding.RestoreNone
        }
        Binding {
            target: projectPicker
            property: "newProjectName"
            value: editor.overview ? editor.overview.newProjectName : ""
            restoreMode: Binding.RestoreNone
        }
        Orvo.OrvoTextField {
            objectName: "task.branch"
            label: qsTr("Zweig")
            readOnly: editor.readOnly
            text: editor.overview && editor.overview.branch.name !== undefined ? editor.overview.branch.name : ""
            onEditingFinished: {
                const name = text.trim()
                if (editor.overview && name !== (editor.overview.branch.name || ""))
                    editor.overview.branch = { "name": name }
            }
            Layout.fillWidth: true
        }

        LinksPanel {
            id: links
            page: "task.links"
            backends: editor.openTask ? [editor.openTask.blockingTasks, editor.openTask.blockedTasks,
                                         editor.openTask.parentTasks, editor.openTask.childTasks] : []
            writeAccess: !editor.readOnly
            searchModel: taskSearch.results
            Layout.fillWidth: true
        }
        // Subscribers are added by picking a user, not through the panel's search; a stored one
        // is flagged for removal there, an added one taken back.
        LinksPanel {
            page: "task.subscribers"
            backends: editor.openTask ? [editor.openTask.subscribedUsers] : []
            writeAccess: !editor.readOnly
            searchable: false
            Layout.fillWidth: true
        }
        UserPicker {
            objectName: "task.subscribers.add"
            label: qsTr("Abonnent hinzufügen")
            session: orvoSession
            visible: !editor.readOnly
            // Each pick adds one subscriber and leaves the picker empty for the next.
            onUserGuidChanged: {
                if (userGuid === "" || !editor.openTask)
                    return
                editor.openTask.addSubscriber(userGuid)
                userGuid = ""
            }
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

    // The page of the date popups that links a date to an existing date event.
    Component {
        id: dateEventLink

        DateEventLinkPage {}
    }
}
