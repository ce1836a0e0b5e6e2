import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import OrvoClient 1.0

// The messages about one task or project, newest first, each as a message card; a new message
// about it shows as it arrives. An object may carry a thousand messages, so the cards are a list
// of their own that makes only the cards in view and a margin: it is as high as its cards up to
// maximumHeight and scrolls beyond, inside the editor that scrolls around it.
//
// Controls: the list "<page>.list", its cards "<page>.message.<row>" with their own controls
// below that name, and the notice "<page>.empty" while there is no message.
ColumnLayout {
    id: section

    // The editor's list of the messages about its object (a Related MailListBackend).
    property MailListBackend mails: null
    // The prefix of the objectNames.
    property string page: "messages"
    // The most the list takes of the editor's height; the window's height unless the editor sets
    // its own.
    property real maximumHeight: Window.height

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

    ListView {
        id: cards
        objectName: section.page + ".list"
        model: section.mails ? section.mails.model : null
        visible: count > 0
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, section.maximumHeight)
        ScrollBar.vertical: ScrollBar {
            objectName: section.page + ".scrollBar"
            Accessible.name: qsTr("Nachrichten blättern")
        }

        delegate: MessageCard {
            objectName: section.page + ".message." + index
            width: ListView.view ? ListView.view.width : 0
            mail: model.object
            list: section.mails
            onMakeTaskRequested: section.makeTaskRequested(mail)
            onOpenTaskRequested: section.openTaskRequested(guid)
            onOpenProjectRequested: section.openProjectRequested(guid)
        }
    }
}
