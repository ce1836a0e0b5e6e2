import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import OrvoClient 1.0
import "CalendarTime.js" as CalendarTime

// Days side by side (a week, four days or one): a strip of whole-day events on top and below it
// one column per day with the timed events at the height of their time. Dragging an event moves
// it to another time or day, pressing and dragging on empty space draws a new one; both snap to
// a quarter of an hour. The drawn span shows until the controller's clearGhostSnippet.
Item {
    id: view

    property CalendarController controller: null
    property bool active: false
    property int days: 7
    // The first day shown, "yyyy-MM-dd".
    property string firstDay: ""
    readonly property int firstDayNumber: firstDay !== "" ? CalendarTime.dayNumber(firstDay) : 0
    readonly property real scaleWidth: 64
    readonly property real dayWidth: Math.max(1, (width - scaleWidth) / days)
    readonly property real hourHeight: 48
    readonly property int rowHeight: 23
    readonly property int today: controller ? (controller.nowDateTime, CalendarTime.dayNumber(controller.currentDateTimeString())) : 0
    // The layout flattened: {snippet, day, span, row} for the strip, {snippet, day, from, to} (seconds
    // of the day) for the columns.
    property var fulldayEntries: []
    property int fulldayDepth: 0
    property var timedEntries: []
    // The span being drawn: {day, from, to}, or null.
    property var ghost: null

    signal openRequested(var snippet)
    signal moveRequested(var from, var to)
    signal drawRequested(var snippet)

    function relayout() {
        if (active && controller && firstDay !== "" && width > scaleWidth)
            controller.syncDaySnippets(CalendarTime.localDate(firstDay), days, (width - scaleWidth) / (86400 * days))
    }
    function take(layout) {
        const last = firstDayNumber + days - 1
        const strip = []
        for (let i = 0; i < layout.fullday.length; ++i) {
            const snippet = layout.fullday[i]
            const first = Math.max(CalendarTime.dayNumber(snippet.start), firstDayNumber)
            const end = Math.min(CalendarTime.dayNumber(snippet.end), last)
            strip.push({ snippet: snippet, day: first - firstDayNumber, span: end - first + 1, row: snippet.yIndex })
        }
        const timed = []
        for (let day = 0; day < layout.daySnips.length; ++day) {
            const number = firstDayNumber + day
            for (let j = 0; j < layout.daySnips[day].length; ++j) {
                const snippet = layout.daySnips[day][j]
                // A snippet over midnight shows in each day's column, cut at the day's bounds.
                const from = CalendarTime.dayNumber(snippet.start) < number ? 0 : CalendarTime.secondsOfDay(snippet.start)
                const to = CalendarTime.dayNumber(snippet.end) > number ? CalendarTime.SecondsPerDay
                                                                          : CalendarTime.secondsOfDay(snippet.end)
                timed.push({ snippet: snippet, day: day, from: from, to: to })
            }
        }
        fulldayEntries = strip
        fulldayDepth = layout.fulldayDepth
        timedEntries = timed
    }
    // A drop: the days and the time the box went, the start snapped to a quarter of an hour.
    function drop(snippet, dx, dy, minutesToo) {
        const shift = Math.round(dx / dayWidth) * CalendarTime.SecondsPerDay + (minutesToo ? dy * 3600 / hourHeight : 0)
        const start = CalendarTime.wallSeconds(snippet.start)
        const target = minutesToo ? CalendarTime.snap(start + shift) : start + shift
        if (target !== start)
            moveRequested(snippet, CalendarTime.moved(snippet, target - start))
    }
    function dayLabel(index) {
        const date = CalendarTime.localDate(CalendarTime.isoDate(firstDayNumber + index))
        return date.toLocaleDateString(Qt.locale(), days === 1 ? "dddd, d. MMMM" : "ddd d.")
    }

    onActiveChanged: relayout()
    onWidthChanged: relayout()
    onDaysChanged: relayout()
    onFirstDayChanged: relayout()

    Connections {
        target: view.controller
        function onUpdate() { view.relayout() }
        function onDaySnippets(snippets) { view.take(snippets) }
        function onClearGhostSnippet() { view.ghost = null }
    }

    Row {
        id: dayNames
        x: view.scaleWidth
        height: 24

        Repeater {
            model: view.days

            Label {
                required property int index
                width: view.dayWidth
                horizontalAlignment: Text.AlignHCenter
                text: view.dayLabel(index)
                font.bold: view.firstDayNumber + index === view.today
            }
        }
    }

    Item {
        id: strip
        anchors.top: dayNames.bottom
        width: parent.width
        height: Math.max(1, view.fulldayDepth) * view.rowHeight + 4

        Label {
            width: view.scaleWidth - 4
            horizontalAlignment: Text.AlignRight
            text: qsTr("Ganztägig")
            font.pixelSize: 11
            opacity: 0.6
        }

        Repeater {
            model: view.fulldayEntries

            SnippetItem {
                required property var modelData
                objectName: "calendar.fullday." + modelData.snippet.eventGuid + "."
                            + CalendarTime.isoDate(view.firstDayNumber + modelData.day)
                controller: view.controller
                snippet: modelData.snippet
                movable: CalendarTime.writable(calEvent)
                showTime: false
                homeX: view.scaleWidth + modelData.day * view.dayWidth + 1
                homeY: modelData.row * view.rowHeight
                width: modelData.span * view.dayWidth - 2
                height: 20
                onOpened: view.openRequested(modelData.snippet)
                onDropped: view.drop(modelData.snippet, dx, dy, false)
            }
        }
    }

    Flickable {
        id: hours
        anchors.top: strip.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: 24 * view.hourHeight
        contentY: 8 * view.hourHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Repeater {
            model: 24

            Item {
                required property int index
                y: index * view.hourHeight
                width: hours.width
                height: view.hourHeight

                Rectangle {
                    x: view.scaleWidth
                    width: parent.width - view.scaleWidth
                    height: 1
                    color: view.Material.dividerColor
                }
                Label {
                    width: view.scaleWidth - 8
                    horizontalAlignment: Text.AlignRight
                    text: CalendarTime.pad(index) + ":00"
                    font.pixelSize: 11
                    opacity: 0.6
                }
            }
        }

        // Pressing and dragging on empty space draws a new event.
        MouseArea {
            id: drawArea

            property int day: 0
            property int anchorSeconds: 0

            function secondsAt(y) {
                return Math.max(0, Math.min(CalendarTime.SecondsPerDay, y * 3600 / view.hourHeight))
            }

            x: view.scaleWidth
            width: view.dayWidth * view.days
            height: hours.contentHeight
            preventStealing: true
            onPressed: {
                day = Math.min(view.days - 1, Math.floor(mouse.x / view.dayWidth))
                anchorSeconds = Math.floor(secondsAt(mouse.y) / CalendarTime.SnapSeconds) * CalendarTime.SnapSeconds
                view.ghost = null
            }
            onPositionChanged: {
                const at = secondsAt(mouse.y)
                const from = Math.min(anchorSeconds, Math.floor(at / CalendarTime.SnapSeconds) * CalendarTime.SnapSeconds)
                const to = Math.max(anchorSeconds + CalendarTime.SnapSeconds,
                                    Math.ceil(at / CalendarTime.SnapSeconds) * CalendarTime.SnapSeconds)
                view.ghost = { day: day, from: from, to: Math.min(to, CalendarTime.SecondsPerDay) }
            }
            onReleased: {
                if (!view.ghost)
                    return
                const base = (view.firstDayNumber + view.ghost.day) * CalendarTime.SecondsPerDay
                view.drawRequested({ guid: "", fullday: false, start: CalendarTime.isoDateTime(base + view.ghost.from),
                                     end: CalendarTime.isoDateTime(base + view.ghost.to),
                                     duration: view.ghost.to - view.ghost.from })
            }
        }

        Repeater {
            model: view.days

            Rectangle {
                required property int index
                x: view.scaleWidth + index * view.dayWidth
                width: 1
                height: hours.contentHeight
                color: view.Material.dividerColor
            }
        }

        Repeater {
            model: view.timedEntries

            SnippetItem {
                required property var modelData
                objectName: "calendar.day." + modelData.snippet.eventGuid + "."
                            + CalendarTime.isoDate(view.firstDayNumber + modelData.day)
                controller: view.controller
                snippet: modelData.snippet
                movable: CalendarTime.writable(calEvent)
                // Later columns lie over the right part of earlier ones.
                homeX: view.scaleWidth + modelData.day * view.dayWidth + modelData.snippet.leftMargin
                homeY: modelData.from * view.hourHeight / 3600
                z: dragging ? 10 : 1 + modelData.snippet.leftMargin / 10000
                width: Math.max(8, view.dayWidth - 12 - modelData.snippet.rightMargin - modelData.snippet.leftMargin)
                height: Math.max(16, (modelData.to - modelData.from) * view.hourHeight / 3600 - 1)
                onOpened: view.openRequested(modelData.snippet)
                onDropped: view.drop(modelData.snippet, dx, dy, true)
            }
        }

        // The span being drawn.
        Rectangle {
            objectName: "calendar.ghost"
            visible: view.ghost !== null
            x: view.scaleWidth + (view.ghost ? view.ghost.day : 0) * view.dayWidth + 1
            y: (view.ghost ? view.ghost.from : 0) * view.hourHeight / 3600
            width: view.dayWidth - 12
            height: (view.ghost ? view.ghost.to - view.ghost.from : 0) * view.hourHeight / 3600
            radius: 3
            color: "#901e88e5"
            border.color: "#1e88e5"
        }
    }
}
