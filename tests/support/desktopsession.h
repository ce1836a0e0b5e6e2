#pragma once

// A client session that logs in the way the program does: its own local settings in Network
// mode, an account on a TestServer with the server's certificate pinned, the state machine
// driven from Connecting. For tests of objects that follow the session's login, logout and
// pushes. Call usePrivateUserFolders() before the first one. Header-only and without Q_OBJECT.

#include "foundation/cryptoutil.h"
#include "session/orvosession.h"
#include "settings/connectionmode.h"
#include "settings/orvosettings.h"
#include "support/testserver.h"

#include <QJsonObject>
#include <QObject>
#include <QTest>

struct DesktopSession
{
    static constexpr int Wait = 15000;

    DesktopSession()
    {
        session.setSettings(&settings);
        settings.connectionMode()->setMode(ConnectionMode::Network);
        QObject::connect(&session, &OrvoSession::sigLoggedIn, &context, [this] { ++logins; });
        QObject::connect(&session, &OrvoSession::sigLoggedOut, &context, [this] { ++logouts; });
    }

    // The account of name with password (the administrator's own for "admin") on server.
    void useAccount(const TestServer& server, const QString& name, const QString& password)
    {
        QJsonObject account{{"url", QStringLiteral("127.0.0.1:%1").arg(server.port())},
                            {"user", name},
                            {"certificate", QString::fromLatin1(server.certificate().certificate().toPem())}};
        settings.setCurrentAccount(account);
        const QString pass = name == TestServer::adminName() ? TestServer::adminPassword() : password;
        settings.setPassHash(settings.currentAccount(), CryptoUtil::makePassHash(pass));
    }

    // Whether the login was announced within Wait.
    bool login()
    {
        const int before = logins;
        session.setState(OrvoSession::Connecting);
        return QTest::qWaitFor([&] { return logins > before; }, Wait);
    }

    // Whether the session is back at NotConnected within Wait.
    bool logout()
    {
        session.setState(OrvoSession::Logout);
        return QTest::qWaitFor([this] { return session.state() == OrvoSession::NotConnected; }, Wait);
    }

    OrvoSettings settings;
    OrvoSession session;
    QObject context;
    int logins = 0;
    int logouts = 0;
};
