import QtQuick 2.15
import QtQml.Models 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The board's filter: a text the card names must contain, tags every shown card must carry,
// and the responsible users and root projects whose cards show (all of them until the user
// leaves some out). The choices are what the board's cards carry, gathered anew with every
// load of the board.
RowLayout {
    id: bar

    property OpenBoard board: null

    // What the board's cards carry, gathered by the board with each load.
    readonly property var tagChoices: board ? board.tagChoices : []
    readonly property var userChoices: board ? board.userChoices : []
    readonly property var projectChoices: board ? board.projectChoices : []
    property var pickedTags: []
    property var excludedUsers: []
    property var excludedProjects: []

    // Only the enabled ones, and cards without a user or project stay: they were left out by
    // nobody. Nothing left out means no filter at all.
    function enabled(choices, excluded) {
        if (excluded.length === 0)
            return []
        return choices.filter(function (guid) { return excluded.indexOf(guid) < 0 }).concat([""])
    }

    function apply() {
        if (!board)
            return
        board.filter = {
            text: textField.text.trim(),
            tags: pickedTags,
            users: enabled(userChoices, excludedUsers),
            projects: enabled(projectChoices, excludedProjects)
        }
    }

    function toggle(list, value, on) {
        const rest = list.filter(function (entry) { return entry !== value })
        return on ? rest.concat([value]) : rest
    }

    onPickedTagsChanged: apply()
    onExcludedUsersChanged: apply()
    onExcludedProjectsChanged: apply()

    TextField {
        id: textField
        objectName: "boards.board.filter.text"
        placeholderText: qsTr("Karten filtern")
        Accessible.name: placeholderText
        selectByMouse: true
        Layout.fillWidth: true
        onTextChanged: bar.apply()
    }

    ToolButton {
        objectName: "boards.board.filter.tags"
        text: bar.pickedTags.length > 0 ? qsTr("Tags (%1)").arg(bar.pickedTags.length) : qsTr("Tags")
        Accessible.name: qsTr("Nach Tags filtern")
        enabled: bar.tagChoices.length > 0
        onClicked: tagMenu.open()

        Menu {
            id: tagMenu
            Instantiator {
                onObjectAdded: tagMenu.insertItem(index, object)
                onObjectRemoved: tagMenu.removeItem(object)
                model: bar.tagChoices
                MenuItem {
                    required property string modelData
                    required property int index
                    objectName: "boards.board.filter.tag." + index
                    text: "#" + modelData
                    Accessible.name: text
                    checkable: true
                    checked: bar.pickedTags.indexOf(modelData) >= 0
                    onToggled: bar.pickedTags = bar.toggle(bar.pickedTags, modelData, checked)
                }
            }
        }
    }

    ToolButton {
        objectName: "boards.board.filter.users"
        text: bar.excludedUsers.length > 0 ? qsTr("Benutzer (%1 ausgeblendet)").arg(bar.excludedUsers.length)
                                           : qsTr("Benutzer")
        Accessible.name: qsTr("Nach Benutzern filtern")
        enabled: bar.userChoices.length > 0
        onClicked: userMenu.open()

        Menu {
            id: userMenu
            Instantiator {
                onObjectAdded: userMenu.insertItem(index, object)
                onObjectRemoved: userMenu.removeItem(object)
                model: bar.userChoices
                MenuItem {
                    id: userEntry
                    required property string modelData
                    required property int index
                    objectName: "boards.board.filter.user." + index
                    text: user.userFullname !== "" ? user.userFullname : user.userName
                    Accessible.name: text
                    checkable: true
                    checked: bar.excludedUsers.indexOf(modelData) < 0
                    onToggled: bar.excludedUsers = bar.toggle(bar.excludedUsers, modelData, !checked)

                    UserListDataItem {
                        id: user
                        session: orvoSession
                        userGuid: userEntry.modelData
                    }
                }
            }
        }
    }

    ToolButton {
        objectName: "boards.board.filter.projects"
        text: bar.excludedProjects.length > 0
              ? qsTr("Projekte (%1 ausgeblendet)").arg(bar.excludedProjects.length) : qsTr("Projekte")
        Accessible.name: qsTr("Nach Projekten filtern")
        enabled: bar.projectChoices.length > 0
        onClicked: projectMenu.open()

        Menu {
            id: projectMenu
            // Menus take entries one by one.
            Instantiator {
                onObjectAdded: projectMenu.insertItem(index, object)
                onObjectRemoved: projectMenu.removeItem(object)
                model: bar.projectChoices
                MenuItem {
                    id: projectEntry
                    required property string modelData
                    required property int index
                    objectName: "boards.board.filter.project." + index
                    text: project.name
                    Accessible.name: text
                    checkable: true
                    checked: bar.excludedProjects.indexOf(modelData) < 0
                    onToggled: bar.excludedProjects = bar.toggle(bar.excludedProjects, modelData, !checked)

                    ProjectListDataItem {
                        id: project
                        session: orvoSession
                        projectGuid: projectEntry.modelData
                    }
                }
            }
        }
    }
}
