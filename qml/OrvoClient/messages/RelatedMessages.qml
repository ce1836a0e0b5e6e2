import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The messages about one task or project, newest first, each as a message card; a new message
// about it shows as it arrives. The cards are laid out one below the other, not in a view of
// their own: the editor that shows them scrolls.
//
// Controls: the cards "<page>.message.<row>" with their own controls below that name, and the
// notice "<page>.empty" while there is no message.
ColumnLayout {
    id: section

    // The editor's list of the messages about its object (a Related MailListBackend).
    property MailListBackend mails: null
    // The prefix of the objectNames.
    property string page: "messages"

    // "Aufgabe erstellen" on a card: the host makes a new task of the message.
    signal makeTaskRequested(MailItem mail)
    // A task or project a message is attached to is to open.
    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)

    objectName: page
    spacing: 8

    Label {
        objectName: section.page + ".empty"
        visible: cards.count === 0
        text: qsTr("Noch keine Nachrichten")
        opacity: 0.7
    }

    Repeater {
        id: cards
        model: section.mails ? section.mails.model : null

        delegate: MessageCard {
            objectName: section.page + ".message." + index
            mail: model.object
            list: section.mails
            Layout.fillWidth: true
            onMakeTaskRequested: section.makeTaskRequested(mail)
            onOpenTaskRequested: section.openTaskRequested(guid)
            onOpenProjectRequested: section.openProjectRequested(guid)
        }
    }
}
