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
// tracking it under its first tag. A refusal shows in German and keeps the input; success
// clears it. Only for users who may write tasks; naming a new project needs WriteProject.
ColumnLayout {
    id: quick

    // The active list that creates the task.
    property ActiveTasksListBackend backend: null
    property bool creating: false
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
        return input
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
        project.projectGuid = ""
        project.projectName = ""
        project.newProjectName = ""
        branch.clear()
        colorChooser.color = "transparent"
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

    Orvo.TokenizedTextField {
        id: nameField
        objectName: "quickCreate.name"
        Layout.fillWidth: true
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

    Label {
        id: message
        objectName: "quickCreate.error"
        Layout.fillWidth: true
        visible: text !== ""
        wrapMode: Text.Wrap
        color: Material.color(Material.Red)
        Accessible.name: text
    }
}
