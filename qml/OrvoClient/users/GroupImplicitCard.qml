import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// An employee below "Mitarbeiter": the user whose own group it is, and a check box per right
// the user holds without any role. The user's name can be dragged onto a role to make the user
// a member of it.
//
// Controls: "groups.implicit.<user guid>" with ".user" (the name, dragged) and
// ".right.<right id>".
Rectangle {
    id: card

    property LineTreeNode node
    property Item view
    readonly property var group: node ? node.userObject : null
    // The group's one member is its user.
    readonly property string userGuid: group && group.memberModel.count > 0 ? group.memberModel.get(0).guid : ""

    objectName: "groups.implicit." + userGuid
    Accessible.role: Accessible.Grouping
    Accessible.name: userName.name
    width: Math.max(280, column.implicitWidth + 20)
    height: column.implicitHeight + 16
    radius: 6
    color: Material.background
    border.color: Material.dividerColor

    ColumnLayout {
        id: column
        x: 10
        y: 8
        width: parent.width - 20
        spacing: 4

        GroupUserName {
            id: userName
            objectName: card.objectName + ".user"
            userGuid: card.userGuid
            Layout.fillWidth: true
        }
        GroupRightsGrid {
            group: card.group
            namePrefix: card.objectName
            Layout.fillWidth: true
        }
    }
}
