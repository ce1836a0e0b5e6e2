import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework/outcome.js" as Outcome

// Adds a column to the open board (openToAdd) or changes or removes one (openToEdit): its name,
// the status its tasks take when they are put into it, and its description. An empty name is
// refused at the field and nothing is sent. The dialog closes only once the board's save
// succeeded; a refused save keeps the values here, and the board shows the server's state again.
// Enter saves, Escape cancels.
OrvoDialog {
    id: dialog

    property OpenBoard board: null
    // The column being edited; null while adding.
    property BoardColumn column: null
    property bool saving: false
    // The statuses a column can give its tasks, "none" first: such a column leaves them alone.
    readonly property var statuses: [TaskSemantics.None, TaskSemantics.Open, TaskSemantics.InProgress,
        TaskSemantics.ForReview, TaskSemantics.Paused, TaskSemantics.Closed, TaskSemantics.Deferred]

    function openToAdd(openBoard) {
        board = openBoard
        column = null
        nameField.text = ""
        statusBox.currentIndex = statuses.indexOf(TaskSemantics.InProgress)
        description.text = ""
        reset()
    }

    function openToEdit(openBoard, boardColumn) {
        board = openBoard
        column = boardColumn
        nameField.text = boardColumn.name
        statusBox.currentIndex = Math.max(0, statuses.indexOf(boardColumn.taskStatus))
        description.text = boardColumn.description
        reset()
    }

    function reset() {
        nameField.message = ""
        failure.text = ""
        saving = false
        open()
        nameField.forceActiveFocus()
    }

    function statusValue() {
        return orvoTaskSemantics.valueFromStatus(statuses[statusBox.currentIndex])
    }

    function submit() {
        if (saving)
            return
        const name = nameField.text.trim()
        if (name === "") {
            nameField.message = qsTr("Bitte gib der Spalte einen Namen.")
            return
        }
        nameField.message = ""
        let result
        if (column) {
            // Only what the user changed here: another user's change of the rest stays.
            const changed = {}
            if (name !== column.name)
                changed.name = name
            if (statusValue() !== column.taskStatusString)
                changed.taskStatusString = statusValue()
            if (description.text !== column.description)
                changed.description = description.text
            result = board.setColumnValues(column, changed)
        } else {
            result = board.addBoardColumn({ name: name, taskStatusString: statusValue(),
                                            description: description.text })
        }
        finish(result, column ? qsTr("Speichern fehlgeschlagen") : qsTr("Hinzufügen fehlgeschlagen"))
    }

    function remove() {
        if (saving || !column)
            return
        finish(board.removeBoardColumn(column), qsTr("Entfernen fehlgeschlagen"))
    }

    function finish(result, failureText) {
        failure.text = ""
        saving = true
        Outcome.whenDone(result, function (success) {
            saving = false
            if (success)
                dialog.close()
            else
                failure.text = failureText
        })
    }

    objectName: "boards.columnDialog"
    title: column ? qsTr("Spalte bearbeiten") : qsTr("Spalte hinzufügen")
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
            objectName: "boards.columnDialog.name"
            label: qsTr("Name")
            enabled: !dialog.saving
            Layout.fillWidth: true
        }
        Label {
            text: qsTr("Status der Aufgaben in dieser Spalte")
            font.pixelSize: 12
            opacity: 0.7
        }
        ComboBox {
            id: statusBox
            objectName: "boards.columnDialog.status"
            Accessible.name: qsTr("Status der Aufgaben in dieser Spalte")
            model: dialog.statuses.map(function (status) { return orvoTaskSemantics.statusText(status) })
            enabled: !dialog.saving
            Layout.fillWidth: true
        }
        OrvoTextArea {
            id: description
            objectName: "boards.columnDialog.description"
            label: qsTr("Beschreibung")
            placeholder: qsTr("Beschreibung (optional)")
            enabled: !dialog.saving
            Layout.fillWidth: true
            Layout.preferredHeight: 96
        }
        FieldMessage {
            id: failure
            objectName: "boards.columnDialog.failure"
            Layout.fillWidth: true
        }
    }

    footer: DialogButtons {
        leading: Button {
            objectName: "boards.columnDialog.remove"
            text: qsTr("Spalte entfernen")
            Accessible.name: text
            visible: dialog.column !== null
            enabled: !dialog.saving
            flat: true
            onClicked: dialog.remove()
        }
        Button {
            objectName: "boards.columnDialog.cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.close()
        }
        // The dialog closes only once the board was saved.
        Button {
            objectName: "boards.columnDialog.save"
            text: qsTr("Speichern")
            Accessible.name: text
            highlighted: true
            enabled: !dialog.saving
            onClicked: dialog.submit()
        }
    }
}
