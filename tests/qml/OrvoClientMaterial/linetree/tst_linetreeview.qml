import QtQuick 2.15
import QtTest 1.15
import OrvoClientMaterial 1.0

// The line-tree view draws any tree: where it puts the nodes, the one line per child and where
// it runs (from the parent's trunk to the child's dot), faded and empty nodes, the status icon,
// the delegate per node, plain boxes when zoomed out, and list changes.
Item {
    id: window
    width: 600
    height: 600

    TestCase {
        id: testCase
        name: "LineTreeView"
        when: windowShown

        Component {
            id: viewComponent

            LineTreeView {
                delegates: [
                    Component {
                        Rectangle {
                            property LineTreeNode node
                            objectName: "plain." + (node ? node.guid : "")
                            width: 60
                            height: 20
                            color: "lightsteelblue"
                        }
                    },
                    Component {
                        Rectangle {
                            property LineTreeNode node
                            objectName: "other." + (node ? node.guid : "")
                            width: 80
                            height: 30
                            color: "khaki"
                        }
                    }
                ]
            }
        }

        readonly property var childGuids: ["h1", "h2", "v1", "v1a", "branch", "leaf"]

        function makeView() {
            const view = createTemporaryObject(viewComponent, window, { tree: fixture.sampleTree() })
            verify(view)
            // Nodes are made in passes of the event loop, which also draw them.
            tryVerify(function() { return view.layout.settled })
            return view
        }

        function nodeItem(view, guid) {
            const item = findChild(view, "lineTree.node." + guid)
            verify(item, guid)
            return item
        }

        function inView(view, item, x, y) {
            return item.mapToItem(view, x, y)
        }

        // The lines into nodes that are drawn (the root has none).
        function countLines(item) {
            let count = String(item.objectName).startsWith("lineTree.line.") && item.visible ? 1 : 0
            for (let i = 0; i < item.children.length; ++i)
                count += countLines(item.children[i])
            return count
        }

        function pointsOf(line) {
            return [Qt.point(line.startX, line.startY)].concat(line.pathElements[0].points)
        }

        function test_placesNodes() {
            const view = makeView()
            const root = nodeItem(view, "root")
            const rootBody = findChild(root, "lineTree.node.root.body")
            const v1 = inView(view, nodeItem(view, "v1"), 0, 0)
            const branch = inView(view, nodeItem(view, "branch"), 0, 0)
            const h1 = inView(view, nodeItem(view, "h1"), 0, 0)
            const h2 = inView(view, nodeItem(view, "h2"), 0, 0)

            // Vertical children: a column under the body, indented, in list order.
            verify(v1.y >= rootBody.height)
            compare(v1.x, 24)
            compare(branch.x, v1.x)
            // Below v1's whole subtree.
            const v1a = inView(view, nodeItem(view, "v1a"), 0, 0)
            verify(branch.y >= v1a.y + nodeItem(view, "v1a").height)
            compare(inView(view, nodeItem(view, "v1a"), 0, 0).x, v1.x + 24)
            // Horizontal children: a row right of the body, in list order.
            verify(h1.x >= rootBody.width)
            compare(h2.y, h1.y)
            verify(h2.x >= h1.x + nodeItem(view, "h1").width)
            // The column starts below the row, so no subtree covers another.
            verify(v1.y >= h2.y + nodeItem(view, "h2").height)
            verify(view.implicitWidth >= h2.x + 80)
        }

        function test_delegateByComponentIndex() {
            const view = makeView()
            verify(findChild(view, "other.h2"))
            compare(findChild(view, "plain.h2"), null)
            verify(findChild(view, "plain.h1"))
            verify(findChild(view, "plain.root"))
        }

        function test_oneLinePerChild() {
            const view = makeView()
            compare(countLines(view), childGuids.length)
            for (const guid of childGuids) {
                const line = findChild(view, "lineTree.line." + guid)
                verify(line, guid)
                compare(line.pathElements.length, 1)
                const element = line.pathElements[0]
                compare(element.radius, 8)
                compare(element.segments, 16)
                // Opaque: blended lines between the cards would cost the renderer a draw call each.
                compare(line.color.a, 1)
            }
        }

        function test_lineRuns_data() {
            return [
                { tag: "vertical child", parent: "root", child: "v1", startY: 20, trunk: "vertical" },
                { tag: "horizontal child", parent: "root", child: "h2", startY: 20, trunk: "horizontal" },
                { tag: "grandchild", parent: "v1", child: "v1a", startY: 20, trunk: "vertical" },
                // An empty node has no body: its trunk leaves from its top.
                { tag: "child of an empty node", parent: "branch", child: "leaf", startY: 0, trunk: "vertical" }
            ]
        }

        function test_lineRuns(data) {
            const view = makeView()
            // The parent's trunk leaves its dot ...
            const trunk = findChild(view, "lineTree.trunk." + data.parent + "." + data.trunk)
            verify(trunk.visible)
            const trunkPoints = pointsOf(trunk)
            const start = inView(view, trunk, trunkPoints[0].x, trunkPoints[0].y)
            const parentDot = inView(view, nodeItem(view, data.parent), 12, data.startY)
            fuzzyCompare(start.x, parentDot.x, 1e-6)
            fuzzyCompare(start.y, parentDot.y, 1e-6)
            // ... and the child's line leaves the trunk, runs across and ends on the child's dot.
            const line = findChild(view, "lineTree.line." + data.child)
            const points = pointsOf(line)
            const first = inView(view, line, points[0].x, points[0].y)
            if (data.trunk === "vertical") {
                fuzzyCompare(first.x, parentDot.x, 1e-6)
            } else {
                const rail = trunkPoints[trunkPoints.length - 1]
                fuzzyCompare(first.y, inView(view, trunk, rail.x, rail.y).y, 1e-6)
            }
            const last = points[points.length - 1]
            const end = inView(view, line, last.x, last.y)
            const childDot = inView(view, nodeItem(view, data.child), 12, 0)
            fuzzyCompare(end.x, childDot.x, 1e-6)
            fuzzyCompare(end.y, childDot.y, 1e-6)
            compare(points[points.length - 2].x, last.x)
        }

        function test_linesAreDrawn() {
            const view = makeView()
            const image = grabImage(view)
            const background = image.pixel(4, 50)
            // The trunk from the root's dot runs down at x = 12 between the body and the column.
            let drawn = false
            for (let x = 10; x <= 14; ++x)
                drawn = drawn || !Qt.colorEqual(image.pixel(x, 50), background)
            verify(drawn, "no line pixel at y = 50")
        }

        function test_fadedNodes_data() {
            return [
                { tag: "filtered", guid: "leaf", opacity: 0.4 },
                { tag: "to be removed", guid: "h1", opacity: 0.4 },
                { tag: "added", guid: "h2", opacity: 1.0 },
                { tag: "attached", guid: "v1", opacity: 1.0 }
            ]
        }

        function test_fadedNodes(data) {
            const view = makeView()
            fuzzyCompare(findChild(view, "lineTree.node." + data.guid + ".body").opacity, data.opacity, 1e-6)
        }

        function test_fadesWhenStatusTurnsToRemove() {
            const view = makeView()
            const body = findChild(view, "lineTree.node.v1.body")
            const node = view.tree.findNode("v1")
            node.status = LineTreeSemantics.StatusRemove
            fuzzyCompare(body.opacity, 0.4, 1e-6)
            // Only the node itself, not its subtree.
            fuzzyCompare(findChild(view, "lineTree.node.v1a.body").opacity, 1.0, 1e-6)
            node.status = LineTreeSemantics.StatusAttached
            fuzzyCompare(body.opacity, 1.0, 1e-6)
        }

        function test_statusIconAndDot() {
            const view = makeView()
            const added = findChild(view, "lineTree.node.h2.status")
            compare(added.name, "content/add_circle")
            verify(added.visible)
            // The name resolves to a picture of the icon set.
            tryCompare(added, "status", Image.Ready)
            compare(findChild(view, "lineTree.node.h1.status").name, "content/remove_circle")
            const attached = findChild(view, "lineTree.node.v1.status")
            compare(attached.name, "")
            verify(!attached.visible)
            verify(findChild(view, "lineTree.node.v1.dot").visible)
            verify(!findChild(view, "lineTree.node.branch.dot").visible)
        }

        function test_followsTheLists() {
            const view = makeView()
            fixture.addVertical(view.tree, "v1a", "added")
            tryVerify(function() { return findChild(view, "lineTree.node.added") !== null })
            compare(countLines(view), childGuids.length + 1)
            fixture.removeVertical(view.tree, "v1")
            tryVerify(function() { return countLines(view) === childGuids.length - 2 }, 5000,
                      "the subtree of v1 goes with its lines")
            compare(findChild(view, "lineTree.node.v1a"), null)
        }

        function test_plainBoxesWhenNotDetailed() {
            const view = makeView()
            const root = nodeItem(view, "root")
            view.detailed = false
            compare(findChild(view, "plain.root"), null)
            const box = findChild(view, "lineTree.node.root.box")
            verify(box.visible)
            // The box keeps the size the card measured, so nothing moves.
            compare(box.width, 60)
            compare(box.height, 20)
            compare(root.x, 0)
            view.detailed = true
            verify(findChild(view, "plain.root"))
            verify(!box.visible)
        }

        function test_treeWithoutRoot() {
            const view = createTemporaryObject(viewComponent, window, {})
            verify(view)
            compare(countLines(view), 0)
            compare(view.implicitWidth, 0)
        }
    }
}
