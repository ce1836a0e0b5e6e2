import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework"
import "../messages"

// The page of one invoice or offer (an OpenInvoice): "Speichern", "Verwerfen" and the PDF action
// in a bar that stays while the page scrolls, then the status timeline above the parts, each part
// a tab: the overview with the lines and sums, the messages about the document, and its PDF
// files. A refused save keeps every typed value and shows the server's reason. A read-only page
// only shows.
//
// Controls: "invoice.save", "invoice.discard", "invoice.error", "invoice.invoiceFromOffer", "invoice.pdf…", "invoice.status…",
// the tabs "invoice.tab.<part>", the overview's fields "invoice.<field>", the lines
// "invoice.line.<row>.…", the messages "invoice.messages.…" and the files "invoice.files.…".
Page {
    id: invoicePage

    // The OpenInvoice shown; null shows nothing.
    property var invoice: null
    property bool readOnly: false
    readonly property bool editable: !readOnly && invoice !== null
    readonly property bool offer: invoice !== null && invoice.invoiceOfferStyle
    // The German text of the last failed save; empty otherwise.
    readonly property alias errorText: error.text

    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)
    // "Rechnung aus Angebot erstellen": a new invoice filled from this offer.
    signal invoiceFromSourceRequested(string guid, bool offer)

    objectName: "invoice.page"

    function save() {
        error.text = ""
        invoicePage.invoice.save()
    }

    // A stored document is read again; a new one starts empty again.
    function discard() {
        error.text = ""
        if (invoicePage.invoice.guid !== "") {
            invoicePage.invoice.refresh()
        } else {
            invoicePage.invoice.clear()
            invoicePage.invoice.dirtyObject.clear()
        }
    }

    onInvoiceChanged: error.text = ""

    Connections {
        target: invoicePage.invoice
        function onSaveFailed(notice) { error.text = notice }
        function onSaved() { error.text = "" }
        function onCreated() { error.text = "" }
    }

    // The actions stay in reach however far the page is scrolled.
    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 8

            ToolButton {
                objectName: "invoice.save"
                text: qsTr("Speichern")
                Accessible.name: text
                enabled: invoicePage.editable && invoicePage.invoice.dirtyObject.dirty && !invoicePage.invoice.busyObject.isBusy
                onClicked: invoicePage.save()
            }
            ToolButton {
                objectName: "invoice.discard"
                text: qsTr("Verwerfen")
                Accessible.name: text
                enabled: invoicePage.editable && invoicePage.invoice.dirtyObject.dirty
                onClicked: invoicePage.discard()
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "invoice.invoiceFromOffer"
                text: qsTr("Rechnung aus Angebot erstellen")
                Accessible.name: text
                visible: invoicePage.offer && invoicePage.invoice.guid !== "" && orvoSession.accessWriteInvoice
                onClicked: invoicePage.invoiceFromSourceRequested(invoicePage.invoice.guid, false)
            }
            InvoicePdfAction {
                invoice: invoicePage.invoice
            }
        }
    }

    Flickable {
        id: scroll
        objectName: "invoice.scroll"
        anchors.fill: parent
        contentHeight: content.height + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: 12
            y: 12
            width: scroll.width - 24
            spacing: 8

            DirtyNotice {
                Layout.fillWidth: true
                keepsRoom: true
                page: "invoice"
                dirtyObject: invoicePage.invoice ? invoicePage.invoice.dirtyObject : null
                onReloadRequested: invoicePage.discard()
            }

            Label {
                id: error
                objectName: "invoice.error"
                Accessible.name: text
                visible: text.length > 0
                color: TextColors.error(Material.theme)
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            InvoiceStatusTimeline {
                invoice: invoicePage.invoice
                readOnly: invoicePage.readOnly
                Layout.fillWidth: true
                onOpenProjectRequested: invoicePage.openProjectRequested(guid)
            }

            TabBar {
                id: parts
                objectName: "invoice.tabs"
                Accessible.name: invoicePage.offer ? qsTr("Bereiche des Angebots") : qsTr("Bereiche der Rechnung")
                Layout.fillWidth: true

                TabButton {
                    objectName: "invoice.tab.overview"
                    text: qsTr("Übersicht")
                    Accessible.name: text
                    width: implicitWidth
                }
                TabButton {
                    objectName: "invoice.tab.messages"
                    text: qsTr("Nachrichten")
                    Accessible.name: text
                    width: implicitWidth
                }
                TabButton {
                    objectName: "invoice.tab.files"
                    text: qsTr("Dateien")
                    Accessible.name: text
                    width: implicitWidth
                }
            }

            StackLayout {
                currentIndex: parts.currentIndex
                Layout.fillWidth: true
                // As high as the part shown, so that a short part does not scroll through blank space.
                Layout.preferredHeight: children[currentIndex] ? children[currentIndex].implicitHeight : 0

                InvoicePageOverview {
                    invoice: invoicePage.invoice
                    readOnly: invoicePage.readOnly
                    onOpenTaskRequested: invoicePage.openTaskRequested(guid)
                    onOpenProjectRequested: invoicePage.openProjectRequested(guid)
                }

                Item {
                    implicitHeight: messages.implicitHeight

                    RelatedMessages {
                        id: messages
                        width: parent.width
                        page: "invoice.messages"
                        mails: invoicePage.invoice ? invoicePage.invoice.relatedMails : null
                        onOpenTaskRequested: invoicePage.openTaskRequested(guid)
                        onOpenProjectRequested: invoicePage.openProjectRequested(guid)
                    }
                }

                InvoicePageFiles {
                    invoice: invoicePage.invoice
                    readOnly: invoicePage.readOnly
                }
            }
        }
    }
}
