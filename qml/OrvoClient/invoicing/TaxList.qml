import QtQuick 2.15
import OrvoClient 1.0

// An editable list of taxes over its own backend, one TaxDelegate per tax. Taxes whose key is
// among readonlyTaxes (a tax array, such as a business's taxes) can only be ticked or unticked.
//
// Controls: "<name>.<row>.active", "<name>.<row>.percent", "<name>.<row>.name", "<name>.<row>.remove".
Column {
    id: list

    property bool showCheckbox: false
    property var readonlyTaxes: []
    // Prefix of the rows' objectNames.
    property string name: "taxList"
    readonly property TaxListBackend backend: TaxListBackend {}

    // The row item of index; null outside the list.
    function itemAt(index) {
        return rows.itemAt(index)
    }

    spacing: 8

    Repeater {
        id: rows
        model: list.backend.model

        // The row's tax through the context's model rather than a required property: a tax
        // released with its row would otherwise count as a write to that property.
        TaxDelegate {
            tax: model.object
            name: list.name + "." + index
            showCheckbox: list.showCheckbox
            readonly: tax !== null && tax.isReadonly(list.readonlyTaxes)
            onRemoveTax: list.backend.removeTax(tax)
        }
    }
}
