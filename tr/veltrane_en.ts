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
    <name>ActionChecklist</name>
    <message>
        <source>Erledigt: %1</source>
        <translation>Done: %1</translation>
    </message>
    <message>
        <source>Schritt</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>Nach oben</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>Nach unten</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>Deaktivieren</source>
        <translation>Disable</translation>
    </message>
    <message>
        <source>Aktivieren</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>Entfernen zurücknehmen</source>
        <translation>Undo removal</translation>
    </message>
    <message>
        <source>Entfernen</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Hinzufügen</source>
        <translation>Add</translation>
    </message>
</context>
<context>
    <name>ActiveTaskRow</name>
    <message>
        <source>Die Änderung ist fehlgeschlagen.</source>
        <translation>The change failed.</translation>
    </message>
    <message>
        <source>Aufklappen</source>
        <translation>Expand</translation>
    </message>
    <message>
        <source>Zuklappen</source>
        <translation>Collapse</translation>
    </message>
    <message>
        <source>Status: %1</source>
        <translation>Status: %1</translation>
    </message>
    <message>
        <source>Aufgabe öffnen</source>
        <translation>Open task</translation>
    </message>
    <message>
        <source>Öffnen</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Nicht mehr aktiv</source>
        <translation>No longer active</translation>
    </message>
</context>
<context>
    <name>ActiveTaskTagChip</name>
    <message>
        <source>Zeiterfassung für %1 beenden</source>
        <translation>Stop time tracking for %1</translation>
    </message>
    <message>
        <source>Zeiterfassung für %1 starten</source>
        <translation>Start time tracking for %1</translation>
    </message>
    <message>
        <source>Zeiterfassung nicht umgeschaltet: %1</source>
        <translation>Time tracking not switched: %1</translation>
    </message>
</context>
<context>
    <name>ActiveTasksListBackend</name>
    <message>
        <source>Der Anhang „%1“ kann nicht gespeichert werden.</source>
        <translation>The attachment “%1” cannot be saved.</translation>
    </message>
    <message>
        <source>Die Datei „%1“ kann nicht gelesen werden.</source>
        <translation>The file “%1” cannot be read.</translation>
    </message>
</context>
<context>
    <name>ActiveTasksPage</name>
    <message>
        <source>Aktive Aufgaben</source>
        <translation>Active tasks</translation>
    </message>
    <message>
        <source>Aufgaben filtern</source>
        <translation>Filter tasks</translation>
    </message>
    <message>
        <source>Nach letzter Änderung sortieren</source>
        <translation>Sort by latest change</translation>
    </message>
    <message>
        <source>Keine passende aktive Aufgabe</source>
        <translation>No matching active task</translation>
    </message>
    <message>
        <source>Keine aktiven Aufgaben</source>
        <translation>No active tasks</translation>
    </message>
</context>
<context>
    <name>ActivityPage</name>
    <message>
        <source>Benutzer (leer: ich)</source>
        <translation>User (empty: me)</translation>
    </message>
    <message>
        <source>Letzte Aktivität</source>
        <translation type="vanished">Recent activity</translation>
    </message>
</context>
<context>
    <name>AgendaBackend</name>
    <message>
        <source>Projekte</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Die Aufgabe konnte nicht angelegt werden.</source>
        <translation>The task could not be created.</translation>
    </message>
</context>
<context>
    <name>AgendaPage</name>
    <message>
        <source>Agenda</source>
        <translation>Agenda</translation>
    </message>
    <message>
        <source>Benutzer (leer: ich)</source>
        <translation>User (empty: me)</translation>
    </message>
    <message>
        <source>Keine Termine in diesem Zeitraum</source>
        <translation>No events in this period</translation>
    </message>
    <message>
        <source>Termine nach Tagen</source>
        <translation>Events by day</translation>
    </message>
    <message>
        <source>Termin %1</source>
        <translation>Event %1</translation>
    </message>
</context>
<context>
    <name>AgendaView</name>
    <message>
        <source>Ganztägig</source>
        <translation>All day</translation>
    </message>
    <message>
        <source>Keine Termine in diesem Zeitraum</source>
        <translation>No events in this period</translation>
    </message>
    <message>
        <source>Termine nach Tagen</source>
        <translation>Events by day</translation>
    </message>
    <message>
        <source>Termin %1 öffnen</source>
        <translation>Open event %1</translation>
    </message>
</context>
<context>
    <name>BoardCard</name>
    <message>
        <source>Öffnen</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Aufgabe %1 öffnen</source>
        <translation>Open task %1</translation>
    </message>
    <message>
        <source>%1 vom Board nehmen</source>
        <translation>Take %1 off the board</translation>
    </message>
</context>
<context>
    <name>BoardColumnView</name>
    <message>
        <source>Spalte %1 bearbeiten</source>
        <translation>Edit column %1</translation>
    </message>
    <message>
        <source>Aufgabe hinzufügen</source>
        <translation>Add task</translation>
    </message>
    <message>
        <source>Aufgabe suchen</source>
        <translation>Search task</translation>
    </message>
    <message>
        <source>%1 hinzufügen</source>
        <translation>Add %1</translation>
    </message>
</context>
<context>
    <name>BoardDialog</name>
    <message>
        <source>Bitte gib dem Board einen Namen.</source>
        <translation>Please give the board a name.</translation>
    </message>
    <message>
        <source>Neues Kanban-Board &quot;%1&quot; erstellt</source>
        <translation>New kanban board &quot;%1&quot; created</translation>
    </message>
    <message>
        <source>Erstellung des Kanban-Boards fehlgeschlagen</source>
        <translation>Creating the kanban board failed</translation>
    </message>
    <message>
        <source>Speichern fehlgeschlagen</source>
        <translation>Saving failed</translation>
    </message>
    <message>
        <source>Board bearbeiten</source>
        <translation>Edit board</translation>
    </message>
    <message>
        <source>Neues Board</source>
        <translation>New board</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Beschreibung</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Archiviert</source>
        <translation>Archived</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>BoardFilterBar</name>
    <message>
        <source>Karten filtern</source>
        <translation>Filter cards</translation>
    </message>
    <message>
        <source>Tags (%1)</source>
        <translation>Tags (%1)</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Tags</translation>
    </message>
    <message>
        <source>Nach Tags filtern</source>
        <translation>Filter by tags</translation>
    </message>
    <message>
        <source>Benutzer (%1 ausgeblendet)</source>
        <translation>Users (%1 hidden)</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>Users</translation>
    </message>
    <message>
        <source>Nach Benutzern filtern</source>
        <translation>Filter by users</translation>
    </message>
    <message>
        <source>Projekte (%1 ausgeblendet)</source>
        <translation>Projects (%1 hidden)</translation>
    </message>
    <message>
        <source>Projekte</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Nach Projekten filtern</source>
        <translation>Filter by projects</translation>
    </message>
</context>
<context>
    <name>BoardList</name>
    <message>
        <source>Boards</source>
        <translation>Boards</translation>
    </message>
    <message>
        <source>Suchen</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Neues Board</source>
        <translation>New board</translation>
    </message>
    <message>
        <source>Aktiv</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>Archiviert</source>
        <translation>Archived</translation>
    </message>
    <message>
        <source>Board %1 öffnen</source>
        <translation>Open board %1</translation>
    </message>
    <message>
        <source>Board %1 löschen</source>
        <translation>Delete board %1</translation>
    </message>
    <message>
        <source>Keine Boards</source>
        <translation>No boards</translation>
    </message>
    <message>
        <source>Board löschen</source>
        <translation>Delete board</translation>
    </message>
    <message>
        <source>Kanban-Board gelöscht</source>
        <translation>Kanban board deleted</translation>
    </message>
    <message>
        <source>Löschen fehlgeschlagen</source>
        <translation>Deleting failed</translation>
    </message>
    <message>
        <source>Soll das Board &quot;%1&quot; mit seinen Spalten gelöscht werden?</source>
        <translation>Should the board &quot;%1&quot; be deleted with its columns?</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>BoardMessages</name>
    <message>
        <source>Nachrichten zum Board</source>
        <translation>Messages about the board</translation>
    </message>
    <message>
        <source>Noch keine Nachrichten</source>
        <translation>No messages yet</translation>
    </message>
    <message>
        <source>Notiz zum Board</source>
        <translation>Note on the board</translation>
    </message>
    <message>
        <source>Senden</source>
        <translation>Send</translation>
    </message>
</context>
<context>
    <name>BoardPicker</name>
    <message>
        <source>Board</source>
        <translation>Board</translation>
    </message>
    <message>
        <source>Boards</source>
        <translation>Boards</translation>
    </message>
</context>
<context>
    <name>BoardView</name>
    <message>
        <source>Zurück zu den Boards</source>
        <translation>Back to the boards</translation>
    </message>
    <message>
        <source>Nur lesen</source>
        <translation>Read only</translation>
    </message>
    <message>
        <source>Spalte hinzufügen</source>
        <translation>Add column</translation>
    </message>
    <message>
        <source>Board bearbeiten</source>
        <translation>Edit board</translation>
    </message>
    <message>
        <source>Noch keine Spalten. Füge mit &quot;Spalte hinzufügen&quot; die erste hinzu.</source>
        <translation>No columns yet. Add the first with &quot;Add column&quot;.</translation>
    </message>
    <message>
        <source>Noch keine Spalten</source>
        <translation>No columns yet</translation>
    </message>
    <message>
        <source>Aufgabe abschließen?</source>
        <translation>Close the task?</translation>
    </message>
    <message>
        <source>Aufgabe abgeschlossen</source>
        <translation>Task closed</translation>
    </message>
    <message>
        <source>Abschließen fehlgeschlagen</source>
        <translation>Closing failed</translation>
    </message>
    <message>
        <source>&quot;%1&quot; ist nicht mehr auf dem Board. Soll die Aufgabe abgeschlossen werden?</source>
        <translation>&quot;%1&quot; is no longer on the board. Should the task be closed?</translation>
    </message>
    <message>
        <source>Die Aufgabe ist nicht mehr auf dem Board. Soll sie abgeschlossen werden?</source>
        <translation>The task is no longer on the board. Should it be closed?</translation>
    </message>
    <message>
        <source>Abschließen</source>
        <translation>Close task</translation>
    </message>
    <message>
        <source>Offen lassen</source>
        <translation>Leave open</translation>
    </message>
</context>
<context>
    <name>BusinessEditor</name>
    <message>
        <source>Unternehmen</source>
        <translation>Business</translation>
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
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Beschreibung</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Adresse</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Straße</source>
        <translation>Street</translation>
    </message>
    <message>
        <source>Adresszusatz</source>
        <translation>Address line 2</translation>
    </message>
    <message>
        <source>PLZ</source>
        <translation>Postcode</translation>
    </message>
    <message>
        <source>Ort</source>
        <translation>City</translation>
    </message>
    <message>
        <source>Bundesland</source>
        <translation>State</translation>
    </message>
    <message>
        <source>Kein Land</source>
        <translation>No country</translation>
    </message>
    <message>
        <source>Land auswählen</source>
        <translation>Choose a country</translation>
    </message>
    <message>
        <source>Bank</source>
        <translation>Bank</translation>
    </message>
    <message>
        <source>IBAN</source>
        <translation>IBAN</translation>
    </message>
    <message>
        <source>BIC</source>
        <translation>BIC</translation>
    </message>
    <message>
        <source>Texte</source>
        <translation>Texts</translation>
    </message>
    <message>
        <source>Zahlungsbedingungen</source>
        <translation>Payment terms</translation>
    </message>
    <message>
        <source>Gültigkeit von Angeboten</source>
        <translation>Validity of offers</translation>
    </message>
    <message>
        <source>Auftragsbestätigung</source>
        <translation>Order confirmation</translation>
    </message>
    <message>
        <source>Kontakt</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>E-Mail</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Telefon</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>Webseite</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>Steuer</source>
        <translation>Tax</translation>
    </message>
    <message>
        <source>Firma</source>
        <translation>Company</translation>
    </message>
    <message>
        <source>USt-IdNr.</source>
        <translation>VAT ID</translation>
    </message>
    <message>
        <source>Steuernummer</source>
        <translation>Tax number</translation>
    </message>
    <message>
        <source>Handelsregisternummer</source>
        <translation>Trade register number</translation>
    </message>
    <message>
        <source>Farbe</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>Laufnummer</source>
        <translation>Running number</translation>
    </message>
    <message>
        <source>Nächste Laufnummer</source>
        <translation>Next running number</translation>
    </message>
    <message>
        <source>Laufnummer setzen</source>
        <translation>Set the running number</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Unternehmensdaten</source>
        <translation>Business data</translation>
    </message>
    <message>
        <source>Allgemein</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Vorlagen</source>
        <translation>Templates</translation>
    </message>
</context>
<context>
    <name>BusinessLogoField</name>
    <message>
        <source>Logo</source>
        <translation>Logo</translation>
    </message>
    <message>
        <source>Logo von %1</source>
        <translation>Logo of %1</translation>
    </message>
    <message>
        <source>Kein Logo</source>
        <translation>No logo</translation>
    </message>
    <message>
        <source>Logo auswählen</source>
        <translation>Choose a logo</translation>
    </message>
    <message>
        <source>Logo entfernen</source>
        <translation>Remove the logo</translation>
    </message>
    <message>
        <source>Bilder (*.png *.jpg *.jpeg *.gif *.bmp *.webp)</source>
        <translation>Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.webp)</translation>
    </message>
</context>
<context>
    <name>BusinessPage</name>
    <message>
        <source>Kunden und Unternehmen</source>
        <translation>Customers and businesses</translation>
    </message>
    <message>
        <source>Kunden</source>
        <translation>Customers</translation>
    </message>
    <message>
        <source>Unternehmen</source>
        <translation>Business</translation>
    </message>
    <message>
        <source>Statistik</source>
        <translation>Statistics</translation>
    </message>
</context>
<context>
    <name>BusinessStatsView</name>
    <message>
        <source>Unternehmen</source>
        <translation>Business</translation>
    </message>
    <message>
        <source>Kennzahlen</source>
        <translation>Key figures</translation>
    </message>
    <message>
        <source>Brutto</source>
        <translation>Gross</translation>
    </message>
    <message>
        <source>Netto</source>
        <translation>Net</translation>
    </message>
    <message>
        <source>Offene Rechnungen</source>
        <translation>Open invoices</translation>
    </message>
    <message>
        <source>Überfällige Rechnungen</source>
        <translation>Overdue invoices</translation>
    </message>
    <message>
        <source>Abgerechnete Rechnungen</source>
        <translation>Billed invoices</translation>
    </message>
    <message>
        <source>Angebotsentwürfe</source>
        <translation>Draft offers</translation>
    </message>
    <message>
        <source>Ausstehende Angebote</source>
        <translation>Pending offers</translation>
    </message>
    <message>
        <source>Zeitraum</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>Rechnungen zählen nach</source>
        <translation>Count invoices by</translation>
    </message>
    <message>
        <source>Abgeschlossen</source>
        <translation>Completed</translation>
    </message>
    <message>
        <source>Bezahlt</source>
        <translation>Paid</translation>
    </message>
    <message>
        <source>Ausgestellt</source>
        <translation>Issued</translation>
    </message>
    <message>
        <source>Woche</source>
        <translation>Week</translation>
    </message>
    <message>
        <source>Monat</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>Jahr</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>Vorheriger Zeitraum</source>
        <translation>Previous period</translation>
    </message>
    <message>
        <source>Aktuell</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>Nächster Zeitraum</source>
        <translation>Next period</translation>
    </message>
    <message>
        <source>Summe netto</source>
        <translation>Net total</translation>
    </message>
    <message>
        <source>Summe brutto</source>
        <translation>Gross total</translation>
    </message>
    <message>
        <source>Rabatte</source>
        <translation>Discounts</translation>
    </message>
    <message>
        <source>Rechnungen</source>
        <translation>Invoices</translation>
    </message>
    <message>
        <source>Steuern</source>
        <translation>Taxes</translation>
    </message>
    <message>
        <source>Letzte Rechnungen</source>
        <translation>Latest invoices</translation>
    </message>
</context>
<context>
    <name>BusinessTemplates</name>
    <message>
        <source>Steuersätze</source>
        <translation>Tax rates</translation>
    </message>
    <message>
        <source>Neue Steuer</source>
        <translation>New tax</translation>
    </message>
    <message>
        <source>Rechnungsnummer-Vorlagen</source>
        <translation>Invoice number templates</translation>
    </message>
    <message>
        <source>Für eindeutige und fortlaufende Rechnungsnummern</source>
        <translation>For unique and consecutive invoice numbers</translation>
    </message>
    <message>
        <source>z.B. [[ Laufnummer ]]-INV-12345-[[ Tag ]].[[ Monat ]].[[ Jahr ]] (Laufnummer ist erforderlich)</source>
        <translation>e.g. [[ Number ]]-INV-12345-[[ Day ]].[[ Month ]].[[ Year ]] (the number is required)</translation>
    </message>
    <message>
        <source>Neue Nummernvorlage</source>
        <translation>New number template</translation>
    </message>
</context>
<context>
    <name>BusinessesView</name>
    <message>
        <source>Neues Unternehmen</source>
        <translation>New business</translation>
    </message>
    <message>
        <source>Unternehmen</source>
        <translation>Business</translation>
    </message>
    <message>
        <source>Nicht gespeicherte Änderungen</source>
        <translation>Unsaved changes</translation>
    </message>
    <message>
        <source>Wähle ein Unternehmen aus.</source>
        <translation>Choose a business.</translation>
    </message>
</context>
<context>
    <name>CalendarAgenda</name>
    <message>
        <source>Termine</source>
        <translation>Events</translation>
    </message>
    <message>
        <source>Neuer Termin</source>
        <translation>New event</translation>
    </message>
    <message>
        <source>Keine Termine in diesem Zeitraum</source>
        <translation>No events in this period</translation>
    </message>
    <message>
        <source>Termine nach Tagen</source>
        <translation>Events by day</translation>
    </message>
    <message>
        <source>Termin %1 öffnen</source>
        <translation>Open event %1</translation>
    </message>
</context>
<context>
    <name>CalendarBackend</name>
    <message>
        <source>Projekte</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Die Aufgabe konnte nicht angelegt werden.</source>
        <translation>The task could not be created.</translation>
    </message>
</context>
<context>
    <name>CalendarController</name>
    <message>
        <source>Ganztägig</source>
        <translation>All day</translation>
    </message>
    <message>
        <source>Woche %1, %2. %3 - %4. %5</source>
        <translation>Week %1, %2 %3 - %4 %5</translation>
    </message>
</context>
<context>
    <name>CalendarListPane</name>
    <message>
        <source>Meine Kalender</source>
        <translation>My calendars</translation>
    </message>
    <message>
        <source>Kalender hinzufügen</source>
        <translation>Add calendar</translation>
    </message>
    <message>
        <source>Kalender %1 anzeigen</source>
        <translation>Show calendar %1</translation>
    </message>
    <message>
        <source>Kalender %1 entfernen</source>
        <translation>Remove calendar %1</translation>
    </message>
    <message>
        <source>Kalender eines Kollegen</source>
        <translation>A colleague&apos;s calendar</translation>
    </message>
    <message>
        <source>Freigabe gespeichert</source>
        <translation>Sharing saved</translation>
    </message>
    <message>
        <source>Freigabe fehlgeschlagen</source>
        <translation>Sharing failed</translation>
    </message>
    <message>
        <source>Kalender %1 freigeben</source>
        <translation>Share calendar %1</translation>
    </message>
    <message>
        <source>Kalender freigeben</source>
        <translation>Share calendar</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>CalendarPage</name>
    <message>
        <source>Termin gespeichert</source>
        <translation>Event saved</translation>
    </message>
    <message>
        <source>Termin gelöscht</source>
        <translation>Event deleted</translation>
    </message>
    <message>
        <source>Der Termin wurde nicht gespeichert: %1</source>
        <translation>The event was not saved: %1</translation>
    </message>
    <message>
        <source>Neuer Termin</source>
        <translation>New event</translation>
    </message>
    <message>
        <source>Zurück</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Weiter</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Heute</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Zeitzone %1</source>
        <translation>Time zone %1</translation>
    </message>
    <message>
        <source>Monat</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>Woche</source>
        <translation>Week</translation>
    </message>
    <message>
        <source>4 Tage</source>
        <translation>4 days</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>Agenda</source>
        <translation>Agenda</translation>
    </message>
    <message>
        <source>Termin und Aufgabe angelegt</source>
        <translation>Event and task created</translation>
    </message>
    <message>
        <source>Termin gespeichert, die Aufgabe nicht: %1</source>
        <translation>Event saved, but not its task: %1</translation>
    </message>
</context>
<context>
    <name>CalendarSemantics</name>
    <message>
        <source>ersten</source>
        <translation>first</translation>
    </message>
    <message>
        <source>zweiten</source>
        <translation>second</translation>
    </message>
    <message>
        <source>dritten</source>
        <translation>third</translation>
    </message>
    <message>
        <source>vierten</source>
        <translation>fourth</translation>
    </message>
    <message>
        <source>fünften</source>
        <translation>fifth</translation>
    </message>
    <message>
        <source>Monatlich am %1 %2</source>
        <translation>Monthly on the %1 %2</translation>
    </message>
    <message>
        <source>Einmalig</source>
        <translation>Once</translation>
    </message>
    <message>
        <source>Täglich</source>
        <translation>Daily</translation>
    </message>
    <message>
        <source>Wöchentlich am %1</source>
        <translation>Weekly on %1</translation>
    </message>
    <message>
        <source>Jährlich am %1. %2</source>
        <translation>Yearly on %2 %1</translation>
    </message>
    <message>
        <source>Jeden Montag bis Freitag</source>
        <translation>Every Monday to Friday</translation>
    </message>
    <message>
        <source>Benutzerdefiniert...</source>
        <translation>Custom...</translation>
    </message>
    <message>
        <source>Monatlich am</source>
        <translation>Monthly on day</translation>
    </message>
    <message>
        <source> bis </source>
        <translation> to </translation>
    </message>
    <message>
        <source>Tage</source>
        <translation>days</translation>
    </message>
</context>
<context>
    <name>CalendarShareView</name>
    <message>
        <source>Nicht freigeben</source>
        <translation>Do not share</translation>
    </message>
    <message>
        <source>Kalender freigeben</source>
        <translation>Share calendar</translation>
    </message>
    <message>
        <source>Link zum Freigeben abrufen</source>
        <translation>Get sharing link</translation>
    </message>
    <message>
        <source>Link zum Freigeben</source>
        <translation>Sharing link</translation>
    </message>
    <message>
        <source>Link in die Zwischenablage kopiert</source>
        <translation>Link copied to the clipboard</translation>
    </message>
    <message>
        <source>Kopieren</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Zurück</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>CannotUploadDialog</name>
    <message>
        <source>Hochladen nicht möglich</source>
        <translation>Upload not possible</translation>
    </message>
    <message>
        <source>Die Datei ist größer als erlaubt. Dateien dürfen höchstens %1 groß sein.</source>
        <translation>The file is larger than allowed. Files may be at most %1.</translation>
    </message>
    <message>
        <source>Die Datei ist größer als erlaubt.</source>
        <translation>The file is larger than allowed.</translation>
    </message>
    <message>
        <source>Der Speicherplatz deines Kontos reicht für diese Datei nicht mehr aus. Lösche Dateien, die du nicht mehr brauchst, und versuche es dann noch einmal.</source>
        <translation>Your account has no room left for this file. Delete files you no longer need and try again.</translation>
    </message>
    <message>
        <source>Die Übertragungen, die danach warteten, wurden abgebrochen.</source>
        <translation>The transfers waiting behind it were aborted.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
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
    <name>ColumnDialog</name>
    <message>
        <source>Bitte gib der Spalte einen Namen.</source>
        <translation>Please give the column a name.</translation>
    </message>
    <message>
        <source>Speichern fehlgeschlagen</source>
        <translation>Saving failed</translation>
    </message>
    <message>
        <source>Hinzufügen fehlgeschlagen</source>
        <translation>Adding failed</translation>
    </message>
    <message>
        <source>Entfernen fehlgeschlagen</source>
        <translation>Removing failed</translation>
    </message>
    <message>
        <source>Spalte bearbeiten</source>
        <translation>Edit column</translation>
    </message>
    <message>
        <source>Spalte hinzufügen</source>
        <translation>Add column</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Status der Aufgaben in dieser Spalte</source>
        <translation>Status of the tasks in this column</translation>
    </message>
    <message>
        <source>Beschreibung</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Spalte entfernen</source>
        <translation>Remove column</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CompactCalendar</name>
    <message>
        <source>Vorheriger Monat</source>
        <translation>Previous month</translation>
    </message>
    <message>
        <source>Nächster Monat</source>
        <translation>Next month</translation>
    </message>
</context>
<context>
    <name>ConversationRow</name>
    <message>
        <source>%1, ungelesen</source>
        <translation>%1, unread</translation>
    </message>
    <message>
        <source>Wiederherstellen</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Archivieren</source>
        <translation>Archive</translation>
    </message>
</context>
<context>
    <name>ConversationView</name>
    <message>
        <source>Nachricht</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Nachricht schreiben</source>
        <translation>Write a message</translation>
    </message>
    <message>
        <source>Senden</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Fehler: Mail konnte nicht erstellt werden.</source>
        <translation>Error: the message could not be created.</translation>
    </message>
</context>
<context>
    <name>CountryFinder</name>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
</context>
<context>
    <name>CountryList</name>
    <message>
        <source>Länder</source>
        <translation>Countries</translation>
    </message>
</context>
<context>
    <name>CustomerCreateDialog</name>
    <message>
        <source>Bitte gib dem Kunden einen Namen.</source>
        <translation>Please give the customer a name.</translation>
    </message>
    <message>
        <source>Neuer Kunde</source>
        <translation>New customer</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Firma</source>
        <translation>Company</translation>
    </message>
    <message>
        <source>Anlegen</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CustomerEditorsPrompt</name>
    <message>
        <source>Kunde ohne Namen</source>
        <translation>Customer without a name</translation>
    </message>
</context>
<context>
    <name>CustomerFields</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Firma</source>
        <translation>Company</translation>
    </message>
    <message>
        <source>E-Mail</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Telefon</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>Webseite</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>Straße</source>
        <translation>Street</translation>
    </message>
    <message>
        <source>Adresszusatz</source>
        <translation>Address line 2</translation>
    </message>
    <message>
        <source>PLZ</source>
        <translation>Postcode</translation>
    </message>
    <message>
        <source>Ort</source>
        <translation>City</translation>
    </message>
    <message>
        <source>Bundesland</source>
        <translation>State</translation>
    </message>
    <message>
        <source>USt-IdNr.</source>
        <translation>VAT ID</translation>
    </message>
    <message>
        <source>Bitte einen Betrag eingeben, etwa 85,50.</source>
        <translation>Please enter an amount, such as 85.50.</translation>
    </message>
    <message>
        <source>Bitte eine Zahl von 0 bis 10080 Minuten eingeben.</source>
        <translation>Please enter a number from 0 to 10080 minutes.</translation>
    </message>
    <message>
        <source>Land</source>
        <translation>Country</translation>
    </message>
    <message>
        <source>Land auswählen</source>
        <translation>Choose a country</translation>
    </message>
    <message>
        <source>Land: %1</source>
        <translation>Country: %1</translation>
    </message>
    <message>
        <source>Stundensatz</source>
        <translation>Hourly rate</translation>
    </message>
    <message>
        <source>Abrechnungsintervall (Minuten)</source>
        <translation>Billing interval (minutes)</translation>
    </message>
</context>
<context>
    <name>CustomerPage</name>
    <message>
        <source>Foto auswählen</source>
        <translation>Choose a photo</translation>
    </message>
    <message>
        <source>Bilder (*.png *.jpg *.jpeg *.gif *.bmp *.webp)</source>
        <translation>Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.webp)</translation>
    </message>
    <message>
        <source>Kunde ohne Namen</source>
        <translation>Customer without a name</translation>
    </message>
    <message>
        <source>Verwerfen</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Beschreibung</source>
        <translation>Description</translation>
    </message>
</context>
<context>
    <name>CustomerPhotoField</name>
    <message>
        <source>Foto von %1</source>
        <translation>Photo of %1</translation>
    </message>
    <message>
        <source>Foto auswählen</source>
        <translation>Choose a photo</translation>
    </message>
    <message>
        <source>Foto entfernen</source>
        <translation>Remove the photo</translation>
    </message>
</context>
<context>
    <name>CustomersView</name>
    <message>
        <source>Neuer Kunde</source>
        <translation>New customer</translation>
    </message>
    <message>
        <source>Nicht gespeicherte Änderungen</source>
        <translation>Unsaved changes</translation>
    </message>
    <message>
        <source>Kunde ohne Namen</source>
        <translation>Customer without a name</translation>
    </message>
    <message>
        <source>Suchen</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Kunden</source>
        <translation>Customers</translation>
    </message>
    <message>
        <source>Kunden werden geladen</source>
        <translation>Loading customers</translation>
    </message>
    <message>
        <source>Wähle links einen Kunden aus.</source>
        <translation>Choose a customer on the left.</translation>
    </message>
</context>
<context>
    <name>DateEventLinkPage</name>
    <message>
        <source>Termine am</source>
        <translation>Events on</translation>
    </message>
    <message>
        <source>Termin suchen</source>
        <translation>Search events</translation>
    </message>
    <message>
        <source>Name des Termins</source>
        <translation>Name of the event</translation>
    </message>
    <message>
        <source>Keine Termine gefunden</source>
        <translation>No events found</translation>
    </message>
    <message>
        <source>Termin %1 übernehmen</source>
        <translation>Use event %1</translation>
    </message>
</context>
<context>
    <name>DateTimeField</name>
    <message>
        <source>TT.MM.JJJJ</source>
        <translation>DD.MM.YYYY</translation>
    </message>
    <message>
        <source>Datum nicht erkannt</source>
        <translation>Date not recognised</translation>
    </message>
    <message>
        <source>Uhrzeit</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>hh:mm</source>
        <translation>hh:mm</translation>
    </message>
    <message>
        <source>Uhrzeit nicht erkannt</source>
        <translation>Time not recognised</translation>
    </message>
    <message>
        <source>Kalender</source>
        <translation>Calendar</translation>
    </message>
    <message>
        <source>Datum im Kalender wählen</source>
        <translation>Pick the date in the calendar</translation>
    </message>
    <message>
        <source>Vorhandener Termin</source>
        <translation>Existing event</translation>
    </message>
    <message>
        <source>Vorhandenen Termin verknüpfen</source>
        <translation>Link an existing event</translation>
    </message>
</context>
<context>
    <name>DayColumnsView</name>
    <message>
        <source>Ganztägig</source>
        <translation>All day</translation>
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
    <name>DurationField</name>
    <message>
        <source>Dauer nicht erkannt</source>
        <translation>Duration not recognised</translation>
    </message>
</context>
<context>
    <name>EffortActions</name>
    <message>
        <source>Nicht zusammengeführt: %1</source>
        <translation>Not merged: %1</translation>
    </message>
    <message>
        <source>Zeit löschen?</source>
        <translation>Delete time?</translation>
    </message>
    <message>
        <source>Die erfasste Zeit wird gelöscht.</source>
        <translation>The recorded time will be deleted.</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Nicht gelöscht: %1</source>
        <translation>Not deleted: %1</translation>
    </message>
</context>
<context>
    <name>EffortActivity</name>
    <message>
        <source>Zeitleiste</source>
        <translation>Timeline</translation>
    </message>
</context>
<context>
    <name>EffortChartView</name>
    <message>
        <source>Diagramm</source>
        <translation>Chart</translation>
    </message>
</context>
<context>
    <name>EffortDateField</name>
    <message>
        <source>TT.MM.JJJJ hh:mm</source>
        <translation>DD.MM.YYYY hh:mm</translation>
    </message>
</context>
<context>
    <name>EffortEditor</name>
    <message>
        <source>Zeit bearbeiten</source>
        <translation>Edit time</translation>
    </message>
    <message>
        <source>Zeit nachtragen</source>
        <translation>Record time afterwards</translation>
    </message>
    <message>
        <source>Bitte Datum und Uhrzeit wie 16.12.2026 09:30 eingeben.</source>
        <translation>Please enter date and time like 16.12.2026 09:30.</translation>
    </message>
    <message>
        <source>Der Beginn darf nicht in der Zukunft liegen.</source>
        <translation>The start must not lie in the future.</translation>
    </message>
    <message>
        <source>Das Ende muss nach dem Beginn liegen.</source>
        <translation>The end must lie after the start.</translation>
    </message>
    <message>
        <source>Nicht gespeichert: %1</source>
        <translation>Not saved: %1</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Beginn</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Ende</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Beschreibung</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Tag</translation>
    </message>
</context>
<context>
    <name>EffortList</name>
    <message>
        <source>Erfasste Zeiten</source>
        <translation>Recorded times</translation>
    </message>
    <message>
        <source>Zeit nachtragen</source>
        <translation>Record time afterwards</translation>
    </message>
    <message>
        <source>läuft</source>
        <translation>running</translation>
    </message>
    <message>
        <source>Zeit bearbeiten</source>
        <translation>Edit time</translation>
    </message>
    <message>
        <source>Mit der Zeit darunter zusammenführen</source>
        <translation>Merge with the time below</translation>
    </message>
    <message>
        <source>Zeit löschen</source>
        <translation>Delete time</translation>
    </message>
</context>
<context>
    <name>EffortStatistics</name>
    <message>
        <source>Statistik</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>Erfasste Zeit je Person</source>
        <translation>Time booked per person</translation>
    </message>
    <message>
        <source>Das Diagramm kann hier nicht angezeigt werden.</source>
        <translation>The chart cannot be shown here.</translation>
    </message>
</context>
<context>
    <name>EventCalendarField</name>
    <message>
        <source>Bitte einen Kalender wählen</source>
        <translation>Please choose a calendar</translation>
    </message>
    <message>
        <source>Kalender</source>
        <translation>Calendar</translation>
    </message>
</context>
<context>
    <name>EventDialog</name>
    <message>
        <source>Neuer Termin</source>
        <translation>New event</translation>
    </message>
    <message>
        <source>Termin bearbeiten</source>
        <translation>Edit event</translation>
    </message>
    <message>
        <source>Der Termin wurde nicht gespeichert: %1</source>
        <translation>The event was not saved: %1</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Der Termin wurde inzwischen neu geladen. Bitte schließen und erneut öffnen.</source>
        <translation>The event was reloaded meanwhile. Please close it and open it again.</translation>
    </message>
    <message>
        <source>Termin gelöscht</source>
        <translation>Event deleted</translation>
    </message>
    <message>
        <source>Termin ansehen</source>
        <translation>View event</translation>
    </message>
    <message>
        <source>Termin gespeichert</source>
        <translation>Event saved</translation>
    </message>
    <message>
        <source>Termin und Aufgabe angelegt</source>
        <translation>Event and task created</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>EventForm</name>
    <message>
        <source>Titel</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Ort</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>Aufgabe anlegen</source>
        <translation>Create task</translation>
    </message>
    <message>
        <source>Notizen</source>
        <translation>Notes</translation>
    </message>
</context>
<context>
    <name>EventParticipants</name>
    <message>
        <source>Teilnehmer</source>
        <translation>Participants</translation>
    </message>
    <message>
        <source>%1 entfernen</source>
        <translation>Remove %1</translation>
    </message>
    <message>
        <source>Teilnehmer hinzufügen</source>
        <translation>Add participant</translation>
    </message>
</context>
<context>
    <name>EventRecurrence</name>
    <message>
        <source>Wiederholung</source>
        <translation>Repeat</translation>
    </message>
</context>
<context>
    <name>EventTags</name>
    <message>
        <source>Schlagwort %1 entfernen</source>
        <translation>Remove tag %1</translation>
    </message>
    <message>
        <source>Schlagwort hinzufügen</source>
        <translation>Add tag</translation>
    </message>
</context>
<context>
    <name>EventTaskLinks</name>
    <message>
        <source>Verknüpfte Aufgaben</source>
        <translation>Linked tasks</translation>
    </message>
    <message>
        <source>Verknüpfung mit %1 entfernen</source>
        <translation>Remove the link to %1</translation>
    </message>
    <message>
        <source>Aufgabe verknüpfen</source>
        <translation>Link a task</translation>
    </message>
    <message>
        <source>Aufgabe suchen</source>
        <translation>Search tasks</translation>
    </message>
    <message>
        <source>%1 verknüpfen</source>
        <translation>Link %1</translation>
    </message>
</context>
<context>
    <name>EventTimeFields</name>
    <message>
        <source>Bitte einen Beginn angeben</source>
        <translation>Please enter a start</translation>
    </message>
    <message>
        <source>Bitte ein Ende angeben</source>
        <translation>Please enter an end</translation>
    </message>
    <message>
        <source>Das Ende liegt vor dem Beginn</source>
        <translation>The end lies before the start</translation>
    </message>
    <message>
        <source>Ganztägig</source>
        <translation>All day</translation>
    </message>
    <message>
        <source>Beginn</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Ende</source>
        <translation>End</translation>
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
    <name>FileCard</name>
    <message>
        <source>Dateien dieses Typs können hier nicht abgelegt werden.</source>
        <translation>Files of this type cannot be dropped here.</translation>
    </message>
    <message>
        <source>1 Datei wurde nicht hochgeladen.</source>
        <translation>1 file was not uploaded.</translation>
    </message>
    <message>
        <source>%1 Dateien wurden nicht hochgeladen.</source>
        <translation>%1 files were not uploaded.</translation>
    </message>
    <message>
        <source>1 Upload wurde abgebrochen.</source>
        <translation>1 upload was aborted.</translation>
    </message>
    <message>
        <source>%1 Uploads wurden abgebrochen.</source>
        <translation>%1 uploads were aborted.</translation>
    </message>
    <message>
        <source>1 Datei wurde nicht gelöscht.</source>
        <translation>1 file was not deleted.</translation>
    </message>
    <message>
        <source>%1 Dateien wurden nicht gelöscht.</source>
        <translation>%1 files were not deleted.</translation>
    </message>
    <message>
        <source>Die Kopie wurde nicht gespeichert.</source>
        <translation>The copy was not saved.</translation>
    </message>
    <message>
        <source>Das Speichern der Kopie wurde abgebrochen.</source>
        <translation>Saving the copy was aborted.</translation>
    </message>
    <message>
        <source>Kopie gespeichert</source>
        <translation>Copy saved</translation>
    </message>
    <message>
        <source>Dateien</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>Übertragungen (%1)</source>
        <translation>Transfers (%1)</translation>
    </message>
    <message>
        <source>Übertragungen</source>
        <translation>Transfers</translation>
    </message>
    <message>
        <source>Datei hinzufügen</source>
        <translation>Add a file</translation>
    </message>
    <message>
        <source>Keine Dateien.</source>
        <translation>No files.</translation>
    </message>
    <message>
        <source>Keine Dateien. Ziehe Dateien hierher oder füge sie hinzu.</source>
        <translation>No files. Drag files here or add them.</translation>
    </message>
    <message>
        <source>Dateien ersetzen?</source>
        <translation>Replace the files?</translation>
    </message>
    <message>
        <source>Diese Dateien gibt es hier schon: %1. Sollen sie beim Speichern durch die neuen ersetzt werden?</source>
        <translation>These files are here already: %1. Shall the new ones replace them when saving?</translation>
    </message>
    <message>
        <source>Ersetzen</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FileCardRow</name>
    <message>
        <source>Neu</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Wird ersetzt</source>
        <translation>Being replaced</translation>
    </message>
    <message>
        <source>Wird gelöscht</source>
        <translation>Being deleted</translation>
    </message>
    <message>
        <source>„%1“ konnte nicht geöffnet werden.</source>
        <translation>“%1” could not be opened.</translation>
    </message>
    <message>
        <source>Vorschau von %1</source>
        <translation>Preview of %1</translation>
    </message>
    <message>
        <source>Fortschritt von %1</source>
        <translation>Progress of %1</translation>
    </message>
    <message>
        <source>Öffnen</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Kopie speichern</source>
        <translation>Save a copy</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Wiederherstellen</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Hochladen fehlgeschlagen</source>
        <translation>Upload failed</translation>
    </message>
    <message>
        <source>Löschen fehlgeschlagen</source>
        <translation>Deletion failed</translation>
    </message>
    <message>
        <source>Hochladen abgebrochen</source>
        <translation>Upload aborted</translation>
    </message>
    <message>
        <source>Löschen abgebrochen</source>
        <translation>Deletion aborted</translation>
    </message>
</context>
<context>
    <name>FileListBackend</name>
    <message>
        <source>Die Datei „%1“ kann nicht gelesen werden.</source>
        <translation>The file “%1” cannot be read.</translation>
    </message>
</context>
<context>
    <name>FileTransferDialog</name>
    <message>
        <source>Übertragungen</source>
        <translation>Transfers</translation>
    </message>
    <message>
        <source>Keine laufenden Übertragungen.</source>
        <translation>No transfers running.</translation>
    </message>
    <message>
        <source>Fortschritt von %1</source>
        <translation>Progress of %1</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Übertragung abbrechen</source>
        <translation>Abort the transfer</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>FilesPage</name>
    <message>
        <source>Die Datei kann nicht gelöscht werden. Sie scheint noch in einem Programm geöffnet zu sein.</source>
        <translation>The file cannot be deleted. It seems to be still open in a program.</translation>
    </message>
    <message>
        <source>Datei nicht gefunden.</source>
        <translation>File not found.</translation>
    </message>
    <message>
        <source>Dateien</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>Synchronisieren</source>
        <translation>Synchronise</translation>
    </message>
    <message>
        <source>Geöffnete Dateien</source>
        <translation>Opened files</translation>
    </message>
    <message>
        <source>Noch keine Datei geöffnet.</source>
        <translation>No file opened yet.</translation>
    </message>
    <message>
        <source>Hier stehen die Dateien, die du aus einer Aufgabe, einem Projekt oder einer Rechnung geöffnet hast. Eine Datei hinzufügen und auf dem Server speichern kannst du dort unter „Dateien“.</source>
        <translation>Here are the files you opened from a task, a project or an invoice. You add a file and store it on the server there, under “Files”.</translation>
    </message>
    <message>
        <source>Übertragungen</source>
        <translation>Transfers</translation>
    </message>
    <message>
        <source>Änderungen verwerfen?</source>
        <translation>Discard the changes?</translation>
    </message>
    <message>
        <source>Die Datei wurde auf diesem Rechner geändert und noch nicht hochgeladen. Beim Löschen gehen diese Änderungen verloren.</source>
        <translation>The file was changed on this computer and not uploaded yet. Deleting it loses these changes.</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Finder</name>
    <message>
        <source>Einstellungen</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Sucheinstellungen</source>
        <translation>Search settings</translation>
    </message>
    <message>
        <source>Schlagwörter</source>
        <translation>Tags</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>Users</translation>
    </message>
    <message>
        <source>Standard wiederherstellen</source>
        <translation>Restore defaults</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Übernehmen</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Sucheinstellungen geändert</source>
        <translation>Search settings changed</translation>
    </message>
</context>
<context>
    <name>GroupMemberCard</name>
    <message>
        <source>%1 aus der Rolle entfernen</source>
        <translation>Remove %1 from the role</translation>
    </message>
    <message>
        <source>%1 in der Rolle behalten</source>
        <translation>Keep %1 in the role</translation>
    </message>
</context>
<context>
    <name>GroupRoleCard</name>
    <message>
        <source>Rolle %1</source>
        <translation>Role %1</translation>
    </message>
    <message>
        <source>Name der Rolle</source>
        <translation>Name of the role</translation>
    </message>
    <message>
        <source>Rolle %1 entfernen</source>
        <translation>Remove role %1</translation>
    </message>
    <message>
        <source>Rolle %1 behalten</source>
        <translation>Keep role %1</translation>
    </message>
    <message>
        <source>Die Rolle braucht einen Namen.</source>
        <translation>The role needs a name.</translation>
    </message>
</context>
<context>
    <name>GroupRootCard</name>
    <message>
        <source>Gruppen</source>
        <translation>Groups</translation>
    </message>
</context>
<context>
    <name>GroupTypeObject</name>
    <message>
        <source>Mitarbeiter</source>
        <comment>RoleDisplay</comment>
        <translation>Employees</translation>
    </message>
    <message>
        <source>Rollen</source>
        <comment>RoleDisplay</comment>
        <translation>Roles</translation>
    </message>
</context>
<context>
    <name>GroupsView</name>
    <message>
        <source>Gruppen</source>
        <translation>Groups</translation>
    </message>
    <message>
        <source>Neue Rolle</source>
        <translation>New role</translation>
    </message>
    <message>
        <source>Jede Rolle braucht einen Namen.</source>
        <translation>Every role needs a name.</translation>
    </message>
    <message>
        <source>Die Gruppen wurden nicht gespeichert: %1</source>
        <translation>The groups were not saved: %1</translation>
    </message>
    <message>
        <source>Wird geladen</source>
        <translation>Loading</translation>
    </message>
    <message>
        <source>Verwerfen</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Hinweis schließen</source>
        <translation>Close the notice</translation>
    </message>
</context>
<context>
    <name>InviteUserDialog</name>
    <message>
        <source>Benutzer einladen</source>
        <translation>Invite a user</translation>
    </message>
    <message>
        <source>Bitte einen Anmeldenamen eingeben.</source>
        <translation>Please enter a login name.</translation>
    </message>
    <message>
        <source>Der Benutzer wurde nicht eingeladen: %1</source>
        <translation>The user was not invited: %1</translation>
    </message>
    <message>
        <source>Anmeldename</source>
        <translation>Login name</translation>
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
        <source>E-Mail</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Einladen</source>
        <translation>Invite</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>InvoiceBusinessPicker</name>
    <message>
        <source>Unternehmen</source>
        <translation>Business</translation>
    </message>
    <message>
        <source>Unternehmen wählen</source>
        <translation>Choose business</translation>
    </message>
</context>
<context>
    <name>InvoiceCard</name>
    <message>
        <source>Ohne Namen</source>
        <translation>Without name</translation>
    </message>
</context>
<context>
    <name>InvoiceCustomerPicker</name>
    <message>
        <source>Kunde</source>
        <translation>Customer</translation>
    </message>
    <message>
        <source>Kunden suchen</source>
        <translation>Search customers</translation>
    </message>
</context>
<context>
    <name>InvoiceDiscountDialog</name>
    <message>
        <source>Rabatt</source>
        <translation>Discount</translation>
    </message>
    <message>
        <source>Rabatt in %</source>
        <translation>Discount in %</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Übernehmen</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>InvoiceDueDateQuestion</name>
    <message>
        <source>Soll das Zahlungsziel auch gleich von &lt;b&gt;%1&lt;/b&gt; auf &lt;b&gt;%2&lt;/b&gt; verschoben werden?</source>
        <translation>Move the due date from &lt;b&gt;%1&lt;/b&gt; to &lt;b&gt;%2&lt;/b&gt; as well?</translation>
    </message>
    <message>
        <source>Zahlungsziel</source>
        <translation>Due date</translation>
    </message>
    <message>
        <source>Verschieben</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>Nicht verschieben</source>
        <translation>Do not move</translation>
    </message>
</context>
<context>
    <name>InvoiceEditorTab</name>
    <message>
        <source>%1, nicht gespeichert</source>
        <translation>%1, not saved</translation>
    </message>
    <message>
        <source>Ungespeicherte Änderungen</source>
        <translation>Unsaved changes</translation>
    </message>
</context>
<context>
    <name>InvoiceEditorTabs</name>
    <message>
        <source>Neues Angebot</source>
        <translation>New offer</translation>
    </message>
    <message>
        <source>Neue Rechnung</source>
        <translation>New invoice</translation>
    </message>
    <message>
        <source>Geöffnete Angebote</source>
        <translation>Open offers</translation>
    </message>
    <message>
        <source>Geöffnete Rechnungen</source>
        <translation>Open invoices</translation>
    </message>
</context>
<context>
    <name>InvoiceFinder</name>
    <message>
        <source>Neues Angebot</source>
        <translation>New offer</translation>
    </message>
    <message>
        <source>Neue Rechnung</source>
        <translation>New invoice</translation>
    </message>
    <message>
        <source>Suchoptionen</source>
        <translation>Search options</translation>
    </message>
    <message>
        <source>Sucheinstellungen geändert</source>
        <translation>Search options changed</translation>
    </message>
    <message>
        <source>In Zahlungsverzug</source>
        <translation>Overdue</translation>
    </message>
    <message>
        <source>Seit </source>
        <translation>Since </translation>
    </message>
    <message>
        <source>Angebote</source>
        <translation>Offers</translation>
    </message>
    <message>
        <source>Rechnungen</source>
        <translation>Invoices</translation>
    </message>
    <message>
        <source>Angebote werden geladen</source>
        <translation>Loading offers</translation>
    </message>
    <message>
        <source>Rechnungen werden geladen</source>
        <translation>Loading invoices</translation>
    </message>
</context>
<context>
    <name>InvoiceFinderRow</name>
    <message>
        <source>Ohne Namen</source>
        <translation>Without name</translation>
    </message>
    <message>
        <source>Geöffnet</source>
        <translation>Open</translation>
    </message>
</context>
<context>
    <name>InvoiceFinderSettings</name>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Änderungsdatum</source>
        <translation>Date of change</translation>
    </message>
    <message>
        <source>Sortieren nach (aufsteigend)</source>
        <translation>Sort by (ascending)</translation>
    </message>
    <message>
        <source>Sortieren nach (absteigend)</source>
        <translation>Sort by (descending)</translation>
    </message>
    <message>
        <source>Sortieren nach</source>
        <translation>Sort by</translation>
    </message>
    <message>
        <source>Absteigend sortieren</source>
        <translation>Sort descending</translation>
    </message>
    <message>
        <source>Aufsteigend sortieren</source>
        <translation>Sort ascending</translation>
    </message>
    <message>
        <source>Angebote in folgenden Zuständen finden</source>
        <translation>Find offers in these states</translation>
    </message>
    <message>
        <source>Rechnungen in folgenden Zuständen finden</source>
        <translation>Find invoices in these states</translation>
    </message>
</context>
<context>
    <name>InvoiceFinderSettingsDialog</name>
    <message>
        <source>Suchoptionen</source>
        <translation>Search options</translation>
    </message>
    <message>
        <source>Auf Standardeinstellungen zurücksetzen</source>
        <translation>Reset to defaults</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Anwenden</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>InvoiceIncognitoList</name>
    <message>
        <source>Nicht verrechenbare Aufwände</source>
        <translation>Non-billable efforts</translation>
    </message>
    <message>
        <source>Wieder verrechnen</source>
        <translation>Bill again</translation>
    </message>
</context>
<context>
    <name>InvoiceLines</name>
    <message>
        <source>Hier ablegen</source>
        <translation>Drop here</translation>
    </message>
    <message>
        <source>Neue Zeile</source>
        <translation>New line</translation>
    </message>
    <message>
        <source>Aktion auf markierte Zeilen</source>
        <translation>Action on marked lines</translation>
    </message>
    <message>
        <source>Zeilen löschen</source>
        <translation>Delete lines</translation>
    </message>
    <message>
        <source>Als nicht verrechenbaren Aufwand setzen</source>
        <translation>Set as non-billable effort</translation>
    </message>
</context>
<context>
    <name>InvoiceListItem</name>
    <message>
        <source>Heute</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Gestern</source>
        <translation>Yesterday</translation>
    </message>
    <message>
        <source>%1 Tagen</source>
        <translation>%1 days</translation>
    </message>
</context>
<context>
    <name>InvoiceNumberTemplateField</name>
    <message>
        <source>Nummernvorlage</source>
        <translation>Number template</translation>
    </message>
</context>
<context>
    <name>InvoiceObjectView</name>
    <message>
        <source>Projekt</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>Aufgabe</source>
        <translation>Task</translation>
    </message>
    <message>
        <source>Projekt %1 öffnen</source>
        <translation>Open project %1</translation>
    </message>
    <message>
        <source>Aufgabe %1 öffnen</source>
        <translation>Open task %1</translation>
    </message>
</context>
<context>
    <name>InvoicePage</name>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Verwerfen</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>Rechnung aus Angebot erstellen</source>
        <translation>Create invoice from offer</translation>
    </message>
    <message>
        <source>Bereiche des Angebots</source>
        <translation>Parts of the offer</translation>
    </message>
    <message>
        <source>Bereiche der Rechnung</source>
        <translation>Parts of the invoice</translation>
    </message>
    <message>
        <source>Übersicht</source>
        <translation>Overview</translation>
    </message>
    <message>
        <source>Nachrichten</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>Dateien</source>
        <translation>Files</translation>
    </message>
</context>
<context>
    <name>InvoicePageFiles</name>
    <message>
        <source>Aus dem Angebot erstellte PDF Dateien</source>
        <translation>PDF files made from the offer</translation>
    </message>
    <message>
        <source>Aus der Rechnung erstellte PDF Dateien</source>
        <translation>PDF files made from the invoice</translation>
    </message>
</context>
<context>
    <name>InvoicePageOverview</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Referenz</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>Nummer: %1</source>
        <translation>Number: %1</translation>
    </message>
    <message>
        <source>Ausgestellt am</source>
        <translation>Issued on</translation>
    </message>
    <message>
        <source>Zahlungsziel</source>
        <translation>Due date</translation>
    </message>
    <message>
        <source>Leistungsbeginn</source>
        <translation>Service start</translation>
    </message>
    <message>
        <source>Leistungsende</source>
        <translation>Service end</translation>
    </message>
    <message>
        <source>Zahlungsbedingungen</source>
        <translation>Payment terms</translation>
    </message>
    <message>
        <source>Gültigkeit des Angebots</source>
        <translation>Validity of the offer</translation>
    </message>
    <message>
        <source>Auftragsbestätigung</source>
        <translation>Order confirmation</translation>
    </message>
</context>
<context>
    <name>InvoicePayDateDialog</name>
    <message>
        <source>Bezahlt am</source>
        <translation>Paid on</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Übernehmen</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>InvoicePdfAction</name>
    <message>
        <source>PDF erstellen</source>
        <translation>Create PDF</translation>
    </message>
    <message>
        <source>PDF des Dokuments erstellen und speichern</source>
        <translation>Create and store the document&apos;s PDF</translation>
    </message>
</context>
<context>
    <name>InvoicePdfBackend</name>
    <message>
        <source>Angebot</source>
        <translation>Offer</translation>
    </message>
    <message>
        <source>Rechnung</source>
        <translation>Invoice</translation>
    </message>
    <message>
        <source>Steuernummer</source>
        <translation>Tax number</translation>
    </message>
    <message>
        <source>Kontoinhaber</source>
        <translation>Account holder</translation>
    </message>
    <message>
        <source>Gesamtbetrag</source>
        <translation>Total amount</translation>
    </message>
    <message>
        <source>Verwendungszweck</source>
        <translation>Reference</translation>
    </message>
    <message>
        <source>Bankinstitut</source>
        <translation>Bank</translation>
    </message>
    <message>
        <source>Beschreibung</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Brutto</source>
        <translation>Gross</translation>
    </message>
    <message>
        <source>Netto</source>
        <translation>Net</translation>
    </message>
    <message>
        <source>Menge</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>Preis</source>
        <translation>Price</translation>
    </message>
    <message>
        <source>Seite</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>von</source>
        <translation>of</translation>
    </message>
    <message>
        <source>Zahlbar bis</source>
        <translation>Payable until</translation>
    </message>
    <message>
        <source>Summe (exkl.)</source>
        <translation>Total (excl.)</translation>
    </message>
    <message>
        <source>Summe (inkl.)</source>
        <translation>Total (incl.)</translation>
    </message>
    <message>
        <source>Rabatt (%1)</source>
        <translation>Discount (%1)</translation>
    </message>
    <message>
        <source>Kostenaufstellung</source>
        <translation>Cost statement</translation>
    </message>
    <message>
        <source>Rechnungsaufstellung</source>
        <translation>Invoice statement</translation>
    </message>
    <message>
        <source>Datum der Auslieferung od. Zeitraum der Leistungserbringung</source>
        <translation>Date of delivery or period of service</translation>
    </message>
    <message>
        <source>Details zu Angebotsposten</source>
        <translation>Details of the offer items</translation>
    </message>
    <message>
        <source>Details zu Rechnungsposten</source>
        <translation>Details of the invoice items</translation>
    </message>
    <message>
        <source>Zahlungsbedingungen</source>
        <translation>Payment terms</translation>
    </message>
    <message>
        <source>Der QR-Code (englisch Quick Response, „schnelle Antwort“, als Markenbegriff „QR-Code“) ist ein zweidimensionaler Code - ähnlich des handelsüblichen Barcodes. Dieser kann nun zur Initiierung von Zahlungsaufträgen verwendet werden.</source>
        <translation>The QR code (Quick Response) is a two-dimensional code, similar to a common barcode. It can be used to start a payment order.</translation>
    </message>
    <message>
        <source>Auftragsbestätigung</source>
        <translation>Order confirmation</translation>
    </message>
    <message>
        <source>Anmerkungen</source>
        <translation>Remarks</translation>
    </message>
    <message>
        <source>Gültigkeit</source>
        <translation>Validity</translation>
    </message>
    <message>
        <source>Datum, Ort</source>
        <translation>Date, place</translation>
    </message>
    <message>
        <source>Firmenmäßige Zeichnung</source>
        <translation>Company signature</translation>
    </message>
    <message>
        <source>bis</source>
        <translation>to</translation>
    </message>
    <message>
        <source>Das erzeugte PDF ist größer als 32 MiB und wurde nicht gespeichert.</source>
        <translation>The PDF made is larger than 32 MiB and was not stored.</translation>
    </message>
    <message>
        <source>Das erzeugte PDF ist ungültig.</source>
        <translation>The PDF made is not valid.</translation>
    </message>
</context>
<context>
    <name>InvoicePdfMessage</name>
    <message>
        <source>PDF</source>
        <translation>PDF</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Kopie speichern</source>
        <translation>Save a copy</translation>
    </message>
    <message>
        <source>Als E-Mail verschicken</source>
        <translation>Send as e-mail</translation>
    </message>
    <message>
        <source>Öffnen</source>
        <translation>Open</translation>
    </message>
</context>
<context>
    <name>InvoicePdfWebView</name>
    <message>
        <source>PDF-Erstellung</source>
        <translation>PDF creation</translation>
    </message>
</context>
<context>
    <name>InvoiceSearchField</name>
    <message>
        <source>Suchen</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Kunde hinzufügen</source>
        <translation>Add customer</translation>
    </message>
    <message>
        <source>Kunde suchen</source>
        <translation>Search customer</translation>
    </message>
    <message>
        <source>Kunden</source>
        <translation>Customers</translation>
    </message>
    <message>
        <source>Kunde ohne Namen</source>
        <translation>Customer without name</translation>
    </message>
</context>
<context>
    <name>InvoiceSemantics</name>
    <message>
        <source>Status unbekannt</source>
        <comment>InvoiceSemantics</comment>
        <translation>Status unknown</translation>
    </message>
    <message>
        <source>Entwurf</source>
        <comment>InvoiceSemantics</comment>
        <translation>Draft</translation>
    </message>
    <message>
        <source>Gelegt</source>
        <comment>InvoiceSemantics</comment>
        <translation>Sent</translation>
    </message>
    <message>
        <source>In Revision</source>
        <comment>InvoiceSemantics</comment>
        <translation>In revision</translation>
    </message>
    <message>
        <source>Archiviert</source>
        <comment>InvoiceSemantics</comment>
        <translation>Archived</translation>
    </message>
    <message>
        <source>In Mahnung</source>
        <comment>InvoiceSemantics</comment>
        <translation>Dunning</translation>
    </message>
    <message>
        <source>Uneinbringlich</source>
        <comment>InvoiceSemantics</comment>
        <translation>Uncollectable</translation>
    </message>
    <message>
        <source>Bezahlt</source>
        <comment>InvoiceSemantics</comment>
        <translation>Paid</translation>
    </message>
    <message>
        <source>Abgelehnt</source>
        <comment>InvoiceSemantics</comment>
        <translation>Rejected</translation>
    </message>
    <message>
        <source>Beauftragt</source>
        <comment>InvoiceSemantics</comment>
        <translation>Commissioned</translation>
    </message>
</context>
<context>
    <name>InvoiceSourceDialog</name>
    <message>
        <source>Neues Angebot von Unternehmen</source>
        <translation>New offer from business</translation>
    </message>
    <message>
        <source>Neue Rechnung von Unternehmen</source>
        <translation>New invoice from business</translation>
    </message>
    <message>
        <source>Steuern</source>
        <translation>Taxes</translation>
    </message>
    <message>
        <source>Neue Steuer</source>
        <translation>New tax</translation>
    </message>
    <message>
        <source>Stundensatz</source>
        <translation>Hourly rate</translation>
    </message>
    <message>
        <source>Abrechnungsintervall (Minuten)</source>
        <translation>Billing interval (minutes)</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Voransicht</source>
        <translation>Preview</translation>
    </message>
</context>
<context>
    <name>InvoiceStatusTimeline</name>
    <message>
        <source>Der Rechnung fehlt noch ein zugewiesener Kunde.</source>
        <translation>The invoice has no customer yet.</translation>
    </message>
    <message>
        <source>Der Rechnung fehlt noch ein zugewiesenes Unternehmen.</source>
        <translation>The invoice has no business yet.</translation>
    </message>
    <message>
        <source>Komplikation</source>
        <translation>Complication</translation>
    </message>
</context>
<context>
    <name>InvoiceTotals</name>
    <message>
        <source>Summe (exkl.)</source>
        <translation>Total (excl.)</translation>
    </message>
    <message>
        <source>Rabatt definieren</source>
        <translation>Set discount</translation>
    </message>
    <message>
        <source>Rabatt (</source>
        <translation>Discount (</translation>
    </message>
    <message>
        <source> %)</source>
        <translation> %)</translation>
    </message>
    <message>
        <source>Summe (inkl.)</source>
        <translation>Total (incl.)</translation>
    </message>
</context>
<context>
    <name>InvoicesPage</name>
    <message>
        <source>Rechnungen oder Angebote</source>
        <translation>Invoices or offers</translation>
    </message>
    <message>
        <source>Rechnungen</source>
        <translation>Invoices</translation>
    </message>
    <message>
        <source>Angebote</source>
        <translation>Offers</translation>
    </message>
</context>
<context>
    <name>LineItemCommentDialog</name>
    <message>
        <source>Zeile kommentieren</source>
        <translation>Comment on the line</translation>
    </message>
    <message>
        <source>Kommentar</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Vorschau</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Setzen</source>
        <translation>Set</translation>
    </message>
</context>
<context>
    <name>LineItemDelegate</name>
    <message>
        <source>Zeile markieren</source>
        <translation>Mark line</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Zeile kommentieren</source>
        <translation>Comment on the line</translation>
    </message>
    <message>
        <source>Menge</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>Preis</source>
        <translation>Price</translation>
    </message>
    <message>
        <source>Steuern</source>
        <translation>Taxes</translation>
    </message>
    <message>
        <source>Steuern der Zeile festlegen</source>
        <translation>Set the line&apos;s taxes</translation>
    </message>
    <message>
        <source>Zeile durch Unteraufgaben ersetzen</source>
        <translation>Replace the line by its subtasks</translation>
    </message>
</context>
<context>
    <name>LineItemReference</name>
    <message>
        <source>Neue Aufgabe</source>
        <translation>New task</translation>
    </message>
    <message>
        <source>Neues Projekt</source>
        <translation>New project</translation>
    </message>
    <message>
        <source>Nichts anlegen</source>
        <translation>Create nothing</translation>
    </message>
</context>
<context>
    <name>LineItemTaxDialog</name>
    <message>
        <source>Steuern</source>
        <translation>Taxes</translation>
    </message>
    <message>
        <source>Neue Steuer</source>
        <translation>New tax</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Steuern anwenden</source>
        <translation>Apply taxes</translation>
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
    <name>LinkRow</name>
    <message>
        <source>Aufgabe</source>
        <translation>Task</translation>
    </message>
    <message>
        <source>Projekt</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Rückgängig</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Zurücknehmen</source>
        <translation>Revert</translation>
    </message>
    <message>
        <source>Entfernen</source>
        <translation>Remove</translation>
    </message>
</context>
<context>
    <name>LinksBackend</name>
    <message>
        <source>Element ist bereits verbunden.</source>
        <translation>Element is already linked.</translation>
    </message>
    <message>
        <source>Möglicher geschlossener Zirkelbezug festgestellt.</source>
        <translation>Possible circular reference detected.</translation>
    </message>
    <message>
        <source>Linktype unpassend.</source>
        <translation>Link type does not fit.</translation>
    </message>
    <message>
        <source>Angefordertes Element ist kein Bestandteil der Liste.</source>
        <translation>The requested element is not part of the list.</translation>
    </message>
</context>
<context>
    <name>LinksPanel</name>
    <message>
        <source>Blockiert</source>
        <translation>Blocks</translation>
    </message>
    <message>
        <source>Blockiert durch</source>
        <translation>Blocked by</translation>
    </message>
    <message>
        <source>Untergeordnet</source>
        <translation>Children</translation>
    </message>
    <message>
        <source>Übergeordnet</source>
        <translation>Parents</translation>
    </message>
    <message>
        <source>Verwandt</source>
        <translation>Related</translation>
    </message>
    <message>
        <source>Verwandt mit</source>
        <translation>Related to</translation>
    </message>
    <message>
        <source>Abonnenten</source>
        <translation>Subscribers</translation>
    </message>
    <message>
        <source>Abonniert</source>
        <translation>Subscribed to</translation>
    </message>
    <message>
        <source>Verknüpfungen</source>
        <translation>Links</translation>
    </message>
</context>
<context>
    <name>LinksSection</name>
    <message>
        <source>Keine Verknüpfungen</source>
        <translation>No links</translation>
    </message>
    <message>
        <source>Die Verknüpfungen konnten nicht gespeichert werden.</source>
        <translation>The links could not be saved.</translation>
    </message>
    <message>
        <source>Hinzufügen: suchen</source>
        <translation>Add: search</translation>
    </message>
    <message>
        <source>Verknüpfung hinzufügen</source>
        <translation>Add link</translation>
    </message>
</context>
<context>
    <name>ListViewLight</name>
    <message>
        <source>Liste blättern</source>
        <translation>Scroll list</translation>
    </message>
</context>
<context>
    <name>LoginAccountChoice</name>
    <message>
        <source>Demo</source>
        <translation>Demo</translation>
    </message>
    <message>
        <source>Netzwerk</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>Cloud</source>
        <translation>Cloud</translation>
    </message>
    <message>
        <source>Lokal</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>Neues Konto</source>
        <translation>New account</translation>
    </message>
    <message>
        <source>Verbindungsart</source>
        <translation>Connection type</translation>
    </message>
</context>
<context>
    <name>LoginAccountFields</name>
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
</context>
<context>
    <name>LoginError</name>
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
        <source>Die Demodaten konnten nicht geladen werden.</source>
        <translation>The demo data could not be loaded.</translation>
    </message>
    <message>
        <source>Der Demo-Dienst ist nicht erreichbar.</source>
        <translation>The demo service cannot be reached.</translation>
    </message>
    <message>
        <source>Der Cloud-Dienst kennt dieses Konto nicht.</source>
        <translation>The cloud service does not know this account.</translation>
    </message>
    <message>
        <source>Die Anmeldung ist fehlgeschlagen.</source>
        <translation>The login failed.</translation>
    </message>
</context>
<context>
    <name>LoginPage</name>
    <message>
        <source>Anmelden bei Veltrane</source>
        <translation>Log in to Veltrane</translation>
    </message>
    <message>
        <source>Anmelden</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>Das Update konnte nicht installiert werden. Melde dich erneut an, um mit der bisherigen Version weiterzuarbeiten.</source>
        <translation>The update could not be installed. Log in again to go on with the current version.</translation>
    </message>
    <message>
        <source>Demo ausprobieren</source>
        <translation>Try the demo</translation>
    </message>
</context>
<context>
    <name>LoginUpdateStatus</name>
    <message>
        <source>Update wird heruntergeladen... </source>
        <translation>Downloading the update... </translation>
    </message>
    <message>
        <source>Suche nach einer neuen Version ...</source>
        <translation>Looking for a new version ...</translation>
    </message>
</context>
<context>
    <name>MailItem</name>
    <message>
        <source>Heute</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Gestern</source>
        <translation>Yesterday</translation>
    </message>
    <message>
        <source>Aktueller Monat</source>
        <translation>Current month</translation>
    </message>
</context>
<context>
    <name>MailTextBackend</name>
    <message>
        <source>Fehler: Nachricht ohne Text kann nicht erstellt werden.</source>
        <translation>Error: a message without text cannot be created.</translation>
    </message>
    <message>
        <source>Fehler: Mail konnte nicht erstellt werden.</source>
        <translation>Error: the message could not be created.</translation>
    </message>
    <message>
        <source>Fehler: Tags konnten nicht gespeichert werden.</source>
        <translation>Error: the tags could not be saved.</translation>
    </message>
    <message>
        <source>Fehler: Server reagiert nicht.</source>
        <translation>Error: the server does not respond.</translation>
    </message>
</context>
<context>
    <name>MarkdownText</name>
    <message>
        <source>Link kann nicht geöffnet werden</source>
        <translation>Link cannot be opened</translation>
    </message>
</context>
<context>
    <name>MessageCard</name>
    <message>
        <source>Aus Favoriten entfernen</source>
        <translation>Remove from favourites</translation>
    </message>
    <message>
        <source>Zu Favoriten hinzufügen</source>
        <translation>Add to favourites</translation>
    </message>
    <message>
        <source>Als gelesen markieren</source>
        <translation>Mark as read</translation>
    </message>
    <message>
        <source>Nachricht</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Aufgabe</source>
        <translation>Task</translation>
    </message>
    <message>
        <source>Aufgabe %1 öffnen</source>
        <translation>Open task %1</translation>
    </message>
    <message>
        <source>Projekt</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>Projekt %1 öffnen</source>
        <translation>Open project %1</translation>
    </message>
    <message>
        <source>Antworten</source>
        <translation>Replies</translation>
    </message>
    <message>
        <source>Aufgabe erstellen</source>
        <translation>Create task</translation>
    </message>
    <message>
        <source>Antwort</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>Senden</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Antworten von</source>
        <translation>Replies from</translation>
    </message>
</context>
<context>
    <name>MessageComposer</name>
    <message>
        <source>Neue Nachricht</source>
        <translation>New message</translation>
    </message>
    <message>
        <source>Empfänger</source>
        <translation>Recipients</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>Users</translation>
    </message>
    <message>
        <source>Nachricht</source>
        <translation>Message</translation>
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
    <name>MessageListView</name>
    <message>
        <source>Suchen</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Sortieren nach</source>
        <translation>Sort by</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Eingang</source>
        <translation>Inbox</translation>
    </message>
    <message>
        <source>Aufsteigend sortiert</source>
        <translation>Sorted ascending</translation>
    </message>
    <message>
        <source>Absteigend sortiert</source>
        <translation>Sorted descending</translation>
    </message>
    <message>
        <source>1 neue Nachricht</source>
        <translation>1 new message</translation>
    </message>
    <message>
        <source>%1 neue Nachrichten</source>
        <translation>%1 new messages</translation>
    </message>
    <message>
        <source>Keine Nachrichten</source>
        <translation>No messages</translation>
    </message>
</context>
<context>
    <name>MessagesPage</name>
    <message>
        <source>Nachrichtenbereiche</source>
        <translation>Message areas</translation>
    </message>
    <message>
        <source>Unterhaltungen</source>
        <translation>Conversations</translation>
    </message>
    <message>
        <source>Neueste</source>
        <translation>Newest</translation>
    </message>
    <message>
        <source>Empfangen</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>Gesendet</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>Favoriten</source>
        <translation>Favourites</translation>
    </message>
    <message>
        <source>Neue Nachricht</source>
        <translation>New message</translation>
    </message>
    <message>
        <source>Aktiv</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>Archiviert</source>
        <translation>Archived</translation>
    </message>
    <message>
        <source>Nachricht gesendet</source>
        <translation>Message sent</translation>
    </message>
</context>
<context>
    <name>MonthView</name>
    <message>
        <source>1 weiteres Element</source>
        <translation>1 more item</translation>
    </message>
    <message>
        <source>%1 weitere Elemente</source>
        <translation>%1 more items</translation>
    </message>
</context>
<context>
    <name>NavigationEntries</name>
    <message>
        <source>Agenda</source>
        <translation>Agenda</translation>
    </message>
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
    <message>
        <source>Aktivität</source>
        <translation>Activity</translation>
    </message>
    <message>
        <source>Statistik</source>
        <translation>Statistics</translation>
    </message>
</context>
<context>
    <name>NewBusinessDialog</name>
    <message>
        <source>Neues Unternehmen</source>
        <translation>New business</translation>
    </message>
    <message>
        <source>Bitte einen Namen eingeben.</source>
        <translation>Please enter a name.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Anlegen</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>NoteListBackend</name>
    <message>
        <source>Fehler: Notiz konnte nicht gespeichert werden.</source>
        <translation>Error: the note could not be saved.</translation>
    </message>
</context>
<context>
    <name>NotesPage</name>
    <message>
        <source>Gelb</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>Grün</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>Blau</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>Rosa</source>
        <translation>Pink</translation>
    </message>
    <message>
        <source>Notizen</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Neue Notiz</source>
        <translation>New note</translation>
    </message>
    <message>
        <source>Notiz</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Farbe %1</source>
        <translation>Colour %1</translation>
    </message>
    <message>
        <source>Notiz löschen</source>
        <translation>Delete note</translation>
    </message>
</context>
<context>
    <name>NumberTemplate</name>
    <message>
        <source>Laufnummer</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Monat</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>Jahr</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>Id</source>
        <translation>Id</translation>
    </message>
</context>
<context>
    <name>NumberTemplateDelegate</name>
    <message>
        <source>Nummernvorlage</source>
        <translation>Number template</translation>
    </message>
    <message>
        <source>Nummernvorlage löschen</source>
        <translation>Delete number template</translation>
    </message>
</context>
<context>
    <name>OfferProjectDialogs</name>
    <message>
        <source>Projekt erstellt</source>
        <translation>Project created</translation>
    </message>
    <message>
        <source>Projekt erstellen</source>
        <translation>Create project</translation>
    </message>
    <message>
        <source>Möchtest du gleich ein Projekt passend zu diesem Angebot erstellen?</source>
        <translation>Do you want to create a project for this offer now?</translation>
    </message>
    <message>
        <source>Nicht jetzt</source>
        <translation>Not now</translation>
    </message>
    <message>
        <source>Verantwortliche Person</source>
        <translation>Responsible person</translation>
    </message>
    <message>
        <source>Farbe wählen</source>
        <translation>Choose colour</translation>
    </message>
    <message>
        <source>Stichworte</source>
        <translation>Tags</translation>
    </message>
    <message>
        <source>durch Kommas getrennt</source>
        <translation>separated by commas</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Bestätigen</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Projekt nicht erstellt</source>
        <translation>Project not created</translation>
    </message>
    <message>
        <source>Anzeigen</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>OpenBoard</name>
    <message>
        <source>Verschieben fehlgeschlagen</source>
        <translation>Moving failed</translation>
    </message>
    <message>
        <source>Hinzufügen fehlgeschlagen</source>
        <translation>Adding failed</translation>
    </message>
    <message>
        <source>Entfernen fehlgeschlagen</source>
        <translation>Removing failed</translation>
    </message>
</context>
<context>
    <name>OpenBusiness</name>
    <message>
        <source>Nummer zu niedrig</source>
        <translation>Number too low</translation>
    </message>
    <message>
        <source>Die neue Laufnummer muss größer als die letzte Laufnummer die einem Angebot oder einer Rechnung zugewiesen wurde. (%1)</source>
        <translation>The new running number must be greater than the last running number given to an offer or an invoice. (%1)</translation>
    </message>
    <message>
        <source>Die Laufnummer darf nicht negativ sein.</source>
        <translation>The running number must not be negative.</translation>
    </message>
</context>
<context>
    <name>OpenInvoice</name>
    <message>
        <source>Das PDF ist leer und wurde nicht gespeichert.</source>
        <translation>The PDF is empty and was not stored.</translation>
    </message>
    <message>
        <source>Das PDF konnte nicht zwischengespeichert werden.</source>
        <translation>The PDF could not be written to a temporary file.</translation>
    </message>
    <message>
        <source>Das PDF konnte nicht gelesen werden.</source>
        <translation>The PDF could not be read.</translation>
    </message>
    <message>
        <source>Vorschau</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Angebot</source>
        <translation>Offer</translation>
    </message>
    <message>
        <source>Rechnung </source>
        <translation>Invoice </translation>
    </message>
</context>
<context>
    <name>OpenProject</name>
    <message>
        <source>Neues Projekt</source>
        <translation>New project</translation>
    </message>
    <message>
        <source>Zeitplan</source>
        <translation>Schedule</translation>
    </message>
</context>
<context>
    <name>OpenTask</name>
    <message>
        <source>Neue Aufgabe</source>
        <translation>New task</translation>
    </message>
    <message>
        <source>Zeitplan</source>
        <translation>Schedule</translation>
    </message>
</context>
<context>
    <name>OpenTasksView</name>
    <message>
        <source>Geöffnete Aufgaben</source>
        <translation>Open tasks</translation>
    </message>
    <message>
        <source>Neue Aufgabe</source>
        <translation>New task</translation>
    </message>
    <message>
        <source>%1, nicht gespeichert</source>
        <translation>%1, not saved</translation>
    </message>
    <message>
        <source>Ungespeicherte Änderungen</source>
        <translation>Unsaved changes</translation>
    </message>
</context>
<context>
    <name>OrvoSession</name>
    <message>
        <source>/de/demo/download/latest</source>
        <translation>/en/demo/download/latest</translation>
    </message>
    <message>
        <source>Demo</source>
        <translation>Demo</translation>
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
    <name>OverlapDialog</name>
    <message>
        <source>Fehler: Zeit kann nicht überlappend erfasst werden!</source>
        <translation>Error: time cannot be recorded overlapping!</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Die Zeit überschneidet sich mit anderen erfassten Zeiten.</source>
        <translation>The time overlaps other recorded times.</translation>
    </message>
</context>
<context>
    <name>PasswordDialog</name>
    <message>
        <source>Eigenes Passwort ändern</source>
        <translation>Change my password</translation>
    </message>
    <message>
        <source>Passwort zurücksetzen</source>
        <translation>Reset the password</translation>
    </message>
    <message>
        <source>Bitte ein neues Passwort eingeben.</source>
        <translation>Please enter a new password.</translation>
    </message>
    <message>
        <source>Das Passwort wurde nicht geändert: %1</source>
        <translation>The password was not changed: %1</translation>
    </message>
    <message>
        <source>Neues Passwort</source>
        <translation>New password</translation>
    </message>
    <message>
        <source>Passwort ändern</source>
        <translation>Change the password</translation>
    </message>
    <message>
        <source>Zurücksetzen</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PendingPicture</name>
    <message>
        <source>Das Bild kann nicht gelesen werden.</source>
        <translation>The picture cannot be read.</translation>
    </message>
    <message>
        <source>Das Bild kann nicht zwischengespeichert werden.</source>
        <translation>The picture cannot be kept for upload.</translation>
    </message>
</context>
<context>
    <name>PeriodSelector</name>
    <message>
        <source>Tag</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>Woche</source>
        <translation>Week</translation>
    </message>
    <message>
        <source>Monat</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>Jahr</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>Zeitraum</source>
        <translation>Date range</translation>
    </message>
    <message>
        <source>Zeitraster</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>Vorheriger Zeitraum</source>
        <translation>Previous period</translation>
    </message>
    <message>
        <source>Aktueller Zeitraum</source>
        <translation>Current period</translation>
    </message>
    <message>
        <source>Heute</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Nächster Zeitraum</source>
        <translation>Next period</translation>
    </message>
    <message>
        <source>Von</source>
        <translation>From</translation>
    </message>
    <message>
        <source>Von (JJJJ-MM-TT)</source>
        <translation>From (YYYY-MM-DD)</translation>
    </message>
    <message>
        <source>Bis</source>
        <translation>To</translation>
    </message>
    <message>
        <source>Bis (JJJJ-MM-TT)</source>
        <translation>To (YYYY-MM-DD)</translation>
    </message>
    <message>
        <source>Textfilter</source>
        <translation>Text filter</translation>
    </message>
    <message>
        <source>Filtern</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Schlagwörter</source>
        <translation>Tags</translation>
    </message>
</context>
<context>
    <name>PrettyTimespan</name>
    <message>
        <source>1 Tag</source>
        <translation>1 day</translation>
    </message>
    <message>
        <source>%1 Tage</source>
        <translation>%1 days</translation>
    </message>
    <message>
        <source> und </source>
        <translation> and </translation>
    </message>
    <message>
        <source>1 Stunde</source>
        <translation>1 hour</translation>
    </message>
    <message>
        <source>%1 Stunden</source>
        <translation>%1 hours</translation>
    </message>
    <message>
        <source>%1 Minuten</source>
        <translation>%1 minutes</translation>
    </message>
    <message>
        <source>1 Minute</source>
        <translation>1 minute</translation>
    </message>
    <message>
        <source>%1 Sekunden</source>
        <translation>%1 seconds</translation>
    </message>
    <message>
        <source>0 Stunden</source>
        <translation>0 hours</translation>
    </message>
</context>
<context>
    <name>ProjectCalendar</name>
    <message>
        <source>Termin gespeichert</source>
        <translation>Event saved</translation>
    </message>
    <message>
        <source>Termin und Aufgabe angelegt</source>
        <translation>Event and task created</translation>
    </message>
    <message>
        <source>Termin gelöscht</source>
        <translation>Event deleted</translation>
    </message>
    <message>
        <source>Der Termin wurde nicht gespeichert: %1</source>
        <translation>The event was not saved: %1</translation>
    </message>
    <message>
        <source>Kalender</source>
        <translation>Calendar</translation>
    </message>
    <message>
        <source>Neuer Termin</source>
        <translation>New event</translation>
    </message>
    <message>
        <source>Keine Termine in diesem Zeitraum</source>
        <translation type="vanished">No events in this period</translation>
    </message>
    <message>
        <source>Termine nach Tagen</source>
        <translation type="vanished">Events by day</translation>
    </message>
    <message>
        <source>Termin %1 öffnen</source>
        <translation type="vanished">Open event %1</translation>
    </message>
    <message>
        <source>Termin verschieben</source>
        <translation>Move event</translation>
    </message>
    <message>
        <source>Beginn ändern …</source>
        <translation>Change start …</translation>
    </message>
    <message>
        <source>Fälligkeit ändern …</source>
        <translation>Change due date …</translation>
    </message>
    <message>
        <source>Aus dem Kalender entfernen</source>
        <translation>Remove from the calendar</translation>
    </message>
    <message>
        <source>Fälligkeit ändern</source>
        <translation>Change due date</translation>
    </message>
    <message>
        <source>Beginn ändern</source>
        <translation>Change start</translation>
    </message>
    <message>
        <source>Fällig am</source>
        <translation>Due on</translation>
    </message>
    <message>
        <source>Beginn</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>ProjectEditor</name>
    <message>
        <source>Das Projekt wurde nicht gespeichert: %1</source>
        <translation>The project was not saved: %1</translation>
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
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Projektbereiche</source>
        <translation>Project areas</translation>
    </message>
    <message>
        <source>Übersicht</source>
        <translation>Overview</translation>
    </message>
    <message>
        <source>Das Abonnement wurde nicht geändert: %1</source>
        <translation>The subscription was not changed: %1</translation>
    </message>
    <message>
        <source>Verknüpfungen</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Abonnenten</source>
        <translation>Subscribers</translation>
    </message>
    <message>
        <source>Strukturplan</source>
        <translation>Work breakdown</translation>
    </message>
    <message>
        <source>Kalender</source>
        <translation>Calendar</translation>
    </message>
    <message>
        <source>Abbestellen</source>
        <translation>Unsubscribe</translation>
    </message>
    <message>
        <source>Abonnieren</source>
        <translation>Subscribe</translation>
    </message>
    <message>
        <source>Abonnent hinzufügen</source>
        <translation>Add subscriber</translation>
    </message>
    <message>
        <source>Nachrichten</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>Dateien</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>Projekt abrechnen</source>
        <translation>Bill project</translation>
    </message>
    <message>
        <source>Projekt anbieten</source>
        <translation>Offer project</translation>
    </message>
</context>
<context>
    <name>ProjectFinderPage</name>
    <message>
        <source>Suchen</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Alle Benutzer</source>
        <translation>All users</translation>
    </message>
    <message>
        <source>Meine Projekte</source>
        <translation>My projects</translation>
    </message>
    <message>
        <source>Auf Standardeinstellungen zurücksetzen</source>
        <translation>Reset to default settings</translation>
    </message>
    <message>
        <source>Nur relevante</source>
        <translation>Relevant only</translation>
    </message>
    <message>
        <source>Neues Projekt</source>
        <translation>New project</translation>
    </message>
    <message>
        <source>Projekte</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Projekte werden geladen</source>
        <translation>Loading projects</translation>
    </message>
</context>
<context>
    <name>ProjectFinderSettings</name>
    <message>
        <source>Zuletzt geändert</source>
        <translation>Last changed</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Nummer</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Priorität</source>
        <translation>Priority</translation>
    </message>
    <message>
        <source>Projekte aller Benutzer</source>
        <translation>Projects of all users</translation>
    </message>
    <message>
        <source>Nur oberste Projekte</source>
        <translation>Top-level projects only</translation>
    </message>
    <message>
        <source>Sortierung</source>
        <translation>Sorting</translation>
    </message>
    <message>
        <source>Sortieren nach</source>
        <translation>Sort by</translation>
    </message>
    <message>
        <source>Aufsteigend</source>
        <translation>Ascending</translation>
    </message>
    <message>
        <source>Optionen</source>
        <translation>Options</translation>
    </message>
</context>
<context>
    <name>ProjectOverviewBackend</name>
    <message>
        <source>Bitte einen Projektnamen eingeben.</source>
        <translation>Please enter a project name.</translation>
    </message>
</context>
<context>
    <name>ProjectOverviewForm</name>
    <message>
        <source>Bitte einen Projektnamen eingeben.</source>
        <translation>Please enter a project name.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Priorität</source>
        <translation>Priority</translation>
    </message>
    <message>
        <source>Farbe</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>Privat</source>
        <translation>Private</translation>
    </message>
    <message>
        <source>Beschreibung</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Vorschau</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Schlagwörter</source>
        <translation>Tags</translation>
    </message>
    <message>
        <source>Beginn</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Fällig am</source>
        <translation>Due on</translation>
    </message>
    <message>
        <source>Geschätzte Dauer</source>
        <translation>Estimated duration</translation>
    </message>
    <message>
        <source>Geschätzter Aufwand</source>
        <translation>Estimated effort</translation>
    </message>
    <message>
        <source>Verantwortlich</source>
        <translation>Responsible</translation>
    </message>
    <message>
        <source>Unterordnen unter</source>
        <translation>Place under</translation>
    </message>
    <message>
        <source>Zweig</source>
        <translation>Branch</translation>
    </message>
    <message>
        <source>Nummer</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Erstellt</source>
        <translation>Created</translation>
    </message>
    <message>
        <source>Erstellt von</source>
        <translation>Created by</translation>
    </message>
    <message>
        <source>Rechnungen</source>
        <translation>Invoices</translation>
    </message>
    <message>
        <source>Angebote</source>
        <translation>Offers</translation>
    </message>
</context>
<context>
    <name>ProjectPicker</name>
    <message>
        <source>Projekt</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>Projekte</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Neues Projekt „%1“</source>
        <translation>New project “%1”</translation>
    </message>
</context>
<context>
    <name>ProjectSemantics</name>
    <message>
        <source>In Planung</source>
        <translation>Planned</translation>
    </message>
    <message>
        <source>In Bearbeitung</source>
        <translation>In progress</translation>
    </message>
    <message>
        <source>Pausiert</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>Abgeschlossen</source>
        <translation>Completed</translation>
    </message>
    <message>
        <source>Veraltet</source>
        <translation>Deprecated</translation>
    </message>
    <message>
        <source>Niedrig</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Hoch</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Kritisch</source>
        <translation>Critical</translation>
    </message>
</context>
<context>
    <name>ProjectTaskStatusList</name>
    <message>
        <source>Der Status wurde nicht geändert: %1</source>
        <translation>The status was not changed: %1</translation>
    </message>
    <message>
        <source>Aufgaben im Projekt</source>
        <translation>Tasks in the project</translation>
    </message>
    <message>
        <source>Status von %1</source>
        <translation>Status of %1</translation>
    </message>
    <message>
        <source>Status ändern …</source>
        <translation>Change status …</translation>
    </message>
    <message>
        <source>Keine Aufgaben</source>
        <translation>No tasks</translation>
    </message>
</context>
<context>
    <name>ProjectsPage</name>
    <message>
        <source>Projektbereiche</source>
        <translation>Project areas</translation>
    </message>
    <message>
        <source>Projekte finden</source>
        <translation>Find projects</translation>
    </message>
    <message>
        <source>%1, nicht gespeichert</source>
        <translation>%1, not saved</translation>
    </message>
    <message>
        <source>Ungespeicherte Änderungen</source>
        <translation>Unsaved changes</translation>
    </message>
    <message>
        <source>%1 öffnen</source>
        <translation>Open %1</translation>
    </message>
</context>
<context>
    <name>PublishBackend</name>
    <message>
        <source>Fehler: Link konnte nicht abgerufen werden.</source>
        <translation>Error: the link could not be retrieved.</translation>
    </message>
</context>
<context>
    <name>QuickTaskCreation</name>
    <message>
        <source>Die Aufgabe konnte nicht angelegt werden.</source>
        <translation>The task could not be created.</translation>
    </message>
    <message>
        <source>Neue Aufgabe</source>
        <translation>New task</translation>
    </message>
    <message>
        <source>Neue Aufgabe mit #Schlagwort und @Benutzer</source>
        <translation>New task with #tag and @user</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Projekt</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>Zweig</source>
        <translation>Branch</translation>
    </message>
    <message>
        <source>Farbe</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>Anlegen</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>Anhänge: %1</source>
        <translation>Attachments: %1</translation>
    </message>
    <message>
        <source>Anhänge entfernen</source>
        <translation>Remove the attachments</translation>
    </message>
</context>
<context>
    <name>RecentActivityBackend</name>
    <message>
        <source>Heute</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Gestern</source>
        <translation>Yesterday</translation>
    </message>
</context>
<context>
    <name>RecentActivityList</name>
    <message>
        <source>Letzte Aktivitäten</source>
        <translation>Recent activity</translation>
    </message>
    <message>
        <source>Keine erfassten Zeiten</source>
        <translation>No recorded time</translation>
    </message>
    <message>
        <source>Zeit bearbeiten</source>
        <translation>Edit time</translation>
    </message>
    <message>
        <source>Mit der Zeit darunter zusammenführen</source>
        <translation>Merge with the time below</translation>
    </message>
    <message>
        <source>Zeit löschen</source>
        <translation>Delete time</translation>
    </message>
    <message>
        <source>Ältere Einträge anzeigen</source>
        <translation>Show older entries</translation>
    </message>
</context>
<context>
    <name>RecurrenceRuleEditor</name>
    <message>
        <source>Mindestens 1 eingeben</source>
        <translation>Enter at least 1</translation>
    </message>
    <message>
        <source>Mindestens 1 Mal eingeben</source>
        <translation>Enter at least 1 time</translation>
    </message>
    <message>
        <source>Datum nicht erkannt</source>
        <translation>Date not recognised</translation>
    </message>
    <message>
        <source>Bitte ein Enddatum angeben</source>
        <translation>Please enter an end date</translation>
    </message>
    <message>
        <source>Das Enddatum liegt vor dem Beginn</source>
        <translation>The end date lies before the start</translation>
    </message>
    <message>
        <source>Alle</source>
        <translation>Every</translation>
    </message>
    <message>
        <source>Intervall</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>Häufigkeit</source>
        <translation>Frequency</translation>
    </message>
    <message>
        <source>Tage</source>
        <translation>days</translation>
    </message>
    <message>
        <source>Wochen</source>
        <translation>weeks</translation>
    </message>
    <message>
        <source>Monate</source>
        <translation>months</translation>
    </message>
    <message>
        <source>Jahre</source>
        <translation>years</translation>
    </message>
    <message>
        <source>Mo</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Montag</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>Di</source>
        <translation>Tu</translation>
    </message>
    <message>
        <source>Dienstag</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>Mi</source>
        <translation>We</translation>
    </message>
    <message>
        <source>Mittwoch</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>Do</source>
        <translation>Th</translation>
    </message>
    <message>
        <source>Donnerstag</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>Fr</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>Freitag</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>Sa</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>Samstag</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>So</source>
        <translation>Su</translation>
    </message>
    <message>
        <source>Sonntag</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>Endet</source>
        <translation>Ends</translation>
    </message>
    <message>
        <source>Nie</source>
        <translation>Never</translation>
    </message>
    <message>
        <source>Endet nie</source>
        <translation>Never ends</translation>
    </message>
    <message>
        <source>Am</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Endet an einem Datum</source>
        <translation>Ends on a date</translation>
    </message>
    <message>
        <source>Enddatum</source>
        <translation>End date</translation>
    </message>
    <message>
        <source>Nach</source>
        <translation>After</translation>
    </message>
    <message>
        <source>Endet nach einer Anzahl</source>
        <translation>Ends after a number of times</translation>
    </message>
    <message>
        <source>Anzahl</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>Mal</source>
        <translation>times</translation>
    </message>
</context>
<context>
    <name>RecurringEditDialog</name>
    <message>
        <source>Wiederkehrenden Termin verschieben</source>
        <translation>Move recurring event</translation>
    </message>
    <message>
        <source>Wiederkehrenden Termin löschen</source>
        <translation>Delete recurring event</translation>
    </message>
    <message>
        <source>Wiederkehrenden Termin bearbeiten</source>
        <translation>Edit recurring event</translation>
    </message>
    <message>
        <source>Nur diesen Termin</source>
        <translation>This event only</translation>
    </message>
    <message>
        <source>Diesen und alle folgenden Termine</source>
        <translation>This and all following events</translation>
    </message>
    <message>
        <source>Alle Termine der Serie</source>
        <translation>All events of the series</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>RelatedMessages</name>
    <message>
        <source>Noch keine Nachrichten</source>
        <translation>No messages yet</translation>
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
    <name>RunningEffort</name>
    <message>
        <source>Zeiterfassung nicht beendet: %1</source>
        <translation>Time tracking not stopped: %1</translation>
    </message>
    <message>
        <source>Zeiterfassung beenden</source>
        <translation>Stop time tracking</translation>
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
    <message>
        <source>Foto von %1</source>
        <translation>Photo of %1</translation>
    </message>
</context>
<context>
    <name>SnippetItem</name>
    <message>
        <source>Termin %1</source>
        <translation>Event %1</translation>
    </message>
</context>
<context>
    <name>StatisticsPage</name>
    <message>
        <source>Die Statistik konnte nicht geladen werden.</source>
        <translation>The statistics could not be loaded.</translation>
    </message>
    <message>
        <source>Benutzer (leer: ich)</source>
        <translation>User (empty: me)</translation>
    </message>
    <message>
        <source>Stunden je Aufgabe</source>
        <translation>Hours per task</translation>
    </message>
    <message>
        <source>Stunden je Projekt</source>
        <translation>Hours per project</translation>
    </message>
    <message>
        <source>Aufgaben</source>
        <translation>Tasks</translation>
    </message>
    <message>
        <source>Aufgaben mit Stunden</source>
        <translation>Tasks with hours</translation>
    </message>
    <message>
        <source>Projekte</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Projekte mit Stunden</source>
        <translation>Projects with hours</translation>
    </message>
    <message>
        <source>Stunden je Zeitabschnitt</source>
        <translation>Hours per time slot</translation>
    </message>
    <message>
        <source>Aufgaben und Projekte als Flächen</source>
        <translation>Tasks and projects as areas</translation>
    </message>
</context>
<context>
    <name>SubscriptionRow</name>
    <message>
        <source>%1 öffnen</source>
        <translation>Open %1</translation>
    </message>
    <message>
        <source>Öffnen</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Abonnement beenden</source>
        <translation>Unsubscribe</translation>
    </message>
</context>
<context>
    <name>SubscriptionsPage</name>
    <message>
        <source>Abonnements</source>
        <translation>Subscriptions</translation>
    </message>
    <message>
        <source>Keine Abonnements</source>
        <translation>No subscriptions</translation>
    </message>
    <message>
        <source>Aufgaben</source>
        <translation>Tasks</translation>
    </message>
    <message>
        <source>Abonnierte Aufgaben</source>
        <translation>Subscribed tasks</translation>
    </message>
    <message>
        <source>Aufgabe</source>
        <translation>Task</translation>
    </message>
    <message>
        <source>Projekte</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Abonnierte Projekte</source>
        <translation>Subscribed projects</translation>
    </message>
    <message>
        <source>Projekt</source>
        <translation>Project</translation>
    </message>
</context>
<context>
    <name>SyncQuestions</name>
    <message>
        <source>Konflikt festgestellt</source>
        <translation>Conflict detected</translation>
    </message>
    <message>
        <source>Diese Datei wurde auf diesem Rechner geändert:</source>
        <translation>This file was changed on this computer:</translation>
    </message>
    <message>
        <source>Vom Server Laden</source>
        <translation>Load from the server</translation>
    </message>
    <message>
        <source>Lokale Kopie öffnen</source>
        <translation>Open the local copy</translation>
    </message>
    <message>
        <source>Remote-Änderungen festgestellt</source>
        <translation>Remote changes detected</translation>
    </message>
    <message>
        <source>Diese Dateien wurden auf dem Server geändert:</source>
        <translation>These files were changed on the server:</translation>
    </message>
    <message>
        <source>Jetzt synchronisieren</source>
        <translation>Synchronise now</translation>
    </message>
    <message>
        <source>Später</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>Lokale Änderungen festgestellt</source>
        <translation>Local changes detected</translation>
    </message>
    <message>
        <source>Diese Dateien wurden auf diesem Rechner geändert:</source>
        <translation>These files were changed on this computer:</translation>
    </message>
    <message>
        <source>Versionskonflikt</source>
        <translation>Version conflict</translation>
    </message>
    <message>
        <source>Diese Datei wurde hier und auf dem Server geändert:</source>
        <translation>This file was changed here and on the server:</translation>
    </message>
    <message>
        <source>Ignorieren</source>
        <translation>Ignore</translation>
    </message>
    <message>
        <source>Meine Version Hochladen</source>
        <translation>Upload my version</translation>
    </message>
    <message>
        <source>Änderungen synchronisiert</source>
        <translation>Changes synchronised</translation>
    </message>
    <message>
        <source>Die Datei scheint noch in einem Programm geöffnet zu sein. Schließe sie und versuche es noch einmal.</source>
        <translation>The file seems to be still open in a program. Close it and try again.</translation>
    </message>
    <message>
        <source>Die Synchronisierung ist fehlgeschlagen.</source>
        <translation>The synchronisation failed.</translation>
    </message>
    <message>
        <source>Das hat nicht funktioniert</source>
        <translation>That did not work</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
</context>
<context>
    <name>TagEditor</name>
    <message>
        <source>Schlagwort entfernen</source>
        <translation>Remove tag</translation>
    </message>
    <message>
        <source>Schlagwort hinzufügen</source>
        <translation>Add tag</translation>
    </message>
    <message>
        <source>Vorschläge</source>
        <translation>Suggestions</translation>
    </message>
    <message>
        <source>Schlagwort %1 hinzufügen</source>
        <translation>Add tag %1</translation>
    </message>
</context>
<context>
    <name>TaskAssignment</name>
    <message>
        <source>Verantwortlich</source>
        <translation>Responsible</translation>
    </message>
    <message>
        <source>Zweig</source>
        <translation>Branch</translation>
    </message>
</context>
<context>
    <name>TaskColorChooser</name>
    <message>
        <source>Rot</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>Gelb</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>Grün</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>Blau</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>Lila</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>Keine</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>TaskDescription</name>
    <message>
        <source>Beschreibung</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Vorschau</source>
        <translation>Preview</translation>
    </message>
</context>
<context>
    <name>TaskEditor</name>
    <message>
        <source>Bitte einen Namen eingeben.</source>
        <translation>Please enter a name.</translation>
    </message>
    <message>
        <source>Speichern fehlgeschlagen.</source>
        <translation>Saving failed.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Schritte</source>
        <translation>Steps</translation>
    </message>
    <message>
        <source>Schlagwörter</source>
        <translation>Tags</translation>
    </message>
    <message>
        <source>Strukturplan</source>
        <translation>Work breakdown</translation>
    </message>
    <message>
        <source>Nachrichten</source>
        <translation>Messages</translation>
    </message>
</context>
<context>
    <name>TaskEditorActions</name>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Verwerfen</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>Aufgabe abrechnen</source>
        <translation>Bill task</translation>
    </message>
    <message>
        <source>Aufgabe anbieten</source>
        <translation>Offer task</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>TaskFacts</name>
    <message>
        <source>Nummer</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Erstellt</source>
        <translation>Created</translation>
    </message>
    <message>
        <source>Erstellt von</source>
        <translation>Created by</translation>
    </message>
    <message>
        <source>Begonnen</source>
        <translation>Started</translation>
    </message>
    <message>
        <source>Abgeschlossen</source>
        <translation>Closed</translation>
    </message>
</context>
<context>
    <name>TaskFinderPage</name>
    <message>
        <source>Suchen</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Alle Benutzer</source>
        <translation>All users</translation>
    </message>
    <message>
        <source>Meine Aufgaben</source>
        <translation>My tasks</translation>
    </message>
    <message>
        <source>Aufgaben</source>
        <translation>Tasks</translation>
    </message>
    <message>
        <source>Aufgaben werden geladen</source>
        <translation>Loading tasks</translation>
    </message>
</context>
<context>
    <name>TaskFinderSettings</name>
    <message>
        <source>Zuletzt geändert</source>
        <translation>Last modified</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Nummer</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Priorität</source>
        <translation>Priority</translation>
    </message>
    <message>
        <source>Aufgaben aller Benutzer</source>
        <translation>Tasks of all users</translation>
    </message>
    <message>
        <source>Projektstatus nicht beachten</source>
        <translation>Ignore project status</translation>
    </message>
    <message>
        <source>Blockierte Aufgaben zeigen</source>
        <translation>Show blocked tasks</translation>
    </message>
    <message>
        <source>Startdatum nicht beachten</source>
        <translation>Ignore start date</translation>
    </message>
    <message>
        <source>Nur oberste Aufgaben</source>
        <translation>Top-level tasks only</translation>
    </message>
    <message>
        <source>Sortierung</source>
        <translation>Sorting</translation>
    </message>
    <message>
        <source>Sortieren nach</source>
        <translation>Sort by</translation>
    </message>
    <message>
        <source>Aufsteigend</source>
        <translation>Ascending</translation>
    </message>
    <message>
        <source>Optionen</source>
        <translation>Options</translation>
    </message>
</context>
<context>
    <name>TaskOverviewBackend</name>
    <message>
        <source>Die Aufgabe braucht einen Namen.</source>
        <translation>The task needs a name.</translation>
    </message>
</context>
<context>
    <name>TaskRelations</name>
    <message>
        <source>Abonnent hinzufügen</source>
        <translation>Add subscriber</translation>
    </message>
</context>
<context>
    <name>TaskSchedule</name>
    <message>
        <source>Beginn</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Fällig am</source>
        <translation>Due on</translation>
    </message>
    <message>
        <source>Geschätzte Dauer</source>
        <translation>Estimated duration</translation>
    </message>
    <message>
        <source>Geschätzter Aufwand</source>
        <translation>Estimated effort</translation>
    </message>
</context>
<context>
    <name>TaskSemantics</name>
    <message>
        <source>Offen</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>In Bearbeitung</source>
        <translation>In progress</translation>
    </message>
    <message>
        <source>Zur Ansicht</source>
        <translation>For review</translation>
    </message>
    <message>
        <source>Pausiert</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>Abgeschlossen</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>Aufgeschoben</source>
        <translation>Deferred</translation>
    </message>
    <message>
        <source>Veraltet</source>
        <translation>Deprecated</translation>
    </message>
    <message>
        <source>Niedrig</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Hoch</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Kritisch</source>
        <translation>Critical</translation>
    </message>
    <message>
        <source>Keine Änderung</source>
        <translation>No change</translation>
    </message>
</context>
<context>
    <name>TaskStateFields</name>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Priorität</source>
        <translation>Priority</translation>
    </message>
    <message>
        <source>Farbe</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>Privat</source>
        <translation>Private</translation>
    </message>
    <message>
        <source>Aktiv</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>Abonniert</source>
        <translation>Subscribed</translation>
    </message>
</context>
<context>
    <name>TaskTimeTracking</name>
    <message>
        <source>Zeiterfassung</source>
        <translation>Time tracking</translation>
    </message>
</context>
<context>
    <name>TasksPage</name>
    <message>
        <source>Aufgabenbereiche</source>
        <translation>Task areas</translation>
    </message>
    <message>
        <source>Aktive Aufgaben</source>
        <translation>Active tasks</translation>
    </message>
    <message>
        <source>Aufgaben finden</source>
        <translation>Find tasks</translation>
    </message>
    <message>
        <source>Abonnements</source>
        <translation>Subscriptions</translation>
    </message>
    <message>
        <source>Offene Aufgaben (%1)</source>
        <translation>Open tasks (%1)</translation>
    </message>
    <message>
        <source>Offene Aufgaben</source>
        <translation>Open tasks</translation>
    </message>
    <message>
        <source>Ungespeicherte Änderungen</source>
        <translation>Unsaved changes</translation>
    </message>
    <message>
        <source>%1 öffnen</source>
        <translation>Open %1</translation>
    </message>
</context>
<context>
    <name>TaxDelegate</name>
    <message>
        <source>Aktiv</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>Steuername</source>
        <translation>Tax name</translation>
    </message>
    <message>
        <source>z.B. USt.</source>
        <translation>e.g. VAT</translation>
    </message>
    <message>
        <source>Steuer löschen</source>
        <translation>Delete tax</translation>
    </message>
</context>
<context>
    <name>TimeZonePicker</name>
    <message>
        <source>Zeitzone wählen</source>
        <translation>Choose time zone</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>Orte der Region</source>
        <translation>Places of the region</translation>
    </message>
</context>
<context>
    <name>TimelineBackend</name>
    <message>
        <source>KW</source>
        <translation>CW</translation>
    </message>
</context>
<context>
    <name>TimelineBar</name>
    <message>
        <source>Aufwand: %1</source>
        <translation>Effort: %1</translation>
    </message>
    <message>
        <source>Aufwand</source>
        <translation>Effort</translation>
    </message>
</context>
<context>
    <name>TimelineOverview</name>
    <message>
        <source>Sichtbarer Zeitraum</source>
        <translation>Visible period</translation>
    </message>
    <message>
        <source>Beginn des sichtbaren Zeitraums</source>
        <translation>Start of the visible period</translation>
    </message>
    <message>
        <source>Ende des sichtbaren Zeitraums</source>
        <translation>End of the visible period</translation>
    </message>
</context>
<context>
    <name>TimelinePoint</name>
    <message>
        <source>Fällig</source>
        <translation>Due</translation>
    </message>
    <message>
        <source>Geplanter Beginn</source>
        <translation>Planned start</translation>
    </message>
</context>
<context>
    <name>TimelineScale</name>
    <message>
        <source>Q%1</source>
        <translation>Q%1</translation>
    </message>
</context>
<context>
    <name>TimelineSkipMark</name>
    <message>
        <source>Ausgelassener Zeitraum</source>
        <translation>Skipped period</translation>
    </message>
</context>
<context>
    <name>TimelineView</name>
    <message>
        <source>Vorheriger Eintrag</source>
        <translation>Previous entry</translation>
    </message>
    <message>
        <source>Nächster Eintrag</source>
        <translation>Next entry</translation>
    </message>
    <message>
        <source>Übersicht</source>
        <translation>Overview</translation>
    </message>
</context>
<context>
    <name>TokenizedTextField</name>
    <message>
        <source>%1 entfernen</source>
        <translation>Remove %1</translation>
    </message>
    <message>
        <source>Benutzer hinzufügen</source>
        <translation>Add user</translation>
    </message>
    <message>
        <source>Board hinzufügen</source>
        <translation>Add board</translation>
    </message>
    <message>
        <source>Projekt hinzufügen</source>
        <translation>Add project</translation>
    </message>
</context>
<context>
    <name>TrackingControl</name>
    <message>
        <source>Zeiterfassung nicht umgeschaltet: %1</source>
        <translation>Time tracking not switched: %1</translation>
    </message>
    <message>
        <source>Zeiterfassung für %1 beenden</source>
        <translation>Stop time tracking for %1</translation>
    </message>
    <message>
        <source>Zeiterfassung für %1 starten</source>
        <translation>Start time tracking for %1</translation>
    </message>
    <message>
        <source>Zeiterfassung mit Kommentar und Tag</source>
        <translation>Time tracking with comment and tag</translation>
    </message>
    <message>
        <source>Kommentar</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Starten</source>
        <translation>Start</translation>
    </message>
</context>
<context>
    <name>TransferList</name>
    <message>
        <source>Keine laufenden Übertragungen.</source>
        <translation>No transfers running.</translation>
    </message>
    <message>
        <source>Hochladen</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>Herunterladen</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Fortschritt</source>
        <translation>Progress</translation>
    </message>
</context>
<context>
    <name>UnsavedBusinesses</name>
    <message>
        <source>Neues Unternehmen</source>
        <translation>New business</translation>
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
    <name>UnsavedInvoices</name>
    <message>
        <source>Neues Angebot</source>
        <translation>New offer</translation>
    </message>
    <message>
        <source>Neue Rechnung</source>
        <translation>New invoice</translation>
    </message>
</context>
<context>
    <name>UnsavedUsers</name>
    <message>
        <source>Neuer Benutzer</source>
        <translation>New user</translation>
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
<context>
    <name>UserAvatar</name>
    <message>
        <source>Foto von %1</source>
        <translation>Photo of %1</translation>
    </message>
</context>
<context>
    <name>UserEditor</name>
    <message>
        <source>Bitte einen Anmeldenamen eingeben.</source>
        <translation>Please enter a login name.</translation>
    </message>
    <message>
        <source>Der Benutzer wurde nicht gespeichert: %1</source>
        <translation>The user was not saved: %1</translation>
    </message>
    <message>
        <source>Kein Benutzer geöffnet</source>
        <translation>No user open</translation>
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
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Passwort zurücksetzen</source>
        <translation>Reset the password</translation>
    </message>
    <message>
        <source>Anmeldename</source>
        <translation>Login name</translation>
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
        <source>Archiviert</source>
        <translation>Archived</translation>
    </message>
    <message>
        <source>Beschreibung</source>
        <translation>Description</translation>
    </message>
</context>
<context>
    <name>UserEmailChange</name>
    <message>
        <source>Bitte eine E-Mail-Adresse eingeben.</source>
        <translation>Please enter an e-mail address.</translation>
    </message>
    <message>
        <source>Die PIN stimmt nicht.</source>
        <translation>The PIN is wrong.</translation>
    </message>
    <message>
        <source>Die E-Mail-Adresse wurde nicht gespeichert: %1</source>
        <translation>The e-mail address was not saved: %1</translation>
    </message>
    <message>
        <source>E-Mail: %1</source>
        <translation>E-mail: %1</translation>
    </message>
    <message>
        <source>Keine E-Mail-Adresse</source>
        <translation>No e-mail address</translation>
    </message>
    <message>
        <source>Neue E-Mail-Adresse</source>
        <translation>New e-mail address</translation>
    </message>
    <message>
        <source>PIN anfordern</source>
        <translation>Request a PIN</translation>
    </message>
    <message>
        <source>PIN aus der E-Mail an %1</source>
        <translation>PIN from the e-mail to %1</translation>
    </message>
    <message>
        <source>Bestätigen</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>UserFinder</name>
    <message>
        <source>Suchen</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Sortierung der Benutzer</source>
        <translation>Sorting of the users</translation>
    </message>
    <message>
        <source>Sortieren nach</source>
        <translation>Sort by</translation>
    </message>
    <message>
        <source>Anmeldename</source>
        <translation>Login name</translation>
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
        <source>Aufsteigend</source>
        <translation>Ascending</translation>
    </message>
    <message>
        <source>Archivierte Benutzer</source>
        <translation>Archived users</translation>
    </message>
    <message>
        <source>Foto von %1</source>
        <translation>Photo of %1</translation>
    </message>
</context>
<context>
    <name>UserPersonalsBackend</name>
    <message>
        <source>Bitte einen Anmeldenamen eingeben.</source>
        <translation>Please enter a login name.</translation>
    </message>
    <message>
        <source>Bitte ein neues Passwort eingeben.</source>
        <translation>Please enter a new password.</translation>
    </message>
    <message>
        <source>Bitte eine E-Mail-Adresse eingeben.</source>
        <translation>Please enter an e-mail address.</translation>
    </message>
    <message>
        <source>Das Foto konnte nicht übertragen werden.</source>
        <translation>The photo could not be transferred.</translation>
    </message>
    <message>
        <source>Der Kontodienst konnte keine PIN an diese Adresse senden.</source>
        <translation>The account service could not send a PIN to this address.</translation>
    </message>
</context>
<context>
    <name>UserPhotoField</name>
    <message>
        <source>Foto von %1</source>
        <translation>Photo of %1</translation>
    </message>
    <message>
        <source>Kein Foto</source>
        <translation>No photo</translation>
    </message>
    <message>
        <source>Foto auswählen</source>
        <translation>Choose a photo</translation>
    </message>
    <message>
        <source>Foto entfernen</source>
        <translation>Remove the photo</translation>
    </message>
    <message>
        <source>Bilder (*.png *.jpg *.jpeg *.gif *.bmp *.webp)</source>
        <translation>Pictures (*.png *.jpg *.jpeg *.gif *.bmp *.webp)</translation>
    </message>
</context>
<context>
    <name>UserPicker</name>
    <message>
        <source>Benutzer</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Benutzer suchen</source>
        <translation>Search users</translation>
    </message>
    <message>
        <source>Auswahl entfernen</source>
        <translation>Clear selection</translation>
    </message>
</context>
<context>
    <name>UserRestrictionList</name>
    <message>
        <source>Kein Zugriff</source>
        <translation>No access</translation>
    </message>
    <message>
        <source>Lesen</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>Voll</source>
        <translation>Full</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Entfernen</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>%1 entfernen</source>
        <translation>Remove %1</translation>
    </message>
    <message>
        <source>Zugriff</source>
        <translation>Access</translation>
    </message>
</context>
<context>
    <name>UserRightsPanel</name>
    <message>
        <source>Rechte</source>
        <translation>Rights</translation>
    </message>
    <message>
        <source>Projekte</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Boards</source>
        <translation>Boards</translation>
    </message>
    <message>
        <source>Projekt</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>Projekt hinzufügen</source>
        <translation>Add project</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>Board</translation>
    </message>
    <message>
        <source>Board hinzufügen</source>
        <translation>Add board</translation>
    </message>
    <message>
        <source>Eingeschränkt: nur die aufgeführten Projekte und Boards sind erreichbar.</source>
        <translation>Restricted: only the listed projects and boards can be reached.</translation>
    </message>
    <message>
        <source>Einschränkung aufheben</source>
        <translation>Lift the restriction</translation>
    </message>
</context>
<context>
    <name>UserRolesField</name>
    <message>
        <source>Rollen</source>
        <translation>Roles</translation>
    </message>
    <message>
        <source>Rolle hinzufügen</source>
        <translation>Add a role</translation>
    </message>
</context>
<context>
    <name>UsersPage</name>
    <message>
        <source>Benutzer und Gruppen</source>
        <translation>Users and groups</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>Users</translation>
    </message>
    <message>
        <source>Gruppen</source>
        <translation>Groups</translation>
    </message>
</context>
<context>
    <name>UsersView</name>
    <message>
        <source>Benutzer einladen</source>
        <translation>Invite a user</translation>
    </message>
    <message>
        <source>Eigenes Passwort ändern</source>
        <translation>Change my password</translation>
    </message>
    <message>
        <source>Nicht gespeicherte Änderungen</source>
        <translation>Unsaved changes</translation>
    </message>
    <message>
        <source>Das Passwort wurde geändert.</source>
        <translation>The password was changed.</translation>
    </message>
</context>
<context>
    <name>WbsBranchDialog</name>
    <message>
        <source>In Zweig verschieben</source>
        <translation>Move to branch</translation>
    </message>
    <message>
        <source>Name des Zweigs (leer für keinen Zweig)</source>
        <translation>Branch name (empty for no branch)</translation>
    </message>
    <message>
        <source>Name des Zweigs</source>
        <translation>Branch name</translation>
    </message>
    <message>
        <source>Verschieben</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>WbsCardDetails</name>
    <message>
        <source>Verantwortlich: %1</source>
        <translation>Responsible: %1</translation>
    </message>
    <message>
        <source>%1 – %2</source>
        <translation>%1 – %2</translation>
    </message>
    <message>
        <source>Beginn: %1</source>
        <translation>Start: %1</translation>
    </message>
    <message>
        <source>Fällig: %1</source>
        <translation>Due: %1</translation>
    </message>
    <message>
        <source>Abgerechnet</source>
        <translation>Invoiced</translation>
    </message>
    <message>
        <source>Angeboten</source>
        <translation>Offered</translation>
    </message>
</context>
<context>
    <name>WbsDuplicateDialog</name>
    <message>
        <source>Duplizieren und anhängen</source>
        <translation>Duplicate and attach</translation>
    </message>
    <message>
        <source>Duplizieren</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>1 Objekt wird dupliziert.</source>
        <translation>1 object will be duplicated.</translation>
    </message>
    <message>
        <source>%1 Objekte werden dupliziert.</source>
        <translation>%1 objects will be duplicated.</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>WbsEditor</name>
    <message>
        <source>Strukturplan</source>
        <translation>Work breakdown</translation>
    </message>
    <message>
        <source>Der Strukturplan wurde nicht gespeichert: %1</source>
        <translation>The work breakdown was not saved: %1</translation>
    </message>
    <message>
        <source>Verschieben nicht möglich: %1</source>
        <translation>Cannot move: %1</translation>
    </message>
    <message>
        <source>Duplizieren nicht möglich: %1</source>
        <translation>Cannot duplicate: %1</translation>
    </message>
</context>
<context>
    <name>WbsFilterBar</name>
    <message>
        <source>Suchen</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Schlagwörter</source>
        <translation>Tags</translation>
    </message>
    <message>
        <source>Schlagwörter, mit Komma getrennt</source>
        <translation>Tags, separated by commas</translation>
    </message>
    <message>
        <source>Verantwortlich</source>
        <translation>Responsible</translation>
    </message>
    <message>
        <source>Wird geladen</source>
        <translation>Loading</translation>
    </message>
</context>
<context>
    <name>WbsNodeMenu</name>
    <message>
        <source>Öffnen</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>In Zweig verschieben …</source>
        <translation>Move to branch …</translation>
    </message>
    <message>
        <source>Aus Strukturplan entfernen</source>
        <translation>Remove from work breakdown</translation>
    </message>
    <message>
        <source>Duplizieren</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>Duplizieren und anhängen</source>
        <translation>Duplicate and attach</translation>
    </message>
</context>
<context>
    <name>WbsNotices</name>
    <message>
        <source>Hinweis schließen</source>
        <translation>Close notice</translation>
    </message>
    <message>
        <source>Die Kopie wurde angelegt.</source>
        <translation>The copy was created.</translation>
    </message>
    <message>
        <source>Kopie öffnen</source>
        <translation>Open copy</translation>
    </message>
    <message>
        <source>Öffnen</source>
        <translation>Open</translation>
    </message>
</context>
<context>
    <name>WbsTaskCard</name>
    <message>
        <source>Läuft</source>
        <translation>Running</translation>
    </message>
</context>
<context>
    <name>WorkingCopyGroup</name>
    <message>
        <source>Aufgabe #%1 %2</source>
        <translation>Task #%1 %2</translation>
    </message>
    <message>
        <source>Projekt #%1 %2</source>
        <translation>Project #%1 %2</translation>
    </message>
    <message>
        <source>Weitere Dateien</source>
        <translation>Other files</translation>
    </message>
</context>
<context>
    <name>WorkingCopyRow</name>
    <message>
        <source>Hier und auf dem Server geändert</source>
        <translation>Changed here and on the server</translation>
    </message>
    <message>
        <source>Hier geändert</source>
        <translation>Changed here</translation>
    </message>
    <message>
        <source>Auf dem Server geändert</source>
        <translation>Changed on the server</translation>
    </message>
    <message>
        <source>Öffnen</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>%1 öffnen</source>
        <translation>Open %1</translation>
    </message>
    <message>
        <source>Ältere Versionen (%1)</source>
        <translation>Older versions (%1)</translation>
    </message>
    <message>
        <source>Verwerfen</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>%1 verwerfen</source>
        <translation>Discard %1</translation>
    </message>
    <message>
        <source>Stand vom %1</source>
        <translation>As of %1</translation>
    </message>
    <message>
        <source>mit Änderungen von hier</source>
        <translation>with changes from here</translation>
    </message>
    <message>
        <source>Stand vom %1 öffnen</source>
        <translation>Open the version of %1</translation>
    </message>
</context>
<context>
    <name>ZoomPanSurface</name>
    <message>
        <source>Arbeitsfläche</source>
        <translation>Work surface</translation>
    </message>
    <message>
        <source>Verkleinern</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>Vergrößern</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Einpassen</source>
        <translation>Fit</translation>
    </message>
</context>
<context>
    <name>refusal</name>
    <message>
        <source>ohne Begründung</source>
        <translation>no reason given</translation>
    </message>
</context>
</TS>
