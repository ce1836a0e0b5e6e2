import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import OrvoClient 1.0

// One dated point of a row (an estimated start or a due date) as a diamond at its time.
Rectangle {
    id: point

    property Item timeline: null
    property QtObject event: null
    readonly property bool isDue: event && event.relatedType === TimelineSemantics.DueDate
    readonly property real timestamp: event ? (event.beginTimestamp !== 0 ? event.beginTimestamp
                                                                          : event.endTimestamp) : 0

    function place() {
        if (!event)
            return
        x = timeline.backend.viewportXCoordinateFromTimestamp(timestamp, timeline.contentWidth) - width / 2
    }

    objectName: event ? "timeline.point." + event.relatedGuid + "." + event.relatedType : ""
    width: 12
    height: 12
    y: (event ? event.densityOffset * timeline.laneHeight : 0) + (timeline.laneHeight - height) / 2
    rotation: 45
    color: isDue ? Material.color(Material.Red) : Material.color(Material.Green)
    Accessible.role: Accessible.Graphic
    Accessible.name: isDue ? qsTr("Fällig") : qsTr("Geplanter Beginn")
    Component.onCompleted: place()

    Connections {
        target: point.timeline
        function onLaidOut() { point.place() }
    }
}
