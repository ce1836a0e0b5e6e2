#pragma once

#include "business/heldrecord.h"
#include "session/sharedinvoicedata.h"
#include "framework/invoicesemantics.h"
#include "session/sessionobject.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>

class InvoiceCache;

// One invoice or offer as lists, cards and editors show it: a thin view of an invoice record
// with the text forms the views need (sums and discount with two decimals, how long an invoice
// is overdue). A shared item takes the session's cached record of its guid, so that every view
// of one document shows one record that follows the server's changes; an unshared one (an
// editor's) holds a private record that only its owner fills and saves, and keeps it when the
// guid changes.
//
// The style (offer or invoice) counts when the item takes a record; a record the cache holds
// already keeps its own.
//
// Without a session there is no record: getters give empty values and setters do nothing.
//
// GUI thread only.
class InvoiceListItem : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(InvoiceListItem* object READ object CONSTANT)
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString reference READ reference WRITE setReference NOTIFY changed)
    Q_PROPERTY(QString paymentTerms READ paymentTerms WRITE setPaymentTerms NOTIFY changed)
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY changed)
    Q_PROPERTY(QString numberTemplate READ numberTemplate WRITE setNumberTemplate NOTIFY changed)
    Q_PROPERTY(double discount READ discount WRITE setDiscount NOTIFY changed)
    Q_PROPERTY(QString discountText READ discountText WRITE setDiscountText NOTIFY changed)
    Q_PROPERTY(QDateTime startDate READ startDate WRITE setStartDate NOTIFY changed)
    Q_PROPERTY(QDateTime finishDate READ finishDate WRITE setFinishDate NOTIFY changed)
    Q_PROPERTY(QDateTime dueDate READ dueDate WRITE setDueDate NOTIFY changed)
    Q_PROPERTY(QString overdueText READ overdueText NOTIFY changed)
    Q_PROPERTY(QDateTime issueDate READ issueDate WRITE setIssueDate NOTIFY changed)
    Q_PROPERTY(QDateTime payDate READ payDate NOTIFY changed)
    Q_PROPERTY(double sumTotalExcl READ sumTotalExcl NOTIFY changed)
    Q_PROPERTY(QString sumTotalExclText READ sumTotalExclText NOTIFY changed)
    Q_PROPERTY(double sumTotalIncl READ sumTotalIncl NOTIFY changed)
    Q_PROPERTY(QString sumTotalInclText READ sumTotalInclText NOTIFY changed)
    Q_PROPERTY(QString businessGuid READ businessGuid WRITE setBusinessGuid NOTIFY changed)
    Q_PROPERTY(QString customerGuid READ customerGuid WRITE setCustomerGuid NOTIFY changed)
    Q_PROPERTY(InvoiceSemantics::Status status READ status WRITE setStatus NOTIFY changed)
    Q_PROPERTY(QDateTime lastModifiedTime READ lastModifiedTime NOTIFY changed)
    Q_PROPERTY(bool invoiceOfferStyle READ invoiceOfferStyle WRITE setInvoiceOfferStyle NOTIFY invoiceOfferStyleChanged)
    Q_PROPERTY(QString offerValidity READ offerValidity WRITE setOfferValidity NOTIFY changed)
    Q_PROPERTY(QString offerConfirmation READ offerConfirmation WRITE setOfferConfirmation NOTIFY changed)
    Q_PROPERTY(QString preamble READ preamble WRITE setPreamble NOTIFY changed)

public:
    // shared: take the session's record of the guid (loading it when new); else own a private
    // record for the item's whole life. QML creates shared items.
    explicit InvoiceListItem(QObject* parent = nullptr, bool shared = true);

    InvoiceListItem* object() { return this; }
    QString guid() const { return m_guid; }
    void setGuid(const QString& guid);
    bool invoiceOfferStyle() const { return m_invoiceOfferStyle; }
    void setInvoiceOfferStyle(bool offer);
    // Null before the session is set.
    QSharedPointer<SharedInvoiceData> record() const { return m_record.pointer(); }

    // Takes the record that the item's mode, guid and style call for.
    void aquireSharedData();
    // The record reloads from the server by the item's guid.
    void load();
    void fromJson(const QJsonObject& object);

    QString name() const;
    QString description() const;
    QString reference() const;
    QString paymentTerms() const;
    QString number() const;
    QString numberTemplate() const;
    double discount() const;
    // Two decimals in the invoice locale ("7,50").
    QString discountText() const;
    QDateTime startDate() const;
    QDateTime finishDate() const;
    QDateTime dueDate() const;
    // "Heute", "Gestern" or "4 Tagen" (the days since the invoice fell overdue, counted in UTC
    // dates); empty while not overdue or without a due date.
    QString overdueText() const;
    QDateTime issueDate() const;
    QDateTime payDate() const;
    double sumTotalExcl() const;
    QString sumTotalExclText() const;
    double sumTotalIncl() const;
    QString sumTotalInclText() const;
    QString businessGuid() const;
    QString customerGuid() const;
    InvoiceSemantics::Status status() const;
    QDateTime lastModifiedTime() const;
    QString offerValidity() const;
    QString offerConfirmation() const;
    QString preamble() const;

    void setName(const QString& value);
    void setDescription(const QString& value);
    void setReference(const QString& value);
    void setPaymentTerms(const QString& value);
    void setNumber(const QString& value);
    void setNumberTemplate(const QString& value);
    void setDiscount(double value);
    // Text the locale cannot read keeps the discount and emits changed(), so that the field
    // shows the stored value again.
    void setDiscountText(const QString& text);
    void setStartDate(const QDateTime& value);
    void setFinishDate(const QDateTime& value);
    void setDueDate(const QDateTime& value);
    void setIssueDate(const QDateTime& value);
    void setPayDate(const QDateTime& value);
    void setBusinessGuid(const QString& value);
    void setCustomerGuid(const QString& value);
    void setStatus(InvoiceSemantics::Status value);
    void setLastModifiedTime(const QDateTime& value);
    void setOfferValidity(const QString& value);
    void setOfferConfirmation(const QString& value);
    void setPreamble(const QString& value);

    // The overdue text of a due date as seen at now (both read in UTC).
    static QString overdueTextAt(const QDateTime& dueDate, const QDateTime& now);

Q_SIGNALS:
    void guidChanged();
    void invoiceOfferStyleChanged();
    void changed();

protected:
    void onSessionChanged() override;

private:
    // The cache's aquire of one style, as HeldRecord asks for it.
    struct StyledCache
    {
        InvoiceCache* cache;
        bool offer;
        QSharedPointer<SharedInvoiceData> aquire(const QString& guid, bool load) const;
    };

    QString m_guid;
    bool m_invoiceOfferStyle = false;
    HeldRecord<InvoiceListItem, SharedInvoiceData> m_record;
};
