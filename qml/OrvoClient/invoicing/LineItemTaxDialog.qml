import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The taxes of one line: the line's own, ticked, beside every tax the invoice offers for new
// lines; the business's taxes can only be ticked or unticked, new ones are typed in.
// "Steuern anwenden" gives the line the ticked taxes.
OrvoDialog {
    id: dialog

    property LineItem line: null
    property var invoice: null
    property string name: "taxDialog"

    function edit() {
        open()
        // The rows are made once the dialog stands, on the next turn of the event loop.
        Qt.callLater(dialog.fill)
    }
    function fill() {
        taxes.backend.fromJson(dialog.line ? dialog.line.taxes : [])
        if (dialog.invoice)
            taxes.backend.merge(dialog.invoice.tempTaxes)
    }

    objectName: name
    title: qsTr("Steuern")
    width: 520
    onAccepted: dialog.line.taxes = taxes.backend.activeToJson()

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 8

        TaxList {
            id: taxes
            objectName: dialog.name + ".list"
            name: dialog.name + ".list"
            showCheckbox: true
            readonlyTaxes: dialog.invoice ? dialog.invoice.businessItem.taxes : []
            Layout.fillWidth: true
        }
        Button {
            objectName: dialog.name + ".new"
            text: qsTr("Neue Steuer")
            Accessible.name: text
            flat: true
            onClicked: taxes.backend.newTax()
        }
    }

    footer: DialogButtons {
        Button {
            objectName: dialog.name + ".cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: dialog.name + ".accept"
            text: qsTr("Steuern anwenden")
            Accessible.name: text
            highlighted: true
            onClicked: dialog.accept()
        }
    }
}
