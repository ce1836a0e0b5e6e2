import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The menu of one node of a work breakdown (a right click on its card): open it, move it into a
// branch, take it out of the breakdown, duplicate it. What changes the tree is offered only while
// the editor may write it and the node is not marked for removal.
FittedMenu {
    id: nodeMenu

    // The WbsEditor the node belongs to.
    property Item editor
    property LineTreeNode node: null
    readonly property bool isBranch: node !== null && node.dragKey === "DragTypeBranch"
    readonly property bool changeable: editor !== null && editor.editable && node !== null
                                       && node.status !== LineTreeSemantics.StatusRemove

    // "In Zweig verschieben …": the editor asks for the branch's name.
    signal branchRequested(LineTreeNode node)
    // "Duplizieren" (attachCopy false) or "Duplizieren und anhängen": the editor asks first.
    signal duplicateRequested(LineTreeNode node, bool attachCopy)

    objectName: "wbs.menu"

    MenuItem {
        objectName: "wbs.menu.open"
        Accessible.name: text
        text: qsTr("Öffnen")
        enabled: nodeMenu.node !== null
        onTriggered: nodeMenu.editor.openRequested(nodeMenu.node.guid,
                                                   nodeMenu.isBranch ? EntitySemantics.EntityProject
                                                                     : nodeMenu.node.entityType())
    }
    MenuItem {
        objectName: "wbs.menu.branch"
        Accessible.name: text
        text: qsTr("In Zweig verschieben …")
        enabled: nodeMenu.changeable && (nodeMenu.isBranch || nodeMenu.node.dragKey === "DragTypeTask")
        onTriggered: nodeMenu.branchRequested(nodeMenu.node)
    }
    MenuItem {
        objectName: "wbs.menu.remove"
        Accessible.name: text
        text: qsTr("Aus Strukturplan entfernen")
        enabled: nodeMenu.changeable && !nodeMenu.isBranch && !nodeMenu.node.isRootNode
        onTriggered: {
            const node = nodeMenu.node
            const editor = nodeMenu.editor
            editor.message = ""
            editor.whenFinished(node.parentNodeObject.detachWbsEntity(node.guid), function (success, error) {
                if (!success)
                    editor.showSaveRefusal(error)
            })
        }
    }
    MenuItem {
        objectName: "wbs.menu.duplicate"
        Accessible.name: text
        text: qsTr("Duplizieren")
        enabled: nodeMenu.changeable && !nodeMenu.isBranch
        onTriggered: nodeMenu.duplicateRequested(nodeMenu.node, false)
    }
    MenuItem {
        objectName: "wbs.menu.duplicateAttach"
        Accessible.name: text
        text: qsTr("Duplizieren und anhängen")
        enabled: nodeMenu.changeable && !nodeMenu.isBranch && !nodeMenu.node.isRootNode
        onTriggered: nodeMenu.duplicateRequested(nodeMenu.node, true)
    }
}
