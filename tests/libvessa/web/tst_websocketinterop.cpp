#include "web/iowebsocket.h"
#include "web/sslconfiguration.h"
#include "web/websocketserver.h"

#include "support/testcertificate.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

// Our WebSocket endpoints against an independent implementation: the websockets package of the
// system's python3, driven by wspeer.py. The peer bounds its own run (15 s); every wait here runs
// the event loop, since both ends of each connection live in this thread's loop or the peer.

namespace
{

enum class ServerMode
{
    Plain,
    Tls,
    Device
};

constexpr int PeerTimeout = 20000; // above the peer's own bound, so its FAIL line is seen
constexpr int EchoTimeout = 10000;

QString pythonPath()
{
    return qEnvironmentVariable("VELTRANE_PYTHON3");
}

QString peerScript()
{
    return qEnvironmentVariable("VELTRANE_WSPEER");
}

// The Python peer as a child process, killed and awaited when the test leaves, pass or fail.
class Peer
{
public:
    Peer() = default;
    Q_DISABLE_COPY(Peer)

    ~Peer()
    {
        if (m_process.state() != QProcess::NotRunning)
        {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void start(const QStringList& arguments)
    {
        // -I: the pyenv or user environment must not change which websockets is imported.
        m_process.start(pythonPath(), QStringList{QStringLiteral("-I"), peerScript()} + arguments);
    }

    // The first output line, or empty when the peer ended (or said nothing) first.
    QByteArray firstLine()
    {
        const bool ready = QTest::qWaitFor(
            [this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, PeerTimeout);
        return ready && m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }

    // Waits for the end; true when the peer exited with 0 after an "OK" last line.
    bool endedOk()
    {
        const bool ended =
            QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, PeerTimeout);
        m_output += m_process.readAllStandardOutput();
        m_errors += m_process.readAllStandardError();
        const QList<QByteArray> lines = m_output.trimmed().split('\n');
        return ended && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0 && lines.last().startsWith("OK");
    }

    QByteArray report() const
    {
        return "peer exit code " + QByteArray::number(m_process.exitCode()) + "\nstdout:\n" + m_output
            + "\nstderr:\n" + m_errors;
    }

private:
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
};

QByteArray randomBytes(int size)
{
    QRandomGenerator generator(7);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.generate() & 0xff);
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(ServerMode)

class TestWebSocketInterop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void serverEchoesPythonClient_data();
    void serverEchoesPythonClient();
    void clientTalksToPythonServer_data();
    void clientTalksToPythonServer();
};

void TestWebSocketInterop::initTestCase()
{
    if (pythonPath().isEmpty() || peerScript().isEmpty())
        QSKIP("VELTRANE_PYTHON3 and VELTRANE_WSPEER are not set (run through ctest)");
    QProcess probe;
    probe.start(pythonPath(), {QStringLiteral("-I"), QStringLiteral("-c"), QStringLiteral("import websockets")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP("the python3 websockets package is not installed");
}

void TestWebSocketInterop::serverEchoesPythonClient_data()
{
    QTest::addColumn<ServerMode>("mode");
    QTest::newRow("plain") << ServerMode::Plain;
    QTest::newRow("tls") << ServerMode::Tls;
    QTest::newRow("device") << ServerMode::Device;
}

// The peer sends text (non-ASCII), binary, fragmented messages, 1.5 MB, 600 kB of three-byte
// characters, pings and closes with 1000; our side echoes every message. Both sides check.
void TestWebSocketInterop::serverEchoesPythonClient()
{
    QFETCH(ServerMode, mode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TestCertificate certificate;
    const QSslConfiguration previousTls = SslConfiguration::instance()->sslConfiguration();
    const auto restoreTls = qScopeGuard([&] { SslConfiguration::instance()->setSslConfiguration(previousTls); });

    // Close codes our side saw with the peer's close frame (-1: closed without one). Declared
    // before the endpoints, which may still report while they are destroyed.
    QList<int> closeCodes;
    QPointer<QLocalSocket> accepted;
    QLocalServer localServer;
    WebSocketServer server;
    QObject endpoints; // owns the network mode QWebSockets
    QStringList arguments;

    if (mode == ServerMode::Device)
    {
        QVERIFY(localServer.listen(dir.filePath(QStringLiteral("vessa.sock"))));
        connect(&localServer, &QLocalServer::newConnection, this, [&] {
            accepted = localServer.nextPendingConnection();
            server.start(accepted);
        });
        connect(&server, &WebSocketServer::newIoSocketConnection, this, [&] {
            IOWebSocket* socket = server.pendingIoWebSocket();
            connect(socket, &IOWebSocket::textMessageReceived, socket, &IOWebSocket::sendTextMessage);
            connect(socket, &IOWebSocket::binaryMessageReceived, socket, &IOWebSocket::sendBinaryMessage);
            connect(socket, &IOWebSocket::aboutToClose, this, [&, socket] {
                closeCodes << (socket->isCloseFrameReceived() ? int(socket->closeCode()) : -1);
                // The endpoint leaves ending the connection to the device's owner; not from
                // inside its own read.
                QTimer::singleShot(0, accepted, [&] { accepted->disconnectFromServer(); });
            });
        });
        arguments << QStringLiteral("client-unix") << localServer.fullServerName();
    }
    else
    {
        const bool tls = mode == ServerMode::Tls;
        if (tls)
        {
            if (!QSslSocket::supportsSsl() || !TestCertificate::opensslAvailable())
                QSKIP("no TLS support or no openssl command");
            QVERIFY(certificate.create(dir.path()));
            SslConfiguration::instance()->setSslConfiguration(certificate.serverConfiguration());
        }
        QVERIFY(server.start(0, tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode,
                             QHostAddress::LocalHost, QStringLiteral("interop")));
        connect(&server, &WebSocketServer::newWebsocketConnection, this, [&] {
            while (QWebSocket* socket = server.nextPendingWebSocket())
            {
                socket->setParent(&endpoints);
                connect(socket, &QWebSocket::textMessageReceived, socket, &QWebSocket::sendTextMessage);
                connect(socket, &QWebSocket::binaryMessageReceived, socket, &QWebSocket::sendBinaryMessage);
                connect(socket, &QWebSocket::disconnected, this,
                        [&, socket] { closeCodes << int(socket->closeCode()); });
            }
        });
        arguments << QStringLiteral("client")
                  << QStringLiteral("%1://127.0.0.1:%2/interop")
                         .arg(tls ? QStringLiteral("wss") : QStringLiteral("ws"))
                         .arg(server.serverPort());
        if (tls)
            arguments << certificate.certPath();
    }

    Peer peer;
    peer.start(arguments);
    QVERIFY2(peer.endedOk(), peer.report().constData());
    QTRY_COMPARE(closeCodes, QList<int>{1000});
}

void TestWebSocketInterop::clientTalksToPythonServer_data()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("tcp") << false;
    QTest::newRow("local socket") << true;
}

// Our client endpoint against the peer's echo server, which also pings us first and expects
// our close with 1000 before it closes the connection.
void TestWebSocketInterop::clientTalksToPythonServer()
{
    QFETCH(bool, local);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Peer peer;
    if (local)
        peer.start({QStringLiteral("server-unix"), dir.filePath(QStringLiteral("peer.sock"))});
    else
        peer.start({QStringLiteral("server")});
    const QByteArray listening = peer.firstLine();
    QVERIFY2(listening.startsWith("LISTENING "), peer.report().constData());
    const QString where = QString::fromUtf8(listening.mid(10));

    QTcpSocket tcpSocket;
    QLocalSocket localSocket;
    QIODevice* device = nullptr;
    QUrl url;
    if (local)
    {
        localSocket.connectToServer(where);
        QTRY_COMPARE(localSocket.state(), QLocalSocket::ConnectedState);
        device = &localSocket;
        url = QUrl(QStringLiteral("ws://localhost/interop"));
    }
    else
    {
        tcpSocket.connectToHost(QHostAddress::LocalHost, where.toUShort());
        QTRY_COMPARE(tcpSocket.state(), QAbstractSocket::ConnectedState);
        device = &tcpSocket;
        url = QUrl(QStringLiteral("ws://127.0.0.1:%1/interop").arg(where));
    }

    IOWebSocket socket(device);
    QSignalSpy connectedSpy(&socket, &IOWebSocket::connected);
    QSignalSpy errorSpy(&socket, &IOWebSocket::error);
    QSignalSpy textSpy(&socket, &IOWebSocket::textMessageReceived);
    QSignalSpy binarySpy(&socket, &IOWebSocket::binaryMessageReceived);
    QSignalSpy pongSpy(&socket, &IOWebSocket::pong);
    QVERIFY(socket.open(url));
    QTRY_COMPARE(connectedSpy.count(), 1);

    // The large ones go out in several frames; the euro signs (3 bytes) straddle frame borders.
    const QVariantList messages = {QStringLiteral("Grüße, Welt – ✓ \U0001D11E"), randomBytes(256),
                                   QString(200000, QChar(0x20AC)), randomBytes(1536 * 1024)};
    for (const QVariant& message : messages)
    {
        const bool isText = message.userType() == QMetaType::QString;
        QSignalSpy& echoSpy = isText ? textSpy : binarySpy;
        const qint64 sent = isText ? socket.sendTextMessage(message.toString())
                                   : socket.sendBinaryMessage(message.toByteArray());
        QCOMPARE(sent, qint64(isText ? message.toString().toUtf8().size() : message.toByteArray().size()));
        QTRY_COMPARE_WITH_TIMEOUT(echoSpy.count(), 1, EchoTimeout);
        QCOMPARE(echoSpy.takeFirst().at(0), message);
    }

    socket.ping("probe");
    QTRY_COMPARE(pongSpy.count(), 1);
    QCOMPARE(pongSpy.at(0).at(1).toByteArray(), QByteArray("probe"));

    socket.close(WebSocketProtocol::CloseCodeNormal, QStringLiteral("bye"));
    QTRY_VERIFY(socket.isCloseFrameReceived());
    QCOMPARE(socket.closeCode(), WebSocketProtocol::CloseCodeNormal);
    QVERIFY2(peer.endedOk(), peer.report().constData());
    if (local)
        QTRY_COMPARE(localSocket.state(), QLocalSocket::UnconnectedState);
    else
        QTRY_COMPARE(tcpSocket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(textSpy.count(), 0);
    QCOMPARE(binarySpy.count(), 0);
    QCOMPARE(errorSpy.count(), 0);
}

QTEST_MAIN(TestWebSocketInterop)
#include "tst_websocketinterop.moc"
