import QtQuick 2.15
import OrvoClient 1.0

// The areas of the program in the order of the navigation, each with its page and, where rights
// forbid the area, "allowed" bound to the session's rights; an entry without a page is shown
// disabled, one that is not allowed is hidden. Time tracking has no area of its own: it lives
// where the time is spent, on the tasks and projects, in the top bar, "Aktivität" and
// "Statistik".
QtObject {
    // The logged-in user's conversations: the messages entry counts the unread ones, and the
    // messages page shows them. It follows every login of the session itself.
    readonly property MailConvoBackend conversations: MailConvoBackend {
        session: orvoSession
        Component.onCompleted: load()
    }

    readonly property list<NavigationEntry> entries: [
        NavigationEntry { label: qsTr("Aufgaben"); name: "nav.tasks"; page: "tasks/TasksPage.qml" },
        NavigationEntry { label: qsTr("Projekte"); name: "nav.projects"; page: "projects/ProjectsPage.qml" },
        NavigationEntry { label: qsTr("Aktivität"); name: "nav.activity"; page: "timetracking/ActivityPage.qml" },
        NavigationEntry { label: qsTr("Statistik"); name: "nav.statistics"; page: "timetracking/StatisticsPage.qml" },
        NavigationEntry { label: qsTr("Kalender"); name: "nav.calendar"; page: "calendar/CalendarPage.qml" },
        NavigationEntry { label: qsTr("Agenda"); name: "nav.agenda"; page: "calendar/AgendaPage.qml" },
        NavigationEntry {
            label: qsTr("Nachrichten"); name: "nav.messages"; page: "messages/MessagesPage.qml"
            icon: orvoMailSemantics.messagesIcon; badge: conversations.unreadCount
        },
        NavigationEntry { label: qsTr("Notizen"); name: "nav.notes"; page: "notes/NotesPage.qml" },
        NavigationEntry { label: qsTr("Boards"); name: "nav.boards"; page: "boards/BoardsPage.qml" },
        NavigationEntry {
            label: qsTr("Dateien"); name: "nav.files"; page: "files/FilesPage.qml"
            // The documents opened as working copies.
            badge: orvoSession.localFileStorage.index.length
        },
        NavigationEntry { label: qsTr("Kunden und Unternehmen"); name: "nav.customers"; page: "business/BusinessPage.qml" },
        NavigationEntry {
            label: qsTr("Rechnungen"); name: "nav.invoices"; page: "invoicing/InvoicesPage.qml"
            allowed: orvoSession.accessWriteInvoice
        },
        NavigationEntry {
            label: qsTr("Benutzer und Gruppen"); name: "nav.users"; page: "users/UsersPage.qml"
            // The area holds the groups too: either right opens it.
            allowed: orvoSession.accessWriteUser || orvoSession.accessWriteGroups
        },
        NavigationEntry { label: qsTr("Einstellungen"); name: "nav.settings"; page: "settings/SettingsPage.qml" }
    ]
}
