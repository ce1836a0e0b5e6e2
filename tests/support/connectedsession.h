#pragma once

// Both connections of an OrvoSession connected to a TestServer as one user, the way a login
// leaves them before the session announces it: the credentials every request carries set, the
// server's certificate trusted, main and secondary connection up. No login request is made and
// the session's state stays untouched, so tests of session objects reach the server without
// depending on the state machine. Header-only and without Q_OBJECT.

#include "protocol/authdata.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "support/testserver.h"

#include <QTest>

namespace ConnectedSession {

inline bool isConnected(const OrvoSession& session, OrvoSession::ClientType type)
{
    const AppServer::Client* connection = session.connection(type);
    return connection && connection->connectionState() == AppServer::Client::ConnectionState::Connected;
}

// Whether both connections are up within timeoutMs, the event loop running meanwhile.
inline bool connect(OrvoSession& session, const TestServer& server, const AppServer::AuthData& auth,
                    int timeoutMs = 10000)
{
    *session.authData() = auth;
    session.setTrustedCertificates({server.certificate().certificate()});
    for (OrvoSession::ClientType type : {OrvoSession::Main, OrvoSession::Secondary})
        session.connection(type)->connectToHostSsl(QStringLiteral("127.0.0.1"), server.port());
    return QTest::qWaitFor(
        [&session] { return isConnected(session, OrvoSession::Main) && isConnected(session, OrvoSession::Secondary); },
        timeoutMs);
}

} // namespace ConnectedSession
