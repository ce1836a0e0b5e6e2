#pragma once

#include "session/cachedrecord.h"
#include "framework/invoicesemantics.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// One invoice or offer as every holder of the session shares it (see InvoiceCache). Its style
// (offer or invoice) is fixed at construction and decides what a load asks for; fromJson reads
// every key whatever the style. Dates are UTC.
//
// Created without parent and owned by QSharedPointer; its session never changes. GUI thread only.
class SharedInvoiceData : public CachedRecord
{
    Q_OBJECT

public:
    // Start, finish and issue date are the construction time, the due date 14 days later, no
    // pay date; status Unsent.
    explicit SharedInvoiceData(bool invoiceOfferStyle);

    static constexpr int DueDays = 14;

    // What a load of that style asks for, in the order sent (18 names for an invoice, 17 for an
    // offer); the lists of the invoice and offer lists as well.
    static QStringList properties(bool invoiceOfferStyle);

    // Asks the server for the document's properties of the record's own style; the answer's
    // first object goes to fromJson. An empty answer changes nothing.
    void load(const QString& guid) override;
    // Every field from one object of a property or list answer, whatever the style: a missing
    // text is empty, a missing date invalid, a missing or unknown status None. No per-field
    // signals; changed() once at the end.
    void fromJson(const QJsonObject& object);

    // True for an offer.
    bool invoiceOfferStyle() const { return m_invoiceOfferStyle; }

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    QString reference() const { return m_reference; }
    QString paymentTerms() const { return m_paymentTerms; }
    QString number() const { return m_number; }
    QString numberTemplate() const { return m_numberTemplate; }
    QString businessGuid() const { return m_businessGuid; }
    QString customerGuid() const { return m_customerGuid; }
    QString offerValidity() const { return m_offerValidity; }
    QString offerConfirmation() const { return m_offerConfirmation; }
    QString preamble() const { return m_preamble; }
    double discount() const { return m_discount; }
    double sumTotalExcl() const { return m_sumTotalExcl; }
    double sumTotalIncl() const { return m_sumTotalIncl; }
    QDateTime startDate() const { return m_startDate; }
    QDateTime finishDate() const { return m_finishDate; }
    QDateTime dueDate() const { return m_dueDate; }
    QDateTime issueDate() const { return m_issueDate; }
    QDateTime payDate() const { return m_payDate; }
    QDateTime lastModifiedTime() const { return m_lastModifiedTime; }
    InvoiceSemantics::Status status() const { return m_status; }

    // Each stores a differing value and emits changed(); an equal one changes nothing. Texts
    // compare exactly.
    void setName(const QString& name);
    void setDescription(const QString& description);
    void setReference(const QString& reference);
    void setPaymentTerms(const QString& paymentTerms);
    void setNumber(const QString& number);
    void setNumberTemplate(const QString& numberTemplate);
    void setBusinessGuid(const QString& guid);
    void setCustomerGuid(const QString& guid);
    void setOfferValidity(const QString& text);
    void setOfferConfirmation(const QString& text);
    void setPreamble(const QString& text);
    // Values within qFuzzyCompare's relative 1e-12 count as equal; 0 equals only 0.
    void setDiscount(double discount);
    void setSumTotalExcl(double sum);
    void setSumTotalIncl(double sum);
    // Converted to UTC, then compared as instants and stored.
    void setStartDate(const QDateTime& date);
    void setFinishDate(const QDateTime& date);
    void setDueDate(const QDateTime& date);
    void setIssueDate(const QDateTime& date);
    void setPayDate(const QDateTime& date);
    // Stored as passed.
    void setLastModifiedTime(const QDateTime& time);
    void setStatus(InvoiceSemantics::Status status);

    // Texts, numbers (exactly), dates and status equal; the style is not compared.
    bool operator==(const SharedInvoiceData& other) const;
    bool operator!=(const SharedInvoiceData& other) const { return !(*this == other); }

private:
    void setDateField(QDateTime& field, const QDateTime& value);

    const bool m_invoiceOfferStyle;
    QString m_name;
    QString m_description;
    QString m_reference;
    QString m_paymentTerms;
    QString m_number;
    QString m_numberTemplate;
    QString m_businessGuid;
    QString m_customerGuid;
    QString m_offerValidity;
    QString m_offerConfirmation;
    QString m_preamble;
    double m_discount = 0;
    double m_sumTotalExcl = 0;
    double m_sumTotalIncl = 0;
    QDateTime m_startDate;
    QDateTime m_finishDate;
    QDateTime m_dueDate;
    QDateTime m_issueDate;
    QDateTime m_payDate;
    QDateTime m_lastModifiedTime;
    InvoiceSemantics::Status m_status = InvoiceSemantics::Unsent;
};
