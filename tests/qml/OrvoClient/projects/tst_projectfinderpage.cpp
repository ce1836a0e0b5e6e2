// The project finder page as Anna Berg uses it, with the program's registrations and context
// properties on a session logged in to a real server: searching as she types, the settings
// dialog with its reset and the mark while the settings are not the defaults, paging on
// scrolling, the relevant mode, opening a row and asking for a new project.
// The cases are in tst_projectfinderpage.qml beside this file, run by QtQuickTest.

#include "contextproperties.h"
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
        usePrivateUserFolders(m_dir.path());
        registerObjectTypes();
        registerSemanticTypes();
        m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
        const bool started = m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
            // Anna reads P's tree: more projects below it than one page, one of them closed.
            const auto add = [&](const QString& label) {
                return account.addEntity(db, label, TaskAccount::ProjectType) && account.addChild(db, "P", label);
            };
            bool ok = add(QStringLiteral("Kundenportal")) && add(QStringLiteral("Altprojekt"))
                      && account.setStatus(db, QStringLiteral("Altprojekt"), QStringLiteral("closed"));
            for (int number = 0; ok && number < 120; ++number)
                ok = add(QStringLiteral("Ausbau %1").arg(number, 3, 10, QLatin1Char('0')));
            return ok;
        });
        if (!started)
            qFatal("the server did not start");
        m_anna = std::make_unique<DesktopSession>();
        m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
        if (!m_anna->login())
            qFatal("Anna could not log in");
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        PolishLoopWatch::install();
        engine->addImportPath(QStringLiteral("qrc:/"));
        setContextProperties(*engine, m_anna->settings, m_anna->session);
        engine->rootContext()->setContextProperty(QStringLiteral("kundenportalGuid"),
                                                  m_fixture.guid(QStringLiteral("Kundenportal")));
    }

    void cleanupTestCase()
    {
        m_anna.reset();
        m_fixture.stop();
    }

private:
    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_anna;
};

QUICK_TEST_MAIN_WITH_SETUP(projectfinderpage, Setup)

#include "tst_projectfinderpage.moc"
