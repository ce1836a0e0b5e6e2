import QtQuick 2.15
import OrvoClient 1.0

// Hands the customer editors with unsaved changes to the window's prompt before a logout or
// closing (docs/ui.md, "Unsaved changes"): each with its customer's name, its save() and a
// discard that reloads the stored customer.
QtObject {
    id: prompt

    property OpenCustomersBackend backend: null

    function title(editor) {
        const name = editor.customerItem.name.trim()
        return name.length > 0 ? name : qsTr("Kunde ohne Namen")
    }

    function modifiedEditors() {
        const entries = []
        if (!backend)
            return entries
        const model = backend.model
        for (let row = 0; row < model.count; ++row) {
            const editor = model.get(row)
            if (!editor || !editor.dirtyObject.dirty)
                continue
            entries.push({
                title: title(editor),
                save: function () { return editor.save() },
                discard: function () { editor.refresh() }
            })
        }
        return entries
    }

    Component.onCompleted: appWindow.registerEditorBackend(prompt)
    Component.onDestruction: appWindow.unregisterEditorBackend(prompt)
}
