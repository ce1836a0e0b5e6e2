import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The open invoice or offer editors as tabs, the shown one selected and each changed one marked;
// a new editor not yet created has a tab of its own in front. Choosing a tab asks for that
// editor (editorChosen with its guid, or newEditorChosen).
//
// Controls: "<prefix>.tab.<row>" with ".unsaved", "<prefix>.tab.new" with ".unsaved".
TabBar {
    id: tabs

    property string prefix: "invoices"
    property bool offerStyle: false
    property OpenInvoicesBackend openInvoices: null
    property OpenInvoice newEditor: null
    property OpenInvoice shownEditor: null

    signal editorChosen(string guid)
    signal newEditorChosen()

    function title(editor) {
        if (!editor)
            return ""
        const item = editor.invoiceItem
        if (item.number.length > 0)
            return item.number
        if (item.name.length > 0)
            return item.name
        return offerStyle ? qsTr("Neues Angebot") : qsTr("Neue Rechnung")
    }

    function shownIndex() {
        if (!shownEditor)
            return -1
        if (shownEditor === newEditor)
            return 0
        for (let i = 0; i < repeater.count; ++i) {
            if (repeater.itemAt(i) && repeater.itemAt(i).editor === shownEditor)
                return i + 1
        }
        return -1
    }

    objectName: prefix + ".tabs"
    Accessible.name: offerStyle ? qsTr("Geöffnete Angebote") : qsTr("Geöffnete Rechnungen")
    visible: repeater.count > 0 || newEditor !== null
    currentIndex: shownIndex()

    InvoiceEditorTab {
        editor: tabs.newEditor
        visible: tabs.newEditor !== null
        width: visible ? implicitWidth : 0
        name: tabs.prefix + ".tab.new"
        title: tabs.title(tabs.newEditor)
        onClicked: tabs.newEditorChosen()
    }

    Repeater {
        id: repeater
        model: tabs.openInvoices ? tabs.openInvoices.model : null
        // The bar's list takes in a new tab only when it next lays out. The shown index moves to
        // an opened editor's tab at once, and the list, taking in the tab in the middle of taking
        // that index while none was current, made its first tab current on the way; the bar and
        // its list then set each other's index back and forth. The list takes in each tab as it
        // comes.
        onItemAdded: {
            if (tabs.contentItem && tabs.contentItem.forceLayout)
                tabs.contentItem.forceLayout()
        }

        InvoiceEditorTab {
            required property int index
            required property var object
            editor: object
            name: tabs.prefix + ".tab." + index
            title: tabs.title(object)
            onClicked: tabs.editorChosen(object.guid)
        }
    }
}
