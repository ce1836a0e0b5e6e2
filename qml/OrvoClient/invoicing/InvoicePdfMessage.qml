import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The PDF just made (or the current one): close, save a copy, send it by mail where the
// platform can, or open it.
OrvoDialog {
    id: box

    property var invoice: null
    property string fileName

    function file() {
        return box.invoice ? box.invoice.fileList.findFileByName(box.fileName) : null
    }

    objectName: "invoice.pdfMessage"
    title: qsTr("PDF")
    // As wide as its buttons: they are laid out from the right edge, so a narrower box would
    // leave the first ones standing outside it.
    width: Math.max(460, implicitFooterWidth)
    enterAccepts: false

    Label {
        objectName: "invoice.pdfMessage.text"
        text: box.fileName
        wrapMode: Text.WrapAnywhere
        width: box.availableWidth
    }

    footer: DialogButtons {
        Button {
            objectName: "invoice.pdfMessage.close"
            text: qsTr("Schließen")
            Accessible.name: text
            flat: true
            onClicked: box.close()
        }
        Button {
            objectName: "invoice.pdfMessage.saveCopy"
            text: qsTr("Kopie speichern")
            Accessible.name: text
            flat: true
            onClicked: {
                const file = box.file()
                if (file)
                    box.invoice.fileList.saveFileToDisk(file.clientId)
                box.close()
            }
        }
        Button {
            objectName: "invoice.pdfMessage.mail"
            text: qsTr("Als E-Mail verschicken")
            Accessible.name: text
            visible: applicationInfo.supportsSendMail
            flat: true
            onClicked: {
                const file = box.file()
                if (file)
                    box.invoice.sendPdfByMail(file)
                box.close()
            }
        }
        Button {
            objectName: "invoice.pdfMessage.open"
            text: qsTr("Öffnen")
            Accessible.name: text
            highlighted: true
            onClicked: {
                const file = box.file()
                if (file)
                    box.invoice.fileList.openFile(file.clientId)
                box.close()
            }
        }
    }
}
