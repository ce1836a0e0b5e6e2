import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "CalendarTime.js" as CalendarTime

// The calendar of the user's listed calendars: a month of six weeks, a week, four days, a day or
// the agenda around the focus date. The header pages through the scale, returns to today and
// names the display time zone, which the user may change. A click on an event opens the editor;
// dragging moves it (a series first asks how far the move reaches); drawing in the day columns
// or "Neuer Termin" starts a new one. Events the user may not write stay where they are.
Page {
    id: page
    objectName: "calendar.page"

    // One of scales: "custom" shows four days.
    readonly property var scales: ["month", "week", "custom", "day", "agenda"]
    property string scale: "month"
    // The day the range is laid around, "yyyy-MM-dd".
    property string focusDate: today()
    readonly property alias controller: calendarController
    readonly property alias backend: calendarBackend
    readonly property string rangeBegin: (calendarController.range.begin || "").slice(0, 10)
    readonly property string rangeEnd: (calendarController.range.end || "").slice(0, 10)

    function today() {
        return calendarController.currentDateTimeString().slice(0, 10)
    }
    // The controller ignores a range it already has, so this is cheap on every update.
    function configureRange() {
        calendarController.configureRangeAroundDate(focusDate, scale)
    }
    function page_(step) {
        if (scale === "month" || scale === "agenda")
            focusDate = orvoCalendarSemantics.addISOMonths(focusDate, step)
        else if (scale === "week")
            focusDate = orvoCalendarSemantics.addISOWeeks(focusDate, step)
        else
            focusDate = orvoCalendarSemantics.addISODays(focusDate, scale === "custom" ? 4 * step : step)
    }
    function title() {
        if (rangeBegin === "")
            return ""
        const locale = Qt.locale()
        const focus = CalendarTime.localDate(focusDate)
        if (scale === "month")
            return locale.standaloneMonthName(focus.getMonth(), Locale.LongFormat) + " " + focus.getFullYear()
        if (scale === "day")
            return focus.toLocaleDateString(locale, "dddd, d. MMMM yyyy")
        const first = CalendarTime.localDate(rangeBegin)
        const last = CalendarTime.localDate(rangeEnd)
        return first.toLocaleDateString(locale, "d. MMMM yyyy") + " – " + last.toLocaleDateString(locale, "d. MMMM yyyy")
    }
    function zoneText() {
        return calendarController.timezone.replace(/_/g, " ") + " (" + calendarController.timezoneDisplayName + ")"
    }

    function openSnippet(snippet) {
        eventDialog.openSnippet(snippet)
    }
    function openNewDefault() {
        eventDialog.openNew(calendarBackend.ownCalendar)
    }
    // A span drawn in the day columns: the editor starts with it.
    function openDrawn(snippet) {
        eventDialog.openRange(calendarBackend.ownCalendar, snippet)
    }
    // A dropped snippet. A series asks how far the move reaches; cancelling keeps the store, and
    // the views have put the snippet back already.
    function moveSnippet(from, to) {
        if (from.start === to.start && from.end === to.end)
            return
        const calEvent = calendarController.eventObject(from.eventGuid)
        if (!CalendarTime.writable(calEvent))
            return
        if (!CalendarTime.recurring(calEvent)) {
            calendarController.moveSnippet(from, to, "all")
            return
        }
        recurringDialog.ask("move", function (mode) {
            calendarController.moveSnippet(from, to, mode)
        })
    }

    onFocusDateChanged: configureRange()
    onScaleChanged: configureRange()
    Component.onCompleted: configureRange()

    CalendarController {
        id: calendarController
        session: orvoSession
        onUpdate: page.configureRange()
    }
    CalendarBackend {
        id: calendarBackend
        session: orvoSession
        controller: calendarController
        onSpawnedEvent: notice.show(qsTr("Termin gespeichert"))
        onSpawnedTask: notice.show(qsTr("Termin und Aufgabe angelegt"))
        onDeletedEvent: notice.show(qsTr("Termin gelöscht"))
        onTaskFailed: notice.show(qsTr("Termin gespeichert, die Aufgabe nicht: %1").arg(reason))
        // The open editor shows the failure of its own edit.
        onEditFailed: {
            if (!eventDialog.visible)
                notice.show(qsTr("Der Termin wurde nicht gespeichert: %1").arg(reason))
        }
    }

    header: ToolBar {
        // Two rows, so that the title and the zone stay readable beside the paging.
        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            spacing: 0

            RowLayout {
                spacing: 4
                Layout.fillWidth: true

                ToolButton {
                    objectName: "calendar.new"
                    text: qsTr("Neuer Termin")
                    Accessible.name: text
                    enabled: !!calendarBackend.ownCalendar.guid
                    onClicked: page.openNewDefault()
                }
                ToolButton {
                    objectName: "calendar.previous"
                    text: "‹"
                    font.pixelSize: 20
                    Accessible.name: qsTr("Zurück")
                    onClicked: page.page_(-1)
                }
                ToolButton {
                    objectName: "calendar.next"
                    text: "›"
                    font.pixelSize: 20
                    Accessible.name: qsTr("Weiter")
                    onClicked: page.page_(1)
                }
                ToolButton {
                    objectName: "calendar.today"
                    text: qsTr("Heute")
                    Accessible.name: text
                    visible: !calendarController.todayVisible
                    onClicked: page.focusDate = page.today()
                }
                Label {
                    objectName: "calendar.title"
                    text: page.title()
                    font.pixelSize: 18
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            RowLayout {
                spacing: 4
                Layout.fillWidth: true

                ToolButton {
                    objectName: "calendar.zone"
                    text: page.zoneText()
                    // Zone ids are names, not labels to capitalise.
                    font.capitalization: Font.MixedCase
                    Accessible.name: qsTr("Zeitzone %1").arg(text)
                    onClicked: zonePicker.show(calendarController.availableTimeZones(), calendarController.timezone)
                }
                Item {
                    Layout.fillWidth: true
                }
                TabBar {
                    objectName: "calendar.scales"
                    currentIndex: page.scales.indexOf(page.scale)
                    background: null
                    // The chosen scale legible on the bar's colour.
                    Material.accent: "white"

                    Repeater {
                        model: [qsTr("Monat"), qsTr("Woche"), qsTr("4 Tage"), qsTr("Tag"), qsTr("Agenda")]

                        TabButton {
                            required property string modelData
                            required property int index
                            objectName: "calendar.scale." + page.scales[index]
                            text: modelData
                            Accessible.name: text
                            width: implicitWidth
                            onClicked: page.scale = page.scales[index]
                        }
                    }
                }
            }
        }
    }

    // "Meine Kalender" beside the view.
    RowLayout {
        anchors.fill: parent
        spacing: 0

        CalendarListPane {
            objectName: "calendar.list"
            backend: calendarBackend
            // A layout fills its row unless told otherwise: the view takes what the list leaves.
            Layout.fillWidth: false
            Layout.preferredWidth: 260
            Layout.alignment: Qt.AlignTop
            Layout.margins: 8
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: page.scale === "month" ? 0 : page.scale === "agenda" ? 2 : 1

            MonthView {
                objectName: "calendar.month"
                controller: calendarController
                active: page.scale === "month"
                onOpenRequested: page.openSnippet(snippet)
                onMoveRequested: page.moveSnippet(from, to)
            }
            DayColumnsView {
                objectName: "calendar.days"
                controller: calendarController
                active: page.scale === "week" || page.scale === "custom" || page.scale === "day"
                days: page.scale === "week" ? 7 : page.scale === "custom" ? 4 : 1
                firstDay: page.rangeBegin
                onOpenRequested: page.openSnippet(snippet)
                onMoveRequested: page.moveSnippet(from, to)
                onDrawRequested: page.openDrawn(snippet)
            }
            AgendaView {
                objectName: "calendar.agenda"
                controller: calendarController
                active: page.scale === "agenda"
                onOpenRequested: page.openSnippet(snippet)
            }
        }
    }

    TimeZonePicker {
        id: zonePicker
        onPicked: calendarController.timezone = zone
    }

    EventDialog {
        id: eventDialog
        controller: calendarController
        backend: calendarBackend
        // The page tells of every outcome, the editor's and the views' alike.
        showNotices: false
        // A drawn span shows until the editor closes.
        onClosed: calendarController.clearGhostSnippet()
    }

    RecurringEditDialog {
        id: recurringDialog
    }

    Toast {
        id: notice
        objectName: "calendar.notice"
    }
}
