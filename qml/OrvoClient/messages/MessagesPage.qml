import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The messages area: the conversations (active and archived) beside the open one, the lists of
// the newest, received, sent and favourite messages as cards (each list made, and loaded, when its
// tab is first shown), and a composer for a new message.
// "Ctrl+E, Ctrl+A" archives every conversation, "Ctrl+E, Ctrl+U" brings all back.
Page {
    id: page
    objectName: "messages.page"

    // The shell's navigation holds the conversations, since its entry counts the unread ones
    // before this page is first opened; the page shows the same ones.
    readonly property MailConvoBackend conversations: navigation.conversations

    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)
    // A reader wants a task made of the message.
    signal makeTaskRequested(string mailGuid)

    onVisibleChanged: if (visible) conversations.load()
    Component.onCompleted: conversations.load()
    // An open dialog whose page goes away would be torn down half open.
    Component.onDestruction: composer.close()

    MentionedUsers { id: mentionedUsers }

    Shortcut {
        sequence: "Ctrl+E,Ctrl+A"
        enabled: page.visible
        onActivated: page.conversations.archiveAll()
    }
    Shortcut {
        sequence: "Ctrl+E,Ctrl+U"
        enabled: page.visible
        onActivated: page.conversations.unarchiveAll()
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: 8

            TabBar {
                id: tabs
                objectName: "messages.tabs"
                Accessible.name: qsTr("Nachrichtenbereiche")
                Layout.fillWidth: true
                // On the tool bar's colour, in its foreground: a tab bar's own white background
                // left the unchosen tabs white on white.
                background: Item {}
                Material.accent: Material.foreground

                TabButton {
                    width: implicitWidth
                    objectName: "messages.tab.conversations"
                    text: qsTr("Unterhaltungen")
                    Accessible.name: text
                }
                TabButton {
                    width: implicitWidth
                    objectName: "messages.tab.recent"
                    text: qsTr("Neueste")
                    Accessible.name: text
                }
                TabButton {
                    width: implicitWidth
                    objectName: "messages.tab.inbound"
                    text: qsTr("Empfangen")
                    Accessible.name: text
                }
                TabButton {
                    width: implicitWidth
                    objectName: "messages.tab.outbound"
                    text: qsTr("Gesendet")
                    Accessible.name: text
                }
                TabButton {
                    width: implicitWidth
                    objectName: "messages.tab.favorites"
                    text: qsTr("Favoriten")
                    Accessible.name: text
                }
            }
            ToolButton {
                objectName: "messages.new"
                text: qsTr("Neue Nachricht")
                Accessible.name: text
                onClicked: composer.open()
            }
        }
    }

    PageStack {
        anchors.fill: parent
        currentIndex: tabs.currentIndex

        RowLayout {
            spacing: 0

            ColumnLayout {
                Layout.preferredWidth: 320
                // The open conversation takes the rest: a layout in a layout would fill too and
                // share the width by the wanted widths, leaving the conversation next to nothing
                // until its input shows.
                Layout.fillWidth: false
                Layout.fillHeight: true
                spacing: 0

                TabBar {
                    id: convoTabs
                    objectName: "messages.convoTabs"
                    Accessible.name: qsTr("Unterhaltungen")
                    Layout.fillWidth: true
                    TabButton {
                        objectName: "messages.convoTab.active"
                        text: qsTr("Aktiv")
                        Accessible.name: text
                    }
                    TabButton {
                        objectName: "messages.convoTab.archived"
                        text: qsTr("Archiviert")
                        Accessible.name: text
                    }
                }
                ListView {
                    id: convoList
                    objectName: "messages.convos"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    readonly property bool archived: convoTabs.currentIndex === 1
                    model: archived ? page.conversations.archivedModel : page.conversations.convoModel

                    delegate: ConversationRow {
                        objectName: "messages.convo." + index
                        width: ListView.view ? ListView.view.width : 0
                        convo: model.object
                        archived: convoList.archived
                        highlighted: convo !== null && convo.partnerGuid === conversation.partnerGuid
                        onClicked: conversation.show(convo)
                        onArchiveRequested: page.conversations.archive(convo.partnerGuid)
                        onRestoreRequested: page.conversations.unarchive(convo.partnerGuid)
                    }
                }
            }
            ToolSeparator {
                orientation: Qt.Vertical
                Layout.fillHeight: true
            }
            ConversationView {
                id: conversation
                readonly property string partnerGuid: convo.partnerGuid
                mentionedUsers: mentionedUsers
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }

        PagePart {
            MessageListView {
                name: "messages.recent"
                type: MailSemantics.Recent
                onMakeTaskRequested: page.makeTaskRequested(mailGuid)
                onOpenTaskRequested: page.openTaskRequested(guid)
                onOpenProjectRequested: page.openProjectRequested(guid)
            }
        }
        PagePart {
            MessageListView {
                name: "messages.inbound"
                type: MailSemantics.Inbound
                onMakeTaskRequested: page.makeTaskRequested(mailGuid)
                onOpenTaskRequested: page.openTaskRequested(guid)
                onOpenProjectRequested: page.openProjectRequested(guid)
            }
        }
        PagePart {
            MessageListView {
                name: "messages.outbound"
                type: MailSemantics.Outbound
                onMakeTaskRequested: page.makeTaskRequested(mailGuid)
                onOpenTaskRequested: page.openTaskRequested(guid)
                onOpenProjectRequested: page.openProjectRequested(guid)
            }
        }
        PagePart {
            MessageListView {
                name: "messages.favorites"
                type: MailSemantics.Favorites
                onMakeTaskRequested: page.makeTaskRequested(mailGuid)
                onOpenTaskRequested: page.openTaskRequested(guid)
                onOpenProjectRequested: page.openProjectRequested(guid)
            }
        }
    }

    MessageComposer {
        id: composer
        mentionedUsers: mentionedUsers
        onSent: sentNotice.show(qsTr("Nachricht gesendet"))
    }

    Toast {
        id: sentNotice
        objectName: "messages.sent"
    }
}
