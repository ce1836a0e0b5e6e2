// What a peer can make a real server spend: a subscriber that stops reading while pushes pile
// up for it, a request with more parameters than any request of ours carries, peers that stay
// silent or stop half-way through a frame, incomplete frames of many peers, more connections
// than the server takes, a burst of sessions that have all gone again, and a server process
// whose descriptors run out (a child process of this test with a low descriptor limit).

#include "connection/pusheventsclient.h"
#include "core/sessionproxy.h"
#include "foundation/cryptoutil.h"
#include "functions/serverfunction.h"
#include "functions/servermodule.h"
#include "protocol/framehandler.h"
#include "protocol/frameheader.h"
#include "protocol/payloadcodec.h"
#include "protocol/pushevent.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"
#include "protocol/responseevent.h"
#include "session/client.h"
#include "session/session.h"
#include "support/messagecapture.h"
#include "support/processresources.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/signalcatch.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QSocketNotifier>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace AppServer;
using namespace ProcessResources;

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

QByteArray frame(int type, const QByteArray& payload)
{
    return FrameHeader::encode(type, payload.size()) + payload;
}

// A request frame of the administrator with password for function of TestFlood that floods
// nobody, with params besides.
QByteArray floodRequest(const QString& password, const QString& function = QStringLiteral("Flood"),
                        QList<EventData> params = {})
{
    params << EventData(QStringLiteral("count"), 0) << EventData(QStringLiteral("size"), 0);
    QString guid;
    const std::unique_ptr<RequestProtocol> request(RequestFactory::build(
            EventTarget(QStringLiteral("TestFlood"), function), AuthData(TestServer::adminName(), password), params, guid));
    return frame(Protocol::Request, request->data());
}

// The code of the first answer among bytes the server sent; -1 when they hold none.
int answerCode(const QByteArray& bytes)
{
    FrameHandler reader(nullptr);
    int code = -1;
    QObject::connect(&reader, &FrameHandler::sigEndOfFrame, [&code](Protocol* protocol) {
        if (code != -1 || protocol->protocolIdentifier() != Protocol::Response)
            return;
        const std::unique_ptr<ProtocolEvent> event(protocol->createEvent(nullptr));
        if (event->parse())
            code = static_cast<ResponseEvent*>(event.get())->responseCode();
    });
    reader.processSocketData(bytes);
    return code;
}

// A raw peer of the server on 127.0.0.1: a TLS socket, or a plain TCP one that never begins its
// handshake.
struct RawPeer
{
    RawPeer(const TestServer& server, bool handshake)
    {
        // Only the server's side is under test here.
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (handshake)
            socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
        else
            socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    }

    bool ready(bool handshake)
    {
        // The listener lives in this thread: waiting must keep its events going.
        return QTest::qWaitFor([this, handshake] {
            return handshake ? socket.isEncrypted() : socket.state() == QAbstractSocket::ConnectedState;
        }, Wait);
    }

    // Whether the server has closed the connection within ms.
    bool closedWithin(int ms)
    {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    }

    QSslSocket socket;
};

// The bytes params take in a request once inflated: their count field and every entry.
qint64 parameterBytes(const QVariantMap& params)
{
    QList<EventData> entries;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        entries.append(EventData(it.key(), it.value()));
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    PayloadCodec::prepare(out);
    PayloadCodec::writeEntries(out, entries);
    return bytes.size();
}

// The path of this test program, for its child mode.
QString s_program;

} // namespace

class TestPeerLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void subscriberThatStopsReadingIsClosed();
    void parametersBeyondTheBoundsAreRefused_data();
    void parametersBeyondTheBoundsAreRefused();
    void resourcesComeBackAfterABurst();
    void silentPeersAreCutOff_data();
    void silentPeersAreCutOff();
    void tricklingFramesAreCutOff_data();
    void tricklingFramesAreCutOff();
    void incompleteFramesShareABudget();
    void connectionsBeyondTheCapsAreClosed_data();
    void connectionsBeyondTheCapsAreClosed();
    void aConnectionBeyondTheCapsWaitsForAPlace();
    void acceptingResumesAfterItFailed();
    void refusedParameterFloodCostsLittle();
    void descriptorsRunningOutDoNotBringTheServerDown_data();
    void descriptorsRunningOutDoNotBringTheServerDown();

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
    m_admin = ServerPeer::forAdmin(*m_server);
    QTRY_VERIFY_WITH_TIMEOUT(m_admin->connected(), Wait);
}

void TestPeerLimits::cleanupTestCase()
{
    m_admin.reset();
    m_server.reset();
    Client::setSendQueueLimit(Client::DefaultSendQueueLimit);
}

void TestPeerLimits::cleanup()
{
    // A session of the test's peers still closing would log from its thread while Qt Test moves
    // on, and Qt Test's message handler reads the name of the current row without a lock.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->server()->sessionProxy()->sessions().size(), 1, Wait);
}

void TestPeerLimits::subscriberThatStopsReadingIsClosed()
{
    constexpr int Limit = 2 * 1024 * 1024;
    Client::setSendQueueLimit(Limit);
    const std::unique_ptr<ServerPeer> subscriber = ServerPeer::forAdmin(*m_server);
    QTRY_VERIFY_WITH_TIMEOUT(subscriber->connected(), Wait);
    QVERIFY(subscribeAll(subscriber->session, {PushEvent::makeId("TestFlood", "Flood", "Flooded")}, Wait));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->server()->sessionProxy()->sessions().size(), 2, Wait);

    // The subscriber's connection thread stops, as a suspended machine would: nothing it is
    // sent gets read from then on.
    // The semaphores are shared with the halted call: it may still be leaving acquire() when
    // this function has returned, and would then write into whatever took their place on the
    // stack.
    Client* connection = subscriber->session.connection(OrvoSession::Main);
    const auto stopped = std::make_shared<QSemaphore>();
    const auto resume = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(connection, [stopped, resume] {
        stopped->release();
        resume->acquire();
    });
    const auto resumeAtEnd = qScopeGuard([resume] { resume->release(); });
    QVERIFY(stopped->tryAcquire(1, Wait));

    // A steady load: 64 MiB of pushes owed in all, 2 MiB a request, far beyond the socket
    // buffers and the queue's bound.
    const qint64 before = inUseKiB();
    for (int i = 0; i < 32; ++i)
        QCOMPARE(m_admin->ask("TestFlood", "Flood", {{"count", 8}, {"size", 256 * 1024}}).code, int(DispatchResult::OK));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->server()->sessionProxy()->sessions().size(), 1, Wait);
    const qint64 grown = inUseKiB() - before;
    qInfo("memory in use grew by %lld KiB", grown);
    QVERIFY2(grown < 32 * 1024, qPrintable(QStringLiteral("memory in use grew by %1 KiB").arg(grown)));
    // The server goes on serving the administrator.
    QCOMPARE(m_admin->ask("TestFlood", "Flood", {{"count", 0}, {"size", 0}}).code, int(DispatchResult::OK));
}

void TestPeerLimits::parametersBeyondTheBoundsAreRefused_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("maxCount");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("code");

    QVariantMap many{{"count", 0}, {"size", 0}};
    for (int i = 0; i < 998; ++i)
        many.insert(QString::number(i, 36), i);
    const QVariantMap large{{"count", 0}, {"size", 0}, {"pad", QByteArray(4000, 'x')}};
    const qint64 bytes = parameterBytes(large);
    const qint64 anyBytes = RequestEvent::DefaultMaxParameterBytes;
    QTest::newRow("as many as allowed") << many << 1000 << anyBytes << int(DispatchResult::OK);
    QTest::newRow("one more") << many << 999 << anyBytes << int(DispatchResult::ParameterError);
    QTest::newRow("as many bytes as allowed") << large << 1000 << bytes << int(DispatchResult::OK);
    QTest::newRow("one byte more") << large << 1000 << bytes - 1 << int(DispatchResult::ParameterError);
}

void TestPeerLimits::parametersBeyondTheBoundsAreRefused()
{
    QFETCH(QVariantMap, params);
    QFETCH(int, maxCount);
    QFETCH(qint64, maxBytes);
    QFETCH(int, code);
    RequestEvent::setMaxParameters(maxCount);
    RequestEvent::setMaxParameterBytes(maxBytes);
    const auto restore = qScopeGuard([] {
        RequestEvent::setMaxParameters(RequestEvent::DefaultMaxParameters);
        RequestEvent::setMaxParameterBytes(RequestEvent::DefaultMaxParameterBytes);
    });
    QCOMPARE(m_admin->ask("TestFlood", "Flood", params).code, code);
}

void TestPeerLimits::resourcesComeBackAfterABurst()
{
    constexpr int Peers = 200;
    const QString database = QFileInfo(m_server->server()->config()->m_dbLocation).canonicalFilePath();
    const Descriptors before = openDescriptors(database);
    const int threadsBefore = threadCount();
    const qint64 residentBefore = residentKiB();
    {
        std::vector<std::unique_ptr<ServerPeer>> peers;
        for (int i = 0; i < Peers; ++i)
            peers.push_back(ServerPeer::forAdmin(*m_server));
        for (const auto& peer : peers)
            QTRY_VERIFY_WITH_TIMEOUT(peer->connected(), Wait);
        // Each session reads the database once, for its authentication at least.
        for (const auto& peer : peers)
            QCOMPARE(peer->ask("TestFlood", "Flood", {{"count", 0}, {"size", 0}}).code, int(DispatchResult::OK));
        const Descriptors during = openDescriptors(database);
        qInfo("with %d sessions: %d descriptors, %d of them the database, %d threads, %lld KiB resident", Peers,
              during.all, during.onFile, threadCount(), residentKiB());
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_server->server()->sessionProxy()->sessions().size(), 1, Wait);
    // Connections that sit idle close, and with them the descriptors SQLite kept for the
    // connections of the sessions gone.
    QTRY_VERIFY_WITH_TIMEOUT(openDescriptors(database).onFile <= before.onFile, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(openDescriptors(database).all <= before.all, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threadsBefore, Wait);
    qInfo("resident memory before %lld KiB, after %lld KiB", residentBefore, residentKiB());
}

void TestPeerLimits::silentPeersAreCutOff_data()
{
    QTest::addColumn<bool>("handshake");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("cutOffFor");
    QTest::addColumn<int>("answer");

    const QByteArray keepAlive = frame(Protocol::KeepAlive, QByteArray());
    const QByteArray started = FrameHeader::encode(Protocol::Request, 1000);
    const QByteArray refused = floodRequest(QStringLiteral("wrong"));
    const QByteArray granted = floodRequest(TestServer::adminPassForm());
    const int none = -1;
    QTest::newRow("no handshake") << false << QByteArray() << "TLS handshake" << none;
    QTest::newRow("no frame") << true << QByteArray() << "first frame" << none;
    QTest::newRow("half a first frame") << true << started + QByteArray(10, 'x') << "first frame" << none;
    QTest::newRow("a frame stops half-way") << true << keepAlive + started + QByteArray(10, 'x') << "progress of a frame" << none;
    QTest::newRow("a header stops half-way") << true << keepAlive + started.left(5) << "progress of a frame" << none;
    QTest::newRow("a header stops after its first field") << true << keepAlive + started.left(1) << "progress of a frame" << none;
    // Until a request has succeeded, silence after a frame is limited as before the first.
    const QString successful = QStringLiteral("a successful request");
    QTest::newRow("idle after a keep-alive") << true << keepAlive << successful << none;
    QTest::newRow("idle after a refused request") << true << refused << successful << none;
    QTest::newRow("idle after a request that does not decode") << true << frame(Protocol::Request, "noise") << successful << none;
    QTest::newRow("idle after an answer other than OK") << true << floodRequest(TestServer::adminPassForm(), QStringLiteral("Missing"))
                                                        << successful << int(DispatchResult::UnknownFunction);
    QTest::newRow("idle after refused requests and a keep-alive") << true << refused + refused + keepAlive << successful << none;
    QTest::newRow("idle after a successful request") << true << granted << QString() << int(DispatchResult::OK);
    QTest::newRow("idle after a refused and a successful request") << true << refused + granted << QString() << int(DispatchResult::OK);
}

void TestPeerLimits::silentPeersAreCutOff()
{
    QFETCH(bool, handshake);
    QFETCH(QByteArray, sent);
    QFETCH(QString, cutOffFor);
    QFETCH(int, answer);
    // Only the limits a row is about are short: a TLS handshake under a sanitizer on a loaded
    // machine can take longer than such a limit, and a row that needs the handshake would then
    // see its peer cut off before it could send anything.
    constexpr int Limit = 300;
    const QString handshakeLimit = QStringLiteral("TLS handshake");
    const QString progressLimit = QStringLiteral("progress of a frame");
    Session::setPeerTimeouts(cutOffFor == handshakeLimit ? Limit : Session::DefaultHandshakeTimeout,
                             cutOffFor == handshakeLimit || cutOffFor == progressLimit
                                 ? Session::DefaultFirstFrameTimeout
                                 : Limit,
                             cutOffFor == progressLimit ? Limit : Session::DefaultFrameProgressTimeout);
    const auto restore = qScopeGuard([] {
        Session::setPeerTimeouts(Session::DefaultHandshakeTimeout, Session::DefaultFirstFrameTimeout,
                                 Session::DefaultFrameProgressTimeout);
    });
    MessageCapture log;

    // Started before connecting: the server's timer starts at some point after that, and a
    // loaded machine may hand the connected peer back to this thread only much later.
    QElapsedTimer clock;
    clock.start();
    RawPeer peer(*m_server, handshake);
    QVERIFY(peer.ready(handshake));
    peer.socket.write(sent);
    if (cutOffFor.isEmpty()) {
        QVERIFY(!peer.closedWithin(4 * Limit));
    } else {
        QVERIFY(peer.closedWithin(Wait));
        QVERIFY2(clock.elapsed() >= Limit - 50, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QStringLiteral("cut off: ") + cutOffFor), Wait);
    }
    QCOMPARE(answerCode(peer.socket.readAll()), answer);
}

void TestPeerLimits::tricklingFramesAreCutOff_data()
{
    QTest::addColumn<int>("tickMs");
    QTest::addColumn<int>("bytesPerTick");
    QTest::addColumn<bool>("cutOff");
    // The rate is 1000 bytes per second, the progress limit one second.
    QTest::newRow("a byte just within the progress limit") << 900 << 1 << true;
    QTest::newRow("a quarter of the rate") << 20 << 5 << true;
    QTest::newRow("ten times the rate") << 20 << 200 << false;
}

void TestPeerLimits::tricklingFramesAreCutOff()
{
    QFETCH(int, tickMs);
    QFETCH(int, bytesPerTick);
    QFETCH(bool, cutOff);
    constexpr int Rate = 1000;
    constexpr int GraceMs = 300;
    Session::setPeerTimeouts(Wait, Wait, 1000);
    Session::setFrameRateLimit(Rate, GraceMs);
    const auto restore = qScopeGuard([] {
        Session::setPeerTimeouts(Session::DefaultHandshakeTimeout, Session::DefaultFirstFrameTimeout,
                                 Session::DefaultFrameProgressTimeout);
        Session::setFrameRateLimit(Session::DefaultMinFrameRate, Session::DefaultFrameRateGrace);
    });
    MessageCapture log;

    // 8 KiB of random bytes that no compression shortens: the whole request takes ten times
    // the grace at ten times the rate.
    QByteArray padding(8192, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(padding.data()), padding.size() / 4);
    QByteArray rest = floodRequest(TestServer::adminPassForm(), QStringLiteral("Flood"),
                                   {EventData(QStringLiteral("padding"), padding)});
    RawPeer peer(*m_server, true);
    QVERIFY(peer.ready(true));
    // After a first frame: its own limit is not the one under test.
    peer.socket.write(frame(Protocol::KeepAlive, QByteArray()));
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    const auto sendMore = [&] {
        peer.socket.write(rest.left(bytesPerTick));
        rest.remove(0, bytesPerTick);
        if (rest.isEmpty())
            tick.stop();
    };
    connect(&tick, &QTimer::timeout, this, sendMore);
    QElapsedTimer clock;
    clock.start();
    sendMore();
    tick.start(tickMs);

    if (cutOff) {
        QVERIFY(peer.closedWithin(Wait));
        QVERIFY(!rest.isEmpty());
        QVERIFY2(clock.elapsed() >= GraceMs, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QStringLiteral("cut off: the least rate of a frame")), Wait);
        return;
    }
    QByteArray answer;
    QVERIFY(QTest::qWaitFor([&] {
        answer += peer.socket.readAll();
        return answerCode(answer) != -1 || peer.socket.state() != QAbstractSocket::ConnectedState;
    }, Wait));
    QCOMPARE(answerCode(answer), int(DispatchResult::OK));
    QVERIFY(!log.text().contains(QStringLiteral("cut off")));
}

void TestPeerLimits::incompleteFramesShareABudget()
{
    constexpr qint64 Budget = 4 << 20;
    constexpr int Peers = 8;
    FrameHandler::setIncompleteFrameBudget(Budget);
    const auto restore = qScopeGuard([] { FrameHandler::setIncompleteFrameBudget(FrameHandler::DefaultIncompleteFrameBudget); });

    // Each peer begins a 31 MiB request and sends 3 MiB of it: the budget holds one at most
    // (none when the reads of two took it past the budget before either was complete).
    const qint64 before = inUseKiB();
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < Peers; ++i) {
        peers.push_back(std::make_unique<RawPeer>(*m_server, true));
        QVERIFY(peers.back()->ready(true));
        peers.back()->socket.write(frame(Protocol::KeepAlive, QByteArray()) + FrameHeader::encode(Protocol::Request, 31 << 20)
                                   + QByteArray(3 << 20, 'x'));
    }
    const auto open = [&peers] {
        return std::count_if(peers.begin(), peers.end(), [](const std::unique_ptr<RawPeer>& peer) {
            return peer->socket.state() == QAbstractSocket::ConnectedState;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(open() <= 1, Wait);
    QVERIFY(FrameHandler::incompleteFrameBytes() <= Budget);
    const qint64 grown = inUseKiB() - before;
    QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("memory in use grew by %1 KiB").arg(grown)));
    // The server goes on serving.
    QCOMPARE(m_admin->ask("TestFlood", "Flood", {{"count", 0}, {"size", 0}}).code, int(DispatchResult::OK));
    peers.clear();
    QTRY_COMPARE_WITH_TIMEOUT(FrameHandler::incompleteFrameBytes(), qint64(0), Wait);
}

void TestPeerLimits::connectionsBeyondTheCapsAreClosed_data()
{
    QTest::addColumn<int>("moreInAll");
    QTest::addColumn<int>("moreFromOneAddress");
    QTest::addColumn<int>("kept");
    QTest::newRow("cap in all") << 2 << 1000 << 2;
    QTest::newRow("cap per address") << 1000 << 1 << 1;
}

void TestPeerLimits::connectionsBeyondTheCapsAreClosed()
{
    QFETCH(int, moreInAll);
    QFETCH(int, moreFromOneAddress);
    QFETCH(int, kept);
    SessionProxy* listener = m_server->server()->sessionProxy();
    const int maxConnections = listener->maxConnections();
    const int maxPerAddress = listener->maxConnectionsPerAddress();
    const auto restore = qScopeGuard([=] { listener->setConnectionLimits(maxConnections, maxPerAddress); });
    // The administrator's connection counts, in all and from 127.0.0.1.
    QTRY_COMPARE_WITH_TIMEOUT(listener->connectionCount(), 1, Wait);
    listener->setConnectionLimits(1 + moreInAll, 1 + moreFromOneAddress);

    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < kept + 2; ++i) {
        peers.push_back(std::make_unique<RawPeer>(*m_server, false));
        QVERIFY(peers.back()->ready(false));
    }
    for (int i = 0; i < kept + 2; ++i)
        QCOMPARE(peers[i]->closedWithin(i < kept ? 200 : Wait), i >= kept);
    QCOMPARE(listener->connectionCount(), 1 + kept);
    // Once they are gone, the places are free again.
    peers.clear();
    QTRY_COMPARE_WITH_TIMEOUT(listener->connectionCount(), 1, Wait);
    RawPeer again(*m_server, true);
    QVERIFY(again.ready(true));
}

void TestPeerLimits::aConnectionBeyondTheCapsWaitsForAPlace()
{
    SessionProxy* listener = m_server->server()->sessionProxy();
    const int maxConnections = listener->maxConnections();
    const int maxPerAddress = listener->maxConnectionsPerAddress();
    const auto restore = qScopeGuard([=] { listener->setConnectionLimits(maxConnections, maxPerAddress); });
    QTRY_COMPARE_WITH_TIMEOUT(listener->connectionCount(), 1, Wait);
    listener->setConnectionLimits(1000, 2);
    MessageCapture log;

    auto first = std::make_unique<RawPeer>(*m_server, true);
    QVERIFY(first->ready(true));
    RawPeer waiting(*m_server, true);
    QTRY_VERIFY_WITH_TIMEOUT(log.text().contains(QStringLiteral("Connection waits for a place")), Wait);
    QCOMPARE(listener->connectionCount(), 2);
    // The first one's session ends: its place goes to the one that waits.
    first.reset();
    QVERIFY(waiting.ready(true));
    QCOMPARE(listener->connectionCount(), 2);
}

void TestPeerLimits::acceptingResumesAfterItFailed()
{
    // What the listener does when accepting fails for want of descriptors: it has paused itself.
    SessionProxy* listener = m_server->server()->sessionProxy();
    listener->pauseAccepting();
    Q_EMIT listener->acceptError(QAbstractSocket::SocketResourceError);
    QElapsedTimer clock;
    clock.start();
    RawPeer peer(*m_server, true);
    QVERIFY(peer.ready(true));
    QVERIFY2(clock.elapsed() >= SessionProxy::AcceptRetryInterval - 100, qPrintable(QString::number(clock.elapsed())));
}

void TestPeerLimits::refusedParameterFloodCostsLittle()
{
    // Two million parameters of one name compress to a few KiB and would inflate to 30 MiB;
    // with a wrong password the server reads no parameter of them.
    QList<EventData> flood;
    flood.reserve(2000000);
    for (int i = 0; i < 2000000; ++i)
        flood.append(EventData(QStringLiteral("p"), 1));
    QString guid;
    std::unique_ptr<RequestProtocol> request(RequestFactory::build(EventTarget(QStringLiteral("TestFlood"), QStringLiteral("Flood")),
                                                                   AuthData(TestServer::adminName(), QStringLiteral("wrong")), flood, guid));
    const QByteArray bytes = frame(Protocol::Request, request->data());
    QVERIFY2(bytes.size() < 1 << 20, qPrintable(QString::number(bytes.size())));

    const qint64 before = inUseKiB();
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 8; ++i) {
        peers.push_back(std::make_unique<RawPeer>(*m_server, true));
        QVERIFY(peers.back()->ready(true));
        peers.back()->socket.write(bytes);
    }
    // Meanwhile the administrator is served.
    QCOMPARE(m_admin->ask("TestFlood", "Flood", {{"count", 0}, {"size", 0}}).code, int(DispatchResult::OK));
    QTest::qWait(500);
    const qint64 grown = inUseKiB() - before;
    qInfo("8 refused floods: memory in use grew by %lld KiB", grown);
    QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("memory in use grew by %1 KiB").arg(grown)));
}

void TestPeerLimits::descriptorsRunningOutDoNotBringTheServerDown_data()
{
    QTest::addColumn<bool>("capped");
    QTest::newRow("caps from the descriptor limit") << true;
    // Accepting itself and starting session threads then run into the limit.
    QTest::newRow("no caps") << false;
}

void TestPeerLimits::descriptorsRunningOutDoNotBringTheServerDown()
{
    QFETCH(bool, capped);
    constexpr int Descriptors = 256;
    constexpr int IdleSockets = 300;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(s_program, {QStringLiteral("--serve-with-descriptors"), QString::number(Descriptors),
                            QLatin1String(capped ? "capped" : "uncapped")});
    QVERIFY(child.waitForReadyRead(Wait));
    const QList<QByteArray> announced = child.readLine().trimmed().split(' ');
    QCOMPARE(announced.size(), 2);
    const quint16 port = quint16(announced[0].toUInt());
    QSslCertificate certificate(QByteArray::fromBase64(announced[1]), QSsl::Der);
    const QString pid = QString::number(child.processId());

    // More idle sockets than the server has descriptors.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < IdleSockets; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    QVERIFY(QTest::qWaitFor([&idle] {
        return std::all_of(idle.begin(), idle.end(), [](const std::unique_ptr<QTcpSocket>& socket) {
            return socket->state() != QAbstractSocket::ConnectingState && socket->state() != QAbstractSocket::HostLookupState;
        });
    }, Wait));
    QTest::qWait(1000);
    QCOMPARE(child.state(), QProcess::Running);
    QVERIFY(openDescriptors(QString(), pid).all < Descriptors);

    // A client that comes now is turned away, not left waiting: its connection is closed before
    // any handshake, at once for want of descriptors, after the wait for a place under the caps.
    {
        OrvoSession session;
        session.setTrustedCertificates({certificate});
        Client* connection = session.connection(OrvoSession::Main);
        const auto handshaken = catching(connection, &Client::sigConnected);
        const auto ended = catching(connection, &Client::sigDisconnected);
        const auto failed = catching(connection, &Client::sigConnectionFailed);
        QElapsedTimer clock;
        clock.start();
        connection->connectToHostSsl(QStringLiteral("127.0.0.1"), port);
        QVERIFY(QTest::qWaitFor([&] { return !ended->values().isEmpty() || !failed->values().isEmpty(); }, Wait));
        qInfo("turned away after %lld ms", clock.elapsed());
        QVERIFY(handshaken->values().isEmpty());
    }
    idle.clear();

    // A valid client is served within a second after the sockets go: neither the connections
    // of the burst still queued (closed by now) nor handshakes the listen queue had no room for
    // stand before it. The client tries again as ours do, should the server still be ending
    // the sessions of the idle sockets.
    QElapsedTimer clock;
    clock.start();
    const auto served = [&certificate, port] {
        OrvoSession session;
        *session.authData() = AuthData(TestServer::adminName(), TestServer::adminPassForm());
        session.setTrustedCertificates({certificate});
        Client* connection = session.connection(OrvoSession::Main);
        connection->connectToHostSsl(QStringLiteral("127.0.0.1"), port);
        return QTest::qWaitFor([connection] { return connection->connectionState() == Client::ConnectionState::Connected; }, 250)
                && subscribeAll(session, {PushEvent::makeId("TestFlood", "Flood", "Flooded")}, 1000);
    };
    while (!served())
        QVERIFY2(clock.elapsed() < Wait, "not served");
    qInfo("served %lld ms after the idle sockets closed", clock.elapsed());
    QVERIFY(clock.elapsed() < 1000);
    // The count over time tells a slow clean-up (still falling) from descriptors kept (stuck).
    QStringList counts;
    QElapsedTimer sinceServed;
    sinceServed.start();
    const bool released = QTest::qWaitFor([&] {
        const int open = openDescriptors(QString(), pid).all;
        if (counts.isEmpty() || !counts.last().endsWith(QStringLiteral(" %1").arg(open)))
            counts << QStringLiteral("%1 ms: %2").arg(sinceServed.elapsed()).arg(open);
        return open < 64;
    }, Wait);
    qInfo("open descriptors after the client was served: %s", qPrintable(counts.join(QStringLiteral(", "))));
    QVERIFY2(released, qPrintable(QStringLiteral("open descriptors after the client was served: %1; %2 threads; by kind:\n%3")
                                          .arg(counts.join(QStringLiteral(", ")), QString::number(threadCount(pid)), descriptorKinds(pid))));

    // Alive and not spinning: a spinning process takes a whole core in every second, this one
    // less than a quarter of one in some second of the next three (the first may still see the
    // end of the burst's clean-up on a loaded machine).
    const auto cpuTicks = [&pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return -1LL;
        const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
        return fields.value(11).toLongLong() + fields.value(12).toLongLong();
    };
    QStringList seconds;
    long long used = 0;
    for (int second = 0; second < 3 && (second == 0 || used > 25); ++second) {
        const long long ticks = cpuTicks();
        QTest::qWait(1000);
        used = cpuTicks() - ticks;
        seconds << QString::number(used);
    }
    QVERIFY2(used <= 25, qPrintable(QStringLiteral("CPU ticks per second: ") + seconds.join(QStringLiteral(", "))));
    QCOMPARE(child.state(), QProcess::Running);
    child.closeWriteChannel();
    QVERIFY(child.waitForFinished(Wait));
    QCOMPARE(child.exitCode(), 0);
}

// Child mode: a server with at most descriptors open descriptors, with the connection caps
// derived from that limit ("capped") or none ("uncapped"); prints its port and its certificate
// (DER, base64), serves until its standard input closes, then exits 0.
int serveWithDescriptors(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t(QByteArray(argv[2]).toULong());
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 2;
    TestServer server([](QList<ServerModule*>& modules) { modules << new FloodServer; });
    if (!server.start())
        return 3;
    if (std::strcmp(argv[3], "uncapped") == 0)
        server.server()->sessionProxy()->setConnectionLimits(100000, 100000);
    std::printf("%d %s\n", int(server.port()), server.certificate().certificate().toDer().toBase64().constData());
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&application, &input] {
        char byte;
        if (::read(0, &byte, 1) <= 0) {
            input.setEnabled(false);
            application.quit();
        }
    });
    const int code = application.exec();
    return server.stop() ? code : 4;
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--serve-with-descriptors") == 0)
        return serveWithDescriptors(argc, argv);
    QCoreApplication application(argc, argv);
    s_program = QCoreApplication::applicationFilePath();
    TestPeerLimits test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_peerlimits.moc"
