import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The discount of the whole document in percent, typed in German ("2,5"); it applies to every
// line before its taxes.
OrvoDialog {
    id: dialog

    property var record: null

    function edit() {
        field.text = dialog.record ? dialog.record.discountText : ""
        open()
        field.forceActiveFocus()
    }

    objectName: "invoice.discountDialog"
    title: qsTr("Rabatt")
    width: 320
    onAccepted: dialog.record.discountText = field.text

    OrvoTextField {
        id: field
        objectName: "invoice.discountDialog.percent"
        label: qsTr("Rabatt in %")
        width: dialog.availableWidth
        horizontalAlignment: TextInput.AlignRight
    }

    footer: DialogButtons {
        Button {
            objectName: "invoice.discountDialog.cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: "invoice.discountDialog.accept"
            text: qsTr("Übernehmen")
            Accessible.name: text
            highlighted: true
            onClicked: dialog.accept()
        }
    }
}
