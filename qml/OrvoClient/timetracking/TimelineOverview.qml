import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15

// The overview strip: all loaded time with every row's bars, the skips and "now", and the window
// of the span drawn large. Dragging the window pans, dragging its edges or the wheel zooms; the
// new span goes to the backend, which keeps it out of skips and inside the loaded time.
Item {
    id: overview

    // The TimelineView.
    property Item timeline: null
    readonly property var backend: timeline ? timeline.backend : null
    readonly property real rowHeight: backend && backend.timelineRows.count > 0
                                      ? Math.min(6, (height - 4) / backend.timelineRows.count) : 0
    // The press of a drag: where it began and the window's edges then.
    property real pressX: 0
    property real pressLeft: 0
    property real pressRight: 0

    function placeWindow() {
        if (!backend)
            return
        const left = backend.overviewXCoordinateFromTimestamp(backend.beginTimestamp, width)
        const right = backend.overviewXCoordinateFromTimestamp(backend.endTimestamp, width)
        viewportWindow.x = left
        viewportWindow.width = Math.max(4, right - left)
        const now = backend.currentDayBegin()
        nowLine.visible = now >= backend.overviewBeginTime && now < backend.overviewEndTime
        nowLine.x = backend.now.overviewX
    }

    function beginDrag(item, mouse) {
        pressX = item.mapToItem(overview, mouse.x, 0).x
        pressLeft = viewportWindow.x
        pressRight = viewportWindow.x + viewportWindow.width
    }

    // Moves the window's left edge, right edge or both by the pointer's way since the press.
    function drag(item, mouse, moveLeft, moveRight) {
        let dx = item.mapToItem(overview, mouse.x, 0).x - pressX
        if (moveLeft && moveRight)
            dx = Math.max(-pressLeft, Math.min(dx, width - pressRight))
        const left = moveLeft ? Math.max(0, pressLeft + dx) : pressLeft
        const right = moveRight ? Math.min(width, pressRight + dx) : pressRight
        if (right - left < 4)
            return
        backend.setTimespanFromOverviewCoordinates(left, right, width)
    }

    clip: true

    Connections {
        target: overview.timeline
        function onLaidOut() { overview.placeWindow() }
    }

    Rectangle {
        anchors.fill: parent
        color: Material.color(Material.Grey, Material.Shade500)
        opacity: 0.1
    }

    MouseArea {
        objectName: "timeline.overview.wheel"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: {
            const at = overview.backend.timestampFromOverviewCoordinate(wheel.x, overview.width)
            overview.timeline.zoomAt(at, wheel.angleDelta.y > 0 ? 0.8 : 1.25)
        }
    }

    Repeater {
        model: overview.backend ? overview.backend.timelineRows : null
        delegate: Item {
            id: overviewRow
            readonly property var bars: model.timelineEvents
            y: 2 + index * overview.rowHeight
            width: overview.width
            height: overview.rowHeight

            Repeater {
                model: overviewRow.bars
                delegate: Rectangle {
                    id: overviewBar
                    readonly property QtObject event: model.object
                    function place() {
                        x = event.overviewX
                        width = Math.max(1, event.overviewWidth)
                    }
                    height: Math.max(1, overviewRow.height - 1)
                    color: Material.primary
                    Component.onCompleted: place()
                    Connections {
                        target: overview.timeline
                        function onLaidOut() { overviewBar.place() }
                    }
                }
            }
        }
    }

    Repeater {
        model: overview.backend ? overview.backend.timelineSkips : null
        delegate: TimelineSkipMark {
            timeline: overview.timeline
            inOverview: true
            skip: overview.backend.timelineSkips.get(index)
            height: overview.height
        }
    }

    Rectangle {
        id: nowLine
        objectName: "timeline.overview.now"
        width: 1
        height: parent.height
        color: Material.accent
        visible: false
    }

    Rectangle {
        id: viewportWindow
        objectName: "timeline.overview.window"
        height: parent.height
        color: "transparent"
        border.width: 2
        border.color: Material.accent
        Accessible.role: Accessible.Slider
        Accessible.name: qsTr("Sichtbarer Zeitraum")

        MouseArea {
            objectName: "timeline.overview.pan"
            anchors { fill: parent; leftMargin: 6; rightMargin: 6 }
            cursorShape: Qt.OpenHandCursor
            onPressed: overview.beginDrag(this, mouse)
            onPositionChanged: overview.drag(this, mouse, true, true)
        }
        MouseArea {
            objectName: "timeline.overview.begin"
            width: 6
            height: parent.height
            cursorShape: Qt.SizeHorCursor
            Accessible.name: qsTr("Beginn des sichtbaren Zeitraums")
            onPressed: overview.beginDrag(this, mouse)
            onPositionChanged: overview.drag(this, mouse, true, false)
        }
        MouseArea {
            objectName: "timeline.overview.end"
            anchors.right: parent.right
            width: 6
            height: parent.height
            cursorShape: Qt.SizeHorCursor
            Accessible.name: qsTr("Ende des sichtbaren Zeitraums")
            onPressed: overview.beginDrag(this, mouse)
            onPositionChanged: overview.drag(this, mouse, false, true)
        }
    }
}
