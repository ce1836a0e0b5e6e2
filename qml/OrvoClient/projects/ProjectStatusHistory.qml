import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The project's status changes as the server recorded them, oldest first: each status with when
// and by whom it was set. Only shown; the status itself is chosen above it.
// Controls: "<objectName>.row.<i>.status", ".time" and ".user"; "<objectName>.empty".
ColumnLayout {
    id: history

    // The overview's statusHistory: objects with "status" (the status's value), "time" (UTC
    // text) and "user" (the guid of who set it).
    property var entries: []
    property OrvoSession session: null

    spacing: 2

    Label {
        text: qsTr("Statusverlauf")
        font.bold: true
    }
    Label {
        objectName: history.objectName + ".empty"
        visible: history.entries.length === 0
        text: qsTr("Noch keine Statusänderung")
        opacity: 0.7
    }
    Repeater {
        model: history.entries

        RowLayout {
            id: row

            required property var modelData
            required property int index
            readonly property string prefix: history.objectName + ".row." + index

            spacing: 12
            Layout.fillWidth: true

            UserListDataItem {
                id: setter
                session: history.session
                userGuid: row.modelData.user !== undefined ? row.modelData.user : ""
            }

            Label {
                objectName: row.prefix + ".status"
                text: orvoProjectSemantics.statusText(orvoProjectSemantics.statusFromValue(row.modelData.status))
                Layout.preferredWidth: 140
            }
            Label {
                objectName: row.prefix + ".time"
                text: nativeUtils.prettyPrintTimestamp(nativeUtils.localTimeFromUtcString(row.modelData.time))
                Layout.preferredWidth: 160
            }
            Label {
                objectName: row.prefix + ".user"
                text: setter.userFullname.trim() !== "" ? setter.userFullname.trim() : setter.userName
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }
}
