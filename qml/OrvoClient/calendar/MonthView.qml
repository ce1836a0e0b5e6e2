import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "CalendarTime.js" as CalendarTime

// Six weeks of seven days. Each day cell shows as many rows as its height holds; what does not
// fit is one overflow entry per day ("3 weitere Elemente") that lists the hidden events. Dragging
// an event moves it by whole days, its times kept.
Item {
    id: view

    property CalendarController controller: null
    // Lays out only while shown.
    property bool active: false
    readonly property real headerHeight: 24
    readonly property real cellWidth: width / 7
    readonly property real cellHeight: (height - headerHeight) / 6
    // Rows of 20 px with 3 px between them, below the 26 px of the day's number.
    readonly property int rowHeight: 23
    readonly property int maxRowsPerDay: Math.max(1, Math.floor((cellHeight - 26) / rowHeight))
    readonly property int firstDay: controller && controller.range.begin ? CalendarTime.dayNumber(controller.range.begin) : 0
    // The month the six weeks are about: the one of their middle.
    readonly property int shownMonth: CalendarTime.localDate(CalendarTime.isoDate(firstDay + 14)).getMonth()
    // Renewed with the controller's minute tick.
    readonly property int today: controller ? (controller.nowDateTime, CalendarTime.dayNumber(controller.currentDateTimeString())) : 0
    // The layout flattened: {snippet, week, day, span, row}, and {week, day, row, guid, size}.
    property var entries: []
    property var groups: []

    signal openRequested(var snippet)
    signal moveRequested(var from, var to)

    function relayout() {
        if (active && controller && cellHeight > 26)
            controller.syncMonthSnippets(maxRowsPerDay)
    }
    function take(layout) {
        const placed = []
        const overflow = []
        for (let week = 0; week < layout.length; ++week) {
            const weekStart = firstDay + 7 * week
            const listed = layout[week].fullday.concat(layout[week].snippets)
            for (let i = 0; i < listed.length; ++i) {
                const snippet = listed[i]
                const first = Math.max(CalendarTime.dayNumber(snippet.start), weekStart)
                const last = Math.min(CalendarTime.dayNumber(snippet.end), weekStart + 6)
                placed.push({ snippet: snippet, week: week, day: first - weekStart, span: last - first + 1,
                              row: snippet.yIndex[String(week)] })
            }
            const weekGroups = layout[week].groups
            for (const day in weekGroups)
                overflow.push({ week: week, day: Number(day), row: weekGroups[day].yIndex, guid: weekGroups[day].guid,
                                size: weekGroups[day].size })
        }
        entries = placed
        groups = overflow
    }
    function overflowText(size) {
        return size === 1 ? qsTr("1 weiteres Element") : qsTr("%1 weitere Elemente").arg(size)
    }

    onActiveChanged: relayout()
    onMaxRowsPerDayChanged: relayout()

    Connections {
        target: view.controller
        function onUpdate() { view.relayout() }
        function onMonthSnippets(snippets) { view.take(snippets) }
    }

    Row {
        id: weekdays
        height: view.headerHeight

        Repeater {
            model: 7

            Label {
                required property int index
                width: view.cellWidth
                horizontalAlignment: Text.AlignHCenter
                // dayName counts from Sunday; the weeks begin on Monday.
                text: Qt.locale().dayName((index + 1) % 7, Locale.ShortFormat)
                opacity: 0.7
            }
        }
    }

    Repeater {
        model: 42

        Rectangle {
            required property int index
            readonly property int day: view.firstDay + index
            readonly property date shown: CalendarTime.localDate(CalendarTime.isoDate(day))
            x: (index % 7) * view.cellWidth
            y: view.headerHeight + Math.floor(index / 7) * view.cellHeight
            width: view.cellWidth
            height: view.cellHeight
            // Today in a light blue, in the dark scheme a dark one: the day's number is
            // written in the scheme's text colour.
            color: day !== view.today ? "transparent"
                   : view.Material.theme === Material.Dark ? "#2c4a66" : "#e3f2fd"
            border.color: view.Material.dividerColor

            Label {
                objectName: parent.day === view.today ? "calendar.month.today" : ""
                x: 4
                y: 4
                text: parent.shown.getDate()
                font.bold: parent.day === view.today
                opacity: parent.shown.getMonth() === view.shownMonth ? 1 : 0.45
            }
        }
    }

    Repeater {
        model: view.entries

        SnippetItem {
            required property var modelData
            objectName: "calendar.month." + modelData.snippet.eventGuid + "." + CalendarTime.isoDate(view.firstDay
                                                                                                     + 7 * modelData.week + modelData.day)
            controller: view.controller
            snippet: modelData.snippet
            movable: CalendarTime.writable(calEvent)
            showTime: !modelData.snippet.fullday && !modelData.snippet.longPartial
            homeX: modelData.day * view.cellWidth + 2
            homeY: view.headerHeight + modelData.week * view.cellHeight + 26 + modelData.row * view.rowHeight
            width: modelData.span * view.cellWidth - 4
            height: 20
            onOpened: view.openRequested(modelData.snippet)
            onDropped: {
                const days = Math.round(dx / view.cellWidth) + 7 * Math.round(dy / view.cellHeight)
                if (days !== 0)
                    view.moveRequested(modelData.snippet, CalendarTime.moved(modelData.snippet,
                                                                              days * CalendarTime.SecondsPerDay))
            }
        }
    }

    Repeater {
        model: view.groups

        Button {
            required property var modelData
            objectName: "calendar.month.group." + CalendarTime.isoDate(view.firstDay + 7 * modelData.week + modelData.day)
            x: modelData.day * view.cellWidth + 2
            y: view.headerHeight + modelData.week * view.cellHeight + 26 + modelData.row * view.rowHeight
            width: view.cellWidth - 4
            height: 20
            padding: 0
            topInset: 0
            bottomInset: 0
            flat: true
            font.pixelSize: 12
            font.capitalization: Font.MixedCase
            text: view.overflowText(modelData.size)
            Accessible.name: text
            onClicked: groupPopup.show(modelData.guid, this)
        }
    }

    // The events an overflow entry stands for.
    Popup {
        id: groupPopup

        property var snippets: []

        function show(guid, anchor) {
            snippets = view.controller.groupSnippets(guid)
            const at = anchor.mapToItem(view, 0, anchor.height)
            x = Math.min(at.x, view.width - width)
            y = Math.min(at.y, view.height - height)
            open()
        }

        objectName: "calendar.month.groupPopup"
        width: 260
        height: Math.min(320, list.contentHeight + topPadding + bottomPadding)
        padding: 4

        ListView {
            id: list
            anchors.fill: parent
            clip: true
            model: groupPopup.snippets

            delegate: ItemDelegate {
                required property var modelData
                required property int index
                readonly property var calEvent: view.controller.eventObject(modelData.eventGuid)
                objectName: "calendar.month.groupPopup." + index
                width: ListView.view.width
                text: (modelData.fullday ? "" : CalendarTime.clock(modelData.start) + " ") + (calEvent.name || "")
                highlighted: false
                onClicked: {
                    groupPopup.close()
                    view.openRequested(modelData)
                }
            }
        }
    }
}
