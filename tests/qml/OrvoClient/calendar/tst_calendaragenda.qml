import QtQuick 2.15
import QtTest 1.15
import "qrc:/OrvoClient/calendar"

// Gina's agenda around 10 March 2027 (Europe/Berlin, one hour ahead of UTC then): an event
// typed into the dialog reaches the server in UTC and its row, the row opens it again and
// "Löschen" removes it; a save the server refuses keeps the dialog open with the reason.
Item {
    id: window
    width: 640
    height: 720

    Component {
        id: agendaComponent

        CalendarAgenda {
            anchors.fill: parent
            focusDate: "2027-03-10"
        }
    }

    TestCase {
        name: "CalendarAgenda"
        when: windowShown

        function makeAgenda() {
            const agenda = createTemporaryObject(agendaComponent, window)
            verify(agenda)
            tryVerify(function() { return findChild(agenda, "calendarAgenda.new").enabled })
            return agenda
        }

        function typeInto(dialog, name, text) {
            const field = findChild(dialog, name)
            verify(field, name)
            field.forceActiveFocus()
            field.selectAll()
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
            keyClick(Qt.Key_Tab)
        }

        function openNewDialog(agenda) {
            const button = findChild(agenda, "calendarAgenda.new")
            compare(button.Accessible.name, "Neuer Termin")
            mouseClick(button)
            const dialog = findChild(agenda, "eventDialog")
            tryCompare(dialog, "opened", true)
            return dialog
        }

        function test_createOpenAndDelete() {
            const agenda = makeAgenda()
            compare(findChild(agenda, "calendarAgenda.empty").visible, true)
            const dialog = openNewDialog(agenda)
            compare(dialog.title, "Neuer Termin")
            compare(findChild(dialog, "eventDialog.delete").visible, false)
            typeInto(dialog, "eventDialog.title", "Abnahme")
            typeInto(dialog, "eventDialog.start.date", "15.3.2027")
            typeInto(dialog, "eventDialog.start.time", "1400")
            typeInto(dialog, "eventDialog.end.date", "15.3.2027")
            typeInto(dialog, "eventDialog.end.time", "1530")
            const save = findChild(dialog, "eventDialog.save")
            compare(save.Accessible.name, "Speichern")
            mouseClick(save)
            tryCompare(dialog, "visible", false)
            compare(serverState.eventStart("Abnahme"), "2027-03-15 13:00:00")

            const guid = serverState.eventNamed("Abnahme")
            const rowName = "calendarAgenda.event.2027-03-15." + guid
            tryVerify(function() { return findChild(agenda, rowName) !== null })
            const row = findChild(agenda, rowName)
            compare(row.text, "14:00 – 15:30  Abnahme")
            compare(row.Accessible.name, "Termin Abnahme öffnen")
            compare(findChild(agenda, "calendarAgenda.day.2027-03-15").text, "Montag, 15. März 2027")
            mouseClick(row)
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Termin bearbeiten")
            compare(findChild(dialog, "eventDialog.title").text, "Abnahme")
            const remove = findChild(dialog, "eventDialog.delete")
            compare(remove.Accessible.name, "Löschen")
            mouseClick(remove)
            tryCompare(dialog, "visible", false)
            compare(serverState.eventNamed("Abnahme"), "")
            tryCompare(findChild(agenda, "calendarAgenda.empty"), "visible", true)
        }

        function test_refusedSaveStaysInTheDialog() {
            const agenda = makeAgenda()
            const dialog = openNewDialog(agenda)
            // A participant who is no user: the server refuses the save.
            findChild(dialog, "eventDialog.participants").participants = [serverState.unknownGuid()]
            typeInto(dialog, "eventDialog.title", "Abgelehnt")
            mouseClick(findChild(dialog, "eventDialog.save"))
            const failure = findChild(dialog, "eventDialog.failure")
            tryCompare(failure, "text", "Der Termin wurde nicht gespeichert: Die Eingabe wurde vom Server abgelehnt.")
            compare(dialog.visible, true)
            compare(serverState.eventNamed("Abgelehnt"), "")
            const cancel = findChild(dialog, "eventDialog.cancel")
            compare(cancel.Accessible.name, "Abbrechen")
            mouseClick(cancel)
            tryCompare(dialog, "visible", false)
        }
    }
}
