import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import OrvoClientMaterial 1.0

// Lets a user be dragged from a card of the group tree onto a role: laid over what shows the
// user. The drag carries dragGuid (the user) and, from a member of a role, dragNode (that member's
// node, so the drop moves the user out of the former role), as user lists' rows carry dragGuid.
MouseArea {
    id: area

    property string userGuid
    // The member node the user is dragged from; null for a user that belongs to no role here.
    property LineTreeNode node: null
    // What the dragged picture says.
    property string title
    property bool dragEnabled: true
    readonly property bool dragging: drag.active

    // Panning the surface by a card would take the drag from the card.
    preventStealing: drag.target !== null
    drag.target: dragEnabled && userGuid !== "" ? proxy : null
    drag.threshold: 8
    onPressed: function (mouse) {
        // Drops are found under the pointer, wherever the card was taken.
        proxy.Drag.hotSpot.x = mouse.x
        proxy.Drag.hotSpot.y = mouse.y
    }
    onReleased: {
        if (proxy.Drag.active)
            proxy.Drag.drop()
        proxy.x = 0
        proxy.y = 0
    }

    // What moves with the pointer during a drag; the card stays in place.
    Rectangle {
        id: proxy

        readonly property string dragGuid: area.userGuid
        readonly property LineTreeNode dragNode: area.node

        width: area.width
        height: area.height
        radius: 6
        opacity: 0.7
        color: Material.background
        border.color: Material.accent
        visible: Drag.active
        Drag.active: area.drag.active
        Drag.keys: ["DragTypeUser"]
        Drag.source: proxy

        Label {
            anchors.centerIn: parent
            text: area.title
            textFormat: Text.PlainText
        }
    }
}
