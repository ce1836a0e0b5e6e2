import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// One timeline row (a delegate of the backend's rows): the person's name or the row's icon and
// caption on the left, its bars and points to the right in viewport pixels, one lane per
// density step.
Item {
    id: row

    // The TimelineView.
    property Item timeline: null
    readonly property var user: model.user
    // Named here: inside a Repeater "model" is the Repeater's own.
    readonly property var bars: model.filteredTimelineEvents
    readonly property var points: model.filteredSpecificTimeEvents

    height: Math.max(1, model.maxEventDensity) * timeline.laneHeight

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Material.dividerColor
    }

    Row {
        id: header
        width: row.timeline.headerWidth
        height: row.timeline.laneHeight
        leftPadding: 8
        spacing: 6

        OrvoIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: model.iconSource !== ""
            name: model.iconSource
            size: 18
            color: Material.foreground
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: header.width - header.leftPadding - 24
            Label {
                width: parent.width
                elide: Text.ElideRight
                text: row.user && row.user.userFullname !== "" ? row.user.userFullname : model.description
            }
            Label {
                width: parent.width
                elide: Text.ElideRight
                visible: text !== "" && row.user && row.user.userFullname !== ""
                text: model.description
                font.pixelSize: 10
                color: Material.hintTextColor
            }
        }
    }

    Item {
        id: lanes
        x: row.timeline.headerWidth
        width: row.timeline.contentWidth
        height: row.height
        clip: true

        Repeater {
            model: row.bars
            delegate: TimelineBar {
                timeline: row.timeline
                event: model.object
            }
        }
        Repeater {
            model: row.points
            delegate: TimelinePoint {
                timeline: row.timeline
                event: model.object
            }
        }
    }
}
