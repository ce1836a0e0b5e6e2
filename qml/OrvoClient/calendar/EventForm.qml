import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../projects"
import "../tasks"

// The fields of the event editor: name, location, whole days, start and end (EventTimeFields),
// how it recurs (EventRecurrence), the calendar (EventCalendarField), for a new event a task to
// create with it, colour, notes, participants, tags and linked tasks. load() shows an event,
// validate() puts a message at each field that cannot be saved, editedEvent() is the event as
// the fields have it.
ColumnLayout {
    id: form

    property CalendarController controller: null
    // A CalendarBackend or a ProjectCalendarBackend.
    property QtObject backend: null
    // The event being edited (CalendarEvent JSON); its "guid" is empty for a new one.
    property var calEvent: ({})
    property bool isNew: true
    property bool readOnly: false
    // Whether the editor is shown.
    property bool shown: false
    // Whether the user picked a colour: an event without one keeps the calendar's.
    property bool colorPicked: false
    readonly property string startDate: times.startEvent.valid ? times.startEvent.ISOString.slice(0, 10) : ""
    // Enter goes to the field: a new line in the notes, a tag in the tag field.
    readonly property bool takesEnter: annotation.textArea.activeFocus || tags.typing

    // Shows the event, at the start and end of the snippet; a task made with a new event goes to
    // taskProject unless the user picks another project.
    function load(eventObject, snippetObject, taskProject) {
        title.text = eventObject.name || ""
        locationField.text = eventObject.location || ""
        annotation.text = eventObject.annotation || ""
        times.load(eventObject.fullday === true, snippetObject.start, snippetObject.end)
        colorChooser.color = eventObject.color ? "#" + eventObject.color : "transparent"
        participants.participants = (eventObject.participants || []).slice()
        tags.tags = (eventObject.tags || []).slice()
        taskLinks.workItems = (eventObject.workItems || []).slice()
        spawnTask.checked = false
        projectPicker.projectGuid = taskProject
        calendarField.chosenGuid = eventObject.calendar ? eventObject.calendar.guid || "" : ""
        recurrence.load(eventObject)
        colorPicked = false
        clearMessages()
    }
    function focusTitle() {
        title.forceActiveFocus()
    }
    function clearMessages() {
        calendarField.clearMessage()
        times.clearMessages()
    }
    // Puts a message at each field whose value cannot be saved; true when there is none.
    function validate() {
        clearMessages()
        const timesFine = times.validate()
        const calendarFine = calendarField.validate()
        const ruleFine = recurrence.validate()
        return timesFine && calendarFine && ruleFine
    }
    // The begin and end as the fields hold them ("yyyy-MM-ddThh:mm:ss").
    function editedTimes() {
        return { start: times.startEvent.ISOString, end: times.endEvent.ISOString }
    }
    function editedEvent() {
        const edited = Object.assign({}, calEvent, {
            name: title.text.trim(),
            location: locationField.text.trim(),
            annotation: annotation.text,
            fullday: times.fullday,
            color: !colorPicked ? calEvent.color || "" : colorChooser.color.a === 0 ? "" : colorChooser.color.toString().slice(1),
            participants: participants.participants,
            tags: tags.tags,
            workItems: taskLinks.workItems,
            rmode: recurrence.key()
        })
        if (edited.rmode === "custom")
            edited.rrule = recurrence.rule()
        const calendar = calendarField.chosen()
        if (calendar)
            edited.calendar = calendar
        if (spawnTask.visible && spawnTask.checked)
            Object.assign(edited, { spawnTask: true, taskProject: projectPicker.projectGuid })
        return edited
    }

    spacing: 12

    OrvoTextField {
        id: title
        objectName: "eventDialog.title"
        label: qsTr("Titel")
        readOnly: form.readOnly
        Layout.fillWidth: true
    }
    OrvoTextField {
        id: locationField
        objectName: "eventDialog.location"
        label: qsTr("Ort")
        readOnly: form.readOnly
        Layout.fillWidth: true
    }
    EventTimeFields {
        id: times
        readOnly: form.readOnly
        Layout.fillWidth: true
    }

    EventRecurrence {
        id: recurrence
        calEvent: form.calEvent
        start: times.startEvent.ISOString
        startDate: form.startDate
        fullday: times.fullday
        readOnly: form.readOnly
        Layout.fillWidth: true
    }

    EventCalendarField {
        id: calendarField
        controller: form.controller
        backend: form.backend
        calEvent: form.calEvent
        shown: form.shown
        readOnly: form.readOnly
        Layout.fillWidth: true
    }

    CheckBox {
        id: spawnTask
        objectName: "eventDialog.spawnTask"
        text: qsTr("Aufgabe anlegen")
        Accessible.name: text
        visible: form.isNew && !form.readOnly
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
        enabled: !form.readOnly
        onPicked: {
            colorChooser.color = color
            form.colorPicked = true
        }
    }

    OrvoTextArea {
        id: annotation
        objectName: "eventDialog.annotation"
        label: qsTr("Notizen")
        readOnly: form.readOnly
        Layout.fillWidth: true
    }

    EventParticipants {
        id: participants
        objectName: "eventDialog.participants"
        readOnly: form.readOnly
        Layout.fillWidth: true
    }
    EventTags {
        id: tags
        objectName: "eventDialog.tags"
        readOnly: form.readOnly
        Layout.fillWidth: true
    }
    EventTaskLinks {
        id: taskLinks
        objectName: "eventDialog.tasks"
        readOnly: form.readOnly
        Layout.fillWidth: true
    }
}
