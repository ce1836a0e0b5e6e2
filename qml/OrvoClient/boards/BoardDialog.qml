import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework/outcome.js" as Outcome

// A board's own values: creates a board through the list (openToCreate) or changes the open
// board's name, description and archived flag (openToEdit). An empty name is refused at the
// field and nothing is sent; the dialog closes only once the server took the values, so a
// refused save leaves them in the dialog to try again. Enter saves, Escape cancels.
OrvoDialog {
    id: dialog

    // The list that creates boards; null when only editing.
    property BoardListBackend listBackend: null
    // The board being edited; null while creating.
    property OpenBoard board: null
    property bool saving: false

    signal notice(string text)

    function openToCreate() {
        board = null
        nameField.text = ""
        description.text = ""
        archivedBox.checked = false
        reset()
    }

    function openToEdit(openBoard) {
        board = openBoard
        nameField.text = openBoard.boardItem.name
        description.text = openBoard.boardItem.description
        archivedBox.checked = openBoard.boardItem.archived
        reset()
    }

    function reset() {
        nameField.message = ""
        failure.text = ""
        saving = false
        open()
        nameField.forceActiveFocus()
    }

    function submit() {
        if (saving)
            return
        const name = nameField.text.trim()
        if (name === "") {
            nameField.message = qsTr("Bitte gib dem Board einen Namen.")
            return
        }
        nameField.message = ""
        failure.text = ""
        saving = true
        if (board)
            saveEdit(name)
        else
            create(name)
    }

    function create(name) {
        const props = { name: name, annotation: description.text, boardColumns: [] }
        Outcome.whenDone(listBackend.createBoard("", props), function (success) {
            saving = false
            if (success) {
                dialog.notice(qsTr("Neues Kanban-Board \"%1\" erstellt").arg(name))
                dialog.close()
            } else {
                failure.text = qsTr("Erstellung des Kanban-Boards fehlgeschlagen")
            }
        })
    }

    function saveEdit(name) {
        // Only what the user changed here: another user's change of the rest stays.
        const item = board.boardItem
        const changed = {}
        if (name !== item.name)
            changed.name = name
        if (description.text !== item.description)
            changed.description = description.text
        if (archivedBox.checked !== item.archived)
            changed.archived = archivedBox.checked
        Outcome.whenDone(board.setBoardValues(changed), function (success) {
            saving = false
            if (success)
                dialog.close()
            else
                failure.text = qsTr("Speichern fehlgeschlagen")
        })
    }

    objectName: "boards.boardDialog"
    title: board ? qsTr("Board bearbeiten") : qsTr("Neues Board")
    width: Math.min(480, Overlay.overlay ? Overlay.overlay.width - 32 : 480)
    // Enter saves, except in the description, where it starts a new line.
    enterAccepts: false

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.visible && !description.textArea.activeFocus
        onActivated: dialog.submit()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        OrvoTextField {
            id: nameField
            objectName: dialog.objectName + ".name"
            label: qsTr("Name")
            enabled: !dialog.saving
            Layout.fillWidth: true
        }
        OrvoTextArea {
            id: description
            objectName: dialog.objectName + ".description"
            label: qsTr("Beschreibung")
            placeholder: qsTr("Beschreibung (optional)")
            enabled: !dialog.saving
            Layout.fillWidth: true
            Layout.preferredHeight: 96
        }
        CheckBox {
            id: archivedBox
            objectName: dialog.objectName + ".archived"
            text: qsTr("Archiviert")
            Accessible.name: text
            visible: dialog.board !== null
            enabled: !dialog.saving
        }
        FieldMessage {
            id: failure
            objectName: dialog.objectName + ".failure"
            Layout.fillWidth: true
        }
    }

    footer: DialogButtons {
        Button {
            objectName: dialog.objectName + ".cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.close()
        }
        // The dialog closes only once the server took the values.
        Button {
            objectName: dialog.objectName + ".save"
            text: qsTr("Speichern")
            Accessible.name: text
            highlighted: true
            enabled: !dialog.saving
            onClicked: dialog.submit()
        }
    }
}
