/*
 * Runs the WebChannel bridge over real loopback sockets: a QWebSocket client connects to the
 * server, the wrapper turns the connection into a transport, and its clientConnected signal hands
 * that transport to the test or to a QWebChannel. Server and wrapper are rebuilt for each test
 * function and data row, so no connection carries over. connectClient() is the common way to open
 * a connection and get hold of its server end.
 */
#include "web/webchannelclientwrapper.h"
#include "web/webchanneltransport.h"
#include "web/websocketserver.h"

#include "support/messagecapture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebChannel>
#include <QWebSocket>

#include <memory>

class TestWebChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void webViewOrigins_data();
    void webViewOrigins();
    void foreignOriginIsRefused();
    void objectsAreDeliveredOthersDropped();
    void sendsCompactJson();
    void channelAnswersInit();
    void disconnectDeletesTransportThenSocket();
    void noPendingConnectionGivesInertTransport();

private:
    // Connects a client with the given Origin (none when empty); returns the server's transport.
    WebChannelTransport* connectClient(QWebSocket* client);

    std::unique_ptr<WebSocketServer> m_server;
    // Works on the raw pointer of m_server; declared after it, so it is also destroyed first when
    // the members go.
    std::unique_ptr<WebChannelClientWrapper> m_wrapper;
};

void TestWebChannel::init()
{
    // Lets QSignalSpy keep the pointer in a QVariant, from which connectClient() reads it back.
    qRegisterMetaType<WebChannelTransport*>();
    m_server = std::make_unique<WebSocketServer>();
    m_wrapper = std::make_unique<WebChannelClientWrapper>(m_server.get());
    // Port 0 makes the system pick a free port, so parallel runs don't collide; the clients ask
    // serverPort() for the real one.
    QVERIFY(m_server->start(0, QWebSocketServer::NonSecureMode, QHostAddress::LocalHost,
                            QStringLiteral("OrvoSession WebChannel")));
}

void TestWebChannel::cleanup()
{
    // The wrapper goes first because it was given the server's raw pointer.
    m_wrapper.reset();
    m_server.reset();
}

WebChannelTransport* TestWebChannel::connectClient(QWebSocket* client)
{
    // Local and created before open(), so its first entry belongs to this client.
    QSignalSpy connected(m_wrapper.get(), &WebChannelClientWrapper::clientConnected);
    client->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_server->serverPort())));
    if (!connected.wait(5000))
        return nullptr;
    // The server can announce the connection before the client has handled the handshake reply,
    // and until then the client can't send.
    if (!QTest::qWaitFor([client] { return client->state() == QAbstractSocket::ConnectedState; }, 5000))
        return nullptr;
    // The transport is a child of the server's socket, so callers must not delete it.
    return connected.first().first().value<WebChannelTransport*>();
}

// Pages from qrc or file and clients without an origin pass. Web origins don't, not even
// localhost, nor does the opaque origin "null".
void TestWebChannel::webViewOrigins_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("none") << "" << true;
    QTest::newRow("qrc") << "qrc://" << true;
    QTest::newRow("qrc bare") << "qrc:" << true;
    QTest::newRow("file") << "file://" << true;
    QTest::newRow("http localhost") << "http://localhost:8080" << false;
    QTest::newRow("https") << "https://example.com" << false;
    QTest::newRow("opaque") << "null" << false;
}

void TestWebChannel::webViewOrigins()
{
    QFETCH(QString, origin);
    QFETCH(bool, allowed);
    QCOMPARE(WebChannelClientWrapper::isWebViewOrigin(origin), allowed);
}

void TestWebChannel::foreignOriginIsRefused()
{
    QSignalSpy connected(m_wrapper.get(), &WebChannelClientWrapper::clientConnected);
    QWebSocket foreign(QStringLiteral("http://127.0.0.1:8080"));
    // The refusal reaches the client as a disconnect, so that is the signal to wait for.
    QSignalSpy failed(&foreign, &QWebSocket::disconnected);
    foreign.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(m_server->serverPort())));
    QVERIFY(failed.wait(5000));
    QCOMPARE(connected.count(), 0);

    // A refusal must not stop the server from accepting the next, permitted client.
    QWebSocket own(QStringLiteral("qrc://"));
    QVERIFY(connectClient(&own));
}

void TestWebChannel::objectsAreDeliveredOthersDropped()
{
    QWebSocket client;
    WebChannelTransport* transport = connectClient(&client);
    QVERIFY(transport);
    QSignalSpy received(transport, &QWebChannelAbstractTransport::messageReceived);

    MessageCapture capture;
    // A WebSocket keeps the message order. The valid object goes last, so once it arrives the
    // other two have been handled, and a count of 1 shows they were dropped.
    client.sendTextMessage(QStringLiteral("[1,2]"));
    client.sendTextMessage(QStringLiteral("{"));
    client.sendTextMessage(QStringLiteral("{\"type\":6,\"id\":\"x\"}"));
    QVERIFY(received.wait(5000));
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.first().first().toJsonObject().value(QStringLiteral("id")).toString(), QStringLiteral("x"));
    QVERIFY(capture.text().contains(QStringLiteral("Received JSON message that is not an object:  \"[1,2]\"")));
    QVERIFY(capture.text().contains(QStringLiteral("Failed to parse text message as JSON object: \"{\" Error is: \"")));
    QCOMPARE(client.state(), QAbstractSocket::ConnectedState);
}

void TestWebChannel::sendsCompactJson()
{
    QWebSocket client;
    WebChannelTransport* transport = connectClient(&client);
    QVERIFY(transport);
    QSignalSpy text(&client, &QWebSocket::textMessageReceived);
    // QJsonObject keeps its keys sorted, which makes the text comparison stable. The ü must arrive
    // as itself and not as an escape sequence.
    transport->sendMessage(QJsonObject{ { QStringLiteral("a"), 1 }, { QStringLiteral("b"), QStringLiteral("ü x") } });
    QVERIFY(text.wait(5000));
    QCOMPARE(text.first().first().toString(), QStringLiteral("{\"a\":1,\"b\":\"ü x\"}"));
}

void TestWebChannel::channelAnswersInit()
{
    // Declared before the channel, so it is destroyed after the channel that publishes it.
    QObject published;
    published.setObjectName(QStringLiteral("probe"));
    QWebChannel channel;
    channel.registerObject(QStringLiteral("probe"), &published);
    // Has to be connected before the client, or the channel would miss the transport.
    connect(m_wrapper.get(), &WebChannelClientWrapper::clientConnected, &channel, &QWebChannel::connectTo);

    QWebSocket client;
    QVERIFY(connectClient(&client));
    QSignalSpy text(&client, &QWebSocket::textMessageReceived);
    client.sendTextMessage(QStringLiteral("{\"type\":3,\"id\":1}")); // Init
    QVERIFY(text.wait(5000));
    const QJsonObject answer = QJsonDocument::fromJson(text.first().first().toString().toUtf8()).object();
    QCOMPARE(answer.value(QStringLiteral("type")).toInt(), 10); // Response
    QCOMPARE(answer.value(QStringLiteral("id")).toInt(), 1);
    QVERIFY(answer.value(QStringLiteral("data")).toObject().contains(QStringLiteral("probe")));
}

void TestWebChannel::disconnectDeletesTransportThenSocket()
{
    QWebSocket client;
    QPointer<WebChannelTransport> transport = connectClient(&client);
    QVERIFY(transport);
    // Fetched while the transport still exists; the QPointers turn null when their objects are
    // deleted.
    QPointer<QObject> socket = transport->parent();
    QVERIFY(socket);
    client.close();
    QTRY_VERIFY(!transport);
    QTRY_VERIFY(!socket);
}

void TestWebChannel::noPendingConnectionGivesInertTransport()
{
    // Passing means that neither construction nor sending fails without a socket.
    WebChannelTransport transport(nullptr);
    QVERIFY(!transport.parent());
    transport.sendMessage(QJsonObject{ { QStringLiteral("a"), 1 } });
}

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestWebChannel)
#include "tst_webchannel.moc"
