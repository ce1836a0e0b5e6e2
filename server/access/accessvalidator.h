#pragma once

#include "schema/dbentitycache.h"

#include <QHash>
#include <QList>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace AppServer {

class AccessType;
class Database;
class EntityType;
class ProtocolEvent;
class Session;

// Process-wide answers to "may this user do that": global rights by access type, the write
// right an entity's type demands, whether a user created an object, and which tasks, projects,
// boards and board columns a user restricted by context rights reaches.
//
// Rights live on groups (field_access_rights_data, read through the access rights store): a
// user holds the union of the rights of the groups it is a member of, its own ones sitting in
// its implicit group. The administrator (entity 1) holds every global right of the base set in
// addition and is exempt from context filtering. Right names are compared exactly.
//
// Rights cache: the first check of a user reads all its global and context rights into one
// entry, which later checks answer from. Entries are kept by database file and user: one user
// guid may hold other rights in another account of the process (a copy of an account, account
// and demo data), and two servers on two files never answer from or drop each other's
// entries. The cache follows the database: stores that change rights or memberships call
// rightsChanged(), which drops every entry of that file once the change is committed; an entry
// read before a drop is not stored after it, and rights read on a connection whose own change
// is not committed yet are used but not stored. A failed read refuses the check and stores
// nothing.
//
// Threads: any session thread may call in. m_mutex guards the type tables, the cache and the
// administrator's guid and is held only for hash lookups: no statement runs under it, so it
// may be taken inside a database transaction (never the database lock while holding it).
class AccessValidator
{
public:
    // One user's rights, as read at its first check.
    struct CacheEntry
    {
        // Names of the global rights.
        QSet<QString> globalRights;
        // Right name to the guids of the contexts on which the user holds it.
        QHash<QString, QSet<QString>> contextsByRight;
    };

    // Created on first use; lives until program exit.
    static AccessValidator* instance();

    // Deletes the access types held before and takes ownership of accessTypes. Records for
    // each entity type the access type whose id equals its writeAccessType (none when no access
    // type has that id); entityTypes are only read. Empty lists clear the tables.
    void setAccessTypes(QList<AccessType*> accessTypes, const QList<EntityType*>& entityTypes);

    // Whether user holds the global right of that access type. Type 0 needs no right and
    // passes for anyone without touching the cache; an id no access type has is refused.
    bool validateAccess(const QString& user, int accessType, Database* db);
    // The same for the requester of event (the user of its granted token), on its session's
    // connection.
    bool validateAccess(ProtocolEvent* event, int accessType);
    // The same with the write right of guid's entity type. Types without a write right pass;
    // a guid that names no entity is refused.
    bool validateAccess(ProtocolEvent* event, const QString& guid);
    // Whether the requester of event created the entity guid; rights play no part, so the
    // administrator is refused for objects of others too. A denial is logged.
    bool verifyCreator(ProtocolEvent* event, const QString& guid);

    // The write access type id of guid's entity type / of an application entity type; 0 when
    // none is needed or the type is unknown.
    int writeAccessFromGuid(const QString& guid, Database* db);
    int writeAccessFromType(int entityType) const;
    // Access type id of a name (0 when unknown) and name of an id (empty when unknown).
    int accessType(const QString& name) const;
    QString accessString(int accessType) const;

    // Whether user is cached for db's file and holds read_context or write_context on some
    // context there.
    bool hasCachedContextAccess(const QString& user, Database* db) const;
    // The contexts on which the user cached for db's file holds that right; empty for an
    // uncached user.
    QSet<QString> cachedContextAccess(const QString& user, int accessType, Database* db) const;

    // The guids, in their order and with repeats, that the session's user may reach under the
    // context right accessType (7 read_context, 8 write_context). Dropped for everyone: guids
    // that name no entity or a deleted one, and private objects (field_private_data 1) that
    // the user did not create. The administrator keeps the rest. Others get nothing without
    // "login" or when their rights cannot be read; a user without any context right keeps the
    // rest; a user with one keeps the tasks, projects, boards and board columns that are, or
    // lie below (along the first parent at each level), a context on which it holds the right,
    // plus the parentless tasks and projects it created, and everything of other types. A file
    // is judged by its stored owner, the first entity up its attachments that is not a file (a
    // preview's owner is its image's): it is kept when its owner would be, and dropped when it
    // hangs nowhere or its owner is deleted or another user's private object.
    QStringList contextAccessFilter(Session* session, const QStringList& guids, int accessType);
    // The same for user on db.
    QStringList contextAccessFilter(Database* db, const QString& user, const QStringList& guids, int accessType);
    // contextAccessFilter(session, guids, accessType) for the answer of a list statement that
    // already left out what no user may see: guids are live entities of entityTypeId (not
    // files) that are no other user's private objects. Only the context rules are applied, so
    // the entities are not looked up again.
    QStringList contextAccessFilterOfVisible(Session* session, const QStringList& guids, qint32 entityTypeId,
                                             int accessType);
    // Whether the session's user reaches guid under the context right accessType (the filter
    // for one guid).
    bool hasContextAccess(Session* session, const QString& guid, int accessType);
    // Whether the requester of event may change guid: the write right of its entity type
    // (validateAccess) and write_context on it.
    bool mayWriteObject(ProtocolEvent* event, const QString& guid);

    // The administrator's guid (entity 1) of db's file; read once per file and kept. Empty,
    // and not kept, while it cannot be read.
    QString adminGuid(Database* db);

    // Forgets the rights of all users of every file.
    void clearCache();
    // Forgets everything read from any database file (rights and the administrator's guid).
    void clearDatabaseState();
    // The same for one database file only; whoever opens a database, perhaps a new file under
    // the same path, calls it for that file.
    void clearDatabaseState(const QString& file);
    // Rights or memberships changed on db: the entries of its file are dropped once that is
    // committed (at once outside a transaction, never when it rolls back).
    void rightsChanged(Database* db);

    // The user guid a request acts for: that of the event's token (null without one).
    static QString requestUserGuid(ProtocolEvent* event);

private:
    AccessValidator();
    ~AccessValidator();
    Q_DISABLE_COPY(AccessValidator)

    // Drops the rights entries of one file. Expects m_mutex held.
    void dropEntries(const QString& file);
    // The cached entry of user on db's file, or one read now and stored unless the cache was
    // dropped meanwhile. On a connection with an uncommitted rights change, always one read now and
    // never stored. False when the read failed.
    bool entryFor(const QString& user, Database* db, CacheEntry* entry);
    static bool readEntry(const QString& user, Database* db, CacheEntry* entry);
    // False when user may not log in or its rights cannot be read; *admin tells the
    // administrator, whose entry stays empty.
    bool loginEntry(const QString& user, Database* db, CacheEntry* entry, bool* admin);
    bool holdsAnyContextRight(const CacheEntry& entry) const;
    // Of the guids of records (the entity cache's records of them), those naming a live entity
    // that is not another user's private object.
    static QSet<QString> visibleEntities(Database* db, const QString& user,
                                         const QHash<QString, DbEntityCache::CachedProperties>& records);

    mutable QRecursiveMutex m_mutex;
    // Database file to user guid to entry.
    QHash<QString, QHash<QString, CacheEntry>> m_cache;
    // Counts cache drops (of any file), so an entry read before a drop is recognised after it.
    quint64 m_cacheGeneration = 0;
    // Database file to the administrator's guid there.
    QHash<QString, QString> m_adminGuids;
    QList<AccessType*> m_accessTypes;
    QHash<int, AccessType*> m_accessTypeById;
    QHash<QString, int> m_accessIdByName;
    QHash<int, AccessType*> m_writeAccessByEntityType;
};

} // namespace AppServer
