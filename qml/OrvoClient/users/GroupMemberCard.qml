import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// A member of a role: the user, who can be dragged onto another role (and leaves this one), and
// a button that takes the user out of the role, or, once taken out and not yet saved, puts the
// user back.
//
// Controls: "groups.member.<role guid>.<user guid>" with ".user", ".remove" and ".restore".
Rectangle {
    id: card

    property LineTreeNode node
    property Item view
    readonly property var member: node ? node.userObject : null
    readonly property bool removed: member !== null && member.status === GroupSemantics.StatusRemove
    readonly property string roleGuid: node && node.parentNodeObject ? node.parentNodeObject.guid : ""

    objectName: "groups.member." + roleGuid + "." + (node ? node.guid : "")
    Accessible.role: Accessible.Grouping
    Accessible.name: userName.name
    width: 240
    height: row.implicitHeight + 8
    radius: 6
    color: Material.background
    border.color: Material.dividerColor

    RowLayout {
        id: row
        x: 10
        y: 4
        width: parent.width - 14
        spacing: 4

        GroupUserName {
            id: userName
            objectName: card.objectName + ".user"
            userGuid: card.node ? card.node.guid : ""
            node: card.node
            dragEnabled: !card.removed
            Layout.fillWidth: true
        }
        ToolButton {
            objectName: card.objectName + ".remove"
            Accessible.name: qsTr("%1 aus der Rolle entfernen").arg(userName.name)
            visible: !card.removed
            text: "×"
            onClicked: card.member.requestRemoval()
        }
        ToolButton {
            objectName: card.objectName + ".restore"
            Accessible.name: qsTr("%1 in der Rolle behalten").arg(userName.name)
            visible: card.removed
            text: "↺"
            onClicked: card.member.status = GroupSemantics.StatusAttached
        }
    }
}
