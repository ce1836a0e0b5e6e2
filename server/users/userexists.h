#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "UserExists" of the module "UserServer": who the connecting user is and whether it may log
// in. The user is the login text of the request's credentials (a user guid or a login name);
// the only parameter is "platform", an object describing the client, passed on uninterpreted.
// This is the one request that a user without the "login" right may make (the dispatcher lets
// it through), so that its client can tell the user why it cannot work.
//
// Answers "guid", "isAdmin", "canLogin" (the administrator always; others when their rights
// contain "login"; the archived flag plays no part) and "userName" (the stored name for a guid,
// else the text as sent). Stamps the login time (UTC) in field_lastlogin_data before deciding,
// so a refused user is stamped as well. On success, when the server runs for an account, the
// activity "login" with {"guid", "isAdmin", "canLogin", "userName", "platform"} is reported.
// ExecError without further data for an unknown or deleted user or a failed statement; the
// "guid" already added stays when the stamp fails.
class UserExists : public ServerFunction
{
    Q_OBJECT

public:
    UserExists() = default;

    // "UserExists".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
