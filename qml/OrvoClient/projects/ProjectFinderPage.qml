import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQml.Models 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// A finder over the projects: text, tags and one user (all, the logged-in one, or any active
// user of the account by name) narrow the server's list, and "Nur relevante" switches to the
// projects relevant to the user now; the settings dialog chooses statuses, sorting and options,
// kept in the server-stored document "ProjectFinder", and the settings button carries a mark
// while they are not the defaults. Scrolling to the end loads the next page. Activating a row
// emits openProjectRequested with the project's guid; "Neues Projekt" emits newProjectRequested.
Finder {
    id: page

    readonly property alias backend: backend
    // What the settings were when the dialog opened: a reset inside it is discarded with it.
    property var settingsAtOpen: null
    property bool resetInDialog: false
    // The account's active users as { text, guid }, in the user list's order.
    property var userEntries: []
    // The list has answered once: before that an empty list means nothing yet.
    property bool answered: false

    signal openProjectRequested(string guid)
    signal newProjectRequested()

    objectName: "projectFinder"
    placeholderText: qsTr("Suchen")
    tagFilter: true
    userChoices: [{ text: qsTr("Alle Benutzer"), guid: "" },
                  { text: qsTr("Meine Projekte"), guid: orvoSession.loggedInUserGuid }].concat(userEntries)
    raised: !list.atYBeginning
    list: list
    settingsResetText: qsTr("Auf Standardeinstellungen zurücksetzen")
    settingsModified: !backend.config.isDefault
    settingsContent: Component {
        ProjectFinderSettings {
            namePrefix: page.objectName + ".settings"
        }
    }

    onTextChanged: searchTimer.restart()
    onTagNamesChanged: searchTimer.restart()
    // New choices that keep the picked user ask nothing new.
    onUserGuidsChanged: {
        const asked = backend.filterUserGuids
        if (userGuids.length !== asked.length || userGuids.some(function (guid, i) { return guid !== asked[i] }))
            searchTimer.restart()
    }
    onMoreRequested: backend.requestMoreData()

    onSettingsOpened: {
        const config = backend.config
        settingsAtOpen = { statusFilter: config.statusFilter, sortRole: config.sortRole,
                           sortAscending: config.sortAscending, options: config.options }
        resetInDialog = false
        settingsItem.read(config)
    }
    onSettingsReset: {
        backend.config.clear()
        resetInDialog = true
        settingsItem.read(backend.config)
    }
    onSettingsAccepted: {
        settingsItem.write(backend.config)
        backend.config.save()
        backend.loadEntityList()
    }
    onSettingsRejected: {
        if (!resetInDialog)
            return
        const config = backend.config
        config.statusFilter = settingsAtOpen.statusFilter
        config.sortRole = settingsAtOpen.sortRole
        config.sortAscending = settingsAtOpen.sortAscending
        config.options = settingsAtOpen.options
        backend.loadEntityList()
    }

    // Typing settles before the server is asked.
    Timer {
        id: searchTimer
        interval: 200
        onTriggered: {
            backend.filter = page.text
            backend.filterTagNames = page.tagNames
            backend.filterUserGuids = page.userGuids
            backend.loadEntityList()
        }
    }

    function readUserEntries() {
        const entries = []
        for (let row = 0; row < userList.model.count; ++row) {
            const user = userList.model.get(row)
            const name = user.userFullname.trim()
            entries.push({ text: name !== "" ? name : user.userName, guid: user.userGuid })
        }
        userEntries = entries
    }

    UserListBackend {
        id: userList
    }

    // Names arrive with the users' records, and change with them: each row asks for one
    // rebuild of the entries, and so does a reordered list.
    Instantiator {
        model: userList.model
        delegate: QtObject {
            readonly property UserListDataItem user: model.object
            readonly property string label: user ? user.userFullname + "\n" + user.userName : ""
            onLabelChanged: Qt.callLater(page.readUserEntries)
        }
        onObjectAdded: Qt.callLater(page.readUserEntries)
        onObjectRemoved: Qt.callLater(page.readUserEntries)
    }
    Connections {
        target: userList.model
        function onAfterSync() { Qt.callLater(page.readUserEntries) }
    }

    ProjectListBackend {
        id: backend
        mode: relevantSwitch.checked ? ProjectSemantics.RelevantFinder : ProjectSemantics.ClassicFinder
        // A new mode empties the list; it fills again from the first page.
        onModeChanged: loadEntityList()
    }

    // The document's name first; the session last, which loads the document and then the list.
    Component.onCompleted: {
        backend.config.filename = "ProjectFinder"
        backend.session = orvoSession
        userList.session = orvoSession
        userList.loadUserList()
    }

    RowLayout {
        id: actions
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 4

        Switch {
            id: relevantSwitch
            objectName: page.objectName + ".relevant"
            text: qsTr("Nur relevante")
            Accessible.name: text
            Layout.fillWidth: true
        }

        Button {
            objectName: page.objectName + ".newProject"
            text: qsTr("Neues Projekt")
            Accessible.name: text
            onClicked: page.newProjectRequested()
        }
    }

    ListViewLight {
        id: list
        objectName: page.objectName + ".list"
        Accessible.name: qsTr("Projekte")
        anchors.top: actions.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: backend.model
        delegate: ProjectFinderRow {
            namePrefix: page.objectName
            onActivated: page.openProjectRequested(guid)
        }
    }

    // An empty list says so, and leads to a first project where the user may create one.
    ColumnLayout {
        objectName: page.objectName + ".empty"
        anchors.centerIn: list
        visible: page.answered && !backend.busyObject.isBusy && list.count === 0
        spacing: 8

        Label {
            objectName: page.objectName + ".empty.text"
            text: page.text !== "" || page.tagNames.length > 0 || page.userGuids.length > 0
                  ? qsTr("Keine passenden Projekte") : qsTr("Keine Projekte")
            font.pixelSize: 16
            Layout.alignment: Qt.AlignHCenter
        }
        Button {
            objectName: page.objectName + ".empty.newProject"
            text: qsTr("Neues Projekt anlegen")
            Accessible.name: text
            visible: orvoSession.accessWriteProject
            highlighted: true
            Layout.alignment: Qt.AlignHCenter
            onClicked: page.newProjectRequested()
        }
    }
    Connections {
        target: backend.busyObject
        function onIsBusyChanged() {
            if (!backend.busyObject.isBusy)
                page.answered = true
        }
    }

    BusyIndicator {
        objectName: page.objectName + ".busy"
        anchors.centerIn: parent
        running: backend.busyObject.isBusy && list.count === 0
        Accessible.name: qsTr("Projekte werden geladen")
    }
}
