import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClientMaterial 1.0
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import QtQml 2.15
import OrvoClient 1.0

// One file of a file card: its preview, name, size and pending change, the progress of its
// transfer, whether the last save failed to store it or the user aborted its transfer, and what
// the user may do with it. A stored file is deleted and restored through its status, so that
// nothing leaves the server before the editor is saved; a file not stored yet is simply taken
// out of the list.
RowLayout {
    id: row

    required property OrvoFile file
    required property FileListBackend backend
    // The objectName of the row; its buttons append ".open", ".saveCopy", ".remove", ".restore",
    // the outcome of the last save ".failed" or ".aborted".
    required property string name
    property bool readOnly: false

    signal openFailed(string text)

    // The file goes before its delegate does: the bindings read it through these.
    readonly property string fileName: file ? file.fileName : ""
    readonly property string fileSizeText: file ? file.fileSizeAsString : ""
    readonly property int status: file ? file.status : FileSemantics.StatusAttached
    readonly property real promilleDone: file ? file.xferPromilleDone : 0
    readonly property string localSourcePath: file ? file.localSourcePath : ""
    readonly property bool stored: file !== null && file.guid !== ""
    readonly property bool removed: status === FileSemantics.StatusRemove
    readonly property bool failed: file !== null && file.transferFailed
    readonly property bool aborted: file !== null && file.transferAborted

    objectName: name
    spacing: 8
    opacity: removed ? 0.5 : 1.0

    function statusText() {
        switch (row.status) {
        case FileSemantics.StatusAdd:
            return qsTr("Neu")
        case FileSemantics.StatusReUpload:
            return qsTr("Wird ersetzt")
        case FileSemantics.StatusRemove:
            return qsTr("Wird gelöscht")
        }
        return ""
    }

    // What the last save could not do with this file; nothing once the change is taken back.
    function failureText() {
        if (!row.failed)
            return ""
        switch (row.status) {
        case FileSemantics.StatusAdd:
        case FileSemantics.StatusReUpload:
            return qsTr("Hochladen fehlgeschlagen")
        case FileSemantics.StatusRemove:
            return qsTr("Löschen fehlgeschlagen")
        }
        return ""
    }

    // What the last save left undone because the user aborted the transfer.
    function abortText() {
        if (!row.aborted)
            return ""
        switch (row.status) {
        case FileSemantics.StatusAdd:
        case FileSemantics.StatusReUpload:
            return qsTr("Hochladen abgebrochen")
        case FileSemantics.StatusRemove:
            return qsTr("Löschen abgebrochen")
        }
        return ""
    }

    function open() {
        const result = row.backend.openFile(row.file.clientId)
        const settle = function () {
            // A file picked a moment ago opens where it lies, which the result does not count as
            // a working copy; only a stored file that could not be fetched is a failure.
            if (row.stored && !result.success)
                row.openFailed(qsTr("„%1“ konnte nicht geöffnet werden.").arg(row.fileName))
        }
        // AsyncResult has a property and a signal named "finished": watch the property.
        if (result.finished === true)
            settle()
        else
            result.finishedChanged.connect(settle)
    }

    ImagePainter {
        id: preview
        objectName: row.name + ".preview"
        visible: row.file !== null && row.file.hasPreviewImage
        Binding {
            target: preview
            property: "image"
            value: row.file ? row.file.previewImage : preview.image
            when: row.file !== null
            restoreMode: Binding.RestoreNone
        }
        Accessible.role: Accessible.Graphic
        Accessible.name: qsTr("Vorschau von %1").arg(row.fileName)
        Layout.preferredWidth: 40
        Layout.preferredHeight: 40
        Layout.maximumWidth: 40
        Layout.maximumHeight: 40
    }

    ColumnLayout {
        spacing: 2
        Layout.fillWidth: true
        Label {
            objectName: row.name + ".name"
            text: row.fileName
            font.strikeout: row.removed
            elide: Text.ElideMiddle
            Layout.fillWidth: true
        }
        Label {
            objectName: row.name + ".details"
            text: row.statusText().length > 0 ? row.fileSizeText + " · " + row.statusText()
                                              : row.fileSizeText
            opacity: 0.7
            font.pixelSize: 12
        }
        Label {
            objectName: row.name + ".failed"
            text: row.failureText()
            Accessible.name: text
            visible: text.length > 0
            color: TextColors.error(Material.theme)
            font.pixelSize: 12
        }
        Label {
            objectName: row.name + ".aborted"
            text: row.abortText()
            Accessible.name: text
            visible: text.length > 0
            opacity: 0.7
            font.pixelSize: 12
        }
        ProgressBar {
            objectName: row.name + ".progress"
            visible: row.promilleDone > 0 && row.promilleDone < 1000
            from: 0
            to: 1000
            value: row.promilleDone
            Accessible.name: qsTr("Fortschritt von %1").arg(row.fileName)
            Layout.fillWidth: true
        }
        // Below the name, so that a narrow editor still shows every action.
        Flow {
            spacing: 4
            Layout.fillWidth: true

            ToolButton {
                objectName: row.name + ".open"
                text: qsTr("Öffnen")
                Accessible.name: text
                enabled: !row.removed && (row.stored || row.localSourcePath !== "")
                onClicked: row.open()
            }
            ToolButton {
                objectName: row.name + ".saveCopy"
                text: qsTr("Kopie speichern")
                Accessible.name: text
                enabled: row.stored
                onClicked: row.backend.saveFileToDisk(row.file.clientId)
            }
            ToolButton {
                objectName: row.name + ".remove"
                text: qsTr("Löschen")
                Accessible.name: text
                visible: !row.removed && !row.readOnly
                onClicked: {
                    if (row.file.status === FileSemantics.StatusAdd)
                        row.backend.removeFile(row.file.clientId)
                    else
                        row.file.status = FileSemantics.StatusRemove
                }
            }
            ToolButton {
                objectName: row.name + ".restore"
                text: qsTr("Wiederherstellen")
                Accessible.name: text
                visible: row.removed && !row.readOnly
                onClicked: row.file.status = FileSemantics.StatusAttached
            }
        }
    }
}
