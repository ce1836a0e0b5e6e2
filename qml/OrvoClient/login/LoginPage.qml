import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// Logging in: a stored account, or a new one in Local mode (the names of the local user),
// Network mode (server, user name, password) or Cloud mode (the cloud road: e-mail address,
// password or mailed code, account). The session does the rest; this page only tells the
// outcome. Its parts: the accounts to choose from (LoginAccountChoice), the cloud road
// (CloudSignIn), the fields of an account (LoginAccountFields), the reason a login failed
// (LoginError) and the check for a new version before a cloud login (LoginUpdateStatus).
Page {
    id: page
    objectName: "login.page"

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

    function usesPassword(account) {
        return account.mode === "network" || (account.mode === "cloud" && account.demo !== true)
    }
    function connectionModeOf(account) {
        return account.mode === "network" ? ConnectionMode.Network
             : account.mode === "cloud" ? ConnectionMode.Cloud : ConnectionMode.Local
    }

    function login() {
        if (updateBusy)
            return
        if (cloudRoad)
            return cloudSignIn.submit()
        if (waiting || orvoSession.state !== OrvoSession.NotConnected || !fields.validate())
            return
        var account = fields.accountToUse()
        // What the field asks for is what is sent; an empty field sends the empty password,
        // which a server takes only from its own machine.
        if (fields.passwordShown && (account.mode === "network" || fields.password.length > 0))
            orvoSettings.setPassword(account, fields.password)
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

    // Before a cloud login the update server is asked for a newer version (LoginUpdateStatus).
    readonly property bool updateBusy: updateStatus.busy

    function checkForUpdateThenLogin(account, secret) {
        if (waiting || updateBusy || orvoSession.state !== OrvoSession.NotConnected)
            return
        errorText.text = ""
        updateStatus.check(account, secret)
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
            errorText.text = errorText.failureText(page.failure)
            fields.password = ""
            // The session forgot a refused password: the field shows again, for the next try.
            if (page.failure === "accessDenied" && fields.passwordShown)
                fields.focusPassword()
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

    // Typing starts where the page asks for something; a stored account logs in with Enter.
    Component.onCompleted: {
        if (newAccount && mode === ConnectionMode.Local)
            fields.focusFirstName()
        else if (passwordNeeded)
            fields.focusPassword()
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

        LoginAccountChoice {
            chosenAccount: page.chosenAccount
            newAccount: page.newAccount
            mode: page.mode
            networkAvailable: page.networkAvailable
            Layout.fillWidth: true
            onAccountChosen: {
                page.chosenAccount = account
                if (page.passwordNeeded)
                    fields.focusPassword()
            }
            onModeChosen: page.mode = chosen
        }

        CloudSignIn {
            id: cloudSignIn
            visible: page.cloudRoad
            enabled: !page.waiting && !page.updateBusy
            Layout.fillWidth: true
            onAccountChosen: page.checkForUpdateThenLogin(account, secret)
        }

        LoginAccountFields {
            id: fields
            chosenAccount: page.chosenAccount
            newAccount: page.newAccount
            mode: page.mode
            passwordNeeded: page.passwordNeeded
            Layout.fillWidth: true
            onSubmitted: page.login()
        }

        LoginError {
            id: errorText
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

        LoginUpdateStatus {
            id: updateStatus
            Layout.fillWidth: true
            onProceed: page.logInToCloud(account, secret)
            onFailed: errorText.text = qsTr("Das Update konnte nicht installiert werden. Melde dich erneut an, um mit der bisherigen Version weiterzuarbeiten.")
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
