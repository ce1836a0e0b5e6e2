/*
 * Passes the reads and writes of one business on to a record held elsewhere and stores none of the
 * field values itself. The record is asked for when the guid changes and again when the session
 * does, both through aquireSharedData(), which does nothing until a session is there; the guid and
 * the session may therefore come in either order. From then on getters and setters go straight to
 * the record. Before that, getters fall back to an empty value and setters drop theirs.
 */
#include "businesslistitem.h"

#include "session/businesscache.h"

// Takes no record yet, since that needs the session's cache: m_record only learns its owner and
// its mode here, and aquireSharedData() fills it later.
BusinessListItem::BusinessListItem(QObject* parent, bool shared)
    : SessionObject(parent)
    , m_record(this, shared)
{
}

void BusinessListItem::setGuid(const QString& guid)
{
    // Setting the same guid again neither takes a record nor notifies, so a binding that writes
    // back the value it just read ends here.
    if (guid == m_guid)
        return;
    m_guid = guid;
    // The record is switched before the signal goes out, so that in a shared item a handler of
    // guidChanged() that reads name() or color() reaches the new business and not the last one.
    aquireSharedData();
    Q_EMIT guidChanged();
}

void BusinessListItem::aquireSharedData()
{
    // A guid set before the session has arrived is only remembered in m_guid; onSessionChanged()
    // comes back here and takes the record then.
    if (session())
        m_record.aquire(session()->businessCache(), m_guid);
}

void BusinessListItem::onSessionChanged()
{
    aquireSharedData();
}

void BusinessListItem::load()
{
    // A private record stays the same when the guid changes, so the guid to read is passed with
    // each call.
    if (m_record)
        m_record->load(m_guid);
}

void BusinessListItem::fromJson(const QJsonObject& object)
{
    // The object goes to the record, so in a shared item it changes what other items of this guid
    // show as well. m_guid is not touched here.
    if (m_record)
        m_record->fromJson(object);
}

// Each text getter tests for the record first, because a property can be read before the session
// is set. An empty string thus stands for no record as well as for an empty field; record() tells
// the two apart.
QString BusinessListItem::name() const { return m_record ? m_record->name() : QString(); }
QString BusinessListItem::description() const { return m_record ? m_record->description() : QString(); }
QString BusinessListItem::email() const { return m_record ? m_record->email() : QString(); }
QString BusinessListItem::phone() const { return m_record ? m_record->phone() : QString(); }
QString BusinessListItem::street() const { return m_record ? m_record->street() : QString(); }
QString BusinessListItem::streetSuffix() const { return m_record ? m_record->streetSuffix() : QString(); }
QString BusinessListItem::city() const { return m_record ? m_record->city() : QString(); }
QString BusinessListItem::state() const { return m_record ? m_record->state() : QString(); }
QString BusinessListItem::countryCode() const { return m_record ? m_record->country() : QString(); }
QString BusinessListItem::zipcode() const { return m_record ? m_record->zipcode() : QString(); }
QString BusinessListItem::website() const { return m_record ? m_record->website() : QString(); }
QString BusinessListItem::vatNumber() const { return m_record ? m_record->vatNumber() : QString(); }
QString BusinessListItem::taxNumber() const { return m_record ? m_record->taxNumber() : QString(); }
QString BusinessListItem::regNumber() const { return m_record ? m_record->regNumber() : QString(); }
QString BusinessListItem::iban() const { return m_record ? m_record->iban() : QString(); }
QString BusinessListItem::bic() const { return m_record ? m_record->bic() : QString(); }
QString BusinessListItem::bank() const { return m_record ? m_record->bank() : QString(); }
QString BusinessListItem::firm() const { return m_record ? m_record->firm() : QString(); }
QString BusinessListItem::offerValidity() const { return m_record ? m_record->offerValidity() : QString(); }
QString BusinessListItem::offerConfirmation() const { return m_record ? m_record->offerConfirmation() : QString(); }
QString BusinessListItem::paymentTerms() const { return m_record ? m_record->paymentTerms() : QString(); }

// The setters emit nothing here and do not compare with the old value. A value set while there is
// no record is lost, not kept for later, so an editor needs its session before it fills in fields.
void BusinessListItem::setName(const QString& value)
{
    if (m_record)
        m_record->setName(value);
}

void BusinessListItem::setDescription(const QString& value)
{
    if (m_record)
        m_record->setDescription(value);
}

void BusinessListItem::setEmail(const QString& value)
{
    if (m_record)
        m_record->setEmail(value);
}

void BusinessListItem::setPhone(const QString& value)
{
    if (m_record)
        m_record->setPhone(value);
}

void BusinessListItem::setStreet(const QString& value)
{
    if (m_record)
        m_record->setStreet(value);
}

void BusinessListItem::setStreetSuffix(const QString& value)
{
    if (m_record)
        m_record->setStreetSuffix(value);
}

void BusinessListItem::setCity(const QString& value)
{
    if (m_record)
        m_record->setCity(value);
}

void BusinessListItem::setState(const QString& value)
{
    if (m_record)
        m_record->setState(value);
}

void BusinessListItem::setCountryCode(const QString& value)
{
    if (m_record)
        m_record->setCountry(value);
}

void BusinessListItem::setZipcode(const QString& value)
{
    if (m_record)
        m_record->setZipcode(value);
}

void BusinessListItem::setWebsite(const QString& value)
{
    if (m_record)
        m_record->setWebsite(value);
}

void BusinessListItem::setVatNumber(const QString& value)
{
    if (m_record)
        m_record->setVatNumber(value);
}

void BusinessListItem::setTaxNumber(const QString& value)
{
    if (m_record)
        m_record->setTaxNumber(value);
}

void BusinessListItem::setRegNumber(const QString& value)
{
    if (m_record)
        m_record->setRegNumber(value);
}

void BusinessListItem::setIban(const QString& value)
{
    if (m_record)
        m_record->setIban(value);
}

void BusinessListItem::setBic(const QString& value)
{
    if (m_record)
        m_record->setBic(value);
}

void BusinessListItem::setBank(const QString& value)
{
    if (m_record)
        m_record->setBank(value);
}

void BusinessListItem::setFirm(const QString& value)
{
    if (m_record)
        m_record->setFirm(value);
}

void BusinessListItem::setOfferValidity(const QString& value)
{
    if (m_record)
        m_record->setOfferValidity(value);
}

void BusinessListItem::setOfferConfirmation(const QString& value)
{
    if (m_record)
        m_record->setOfferConfirmation(value);
}

void BusinessListItem::setPaymentTerms(const QString& value)
{
    if (m_record)
        m_record->setPaymentTerms(value);
}

bool BusinessListItem::hasLogo() const { return m_record && m_record->hasLogo(); }
ImagePtr BusinessListItem::logo() const { return m_record ? m_record->logo() : ImagePtr(); }
QJsonArray BusinessListItem::taxes() const { return m_record ? m_record->taxes() : QJsonArray(); }
QJsonArray BusinessListItem::numberTemplates() const { return m_record ? m_record->numberTemplates() : QJsonArray(); }
QDateTime BusinessListItem::lastModifiedTime() const { return m_record ? m_record->lastModifiedTime() : QDateTime(); }
int BusinessListItem::invoiceId() const { return m_record ? m_record->invoiceId() : 0; }
// QColor() is an invalid colour, and without a record colorAsString() is empty rather than the
// "000000" of a transparent one.
QColor BusinessListItem::color() const { return m_record ? m_record->color() : QColor(); }
QString BusinessListItem::colorAsString() const { return m_record ? m_record->colorAsString() : QString(); }
QString BusinessListItem::logoGuid() const { return m_record ? m_record->logoGuid() : QString(); }

void BusinessListItem::setLogo(const ImagePtr& logo)
{
    if (m_record)
        m_record->setLogo(logo);
}

void BusinessListItem::loadLogo(const QString& fileGuid)
{
    if (m_record)
        m_record->loadLogo(fileGuid);
}

// The array is handed over whole: taxes() returns it by value, so changing one entry means editing
// that copy and setting it again.
void BusinessListItem::setTaxes(const QJsonArray& taxes)
{
    if (m_record)
        m_record->setTaxes(taxes);
}

void BusinessListItem::setNumberTemplates(const QJsonArray& templates)
{
    if (m_record)
        m_record->setNumberTemplates(templates);
}

void BusinessListItem::setLastModifiedTime(const QDateTime& time)
{
    if (m_record)
        m_record->setLastModifiedTime(time);
}

void BusinessListItem::setInvoiceId(int id)
{
    if (m_record)
        m_record->setInvoiceId(id);
}

void BusinessListItem::setColor(const QColor& color)
{
    if (m_record)
        m_record->setColor(color);
}

void BusinessListItem::setColorFromString(const QString& text)
{
    if (m_record)
        m_record->setColorFromString(text);
}
