import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// A new message: the recipients picked as user chips, the text in the message input. Enter
// sends (in the text it starts a new line), Escape closes. The dialog closes once the server
// created the message; otherwise it stays with recipients and text and says what went wrong.
OrvoDialog {
    id: dialog

    // The user mentions of the text also receive the message.
    property MentionedUsers mentionedUsers
    readonly property bool sending: input.backend.sendingMail

    // The message was created; the page says so after the dialog has gone.
    signal sent()

    objectName: "composer"
    title: qsTr("Neue Nachricht")
    width: Math.min(560, Overlay.overlay ? Overlay.overlay.width - 32 : 560)
    enterAccepts: false

    function send() {
        if (sending)
            return
        error.text = ""
        let receivers = recipients.userGuids.slice()
        // Named recipients replace the mentioned ones on the server: the mentioned join them.
        if (receivers.length > 0 && mentionedUsers) {
            const mentioned = mentionedUsers.guidsIn(input.text)
            for (let i = 0; i < mentioned.length; ++i) {
                if (receivers.indexOf(mentioned[i]) < 0)
                    receivers.push(mentioned[i])
            }
        }
        input.backend.sendMail("", "", input.text, receivers)
    }

    onOpened: {
        error.text = ""
        recipients.forceActiveFocus()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.visible && !input.textArea.activeFocus
        onActivated: dialog.send()
    }

    Connections {
        target: input.backend
        function onMailSentOk() {
            input.clear()
            recipients.text = ""
            recipients.pickedTokens = []
            dialog.close()
            dialog.sent()
        }
        function onMailSentError(errorText) { error.text = errorText }
    }

    UserListBackend {
        id: users
        session: orvoSession
        filter: recipients.filterText
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 8

        TokenizedTextField {
            id: recipients
            objectName: "composer.recipients"
            label: qsTr("Empfänger")
            placeholder: qsTr("Empfänger")
            submitOnEnter: true
            Layout.fillWidth: true
            onSubmitted: dialog.send()
            userMenu: Menu {
                objectName: "composer.userMenu"
                title: qsTr("Benutzer")
                onAboutToShow: users.loadUserList()
                Instantiator {
                    model: users.model
                    delegate: MenuItem {
                        readonly property UserListDataItem user: model.object
                        objectName: "composer.user." + (user ? user.userName : "")
                        text: user ? (user.userFullname.trim() !== "" ? user.userFullname.trim() : user.userName) : ""
                        Accessible.name: text
                        onTriggered: recipients.pickUser(user.userGuid, text)
                    }
                    onObjectAdded: function (index, object) { recipients.userMenu.insertItem(index, object) }
                    onObjectRemoved: function (index, object) { recipients.userMenu.removeItem(object) }
                }
            }
        }

        MessageInput {
            id: input
            objectName: "composer.text"
            label: qsTr("Nachricht")
            placeholder: qsTr("Nachricht schreiben")
            Layout.fillWidth: true
            Layout.preferredHeight: 160
            enabled: !dialog.sending
        }

        Label {
            id: error
            objectName: "composer.error"
            visible: text !== ""
            color: TextColors.error(Material.theme)
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    footer: DialogButtons {
        Button {
            objectName: "composer.cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.close()
        }
        Button {
            objectName: "composer.send"
            text: qsTr("Senden")
            Accessible.name: text
            highlighted: true
            enabled: !dialog.sending
            // The dialog closes only once the message exists.
            onClicked: dialog.send()
        }
    }
}
