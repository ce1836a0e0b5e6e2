import QtQuick 2.15
import OrvoClient 1.0

// A list of invoice number templates over its own backend: editable, or read-only to pick one
// (clicked gives the row).
//
// Controls: "<name>.<row>.field", "<name>.<row>.remove", "<name>.<row>.pick".
Column {
    id: list

    property bool readonly: false
    // Prefix of the rows' objectNames.
    property string name: "numberTemplateList"
    readonly property NumberTemplateListBackend backend: NumberTemplateListBackend {}

    signal clicked(int index)

    // The row item of index; null outside the list.
    function itemAt(index) {
        return rows.itemAt(index)
    }

    spacing: 8

    Repeater {
        id: rows
        model: list.backend.model

        // The row's template through the context's model rather than a required property: a
        // template released with its row would otherwise count as a write to that property.
        NumberTemplateDelegate {
            numberTemplate: model.object
            name: list.name + "." + index
            readonly: list.readonly
            onRemoveNumberTemplate: list.backend.removeNumberTemplate(numberTemplate)
            onClicked: list.clicked(index)
        }
    }
}
