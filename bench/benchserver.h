#pragma once

// For benchmarks against the in-process test server; they add the tests' folder to their
// include path.
#include "support/testserver.h"

#include "benchwaiter.h"
#include "protocol/authdata.h"
#include "session/client.h"
#include "session/orvosession.h"

#include <cstdio>
#include <functional>

// Prepares server, lets fillAccount write what the benchmarks need into its account database
// (given its path) before the server reads it, and starts it. False, after saying on stderr
// which step failed, when one did.
inline bool startBenchServer(TestServer& server, const std::function<bool(const QString&)>& fillAccount = {})
{
    if (!server.prepare()) {
        std::fprintf(stderr, "the server could not be prepared (is openssl installed?)\n");
        return false;
    }
    if (fillAccount && !fillAccount(server.server()->config()->m_dbLocation)) {
        std::fprintf(stderr, "the account could not be prepared\n");
        return false;
    }
    if (!server.start()) {
        std::fprintf(stderr, "the server did not start\n");
        return false;
    }
    return true;
}

// Logs session in on server as auth says, over TLS on loopback, and runs the event loop until its
// main connection is up; false when waiter's limit passed first.
inline bool connectBenchSession(OrvoSession& session, const TestServer& server,
                                const AppServer::AuthData& auth, BenchWaiter& waiter)
{
    *session.authData() = auth;
    session.setTrustedCertificates({server.certificate().certificate()});
    AppServer::Client* connection = session.connection(OrvoSession::Main);
    // Drops the hook below when this returns; sigConnected reaches this thread queued.
    QObject context;
    int connected = 0;
    QObject::connect(connection, &AppServer::Client::sigConnected, &context, [&connected, &waiter] {
        ++connected;
        waiter.notify();
    });
    connection->connectToHostSsl(QStringLiteral("127.0.0.1"), server.port());
    return waiter.waitFor(&connected, 1);
}
