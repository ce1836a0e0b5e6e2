import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15

// A frame around the control that has the keyboard focus, while it came by keyboard (Tab, a
// shortcut): the style draws no mark of its own on most controls, and a person using the
// keyboard must see where a key press will go. It lies inside the control, so that it moves,
// scrolls and is clipped with it, in the control's own text colour, which stands out from what
// the control is drawn on. Text fields show their focus themselves.
Rectangle {
    // The window's active focus item.
    property Item target: null
    readonly property bool shown: !!target && target.visualFocus === true

    parent: shown ? target : null
    visible: shown
    anchors.fill: parent
    z: 1000
    color: "transparent"
    radius: 2
    border.width: 2
    border.color: shown ? target.Material.foreground : "transparent"
}
