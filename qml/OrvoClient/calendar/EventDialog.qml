import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The event editor: its fields (EventForm: name, location, notes, whole days, start and end, how
// it recurs, colour, calendar, participants, tags, linked tasks and, for a new event, a task to
// create with it) and the server's round of an edit. "Speichern" and "Löschen" hand the edit to
// the controller, which shows it at once; for a recurring event the user first says how far the
// edit reaches. The editor stays open with the user's values until the backend reports that the
// server carried the edit out, then closes with "Termin gespeichert" or "Termin gelöscht"; a
// refusal shows "Der Termin wurde nicht gespeichert: …" in the editor. Input that cannot be saved
// gets its German message at its field, and nothing is sent. An event the user may not write is shown read-only; Escape leaves
// without saving.
//
// openNew() starts an event in the user's own calendar (or the one given) at the next full hour,
// openRange() one with the start and end drawn in a view, openSnippet() edits the event of a
// listed snippet.
OrvoDialog {
    id: dialog

    property CalendarController controller: null
    // A CalendarBackend or a ProjectCalendarBackend: the same edit signals.
    property QtObject backend: null
    // The project a task made for a new event goes to; the user may pick another.
    property string taskProject: ""
    // Off where the page already reports every edit its backend confirms.
    property bool showNotices: true
    // The event being edited (CalendarEvent JSON); its "guid" is empty for a new one.
    property var calEvent: ({})
    // The snippet as it was when the editor opened: which occurrence an edit starts from.
    property var snippet: ({})
    readonly property bool isNew: !calEvent.guid
    readonly property bool readOnly: calEvent.writeAccess === false
    // How the stored event recurs; an edit of a series asks how far it reaches.
    readonly property bool storedAsSeries: !isNew && (calEvent.rmode || "once") !== "once"
    readonly property string startDate: form.startDate
    // Waiting for the server's answer to the edit sent: "save", "delete" or "".
    property string waiting: ""
    // The server carried the edit out and the editor is going: while it fades out, its Enter
    // still saves, and would store a new event once more.
    property bool done: false
    // Takes an edit: nothing sent is waiting for its answer and the editor is not going.
    readonly property bool idle: waiting === "" && !done
    property string failure: ""
    // Whether the controller handed the edit being sent on to the backend.
    property bool handedOn: false

    function openNew(calendar) {
        open_({ guid: "", name: "", fullday: false, calendar: calendar || backend.ownCalendar },
              controller.makeDefaultSnippet())
    }
    // A new event over the start and end of a snippet drawn in a view.
    function openRange(calendar, snippetObject) {
        open_({ guid: "", name: "", fullday: snippetObject.fullday === true,
                calendar: calendar || backend.ownCalendar }, snippetObject)
    }
    function openSnippet(snippetObject) {
        open_(controller.eventObject(snippetObject.eventGuid), snippetObject)
    }
    function open_(eventObject, snippetObject) {
        calEvent = eventObject
        snippet = snippetObject
        failure = ""
        waiting = ""
        done = false
        form.load(eventObject, snippetObject, taskProject)
        open()
        form.focusTitle()
    }
    function save() {
        if (readOnly || !idle || !form.validate())
            return
        if (storedAsSeries)
            recurringDialog.ask("edit", sendSave)
        else
            sendSave("all")
    }
    function sendSave(mode) {
        const times = form.editedTimes()
        const edited = form.editedEvent()
        send("save", function () { controller.saveEvent(edited, times, snippet, mode) })
    }
    // The controller hands an edit on at once, or not at all when the event is no longer in its
    // store (a reload replaced it while the editor was open): then no answer will ever come, and
    // the user keeps the values to open the event afresh.
    function send(kind, operation) {
        failure = ""
        waiting = kind
        handedOn = false
        operation()
        if (!handedOn) {
            waiting = ""
            failure = qsTr("Der Termin wurde inzwischen neu geladen. Bitte schließen und erneut öffnen.")
        }
    }
    function remove() {
        if (readOnly || !idle)
            return
        if (storedAsSeries)
            recurringDialog.ask("delete", sendDelete)
        else
            sendDelete("all")
    }
    function sendDelete(mode) {
        send("delete", function () { controller.deleteEvent(calEvent, snippet, mode) })
    }
    // The server carried the edit out: the editor goes and says so. A delete of one occurrence
    // is stored as a change of its series, and is still a delete to the user.
    function confirmed(message) {
        if (waiting === "")
            return
        if (showNotices)
            notice.show(waiting === "delete" ? qsTr("Termin gelöscht") : message)
        waiting = ""
        done = true
        close()
    }

    objectName: "eventDialog"
    title: isNew ? qsTr("Neuer Termin") : readOnly ? qsTr("Termin ansehen") : qsTr("Termin bearbeiten")
    width: Math.min(560, Overlay.overlay ? Overlay.overlay.width - 32 : 560)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 32 : implicitHeight)
    enterAccepts: false
    onAccepted: save()

    // Enter saves, except in the notes, where it starts a new line, and in the tag field, where
    // it adds the tag.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.visible && !form.takesEnter
        onActivated: dialog.save()
    }

    Connections {
        target: dialog.controller
        function onSavedEvent() {
            dialog.handedOn = true
        }
        function onDeletedEvent() {
            dialog.handedOn = true
        }
    }
    Connections {
        target: dialog.backend
        // Not every backend has every signal.
        ignoreUnknownSignals: true
        function onSpawnedEvent() {
            dialog.confirmed(qsTr("Termin gespeichert"))
        }
        function onSpawnedTask() {
            dialog.confirmed(qsTr("Termin und Aufgabe angelegt"))
        }
        function onDeletedEvent() {
            dialog.confirmed(qsTr("Termin gelöscht"))
        }
        function onEditFailed(reason) {
            if (dialog.waiting === "")
                return
            dialog.waiting = ""
            dialog.failure = qsTr("Der Termin wurde nicht gespeichert: %1").arg(reason)
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        // The fields end where the scroll bar begins: it lies over the right edge of its view,
        // where it would take the clicks meant for the buttons beside the times.
        rightPadding: ScrollBar.vertical.width

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 12
            enabled: dialog.idle

            EventForm {
                id: form
                controller: dialog.controller
                backend: dialog.backend
                calEvent: dialog.calEvent
                isNew: dialog.isNew
                readOnly: dialog.readOnly
                shown: dialog.visible
                Layout.fillWidth: true
            }

            Label {
                objectName: "eventDialog.failure"
                text: dialog.failure
                visible: text !== ""
                color: TextColors.error(Material.theme)
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
    }

    // Cancelling first and saving last, as in every dialog; a save closes the editor only once
    // the server confirmed it.
    footer: DialogButtons {
        // The buttons line up with the fields above.
        leftMargin: dialog.leftPadding
        rightMargin: dialog.rightPadding

        leading: Button {
            objectName: "eventDialog.delete"
            text: qsTr("Löschen")
            Accessible.name: text
            flat: true
            visible: !dialog.isNew && !dialog.readOnly
            enabled: dialog.idle
            onClicked: dialog.remove()
        }
        Button {
            objectName: "eventDialog.cancel"
            text: dialog.readOnly ? qsTr("Schließen") : qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.close()
        }
        Button {
            id: saveButton
            objectName: "eventDialog.save"
            text: qsTr("Speichern")
            Accessible.name: text
            highlighted: true
            visible: !dialog.readOnly
            enabled: dialog.idle
            onClicked: dialog.save()
        }
    }

    RecurringEditDialog {
        id: recurringDialog
    }

    Toast {
        id: notice
        objectName: "eventDialog.notice"
    }
}
