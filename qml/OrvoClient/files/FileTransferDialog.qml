import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo

// The files of one list whose bytes are moving, each with its progress. "Abbrechen" stops the
// running transfer and the ones waiting behind it (the session has one line of transfers).
Orvo.OrvoDialog {
    id: dialog

    property FileListBackend backend: null
    // The objectName of the dialog; rows are "<page>.row.<n>", the button "<page>.abort".
    property string page: "files.transfers"

    objectName: page
    title: qsTr("Übertragungen")
    width: 420

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Label {
            objectName: dialog.page + ".empty"
            visible: !dialog.backend || dialog.backend.busyFilesCount === 0
            text: qsTr("Keine laufenden Übertragungen.")
        }

        Repeater {
            model: dialog.backend ? dialog.backend.busyFiles : null
            delegate: ColumnLayout {
                required property var object
                required property int index
                objectName: dialog.page + ".row." + index
                Layout.fillWidth: true
                Label {
                    objectName: dialog.page + ".row." + index + ".name"
                    text: object.fileName
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
                ProgressBar {
                    objectName: dialog.page + ".row." + index + ".progress"
                    from: 0
                    to: 1000
                    value: object.xferPromilleDone
                    Accessible.name: qsTr("Fortschritt von %1").arg(object.fileName)
                    Layout.fillWidth: true
                }
            }
        }

    }

    // Aborting stops transfers, it does not answer the dialog: it stands at the left.
    footer: Orvo.DialogButtons {
        leading: Button {
            objectName: dialog.page + ".abort"
            text: qsTr("Abbrechen")
            Accessible.name: qsTr("Übertragung abbrechen")
            flat: true
            enabled: dialog.backend !== null && dialog.backend.busyFilesCount > 0
            onClicked: dialog.backend.abortStream()
        }
        Orvo.Button {
            objectName: dialog.page + ".close"
            text: qsTr("Schließen")
            Accessible.name: text
            highlighted: true
            onClicked: dialog.close()
        }
    }
}
