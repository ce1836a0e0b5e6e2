import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The files the user opened from the server, as working copies on this computer: grouped by the
// task or project they belong to, each with its older versions, to open again or to discard.
// "Synchronisieren" compares them with the server now (the window asks what to do), and below
// them the transfers of the session's queue show their progress.
Page {
    id: page
    objectName: "files.page"

    readonly property LocalFileStorage storage: orvoSession.localFileStorage

    // The copy asked about in the discard question.
    property string discardGuid: ""

    // Removes the copy; changes not uploaded yet are given up only after the question.
    function discard(guid, force) {
        const result = storage.discard(guid, force)
        result.finishedChanged.connect(function () {
            if (result.success)
                return
            const error = result.jsonError
            if (error === "main_changed" || error === "legacy_changed") {
                page.discardGuid = guid
                discardDialog.open()
            } else if (error === "cant_remove") {
                notice.show(qsTr("Die Datei kann nicht gelöscht werden. Sie scheint noch in einem Programm geöffnet zu sein."))
            } else {
                notice.show(qsTr("Datei nicht gefunden."))
            }
        })
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 8

            Label {
                text: qsTr("Dateien")
                font.bold: true
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "files.sync"
                text: qsTr("Synchronisieren")
                Accessible.name: text
                onClicked: page.storage.processIndex(true)
            }
        }
    }

    ScrollView {
        anchors.fill: parent
        anchors.margins: 12
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: parent.width
            spacing: 12

            Label {
                text: qsTr("Geöffnete Dateien")
                font.bold: true
            }
            Label {
                objectName: "files.empty"
                visible: copies.count === 0
                text: qsTr("Noch keine Datei geöffnet.")
            }
            // The page lists copies only: where a file is added and stored, it says.
            Label {
                objectName: "files.hint"
                text: qsTr("Hier stehen die Dateien, die du aus einer Aufgabe, einem Projekt oder einer Rechnung geöffnet hast. Eine Datei hinzufügen und auf dem Server speichern kannst du dort unter „Dateien“.")
                wrapMode: Text.WordWrap
                opacity: 0.7
                Layout.fillWidth: true
            }
            Repeater {
                id: copies
                model: page.storage.indexByParent
                delegate: WorkingCopyGroup {
                    Layout.fillWidth: true
                    storage: page.storage
                    onDiscardRequested: page.discard(guid, false)
                }
            }

            Label {
                text: qsTr("Übertragungen")
                font.bold: true
                Layout.topMargin: 12
            }
            TransferList {
                Layout.fillWidth: true
                manager: orvoSession.fileTransferManager
            }
        }
    }

    OrvoDialog {
        id: discardDialog
        objectName: "files.discardDialog"
        title: qsTr("Änderungen verwerfen?")
        enterAccepts: false
        width: 420

        Label {
            text: qsTr("Die Datei wurde auf diesem Rechner geändert und noch nicht hochgeladen. Beim Löschen gehen diese Änderungen verloren.")
            wrapMode: Text.WordWrap
            width: discardDialog.availableWidth
        }

        footer: DialogButtons {
            Button {
                objectName: "files.discardDialog.cancel"
                text: qsTr("Abbrechen")
                Accessible.name: text
                flat: true
                onClicked: discardDialog.close()
            }
            Button {
                objectName: "files.discardDialog.delete"
                text: qsTr("Löschen")
                Accessible.name: text
                highlighted: true
                onClicked: {
                    discardDialog.close()
                    page.discard(page.discardGuid, true)
                }
            }
        }
    }

    Toast {
        id: notice
        objectName: "files.notice"
    }
}
