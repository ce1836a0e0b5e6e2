pragma Singleton
import QtQuick 2.15
import QtQuick.Controls.Material 2.15

// Colours of text with a meaning of its own, readable on the scheme's background (4.5:1 and
// more). The style's red reads at 3.5:1 on the light and on the dark background alike.
QtObject {
    // Errors and refusals: a dark red on the light background, a light red on the dark one
    // (5.4:1 and 6.2:1).
    function error(theme) {
        return theme === Material.Dark ? Material.color(Material.Red, Material.Shade200)
                                       : Material.color(Material.Red, Material.Shade800)
    }
}
