import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../messages"
import "../framework/outcome.js" as Outcome

// The messages attached to the open board, and a note field below them that attaches a new one
// to the board without recipients: a note for everyone who looks at the board. The field is
// emptied only once the server created the message; a failure keeps the text and says so.
ColumnLayout {
    id: panel

    property OpenBoard board: null
    // The board whose messages are listed; the list is asked again only for another board, not
    // after every save of the same one.
    property string listedGuid: ""

    signal openTaskRequested(string taskGuid)

    function send() {
        if (input.backend.sendingMail)
            return
        failure.text = ""
        Outcome.whenDone(input.backend.sendMail("", board.guid, "", []), function (success) {
            if (success)
                input.clear()
        })
    }

    spacing: 6

    MailListBackend {
        id: related
        session: orvoSession
        type: MailSemantics.Related
    }

    Connections {
        target: panel.board
        function onLoaded() {
            if (panel.board.guid === "" || panel.board.guid === panel.listedGuid)
                return
            panel.listedGuid = panel.board.guid
            related.srcMailGuid = panel.board.guid
            related.loadMailList()
        }
    }

    Connections {
        target: input.backend
        function onMailSentError(errorText) { failure.text = errorText }
    }

    Label {
        text: qsTr("Nachrichten zum Board")
        font.bold: true
    }

    ListView {
        id: messages
        objectName: "boards.messages"
        model: related.model
        spacing: 8
        clip: true
        Layout.fillWidth: true
        Layout.fillHeight: true

        delegate: MessageCard {
            required property var object
            required property int index
            objectName: "boards.message." + index
            width: messages.width
            mail: object
            list: related
            canMakeTask: false
            onOpenTaskRequested: panel.openTaskRequested(guid)
        }

        Label {
            objectName: "boards.messages.empty"
            anchors.centerIn: parent
            visible: messages.count === 0
            text: qsTr("Noch keine Nachrichten")
            opacity: 0.6
        }
    }

    MessageInput {
        id: input
        objectName: "boards.note"
        label: qsTr("Notiz zum Board")
        placeholder: qsTr("Notiz zum Board")
        Layout.fillWidth: true
        Layout.preferredHeight: 96
    }

    FieldMessage {
        id: failure
        objectName: "boards.note.failure"
        Layout.fillWidth: true
    }

    Button {
        objectName: "boards.note.send"
        text: qsTr("Senden")
        Accessible.name: text
        enabled: !input.backend.sendingMail && input.text.trim() !== ""
        Layout.alignment: Qt.AlignRight
        onClicked: panel.send()
    }
}
