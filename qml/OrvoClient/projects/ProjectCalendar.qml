import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "qrc:/OrvoClient/calendar"

// The calendar tab of a project editor: the project's own events and its tasks' planning dates
// ("🚀" start, "🏁" due) in the calendar's agenda view, a list of days under week headings.
// "Neuer Termin" opens the event editor in the project's calendar, with "Aufgabe anlegen" to make
// a task of this project for the event. A click on a task's date offers "Termin verschieben"
// (both dates with the event), "Beginn ändern …", "Fälligkeit ändern …" and "Aus dem Kalender
// entfernen" (both dates cleared). A short notice says what the server carried out, or why it
// did not.
Pane {
    id: page

    // The project editor (OpenProject) and its work breakdown (WbsLineTree).
    property var project: null
    property var wbsLineTree: null
    // The day the range is laid around, "yyyy-MM-dd"; today when empty.
    property string focusDate: ""
    readonly property alias controller: calendarController
    readonly property alias backend: calendarBackend

    function configureRange() {
        const date = focusDate !== "" ? focusDate : calendarController.currentDateTimeString().slice(0, 10)
        calendarController.configureRangeAroundDate(date, "agenda")
    }
    function openEvent(snippet) {
        const mapping = calendarBackend.eventMapping(snippet.eventGuid)
        if (mapping.guid === "") {
            eventDialog.openSnippet(snippet)
            return
        }
        taskDateMenu.snippet = snippet
        taskDateMenu.mapping = mapping
        taskDateMenu.popup()
    }
    // Reports a planning date the server stored; a refusal comes as the backend's editFailed.
    function settleDateChange(result) {
        const settle = function () {
            if (result.finished && result.success)
                notice.show(qsTr("Termin gespeichert"))
        }
        if (result.finished)
            settle()
        else
            result.finishedChanged.connect(settle)
    }

    objectName: "projectCalendar"
    onFocusDateChanged: configureRange()
    Component.onCompleted: configureRange()

    CalendarController {
        id: calendarController
        session: orvoSession
    }
    ProjectCalendarBackend {
        id: calendarBackend
        session: orvoSession
        controller: calendarController
        project: page.project
        wbsLineTree: page.wbsLineTree
        onSpawnedTask: notice.show(qsTr("Termin und Aufgabe angelegt"))
        onSpawnedEvent: notice.show(qsTr("Termin gespeichert"))
        onDeletedEvent: notice.show(qsTr("Termin gelöscht"))
        onEditFailed: notice.show(qsTr("Der Termin wurde nicht gespeichert: %1").arg(reason))
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true

            Label {
                text: qsTr("Kalender")
                font.pixelSize: 20
                Layout.fillWidth: true
            }
            Button {
                objectName: "projectCalendar.new"
                text: qsTr("Neuer Termin")
                Accessible.name: text
                enabled: !!calendarBackend.attachedCalendarObject.guid
                onClicked: eventDialog.openNew(calendarBackend.attachedCalendarObject)
            }
        }

        AgendaView {
            objectName: "projectCalendar.agenda"
            controller: calendarController
            active: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            onOpenRequested: page.openEvent(snippet)
        }
    }

    Menu {
        id: taskDateMenu

        property var snippet: ({})
        property var mapping: ({ guid: "", flags: [] })
        readonly property bool hasStart: mapping.flags.indexOf("startDate") >= 0
        readonly property bool hasDue: mapping.flags.indexOf("dueDate") >= 0

        objectName: "projectCalendar.taskDateMenu"

        MenuItem {
            objectName: "projectCalendar.taskDateMenu.move"
            text: qsTr("Termin verschieben")
            Accessible.name: text
            onTriggered: eventDialog.openSnippet(taskDateMenu.snippet)
        }
        MenuItem {
            objectName: "projectCalendar.taskDateMenu.start"
            text: qsTr("Beginn ändern …")
            Accessible.name: text
            onTriggered: dateDialog.openFor(taskDateMenu.mapping.guid, false, taskDateMenu.snippet.start)
        }
        MenuItem {
            objectName: "projectCalendar.taskDateMenu.due"
            text: qsTr("Fälligkeit ändern …")
            Accessible.name: text
            onTriggered: dateDialog.openFor(taskDateMenu.mapping.guid, true,
                                            taskDateMenu.hasStart && taskDateMenu.hasDue
                                            ? taskDateMenu.snippet.end : taskDateMenu.snippet.start)
        }
        MenuItem {
            objectName: "projectCalendar.taskDateMenu.remove"
            text: qsTr("Aus dem Kalender entfernen")
            Accessible.name: text
            onTriggered: calendarController.deleteEvent(calendarController.eventObject(taskDateMenu.snippet.eventGuid),
                                                        taskDateMenu.snippet, "all")
        }
    }

    // One planning date of a task, typed in the display time zone.
    OrvoDialog {
        id: dateDialog

        property string taskGuid: ""
        property bool dueDate: false

        function openFor(guid, due, displayTime) {
            taskGuid = guid
            dueDate = due
            dateEvent.ISOString = displayTime.replace(/Z$/, "")
            open()
        }
        function save() {
            const date = { guid: "", dateTime: dateEvent.ISOString }
            const result = dueDate ? calendarBackend.setDueDateEvent(taskGuid, date)
                                   : calendarBackend.setEstimatedStartDateEvent(taskGuid, date)
            page.settleDateChange(result)
            close()
        }

        objectName: "projectCalendar.dateDialog"
        title: dueDate ? qsTr("Fälligkeit ändern") : qsTr("Beginn ändern")
        width: Math.min(420, Overlay.overlay ? Overlay.overlay.width - 32 : 420)

        DateTimeEvent {
            id: dateEvent
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            DateTimeField {
                id: dateField
                objectName: "projectCalendar.dateDialog.date"
                label: dateDialog.dueDate ? qsTr("Fällig am") : qsTr("Beginn")
                event: dateEvent
                withTime: true
                Layout.fillWidth: true
            }
            RowLayout {
                Layout.fillWidth: true

                Item {
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "projectCalendar.dateDialog.cancel"
                    text: qsTr("Abbrechen")
                    Accessible.name: text
                    flat: true
                    onClicked: dateDialog.close()
                }
                Button {
                    objectName: "projectCalendar.dateDialog.save"
                    text: qsTr("Speichern")
                    Accessible.name: text
                    highlighted: true
                    enabled: dateEvent.valid && dateField.acceptable
                    onClicked: dateDialog.save()
                }
            }
        }
    }

    EventDialog {
        id: eventDialog
        controller: calendarController
        backend: calendarBackend
        taskProject: page.project ? page.project.projectGuid : ""
        showNotices: false
    }

    Toast {
        id: notice
        objectName: "projectCalendar.notice"
    }
}
