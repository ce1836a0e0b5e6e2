import QtQuick 2.15
import OrvoClientMaterial 1.0

// Draws a LineTree from its root: every node by the delegate its componentIndex picks from
// delegates, its vertical children in a column under it and its horizontal children in a row
// to its right, each connected to it by a line.
//
// A delegate draws the body of one node; it declares `property LineTreeNode node`, which the
// view sets. Pages add their delegates, drag and drop and menus on top.
Item {
    id: view

    property LineTree tree
    property list<Component> delegates

    objectName: "lineTree"
    Accessible.role: Accessible.Tree
    Accessible.name: qsTr("Baum")
    implicitWidth: rootItem.width
    implicitHeight: rootItem.height

    LineTreeNodeItem {
        id: rootItem
        node: view.tree ? view.tree.rootNode : null
        delegates: view.delegates
    }
}
