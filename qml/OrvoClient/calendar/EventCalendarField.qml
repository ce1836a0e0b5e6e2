import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The calendar an event goes to, with its message. The calendars offered are the controller's
// for the event, else the backend's, else the event's own.
ColumnLayout {
    id: field

    property CalendarController controller: null
    // A CalendarBackend or a ProjectCalendarBackend.
    property QtObject backend: null
    // The event being edited (CalendarEvent JSON).
    property var calEvent: ({})
    // Whether the editor is shown: the lists are asked for only then.
    property bool shown: false
    property bool readOnly: false
    property alias chosenGuid: calendarBox.chosenGuid
    // Counts the controller's updates, so that what is read from it follows them.
    property int controllerRevision: 0

    // The calendar chosen, or null.
    function chosen() {
        return calendarBox.chosen()
    }
    function clearMessage() {
        calendarError.text = ""
    }
    // A calendar the controller does not hold yet (its list still loading) would leave the event
    // without one, which the server refuses. True when the choice can be saved.
    function validate() {
        const calendar = calendarBox.chosen()
        calendarError.text = !calendar || controller.calendarObject(calendar.guid).guid !== calendar.guid
                ? qsTr("Bitte einen Kalender wählen") : ""
        return calendarError.text === ""
    }

    spacing: 12

    Connections {
        target: field.controller
        // The calendars may come or change while the editor is open (a project read again).
        function onUpdate() {
            ++field.controllerRevision
        }
    }

    ComboBox {
        id: calendarBox

        property string chosenGuid: ""
        // The calendars the event may go to; the event's own while none is known.
        readonly property var calendars: {
            const own = field.calEvent.calendar ? [field.calEvent.calendar] : []
            if (!field.controller || !field.shown)
                return own
            if (typeof field.controller.availableCalendars === "function")
                return field.controllerRevision, field.controller.availableCalendars(field.calEvent.guid || "")
            const listed = field.backend && field.backend.calendars ? field.backend.calendars : []
            return listed.length > 0 ? listed : own
        }
        function chosen() {
            return calendars.find(function (calendar) { return calendar.guid === chosenGuid }) || null
        }

        objectName: "eventDialog.calendar"
        Accessible.name: qsTr("Kalender")
        enabled: !field.readOnly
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
}
