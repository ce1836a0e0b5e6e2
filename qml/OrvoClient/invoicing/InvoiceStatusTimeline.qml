import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClientMaterial 1.0
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// Where a stored invoice or offer stands: draft, sent, a complication (overdue, in revision, ...)
// and paid (an offer: commissioned). A click on a step stores that status at once, without a
// save; sending needs a customer and a business, and paying asks the day of payment. A newly
// commissioned offer offers to make its project (OfferProjectDialogs).
//
// Controls: "invoice.status.unsent", ".sent", ".complication" with its menu entries
// ".complication.<status value>", ".final", and the refusal "invoice.status.message".
ColumnLayout {
    id: timeline

    property var invoice: null
    property bool readOnly: false
    readonly property var record: invoice ? invoice.invoiceItem : null
    readonly property bool offer: invoice !== null && invoice.invoiceOfferStyle
    readonly property int status: record ? record.status : InvoiceSemantics.None
    readonly property bool editable: !readOnly && invoice !== null && invoice.guid !== ""
                                     && orvoSession.accessWriteInvoice
    readonly property var complications: offer
        ? [InvoiceSemantics.InRevision, InvoiceSemantics.Rejected, InvoiceSemantics.Deprecated]
        : [InvoiceSemantics.Overdue, InvoiceSemantics.InRevision, InvoiceSemantics.Uncollectable,
           InvoiceSemantics.Deprecated]
    readonly property bool complicated: [InvoiceSemantics.Overdue, InvoiceSemantics.Uncollectable,
                                         InvoiceSemantics.InRevision, InvoiceSemantics.Deprecated,
                                         InvoiceSemantics.Rejected].indexOf(status) >= 0
    // The complication shown: the current one, else the last one the document had.
    readonly property int shownComplication: complicated ? status
        : invoice && invoice.lastComplicationStatus !== ""
          ? orvoInvoiceSemantics.statusFromValue(invoice.lastComplicationStatus) : InvoiceSemantics.None
    readonly property int finalStatus: offer ? InvoiceSemantics.Commissioned : InvoiceSemantics.Paid

    function weight(status) {
        return orvoInvoiceSemantics.weightFromStatus(timeline.offer, status)
    }
    function day(status) {
        if (!timeline.invoice)
            return ""
        const entry = timeline.invoice.lastHistoryEntriesByStatus[orvoInvoiceSemantics.valueFromStatus(status)]
        return entry !== undefined ? entry : ""
    }
    function change(status, isoDate) {
        message.text = ""
        timeline.invoice.changeStatusImmediately(status, isoDate === undefined ? "" : isoDate)
    }
    function send() {
        if (timeline.invoice.customerItem.guid === "")
            message.text = qsTr("Der Rechnung fehlt noch ein zugewiesener Kunde.")
        else if (timeline.invoice.businessItem.guid === "")
            message.text = qsTr("Der Rechnung fehlt noch ein zugewiesenes Unternehmen.")
        else
            change(InvoiceSemantics.Sent)
    }

    // "Anzeigen" on the project made from a commissioned offer.
    signal openProjectRequested(string guid)

    spacing: 2
    onInvoiceChanged: message.text = ""

    RowLayout {
        spacing: 4

        InvoiceStatusSegment {
            objectName: "invoice.status.unsent"
            status: InvoiceSemantics.Unsent
            reached: true
            current: timeline.status === InvoiceSemantics.Unsent
            day: timeline.day(status)
            enabled: timeline.editable
            onClicked: timeline.change(InvoiceSemantics.Unsent)
        }
        InvoiceStatusSegment {
            objectName: "invoice.status.sent"
            status: InvoiceSemantics.Sent
            reached: timeline.weight(timeline.status) >= timeline.weight(InvoiceSemantics.Sent)
            current: timeline.status === InvoiceSemantics.Sent
            day: timeline.day(status)
            enabled: timeline.editable
            onClicked: timeline.send()
        }
        InvoiceStatusSegment {
            id: complication
            objectName: "invoice.status.complication"
            status: timeline.shownComplication
            text: status !== InvoiceSemantics.None ? orvoInvoiceSemantics.statusText(status) : qsTr("Komplikation")
            reached: timeline.complicated
            current: timeline.complicated
            day: status !== InvoiceSemantics.None ? timeline.day(status) : ""
            enabled: timeline.editable
            onClicked: complicationMenu.open()

            Menu {
                id: complicationMenu
                objectName: "invoice.status.complication.menu"
                y: complication.height

                Instantiator {
                    model: timeline.complications
                    onObjectAdded: complicationMenu.insertItem(index, object)
                    onObjectRemoved: complicationMenu.removeItem(object)
                    delegate: MenuItem {
                        required property var modelData
                        objectName: "invoice.status.complication." + orvoInvoiceSemantics.valueFromStatus(modelData)
                        text: orvoInvoiceSemantics.statusText(modelData)
                        Accessible.name: text
                        icon.source: "qrc:/OrvoClientMaterial/icons/"
                                     + orvoInvoiceSemantics.iconSourceFromStatus(modelData) + ".svg"
                        onTriggered: timeline.change(modelData)
                    }
                }
            }
        }
        InvoiceStatusSegment {
            objectName: "invoice.status.final"
            status: timeline.finalStatus
            reached: timeline.status === timeline.finalStatus
            current: reached
            day: timeline.day(status)
            enabled: timeline.editable
            onClicked: {
                if (timeline.offer) {
                    const already = timeline.status === InvoiceSemantics.Commissioned
                    timeline.change(InvoiceSemantics.Commissioned)
                    if (!already)
                        offerProject.ask()
                } else
                    payDate.ask()
            }
        }
    }

    Label {
        id: message
        objectName: "invoice.status.message"
        Accessible.name: text
        visible: text !== ""
        color: TextColors.error(Material.theme)
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }

    OfferProjectDialogs {
        id: offerProject
        invoice: timeline.invoice
        onOpenProjectRequested: timeline.openProjectRequested(guid)
    }

    InvoicePayDateDialog {
        id: payDate
        onPaid: function (isoDate) { timeline.change(InvoiceSemantics.Paid, isoDate) }
    }
}
