import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework/refusal.js" as Refusal

// The work breakdown of a project or task on a zoom-and-pan surface: project cards, branch
// labels and task cards joined by lines. Cards are dragged onto other nodes (and task or project
// rows of other views onto them) to move entities, or onto the upper quarter of a sibling to
// reorder a list; a right click opens the node's menu. The filters load the tree again.
//
// Every change is the server's to refuse: a refusal is shown above the surface and the user's
// arrangement stays in the tree, unsaved. Without the tree's writeAccess nothing changes it.
//
// Its parts: the filters (WbsFilterBar), the refusal and the copy's offer (WbsNotices), a node's
// menu (WbsNodeMenu) and what that asks (WbsBranchDialog, WbsDuplicateDialog).
//
// Controls: "wbs.filter.text", "wbs.filter.tags", "wbs.filter.user", "wbs.busy", "wbs.message"
// (".close"), "wbs.copy" (".open", ".close"), "wbs.surface", cards "wbs.card.<guid>", branches "wbs.branch.<guid>.<name>", the menu
// "wbs.menu.…", the dialogs "wbs.branchDialog.…" and "wbs.duplicateDialog.…".
FocusScope {
    id: wbsEditor

    property WbsLineTree tree
    // The refusal or notice shown above the surface; empty for none.
    property string message
    // The last copy made, offered to be opened; empty for none.
    property string copyGuid
    property int copyType: EntitySemantics.EntityAny
    // A reorder waits for the tree to be idle before it saves.
    property bool savePending: false
    readonly property bool editable: tree !== null && tree.writeAccess
    readonly property bool busy: tree !== null && tree.busyObject.isBusy
    readonly property alias surface: surface

    // The user asked to open the entity in its editor.
    signal openRequested(string guid, int entityType)

    objectName: "wbs"
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Strukturplan")

    // Loads the tree again with the same root and the current filters.
    function reload() {
        if (!tree || tree.rootGuid === "")
            return
        const tags = filterBar.tagText.split(",").map(function (tag) { return tag.trim() })
                                              .filter(function (tag) { return tag !== "" })
        const users = filterBar.userGuid === "" ? [] : [filterBar.userGuid]
        tree.load(tree.rootGuid, filterBar.text.trim(), tags, users)
    }

    // The server's reason with guids named, or the German text of a response code.
    function reasonText(error) {
        return Refusal.reasonText(orvoSession, error, function (text) { return tree.describeGuids(text) })
    }

    function showSaveRefusal(error) {
        message = qsTr("Der Strukturplan wurde nicht gespeichert: %1").arg(reasonText(error))
    }

    // Runs handler(success, error, result) once the result finished; a result deletes itself
    // after that, so everything is read as it finishes.
    function whenFinished(result, handler) {
        if (result.finished) {
            handler(result.success, result.jsonError, result.jsonResult)
            return
        }
        result.finishedChanged.connect(function () {
            handler(result.success, result.jsonError, result.jsonResult)
        })
    }

    // Places the entity below target. A refusal of the move itself changes nothing; a move the
    // server allowed whose save was refused stays staged in the tree.
    function attach(target, guid) {
        if (!editable || !target || guid === "")
            return
        message = ""
        whenFinished(target.attachWbsEntity(guid), function (success, error) {
            if (success)
                return
            const placed = tree.findNode(guid, LineTreeSemantics.StatusRemove)
            if (placed && placed.status === LineTreeSemantics.StatusAdd)
                showSaveRefusal(error)
            else
                message = qsTr("Verschieben nicht möglich: %1").arg(reasonText(error))
        })
    }

    // Puts node in front of sibling in their parent's list, then saves the new order.
    function reorder(node, sibling) {
        const holder = node.parentNodeObject
        if (!editable || !holder || holder !== sibling.parentNodeObject || node === sibling)
            return
        for (const list of [holder.verticalNodes, holder.horizontalNodes]) {
            const from = indexIn(list, node)
            const to = indexIn(list, sibling)
            if (from < 0 || to < 0)
                continue
            holder.moveNode(node, from, from < to ? to - 1 : to)
            holder.dirtyObject.setToDirty()
            saveWhenIdle()
            return
        }
    }

    function indexIn(list, node) {
        for (let i = 0; i < list.count; ++i) {
            if (list.get(i) === node)
                return i
        }
        return -1
    }

    // A busy tree refuses a save: the save waits until the tree is idle.
    function saveWhenIdle() {
        savePending = true
        if (!busy)
            saveNow()
    }

    function saveNow() {
        savePending = false
        message = ""
        whenFinished(tree.save(), function (success, error) {
            if (!success && tree.dirtyObject.dirty)
                showSaveRefusal(error)
        })
    }

    // What a drop on target does with what was dragged: the source carries dragGuid (and, for
    // nodes of this tree, dragNode).
    function dropOnto(target, source, upperQuarter) {
        if (!editable || !source)
            return
        const dragged = source.dragNode || null
        if (dragged && dragged.lineTreeObject === tree) {
            if (upperQuarter && dragged.parentNodeObject === target.parentNodeObject) {
                reorder(dragged, target)
                return
            }
            // A branch dropped on a branch hands its children over to that branch's name.
            if (dragged.dragKey === "DragTypeBranch") {
                if (target.dragKey === "DragTypeBranch" && target !== dragged)
                    tree.setBranchName(dragged, target.branchName)
                return
            }
        }
        attach(target, source.dragGuid || "")
    }

    function openMenu(node, item, x, y) {
        nodeMenu.node = node
        nodeMenu.popup(item, x, y)
    }

    // Objects a duplication of node creates: the node and everything below it.
    function duplicateCount(node) {
        return node.countChildren(EntitySemantics.EntityProject) + node.countChildren(EntitySemantics.EntityTask) + 1
    }

    // The copy is offered to be opened; with attachCopy it also goes below the original's parent.
    function duplicate(node, attachCopy) {
        const holder = node.parentNodeObject
        const type = node.entityType()
        message = ""
        copyGuid = ""
        whenFinished(tree.duplicateEntity(node.guid, {}), function (success, error, copy) {
            if (!success) {
                message = qsTr("Duplizieren nicht möglich: %1").arg(reasonText(error))
                return
            }
            copyGuid = String(copy)
            copyType = type
            if (attachCopy && holder)
                attach(holder, copyGuid)
        })
    }

    Connections {
        target: wbsEditor.tree ? wbsEditor.tree.busyObject : null
        function onIsBusyChanged() {
            if (!wbsEditor.busy && wbsEditor.savePending)
                wbsEditor.saveNow()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4

        WbsFilterBar {
            id: filterBar
            session: wbsEditor.tree ? wbsEditor.tree.session : null
            busy: wbsEditor.busy
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            onReloadRequested: wbsEditor.reload()
        }

        WbsNotices {
            editor: wbsEditor
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
        }

        ZoomPanSurface {
            id: surface
            objectName: "wbs.surface"
            focus: true
            Layout.fillWidth: true
            Layout.fillHeight: true

            LineTreeView {
                id: treeView
                x: 16
                y: 16
                objectName: "wbs.tree"
                tree: wbsEditor.tree
                viewport: Qt.rect(surface.visibleArea.x - x, surface.visibleArea.y - y, surface.visibleArea.width,
                                  surface.visibleArea.height)
                limitToViewport: true
                // Below this, cards would be too small to read or take a drag.
                detailed: surface.zoom >= 0.3
                // Until a card is made: a project, a branch, a task, each without its optional lines
                // (most cards), so a card made as the view moves seldom moves the others.
                defaultSizes: [Qt.size(240, 52), Qt.size(90, 27), Qt.size(220, 52)]
                delegates: [
                    Component { WbsProjectCard { editor: wbsEditor } },
                    Component { WbsBranchLabel { editor: wbsEditor } },
                    Component { WbsTaskCard { editor: wbsEditor } }
                ]
            }
        }
    }

    WbsNodeMenu {
        id: nodeMenu
        editor: wbsEditor
        onBranchRequested: branchDialog.ask(node)
        onDuplicateRequested: duplicateDialog.ask(node, attachCopy)
    }

    WbsBranchDialog {
        id: branchDialog
        editor: wbsEditor
    }

    WbsDuplicateDialog {
        id: duplicateDialog
        editor: wbsEditor
    }
}
