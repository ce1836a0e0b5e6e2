import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The session's file transfers, the running one first, each with its progress.
ColumnLayout {
    id: list
    // The session's FileTransferManager.
    property var manager

    spacing: 4

    Label {
        objectName: "files.transfers.empty"
        visible: transfers.count === 0
        text: qsTr("Keine laufenden Übertragungen.")
    }
    Repeater {
        id: transfers
        model: list.manager ? list.manager.jobs : []
        delegate: RowLayout {
            required property var modelData
            required property int index
            // Kinds of FileTransferRequest: 1 upload, 2 download, 3 deletion.
            readonly property string kindText: modelData.kind === 1 ? qsTr("Hochladen")
                                               : modelData.kind === 2 ? qsTr("Herunterladen") : qsTr("Löschen")
            Layout.fillWidth: true
            spacing: 8

            Label {
                objectName: "files.transfer." + index
                // Names others chose show as written, never as markup.
                textFormat: Text.PlainText
                text: modelData.name.length > 0 ? kindText + ": " + modelData.name : kindText
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            ProgressBar {
                objectName: "files.transfer." + index + ".progress"
                Accessible.name: qsTr("Fortschritt")
                from: 0
                to: 1000
                value: modelData.file ? modelData.file.xferPromilleDone : 0
                Layout.preferredWidth: 160
            }
        }
    }
}
