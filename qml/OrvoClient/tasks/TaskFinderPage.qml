import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml.Models 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// A finder over the tasks: text, tags and one responsible user (all, the logged-in one, or any
// active user of the account by name) narrow the server's list; the settings
// dialog chooses statuses, sorting and options, kept in the server-stored document documentName
// ("TaskFinder", "RelevantTasks" or "DeferredTasks"); scrolling to the end loads the next page.
// Activating a row emits openTaskRequested with the task's guid.
Finder {
    id: page

    property string documentName: "TaskFinder"
    readonly property alias backend: backend
    readonly property bool deferred: documentName === "DeferredTasks"
    // What the settings were when the dialog opened: a reset inside it is discarded with it.
    property var settingsAtOpen: null
    property bool resetInDialog: false

    signal openTaskRequested(string guid)

    objectName: "taskFinder"
    placeholderText: qsTr("Suchen")
    tagFilter: true
    userChoices: [{ text: qsTr("Alle Benutzer"), guid: "" },
                  { text: qsTr("Meine Aufgaben"), guid: orvoSession.loggedInUserGuid }].concat(userEntries)
    // The account's active users as { text, guid }, in the user list's order.
    property var userEntries: []
    raised: !list.atYBeginning
    list: list
    settingsContent: Component {
        TaskFinderSettings {
            namePrefix: page.objectName + ".settings"
            showStatuses: !page.deferred
            optionsMask: backend.mode === TaskSemantics.RelevantFinder ? 31 : 17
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
        backend.loadTaskList()
    }
    onSettingsRejected: {
        if (!resetInDialog)
            return
        settingsItem.read(backend.config)
        const config = backend.config
        config.statusFilter = settingsAtOpen.statusFilter
        config.sortRole = settingsAtOpen.sortRole
        config.sortAscending = settingsAtOpen.sortAscending
        config.options = settingsAtOpen.options
        backend.loadTaskList()
    }

    // Typing settles before the server is asked.
    Timer {
        id: searchTimer
        interval: 300
        onTriggered: {
            backend.filter = page.text
            backend.filterTagNames = page.tagNames
            backend.filterUserGuids = page.userGuids
            backend.loadTaskList()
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

    TaskListBackend {
        id: backend
        mode: page.documentName === "RelevantTasks" ? TaskSemantics.RelevantFinder : TaskSemantics.ClassicFinder
    }

    // The mode and the defaults first, so that the stored document is read against them; the
    // session last, which loads the document and then the list.
    Component.onCompleted: {
        if (deferred) {
            backend.config.deferredTaskFinder = true
            backend.config.setDefaultStatusFilter(TaskSemantics.Deferred)
        }
        backend.config.filename = documentName
        backend.session = orvoSession
        userList.session = orvoSession
        userList.loadUserList()
    }

    ListViewLight {
        id: list
        objectName: page.objectName + ".list"
        Accessible.name: qsTr("Aufgaben")
        anchors.fill: parent
        model: backend.model
        delegate: TaskFinderRow {
            namePrefix: page.objectName
            onActivated: page.openTaskRequested(guid)
        }
    }

    BusyIndicator {
        objectName: page.objectName + ".busy"
        anchors.centerIn: parent
        running: backend.busyObject.isBusy && list.count === 0
        Accessible.name: qsTr("Aufgaben werden geladen")
    }
}
