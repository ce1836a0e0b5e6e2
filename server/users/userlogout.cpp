/*
 * Records the logout of the session's own user by calling UserServer's shared logout.
 */
#include "userlogout.h"

#include "protocol/requestevent.h"
#include "session/session.h"
#include "users/userserver.h"

namespace AppServer {

QString UserLogout::staticSignature()
{
    return QStringLiteral("UserLogout");
}

QString UserLogout::signature() const
{
    return staticSignature();
}

void UserLogout::onDoStuff(ProtocolEvent* event)
{
    if (!qobject_cast<RequestEvent*>(event))
        return;
    // The result starts as ExecError and turns OK only after a successful stamp, so a missing
    // session needs no branch of its own.
    auto* result = new DispatchResult(event, DispatchResult::ExecError);
    Session* session = event->session();
    if (session && UserServer::SharedFunctionality(session).logout(session->userGuid()))
        result->setResponseCode(DispatchResult::OK);
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
