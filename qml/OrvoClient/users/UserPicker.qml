import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// Picking one user: typing into the field lists the matching users in a popup below it; a click
// on one sets `userGuid` and shows the user's name beside the field. The clear button empties
// the choice. The list follows user changes made anywhere.
FocusScope {
    id: picker

    // The picked user's guid; empty for none.
    property string userGuid
    // The German label of the field; also its accessible name.
    property string label: qsTr("Benutzer")
    property alias session: backend.session

    objectName: "userPicker"
    implicitWidth: 320
    implicitHeight: row.implicitHeight

    UserListBackend {
        id: backend
        session: orvoSession
        filter: field.text
    }

    UserListDataItem {
        id: pickedUser
        session: backend.session
        userGuid: picker.userGuid
    }

    // The server is asked once the user pauses typing, not at every key.
    Timer {
        id: reloadTimer
        interval: 250
        onTriggered: backend.loadUserList()
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right

        Label {
            id: pickedName
            objectName: picker.objectName + ".picked"
            Accessible.name: text
            visible: picker.userGuid !== ""
            text: pickedUser.userFullname.trim() !== "" ? pickedUser.userFullname.trim() : pickedUser.userName
        }

        OrvoTextField {
            id: field
            objectName: picker.objectName + ".field"
            Layout.fillWidth: true
            label: picker.label
            placeholder: qsTr("Benutzer suchen")
            focus: true
            onTextEdited: {
                reloadTimer.restart()
                popup.open()
            }
            Keys.onDownPressed: {
                popup.open()
                list.forceActiveFocus()
            }
        }

        ToolButton {
            id: clearButton
            objectName: picker.objectName + ".clear"
            Accessible.name: qsTr("Auswahl entfernen")
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered
            text: "\u2715"
            enabled: picker.userGuid !== ""
            onClicked: picker.userGuid = ""
        }
    }

    Popup {
        id: popup
        objectName: picker.objectName + ".popup"
        y: row.height
        x: field.x
        width: field.width
        height: Math.min(240, list.contentHeight + topPadding + bottomPadding)
        padding: 0
        onOpened: backend.loadUserList()

        ListView {
            id: list
            objectName: picker.objectName + ".list"
            Accessible.name: qsTr("Benutzer")
            anchors.fill: parent
            clip: true
            model: backend.model

            delegate: ItemDelegate {
                id: userRow

                // Read through the model: a required "object" breaks when rows are removed.
                readonly property UserListDataItem user: model.object

                width: ListView.view.width
                objectName: picker.objectName + ".user." + (user ? user.userName : "")
                text: user ? (user.userFullname.trim() !== "" ? user.userFullname.trim() + " (@" + user.userName + ")"
                                                               : "@" + user.userName) : ""
                Accessible.name: text
                onClicked: {
                    picker.userGuid = user.userGuid
                    field.clear()
                    popup.close()
                }
            }
        }
    }
}
