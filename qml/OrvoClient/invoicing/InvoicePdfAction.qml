import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0

// "PDF erstellen" of a stored invoice or offer: a PDF older than the last change of the
// document, its customer or its business is made anew by the hidden PDF view and stored as a
// file of the document; a current one is offered as it is. Either way the message box offers
// the file.
ToolButton {
    id: action

    property var invoice: null
    // The file name the message box offers.
    property string fileName

    // The document must be stored, and the editor must know how to store the PDF.
    function editorCan(operation) {
        return action.invoice !== null && typeof action.invoice[operation] === "function"
    }
    function makePdf() {
        if (action.editorCan("lastPdfIsOutOfDate") && !action.invoice.lastPdfIsOutOfDate()) {
            const recent = action.invoice.mostRecentPdf()
            if (recent) {
                action.offer(recent.fileName)
                return
            }
        }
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
    Accessible.name: qsTr("PDF erstellen", "ToolTip")
    ToolTip.text: Accessible.name
    ToolTip.visible: hovered
    icon.source: "qrc:/OrvoClientMaterial/icons/community/file-pdf.svg"
    visible: orvoSession.accessWriteInvoice && invoice !== null && invoice.guid !== ""
             && !applicationInfo.isMobile
    onClicked: makePdf()

    Connections {
        target: action.invoice
        function onPdfUploaded(filename) { action.offer(filename) }
    }

    // The web engine starts only when the first PDF is asked for.
    Loader {
        id: pdfView
        active: false
        source: "InvoicePdfWebView.qml"
        onLoaded: item.createPdf(action.invoice)
    }
    Connections {
        target: pdfView.item ? pdfView.item.backend : null
        function onNewPdf(pdf) {
            if (action.editorCan("uploadPdf"))
                action.invoice.uploadPdf(pdf)
        }
    }

    InvoicePdfMessage {
        id: pdfMessage
        invoice: action.invoice
        fileName: action.fileName
    }
}
