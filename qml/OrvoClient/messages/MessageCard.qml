import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// One message as a card: who wrote it and when (the relative time advances with relativeTimeTick), its
// text as Markdown, the tasks and projects it is attached to, the message it answers (with its
// writer) and the ones before that, and what a reader does with it: mark it as favourite or read, reply (the reply starts with the
// writer and the names and tags of the message), or make a task of it.
//
// Favourites and the read state are set on the server through the list the card belongs to;
// without a list those buttons are hidden. Controls are named after the card's objectName:
// "<name>.sender", "<name>.text", "<name>.favorite", "<name>.read", "<name>.reply", ...
Card {
    id: card

    property MailItem mail
    // The list the message is a row of; favourites and read state go through it.
    property MailListBackend list: null
    // Shows the message's date section ("Heute", "Gestern", ...) above the card: the list sets
    // it on the first card of each section.
    property bool showDateSection: false
    // Whether a reader may make a task of the message.
    property bool canMakeTask: orvoSession.accessWriteTask

    signal makeTaskRequested(string mailGuid)
    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)

    objectName: "message"
    padding: 12

    // The writer: a user, or the task or project the server wrote the message for.
    readonly property string senderName: {
        if (!mail)
            return ""
        const user = mail.senderUser
        if (user && user.userGuid !== "")
            return user.userFullname.trim() !== "" ? user.userFullname.trim() : user.userName
        if (mail.taskGuid !== "")
            return senderTask.name
        if (mail.projectGuid !== "")
            return senderProject.name
        return ""
    }

    TaskListDataItem {
        id: senderTask
        session: orvoSession
        taskGuid: card.mail ? card.mail.taskGuid : ""
    }

    MailProjectRef {
        id: senderProject
        session: orvoSession
        Component.onCompleted: if (card.mail && card.mail.projectGuid !== "") load(card.mail.projectGuid)
    }

    Connections {
        target: card.mail
        function onProjectGuidChanged() {
            if (card.mail.projectGuid !== "")
                senderProject.load(card.mail.projectGuid)
        }
    }

    // "vor 2 Minuten" turns into "vor 3 Minuten" while the card is shown, and a card shown again
    // after a while (another tab in between) tells its time anew.
    Connections {
        target: relativeTimeTick
        enabled: card.mail !== null
        function onTickChanged() { card.mail.refreshTimestamp() }
    }

    // A message of a list's page comes without what it answers; the card asks for it once.
    onMailChanged: if (mail) mail.loadRepliesOnce()
    Component.onCompleted: if (mail) mail.loadRepliesOnce()

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 6

        Label {
            objectName: card.objectName + ".dateSection"
            visible: card.showDateSection
            text: card.mail ? card.mail.dateSection : ""
            font.bold: true
            color: Material.accent
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            UserAvatar {
                user: card.mail ? card.mail.senderUser : null
                fallbackName: card.senderName
                size: 32
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    objectName: card.objectName + ".sender"
                    text: card.senderName
                    // Names are data: markup in them shows as typed.
                    textFormat: Text.PlainText
                    font.bold: true
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    objectName: card.objectName + ".time"
                    text: card.mail ? card.mail.timestamp : ""
                    opacity: 0.7
                    font.pixelSize: 12
                }
            }

            ToolButton {
                objectName: card.objectName + ".favorite"
                visible: card.list !== null
                checkable: true
                checked: card.mail ? card.mail.favorited : false
                text: checked ? "\u2605" : "\u2606"
                Accessible.name: checked ? qsTr("Aus Favoriten entfernen") : qsTr("Zu Favoriten hinzufügen")
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                // The list sets the flag once the server reports it, so the button shows the truth.
                onToggled: {
                    if (checked)
                        card.list.favoriteMail(card.mail.mailGuid)
                    else
                        card.list.unfavoriteMail(card.mail.mailGuid)
                    checked = Qt.binding(function () { return card.mail ? card.mail.favorited : false })
                }
            }
            ToolButton {
                objectName: card.objectName + ".read"
                visible: card.list !== null
                text: "\u2713"
                Accessible.name: qsTr("Als gelesen markieren")
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: card.list.mailRead(card.mail.mailGuid)
            }
        }

        // What the message answers: the message it replies to, named with its writer, and the
        // ones that one answered, each below the other.
        Repeater {
            id: replyRepeater
            model: card.mail && card.mail.replies ? card.mail.replies.model : null
            delegate: ColumnLayout {
                readonly property MailItem reply: model.object
                readonly property string writer: reply && reply.senderUser
                                                 ? (reply.senderUser.userFullname.trim() !== ""
                                                    ? reply.senderUser.userFullname.trim() : reply.senderUser.userName) : ""
                Layout.fillWidth: true
                Layout.leftMargin: 24
                spacing: 0
                Label {
                    objectName: card.objectName + ".reply." + index + ".sender"
                    font.bold: true
                    font.pixelSize: 12
                    opacity: 0.7
                    // Names are data: markup in them shows as typed.
                    textFormat: Text.PlainText
                    text: index === 0 ? qsTr("Antwort auf %1").arg(writer) : writer
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                MarkdownText {
                    objectName: card.objectName + ".reply." + index + ".text"
                    label: index === 0 ? qsTr("Beantwortete Nachricht") : qsTr("Frühere Nachricht")
                    markdown: reply ? reply.text : ""
                    opacity: 0.7
                    Layout.fillWidth: true
                }
            }
        }

        MarkdownText {
            objectName: card.objectName + ".text"
            label: qsTr("Nachricht")
            markdown: card.mail ? card.mail.text : ""
            Layout.fillWidth: true
        }

        // The tasks and projects the message is attached to; a click opens them.
        Flow {
            Layout.fillWidth: true
            spacing: 4
            visible: card.mail !== null && (card.mail.relatedTasks.length > 0 || card.mail.relatedProjects.length > 0)

            Repeater {
                model: card.mail ? card.mail.relatedTasks : []
                delegate: Button {
                    required property var modelData
                    required property int index
                    objectName: card.objectName + ".task." + index
                    flat: true
                    text: relatedTask.name !== "" ? relatedTask.name : qsTr("Aufgabe")
                    Accessible.name: qsTr("Aufgabe %1 öffnen").arg(text)
                    onClicked: card.openTaskRequested(modelData)

                    TaskListDataItem {
                        id: relatedTask
                        session: orvoSession
                        taskGuid: modelData
                    }
                }
            }
            Repeater {
                model: card.mail ? card.mail.relatedProjects : []
                delegate: Button {
                    required property var modelData
                    required property int index
                    objectName: card.objectName + ".project." + index
                    flat: true
                    text: relatedProject.name !== "" ? relatedProject.name : qsTr("Projekt")
                    Accessible.name: qsTr("Projekt %1 öffnen").arg(text)
                    onClicked: card.openProjectRequested(modelData)

                    MailProjectRef {
                        id: relatedProject
                        session: orvoSession
                        Component.onCompleted: load(modelData)
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: card.objectName + ".reply"
                text: qsTr("Antworten")
                Accessible.name: text
                flat: true
                enabled: card.mail !== null && !replyBox.active
                onClicked: replyBox.active = true
            }
            Button {
                objectName: card.objectName + ".makeTask"
                text: qsTr("Aufgabe erstellen")
                Accessible.name: text
                flat: true
                visible: card.canMakeTask
                onClicked: card.makeTaskRequested(card.mail.mailGuid)
            }
            Item { Layout.fillWidth: true }
        }

        // The reply, written under the message; made only while the reader writes one.
        Loader {
            id: replyBox
            Layout.fillWidth: true
            active: false
            visible: active
            sourceComponent: ColumnLayout {
                Component.onCompleted: {
                    replyInput.textArea.text = orvoMailSemantics.makeReplyText(card.mail.text, orvoSession.loggedInUserName,
                                                                               card.mail.senderUser.userName)
                    replyInput.textArea.cursorPosition = replyInput.textArea.length
                    replyInput.textArea.forceActiveFocus()
                }

                MessageInput {
                    id: replyInput
                    objectName: card.objectName + ".replyInput"
                    label: qsTr("Antwort")
                    placeholder: qsTr("Antwort schreiben")
                    Layout.fillWidth: true
                    Layout.preferredHeight: 96
                    enabled: !backend.sendingMail
                }
                Connections {
                    target: replyInput.backend
                    function onMailSentOk() { replyBox.active = false }
                    function onMailSentError(errorText) { replyError.text = errorText }
                }
                Label {
                    id: replyError
                    objectName: card.objectName + ".replyError"
                    visible: text !== ""
                    color: TextColors.error(Material.theme)
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                // As in the dialogs: cancelling first, the action last and highlighted.
                RowLayout {
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: card.objectName + ".cancelReply"
                        text: qsTr("Abbrechen")
                        Accessible.name: text
                        flat: true
                        onClicked: replyBox.active = false
                    }
                    Button {
                        objectName: card.objectName + ".sendReply"
                        text: qsTr("Senden")
                        Accessible.name: text
                        highlighted: true
                        enabled: !replyInput.backend.sendingMail && replyInput.text.trim() !== ""
                        onClicked: replyInput.backend.sendMail(card.mail.mailGuid, "", replyInput.text, [])
                    }
                }
            }
        }

    }
}
