// What a peer can make a real server spend: a subscriber that stops reading while pushes pile
// up for it, and a request with more parameters than any request of ours carries.

#include "core/sessionproxy.h"
#include "foundation/cryptoutil.h"
#include "protocol/client.h"
#include "protocol/pushevent.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "protocol/serverfunction.h"
#include "protocol/servermodule.h"
#include "push/pusheventsclient.h"
#include "session/session.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;

// "Flood" of the module "TestFlood": pushes "count" pushes "Flooded" of "size" random bytes each
// to every subscriber, then answers OK.
class FloodFunction : public ServerFunction
{
public:
    static QString staticSignature() { return QStringLiteral("Flood"); }
    QString signature() const override { return staticSignature(); }

    void onDoStuff(ProtocolEvent* event) override
    {
        auto* request = qobject_cast<RequestEvent*>(event);
        if (!request)
            return;
        const int count = request->param(QStringLiteral("count")).value.toInt();
        QByteArray blob(request->param(QStringLiteral("size")).value.toInt(), Qt::Uninitialized);
        for (int i = 0; i < count; ++i) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(blob.data()), blob.size() / 4);
            event->session()->sendPushEvent(
                PushFactory::build(QStringLiteral("Flooded"), request, {EventData(QStringLiteral("blob"), blob)}),
                Session::PushToSubscribers);
        }
        Q_EMIT sigDone(event, new DispatchResult(event, DispatchResult::OK));
    }
};

class FloodServer : public ServerModule
{
public:
    QString name() const override { return QStringLiteral("TestFlood"); }
    void createFunctions() override { registerFunction(new FloodFunction); }
};

// The process's resident memory in KiB.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

class TestPeerLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void subscriberThatStopsReadingIsClosed();
    void tooManyParametersAreRefused();

private:
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<ServerPeer> m_admin;
};

void TestPeerLimits::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>([](QList<ServerModule*>& modules) { modules << new FloodServer; });
    QVERIFY(m_server->start());
    m_admin = std::make_unique<ServerPeer>(*m_server, AuthData(TestServer::adminName(), TestServer::adminPassForm()));
    QTRY_VERIFY_WITH_TIMEOUT(m_admin->connected(), Wait);
}

void TestPeerLimits::cleanupTestCase()
{
    m_admin.reset();
    m_server.reset();
    Client::setSendQueueLimit(Client::DefaultSendQueueLimit);
}

void TestPeerLimits::subscriberThatStopsReadingIsClosed()
{
    constexpr int Limit = 2 * 1024 * 1024;
    Client::setSendQueueLimit(Limit);
    ServerPeer subscriber(*m_server, AuthData(TestServer::adminName(), TestServer::adminPassForm()));
    QTRY_VERIFY_WITH_TIMEOUT(subscriber.connected(), Wait);
    QVERIFY(subscribeAll(subscriber.session, {PushEvent::makeId("TestFlood", "Flood", "Flooded")}, Wait));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->server()->sessionProxy()->sessions().size(), 2, Wait);

    // The subscriber's connection thread stops, as a suspended machine would: nothing it is
    // sent gets read from then on.
    Client* connection = subscriber.session.connection(OrvoSession::Main);
    QSemaphore stopped;
    QSemaphore resume;
    QMetaObject::invokeMethod(connection, [&stopped, &resume] {
        stopped.release();
        resume.acquire();
    });
    const auto resumeAtEnd = qScopeGuard([&resume] { resume.release(); });
    QVERIFY(stopped.tryAcquire(1, Wait));

    // A steady load: 64 MiB of pushes owed in all, 2 MiB a request, far beyond the socket
    // buffers and the queue's bound.
    const qint64 before = residentKiB();
    for (int i = 0; i < 32; ++i)
        QCOMPARE(m_admin->ask("TestFlood", "Flood", {{"count", 8}, {"size", 256 * 1024}}).code, int(DispatchResult::OK));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->server()->sessionProxy()->sessions().size(), 1, Wait);
    const qint64 grown = residentKiB() - before;
    qInfo("resident memory grew by %lld KiB", grown);
    QVERIFY2(grown < 32 * 1024, qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(grown)));
    // The server goes on serving the administrator.
    QCOMPARE(m_admin->ask("TestFlood", "Flood", {{"count", 0}, {"size", 0}}).code, int(DispatchResult::OK));
}

void TestPeerLimits::tooManyParametersAreRefused()
{
    QVariantMap flood;
    for (int i = 0; i <= RequestEvent::DefaultMaxParameters; ++i)
        flood.insert(QString::number(i, 36), i);
    QCOMPARE(m_admin->ask("TestFlood", "Flood", flood).code, int(DispatchResult::ParameterError));
    flood.remove(QStringLiteral("0"));
    QCOMPARE(m_admin->ask("TestFlood", "Flood", flood).code, int(DispatchResult::OK));
}

QTEST_GUILESS_MAIN(TestPeerLimits)
#include "tst_peerlimits.moc"
