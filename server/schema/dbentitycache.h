#pragma once

#include "entitytype.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

namespace AppServer {

class Database;

// Process-wide answers to "which entity is this": guid <-> entity id, an entity's application
// type id and display id, and the translation of application entity types into the rows of
// "types_entity", which number the same names differently (matched by name, never by number).
//
// Entity records and database type ids are read on the first question and then answered from
// memory; nothing is evicted while the cache keeps following the same database file.
//
// Following the database: the remembered records and type ids are only valid for the file
// they were read from. Every database lookup first compares the file of the given Database
// with the file of the remembered values and drops them when it differs, so two connections
// to one file share the values while a switch between account and demo data never mixes
// entities of two files. A file replaced under the same path is not noticed that way: whoever
// opens a database calls clearDatabaseState(). Records read inside a transaction are forgotten
// when any scope of that connection rolls back: an entity created there is gone, and its id
// will be given to the next one.
//
// Threads: the declared types are set on one thread before any reader starts and afterwards
// read without locks. Every operation taking a Database holds Database::m_mutex for its whole
// duration, which also guards the remembered records and type ids; it may be called while the
// thread already holds the mutex (inside a transaction or with a live query). A null Database
// or one without a connection answers 0 / a null text and leaves the remembered values alone.
class DbEntityCache : public QObject
{
    Q_OBJECT

public:
    // One entity as the database described it when first asked. An empty record (null guid,
    // all numbers 0) stands for an entity that was not found.
    struct CachedProperties
    {
        QString guid;
        // Application type id whose name equals the entity's "types_entity" name; 0 when no
        // declared type has that name.
        qint32 entityTypeId = 0;
        qint32 entityId = 0;
        // 0 when the entity has no display id.
        qint32 displayId = 0;
    };

    // Created on first use without a parent; lives until program exit.
    static DbEntityCache* instance();

    // Deletes the previous types, then takes ownership of the newly allocated types. When two
    // types share a name or an id, lookups find the later one. The remembered records and
    // database type ids are dropped as well, since they carry application type ids of the
    // previous declaration.
    void setEntityTypes(QList<EntityType*> types);
    // In the order set; owned by the cache until the next setEntityTypes.
    const QList<EntityType*>& entityTypes() const { return m_entityTypes; }

    // Forgets every remembered record and database type id (the declared types stay). To be
    // called whenever a database is opened, so nothing of a previous file survives.
    void clearDatabaseState();

    // An empty guid or one no entity has gives 0; soft-deleted entities resolve like live ones.
    qint32 entityIdFromGuid(const QString& guid, Database* db);
    qint32 entityTypeIdFromGuid(const QString& guid, Database* db);
    qint32 displayIdFromGuid(const QString& guid, Database* db);
    // Ids below 1 or unknown ids give a null text / 0.
    QString guidFromEntityId(qint32 entityId, Database* db);
    qint32 entityTypeIdFromEntityId(qint32 entityId, Database* db);
    qint32 displayIdFromEntityId(qint32 entityId, Database* db);
    // Each guid once, mapped to its application type id (0 when unknown). The records of the
    // guids not remembered yet are read with one statement.
    QMap<QString, qint32> entityTypeIdFromGuid(const QStringList& guids, Database* db);
    // The records of many entities, each as the single lookups above see it (an empty record
    // for an empty or unknown guid, an id below 1 or an unknown id); those not remembered yet
    // are read with one statement for the whole list.
    QHash<QString, CachedProperties> recordsFromGuids(const QStringList& guids, Database* db);
    QHash<qint32, CachedProperties> recordsFromEntityIds(const QVector<qint32>& entityIds, Database* db);

    // The "types_entity" id of the row named like the declared type; 0 for an undeclared type
    // id (without a query) or when the database has no such row (asked again next time).
    qint32 dbIdFromEntityType(qint32 entityTypeId, Database* db);
    // dbIdFromEntityType of the declared type of that (case-sensitive) name; 0 when undeclared.
    qint32 dbIdFromEntityTypeName(const QString& name, Database* db);

    // Declared types only; no database, no lock. Names compare exactly (case-sensitive).
    // Unknown keys give 0, a null text, null or false.
    qint32 entityTypeIdFromName(const QString& name) const;
    QString entityNameFromId(qint32 entityTypeId) const;
    EntityType* entityTypeFromName(const QString& name) const;
    EntityType* entityTypeFromId(qint32 entityTypeId) const;
    bool typeHasDisplayId(qint32 entityTypeId) const;

private:
    using Record = QSharedPointer<const CachedProperties>;

    DbEntityCache();
    ~DbEntityCache() override;
    Q_DISABLE_COPY(DbEntityCache)

    // Both expect Database::m_mutex held by the caller.
    bool followDatabase(Database* db);
    void dropDatabaseState();

    // Hold the mutex themselves; an empty record for a miss.
    CachedProperties recordFromGuid(const QString& guid, Database* db);
    CachedProperties recordFromEntityId(qint32 entityId, Database* db);
    // Reads the records whose key (guid or entity id) is in keys (a JSON array text), keyed by
    // the statement's key column, and remembers them. Expects the mutex held.
    void readRecords(const QString& sql, const QString& keys, Database* db);
    Record remember(CachedProperties record, Database* db);

    QList<EntityType*> m_entityTypes;
    QHash<QString, EntityType*> m_typesByName;
    QHash<qint32, EntityType*> m_typesById;

    // Guarded by Database::m_mutex.
    QString m_databaseFile;
    QHash<qint32, qint32> m_dbTypeIds;
    QHash<QString, Record> m_recordsByGuid;
    QHash<qint32, Record> m_recordsByEntityId;
};

} // namespace AppServer
