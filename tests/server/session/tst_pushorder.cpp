// The order in which a client meets the answer to its request and the pushes that request
// published, against a real server on 127.0.0.1: the answer first, and its push together with
// it, before the client's connection thread turns its event loop once more. Lists that leave out
// the push of their own change count on that: once the answer is in, so is the push.

#include "protocol/pushevent.h"
#include "protocol/responseevent.h"
#include "session/orvosession.h"
#include "support/connectedsession.h"
#include "support/modulerequestclient.h"
#include "support/pushsubscription.h"
#include "support/raisepushfunction.h"
#include "support/testmodule.h"
#include "support/testserver.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTest>

#include <memory>
#include <utility>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;
const QString Hooks = QStringLiteral("OrderHooks");
const QString Raise = QStringLiteral("RaisePush");
const QString Raised = QStringLiteral("Raised");

// Notes in its connection's thread what reaches it: the answer, the push, and a turn of that
// thread's event loop posted when the answer came.
class OrderProbe : public ModuleRequestClient
{
public:
    using ModuleRequestClient::ModuleRequestClient;

    QStringList takeMet()
    {
        QMutexLocker locker(&m_metMutex);
        return std::exchange(m_met, QStringList());
    }

    int metCount()
    {
        QMutexLocker locker(&m_metMutex);
        return m_met.size();
    }

protected:
    void response(ResponseEvent* event, int function) override
    {
        note(QStringLiteral("answer"));
        QMetaObject::invokeMethod(this, [this] { note(QStringLiteral("turn")); }, Qt::QueuedConnection);
        ModuleRequestClient::response(event, function);
    }

    void pushEvent(PushEvent* event, QString id) override
    {
        note(QStringLiteral("push"));
        ModuleRequestClient::pushEvent(event, id);
    }

private:
    void note(const QString& what)
    {
        QMutexLocker locker(&m_metMutex);
        m_met << what;
    }

    QMutex m_metMutex;
    QStringList m_met;
};

} // namespace

class TestPushOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void answerThenItsPushInOneTurn_data();
    void answerThenItsPushInOneTurn();

private:
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<OrvoSession> m_session;
    OrderProbe* m_probe = nullptr;
    QObject m_context;
};

void TestPushOrder::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>(
        [](QList<ServerModule*>& modules) { modules << new TestModule(Hooks, {new RaisePushFunction}); });
    QVERIFY(m_server->prepare());
    QVERIFY(m_server->start());
    m_session = std::make_unique<OrvoSession>();
    QVERIFY(ConnectedSession::connect(*m_session, *m_server, AuthData(TestServer::adminName(), TestServer::adminPassForm())));
    const QString pushId = PushEvent::makeId(Hooks, Raise, Raised);
    QVERIFY(subscribeAll(*m_session, {pushId}));
    m_probe = m_session->createClient<OrderProbe>(OrvoSession::Main);
    QVERIFY(m_probe);
    m_probe->setUp(Hooks, &m_context, {}, {});
    m_probe->listenToPushEvent(pushId);
}

void TestPushOrder::cleanupTestCase()
{
    if (m_probe)
        m_probe->setDone();
    m_session.reset();
    m_server.reset();
}

void TestPushOrder::answerThenItsPushInOneTurn_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("met");
    QTest::newRow("a push the asking connection listens to")
        << Raised << QStringList{QStringLiteral("answer"), QStringLiteral("push"), QStringLiteral("turn")};
    // Published all the same, to nobody: the answer alone.
    QTest::newRow("a push nobody listens to")
        << QStringLiteral("Unheard") << QStringList{QStringLiteral("answer"), QStringLiteral("turn")};
}

// Each of many requests, one after the other: a timing that lets the push slip behind the
// client's next turn shows within them.
void TestPushOrder::answerThenItsPushInOneTurn()
{
    QFETCH(QString, event);
    QFETCH(QStringList, met);
    for (int round = 0; round < 30; ++round) {
        m_probe->request(Raise, {{QStringLiteral("module"), Hooks},
                                 {QStringLiteral("function"), Raise},
                                 {QStringLiteral("event"), event},
                                 {QStringLiteral("data"), QVariantMap{{QStringLiteral("round"), round}}}});
        QVERIFY(QTest::qWaitFor([&] { return m_probe->metCount() >= met.size(); }, Wait));
        // Anything more would have come with the answer.
        QTest::qWait(20);
        QCOMPARE(m_probe->takeMet(), met);
    }
}

QTEST_GUILESS_MAIN(TestPushOrder)
#include "tst_pushorder.moc"
