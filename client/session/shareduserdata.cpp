/*
 * Fills one shared user record from the server's answer and lets callers edit it field by field.
 * load() asks for the names in Properties and passes the answered object to assign(), which
 * overwrites every data field and then hands the avatar guid to the photo. The setters all go
 * through setField(), while fullname(), filterContent() and the comparison only read what is
 * stored.
 */
#include "shareduserdata.h"

#include "users/userclient.h"

// assign() reads each of these keys, so the two must change together: a name dropped here is no
// longer asked for, and its field then falls back to empty or false.
const QStringList SharedUserData::Properties = { QStringLiteral("username"),       QStringLiteral("firstname"),
                                                 QStringLiteral("lastname"),       QStringLiteral("userAvatarGuid"),
                                                 QStringLiteral("archived"),       QStringLiteral("isAdmin"),
                                                 QStringLiteral("email") };

SharedUserData::SharedUserData(QObject* parent)
    : CachedRecord(parent)
{
}

void SharedUserData::load(const QString& guid)
{
    loadThrough<AppServer::UserClient>(
        &AppServer::UserClient::sigGetUserProperties,
        [guid](AppServer::UserClient* module) { module->getUserProperties({ guid }, Properties, LoadTimeoutMs); },
        [this](const QJsonObject& object) { assign(object); });
}

// A key the object lacks reads as an empty string or false, so a partial object resets the fields
// it does not name instead of keeping them.
void SharedUserData::assign(const QJsonObject& object)
{
    m_name = object.value(QStringLiteral("username")).toString();
    m_firstname = object.value(QStringLiteral("firstname")).toString();
    m_lastname = object.value(QStringLiteral("lastname")).toString();
    m_archived = object.value(QStringLiteral("archived")).toBool();
    m_isAdmin = object.value(QStringLiteral("isAdmin")).toBool();
    m_email = object.value(QStringLiteral("email")).toString();
    // A replaced photo has announced the change already.
    if (!loadPhoto(object.value(QStringLiteral("userAvatarGuid")).toString()))
        Q_EMIT changed();
}

void SharedUserData::setName(const QString& name)
{
    setField(m_name, name);
}

void SharedUserData::setFirstname(const QString& firstname)
{
    setField(m_firstname, firstname);
}

void SharedUserData::setLastname(const QString& lastname)
{
    setField(m_lastname, lastname);
}

void SharedUserData::setArchived(bool archived)
{
    setField(m_archived, archived);
}

void SharedUserData::setIsAdmin(bool isAdmin)
{
    setField(m_isAdmin, isAdmin);
}

void SharedUserData::setEmail(const QString& email)
{
    setField(m_email, email);
}

QString SharedUserData::fullname() const
{
    // Firstname "Ada" with lastname "Stone" gives "Ada Stone"; without a lastname it is "Ada",
    // with no trailing blank.
    return m_lastname.isEmpty() ? m_firstname : m_firstname + QLatin1Char(' ') + m_lastname;
}

QString SharedUserData::filterContent() const
{
    return QStringLiteral("%1 %2 %3").arg(m_lastname, m_firstname, m_name);
}

bool SharedUserData::operator==(const SharedUserData& other) const
{
    // The guid is not compared either: records of two different users are equal when these six
    // fields match.
    return m_name == other.m_name && m_firstname == other.m_firstname && m_lastname == other.m_lastname
           && m_archived == other.m_archived && m_isAdmin == other.m_isAdmin && m_email == other.m_email;
}
