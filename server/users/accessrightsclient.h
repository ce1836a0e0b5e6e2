#pragma once

#include "connection/clientmodule.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "AccessRightsServer": reads the rights of users and groups and
// filters object lists by the requesting user's context rights. Maps no pushes.
//
// Threads: the request methods may be called from any thread; requests leave from the
// module's thread with a time-out of 60,000 ms, answers are handled there. A failed request is
// reported only through the base's sigError, sigTimeout or sigNotConnected.
class AccessRightsClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        ListAccessRights = 0,
        ContextFilter = 1,
    };
    Q_ENUM(Function)

    AccessRightsClient(const AuthData& auth, Client* client);

    // Answer: sigListAccessRights.
    void listAccessRights(const QStringList& guids);
    // access: "read_context" or "write_context". Answer: sigContextFilter.
    void contextFilter(const QStringList& guids, const QString& access);

Q_SIGNALS:
    // One object per asked guid: {"guid", "accessRights", "contextAccess"}.
    void sigListAccessRights(QJsonArray rights);
    void sigContextFilter(QStringList guids);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
};

} // namespace AppServer
