import QtQuick 2.15
import QtTest 1.15
import OrvoClientMaterial 1.0

// The surface zooms about the pointer or the middle and keeps the content point there, pans
// within the content's bounds, fits the whole content, and stays within its zoom limits.
Item {
    id: window
    width: 400
    height: 300

    Component {
        id: surfaceComponent

        ZoomPanSurface {
            width: 400
            height: 300
            // A content larger than the view, with a mark at a known place.
            Rectangle {
                objectName: "content"
                width: 2000
                height: 1500
                color: "lightsteelblue"
                Rectangle {
                    objectName: "mark"
                    x: 600
                    y: 400
                    width: 10
                    height: 10
                    color: "red"
                }
            }
        }
    }

    TestCase {
        name: "ZoomPanSurface"
        when: windowShown

        function makeSurface() {
            const surface = createTemporaryObject(surfaceComponent, window)
            verify(surface)
            surface.forceActiveFocus()
            return surface
        }

        function button(surface, name) {
            return findChild(surface, "surface." + name)
        }

        function comparePoint(actual, expected) {
            fuzzyCompare(actual.x, expected.x, 0.01)
            fuzzyCompare(actual.y, expected.y, 0.01)
        }

        function test_zoomKeepsThePointInPlace_data() {
            return [
                { tag: "Ctrl+wheel in at the pointer", x: 120, y: 80, how: "wheel", notches: 1 },
                { tag: "Ctrl+wheel out at the pointer", x: 300, y: 200, how: "wheel", notches: -1 },
                { tag: "key +, about the middle", x: 200, y: 150, how: "key", key: Qt.Key_Plus },
                { tag: "key −, about the middle", x: 200, y: 150, how: "key", key: Qt.Key_Minus },
                { tag: "button +, about the middle", x: 200, y: 150, how: "button", name: "zoomIn" },
            ]
        }

        function test_zoomKeepsThePointInPlace(data) {
            const surface = makeSurface()
            surface.panBy(500, 300)
            const before = surface.contentPointAt(data.x, data.y)
            const zoom = surface.zoom
            if (data.how === "wheel")
                mouseWheel(surface, data.x, data.y, 0, 120 * data.notches, Qt.NoButton, Qt.ControlModifier)
            else if (data.how === "key")
                keyClick(data.key)
            else
                mouseClick(button(surface, data.name))
            verify(surface.zoom !== zoom, "zoom changed")
            comparePoint(surface.contentPointAt(data.x, data.y), before)
        }

        function test_panning_data() {
            return [
                { tag: "arrow right", key: Qt.Key_Right, dx: 40, dy: 0 },
                { tag: "arrow down", key: Qt.Key_Down, dx: 0, dy: 40 },
                { tag: "plain wheel", wheel: true, dx: 0, dy: 1 },
            ]
        }

        function test_panning(data) {
            const surface = makeSurface()
            surface.panBy(100, 100)
            const x = surface.contentX
            const y = surface.contentY
            if (data.wheel) {
                mouseWheel(surface, 200, 150, 0, -120)
                tryVerify(function () { return surface.contentY > y })
                compare(surface.contentX, x)
            } else {
                keyClick(data.key)
                compare(surface.contentX, x + data.dx)
                compare(surface.contentY, y + data.dy)
            }
            compare(surface.zoom, 1)
        }

        function test_dragOnTheBackgroundPans() {
            const surface = makeSurface()
            surface.panBy(300, 300)
            const x = surface.contentX
            const y = surface.contentY
            mouseDrag(surface, 300, 250, -150, -100)
            verify(surface.contentX > x, "moved right in the content")
            verify(surface.contentY > y, "moved down in the content")
        }

        function test_panStaysWithinTheContent() {
            const surface = makeSurface()
            surface.panBy(-100, -100)
            compare(surface.contentX, 0)
            compare(surface.contentY, 0)
            surface.panBy(10000, 10000)
            compare(surface.contentX, 2000 - 400)
            compare(surface.contentY, 1500 - 300)
        }

        function test_fitShowsTheWholeContent() {
            const surface = makeSurface()
            surface.panBy(700, 500)
            mouseClick(button(surface, "fit"))
            fuzzyCompare(surface.zoom, 0.2, 0.0001)
            compare(surface.contentX, 0)
            compare(surface.contentY, 0)
            comparePoint(surface.contentPointAt(400, 300), Qt.point(2000, 1500))
            // The mark is drawn where the zoom puts it.
            const mark = findChild(surface, "mark")
            const at = mark.mapToItem(surface, 0, 0)
            fuzzyCompare(at.x, 120, 0.01)
            fuzzyCompare(at.y, 80, 0.01)
        }

        function test_zoomStaysWithinItsLimits() {
            const surface = makeSurface()
            for (let i = 0; i < 30; ++i)
                keyClick(Qt.Key_Plus)
            compare(surface.zoom, surface.maximumZoom)
            verify(!button(surface, "zoomIn").enabled)
            for (let j = 0; j < 60; ++j)
                keyClick(Qt.Key_Minus)
            compare(surface.zoom, surface.minimumZoom)
            fuzzyCompare(surface.zoom, 0.05, 0.0001)
            verify(!button(surface, "zoomOut").enabled)
            compare(surface.contentX, 0)
            compare(surface.contentY, 0)
        }

        function test_hugeContentZoomsOutUntilItFits() {
            const surface = makeSurface()
            const content = findChild(surface, "content")
            // 40,000 × 30,000: a whole view needs a zoom of 0.01.
            content.width = 40000
            content.height = 30000
            for (let i = 0; i < 60; ++i)
                keyClick(Qt.Key_Minus)
            fuzzyCompare(surface.zoom, 0.01, 0.0001)
            surface.zoomIn()
            mouseClick(button(surface, "fit"))
            fuzzyCompare(surface.zoom, 0.01, 0.0001)
        }

        function test_controlsAreNamed() {
            const surface = makeSurface()
            compare(surface.Accessible.name, "Arbeitsfläche")
            compare(button(surface, "zoomIn").Accessible.name, "Vergrößern")
            compare(button(surface, "zoomOut").Accessible.name, "Verkleinern")
            compare(button(surface, "fit").Accessible.name, "Einpassen")
        }
    }
}
