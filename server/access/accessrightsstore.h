#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace AppServer {

class Database;

// The stored access rights (field_access_rights_data): rights held by groups, globally or on one
// context entity. A user's rights are those of its groups; its own ones sit in its implicit
// group, never on the user entity. Right names are the access type names; the database numbers
// them on its own (field_access_rights_options).
//
// Made on the stack for one operation on one connection, on that connection's thread.
class AccessRightsStore
{
public:
    // The rights held on one context.
    struct ContextAccess
    {
        // The context's entity type name as types_entity spells it ("project", "board").
        QString type;
        // The right names; a right held through several groups comes once per group.
        QStringList accessRights;
    };

    explicit AccessRightsStore(Database* db);

    // The global rights of a group, or of a user (the union of its groups' rights, plus every
    // base right for the administrator); with contextGuid, the rights held on that context
    // instead. Empty for other entities. ok, when given, tells whether every statement ran.
    QStringList enumerateAccessRights(const QString& guid, const QString& contextGuid, bool* ok = nullptr);
    // The context rights of a group, or of a user through its groups, by context guid; a context
    // listed without a right comes with an empty list.
    QHash<QString, ContextAccess> enumerateContextAccess(const QString& guid, bool* ok = nullptr);

    // Replaces the global rights of a group, or of a user's implicit group, by rights, and its
    // context rights by *contextRights (context guid to right names; an empty map removes them
    // all; a context with no names stays listed without a right) or, with a null pointer, keeps
    // the context rights it holds. A right repeated in one list is written once. All of it or
    // nothing (a savepoint, which nests inside a caller's transaction): false, with nothing
    // changed, for a guid that is neither a group nor a user with an implicit group, a right name
    // that is not a right, a context guid that names no entity, or a failed statement. The rights
    // cache is dropped once the change is committed.
    bool setAccessRights(const QString& guid, const QStringList& rights,
                         const QHash<QString, QStringList>* contextRights);
    // Right name to its option id; read once per object.
    QHash<QString, int> allAccessRights();

private:
    // The groups of a user, or the group itself; ok false when a statement failed.
    QStringList holders(const QString& guid, bool* ok);

    QHash<QString, int> m_rightIds;
    Database* m_db;
};

} // namespace AppServer
