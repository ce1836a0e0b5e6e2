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

    private:
        Database* m_db;
    };
};

} // namespace AppServer
