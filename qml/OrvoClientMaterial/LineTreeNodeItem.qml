import QtQuick 2.15
import QtQuick.Controls.Material 2.15
import OrvoClientMaterial 1.0

// One node of a LineTreeView where the layout put it: the body its delegate draws, the dot the
// lines end on, the line from the parent's trunk to the dot, and the trunks down to its own
// children. The lines are drawn in the view's coordinates. The view may hand the item another
// node; the body then shows that one, and is made anew only for another kind of delegate.
Item {
    id: nodeItem

    property LineTreeNode node
    property real bodyX
    property real bodyY
    // The size the layout gives the body; drawn as a plain box of it when not detailed.
    property real bodyWidth
    property real bodyHeight
    property bool detailed: true
    property var elbow: []
    property var verticalTrunk: []
    property var horizontalTrunk: []
    property LineTreeLayout layout
    property var delegates: []

    readonly property bool faded: node !== null && (node.filtered || node.status === LineTreeSemantics.StatusRemove)

    objectName: "lineTree.node." + (node ? node.guid : "")
    Accessible.role: Accessible.TreeItem
    Accessible.name: qsTr("Knoten")
    x: bodyX
    y: bodyY
    width: body.width
    height: body.height

    // A body handed another node may keep its size, which the layout has yet to learn for it.
    onNodeChanged: body.measure()

    component Line: Polyline {
        id: line
        property var points: []
        // Drawn in the view's coordinates, wherever the node stands.
        x: -nodeItem.x
        y: -nodeItem.y
        visible: points.length > 1
        startX: points.length > 0 ? points[0].x : 0
        startY: points.length > 0 ? points[0].y : 0
        stroke: 1.5
        // The hint colour as it shows on the background, but opaque: the renderer then draws
        // every line of the view in one call, where blended lines between the cards take a
        // call each.
        color: Qt.tint(Material.background, Material.hintTextColor)
        pathElements: QuickPathPoints {
            radius: 8
            segments: 16
            points: line.points.slice(1)
        }
    }

    Line {
        objectName: "lineTree.line." + (nodeItem.node ? nodeItem.node.guid : "")
        points: nodeItem.elbow
    }
    Line {
        objectName: "lineTree.trunk." + (nodeItem.node ? nodeItem.node.guid : "") + ".vertical"
        points: nodeItem.verticalTrunk
    }
    Line {
        objectName: "lineTree.trunk." + (nodeItem.node ? nodeItem.node.guid : "") + ".horizontal"
        points: nodeItem.horizontalTrunk
    }

    Item {
        id: body
        objectName: nodeItem.objectName + ".body"
        width: bodyLoader.item ? bodyLoader.item.width : nodeItem.detailed ? 0 : nodeItem.bodyWidth
        height: bodyLoader.item ? bodyLoader.item.height : nodeItem.detailed ? 0 : nodeItem.bodyHeight
        opacity: nodeItem.faded ? 0.4 : 1.0

        // The layout places the node by what its body measures: the delegate's own size, which
        // is whole when either side changes (this item's follow one at a time).
        onWidthChanged: measure()
        onHeightChanged: measure()
        function measure() {
            const item = bodyLoader.item
            if (nodeItem.layout && nodeItem.node && item)
                nodeItem.layout.setNodeSize(nodeItem.node, item.width, item.height)
        }

        Rectangle {
            objectName: nodeItem.objectName + ".box"
            visible: !nodeItem.detailed && nodeItem.node !== null && !nodeItem.node.emptyNode
            anchors.fill: parent
            radius: 6
            color: Material.background
            border.color: Material.dividerColor
        }

        Loader {
            id: bodyLoader
            active: nodeItem.detailed
            sourceComponent: nodeItem.node ? nodeItem.delegates[nodeItem.node.componentIndex] || null : null
            onLoaded: {
                item.node = Qt.binding(function() { return nodeItem.node })
                body.measure()
            }
        }

        Rectangle {
            objectName: nodeItem.objectName + ".dot"
            visible: nodeItem.node !== null && !nodeItem.node.emptyNode
            x: 12 - radius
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
}
