/*
 * Keeps one invoice or offer in memory and refreshes it from the server. load() requests the
 * property names of the record's own style, and the answer passes through fromJson(), which
 * overwrites the fields directly and emits changed() once. The setters take the other path: one
 * field at a time, compared first, with a signal when the value differs. Both paths end in the
 * same changed(), so a holder listening to it sees server answers and local edits alike.
 */
#include "sharedinvoicedata.h"

#include "business/invoiceclient.h"
#include "foundation/datetimeutils.h"

#include <QJsonValue>

SharedInvoiceData::SharedInvoiceData(bool invoiceOfferStyle)
    : CachedRecord(nullptr)
    , m_invoiceOfferStyle(invoiceOfferStyle)
{
    // One reading, so that the three dates are the same instant.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_startDate = now;
    m_finishDate = now;
    m_issueDate = now;
    // Calendar days are added in UTC, so no daylight saving shift can move the time of day: 1
    // March 10:00 gives 15 March 10:00.
    m_dueDate = now.addDays(DueDays);
}

QStringList SharedInvoiceData::properties(bool invoiceOfferStyle)
{
    // The two lists decide which fields survive a load, because fromJson() reads the same keys for
    // both styles. An invoice answer carries no offerValidity, offerConfirmation or preamble, so
    // these end up empty; a name added here needs its counterpart in fromJson().
    static const QStringList invoice = {
        QStringLiteral("name"),          QStringLiteral("annotation"),
        QStringLiteral("startDate"),     QStringLiteral("finishDate"),
        QStringLiteral("dueDate"),       QStringLiteral("issueDate"),
        QStringLiteral("invoiceNumber"), QStringLiteral("invoiceNumberTemplate"),
        QStringLiteral("discount"),      QStringLiteral("invoiceReference"),
        QStringLiteral("paymentTerms"),  QStringLiteral("invoiceSumTotalExcl"),
        QStringLiteral("invoiceSumTotalIncl"), QStringLiteral("customerGuid"),
        QStringLiteral("businessGuid"),  QStringLiteral("status"),
        QStringLiteral("lastModifiedTime"), QStringLiteral("payDate")
    };
    // Start, finish, due and pay date are not requested for an offer. The dates the constructor
    // gave an offer therefore last until its first answer, after which these are invalid.
    static const QStringList offer = {
        QStringLiteral("name"),          QStringLiteral("annotation"),
        QStringLiteral("issueDate"),     QStringLiteral("invoiceNumber"),
        QStringLiteral("invoiceNumberTemplate"), QStringLiteral("discount"),
        QStringLiteral("invoiceReference"), QStringLiteral("paymentTerms"),
        QStringLiteral("invoiceSumTotalExcl"), QStringLiteral("invoiceSumTotalIncl"),
        QStringLiteral("customerGuid"),  QStringLiteral("businessGuid"),
        QStringLiteral("status"),        QStringLiteral("lastModifiedTime"),
        QStringLiteral("offerValidity"), QStringLiteral("offerConfirmation"),
        QStringLiteral("preamble")
    };
    return invoiceOfferStyle ? offer : invoice;
}

void SharedInvoiceData::load(const QString& guid)
{
    // Always the record's own style, also on reloads from pushes.
    const bool offer = m_invoiceOfferStyle;
    loadThrough<AppServer::InvoiceClient>(
        &AppServer::InvoiceClient::sigGetInvoiceProperties,
        [guid, offer](AppServer::InvoiceClient* module) {
            // The document type and the property list come from the same flag, so they cannot
            // disagree. The guid travels as a list of one because the call takes several.
            module->getInvoiceProperties(offer ? AppServer::InvoiceClient::Offer : AppServer::InvoiceClient::Invoice,
                                         {guid}, properties(offer));
        },
        [this](const QJsonObject& object) { fromJson(object); });
}

void SharedInvoiceData::fromJson(const QJsonObject& object)
{
    // Checked before the first write, since the fields are changed without a lock.
    assertGuiThread();
    // A value of another JSON type counts as missing too: an invoiceNumber sent as the number 42
    // leaves the text empty.
    const auto text = [&object](const char* key) { return object.value(QLatin1String(key)).toString(); };
    // Likewise, a sum sent as the text "12.50" is read as 0, not as 12.5.
    const auto number = [&object](const char* key) { return object.value(QLatin1String(key)).toDouble(0); };
    const auto date = [&text](const char* key) { return utcDateTimeFromString(text(key)); };
    // The fields are written directly and not through the setters, which would emit changed() for
    // each differing field while the rest still held old values.
    m_name = text("name");
    m_description = text("annotation");
    m_reference = text("invoiceReference");
    m_paymentTerms = text("paymentTerms");
    m_number = text("invoiceNumber");
    m_numberTemplate = text("invoiceNumberTemplate");
    m_businessGuid = text("businessGuid");
    m_customerGuid = text("customerGuid");
    m_offerValidity = text("offerValidity");
    m_offerConfirmation = text("offerConfirmation");
    m_preamble = text("preamble");
    m_discount = number("discount");
    m_sumTotalExcl = number("invoiceSumTotalExcl");
    m_sumTotalIncl = number("invoiceSumTotalIncl");
    m_startDate = date("startDate");
    m_finishDate = date("finishDate");
    m_dueDate = date("dueDate");
    m_issueDate = date("issueDate");
    m_payDate = date("payDate");
    m_lastModifiedTime = date("lastModifiedTime");
    // Without a status in the answer the record becomes None, even if it was still Unsent from its
    // construction.
    m_status = InvoiceSemantics::instance()->statusFromValue(text("status"));
    // Emitted after the last field, so that a listener reads a consistent record; it comes also
    // when no value differs.
    Q_EMIT changed();
}

// Because equality goes by the instant, passing 12:00 at UTC+2 to a field that holds 10:00 UTC
// changes nothing and emits nothing.
void SharedInvoiceData::setDateField(QDateTime& field, const QDateTime& value)
{
    // Compared as instants, stored in UTC.
    setField(field, value.toTimeSpec(Qt::UTC));
}

// A null and an empty QString compare equal, so clearing a text that was never set stays silent.
void SharedInvoiceData::setName(const QString& name) { setField(m_name, name); }
void SharedInvoiceData::setDescription(const QString& description) { setField(m_description, description); }
void SharedInvoiceData::setReference(const QString& reference) { setField(m_reference, reference); }
void SharedInvoiceData::setPaymentTerms(const QString& paymentTerms) { setField(m_paymentTerms, paymentTerms); }
void SharedInvoiceData::setNumber(const QString& number) { setField(m_number, number); }
void SharedInvoiceData::setNumberTemplate(const QString& numberTemplate) { setField(m_numberTemplate, numberTemplate); }
void SharedInvoiceData::setBusinessGuid(const QString& guid) { setField(m_businessGuid, guid); }
void SharedInvoiceData::setCustomerGuid(const QString& guid) { setField(m_customerGuid, guid); }
void SharedInvoiceData::setOfferValidity(const QString& text) { setField(m_offerValidity, text); }
void SharedInvoiceData::setOfferConfirmation(const QString& text) { setField(m_offerConfirmation, text); }
void SharedInvoiceData::setPreamble(const QString& text) { setField(m_preamble, text); }
// The tolerance absorbs rounding: with 0.3 stored, passing 0.1 + 0.2 keeps 0.3 and emits nothing.
void SharedInvoiceData::setDiscount(double discount) { setFuzzyField(m_discount, discount); }
void SharedInvoiceData::setSumTotalExcl(double sum) { setFuzzyField(m_sumTotalExcl, sum); }
void SharedInvoiceData::setSumTotalIncl(double sum) { setFuzzyField(m_sumTotalIncl, sum); }
void SharedInvoiceData::setStartDate(const QDateTime& date) { setDateField(m_startDate, date); }
void SharedInvoiceData::setFinishDate(const QDateTime& date) { setDateField(m_finishDate, date); }
void SharedInvoiceData::setDueDate(const QDateTime& date) { setDateField(m_dueDate, date); }
void SharedInvoiceData::setIssueDate(const QDateTime& date) { setDateField(m_issueDate, date); }
void SharedInvoiceData::setPayDate(const QDateTime& date) { setDateField(m_payDate, date); }

// Bypasses setDateField(), so the stored time keeps the time zone of the caller's value.
void SharedInvoiceData::setLastModifiedTime(const QDateTime& time) { setField(m_lastModifiedTime, time); }
void SharedInvoiceData::setStatus(InvoiceSemantics::Status status) { setField(m_status, status); }

// Stricter than the setters for numbers: records holding 0.3 and 0.1 + 0.2 are unequal here,
// although setDiscount() would treat the two values as the same. A field added to the class must
// be added to this chain by hand.
bool SharedInvoiceData::operator==(const SharedInvoiceData& other) const
{
    return m_name == other.m_name && m_description == other.m_description && m_reference == other.m_reference
           && m_paymentTerms == other.m_paymentTerms && m_number == other.m_number
           && m_numberTemplate == other.m_numberTemplate && m_businessGuid == other.m_businessGuid
           && m_customerGuid == other.m_customerGuid && m_offerValidity == other.m_offerValidity
           && m_offerConfirmation == other.m_offerConfirmation && m_preamble == other.m_preamble
           && m_discount == other.m_discount && m_sumTotalExcl == other.m_sumTotalExcl
           && m_sumTotalIncl == other.m_sumTotalIncl && m_startDate == other.m_startDate
           && m_finishDate == other.m_finishDate && m_dueDate == other.m_dueDate && m_issueDate == other.m_issueDate
           && m_payDate == other.m_payDate && m_lastModifiedTime == other.m_lastModifiedTime
           && m_status == other.m_status;
}
