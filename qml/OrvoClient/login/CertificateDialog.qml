import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// A server whose certificate does not verify against the system's authorities (a company's
// own server with a self-signed certificate): its SHA-256 fingerprint is shown, and trusted
// once the user confirms; the account keeps it from then on.
OrvoDialog {
    id: dialog
    objectName: "certificate.dialog"
    title: qsTr("Unbekanntes Zertifikat")
    width: 460
    // The login page opens it when a login ended on such a certificate, and on accepted pins
    // it (orvoSession.trustCertificate()) and logs in again.

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        Label {
            text: qsTr("Das Zertifikat des Servers ist keinem bekannten Aussteller zugeordnet. Vergleiche den Fingerabdruck mit dem, den dir der Betreiber des Servers genannt hat.")
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Label {
            objectName: "certificate.fingerprint"
            text: orvoSession.untrustedCertificateFingerprint
            font.family: "monospace"
            wrapMode: Text.WrapAnywhere
            Layout.fillWidth: true
        }
    }

    footer: DialogButtons {
        Button {
            objectName: "certificate.cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: "certificate.trust"
            text: qsTr("Zertifikat vertrauen")
            Accessible.name: text
            highlighted: true
            onClicked: dialog.accept()
        }
    }
}
