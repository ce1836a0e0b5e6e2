#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace AppServer {

class AccessType;
class Database;
class EntityType;
class ProtocolEvent;
class Session;

// Process-wide answers to "may this user do that to this entity".
//
// Rights are stored in field_access_rights_data: a holder (a user, or a group whose "group"
// link names the user as member) holds a right by name, either globally (no context) or on one
// context entity, which then covers that entity and everything below it along "child" links.
// Right names are matched by name: the database numbers its right options on its own.
//
// Deny by default: a guid the entity cache does not know, a requester without a user guid or
// one that names no entity, and an access type id that no declared access type has pass no
// check. The administrator (entity 1) passes every check on every known guid.
//
// This is the core of access control; the rights functions of the access-rights and group
// modules (granting, listing, implicit user groups) build on it later.
//
// Threads: the declared access types are set before sessions start and guarded by the
// validator's lock, as is the remembered administrator guid. The lock is never held while a
// statement runs, so it can be taken inside a database transaction and the other way round.
class AccessValidator : public QObject
{
    Q_OBJECT

public:
    // Created on first use without a parent; lives until program exit.
    static AccessValidator* instance();

    // Deletes the access types held before and takes ownership of accessTypes. Records for
    // each entity type the access type whose id equals the type's writeAccessType (none when
    // no access type has that id); entityTypes are only read. Empty lists clear the tables.
    void setAccessTypes(QList<AccessType*> accessTypes, const QList<EntityType*>& entityTypes);
    // The access type recorded for the application entity type; 0 when none is.
    qint32 writeAccessFromType(qint32 entityTypeId) const;
    // The name of the access type with that id; a null text for an unknown id.
    QString accessTypeName(qint32 accessTypeId) const;

    // Whether the requester of event may write the entity of guid: true when the entity's type
    // needs no write right, or the requester is the administrator or holds that right
    // globally, in person or through a group. Unknown guids and anonymous requesters are
    // refused. The requester is the user guid of the event's (granted) token.
    bool validateAccess(ProtocolEvent* event, const QString& guid);

    // The guids, in their order (repeats kept), on which the session's user holds the access
    // type (7 read_context, 8 write_context).
    QStringList contextAccessFilter(Session* session, const QStringList& guids, int accessType);
    // The same for an explicit user on db: the administrator keeps every known guid; another
    // user keeps the guids on which the right is held globally, on the entity itself or on one
    // of its ancestors along "child" links, in person or through a group.
    QStringList contextAccessFilter(Database* db, const QString& userGuid, const QStringList& guids,
                                    int accessType);

    // The administrator's guid (entity 1) of db's file. Read once per file and then kept; an
    // empty guid (an account not yet prepared) is not kept and never matches a requester.
    QString adminGuid(Database* db);
    // Forgets what was read from the database files (the administrator's guid); whoever opens a
    // database, perhaps a new file under the same path, calls it.
    void clearDatabaseState();

    // The user guid a request acts for: that of the event's token (null without one).
    static QString requestUserGuid(ProtocolEvent* event);

private:
    AccessValidator();
    ~AccessValidator() override;
    Q_DISABLE_COPY(AccessValidator)

    bool isAdmin(Database* db, const QString& userGuid);
    // Entity ids of the user's (not deleted) groups plus the user's own id.
    QList<qint32> holderIds(Database* db, qint32 userId) const;
    bool holdsGlobally(Database* db, const QList<qint32>& holders, const QString& rightName) const;
    bool holdsInContext(Database* db, const QList<qint32>& holders, const QString& rightName,
                        qint32 entityId) const;

    mutable QMutex m_mutex;
    QList<AccessType*> m_accessTypes;
    QHash<qint32, AccessType*> m_typesById;
    QHash<QString, qint32> m_idsByName;
    QHash<qint32, qint32> m_writeAccessByEntityType;
    QString m_adminFile;
    QString m_adminGuid;
};

} // namespace AppServer
