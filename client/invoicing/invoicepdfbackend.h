#pragma once

#include "invoicing/invoicepdfbackenddata.h"
#include "invoicing/invoicepdfsource.h"
#include "session/sessionobject.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <memory>

class OpenInvoice;
class QWebChannel;

// The program's side of the PDF layout page: builds the invoice document of an open editor
// (every text the page prints, translated and formatted, the logo as a data URL and the
// Markdown texts as pdfmake content) and hands it to the page through its data object, which
// it publishes on the session's WebChannel while the session is logged in. Each PDF the page
// returns comes out as newPdf; what is no PDF comes out as pdfRefused.
//
// The data object lives as long as the backend under one name, so a page started once finds it
// again after a new login. GUI thread only.
class InvoicePdfBackend : public SessionObject
{
    Q_OBJECT
    /// The name the page finds the data object under on the WebChannel.
    Q_PROPERTY(QString webChannelObjectName READ webChannelObjectName CONSTANT FINAL)

public:
    explicit InvoicePdfBackend(QObject* parent = nullptr);
    ~InvoicePdfBackend() override;

    QString webChannelObjectName() const { return m_data->name(); }
    InvoicePdfBackendData* data() const { return m_data.get(); }

    // The document the page lays out, made at nowUtc (the PDF's creation date).
    static QJsonObject invoiceDocument(const InvoicePdfSource& source, const QDateTime& nowUtc);
    // Street; street suffix when there is one; zip code, blank, city, and ", " with the country
    // code when there is one.
    static QJsonArray addressLines(const InvoicePdfSource::Address& address);
    // The gross total for a payment code: two decimals with a point, trailing zeros and a bare
    // point dropped ("1234.5", "1200", "0"), whatever the locale.
    static QString paymentTotalText(double grossTotal);
    // "data:image/png;base64,..." of the logo; of one transparent pixel without a logo or when
    // it cannot be encoded.
    static QString logoDataUrl(const QSharedPointer<QImage>& logo);
    // The local dates of the valid ones of start and finish, joined by " bis "; empty for none.
    static QString periodText(const QDateTime& start, const QDateTime& finish);

public Q_SLOTS:
    // Puts the document of the editor's current state, saved or not, into the data object;
    // the PDF comes later with newPdf. Null does nothing.
    void createPdf(OpenInvoice* invoice);

Q_SIGNALS:
    // A copy of each PDF the page returned.
    void newPdf(const QByteArray& pdf);
    // The page returned something that is no PDF or is too large; notice is the German text
    // to show. No newPdf follows.
    void pdfRefused(const QString& notice);

protected:
    // Registers the data object on the session's WebChannel now when logged in, and at each
    // later login.
    void onSessionChanged() override;

private:
    void registerOnWebChannel();

    // No QObject parent: the backend alone decides when it goes, and it goes with the backend.
    std::unique_ptr<InvoicePdfBackendData> m_data;
    // The channel it is registered on; a new login brings a new one.
    QPointer<QWebChannel> m_channel;
};
