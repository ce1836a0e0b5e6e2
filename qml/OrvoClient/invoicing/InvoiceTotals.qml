import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The sums of the lines as the user types: net, the discount, one row per tax, gross; all
// amounts in German ("1.234,50 €"). The discount is set in its own dialog.
ColumnLayout {
    id: totals

    property var invoice: null
    property bool readOnly: false
    readonly property var record: invoice ? invoice.invoiceItem : null
    readonly property string currency: orvoLocaleSemantics.currencySymbol()

    function money(text) { return text + "\u00a0" + totals.currency }

    spacing: 4

    RowLayout {
        InvoiceSumRow {
            name: "invoice.sumExcl"
            label: qsTr("Summe (exkl.)")
            value: totals.invoice ? totals.money(totals.invoice.sumTotalExclText) : ""
        }
        ToolButton {
            objectName: "invoice.discount"
            Accessible.name: qsTr("Rabatt definieren")
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered
            icon.source: "qrc:/OrvoClientMaterial/icons/community/cash.svg"
            enabled: !totals.readOnly && totals.record !== null
            onClicked: discountDialog.edit()
        }
    }
    InvoiceSumRow {
        name: "invoice.sumDiscount"
        label: totals.invoice ? qsTr("Rabatt (") + totals.invoice.sumDiscountLabel + qsTr(" %)") : ""
        value: totals.invoice ? totals.money("-" + totals.invoice.sumDiscountValue) : ""
        visible: totals.record !== null && totals.record.discount > 0
    }
    Repeater {
        model: totals.invoice ? totals.invoice.partialTaxSums : []
        delegate: InvoiceSumRow {
            required property var modelData
            required property int index
            name: "invoice.tax." + index
            label: modelData.name
            value: modelData.value
        }
    }
    Rectangle {
        implicitHeight: 1
        color: "gray"
        opacity: 0.5
        Layout.fillWidth: true
    }
    InvoiceSumRow {
        name: "invoice.sumIncl"
        label: qsTr("Summe (inkl.)")
        value: totals.invoice ? totals.money(totals.invoice.sumTotalInclText) : ""
        strong: true
    }

    InvoiceDiscountDialog {
        id: discountDialog
        record: totals.record
    }
}
