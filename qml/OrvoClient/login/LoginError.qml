import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import OrvoClientMaterial 1.0

// Why the last login did not get through, in German; hidden while there is nothing to say.
Label {
    // The text of a reason the login page noted from the session ("connection", "accessDenied",
    // ...); an unknown one gets the general text.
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

    objectName: "login.error"
    visible: text.length > 0
    color: TextColors.error(Material.theme)
    wrapMode: Text.WordWrap
}
