import QtQuick 2.15
import QtTest 1.15
import OrvoClient 1.0
import "qrc:/OrvoClient/calendar"

// Gina's own calendar in June 2027 (Europe/Berlin, two hours ahead of UTC then), edited through
// the event editor with the keyboard: a weekly series of five Wednesdays at 09:30 reaches the
// export in UTC with its rule, a change of the series asks how far it reaches, input that cannot
// be saved stays in the editor with its message, Escape leaves, a failed save keeps the typed
// values, and an event of someone else is only shown.
Item {
    id: window
    width: 800
    height: 900

    Component {
        id: harnessComponent

        Item {
            readonly property alias controller: calendarController
            readonly property alias backend: calendarBackend
            readonly property alias editor: eventEditor
            anchors.fill: parent

            CalendarController {
                id: calendarController
                session: orvoSession
                Component.onCompleted: configureRangeAroundDate("2027-06-02", "month")
            }
            CalendarBackend {
                id: calendarBackend
                session: orvoSession
                controller: calendarController
            }
            EventDialog {
                id: eventEditor
                controller: calendarController
                backend: calendarBackend
            }
        }
    }

    SignalSpy {
        id: savedSpy
        signalName: "savedEvent"
    }

    TestCase {
        name: "EventEditor"
        when: windowShown

        function makeHarness() {
            const harness = createTemporaryObject(harnessComponent, window)
            verify(harness)
            // The controller holds the calendar once the backend's first synchronisation is through.
            tryVerify(function() {
                const own = harness.backend.ownCalendar.guid
                return !!own && harness.controller.calendarObject(own).guid === own
            })
            savedSpy.target = harness.controller
            savedSpy.clear()
            return harness
        }
        function openNew(harness) {
            harness.editor.openNew()
            tryCompare(harness.editor, "opened", true)
            return harness.editor
        }
        // Rows made by a Repeater hang only in the visual tree of the dialog, its popup item.
        function control(editor, name) {
            const found = findChild(editor.contentItem.parent, name) || findChild(editor, name)
            verify(found, name)
            return found
        }
        function typeInto(editor, name, text) {
            const field = control(editor, name)
            field.forceActiveFocus()
            field.selectAll()
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
            keyClick(Qt.Key_Tab)
        }
        // Buttons, check boxes and radio buttons take the space bar, wherever the form is scrolled.
        function press(editor, name) {
            const button = control(editor, name)
            verify(button.visible && button.enabled, name)
            button.forceActiveFocus()
            keyClick(Qt.Key_Space)
        }
        function chooseRecurrence(editor, text) {
            const box = control(editor, "eventDialog.recurrence")
            const index = box.labels.indexOf(text)
            verify(index >= 0, text)
            box.forceActiveFocus()
            while (box.currentIndex < index)
                keyClick(Qt.Key_Down)
            compare(box.displayText, text)
        }
        function typeTimes(editor, date, start, end) {
            typeInto(editor, "eventDialog.start.date", date)
            typeInto(editor, "eventDialog.start.time", start)
            typeInto(editor, "eventDialog.end.date", date)
            typeInto(editor, "eventDialog.end.time", end)
        }
        function exported(harness) {
            return serverState.icalDocument(harness.backend.ownCalendar.guid, "20270501T000000", "20270801T000000")
        }
        // The snippet of the named event on that day once the controller holds the server's
        // event, which replaces the one the editor saved.
        function storedSnippet(harness, name, date) {
            let found = null
            tryVerify(function() {
                const guid = serverState.eventNamed(name)
                const day = harness.controller.agendaDays().find(function(entry) { return entry.date === date })
                found = day ? day.snippets.find(function(snippet) { return snippet.eventGuid === guid }) : null
                return guid !== "" && !!found
            }, 10000)
            return found
        }
        function eventsNamed(document, name) {
            return (document.events || []).filter(function(event) { return event.summary === name })
        }

        function test_weeklySeriesReachesTheExport() {
            const harness = makeHarness()
            const editor = openNew(harness)
            const name = "Team, Planung; Q3"
            typeInto(editor, "eventDialog.title", name)
            typeTimes(editor, "2.6.2027", "0930", "1030")
            const box = control(editor, "eventDialog.recurrence")
            compare(box.labels, ["Einmalig", "Täglich", "Wöchentlich am Mittwoch", "Monatlich am ersten Mittwoch",
                                "Jährlich am 2. Juni", "Jeden Montag bis Freitag", "Benutzerdefiniert..."])
            chooseRecurrence(editor, "Benutzerdefiniert...")
            compare(control(editor, "eventDialog.rule").visible, true)
            compare(control(editor, "eventDialog.rule.frequency").currentText, "Wochen")
            compare(control(editor, "eventDialog.rule.weekday.WE").checked, true)
            compare(control(editor, "eventDialog.rule.weekday.MO").checked, false)
            press(editor, "eventDialog.rule.endCount")
            typeInto(editor, "eventDialog.rule.count", "5")
            compare(control(editor, "eventDialog.rule.summary").text, "Wöchentlich am Mittwoch, 5 Mal")
            compare(serverState.accessibilityFaults(editor.contentItem.parent), [])

            press(editor, "eventDialog.save")
            tryCompare(editor, "visible", false)
            const notice = control(editor, "eventDialog.notice")
            compare(notice.text, "Termin gespeichert")
            compare(notice.opened, true)

            let document = {}
            tryVerify(function() { document = exported(harness); return eventsNamed(document, name).length > 0 }, 10000)
            // One VEVENT carries the whole series (other tests' events share the calendar).
            compare(eventsNamed(document, name).length, 1)
            const event = eventsNamed(document, name)[0]
            compare(event.summary, name)
            // 09:30 in Berlin's summer time, on Berlin's wall clock.
            compare(event.tzid, "Europe/Berlin")
            compare(event.dtstart, "20270602T093000")
            compare(event.rrules.length, 1)
            // The export names the week start too, which changes nothing for a weekly rule of one day.
            const parts = event.rrules[0].split(";").filter(function(part) { return part !== "WKST=MO" })
            compare(parts.sort(), ["BYDAY=WE", "COUNT=5", "FREQ=WEEKLY"])
            compare(event.occurrences, ["20270602T073000", "20270609T073000", "20270616T073000",
                                        "20270623T073000", "20270630T073000"])

            // A change of the series asks how far it reaches; the whole series keeps its rule.
            const first = storedSnippet(harness, name, "2027-06-02")
            editor.openSnippet(first)
            tryCompare(editor, "opened", true)
            compare(control(editor, "eventDialog.recurrence").displayText, "Benutzerdefiniert...")
            compare(control(editor, "eventDialog.rule.summary").text, "Wöchentlich am Mittwoch, 5 Mal")
            typeInto(editor, "eventDialog.location", "Raum 2")
            press(editor, "eventDialog.save")
            const ask = findChild(editor, "recurringEditDialog")
            tryCompare(ask, "opened", true)
            compare(ask.title, "Wiederkehrenden Termin bearbeiten")
            press(ask, "recurringEditDialog.all")
            press(ask, "recurringEditDialog.ok")
            tryCompare(editor, "visible", false)
            compare(notice.text, "Termin gespeichert")
            tryVerify(function() {
                document = exported(harness)
                const events = eventsNamed(document, name)
                return events.length === 1 && events[0].location === "Raum 2"
            }, 10000)
            compare(eventsNamed(document, name)[0].occurrences.length, 5)

            // Deleting only the first occurrence is stored as a change of the series, and still
            // reads as a delete to the user.
            editor.openSnippet(storedSnippet(harness, name, "2027-06-02"))
            tryCompare(editor, "opened", true)
            press(editor, "eventDialog.delete")
            tryCompare(ask, "opened", true)
            compare(ask.title, "Wiederkehrenden Termin löschen")
            press(ask, "recurringEditDialog.single")
            press(ask, "recurringEditDialog.ok")
            tryCompare(editor, "visible", false)
            compare(notice.text, "Termin gelöscht")
            tryVerify(function() {
                document = exported(harness)
                const events = eventsNamed(document, name)
                return events.length === 1 && events[0].occurrences.length === 4
            }, 10000)
            compare(eventsNamed(document, name)[0].occurrences[0], "20270609T073000")
        }

        function test_drawnRangeStartsANewEvent() {
            const harness = makeHarness()
            const editor = harness.editor
            editor.openRange(harness.backend.ownCalendar,
                             { start: "2027-06-05T13:00:00Z", end: "2027-06-05T14:30:00Z", fullday: false })
            tryCompare(editor, "opened", true)
            compare(editor.title, "Neuer Termin")
            compare(control(editor, "eventDialog.start.date").text, "5. Juni 2027")
            compare(control(editor, "eventDialog.start.time").text, "13:00")
            compare(control(editor, "eventDialog.end.time").text, "14:30")
            compare(control(editor, "eventDialog.recurrence").displayText, "Einmalig")
            compare(control(editor, "eventDialog.calendar").currentText, harness.backend.ownCalendar.name)
            compare(control(editor, "eventDialog.delete").visible, false)
            // The menu's texts follow the start; the choice stays.
            chooseRecurrence(editor, "Wöchentlich am Samstag")
            typeInto(editor, "eventDialog.start.date", "8.6.2027")
            compare(control(editor, "eventDialog.recurrence").displayText, "Wöchentlich am Dienstag")
            // Enter in the tag field adds the tag and saves nothing.
            control(editor, "eventDialog.tags.field").forceActiveFocus()
            keyClick("Q")
            keyClick("3")
            keyClick(Qt.Key_Return)
            compare(control(editor, "eventDialog.tags").tags, ["Q3"])
            compare(control(editor, "eventDialog.tags.field").text, "")
            compare(editor.visible, true)
            compare(savedSpy.count, 0)
            keyClick(Qt.Key_Escape)
            tryCompare(editor, "visible", false)
        }

        function test_inputThatCannotBeSaved_data() {
            return [
                { tag: "end before start", custom: false, field: "eventDialog.end.error",
                  message: "Das Ende liegt vor dem Beginn",
                  type: [["eventDialog.start.time", "1000"], ["eventDialog.end.time", "0900"]] },
                { tag: "date that does not parse", custom: false, field: "eventDialog.start.date.message",
                  message: "Datum nicht erkannt", type: [["eventDialog.start.date", "kein Datum"]] },
                { tag: "time that does not parse", custom: false, field: "eventDialog.end.time.message",
                  message: "Uhrzeit nicht erkannt", type: [["eventDialog.end.time", "2561"]] },
                { tag: "interval 0", custom: true, field: "eventDialog.rule.interval.message",
                  message: "Mindestens 1 eingeben", type: [["eventDialog.rule.interval", "0"]] },
                { tag: "count 0", custom: true, press: "eventDialog.rule.endCount",
                  field: "eventDialog.rule.count.message", message: "Mindestens 1 Mal eingeben",
                  type: [["eventDialog.rule.count", "0"]] },
                { tag: "end date before start", custom: true, press: "eventDialog.rule.endDate",
                  field: "eventDialog.rule.until.error", message: "Das Enddatum liegt vor dem Beginn",
                  type: [["eventDialog.rule.until.date", "1.6.2027"]] }
            ]
        }
        function test_inputThatCannotBeSaved(data) {
            const harness = makeHarness()
            const editor = openNew(harness)
            const name = "Fehler " + data.tag
            typeInto(editor, "eventDialog.title", name)
            typeTimes(editor, "2.6.2027", "0930", "1030")
            if (data.custom)
                chooseRecurrence(editor, "Benutzerdefiniert...")
            if (data.press)
                press(editor, data.press)
            for (let i = 0; i < data.type.length; ++i)
                typeInto(editor, data.type[i][0], data.type[i][1])
            press(editor, "eventDialog.save")
            const message = control(editor, data.field)
            compare(message.text, data.message)
            compare(message.visible, true)
            compare(editor.visible, true)
            compare(editor.waiting, "")
            compare(savedSpy.count, 0)
            compare(control(editor, "eventDialog.title").text, name)
        }

        // The custom rule as the editor hands it to the controller, for the series starting on
        // Wednesday 2 June 2027, and the sentence it shows.
        function test_customRule_data() {
            return [
                { tag: "every second week on Monday and Wednesday", frequencySteps: 0,
                  presses: ["eventDialog.rule.weekday.MO"], type: [["eventDialog.rule.interval", "2"]],
                  rule: { FREQ: "WEEKLY", INTERVAL: 2, BYDAY: [{ dayOfWeek: "MO" }, { dayOfWeek: "WE" }] },
                  summary: "Alle 2 Wochen am Montag und Mittwoch" },
                { tag: "monthly on the day", frequencySteps: 1, presses: ["eventDialog.rule.monthlyByDay"], type: [],
                  rule: { FREQ: "MONTHLY", BYMONTHDAY: [2] }, summary: "Monatlich am 2." },
                { tag: "monthly on the weekday", frequencySteps: 1, presses: [], type: [],
                  rule: { FREQ: "MONTHLY", BYDAY: [{ offset: 1, dayOfWeek: "WE" }] }, summary: "Monatlich am 1. Mittwoch" },
                { tag: "daily until a date", frequencySteps: -1, presses: ["eventDialog.rule.endDate"],
                  type: [["eventDialog.rule.until.date", "30.6.2027"]],
                  rule: { FREQ: "DAILY", UNTIL: "2027-06-30T23:59:59" }, summary: "Täglich, bis 30.06.27" }
            ]
        }
        function test_customRule(data) {
            const harness = makeHarness()
            const editor = openNew(harness)
            typeTimes(editor, "2.6.2027", "0930", "1030")
            chooseRecurrence(editor, "Benutzerdefiniert...")
            const frequency = control(editor, "eventDialog.rule.frequency")
            frequency.forceActiveFocus()
            for (let i = 0; i < Math.abs(data.frequencySteps); ++i)
                keyClick(data.frequencySteps > 0 ? Qt.Key_Down : Qt.Key_Up)
            for (let i = 0; i < data.presses.length; ++i)
                press(editor, data.presses[i])
            for (let i = 0; i < data.type.length; ++i)
                typeInto(editor, data.type[i][0], data.type[i][1])
            const rule = findChild(editor, "eventDialog.rule")
            verify(rule.validate())
            compare(JSON.stringify(rule.rule()), JSON.stringify(data.rule))
            compare(control(editor, "eventDialog.rule.summary").text, data.summary)
            keyClick(Qt.Key_Escape)
            tryCompare(editor, "visible", false)
        }

        // As in every dialog: cancelling first, the affirmative action last and highlighted.
        function test_buttonsEndWithTheAffirmativeAction() {
            const editor = openNew(makeHarness())
            const cancel = control(editor, "eventDialog.cancel")
            const save = control(editor, "eventDialog.save")
            verify(save.highlighted)
            verify(save.mapToItem(null, 0, 0).x > cancel.mapToItem(null, 0, 0).x + cancel.width,
                   "Speichern stands after Abbrechen")
            editor.close()
        }

        function test_escapeLeavesWithoutSaving() {
            const harness = makeHarness()
            const editor = openNew(harness)
            typeInto(editor, "eventDialog.title", "Nur angesehen")
            keyClick(Qt.Key_Escape)
            tryCompare(editor, "visible", false)
            compare(savedSpy.count, 0)
            compare(control(editor, "eventDialog.notice").opened, false)
            openNew(harness)
            compare(control(editor, "eventDialog.title").text, "")
        }

        function test_failedSaveKeepsTheValues() {
            const harness = makeHarness()
            const editor = openNew(harness)
            const name = "Gescheitert"
            typeInto(editor, "eventDialog.title", name)
            typeInto(editor, "eventDialog.location", "Halle 3")
            typeTimes(editor, "4.6.2027", "1400", "1530")
            compare(serverState.failNextStatements("INSERT", 1), 0)
            press(editor, "eventDialog.save")
            const failure = control(editor, "eventDialog.failure")
            tryVerify(function() { return failure.text !== "" })
            verify(failure.text.indexOf("Der Termin wurde nicht gespeichert: ") === 0, failure.text)
            compare(editor.visible, true)
            compare(control(editor, "eventDialog.notice").opened, false)
            compare(control(editor, "eventDialog.title").text, name)
            compare(control(editor, "eventDialog.location").text, "Halle 3")
            compare(control(editor, "eventDialog.start.time").text, "14:00")
            compare(control(editor, "eventDialog.end.time").text, "15:30")
            compare(serverState.eventNamed(name), "")

            // The kept values are saved as they are once the server works again.
            compare(serverState.failNextStatements("", 0), 0)
            press(editor, "eventDialog.save")
            tryCompare(editor, "visible", false)
            compare(control(editor, "eventDialog.notice").text, "Termin gespeichert")
            verify(serverState.eventNamed(name) !== "")
        }

        function test_editOfAnEventGoneMeanwhileStaysInTheEditor() {
            const harness = makeHarness()
            const editor = openNew(harness)
            const name = "Verschwunden"
            typeInto(editor, "eventDialog.title", name)
            typeTimes(editor, "7.6.2027", "0800", "0900")
            press(editor, "eventDialog.save")
            tryCompare(editor, "visible", false)
            const snippet = storedSnippet(harness, name, "2027-06-07")
            editor.openSnippet(snippet)
            tryCompare(editor, "opened", true)
            // Deleted elsewhere while the editor is open.
            harness.controller.deleteEvent(harness.controller.eventObject(snippet.eventGuid), snippet, "all")
            tryVerify(function() {
                return serverState.eventNamed(name) === "" && harness.controller.eventObject(snippet.eventGuid).guid === ""
            })
            typeInto(editor, "eventDialog.location", "Raum 5")
            press(editor, "eventDialog.save")
            compare(control(editor, "eventDialog.failure").text,
                    "Der Termin wurde inzwischen neu geladen. Bitte schließen und erneut öffnen.")
            compare(editor.waiting, "")
            compare(editor.visible, true)
            compare(control(editor, "eventDialog.location").text, "Raum 5")
        }

        function test_eventOfSomeoneElseIsOnlyShown() {
            const harness = makeHarness()
            const editor = harness.editor
            editor.open_({ guid: "{5e1d0000-0000-4000-8000-000000000001}", name: "Fremd", writeAccess: false,
                           rmode: "once", calendar: {} },
                         { start: "2027-06-03T10:00:00Z", end: "2027-06-03T11:00:00Z" })
            tryCompare(editor, "opened", true)
            compare(editor.title, "Termin ansehen")
            compare(control(editor, "eventDialog.save").visible, false)
            compare(control(editor, "eventDialog.delete").visible, false)
            compare(control(editor, "eventDialog.title").readOnly, true)
            compare(control(editor, "eventDialog.recurrence").enabled, false)
            compare(control(editor, "eventDialog.cancel").text, "Schließen")
            keyClick(Qt.Key_Return)
            compare(savedSpy.count, 0)
            keyClick(Qt.Key_Escape)
            tryCompare(editor, "visible", false)
        }
    }
}
