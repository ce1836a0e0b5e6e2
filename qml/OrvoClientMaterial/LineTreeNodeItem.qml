import QtQuick 2.15
import QtQuick.Controls.Material 2.15
import OrvoClientMaterial 1.0

// One node of a LineTreeView and, below and beside it, its children: the vertical ones in a
// column under the body, the horizontal ones in a row to its right and below it, so that the
// lines to either list leave the body downwards. Every child item carries the line from this
// node to it.
Item {
    id: nodeItem

    property LineTreeNode node
    property var delegates: []

    // Where a line ends on a node: its dot, this far from the node's left edge, on its top edge.
    readonly property real dotX: 12
    readonly property real gap: 16
    readonly property real indent: 24
    // An empty node has no body to leave from: its lines start at its top.
    readonly property real lineStartY: node && node.emptyNode ? 0 : body.height
    readonly property bool faded: node !== null && (node.filtered || node.status === LineTreeSemantics.StatusRemove)

    objectName: "lineTree.node." + (node ? node.guid : "")
    Accessible.role: Accessible.TreeItem
    Accessible.name: qsTr("Knoten")
    width: Math.max(body.width + (horizontalRow.width > 0 ? gap + horizontalRow.width : 0),
                    verticalColumn.width > 0 ? verticalColumn.x + verticalColumn.width : 0)
    height: verticalColumn.height > 0 ? verticalColumn.y + verticalColumn.height
                                      : Math.max(body.height, horizontalRow.y + horizontalRow.height)

    Item {
        id: body
        objectName: nodeItem.objectName + ".body"
        width: bodyLoader.item ? bodyLoader.item.width : 0
        height: bodyLoader.item ? bodyLoader.item.height : 0
        opacity: nodeItem.faded ? 0.4 : 1.0

        Loader {
            id: bodyLoader
            sourceComponent: nodeItem.node ? nodeItem.delegates[nodeItem.node.componentIndex] || null : null
            onLoaded: item.node = Qt.binding(function() { return nodeItem.node })
        }

        Rectangle {
            objectName: nodeItem.objectName + ".dot"
            visible: nodeItem.node !== null && !nodeItem.node.emptyNode
            x: nodeItem.dotX - radius
            y: -radius
            width: 8
            height: 8
            radius: 4
            color: Material.accent
        }

        LineTreeStatusIcon {
            objectName: nodeItem.objectName + ".status"
            Accessible.name: nodeItem.node && nodeItem.node.status === LineTreeSemantics.StatusAdd
                             ? qsTr("Hinzugefügt") : qsTr("Wird entfernt")
            anchors.right: parent.right
            anchors.top: parent.top
            name: nodeItem.node ? orvoLineTreeSemantics.iconSourceFromStatus(nodeItem.node.status) : ""
        }
    }

    Row {
        id: horizontalRow
        x: body.width + nodeItem.gap
        y: body.height + nodeItem.gap
        spacing: nodeItem.gap

        Repeater {
            model: nodeItem.node ? nodeItem.node.horizontalNodes : null
            delegate: childDelegate
        }
    }

    Column {
        id: verticalColumn
        x: nodeItem.indent
        y: Math.max(body.height, horizontalRow.height > 0 ? horizontalRow.y + horizontalRow.height : 0) + nodeItem.gap
        spacing: nodeItem.gap

        Repeater {
            model: nodeItem.node ? nodeItem.node.verticalNodes : null
            delegate: childDelegate
        }
    }

    Component {
        id: childDelegate

        // A child's subtree with the line from this node's dot down, across and into the child's.
        Item {
            id: connection

            // Bound, not required: a required property that QML clears when its node goes would
            // count as a write and break the row's binding.
            readonly property LineTreeNode childNode: model.object

            // The line's start in this item's coordinates (the Row or Column is the parent).
            readonly property real startX: nodeItem.dotX - (parent ? parent.x : 0) - x
            readonly property real startY: nodeItem.lineStartY - (parent ? parent.y : 0) - y

            width: childLoader.item ? childLoader.item.width : 0
            height: childLoader.item ? childLoader.item.height : 0

            Polyline {
                objectName: "lineTree.line." + connection.childNode.guid
                x: connection.startX
                y: connection.startY
                startX: 0
                startY: 0
                stroke: 1.5
                color: Material.hintTextColor
                pathElements: QuickPathPoints {
                    radius: 8
                    segments: 16
                    points: {
                        const railY = -connection.startY - nodeItem.gap / 2
                        const endX = nodeItem.dotX - connection.startX
                        return [Qt.point(0, railY), Qt.point(endX, railY), Qt.point(endX, -connection.startY)]
                    }
                }
            }

            Loader {
                id: childLoader
                Component.onCompleted: setSource(Qt.resolvedUrl("LineTreeNodeItem.qml"),
                                                 { "node": connection.childNode, "delegates": nodeItem.delegates })
            }
        }
    }
}
