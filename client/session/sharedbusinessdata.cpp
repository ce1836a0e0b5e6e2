/*
 * Loads a company's properties, unpacks them into typed fields and compares two such records.
 * load() requests the keys of properties(), and the answer reaches fromJson(), which overwrites
 * the fields and then passes the logo's guid to m_logo. A colour given as text is read by
 * colorFromText() in a load and in the setter alike.
 */
#include "sharedbusinessdata.h"

#include "business/businessclient.h"
#include "foundation/colortext.h"
#include "foundation/datetimeutils.h"

// m_logo is the last field of the class, so it is built after the others and destroyed before
// them.
SharedBusinessData::SharedBusinessData(bool isShared, QObject* parent)
    : CachedRecord(parent)
    , m_isShared(isShared)
    , m_logo(this, isShared)
{
}

// fromJson() reads exactly these keys. A key missing here is not asked for, and a load would then
// clear its field, so both lists must change together.
QStringList SharedBusinessData::properties()
{
    static const QStringList names = {
        QStringLiteral("name"), QStringLiteral("annotation"), QStringLiteral("email"), QStringLiteral("phonenumber"),
        QStringLiteral("street"), QStringLiteral("streetSuffix"), QStringLiteral("city"), QStringLiteral("state"),
        QStringLiteral("country"), QStringLiteral("zipcode"), QStringLiteral("website"), QStringLiteral("vatNumber"),
        QStringLiteral("taxNumber"), QStringLiteral("iban"), QStringLiteral("bic"), QStringLiteral("bank"),
        QStringLiteral("firm"), QStringLiteral("userAvatarPortraitGuid"), QStringLiteral("taxes"),
        QStringLiteral("numberTemplates"), QStringLiteral("lastModifiedTime"), QStringLiteral("invoiceId"),
        QStringLiteral("paymentTerms"), QStringLiteral("offerValidity"), QStringLiteral("offerConfirmation"),
        QStringLiteral("color"), QStringLiteral("regNumber") };
    return names;
}

void SharedBusinessData::load(const QString& guid)
{
    loadThrough<AppServer::BusinessClient>(
        &AppServer::BusinessClient::sigGetBusinessProperties,
        [guid](AppServer::BusinessClient* module) { module->getBusinessProperties({ guid }, properties()); },
        [this](const QJsonObject& object) { fromJson(object); });
}

// The fields are assigned directly, not through the setters, which would signal after each
// differing value with the record half updated. An absent key gives an empty text, an empty array
// or 0, so a partial object wipes what it leaves out. The logo comes last because loading it can
// emit changed(), and listeners must then find the other fields new.
void SharedBusinessData::fromJson(const QJsonObject& object)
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
    m_vatNumber = object.value(QStringLiteral("vatNumber")).toString();
    m_taxNumber = object.value(QStringLiteral("taxNumber")).toString();
    m_regNumber = object.value(QStringLiteral("regNumber")).toString();
    m_iban = object.value(QStringLiteral("iban")).toString();
    m_bic = object.value(QStringLiteral("bic")).toString();
    m_bank = object.value(QStringLiteral("bank")).toString();
    m_firm = object.value(QStringLiteral("firm")).toString();
    m_paymentTerms = object.value(QStringLiteral("paymentTerms")).toString();
    m_offerValidity = object.value(QStringLiteral("offerValidity")).toString();
    m_offerConfirmation = object.value(QStringLiteral("offerConfirmation")).toString();
    m_taxes = object.value(QStringLiteral("taxes")).toArray();
    m_numberTemplates = object.value(QStringLiteral("numberTemplates")).toArray();
    m_lastModifiedTime = utcDateTimeFromString(object.value(QStringLiteral("lastModifiedTime")).toString());
    // Only a whole JSON number counts: the text "7" or the number 2.5 gives 0.
    m_invoiceId = object.value(QStringLiteral("invoiceId")).toInt(0);
    m_color = colorFromText(object.value(QStringLiteral("color")).toString());
    // A replaced logo has announced the change already.
    if (!loadLogo(object.value(QStringLiteral("userAvatarPortraitGuid")).toString()))
        Q_EMIT changed();
}

QString SharedBusinessData::colorAsString() const
{
    return colorToHexString(m_color.rgba());
}

void SharedBusinessData::setColorFromString(const QString& text)
{
    // A new record starts transparent, so an empty text or "000000" equals the stored colour and
    // emits nothing.
    setColor(colorFromText(text));
}

QColor SharedBusinessData::colorFromText(const QString& text)
{
    // The match is exact, six zeros without a prefix; other spellings of black go on to the hex
    // parser.
    if (text.isEmpty() || text == QLatin1String("000000"))
        return QColor(Qt::transparent);
    return colorFromHexString(text);
}

// Arrays compare in order, so the same tax rates in another sequence make the records differ. A
// null and an empty text are equal. lastModifiedTime counts, so two records with the same content
// but different save times are unequal.
bool SharedBusinessData::operator==(const SharedBusinessData& other) const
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
           && m_vatNumber == other.m_vatNumber
           && m_taxNumber == other.m_taxNumber
           && m_regNumber == other.m_regNumber
           && m_iban == other.m_iban
           && m_bic == other.m_bic
           && m_bank == other.m_bank
           && m_firm == other.m_firm
           && m_paymentTerms == other.m_paymentTerms
           && m_offerValidity == other.m_offerValidity
           && m_offerConfirmation == other.m_offerConfirmation
           && logoGuid() == other.logoGuid()
           && m_taxes == other.m_taxes
           && m_numberTemplates == other.m_numberTemplates
           && m_lastModifiedTime == other.m_lastModifiedTime
           && m_invoiceId == other.m_invoiceId
           && m_color == other.m_color;
}
