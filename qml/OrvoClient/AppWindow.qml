import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "files"
import "login"
import "shell"
import "update"
import "files"

// The program's one window: the login page until the session is logged in, then the shell.
// Closing it first asks the open editors for unsaved changes (see the shell).
ApplicationWindow {
    id: appWindow
    objectName: "appWindow"
    // Names the user once logged in (scripts/screenshots waits for it).
    title: orvoSession.state === OrvoSession.LoggedIn ? "Veltrane – " + orvoSession.loggedInUserName : "Veltrane"
    // The navigation beside a page's editor and the top bar with a running time effort need
    // this much: narrower, the controls at the right would lie beyond the window.
    minimumWidth: 800
    minimumHeight: 480
    // Never below the minimum, which a desktop without a window manager would not enforce.
    width: Math.max(minimumWidth, orvoSettings.mainWndWidth > 0 ? orvoSettings.mainWndWidth : 1024)
    height: Math.max(minimumHeight, orvoSettings.mainWndHeight > 0 ? orvoSettings.mainWndHeight : 720)

    Material.theme: orvoSettings.colorScheme === OrvoSettings.Light ? Material.Light : Material.Dark
    // The first business's colour tints the window; without one (or without its colour) teal, in
    // the light scheme a shade dark enough for text in the accent colour on white (4.5:1; the
    // style's own shade gave 3.7:1). A highlighted button picks its text colour for the accent
    // (OrvoClientMaterial's Button).
    Material.accent: orvoPalette.brandingTint.a > 0 ? orvoPalette.brandingTint
                     : orvoSettings.colorScheme === OrvoSettings.Light ? Material.color(Material.Teal, Material.Shade700)
                     : Material.Teal

    // The shell stays from the login until the session ends: also while a lost connection is
    // being restored and while logging out (the user's guid lasts that long; a new login
    // starts without it). It comes once the login is announced: the backends load and clear
    // themselves then, so a page made before would lose what the user opened on it meanwhile.
    readonly property bool loggedIn: orvoSession.state !== OrvoSession.NotConnected
                                     && orvoSession.loggedInUserGuid !== "" && orvoSession.loginAnnounced
    // Editor backends that hold changes not yet saved (docs/ui.md, "Unsaved changes").
    property var editorBackends: []
    // Set once the user agreed to close, so the second close() goes through.
    property bool closeConfirmed: false

    function registerEditorBackend(backend) {
        if (editorBackends.indexOf(backend) < 0)
            editorBackends = editorBackends.concat([backend])
    }
    function unregisterEditorBackend(backend) {
        editorBackends = editorBackends.filter(function (b) { return b !== backend })
    }
    function modifiedEditors() {
        var editors = []
        for (var i = 0; i < editorBackends.length; ++i) {
            var list = editorBackends[i].modifiedEditors()
            for (var j = 0; j < list.length; ++j)
                editors.push(list[j])
        }
        return editors
    }
    // Runs proceed() at once when nothing is modified, else after the user chose in the dialog.
    function whenChangesSettled(proceed) {
        var editors = modifiedEditors()
        if (editors.length === 0) {
            proceed()
            return
        }
        unsavedDialog.ask(editors, proceed)
    }
    function logout() {
        whenChangesSettled(function () { orvoSession.state = OrvoSession.Logout })
    }

    onClosing: {
        if (closeConfirmed || modifiedEditors().length === 0)
            return
        close.accepted = false
        unsavedDialog.ask(modifiedEditors(), function () {
            closeConfirmed = true
            appWindow.close()
        })
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: appWindow.loggedIn ? shellComponent : loginComponent
    }

    Component {
        id: loginComponent
        LoginPage {}
    }

    Component {
        id: shellComponent
        Shell {
            onLogoutRequested: appWindow.logout()
        }
    }

    UnsavedChangesDialog {
        id: unsavedDialog
    }

    FocusRing {
        target: appWindow.activeFocusItem
    }

    UpdateNotice {}

    // The working copies' questions, answered wherever the user is.
    SyncQuestions {}
    // The businesses of the account, for the tint: asked for once, read at every login.
    BusinessListBackend {
        id: tintBusinesses
        session: orvoSession
        Component.onCompleted: load()
    }
    // The first row, also after a reload that reorders the rows without changing their number.
    Connections {
        target: tintBusinesses.model
        function onCountChanged() { tintBusiness.follow() }
        function onAfterSync() { tintBusiness.follow() }
    }
    onLoggedInChanged: tintBusiness.follow()
    BusinessListItem {
        id: tintBusiness
        session: orvoSession

        function follow() {
            const first = tintBusinesses.model.count > 0 ? tintBusinesses.model.get(0) : null
            guid = appWindow.loggedIn && first ? first.guid : ""
        }
    }
    // A business without a colour, and none at all, leave the window untinted.
    Binding {
        target: orvoPalette
        property: "brandingTint"
        value: tintBusiness.guid.length > 0 && tintBusiness.color.a > 0 ? tintBusiness.color : "transparent"
    }
    CannotUploadDialog {}
}
