import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// What the login page asks for an account: a new local one's names, a new network one's server,
// user name and password, or the password a stored account needs this run. validate() puts a
// German message at each field that cannot be used; accountToUse() is the account they name.
ColumnLayout {
    id: fields

    property var chosenAccount: ({})
    property bool newAccount: true
    // Local (2), Network (1) or Cloud (0) for a new account.
    property int mode: ConnectionMode.Local
    // The chosen stored account needs its password typed.
    property bool passwordNeeded: false
    property alias password: passwordField.text
    readonly property alias passwordShown: passwordField.visible

    // Enter in a field.
    signal submitted()

    function focusFirstName() {
        firstName.forceActiveFocus()
    }
    function focusPassword() {
        passwordField.forceActiveFocus()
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
        firstName.message = lastName.message = server.message = userName.message = passwordField.message = ""
        if (!newAccount) {
            // A network account may have no password (a fresh server's administrator); a cloud
            // account always has one.
            if (passwordNeeded && chosenAccount.mode === "cloud" && passwordField.text.length === 0) {
                passwordField.message = qsTr("Bitte gib dein Passwort ein.")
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

    // Without a field to show (the cloud road) the column takes no room of its own.
    visible: newAccount ? mode === ConnectionMode.Local || mode === ConnectionMode.Network : passwordNeeded
    spacing: 12

    OrvoTextField {
        id: firstName
        objectName: "login.firstName"
        label: qsTr("Vorname")
        visible: fields.newAccount && fields.mode === ConnectionMode.Local
        Layout.fillWidth: true
        onAccepted: fields.submitted()
    }
    OrvoTextField {
        id: lastName
        objectName: "login.lastName"
        label: qsTr("Nachname")
        visible: fields.newAccount && fields.mode === ConnectionMode.Local
        Layout.fillWidth: true
        onAccepted: fields.submitted()
    }
    OrvoTextField {
        id: server
        objectName: "login.server"
        label: qsTr("Server")
        // The server the program was started with, until the user types another.
        text: applicationInfo.networkServer
        placeholder: qsTr("Name oder Name:Port")
        visible: fields.newAccount && fields.mode === ConnectionMode.Network
        Layout.fillWidth: true
        onAccepted: fields.submitted()
    }
    OrvoTextField {
        id: userName
        objectName: "login.userName"
        label: qsTr("Benutzername")
        visible: fields.newAccount && fields.mode === ConnectionMode.Network
        Layout.fillWidth: true
        onAccepted: fields.submitted()
    }
    OrvoTextField {
        id: passwordField
        objectName: "login.password"
        label: qsTr("Passwort")
        echoMode: TextInput.Password
        visible: fields.newAccount ? fields.mode === ConnectionMode.Network : fields.passwordNeeded
        Layout.fillWidth: true
        onAccepted: fields.submitted()
    }
}
