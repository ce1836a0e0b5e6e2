import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// A new invoice or offer filled from a task, a project or an offer: the user picks the business,
// the customer, the taxes for the new lines, the rate and the billing interval; "Voransicht"
// builds the lines into a draft editor and hands it on (previewReady), where it stays unsaved
// until the user saves it. The rate and the interval start from the customer's, the taxes from
// the business's; the interval is typed in minutes like on the customer's page.
//
// Controls: "invoiceSource.business…", "invoiceSource.customer…",
// "invoiceSource.taxes.<row>…",
// "invoiceSource.newTax", "invoiceSource.rate", "invoiceSource.interval",
// "invoiceSource.preview", "invoiceSource.cancel".
OrvoDialog {
    id: dialog

    // Makes a draft editor of the style; the caller owns it until previewReady or cancel.
    property var makeDraft: null
    property bool offerStyle: false
    property string sourceGuid: ""
    property var draft: null

    // The draft, filling itself from the source.
    signal previewReady(var editor)

    function ask(guid) {
        dropDraft()
        sourceGuid = guid
        draft = makeDraft()
        rate.text = ""
        interval.text = ""
        loadTaxes()
        open()
    }

    function dropDraft() {
        if (draft)
            draft.destroy()
        draft = null
    }

    function loadTaxes() {
        taxList.backend.fromJson(draft ? draft.businessItem.taxes : [])
    }

    function typedRate() {
        const value = Number.fromLocaleString(Qt.locale("de_DE"), rate.text.trim())
        return isNaN(value) ? 0 : value
    }

    function preview() {
        const editor = draft
        draft = null
        editor.tempRate = typedRate()
        const minutes = parseInt(interval.text.trim(), 10)
        editor.tempInterval = isNaN(minutes) ? 0 : minutes * 60
        editor.tempTaxes = taxList.backend.toJson()
        editor.buildFromSource(sourceGuid)
        close()
        previewReady(editor)
    }

    objectName: "invoiceSource"
    title: offerStyle ? qsTr("Neues Angebot von Unternehmen") : qsTr("Neue Rechnung von Unternehmen")
    width: 560
    closePolicy: Popup.CloseOnEscape
    // A draft not handed on goes with the dialog.
    onClosed: dropDraft()

    Connections {
        target: dialog.draft ? dialog.draft.businessItem : null
        function onGuidChanged() { Qt.callLater(dialog.loadTaxes) }
        function onChanged() { Qt.callLater(dialog.loadTaxes) }
    }
    Connections {
        target: dialog.draft ? dialog.draft.customerItem : null
        function onChanged() {
            const customer = dialog.draft.customerItem
            rate.text = customer.rateText
            interval.text = String(customer.billingIntervalMinutes)
        }
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 8

        InvoiceBusinessPicker {
            name: "invoiceSource.business"
            invoice: dialog.draft
            Layout.fillWidth: true
        }
        InvoiceCustomerPicker {
            name: "invoiceSource.customer"
            invoice: dialog.draft
            Layout.fillWidth: true
        }

        Label {
            text: qsTr("Steuern")
            font.bold: true
        }
        TaxList {
            id: taxList
            name: "invoiceSource.taxes"
            showCheckbox: true
            readonlyTaxes: dialog.draft ? dialog.draft.businessItem.taxes : []
            Layout.fillWidth: true
        }
        Button {
            objectName: "invoiceSource.newTax"
            text: qsTr("Neue Steuer")
            Accessible.name: text
            flat: true
            onClicked: taxList.backend.newTax()
        }

        RowLayout {
            spacing: 12
            Layout.fillWidth: true

            OrvoTextField {
                id: rate
                objectName: "invoiceSource.rate"
                label: qsTr("Stundensatz")
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                Layout.fillWidth: true
            }
            OrvoTextField {
                id: interval
                objectName: "invoiceSource.interval"
                label: qsTr("Abrechnungsintervall (Minuten)")
                inputMethodHints: Qt.ImhDigitsOnly
                Layout.fillWidth: true
            }
        }
    }

    footer: DialogButtons {
        Button {
            objectName: "invoiceSource.cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: "invoiceSource.preview"
            text: qsTr("Voransicht")
            Accessible.name: text
            highlighted: true
            enabled: dialog.draft !== null
            onClicked: dialog.preview()
        }
    }
}
