import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo

// The area "Benutzer und Gruppen": the users and, for those who may write groups, the group
// tree as tabs. The user editors live in the window (shell.openUsers), so their unsaved changes
// outlast this page.
//
// Controls: "users.tab.users", "users.tab.groups".
Page {
    id: page

    property OpenUsersBackend openUsers: shell.openUsers

    objectName: "users.page"

    header: TabBar {
        id: tabs
        objectName: "users.tabs"
        Accessible.name: qsTr("Benutzer und Gruppen")
        // Whoever may write groups but not users comes here for the groups.
        Component.onCompleted: if (orvoSession.accessWriteGroups && !orvoSession.accessWriteUser) currentIndex = 1

        TabButton {
            objectName: "users.tab.users"
            text: qsTr("Benutzer")
            Accessible.name: text
            width: implicitWidth
        }
        TabButton {
            objectName: "users.tab.groups"
            text: qsTr("Gruppen")
            Accessible.name: text
            visible: orvoSession.accessWriteGroups
            width: visible ? implicitWidth : 0
        }
    }

    Orvo.PageStack {
        anchors.fill: parent
        currentIndex: tabs.currentIndex

        UsersView {
            openUsers: page.openUsers
        }

        // The group tree loads every group; made when first shown, and only for those who may
        // write groups.
        Orvo.PagePart {
            allowed: orvoSession.accessWriteGroups
            GroupsView {}
        }
    }
}
