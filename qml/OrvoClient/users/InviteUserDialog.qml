import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework/refusal.js" as Refusal

// Inviting a user: login name, names, e-mail and roles; "Einladen" creates the user and saves
// the rest with it. An empty login name is refused at the field and nothing is sent; a refusal
// of the server keeps what was typed. invited(guid) follows the server's confirmation.
//
// Controls: "invite.dialog", "invite.username", "invite.firstname", "invite.lastname",
// "invite.email", "invite.roles", "invite.accept", "invite.cancel", "invite.error".
OrvoDialog {
    id: dialog

    property bool sending: false

    signal invited(string guid)

    objectName: "invite.dialog"
    title: qsTr("Benutzer einladen")
    width: 480

    onOpened: {
        error.text = ""
        username.forceActiveFocus()
    }

    // "Einladen" and Enter: refused at the field while the login name is empty, else sent; the
    // dialog stays open until the server confirmed.
    function submit() {
        if (sending)
            return
        username.message = ""
        error.text = ""
        const personals = invitation.personals
        if (username.text.trim().length === 0) {
            username.message = qsTr("Bitte einen Anmeldenamen eingeben.")
            return
        }
        personals.username = username.text.trim()
        personals.firstname = firstname.text
        personals.lastname = lastname.text
        personals.email = email.text.trim()
        sending = true
        const result = invitation.save()
        const settle = function () {
            sending = false
            if (!result.success) {
                error.text = qsTr("Der Benutzer wurde nicht eingeladen: %1")
                                 .arg(Refusal.reasonText(orvoSession, result.jsonError))
                return
            }
            const guid = invitation.userGuid
            invitation.clear()
            username.text = ""
            firstname.text = ""
            lastname.text = ""
            email.text = ""
            dialog.close()
            dialog.invited(guid)
        }
        if (result.finished === true)
            settle()
        else
            result.finishedChanged.connect(settle)
    }

    // The user being invited: a new editor of its own, saved once.
    OpenUser {
        id: invitation
        session: orvoSession
    }

    contentItem: ColumnLayout {
        OrvoTextField {
            id: username
            objectName: "invite.username"
            Layout.fillWidth: true
            label: qsTr("Anmeldename")
        }
        OrvoTextField {
            id: firstname
            objectName: "invite.firstname"
            Layout.fillWidth: true
            label: qsTr("Vorname")
        }
        OrvoTextField {
            id: lastname
            objectName: "invite.lastname"
            Layout.fillWidth: true
            label: qsTr("Nachname")
        }
        OrvoTextField {
            id: email
            objectName: "invite.email"
            Layout.fillWidth: true
            label: qsTr("E-Mail")
        }
        UserRolesField {
            objectName: "invite.roles"
            Layout.fillWidth: true
            personals: invitation.personals
        }
        Label {
            id: error
            objectName: "invite.error"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            color: TextColors.error(Material.theme)
        }
    }

    footer: DialogButtons {
        Button {
            objectName: "invite.cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: "invite.accept"
            text: qsTr("Einladen")
            Accessible.name: text
            highlighted: true
            enabled: !dialog.sending
            onClicked: dialog.submit()
        }
    }
}
