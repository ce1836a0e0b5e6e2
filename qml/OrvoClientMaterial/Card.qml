import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Controls.Material.impl 2.15

// A pane drawn as one card of a list: the style's pane colour, rounded corners and a thin
// outline. The style's raised pane draws its shadow through two layers of its own, textures as
// large as the card and more, made and drawn again whenever the card changes; a list pays that
// for every card it makes, the outline costs a rectangle. A lifted card (one being dragged) has
// the style's shadow.
Pane {
    id: card

    // Drawn with the shadow of a dragged card.
    property bool lifted: false

    background: Rectangle {
        color: card.Material.backgroundColor
        radius: 2
        border.width: card.lifted ? 0 : 1
        border.color: card.Material.dividerColor
        layer.enabled: card.lifted
        layer.effect: ElevationEffect {
            elevation: 8
        }
    }
}
