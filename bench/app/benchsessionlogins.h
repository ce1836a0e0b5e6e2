#pragma once

#include "benchwaiter.h"

#include "connection/clientmodule.h"
#include "foundation/cryptoutil.h"
#include "session/orvosession.h"
#include "settings/connectionmode.h"
#include "settings/orvosettings.h"
#include "users/userclient.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>

// A client session (OrvoSession) with its local settings on the calling thread, logging in and
// out as the desktop's login page makes it: setState(Connecting) until sigLoggedIn, and
// setState(Logout) until NotConnected. Network mode logs in as the server's administrator
// without a password (the headless server accepts that over loopback) and trusts the server's
// certificate as a user would in its dialog; Local mode needs the session wired to an embedded
// server first (ClientRun::connectSession).
class BenchSessionLogins
{
public:
    BenchSessionLogins()
    {
        session.setSettings(&settings);
        QObject::connect(&session, &OrvoSession::sigLoggedIn, &m_context, [this] { count(&m_loggedIn); });
        QObject::connect(&session, &OrvoSession::stateChanged, &m_context, [this] {
            if (session.state() == OrvoSession::NotConnected)
                count(&m_ended);
        });
        QObject::connect(&session, &OrvoSession::untrustedCertificateChanged, &m_context, [this] {
            if (!session.untrustedCertificateFingerprint().isEmpty())
                m_untrusted = true;
        });
    }

    ~BenchSessionLogins()
    {
        if (m_users)
            m_users->setDone();
        session.shutdown();
    }

    void useNetwork(quint16 port)
    {
        settings.connectionMode()->setMode(ConnectionMode::Network);
        const QJsonObject account{{"url", QStringLiteral("127.0.0.1:%1").arg(port)}, {"user", "admin"}};
        settings.setCurrentAccount(account);
        settings.setPassHash(account, CryptoUtil::makePassHash(QString()));
    }

    // A local account of first and last name, as the login page's first start stores it.
    void useLocal(const QString& firstName, const QString& lastName)
    {
        settings.connectionMode()->setMode(ConnectionMode::Local);
        settings.setCurrentAccount(QJsonObject{{"firstname", firstName}, {"lastname", lastName}});
    }

    // Milliseconds from Connecting to sigLoggedIn; -1 when the login failed or took longer than
    // the waiter's limit. A Network login that meets a certificate not yet trusted trusts it and
    // tries once more, untimed.
    double login()
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            m_untrusted = false;
            const int loggedIn = m_loggedIn + 1;
            const int ended = m_ended + 1;
            QElapsedTimer clock;
            clock.start();
            session.setState(OrvoSession::Connecting);
            while (m_loggedIn < loggedIn && m_ended < ended) {
                if (!m_waiter.waitFor(&m_events, m_events + 1))
                    return -1;
            }
            if (m_loggedIn >= loggedIn)
                return clock.nsecsElapsed() / 1e6;
            if (!m_untrusted || !session.trustCertificate())
                return -1;
        }
        return -1;
    }

    bool logout()
    {
        if (session.state() == OrvoSession::NotConnected)
            return true;
        session.setState(OrvoSession::Logout);
        while (session.state() != OrvoSession::NotConnected) {
            if (!m_waiter.waitFor(&m_events, m_events + 1))
                return false;
        }
        return true;
    }

    // One "UserExists" round trip on the logged-in session's main connection, as the login
    // sends it; milliseconds, -1 without an answer.
    double userExists()
    {
        if (!m_users) {
            m_users = session.createClient<AppServer::UserClient>(OrvoSession::Main);
            if (!m_users)
                return -1;
            QObject::connect(m_users, &AppServer::UserClient::sigUserExists, &m_context,
                             [this] { count(&m_answers); });
            QObject::connect(m_users, &AppServer::ClientModule::sigAnyRequestError, &m_context, [this] {
                m_answerFailed = true;
                count(&m_answers);
            });
        }
        const int target = m_answers + 1;
        QElapsedTimer clock;
        clock.start();
        m_users->userExists(QJsonObject{{QStringLiteral("os"), QStringLiteral("bench")}});
        if (!m_waiter.waitFor(&m_answers, target) || m_answerFailed)
            return -1;
        return clock.nsecsElapsed() / 1e6;
    }

    // Drops the request module before a logout ends the connection it was made on.
    void dropUserClient()
    {
        if (m_users)
            m_users->setDone();
        m_users = nullptr;
    }

    OrvoSettings settings;
    OrvoSession session;

private:
    void count(int* counter)
    {
        ++*counter;
        ++m_events;
        m_waiter.notify();
    }

    QObject m_context;
    BenchWaiter m_waiter{60000};
    int m_events = 0;
    int m_loggedIn = 0;
    int m_ended = 0;
    int m_answers = 0;
    bool m_answerFailed = false;
    bool m_untrusted = false;
    AppServer::UserClient* m_users = nullptr;
};
