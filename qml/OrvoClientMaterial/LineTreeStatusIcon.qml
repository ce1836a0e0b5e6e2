import QtQuick 2.15
import QtQuick.Controls.Material 2.15

// The icon of a node's pending change, by icon name ("content/add_circle"); nothing for an
// empty name.
OrvoIcon {
    visible: name !== ""
    size: 16
    color: Material.accent
}
