import QtQuick 2.15
import OrvoClient 1.0
import "../files"

// The PDF files made of an invoice or offer, in the file card; saved with the document.
FileCard {
    property var invoice: null

    page: "invoice.files"
    backend: invoice ? invoice.fileList : null
    title: invoice && invoice.invoiceOfferStyle ? qsTr("Aus dem Angebot erstellte PDF Dateien")
                                                : qsTr("Aus der Rechnung erstellte PDF Dateien")
    iconName: "community/file-pdf"
}
