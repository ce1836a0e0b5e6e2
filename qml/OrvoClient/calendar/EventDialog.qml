import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// Editing one calendar event: title, start, end and whether it lasts whole days. "Speichern"
// and "Löschen" hand the edit to the controller, which shows it at once; the dialog closes when
// the backend reports that the server carried it out, and shows "Der Termin wurde nicht
// gespeichert: …" with the server's reason when it did not. openNew() starts an event in the
// user's own calendar (or the one given) at the next full hour, openSnippet() edits the event
// of a listed snippet. With a taskProject, a new event may bring "Aufgabe anlegen": the backend
// creates a task in that project for it and reports spawnedTask.
OrvoDialog {
    id: dialog

    property CalendarController controller: null
    // A CalendarBackend or a ProjectCalendarBackend: the same edit signals.
    property QtObject backend: null
    // The project a task made for a new event goes to; no such choice when empty.
    property string taskProject: ""
    // The event being edited (CalendarEvent JSON); its "guid" is empty for a new one.
    property var calEvent: ({})
    property var snippet: ({})
    readonly property bool isNew: !calEvent.guid
    // Waiting for the server's answer to the edit sent.
    property bool waiting: false
    property string failure: ""

    function openNew(calendar) {
        open_({ guid: "", name: "", fullday: false, calendar: calendar || backend.ownCalendar },
              controller.makeDefaultSnippet())
    }
    function openSnippet(snippetObject) {
        open_(controller.eventObject(snippetObject.eventGuid), snippetObject)
    }
    // Display times come as "…Z"; the date fields hold them as the wall clock they are.
    function wallClock(text) {
        return text.replace(/Z$/, "")
    }
    function open_(eventObject, snippetObject) {
        calEvent = eventObject
        snippet = snippetObject
        failure = ""
        waiting = false
        title.text = eventObject.name || ""
        spawnTask.checked = false
        allDay.checked = eventObject.fullday === true
        startEvent.ISOString = wallClock(snippetObject.start)
        endEvent.ISOString = wallClock(snippetObject.end)
        open()
        title.forceActiveFocus()
    }
    function save() {
        if (!saveButton.enabled)
            return
        const edited = Object.assign({}, calEvent, { name: title.text.trim(), fullday: allDay.checked })
        if (spawnTask.visible && spawnTask.checked)
            Object.assign(edited, { spawnTask: true, taskProject: taskProject })
        failure = ""
        waiting = true
        const times = { start: startEvent.ISOString, end: endEvent.ISOString }
        controller.saveEvent(edited, times, snippet, "all")
    }
    function remove() {
        failure = ""
        waiting = true
        controller.deleteEvent(calEvent, snippet, "all")
    }

    objectName: "eventDialog"
    title: isNew ? qsTr("Neuer Termin") : qsTr("Termin bearbeiten")
    width: Math.min(480, Overlay.overlay ? Overlay.overlay.width - 32 : 480)
    enterAccepts: false
    onAccepted: save()

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.visible
        onActivated: dialog.save()
    }

    DateTimeEvent {
        id: startEvent
    }
    DateTimeEvent {
        id: endEvent
    }

    Connections {
        target: dialog.backend
        // The user's calendar makes no tasks.
        ignoreUnknownSignals: true
        function onSpawnedTask() {
            if (dialog.waiting)
                dialog.close()
        }
        function onSpawnedEvent() {
            if (dialog.waiting)
                dialog.close()
        }
        function onDeletedEvent() {
            if (dialog.waiting)
                dialog.close()
        }
        function onEditFailed(reason) {
            if (!dialog.waiting)
                return
            dialog.waiting = false
            dialog.failure = qsTr("Der Termin wurde nicht gespeichert: %1").arg(reason)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        enabled: !dialog.waiting

        OrvoTextField {
            id: title
            objectName: "eventDialog.title"
            label: qsTr("Titel")
            Layout.fillWidth: true
        }
        DateTimeField {
            id: startField
            objectName: "eventDialog.start"
            label: qsTr("Beginn")
            event: startEvent
            withTime: !allDay.checked
            Layout.fillWidth: true
        }
        DateTimeField {
            id: endField
            objectName: "eventDialog.end"
            label: qsTr("Ende")
            event: endEvent
            withTime: !allDay.checked
            Layout.fillWidth: true
        }
        CheckBox {
            id: allDay
            objectName: "eventDialog.allDay"
            text: qsTr("Ganztägig")
            Accessible.name: text
        }
        CheckBox {
            id: spawnTask
            objectName: "eventDialog.spawnTask"
            text: qsTr("Aufgabe anlegen")
            Accessible.name: text
            visible: dialog.isNew && dialog.taskProject !== ""
        }
        Label {
            objectName: "eventDialog.failure"
            text: dialog.failure
            visible: text !== ""
            color: Material.color(Material.Red)
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true

            Button {
                objectName: "eventDialog.delete"
                text: qsTr("Löschen")
                Accessible.name: text
                flat: true
                visible: !dialog.isNew
                onClicked: dialog.remove()
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "eventDialog.cancel"
                text: qsTr("Abbrechen")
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
                enabled: startEvent.valid && endEvent.valid && startField.acceptable && endField.acceptable
                onClicked: dialog.save()
            }
        }
    }
}
