import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../feedback"
import "../business"
import "../users"

// The logged-in window: the navigation on the left, the chosen area's page beside it, and a
// bar on top with the user's photo and name, "Abmelden", the one busy indicator and the status
// items. A page asks for a record of another area with openTaskRequested(guid),
// openProjectRequested(guid) or openInvoiceRequested(guid, offer), for a new task made from a
// message with newTaskFromMailRequested(mail) or makeTaskRequested(mailGuid), and for a new
// invoice or offer filled from a record with invoiceFromSourceRequested(guid, offer); the shell
// switches to that area and has its page do it.
Page {
    id: shell
    objectName: "shell.page"

    signal logoutRequested()

    // Index into the navigation's entries of the area shown.
    property int currentIndex: -1
    readonly property var entries: navigation.entries

    NavigationEntries { id: navigation }

    // The business editors of the window: their unsaved changes outlast the business page and
    // are asked about before a logout.
    readonly property OpenBusinessesBackend openBusinesses: OpenBusinessesBackend {
        objectName: "openBusinesses"
        session: orvoSession
    }
    UnsavedBusinesses {
        id: unsavedBusinesses
        backend: shell.openBusinesses
        Component.onCompleted: appWindow.registerEditorBackend(unsavedBusinesses)
        Component.onDestruction: appWindow.unregisterEditorBackend(unsavedBusinesses)
    }

    // The user editors of the window: their unsaved changes outlast the users page and are
    // asked about before a logout.
    readonly property OpenUsersBackend openUsers: OpenUsersBackend {
        objectName: "openUsers"
        session: orvoSession
    }
    UnsavedUsers {
        id: unsavedUsers
        backend: shell.openUsers
        Component.onCompleted: appWindow.registerEditorBackend(unsavedUsers)
        Component.onDestruction: appWindow.unregisterEditorBackend(unsavedUsers)
    }

    FeedbackDialog { id: feedbackDialog }

    // The customer editors of the session, kept while the user works elsewhere: the customers
    // tab shows them and the logout prompt asks them.
    readonly property OpenCustomersBackend openCustomers: OpenCustomersBackend {
        objectName: "openCustomers"
        session: orvoSession
    }
    CustomerEditorsPrompt { backend: shell.openCustomers }

    // The logged-in user's record: a rename made anywhere shows at once.
    UserListDataItem {
        id: loggedInUser
        session: orvoSession
        userGuid: orvoSession.loggedInUserGuid
    }

    // Switches to the area of that navigation name, making its page when it was not made yet, and
    // hands the page to show(page). An area the user may not see stays closed.
    function showArea(name, show) {
        for (var i = 0; i < entries.length; ++i) {
            if (entries[i].name !== name)
                continue
            if (entries[i].page.length === 0 || !entries[i].allowed)
                return
            currentIndex = i
            const loader = pages.itemAt(i)
            loader.opened = true
            if (loader.item)
                show(loader.item)
            return
        }
    }

    function openTask(guid) {
        showArea("nav.tasks", function (page) { page.openTask(guid) })
    }

    function openProject(guid) {
        showArea("nav.projects", function (page) { page.openProject(guid) })
    }

    function openInvoice(guid, offer) {
        showArea("nav.invoices", function (page) { page.openInvoice(guid, offer) })
    }

    // A new invoice, or with offer a new offer, filled from the task, project or offer of guid.
    function newInvoiceFromSource(guid, offer) {
        showArea("nav.invoices", function (page) { page.newFromSource(guid, offer) })
    }

    // A page's message (a MailItem, or its guid) becomes a new task in the tasks area.
    function newTaskFromMail(mail) {
        showArea("nav.tasks", function (page) { page.newTaskFromMail(mail) })
    }

    Component.onCompleted: {
        for (var i = 0; i < entries.length; ++i) {
            if (entries[i].page.length > 0 && entries[i].allowed) {
                currentIndex = i
                break
            }
        }
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 8
            spacing: 12

            Label {
                text: "Veltrane"
                font.bold: true
            }
            StatusItems {
                Layout.fillWidth: true
            }
            BusyIndicator {
                objectName: "shell.busy"
                running: orvoSession.busyObject.isBusy
                implicitWidth: 32
                implicitHeight: 32
            }
            // The user's portrait, round; a new one uploaded anywhere arrives through the record.
            ImagePainter {
                objectName: "shell.userPhoto"
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Foto von %1").arg(userName.text)
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                Layout.maximumWidth: 32
                Layout.maximumHeight: 32
                round: true
                image: loggedInUser.photo
            }
            Label {
                id: userName
                objectName: "shell.userName"
                // The login name while the record has no name (or is not loaded yet).
                text: loggedInUser.userFullname.trim() || orvoSession.loggedInUserName
            }
            ToolButton {
                objectName: "shell.feedback"
                text: qsTr("Feedback")
                Accessible.name: text
                onClicked: feedbackDialog.open(shell)
            }
            ToolButton {
                objectName: "shell.logout"
                text: qsTr("Abmelden")
                Accessible.name: text
                enabled: orvoSession.state === OrvoSession.LoggedIn
                onClicked: shell.logoutRequested()
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Pane {
            Layout.fillHeight: true
            Layout.preferredWidth: 240
            padding: 0
            Material.elevation: 2

            ScrollView {
                anchors.fill: parent
                contentWidth: availableWidth
                // The entries are as wide as the pane; a sideways bar would lie over the last one.
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                // All entries made at once, so each is there for keyboard and tests.
                Column {
                    width: parent.width
                    Repeater {
                        model: shell.entries
                        delegate: ItemDelegate {
                            required property var modelData
                            required property int index
                            objectName: modelData.name
                            text: modelData.label
                            Accessible.name: text
                            width: parent.width
                            // Compact rows: with every area allowed the last entry still shows in
                            // a window of 720 pixels without scrolling.
                            height: 40
                            // reached by Tab too, between the top bar and the page
                            focusPolicy: Qt.StrongFocus
                            visible: modelData.allowed
                            enabled: modelData.page.length > 0
                            highlighted: shell.currentIndex === index
                            onClicked: shell.currentIndex = index
                            icon.source: modelData.icon.length > 0
                                         ? "qrc:/OrvoClientMaterial/icons/" + modelData.icon + ".svg" : ""
                            rightPadding: badge.visible ? badge.width + 24 : padding

                            Label {
                                id: badge
                                objectName: modelData.name + ".badge"
                                visible: modelData.badge > 0
                                text: modelData.badge
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                font.bold: true
                                color: Material.accent
                            }
                        }
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Pane {
                objectName: "shell.reconnecting"
                visible: orvoSession.reconnecting
                Layout.fillWidth: true
                Material.theme: Material.Light
                Material.background: Material.color(Material.Amber, Material.Shade200)
                Label {
                    text: qsTr("Verbindung unterbrochen. Neuer Versuch …")
                }
            }

            // One page per area, made when the area is first opened and kept while the user
            // works elsewhere: an area's open editors and their unsaved changes stay with it.
            StackLayout {
                objectName: "shell.pages"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: shell.currentIndex

                Repeater {
                    id: pages
                    model: shell.entries
                    delegate: Loader {
                        id: pageLoader
                        required property var modelData
                        required property int index
                        readonly property bool current: shell.currentIndex === index
                        property bool opened: current

                        objectName: "shell.page." + modelData.name
                        // Once opened, the page stays loaded.
                        onCurrentChanged: if (current) opened = true
                        active: opened
                        source: modelData.page.length > 0 && modelData.allowed
                                ? Qt.resolvedUrl("../" + modelData.page) : ""

                        // Records of another area open there; pages without such requests
                        // ignore them.
                        Connections {
                            target: pageLoader.item
                            ignoreUnknownSignals: true
                            function onOpenTaskRequested(guid) { shell.openTask(guid) }
                            function onOpenProjectRequested(guid) { shell.openProject(guid) }
                            function onOpenInvoiceRequested(guid, offer) { shell.openInvoice(guid, offer) }
                            function onNewTaskFromMailRequested(mail) { shell.newTaskFromMail(mail) }
                            // The messages page names its card's message by guid.
                            function onMakeTaskRequested(mailGuid) { shell.newTaskFromMail(mailGuid) }
                            function onInvoiceFromSourceRequested(guid, offer) { shell.newInvoiceFromSource(guid, offer) }
                        }
                    }
                }
            }
        }
    }
}
