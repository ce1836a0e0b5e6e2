import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo
import "../projects"

// One line that creates a task in the active list: its name with #tags and @users, a project
// picked or named anew, a branch of that project and a colour. "Anlegen" (or Enter in the name)
// hands them to the list's createTask, which places the task, sets it active and starts
// tracking it under its first tag. Files dropped onto the name go along as the task's
// attachments. A refusal shows in German and keeps the input; success clears it. Only for users who may write tasks; naming a new project needs WriteProject.
ColumnLayout {
    id: quick

    // The active list that creates the task.
    property ActiveTasksListBackend backend: null
    property bool creating: false
    // Local files dropped onto the line, attached to the task it creates.
    property var attachmentUrls: []
    readonly property bool allowed: orvoSession !== null && orvoSession.accessWriteTask
    // The name as typed, without its #tags.
    readonly property string taskName: {
        let text = nameField.text
        const typed = nameField.typedTokens
        for (let i = typed.length - 1; i >= 0; --i) {
            if (typed[i].kind === Orvo.MentionTokenizer.Tag)
                text = text.slice(0, typed[i].start) + text.slice(typed[i].start + typed[i].length)
        }
        return text.replace(/\s+/g, " ").trim()
    }

    // The input as createTask reads it.
    function props() {
        const input = {
            name: taskName,
            projectGuid: project.projectGuid,
            projectName: project.newProjectName,
            branch: { name: branch.text.trim() },
            tags: nameField.typedTokens.filter(function (token) { return token.kind === Orvo.MentionTokenizer.Tag })
                                       .map(function (token) { return token.name }),
            users: nameField.userGuids
        }
        if (colorChooser.color.a > 0)
            input.color = colorChooser.color.toString()
        if (attachmentUrls.length > 0)
            input.attachments = attachmentUrls.map(function (url) {
                return { type: "url", name: fileName(url), content: url.toString() }
            })
        return input
    }

    function fileName(url) {
        const text = decodeURIComponent(url.toString())
        return text.slice(text.lastIndexOf("/") + 1)
    }

    // The local files among urls join the attachments, each once.
    function dropUrls(urls) {
        const added = attachmentUrls.slice()
        for (let i = 0; i < urls.length; ++i) {
            const url = urls[i].toString()
            if (url.startsWith("file:") && added.indexOf(url) < 0)
                added.push(url)
        }
        attachmentUrls = added
    }

    function refusalText(error) {
        if (typeof error === "number")
            return orvoSession.responseText(error)
        if (error === "Access denied")
            return orvoSession.responseText(6)
        if (typeof error === "string" && error.length > 0)
            return error
        return qsTr("Die Aufgabe konnte nicht angelegt werden.")
    }

    function create() {
        if (!allowed || creating || !backend || taskName === "")
            return
        message.text = ""
        creating = true
        const result = backend.createTask(props())
        const settle = function () {
            creating = false
            if (result.success)
                clear()
            else
                message.text = refusalText(result.jsonError)
        }
        // AsyncResult has a property and a signal named "finished": watch the property.
        if (result.finished === true)
            settle()
        else
            result.finishedChanged.connect(settle)
    }

    function clear() {
        nameField.clear()
        project.clear()
        branch.clear()
        colorChooser.color = "transparent"
        attachmentUrls = []
    }

    objectName: "quickCreate"
    visible: allowed
    enabled: allowed && !creating
    spacing: 4

    UserListBackend {
        id: users
        session: orvoSession
        filter: nameField.filterText
    }

    // The name line takes dropped files as attachments.
    Item {
        Layout.fillWidth: true
        implicitHeight: nameField.implicitHeight
        implicitWidth: nameField.implicitWidth

        DropArea {
            objectName: "quickCreate.drop"
            anchors.fill: parent
            onEntered: function (drag) { drag.accepted = drag.hasUrls }
            onDropped: function (drop) {
                if (!drop.hasUrls)
                    return
                quick.dropUrls(drop.urls)
                drop.acceptProposedAction()
            }
        }

        Orvo.TokenizedTextField {
            id: nameField
            objectName: "quickCreate.name"
            anchors.left: parent.left
            anchors.right: parent.right
            label: qsTr("Neue Aufgabe")
            placeholder: qsTr("Neue Aufgabe mit #Schlagwort und @Benutzer")
            userMenu: Menu {
                objectName: "quickCreate.userMenu"
                title: qsTr("Benutzer")
                Instantiator {
                    model: users.model
                    delegate: MenuItem {
                        readonly property UserListDataItem user: model.object
                        objectName: "quickCreate.user." + index
                        text: user ? user.userFullname : ""
                        Accessible.name: text
                        onTriggered: nameField.pickUser(user.userGuid, user.userFullname)
                    }
                    onObjectAdded: function (index, object) { nameField.userMenu.insertItem(index, object) }
                    onObjectRemoved: function (index, object) { nameField.userMenu.removeItem(object) }
                }
            }
            submitOnEnter: true
            onSubmitted: quick.create()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        ProjectPicker {
            id: project
            objectName: "quickCreate.project"
            Accessible.name: qsTr("Projekt")
            Layout.fillWidth: true
            session: orvoSession
            allowNew: true
            requireWriteable: true
        }

        TextField {
            id: branch
            objectName: "quickCreate.branch"
            Layout.preferredWidth: 160
            placeholderText: qsTr("Zweig")
            Accessible.name: qsTr("Zweig")
            selectByMouse: true
            Keys.onReturnPressed: quick.create()
            Keys.onEnterPressed: quick.create()
        }

        TaskColorChooser {
            id: colorChooser
            objectName: "quickCreate.color"
            Accessible.name: qsTr("Farbe")
            onPicked: function (picked) { colorChooser.color = picked }
        }

        Button {
            objectName: "quickCreate.create"
            text: qsTr("Anlegen")
            Accessible.name: text
            enabled: quick.taskName !== ""
            onClicked: quick.create()
        }
    }

    RowLayout {
        visible: quick.attachmentUrls.length > 0
        Layout.fillWidth: true
        Label {
            objectName: "quickCreate.attachments"
            text: qsTr("Anhänge: %1").arg(quick.attachmentUrls.map(quick.fileName).join(", "))
            elide: Text.ElideRight
            // Long names are cut, never widen the line.
            Layout.preferredWidth: 0
            Layout.fillWidth: true
        }
        ToolButton {
            objectName: "quickCreate.attachments.clear"
            text: qsTr("Anhänge entfernen")
            Accessible.name: text
            onClicked: quick.attachmentUrls = []
        }
    }

    Label {
        id: message
        objectName: "quickCreate.error"
        Layout.fillWidth: true
        visible: text !== ""
        wrapMode: Text.Wrap
        color: Orvo.TextColors.error(Material.theme)
        Accessible.name: text
    }
}
