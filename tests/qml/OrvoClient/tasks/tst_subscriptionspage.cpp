// The subscriptions page with its real backend against the real server, as Gina Rauch uses it:
// sections by root project, opening a row, ending a subscription. The cases are the tst_*.qml
// files beside this file, run by QtQuickTest; "serverState" lets them read what the server holds.

#include "projects/projectclient.h"
#include "support/serverquicktestprogram.h"
#include "tasks/taskclient.h"

#include <QQmlContext>
#include <QQmlEngine>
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
        m_program.applicationAvailable(QStringLiteral("gina"));
        // TP lies in P, TP2 below P2 in P, TQ in Q; P1 is a sub-project of P.
        for (const char* task : {"TQ", "TP2", "TP"})
            subscribe<AppServer::TaskClient>(QString::fromLatin1(task));
        subscribe<AppServer::ProjectClient>(QStringLiteral("P1"));
        m_state = std::make_unique<ServerState>(m_program.fixture);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        m_program.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("serverState"), m_state.get());
    }

    void cleanupTestCase()
    {
        m_state.reset();
        m_program.cleanupTestCase();
    }

private:
    template<class Client>
    void subscribe(const QString& label)
    {
        auto* client = m_program.session().createClient<Client>(OrvoSession::Main);
        if (!client)
            qFatal("no module");
        QObject context;
        bool answered = false;
        connect(client, &Client::sigSetSubscriptionState, &context, [&answered] { answered = true; });
        if constexpr (std::is_same_v<Client, AppServer::TaskClient>)
            client->setTaskSubscribed(m_program.fixture.guid(label), true);
        else
            client->setProjectSubscribed(m_program.fixture.guid(label), true);
        client->setDone();
        if (!QTest::qWaitFor([&answered] { return answered; }, TaskServerFixture::Wait))
            qFatal("subscription not answered");
    }

    ServerQuickTestProgram m_program;
    std::unique_ptr<ServerState> m_state;
};

QUICK_TEST_MAIN_WITH_SETUP(subscriptionspage, Setup)

#include "tst_subscriptionspage.moc"
