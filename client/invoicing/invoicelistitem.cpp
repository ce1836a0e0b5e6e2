/*
 * Passes the values of one invoice or offer between its views and the record behind it, and adds
 * the text forms of amounts and lateness. The record is taken when the guid or the session
 * changes; from then on getters read it and setters write to it, with no copy of the values kept
 * here. The plain setters emit no changed() themselves. A style change takes no new record, so the
 * style has to be set before the guid or the session to count for that record.
 */
#include "invoicelistitem.h"

#include "session/invoicecache.h"
#include "invoicing/invoicelocale.h"

// The mode goes to the holder here and has no setter, so an item keeps it for life. The
// constructor itself asks for no record; aquireSharedData() does that later.
InvoiceListItem::InvoiceListItem(QObject* parent, bool shared)
    : SessionObject(parent)
    , m_record(this, shared)
{
}

// Narrows the cache's three-argument aquire to guid and load by adding the stored style, so the
// holder needs to know nothing of offers.
QSharedPointer<SharedInvoiceData> InvoiceListItem::StyledCache::aquire(const QString& guid, bool load) const
{
    return cache->aquire(guid, load, offer);
}

void InvoiceListItem::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    // Stored first because aquireSharedData() reads m_guid; the signal comes last, so that its
    // listeners find the record already taken.
    m_guid = guid;
    aquireSharedData();
    Q_EMIT guidChanged();
}

void InvoiceListItem::setInvoiceOfferStyle(bool offer)
{
    if (offer == m_invoiceOfferStyle)
        return;
    m_invoiceOfferStyle = offer;
    Q_EMIT invoiceOfferStyleChanged();
}

void InvoiceListItem::aquireSharedData()
{
    // A guid may be set before the session. It then waits in m_guid until onSessionChanged() comes
    // back here to take the record.
    if (!session())
        return;
    StyledCache cache{session()->invoiceCache(), m_invoiceOfferStyle};
    m_record.aquire(&cache, m_guid);
}

void InvoiceListItem::onSessionChanged()
{
    aquireSharedData();
}

void InvoiceListItem::load()
{
    if (m_record)
        m_record->load(m_guid);
}

// On a shared item this fills the session's record, so other views of the same document show the
// values too.
void InvoiceListItem::fromJson(const QJsonObject& object)
{
    if (m_record)
        m_record->fromJson(object);
}

QString InvoiceListItem::name() const { return m_record ? m_record->name() : QString(); }
QString InvoiceListItem::description() const { return m_record ? m_record->description() : QString(); }
QString InvoiceListItem::reference() const { return m_record ? m_record->reference() : QString(); }
QString InvoiceListItem::paymentTerms() const { return m_record ? m_record->paymentTerms() : QString(); }
QString InvoiceListItem::number() const { return m_record ? m_record->number() : QString(); }
QString InvoiceListItem::numberTemplate() const { return m_record ? m_record->numberTemplate() : QString(); }
double InvoiceListItem::discount() const { return m_record ? m_record->discount() : 0; }
// Formats whatever discount() gives, so an item without a record shows a zero ("0,00" in German)
// and not an empty text. The two sum texts do the same.
QString InvoiceListItem::discountText() const { return InvoiceLocale::amount(discount()); }
QDateTime InvoiceListItem::startDate() const { return m_record ? m_record->startDate() : QDateTime(); }
QDateTime InvoiceListItem::finishDate() const { return m_record ? m_record->finishDate() : QDateTime(); }
QDateTime InvoiceListItem::dueDate() const { return m_record ? m_record->dueDate() : QDateTime(); }
QDateTime InvoiceListItem::issueDate() const { return m_record ? m_record->issueDate() : QDateTime(); }
QDateTime InvoiceListItem::payDate() const { return m_record ? m_record->payDate() : QDateTime(); }
double InvoiceListItem::sumTotalExcl() const { return m_record ? m_record->sumTotalExcl() : 0; }
QString InvoiceListItem::sumTotalExclText() const { return InvoiceLocale::amount(sumTotalExcl()); }
double InvoiceListItem::sumTotalIncl() const { return m_record ? m_record->sumTotalIncl() : 0; }
QString InvoiceListItem::sumTotalInclText() const { return InvoiceLocale::amount(sumTotalIncl()); }
QString InvoiceListItem::businessGuid() const { return m_record ? m_record->businessGuid() : QString(); }
QString InvoiceListItem::customerGuid() const { return m_record ? m_record->customerGuid() : QString(); }
QDateTime InvoiceListItem::lastModifiedTime() const { return m_record ? m_record->lastModifiedTime() : QDateTime(); }
QString InvoiceListItem::offerValidity() const { return m_record ? m_record->offerValidity() : QString(); }
QString InvoiceListItem::offerConfirmation() const { return m_record ? m_record->offerConfirmation() : QString(); }
QString InvoiceListItem::preamble() const { return m_record ? m_record->preamble() : QString(); }

InvoiceSemantics::Status InvoiceListItem::status() const
{
    return m_record ? m_record->status() : InvoiceSemantics::None;
}

QString InvoiceListItem::overdueText() const
{
    return overdueTextAt(dueDate(), QDateTime::currentDateTimeUtc());
}

QString InvoiceListItem::overdueTextAt(const QDateTime& dueDate, const QDateTime& now)
{
    // No text without a due date, before it, or at that very moment. Past this line, days is 0 or
    // more.
    if (!dueDate.isValid() || !(dueDate < now))
        return QString();
    // Compares UTC dates, not hours: due on the 10th at 23:00 and seen on the 11th at 01:00 gives
    // 1.
    const qint64 days = dueDate.toUTC().date().daysTo(now.toUTC().date());
    // Due earlier on the current UTC day: the overdue list can already hold it shortly after a
    // local midnight ahead of UTC, and it reads as due today there too.
    if (days <= 1)
        return tr("Heute");
    // Counting starts on the day after the due date, the first overdue day. Due on the 10th, the
    // 11th reads "Heute" and the 12th, with days at 2, "Gestern".
    if (days == 2)
        return tr("Gestern");
    // One less for the same reason: due on the 10th and seen on the 15th, days is 5 and the text
    // says "4 Tagen".
    return tr("%1 Tagen").arg(days - 1);
}

void InvoiceListItem::setName(const QString& value)
{
    if (m_record)
        m_record->setName(value);
}

void InvoiceListItem::setDescription(const QString& value)
{
    if (m_record)
        m_record->setDescription(value);
}

void InvoiceListItem::setReference(const QString& value)
{
    if (m_record)
        m_record->setReference(value);
}

void InvoiceListItem::setPaymentTerms(const QString& value)
{
    if (m_record)
        m_record->setPaymentTerms(value);
}

void InvoiceListItem::setNumber(const QString& value)
{
    if (m_record)
        m_record->setNumber(value);
}

void InvoiceListItem::setNumberTemplate(const QString& value)
{
    if (m_record)
        m_record->setNumberTemplate(value);
}

void InvoiceListItem::setDiscount(double value)
{
    if (m_record)
        m_record->setDiscount(value);
}

void InvoiceListItem::setDiscountText(const QString& text)
{
    double value = 0;
    // read() writes value only on success, so the initial zero never replaces a stored discount.
    // In German, "7,5" is passed on as 7.5.
    if (!InvoiceLocale::read(text, &value)) {
        Q_EMIT changed();
        return;
    }
    setDiscount(value);
}

void InvoiceListItem::setStartDate(const QDateTime& value)
{
    if (m_record)
        m_record->setStartDate(value);
}

void InvoiceListItem::setFinishDate(const QDateTime& value)
{
    if (m_record)
        m_record->setFinishDate(value);
}

void InvoiceListItem::setDueDate(const QDateTime& value)
{
    if (m_record)
        m_record->setDueDate(value);
}

void InvoiceListItem::setIssueDate(const QDateTime& value)
{
    if (m_record)
        m_record->setIssueDate(value);
}

// The payDate property has no WRITE, so QML cannot reach this setter; it is for C++ callers.
void InvoiceListItem::setPayDate(const QDateTime& value)
{
    if (m_record)
        m_record->setPayDate(value);
}

void InvoiceListItem::setBusinessGuid(const QString& value)
{
    if (m_record)
        m_record->setBusinessGuid(value);
}

void InvoiceListItem::setCustomerGuid(const QString& value)
{
    if (m_record)
        m_record->setCustomerGuid(value);
}

void InvoiceListItem::setStatus(InvoiceSemantics::Status value)
{
    if (m_record)
        m_record->setStatus(value);
}

// For C++ callers only, like setPayDate(): the property is read-only.
void InvoiceListItem::setLastModifiedTime(const QDateTime& value)
{
    if (m_record)
        m_record->setLastModifiedTime(value);
}

void InvoiceListItem::setOfferValidity(const QString& value)
{
    if (m_record)
        m_record->setOfferValidity(value);
}

void InvoiceListItem::setOfferConfirmation(const QString& value)
{
    if (m_record)
        m_record->setOfferConfirmation(value);
}

void InvoiceListItem::setPreamble(const QString& value)
{
    if (m_record)
        m_record->setPreamble(value);
}
