#pragma once

// What a QtQuickTest of a page needs to run against the real server: the client's QML
// registrations, a task account on an in-process server (TaskServerFixture, with the
// administrator's session) and one user's logged-in desktop session, whose settings and session
// are the views' context properties. A test's setup object (QUICK_TEST_MAIN_WITH_SETUP) holds
// one and calls it from its slots of the same names; a step that fails ends the run, since the
// setup has no test to fail.
//
// Header-only and without Q_OBJECT.

#include "contextproperties.h"
#include "qmlregistration.h"
#include "support/builtdictionaries.h"
#include "support/desktopsession.h"
#include "support/polishloopwatch.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"

#include <QQmlEngine>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class ServerQuickTestProgram
{
public:
    // Starts the server, with what more adds to the account first, and logs user in.
    void applicationAvailable(const QString& user,
                              const std::function<bool(AppServer::Database*, TaskAccount&)>& more = {})
    {
        registerObjectTypes();
        registerSemanticTypes();
        if (!m_dir.isValid())
            qFatal("no temporary folder");
        usePrivateUserFolders(m_dir.path());
        fixture.setup.sessions = QStringList{QStringLiteral("admin")};
        if (!fixture.start(more))
            qFatal("server not started");
        m_user = std::make_unique<DesktopSession>();
        m_user->useAccount(fixture.server(), user, TaskAccount::password());
        if (!m_user->login())
            qFatal("no login");
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        PolishLoopWatch::install();
        BuiltDictionaries::use();
        engine->addImportPath(QStringLiteral("qrc:/"));
        setContextProperties(*engine, m_user->settings, m_user->session);
    }

    void cleanupTestCase()
    {
        m_user.reset();
        fixture.stop();
    }

    OrvoSession& session() { return m_user->session; }

    TaskServerFixture fixture;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<DesktopSession> m_user;
};
