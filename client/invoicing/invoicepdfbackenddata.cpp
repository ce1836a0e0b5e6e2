/*
 * Carries the invoice document to the layout page and takes its PDF back, keeping an answer only
 * after the size test and then the signature test have passed. Both refusals return before
 * m_pdfData is touched.
 */
#include "invoicepdfbackenddata.h"

#include <QCoreApplication>
#include <QUuid>

namespace {

const QByteArray PdfMagic = QByteArrayLiteral("%PDF-");

} // namespace

InvoicePdfBackendData::InvoicePdfBackendData(QObject* parent)
    : QObject(parent)
    , m_name(QUuid::createUuid().toString(QUuid::WithBraces))
{
}

void InvoicePdfBackendData::setInvoiceData(const QJsonObject& data)
{
    m_invoiceData = data;
    Q_EMIT invoiceDataChanged();
}

void InvoicePdfBackendData::setPdfData(const QJsonValue& value)
{
    const QByteArray pdf = QByteArray::fromBase64(value.toString().toUtf8());
    if (pdf.size() > MaxPdfBytes) {
        Q_EMIT pdfRefused(QCoreApplication::translate("InvoicePdfBackend",
                                                      "Das erzeugte PDF ist größer als 32 MiB und wurde nicht gespeichert."));
        return;
    }
    // Empty text and values that are no string end here too, because an empty array does not start
    // with the signature.
    if (!pdf.startsWith(PdfMagic)) {
        Q_EMIT pdfRefused(QCoreApplication::translate("InvoicePdfBackend", "Das erzeugte PDF ist ungültig."));
        return;
    }
    m_pdfData = pdf;
    Q_EMIT pdfDataChanged();
}
