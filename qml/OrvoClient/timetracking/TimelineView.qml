import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// A zoomable timeline over a filled TimelineBackend: one row per person (or schedule) with its
// efforts as bars and its dates as points, collapsed empty stretches, the unit scales above, the
// "now" marker, and the overview strip below, whose window pans and zooms the span drawn large.
// The backend lays everything out; the view only asks for a layout on every span change and
// places its items where the layout put the elements.
Item {
    id: view

    property TimelineBackend backend: null
    // The bar stepped to or clicked last; the guard clears it when a new fill deletes the bar.
    property QtObject selectedEvent: null
    // Height of one lane of a row; a row is as many lanes tall as its events need.
    property real laneHeight: 26
    property real headerWidth: 160
    readonly property real contentWidth: Math.max(0, width - headerWidth)
    readonly property real pixelsPerSecond: backend && backend.endTimestamp > backend.beginTimestamp
                                            ? contentWidth / (backend.endTimestamp - backend.beginTimestamp) : 0

    // A click on a bar: the page opens the effort behind it.
    signal effortActivated(string guid)
    // The backend laid the elements out again; items re-read their places.
    signal laidOut()

    function relayout() {
        if (!backend || contentWidth <= 0)
            return
        backend.refreshTimeDensity(contentWidth, overview.width)
        laidOut()
    }

    function activate(event) {
        selectedEvent = event
        effortActivated(event.relatedGuid)
    }

    // The neighbouring bar of the selection (of the bars in view when nothing is selected); a
    // neighbour outside the span is brought into view.
    function step(forward) {
        if (!backend)
            return
        let target = null
        if (selectedEvent) {
            target = forward ? backend.rightEvent(selectedEvent) : backend.leftEvent(selectedEvent)
            if (!target)
                target = neighbourInRow(selectedEvent, forward)
        } else {
            target = outermostBarInView(forward)
        }
        if (!target)
            return
        selectedEvent = target
        bringIntoView(target)
    }

    function neighbourInRow(event, forward) {
        const row = event.row()
        if (!row)
            return null
        const bars = row.timelineEvents
        for (let i = 0; i < bars.count; ++i) {
            if (bars.get(i) === event)
                return bars.get(forward ? i + 1 : i - 1)
        }
        return null
    }

    // The earliest (latest) bar overlapping the span, over all rows.
    function outermostBarInView(earliest) {
        let best = null
        const rows = backend.timelineRows
        for (let r = 0; r < rows.count; ++r) {
            const bars = rows.get(r).timelineEvents
            for (let i = 0; i < bars.count; ++i) {
                const bar = bars.get(i)
                if (!(bar.beginTimestamp < backend.endTimestamp && backend.beginTimestamp < bar.endTimestamp))
                    continue
                if (!best || (earliest ? bar.beginTimestamp < best.beginTimestamp
                                       : bar.endTimestamp > best.endTimestamp))
                    best = bar
            }
        }
        return best
    }

    // Moves the span, keeping its length, so that the bar stands in its middle.
    function bringIntoView(bar) {
        if (bar.beginTimestamp >= backend.beginTimestamp && bar.endTimestamp <= backend.endTimestamp)
            return
        const span = backend.endTimestamp - backend.beginTimestamp
        const middle = Math.round((bar.beginTimestamp + bar.endTimestamp) / 2)
        const begin = Math.max(backend.overviewBeginTime,
                               Math.min(middle - Math.round(span / 2), backend.overviewEndTime - span))
        backend.setTimespan(begin, begin + span)
    }

    // Zooms the span about a timestamp: a factor below 1 shows less time, larger.
    function zoomAt(timestamp, factor) {
        if (!backend)
            return
        const begin = Math.round(timestamp - (timestamp - backend.beginTimestamp) * factor)
        const end = Math.round(timestamp + (backend.endTimestamp - timestamp) * factor)
        if (end - begin < 600)
            return
        backend.setTimespan(begin, end)
    }

    objectName: "timeline"
    clip: true
    onContentWidthChanged: resizeTimer.restart()

    Connections {
        target: view.backend
        function onTimespanSet() { view.relayout() }
        // The overview is read from the layout anew each time; a new layout is all it takes.
        function onClearOverviewCache() { view.relayout() }
    }
    // A resize lays out once the size settled; the minute timer moves the "now" marker on.
    Timer {
        id: resizeTimer
        interval: 10
        onTriggered: if (view.backend) view.backend.refreshTimespan()
    }
    Timer {
        interval: 60000
        repeat: true
        running: view.backend !== null
        onTriggered: view.backend.refreshTimespan()
    }
    // Every row is shown and laid out.
    Binding {
        target: view.backend ? view.backend.filteredTimelineRows : null
        property: "maxRow"
        value: view.backend ? Math.max(0, view.backend.timelineRows.count - 1) : 0
    }

    RowLayout {
        id: toolbar
        anchors { left: parent.left; right: parent.right; top: parent.top }

        ToolButton {
            objectName: "timeline.previous"
            text: "‹"
            font.pixelSize: 20
            enabled: view.backend !== null
            onClicked: view.step(false)
            Accessible.name: qsTr("Vorheriger Eintrag")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
        }
        ToolButton {
            objectName: "timeline.next"
            text: "›"
            font.pixelSize: 20
            enabled: view.backend !== null
            onClicked: view.step(true)
            Accessible.name: qsTr("Nächster Eintrag")
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
        }
        Label {
            objectName: "timeline.selection"
            Layout.fillWidth: true
            elide: Text.ElideRight
            text: view.selectedEvent ? view.selectedEvent.description : ""
        }
    }

    Column {
        id: scales
        anchors { left: parent.left; right: parent.right; top: toolbar.bottom; leftMargin: view.headerWidth }

        TimelineScale {
            objectName: "timeline.scale.years"
            backend: view.backend
            unit: "years"
            width: parent.width
            units: view.backend ? view.backend.yearsModel : null
        }
        TimelineScale {
            objectName: "timeline.scale.quarters"
            backend: view.backend
            unit: "quarters"
            width: parent.width
            visible: view.pixelsPerSecond * 2629800 < 70 && view.pixelsPerSecond * 7889400 >= 30
            units: view.backend ? view.backend.quartersModel : null
        }
        TimelineScale {
            objectName: "timeline.scale.months"
            backend: view.backend
            unit: "months"
            width: parent.width
            visible: view.pixelsPerSecond * 2629800 >= 70
            units: view.backend ? view.backend.monthsModel : null
        }
        TimelineScale {
            objectName: "timeline.scale.weeks"
            backend: view.backend
            unit: "weeks"
            width: parent.width
            visible: view.pixelsPerSecond * 604800 >= 40
            units: view.backend ? view.backend.weeksModel : null
        }
        TimelineScale {
            objectName: "timeline.scale.days"
            backend: view.backend
            unit: "days"
            width: parent.width
            visible: view.pixelsPerSecond * 86400 >= 50
            units: view.backend ? view.backend.daysModel : null
        }
        // The hour scale is laid out only while an hour gets enough room, about as here.
        TimelineScale {
            objectName: "timeline.scale.hours"
            backend: view.backend
            unit: "hours"
            width: parent.width
            visible: view.pixelsPerSecond * 3600 >= 36
            units: view.backend ? view.backend.hoursModel : null
        }
    }

    Flickable {
        id: rowsArea
        objectName: "timeline.rows"
        anchors { left: parent.left; right: parent.right; top: scales.bottom; bottom: overviewRow.top }
        contentHeight: rowColumn.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: rowColumn
            width: rowsArea.width

            Repeater {
                model: view.backend ? view.backend.filteredTimelineRows : null
                delegate: TimelineRowItem {
                    width: rowColumn.width
                    timeline: view
                }
            }
        }
    }

    // Skips and "now" over the scales and rows, in viewport pixels.
    Item {
        id: markers
        anchors { left: parent.left; right: parent.right; top: scales.top; bottom: rowsArea.bottom
                  leftMargin: view.headerWidth }

        Repeater {
            model: view.backend ? view.backend.filteredTimelineSkips : null
            delegate: TimelineSkipMark {
                objectName: "timeline.skip." + index
                // Skips carry no object role: the proxy row leads to the skip itself.
                skip: {
                    const skips = view.backend.filteredTimelineSkips
                    return view.backend.timelineSkips.get(skips.mapToSource(skips.index(index, 0)).row)
                }
                height: markers.height
                timeline: view
                inOverview: false
            }
        }
        Rectangle {
            id: nowMarker
            objectName: "timeline.now"
            width: 2
            height: parent.height
            color: Material.accent
            visible: false
            Connections {
                target: view
                function onLaidOut() {
                    nowMarker.visible = !view.backend.now.hidden
                    nowMarker.x = view.backend.now.contentX - 1
                }
            }
        }
    }

    RowLayout {
        id: overviewRow
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        spacing: 0

        Label {
            Layout.preferredWidth: view.headerWidth
            text: qsTr("Übersicht")
            leftPadding: 8
            color: Material.hintTextColor
        }
        TimelineOverview {
            id: overview
            // As wide as the viewport: the layout needs the overview at least that wide.
            Layout.preferredWidth: view.contentWidth
            Layout.preferredHeight: 48
            timeline: view
            onWidthChanged: resizeTimer.restart()
        }
    }
}
