import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// What every node of the work-breakdown editor does, around the body its card draws: it is
// dragged by its key, takes drops of the keys it accepts and opens the editor's menu on a right
// click. A drag carries dragGuid and dragNode, as rows of other views carry dragGuid.
//
// Controls: "<objectName>" (the node), "<objectName>.drop".
Item {
    id: frame

    property LineTreeNode node
    property Item editor
    // The card's text, for the drag's picture and the accessible name.
    property string title
    // The card shows its title cut short: the whole title shows while the pointer rests on it.
    property bool titleElided: false
    default property alias content: body.data
    readonly property bool dragging: dragArea.drag.active

    implicitWidth: body.childrenRect.width
    implicitHeight: body.childrenRect.height
    width: implicitWidth
    height: implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: title
    ToolTip.text: title
    ToolTip.visible: titleElided && dragArea.containsMouse && !dragArea.pressed

    Item {
        id: body
        anchors.fill: parent
    }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        radius: 6
        border.width: 2
        border.color: Material.accent
        visible: dropArea.containsDrag
    }

    MouseArea {
        id: dragArea
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true
        // Panning the surface by a card would take the drag from the card.
        preventStealing: drag.target !== null
        drag.target: frame.editor !== null && frame.editor.editable && frame.node && frame.node.dragEnabled ? proxy : null
        drag.threshold: 8
        onPressed: function (mouse) {
            if (mouse.button === Qt.RightButton) {
                frame.editor.openMenu(frame.node, frame, mouse.x, mouse.y)
                return
            }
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
    }

    // What moves with the pointer during a drag; the card stays in place.
    Rectangle {
        id: proxy

        readonly property string dragGuid: frame.node ? frame.node.guid : ""
        readonly property LineTreeNode dragNode: frame.node

        width: frame.width
        height: frame.height
        radius: 6
        opacity: 0.7
        color: Material.background
        border.color: Material.accent
        visible: Drag.active
        Drag.active: dragArea.drag.active
        Drag.keys: frame.node ? [frame.node.dragKey] : []
        Drag.source: proxy

        // Made for a drag alone: every card made or handed another node would lay its text out.
        Loader {
            anchors.centerIn: parent
            active: proxy.Drag.active
            sourceComponent: Component {
                Label {
                    text: frame.title
                }
            }
        }
    }

    DropArea {
        id: dropArea
        objectName: frame.objectName + ".drop"
        anchors.fill: parent
        enabled: frame.editor !== null && frame.editor.editable && frame.node !== null && frame.node.dropEnabled
        keys: frame.node ? frame.node.dropKeys : []
        onDropped: function (drop) {
            if (drop.source === proxy)
                return
            drop.accept(Qt.MoveAction)
            frame.editor.dropOnto(frame.node, drop.source, drop.y < frame.height / 4)
        }
    }
}
