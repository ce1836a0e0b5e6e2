#pragma once

#include "functions/servermodule.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace AppServer {

class Database;
class Session;
class TriggerProxy;

// The module "UserServer": who a connecting user is and whether it may log in ("UserExists"),
// creating, deleting, listing, reading and changing users, and the e-mail change. A user is an
// entity of type user; its login name is its "name" field. The administrator (entity 1) can
// always log in and can be neither deleted nor archived.
class UserServer : public ServerModule
{
    Q_OBJECT

public:
    static QString staticName() { return QStringLiteral("UserServer"); }
    QString name() const override { return staticName(); }
    // The eight user functions, "UserExists" first.
    void createFunctions() override;
    // The before-call step of "UserSetProperties".
    void registerTriggerHandlers(TriggerProxy* proxy) override;
    // The export and import of user entities.
    void registerSerializationHandlers() override;

    // The module's database logic on a given connection, usable without a request. Made on the
    // stack for one use, on the connection's thread.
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
        // member, creates one without name whose only member is the user through the group
        // store (created by the session's user, else the administrator; all of it or nothing).
        // session may be null; it is not used for the database. True when the user has such a
        // group afterwards; false for an unknown guid or a failed statement. Needs the
        // application's entity types (DbEntityCache).
        bool ensureImplicitUserGroup(Session* session, const QString& userGuid);

        // Active users are users neither deleted nor archived. True when there is an active
        // user and at most one of them holds "login" (read through the rights store, in
        // person or through a group). The administrator counts only for the rights its groups
        // hold, not for the rights that come with being the administrator. A failed statement
        // counts as no users.
        bool isSingleUserAccount();
        // Login names of the active users holding "login", and always the administrator's
        // (even when deleted or archived); in the order the database lists them. Empty when
        // the statement failed.
        QJsonArray userAccounts();

    private:
        // The global rights of guid without the administrator's implicit ones.
        QStringList storedGlobalRights(const QString& guid, const QString& adminGuid);

        Database* m_db;
    };
};

} // namespace AppServer
