import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo

// The area "Rechnungen": invoices and offers, one switch apart. Each style has its own finder
// with its own stored search options and its own open editors; the offers are made when first
// shown. Tasks and projects that an invoice names open in their own areas.
//
// Controls: "invoices.style.invoices", "invoices.style.offers", and the areas
// "invoices.area" and "offers.area" (InvoiceArea).
Page {
    id: page

    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)

    objectName: "invoices.page"

    // A new invoice, or with offer a new offer, filled from the task, project or offer of guid;
    // the source dialog asks for its business, customer, taxes, rate and interval first.
    function newFromSource(guid, offer) {
        styles.currentIndex = offer ? 1 : 0
        const area = offer ? offersPart.item : invoicesArea
        if (area)
            area.newFromSource(guid)
    }

    // Shows the invoice, or with offer the offer, of that guid in its editor.
    function openInvoice(guid, offer) {
        styles.currentIndex = offer ? 1 : 0
        const area = offer ? offersPart.item : invoicesArea
        if (area)
            area.openInvoice(guid)
    }

    header: TabBar {
        id: styles
        objectName: "invoices.style"
        Accessible.name: qsTr("Rechnungen oder Angebote")

        TabButton {
            objectName: "invoices.style.invoices"
            text: qsTr("Rechnungen")
            Accessible.name: text
            icon.source: "qrc:/OrvoClientMaterial/icons/" + orvoInvoiceSemantics.invoiceIcon + ".svg"
            width: implicitWidth
        }
        TabButton {
            objectName: "invoices.style.offers"
            text: qsTr("Angebote")
            Accessible.name: text
            icon.source: "qrc:/OrvoClientMaterial/icons/" + orvoInvoiceSemantics.offerIcon + ".svg"
            width: implicitWidth
        }
    }

    Orvo.PageStack {
        anchors.fill: parent
        currentIndex: styles.currentIndex

        InvoiceArea {
            id: invoicesArea
            offerStyle: false
            onOpenTaskRequested: page.openTaskRequested(guid)
            onOpenProjectRequested: page.openProjectRequested(guid)
            onInvoiceFromSourceRequested: page.newFromSource(guid, offer)
        }

        Orvo.PagePart {
            id: offersPart
            InvoiceArea {
                offerStyle: true
                onOpenTaskRequested: page.openTaskRequested(guid)
                onOpenProjectRequested: page.openProjectRequested(guid)
                onInvoiceFromSourceRequested: page.newFromSource(guid, offer)
            }
        }
    }
}
