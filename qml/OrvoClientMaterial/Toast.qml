import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15

// A short notice at the bottom of the window that goes by itself after a few seconds; it takes
// no focus and no clicks from what lies under it. show() replaces what it says.
Popup {
    id: toast

    property alias text: label.text
    property int duration: 4000

    function show(message) {
        label.text = message
        open()
        timer.restart()
    }

    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 32 : 0
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    // The shadow is a layer made with the elevation: a list of texts carries a notice each, and
    // only a shown one needs it.
    Material.elevation: visible ? 6 : 0

    Label {
        id: label
        wrapMode: Text.WordWrap
        width: Math.min(implicitWidth, toast.parent ? toast.parent.width * 0.8 : 480)
    }

    Timer {
        id: timer
        interval: toast.duration
        onTriggered: toast.close()
    }
}
