import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The invoices or the offers of the invoice area: the finder on the left, beside it the open
// editors as tabs (a changed one marked) over the shown editor's InvoicePage. The editors live
// here for the session, so that their unsaved changes outlast a switch of area or style, and the
// window asks about them before a logout. A new invoice is edited without a guid until the
// server has created it; then it is opened by its guid like any other.
//
// Controls ("<prefix>" is "invoices" or "offers"): the finder (InvoiceFinder), the tabs
// "<prefix>.tab.<row>" with the mark "<prefix>.tab.<row>.unsaved", the new editor's tab
// "<prefix>.tab.new", and the shown editor's page (InvoicePage, "invoice.page").
Item {
    id: area

    property bool offerStyle: false
    readonly property string prefix: offerStyle ? "offers" : "invoices"
    readonly property alias listBackend: listBackend
    readonly property alias openInvoices: openInvoices
    // The editor on screen: the backend's current one, or the new one while the user works on it.
    property OpenInvoice newEditor: null
    property bool newEditorShown: false
    readonly property OpenInvoice shownEditor: newEditorShown && newEditor ? newEditor : openInvoices.currentInvoice
    // Guids of the open editors, for the finder's marks.
    property var openGuids: []

    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)
    // A new document filled from the source of guid, an invoice when offer is false.
    signal invoiceFromSourceRequested(string guid, bool offer)

    objectName: prefix + ".area"

    function openInvoice(guid) {
        newEditorShown = false
        openInvoices.openInvoice(guid)
    }

    function newInvoice() {
        if (!newEditor)
            newEditor = newEditorComponent.createObject(area)
        newEditorShown = true
    }

    // A new document filled from the task, project or offer of guid: the source dialog first.
    function newFromSource(guid) {
        sourceDialog.ask(guid)
    }

    // A filled draft of the source dialog becomes the new editor; one the user had begun goes.
    function showDraft(editor) {
        dropNewEditor()
        newEditor = editor
        newEditorShown = true
    }

    function dropNewEditor() {
        if (!newEditor)
            return
        const editor = newEditor
        newEditor = null
        newEditorShown = false
        editor.destroy()
    }

    function refreshOpenGuids() {
        const guids = []
        const model = openInvoices.model
        for (let row = 0; row < model.count; ++row) {
            const editor = model.get(row)
            if (editor && editor.guid.length > 0)
                guids.push(editor.guid)
        }
        openGuids = guids
    }

    InvoiceListBackend {
        id: listBackend
        invoiceOfferStyle: area.offerStyle
    }

    OpenInvoicesBackend {
        id: openInvoices
        objectName: area.prefix + ".openInvoices"
        invoiceOfferStyle: area.offerStyle
    }

    Connections {
        target: openInvoices.model
        function onCountChanged() { area.refreshOpenGuids() }
    }
    Connections {
        target: openInvoices
        function onInvoiceOpened(guid) { area.refreshOpenGuids() }
        function onInvoiceClosed(guid) { area.refreshOpenGuids() }
    }

    // A new invoice, created on the server once saved; then opened by its guid.
    Component {
        id: newEditorComponent
        OpenInvoice {
            id: editor
            invoiceOfferStyle: area.offerStyle
            onCreated: area.adoptCreated(editor)
            // The style first, so that the editor's record takes it.
            Component.onCompleted: session = orvoSession
        }
    }

    InvoiceSourceDialog {
        id: sourceDialog
        offerStyle: area.offerStyle
        makeDraft: function () { return newEditorComponent.createObject(area) }
        onPreviewReady: function (editor) { area.showDraft(editor) }
    }

    // The backend ignores an opening while it is busy; the created editor waits for it.
    property string pendingGuid: ""
    function adoptCreated(editor) {
        pendingGuid = editor.guid
        tryOpenPending()
    }
    function tryOpenPending() {
        if (pendingGuid.length === 0 || openInvoices.busyObject.isBusy)
            return
        openInvoices.openInvoice(pendingGuid)
    }
    Connections {
        target: openInvoices.busyObject
        function onIsBusyChanged() { Qt.callLater(area.tryOpenPending) }
    }
    Connections {
        target: openInvoices
        function onInvoiceOpened(guid) {
            if (guid.length === 0 || guid !== area.pendingGuid)
                return
            area.pendingGuid = ""
            area.dropNewEditor()
        }
    }

    UnsavedInvoices {
        id: unsavedHook
        backend: openInvoices
        newEditor: area.newEditor
        offerStyle: area.offerStyle
        onNewEditorDiscarded: area.dropNewEditor()
    }

    // The document names first; the session last, which loads the options and then the list.
    Component.onCompleted: {
        listBackend.config.filename = offerStyle ? "OfferFinderConfig" : "InvoiceFinderConfig"
        listBackend.session = orvoSession
        openInvoices.session = orvoSession
        listBackend.load()
        appWindow.registerEditorBackend(unsavedHook)
    }
    Component.onDestruction: appWindow.unregisterEditorBackend(unsavedHook)

    RowLayout {
        anchors.fill: parent
        spacing: 0

        InvoiceFinder {
            backend: listBackend
            offerStyle: area.offerStyle
            openGuids: area.openGuids
            Layout.preferredWidth: 380
            Layout.fillHeight: true
            onOpenRequested: area.openInvoice(guid)
            onNewRequested: area.newInvoice()
        }

        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true
            Layout.fillHeight: true

            InvoiceEditorTabs {
                id: tabs
                Layout.fillWidth: true
                prefix: area.prefix
                offerStyle: area.offerStyle
                openInvoices: openInvoices
                newEditor: area.newEditor
                shownEditor: area.shownEditor
                onEditorChosen: area.openInvoice(guid)
                onNewEditorChosen: area.newEditorShown = true
            }

            // Made only while an editor is shown: a page without one would only stand in the way
            // of the shown one's controls.
            Loader {
                id: pageLoader
                active: area.shownEditor !== null
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                source: "InvoicePage.qml"
            }
            Binding {
                target: pageLoader.item
                property: "invoice"
                value: area.shownEditor
                when: pageLoader.item !== null
            }
            Binding {
                target: pageLoader.item
                property: "readOnly"
                value: !orvoSession.accessWriteInvoice
                when: pageLoader.item !== null
            }
            Connections {
                target: pageLoader.item
                function onOpenTaskRequested(guid) { area.openTaskRequested(guid) }
                function onOpenProjectRequested(guid) { area.openProjectRequested(guid) }
                function onInvoiceFromSourceRequested(guid, offer) { area.invoiceFromSourceRequested(guid, offer) }
            }
        }
    }
}
