import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "qrc:/OrvoClient/projects"

// Tilo's work-breakdown editor over P: P holds the task TP and the sub-project P1, P1 holds P2,
// and P2 the task TP2. The private task TX of Olga Eigen is no one else's to move.
Item {
    id: window
    width: 1200
    height: 900

    Component {
        id: editorComponent

        Item {
            property alias editor: editor
            property alias tree: tree
            anchors.fill: parent

            WbsLineTree {
                id: tree
                session: orvoSession
            }

            WbsEditor {
                id: editor
                anchors.fill: parent
                tree: tree
            }
        }
    }

    // A task row of another view, dragged the way the editor's cards are.
    Component {
        id: foreignRowComponent

        Rectangle {
            id: row
            property string dragGuid
            width: 120
            height: 30
            color: "khaki"
            Drag.active: rowArea.drag.active
            Drag.keys: ["DragTypeTask"]
            Drag.hotSpot.x: 10
            Drag.hotSpot.y: 10

            MouseArea {
                id: rowArea
                anchors.fill: parent
                drag.target: row
                drag.threshold: 4
                onReleased: row.Drag.drop()
            }
        }
    }

    SignalSpy {
        id: duplicatedSpy
        signalName: "entityDuplicated"
    }

    TestCase {
        name: "WbsEditor"
        when: windowShown

        // An editor over P as stored.
        function openEditor() {
            const holder = createTemporaryObject(editorComponent, window)
            verify(holder)
            verify(finishes(holder.tree.load(serverState.guid("P"))))
            tryCompare(holder.tree.busyObject, "isBusy", false)
            verify(holder.tree.rootNode)
            waitForRendering(holder.editor)
            return holder
        }

        // Whether the result succeeds, once it finished; read as it finishes, since a finished
        // result deletes itself.
        function finishes(result) {
            let outcome = null
            if (result.finished === true)
                outcome = result.success
            else
                result.finishedChanged.connect(function () { outcome = result.success })
            tryVerify(function () { return outcome !== null }, 10000)
            return outcome
        }

        // Items the line tree's repeaters and loaders make are visual children only.
        function visualChild(item, name) {
            if (item.objectName === name && item.visible)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = visualChild(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function card(holder, label) {
            const name = "wbs.card." + serverState.guid(label)
            tryVerify(function () { return visualChild(holder.editor, name) !== null }, 10000, name)
            return visualChild(holder.editor, name)
        }

        function menuItem(holder, name) {
            const item = findChild(holder.editor, name)
            verify(item, name)
            return item
        }

        function openMenuOn(holder, label) {
            const target = card(holder, label)
            mouseClick(target, 20, 10, Qt.RightButton)
            const menu = findChild(holder.editor, "wbs.menu")
            tryCompare(menu, "opened", true)
            return menu
        }

        // Drags from the point of one item to the point of another, in steps the drag follows. A
        // drag starts where the pointer passed the threshold, a short first step behind it, so
        // the pointer ends that step beyond the target and the dragged item's point on it.
        function dragTo(from, fromX, fromY, to, toX, toY) {
            const start = from.mapToItem(window, fromX, fromY)
            const end = to.mapToItem(window, toX, toY)
            const length = Math.max(1, Math.hypot(end.x - start.x, end.y - start.y))
            const lead = Qt.point((end.x - start.x) * 10 / length, (end.y - start.y) * 10 / length)
            mousePress(window, start.x, start.y)
            mouseMove(window, start.x + lead.x, start.y + lead.y, -1, Qt.LeftButton)
            for (let step = 1; step <= 10; ++step) {
                mouseMove(window, start.x + lead.x + (end.x - start.x) * step / 10,
                          start.y + lead.y + (end.y - start.y) * step / 10, -1, Qt.LeftButton)
            }
            mouseRelease(window, end.x + lead.x, end.y + lead.y)
        }

        function idle(holder) {
            tryCompare(holder.tree.busyObject, "isBusy", false, 10000)
        }

        function test_cards() {
            const holder = openEditor()
            const p = card(holder, "P")
            compare(visualChild(p, p.objectName + ".name").text.endsWith(" P"), true)
            compare(visualChild(p, p.objectName + ".status").text, "In Planung")
            for (const label of ["P1", "P2", "TP", "TP2"])
                verify(card(holder, label).visible, label)
            compare(visualChild(card(holder, "TP"), "wbs.card." + serverState.guid("TP") + ".status").text, "Offen")
            compare(findChild(holder.editor, "wbs.busy").running, false)
        }

        function test_menuBranchMove() {
            const holder = openEditor()
            const menu = openMenuOn(holder, "TP")
            const entry = menuItem(holder, "wbs.menu.branch")
            verify(entry.enabled)
            mouseClick(entry)
            const dialog = findChild(holder.editor, "wbs.branchDialog")
            tryCompare(dialog, "opened", true)
            const field = findChild(dialog, "wbs.branchDialog.name")
            for (const c of "Entwurf")
                keyClick(c)
            compare(field.text, "Entwurf")
            mouseClick(findChild(holder.editor, "wbs.branchDialog.ok"))
            tryVerify(function () { return serverState.branchOf("TP") === "Entwurf" }, 10000)
            compare(serverState.children("P").indexOf("TP") >= 0, true)
            idle(holder)
            compare(holder.editor.message, "")
            // After the reload the branch is a label of P holding TP.
            const label = "wbs.branch." + serverState.guid("P") + ".Entwurf"
            tryVerify(function () { return visualChild(holder.editor, label) !== null }, 10000)
            const node = holder.tree.findNode(serverState.guid("TP"))
            compare(node.parentNodeObject.branchName, "Entwurf")
        }

        function test_cardDrag() {
            const holder = openEditor()
            dragTo(card(holder, "TP2"), 30, 12, card(holder, "P1"), 60, 40)
            tryVerify(function () { return serverState.children("P1").indexOf("TP2") >= 0 }, 10000)
            compare(serverState.children("P2").indexOf("TP2"), -1)
            idle(holder)
            compare(holder.editor.message, "")
            // The reload shows TP2 in its new place: below P1's default branch, beside P2.
            tryVerify(function () {
                const node = holder.tree.findNode(serverState.guid("TP2"))
                return node !== null && node.parentNodeObject.parentNodeObject.guid === serverState.guid("P1")
            }, 10000)
        }

        function test_refusedDrop() {
            const holder = openEditor()
            const row = createTemporaryObject(foreignRowComponent, window, { x: 900, y: 700,
                                                                              dragGuid: serverState.guid("TX") })
            verify(row)
            dragTo(row, 10, 10, card(holder, "P"), 60, 40)
            tryVerify(function () { return holder.editor.message !== "" }, 10000)
            compare(holder.editor.message, "Verschieben nicht möglich: Dafür fehlen dir die Rechte.")
            compare(findChild(holder.editor, "wbs.message").text, holder.editor.message)
            verify(!holder.tree.dirtyObject.dirty)
            compare(holder.tree.findNode(serverState.guid("TX")), null)
            compare(serverState.children("P").indexOf("TX"), -1)
        }

        // The server fails the removal's save: the German message, the node stays marked for
        // removal, the tree unsaved, and the server keeps the task where it was.
        function test_refusedSave() {
            const holder = openEditor()
            const guid = serverState.guid("TP2")
            const node = holder.tree.findNode(guid)
            const holderGuid = node.parentNodeObject.guid
            const stored = holderGuid === serverState.guid("P1") ? "P1" : "P2"
            compare(serverState.children(stored).indexOf("TP2") >= 0, true)
            compare(serverState.failNextStatements("field_relative_data", 20), 0)
            openMenuOn(holder, "TP2")
            mouseClick(menuItem(holder, "wbs.menu.remove"))
            tryVerify(function () { return holder.editor.message !== "" }, 10000)
            compare(serverState.failNextStatements("", 0), 0)
            // The server's failure is a response code, worded in German by the session.
            compare(holder.editor.message,
                    "Der Strukturplan wurde nicht gespeichert: Der Server konnte die Änderung nicht ausführen.")
            compare(findChild(holder.editor, "wbs.message").text, holder.editor.message)
            compare(holder.tree.findNode(guid, LineTreeSemantics.StatusUndefined).status, LineTreeSemantics.StatusRemove)
            verify(holder.tree.dirtyObject.dirty)
            compare(serverState.children(stored).indexOf("TP2") >= 0, true)
        }

        // The server allows the move but fails its save: the task stands in both places, new
        // and to be removed, until the user saves again or loads the tree anew.
        function test_refusedMoveSave() {
            const holder = openEditor()
            const guid = serverState.guid("TP4")
            compare(serverState.failNextStatements("INSERT OR REPLACE INTO field_relative_data", 20), 0)
            dragTo(card(holder, "TP4"), 30, 30, card(holder, "P1"), 60, 40)
            tryVerify(function () { return holder.editor.message !== "" }, 10000)
            compare(serverState.failNextStatements("", 0), 0)
            compare(holder.editor.message,
                    "Der Strukturplan wurde nicht gespeichert: Der Server konnte die Änderung nicht ausführen.")
            verify(holder.tree.dirtyObject.dirty)
            const placed = holder.tree.findNode(guid, LineTreeSemantics.StatusRemove)
            compare(placed.status, LineTreeSemantics.StatusAdd)
            compare(placed.parentNodeObject.parentNodeObject.guid, serverState.guid("P1"))
            compare(holder.tree.findNode(guid, LineTreeSemantics.StatusAdd).status, LineTreeSemantics.StatusRemove)
            compare(serverState.children("P").indexOf("TP4") >= 0, true)
            compare(serverState.children("P1").indexOf("TP4"), -1)
        }

        // A card dropped on the upper quarter of a sibling goes in front of it, and the order is
        // stored: a fresh editor shows it.
        function test_reorder() {
            const holder = openEditor()
            const first = holder.tree.findNode(serverState.guid("TP3"))
            const list = first.parentNodeObject.verticalNodes
            function position(label) {
                for (let i = 0; i < list.count; ++i) {
                    if (list.get(i).guid === serverState.guid(label))
                        return i
                }
                return -1
            }
            verify(position("TP3") < position("TP4"))
            dragTo(card(holder, "TP4"), 30, 30, card(holder, "TP3"), 60, 5)
            tryVerify(function () { return position("TP4") >= 0 && position("TP4") < position("TP3") }, 10000)
            idle(holder)
            compare(holder.editor.message, "")
            verify(!holder.tree.dirtyObject.dirty)

            const again = openEditor()
            const branch = again.tree.findNode(serverState.guid("TP3")).parentNodeObject
            const order = []
            for (let i = 0; i < branch.verticalNodes.count; ++i)
                order.push(branch.verticalNodes.get(i).guid)
            verify(order.indexOf(serverState.guid("TP4")) < order.indexOf(serverState.guid("TP3")), order.join())
        }

        function test_duplicate() {
            const holder = openEditor()
            duplicatedSpy.clear()
            duplicatedSpy.target = holder.tree
            openMenuOn(holder, "TP")
            mouseClick(menuItem(holder, "wbs.menu.duplicate"))
            const dialog = findChild(holder.editor, "wbs.duplicateDialog")
            tryCompare(dialog, "opened", true)
            const expected = holder.tree.findNode(serverState.guid("TP")).countChildren(EntitySemantics.EntityTask) + 1
            compare(findChild(dialog, "wbs.duplicateDialog.text").text,
                    expected === 1 ? "1 Objekt wird dupliziert." : expected + " Objekte werden dupliziert.")
            mouseClick(findChild(holder.editor, "wbs.duplicateDialog.ok"))
            duplicatedSpy.wait(10000)
            compare(duplicatedSpy.signalArguments[0][1], serverState.guid("TP"))
            verify(duplicatedSpy.signalArguments[0][2] !== serverState.guid("TP"))
            compare(holder.editor.message, "")
            // The copy is offered to be opened.
            const open = findChild(holder.editor, "wbs.copy.open")
            tryCompare(open, "visible", true)
            const opened = []
            holder.editor.openRequested.connect(function (guid, type) { opened.push([guid, type]) })
            mouseClick(open)
            compare(opened.length, 1)
            compare(opened[0][0], duplicatedSpy.signalArguments[0][2])
            compare(opened[0][1], EntitySemantics.EntityTask)
            verify(!open.visible)
        }

        // The text filter loads the tree again: what does not match stays, faded.
        function test_textFilter() {
            const holder = openEditor()
            const field = findChild(holder.editor, "wbs.filter.text")
            mouseClick(field)
            for (const c of "TP3")
                keyClick(c)
            keyClick(Qt.Key_Return)
            tryVerify(function () {
                const node = holder.tree.findNode(serverState.guid("TP4"))
                return node !== null && node.filtered
            }, 10000)
            idle(holder)
            verify(!holder.tree.findNode(serverState.guid("TP3")).filtered)
            const faded = visualChild(holder.editor, "lineTree.node." + serverState.guid("TP4") + ".body")
            verify(faded.opacity < 1)
            compare(visualChild(holder.editor, "lineTree.node." + serverState.guid("TP3") + ".body").opacity, 1)
        }

        function test_zoomKeys() {
            const holder = openEditor()
            const surface = findChild(holder.editor, "wbs.surface")
            surface.forceActiveFocus()
            keyClick(Qt.Key_Plus)
            compare(surface.zoom, 1.25)
            keyClick(Qt.Key_Plus)
            keyClick(Qt.Key_Plus)
            keyClick(Qt.Key_Minus)
            fuzzyCompare(surface.zoom, 1.5625, 0.0001)
            mouseClick(findChild(holder.editor, "wbs.surface.fit"))
            verify(surface.zoom <= 1)
        }

        function test_readOnly() {
            const holder = openEditor()
            serverState.setWriteAccess(holder.tree, false)
            const tp = card(holder, "TP")
            compare(tp.dragging, false)
            mousePress(tp, 30, 12)
            for (let step = 1; step <= 6; ++step)
                mouseMove(tp, 30 + step * 20, 12 + step * 20, -1, Qt.LeftButton)
            compare(tp.dragging, false)
            mouseRelease(tp, 150, 130)
            openMenuOn(holder, "TP")
            verify(menuItem(holder, "wbs.menu.open").enabled)
            for (const name of ["wbs.menu.branch", "wbs.menu.remove", "wbs.menu.duplicate", "wbs.menu.duplicateAttach"])
                verify(!menuItem(holder, name).enabled, name)
            verify(!visualChild(card(holder, "P"), "wbs.card." + serverState.guid("P") + ".drop").enabled)
        }

        // Every control of the editor carries an objectName and a German accessible name.
        function test_controlsNamed() {
            const holder = openEditor()
            for (const name of ["wbs.filter.text", "wbs.filter.tags", "wbs.filter.user", "wbs.busy",
                                "wbs.surface", "wbs.surface.zoomIn", "wbs.surface.zoomOut", "wbs.surface.fit",
                                "wbs.menu.open", "wbs.menu.branch", "wbs.menu.remove", "wbs.menu.duplicate",
                                "wbs.menu.duplicateAttach", "wbs.branchDialog.name", "wbs.branchDialog.ok",
                                "wbs.branchDialog.cancel", "wbs.duplicateDialog.ok", "wbs.duplicateDialog.cancel"]) {
                const control = findChild(holder.editor, name) || visualChild(holder.editor, name)
                verify(control, name)
                verify(control.Accessible.name !== "", name)
            }
            compare(findChild(holder.editor, "wbs.menu.branch").text, "In Zweig verschieben …")
            compare(findChild(holder.editor, "wbs.menu.remove").text, "Aus Strukturplan entfernen")
            compare(findChild(holder.editor, "wbs.menu.duplicateAttach").text, "Duplizieren und anhängen")
            compare(card(holder, "TP").Accessible.name, "TP")
        }
    }
}
