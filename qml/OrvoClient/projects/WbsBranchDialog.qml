import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// "In Zweig verschieben": the name of the branch a node of a work breakdown goes into, empty
// for none. A branch asked about starts with its own name, so that it is renamed.
OrvoDialog {
    id: branchDialog

    // The WbsEditor whose tree changes.
    property Item editor
    property LineTreeNode node: null

    function ask(node) {
        branchDialog.node = node
        branchName.text = node.dragKey === "DragTypeBranch" ? node.branchName : ""
        open()
        branchName.forceActiveFocus()
        branchName.selectAll()
    }

    objectName: "wbs.branchDialog"
    title: qsTr("In Zweig verschieben")
    standardButtons: Dialog.NoButton

    ColumnLayout {
        Label {
            text: qsTr("Name des Zweigs (leer für keinen Zweig)")
        }
        TextField {
            id: branchName
            objectName: "wbs.branchDialog.name"
            Accessible.name: qsTr("Name des Zweigs")
            Layout.preferredWidth: 300
            selectByMouse: true
        }
    }

    footer: DialogButtons {
        Button {
            objectName: "wbs.branchDialog.cancel"
            Accessible.name: text
            text: qsTr("Abbrechen")
            flat: true
            onClicked: branchDialog.reject()
        }
        Button {
            objectName: "wbs.branchDialog.ok"
            Accessible.name: text
            text: qsTr("Verschieben")
            highlighted: true
            onClicked: branchDialog.accept()
        }
    }

    onAccepted: {
        if (node && editor.editable) {
            editor.message = ""
            editor.tree.setBranchName(node, branchName.text.trim())
        }
    }
}
