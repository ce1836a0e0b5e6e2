import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../projects"
import "../tasks"

// The event editor: name, location, notes, whole days, start and end, how it recurs, colour,
// calendar, participants, tags, linked tasks and, for a new event, a task to create with it.
// "Speichern" and "Löschen" hand the edit to the controller, which shows it at once; for a
// recurring event the user first says how far the edit reaches. The editor stays open with the
// user's values until the backend reports that the server carried the edit out, then closes
// with "Termin gespeichert" or "Termin gelöscht"; a refusal shows "Der Termin wurde nicht
// gespeichert: …" in the editor. Input that cannot be saved gets its German message at its
// field, and nothing is sent. An event the user may not write is shown read-only; Escape leaves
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
    readonly property string startDate: startEvent.valid ? startEvent.ISOString.slice(0, 10) : ""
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
    // The recurrence chosen before the current one, and whether the user picked a colour: an
    // event without one keeps the calendar's.
    property string lastRecurrenceKey: "once"
    // The begin as the end last followed it ("yyyy-MM-ddThh:mm:ss"): a new begin moves the end by
    // as much, so the event keeps its length.
    property string followedStart: ""
    property bool colorPicked: false
    // Counts the controller's updates, so that what is read from it follows them.
    property int controllerRevision: 0
    readonly property var recurrenceKeys: ["once", "daily", "weekly", "monthly", "yearly", "workweek", "custom"]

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
    // Display times come as "…Z"; the date fields hold them as the wall clock they are.
    function wallClock(text) {
        return (text || "").replace(/Z$/, "")
    }
    function open_(eventObject, snippetObject) {
        calEvent = eventObject
        snippet = snippetObject
        failure = ""
        waiting = ""
        done = false
        title.text = eventObject.name || ""
        locationField.text = eventObject.location || ""
        annotation.text = eventObject.annotation || ""
        allDay.checked = eventObject.fullday === true
        followedStart = ""
        startEvent.ISOString = wallClock(snippetObject.start)
        endEvent.ISOString = wallClock(snippetObject.end)
        followedStart = startEvent.ISOString
        colorChooser.color = eventObject.color ? "#" + eventObject.color : "transparent"
        participants.participants = (eventObject.participants || []).slice()
        tags.tags = (eventObject.tags || []).slice()
        taskLinks.workItems = (eventObject.workItems || []).slice()
        spawnTask.checked = false
        projectPicker.projectGuid = taskProject
        calendarBox.chosenGuid = eventObject.calendar ? eventObject.calendar.guid || "" : ""
        const mode = eventObject.rmode || "once"
        recurrenceBox.currentIndex = Math.max(0, recurrenceKeys.indexOf(mode))
        lastRecurrenceKey = recurrenceKey()
        colorPicked = false
        ruleEditor.load(mode === "custom" ? eventObject.rrule : null, frequencyOf(mode))
        clearMessages()
        open()
        title.forceActiveFocus()
    }
    function frequencyOf(mode) {
        return { daily: "DAILY", workweek: "WEEKLY", weekly: "WEEKLY", monthly: "MONTHLY", yearly: "YEARLY" }[mode]
            || "WEEKLY"
    }
    function clearMessages() {
        calendarError.text = ""
        endError.text = ""
        startError.text = ""
    }
    // Puts a message at each field whose value cannot be saved; true when there is none.
    function validate() {
        clearMessages()
        if (!startEvent.valid && startField.acceptable)
            startError.text = qsTr("Bitte einen Beginn angeben")
        if (!endEvent.valid && endField.acceptable)
            endError.text = qsTr("Bitte ein Ende angeben")
        if (startEvent.valid && endEvent.valid && endsBeforeStart())
            endError.text = qsTr("Das Ende liegt vor dem Beginn")
        // A calendar the controller does not hold yet (its list still loading) would leave the
        // event without one, which the server refuses.
        const calendar = calendarBox.chosen()
        calendarError.text = !calendar || controller.calendarObject(calendar.guid).guid !== calendar.guid
                ? qsTr("Bitte einen Kalender wählen") : ""
        const ruleFine = recurrenceKey() !== "custom" || ruleEditor.validate()
        return startField.acceptable && endField.acceptable && startError.text === "" && endError.text === ""
            && calendarError.text === "" && ruleFine
    }
    // Moves the end by as much as the begin moved since the end last followed it. The texts are
    // wall clocks, read as UTC so that no change of summer time stretches the shift.
    function followStart() {
        const start = startEvent.valid ? startEvent.ISOString : ""
        if (followedStart !== "" && start !== "" && endEvent.valid) {
            const shift = Date.parse(start + "Z") - Date.parse(followedStart + "Z")
            if (shift !== 0)
                endEvent.ISOString = new Date(Date.parse(endEvent.ISOString + "Z") + shift).toISOString().slice(0, 19)
        }
        followedStart = start
    }
    // A message about the order of begin and end goes as soon as they are in order again.
    function recheckOrder() {
        if (endError.text === qsTr("Das Ende liegt vor dem Beginn") && !endsBeforeStart())
            endError.text = ""
    }
    // Full-day events compare their days, timed ones their wall-clock times ("yyyy-MM-ddThh:mm:ss").
    function endsBeforeStart() {
        if (allDay.checked)
            return endEvent.ISOString.slice(0, 10) < startEvent.ISOString.slice(0, 10)
        return endEvent.ISOString < startEvent.ISOString
    }
    function recurrenceKey() {
        return recurrenceKeys[recurrenceBox.currentIndex] || "once"
    }
    function editedEvent() {
        const edited = Object.assign({}, calEvent, {
            name: title.text.trim(),
            location: locationField.text.trim(),
            annotation: annotation.text,
            fullday: allDay.checked,
            color: !colorPicked ? calEvent.color || "" : colorChooser.color.a === 0 ? "" : colorChooser.color.toString().slice(1),
            participants: participants.participants,
            tags: tags.tags,
            workItems: taskLinks.workItems,
            rmode: recurrenceKey()
        })
        if (edited.rmode === "custom")
            edited.rrule = ruleEditor.rule()
        const calendar = calendarBox.chosen()
        if (calendar)
            edited.calendar = calendar
        if (spawnTask.visible && spawnTask.checked)
            Object.assign(edited, { spawnTask: true, taskProject: projectPicker.projectGuid })
        return edited
    }
    function save() {
        if (readOnly || !idle || !validate())
            return
        if (storedAsSeries)
            recurringDialog.ask("edit", sendSave)
        else
            sendSave("all")
    }
    function sendSave(mode) {
        const times = { start: startEvent.ISOString, end: endEvent.ISOString }
        const edited = editedEvent()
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
        enabled: dialog.visible && !annotation.textArea.activeFocus && !tags.typing
        onActivated: dialog.save()
    }

    DateTimeEvent {
        id: startEvent
        onDateTimeChanged: {
            dialog.followStart()
            dialog.recheckOrder()
        }
    }
    DateTimeEvent {
        id: endEvent
        onDateTimeChanged: dialog.recheckOrder()
    }

    Connections {
        target: dialog.controller
        // The calendars may come or change while the editor is open (a project read again).
        function onUpdate() {
            ++dialog.controllerRevision
        }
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

            OrvoTextField {
                id: title
                objectName: "eventDialog.title"
                label: qsTr("Titel")
                readOnly: dialog.readOnly
                Layout.fillWidth: true
            }
            OrvoTextField {
                id: locationField
                objectName: "eventDialog.location"
                label: qsTr("Ort")
                readOnly: dialog.readOnly
                Layout.fillWidth: true
            }
            CheckBox {
                id: allDay
                objectName: "eventDialog.allDay"
                text: qsTr("Ganztägig")
                Accessible.name: text
                enabled: !dialog.readOnly
            }
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true

                DateTimeField {
                    id: startField
                    objectName: "eventDialog.start"
                    label: qsTr("Beginn")
                    event: startEvent
                    withTime: !allDay.checked
                    enabled: !dialog.readOnly
                    Layout.fillWidth: true
                }
                FieldMessage {
                    id: startError
                    objectName: "eventDialog.start.error"
                    Layout.fillWidth: true
                }
            }
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true

                DateTimeField {
                    id: endField
                    objectName: "eventDialog.end"
                    label: qsTr("Ende")
                    event: endEvent
                    durationFrom: startEvent
                    withTime: !allDay.checked
                    enabled: !dialog.readOnly
                    Layout.fillWidth: true
                }
                FieldMessage {
                    id: endError
                    objectName: "eventDialog.end.error"
                    Layout.fillWidth: true
                }
            }

            ComboBox {
                id: recurrenceBox
                // The texts name the start's weekday and date; the keys stay, so a new start keeps
                // the choice (a new model would put the box back on its first entry).
                readonly property var texts: orvoCalendarSemantics.recurrenceOptions({ start: startEvent.ISOString })
                readonly property var labels: dialog.recurrenceKeys.map(function (key) { return texts[key] })
                objectName: "eventDialog.recurrence"
                Accessible.name: qsTr("Wiederholung")
                enabled: !dialog.readOnly
                model: dialog.recurrenceKeys
                displayText: labels[currentIndex] || ""
                Layout.fillWidth: true
                delegate: ItemDelegate {
                    required property int index
                    objectName: "eventDialog.recurrence." + dialog.recurrenceKeys[index]
                    text: recurrenceBox.labels[index]
                    Accessible.name: text
                    width: recurrenceBox.width
                    highlighted: recurrenceBox.highlightedIndex === index
                }
                // The custom rule starts from the simple one chosen before, or the stored rule.
                onActivated: {
                    if (dialog.recurrenceKey() === "custom" && dialog.lastRecurrenceKey !== "custom")
                        ruleEditor.load(dialog.calEvent.rmode === "custom" ? dialog.calEvent.rrule : null,
                                        dialog.frequencyOf(dialog.lastRecurrenceKey))
                    dialog.lastRecurrenceKey = dialog.recurrenceKey()
                }
            }
            RecurrenceRuleEditor {
                id: ruleEditor
                objectName: "eventDialog.rule"
                visible: dialog.recurrenceKey() === "custom"
                startDate: dialog.startDate
                fullday: allDay.checked
                readOnly: dialog.readOnly
                Layout.fillWidth: true
                Layout.leftMargin: 16
            }

            ComboBox {
                id: calendarBox

                property string chosenGuid: ""
                // The calendars the event may go to; the event's own while none is known.
                readonly property var calendars: {
                    const own = dialog.calEvent.calendar ? [dialog.calEvent.calendar] : []
                    if (!dialog.controller || !dialog.visible)
                        return own
                    if (typeof dialog.controller.availableCalendars === "function")
                        return dialog.controllerRevision, dialog.controller.availableCalendars(dialog.calEvent.guid || "")
                    const listed = dialog.backend && dialog.backend.calendars ? dialog.backend.calendars : []
                    return listed.length > 0 ? listed : own
                }
                function chosen() {
                    return calendars.find(function (calendar) { return calendar.guid === chosenGuid }) || null
                }

                objectName: "eventDialog.calendar"
                Accessible.name: qsTr("Kalender")
                enabled: !dialog.readOnly
                model: calendars
                textRole: "name"
                currentIndex: calendars.findIndex(function (calendar) { return calendar.guid === chosenGuid })
                onActivated: chosenGuid = calendars[index].guid
                Layout.fillWidth: true
            }
            FieldMessage {
                id: calendarError
                objectName: "eventDialog.calendar.error"
                Layout.fillWidth: true
            }

            CheckBox {
                id: spawnTask
                objectName: "eventDialog.spawnTask"
                text: qsTr("Aufgabe anlegen")
                Accessible.name: text
                visible: dialog.isNew && !dialog.readOnly
            }
            ProjectPicker {
                id: projectPicker
                objectName: "eventDialog.project"
                session: orvoSession
                requireWriteable: true
                visible: spawnTask.visible && spawnTask.checked
                Layout.fillWidth: true
            }

            TaskColorChooser {
                id: colorChooser
                objectName: "eventDialog.color"
                enabled: !dialog.readOnly
                onPicked: {
                    colorChooser.color = color
                    dialog.colorPicked = true
                }
            }

            OrvoTextArea {
                id: annotation
                objectName: "eventDialog.annotation"
                label: qsTr("Notizen")
                readOnly: dialog.readOnly
                Layout.fillWidth: true
            }

            EventParticipants {
                id: participants
                objectName: "eventDialog.participants"
                readOnly: dialog.readOnly
                Layout.fillWidth: true
            }
            EventTags {
                id: tags
                objectName: "eventDialog.tags"
                readOnly: dialog.readOnly
                Layout.fillWidth: true
            }
            EventTaskLinks {
                id: taskLinks
                objectName: "eventDialog.tasks"
                readOnly: dialog.readOnly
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
