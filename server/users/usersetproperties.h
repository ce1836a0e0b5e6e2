#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

class TriggerProxy;

// "UserSetProperties" of the module "UserServer": "objects" (a list of maps, each with "guid"
// and the user properties to write by name) in, no data out. The generic property write over
// the user bundle (see ServerFunction::processSetProperties) with one rule of its own: a user
// may always change its own user object; another user's needs "write_user". One refused
// object refuses the whole request (AccessDenied), which then keeps nothing and pushes
// nothing. Each written user is announced with "UserModified" {"guid", "requestUserGuid"} to
// every subscriber, whatever its subscription value.
//
// When the server runs for an account, a request that committed reports the changed users to
// the account service (Server::orvoUserModified): only the users actually written, compared
// with what was stored before the write, and only when the e-mail address, the password, the
// invitation or the archived state changed (names ride along with those). The archived state
// of the administrator and of the requester is never reported. No report carries a password.
class UserSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        UserModified = 0,
        // Sent by the server itself when it configures the administrator account.
        CredentialsChanged = 1,
    };

    UserSetProperties();

    // "UserSetProperties".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "UserModified", 1 "CredentialsChanged"; any other id an empty text.
    static QString eventName(int eventId);
    // Lets every subscriber of "UserModified" receive it (once per process).
    void registerPushAuthenticators() override;

    // Registers on proxy the step that runs before every "UserSetProperties" of its session:
    // it notes the stored values that the account report compares with. It writes nothing,
    // reports nothing and cannot refuse the call.
    static void registerBeforeCall(TriggerProxy* proxy);

public Q_SLOTS:
    // Answers requests only; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private Q_SLOTS:
    void reportWrittenUsers(AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);
};

} // namespace AppServer
