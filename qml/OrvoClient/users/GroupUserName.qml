import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// A user of the group tree by name (the full name, else the login name, from the session's user
// cache), which can be dragged onto a role.
//
// Controls: "<objectName>.text".
Item {
    id: userName

    property string userGuid
    // The member node the user is dragged from; null for a user that belongs to no role here.
    property LineTreeNode node: null
    property bool dragEnabled: true
    readonly property string name: user.userFullname.trim() !== "" ? user.userFullname.trim() : user.userName

    implicitWidth: label.implicitWidth
    implicitHeight: Math.max(label.implicitHeight, 28)

    UserListDataItem {
        id: user
        session: orvoSession
        userGuid: userName.userGuid
    }
    Label {
        id: label
        objectName: userName.objectName + ".text"
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        text: userName.name
        // Names are the users' own text.
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }
    GroupUserDrag {
        anchors.fill: parent
        userGuid: userName.userGuid
        node: userName.node
        title: userName.name
        dragEnabled: userName.dragEnabled
    }
}
