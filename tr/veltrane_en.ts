<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>AccessRightsSemantics</name>
    <message>
        <source>Projekte bearbeiten</source>
        <comment>AccessRights</comment>
        <translation>Edit projects</translation>
    </message>
    <message>
        <source>Aufgaben bearbeiten</source>
        <comment>AccessRights</comment>
        <translation>Edit tasks</translation>
    </message>
    <message>
        <source>Mitarbeiter verwalten</source>
        <comment>AccessRights</comment>
        <translation>Manage staff</translation>
    </message>
    <message>
        <source>Stichworte erstellen</source>
        <comment>AccessRights</comment>
        <translation>Create tags</translation>
    </message>
    <message>
        <source>Gruppen bearbeiten</source>
        <comment>AccessRights</comment>
        <translation>Edit groups</translation>
    </message>
    <message>
        <source>Rechnungslegung</source>
        <comment>AccessRights</comment>
        <translation>Invoicing</translation>
    </message>
    <message>
        <source>Vorlagen verwalten</source>
        <comment>AccessRights</comment>
        <translation>Manage templates</translation>
    </message>
    <message>
        <source>Anmelden</source>
        <comment>AccessRights</comment>
        <translation>Log in</translation>
    </message>
    <message>
        <source>Lesen</source>
        <comment>AccessRights</comment>
        <translation>Read</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <comment>AccessRights</comment>
        <translation>Edit</translation>
    </message>
</context>
<context>
    <name>CertificateDialog</name>
    <message>
        <source>Unbekanntes Zertifikat</source>
        <translation>Unknown certificate</translation>
    </message>
    <message>
        <source>Das Zertifikat des Servers ist keinem bekannten Aussteller zugeordnet. Vergleiche den Fingerabdruck mit dem, den dir der Betreiber des Servers genannt hat.</source>
        <translation>The server&apos;s certificate was not issued by a known authority. Compare its fingerprint with the one the server&apos;s operator gave you.</translation>
    </message>
    <message>
        <source>Zertifikat vertrauen</source>
        <translation>Trust certificate</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CloudSignIn</name>
    <message>
        <source>Das Passwort ist falsch.</source>
        <translation>The password is wrong.</translation>
    </message>
    <message>
        <source>Der Code ist falsch oder abgelaufen.</source>
        <translation>The code is wrong or has expired.</translation>
    </message>
    <message>
        <source>Der Cloud-Dienst ist nicht erreichbar.</source>
        <translation>The cloud service cannot be reached.</translation>
    </message>
    <message>
        <source>Bitte gib deine E-Mail-Adresse ein.</source>
        <translation>Please enter your e-mail address.</translation>
    </message>
    <message>
        <source>Der Cloud-Dienst hat unerwartet geantwortet.</source>
        <translation>The cloud service gave an unexpected answer.</translation>
    </message>
    <message>
        <source>Wir haben dir einen Code an %1 geschickt.</source>
        <translation>We have sent a code to %1.</translation>
    </message>
    <message>
        <source>Wir haben dir einen neuen Code an %1 geschickt.</source>
        <translation>We have sent a new code to %1.</translation>
    </message>
    <message>
        <source>Bitte gib dein Passwort ein.</source>
        <translation>Please enter your password.</translation>
    </message>
    <message>
        <source>Bitte gib den Code aus der E-Mail ein.</source>
        <translation>Please enter the code from the e-mail.</translation>
    </message>
    <message>
        <source>E-Mail-Adresse</source>
        <translation>E-mail address</translation>
    </message>
    <message>
        <source>Zu dieser Adresse gibt es noch kein Konto. Lege eines an: wir schicken dir einen Code.</source>
        <translation>There is no account for this address yet. Create one: we will send you a code.</translation>
    </message>
    <message>
        <source>Passwort</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Code aus der E-Mail</source>
        <translation>Code from the e-mail</translation>
    </message>
    <message>
        <source>Neuen Code senden</source>
        <translation>Send a new code</translation>
    </message>
    <message>
        <source>Andere Adresse</source>
        <translation>Another address</translation>
    </message>
    <message>
        <source>Konto anlegen</source>
        <translation>Create account</translation>
    </message>
    <message>
        <source>Anmelden</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>Weiter</source>
        <translation>Next</translation>
    </message>
</context>
<context>
    <name>DemoPreparation</name>
    <message>
        <source>Demodaten werden vorbereitet ... %1 %</source>
        <translation>Preparing the demo data ... %1 %</translation>
    </message>
</context>
<context>
    <name>DirtyNotice</name>
    <message>
        <source>Geändert von %1 · %2</source>
        <translation>Changed by %1 · %2</translation>
    </message>
    <message>
        <source>Neu laden</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>Ungespeicherte Änderungen</source>
        <translation>Unsaved changes</translation>
    </message>
</context>
<context>
    <name>FeedbackDialog</name>
    <message>
        <source>Nachricht gesendet! Vielen Dank für ihr feedback!</source>
        <translation>Message sent! Thank you for your feedback!</translation>
    </message>
    <message>
        <source>Fehler: Mailserver nicht erreichbar.</source>
        <translation>Error: mail server not reachable.</translation>
    </message>
    <message>
        <source>Fehler: Login am Mailserver fehlgeschlagen.</source>
        <translation>Error: login to the mail server failed.</translation>
    </message>
    <message>
        <source>Fehler: Fehler beim Versand der Mail.</source>
        <translation>Error: the mail could not be sent.</translation>
    </message>
    <message>
        <source>Feedback senden</source>
        <translation>Send feedback</translation>
    </message>
    <message>
        <source>Nachricht</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Was möchtest du uns sagen?</source>
        <translation>What would you like to tell us?</translation>
    </message>
    <message>
        <source>Deine E-Mail-Adresse</source>
        <translation>Your e-mail address</translation>
    </message>
    <message>
        <source>Bitte gib eine Nachricht und deine E-Mail-Adresse ein.</source>
        <translation>Please enter a message and your e-mail address.</translation>
    </message>
    <message>
        <source>Programmfoto senden</source>
        <translation>Send a picture of the program</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Senden</source>
        <translation>Send</translation>
    </message>
</context>
<context>
    <name>LineTreeNodeItem</name>
    <message>
        <source>Hinzugefügt</source>
        <translation>Added</translation>
    </message>
    <message>
        <source>Knoten</source>
        <translation>Node</translation>
    </message>
    <message>
        <source>Wird entfernt</source>
        <translation>To be removed</translation>
    </message>
</context>
<context>
    <name>LineTreeView</name>
    <message>
        <source>Baum</source>
        <translation>Tree</translation>
    </message>
</context>
<context>
    <name>LoginPage</name>
    <message>
        <source>Netzwerk</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>Lokal</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>Bitte gib dein Passwort ein.</source>
        <translation>Please enter your password.</translation>
    </message>
    <message>
        <source>Bitte gib deinen Vornamen oder Nachnamen ein.</source>
        <translation>Please enter your first or last name.</translation>
    </message>
    <message>
        <source>Bitte gib den Server ein.</source>
        <translation>Please enter the server.</translation>
    </message>
    <message>
        <source>Bitte gib den Server als Name oder Name:Port (1 bis 65535) ein.</source>
        <translation>Please enter the server as name or name:port (1 to 65535).</translation>
    </message>
    <message>
        <source>Bitte gib deinen Benutzernamen ein.</source>
        <translation>Please enter your user name.</translation>
    </message>
    <message>
        <source>Der Server ist nicht erreichbar.</source>
        <translation>The server cannot be reached.</translation>
    </message>
    <message>
        <source>Benutzername oder Passwort ist falsch.</source>
        <translation>The user name or password is wrong.</translation>
    </message>
    <message>
        <source>Dieser Benutzer darf sich nicht anmelden.</source>
        <translation>This user may not log in.</translation>
    </message>
    <message>
        <source>Das lokale Konto konnte nicht eingerichtet werden.</source>
        <translation>The local account could not be set up.</translation>
    </message>
    <message>
        <source>Der lokale Server konnte nicht gestartet werden.</source>
        <translation>The local server could not be started.</translation>
    </message>
    <message>
        <source>Das Zertifikat des Servers hat sich geändert.</source>
        <translation>The server&apos;s certificate has changed.</translation>
    </message>
    <message>
        <source>Die Anmeldung ist fehlgeschlagen.</source>
        <translation>The login failed.</translation>
    </message>
    <message>
        <source>Anmelden bei Veltrane</source>
        <translation>Log in to Veltrane</translation>
    </message>
    <message>
        <source>Neues Konto</source>
        <translation>New account</translation>
    </message>
    <message>
        <source>Verbindungsart</source>
        <translation>Connection type</translation>
    </message>
    <message>
        <source>Vorname</source>
        <translation>First name</translation>
    </message>
    <message>
        <source>Nachname</source>
        <translation>Last name</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Name oder Name:Port</source>
        <translation>Name or name:port</translation>
    </message>
    <message>
        <source>Benutzername</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>Passwort</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Anmelden</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>Cloud</source>
        <translation>Cloud</translation>
    </message>
    <message>
        <source>Der Cloud-Dienst kennt dieses Konto nicht.</source>
        <translation>The cloud service does not know this account.</translation>
    </message>
    <message>
        <source>Das Update konnte nicht installiert werden. Melde dich erneut an, um mit der bisherigen Version weiterzuarbeiten.</source>
        <translation>The update could not be installed. Log in again to go on with the current version.</translation>
    </message>
    <message>
        <source>Update wird heruntergeladen... </source>
        <translation>Downloading the update... </translation>
    </message>
    <message>
        <source>Suche nach einer neuen Version ...</source>
        <translation>Looking for a new version ...</translation>
    </message>
    <message>
        <source>Demo ausprobieren</source>
        <translation>Try the demo</translation>
    </message>
    <message>
        <source>Die Demodaten konnten nicht geladen werden.</source>
        <translation>The demo data could not be loaded.</translation>
    </message>
</context>
<context>
    <name>NavigationEntries</name>
    <message>
        <source>Aufgaben</source>
        <translation>Tasks</translation>
    </message>
    <message>
        <source>Projekte</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Zeiterfassung</source>
        <translation>Time tracking</translation>
    </message>
    <message>
        <source>Kalender</source>
        <translation>Calendar</translation>
    </message>
    <message>
        <source>Nachrichten</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>Notizen</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Boards</source>
        <translation>Boards</translation>
    </message>
    <message>
        <source>Dateien</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>Kunden und Unternehmen</source>
        <translation>Customers and companies</translation>
    </message>
    <message>
        <source>Rechnungen</source>
        <translation>Invoices</translation>
    </message>
    <message>
        <source>Benutzer und Gruppen</source>
        <translation>Users and groups</translation>
    </message>
    <message>
        <source>Einstellungen</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>OrvoTextArea</name>
    <message>
        <source>Keine Vorschläge</source>
        <translation>No suggestions</translation>
    </message>
</context>
<context>
    <name>ResponseText</name>
    <message>
        <source>Der Server antwortet nicht.</source>
        <translation>The server does not answer.</translation>
    </message>
    <message>
        <source>Die Eingabe wurde vom Server abgelehnt.</source>
        <translation>The server rejected the input.</translation>
    </message>
    <message>
        <source>Dafür fehlen dir die Rechte.</source>
        <translation>You lack the rights for this.</translation>
    </message>
    <message>
        <source>Der Server kennt diese Funktion nicht.</source>
        <translation>The server does not know this function.</translation>
    </message>
    <message>
        <source>Der Server konnte die Änderung nicht ausführen.</source>
        <translation>The server could not carry out the change.</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Skalierung</source>
        <translation>Scaling</translation>
    </message>
    <message>
        <source>Gilt ab dem nächsten Start.</source>
        <translation>Applies from the next start.</translation>
    </message>
    <message>
        <source>Farbschema</source>
        <translation>Colour scheme</translation>
    </message>
    <message>
        <source>Hell</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>Dunkel</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>Sprache</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Deutsch</source>
        <translation>German</translation>
    </message>
    <message>
        <source>Englisch</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Verbindungsart</source>
        <translation>Connection type</translation>
    </message>
    <message>
        <source>Lokal</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>Netzwerk</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>Gilt ab der nächsten Anmeldung.</source>
        <translation>Applies from the next login.</translation>
    </message>
    <message>
        <source>Mit der Sitzung starten</source>
        <translation>Start with the session</translation>
    </message>
</context>
<context>
    <name>Shell</name>
    <message>
        <source>Abmelden</source>
        <translation>Log out</translation>
    </message>
    <message>
        <source>Verbindung unterbrochen. Neuer Versuch …</source>
        <translation>Connection lost. Trying again …</translation>
    </message>
    <message>
        <source>Feedback</source>
        <translation>Feedback</translation>
    </message>
</context>
<context>
    <name>UnsavedChangesDialog</name>
    <message>
        <source>Ungespeicherte Änderungen</source>
        <translation>Unsaved changes</translation>
    </message>
    <message>
        <source>Speichern fehlgeschlagen.</source>
        <translation>Saving failed.</translation>
    </message>
    <message>
        <source>Diese Änderungen sind noch nicht gespeichert:</source>
        <translation>These changes are not saved yet:</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Verwerfen</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>UpdateNotice</name>
    <message>
        <source>Neue Version</source>
        <translation>New version</translation>
    </message>
    <message>
        <source>Update wird heruntergeladen... </source>
        <translation>Downloading the update... </translation>
    </message>
    <message>
        <source>Das Update ist installiert. Veltrane startet neu, um es zu verwenden.</source>
        <translation>The update is installed. Veltrane restarts to use it.</translation>
    </message>
    <message>
        <source>Das Update konnte nicht installiert werden. Du arbeitest mit der bisherigen Version weiter.</source>
        <translation>The update could not be installed. You keep working with the current version.</translation>
    </message>
    <message>
        <source>Eine neue Version von Veltrane ist verfügbar. Möchtest du sie jetzt installieren?</source>
        <translation>A new version of Veltrane is available. Do you want to install it now?</translation>
    </message>
    <message>
        <source>Aktualisieren</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Neu starten</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Später</source>
        <translation>Later</translation>
    </message>
</context>
</TS>
