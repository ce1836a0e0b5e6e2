#pragma once

#include "db/querycache.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include <functional>

namespace AppServer {

class Database;
class Session;

namespace Utility {

// The generic rows every entity has: its entity_data row with an optional display id, the
// public and per-writer modification times, and lookups of entities by name.
//
// One helper serves one request on one thread. All its statements run from its own QueryCache,
// so from the first statement until the helper is destroyed it holds Database::m_mutex and
// every other thread's database work waits; destroy it before the Database it works on.
//
// Entity guids are braced UUID texts; type ids are the application's entity type ids, which
// DbEntityCache translates into the database's own numbering by name. Nothing is ever written
// for an entity the database does not know (entity id 0). Failures of statements are logged by
// the database layer and reported as an empty guid, false, a null text or 0. Not copyable.
class SqlUtil
{
public:
    // The current time; every date this helper writes is taken from it as UTC. Replaceable so
    // that tests see fixed times.
    using Clock = std::function<QDateTime()>;

    // db is not owned and must outlive the helper; the helper works for no session.
    explicit SqlUtil(Database* db);
    // Works on the session's database on behalf of session; session is not owned and must
    // outlive the helper.
    explicit SqlUtil(Session* session);
    ~SqlUtil();

    Database* database() const { return m_database; }
    Session* session() const { return m_session; }
    void setClock(Clock clock);

    // The entity id of guid; 0 for an empty or unknown guid (soft-deleted entities resolve).
    qint32 resolveGuidToDbId(const QString& guid) const;

    // Creates an entity of the application type entityTypeId and returns its new guid.
    //
    // The creator is creatorGuid when given, else the signed-in user of session (may be null),
    // else the administrator (entity 1). Nothing is created and an empty text returned when the creator
    // is unknown, the type is not declared or has no row in "types_entity", or the insert
    // fails. On success creationDate (UTC "yyyy-MM-dd hh:mm:ss") and creatorId receive their
    // values when not null, and a type with display ids gets the next display id.
    QString createEntity(Session* session, qint32 entityTypeId, QString* creationDate = nullptr,
                         qint32* creatorId = nullptr, const QString& creatorGuid = QString());
    // createEntity() under the guid a client gave a record it made and shows before the server
    // answers, so that a second save of that record, before the client learnt of the first,
    // finds it instead of making another. Nothing is created and an empty text returned when
    // guid is no UUID in the form QUuid writes ("{…}", lower case) or names an entity already.
    QString createEntityWithGuid(Session* session, qint32 entityTypeId, const QString& guid);

    // Whether guid names an entity that is not soft-deleted and, when entityTypeId is not 0,
    // is of that application type. False for an empty guid or when the lookup fails.
    bool isLiveEntity(const QString& guid, qint32 entityTypeId = 0);

    // Soft delete: sets the entity's deleted flag and reports it (RelationChanges). False when
    // the guid is unknown or the statement fails. The entity stays resolvable through the
    // entity cache.
    bool markAsDeleted(const QString& guid);

    // Records that writerGuid modified the entity now: the entity's public modification row
    // (unless privateOnly) and the writer's own row; for a task on a session-bound helper also
    // the writer's row of the task's parent project. All touches of one helper carry the time
    // of its first touch. An empty writer guid stands for the administrator; an unknown entity
    // guid or a non-empty writer guid that no entity has writes nothing.
    void touchEntity(const QString& guid, const QString& writerGuid, bool privateOnly);
    // The same for entities that no link leads to yet (made by the caller's own import, say):
    // a task has no parent project then, which spares the touch the search for one.
    void touchCreatedEntity(const QString& guid, const QString& writerGuid);

    // The first entity of the type that is not soft-deleted and whose name is exactly name
    // (case-sensitive); a null text / 0 when there is none.
    QString guidFromName(const QString& name, qint32 entityTypeId);
    qint32 entityIdFromName(const QString& name, qint32 entityTypeId);
    // Every such entity, oldest first; empty when there is none or the statement failed.
    QStringList guidsFromName(const QString& name, qint32 entityTypeId);

    // The shared modification time; empty until the first touch that writes.
    QString modificationTime() const { return m_modificationTime; }

private:
    Q_DISABLE_COPY(SqlUtil)

    // touchEntity(), touching a task's parent project only when parentProject is set.
    void touch(const QString& guid, const QString& writerGuid, bool privateOnly, bool parentProject);

    QString defaultCreatorGuid(Session* session) const;
    // The row of a new entity under guid, with what createEntity() promises.
    QString insertEntity(Session* session, qint32 entityTypeId, const QString& guid, QString* creationDate,
                         qint32* creatorId, const QString& creatorGuid);
    QString newGuid() const;
    QString now() const;
    QVariant firstByName(const QString& column, const QString& name, qint32 entityTypeId);
    // The column of the live entities of the type named name, oldest first; limit -1: all.
    QVariantList byName(const QString& column, const QString& name, qint32 entityTypeId, int limit);
    void writeModificationRow(const QString& table, qint32 entityId, qint32 writerId);
    void touchParentProject(qint32 taskId, qint32 writerId);

    Database* m_database = nullptr;
    Session* m_session = nullptr;
    QueryCache m_cache;
    QString m_modificationTime;
    Clock m_clock;
};

} // namespace Utility
} // namespace AppServer
