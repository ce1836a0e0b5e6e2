#pragma once

#include <QString>

namespace AppServer {

class PushEvent;
class Session;

// Decides whether one subscriber may receive one push. Authenticators are shared by every
// connection and consulted from the listener's thread while the subscription table is locked,
// so a check must be quick, must not block and must not touch the subscription table.
//
// The base class is the default for every push id without an authenticator of its own: a push
// without a recipient list reaches every subscriber; an addressed push reaches only
// subscribers among its recipients (an empty list reaches nobody).
class PushAuthenticator
{
public:
    PushAuthenticator() = default;
    virtual ~PushAuthenticator();

    // userGuid is the user the connection had when it subscribed; session is the receiving
    // session (may be null).
    virtual bool check(PushEvent* push, const QString& userGuid, Session* session) const;

private:
    Q_DISABLE_COPY(PushAuthenticator)
};

} // namespace AppServer
