import QtQuick 2.15
import OrvoClient 1.0

// Hands the invoice or offer editors with unsaved changes to the window's prompt before a logout
// or closing (docs/ui.md, "Unsaved changes"): the open ones of backend and the new one not yet
// created (newEditor). Each comes with its title, a save() whose result succeeds only once the
// server stored it, and a discard() that reloads the stored state or drops the new one.
QtObject {
    id: hook

    property OpenInvoicesBackend backend: null
    property OpenInvoice newEditor: null
    property bool offerStyle: false

    // Called to drop the new editor with its changes.
    signal newEditorDiscarded()

    function title(editor) {
        const item = editor.invoiceItem
        if (item.number.length > 0)
            return item.number
        if (item.name.length > 0)
            return item.name
        return offerStyle ? qsTr("Neues Angebot") : qsTr("Neue Rechnung")
    }

    // The editor's save as an AsyncResult: success on saved or created, failure with the
    // editor's German notice on saveFailed.
    function save(editor) {
        const result = orvoAsync.makeAsyncResult()
        let settled = false
        const settle = function (notice) {
            if (settled)
                return
            settled = true
            editor.saved.disconnect(succeed)
            editor.created.disconnect(succeed)
            editor.saveFailed.disconnect(fail)
            if (notice === undefined)
                result.setSuccess()
            else
                result.jsonError = notice
            result.setFinished()
        }
        const succeed = function () { settle() }
        const fail = function (notice) { settle(notice) }
        editor.saved.connect(succeed)
        editor.created.connect(succeed)
        editor.saveFailed.connect(fail)
        editor.save()
        return result
    }

    function entry(editor, discard) {
        return {
            title: title(editor),
            save: function () { return hook.save(editor) },
            discard: discard
        }
    }

    function modifiedEditors() {
        const entries = []
        if (backend) {
            const model = backend.model
            for (let row = 0; row < model.count; ++row) {
                const editor = model.get(row)
                if (editor && editor.dirtyObject.dirty)
                    entries.push(entry(editor, function () { editor.refresh() }))
            }
        }
        if (newEditor && newEditor.dirtyObject.dirty)
            entries.push(entry(newEditor, function () { hook.newEditorDiscarded() }))
        return entries
    }
}
