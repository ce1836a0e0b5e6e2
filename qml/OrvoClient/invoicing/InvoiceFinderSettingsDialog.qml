import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// "Suchoptionen" of the invoice or offer finder over its list backend. "Anwenden" (or Enter)
// stores the options and reloads the list; "Auf Standardeinstellungen zurücksetzen" goes back
// to the defaults, reloads and stores them; "Abbrechen" (or Escape) leaves everything as it was.
//
// Controls: "<objectName>", "<objectName>.apply", "<objectName>.cancel", "<objectName>.reset",
// and the options' own (InvoiceFinderSettings) named "<objectName>.options.*".
OrvoDialog {
    id: dialog

    property InvoiceListBackend backend: null
    property bool offerStyle: false

    title: qsTr("Suchoptionen")
    width: 440

    onAboutToShow: options.read()
    onAccepted: {
        options.write()
        backend.load()
    }

    contentItem: InvoiceFinderSettings {
        id: options
        config: dialog.backend ? dialog.backend.config : null
        offerStyle: dialog.offerStyle
        namePrefix: dialog.objectName + ".options"
    }

    footer: DialogButtons {
        leading: Button {
            objectName: dialog.objectName + ".reset"
            text: qsTr("Auf Standardeinstellungen zurücksetzen")
            Accessible.name: text
            flat: true
            onClicked: {
                dialog.backend.config.clear()
                dialog.backend.load()
                options.write()
                dialog.close()
            }
        }
        Button {
            objectName: dialog.objectName + ".cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: dialog.objectName + ".apply"
            text: qsTr("Anwenden")
            Accessible.name: text
            highlighted: true
            onClicked: dialog.accept()
        }
    }
}
