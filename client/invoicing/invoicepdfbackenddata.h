#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

// The object through which the PDF layout page sees the invoice document and hands the PDF
// back. InvoicePdfBackend publishes it on the session's WebChannel under name(); the page
// follows invoiceData and calls setPdfData with the PDF as Base64 text.
//
// Whatever the page sends is checked before it is kept: only a PDF of at most MaxPdfBytes
// replaces pdfData. The page is ours, but it runs a third-party library in a web engine, and
// what it returns becomes a file of the invoice.
//
// GUI thread only (the WebChannel delivers the page's calls there).
class InvoicePdfBackendData : public QObject
{
    Q_OBJECT
    /// The current invoice document; empty until the first one is set.
    Q_PROPERTY(QJsonObject invoiceData READ invoiceData NOTIFY invoiceDataChanged FINAL)

public:
    // Largest PDF that is kept, in bytes after decoding (32 MiB).
    static constexpr int MaxPdfBytes = 32 * 1024 * 1024;

    explicit InvoicePdfBackendData(QObject* parent = nullptr);

    // A braced random UUID, made at construction and kept.
    QString name() const { return m_name; }
    QJsonObject invoiceData() const { return m_invoiceData; }
    // The last PDF the page returned; empty at first.
    QByteArray pdfData() const { return m_pdfData; }

    // Emits invoiceDataChanged also for an unchanged document: every call asks for a PDF.
    void setInvoiceData(const QJsonObject& data);

Q_SIGNALS:
    void invoiceDataChanged();
    void pdfDataChanged();
    // The page returned something that is no PDF or is too large; notice says so in German.
    // pdfData keeps what it held.
    void pdfRefused(const QString& notice);

public Q_SLOTS:
    // The page's answer: value's text decoded as standard Base64 (characters outside the
    // alphabet are skipped; a value that is no string counts as empty text). A PDF ("%PDF-"
    // first) of at most MaxPdfBytes replaces pdfData and emits pdfDataChanged, each time, also
    // for the same PDF; anything else emits pdfRefused instead.
    void setPdfData(const QJsonValue& value);

private:
    const QString m_name;
    QJsonObject m_invoiceData;
    QByteArray m_pdfData;
};
