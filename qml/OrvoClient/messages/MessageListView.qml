import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// One list of messages (newest, received, sent or favourites) as cards in date sections: a
// search field, the sort order kept in "MailLists" for all lists, further pages when the reader
// reaches the end. A new received message comes in at the top of the shown list; one whose place
// is elsewhere (another order, a search) is announced, to be taken in with a click.
ColumnLayout {
    id: view

    // A MailSemantics.Type.
    property int type: MailSemantics.Recent
    // Prefix of the objectNames: "messages.recent", "messages.inbound", ...
    property string name

    readonly property MailListBackend list: backend

    signal makeTaskRequested(string mailGuid)
    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)

    objectName: name
    spacing: 0

    MailListBackend {
        id: backend
        session: orvoSession
        type: view.type
        // Shown, a received message comes in by itself.
        live: view.visible
        Component.onCompleted: {
            config.filename = "MailLists"
            config.load()
            loadMailList()
        }
    }

    // Announced messages come in by themselves while the list is hidden.
    onVisibleChanged: if (!visible && backend.numPendingMails > 0) backend.loadMailList()
    Connections {
        target: backend
        function onNumPendingMailsChanged() {
            if (!view.visible && backend.numPendingMails > 0)
                backend.loadMailList()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 8

        OrvoTextField {
            id: search
            objectName: view.name + ".search"
            label: qsTr("Suchen")
            placeholder: qsTr("Suchen")
            Layout.fillWidth: true
            onTextChanged: searchTimer.restart()
        }
        // The server is asked once the user pauses typing.
        Timer {
            id: searchTimer
            interval: 250
            onTriggered: backend.filter = search.text
        }
        ComboBox {
            id: sortRole
            objectName: view.name + ".sort"
            Accessible.name: qsTr("Sortieren nach")
            textRole: "text"
            valueRole: "role"
            model: [
                { text: qsTr("Datum"), role: MailSemantics.Timestamp },
                { text: qsTr("Text"), role: MailSemantics.Text },
                { text: qsTr("Eingang"), role: MailSemantics.Id }
            ]
            Component.onCompleted: currentIndex = Math.max(0, indexOfValue(backend.config.sortRole))
            onActivated: view.sortBy(currentValue, backend.config.sortAscending)
        }
        ToolButton {
            objectName: view.name + ".ascending"
            checkable: true
            checked: backend.config.sortAscending
            text: checked ? "\u2191" : "\u2193"
            Accessible.name: checked ? qsTr("Aufsteigend sortiert") : qsTr("Absteigend sortiert")
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered
            onToggled: view.sortBy(backend.config.sortRole, checked)
        }
    }

    // Keeps the order for every message list and reloads this one in it.
    function sortBy(role, ascending) {
        backend.config.sortRole = role
        backend.config.sortAscending = ascending
        backend.config.save()
        backend.loadMailList()
    }

    Button {
        objectName: view.name + ".pending"
        visible: backend.numPendingMails > 0
        flat: true
        Layout.alignment: Qt.AlignHCenter
        text: backend.numPendingMails === 1 ? qsTr("1 neue Nachricht") : qsTr("%1 neue Nachrichten").arg(backend.numPendingMails)
        Accessible.name: text
        onClicked: backend.loadMailList()
    }

    ListView {
        id: cards
        objectName: view.name + ".list"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 8
        model: backend.model
        section.property: "dateSection"
        section.delegate: Label {
            required property string section
            objectName: view.name + ".section." + section
            text: section
            font.bold: true
            color: Material.accent
            leftPadding: 12
            topPadding: 8
        }
        // The next page once the reader reaches the end.
        onAtYEndChanged: if (atYEnd && count > 0) backend.requestMoreData()

        delegate: MessageCard {
            objectName: view.name + ".card." + index
            width: ListView.view ? ListView.view.width - 24 : 0
            x: 12
            mail: model.object
            list: backend
            onMakeTaskRequested: view.makeTaskRequested(mailGuid)
            onOpenTaskRequested: view.openTaskRequested(guid)
            onOpenProjectRequested: view.openProjectRequested(guid)
        }
    }

    Label {
        objectName: view.name + ".empty"
        visible: cards.count === 0
        text: qsTr("Keine Nachrichten")
        opacity: 0.7
        Layout.alignment: Qt.AlignHCenter
        Layout.margins: 24
    }
}
