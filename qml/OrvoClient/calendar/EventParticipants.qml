import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../users"

// The participants of an event: each listed by name with a button that takes them off, and a
// user picker below that adds the picked user. Holds user guids, as the event stores them.
ColumnLayout {
    id: list

    property var participants: []
    property bool readOnly: false

    function add(userGuid) {
        if (userGuid !== "" && participants.indexOf(userGuid) < 0)
            participants = participants.concat([userGuid])
    }
    function remove(userGuid) {
        participants = participants.filter(function (guid) { return guid !== userGuid })
    }

    objectName: "participants"
    spacing: 2

    Label {
        text: qsTr("Teilnehmer")
        font.bold: true
    }

    Repeater {
        model: list.participants

        RowLayout {
            id: row
            required property string modelData
            Layout.fillWidth: true

            UserListDataItem {
                id: user
                session: orvoSession
                userGuid: row.modelData
            }
            Label {
                readonly property string fullName: user.userFullname.trim()
                text: fullName !== "" ? fullName : user.userName
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: list.objectName + ".remove." + user.userName
                text: "\u2715"
                Accessible.name: qsTr("%1 entfernen").arg(user.userName)
                visible: !list.readOnly
                onClicked: list.remove(row.modelData)
            }
        }
    }

    UserPicker {
        objectName: list.objectName + ".add"
        label: qsTr("Teilnehmer hinzufügen")
        session: orvoSession
        visible: !list.readOnly
        Layout.fillWidth: true
        // Each pick adds one participant and leaves the picker empty for the next.
        onUserGuidChanged: {
            if (userGuid === "")
                return
            list.add(userGuid)
            userGuid = ""
        }
    }
}
