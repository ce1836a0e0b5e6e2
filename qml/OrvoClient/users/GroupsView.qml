import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The implicit groups of all users and the roles, drawn as a tree with lines on a
// zoom-and-pan surface.
//
// Controls: "groups" (the view), "groups.surface", "groups.tree".
FocusScope {
    id: groupsView

    readonly property alias backend: backend
    readonly property alias tree: lineTree

    objectName: "groups"
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Gruppen")

    GroupListBackend {
        id: backend
        session: orvoSession
        Component.onCompleted: {
            syncToLineTree(lineTree)
            load()
        }
    }

    LineTree {
        id: lineTree
    }

    ZoomPanSurface {
        id: surface
        objectName: "groups.surface"
        anchors.fill: parent
        focus: true

        LineTreeView {
            id: treeView
            x: 16
            y: 16
            objectName: "groups.tree"
            tree: lineTree
            viewport: Qt.rect(surface.visibleArea.x - x, surface.visibleArea.y - y, surface.visibleArea.width,
                              surface.visibleArea.height)
            limitToViewport: true
            detailed: surface.zoom >= 0.3
        }
    }
}
