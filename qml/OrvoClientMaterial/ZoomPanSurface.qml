import QtQuick 2.15
import QtQuick.Controls 2.15

// A surface that shows its content at a zoom and lets the user move about it. Ctrl+wheel and a
// pinch zoom about the pointer, "+", "−" (buttons and keys) about the middle of the view, and
// "Einpassen" fits the whole content; dragging the background, the wheel and the arrow keys pan.
// The content is scaled, never laid out again, so its items keep their own coordinates, and
// the cost of a zoom step does not grow with the number of items.
//
// The children become the content: ZoomPanSurface { LineTreeView { … } }. Items inside that
// handle their own drags (cards) take the press before the background does.
//
// Controls: "<objectName>.zoomIn", ".zoomOut", ".fit".
FocusScope {
    id: surface

    default property alias content: container.data
    property real zoom: 1
    // The zoom at which the whole content fits; zooming out stops there, or at 0.05 for content
    // that fits sooner.
    readonly property real fitZoom: contentWidth > 0 && contentHeight > 0 && width > 0 && height > 0
                                    ? Math.min(width / contentWidth, height / contentHeight) : 1
    property real minimumZoom: Math.min(0.05, fitZoom)
    property real maximumZoom: 4
    // One step of "+", "−" and of a wheel notch with Ctrl.
    property real zoomStep: 1.25
    // Pixels the arrow keys pan.
    property real panStep: 40
    // The content's own size, unscaled.
    readonly property real contentWidth: container.childrenRect.x + container.childrenRect.width
    readonly property real contentHeight: container.childrenRect.y + container.childrenRect.height
    readonly property alias contentX: flick.contentX
    readonly property alias contentY: flick.contentY
    // The part of the content (unscaled) in view, for content that makes only what is seen.
    readonly property rect visibleArea: Qt.rect(flick.contentX / zoom, flick.contentY / zoom, width / zoom,
                                                height / zoom)

    // Zooms by factor keeping the content point under (x, y), in this item's coordinates.
    function zoomAt(factor, x, y) {
        const next = Math.min(maximumZoom, Math.max(minimumZoom, zoom * factor))
        if (next === zoom)
            return
        const px = (flick.contentX + x) / zoom
        const py = (flick.contentY + y) / zoom
        // The Flickable's extent follows the zoom through its bindings before the position is set.
        zoom = next
        flick.contentX = clamp(px * next - x, flick.contentWidth - flick.width)
        flick.contentY = clamp(py * next - y, flick.contentHeight - flick.height)
    }

    function zoomIn() { zoomAt(zoomStep, width / 2, height / 2) }
    function zoomOut() { zoomAt(1 / zoomStep, width / 2, height / 2) }

    // The whole content in view, at most at the natural size.
    function fit() {
        if (contentWidth <= 0 || contentHeight <= 0 || width <= 0 || height <= 0)
            return
        zoom = Math.min(1, maximumZoom, Math.max(minimumZoom, fitZoom))
        flick.contentX = 0
        flick.contentY = 0
    }

    function panBy(dx, dy) {
        flick.contentX = clamp(flick.contentX + dx, flick.contentWidth - flick.width)
        flick.contentY = clamp(flick.contentY + dy, flick.contentHeight - flick.height)
    }

    // The point of the content (unscaled) shown at (x, y) of this item.
    function contentPointAt(x, y) {
        return Qt.point((flick.contentX + x) / zoom, (flick.contentY + y) / zoom)
    }

    function clamp(value, maximum) { return Math.max(0, Math.min(value, Math.max(0, maximum))) }

    objectName: "surface"
    activeFocusOnTab: true
    clip: true
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Arbeitsfläche")

    Keys.onPressed: function (event) {
        switch (event.key) {
        case Qt.Key_Plus:
        case Qt.Key_Equal:
            zoomIn()
            break
        case Qt.Key_Minus:
            zoomOut()
            break
        case Qt.Key_Left:
            panBy(-panStep, 0)
            break
        case Qt.Key_Right:
            panBy(panStep, 0)
            break
        case Qt.Key_Up:
            panBy(0, -panStep)
            break
        case Qt.Key_Down:
            panBy(0, panStep)
            break
        default:
            return
        }
        event.accepted = true
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: Math.max(width, surface.contentWidth * surface.zoom)
        contentHeight: Math.max(height, surface.contentHeight * surface.zoom)
        boundsBehavior: Flickable.StopAtBounds
        // A click on the background gives the surface the keys.
        onMovementStarted: surface.forceActiveFocus()

        Item {
            id: container
            transformOrigin: Item.TopLeft
            scale: surface.zoom
            width: surface.contentWidth
            height: surface.contentHeight
        }

        // Ctrl+wheel zooms about the pointer; the plain wheel stays the Flickable's pan. Handlers
        // here belong to the moving content, so positions are taken from the scene.
        WheelHandler {
            acceptedModifiers: Qt.ControlModifier
            target: null
            onWheel: function (event) {
                const notches = event.angleDelta.y / 120
                if (notches === 0)
                    return
                const at = surface.mapFromItem(null, point.scenePosition.x, point.scenePosition.y)
                surface.zoomAt(Math.pow(surface.zoomStep, notches), at.x, at.y)
            }
        }

        PinchHandler {
            id: pinch
            property real lastScale: 1
            target: null
            onActiveChanged: lastScale = 1
            onActiveScaleChanged: {
                const at = surface.mapFromItem(null, centroid.scenePosition.x, centroid.scenePosition.y)
                surface.zoomAt(activeScale / lastScale, at.x, at.y)
                lastScale = activeScale
            }
        }
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        spacing: 4

        RoundButton {
            objectName: surface.objectName + ".zoomOut"
            Accessible.name: qsTr("Verkleinern")
            text: "−"
            focusPolicy: Qt.NoFocus
            enabled: surface.zoom > surface.minimumZoom
            onClicked: surface.zoomOut()
        }
        RoundButton {
            objectName: surface.objectName + ".zoomIn"
            Accessible.name: qsTr("Vergrößern")
            text: "+"
            focusPolicy: Qt.NoFocus
            enabled: surface.zoom < surface.maximumZoom
            onClicked: surface.zoomIn()
        }
        RoundButton {
            objectName: surface.objectName + ".fit"
            Accessible.name: qsTr("Einpassen")
            text: qsTr("Einpassen")
            focusPolicy: Qt.NoFocus
            onClicked: surface.fit()
        }
    }
}
