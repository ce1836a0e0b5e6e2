import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// What a work-breakdown editor tells above its surface: the refusal or notice in its message,
// and the copy it made last, offered to be opened. Each goes with its "×".
ColumnLayout {
    id: notices

    // The WbsEditor whose message and copy are shown.
    property Item editor

    visible: editor !== null && (editor.message !== "" || editor.copyGuid !== "")
    spacing: 4

    RowLayout {
        Layout.fillWidth: true
        visible: notices.editor !== null && notices.editor.message !== ""

        Label {
            objectName: "wbs.message"
            Accessible.name: text
            text: notices.editor ? notices.editor.message : ""
            color: TextColors.error(Material.theme)
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        ToolButton {
            objectName: "wbs.message.close"
            Accessible.name: qsTr("Hinweis schließen")
            text: "×"
            onClicked: notices.editor.message = ""
        }
    }

    RowLayout {
        Layout.fillWidth: true
        visible: notices.editor !== null && notices.editor.copyGuid !== ""

        Label {
            objectName: "wbs.copy"
            Accessible.name: text
            text: qsTr("Die Kopie wurde angelegt.")
            Layout.fillWidth: true
        }
        Button {
            objectName: "wbs.copy.open"
            Accessible.name: qsTr("Kopie öffnen")
            text: qsTr("Öffnen")
            flat: true
            onClicked: {
                notices.editor.openRequested(notices.editor.copyGuid, notices.editor.copyType)
                notices.editor.copyGuid = ""
            }
        }
        ToolButton {
            objectName: "wbs.copy.close"
            Accessible.name: qsTr("Hinweis schließen")
            text: "×"
            onClicked: notices.editor.copyGuid = ""
        }
    }
}
