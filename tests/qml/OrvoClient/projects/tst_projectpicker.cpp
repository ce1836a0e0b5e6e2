// The project picker as a person uses it, over a real project list: Anna Berg, who may create
// projects, and Nils Ohne, who may not, each logged in to an in-process server. The cases are in
// tst_projectpicker.qml beside this file, run by QtQuickTest with the program's registrations;
// they reach the two sessions as the context properties "annaSession" and "nilsSession".

#include "qmlregistration.h"
#include "support/desktopsession.h"
#include "support/polishloopwatch.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerObjectTypes();
        registerSemanticTypes();
        usePrivateUserFolders(m_dir.path());
        m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
        const bool started = m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
            return account.addEntity(db, QStringLiteral("Kundenportal"), TaskAccount::ProjectType)
                   && account.addChild(db, QStringLiteral("P"), QStringLiteral("Kundenportal"));
        });
        if (!started)
            qFatal("the server did not start");
        for (const QString& user : {QStringLiteral("aberg"), QStringLiteral("none")}) {
            auto desktop = std::make_unique<DesktopSession>();
            desktop->useAccount(m_fixture.server(), user, TaskAccount::password());
            if (!desktop->login())
                qFatal("no login");
            m_sessions[user] = std::move(desktop);
        }
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        PolishLoopWatch::install();
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("annaSession"), &m_sessions.at("aberg")->session);
        engine->rootContext()->setContextProperty(QStringLiteral("nilsSession"), &m_sessions.at("none")->session);
        engine->rootContext()->setContextProperty(QStringLiteral("kundenportalGuid"),
                                                  m_fixture.guid(QStringLiteral("Kundenportal")));
    }

    void cleanupTestCase()
    {
        m_sessions.clear();
        m_fixture.stop();
    }

private:
    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
};

QUICK_TEST_MAIN_WITH_SETUP(projectpicker, Setup)

#include "tst_projectpicker.moc"
