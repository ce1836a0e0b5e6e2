/*
 * Runs WebRequestServer against an external Python peer and against WebRequestServer::query(), and
 * compares the JSON, close code or error that comes back. Commands are registered on a server
 * before it starts; a message to a command's path runs its handler, which fills an AsyncResult,
 * and finishing that result produces the reply. The peer tests go over TCP and over a local
 * socket, where DeviceListener makes a server for each connection. Server and client share one
 * thread, so waiting has to keep the event loop running. The last test leaves starting and
 * stopping to changes in a DynConfig.
 */
#include "web/dynconfig.h"
#include "web/sslconfiguration.h"
#include "web/webrequestserver.h"

#include "foundation/asyncresult.h"

#include "support/testcertificate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// Servers against the websockets package of the system's python3 (webrequestpeer.py), and the
// server's own client against the server. Idle closes are shortened to keep the runs quick.

namespace
{

// In milliseconds. A row that expects close code 1000 ends only after the connection has been
// quiet this long, so the value adds directly to the run time.
constexpr int IdleTimeout = 300;
constexpr int PeerTimeout = 20000; // above the peer's own bound

// The transport under test: Network is a server listening on its own TCP port, Device is a server
// started on a local socket that is already connected.
enum class Mode
{
    Network,
    Device
};

// "/test/echo" answers {"echo": request} with success; "/test/fail" sets only the error "nope".
void registerTestCommands(WebRequestServer& server)
{
    // Set here so that the servers made by DeviceListener get the short timeout too, not just the
    // one in exchange().
    server.setIdleTimeout(IdleTimeout);
    server.registerCommand(QStringLiteral("/test/echo"), WebRequestHandler::Plain, [](const QJsonObject& request, AsyncResult* result) {
        // The result and the success flag are set before setFinished(), because whoever listens
        // for finished reads them at that moment, as awaitQuery() does.
        result->setJsonResult(QJsonObject{ { QStringLiteral("echo"), request } });
        result->setSuccess();
        result->setFinished();
    });
    // Sets neither a JSON result nor success, so the reply shows what each transport puts in their
    // place: the network row expects an "error" member, the device row an empty "result".
    server.registerCommand(QStringLiteral("/test/fail"), WebRequestHandler::Plain, [](QJsonObject, AsyncResult* result) {
        result->setError(QStringLiteral("nope"));
        result->setFinished();
    });
}

// Runs the peer to its end; the parsed {"replies", "code"} line, or an empty object.
QJsonObject runPeer(const QStringList& arguments, QByteArray* report)
{
    QProcess process;
    // With -I Python ignores its PYTHON* variables and the user's site-packages, so the peer
    // imports the system's packages. If the interpreter cannot be started, the process is
    // NotRunning at once and the caller gets an empty object.
    process.start(qEnvironmentVariable("VELTRANE_PYTHON3"),
                  QStringList{ QStringLiteral("-I"), qEnvironmentVariable("VELTRANE_WEBREQUESTPEER") } + arguments);
    // Waits with a running event loop, because the server answering the peer lives in this same
    // thread. A blocking waitForFinished() here would starve the server, and the peer would never
    // get its replies.
    const bool ended = QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, PeerTimeout);
    if (!ended) {
        // The killed process is given time to end, so that QProcess is not destroyed while it
        // still runs and the output read below is all there is.
        process.kill();
        process.waitForFinished(5000);
    }
    const QByteArray output = process.readAllStandardOutput();
    *report = output + process.readAllStandardError();
    // Only standard output is parsed, so warnings or a traceback on standard error cannot spoil
    // the JSON; they still reach the report. Text that does not parse gives a null document and
    // therefore an empty object, which exchange() treats as a failure.
    return QJsonDocument::fromJson(output).object();
}

// One WebRequestServer per accepted local socket, as a session proxy keeps them.
class DeviceListener : public QObject
{
public:
    bool listen(const QString& path)
    {
        connect(&m_listener, &QLocalServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the loop takes
            // them until none is left.
            while (QLocalSocket* socket = m_listener.nextPendingConnection()) {
                auto* server = new WebRequestServer(socket);
                // Registered before start() takes over the socket, so that the path the client
                // asks for is already known.
                registerTestCommands(*server);
                server->start(socket);
                // Deletion is deferred because the socket itself emits disconnected; deleting it
                // directly would destroy it while its own code is still running.
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_listener.listen(path);
    }

private:
    // Sockets from nextPendingConnection() are children of the QLocalServer, so those still open
    // at the end of a test go with it.
    QLocalServer m_listener;
};

} // namespace

// Lets Mode travel through QVariant, which addColumn and QFETCH need. The macro has to stand
// outside any namespace, after the enum.
Q_DECLARE_METATYPE(Mode)

class TestWebRequestServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exchange_data();
    void exchange();
    void query_data();
    void query();
    void queryToNobodyFinishes();
    void queryTls_data();
    void queryTls();
    void configurationStartsAndStops();
};

void TestWebRequestServer::exchange_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<int>("code");

    // Replies are compared as exact text in Qt's indented JSON: keys in sorted order, four spaces
    // a level and a final newline. The message {"a": 1} comes back under "result", then "echo".
    const QString echoA = QStringLiteral("{\n    \"path\": \"/test/echo\",\n    \"result\": {\n        \"echo\": {\n"
                                         "            \"a\": 1\n        }\n    },\n    \"success\": true\n}\n");
    const QString echoB = QStringLiteral("{\n    \"path\": \"/test/echo\",\n    \"result\": {\n        \"echo\": {\n"
                                         "            \"b\": \"zwei\"\n        }\n    },\n    \"success\": true\n}\n");
    const QStringList echoMessages{ QStringLiteral("{\"a\": 1}"), QStringLiteral("{\"b\": \"zwei\"}") };
    // These three rows must behave alike on both transports; the rows after the loop show where
    // the transports differ.
    for (Mode mode : { Mode::Network, Mode::Device }) {
        const QString tag = mode == Mode::Network ? QStringLiteral("network: ") : QStringLiteral("device: ");
        QTest::newRow(qPrintable(tag + QStringLiteral("two messages, two replies, then idle close")))
            << mode << QStringLiteral("/test/echo") << echoMessages << QStringList{ echoA, echoB } << 1000;
        QTest::newRow(qPrintable(tag + QStringLiteral("silent connection"))) << mode << QStringLiteral("/test/echo")
                                                                           << QStringList() << QStringList() << 1000;
        // No message is sent in this row, so the close with 1011 is caused by the path alone and
        // does not wait for a first request.
        QTest::newRow(qPrintable(tag + QStringLiteral("unknown path"))) << mode << QStringLiteral("/test/none")
                                                                      << QStringList() << QStringList() << 1011;
    }
    QTest::newRow("network: error, no result")
        << Mode::Network << QStringLiteral("/test/fail") << QStringList{ QStringLiteral("{}") }
        << QStringList{ QStringLiteral("{\n    \"error\": \"nope\",\n    \"path\": \"/test/fail\",\n    \"success\": false\n}\n") }
        << 1000;
    // Same command and message as the row above, but over the local socket the error text does not
    // reach the client, and "result" is present though the command set none. Qt writes an empty
    // object in indented form as a brace, a line break and a closing brace.
    QTest::newRow("device: no error member, empty result")
        << Mode::Device << QStringLiteral("/test/fail") << QStringList{ QStringLiteral("{}") }
        << QStringList{ QStringLiteral("{\n    \"path\": \"/test/fail\",\n    \"result\": {\n    },\n    \"success\": false\n}\n") }
        << 1000;
}

void TestWebRequestServer::exchange()
{
    QFETCH(Mode, mode);
    QFETCH(QString, path);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, replies);
    QFETCH(int, code);

    // Both are constructed for each row, but only the one for the row's mode is started. They live
    // at function scope so that they are still serving while the peer runs.
    WebRequestServer server;
    DeviceListener listener;
    QTemporaryDir dir;
    QString target;
    if (mode == Mode::Network) {
        registerTestCommands(server);
        // Port 0 lets the system pick a free port, which is then read back with serverPort(), so
        // parallel runs do not collide.
        QVERIFY(server.start(0, QWebSocketServer::NonSecureMode, QHostAddress::LocalHost, QStringLiteral("test")));
        target = QStringLiteral("ws://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    } else {
        QVERIFY(dir.isValid());
        const QString socketPath = dir.filePath(QStringLiteral("commands"));
        QVERIFY(listener.listen(socketPath));
        // Both values go into one arg() call, which replaces them in a single pass; a percent sign
        // in the temporary path is then not taken for a placeholder.
        target = QStringLiteral("unix:%1:%2").arg(socketPath, path);
    }

    QByteArray report;
    const QJsonObject outcome = runPeer(QStringList{ target } + messages, &report);
    // An empty object means the peer did not start, timed out or printed no JSON, so its raw
    // output is shown as the reason.
    QVERIFY2(!outcome.isEmpty(), report.constData());
    QStringList seen;
    for (const QJsonValue& reply : outcome.value(QStringLiteral("replies")).toArray())
        seen << reply.toString();
    QCOMPARE(seen, replies);
    // A missing "code" reads as 0, which no row expects, so it cannot pass unnoticed.
    QCOMPARE(outcome.value(QStringLiteral("code")).toInt(), code);
}

namespace
{

// Holds copies taken while finished is being emitted, so a test can look at them after the
// AsyncResult is gone. The defaults describe a query that has not finished.
struct QueryOutcome
{
    bool finished = false;
    bool success = false;
    QJsonValue result;
    QJsonValue error;
};

// The connection is made after query() has returned, so this relies on the result finishing later
// from the event loop and not inside query() itself.
QueryOutcome awaitQuery(AsyncResult* result)
{
    QueryOutcome outcome;
    QObject::connect(result, &AsyncResult::finished, [&outcome, result] {
        outcome.finished = true;
        outcome.success = result->isSuccess();
        outcome.result = result->jsonResult();
        outcome.error = result->jsonError();
    });
    if (!QTest::qWaitFor([&outcome] { return outcome.finished; }, 10000))
        outcome.finished = false;
    return outcome;
}

// Registers a fixed answer that ignores the request. The value becomes the reply's "result", while
// success sets only the reply's own flag, so a test can make the two disagree.
void registerAnswer(WebRequestServer& server, const QJsonObject& value, bool success)
{
    server.registerCommand(QStringLiteral("/test/answer"), WebRequestHandler::Plain, [value, success](QJsonObject, AsyncResult* result) {
        result->setJsonResult(value);
        if (success)
            result->setSuccess();
        result->setFinished();
    });
}

} // namespace

void TestWebRequestServer::query_data()
{
    QTest::addColumn<QJsonObject>("value");
    QTest::addColumn<bool>("commandSuccess");
    QTest::addColumn<bool>("querySuccess");
    // The client reads success inside the reply's "result", not the reply's own flag.
    QTest::newRow("success inside the result") << QJsonObject{ { QStringLiteral("success"), true } } << false << true;
    // Here the reply is {"path": "/test/answer", "result": {}, "success": true}; as "result" holds
    // no success, the query counts as failed.
    QTest::newRow("only the reply's flag") << QJsonObject() << true << false;
}

void TestWebRequestServer::query()
{
    QFETCH(QJsonObject, value);
    QFETCH(bool, commandSuccess);
    QFETCH(bool, querySuccess);
    WebRequestServer server;
    registerAnswer(server, value, commandSuccess);
    QVERIFY(server.start(0, QWebSocketServer::NonSecureMode, QHostAddress::LocalHost, QStringLiteral("test")));

    const QueryOutcome outcome = awaitQuery(WebRequestServer::query(
        QUrl(QStringLiteral("ws://127.0.0.1:%1/test/answer").arg(server.serverPort())), QJsonObject{ { QStringLiteral("q"), 1 } }));
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.success, querySuccess);
    // The query's result is the whole reply, not just its "result" member, and it is kept even
    // when the query counts as failed.
    const QJsonObject reply{ { QStringLiteral("path"), QStringLiteral("/test/answer") },
                             { QStringLiteral("result"), value },
                             { QStringLiteral("success"), commandSuccess } };
    QCOMPARE(outcome.result.toObject(), reply);
}

void TestWebRequestServer::queryToNobodyFinishes()
{
    QTcpServer probe;
    // Listening briefly and closing again yields a port that was free a moment ago, so the
    // connection attempt is refused at once instead of running into a timeout.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    const QueryOutcome outcome =
        awaitQuery(WebRequestServer::query(QUrl(QStringLiteral("ws://127.0.0.1:%1/x").arg(port)), QJsonObject()));
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    // ConnectionRefusedError has the value 0 in Qt, so a failure is recognised by success being
    // false and the "error" member being there, not by a nonzero code.
    QCOMPARE(outcome.error.toObject(),
             QJsonObject({ { QStringLiteral("error"), int(QAbstractSocket::ConnectionRefusedError) } }));
}

void TestWebRequestServer::queryTls_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("answered");
    QTest::newRow("localhost: self-signed accepted") << QStringLiteral("localhost") << true;
    // This address reaches the same server with the same certificate, so the exception depends on
    // the host name written in the URL and not on the connection being local.
    QTest::newRow("any other host: refused") << QStringLiteral("127.0.0.1") << false;
}

void TestWebRequestServer::queryTls()
{
    QFETCH(QString, host);
    QFETCH(bool, answered);
    if (!TestCertificate::opensslAvailable())
        QSKIP("the openssl command is needed to make test certificates");
    QTemporaryDir dir;
    TestCertificate certificate;
    QVERIFY(certificate.create(dir.path()));
    const QSslConfiguration previous = SslConfiguration::instance()->sslConfiguration();
    // The configuration is shared by the whole process and start() is given no certificate, so it
    // has to be in place before the server starts.
    SslConfiguration::instance()->setSslConfiguration(certificate.serverConfiguration());
    // Runs on each way out of the function, including the early return of a failed QVERIFY, so the
    // test certificate does not leak into later tests.
    const auto restore = qScopeGuard([&previous] { SslConfiguration::instance()->setSslConfiguration(previous); });

    WebRequestServer server;
    registerAnswer(server, QJsonObject{ { QStringLiteral("success"), true } }, true);
    QVERIFY(server.start(0, QWebSocketServer::SecureMode, QHostAddress::LocalHost, QStringLiteral("tls")));
    const QueryOutcome outcome = awaitQuery(WebRequestServer::query(
        QUrl(QStringLiteral("wss://%1:%2/test/answer").arg(host).arg(server.serverPort())), QJsonObject()));
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.success, answered);
    // When the client refuses the certificate no reply arrives, so there is no object to carry.
    QCOMPARE(outcome.result.isObject(), answered);
}

void TestWebRequestServer::configurationStartsAndStops()
{
    WebRequestServer server;
    // The content below names a protocol and ports but no address, so the address is set on the
    // server directly.
    server.setListenAddress(QHostAddress::LocalHost);
    registerAnswer(server, QJsonObject{ { QStringLiteral("success"), true } }, true);
    // Port 0 asks for a free port. The proxy port only has to differ from it, since equal ports
    // keep the server stopped.
    const QJsonObject listening{
        { QStringLiteral("requestServer"),
          QJsonObject{ { QStringLiteral("protocol"), QStringLiteral("ws") }, { QStringLiteral("port"), 0 } } },
        { QStringLiteral("proxy"), QJsonObject{ { QStringLiteral("port"), 1 } } },
        { QStringLiteral("webAccount"), QJsonObject{ { QStringLiteral("name"), QStringLiteral("srv") } } }
    };
    DynConfig config;
    config.setContent(listening);
    // The content present when the configuration is attached waits for the next change.
    server.setDynConfig(&config);
    QVERIFY(!server.isListening());

    // A different content comes first, so that setting the listening content again below is a real
    // change.
    config.setContent(QJsonObject{ { QStringLiteral("webAccount"), QJsonObject() } });
    QVERIFY(!server.isListening()); // both ports absent: 0 equals 0
    config.setContent(listening);
    QVERIFY(server.isListening());
    QCOMPARE(server.name(), QStringLiteral("srv"));
    QCOMPARE(server.serverAddress(), QHostAddress(QHostAddress::LocalHost));
    // The command was registered before the configuration started the server, and it is still
    // served.
    const QueryOutcome outcome = awaitQuery(WebRequestServer::query(
        QUrl(QStringLiteral("ws://127.0.0.1:%1/test/answer").arg(server.serverPort())), QJsonObject()));
    QVERIFY(outcome.success);

    // Empty content takes both ports away, so they are equal again and the running server stops.
    config.setContent(QJsonObject());
    QVERIFY(!server.isListening());
}

QTEST_GUILESS_MAIN(TestWebRequestServer)

#include "tst_webrequestserver.moc"
