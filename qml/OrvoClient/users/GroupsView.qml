import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework"
import "../framework/refusal.js" as Refusal

// The implicit groups of all users ("Mitarbeiter") and the roles ("Rollen") as a tree with lines
// on a zoom-and-pan surface. Every user's card holds that user's own rights; a role has a name,
// rights and members. Users are dragged onto a role from a member of another role (which moves
// them), from an employee's card or from a user list that drags users. Nothing is sent until
// "Speichern", which writes every group in one request; a refusal keeps all edits with the
// reason above the surface. The window asks about unsaved groups before a logout or closing.
//
// Controls: "groups" (the view), "groups.newRole", "groups.save", "groups.discard",
// "groups.busy", "groups.message" (".close"), the notice "groups.unsaved" / "groups.otherModify"
// / "groups.reload", "groups.surface", "groups.tree", and the cards: "groups.root",
// "groups.type.implicit", "groups.type.role", "groups.implicit.<user guid>",
// "groups.role.<group guid>", "groups.member.<role guid>.<user guid>" (see their files).
FocusScope {
    id: groupsView

    readonly property alias backend: backend
    readonly property alias tree: lineTree
    readonly property alias surface: surface
    readonly property bool busy: backend.busyObject.isBusy
    readonly property bool dirty: backend.dirtyObject.dirty
    // The refusal shown above the surface; empty for none.
    property string message
    // The role made last by "Neue Rolle": its card takes the focus into its name once made.
    property string newRoleGuid

    objectName: "groups"
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Gruppen")

    // A new role, named so that the user sees it at once; its card selects the name to type over.
    function createRole() {
        backend.createRoleGroup(qsTr("Neue Rolle"))
        const count = backend.groupModel.count
        newRoleGuid = count > 0 ? backend.groupModel.get(count - 1).guid : ""
        // The new card stands right of the other roles, often outside the window.
        reveal(newRoleGuid)
    }

    // Pans the surface so that the node of that guid shows, when it does not yet.
    function reveal(guid) {
        const node = guid !== "" ? lineTree.findNode(guid) : null
        if (!node)
            return
        // Placed now rather than on the layout's next pass.
        treeView.layout.settle()
        const rect = treeView.layout.nodeRect(node)
        // A node beyond the right edge: the tree from its root on is shown with it, zoomed out as
        // far as still reads with ease; only a wider tree is panned, leaving the root behind.
        const span = treeView.x + rect.x + rect.width + 16
        const fitting = Math.min(surface.zoom, surface.width / span)
        if (treeView.x + rect.x + rect.width + 16 > surface.visibleArea.x + surface.visibleArea.width && fitting >= 0.75) {
            surface.zoomAt(fitting / surface.zoom, 0, 0)
            surface.panBy(-surface.contentX, 0)
        }
        const area = surface.visibleArea
        const left = rect.x + treeView.x - 16
        const top = rect.y + treeView.y - 16
        const right = rect.x + treeView.x + rect.width + 16
        const bottom = rect.y + treeView.y + rect.height + 16
        const dx = left < area.x ? left - area.x : right > area.x + area.width ? right - area.x - area.width : 0
        const dy = top < area.y ? top - area.y : bottom > area.y + area.height ? bottom - area.y - area.height : 0
        surface.panBy(dx * surface.zoom, dy * surface.zoom)
    }

    // Roles that would be stored without a name; their cards say so at the field.
    function unnamedRoles() {
        const unnamed = []
        for (let i = 0; i < backend.groupModel.count; ++i) {
            const group = backend.groupModel.get(i)
            if (group.groupType === GroupSemantics.Role && group.status !== GroupSemantics.StatusRemove
                    && group.name.trim() === "")
                unnamed.push(group.guid)
        }
        return unnamed
    }

    // Writes every group; the AsyncResult finishes unsuccessful with the reason when a role lacks
    // its name, and then nothing is sent.
    function save() {
        message = ""
        if (unnamedRoles().length > 0) {
            message = qsTr("Jede Rolle braucht einen Namen.")
            return refusedResult(message)
        }
        const result = backend.save()
        whenFinished(result, function (success, error) {
            if (!success)
                groupsView.message = qsTr("Die Gruppen wurden nicht gespeichert: %1")
                                         .arg(Refusal.reasonText(orvoSession, error))
        })
        return result
    }

    // A finished, unsuccessful result that carries text as its error.
    function refusedResult(text) {
        const result = refusedResultComponent.createObject(groupsView, { jsonError: text })
        result.setFinished()
        return result
    }

    // Forgets every edit, removals and new roles included, and shows the server's groups.
    function discard() {
        message = ""
        newRoleGuid = ""
        backend.clear()
        backend.load()
    }

    function whenFinished(result, handler) {
        if (result.finished) {
            handler(result.success, result.jsonError)
            return
        }
        result.finishedChanged.connect(function () {
            handler(result.success, result.jsonError)
        })
    }

    GroupListBackend {
        id: backend
        session: orvoSession
        // A load replaces the records; the tree follows them.
        onLoaded: syncToLineTree(lineTree)
    }

    LineTree {
        id: lineTree
    }

    Component {
        id: refusedResultComponent
        AsyncResult {}
    }

    Component.onCompleted: {
        backend.syncToLineTree(lineTree)
        backend.load()
        if (typeof appWindow !== "undefined" && appWindow)
            appWindow.registerEditorBackend(unsavedHook)
    }
    Component.onDestruction: {
        if (typeof appWindow !== "undefined" && appWindow)
            appWindow.unregisterEditorBackend(unsavedHook)
    }

    // The window's unsaved-changes hook: all groups are one editor, saved and discarded together.
    QtObject {
        id: unsavedHook
        function modifiedEditors() {
            if (!backend.dirtyObject.dirty)
                return []
            return [{
                title: qsTr("Gruppen"),
                save: function () { return groupsView.save() },
                discard: function () { groupsView.discard() }
            }]
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.fillHeight: false
            spacing: 8

            Button {
                objectName: "groups.newRole"
                Accessible.name: text
                text: qsTr("Neue Rolle")
                enabled: !groupsView.busy
                onClicked: groupsView.createRole()
            }
            Item {
                Layout.fillWidth: true
            }
            BusyIndicator {
                objectName: "groups.busy"
                Accessible.name: qsTr("Wird geladen")
                running: groupsView.busy
                visible: running
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
            }
            Button {
                objectName: "groups.discard"
                Accessible.name: text
                text: qsTr("Verwerfen")
                flat: true
                enabled: groupsView.dirty && !groupsView.busy
                onClicked: groupsView.discard()
            }
            Button {
                objectName: "groups.save"
                Accessible.name: text
                text: qsTr("Speichern")
                highlighted: true
                enabled: groupsView.dirty && !groupsView.busy
                onClicked: groupsView.save()
            }
        }

        DirtyNotice {
            Layout.fillWidth: true
            // A layout inside a layout would take a share of the height the surface needs.
            Layout.fillHeight: false
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            page: "groups"
            dirtyObject: backend.dirtyObject
            onReloadRequested: groupsView.discard()
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.fillHeight: false
            visible: groupsView.message !== ""

            Label {
                objectName: "groups.message"
                Accessible.name: text
                text: groupsView.message
                color: TextColors.error(Material.theme)
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "groups.message.close"
                Accessible.name: qsTr("Hinweis schließen")
                text: "×"
                onClicked: groupsView.message = ""
            }
        }

        ZoomPanSurface {
            id: surface
            objectName: "groups.surface"
            focus: true
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true

            LineTreeView {
                id: treeView
                x: 16
                y: 16
                objectName: "groups.tree"
                tree: lineTree
                viewport: Qt.rect(surface.visibleArea.x - x, surface.visibleArea.y - y, surface.visibleArea.width,
                                  surface.visibleArea.height)
                limitToViewport: true
                // Below this, cards would be too small to read or take a drop.
                detailed: surface.zoom >= 0.3
                // Until a card is made: the root, an employee, a role, a member, a type title.
                defaultSizes: [Qt.size(120, 40), Qt.size(360, 140), Qt.size(360, 150), Qt.size(220, 44),
                               Qt.size(120, 40)]
                delegates: [
                    Component { GroupRootCard {} },
                    Component { GroupImplicitCard { view: groupsView } },
                    Component { GroupRoleCard { view: groupsView } },
                    Component { GroupMemberCard { view: groupsView } },
                    Component { GroupTypeCard {} }
                ]
            }
        }
    }
}
