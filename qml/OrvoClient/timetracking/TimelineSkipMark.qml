import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15

// A collapsed stretch in which no row has anything: a narrow shaded band with a break mark,
// where the backend's layout put it in the viewport or in the overview.
Rectangle {
    id: mark

    property Item timeline: null
    property QtObject skip: null
    property bool inOverview: false

    function place() {
        if (!skip)
            return
        if (inOverview) {
            x = skip.overviewX
            width = skip.overviewWidth
        } else {
            visible = !skip.hidden
            x = skip.contentX
            width = skip.contentWidth
        }
    }

    color: Material.color(Material.Grey, Material.Shade500)
    opacity: 0.25
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Ausgelassener Zeitraum")
    Component.onCompleted: place()
    onSkipChanged: place()

    Connections {
        target: mark.timeline
        function onLaidOut() { mark.place() }
    }

    Text {
        anchors.centerIn: parent
        visible: !mark.inOverview
        text: "≈"
        color: Material.foreground
        font.pixelSize: 16
    }
}
