/*
 * Checks on loopback connections that KeepAliveWebSocket pings a silent connection, accepts any
 * incoming traffic as a sign of life and closes the connection when a ping brings nothing back.
 * The intervals are cut to milliseconds to keep the waits short. A QWebSocketServer serves as the
 * peer that answers pings by itself, and a scripted peer on raw TCP covers late, unusual or absent
 * replies. Results are read from socket signals and from log lines, which a global message handler
 * collects and which are emptied before each test.
 */
#include "web/keepalivewebsocket.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// Milliseconds. The silence limit spans five ticks, and the delays in the tests are fractions or
// multiples of it, so the two should be changed together.
constexpr int Tick = 10;
constexpr int Silence = 50;

// Global because a Qt message handler is a plain function and has no object to store into.
QStringList g_lines;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Recorded first and then passed on, so the messages still reach the test log.
    g_lines << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

int linesStartingWith(const QString& prefix)
{
    return int(std::count_if(g_lines.cbegin(), g_lines.cend(),
                             [&](const QString& line) { return line.startsWith(prefix); }));
}

KeepAliveWebSocket* attachFastKeepAlive(QWebSocket* socket)
{
    // Becomes a child of the socket, so callers do not delete it.
    auto* keepAlive = new KeepAliveWebSocket(socket);
    keepAlive->setTickInterval(Tick);
    keepAlive->setSilenceLimit(Silence);
    keepAlive->setVerbose(true);
    return keepAlive;
}

// A WebSocket peer that completes the opening handshake and then answers a ping only the way
// it is told to: with a pong or a text frame after a delay, or not at all. It records the
// opcodes of the frames the client sends and the payload of the close frame.
class ScriptedPeer : public QObject
{
public:
    enum Reply { NoReply, PongReply, TextReply };

    ScriptedPeer(Reply reply, int replyDelay)
        : m_reply(reply), m_replyDelay(replyDelay)
    {
        // Port 0 lets the system pick a free port, which url() then reports.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            // The server owns the socket. Only one client is served at a time: a second connection
            // would take over this pointer.
            m_socket = m_server.nextPendingConnection();
            connect(m_socket, &QTcpSocket::readyRead, this, &ScriptedPeer::onReadyRead);
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_server.serverPort())); }

    int pings = 0;
    QByteArray closePayload;
    // Kept apart from the payload, because a close frame may have an empty one.
    bool closed = false;

private:
    void onReadyRead()
    {
        // TCP may split the request anywhere, so bytes are collected until the blank line is
        // found. What follows it stays in the buffer as the first frame.
        m_buffer += m_socket->readAll();
        if (!m_upgraded) {
            const int end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            answerHandshake(m_buffer.left(end));
            m_buffer.remove(0, end + 4);
            m_upgraded = true;
        }
        readFrames();
    }

    void answerHandshake(const QByteArray& request)
    {
        QByteArray key;
        // Header names ignore case but the key does not, so the lowered copy is used only for the
        // comparison. trimmed() also removes the carriage return that the split leaves.
        for (const QByteArray& line : request.split('\n')) {
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(line.indexOf(':') + 1).trimmed();
        }
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                .toBase64();
        m_socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                        "Connection: Upgrade\r\nSec-WebSocket-Accept: "
                        + accept + "\r\n\r\n");
    }

    // Client frames are masked; the keep-alive only sends short control frames.
    void readFrames()
    {
        // Two header bytes plus four mask bytes are the smallest client frame.
        while (m_buffer.size() >= 6) {
            const int opcode = m_buffer.at(0) & 0x0f;
            // Seven bits are enough for control frames, whose payload is at most 125 bytes; longer
            // length forms are not read.
            const int length = m_buffer.at(1) & 0x7f;
            if (m_buffer.size() < 6 + length)
                return;
            QByteArray payload = m_buffer.mid(6, length);
            // The key sits in bytes 2 to 5 and repeats every four payload bytes. It is read from
            // the buffer, so the frame can be removed only afterwards.
            for (int i = 0; i < payload.size(); ++i)
                payload[i] = char(payload.at(i) ^ m_buffer.at(2 + i % 4));
            m_buffer.remove(0, 6 + length);
            if (opcode == 0x9) {
                ++pings;
                scheduleReply();
            } else if (opcode == 0x8) {
                closed = true;
                closePayload = payload;
            }
        }
    }

    void scheduleReply()
    {
        if (m_reply == NoReply)
            return;
        // The sizes are given because the pong's second byte is zero and would end a plain string.
        // 0x8a is a final pong without payload, 0x81 0x02 a text frame of two bytes.
        const QByteArray frame = m_reply == PongReply ? QByteArray("\x8a\x00", 2) : QByteArray("\x81\x02hi", 4);
        // The client may have disconnected before the delay is over, and the pointer is then null.
        QPointer<QTcpSocket> socket = m_socket;
        QTimer::singleShot(m_replyDelay, this, [socket, frame]() {
            if (socket)
                socket->write(frame);
        });
    }

    QTcpServer m_server;
    QTcpSocket* m_socket = nullptr;
    QByteArray m_buffer;
    bool m_upgraded = false;
    Reply m_reply;
    int m_replyDelay;
};

} // namespace

class TestKeepAlive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void nullSocketLeavesNoObject();
    void socketWithoutTrafficIsNeverPinged();
    void pingAfterSilenceAndPongKeepsOpen();
    void steadyTrafficSendsNoPing();
    void peerReply_data();
    void peerReply();
    void disconnectStopsTick();
};

void TestKeepAlive::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(captureMessage);
}

void TestKeepAlive::init()
{
    // Runs before each data row as well, so line counts start from zero.
    g_lines.clear();
}

void TestKeepAlive::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

void TestKeepAlive::nullSocketLeavesNoObject()
{
    QPointer<KeepAliveWebSocket> keepAlive = new KeepAliveWebSocket(nullptr);
    // The object is still there after construction: it removes itself by deferred deletion, which
    // the next line carries out without an event loop.
    QVERIFY(keepAlive);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(keepAlive.isNull());
}

void TestKeepAlive::socketWithoutTrafficIsNeverPinged()
{
    QWebSocket socket;
    auto* keepAlive = attachFastKeepAlive(&socket);
    QCOMPARE(keepAlive->parent(), &socket);
    auto* timer = keepAlive->findChild<QTimer*>();
    QVERIFY(timer && timer->isActive());
    // Four silence limits pass, yet silence counts only once traffic has been seen.
    QTest::qWait(Silence * 4);
    QCOMPARE(keepAlive->state(), KeepAliveWebSocket::Idle);
    QCOMPARE(linesStartingWith(QStringLiteral("PING")), 0);
}

void TestKeepAlive::pingAfterSilenceAndPongKeepsOpen()
{
    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QWebSocket client;
    attachFastKeepAlive(&client);
    QSignalSpy pongSpy(&client, &QWebSocket::pong);
    QSignalSpy disconnectedSpy(&client, &QWebSocket::disconnected);
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort())));

    // Three pongs show that the cycle starts again after an answer.
    QTRY_VERIFY_WITH_TIMEOUT(pongSpy.count() >= 3, 10000);
    QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(disconnectedSpy.count(), 0);
    QVERIFY(linesStartingWith(QStringLiteral("PING ")) >= 3);
    QVERIFY(linesStartingWith(QStringLiteral("PONG ")) >= 3);
    QVERIFY(g_lines.filter(QStringLiteral("void KeepAliveWebSocket::onTick()")).size() >= 3);
    QCOMPARE(linesStartingWith(QStringLiteral("Client did not respond")), 0);
}

void TestKeepAlive::steadyTrafficSendsNoPing()
{
    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QWebSocket client;
    auto* keepAlive = attachFastKeepAlive(&client);
    QSignalSpy pongSpy(&client, &QWebSocket::pong);
    QSignalSpy messageSpy(&client, &QWebSocket::textMessageReceived);
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort())));
    QTRY_VERIFY(server.hasPendingConnections());
    QWebSocket* peer = server.nextPendingConnection();
    QTimer chatter;
    connect(&chatter, &QTimer::timeout, peer, [peer]() { peer->sendTextMessage(QStringLiteral("tick")); });
    // One message each 10 ms, well inside the 50 ms limit.
    chatter.start(Silence / 5);

    // Forty messages take about 400 ms, some eight silence limits, so a ping would have had ample
    // time to appear.
    QTRY_VERIFY_WITH_TIMEOUT(messageSpy.count() >= 40, 10000);
    QCOMPARE(pongSpy.count(), 0);
    QCOMPARE(linesStartingWith(QStringLiteral("PING")), 0);
    QCOMPARE(keepAlive->state(), KeepAliveWebSocket::BytesReceived);
    QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
    // Also ends the timer's connection, for which peer is the context object.
    delete peer;
}

void TestKeepAlive::peerReply_data()
{
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("replyDelay");
    QTest::addColumn<bool>("staysOpen");

    QTest::newRow("no reply closes") << int(ScriptedPeer::NoReply) << 0 << false;
    QTest::newRow("prompt pong") << int(ScriptedPeer::PongReply) << 0 << true;
    // 50 / 3 gives 16 ms, late enough to miss the next tick but still ahead of the closing.
    QTest::newRow("late pong before the close tick") << int(ScriptedPeer::PongReply) << Silence / 3 << true;
    QTest::newRow("text frame instead of pong") << int(ScriptedPeer::TextReply) << Silence / 3 << true;
}

void TestKeepAlive::peerReply()
{
    QFETCH(int, reply);
    QFETCH(int, replyDelay);
    QFETCH(bool, staysOpen);

    ScriptedPeer peer(ScriptedPeer::Reply(reply), replyDelay);
    QWebSocket client;
    auto* keepAlive = attachFastKeepAlive(&client);
    QSignalSpy disconnectedSpy(&client, &QWebSocket::disconnected);
    client.open(peer.url());
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);

    if (staysOpen) {
        // A third ping is sent only if the replies to the first two were accepted.
        QTRY_VERIFY_WITH_TIMEOUT(peer.pings >= 3, 10000);
        QCOMPARE(disconnectedSpy.count(), 0);
        QCOMPARE(linesStartingWith(QStringLiteral("Client did not respond")), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(disconnectedSpy.count(), 1, 10000);
    // There is no second attempt: one unanswered ping ends the connection.
    QCOMPARE(peer.pings, 1);
    // The client may report the disconnect before the peer has read the close frame, so this has
    // to wait.
    QTRY_VERIFY(peer.closed);
    QCOMPARE(peer.closePayload, QByteArray("\x03\xe8", 2)); // 1000, no reason
    QCOMPARE(g_lines.filter(QStringLiteral(" Client did not respond to PING. Closing connection.")).size(), 1);
    QCOMPARE(keepAlive->state(), KeepAliveWebSocket::Idle);
    QVERIFY(!keepAlive->findChild<QTimer*>()->isActive());
}

void TestKeepAlive::disconnectStopsTick()
{
    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QWebSocket client;
    auto* keepAlive = attachFastKeepAlive(&client);
    auto* timer = keepAlive->findChild<QTimer*>();
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort())));
    QTRY_VERIFY(server.hasPendingConnections());
    QWebSocket* peer = server.nextPendingConnection();
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
    QVERIFY(timer->isActive());

    peer->close();
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!timer->isActive());
    QCOMPARE(keepAlive->state(), KeepAliveWebSocket::Idle);

    // The same socket is opened again to show that the keep-alive restarts its timer on a new
    // connection and need not be attached anew.
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort())));
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
    QVERIFY(timer->isActive());
    delete peer;
}

QTEST_MAIN(TestKeepAlive)
#include "tst_keepalive.moc"
