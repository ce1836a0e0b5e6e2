// The subscriptions page with its real backend against the real server, as Gina Rauch uses it:
// sections by root project, opening a row, ending a subscription. The cases are the tst_*.qml
// files beside this file, run by QtQuickTest; "serverState" lets them read what the server holds.

#include "contextproperties.h"
#include "projects/projectclient.h"
#include "qmlregistration.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"
#include "tasks/taskclient.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

// The server side of the test: labels to guids, and the users subscribed to an entity as the
// stored links name them.
class ServerState : public QObject
{
    Q_OBJECT

public:
    explicit ServerState(TaskServerFixture& fixture)
        : m_fixture(fixture)
    {
    }

    Q_INVOKABLE QString guid(const QString& label) const { return m_fixture.guid(label); }
    Q_INVOKABLE QStringList subscribers(const QString& label) const
    {
        return m_fixture.linksFrom(label, QStringLiteral("subscription"));
    }

private:
    TaskServerFixture& m_fixture;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerObjectTypes();
        registerSemanticTypes();
        if (!m_dir.isValid())
            qFatal("no temporary folder");
        usePrivateUserFolders(m_dir.path());
        m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
        if (!m_fixture.start())
            qFatal("server not started");
        m_gina = std::make_unique<DesktopSession>();
        m_gina->useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
        if (!m_gina->login())
            qFatal("no login");
        // TP lies in P, TP2 below P2 in P, TQ in Q; P1 is a sub-project of P.
        for (const char* task : {"TQ", "TP2", "TP"})
            subscribe<AppServer::TaskClient>(QString::fromLatin1(task));
        subscribe<AppServer::ProjectClient>(QStringLiteral("P1"));
        m_state = std::make_unique<ServerState>(m_fixture);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        setContextProperties(*engine, m_gina->settings, m_gina->session);
        engine->rootContext()->setContextProperty(QStringLiteral("serverState"), m_state.get());
    }

    void cleanupTestCase()
    {
        m_state.reset();
        m_gina.reset();
        m_fixture.stop();
    }

private:
    template<class Client>
    void subscribe(const QString& label)
    {
        auto* client = m_gina->session.createClient<Client>(OrvoSession::Main);
        if (!client)
            qFatal("no module");
        QObject context;
        bool answered = false;
        connect(client, &Client::sigSetSubscriptionState, &context, [&answered] { answered = true; });
        if constexpr (std::is_same_v<Client, AppServer::TaskClient>)
            client->setTaskSubscribed(m_fixture.guid(label), true);
        else
            client->setProjectSubscribed(m_fixture.guid(label), true);
        client->setDone();
        if (!QTest::qWaitFor([&answered] { return answered; }, TaskServerFixture::Wait))
            qFatal("subscription not answered");
    }

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_gina;
    std::unique_ptr<ServerState> m_state;
};

QUICK_TEST_MAIN_WITH_SETUP(subscriptionspage, Setup)

#include "tst_subscriptionspage.moc"
