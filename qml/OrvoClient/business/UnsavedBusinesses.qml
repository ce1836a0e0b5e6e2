import QtQuick 2.15
import OrvoClient 1.0

// The window's unsaved-changes hook for the business editors: the dirty ones of backend, each
// with its title, save() and discard(), as the logout prompt lists them.
QtObject {
    property OpenBusinessesBackend backend: null

    function modifiedEditors() {
        const editors = []
        if (!backend)
            return editors
        for (let i = 0; i < backend.model.count; ++i) {
            const editor = backend.model.get(i)
            if (!editor.dirtyObject.dirty)
                continue
            editors.push({
                title: editor.businessItem.name.length > 0 ? editor.businessItem.name : qsTr("Neues Unternehmen"),
                save: function () { return editor.save() },
                discard: function () { editor.refresh() }
            })
        }
        return editors
    }
}
