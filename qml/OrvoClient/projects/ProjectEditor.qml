import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../files"
import "../framework"
import "../framework/refusal.js" as Refusal
import "../links"
import "../messages"
import "../timetracking"
import "../users"

// The editor of one project (an OpenProject): "Speichern", "Verwerfen" and "Schließen" above
// the project's parts, each part a tab. Nothing is sent while a field holds input it cannot
// read (a blank name, a date or duration not understood); the field says why. A refused save
// keeps every typed value and shows the server's reason. Without write access the fields only
// show.
//
// Controls: "projectEditor.save", "projectEditor.discard", "projectEditor.invoice",
// "projectEditor.offer", "projectEditor.close",
// "projectEditor.error", the parts' tabs "projectEditor.tab.<part>", and the overview's fields
// "project.<field>", the links "projectEditor.links.…" and the project's tasks
// "projectEditor.tasks.…", the subscribers "projectEditor.subscribers.…" with the picker
// "projectEditor.subscribers.add" and "projectEditor.subscribe", the work breakdown "wbs", the
// calendar, the messages about the project "projectEditor.messages.…", and time tracking "projectEditor.tracking.…" with the efforts "projectEditor.efforts.…",
// the activity "projectEditor.activity.…" and the statistics "projectEditor.statistics.…".
Flickable {
    id: editor

    // The OpenProject shown; null shows nothing.
    property var openProject: null
    readonly property ProjectOverviewBackend overview: openProject ? openProject.overviewBackend : null
    // Writing needs the account's right to write projects and write access to this project.
    readonly property bool readOnly: !openProject || !openProject.writeAccess || !orvoSession.accessWriteProject
    // The German text of the last failed save; empty otherwise.
    readonly property alias errorText: error.text
    // The window's OpenProjectsBackend: a task's status changes through it.
    property var openProjects: null
    // The German text of the last refused (un)subscription; empty otherwise.
    readonly property alias subscriptionErrorText: subscriptionError.text

    // The user closes the editor; the page asks about unsaved changes first.
    signal closeRequested()
    // The user drops the changes; the page knows how this editor reloads.
    signal discardRequested()
    // A project of the work breakdown is to open in its own editor.
    signal openProjectRequested(string guid)
    // A task of the work breakdown is to open among the task editors.
    signal openTaskRequested(string guid)
    // "Aufgabe erstellen" on one of the project's messages: a new task is to be made of it.
    signal makeTaskFromMailRequested(MailItem mail)
    // "Projekt abrechnen" (offer false) or "Projekt anbieten" (offer true): a new invoice or
    // offer filled from this project.
    signal invoiceFromSourceRequested(string guid, bool offer)

    objectName: "projectEditor"
    // The layout's height, not its implicit height: asking the layout inside this binding
    // re-ran the binding whenever the wrapped error text appeared.
    contentHeight: content.height + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    function save() {
        error.text = ""
        if (!overviewForm.inputAcceptable())
            return
        const result = editor.openProject.save()
        const settle = function () {
            if (!result.success)
                error.text = qsTr("Das Projekt wurde nicht gespeichert: %1")
                                 .arg(Refusal.reasonText(orvoSession, result.jsonError))
        }
        // AsyncResult has a property and a signal named "finished": watch the property.
        if (result.finished === true)
            settle()
        else
            result.finishedChanged.connect(settle)
    }

    // The logged-in user follows the project or stops; the button shows the state the server
    // pushes back.
    function toggleSubscription() {
        subscriptionError.text = ""
        const result = editor.openProject.setSubscription(!editor.overview.subscribed)
        const settle = function () {
            if (!result.success)
                subscriptionError.text = qsTr("Das Abonnement wurde nicht geändert: %1")
                                             .arg(Refusal.reasonText(orvoSession, result.jsonError))
        }
        if (result.finished === true)
            settle()
        else
            result.finishedChanged.connect(settle)
    }

    function discard() {
        error.text = ""
        overviewForm.clearMessages()
        editor.discardRequested()
    }

    // Another editor shown here starts without the last one's messages.
    onOpenProjectChanged: {
        error.text = ""
        subscriptionError.text = ""
        overviewForm.clearMessages()
    }

    ColumnLayout {
        id: content
        x: 12
        y: 12
        width: editor.width - 24
        spacing: 8

        DirtyNotice {
            Layout.fillWidth: true
            page: "projectEditor"
            dirtyObject: editor.openProject ? editor.openProject.dirtyObject : null
            onReloadRequested: editor.discard()
        }

        Label {
            id: error
            objectName: "projectEditor.error"
            Accessible.name: text
            visible: text.length > 0
            color: TextColors.error(Material.theme)
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "projectEditor.save"
                Accessible.name: text
                text: qsTr("Speichern")
                highlighted: true
                // While a part still loads or saves, a save would miss it.
                enabled: !editor.readOnly && editor.openProject.dirtyObject.dirty
                         && !editor.openProject.busyObject.isBusy
                onClicked: editor.save()
            }
            Button {
                objectName: "projectEditor.discard"
                Accessible.name: text
                text: qsTr("Verwerfen")
                enabled: editor.openProject !== null && editor.openProject.dirtyObject.dirty
                onClicked: editor.discard()
            }
            Item { Layout.fillWidth: true }
            TrackingControl {
                namePrefix: "projectEditor.tracking"
                label: editor.overview ? editor.overview.name : ""
                visible: editor.openProject !== null && editor.openProject.projectGuid !== ""
                timeEfforts: editor.openProject ? editor.openProject.timeEffortBackend : null
            }
            Button {
                objectName: "projectEditor.invoice"
                Accessible.name: text
                text: qsTr("Projekt abrechnen")
                flat: true
                visible: orvoSession.accessWriteInvoice && editor.openProject !== null && editor.openProject.projectGuid !== ""
                onClicked: editor.invoiceFromSourceRequested(editor.openProject.projectGuid, false)
            }
            Button {
                objectName: "projectEditor.offer"
                Accessible.name: text
                text: qsTr("Projekt anbieten")
                flat: true
                visible: orvoSession.accessWriteInvoice && editor.openProject !== null && editor.openProject.projectGuid !== ""
                onClicked: editor.invoiceFromSourceRequested(editor.openProject.projectGuid, true)
            }
            Button {
                objectName: "projectEditor.close"
                Accessible.name: text
                text: qsTr("Schließen")
                flat: true
                onClicked: editor.closeRequested()
            }
        }

        // The project's parts. Each part with a backend of the editor gets its tab here, in the
        // order overview, links, subscribers, work breakdown, calendar, messages, files.
        TabBar {
            id: parts
            objectName: "projectEditor.tabs"
            Accessible.name: qsTr("Projektbereiche")
            Layout.fillWidth: true

            TabButton {
                objectName: "projectEditor.tab.overview"
                text: qsTr("Übersicht")
                Accessible.name: text
                width: implicitWidth
            }
            TabButton {
                objectName: "projectEditor.tab.links"
                text: qsTr("Verknüpfungen")
                Accessible.name: text
                width: implicitWidth
            }
            TabButton {
                objectName: "projectEditor.tab.subscribers"
                text: qsTr("Abonnenten")
                Accessible.name: text
                width: implicitWidth
            }
            TabButton {
                objectName: "projectEditor.tab.wbs"
                text: qsTr("Strukturplan")
                Accessible.name: text
                width: implicitWidth
            }
            TabButton {
                objectName: "projectEditor.tab.calendar"
                text: qsTr("Kalender")
                Accessible.name: text
                width: implicitWidth
            }
            TabButton {
                objectName: "projectEditor.tab.messages"
                text: qsTr("Nachrichten")
                Accessible.name: text
                width: implicitWidth
            }
            TabButton {
                objectName: "projectEditor.tab.files"
                text: qsTr("Dateien")
                Accessible.name: text
                width: implicitWidth
            }
        }

        StackLayout {
            id: partStack
            currentIndex: parts.currentIndex
            Layout.fillWidth: true
            // As high as the part shown: a hidden long part would leave the short ones scrolling
            // through blank space.
            Layout.preferredHeight: children[currentIndex] ? children[currentIndex].implicitHeight : 0

            ProjectOverviewForm {
                id: overviewForm
                overview: editor.overview
                readOnly: editor.readOnly
            }

            ColumnLayout {
                spacing: 16

                ProjectLinkSearch {
                    id: projectSearch
                    text: links.searchText
                    openProject: editor.openProject
                }
                LinksPanel {
                    id: links
                    page: "projectEditor.links"
                    backends: editor.openProject ? [editor.openProject.blockingProjects, editor.openProject.blockedProjects,
                                                    editor.openProject.parentProjects, editor.openProject.childProjects] : []
                    writeAccess: !editor.readOnly
                    searchModel: projectSearch.results
                    Layout.fillWidth: true
                }
                ProjectTaskStatusList {
                    page: "projectEditor.tasks"
                    backend: editor.openProject ? editor.openProject.tasksInProject : null
                    writeAccess: !editor.readOnly
                    setTaskStatus: editor.openProjects ? function (guid, status) {
                        return editor.openProjects.setTaskStatus(guid, status)
                    } : null
                    Layout.fillWidth: true
                }
            }

            // Subscribers are picked as users below the list or flagged for removal in it, and
            // saved with the project; the user's own subscription is sent at once.
            ColumnLayout {
                spacing: 8

                RowLayout {
                    Button {
                        objectName: "projectEditor.subscribe"
                        text: editor.overview && editor.overview.subscribed ? qsTr("Abbestellen") : qsTr("Abonnieren")
                        Accessible.name: text
                        enabled: editor.openProject !== null && editor.openProject.projectGuid !== ""
                        onClicked: editor.toggleSubscription()
                    }
                }
                Label {
                    id: subscriptionError
                    objectName: "projectEditor.subscribe.error"
                    Accessible.name: text
                    visible: text.length > 0
                    color: TextColors.error(Material.theme)
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                LinksPanel {
                    page: "projectEditor.subscribers"
                    backends: editor.openProject ? [editor.openProject.subscribedUsers] : []
                    writeAccess: !editor.readOnly
                    searchable: false
                    Layout.fillWidth: true
                }
                UserPicker {
                    objectName: "projectEditor.subscribers.add"
                    label: qsTr("Abonnent hinzufügen")
                    session: orvoSession
                    visible: !editor.readOnly
                    // Each pick adds one subscriber and leaves the picker empty for the next.
                    onUserGuidChanged: {
                        if (userGuid === "" || !editor.openProject)
                            return
                        editor.openProject.addSubscriber(userGuid)
                        userGuid = ""
                    }
                    Layout.fillWidth: true
                }
            }

            // The surface scrolls and zooms itself: it gets the editor's height, not its content's.
            WbsEditor {
                tree: editor.openProject ? editor.openProject.wbsLineTree : null
                implicitHeight: Math.max(420, editor.height - 180)
                onOpenRequested: function (guid, entityType) {
                    if (entityType === EntitySemantics.EntityProject)
                        editor.openProjectRequested(guid)
                    else
                        editor.openTaskRequested(guid)
                }
            }

            ProjectCalendar {
                project: editor.openProject
                wbsLineTree: editor.openProject ? editor.openProject.wbsLineTree : null
                implicitHeight: Math.max(420, editor.height - 180)
            }

            // The messages about the project, live. They grow while cards arrive and fill: the
            // part is as high as they are (up to the editor's height, then they scroll), not held
            // to the height they had when the tab opened.
            Item {
                implicitHeight: messages.implicitHeight

                RelatedMessages {
                    id: messages
                    width: parent.width
                    page: "projectEditor.messages"
                    mails: editor.openProject ? editor.openProject.relatedMails : null
                    maximumHeight: editor.height
                    onMakeTaskRequested: editor.makeTaskFromMailRequested(mail)
                    onOpenTaskRequested: editor.openTaskRequested(guid)
                    onOpenProjectRequested: editor.openProjectRequested(guid)
                }
            }

            // The project's own files, then those of its tasks; saved with the project.
            FileCard {
                page: "projectEditor.files"
                backend: editor.openProject ? editor.openProject.filesBackend : null
                readOnly: editor.readOnly
            }
        }

        // Below every part: the project's recorded time, the user's own to correct.
        EffortList {
            id: efforts
            namePrefix: "projectEditor.efforts"
            visible: editor.openProject !== null && editor.openProject.projectGuid !== ""
            timeEfforts: editor.openProject ? editor.openProject.timeEffortBackend : null
            Layout.fillWidth: true
        }
        EffortActivity {
            namePrefix: "projectEditor.activity"
            visible: efforts.visible
            openObject: editor.openProject
            actions: efforts.actions
            Layout.fillWidth: true
        }
        EffortStatistics {
            namePrefix: "projectEditor.statistics"
            visible: efforts.visible
            timeEfforts: editor.openProject ? editor.openProject.timeEffortBackend : null
            Layout.fillWidth: true
        }
    }
}
