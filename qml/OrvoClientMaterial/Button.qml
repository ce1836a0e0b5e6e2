import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls
import QtQuick.Controls.impl 2.15
import QtQuick.Controls.Material 2.15

// The style's button, with a highlighted button's text readable on any accent. The style writes
// that text white, whatever the accent: on the dark scheme's light teal (or a light company
// colour) it barely stands out. Here it takes white or near-black, whichever stands out more from
// the button's colour.
Controls.Button {
    id: control

    readonly property color textColor: !enabled ? Material.hintTextColor
        : flat && highlighted ? Material.accentColor
        : highlighted ? readableOn(Material.highlightedButtonColor)
        : Material.foreground

    // White, or the style's black text, on the given colour: the one of the larger contrast
    // (relative luminance as the accessibility guidelines define it; 0.179 is where both are equal).
    function readableOn(background) {
        const channel = c => c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4)
        const luminance = 0.2126 * channel(background.r) + 0.7152 * channel(background.g)
                        + 0.0722 * channel(background.b)
        return luminance > 0.179 ? Qt.rgba(0, 0, 0, 0.87) : "white"
    }

    icon.color: textColor

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display

        icon: control.icon
        text: control.text
        font: control.font
        color: control.textColor
    }
}
