import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// Logging in: a stored account, or a new one in Local mode (the names of the local user),
// Network mode (server, user name, password) or Cloud mode (the cloud road: e-mail address,
// password or mailed code, account). The session does the rest; this page only tells the
// outcome.
Page {
    id: page
    objectName: "login.page"

    // Accounts to choose from: the one used last, then the stored list (cloud accounts).
    readonly property var storedAccounts: {
        var list = []
        var current = orvoSettings.currentAccount
        if (current.user)
            list.push(current)
        var stored = orvoSettings.accounts
        for (var i = 0; i < stored.length; ++i) {
            if (!(current.user && stored[i].user === current.user && stored[i].guid === current.guid))
                list.push(stored[i])
        }
        return list
    }
    // The stored account chosen in the list; empty while a new account is typed.
    property var chosenAccount: orvoSettings.currentAccount.user ? orvoSettings.currentAccount : ({})
    readonly property bool newAccount: Object.keys(chosenAccount).length === 0
    readonly property bool networkAvailable: applicationInfo.isNetworkModeEnabled
    // Local (2), Network (1) or Cloud (0) for a new account.
    property int mode: networkAvailable && orvoSettings.connectionMode.mode === ConnectionMode.Network
                       ? ConnectionMode.Network : ConnectionMode.Local
    // What arrived from the session during the current attempt.
    property string failure: ""
    property bool waiting: false
    // Moves on whenever a password becomes known or is forgotten, so that passwordNeeded asks
    // the settings again.
    property int passwordsRevision: 0
    // The chosen stored account logs in with a password that is not known this run: the secret
    // store kept none, or the server refused the one it had.
    readonly property bool passwordNeeded: !newAccount && passwordsRevision >= 0 && usesPassword(chosenAccount)
                                           && !orvoSettings.hasPassword(chosenAccount)

    readonly property bool networkChosen: newAccount ? mode === ConnectionMode.Network
                                                    : chosenAccount.mode === "network"
    readonly property bool cloudRoad: newAccount && mode === ConnectionMode.Cloud

    function modeName(account) {
        if (account.demo === true)
            return qsTr("Demo")
        return account.mode === "network" ? qsTr("Netzwerk") : account.mode === "cloud" ? qsTr("Cloud") : qsTr("Lokal")
    }
    function accountLabel(account) {
        var name = account.user || ((account.firstname || "") + " " + (account.lastname || "")).trim()
        if (account.mode === "cloud" && account.demo !== true)
            return name + " @ " + account.account
        return account.mode === "network" ? name + " @ " + account.url : name
    }
    function usesPassword(account) {
        return account.mode === "network" || (account.mode === "cloud" && account.demo !== true)
    }
    function connectionModeOf(account) {
        return account.mode === "network" ? ConnectionMode.Network
             : account.mode === "cloud" ? ConnectionMode.Cloud : ConnectionMode.Local
    }

    // "host" or "host:port" with port 1 to 65535; gives {host, port} or null.
    function parseServer(text) {
        var match = /^([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\])(?::([0-9]{1,5}))?$/.exec(text.trim())
        if (!match)
            return null
        var port = match[2] === undefined ? 1337 : parseInt(match[2], 10)
        if (port < 1 || port > 65535)
            return null
        return { host: match[1], port: port }
    }

    function validate() {
        var ok = true
        firstName.message = lastName.message = server.message = userName.message = password.message = ""
        if (!newAccount) {
            // A network account may have no password (a fresh server's administrator); a cloud
            // account always has one.
            if (passwordNeeded && chosenAccount.mode === "cloud" && password.text.length === 0) {
                password.message = qsTr("Bitte gib dein Passwort ein.")
                ok = false
            }
            return ok
        }
        if (mode === ConnectionMode.Local) {
            if (firstName.text.trim().length === 0 && lastName.text.trim().length === 0) {
                firstName.message = qsTr("Bitte gib deinen Vornamen oder Nachnamen ein.")
                ok = false
            }
            return ok
        }
        if (parseServer(server.text) === null) {
            server.message = server.text.trim().length === 0
                             ? qsTr("Bitte gib den Server ein.")
                             : qsTr("Bitte gib den Server als Name oder Name:Port (1 bis 65535) ein.")
            ok = false
        }
        if (userName.text.trim().length === 0) {
            userName.message = qsTr("Bitte gib deinen Benutzernamen ein.")
            ok = false
        }
        return ok
    }

    function accountToUse() {
        if (!newAccount)
            return chosenAccount
        if (mode === ConnectionMode.Local)
            return { mode: "local", firstname: firstName.text.trim(), lastname: lastName.text.trim() }
        var address = parseServer(server.text)
        return { mode: "network", url: "veltrane://" + address.host + ":" + address.port, user: userName.text.trim() }
    }

    function login() {
        if (updateBusy)
            return
        if (cloudRoad)
            return cloudSignIn.submit()
        if (waiting || orvoSession.state !== OrvoSession.NotConnected || !validate())
            return
        var account = accountToUse()
        // What the field asks for is what is sent; an empty field sends the empty password,
        // which a server takes only from its own machine.
        if (password.visible && (account.mode === "network" || password.text.length > 0))
            orvoSettings.setPassword(account, password.text)
        orvoSettings.connectionMode.mode = account.demo === true ? ConnectionMode.Cloud : connectionModeOf(account)
        orvoSettings.updateCurrentAccount(account)
        failure = ""
        waiting = true
        orvoSession.state = OrvoSession.Connecting
    }

    // The demo runs on the program's own server with data from the vendor's web host; its entry
    // names no cloud account, so it never joins the list of cloud accounts. The session stores it
    // only once it logged in: a failed demo leaves the page and the stored account as they were.
    function startDemo() {
        if (waiting || updateBusy || orvoSession.state !== OrvoSession.NotConnected)
            return
        failure = ""
        waiting = true
        orvoSession.startDemo()
    }

    // Before a cloud login the program asks the update server for a newer version: being up to
    // date logs in; a required update is installed with its progress shown and restarts the
    // program; an unreachable server or a failed answer lets the user in with this version, and
    // so does the next try after a failed installation.
    property var pendingLogin: null
    // "", "checking", "updating" or "failed".
    property string updatePhase: ""
    readonly property bool updateBusy: updatePhase === "checking" || updatePhase === "updating"

    function checkForUpdateThenLogin(account, secret) {
        if (waiting || updateBusy || orvoSession.state !== OrvoSession.NotConnected)
            return
        if (updatePhase === "failed") {
            updatePhase = ""
            logInToCloud(account, secret)
            return
        }
        pendingLogin = { account: account, secret: secret }
        errorText.text = ""
        updatePhase = "checking"
        orvoUpdateService.checkForUpdates(account.account || "")
    }

    function continueLogin() {
        var pending = pendingLogin
        pendingLogin = null
        updatePhase = ""
        if (pending)
            logInToCloud(pending.account, pending.secret)
    }

    function updateFailed() {
        pendingLogin = null
        updatePhase = "failed"
        errorText.text = qsTr("Das Update konnte nicht installiert werden. Melde dich erneut an, um mit der bisherigen Version weiterzuarbeiten.")
    }

    Connections {
        target: orvoUpdateService
        enabled: page.updateBusy
        function onUpToDate() {
            if (page.updatePhase === "checking")
                page.continueLogin()
        }
        function onUpdateServerNotReachable() {
            if (page.updatePhase === "checking")
                page.continueLogin()
        }
        function onNetworkError() {
            if (page.updatePhase === "checking")
                page.continueLogin()
            else
                page.updateFailed()
        }
        function onUpdateRequired(fromPeriodic) {
            if (fromPeriodic || page.updatePhase !== "checking")
                return
            page.updatePhase = "updating"
            orvoUpdateService.update()
        }
        function onUpdateFailed() {
            if (page.updatePhase === "updating")
                page.updateFailed()
        }
        // The window's update notice quits once the restart is on its way.
        function onUpdateSucceeded() {
            if (page.updatePhase === "updating")
                orvoUpdateService.restartApplication()
        }
    }

    function logInToCloud(account, secret) {
        if (waiting || orvoSession.state !== OrvoSession.NotConnected)
            return
        orvoSettings.setPassword(account, secret)
        orvoSettings.connectionMode.mode = ConnectionMode.Cloud
        orvoSettings.updateCurrentAccount(account)
        failure = ""
        errorText.text = ""
        waiting = true
        orvoSession.state = OrvoSession.Connecting
    }

    Connections {
        target: orvoSettings
        function onPasswordsChanged() { ++page.passwordsRevision }
    }

    Connections {
        target: orvoSession
        enabled: page.waiting
        // The general reason only when the session named none before (the local server that
        // could not start, the demo data, a certificate).
        function onSigConnectionFailed() {
            if (page.failure === "")
                page.failure = "connection"
        }
        function onDemoHostUnreachable() { page.failure = "demoUnreachable" }
        function onDemoDownloadFinished(success) {
            if (!success && page.failure !== "demoUnreachable")
                page.failure = "demo"
        }
        function onAccessDenied() { page.failure = "accessDenied" }
        function onLoginDenied() { page.failure = "loginDenied" }
        function onUnknownCloudUser() { page.failure = "unknownCloudUser" }
        function onLocalConfigurationFailed() { page.failure = "localConfiguration" }
        function onLocalServerStartFailed() { page.failure = "localServer" }
        function onServerCertificateChanged() { page.failure = "certificateChanged" }
        function onStateChanged() {
            if (orvoSession.state !== OrvoSession.NotConnected)
                return
            page.waiting = false
            if (page.failure === "untrustedCertificate") {
                // The dialog asks; once trusted, the login runs again with what was typed.
                errorText.text = ""
                certificateDialog.open()
                return
            }
            errorText.text = page.failureText(page.failure)
            password.text = ""
            // The session forgot a refused password: the field shows again, for the next try.
            if (page.failure === "accessDenied" && password.visible)
                password.forceActiveFocus()
        }
    }

    // The certificate's report may come before or after the attempt ended: the dialog opens
    // once both happened.
    Connections {
        target: orvoSession
        function onUntrustedCertificateChanged() {
            if (orvoSession.untrustedCertificateFingerprint.length === 0)
                return
            page.failure = "untrustedCertificate"
            if (!page.waiting) {
                errorText.text = ""
                certificateDialog.open()
            }
        }
    }

    function failureText(reason) {
        switch (reason) {
        case "connection": return qsTr("Der Server ist nicht erreichbar.")
        case "accessDenied": return qsTr("Benutzername oder Passwort ist falsch.")
        case "loginDenied": return qsTr("Dieser Benutzer darf sich nicht anmelden.")
        case "localConfiguration": return qsTr("Das lokale Konto konnte nicht eingerichtet werden.")
        case "localServer": return qsTr("Der lokale Server konnte nicht gestartet werden.")
        case "certificateChanged": return qsTr("Das Zertifikat des Servers hat sich geändert.")
        case "demo": return qsTr("Die Demodaten konnten nicht geladen werden.")
        case "demoUnreachable": return qsTr("Der Demo-Dienst ist nicht erreichbar.")
        case "unknownCloudUser": return qsTr("Der Cloud-Dienst kennt dieses Konto nicht.")
        default: return qsTr("Die Anmeldung ist fehlgeschlagen.")
        }
    }

    // Typing starts where the page asks for something; a stored account logs in with Enter.
    Component.onCompleted: {
        if (newAccount && mode === ConnectionMode.Local)
            firstName.forceActiveFocus()
        else if (passwordNeeded)
            password.forceActiveFocus()
        else
            page.forceActiveFocus()
    }

    Keys.onReturnPressed: login()
    Keys.onEnterPressed: login()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12

        Label {
            text: qsTr("Anmelden bei Veltrane")
            font.pixelSize: 24
            Layout.alignment: Qt.AlignHCenter
        }

        // Stored accounts, then the choice of a new one.
        Repeater {
            model: page.storedAccounts
            delegate: RadioButton {
                required property var modelData
                required property int index
                objectName: "login.account" + index
                text: page.accountLabel(modelData) + " (" + page.modeName(modelData) + ")"
                Accessible.name: text
                checked: !page.newAccount && page.chosenAccount.guid === modelData.guid
                         && page.chosenAccount.user === modelData.user
                onClicked: {
                    page.chosenAccount = modelData
                    if (page.passwordNeeded)
                        password.forceActiveFocus()
                }
            }
        }
        RadioButton {
            objectName: "login.newAccount"
            text: qsTr("Neues Konto")
            Accessible.name: text
            visible: page.storedAccounts.length > 0
            checked: page.newAccount
            onClicked: page.chosenAccount = ({})
        }

        RowLayout {
            visible: page.newAccount
            Label { text: qsTr("Verbindungsart") }
            RadioButton {
                objectName: "login.modeLocal"
                text: qsTr("Lokal")
                Accessible.name: text
                checked: page.mode === ConnectionMode.Local
                onClicked: page.mode = ConnectionMode.Local
            }
            RadioButton {
                objectName: "login.modeNetwork"
                text: qsTr("Netzwerk")
                Accessible.name: text
                visible: page.networkAvailable
                checked: page.mode === ConnectionMode.Network
                onClicked: page.mode = ConnectionMode.Network
            }
            RadioButton {
                objectName: "login.modeCloud"
                text: qsTr("Cloud")
                Accessible.name: text
                checked: page.mode === ConnectionMode.Cloud
                onClicked: page.mode = ConnectionMode.Cloud
            }
        }

        CloudSignIn {
            id: cloudSignIn
            visible: page.cloudRoad
            enabled: !page.waiting && !page.updateBusy
            Layout.fillWidth: true
            onAccountChosen: page.checkForUpdateThenLogin(account, secret)
        }

        OrvoTextField {
            id: firstName
            objectName: "login.firstName"
            label: qsTr("Vorname")
            visible: page.newAccount && page.mode === ConnectionMode.Local
            Layout.fillWidth: true
            onAccepted: page.login()
        }
        OrvoTextField {
            id: lastName
            objectName: "login.lastName"
            label: qsTr("Nachname")
            visible: page.newAccount && page.mode === ConnectionMode.Local
            Layout.fillWidth: true
            onAccepted: page.login()
        }
        OrvoTextField {
            id: server
            objectName: "login.server"
            label: qsTr("Server")
            // The server the program was started with, until the user types another.
            text: applicationInfo.networkServer
            placeholder: qsTr("Name oder Name:Port")
            visible: page.newAccount && page.mode === ConnectionMode.Network
            Layout.fillWidth: true
            onAccepted: page.login()
        }
        OrvoTextField {
            id: userName
            objectName: "login.userName"
            label: qsTr("Benutzername")
            visible: page.newAccount && page.mode === ConnectionMode.Network
            Layout.fillWidth: true
            onAccepted: page.login()
        }
        OrvoTextField {
            id: password
            objectName: "login.password"
            label: qsTr("Passwort")
            echoMode: TextInput.Password
            visible: page.newAccount ? page.mode === ConnectionMode.Network : page.passwordNeeded
            Layout.fillWidth: true
            onAccepted: page.login()
        }

        Label {
            id: errorText
            objectName: "login.error"
            visible: text.length > 0
            color: TextColors.error(Material.theme)
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        Button {
            objectName: "login.submit"
            text: qsTr("Anmelden")
            Accessible.name: text
            highlighted: true
            visible: !page.cloudRoad
            enabled: !page.waiting
            Layout.alignment: Qt.AlignRight
            onClicked: page.login()
        }

        Button {
            objectName: "login.demo"
            text: qsTr("Demo ausprobieren")
            Accessible.name: text
            flat: true
            enabled: !page.waiting
            Layout.alignment: Qt.AlignRight
            onClicked: page.startDemo()
        }

        DemoPreparation {
            Layout.fillWidth: true
        }

        Label {
            objectName: "login.updateStatus"
            visible: page.updateBusy
            text: page.updatePhase === "updating"
                  ? qsTr("Update wird heruntergeladen... ") + Math.round(orvoUpdateService.progress) + " %"
                  : qsTr("Suche nach einer neuen Version ...")
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        BusyIndicator {
            running: page.waiting || page.updateBusy
            visible: running
            Layout.alignment: Qt.AlignHCenter
        }
    }

    CertificateDialog {
        id: certificateDialog
        onAccepted: {
            orvoSession.trustCertificate()
            page.login()
        }
    }
}
