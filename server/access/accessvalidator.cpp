#include "accessvalidator.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "protocol/authtoken.h"
#include "protocol/protocolevent.h"
#include "schema/accesstype.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/entitytype.h"
#include "session/session.h"

#include <QMutexLocker>
#include <QSqlDatabase>
#include <QVariant>

namespace AppServer {

namespace {

void bindIds(OrvoSqlQuery& query, const QList<qint32>& ids)
{
    for (qint32 id : ids)
        query.addBindValue(id);
}

} // namespace

AccessValidator* AccessValidator::instance()
{
    static AccessValidator* validator = new AccessValidator;
    return validator;
}

AccessValidator::AccessValidator() = default;

AccessValidator::~AccessValidator()
{
    qDeleteAll(m_accessTypes);
}

void AccessValidator::setAccessTypes(QList<AccessType*> accessTypes, const QList<EntityType*>& entityTypes)
{
    QHash<qint32, AccessType*> byId;
    QHash<QString, qint32> idsByName;
    for (AccessType* type : accessTypes) {
        byId.insert(type->id, type);
        idsByName.insert(type->name, type->id);
    }
    QHash<qint32, qint32> writeAccess;
    for (const EntityType* type : entityTypes) {
        if (byId.contains(type->writeAccessType))
            writeAccess.insert(type->id, type->writeAccessType);
    }

    QList<AccessType*> previous;
    {
        QMutexLocker locker(&m_mutex);
        previous.swap(m_accessTypes);
        m_accessTypes = std::move(accessTypes);
        m_typesById = std::move(byId);
        m_idsByName = std::move(idsByName);
        m_writeAccessByEntityType = std::move(writeAccess);
    }
    qDeleteAll(previous);
}

qint32 AccessValidator::writeAccessFromType(qint32 entityTypeId) const
{
    QMutexLocker locker(&m_mutex);
    return m_writeAccessByEntityType.value(entityTypeId, 0);
}

QString AccessValidator::accessTypeName(qint32 accessTypeId) const
{
    QMutexLocker locker(&m_mutex);
    const AccessType* type = m_typesById.value(accessTypeId, nullptr);
    return type ? type->name : QString();
}

QString AccessValidator::requestUserGuid(ProtocolEvent* event)
{
    return event ? event->authToken()->userGuid() : QString();
}

bool AccessValidator::validateAccess(ProtocolEvent* event, const QString& guid)
{
    Session* session = event ? event->session() : nullptr;
    Database* db = session ? session->database() : nullptr;
    if (!db)
        return false;
    DbEntityCache* cache = DbEntityCache::instance();
    if (cache->entityIdFromGuid(guid, db) < 1)
        return false;
    const qint32 right = writeAccessFromType(cache->entityTypeIdFromGuid(guid, db));
    if (right == 0)
        return true;
    const QString userGuid = requestUserGuid(event);
    if (isAdmin(db, userGuid))
        return true;
    const QString rightName = accessTypeName(right);
    const qint32 userId = cache->entityIdFromGuid(userGuid, db);
    if (rightName.isEmpty() || userId < 1 || cache->entityTypeIdFromEntityId(userId, db) != EntityTypeIds::User)
        return false;
    return holdsGlobally(db, holderIds(db, userId), rightName);
}

QStringList AccessValidator::contextAccessFilter(Session* session, const QStringList& guids, int accessType)
{
    if (!session)
        return QStringList();
    return contextAccessFilter(session->database(), session->userGuid(), guids, accessType);
}

QStringList AccessValidator::contextAccessFilter(Database* db, const QString& userGuid,
                                                 const QStringList& guids, int accessType)
{
    QStringList allowed;
    if (!db || guids.isEmpty())
        return allowed;
    DbEntityCache* cache = DbEntityCache::instance();
    QList<qint32> entityIds;
    entityIds.reserve(guids.size());
    for (const QString& guid : guids)
        entityIds.append(cache->entityIdFromGuid(guid, db));

    bool all = isAdmin(db, userGuid);
    QList<qint32> holders;
    const QString rightName = accessTypeName(accessType);
    if (!all) {
        const qint32 userId = cache->entityIdFromGuid(userGuid, db);
        if (rightName.isEmpty() || userId < 1 || cache->entityTypeIdFromEntityId(userId, db) != EntityTypeIds::User)
            return allowed;
        holders = holderIds(db, userId);
        all = holdsGlobally(db, holders, rightName);
    }

    QHash<qint32, bool> decided;
    for (int i = 0; i < guids.size(); ++i) {
        const qint32 entityId = entityIds.at(i);
        if (entityId < 1)
            continue;
        if (!all) {
            auto it = decided.find(entityId);
            if (it == decided.end())
                it = decided.insert(entityId, holdsInContext(db, holders, rightName, entityId));
            if (!it.value())
                continue;
        }
        allowed.append(guids.at(i));
    }
    return allowed;
}

void AccessValidator::clearDatabaseState()
{
    QMutexLocker locker(&m_mutex);
    m_adminFile.clear();
    m_adminGuid.clear();
}

QString AccessValidator::adminGuid(Database* db)
{
    const QString file = databaseFileOf(db);
    if (file.isEmpty())
        return QString();
    {
        QMutexLocker locker(&m_mutex);
        if (!m_adminGuid.isEmpty() && m_adminFile == file)
            return m_adminGuid;
    }
    // Read without the validator's lock: the statement takes the database lock, which another
    // thread may hold while it waits for ours.
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT guid  FROM entity_data WHERE entity_id = ?"));
    query.addBindValue(AdministratorEntityId);
    const QString guid = db->stringQuery(query);
    if (!guid.isEmpty()) {
        QMutexLocker locker(&m_mutex);
        m_adminFile = file;
        m_adminGuid = guid;
    }
    return guid;
}

bool AccessValidator::isAdmin(Database* db, const QString& userGuid)
{
    if (userGuid.isEmpty())
        return false;
    return userGuid == adminGuid(db);
}

QList<qint32> AccessValidator::holderIds(Database* db, qint32 userId) const
{
    QList<qint32> ids{userId};
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT r.entity_id FROM field_relative_data r"
        " JOIN field_relative_options o ON o.id = r.field_option_id"
        " JOIN entity_data g ON g.entity_id = r.entity_id"
        " JOIN types_entity t ON t.id = g.entity_type"
        " WHERE o.field_value = 'group' AND t.entity_type = 'group' AND g.deleted = 0"
        " AND r.field_value_id = ?"));
    query.addBindValue(userId);
    if (!query.exec())
        return ids;
    while (query.next()) {
        const qint32 id = query.value(0).toInt();
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

bool AccessValidator::holdsGlobally(Database* db, const QList<qint32>& holders, const QString& rightName) const
{
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT 1 FROM field_access_rights_data a"
        " JOIN field_access_rights_options o ON o.id = a.field_value_id"
        " WHERE o.field_value = ? AND a.field_context_id IS NULL AND a.entity_id IN (%1) LIMIT 1")
        .arg(Database::makePlaceholderSequence(holders.size())));
    query.addBindValue(rightName);
    bindIds(query, holders);
    return query.exec() && query.next();
}

bool AccessValidator::holdsInContext(Database* db, const QList<qint32>& holders, const QString& rightName,
                                     qint32 entityId) const
{
    // The entity and all its ancestors along "child" links; UNION stops at entities already
    // seen, so cycles in stored links end the walk instead of looping.
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral(
        "WITH RECURSIVE context(id) AS ("
        " SELECT ?"
        " UNION SELECT r.entity_id FROM field_relative_data r"
        " JOIN field_relative_options ro ON ro.id = r.field_option_id"
        " JOIN context c ON r.field_value_id = c.id"
        " WHERE ro.field_value = 'child')"
        " SELECT 1 FROM field_access_rights_data a"
        " JOIN field_access_rights_options o ON o.id = a.field_value_id"
        " WHERE o.field_value = ? AND a.entity_id IN (%1)"
        " AND a.field_context_id IN (SELECT id FROM context) LIMIT 1")
        .arg(Database::makePlaceholderSequence(holders.size())));
    query.addBindValue(entityId);
    query.addBindValue(rightName);
    bindIds(query, holders);
    return query.exec() && query.next();
}

} // namespace AppServer
