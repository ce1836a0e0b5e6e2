import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "../framework"

// One conversation in the list: the partner (a user, or the task or project the messages are
// about), the newest message's text and time, a mark while it is unread, and the button that
// archives it or brings it back.
ItemDelegate {
    id: row

    property MailConvo convo
    property bool archived: false

    signal archiveRequested()
    signal restoreRequested()

    readonly property string partnerName: {
        if (!convo)
            return ""
        switch (convo.partnerType) {
        case EntitySemantics.EntityTask:
            return task.name
        case EntitySemantics.EntityProject:
            return project.name
        default:
            return user.userFullname.trim() !== "" ? user.userFullname.trim() : user.userName
        }
    }

    text: partnerName
    Accessible.name: convo && !convo.read ? qsTr("%1, ungelesen").arg(partnerName) : partnerName

    UserListDataItem {
        id: user
        session: orvoSession
        userGuid: row.convo && row.convo.partnerType !== EntitySemantics.EntityTask
                  && row.convo.partnerType !== EntitySemantics.EntityProject ? row.convo.partnerGuid : ""
    }
    TaskListDataItem {
        id: task
        session: orvoSession
        taskGuid: row.convo && row.convo.partnerType === EntitySemantics.EntityTask ? row.convo.partnerGuid : ""
    }
    MailProjectRef {
        id: project
        session: orvoSession
    }
    Connections {
        target: row.convo
        function onPartnerGuidChanged() { row.loadProject() }
    }
    Component.onCompleted: loadProject()
    function loadProject() {
        if (convo && convo.partnerType === EntitySemantics.EntityProject)
            project.load(convo.partnerGuid)
    }

    contentItem: RowLayout {
        spacing: 8

        Rectangle {
            objectName: row.objectName + ".unread"
            visible: row.convo !== null && !row.convo.read
            width: 8
            height: 8
            radius: 4
            color: row.Material.accent
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: row.partnerName
                    // Names are data: markup in them shows as typed.
                    textFormat: Text.PlainText
                    font.bold: row.convo !== null && !row.convo.read
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                RelativeTime {
                    objectName: row.objectName + ".time"
                    timestamp: row.convo ? row.convo.timestamp : null
                }
            }
            Label {
                text: row.convo ? row.convo.text : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                opacity: 0.7
                Layout.fillWidth: true
            }
        }
        ToolButton {
            objectName: row.objectName + (row.archived ? ".restore" : ".archive")
            text: row.archived ? "\u21a9" : "\u2193"
            Accessible.name: row.archived ? qsTr("Wiederherstellen") : qsTr("Archivieren")
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered
            onClicked: row.archived ? row.restoreRequested() : row.archiveRequested()
        }
    }
}
