/*
 * Reads and writes properties of an entity through a bundle, which fixes the entity type and the
 * properties that may be used. The order of calls is bundle, entity, selection, then reading or
 * writing; the readValue() and writeValue() forms that take an id or a name make the selection
 * themselves and so replace the previous one. Failures are mostly logged and come back as false,
 * an invalid value or an empty object. Many entities are read together through an EntityBatch,
 * with a fall-back to single reads. For the Remote origin each write also needs the permission of
 * the property's reference.
 */
#include "propertyaccess.h"

#include "dbentitycache.h"
#include "entitybatch.h"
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

// Below this many entities reading them one by one takes fewer statements than making, filling
// and dropping the id table of a batch.
const int SmallestBatch = 8;

// A value as readObject() keeps it: invalid values are left out, date-times become UTC text.
void insertValue(QJsonObject& object, const QString& name, const QVariant& value)
{
    if (!value.isValid())
        return;
    // Date-times must be caught before fromVariant(), which would write them by its own rules
    // instead of through utcDateTimeToString().
    if (value.userType() == QMetaType::QDateTime)
        object.insert(name, utcDateTimeToString(value.toDateTime().toUTC()));
    else
        object.insert(name, QJsonValue::fromVariant(value));
}

// The value that a QJsonObject holding value gives back through toVariantMap(), so that a map
// read straight into variants goes onto the wire as the JSON object's map did. Texts and the
// integers of the database pass cheaply; whatever else is rare takes the JSON route itself.
QVariant asJsonGivesBack(const QVariant& value)
{
    // Integers beyond this lose their exactness as JSON numbers; the JSON route decides those.
    constexpr qint64 ExactInteger = qint64(1) << 53;
    switch (value.userType()) {
    case QMetaType::QString:
        // JSON knows no null text: it comes back empty.
        return value.toString().isNull() ? QVariant(QStringLiteral("")) : value;
    // Both types fit into 64 bits, so widening loses nothing: an Int 5 becomes a LongLong 5.
    case QMetaType::Int:
    case QMetaType::UInt:
        return QVariant(value.toLongLong());
    case QMetaType::LongLong:
        // Both limits are excluded: 9007199254740991 is returned as it is, 9007199254740992 takes
        // the JSON route.
        if (value.toLongLong() > -ExactInteger && value.toLongLong() < ExactInteger)
            return value;
        break;
    case QMetaType::QDateTime:
        return QVariant(utcDateTimeToString(value.toDateTime().toUTC()));
    default:
        break;
    }
    // The key is arbitrary; it only has to be the same for putting the value in and taking it out.
    const QString key = QStringLiteral("v");
    return QJsonObject{{key, QJsonValue::fromVariant(value)}}.toVariantMap().value(key);
}

// insertValue() for an object kept as the variant map that the JSON object would give.
void insertValue(QVariantMap& object, const QString& name, const QVariant& value)
{
    if (value.isValid())
        object.insert(name, asJsonGivesBack(value));
}

// The two overloads let readObjectsAs() store the result of objectOf() with one statement,
// whichever kind of object it builds.
void assignObject(QJsonObject& target, const QJsonObject& object)
{
    target = object;
}

// Converting the finished object gives what insertValue() builds value by value for a variant map,
// so small and large reads of the same entities agree.
void assignObject(QVariantMap& target, const QJsonObject& object)
{
    target = object.toVariantMap();
}

} // namespace

PropertyAccess::PropertyAccess(Database* db, qint32 bundleId)
    : m_origin(Local)
    , m_ownSession(new Session(db, nullptr))
{
    // The methods work through m_session. Here it points at the session owned by this object; in
    // the other constructors it is the caller's, which must outlive the access object.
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
    // A constructor cannot return failure: an unknown guid or one of the wrong type leaves the
    // entity id at 0, and later writes are then refused.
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
    // 0 is a valid request to let go of the entity, and succeeds even without a bundle.
    if (entityId == 0) {
        m_entityId = 0;
        return true;
    }
    // Cleared before the checks, so that a failure leaves no entity behind instead of the previous
    // one, which a later write would then change.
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
    if (!isBundleType(entityId, entityTypeId))
        return false;
    m_entityId = entityId;
    return true;
}

// Needs a bundle with an entity type; the callers test for both beforehand.
bool PropertyAccess::isBundleType(qint32 entityId, qint32 entityTypeId) const
{
    const EntityType* type = m_bundle->entityType();
    if (entityTypeId == type->id)
        return true;
    qDebug() << "[PROPERTY ERROR]" << "Type of entity id" << entityId << "(" << entityTypeId << ")"
             << "does not match type" << type->name << "(" << type->id << ")" << "of bundle" << m_bundle->name();
    return false;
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

// The result matches the guids position by position, with 0 where a guid is unknown or of another
// type. Three guids of which the second is unknown give, say, 5, 0, 9. The selected entity is not
// touched.
QVector<qint32> PropertyAccess::entityIdsFromGuids(const QStringList& guids) const
{
    QVector<qint32> entityIds(guids.size(), 0);
    if (!m_session || !m_bundle || !m_bundle->entityType())
        return entityIds;
    // One request to the cache covers the whole list instead of one for each guid.
    const QHash<QString, DbEntityCache::CachedProperties> records =
        DbEntityCache::instance()->recordsFromGuids(guids, m_session->database());
    for (int i = 0; i < guids.size(); ++i) {
        const DbEntityCache::CachedProperties record = records.value(guids.at(i));
        // The log line carries the name of setEntityFromGuid(), so a bad guid reads the same
        // whichever way it was looked up.
        if (record.entityId == 0)
            qDebug() << "[PROPERTY ERROR]" << SetEntityFromGuidSignature << "no entity with guid" << guids.at(i);
        else if (isBundleType(record.entityId, record.entityTypeId))
            entityIds[i] = record.entityId;
    }
    return entityIds;
}

// Uses the bundle without a test; the callers ask isValid() first.
PropertyRef* PropertyAccess::findRef(qint32 propertyId) const
{
    PropertyRef* ref = m_bundle->propertyRefById(propertyId);
    if (!ref)
        qDebug() << "[PROPERTY ERROR]" << "Property with id" << propertyId << "does not exist in bundle"
                 << m_bundle->name();
    return ref;
}

// Goes from the name to the registered property and from its id to the reference in this bundle. A
// name may thus be known to the registry and still be missing here, which is why there are two log
// lines.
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
    // The old selection goes first, so that after a failure a read gives an invalid value instead
    // of that of the property chosen before.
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
    // Unknown ids do not stop the loop. With ids 1, 99 and 3, of which the bundle lacks 99, the
    // selection is 1 and 3 and the result is false; a caller that goes on works with those two.
    // Order and repetitions are kept.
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
    // True for an empty selection as well, as all_of is, so true does not mean that there is
    // anything to write.
    return std::all_of(m_selection.begin(), m_selection.end(),
                       [](const PropertyRef* ref) { return ref->isRemoteWritable(); });
}

QVariant PropertyAccess::readValue() const
{
    if (!isValid() || m_selection.empty())
        return QVariant();
    // With several properties selected the first is read and the others are ignored; the log line
    // points at the caller.
    if (m_selection.size() > 1)
        qDebug() << ReadValueSignature << "called on" << m_selection;
    // The read function is called even with entity id 0; writeValue(), in contrast, refuses that.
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
    return objectOf(m_entityId);
}

// Takes the id as an argument instead of using m_entityId, so that the reads of many entities can
// share it. It does not check the entity's type; that is up to whoever supplies the id.
QJsonObject PropertyAccess::objectOf(qint32 entityId) const
{
    QJsonObject object;
    if (!isValid())
        return object;
    try {
        for (const PropertyRef* ref : m_selection) {
            const Property* property = ref->property();
            insertValue(object, property->name(), property->read(m_session, entityId));
        }
    } catch (...) {
        // A computed property's read function may throw; no part of the object is trusted then.
        return QJsonObject();
    }
    return object;
}

QVector<QJsonObject> PropertyAccess::readObjects(const QVector<qint32>& entityIds) const
{
    // Still gives one empty object for each id, so callers may index the result by position.
    if (!isValid() || m_selection.empty())
        return QVector<QJsonObject>(entityIds.size());
    // Ids of another type become 0 on the way and are read like "no entity", so they do not shift
    // the positions of the others.
    return readObjectsAs<QJsonObject>(checkedEntityIds(entityIds));
}

// Makes no type check of its own: the ids must already come from a check such as
// entityIdsFromGuids() or checkedEntityIds().
QVector<QVariantMap> PropertyAccess::readVariantMaps(const QVector<qint32>& checkedIds) const
{
    return readObjectsAs<QVariantMap>(checkedIds);
}

template <typename Object>
QVector<Object> PropertyAccess::readObjectsAs(const QVector<qint32>& checked) const
{
    QVector<Object> objects(checked.size());
    if (!isValid() || m_selection.empty())
        return objects;
    // Seven ids are read one by one, eight go through the batch. Repeated ids and zeros count here
    // too.
    if (checked.size() < SmallestBatch) {
        for (int i = 0; i < checked.size(); ++i)
            assignObject(objects[i], objectOf(checked.at(i)));
        return objects;
    }
    const QHash<qint32, Object> read = batchObjectsOf<Object>(checked);
    // The positions with id 0 share one object, which is read once and only if such a position
    // exists.
    Object noEntity;
    if (checked.contains(0))
        assignObject(noEntity, objectOf(0));
    // The batch result is keyed by id, so this loop restores the requested order; an id that
    // occurs twice gets its object at both positions.
    for (int i = 0; i < checked.size(); ++i)
        objects[i] = checked.at(i) != 0 ? read.value(checked.at(i)) : noEntity;
    return objects;
}

// Does for many ids what setEntityId() does for one, but marks a failure by 0 at its position and
// leaves the selected entity alone.
QVector<qint32> PropertyAccess::checkedEntityIds(const QVector<qint32>& entityIds) const
{
    QVector<qint32> checked(entityIds.size(), 0);
    if (!isValid())
        return checked;
    if (!m_bundle->entityType()) {
        qDebug() << "[PROPERTY ERROR]" << SetEntityIdSignature << "no EntityType attached to bundle"
                 << m_bundle->name();
        return checked;
    }
    const QHash<qint32, DbEntityCache::CachedProperties> records =
        DbEntityCache::instance()->recordsFromEntityIds(entityIds, m_session->database());
    for (int i = 0; i < entityIds.size(); ++i) {
        const qint32 entityId = entityIds.at(i);
        // A 0 passes without a log line, since it means "no entity" and not an error; an id of the
        // wrong type is logged by isBundleType().
        if (entityId != 0 && isBundleType(entityId, records.value(entityId).entityTypeId))
            checked[i] = entityId;
    }
    return checked;
}

// Goes property by property over the whole batch, not entity by entity, so that each property can
// fetch its values with few statements.
template <typename Object>
QHash<qint32, Object> PropertyAccess::batchObjectsOf(const QVector<qint32>& entityIds) const
{
    const EntityBatch batch(m_session, entityIds);
    QHash<qint32, Object> objects;
    objects.reserve(batch.entityIds().size());
    // Each entity gets its object in advance. One without any value then still has an empty object
    // in the result, and the loop below has an entry to fill.
    for (qint32 entityId : batch.entityIds())
        objects.insert(entityId, Object());
    bool trusted = true;
    try {
        for (const PropertyRef* ref : m_selection) {
            const Property* property = ref->property();
            const QHash<qint32, QVariant> values = property->readBatch(batch);
            // A failed statement leaves values out that are there: nothing more is read so.
            if (batch.hasFailed()) {
                trusted = false;
                break;
            }
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                const auto object = objects.find(it.key());
                // A batch read may name entities that were not asked for; looking them up instead
                // of inserting keeps them out of the result.
                if (object != objects.end())
                    insertValue(object.value(), property->name(), it.value());
            }
        }
    } catch (...) {
        // An exception leaves the objects half filled, so it takes the same way out as a failed
        // statement.
        trusted = false;
    }
    if (!trusted) {
        // No value of the batch is trusted then; one by one, only the entity whose own read
        // throws loses its object, as readObject() has it.
        qDebug() << "[PROPERTY ERROR]" << "reading" << objects.size() << "entities together failed;"
                 << "reading them one by one";
        // Each object is replaced as a whole, which also discards what the batch had already put
        // into it.
        for (auto it = objects.begin(); it != objects.end(); ++it)
            assignObject(it.value(), objectOf(it.key()));
    }
    return objects;
}

// Adds to what the object already holds: a key of the same name is overwritten and others stay. A
// property without a value is missing from values, so an older entry under its name remains.
QJsonObject& PropertyAccess::readToObject(QJsonObject& object) const
{
    const QJsonObject values = readObject();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

bool PropertyAccess::mayWrite(const PropertyRef* ref) const
{
    // The restriction binds the Remote origin alone; for the other origin a property is writable
    // whatever its reference says.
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
    // Refused before the write function runs, because 0 stands for "no entity" and there would be
    // nothing to attach the value to.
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
    // The selection must succeed first; otherwise nothing is written. The property stays selected
    // afterwards.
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
        // A denied property ends the loop at once, and those before it in the selection have
        // already been written. A caller that wants all or nothing can ask
        // selectionIsRemoteWritable() beforehand.
        if (!mayWrite(ref))
            return false;
        const Property* property = ref->property();
        const auto it = object.constFind(property->name());
        // A missing key is logged but does not count as failure. With "name" and "note" selected
        // and only "name" in the object, "name" is written, the stored "note" stays, and the
        // result is true.
        if (it == object.constEnd()) {
            qDebug() << "[PROPERTY ERROR]" << "No value in object to write for" << property->name();
            continue;
        }
        // A failed write does not stop the others; the result only tells that at least one of them
        // failed.
        if (!property->write(m_session, m_entityId, it.value().toVariant())) {
            qDebug() << "[PROPERTY ERROR]" << "Error writing" << property->name();
            allWritten = false;
        }
    }
    return allWritten;
}

} // namespace AppServer
