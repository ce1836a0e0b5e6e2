import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework"

// The open conversation: its messages with the newest at the bottom, older ones fifty at a time
// when the reader scrolls to the top, and the input to write to the partner. What is shown is
// marked read while the view is visible. A text the server did not take stays in the input.
ColumnLayout {
    id: view

    // The partner of the open conversation; empty shows nothing.
    property string partnerGuid
    // The user mentions of the written text also receive the message.
    property MentionedUsers mentionedUsers

    readonly property MailConvo convo: openConvo
    // Messages per window step of the conversation.
    readonly property int pageSize: 50

    objectName: "messages.conversation"
    spacing: 0

    MailConvo {
        id: openConvo
        session: orvoSession
        live: true
        onPartnerGuidChanged: load()
    }

    // Copies the chosen row into the open conversation; its partner change loads it.
    function show(row) {
        openConvo.fromJson(row ? row.toJson() : {})
    }

    function markShownRead() {
        if (view.visible && openConvo.partnerGuid !== "")
            openConvo.markAsRead()
    }

    onVisibleChanged: markShownRead()

    Connections {
        target: openConvo.itemModel
        function onAfterSync() { view.markShownRead() }
    }

    ListView {
        id: messages
        objectName: "messages.conversation.list"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 8
        // Row 0 is the newest message; it stands at the bottom and older windows grow upwards.
        verticalLayoutDirection: ListView.BottomToTop
        model: openConvo.itemModel

        // The window holds whole pages while older messages are left.
        readonly property bool mayHaveOlder: count > 0 && count % view.pageSize === 0

        onAtYBeginningChanged: if (atYBeginning && mayHaveOlder) olderTimer.restart()

        // The reader stays at the top a moment before the next page is asked for.
        Timer {
            id: olderTimer
            interval: 250
            onTriggered: {
                if (!messages.atYBeginning || !messages.mayHaveOlder)
                    return
                const shown = messages.count
                const result = openConvo.load(shown)
                // The reader keeps the message that was the oldest in view.
                const keepPlace = function () { messages.positionViewAtIndex(shown - 1, ListView.End) }
                if (result.finished)
                    keepPlace()
                else
                    result.finishedChanged.connect(keepPlace)
            }
        }

        delegate: Card {
            readonly property MailConvoItem message: model.object

            width: ListView.view ? ListView.view.width - 24 : 0
            x: 12
            padding: 8

            UserListDataItem {
                id: writer
                session: orvoSession
                userGuid: message ? message.senderGuid : ""
            }

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 2
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        objectName: "messages.conversation.sender." + index
                        text: writer.userFullname.trim() !== "" ? writer.userFullname.trim() : writer.userName
                        // Names are data: markup in them shows as typed.
                        textFormat: Text.PlainText
                        font.bold: true
                        Layout.fillWidth: true
                    }
                    RelativeTime {
                        objectName: "messages.conversation.time." + index
                        timestamp: message ? message.timestamp : null
                    }
                }
                MarkdownText {
                    objectName: "messages.conversation.text." + index
                    label: qsTr("Nachricht")
                    markdown: message ? message.text : ""
                    Layout.fillWidth: true
                }
            }
        }
    }

    Label {
        id: writeError
        objectName: "messages.conversation.error"
        visible: text !== ""
        color: TextColors.error(Material.theme)
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Layout.margins: 8
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 8
        visible: openConvo.partnerGuid !== ""

        MessageInput {
            id: input
            objectName: "messages.conversation.input"
            label: qsTr("Nachricht schreiben")
            placeholder: qsTr("Nachricht schreiben")
            Layout.fillWidth: true
            Layout.preferredHeight: 96
            enabled: !view.writing
        }
        Button {
            objectName: "messages.conversation.send"
            text: qsTr("Senden")
            Accessible.name: text
            enabled: !view.writing && input.text.trim() !== ""
            onClicked: view.write()
        }
    }

    property bool writing: false

    // Sends the input's text; it is emptied only once the server created the message.
    function write() {
        const text = input.text
        const mentioned = mentionedUsers ? mentionedUsers.guidsIn(text) : []
        writing = true
        writeError.text = ""
        const result = openConvo.write(text, mentioned)
        const done = function () {
            writing = false
            if (result.success)
                input.clear()
            else
                writeError.text = qsTr("Fehler: Mail konnte nicht erstellt werden.")
        }
        if (result.finished)
            done()
        else
            result.finishedChanged.connect(done)
    }
}
