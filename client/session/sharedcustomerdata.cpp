/*
 * Carries a customer's contact data, rate and photo from the server's JSON into fields and
 * compares two records. load() sends its answer through fromJson(), where text and numbers are
 * replaced first and the photo last through m_photo, whose result decides who sends the change
 * signal.
 */
#include "sharedcustomerdata.h"

#include "business/customerclient.h"
#include "foundation/datetimeutils.h"

SharedCustomerData::SharedCustomerData(bool isShared, QObject* parent)
    : CachedRecord(parent)
    , m_isShared(isShared)
    , m_photo(this, isShared)
{
}

QStringList SharedCustomerData::properties()
{
    // The list is built once, on the first call, and later calls return the same shared data.
    static const QStringList names = {
        QStringLiteral("name"), QStringLiteral("annotation"), QStringLiteral("email"), QStringLiteral("phonenumber"),
        QStringLiteral("street"), QStringLiteral("streetSuffix"), QStringLiteral("city"), QStringLiteral("state"),
        QStringLiteral("country"), QStringLiteral("zipcode"), QStringLiteral("website"), QStringLiteral("vatNumber"),
        QStringLiteral("firm"), QStringLiteral("userAvatarPortraitGuid"), QStringLiteral("lastModifiedTime"),
        QStringLiteral("rate"), QStringLiteral("interval") };
    return names;
}

void SharedCustomerData::load(const QString& guid)
{
    loadThrough<AppServer::CustomerClient>(
        &AppServer::CustomerClient::sigGetCustomerProperties,
        [guid](AppServer::CustomerClient* module) { module->getCustomerProperties({ guid }, properties()); },
        [this](const QJsonObject& object) { fromJson(object); });
}

// The object must be complete: a key it lacks empties its field instead of keeping the old value.
// No setter is used, so listeners are not called between two assignments.
void SharedCustomerData::fromJson(const QJsonObject& object)
{
    m_name = object.value(QStringLiteral("name")).toString();
    m_description = object.value(QStringLiteral("annotation")).toString();
    m_email = object.value(QStringLiteral("email")).toString();
    m_phone = object.value(QStringLiteral("phonenumber")).toString();
    m_street = object.value(QStringLiteral("street")).toString();
    m_streetSuffix = object.value(QStringLiteral("streetSuffix")).toString();
    m_city = object.value(QStringLiteral("city")).toString();
    m_state = object.value(QStringLiteral("state")).toString();
    m_country = object.value(QStringLiteral("country")).toString();
    m_zipcode = object.value(QStringLiteral("zipcode")).toString();
    m_website = object.value(QStringLiteral("website")).toString();
    m_firm = object.value(QStringLiteral("firm")).toString();
    m_vatNumber = object.value(QStringLiteral("vatNumber")).toString();
    m_lastModifiedTime = utcDateTimeFromString(object.value(QStringLiteral("lastModifiedTime")).toString());
    // Text is not converted: the string "12.5" gives 0, while the number 12.5 is kept.
    m_rate = object.value(QStringLiteral("rate")).toDouble(0);
    m_billingInterval = object.value(QStringLiteral("interval")).toDouble(0);
    // A replaced photo has announced the change already.
    if (!loadPhoto(object.value(QStringLiteral("userAvatarPortraitGuid")).toString()))
        Q_EMIT changed();
}

// With a stored rate of 0.3, setRate(0.1 + 0.2) counts as equal and stores nothing, while a record
// that holds the sum itself differs here. The photo is compared by its guid, not its pixels.
bool SharedCustomerData::operator==(const SharedCustomerData& other) const
{
    return m_name == other.m_name
           && m_description == other.m_description
           && m_email == other.m_email
           && m_phone == other.m_phone
           && m_street == other.m_street
           && m_streetSuffix == other.m_streetSuffix
           && m_city == other.m_city
           && m_state == other.m_state
           && m_country == other.m_country
           && m_zipcode == other.m_zipcode
           && m_website == other.m_website
           && m_firm == other.m_firm
           && m_vatNumber == other.m_vatNumber
           && photoGuid() == other.photoGuid()
           && m_lastModifiedTime == other.m_lastModifiedTime
           && m_rate == other.m_rate
           && m_billingInterval == other.m_billingInterval;
}
