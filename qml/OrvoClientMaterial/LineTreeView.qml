import QtQuick 2.15
import OrvoClientMaterial 1.0

// Draws a LineTree from its root: every node by the delegate its componentIndex picks from
// delegates, its vertical children in a column under it and its horizontal children in a row
// to its right, each connected to it by a line.
//
// Only nodes near the viewport are made (see LineTreeLayout): a page that shows the view through
// a window onto it (ZoomPanSurface) sets viewport to what the window shows and limitToViewport;
// without, the whole tree is made. Only nodes in the viewport are drawn. New nodes come a slice
// at a time, so a large tree never stops the window; a node that went far keeps its item hidden
// for reuse, by itself when it comes back or by another node, so zooming and panning make
// hardly any.
//
// Zoomed far out, a page sets detailed to false: nodes are then drawn as plain boxes of their
// size, which cost a fraction of a card, and the delegates are made again when it turns back.
//
// A delegate draws the body of one node; it declares `property LineTreeNode node`, which the
// view sets. Pages add their delegates, drag and drop and menus on top. defaultSizes holds, per
// delegate, the size a node is given until its body has been made and measured.
Item {
    id: view

    property LineTree tree
    property list<Component> delegates
    property var defaultSizes: []
    property bool detailed: true
    // Set by a page that shows the view through a window onto it.
    property alias viewport: layout.viewport
    property alias limitToViewport: layout.limitToViewport
    readonly property alias layout: layout

    objectName: "lineTree"
    Accessible.role: Accessible.Tree
    Accessible.name: qsTr("Baum")
    implicitWidth: layout.contentWidth
    implicitHeight: layout.contentHeight

    onDefaultSizesChanged: {
        for (let i = 0; i < defaultSizes.length; ++i)
            layout.setDefaultSize(i, defaultSizes[i].width, defaultSizes[i].height)
    }

    LineTreeLayout {
        id: layout
        tree: view.tree
    }

    Repeater {
        model: layout
        delegate: LineTreeNodeItem {
            visible: model.inView
            node: model.node
            bodyX: model.bodyX
            bodyY: model.bodyY
            elbow: model.elbow
            verticalTrunk: model.verticalTrunk
            horizontalTrunk: model.horizontalTrunk
            bodyWidth: model.bodyWidth
            bodyHeight: model.bodyHeight
            detailed: view.detailed
            layout: view.layout
            delegates: view.delegates
        }
    }
}
