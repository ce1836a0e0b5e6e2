#pragma once

#include "protocol/servermodule.h"

#include <QString>

namespace AppServer {

class Database;
class Session;

// The user module ("UserServer"). So far only the database logic that the rest of the server
// needs of it; its request functions come with the user module's own work.
class UserServer : public ServerModule
{
    Q_OBJECT

public:
    static QString staticName() { return QStringLiteral("UserServer"); }
    QString name() const override { return staticName(); }
    void createFunctions() override;

    // The module's database logic on a given connection, usable without a request.
    class SharedFunctionality
    {
    public:
        explicit SharedFunctionality(Database* db);
        // The session's own connection.
        explicit SharedFunctionality(Session* session);

        // Records now (UTC) as the user's last logout; false when the statement failed or the
        // guid names no entity.
        bool logout(const QString& userGuid);

        // Makes sure the user has a group of type implicit: when none lists the user as a
        // member, creates one without name whose only member is the user (created by the
        // session's user, else the administrator; all of it or nothing). session may be null;
        // it is not used for the database. True when the user has such a group afterwards;
        // false for an unknown guid or a failed statement. Needs the application's entity
        // types (DbEntityCache).
        bool ensureImplicitUserGroup(Session* session, const QString& userGuid);

    private:
        Database* m_db;
    };
};

} // namespace AppServer
