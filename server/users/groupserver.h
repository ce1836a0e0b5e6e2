#pragma once

#include "protocol/servermodule.h"

#include <QJsonArray>
#include <QList>
#include <QString>

namespace AppServer {

class Database;
class Session;

// The group module ("GroupServer"). So far only the database logic that the rest of the server
// needs of it; its request functions come with the group module's own work.
class GroupServer : public ServerModule
{
    Q_OBJECT

public:
    static QString staticName() { return QStringLiteral("GroupServer"); }
    QString name() const override { return staticName(); }
    void createFunctions() override;

    // The module's database logic on a given connection, usable without a request. Runs on
    // the thread that owns the connection; each statement holds the database lock while it
    // lives.
    class SharedFunctionality
    {
    public:
        enum EnumerateFlag {
            // Each group lists its members' guids under "members".
            ListMembers = 1,
        };

        explicit SharedFunctionality(Database* db);
        // The session's own connection.
        explicit SharedFunctionality(Session* session);

        // The groups (not deleted) of the given GroupSemantics::GroupType values, in creation
        // order, as {"guid": ...} objects (plus "members" with ListMembers). memberGuid not
        // empty: only groups with a "group" link to that entity; nameFilter not empty: only
        // groups whose name contains it (case-insensitive). An empty array also when a
        // statement fails or no known type is asked for.
        QJsonArray enumerateGroups(const QList<int>& types, int flags, const QString& memberGuid,
                                   const QString& nameFilter);

    private:
        QJsonArray members(qint32 groupId);

        Database* m_db;
    };
};

} // namespace AppServer
