import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15

// One effort bar where the backend's layout put it; a click opens the effort.
AbstractButton {
    id: bar

    property Item timeline: null
    property QtObject event: null
    readonly property bool selected: timeline.selectedEvent === event

    // The least width of a bar: an effort of a few minutes in a week's view still leaves a
    // mark to see and to click, centred on its time.
    readonly property real minimumWidth: 6

    function place() {
        if (!event)
            return
        visible = !event.hidden
        width = Math.max(minimumWidth, event.contentWidth)
        x = event.contentX - (width - event.contentWidth) / 2
    }

    objectName: event ? "timeline.bar." + event.relatedGuid : ""
    y: event ? event.densityOffset * timeline.laneHeight + 3 : 0
    height: timeline.laneHeight - 6
    hoverEnabled: true
    Accessible.name: event && event.description !== "" ? qsTr("Aufwand: %1").arg(event.description)
                                                        : qsTr("Aufwand")
    ToolTip.visible: hovered && event && event.description !== ""
    ToolTip.text: event ? event.description : ""
    onClicked: timeline.activate(event)
    Component.onCompleted: place()

    Connections {
        target: bar.timeline
        function onLaidOut() { bar.place() }
    }

    background: Rectangle {
        radius: 3
        color: bar.selected ? Material.accent : Material.primary
        opacity: bar.hovered || bar.selected ? 1 : 0.8
        border.width: bar.visualFocus ? 2 : 0
        border.color: Material.foreground
    }
}
