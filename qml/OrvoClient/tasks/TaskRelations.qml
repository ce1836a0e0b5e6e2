import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "../links"
import "../users"

// The tasks a task is linked with (blocking, blocked, parents, children) and its subscribers.
// Subscribers are added by picking a user, not through the panel's search; a stored one is
// flagged for removal there, an added one taken back.
ColumnLayout {
    id: relations

    property var openTask: null
    property bool readOnly: true

    spacing: 8

    TaskLinkSearch {
        id: taskSearch
        text: links.searchText
        openTask: relations.openTask
    }

    LinksPanel {
        id: links
        page: "task.links"
        backends: relations.openTask ? [relations.openTask.blockingTasks, relations.openTask.blockedTasks,
                                        relations.openTask.parentTasks, relations.openTask.childTasks] : []
        writeAccess: !relations.readOnly
        searchModel: taskSearch.results
        Layout.fillWidth: true
    }
    LinksPanel {
        page: "task.subscribers"
        backends: relations.openTask ? [relations.openTask.subscribedUsers] : []
        writeAccess: !relations.readOnly
        searchable: false
        Layout.fillWidth: true
    }
    UserPicker {
        objectName: "task.subscribers.add"
        label: qsTr("Abonnent hinzufügen")
        session: orvoSession
        visible: !relations.readOnly
        // Each pick adds one subscriber and leaves the picker empty for the next.
        onUserGuidChanged: {
            if (userGuid === "" || !relations.openTask)
                return
            relations.openTask.addSubscriber(userGuid)
            userGuid = ""
        }
        Layout.fillWidth: true
    }
}
