import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// "PDF erstellen" of a stored invoice or offer: a PDF older than the last change of the
// document, its customer or its business is made anew by the hidden PDF view and stored as a
// file of the document; a current one is offered as it is. Either way the message box offers
// the file.
ToolButton {
    id: action

    property var invoice: null
    // The file name the message box offers.
    property string fileName
    // The editor the PDF asked for belongs to: the page may show another one by the time the
    // PDF comes back.
    property var pdfFor: null

    function makePdf() {
        if (!action.invoice.lastPdfIsOutOfDate()) {
            const recent = action.invoice.mostRecentPdf()
            if (recent) {
                action.offer(recent.fileName)
                return
            }
        }
        action.pdfFor = action.invoice
        if (pdfView.item)
            pdfView.item.createPdf(action.invoice)
        else
            pdfView.active = true
    }
    function offer(name) {
        action.fileName = name
        pdfMessage.open()
    }

    objectName: "invoice.pdf"
    // The icon alone said nothing to a person who had not hovered it.
    text: qsTr("PDF erstellen")
    Accessible.name: text
    ToolTip.text: qsTr("PDF des Dokuments erstellen und speichern")
    ToolTip.visible: hovered
    icon.source: "qrc:/OrvoClientMaterial/icons/community/file-pdf.svg"
    visible: orvoSession.accessWriteInvoice && invoice !== null && invoice.guid !== ""
             && !applicationInfo.isMobile
    onClicked: makePdf()

    Connections {
        target: action.invoice
        function onPdfUploaded(filename) { action.offer(filename) }
        function onPdfUploadFailed(notice) { failedToast.show(notice) }
    }
    Toast {
        id: failedToast
        objectName: "invoice.pdf.failed"
    }

    // The web engine starts only when the first PDF is asked for.
    Loader {
        id: pdfView
        active: false
        source: "InvoicePdfWebView.qml"
        onLoaded: item.createPdf(action.pdfFor)
    }
    Connections {
        target: pdfView.item ? pdfView.item.backend : null
        function onNewPdf(pdf) {
            const editor = action.pdfFor
            action.pdfFor = null
            if (editor)
                editor.uploadPdf(pdf)
        }
    }

    InvoicePdfMessage {
        id: pdfMessage
        invoice: action.invoice
        fileName: action.fileName
    }
}
