import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../business"

// The overview of an invoice or offer: who issues it to whom, its name, reference and number
// template, its dates, the payment terms (and for an offer its validity and confirmation texts),
// then the lines, the sums and, for an invoice, the efforts it covers without billing them. Every
// field writes the editor's private record at once; nothing is sent before "Speichern".
ColumnLayout {
    id: overview

    property var invoice: null
    property bool readOnly: false
    readonly property var record: invoice ? invoice.invoiceItem : null
    readonly property bool offer: invoice !== null && invoice.invoiceOfferStyle

    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)

    spacing: 8

    // Two columns where the page is wide; beside the finder at the window's default size one,
    // where the pickers and the dates show whole.
    GridLayout {
        columns: width >= 720 ? 2 : 1
        columnSpacing: 16
        rowSpacing: 4
        Layout.fillWidth: true

        InvoiceBusinessPicker {
            invoice: overview.invoice
            enabled: !overview.readOnly
            Layout.fillWidth: true
        }
        InvoiceCustomerPicker {
            invoice: overview.invoice
            enabled: !overview.readOnly
            Layout.fillWidth: true
        }
        RecordField {
            page: "invoice"
            key: "name"
            label: qsTr("Name")
            record: overview.record
            readOnly: overview.readOnly
        }
        RecordField {
            page: "invoice"
            key: "reference"
            label: qsTr("Referenz")
            record: overview.record
            readOnly: overview.readOnly
        }
        InvoiceNumberTemplateField {
            invoice: overview.invoice
            readOnly: overview.readOnly
            Layout.fillWidth: true
        }
        Label {
            objectName: "invoice.number"
            text: overview.record && overview.record.number !== ""
                  ? qsTr("Nummer: %1").arg(overview.record.number) : ""
            Accessible.name: text
            Layout.fillWidth: true
        }
        InvoiceDateField {
            objectName: "invoice.issueDate"
            label: qsTr("Ausgestellt am")
            invoice: overview.invoice
            key: "issueDate"
            enabled: !overview.readOnly
            Layout.fillWidth: true
            onEdited: function (before, after) { dueQuestion.ask(after) }
        }
        InvoiceDateField {
            objectName: "invoice.dueDate"
            label: qsTr("Zahlungsziel")
            invoice: overview.invoice
            key: "dueDate"
            visible: !overview.offer
            enabled: !overview.readOnly
            Layout.fillWidth: true
        }
        InvoiceDateField {
            objectName: "invoice.startDate"
            label: qsTr("Leistungsbeginn")
            invoice: overview.invoice
            key: "startDate"
            visible: !overview.offer
            enabled: !overview.readOnly
            Layout.fillWidth: true
        }
        InvoiceDateField {
            objectName: "invoice.finishDate"
            label: qsTr("Leistungsende")
            invoice: overview.invoice
            key: "finishDate"
            visible: !overview.offer
            enabled: !overview.readOnly
            Layout.fillWidth: true
        }
    }

    InvoiceTextArea {
        objectName: "invoice.paymentTerms"
        label: qsTr("Zahlungsbedingungen")
        record: overview.record
        key: "paymentTerms"
        readOnly: overview.readOnly
    }
    InvoiceTextArea {
        objectName: "invoice.offerValidity"
        label: qsTr("Gültigkeit des Angebots")
        record: overview.record
        key: "offerValidity"
        readOnly: overview.readOnly
        visible: overview.offer
    }
    InvoiceTextArea {
        objectName: "invoice.offerConfirmation"
        label: qsTr("Auftragsbestätigung")
        record: overview.record
        key: "offerConfirmation"
        readOnly: overview.readOnly
        visible: overview.offer
    }

    InvoiceLines {
        invoice: overview.invoice
        readOnly: overview.readOnly
        Layout.fillWidth: true
        onOpenTaskRequested: overview.openTaskRequested(guid)
        onOpenProjectRequested: overview.openProjectRequested(guid)
    }

    InvoiceTotals {
        invoice: overview.invoice
        readOnly: overview.readOnly
        Layout.alignment: Qt.AlignRight
    }

    InvoiceIncognitoList {
        invoice: overview.invoice
        readOnly: overview.readOnly
        visible: !overview.offer && (!overview.readOnly || count > 0)
        Layout.fillWidth: true
        onOpenTaskRequested: overview.openTaskRequested(guid)
        onOpenProjectRequested: overview.openProjectRequested(guid)
    }

    InvoiceDueDateQuestion {
        id: dueQuestion
        invoice: overview.invoice
    }
}
