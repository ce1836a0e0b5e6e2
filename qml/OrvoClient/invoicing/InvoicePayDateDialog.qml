import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The day an invoice was paid, today unless the user picks another; paid() hands it on as
// "yyyy-MM-dd".
OrvoDialog {
    id: dialog

    signal paid(string isoDate)

    function ask() {
        day.setToToday()
        open()
    }

    objectName: "invoice.payDate"
    title: qsTr("Bezahlt am")
    width: 360
    onAccepted: {
        if (day.valid)
            dialog.paid(day.ISOString.slice(0, 10))
    }

    DateTimeEvent {
        id: day
    }

    DateTimeField {
        objectName: "invoice.payDate.day"
        label: qsTr("Bezahlt am")
        event: day
        width: dialog.availableWidth
    }

    footer: DialogButtons {
        Button {
            objectName: "invoice.payDate.cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: "invoice.payDate.accept"
            text: qsTr("Übernehmen")
            Accessible.name: text
            highlighted: true
            enabled: day.valid
            onClicked: dialog.accept()
        }
    }
}
