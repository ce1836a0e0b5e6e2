/*
 * Resolves entities between guid, entity id, type and display number from hash tables kept per
 * database file, and runs SQL only for what is not there yet. A single lookup reads one row; a
 * list lookup collects its misses into a JSON array and reads them together through readRecords.
 * Both paths store what they find with remember, so a record read by guid also answers by entity
 * id. Records carry application type ids translated at reading time, so setEntityTypes has to run
 * before the first lookup and drops what was remembered.
 */
#include "dbentitycache.h"

#include "db/database.h"
#include "db/orvosqlquery.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QSet>
#include <QSqlDatabase>
#include <QVariant>

namespace AppServer {

namespace {
// Both statements ignore the deleted flag on purpose: a soft-deleted entity keeps its guid, id
// and type, and its links and history still have to resolve.
const QString RecordByGuidSql = QStringLiteral(
    "SELECT types_entity.entity_type,       entity_data.entity_id,       "
    "field_displayid_data.display_id  FROM types_entity       JOIN       entity_data ON "
    "entity_data.guid = ?       NATURAL LEFT JOIN       field_displayid_data WHERE "
    "entity_data.entity_type = types_entity.id");

// Column 1 is the guid here but the entity id in the statement above, so the two readers are not
// interchangeable. NATURAL joins on every column name the two sides share; a new column in
// field_displayid_data named like one on the left would silently narrow the match.
const QString RecordByEntityIdSql = QStringLiteral(
    "SELECT types_entity.entity_type,       entity_data.guid,       "
    "field_displayid_data.display_id  FROM types_entity       JOIN       entity_data ON "
    "entity_data.entity_id = ?       NATURAL LEFT JOIN       field_displayid_data WHERE "
    "entity_data.entity_type = types_entity.id");

// The same records for a list of keys given as one JSON array; the display number of an
// entity that has several is the first that the index gives, as for the single statements.
// The CROSS JOIN keeps the list as the outer loop: an account made from the template carries
// the statistics of its nearly empty tables until it is analysed again, and with them SQLite
// would rather scan all of entity_data and parse the whole list once for every row.
const QString RecordsSelect = QStringLiteral(
    "SELECT types_entity.entity_type, entity_data.entity_id, field_displayid_data.display_id,"
    " entity_data.guid FROM json_each(?) AS asked CROSS JOIN entity_data ON entity_data.%1 = asked.value"
    " JOIN types_entity ON types_entity.id = entity_data.entity_type"
    " LEFT JOIN field_displayid_data ON field_displayid_data.entity_id = entity_data.entity_id");
// Both texts keep one column order, which readRecords relies on: type name, entity id, display
// number, guid. Only the column compared with the JSON values differs.
const QString RecordsByGuidSql = RecordsSelect.arg(QStringLiteral("guid"));
const QString RecordsByEntityIdSql = RecordsSelect.arg(QStringLiteral("entity_id"));

const QString DbTypeIdSql =
    QStringLiteral("SELECT id  FROM types_entity WHERE types_entity.entity_type = :typeName");

} // namespace

DbEntityCache::DbEntityCache() = default;

DbEntityCache::~DbEntityCache()
{
    qDeleteAll(m_entityTypes);
}

DbEntityCache* DbEntityCache::instance()
{
    static DbEntityCache cache;
    return &cache;
}

void DbEntityCache::setEntityTypes(QList<EntityType*> types)
{
    // The two lookup tables hold plain pointers into m_entityTypes, so they are emptied before the
    // types are deleted.
    m_typesByName.clear();
    m_typesById.clear();
    qDeleteAll(m_entityTypes);
    m_entityTypes = std::move(types);
    // Inserting replaces an earlier entry with the same key. A type hidden that way still sits in
    // m_entityTypes and is deleted with the others.
    for (EntityType* type : qAsConst(m_entityTypes)) {
        m_typesByName.insert(type->name, type);
        m_typesById.insert(type->id, type);
    }
    clearDatabaseState();
}

void DbEntityCache::clearDatabaseState()
{
    DatabaseLocker locker;
    m_states.clear();
}

void DbEntityCache::clearDatabaseState(const QString& file)
{
    DatabaseLocker locker;
    m_states.erase(file);
}

DbEntityCache::FileState* DbEntityCache::stateOf(Database* db)
{
    const QString file = databaseFileOf(db);
    if (file.isEmpty())
        return nullptr;
    return &m_states[file];
}

// Stores one record under both of its keys and returns the shared copy. The rollback handler is
// registered before the record goes into the tables, and it captures the file name rather than the
// state pointer, which may be gone by the time it runs.
DbEntityCache::Record DbEntityCache::remember(CachedProperties record, Database* db, FileState* state)
{
    // Only the records of this connection's file can have come from the rows rolled back; the
    // state is looked up again since it may have been cleared meanwhile.
    const QString file = databaseFileOf(db);
    db->runAfterRollback(QStringLiteral("DbEntityCache"), [this, file] {
        DatabaseLocker locker;
        const auto found = m_states.find(file);
        if (found == m_states.end())
            return;
        // Both tables point at the same records, so they are emptied together. The database type
        // ids in dbTypeIds stay.
        found->second.recordsByGuid.clear();
        found->second.recordsByEntityId.clear();
    });
    const Record shared(new CachedProperties(std::move(record)));
    state->recordsByGuid.insert(shared->guid, shared);
    state->recordsByEntityId.insert(shared->entityId, shared);
    return shared;
}

DbEntityCache::CachedProperties DbEntityCache::recordFromGuid(const QString& guid, Database* db)
{
    if (guid.isEmpty())
        return {};
    DatabaseLocker locker;
    FileState* state = stateOf(db);
    if (!state)
        return {};
    // value() gives a null pointer for an unknown key, so a miss falls through to the query.
    if (const Record known = state->recordsByGuid.value(guid))
        return *known;

    OrvoSqlQuery query(db);
    query.prepareReused(RecordByGuidSql);
    query.addBindValue(guid);
    // A miss is not remembered, so an entity created later under this guid is found by the next
    // call.
    if (!query.exec() || !query.next())
        return {};

    CachedProperties record;
    record.guid = guid;
    // A type name that is not declared gives 0, and the record is remembered all the same. An
    // entity without a display number has a NULL in column 2, which toInt turns into 0.
    record.entityTypeId = entityTypeIdFromName(query.value(0).toString());
    record.entityId = query.value(1).toInt();
    record.displayId = query.value(2).toInt();
    return *remember(std::move(record), db, state);
}

DbEntityCache::CachedProperties DbEntityCache::recordFromEntityId(qint32 entityId, Database* db)
{
    if (entityId < 1)
        return {};
    DatabaseLocker locker;
    FileState* state = stateOf(db);
    if (!state)
        return {};
    if (const Record known = state->recordsByEntityId.value(entityId))
        return *known;

    OrvoSqlQuery query(db);
    query.prepareReused(RecordByEntityIdSql);
    query.addBindValue(entityId);
    if (!query.exec() || !query.next())
        return {};

    CachedProperties record;
    // The guid comes from the row because remember also files the record under it; a later lookup
    // by guid then needs no query.
    record.guid = query.value(1).toString();
    record.entityTypeId = entityTypeIdFromName(query.value(0).toString());
    record.entityId = entityId;
    record.displayId = query.value(2).toInt();
    return *remember(std::move(record), db, state);
}

// This and the five lookups below pick one field of the record. An entity that is not found yields
// an empty record, so the answer is 0 or a null text without a separate check.
qint32 DbEntityCache::entityIdFromGuid(const QString& guid, Database* db)
{
    return recordFromGuid(guid, db).entityId;
}

qint32 DbEntityCache::entityTypeIdFromGuid(const QString& guid, Database* db)
{
    return recordFromGuid(guid, db).entityTypeId;
}

qint32 DbEntityCache::displayIdFromGuid(const QString& guid, Database* db)
{
    return recordFromGuid(guid, db).displayId;
}

QString DbEntityCache::guidFromEntityId(qint32 entityId, Database* db)
{
    return recordFromEntityId(entityId, db).guid;
}

qint32 DbEntityCache::entityTypeIdFromEntityId(qint32 entityId, Database* db)
{
    return recordFromEntityId(entityId, db).entityTypeId;
}

qint32 DbEntityCache::displayIdFromEntityId(qint32 entityId, Database* db)
{
    return recordFromEntityId(entityId, db).displayId;
}

QMap<QString, qint32> DbEntityCache::entityTypeIdFromGuid(const QStringList& guids, Database* db)
{
    // One hold of the lock and one statement for the records not remembered yet, so the answers
    // come from one state of the database.
    const QHash<QString, CachedProperties> records = recordsFromGuids(guids, db);
    // A guid listed twice gives one entry. Without a usable database the records are empty, yet
    // each guid asked for still appears here with type 0, whereas recordsFromGuids itself returns
    // an empty hash in that case.
    QMap<QString, qint32> types;
    for (const QString& guid : guids)
        types.insert(guid, records.value(guid).entityTypeId);
    return types;
}

QHash<QString, DbEntityCache::CachedProperties> DbEntityCache::recordsFromGuids(const QStringList& guids,
                                                                                 Database* db)
{
    QHash<QString, CachedProperties> records;
    DatabaseLocker locker;
    FileState* state = stateOf(db);
    if (!state)
        return records;
    // Only the misses go into the statement. With A remembered and the list A, B and an empty
    // text, the array holds just B; the result still has three entries, the empty text mapped to
    // an empty record.
    QJsonArray missing;
    for (const QString& guid : guids) {
        if (!guid.isEmpty() && !state->recordsByGuid.contains(guid))
            missing.append(guid);
    }
    if (!missing.isEmpty())
        readRecords(RecordsByGuidSql, QString::fromUtf8(QJsonDocument(missing).toJson(QJsonDocument::Compact)), db,
                    state);
    records.reserve(guids.size());
    // The answers are taken from the remembered records after the read. If the statement failed or
    // a guid has no row, that guid gets an empty record while the ones already known are still
    // answered.
    for (const QString& guid : guids) {
        const Record known = state->recordsByGuid.value(guid);
        records.insert(guid, known ? *known : CachedProperties());
    }
    return records;
}

QHash<qint32, DbEntityCache::CachedProperties> DbEntityCache::recordsFromEntityIds(const QVector<qint32>& entityIds,
                                                                                    Database* db)
{
    QHash<qint32, CachedProperties> records;
    DatabaseLocker locker;
    FileState* state = stateOf(db);
    if (!state)
        return records;
    QJsonArray missing;
    // Ids are not made unique here: for 7, 0, 7, 9 with 9 remembered the array is [7,7].
    // readRecords skips the repeated row, and the result has the keys 7, 0 and 9, with 0 mapped to
    // an empty record.
    for (qint32 entityId : entityIds) {
        if (entityId > 0 && !state->recordsByEntityId.contains(entityId))
            missing.append(entityId);
    }
    if (!missing.isEmpty())
        readRecords(RecordsByEntityIdSql, QString::fromUtf8(QJsonDocument(missing).toJson(QJsonDocument::Compact)),
                    db, state);
    records.reserve(entityIds.size());
    for (qint32 entityId : entityIds) {
        const Record known = state->recordsByEntityId.value(entityId);
        records.insert(entityId, known ? *known : CachedProperties());
    }
    return records;
}

void DbEntityCache::readRecords(const QString& sql, const QString& keys, Database* db, FileState* state)
{
    OrvoSqlQuery query(db);
    query.prepare(sql);
    query.addBindValue(keys);
    // A failed statement leaves the state as it was, and the callers then report the missing keys
    // as empty records.
    if (!query.exec())
        return;
    // Rows repeat when a key was listed twice or an entity has several display numbers. With rows
    // for 12 and then 15 of one entity, 12 is kept.
    QSet<qint32> seen;
    while (query.next()) {
        const qint32 entityId = query.value(1).toInt();
        // Only the first row of an entity, like the single statements' first row.
        if (seen.contains(entityId))
            continue;
        seen.insert(entityId);
        CachedProperties record;
        record.guid = query.value(3).toString();
        record.entityTypeId = entityTypeIdFromName(query.value(0).toString());
        record.entityId = entityId;
        record.displayId = query.value(2).toInt();
        remember(std::move(record), db, state);
    }
}

// Translates by name: a declared type with id 3 whose name stands in row 8 of types_entity gives
// 8. The result is stored per file, since another database may number the same name differently.
qint32 DbEntityCache::dbIdFromEntityType(qint32 entityTypeId, Database* db)
{
    DatabaseLocker locker;
    FileState* state = stateOf(db);
    if (!state)
        return 0;
    // The iterator tells an entry that is present from one that is missing, which value() with its
    // default of 0 would not.
    const auto known = state->dbTypeIds.constFind(entityTypeId);
    if (known != state->dbTypeIds.constEnd())
        return known.value();

    const EntityType* type = entityTypeFromId(entityTypeId);
    if (!type)
        return 0;

    OrvoSqlQuery query(db);
    query.prepare(DbTypeIdSql);
    query.bindValue(QStringLiteral(":typeName"), type->name);
    if (!query.exec() || !query.next())
        return 0;

    const qint32 dbId = query.value(0).toInt();
    // Reached only when a row was found, so a missing type row is looked for again on the next
    // call.
    state->dbTypeIds.insert(entityTypeId, dbId);
    return dbId;
}

// The name is resolved without the lock; dbIdFromEntityType takes it for the part that touches the
// database and the remembered ids.
qint32 DbEntityCache::dbIdFromEntityTypeName(const QString& name, Database* db)
{
    const EntityType* type = entityTypeFromName(name);
    return type ? dbIdFromEntityType(type->id, db) : 0;
}

qint32 DbEntityCache::entityTypeIdFromName(const QString& name) const
{
    const EntityType* type = entityTypeFromName(name);
    return type ? type->id : 0;
}

QString DbEntityCache::entityNameFromId(qint32 entityTypeId) const
{
    const EntityType* type = entityTypeFromId(entityTypeId);
    return type ? type->name : QString();
}

EntityType* DbEntityCache::entityTypeFromName(const QString& name) const
{
    return m_typesByName.value(name, nullptr);
}

EntityType* DbEntityCache::entityTypeFromId(qint32 entityTypeId) const
{
    return m_typesById.value(entityTypeId, nullptr);
}

bool DbEntityCache::typeHasDisplayId(qint32 entityTypeId) const
{
    const EntityType* type = entityTypeFromId(entityTypeId);
    return type && type->hasDisplayId;
}

} // namespace AppServer
