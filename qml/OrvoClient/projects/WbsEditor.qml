import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework/refusal.js" as Refusal
import "../users"

// The work breakdown of a project or task on a zoom-and-pan surface: project cards, branch
// labels and task cards joined by lines. Cards are dragged onto other nodes (and task or project
// rows of other views onto them) to move entities, or onto the upper quarter of a sibling to
// reorder a list; a right click opens the node's menu. The filters load the tree again.
//
// Every change is the server's to refuse: a refusal is shown above the surface and the user's
// arrangement stays in the tree, unsaved. Without the tree's writeAccess nothing changes it.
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
        const tags = tagField.text.split(",").map(function (tag) { return tag.trim() })
                                             .filter(function (tag) { return tag !== "" })
        const users = userFilter.userGuid === "" ? [] : [userFilter.userGuid]
        tree.load(tree.rootGuid, textField.text.trim(), tags, users)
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

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            spacing: 8

            TextField {
                id: textField
                objectName: "wbs.filter.text"
                Accessible.name: qsTr("Suchen")
                placeholderText: qsTr("Suchen")
                Layout.fillWidth: true
                selectByMouse: true
                onTextEdited: filterDelay.restart()
                onAccepted: wbsEditor.reload()
            }
            TextField {
                id: tagField
                objectName: "wbs.filter.tags"
                Accessible.name: qsTr("Schlagwörter")
                // The hint fits the field; the way to name several shows while the pointer rests on it.
                placeholderText: qsTr("Schlagwörter")
                ToolTip.text: qsTr("Schlagwörter, mit Komma getrennt")
                ToolTip.visible: hovered
                hoverEnabled: true
                Layout.preferredWidth: 220
                selectByMouse: true
                onTextEdited: filterDelay.restart()
                onAccepted: wbsEditor.reload()
            }
            UserPicker {
                id: userFilter
                objectName: "wbs.filter.user"
                label: qsTr("Verantwortlich")
                Accessible.name: label
                session: wbsEditor.tree ? wbsEditor.tree.session : null
                Layout.preferredWidth: 260
                onUserGuidChanged: wbsEditor.reload()
            }
            BusyIndicator {
                objectName: "wbs.busy"
                Accessible.name: qsTr("Wird geladen")
                running: wbsEditor.busy
                visible: running
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
            }
        }

        // Typing pauses before the tree loads again.
        Timer {
            id: filterDelay
            interval: 300
            onTriggered: wbsEditor.reload()
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            visible: wbsEditor.message !== ""

            Label {
                objectName: "wbs.message"
                Accessible.name: text
                text: wbsEditor.message
                color: TextColors.error(Material.theme)
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "wbs.message.close"
                Accessible.name: qsTr("Hinweis schließen")
                text: "×"
                onClicked: wbsEditor.message = ""
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            visible: wbsEditor.copyGuid !== ""

            Label {
                objectName: "wbs.copy"
                Accessible.name: text
                text: qsTr("Die Kopie wurde angelegt.")
                Layout.fillWidth: true
            }
            Button {
                objectName: "wbs.copy.open"
                Accessible.name: qsTr("Kopie öffnen")
                text: qsTr("Öffnen")
                flat: true
                onClicked: {
                    wbsEditor.openRequested(wbsEditor.copyGuid, wbsEditor.copyType)
                    wbsEditor.copyGuid = ""
                }
            }
            ToolButton {
                objectName: "wbs.copy.close"
                Accessible.name: qsTr("Hinweis schließen")
                text: "×"
                onClicked: wbsEditor.copyGuid = ""
            }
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

    FittedMenu {
        id: nodeMenu

        property LineTreeNode node: null
        readonly property bool isBranch: node !== null && node.dragKey === "DragTypeBranch"
        readonly property bool changeable: wbsEditor.editable && node !== null
                                           && node.status !== LineTreeSemantics.StatusRemove

        objectName: "wbs.menu"

        MenuItem {
            objectName: "wbs.menu.open"
            Accessible.name: text
            text: qsTr("Öffnen")
            enabled: nodeMenu.node !== null
            onTriggered: wbsEditor.openRequested(nodeMenu.node.guid,
                                              nodeMenu.isBranch ? EntitySemantics.EntityProject
                                                                : nodeMenu.node.entityType())
        }
        MenuItem {
            objectName: "wbs.menu.branch"
            Accessible.name: text
            text: qsTr("In Zweig verschieben …")
            enabled: nodeMenu.changeable && (nodeMenu.isBranch || nodeMenu.node.dragKey === "DragTypeTask")
            onTriggered: branchDialog.ask(nodeMenu.node)
        }
        MenuItem {
            objectName: "wbs.menu.remove"
            Accessible.name: text
            text: qsTr("Aus Strukturplan entfernen")
            enabled: nodeMenu.changeable && !nodeMenu.isBranch && !nodeMenu.node.isRootNode
            onTriggered: {
                const node = nodeMenu.node
                wbsEditor.message = ""
                wbsEditor.whenFinished(node.parentNodeObject.detachWbsEntity(node.guid), function (success, error) {
                    if (!success)
                        wbsEditor.showSaveRefusal(error)
                })
            }
        }
        MenuItem {
            objectName: "wbs.menu.duplicate"
            Accessible.name: text
            text: qsTr("Duplizieren")
            enabled: nodeMenu.changeable && !nodeMenu.isBranch
            onTriggered: duplicateDialog.ask(nodeMenu.node, false)
        }
        MenuItem {
            objectName: "wbs.menu.duplicateAttach"
            Accessible.name: text
            text: qsTr("Duplizieren und anhängen")
            enabled: nodeMenu.changeable && !nodeMenu.isBranch && !nodeMenu.node.isRootNode
            onTriggered: duplicateDialog.ask(nodeMenu.node, true)
        }
    }

    OrvoDialog {
        id: branchDialog

        property LineTreeNode node: null

        function ask(node) {
            branchDialog.node = node
            branchName.text = node.dragKey === "DragTypeBranch" ? node.branchName : ""
            open()
            branchName.forceActiveFocus()
            branchName.selectAll()
        }

        objectName: "wbs.branchDialog"
        title: qsTr("In Zweig verschieben")
        standardButtons: Dialog.NoButton

        ColumnLayout {
            Label {
                text: qsTr("Name des Zweigs (leer für keinen Zweig)")
            }
            TextField {
                id: branchName
                objectName: "wbs.branchDialog.name"
                Accessible.name: qsTr("Name des Zweigs")
                Layout.preferredWidth: 300
                selectByMouse: true
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "wbs.branchDialog.ok"
                Accessible.name: text
                text: qsTr("Verschieben")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "wbs.branchDialog.cancel"
                Accessible.name: text
                text: qsTr("Abbrechen")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }

        onAccepted: {
            if (node && wbsEditor.editable) {
                wbsEditor.message = ""
                wbsEditor.tree.setBranchName(node, branchName.text.trim())
            }
        }
    }

    OrvoDialog {
        id: duplicateDialog

        property LineTreeNode node: null
        property bool attachCopy: false
        property int count: 0

        function ask(node, attachCopy) {
            duplicateDialog.node = node
            duplicateDialog.attachCopy = attachCopy
            count = wbsEditor.duplicateCount(node)
            open()
        }

        objectName: "wbs.duplicateDialog"
        title: attachCopy ? qsTr("Duplizieren und anhängen") : qsTr("Duplizieren")
        standardButtons: Dialog.NoButton

        ColumnLayout {
            Label {
                objectName: "wbs.duplicateDialog.text"
                Accessible.name: text
                text: duplicateDialog.count === 1 ? qsTr("1 Objekt wird dupliziert.")
                                                  : qsTr("%1 Objekte werden dupliziert.").arg(duplicateDialog.count)
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "wbs.duplicateDialog.ok"
                Accessible.name: text
                text: qsTr("Duplizieren")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "wbs.duplicateDialog.cancel"
                Accessible.name: text
                text: qsTr("Abbrechen")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }

        onAccepted: {
            if (node && wbsEditor.editable)
                wbsEditor.duplicate(node, attachCopy)
        }
    }
}
