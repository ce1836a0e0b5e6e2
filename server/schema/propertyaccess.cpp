#include "propertyaccess.h"

#include "dbentitycache.h"
#include "entitytype.h"
#include "property.h"
#include "propertybundle.h"
#include "propertydb.h"
#include "propertyref.h"
#include "foundation/datetimeutils.h"
#include "session/session.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonValue>

#include <algorithm>

namespace AppServer {

namespace {

// The signatures in the log lines are spelled out so that they read the same whichever
// compiler built the server.
const char* const SetEntityIdSignature = "bool AppServer::PropertyAccess::setEntityId(int)";
const char* const SetEntityFromGuidSignature = "bool AppServer::PropertyAccess::setEntityFromGuid(const QString &)";
const char* const ReadValueSignature = "QVariant AppServer::PropertyAccess::readValue() const";
const char* const WriteValueSignature = "bool AppServer::PropertyAccess::writeValue(const QVariant &) const";
const char* const WriteObjectSignature = "bool AppServer::PropertyAccess::writeObject(const QJsonObject &) const";

} // namespace

PropertyAccess::PropertyAccess(Database* db, qint32 bundleId)
    : m_origin(Local)
    , m_ownSession(new Session(db, nullptr))
{
    m_session = m_ownSession.get();
    initBundle(bundleId);
}

PropertyAccess::PropertyAccess(Session* session, qint32 bundleId, Origin origin)
    : m_session(session)
    , m_origin(origin)
{
    initBundle(bundleId);
}

PropertyAccess::PropertyAccess(Session* session, qint32 bundleId, const QString& guid, Origin origin)
    : PropertyAccess(session, bundleId, origin)
{
    if (isValid())
        setEntityFromGuid(guid);
}

PropertyAccess::~PropertyAccess() = default;

void PropertyAccess::initBundle(qint32 bundleId)
{
    m_bundle = PropertyDb::instance()->bundleFromId(bundleId);
    if (!m_bundle)
        qDebug() << "[PROPERTY ERROR]" << "Bundle with id" << bundleId << "does not exist.";
}

bool PropertyAccess::setEntityId(qint32 entityId)
{
    if (entityId == 0) {
        m_entityId = 0;
        return true;
    }
    m_entityId = 0;
    if (!m_session)
        return false;
    if (!m_bundle) {
        qDebug() << "[PROPERTY ERROR]" << SetEntityIdSignature << "no valid bundle set before accessing entity"
                 << entityId;
        return false;
    }
    const EntityType* type = m_bundle->entityType();
    if (!type) {
        qDebug() << "[PROPERTY ERROR]" << SetEntityIdSignature << "no EntityType attached to bundle"
                 << m_bundle->name();
        return false;
    }
    const qint32 entityTypeId = DbEntityCache::instance()->entityTypeIdFromEntityId(entityId, m_session->database());
    if (entityTypeId != type->id) {
        qDebug() << "[PROPERTY ERROR]" << "Type of entity id" << entityId << "(" << entityTypeId << ")"
                 << "does not match type" << type->name << "(" << type->id << ")" << "of bundle"
                 << m_bundle->name();
        return false;
    }
    m_entityId = entityId;
    return true;
}

bool PropertyAccess::setEntityFromGuid(const QString& guid)
{
    if (!m_session) {
        m_entityId = 0;
        return false;
    }
    const qint32 entityId = DbEntityCache::instance()->entityIdFromGuid(guid, m_session->database());
    if (entityId == 0) {
        // Taking "no entity" here would let a later write go nowhere while reporting success.
        m_entityId = 0;
        qDebug() << "[PROPERTY ERROR]" << SetEntityFromGuidSignature << "no entity with guid" << guid;
        return false;
    }
    return setEntityId(entityId);
}

PropertyRef* PropertyAccess::findRef(qint32 propertyId) const
{
    PropertyRef* ref = m_bundle->propertyRefById(propertyId);
    if (!ref)
        qDebug() << "[PROPERTY ERROR]" << "Property with id" << propertyId << "does not exist in bundle"
                 << m_bundle->name();
    return ref;
}

PropertyRef* PropertyAccess::findRef(const QString& propertyName) const
{
    const Property* property = PropertyDb::instance()->propertyFromName(propertyName);
    if (!property) {
        qDebug() << "[PROPERTY ERROR]" << "Property with name" << propertyName << "not found in bundle"
                 << m_bundle->name();
        return nullptr;
    }
    PropertyRef* ref = m_bundle->propertyRefById(property->id());
    if (!ref)
        qDebug() << "[PROPERTY ERROR]" << "Property with id" << property->id() << "and name" << propertyName
                 << "not found in bundle" << m_bundle->name();
    return ref;
}

bool PropertyAccess::setProperty(qint32 propertyId)
{
    m_selection.clear();
    if (!isValid())
        return false;
    PropertyRef* ref = findRef(propertyId);
    if (!ref)
        return false;
    m_selection.push_back(ref);
    return true;
}

bool PropertyAccess::setProperty(const QString& propertyName)
{
    m_selection.clear();
    if (!isValid())
        return false;
    PropertyRef* ref = findRef(propertyName);
    if (!ref)
        return false;
    m_selection.push_back(ref);
    return true;
}

bool PropertyAccess::setProperties(const QList<qint32>& propertyIds)
{
    m_selection.clear();
    if (!isValid())
        return false;
    bool allFound = true;
    for (qint32 propertyId : propertyIds) {
        if (PropertyRef* ref = findRef(propertyId))
            m_selection.push_back(ref);
        else
            allFound = false;
    }
    return allFound;
}

bool PropertyAccess::setProperties(const QStringList& propertyNames)
{
    m_selection.clear();
    if (!isValid())
        return false;
    bool allFound = true;
    for (const QString& propertyName : propertyNames) {
        if (PropertyRef* ref = findRef(propertyName))
            m_selection.push_back(ref);
        else
            allFound = false;
    }
    return allFound;
}

QList<PropertyRef*> PropertyAccess::selection() const
{
    return QList<PropertyRef*>(m_selection.begin(), m_selection.end());
}

bool PropertyAccess::selectionIsRemoteWritable() const
{
    return std::all_of(m_selection.begin(), m_selection.end(),
                       [](const PropertyRef* ref) { return ref->isRemoteWritable(); });
}

QVariant PropertyAccess::readValue() const
{
    if (!isValid() || m_selection.empty())
        return QVariant();
    if (m_selection.size() > 1)
        qDebug() << ReadValueSignature << "called on" << m_selection;
    return m_selection.front()->property()->read(m_session, m_entityId);
}

QVariant PropertyAccess::readValue(qint32 propertyId)
{
    return setProperty(propertyId) ? readValue() : QVariant();
}

QVariant PropertyAccess::readValue(const QString& propertyName)
{
    return setProperty(propertyName) ? readValue() : QVariant();
}

QJsonObject PropertyAccess::readObject() const
{
    QJsonObject object;
    if (!isValid())
        return object;
    try {
        for (const PropertyRef* ref : m_selection) {
            const Property* property = ref->property();
            const QVariant value = property->read(m_session, m_entityId);
            if (!value.isValid())
                continue;
            if (value.userType() == QMetaType::QDateTime)
                object.insert(property->name(), utcDateTimeToString(value.toDateTime().toUTC()));
            else
                object.insert(property->name(), QJsonValue::fromVariant(value));
        }
    } catch (...) {
        // A computed property's read function may throw; no part of the object is trusted then.
        return QJsonObject();
    }
    return object;
}

QJsonObject& PropertyAccess::readToObject(QJsonObject& object) const
{
    const QJsonObject values = readObject();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

bool PropertyAccess::mayWrite(const PropertyRef* ref) const
{
    if (m_origin != Remote || ref->isRemoteWritable())
        return true;
    qDebug() << "[PROPERTY ERROR]" << "Remote write access DENIED to" << ref->property()->name() << "in bundle"
             << m_bundle->name();
    return false;
}

bool PropertyAccess::writeValue(const QVariant& value) const
{
    if (!isValid() || m_selection.empty())
        return false;
    if (m_selection.size() > 1)
        qDebug() << "[PROPERTY ERROR]" << WriteValueSignature << "called on" << m_selection;
    const PropertyRef* ref = m_selection.front();
    if (!mayWrite(ref))
        return false;
    const Property* property = ref->property();
    if (m_entityId == 0) {
        qDebug() << "[PROPERTY ERROR]" << WriteValueSignature << "no entity set before writing" << property->name();
        return false;
    }
    if (property->write(m_session, m_entityId, value))
        return true;
    qDebug() << "[PROPERTY ERROR]" << "Error writing" << property->name();
    return false;
}

bool PropertyAccess::writeValue(qint32 propertyId, const QVariant& value)
{
    return setProperty(propertyId) && writeValue(value);
}

bool PropertyAccess::writeValue(const QString& propertyName, const QVariant& value)
{
    return setProperty(propertyName) && writeValue(value);
}

bool PropertyAccess::writeObject(const QJsonObject& object) const
{
    if (!isValid() || m_selection.empty())
        return false;
    if (m_entityId == 0) {
        qDebug() << "[PROPERTY ERROR]" << WriteObjectSignature << "no entity set before writing";
        return false;
    }
    bool allWritten = true;
    for (const PropertyRef* ref : m_selection) {
        if (!mayWrite(ref))
            return false;
        const Property* property = ref->property();
        const auto it = object.constFind(property->name());
        if (it == object.constEnd()) {
            qDebug() << "[PROPERTY ERROR]" << "No value in object to write for" << property->name();
            continue;
        }
        if (!property->write(m_session, m_entityId, it.value().toVariant())) {
            qDebug() << "[PROPERTY ERROR]" << "Error writing" << property->name();
            allWritten = false;
        }
    }
    return allWritten;
}

} // namespace AppServer
