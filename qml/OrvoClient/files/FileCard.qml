import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo

// The files of one object (a FileListBackend), as its editor shows them: grouped by section, with
// previews and sizes. Files come in through "Datei hinzufügen" or a drop onto the card; a drop
// holding a name the list has already asks before it replaces that file, and so does a pick.
// Nothing is sent before the editor saves the list. While bytes move, "Übertragungen" shows
// their progress and can stop them.
Pane {
    id: card

    property FileListBackend backend: null
    // The prefix of every objectName on the card ("task.files" gives "task.files.add", ...).
    property string page: "files"
    property bool readOnly: false
    // The card's heading and the icon before it (a name of the control library's set; none: no icon).
    property string title: qsTr("Dateien")
    property string iconName: ""
    // Asks the user for a file and hands the list of its URLs to accept; a test puts its own
    // picker here.
    property var pickFile: function (accept) {
        pickDialog.active = true
        pickDialog.item.accept = accept
        pickDialog.item.open()
    }

    objectName: page
    padding: 8
    Material.elevation: 1

    // The local files of a drop or a pick: those of a type the list does not take refuse them
    // all, and names the list holds are replaced only once the user agreed.
    function dropUrls(urls) {
        if (!card.backend || card.readOnly)
            return
        refused.text = ""
        if (!card.backend.validateDraggedUrls(urls)) {
            refused.text = qsTr("Dateien dieses Typs können hier nicht abgelegt werden.")
            return
        }
        const names = card.backend.prepareAddFiles(urls)
        if (names.replace.length > 0) {
            replaceDialog.ask(urls, names.replace)
            return
        }
        card.backend.addFiles(urls)
    }

    // The words of a save's or a copy's outcome; empty when everything went through.
    function outcomeText(stats) {
        const parts = []
        const failed = function (entry) { return entry && entry.failed ? entry.failed : 0 }
        const aborted = function (entry) { return entry && entry.aborted ? entry.aborted : 0 }
        const count = function (n, one, many) { return n === 1 ? one : many.arg(n) }
        if (failed(stats.upload) > 0)
            parts.push(count(failed(stats.upload), qsTr("1 Datei wurde nicht hochgeladen."),
                             qsTr("%1 Dateien wurden nicht hochgeladen.")))
        if (aborted(stats.upload) > 0)
            parts.push(count(aborted(stats.upload), qsTr("1 Upload wurde abgebrochen."),
                             qsTr("%1 Uploads wurden abgebrochen.")))
        if (failed(stats.remove) + aborted(stats.remove) > 0)
            parts.push(count(failed(stats.remove) + aborted(stats.remove), qsTr("1 Datei wurde nicht gelöscht."),
                             qsTr("%1 Dateien wurden nicht gelöscht.")))
        if (stats.download && stats.download.failed)
            parts.push(qsTr("Die Kopie wurde nicht gespeichert."))
        if (stats.download && stats.download.aborted)
            parts.push(qsTr("Das Speichern der Kopie wurde abgebrochen."))
        return parts.join(" · ")
    }

    Connections {
        target: card.backend
        function onTransferStatistics(stats) {
            notice.text = card.outcomeText(stats)
            if (stats.download && stats.download.ok)
                toast.show(qsTr("Kopie gespeichert"))
        }
        function onFileRefused(text) {
            refused.text = text
        }
    }

    // The drop area and its frame are the card's own children, not the content's: the column
    // stays the content's one child, which the pane takes its size from. A binding of the
    // content size to the column's implicit size instead ran into itself whenever a width
    // rewrapped a label, as the column hands out its new height while still being laid out.
    DropArea {
        id: dropArea
        objectName: card.page + ".drop"
        parent: card
        anchors.fill: parent
        enabled: card.backend !== null && !card.readOnly
        onEntered: function (drag) {
            drag.accepted = drag.hasUrls && card.backend.validateDraggedUrls(drag.urls)
        }
        onDropped: function (drop) {
            if (!drop.hasUrls)
                return
            card.dropUrls(drop.urls)
            drop.acceptProposedAction()
        }
    }

    Rectangle {
        parent: card
        anchors.fill: parent
        visible: dropArea.containsDrag
        color: "transparent"
        border.color: Material.accent
        border.width: 2
        radius: 4
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Orvo.OrvoIcon {
                name: card.iconName
                visible: card.iconName.length > 0
                color: Material.foreground
                size: 20
            }
            Label {
                objectName: card.page + ".title"
                text: card.title
                font.bold: true
                Layout.fillWidth: true
            }
            Button {
                objectName: card.page + ".transfers"
                text: qsTr("Übertragungen (%1)").arg(card.backend ? card.backend.busyFilesCount : 0)
                Accessible.name: qsTr("Übertragungen")
                flat: true
                visible: card.backend !== null && card.backend.busyFilesCount > 0
                onClicked: transferDialog.open()
            }
            Button {
                objectName: card.page + ".add"
                text: qsTr("Datei hinzufügen")
                Accessible.name: text
                visible: !card.readOnly
                enabled: card.backend !== null
                onClicked: card.pickFile(card.dropUrls)
            }
        }

        Label {
            id: refused
            objectName: card.page + ".refused"
            Accessible.name: text
            visible: text.length > 0
            color: Orvo.TextColors.error(Material.theme)
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Label {
            id: notice
            objectName: card.page + ".notice"
            Accessible.name: text
            visible: text.length > 0
            color: Orvo.TextColors.error(Material.theme)
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Label {
            objectName: card.page + ".empty"
            visible: files.count === 0
            text: card.readOnly ? qsTr("Keine Dateien.") : qsTr("Keine Dateien. Ziehe Dateien hierher oder füge sie hinzu.")
            opacity: 0.7
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        // Rows come grouped: the object's own files first, then one section per object below it.
        ListView {
            id: files
            objectName: card.page + ".list"
            model: card.backend ? card.backend.filesModel : null
            interactive: false
            implicitHeight: contentHeight
            Layout.fillWidth: true
            Layout.preferredHeight: contentHeight
            section.property: "section"
            section.delegate: Label {
                required property string section
                text: section
                visible: section.length > 0
                height: section.length > 0 ? implicitHeight + 8 : 0
                topPadding: 8
                font.bold: true
                opacity: 0.8
            }
            delegate: FileCardRow {
                required property var object
                required property int index
                width: ListView.view.width
                file: object
                backend: card.backend
                name: card.page + ".row." + index
                readOnly: card.readOnly
                onOpenFailed: function (text) { refused.text = text }
            }
        }
    }

    Orvo.OrvoDialog {
        id: replaceDialog
        objectName: card.page + ".replace"

        property var urls: []
        property var names: []

        function ask(urls, names) {
            replaceDialog.urls = urls
            replaceDialog.names = names
            open()
        }

        title: qsTr("Dateien ersetzen?")
        width: 420
        onAccepted: card.backend.addFiles(replaceDialog.urls)

        Label {
            objectName: card.page + ".replace.text"
            text: qsTr("Diese Dateien gibt es hier schon: %1. Sollen sie beim Speichern durch die neuen ersetzt werden?")
                  .arg(replaceDialog.names.join(", "))
            wrapMode: Text.WordWrap
            width: replaceDialog.availableWidth
        }

        footer: Orvo.DialogButtons {
            Button {
                objectName: card.page + ".replace.cancel"
                text: qsTr("Abbrechen")
                Accessible.name: text
                flat: true
                onClicked: replaceDialog.reject()
            }
            Orvo.Button {
                objectName: card.page + ".replace.accept"
                text: qsTr("Ersetzen")
                Accessible.name: text
                highlighted: true
                onClicked: replaceDialog.accept()
            }
        }
    }

    // Made on the first pick; it does not block the window. A child of the card, as the drop area.
    Loader {
        id: pickDialog
        parent: card
        active: false
        sourceComponent: Dialogs.FileDialog {
            property var accept: null
            // not the program's working folder
            folder: shortcuts.home
            selectExisting: true
            selectMultiple: false
            onAccepted: {
                if (accept)
                    accept(fileUrls)
            }
        }
    }

    FileTransferDialog {
        id: transferDialog
        page: card.page + ".transfers.dialog"
        backend: card.backend
    }

    Orvo.Toast {
        id: toast
        objectName: card.page + ".toast"
    }
}
