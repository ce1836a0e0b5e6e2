/*
 * Checks how a server-end Client frames, queues and holds back packets, mostly by comparing the
 * exact bytes that reach the other end of a local socket. The packet helper builds the input,
 * Client::frameBytes gives the expected bytes, and LocalChannel carries the real ones. Framing,
 * locking and URL cases need no connection; the traffic cases must open the channel first and then
 * let the event loop run, since queued packets leave only as it turns.
 */
#include "protocol/frameheader.h"
#include "session/client.h"
#include "session/session.h"

#include "support/messagecapture.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace AppServer;

namespace
{

// Channel 0 stands for ordinary traffic and raw 0 for a packet that gets a header. The size is not
// set here, so a test that depends on it assigns it afterwards.
Client::Packet packet(const QByteArray& payload, quint64 channel = 0, qint32 raw = 0)
{
    Client::Packet p;
    p.payload = payload;
    p.type = 0;
    p.raw = raw;
    p.channelId = channel;
    return p;
}

// A server-end Client over one end of a connected local socket pair; the test reads the other end.
struct LocalChannel
{
    QLocalServer listener;
    QLocalSocket peer;
    QLocalSocket* accepted = nullptr;
    // The cast gives the null a type, so that it matches a constructor parameter taking a Database
    // pointer.
    Session session{ static_cast<Database*>(nullptr), nullptr };
    Client* client = nullptr;

    // On false, client is still null, so a test must check the result before it uses the channel.
    // The random name keeps runs at the same time from meeting on one socket.
    bool open()
    {
        const QString name = QStringLiteral("veltrane-client-") + QUuid::createUuid().toString(QUuid::Id128);
        if (!listener.listen(name))
            return false;
        peer.connectToServer(name);
        if (!listener.waitForNewConnection(5000) || !peer.waitForConnected(5000))
            return false;
        accepted = listener.nextPendingConnection();
        client = new Client(accepted, &session);
        return true;
    }

    // What the peer has read once expected bytes have come (within 5 s on a slow machine),
    // together with anything that followed within 100 ms: there must be nothing more.
    QByteArray received(const QByteArray& expected = QByteArray())
    {
        QByteArray bytes;
        // The caller compares what came; a time-out shows there.
        static_cast<void>(QTest::qWaitFor([&] { return (bytes += peer.readAll()).size() >= expected.size(); }, 5000));
        QTest::qWait(100);
        return bytes + peer.readAll();
    }
};

} // namespace

class TestClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frameBytes_data();
    void frameBytes();
    void channelLock();
    void webSocketUrl_data();
    void webSocketUrl();
    void sendWithoutSocket();
    void queueWritesInOrder();
    void nothingInFlightIsWrittenInTheCall();
    void lockHoldsOrdinaryTrafficBackUntilRelease();
    void foreignChannelWithoutLockIsDropped();
    void releasedPacketsGoBeforeLaterOnes();
};

void TestClient::frameBytes_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("raw");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray hundred(100, 'x');
    // The header is built by hand here, so that the encoder is not checked against itself: 0x64 is
    // 100, the payload's length, and the checksum of these ten bytes follows, low byte first.
    const QByteArray covered = QByteArray::fromHex("01006400000000000000");
    const quint16 crc = FrameHeader::crc16(covered);
    QByteArray header = covered;
    header.append(char(crc & 0xFF));
    header.append(char(crc >> 8));
    QTest::newRow("size from payload") << hundred << qint64(0) << 0 << header + hundred;
    // A declared size wins over the payload's length: the header announces 5000 bytes although
    // only three follow it.
    QByteArray declared = FrameHeader::encode(0, 5000);
    QTest::newRow("declared size") << QByteArray("abc") << qint64(5000) << 0 << declared + "abc";
    QTest::newRow("raw") << QByteArray("chunk") << qint64(0) << 1 << QByteArray("chunk");
}

void TestClient::frameBytes()
{
    QFETCH(QByteArray, payload);
    QFETCH(qint64, size);
    QFETCH(int, raw);
    QFETCH(QByteArray, expected);
    Client::Packet p = packet(payload, 0, raw);
    p.size = size;
    QCOMPARE(Client::frameBytes(p), expected);
}

void TestClient::channelLock()
{
    Client client;
    QVERIFY(client.lockChannel(7));
    // Locking again for the holder succeeds but is not counted: the single unlock below brings the
    // locked channel back to 0, which means no lock.
    QVERIFY(client.lockChannel(7));
    QVERIFY(!client.lockChannel(8));
    QCOMPARE(client.lockedChannel(), quint64(7));
    QVERIFY(!client.unlockChannel(8));
    QCOMPARE(client.lockedChannel(), quint64(7));
    QVERIFY(client.unlockChannel(7));
    QCOMPARE(client.lockedChannel(), quint64(0));
    QVERIFY(client.lockChannel(8));
}

void TestClient::webSocketUrl_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("url");
    QTest::newRow("loopback plain port") << "127.0.0.1" << 1337 << "ws://127.0.0.1:1337";
    QTest::newRow("localhost plain port") << "localhost" << 1337 << "ws://localhost:1337";
    QTest::newRow("ipv6 loopback") << "::1" << 1337 << "ws://[::1]:1337";
    QTest::newRow("remote host keeps TLS") << "cloud.example" << 1337 << "wss://cloud.example:1337";
    // Loopback alone does not give a plain connection; the same address with 1337 gives ws, with
    // 443 wss.
    QTest::newRow("other port") << "127.0.0.1" << 443 << "wss://127.0.0.1:443";
}

void TestClient::webSocketUrl()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, url);
    QCOMPARE(Client::webSocketUrl(host, port).toString(), url);
}

void TestClient::sendWithoutSocket()
{
    Client client;
    client.initClient();
    MessageCapture capture;
    // The two calls fail differently: send stops at its readiness check and logs it, while
    // privateSend gets as far as the absent socket. The capture has to exist before the call to
    // hold that message.
    QCOMPARE(client.send(packet("x")), Client::SendNotReady);
    QCOMPARE(client.privateSend(packet("x")), Client::SendNoSocket);
    QVERIFY(capture.text().contains(QStringLiteral("FAIL SendNotReady")));
    QCOMPARE(client.connectionState(), Client::ConnectionState::NotConnected);
}

void TestClient::queueWritesInOrder()
{
    LocalChannel channel;
    QVERIFY(channel.open());
    for (int i = 0; i < 5; ++i)
        channel.client->queue(packet(QByteArray(1, char('a' + i))));
    QByteArray expected;
    for (int i = 0; i < 5; ++i)
        expected += Client::frameBytes(packet(QByteArray(1, char('a' + i))));
    QByteArray got;
    // The macro evaluates its condition repeatedly, so each pass has to add to what was read
    // before.
    QTRY_VERIFY((got += channel.peer.readAll()).size() >= expected.size());
    QCOMPARE(got, expected);
}

// A packet queued at once is handed to the socket in the call when nothing is in flight; any
// other waits a turn of the event loop, together with what is queued in that turn, in order;
// one queued at once while another is in flight waits for that one's report like any other.
void TestClient::nothingInFlightIsWrittenInTheCall()
{
    LocalChannel channel;
    QVERIFY(channel.open());
    const QByteArray first = Client::frameBytes(packet("first"));
    const QByteArray second = Client::frameBytes(packet("second"));
    const QByteArray third = Client::frameBytes(packet("third"));

    channel.client->queue(packet("first"), true);
    // The event loop has not run since the call, so the frame still sits in the socket's buffer
    // and can be counted.
    QCOMPARE(channel.accepted->bytesToWrite(), qint64(first.size()));
    channel.client->queue(packet("second"), true);
    QCOMPARE(channel.accepted->bytesToWrite(), qint64(first.size()));
    QCOMPARE(channel.received(first + second), first + second);

    channel.client->queue(packet("first"));
    channel.client->queue(packet("second"), true);
    // Nothing is in flight, yet the second packet may not go at once, or it would overtake the
    // first, which waits for the loop.
    QCOMPARE(channel.accepted->bytesToWrite(), qint64(0));
    channel.client->queue(packet("third"));
    QCOMPARE(channel.received(first + second + third), first + second + third);
}

void TestClient::lockHoldsOrdinaryTrafficBackUntilRelease()
{
    LocalChannel channel;
    QVERIFY(channel.open());
    Client* client = channel.client;
    QVERIFY(client->lockChannel(42));
    // SendOK means accepted, not written: this packet stays held while channel 42 has the lock.
    QCOMPARE(client->send(packet("ordinary-1")), Client::SendOK);
    QCOMPARE(client->send(packet("stream-header", 42)), Client::SendOK);
    QCOMPARE(client->send(packet("ordinary-2")), Client::SendOK);
    QCOMPARE(client->send(packet("chunk", 42, 1)), Client::SendOK);
    const QByteArray stream = Client::frameBytes(packet("stream-header", 42)) + QByteArray("chunk");
    QCOMPARE(channel.received(stream), stream);

    QVERIFY(client->unlockChannel(42));
    const QByteArray held = Client::frameBytes(packet("ordinary-1")) + Client::frameBytes(packet("ordinary-2"));
    QCOMPARE(channel.received(held), held);
}

void TestClient::foreignChannelWithoutLockIsDropped()
{
    LocalChannel channel;
    QVERIFY(channel.open());
    MessageCapture capture;
    QCOMPARE(channel.client->send(packet("stray", 9, 1)), Client::SendChannelLocked);
    QVERIFY(channel.client->lockChannel(5));
    QCOMPARE(channel.client->send(packet("other sender", 9, 1)), Client::SendChannelLocked);
    QVERIFY(channel.client->unlockChannel(5));
    // Read after the unlock on purpose: a packet that had been held instead of dropped would come
    // out now.
    QCOMPARE(channel.received(), QByteArray());
    QVERIFY(capture.text().contains(QStringLiteral("SendChannelLocked")));
}

// Packets held back by a lock are posted when it goes; one sent right after, in the client's
// own thread, still goes after them.
void TestClient::releasedPacketsGoBeforeLaterOnes()
{
    LocalChannel channel;
    QVERIFY(channel.open());
    Client* client = channel.client;
    QVERIFY(client->lockChannel(42));
    QCOMPARE(client->send(packet("held-1")), Client::SendOK);
    QCOMPARE(client->send(packet("held-2")), Client::SendOK);
    QVERIFY(client->unlockChannel(42));
    // No event loop turn lies between the unlock and this send, so the released packets may still
    // be waiting; written directly, this one would reach the peer first.
    QCOMPARE(client->send(packet("later")), Client::SendOK);
    const QByteArray inOrder = Client::frameBytes(packet("held-1")) + Client::frameBytes(packet("held-2"))
        + Client::frameBytes(packet("later"));
    QCOMPARE(channel.received(inOrder), inOrder);
}

// The sockets need an application object with an event loop, but no GUI.
QTEST_GUILESS_MAIN(TestClient)
#include "tst_client.moc"
