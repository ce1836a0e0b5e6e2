import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The cloud road of the login page: the e-mail address first, then what the cloud account
// service says of it (no account yet: registration; "login": the password; "reset": the code it
// mailed, a new one on request), then one of the address's accounts. The account chosen leaves
// through accountChosen(); the login page logs in with it.
ColumnLayout {
    id: road
    spacing: 12

    // account: the account entry to log in with; secret: the password or code typed, which
    // the login page hands to the settings' password store.
    signal accountChosen(var account, string secret)

    // "mail", "register", "password", "code" or "accounts".
    property string step: "mail"
    readonly property bool busy: pending > 0
    property int pending: 0
    property string notice: ""
    property var accounts: []
    property int chosen: 0
    readonly property string address: mail.text.trim()

    // The one step that Enter and the page's own button run.
    function submit() {
        if (busy)
            return
        switch (step) {
        case "mail": askStatus(); break
        case "register": register(); break
        case "password": askAccounts(password, qsTr("Das Passwort ist falsch.")); break
        case "code": askAccounts(code, qsTr("Der Code ist falsch oder abgelaufen.")); break
        case "accounts": pick(); break
        }
    }

    // Back to the address, as after a start.
    function restart() {
        step = "mail"
        notice = errorText.text = ""
        password.text = code.text = ""
        accounts = []
    }

    // Runs handle(result) once the cloud account client's result has finished (its property
    // "finished" hides the signal of that name from QML).
    function ask(result, handle) {
        pending += 1
        errorText.text = ""
        result.finishedChanged.connect(function() {
            pending -= 1
            handle(result)
        })
    }

    function unreachable() {
        errorText.text = qsTr("Der Cloud-Dienst ist nicht erreichbar.")
    }

    function askStatus() {
        mail.message = ""
        if (address.indexOf("@") < 1) {
            mail.message = qsTr("Bitte gib deine E-Mail-Adresse ein.")
            return
        }
        ask(orvoSession.cloudInterface.orvoAccountStatus(address), function(result) {
            if (!result.success)
                return unreachable()
            var status = result.jsonResult.status
            if (status === "unknown")
                step = "register"
            else if (status === "login")
                step = "password"
            else if (status === "reset")
                step = "code"
            else
                errorText.text = qsTr("Der Cloud-Dienst hat unerwartet geantwortet.")
        })
    }

    function register() {
        ask(orvoSession.cloudInterface.orvoAccountRegister(address), function(result) {
            if (!result.success)
                return unreachable()
            notice = qsTr("Wir haben dir einen Code an %1 geschickt.").arg(address)
            step = "code"
        })
    }

    function sendNewCode() {
        if (busy)
            return
        ask(orvoSession.cloudInterface.orvoUserReset(address), function(result) {
            if (!result.success)
                return unreachable()
            notice = qsTr("Wir haben dir einen neuen Code an %1 geschickt.").arg(address)
        })
    }

    function askAccounts(field, wrongText) {
        field.message = ""
        if (field.text.length === 0) {
            field.message = field === password ? qsTr("Bitte gib dein Passwort ein.")
                                               : qsTr("Bitte gib den Code aus der E-Mail ein.")
            return
        }
        var hash = orvoSettings.makePassHash(field.text)
        ask(orvoSession.cloudInterface.orvoUserAccounts(address, hash), function(result) {
            if (!result.success)
                return unreachable()
            var list = result.jsonResult.accounts
            if (list.length === 0) {
                field.message = wrongText
                return
            }
            accounts = list
            chosen = 0
            step = "accounts"
        })
    }

    // The chosen account; a single-user account takes its user from the proxy's account
    // information.
    function pick() {
        var entry = accounts[chosen]
        var secret = password.text.length > 0 ? password.text : code.text
        var user = String(entry.user || "")
        var account = {
            mode: "cloud",
            account: entry.account,
            accountGuid: entry.accountGuid,
            proxyUrl: "wss://" + entry.proxy,
            user: address
        }
        if (user.length > 0)
            account.guid = user.charAt(0) === "{" ? user : "{" + user + "}"
        ask(orvoSession.cloudInterface.getAccountInformation(entry.account, account.proxyUrl), function(result) {
            if (result.success) {
                var info = result.jsonResult.result.result
                if (info.singleUser && info.user)
                    account.guid = info.user
            }
            road.accountChosen(account, secret)
        })
    }

    OrvoTextField {
        id: mail
        objectName: "cloud.mail"
        label: qsTr("E-Mail-Adresse")
        enabled: road.step === "mail" && !road.busy
        Layout.fillWidth: true
        onAccepted: road.submit()
    }

    Label {
        objectName: "cloud.unknown"
        visible: road.step === "register"
        text: qsTr("Zu dieser Adresse gibt es noch kein Konto. Lege eines an: wir schicken dir einen Code.")
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }

    OrvoTextField {
        id: password
        objectName: "cloud.password"
        label: qsTr("Passwort")
        echoMode: TextInput.Password
        visible: road.step === "password"
        enabled: !road.busy
        Layout.fillWidth: true
        onAccepted: road.submit()
    }

    OrvoTextField {
        id: code
        objectName: "cloud.code"
        label: qsTr("Code aus der E-Mail")
        visible: road.step === "code"
        enabled: !road.busy
        Layout.fillWidth: true
        onAccepted: road.submit()
    }

    Button {
        objectName: "cloud.newCode"
        text: qsTr("Neuen Code senden")
        Accessible.name: text
        flat: true
        visible: road.step === "code"
        enabled: !road.busy
        onClicked: road.sendNewCode()
    }

    Repeater {
        model: road.step === "accounts" ? road.accounts : []
        delegate: RadioButton {
            required property var modelData
            required property int index
            objectName: "cloud.account" + index
            text: modelData.account
            Accessible.name: text
            checked: road.chosen === index
            onClicked: road.chosen = index
        }
    }

    Label {
        objectName: "cloud.notice"
        visible: text.length > 0 && road.step !== "accounts"
        text: road.notice
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }

    Label {
        id: errorText
        objectName: "cloud.error"
        visible: text.length > 0
        color: TextColors.error(Material.theme)
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        Button {
            objectName: "cloud.back"
            text: qsTr("Andere Adresse")
            Accessible.name: text
            flat: true
            visible: road.step !== "mail"
            enabled: !road.busy
            onClicked: road.restart()
        }
        Button {
            objectName: "cloud.submit"
            text: road.step === "register" ? qsTr("Konto anlegen")
                  : road.step === "accounts" ? qsTr("Anmelden") : qsTr("Weiter")
            Accessible.name: text
            highlighted: true
            enabled: !road.busy
            onClicked: road.submit()
        }
    }

    BusyIndicator {
        running: road.busy
        visible: running
        Layout.alignment: Qt.AlignHCenter
    }
}
