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

#include <map>

namespace AppServer {

class Database;

// Process-wide answers to "which entity is this": guid <-> entity id, an entity's application
// type id and display id, and the translation of application entity types into the rows of
// "types_entity", which number the same names differently (matched by name, never by number).
//
// Entity records and database type ids are read on the first question and then answered from
// memory; nothing is evicted while the file they were read from is not cleared.
//
// Per database file: the remembered records and type ids are only valid for the file they
// were read from, so they are kept apart by the file of the given Database. Two connections
// to one file share the values, while two servers of one process on two files (or account and
// demo data) never mix entities and never drop each other's values. A file replaced under the
// same path is not noticed that way: whoever opens a database calls clearDatabaseState(file).
// Records read inside a transaction are forgotten when any scope of that connection rolls
// back: an entity created there is gone, and its id will be given to the next one.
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

    // Forgets every remembered record and database type id of every file (the declared types
    // stay).
    void clearDatabaseState();
    // The same for one database file only: to be called whenever that file is opened (or
    // replaced, or left), so nothing of a previous file at that path survives while other
    // files keep theirs.
    void clearDatabaseState(const QString& file);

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

    // What was read from one database file.
    struct FileState
    {
        QHash<qint32, qint32> dbTypeIds;
        QHash<QString, Record> recordsByGuid;
        QHash<qint32, Record> recordsByEntityId;
    };

    // The remembered values of db's file, made when missing; null when db has no file. Expects
    // Database::m_mutex held by the caller; the pointer stays valid until the file's state is
    // cleared (a map node: other files coming and going do not move it).
    FileState* stateOf(Database* db);

    // Hold the mutex themselves; an empty record for a miss.
    CachedProperties recordFromGuid(const QString& guid, Database* db);
    CachedProperties recordFromEntityId(qint32 entityId, Database* db);
    // Reads the records whose key (guid or entity id) is in keys (a JSON array text), keyed by
    // the statement's key column, and remembers them in state (db's). Expects the mutex held.
    void readRecords(const QString& sql, const QString& keys, Database* db, FileState* state);
    Record remember(CachedProperties record, Database* db, FileState* state);

    QList<EntityType*> m_entityTypes;
    QHash<QString, EntityType*> m_typesByName;
    QHash<qint32, EntityType*> m_typesById;

    // By database file. Guarded by Database::m_mutex.
    std::map<QString, FileState> m_states;
};

} // namespace AppServer
