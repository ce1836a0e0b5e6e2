import QtQuick 2.15
import OrvoClient 1.0

// The window's unsaved-changes hook for the user editors: the dirty ones of backend, each with
// its title, save() and discard(), as the logout prompt lists them.
QtObject {
    property OpenUsersBackend backend: null

    // The user's full name, else the login name, else "Neuer Benutzer".
    function titleOf(personals) {
        const fullName = (personals.firstname + " " + personals.lastname).trim()
        if (fullName.length > 0)
            return fullName
        return personals.username.length > 0 ? personals.username : qsTr("Neuer Benutzer")
    }

    function modifiedEditors() {
        const editors = []
        if (!backend)
            return editors
        for (let i = 0; i < backend.model.count; ++i) {
            const editor = backend.model.get(i)
            if (!editor.dirtyObject.dirty)
                continue
            editors.push({
                title: titleOf(editor.personals),
                save: function () { return editor.save() },
                discard: function () { editor.refresh() }
            })
        }
        return editors
    }
}
