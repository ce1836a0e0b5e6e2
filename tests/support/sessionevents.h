#pragma once

// What a client session (OrvoSession) announces, in order, as short texts: "state <name>" for
// every state change and the signal's name for the others ("sigLoggedIn", "accessDenied", ...),
// with a text argument after a blank. The session lives on the test's thread, so the log is
// filled directly. Header-only and without Q_OBJECT.

#include "session/orvosession.h"

#include <QMetaEnum>
#include <QObject>
#include <QStringList>
#include <QTest>

class SessionEvents
{
public:
    static constexpr int Wait = 15000;

    explicit SessionEvents(OrvoSession* session)
        : m_session(session)
    {
        QObject::connect(session, &OrvoSession::stateChanged, &m_context, [this] {
            m_events << QStringLiteral("state ")
                    + QString::fromLatin1(QMetaEnum::fromType<OrvoSession::State>().valueToKey(m_session->state()));
        });
        record(&OrvoSession::sigConnectionFailed, "sigConnectionFailed");
        record(&OrvoSession::sigLoggedIn, "sigLoggedIn");
        record(&OrvoSession::sigLoggedOut, "sigLoggedOut");
        record(&OrvoSession::accessDenied, "accessDenied");
        record(&OrvoSession::loginDenied, "loginDenied");
        record(&OrvoSession::localConfigurationFailed, "localConfigurationFailed");
        record(&OrvoSession::localServerStartFailed, "localServerStartFailed");
        record(&OrvoSession::accessRightsChanged, "accessRightsChanged");
        record(&OrvoSession::getAccessRightsFailed, "getAccessRightsFailed");
        record(&OrvoSession::restrictedUserChanged, "restrictedUserChanged");
        record(&OrvoSession::serverStorageInfoChanged, "serverStorageInfoChanged");
        record(&OrvoSession::credentialsChanged, "credentialsChanged");
        record(&OrvoSession::reconnectingChanged, "reconnectingChanged");
        record(&OrvoSession::untrustedCertificateChanged, "untrustedCertificateChanged");
        record(&OrvoSession::serverCertificateChanged, "serverCertificateChanged");
        record(&OrvoSession::webChannelStarted, "webChannelStarted");
        record(&OrvoSession::downloadingDemo, "downloadingDemo");
        record(&OrvoSession::aboutToInstallDemo, "aboutToInstallDemo");
        QObject::connect(session, &OrvoSession::demoDownloadFinished, &m_context, [this](bool success) {
            m_events << QStringLiteral("demoDownloadFinished ") + (success ? QStringLiteral("true") : QStringLiteral("false"));
        });
        QObject::connect(session, &OrvoSession::credentialsBecameInvalid, &m_context,
                         [this](const QString& name) { m_events << QStringLiteral("credentialsBecameInvalid ") + name; });
    }

    QStringList all() const { return m_events; }
    int count(const QString& event) const { return m_events.count(event); }
    void clear() { m_events.clear(); }

    // Whether event has come (counting those before the call) within timeoutMs.
    bool waitFor(const QString& event, int timeoutMs = Wait)
    {
        return QTest::qWaitFor([&] { return m_events.contains(event); }, timeoutMs);
    }

    // The events without the ones that come at any time in between (rights and storage answers,
    // the reconnecting flag), for comparing the course of a login.
    QStringList course() const
    {
        QStringList events;
        for (const QString& event : m_events) {
            if (event != QLatin1String("accessRightsChanged") && event != QLatin1String("serverStorageInfoChanged")
                && event != QLatin1String("reconnectingChanged") && event != QLatin1String("webChannelStarted"))
                events << event;
        }
        return events;
    }

private:
    template <typename Signal>
    void record(Signal signal, const char* name)
    {
        const QString text = QString::fromLatin1(name);
        QObject::connect(m_session, signal, &m_context, [this, text] { m_events << text; });
    }

    OrvoSession* m_session;
    QObject m_context;
    QStringList m_events;
};
