import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework/refusal.js" as Refusal

// Changing a user's e-mail address: "PIN anfordern" has the account service mail a PIN to the
// typed address; the PIN typed back is compared with the hash the service gave, and only a
// matching one writes the address and saves the user. The PIN guards against a mistyped
// address.
//
// Controls: "user.email" (the address now), "user.newEmail", "user.requestPin", "user.pin",
// "user.confirmPin"; their messages "<control>.message".
ColumnLayout {
    id: change

    property OpenUser editor: null
    readonly property UserPersonalsBackend personals: editor ? editor.personals : null

    // The address the PIN was sent to and the service's hash of it; empty while none waits.
    property string pendingAddress
    property string pinHash
    property bool asking: false

    // The saved address is asked for; an address typed earlier does not carry over.
    function reset() {
        pendingAddress = ""
        pinHash = ""
        asking = false
        newEmail.text = ""
        newEmail.message = ""
        pin.text = ""
        pin.message = ""
    }

    function requestPin() {
        newEmail.message = ""
        const address = newEmail.text.trim()
        if (address.length === 0) {
            newEmail.message = qsTr("Bitte eine E-Mail-Adresse eingeben.")
            return
        }
        asking = true
        const result = personals.changeEmail(address)
        const settle = function () {
            asking = false
            if (result.success) {
                pendingAddress = address
                pinHash = result.jsonResult.pinHash
            } else {
                newEmail.message = Refusal.reasonText(orvoSession, result.jsonError)
            }
        }
        if (result.finished === true)
            settle()
        else
            result.finishedChanged.connect(settle)
    }

    function confirmPin() {
        pin.message = ""
        if (nativeUtils.makeDoublePassHash(pin.text.trim()) !== pinHash) {
            pin.message = qsTr("Die PIN stimmt nicht.")
            return
        }
        const address = pendingAddress
        personals.email = address
        reset()
        const result = editor.save()
        const settle = function () {
            if (!result.success)
                newEmail.message = qsTr("Die E-Mail-Adresse wurde nicht gespeichert: %1")
                                       .arg(Refusal.reasonText(orvoSession, result.jsonError))
        }
        if (result.finished === true)
            settle()
        else
            result.finishedChanged.connect(settle)
    }

    Connections {
        target: change
        function onEditorChanged() { change.reset() }
    }

    Label {
        objectName: "user.email"
        text: change.personals && change.personals.email.length > 0
              ? qsTr("E-Mail: %1").arg(change.personals.email) : qsTr("Keine E-Mail-Adresse")
    }

    RowLayout {
        OrvoTextField {
            id: newEmail
            objectName: "user.newEmail"
            Layout.fillWidth: true
            label: qsTr("Neue E-Mail-Adresse")
            enabled: change.personals !== null && change.personals.loadedGuid.length > 0
        }
        Button {
            objectName: "user.requestPin"
            text: qsTr("PIN anfordern")
            Accessible.name: text
            enabled: newEmail.enabled && !change.asking
            onClicked: change.requestPin()
        }
    }

    RowLayout {
        visible: change.pinHash.length > 0
        OrvoTextField {
            id: pin
            objectName: "user.pin"
            Layout.fillWidth: true
            label: qsTr("PIN aus der E-Mail an %1").arg(change.pendingAddress)
        }
        Button {
            objectName: "user.confirmPin"
            text: qsTr("Bestätigen")
            Accessible.name: text
            onClicked: change.confirmPin()
        }
    }
}
