import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The roles a user holds, as chips: "Rolle hinzufügen" offers every role of the account, a
// chip's remove button takes the user out of that role. Both wait for the editor's save.
//
// Controls: "<objectName>" (a TokenizedTextField: "<objectName>.token.<i>.remove"),
// "<objectName>.add" and its entries "<objectName>.add.<row>".
ColumnLayout {
    id: roles

    property UserPersonalsBackend personals: null
    readonly property GroupListBackend held: personals ? personals.roleGroups : null
    // The chips are being filled from the editor, not removed by the user.
    property bool syncing: false

    spacing: 0

    function refresh() {
        syncing = true
        const tokens = []
        if (held) {
            const guids = held.visibleGroupGuids()
            for (let i = 0; i < guids.length; ++i) {
                const group = held.groupModel.get(held.indexOfGroup(guids[i]))
                tokens.push({ kind: "role", guid: guids[i], name: group ? group.name : "" })
            }
        }
        chips.pickedTokens = tokens
        syncing = false
    }

    onHeldChanged: refresh()
    Component.onCompleted: refresh()

    Connections {
        target: roles.held ? roles.held.visibleGroupsModel : null
        function onRowsInserted() { roles.refresh() }
        function onRowsRemoved() { roles.refresh() }
        function onModelReset() { roles.refresh() }
        function onLayoutChanged() { roles.refresh() }
        function onDataChanged() { roles.refresh() }
    }

    GroupListBackend {
        id: allRoles
        session: orvoSession
        Component.onCompleted: load("", ["role"])
    }

    RowLayout {
        Label {
            text: qsTr("Rollen")
            font.pixelSize: 12
            opacity: 0.7
        }
        ToolButton {
            id: addButton
            objectName: roles.objectName + ".add"
            text: qsTr("Rolle hinzufügen")
            Accessible.name: text
            enabled: roles.held !== null
            onClicked: roleMenu.popup(addButton, 0, addButton.height)
        }
    }

    TokenizedTextField {
        id: chips
        objectName: roles.objectName
        Layout.fillWidth: true
        label: qsTr("Rollen")
        onPickedTokensChanged: {
            if (roles.syncing || !roles.held)
                return
            const kept = pickedTokens.map(function (token) { return token.guid })
            const guids = roles.held.visibleGroupGuids()
            for (let i = 0; i < guids.length; ++i) {
                if (kept.indexOf(guids[i]) < 0)
                    roles.held.removeFilterContextMemberFromGroup(guids[i])
            }
            roles.refresh()
        }
    }

    Menu {
        id: roleMenu
        objectName: roles.objectName + ".menu"

        Instantiator {
            model: allRoles.groupModel
            delegate: MenuItem {
                required property int index
                required property var object
                objectName: roles.objectName + ".add." + index
                text: object.name
                Accessible.name: text
                onTriggered: roles.held.addFilterContextMemberToGroup(object.toJson())
            }
            onObjectAdded: function (index, object) { roleMenu.insertItem(index, object) }
            onObjectRemoved: function (index, object) { roleMenu.removeItem(object) }
        }
    }
}
