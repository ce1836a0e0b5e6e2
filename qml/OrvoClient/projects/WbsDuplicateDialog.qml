import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// Asks before a node of a work breakdown is duplicated, with the number of objects the copy
// makes (the node and everything below it).
OrvoDialog {
    id: duplicateDialog

    // The WbsEditor that makes the copy.
    property Item editor
    property LineTreeNode node: null
    property bool attachCopy: false
    property int count: 0

    function ask(node, attachCopy) {
        duplicateDialog.node = node
        duplicateDialog.attachCopy = attachCopy
        count = editor.duplicateCount(node)
        open()
    }

    objectName: "wbs.duplicateDialog"
    title: attachCopy ? qsTr("Duplizieren und anhängen") : qsTr("Duplizieren")
    standardButtons: Dialog.NoButton

    ColumnLayout {
        Label {
            objectName: "wbs.duplicateDialog.text"
            Accessible.name: text
            text: duplicateDialog.count === 1 ? qsTr("1 Objekt wird dupliziert.")
                                              : qsTr("%1 Objekte werden dupliziert.").arg(duplicateDialog.count)
        }
    }

    footer: DialogButtons {
        Button {
            objectName: "wbs.duplicateDialog.cancel"
            Accessible.name: text
            text: qsTr("Abbrechen")
            flat: true
            onClicked: duplicateDialog.reject()
        }
        Button {
            objectName: "wbs.duplicateDialog.ok"
            Accessible.name: text
            text: qsTr("Duplizieren")
            highlighted: true
            onClicked: duplicateDialog.accept()
        }
    }

    onAccepted: {
        if (node && editor.editable)
            editor.duplicate(node, attachCopy)
    }
}
