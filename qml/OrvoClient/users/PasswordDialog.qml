import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework/refusal.js" as Refusal

// Sets a user's password at once: the logged-in user's own ("Eigenes Passwort ändern") or
// another user's ("Passwort zurücksetzen"). An empty password is refused at the field, since the
// server would take it and open the account. passwordSet() follows the server's confirmation.
//
// Controls: "password.dialog", "password.new" (its message "password.new.message"),
// "password.accept", "password.cancel", "password.error".
OrvoDialog {
    id: dialog

    property bool own: false
    property bool sending: false
    // The editor of the user whose password is set.
    property UserPersonalsBackend target: null

    signal passwordSet()

    // Opens the dialog for the logged-in user's own password.
    function openOwn() {
        ownProfile.load(orvoSession.loggedInUserGuid)
        openFor(ownProfile, true)
    }

    // Opens the dialog for the user that personals edits.
    function openFor(personals, ownPassword) {
        own = ownPassword
        target = personals
        newPassword.text = ""
        newPassword.message = ""
        error.text = ""
        open()
        newPassword.forceActiveFocus()
    }

    objectName: "password.dialog"
    title: own ? qsTr("Eigenes Passwort ändern") : qsTr("Passwort zurücksetzen")
    width: 420

    // The accept button and Enter: an empty password is refused at the field, else it is sent;
    // the dialog stays open until the server confirmed.
    function submit() {
        if (sending)
            return
        newPassword.message = ""
        error.text = ""
        if (newPassword.text.length === 0) {
            newPassword.message = qsTr("Bitte ein neues Passwort eingeben.")
            return
        }
        sending = true
        const result = dialog.target.resetPassword(newPassword.text)
        const settle = function () {
            sending = false
            if (result.success) {
                newPassword.text = ""
                dialog.close()
                dialog.passwordSet()
            } else {
                error.text = qsTr("Das Passwort wurde nicht geändert: %1")
                                 .arg(Refusal.reasonText(orvoSession, result.jsonError))
            }
        }
        if (result.finished === true)
            settle()
        else
            result.finishedChanged.connect(settle)
    }

    // The logged-in user, for the own password; the profile is not edited here.
    UserPersonalsBackend {
        id: ownProfile
        session: orvoSession
    }

    contentItem: ColumnLayout {
        OrvoTextField {
            id: newPassword
            objectName: "password.new"
            Layout.fillWidth: true
            label: qsTr("Neues Passwort")
            echoMode: TextInput.Password
        }
        Label {
            id: error
            objectName: "password.error"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            color: TextColors.error(Material.theme)
        }
    }

    footer: DialogButtons {
        Button {
            objectName: "password.cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: "password.accept"
            text: dialog.own ? qsTr("Passwort ändern") : qsTr("Zurücksetzen")
            Accessible.name: text
            highlighted: true
            enabled: !dialog.sending
            onClicked: dialog.submit()
        }
    }
}
