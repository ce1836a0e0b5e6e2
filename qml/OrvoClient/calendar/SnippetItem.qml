import QtQuick 2.15
import QtQuick.Controls 2.15
import "CalendarTime.js" as CalendarTime

// One snippet in a calendar view: a coloured box with its time and the event's name. A click
// opens it; when movable, pressing and dragging carries it along, and the release reports how
// far it went (dropped) and puts it back: the view lays it out anew once the store has moved it.
// A text the box cuts short shows whole in a tooltip while the pointer rests on it.
Rectangle {
    id: box

    // Snippet JSON of a layout, with "eventGuid", "start", "end" and "color".
    property var snippet: ({})
    // Where the layout puts it.
    property real homeX: 0
    property real homeY: 0
    property bool movable: true
    property bool showTime: true
    // Carried along by a drag.
    property real offsetX: 0
    property real offsetY: 0
    readonly property bool dragging: area.dragging
    // The controller of the view this box lives in.
    property QtObject controller: null
    readonly property var calEvent: snippet.eventGuid && controller ? controller.eventObject(snippet.eventGuid) : ({})
    readonly property string name: calEvent.name || ""

    signal opened()
    signal dropped(real dx, real dy)

    x: homeX + offsetX
    y: homeY + offsetY
    z: dragging ? 10 : 1
    opacity: dragging ? 0.8 : 1
    radius: 3
    color: "#" + (snippet.color ? snippet.color.slice(-6) : "1e88e5")
    clip: true
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Termin %1").arg(name)
    Accessible.onPressAction: opened()

    // The whole text, when the box cuts it short.
    readonly property string shortenedText: label.truncated ? label.text : ""

    ToolTip.text: shortenedText
    ToolTip.visible: shortenedText !== "" && area.containsMouse && !dragging
    ToolTip.delay: 500

    Label {
        id: label
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 2
        verticalAlignment: Text.AlignTop
        text: (box.showTime && !box.snippet.fullday ? CalendarTime.clock(box.snippet.start || "") + " " : "") + box.name
        color: "white"
        font.pixelSize: 12
        elide: Text.ElideRight
        wrapMode: box.height > 30 ? Text.Wrap : Text.NoWrap
    }

    MouseArea {
        id: area

        property point pressed
        property bool dragging: false

        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        cursorShape: box.movable ? Qt.OpenHandCursor : Qt.PointingHandCursor
        onPressed: {
            pressed = mapToItem(null, mouse.x, mouse.y)
            dragging = false
        }
        onPositionChanged: {
            const now = mapToItem(null, mouse.x, mouse.y)
            const dx = now.x - pressed.x
            const dy = now.y - pressed.y
            if (!dragging && Math.abs(dx) + Math.abs(dy) < 6)
                return
            dragging = true
            // An event the user may not write stays; the gesture is no click either.
            if (!box.movable)
                return
            box.offsetX = dx
            box.offsetY = dy
        }
        onReleased: {
            if (!dragging) {
                box.opened()
                return
            }
            const dx = box.offsetX
            const dy = box.offsetY
            dragging = false
            box.offsetX = 0
            box.offsetY = 0
            if (box.movable)
                box.dropped(dx, dy)
        }
        onCanceled: {
            dragging = false
            box.offsetX = 0
            box.offsetY = 0
        }
    }
}
