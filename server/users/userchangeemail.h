#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "UserChangeEmail" of the module "UserServer": "userGuid" and "email" (texts) in, no data out.
// Asks the account service to give the user the new address (Server::orvoUserMailchange); the
// stored address is not changed here. The service's answer comes later as a push to the
// requester's own sessions: "PinReceived" {"guid", "pinHash"} when it names the user, else
// "WebError" without data. A server that does not run for an account sends nothing, and no
// push follows.
//
// Needs "write_user", or "userGuid" naming the requester itself (else AccessDenied). A missing
// or empty parameter answers ParameterError ("Missing <name>" for a missing one, the last one
// read winning), as does a "userGuid" that names no user who is neither deleted nor archived.
class UserChangeEmail : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        PinReceived = 0,
        WebError = 1,
    };

    UserChangeEmail() = default;

    // "UserChangeEmail".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "PinReceived", 1 "WebError"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
