import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// Asks how far an edit of one occurrence of a recurring event reaches: only this occurrence
// ("single"), this and the following ones ("following") or the whole series ("all"). ask()
// opens it for an edit, a move or a delete and calls back with the chosen mode; "Abbrechen" or
// Escape calls nothing, so the caller keeps (or restores) what it showed before.
OrvoDialog {
    id: dialog

    // "edit", "move" or "delete": the words of the title.
    property string kind: "edit"
    property string mode: "single"
    property var callback: null

    function ask(kindOfEdit, onChosen) {
        kind = kindOfEdit
        mode = "single"
        callback = onChosen
        open()
    }

    objectName: "recurringEditDialog"
    title: kind === "move" ? qsTr("Wiederkehrenden Termin verschieben")
         : kind === "delete" ? qsTr("Wiederkehrenden Termin löschen")
         : qsTr("Wiederkehrenden Termin bearbeiten")
    standardButtons: Dialog.NoButton

    onAccepted: {
        const chosen = callback
        callback = null
        if (chosen)
            chosen(mode)
    }
    onRejected: callback = null

    ColumnLayout {
        spacing: 4
        RadioButton {
            objectName: "recurringEditDialog.single"
            text: qsTr("Nur diesen Termin")
            Accessible.name: text
            checked: dialog.mode === "single"
            onClicked: dialog.mode = "single"
        }
        RadioButton {
            objectName: "recurringEditDialog.following"
            text: qsTr("Diesen und alle folgenden Termine")
            Accessible.name: text
            checked: dialog.mode === "following"
            onClicked: dialog.mode = "following"
        }
        RadioButton {
            objectName: "recurringEditDialog.all"
            text: qsTr("Alle Termine der Serie")
            Accessible.name: text
            checked: dialog.mode === "all"
            onClicked: dialog.mode = "all"
        }
    }

    footer: DialogButtons {
        Button {
            objectName: "recurringEditDialog.cancel"
            Accessible.name: text
            text: qsTr("Abbrechen")
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: "recurringEditDialog.ok"
            Accessible.name: text
            text: qsTr("OK")
            highlighted: true
            onClicked: dialog.accept()
        }
    }
}
