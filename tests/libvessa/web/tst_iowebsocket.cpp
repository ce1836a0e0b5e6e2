/*
 * Drives IOWebSocket over byte streams the tests control, and checks both the bytes it puts on the
 * wire and the signals it emits. The transport is either a pair of linked in-memory devices or a
 * real local socket whose server end performs the opening handshake. Many pipe tests skip the
 * handshake by building an endpoint from a canned request, then send something and parse the
 * peer's buffer back into frames. Written bytes are visible at once, while a peer endpoint reads
 * them only when the event loop runs, so checks on raw bytes have to come before any waiting
 * macro.
 */
#include "web/iowebsocket.h"
#include "web/websocketframe.h"
#include "web/websockethandshakerequest.h"
#include "web/websockethandshakeresponse.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>
#include <QSet>
#include <QUuid>

#include <memory>

using namespace WebSocketProtocol;

namespace
{

// One end of an in-memory byte pipe. Writes land in the peer at once; readyRead and
// bytesWritten follow through the event loop like on a socket. maxPerWrite makes the device take
// only part of a write; failWrites makes every write fail.
class PipeDevice : public QIODevice
{
public:
    // Not owned. With no peer, written bytes are dropped but still count as accepted.
    PipeDevice* peer = nullptr;
    // Bytes this end has not read yet. The peer appends to it directly, and tests inspect it as
    // the wire contents.
    QByteArray incoming;
    // A negative value means no limit.
    qint64 maxPerWrite = -1;
    bool failWrites = false;
    int writeCalls = 0;

    bool isSequential() const override { return true; }
    // The base class count covers bytes QIODevice holds itself, so both have to be added to give
    // the reader a true total.
    qint64 bytesAvailable() const override { return incoming.size() + QIODevice::bytesAvailable(); }

    // Hands bytes to the reader as if they arrived in a read of their own.
    void deliver(const QByteArray& bytes)
    {
        // The signal is emitted directly, not queued, so a connected reader has already run when
        // this returns and tests can check its state on the next line.
        incoming.append(bytes);
        Q_EMIT readyRead();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // An empty buffer gives 0, not -1: on a sequential device that means nothing to read for
        // now, while -1 would report an error or the end of the stream.
        const qint64 n = qMin<qint64>(maxSize, incoming.size());
        memcpy(data, incoming.constData(), size_t(n));
        incoming.remove(0, int(n));
        return n;
    }

    qint64 writeData(const char* data, qint64 len) override
    {
        // Counted before the failure check, so refused attempts show up too. Tests compare this
        // counter to prove that no write was even tried.
        ++writeCalls;
        if (failWrites)
            return -1;
        // With a limit of 1000, a write of 2500 bytes takes 1000 and returns 1000; the caller has
        // to offer the other 1500 again.
        const qint64 n = maxPerWrite < 0 ? len : qMin(len, maxPerWrite);
        if (peer)
        {
            peer->incoming.append(data, int(n));
            // Queued so that the write returns before the peer reacts. A direct signal would let
            // two endpoints that answer each other recurse inside their write calls.
            QPointer<PipeDevice> target(peer);
            QMetaObject::invokeMethod(
                peer, [target]() { if (target) Q_EMIT target->readyRead(); }, Qt::QueuedConnection);
        }
        // Reports the accepted count, not the requested one, and only after the write has
        // returned.
        QMetaObject::invokeMethod(this, [this, n]() { Q_EMIT bytesWritten(n); }, Qt::QueuedConnection);
        return n;
    }
};

// Two devices wired crosswise: what is written to a is found in b.incoming, and the other way
// round. Endpoints built on them must be destroyed before the pipe.
struct Pipe
{
    PipeDevice a;
    PipeDevice b;
    Pipe()
    {
        a.peer = &b;
        b.peer = &a;
        // Unbuffered, so unread bytes stay in incoming where the tests can see them instead of
        // moving into QIODevice's own read buffer.
        a.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
        b.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
};

// The key is the sample from the WebSocket standard, so the matching accept value is known in
// advance and can be compared literally.
const QByteArray sampleRequest = QByteArrayLiteral("GET /chat HTTP/1.1\r\nHost: localhost:80\r\nUpgrade: websocket\r\n"
                                                   "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                                   "Sec-WebSocket-Version: 13\r\n\r\n");

// Server endpoint on device as the server hands it over after a valid handshake.
IOWebSocket* upgradedServer(QIODevice* device, QObject* parent, const QByteArray& pending = QByteArray())
{
    WebSocketHandshakeRequest request(80, false);
    // The request is complete in this one feed, which has to happen before the response is built
    // from it.
    request.feed(sampleRequest);
    WebSocketHandshakeResponse response(request, QString(), true, {Version13}, {}, {});
    // pending holds bytes that came after the handshake; the endpoint treats them as the start of
    // its frame stream. A caller that passes no parent has to delete the result itself.
    return IOWebSocket::upgradeFrom(device, request, response, parent, pending);
}

// Works on its own copy because readFrame consumes the bytes it parses. The device buffer passed
// in stays intact for an endpoint that still has to read it.
QList<WebSocketFrame> readFrames(QByteArray bytes)
{
    QList<WebSocketFrame> frames;
    while (!bytes.isEmpty())
    {
        WebSocketFrame frame = WebSocketFrame::readFrame(&bytes);
        // A truncated or invalid tail ends the list without any error, so comparing the number of
        // frames is what reveals it.
        if (frame.isIncomplete() || !frame.isValid())
            break;
        frames << frame;
    }
    return frames;
}

// Builds a masked frame as a client would send it. The header comes from a throwaway endpoint
// without a device, since composing a header writes nothing.
QByteArray clientFrame(OpCode opCode, const QByteArray& payload, bool last = true)
{
    IOWebSocket builder(nullptr);
    // Fixed, so the bytes are the same on each run, and not zero, because a key of zero produces a
    // header without a mask.
    const quint32 key = 0x37FA213D;
    QByteArray bytes = payload;
    // The payload must be masked with the same key the header announces. Masking keeps the length,
    // so the header can use the size of the plain payload.
    mask(&bytes, key);
    return builder.getFrameHeader(opCode, quint64(payload.size()), key, last) + bytes;
}

// Starts 3, 10, 17 and passes through all 256 byte values before it repeats, so data shifted by
// fewer than 256 bytes no longer matches.
QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

// A local server that answers one opening handshake the way the WebSocket server does: the
// request is collected over as many reads as it takes, the answer written, the device upgraded and
// the bytes that followed the handshake handed over as the first frames.
class HandshakeServer : public QObject
{
public:
    QLocalServer server;
    QPointer<QLocalSocket> socket;
    QPointer<IOWebSocket> endpoint;
    // Lives across reads because the request may arrive in pieces; a new connection replaces it
    // with a fresh parser.
    std::unique_ptr<WebSocketHandshakeRequest> request;
    QStringList texts; // text messages read by the endpoint, from its first frame on

    HandshakeServer()
    {
        // The random part keeps test runs that overlap from competing for the same server name.
        const QString name = QStringLiteral("tst_iowebsocket_") + QUuid::createUuid().toString(QUuid::Id128);
        QLocalServer::removeServer(name);
        server.listen(name);
        connect(&server, &QLocalServer::newConnection, this, [this]() {
            socket = server.nextPendingConnection();
            request.reset(new WebSocketHandshakeRequest(80, false));
            connect(socket.data(), &QLocalSocket::readyRead, this, &HandshakeServer::readHandshake);
            // Called once by hand, because request bytes that arrived before the signal was
            // connected would otherwise wait for a readyRead that may not come.
            readHandshake();
        });
    }
    ~HandshakeServer() override { server.close(); }

    void readHandshake()
    {
        if (endpoint || !socket)
            return;
        // Any result but Complete leaves the parser in place to continue with the next read.
        if (request->feed(socket->readAll()) != WebSocketHandshakeRequest::FeedResult::Complete)
            return;
        // Must come before the upgrade. Until endpoint is assigned, the guard at the top would not
        // stop another call from reading bytes that belong to the frame stream.
        disconnect(socket.data(), &QLocalSocket::readyRead, this, &HandshakeServer::readHandshake);
        WebSocketHandshakeResponse response(*request, QString(), true, {Version13}, {}, {});
        QTextStream stream(socket.data());
        stream.setCodec("ISO-8859-1");
        stream << response;
        // Pushes the text out of the stream's buffer, so the answer is in the socket ahead of any
        // frame the endpoint writes.
        stream.flush();
        // The remainder was already read from the socket together with the request, so the
        // endpoint could not fetch it from there.
        endpoint = IOWebSocket::upgradeFrom(socket, *request, response, this, request->takeRemainder());
        // Connecting this late catches the first message only if the endpoint reports the
        // handed-over bytes from the event loop and not from within upgradeFrom.
        connect(endpoint.data(), &IOWebSocket::textMessageReceived, this,
                [this](const QString& text) { texts << text; });
    }
};

} // namespace

// Qt Test runs each test slot once for each row of the slot with the same name plus _data.
// Endpoints parented to this object are deleted at the end of their test, because their devices
// live on that test's stack.
class TestIOWebSocket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frameHeaderKnownAnswers_data();
    void frameHeaderKnownAnswers();
    void outgoingFramesAndMasking_data();
    void outgoingFramesAndMasking();
    void serverHandshakeInOneOrManyReads_data();
    void serverHandshakeInOneOrManyReads();
    void messagesRoundTripBetweenEndpoints_data();
    void messagesRoundTripBetweenEndpoints();
    void pingIsAnsweredWithPong();
    void closeHandshakeCutsReasonOnCharacterBoundary_data();
    void closeHandshakeCutsReasonOnCharacterBoundary();
    void protocolViolationClosesWithProcessorCode();
    void shortWritesAreCompletedInOrder();
    void failedWriteStopsTheStream();
    void clientRequestText();
    void clientHandshakeAnswers_data();
    void clientHandshakeAnswers();
    void deviceClosingStopsReports();
};

void TestIOWebSocket::frameHeaderKnownAnswers_data()
{
    QTest::addColumn<int>("opCode");
    QTest::addColumn<quint64>("length");
    QTest::addColumn<quint32>("key");
    QTest::addColumn<bool>("last");
    QTest::addColumn<QByteArray>("expected");

    // 0x81 is the final bit 0x80 plus opcode 1 for text; the second byte holds no mask bit and
    // length 0.
    QTest::newRow("empty text") << int(OpCodeText) << quint64(0) << 0u << true << QByteArray::fromHex("8100");
    // The mask bit 0x80 is set beside length 0, and the four key bytes follow, highest first, even
    // though there is nothing to mask.
    QTest::newRow("masked empty") << int(OpCodeText) << quint64(0) << 0x01020304u << true
                                  << QByteArray::fromHex("818001020304");
    // 125 (0x7d) is the largest length that fits into the second byte. The first byte is 0 because
    // the frame is neither final nor the start of a message.
    QTest::newRow("125 continuation") << int(OpCodeContinue) << quint64(125) << 0u << false
                                      << QByteArray::fromHex("007d");
    // From 126 on the second byte is only a marker: 0x7e announces a 16-bit length, here 0x007e.
    QTest::newRow("126 uses 16 bits") << int(OpCodeBinary) << quint64(126) << 0u << true
                                      << QByteArray::fromHex("827e007e");
    QTest::newRow("65535 uses 16 bits") << int(OpCodeBinary) << quint64(65535) << 0u << true
                                        << QByteArray::fromHex("827effff");
    // 0xff is the mask bit plus 127, the marker for an eight-byte length. The key comes after the
    // length: 2 + 8 + 4 = 14 bytes.
    QTest::newRow("65536 uses 64 bits") << int(OpCodeBinary) << quint64(65536) << 0xA1B2C3D4u << true
                                        << QByteArray::fromHex("82ff0000000000010000a1b2c3d4");
    QTest::newRow("524288") << int(OpCodeText) << quint64(524288) << 0u << true
                            << QByteArray::fromHex("817f0000000000080000");
}

void TestIOWebSocket::frameHeaderKnownAnswers()
{
    QFETCH(int, opCode);
    QFETCH(quint64, length);
    QFETCH(quint32, key);
    QFETCH(bool, last);
    QFETCH(QByteArray, expected);
    IOWebSocket socket(nullptr);
    // Compared as hex so that a mismatch is readable in the test log.
    QCOMPARE(socket.getFrameHeader(OpCode(opCode), length, key, last).toHex(), expected.toHex());

    QSignalSpy errors(&socket, &IOWebSocket::error);
    // The protocol keeps the top bit of the 64-bit length clear, so 2^63 is the first length that
    // cannot be sent. The result is an empty header plus an error.
    QVERIFY(socket.getFrameHeader(OpCodeText, quint64(1) << 63, 0, true).isEmpty());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("WebSocket::getHeader: payload too big!"));
    socket.getFrameHeader(OpCodeText, quint64(1) << 63, 0, true); // same text again: reported once
    QCOMPARE(errors.count(), 1);
}

void TestIOWebSocket::outgoingFramesAndMasking_data()
{
    QTest::addColumn<bool>("masking");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("frameSizes");

    for (bool masking : {false, true})
    {
        const char* side = masking ? "masked" : "plain";
        // An empty message still takes one frame with an empty payload, hence a list holding 0
        // rather than an empty list.
        QTest::addRow("%s empty", side) << masking << 0 << QList<int>{0};
        QTest::addRow("%s exactly one frame", side) << masking << 524288 << QList<int>{524288};
        // 524289 = 524288 + 1, so the last byte travels in a frame of its own.
        QTest::addRow("%s one byte over", side) << masking << 524289 << QList<int>{524288, 1};
    }
}

void TestIOWebSocket::outgoingFramesAndMasking()
{
    QFETCH(bool, masking);
    QFETCH(int, size);
    QFETCH(QList<int>, frameSizes);

    Pipe pipe;
    IOWebSocket* socket = upgradedServer(&pipe.a, this);
    // An endpoint upgraded on the server side starts without masking; turning it on by hand lets
    // the same code test the client's way of sending.
    QVERIFY(!socket->isMaskingEnabled());
    socket->enableMasking(masking);
    const QByteArray data = patternBytes(size);
    // The result counts payload bytes only, not the frame headers.
    QCOMPARE(socket->sendBinaryMessage(data), qint64(size));

    const QByteArray wire = pipe.b.incoming;
    // 0x82 is a final binary frame. 0x02 lacks the final bit because more frames follow.
    QCOMPARE(quint8(wire.at(0)), quint8(frameSizes.size() == 1 ? 0x82 : 0x02));
    const QList<WebSocketFrame> frames = readFrames(wire);
    QCOMPARE(frames.size(), frameSizes.size());
    QByteArray joined;
    QSet<quint32> keys;
    for (int i = 0; i < frames.size(); ++i)
    {
        QCOMPARE(frames.at(i).payload().size(), frameSizes.at(i));
        // Only the first frame names the message type; later ones are continuations, and only the
        // last has the final bit.
        QCOMPARE(frames.at(i).opCode(), i == 0 ? OpCodeBinary : OpCodeContinue);
        QCOMPARE(frames.at(i).isFinalFrame(), i == frames.size() - 1);
        QCOMPARE(frames.at(i).hasMask(), masking);
        keys << frames.at(i).mask();
        joined += frames.at(i).payload();
    }
    // Holds with masking too, because readFrame hands out payloads that are already unmasked.
    QCOMPARE(joined, data);
    if (masking)
        QCOMPARE(keys.size(), frames.size()); // a fresh key per frame
    delete socket;
}

void TestIOWebSocket::serverHandshakeInOneOrManyReads_data()
{
    QTest::addColumn<bool>("byteByByte");
    QTest::newRow("one read") << false;
    QTest::newRow("byte by byte") << true;
}

void TestIOWebSocket::serverHandshakeInOneOrManyReads()
{
    QFETCH(bool, byteByByte);
    HandshakeServer server;
    QLocalSocket client;
    client.connectToServer(server.server.serverName());
    QVERIFY(client.waitForConnected(5000));

    // The first frame follows the handshake in the same stream.
    const QByteArray bytes = sampleRequest + clientFrame(OpCodeText, "hallo ü");
    if (byteByByte)
    {
        for (int i = 0; i < bytes.size(); ++i)
        {
            client.write(bytes.mid(i, 1));
            client.flush();
            // Gives the server a turn after each byte, so that the request can be cut anywhere,
            // even inside the blank line that ends it.
            QCoreApplication::processEvents();
        }
    }
    else
    {
        client.write(bytes);
        client.flush();
    }
    QTRY_VERIFY(server.endpoint);
    QTRY_COMPARE(server.texts, QStringList{QStringLiteral("hallo ü")});
    QCOMPARE(server.endpoint->requestUrl().path(), QStringLiteral("/chat"));

    QByteArray answer;
    // The macro evaluates its expression repeatedly, so new bytes have to be added to answer;
    // assigning them would lose what earlier rounds had read.
    QTRY_VERIFY((answer += client.readAll()).contains("\r\n\r\n"));
    QVERIFY2(answer.startsWith("HTTP/1.1 101"), answer.constData());
    QVERIFY(answer.contains("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));
}

void TestIOWebSocket::messagesRoundTripBetweenEndpoints_data()
{
    QTest::addColumn<bool>("binary");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("frames");

    QTest::newRow("empty text") << false << 0 << 1;
    QTest::newRow("short text") << false << 100 << 1;
    QTest::newRow("binary 65536") << true << 65536 << 1;
    // 1572864 is exactly 3 * 524288, so there must be no empty fourth frame. The next row adds one
    // character and needs that fourth frame.
    QTest::newRow("binary 1.5 MB") << true << 1572864 << 3;
    QTest::newRow("text 1.5 MB and one") << false << 1572865 << 4;
}

void TestIOWebSocket::messagesRoundTripBetweenEndpoints()
{
    QFETCH(bool, binary);
    QFETCH(int, size);
    QFETCH(int, frames);

    HandshakeServer server;
    QLocalSocket device;
    device.connectToServer(server.server.serverName());
    QVERIFY(device.waitForConnected(5000));
    // The client works on the bare local socket; open() sends the request that HandshakeServer
    // answers.
    IOWebSocket client(&device);
    QSignalSpy connected(&client, &IOWebSocket::connected);
    QVERIFY(client.open(QUrl(QStringLiteral("ws://localhost/chat"))));
    QTRY_COMPARE(connected.count(), 1);
    QTRY_VERIFY(server.endpoint);
    IOWebSocket* peer = server.endpoint;

    // The server echoes; the client sees the message come back in the same frames.
    connect(peer, &IOWebSocket::textMessageReceived, peer, &IOWebSocket::sendTextMessage);
    connect(peer, &IOWebSocket::binaryMessageReceived, peer, &IOWebSocket::sendBinaryMessage);
    // The string form of the signals lets one variable choose between two signals with different
    // argument types.
    const char* frameSignal = binary ? SIGNAL(binaryFrameReceived(QByteArray, bool))
                                     : SIGNAL(textFrameReceived(QString, bool));
    QSignalSpy serverFrames(peer, frameSignal);
    QSignalSpy clientFrames(&client, frameSignal);
    QSignalSpy texts(&client, &IOWebSocket::textMessageReceived);
    QSignalSpy binaries(&client, &IOWebSocket::binaryMessageReceived);

    QByteArray data = patternBytes(size);
    // Pattern bytes are no valid text, so text rows use one repeated ASCII letter. That also makes
    // characters and bytes equal in number; size 100 gives 100 % 26 = 22, the letter w.
    if (!binary)
        data.fill('a' + (size % 26));
    if (binary)
        QCOMPARE(client.sendBinaryMessage(data), qint64(size));
    else
        QCOMPARE(client.sendTextMessage(QString::fromLatin1(data)), qint64(size));

    QSignalSpy& messages = binary ? binaries : texts;
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 20000);
    if (binary)
        QCOMPARE(binaries.at(0).at(0).toByteArray(), data);
    else
        QCOMPARE(texts.at(0).at(0).toString(), QString::fromLatin1(data));
    // By now the message has gone both ways, so these counts show that each direction used the
    // expected number of frames.
    QCOMPARE(serverFrames.count(), frames);
    QCOMPARE(clientFrames.count(), frames);
    QVERIFY(client.errorString().isEmpty());
    QVERIFY(peer->errorString().isEmpty());
}

void TestIOWebSocket::pingIsAnsweredWithPong()
{
    Pipe pipe;
    IOWebSocket& client = *upgradedServer(&pipe.a, this);
    client.enableMasking(true);
    IOWebSocket* server = upgradedServer(&pipe.b, this);
    client.ping(QByteArray(200, 'p'));
    // Has to run before the event loop does, because the server then takes the ping out of this
    // buffer. 125 bytes is the most a control frame may carry.
    QCOMPARE(readFrames(pipe.b.incoming).value(0).payload(), QByteArray(125, 'p')); // cut before sending

    QSignalSpy pongs(&client, &IOWebSocket::pong);
    // Waiting runs the loop: the server reads the ping and writes its pong, and the client reports
    // it.
    QTRY_COMPARE(pongs.count(), 1);
    QCOMPARE(pongs.at(0).at(1).toByteArray(), QByteArray(125, 'p'));
    delete server;
    delete &client;
}

void TestIOWebSocket::closeHandshakeCutsReasonOnCharacterBoundary_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << QString();
    // A close frame carries at most 125 bytes, two of them for the code, which leaves 125 - 2 =
    // 123 for the reason.
    QTest::newRow("200 ASCII") << QString(200, QLatin1Char('x')) << QString(123, QLatin1Char('x'));
    // 2-byte characters: 123 bytes would split the 62nd one.
    QTest::newRow("umlauts") << QString(100, QChar(0xE4)) << QString(61, QChar(0xE4));
    // 3-byte characters fit exactly.
    QTest::newRow("euro signs") << QString(50, QChar(0x20AC)) << QString(41, QChar(0x20AC));
    // One character but two UTF-16 units, so the cut must not separate them either. In the row
    // below 3 + 30 * 4 = 123 bytes fit exactly.
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // 4 bytes
    QTest::newRow("4-byte after ASCII") << QStringLiteral("abc") + pair.repeated(40)
                                        << QStringLiteral("abc") + pair.repeated(30);
}

void TestIOWebSocket::closeHandshakeCutsReasonOnCharacterBoundary()
{
    QFETCH(QString, reason);
    QFETCH(QString, expected);

    Pipe pipe;
    // Declared after the pipe, so it is destroyed while its device still exists.
    std::unique_ptr<IOWebSocket> clientOwner(upgradedServer(&pipe.a, nullptr));
    IOWebSocket& client = *clientOwner;
    client.enableMasking(true);
    IOWebSocket* server = upgradedServer(&pipe.b, this);
    QSignalSpy clientClosing(&client, &IOWebSocket::aboutToClose);
    QSignalSpy serverClosing(server, &IOWebSocket::aboutToClose);
    QSignalSpy serverErrors(server, &IOWebSocket::error);

    client.close(CloseCodeGoingAway, reason);
    // Checked before the event loop runs: the reason is cut while the frame is built, and the
    // endpoint keeps the cut text rather than the one passed in.
    QCOMPARE(client.closeReason(), expected);
    QCOMPARE(client.closeCode(), CloseCodeGoingAway);
    const QList<WebSocketFrame> sent = readFrames(pipe.b.incoming);
    QCOMPARE(sent.size(), 1);
    // The first two payload bytes are the close code.
    QCOMPARE(sent.at(0).payload().mid(2), expected.toUtf8());
    QCOMPARE(clientClosing.count(), 1);

    // The server echoes code and reason; the client sends nothing more.
    QTRY_VERIFY(client.isCloseFrameReceived());
    QVERIFY(server->isCloseFrameReceived());
    QCOMPARE(server->closeCode(), CloseCodeGoingAway);
    QCOMPARE(server->closeReason(), expected);
    QCOMPARE(serverClosing.count(), 1);
    QCOMPARE(serverErrors.count(), 0);
    // A second close must neither write another frame nor announce the closing again, nor may it
    // depend on the new code and reason.
    const int writes = pipe.a.writeCalls;
    client.close(CloseCodeNormal, QStringLiteral("again"));
    QCOMPARE(pipe.a.writeCalls, writes);
    QCOMPARE(clientClosing.count(), 1);
    delete server;
}

void TestIOWebSocket::protocolViolationClosesWithProcessorCode()
{
    Pipe pipe;
    IOWebSocket* server = upgradedServer(&pipe.a, this);
    QSignalSpy closing(server, &IOWebSocket::aboutToClose);
    QSignalSpy texts(server, &IOWebSocket::textMessageReceived);

    // A reserved opcode, then a good frame that must not be read as part of the stream.
    pipe.a.deliver(clientFrame(OpCodeReserved3, "x") + clientFrame(OpCodeText, "late"));
    QCOMPARE(closing.count(), 1);
    QCOMPARE(server->closeCode(), CloseCodeProtocolError);
    QVERIFY(!server->closeReason().isEmpty());
    const QList<WebSocketFrame> answer = readFrames(pipe.b.incoming);
    QCOMPARE(answer.size(), 1);
    QCOMPARE(answer.at(0).opCode(), OpCodeClose);
    QVERIFY(!answer.at(0).hasMask());
    // 0x03ea is 1002, the code for a protocol error, in network byte order.
    QCOMPARE(answer.at(0).payload().left(2).toHex(), QByteArray("03ea"));
    QCOMPARE(QString::fromUtf8(answer.at(0).payload().mid(2)), server->closeReason());
    QCOMPARE(texts.count(), 0);
    // The stream stays closed for frames that arrive in a later read as well.
    pipe.a.deliver(clientFrame(OpCodeText, "later still"));
    QCOMPARE(texts.count(), 0);
    delete server;
}

void TestIOWebSocket::shortWritesAreCompletedInOrder()
{
    Pipe pipe;
    pipe.a.maxPerWrite = 1000;
    IOWebSocket* server = upgradedServer(&pipe.a, this);
    QSignalSpy errors(server, &IOWebSocket::error);
    const QByteArray first = patternBytes(100000);
    // The full size is returned although the device took only part of it; the rest waits in the
    // endpoint and counts in pendingWriteSize.
    QCOMPARE(server->sendBinaryMessage(first), qint64(first.size()));
    QVERIFY(server->pendingWriteSize() > 0);
    // Written straight to the device, the ping would land in the middle of the unfinished binary
    // payload and break the framing, so it has to queue behind it.
    server->ping("between");
    QCOMPARE(server->sendTextMessage(QStringLiteral("second")), qint64(6));

    // The 100000 bytes plus a 10-byte header need at least 101 writes of 1000 bytes, which go on
    // while the event loop runs.
    QTRY_COMPARE(server->pendingWriteSize(), qint64(0));
    const QList<WebSocketFrame> frames = readFrames(pipe.b.incoming);
    QCOMPARE(frames.size(), 3);
    QCOMPARE(frames.at(0).payload(), first);
    QCOMPARE(frames.at(1).opCode(), OpCodePing);
    QCOMPARE(frames.at(1).payload(), QByteArray("between"));
    QCOMPARE(frames.at(2).payload(), QByteArray("second"));
    QCOMPARE(errors.count(), 0);
    delete server;
}

void TestIOWebSocket::failedWriteStopsTheStream()
{
    Pipe pipe;
    pipe.a.failWrites = true;
    IOWebSocket* server = upgradedServer(&pipe.a, this);
    QSignalSpy errors(server, &IOWebSocket::error);
    QCOMPARE(server->sendBinaryMessage(patternBytes(10)), qint64(0));
    // One failed message gives two reports in this order: first the device error, then the short
    // count for the message as a whole.
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Error writing bytes to device."));
    QCOMPARE(errors.at(1).at(0).toString(), QStringLiteral("Bytes written 0 != 10."));

    // Once the stream is broken nothing more is written, even when the device recovers.
    pipe.a.failWrites = false;
    const int writes = pipe.a.writeCalls;
    server->sendTextMessage(QStringLiteral("x"));
    server->ping();
    QCOMPARE(pipe.a.writeCalls, writes);
    delete server;
}

void TestIOWebSocket::clientRequestText()
{
    Pipe pipe;
    IOWebSocket client(&pipe.a);
    QVERIFY(client.open(QUrl(QStringLiteral("ws://localhost:5001/chat?x=1"))));
    const QByteArray request = pipe.b.incoming;
    // Anchored at both ends, so an extra or reordered header line fails. The key is 24 base64
    // characters, which encode 16 bytes.
    const QRegularExpression pattern(QStringLiteral(
        "^GET /chat HTTP/1.1\r\nHost: localhost:5001\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: ([A-Za-z0-9+/=]{24})\r\nSec-WebSocket-Version: 13\r\n\r\n$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(request));
    QVERIFY2(match.hasMatch(), request.constData());
    QCOMPARE(client.handshakeState(), IOWebSocket::NotStarted);

    // Emptied so that the next request starts at the first byte of the buffer.
    pipe.b.incoming.clear();
    QVERIFY(client.open(QUrl(QStringLiteral("ws://localhost"))));
    // A URL without port and path falls back to port 80 and "/".
    QVERIFY2(pipe.b.incoming.startsWith("GET / HTTP/1.1\r\nHost: localhost:80\r\n"), pipe.b.incoming.constData());
    QVERIFY(!pipe.b.incoming.contains(match.captured(1).toLatin1())); // a new key

    pipe.b.incoming.clear();
    // The escape already in the path is kept and not escaped twice, while the raw character
    // becomes its two UTF-8 bytes.
    QVERIFY(client.open(QUrl(QStringLiteral("ws://localhost/a%20b/\u00fc"))));
    QVERIFY2(pipe.b.incoming.startsWith("GET /a%20b/%C3%BC HTTP/1.1\r\n"), pipe.b.incoming.constData());

    QCOMPARE(client.calculateAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), QStringLiteral("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    QSignalSpy errors(&client, &IOWebSocket::error);
    // The line break in the host name would start a header line of its own, so the builder refuses
    // and returns an empty request.
    QVERIFY(client.createHandShakeRequest(QStringLiteral("/"), QStringLiteral("h\r\nX: y"), {}, {}, {}, "k", {})
                .isEmpty());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("The hostname contains newlines. Possible attack detected."));
    QVERIFY(!client.open(QUrl()));
    QCOMPARE(client.errorString(), QStringLiteral("Invalid URL."));
}

void TestIOWebSocket::clientHandshakeAnswers_data()
{
    QTest::addColumn<QByteArray>("answer"); // %ACCEPT% stands for the right accept value
    QTest::addColumn<bool>("byteByByte");
    QTest::addColumn<QString>("error");     // empty: connected

    const QByteArray good = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Accept: %ACCEPT%\r\n\r\n";
    QTest::newRow("accepted") << good << false << QString();
    QTest::newRow("accepted byte by byte") << good << true << QString();
    // A field may continue on the next line if that line starts with a space. Byte by byte, a line
    // end alone therefore does not tell whether the field is complete.
    QTest::newRow("folded field byte by byte")
        << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: WebSocket\r\nX-Info: a\r\n b\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: %ACCEPT%\r\n\r\n")
        << true << QString();
    QTest::newRow("connection list") << QByteArray(good).replace("Connection: Upgrade", "Connection: keep-alive, Upgrade")
                                     << false
                                     << QStringLiteral("IOWebSocket::processHandshake: Invalid statusline in response: "
                                                       "HTTP/1.1 101 Switching Protocols\r\n.");
    QTest::newRow("HTTP/1.0") << QByteArray(good).replace("HTTP/1.1", "HTTP/1.0") << false
                              << QStringLiteral("IOWebSocket::processHandshake: Invalid statusline in response: "
                                                "HTTP/1.0 101 Switching Protocols\r\n.");
    QTest::newRow("wrong accept") << QByteArray(good).replace("%ACCEPT%", "AAAA") << false
                                  << QStringLiteral("Accept-Key received from server AAAA does not match the client key %1.");
    QTest::newRow("400 other versions") << QByteArray("HTTP/1.1 400 Bad Request\r\nSec-WebSocket-Version: 8, 7\r\n\r\n")
                                        << false
                                        << QStringLiteral("Handshake: Server requests a version that we don't support: 8, 7.");
    // Version 13 is the one the client speaks, so this is not reported as a version mismatch but
    // as an unknown error.
    QTest::newRow("400 with 13") << QByteArray("HTTP/1.1 400 Bad Request\r\nSec-WebSocket-Version: 13\r\n\r\n") << false
                                 << QStringLiteral("IOWebSocket::processHandshake: Unknown error condition encountered. "
                                                   "Aborting connection.");
    QTest::newRow("403") << QByteArray("HTTP/1.1 403 Access Forbidden\r\n\r\n") << true
                         << QStringLiteral("IOWebSocket::processHandshake: Unhandled http status code: 403 "
                                           "(Access Forbidden\r\n).");
    QTest::newRow("bad status line") << QByteArray("HTTX/1.1 101 Switching\r\n\r\n") << false
                                     << QStringLiteral("Invalid statusline in response: HTTX/1.1 101 Switching\r\n.");
    QTest::newRow("endless status line") << QByteArray(9000, 'x') << false
                                         << QStringLiteral("IOWebSocket::processHandshake: Handshake answer line too long.");
    QTest::newRow("endless header line byte by byte")
        << (QByteArray("HTTP/1.1 101 Switching Protocols\r\nX-Junk: ") + QByteArray(9000, 'x')) << true
        << QStringLiteral("IOWebSocket::processHandshake: Handshake answer line too long.");
    // Each line has just 13 bytes, but the folded value grows to more than 10000, so the limit has
    // to apply to the joined field and not to single lines.
    QTest::newRow("endless folded value")
        << (QByteArray("HTTP/1.1 101 Switching Protocols\r\nX-Junk: a\r\n") + QByteArray(" bbbbbbbbbb\r\n").repeated(1000)
            + "\r\n")
        << false << QStringLiteral("IOWebSocket::processHandshake: Handshake answer line too long.");
    QTest::newRow("too many header fields")
        << (QByteArray("HTTP/1.1 101 Switching Protocols\r\n") + QByteArray("X-Junk: a\r\n").repeated(101) + "\r\n")
        << false << QStringLiteral("IOWebSocket::processHandshake: Too many header fields in the handshake answer.");
    QTest::newRow("header without colon") << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade websocket\r\n\r\n")
                                          << false << QStringLiteral("Malformed header in response: Upgrade websocket.");
}

void TestIOWebSocket::clientHandshakeAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, byteByByte);
    QFETCH(QString, error);

    Pipe pipe;
    IOWebSocket client(&pipe.a);
    QVERIFY(client.open(QUrl(QStringLiteral("ws://localhost:5001/chat"))));
    const QRegularExpression keyLine(QStringLiteral("Sec-WebSocket-Key: (\\S+)\r\n"));
    // The key is new for each request, so it is read back from the wire to work out the accept
    // value this client expects.
    const QByteArray key = keyLine.match(QString::fromLatin1(pipe.b.incoming)).captured(1).toLatin1();
    QCOMPARE(key.size(), 24);
    const QString accept = client.calculateAcceptKey(key);
    answer.replace("%ACCEPT%", accept.toLatin1());
    // The expected text contains the accept value, which is not known when the rows are built.
    if (error.contains(QLatin1String("%1")))
        error = error.arg(accept);

    QSignalSpy connected(&client, &IOWebSocket::connected);
    QSignalSpy errors(&client, &IOWebSocket::error);
    QSignalSpy texts(&client, &IOWebSocket::textMessageReceived);
    // A server frame in the same stream is read once the handshake is over.
    const QByteArray bytes = answer + QByteArray::fromHex("8102") + "hi";
    if (byteByByte)
    {
        for (char c : bytes)
            pipe.a.deliver(QByteArray(1, c));
    }
    else
    {
        pipe.a.deliver(bytes);
    }
    // Finished says only that the handshake is over; failed ones end in this state too.
    QCOMPARE(client.handshakeState(), IOWebSocket::Finished);
    if (error.isEmpty())
    {
        QCOMPARE(errors.count(), 0);
        QCOMPARE(connected.count(), 1);
    }
    else
    {
        QCOMPARE(connected.count(), 0);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), error);
    }
    // After a broken status line or header the rest of the block is no frame.
    if (!error.startsWith(QLatin1String("Invalid statusline")) && !error.startsWith(QLatin1String("Malformed"))
        && !error.contains(QLatin1String("too"), Qt::CaseInsensitive))
    {
        QCOMPARE(texts.count(), 1);
        QCOMPARE(texts.at(0).at(0).toString(), QStringLiteral("hi"));
    }
}

void TestIOWebSocket::deviceClosingStopsReports()
{
    Pipe pipe;
    // The frames wait in the endpoint's buffer when the device starts closing.
    IOWebSocket* server = upgradedServer(&pipe.a, this, clientFrame(OpCodeText, "one"));
    QSignalSpy disconnected(server, &IOWebSocket::disconnected);
    QSignalSpy texts(server, &IOWebSocket::textMessageReceived);
    // Closing the device is reported at once, before the endpoint gets its turn to read the
    // buffered frame.
    pipe.a.close();
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!server->isValid());
    // Gives any queued read a chance to run, so the count below shows that it reports nothing.
    QCoreApplication::processEvents();
    QCOMPARE(texts.count(), 0);
    delete server;
}

QTEST_GUILESS_MAIN(TestIOWebSocket)
#include "tst_iowebsocket.moc"
