/*
 * Exercises WebSocketServer in its two ways of working. In network mode it listens on a port,
 * filters clients by origin or path and hands out QWebSocket objects; in device mode it is given
 * one already connected device, reads the handshake from it and produces an IOWebSocket that it
 * owns. Tests start the server, attach a spy to the matching connection signal, act as the client
 * and then fetch the endpoint. Raw sockets take the place of QWebSocket where the exact bytes or
 * the status line matter. Client and server share one thread, so waiting must run the event loop.
 */
#include "web/iowebsocket.h"
#include "web/sslconfiguration.h"
#include "web/websocketserver.h"

#include "support/messagecapture.h"
#include "support/testcertificate.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QWebSocket>

#include <memory>

namespace
{

// Overrides the start hook to count its calls, which lets tests tell a successful start from a
// failed one.
class CountingServer : public WebSocketServer
{
public:
    int started = 0;

protected:
    void onStarted() override { ++started; }
};

// Each extra header must bring its own line ending, because the blank line that ends the request
// is appended directly. Passing an empty key leaves the whole key line out. The default is the
// sample key of RFC 6455, whose accept value is known.
QByteArray handshake(const QByteArray& extraHeaders,
                     const QByteArray& key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n")
{
    return "GET /chat HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + key
        + extraHeaders + "\r\n";
}

// A masked text frame of a client, short form only.
QByteArray clientTextFrame(const QByteArray& text)
{
    const QByteArray mask("\x01\x02\x03\x04", 4);
    QByteArray frame;
    frame.append(char(0x81));
    // Holds up to 125 bytes; 126 and 127 in this field announce a longer length form. "early"
    // gives 0x85, the mask bit plus 5.
    frame.append(char(0x80 | text.size()));
    frame.append(mask);
    // The key repeats every four bytes: in "early" the first byte 0x65 becomes 0x64, and the
    // fifth, 0x79, uses the first key byte again and becomes 0x78.
    for (int i = 0; i < text.size(); ++i)
        frame.append(char(text.at(i) ^ mask.at(i % 4)));
    return frame;
}

// A local socket pair: client is what the test writes to, server what the WebSocketServer reads.
struct LocalPair
{
    // Owns the accepted socket as its child, so it has to live as long as server is used.
    QLocalServer listener;
    QLocalSocket client;
    // Turns null by itself if the socket is deleted, so a test never holds a dangling pointer.
    QPointer<QLocalSocket> server;

    // Must succeed before the other members are used. It relies on blocking waits and needs no
    // running event loop.
    bool connect()
    {
        // A random name keeps parallel or earlier runs from occupying the same socket.
        const QString name = QStringLiteral("vessa-wss-") + QUuid::createUuid().toString(QUuid::Id128);
        if (!listener.listen(name))
            return false;
        client.connectToServer(name);
        if (!listener.waitForNewConnection(5000))
            return false;
        server = listener.nextPendingConnection();
        return server && client.waitForConnected(5000);
    }

    // Everything the server answered within the wait.
    QByteArray readAnswer(int waitMs = 200)
    {
        QByteArray answer;
        // Waits the full time even if data arrives early, because some callers expect silence and
        // only elapsed time can show that. The event loop runs meanwhile, so the server can read
        // and answer.
        QTest::qWait(waitMs);
        answer += client.readAll();
        return answer;
    }
};

} // namespace

class TestWebSocketServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void modeFromString_data();
    void modeFromString();
    void networkStartAnnouncesAndEchoes();
    void restartReleasesPreviousServer();
    void portInUseFails();
    void originFilterRefusesDuringHandshake();
    void pathFilter_data();
    void pathFilter();
    void tlsConnectionIsHandedOverAfterEncryption();
    void deviceModeSplitHandshakeUpgrades();
    void deviceModeRefusals_data();
    void deviceModeRefusals();
    void deviceModeNullDeviceAndNoWebSocket();
};

void TestWebSocketServer::modeFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::newRow("ws") << "ws" << int(QWebSocketServer::NonSecureMode);
    QTest::newRow("wss") << "wss" << int(QWebSocketServer::SecureMode);
    // Only the exact text "ws" selects the unencrypted mode. Other spellings and empty text end up
    // in the secure mode.
    QTest::newRow("upper case") << "WS" << int(QWebSocketServer::SecureMode);
    QTest::newRow("empty") << "" << int(QWebSocketServer::SecureMode);
}

void TestWebSocketServer::modeFromString()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    QCOMPARE(int(WebSocketServer::modeFromString(text)), mode);
}

void TestWebSocketServer::networkStartAnnouncesAndEchoes()
{
    CountingServer server;
    {
        MessageCapture capture;
        // Port 0 lets the system choose a free port, so the actual number has to be read from
        // serverPort afterwards.
        QVERIFY(server.start(0, QWebSocketServer::NonSecureMode, QHostAddress::LocalHost, QStringLiteral("Echo")));
        QVERIFY(capture.text().contains(QStringLiteral("Echo listening on port %1").arg(server.serverPort())));
    }
    QCOMPARE(server.started, 1);
    QCOMPARE(server.serverUrl().scheme(), QStringLiteral("ws"));
    // Both getters return null while there is nothing to hand out.
    QVERIFY(!server.nextPendingWebSocket());
    QVERIFY(!server.pendingIoWebSocket());

    QSignalSpy newConnection(&server, &WebSocketServer::newWebsocketConnection);
    QWebSocket client;
    QSignalSpy reply(&client, &QWebSocket::textMessageReceived);
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/x").arg(server.serverPort())));
    QVERIFY(newConnection.wait(5000));
    // The test takes ownership of the socket. Being declared after the server, it is destroyed
    // first and cannot be deleted a second time by a parent.
    std::unique_ptr<QWebSocket> accepted(server.nextPendingWebSocket());
    QVERIFY(accepted);
    // Connecting the socket's signal to its own send slot makes it an echo without further code.
    connect(accepted.get(), &QWebSocket::textMessageReceived, accepted.get(), &QWebSocket::sendTextMessage);
    // The server can announce the connection before the client has read the handshake answer, so
    // sending has to wait for the client's own state.
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
    client.sendTextMessage(QStringLiteral("grüß dich"));
    QVERIFY(reply.wait(5000));
    QCOMPARE(reply.first().first().toString(), QStringLiteral("grüß dich"));
}

void TestWebSocketServer::restartReleasesPreviousServer()
{
    CountingServer server;
    QVERIFY(server.start(0, QWebSocketServer::NonSecureMode, QHostAddress::LocalHost, QStringLiteral("first")));
    const quint16 firstPort = server.serverPort();
    // Starting again without stop replaces the running server and counts as a second start.
    QVERIFY(server.start(0, QWebSocketServer::NonSecureMode, QHostAddress::LocalHost, QStringLiteral("second")));
    QCOMPARE(server.started, 2);
    QVERIFY(server.serverPort() != firstPort);

    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, firstPort);
    // A refused connection shows that the old listener is really closed and not merely forgotten.
    QVERIFY(!probe.waitForConnected(2000));

    server.stop();
    QVERIFY(!server.isListening());
    QVERIFY(!server.nextPendingWebSocket());
}

void TestWebSocketServer::portInUseFails()
{
    WebSocketServer first;
    QVERIFY(first.start(0, QWebSocketServer::NonSecureMode, QHostAddress::LocalHost, QStringLiteral("a")));
    CountingServer second;
    MessageCapture capture;
    // The first server still holds the port, so start must return false, skip the start hook and
    // log the failure. The capture begins after the first start and sees only this attempt.
    QVERIFY(!second.start(first.serverPort(), QWebSocketServer::NonSecureMode, QHostAddress::LocalHost,
                          QStringLiteral("b")));
    QCOMPARE(second.started, 0);
    QVERIFY(capture.text().contains(QStringLiteral("FAIL Listen on port %1").arg(first.serverPort())));
}

void TestWebSocketServer::originFilterRefusesDuringHandshake()
{
    WebSocketServer server;
    // The filter returns true for origins that may connect.
    server.setOriginFilter([](const QString& origin) { return origin != QLatin1String("http://evil.example"); });
    QVERIFY(server.start(0, QWebSocketServer::NonSecureMode, QHostAddress::LocalHost, QStringLiteral("origin")));
    QSignalSpy newConnection(&server, &WebSocketServer::newWebsocketConnection);

    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(raw.waitForConnected(5000));
    raw.write(handshake("Sec-WebSocket-Version: 13\r\nOrigin: http://evil.example\r\n"));
    // Either sign will do, since a refused client may be answered and disconnected at almost the
    // same time.
    QTRY_VERIFY(raw.bytesAvailable() > 0 || raw.state() != QAbstractSocket::ConnectedState);
    QVERIFY(raw.readLine().startsWith("HTTP/1.1 403"));
    // Gives a wrongly emitted signal time to arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(newConnection.count(), 0);

    // The constructor argument is the origin sent in the handshake. This second client shows that
    // a refusal does not stop the server from accepting others.
    QWebSocket allowed(QStringLiteral("qrc://"));
    allowed.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort())));
    QVERIFY(newConnection.wait(5000));
    delete server.nextPendingWebSocket();
}

void TestWebSocketServer::pathFilter_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("splitAt");
    QTest::addColumn<QByteArray>("answer");
    const QByteArray rest = "Host: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    // A splitAt of 0 means the request is sent in one write.
    QTest::newRow("allowed path") << "GET /token HTTP/1.1\r\n" + rest << 0 << QByteArray("HTTP/1.1 101");
    // The request line arrives in two pieces; the handshake still reads the request from its start.
    QTest::newRow("allowed path, line split") << "GET /token HTTP/1.1\r\n" + rest << 7 << QByteArray("HTTP/1.1 101");
    // The filter compares with exactly "/token", so the query must be cut off before it is called.
    QTest::newRow("allowed path with a query") << "GET /token?x=1 HTTP/1.1\r\n" + rest << 0 << QByteArray("HTTP/1.1 101");
    QTest::newRow("other path") << "GET /chat HTTP/1.1\r\n" + rest << 0 << QByteArray("HTTP/1.1 403");
    QTest::newRow("no path") << "GET / HTTP/1.1\r\n" + rest << 0 << QByteArray("HTTP/1.1 403");
    QTest::newRow("broken request line") << "GET\r\n" + rest << 0 << QByteArray("HTTP/1.1 403");
    // One byte over the bound and without a line end. The server must give up on it by length and
    // not wait for the rest of the line.
    QTest::newRow("endless request line") << QByteArray(WebSocketServer::MaxRequestLineBytes + 1, 'a') << 0
                                          << QByteArray();
}

// Before the handshake is read, the path of its request line decides; a refused client never
// reaches the server's connections.
void TestWebSocketServer::pathFilter()
{
    QFETCH(QByteArray, request);
    QFETCH(int, splitAt);
    QFETCH(QByteArray, answer);
    WebSocketServer server;
    server.setPathFilter([](const QString& path) { return path == QLatin1String("/token"); });
    QVERIFY(server.start(0, QWebSocketServer::NonSecureMode, QHostAddress::LocalHost, QStringLiteral("path")));
    QSignalSpy newConnection(&server, &WebSocketServer::newWebsocketConnection);

    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(raw.waitForConnected(5000));
    if (splitAt > 0) {
        // Seven bytes are "GET /to". A server that judged the path this early would see "/to" and
        // refuse, so it has to wait for the full line.
        raw.write(request.left(splitAt));
        raw.flush();
        // Lets the server read the first piece on its own; without the pause both writes could
        // arrive together.
        QTest::qWait(100);
    }
    raw.write(request.mid(splitAt));
    QTRY_VERIFY(raw.bytesAvailable() > 0 || raw.state() != QAbstractSocket::ConnectedState);
    QTest::qWait(50);
    QVERIFY2(raw.readLine().startsWith(answer), qPrintable(QString::fromLatin1(answer)));
    // The expected status also decides the count: one connection for 101, none for the refusals.
    QCOMPARE(newConnection.count(), answer.contains("101") ? 1 : 0);
    // Null for the refused rows, where delete does nothing.
    delete server.nextPendingWebSocket();
}

void TestWebSocketServer::tlsConnectionIsHandedOverAfterEncryption()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("the openssl command is needed to make test certificates");
    QTemporaryDir dir;
    TestCertificate certificate;
    QVERIFY(certificate.create(dir.path()));
    // The configuration belongs to a shared instance, so the old one is kept and put back at the
    // end for the cases that follow.
    const QSslConfiguration previous = SslConfiguration::instance()->sslConfiguration();
    SslConfiguration::instance()->setSslConfiguration(certificate.serverConfiguration());

    WebSocketServer server;
    QVERIFY(server.start(0, QWebSocketServer::SecureMode, QHostAddress::LocalHost, QStringLiteral("tls")));
    QCOMPARE(server.serverUrl().scheme(), QStringLiteral("wss"));
    QSignalSpy newConnection(&server, &WebSocketServer::newWebsocketConnection);

    QWebSocket client;
    client.setSslConfiguration(certificate.clientConfiguration());
    QSignalSpy reply(&client, &QWebSocket::binaryMessageReceived);
    client.open(QUrl(QStringLiteral("wss://localhost:%1/").arg(server.serverPort())));
    QVERIFY(newConnection.wait(10000));
    std::unique_ptr<QWebSocket> accepted(server.nextPendingWebSocket());
    QVERIFY(accepted);
    connect(accepted.get(), &QWebSocket::binaryMessageReceived, accepted.get(), &QWebSocket::sendBinaryMessage);
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
    // The length is given because the data starts with a zero byte, which would end a C string at
    // once.
    client.sendBinaryMessage(QByteArray("\x00\x01\x02", 3));
    QVERIFY(reply.wait(5000));
    QCOMPARE(reply.first().first().toByteArray(), QByteArray("\x00\x01\x02", 3));

    // A client that never starts TLS is never handed over.
    QTcpSocket plain;
    plain.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(plain.waitForConnected(5000));
    plain.write(handshake("Sec-WebSocket-Version: 13\r\n"));
    QTest::qWait(200);
    // The count is still 1 from the encrypted client: a plain HTTP handshake on the secure port is
    // not announced.
    QCOMPARE(newConnection.count(), 1);

    SslConfiguration::instance()->setSslConfiguration(previous);
}

void TestWebSocketServer::deviceModeSplitHandshakeUpgrades()
{
    LocalPair pair;
    QVERIFY(pair.connect());
    WebSocketServer server;
    QSignalSpy upgraded(&server, &WebSocketServer::newIoSocketConnection);
    QVERIFY(server.start(pair.server));

    // The request arrives in three reads, the last one followed by the first frame.
    const QByteArray request = handshake("Sec-WebSocket-Version: 13\r\n");
    // The cuts at 10 and 70 cover the request without gap or overlap, the first one right before
    // "HTTP/1.1". Flushing and waiting after each part makes them separate reads, so the server
    // must collect the header across them.
    pair.client.write(request.left(10));
    pair.client.flush();
    QTest::qWait(50);
    pair.client.write(request.mid(10, 60));
    pair.client.flush();
    QTest::qWait(50);
    QCOMPARE(upgraded.count(), 0);
    // The end of the request and the first frame share one write. Bytes behind the blank line
    // therefore have to reach the frame reader and must not be dropped with the header.
    pair.client.write(request.mid(70) + clientTextFrame("early"));
    QVERIFY(upgraded.wait(5000));
    QVERIFY(!server.nextPendingWebSocket());

    IOWebSocket* endpoint = server.pendingIoWebSocket();
    QVERIFY(endpoint);
    // The server is the parent, so unlike the QWebSocket of network mode the test must not delete
    // this object.
    QCOMPARE(endpoint->parent(), &server);
    QCOMPARE(endpoint->requestUrl().path(), QStringLiteral("/chat"));
    // The spy can only be attached once the endpoint exists. The early frame must thus be reported
    // later than the connection signal, or it would be missed here.
    QSignalSpy message(endpoint, &IOWebSocket::textMessageReceived);
    QVERIFY(message.wait(5000));
    QCOMPARE(message.first().first().toString(), QStringLiteral("early"));

    QTRY_VERIFY(pair.client.bytesAvailable() > 0);
    const QByteArray answer = pair.client.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 101 Switching Protocols\r\n"), answer.constData());
    // The accept value RFC 6455 gives for its sample key: the Base64 form of the SHA-1 over the
    // key and a fixed GUID.
    QVERIFY(answer.contains("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));

    QPointer<IOWebSocket> guard(endpoint);
    server.stop();
    QVERIFY(!server.pendingIoWebSocket());
    // The getter is null right after stop, while the object itself may go later. Retrying runs the
    // event loop, which a deferred deletion needs.
    QTRY_VERIFY(!guard);
}

void TestWebSocketServer::deviceModeRefusals_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answerStart");
    // An empty answerStart means the server must stay silent; only the version mismatch gets an
    // HTTP answer.
    QTest::newRow("no key") << handshake("Sec-WebSocket-Version: 13\r\n", QByteArray()) << QByteArray();
    QTest::newRow("not a GET") << QByteArray("POST / HTTP/1.1\r\nHost: localhost\r\n\r\n") << QByteArray();
    QTest::newRow("version 8 only") << handshake("Sec-WebSocket-Version: 8\r\n")
                                    << QByteArray("HTTP/1.1 400 Bad Request\r\n");
}

void TestWebSocketServer::deviceModeRefusals()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answerStart);
    LocalPair pair;
    QVERIFY(pair.connect());
    WebSocketServer server;
    QSignalSpy upgraded(&server, &WebSocketServer::newIoSocketConnection);
    QVERIFY(server.start(pair.server));
    pair.client.write(request);
    const QByteArray answer = pair.readAnswer();
    QCOMPARE(upgraded.count(), 0);
    QVERIFY(!server.pendingIoWebSocket());
    if (answerStart.isEmpty()) {
        QCOMPARE(answer, QByteArray());
    } else {
        QVERIFY(answer.startsWith(answerStart));
        // The refusal names the version the server does speak, so a client could try again with
        // it.
        QVERIFY(answer.contains("Sec-WebSocket-Version: 13\r\n"));
    }
    // The device stays open and the server reads no more of it.
    QCOMPARE(pair.server->state(), QLocalSocket::ConnectedState);
    pair.client.write("more");
    // Exactly the four bytes of "more" remain unread. This shows both that the refused request was
    // consumed in full and that the server no longer reads from the device.
    QTRY_COMPARE(pair.server->bytesAvailable(), qint64(4));
}

void TestWebSocketServer::deviceModeNullDeviceAndNoWebSocket()
{
    WebSocketServer server;
    // A null device makes start return false, and the getters stay usable and return null.
    QVERIFY(!server.start(nullptr));
    QVERIFY(!server.nextPendingWebSocket());
    QVERIFY(!server.pendingIoWebSocket());
}

QTEST_GUILESS_MAIN(TestWebSocketServer)
#include "tst_websocketserver.moc"
