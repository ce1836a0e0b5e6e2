/*
 * Presents one customer record as properties, holding only the guid itself. Reads and writes go
 * straight to the record in m_record, and the record's changed() comes back as the item's
 * changed(), so the setters emit nothing themselves. The record is taken as soon as a session is
 * there, from setGuid() or onSessionChanged(), whichever comes later. Rate text and billing
 * minutes are converted on the way and not stored.
 */
#include "customerlistitem.h"

#include "session/customercache.h"

#include <QLocale>

// Only notes the mode, which stays fixed for the item's life; no record is taken until there is a
// session.
CustomerListItem::CustomerListItem(QObject* parent, bool shared)
    : SessionObject(parent)
    , m_record(this, shared)
{
}

void CustomerListItem::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    // The guid is stored before the record is taken, because that may emit changed() and its
    // listeners should read the new guid. guidChanged() comes last, when the record already fits
    // the guid.
    m_guid = guid;
    aquireSharedData();
    Q_EMIT guidChanged();
}

void CustomerListItem::aquireSharedData()
{
    // Without a session the guid just waits for onSessionChanged(). A record already held is kept.
    // A private item takes its record once, so later calls change nothing for it.
    if (session())
        m_record.aquire(session()->customerCache(), m_guid);
}

void CustomerListItem::onSessionChanged()
{
    aquireSharedData();
}

void CustomerListItem::load()
{
    // The guid is passed along because a private record is taken with an empty one and cannot know
    // which customer to load.
    if (m_record)
        m_record->load(m_guid);
}

void CustomerListItem::fromJson(const QJsonObject& object)
{
    if (m_record)
        m_record->fromJson(object);
}

QString CustomerListItem::name() const { return m_record ? m_record->name() : QString(); }
QString CustomerListItem::description() const { return m_record ? m_record->description() : QString(); }
QString CustomerListItem::email() const { return m_record ? m_record->email() : QString(); }
QString CustomerListItem::phone() const { return m_record ? m_record->phone() : QString(); }
QString CustomerListItem::street() const { return m_record ? m_record->street() : QString(); }
QString CustomerListItem::streetSuffix() const { return m_record ? m_record->streetSuffix() : QString(); }
QString CustomerListItem::city() const { return m_record ? m_record->city() : QString(); }
QString CustomerListItem::state() const { return m_record ? m_record->state() : QString(); }
QString CustomerListItem::countryCode() const { return m_record ? m_record->country() : QString(); }
QString CustomerListItem::zipcode() const { return m_record ? m_record->zipcode() : QString(); }
QString CustomerListItem::website() const { return m_record ? m_record->website() : QString(); }
QString CustomerListItem::vatNumber() const { return m_record ? m_record->vatNumber() : QString(); }
QString CustomerListItem::firm() const { return m_record ? m_record->firm() : QString(); }

// With a shared record, this and the other setters change what every item holding that record
// shows. Editing without that effect needs an item built with shared = false.
void CustomerListItem::setName(const QString& value)
{
    if (m_record)
        m_record->setName(value);
}

void CustomerListItem::setDescription(const QString& value)
{
    if (m_record)
        m_record->setDescription(value);
}

void CustomerListItem::setEmail(const QString& value)
{
    if (m_record)
        m_record->setEmail(value);
}

void CustomerListItem::setPhone(const QString& value)
{
    if (m_record)
        m_record->setPhone(value);
}

void CustomerListItem::setStreet(const QString& value)
{
    if (m_record)
        m_record->setStreet(value);
}

void CustomerListItem::setStreetSuffix(const QString& value)
{
    if (m_record)
        m_record->setStreetSuffix(value);
}

void CustomerListItem::setCity(const QString& value)
{
    if (m_record)
        m_record->setCity(value);
}

void CustomerListItem::setState(const QString& value)
{
    if (m_record)
        m_record->setState(value);
}

void CustomerListItem::setCountryCode(const QString& value)
{
    if (m_record)
        m_record->setCountry(value);
}

void CustomerListItem::setZipcode(const QString& value)
{
    if (m_record)
        m_record->setZipcode(value);
}

void CustomerListItem::setWebsite(const QString& value)
{
    if (m_record)
        m_record->setWebsite(value);
}

void CustomerListItem::setVatNumber(const QString& value)
{
    if (m_record)
        m_record->setVatNumber(value);
}

void CustomerListItem::setFirm(const QString& value)
{
    if (m_record)
        m_record->setFirm(value);
}

bool CustomerListItem::hasPhoto() const { return m_record && m_record->hasPhoto(); }
ImagePtr CustomerListItem::photo() const { return m_record ? m_record->photo() : ImagePtr(); }
QDateTime CustomerListItem::lastModifiedTime() const { return m_record ? m_record->lastModifiedTime() : QDateTime(); }
double CustomerListItem::rate() const { return m_record ? m_record->rate() : 0.0; }
// Rounds to two decimals, so writing the text back can alter the rate: 12.3456 shows as 12,35 in
// German and would be stored as 12.35.
QString CustomerListItem::rateText() const { return QLocale().toString(rate(), 'f', 2); }
double CustomerListItem::billingInterval() const { return m_record ? m_record->billingInterval() : 0.0; }
// An interval of 90 seconds gives 1.5 and reads as 1 minute; writing that back stores 60 seconds.
int CustomerListItem::billingIntervalMinutes() const { return int(billingInterval() / 60); }
QString CustomerListItem::photoGuid() const { return m_record ? m_record->photoGuid() : QString(); }

void CustomerListItem::setPhoto(const ImagePtr& photo)
{
    if (m_record)
        m_record->setPhoto(photo);
}

void CustomerListItem::loadPhoto(const QString& fileGuid)
{
    if (m_record)
        m_record->loadPhoto(fileGuid);
}

// The property has no WRITE, so QML can only read the time; this setter is for C++ callers.
void CustomerListItem::setLastModifiedTime(const QDateTime& time)
{
    if (m_record)
        m_record->setLastModifiedTime(time);
}

void CustomerListItem::setRate(double rate)
{
    if (m_record)
        m_record->setRate(rate);
}

void CustomerListItem::setRateText(const QString& text)
{
    bool ok = false;
    const double value = QLocale().toDouble(text, &ok);
    if (!ok) {
        Q_EMIT changed();
        return;
    }
    setRate(value);
}

void CustomerListItem::setBillingInterval(double seconds)
{
    if (m_record)
        m_record->setBillingInterval(seconds);
}

void CustomerListItem::setBillingIntervalMinutes(int minutes)
{
    // The limit applies in minutes, before the conversion to seconds: 90 gives 5400, 20000 is cut
    // to 10080 and gives 604800, and -5 gives 0.
    setBillingInterval(double(qBound(0, minutes, MaxBillingIntervalMinutes)) * 60);
}
