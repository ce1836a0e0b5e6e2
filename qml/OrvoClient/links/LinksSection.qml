import QtQuick 2.15
// Before the controls: the lists keep the style's own ItemDelegate.
import OrvoClientMaterial 1.0
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "../framework"

// One link type of an object in the links panel: its title, the unsaved mark and another
// user's change, the rows, the backend's messages, and the search that adds a link.
ColumnLayout {
    id: section

    property LinksBackend backend: null
    property string page
    property string title
    property bool writeAccess: false
    // Shows the search that adds a link while writeAccess.
    property bool searchable: true
    // The search field holds text and the panel's search answers for this section.
    property bool searching: false
    property var searchModel: null

    signal searchEdited(string text)

    // Back to what the server holds: the user chose to drop the pending rows, which a reload
    // alone keeps.
    function discardPending() {
        const items = []
        for (let i = 0; i < rows.count; ++i)
            items.push(rows.itemAt(i).item)
        for (const item of items) {
            if (!item)
                continue
            if (item.status === LinkSemantics.StatusAdd)
                section.backend.removeLink(item.guid, false)
            else if (item.status === LinkSemantics.StatusRemove)
                item.status = LinkSemantics.StatusAttached
        }
        section.backend.dirtyObject.clear()
        section.backend.refresh()
    }

    spacing: 4

    Connections {
        target: section.backend
        function onAddLinkFailed(error) { message.text = error }
        function onRemoveLinkFailed(error) { message.text = error }
        function onAddLinkSucceeded() { message.text = "" }
        function onRemoveLinkSucceeded() { message.text = "" }
    }

    Label {
        objectName: section.page + ".title"
        text: section.title
        Accessible.name: text
        font.bold: true
    }

    DirtyNotice {
        Layout.fillWidth: true
        page: section.page
        dirtyObject: section.backend.dirtyObject
        onReloadRequested: section.discardPending()
    }

    Repeater {
        id: rows
        model: section.backend.model

        LinkRow {
            Layout.fillWidth: true
            page: section.page
            backend: section.backend
            item: model.object
            writeAccess: section.writeAccess
        }
    }

    Label {
        objectName: section.page + ".empty"
        visible: section.backend.model.count === 0
        text: qsTr("Keine Verknüpfungen")
        Accessible.name: text
        opacity: 0.7
    }

    Label {
        id: message
        objectName: section.page + ".message"
        visible: text.length > 0
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        Accessible.name: text
        color: TextColors.error(Material.theme)
    }

    Label {
        objectName: section.page + ".saveError"
        visible: section.backend.hasError
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: qsTr("Die Verknüpfungen konnten nicht gespeichert werden.")
        Accessible.name: text
        color: TextColors.error(Material.theme)
    }

    TextField {
        id: search
        objectName: section.page + ".search"
        visible: section.writeAccess && section.searchable
        enabled: section.writeAccess && section.searchable
        Layout.fillWidth: true
        placeholderText: qsTr("Hinzufügen: suchen")
        Accessible.name: qsTr("Verknüpfung hinzufügen")
        selectByMouse: true
        onTextEdited: section.searchEdited(text)
    }

    ListView {
        id: results
        objectName: section.page + ".results"
        visible: section.writeAccess && section.searchable && section.searching
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 240)
        clip: true
        model: visible ? section.searchModel : null

        delegate: ItemDelegate {
            objectName: section.page + ".result." + model.guid
            width: ListView.view.width
            text: model.name
            Accessible.name: text
            onClicked: {
                section.backend.addLink(model.guid)
                search.clear()
                section.searchEdited("")
            }
        }
    }
}
