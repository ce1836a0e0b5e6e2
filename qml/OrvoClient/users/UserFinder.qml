import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The user finder: typed text narrows the users 200 ms after the last key, "Archivierte
// Benutzer" lists the archived ones instead, and the settings ("UserFinder") sort by login, first
// or last name, ascending or not. A click on a row opens the user; a row can also be dragged
// onto a role of the group tree.
//
// Controls: "userFinder" (its field and settings, see Finder), "userFinder.archived",
// "userFinder.sortRole", "userFinder.ascending", rows "userFinder.row.<row>" with ".name".
Finder {
    id: finder

    property OpenUsersBackend openUsers: null
    readonly property UserListBackend backend: users

    objectName: "userFinder"
    placeholderText: qsTr("Suchen")
    list: userList
    settingsTitle: qsTr("Sortierung der Benutzer")
    settingsModified: !users.config.isDefault
    settingsContent: Component {
        ColumnLayout {
            property alias sortRole: sortRole
            property alias ascending: ascending
            ComboBox {
                id: sortRole
                objectName: "userFinder.sortRole"
                Accessible.name: qsTr("Sortieren nach")
                textRole: "text"
                valueRole: "value"
                model: [
                    { text: qsTr("Anmeldename"), value: "name" },
                    { text: qsTr("Vorname"), value: "firstname" },
                    { text: qsTr("Nachname"), value: "lastname" }
                ]
            }
            CheckBox {
                id: ascending
                objectName: "userFinder.ascending"
                text: qsTr("Aufsteigend")
                Accessible.name: text
            }
        }
    }

    onSettingsOpened: {
        settingsItem.sortRole.currentIndex = settingsItem.sortRole.indexOfValue(users.config.sortRole)
        settingsItem.ascending.checked = users.config.sortAscending
    }
    onSettingsAccepted: {
        users.config.sortRole = settingsItem.sortRole.currentValue
        users.config.sortAscending = settingsItem.ascending.checked
        users.config.save()
    }
    onSettingsReset: {
        users.config.clear()
        users.config.save()
    }
    onTextChanged: filterTimer.restart()

    UserListBackend {
        id: users
        session: orvoSession
        config.filename: "UserFinder"
        Component.onCompleted: loadUserList()
    }

    Timer {
        id: filterTimer
        interval: 200
        onTriggered: {
            users.filter = finder.text
            users.loadUserList()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CheckBox {
            objectName: "userFinder.archived"
            text: qsTr("Archivierte Benutzer")
            Accessible.name: text
            onToggled: {
                users.archived = checked
                users.loadUserList()
            }
        }

        ListView {
            id: userList
            objectName: "userFinder.list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: users.model
            ScrollBar.vertical: ScrollBar {}

            delegate: ItemDelegate {
                id: row
                required property int index
                required property var object
                readonly property bool current: finder.openUsers !== null && finder.openUsers.currentUser !== null
                                                && finder.openUsers.currentUser.userGuid === object.userGuid
                objectName: "userFinder.row." + index
                width: ListView.view.width
                highlighted: current
                Accessible.name: nameLabel.text
                contentItem: RowLayout {
                    spacing: 8
                    ImagePainter {
                        objectName: "userFinder.row." + row.index + ".photo"
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        visible: row.object.hasPhoto
                        image: row.object.photo
                        round: true
                        Accessible.role: Accessible.Graphic
                        Accessible.name: qsTr("Foto von %1").arg(nameLabel.text)
                    }
                    Label {
                        id: nameLabel
                        objectName: "userFinder.row." + row.index + ".name"
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: row.object.userFullname.length > 0 ? row.object.userFullname : row.object.userName
                    }
                }
                // Takes the press: a click opens the user, a drag offers the user to a role.
                GroupUserDrag {
                    anchors.fill: parent
                    userGuid: row.object.userGuid
                    title: nameLabel.text
                    onClicked: finder.openUsers.openUser(row.object.userGuid)
                }
            }
        }
    }
}
