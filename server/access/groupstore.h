#pragma once

#include "groupsemantics.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

class Database;
class Session;

// The group store: creates groups, changes their members, soft-deletes them and lists them
// as JSON with their members and rights. Every change of members drops the rights cache once
// it is committed (AccessValidator::rightsChanged).
//
// Made on the stack for one operation on one connection, on that connection's thread. Runs no
// transaction of its own except where said: writers run inside the caller's.
class GroupStore
{
public:
    enum EnumerateFlag {
        // Each group lists its members: "members", [{"guid", "entityType"}].
        IncludeMembers = 1,
        // Each group lists its rights: "access" and "contextAccess".
        IncludeRights = 2,
    };

    explicit GroupStore(Database* db);

    // Creates a group of the type, with name (when not empty), the members and a "group" link
    // to context (when not empty; the context is then listed among the members). session may
    // be null; it decides the creator (else the administrator). All of it or nothing (a
    // savepoint): the new guid, or an empty text when a step failed, the type has no option in
    // the database, or a member or the context names no entity. Members or a context that the
    // link store refuses (a cycle, say) are left out without failing.
    QString createGroup(Session* session, GroupSemantics::GroupType type, const QString& name,
                        const QStringList& members, const QString& context);
    // Add or remove "group" links from the group to the members. False for a guid that is not
    // a group and when a statement failed; targets the link store refuses are skipped.
    bool addGroupMembers(const QString& groupGuid, const QStringList& memberGuids);
    bool removeGroupMembers(const QString& groupGuid, const QStringList& memberGuids);
    // Marks a group without (live) members deleted; its other rows stay. False for a guid that
    // is not a group, a group with members, or a failed statement.
    bool deleteGroup(const QString& groupGuid);
    // Whether guid names an entity of type group.
    bool verifyGuidEntityType(const QString& guid);

    // The live groups of the given types as group objects: {"guid", "groupType", "name" (only
    // when not empty), "access", "contextAccess" (both empty without IncludeRights), "members"
    // (only when there are any, with IncludeMembers, all of them)}. contextGuid not empty: only
    // the groups linked to that entity by a "group" link (a user's implicit group, say).
    // nameFilter not empty: only groups whose name matches it word by word as prefixes, unless
    // no group matches at all (then the filter is ignored). Unordered; empty when a statement
    // fails or no type is asked for.
    QJsonArray enumerateGroups(const QList<GroupSemantics::GroupType>& types, int flags,
                               const QString& contextGuid, const QString& nameFilter);

private:
    Database* m_db;
};

} // namespace AppServer
