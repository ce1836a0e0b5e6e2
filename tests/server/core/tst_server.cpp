#include "foundation/datetimeutils.h"
// The embedded server end to end: a real Server (listener, session threads, sessions) driven by
// the real client over TLS on 127.0.0.1, and by local sockets in account mode.

#include "core/localserver.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "core/sessionproxy.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "functions/serverfunction.h"
#include "functions/servermodule.h"
#include "protocol/authdata.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/protocol.h"
#include "protocol/protocolevent.h"
#include "protocol/pushevent.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "protocol/requestfactory.h"
#include "protocol/responseevent.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "session/session.h"
#include "support/pushsubscription.h"
#include "support/signalcatch.h"
#include "support/testserver.h"

#include <QAbstractEventDispatcher>
#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace AppServer;

namespace {

const QString ModuleName = QStringLiteral("TestCore");
const QString PingId = PushEvent::makeId(ModuleName, QStringLiteral("Publish"), QStringLiteral("Ping"));
const QString LockedPingId = PushEvent::makeId(ModuleName, QStringLiteral("PublishLocked"), QStringLiteral("Ping"));

// Released by "PublishLocked" once it holds the database lock.
QSemaphore g_lockHeld;

// Publishes the push "Ping" of its own signature to every subscriber and answers OK;
// "PublishLocked" does so while it holds a query (and with it the database lock).
class PublishFunction : public ServerFunction
{
public:
    explicit PublishFunction(bool locked)
        : m_locked(locked)
    {
    }

    QString signature() const override
    {
        return m_locked ? QStringLiteral("PublishLocked") : QStringLiteral("Publish");
    }

    void onDoStuff(ProtocolEvent* event) override
    {
        auto* request = qobject_cast<RequestEvent*>(event);
        Session* session = event->session();
        if (m_locked) {
            OrvoSqlQuery query(session->database());
            g_lockHeld.release();
            publish(request, session);
        } else {
            publish(request, session);
        }
        Q_EMIT sigDone(event, new DispatchResult(event, DispatchResult::OK));
    }

private:
    static void publish(RequestEvent* request, Session* session)
    {
        session->sendPushEvent(PushFactory::build(QStringLiteral("Ping"), request, {}), Session::PushToSubscribers);
    }

    bool m_locked = false;
};

// Stream aborts that reached a session which called "Watch".
QAtomicInt g_abortsSeen;

// "Watch" counts the aborts its session receives from then on; "Abort" asks for the abort of a
// stream id, as a stream receiver of the session does when its client gives up.
class AbortFunction : public ServerFunction
{
public:
    explicit AbortFunction(bool watch)
        : m_watch(watch)
    {
    }

    QString signature() const override { return m_watch ? QStringLiteral("Watch") : QStringLiteral("Abort"); }

    void onDoStuff(ProtocolEvent* event) override
    {
        if (m_watch)
            connect(event->session(), &Session::sigAbortStream, this, [] { g_abortsSeen.ref(); });
        else
            event->session()->abortStream(QStringLiteral("{stream}"));
        Q_EMIT sigDone(event, new DispatchResult(event, DispatchResult::OK));
    }

private:
    bool m_watch = false;
};

class TestCoreServer : public ServerModule
{
public:
    QString name() const override { return ModuleName; }
    void createFunctions() override
    {
        registerFunction(new PublishFunction(false));
        registerFunction(new PublishFunction(true));
        registerFunction(new AbortFunction(true));
        registerFunction(new AbortFunction(false));
    }
};

// Sends any request and reports every answer and every push it listens to.
class RequestClient : public ClientModule
{
    Q_OBJECT

public:
    RequestClient(const AuthData& auth, Client* client)
        : ClientModule(auth, client)
    {
    }

    // Any thread.
    void request(const QString& module, const QString& function, int timeout = 60000)
    {
        QString guid;
        RequestProtocol* request = RequestFactory::build(EventTarget(module, function), *auth(), {}, guid);
        queueRequest(this, bindRequest(this, request, guid, 0, timeout));
    }

Q_SIGNALS:
    void answered(int code, QString message);
    void pushed(QString id);

protected:
    void response(ResponseEvent* event, int) override { Q_EMIT answered(event->responseCode(), event->message()); }
    bool responseError(DispatchResult* result, ResponseEvent*, int) override
    {
        Q_EMIT answered(result->responseCode, result->message);
        return true;
    }
    void pushEvent(PushEvent*, QString id) override { Q_EMIT pushed(id); }
};

// One client connection (the client's main connection) logged in as the administrator, with
// the pushes that reached it counted at the wire.
struct Peer
{
    explicit Peer(quint16 port, const QSslCertificate& certificate)
    {
        *session.authData() = AuthData(TestServer::adminName(), TestServer::adminPassForm());
        session.setTrustedCertificates({ certificate });
        Client* connection = session.connection(OrvoSession::Main);
        QObject::connect(connection, &Client::sigDispatchDone, connection,
                         [this](ProtocolEvent* event, DispatchResult*) {
                             if (event && event->protocolIdentifier() == Protocol::Push)
                                 ++pushes;
                         },
                         Qt::DirectConnection);
        connection->connectToHostSsl(QStringLiteral("127.0.0.1"), port);
    }

    bool connected() const
    {
        Client* connection = session.connection(OrvoSession::Main);
        return connection && connection->connectionState() == Client::ConnectionState::Connected;
    }

    RequestClient* client(const AuthData* auth = nullptr)
    {
        auto* module = session.createClient<RequestClient>(OrvoSession::Main);
        if (module && auth)
            *module->auth() = *auth;
        return module;
    }

    // Listens to id and waits until the server confirmed a subscription made after it.
    bool subscribe(RequestClient* module, const QString& id)
    {
        module->listenToPushEvent(id);
        return subscribeAll(session, {id});
    }

    OrvoSession session;
    QAtomicInt pushes;
};

// Round trip of one request; the answer's code, or -1 when none came within timeout.
int ask(RequestClient* module, const QString& function, QString* message = nullptr,
        const QString& moduleName = ModuleName)
{
    // The module lives in the connection's thread: a spy's wait() misses an answer that comes
    // before it starts waiting, so the answer is taken queued, into this thread.
    bool answered = false;
    int code = -1;
    QString text;
    QObject context;
    QObject::connect(module, &RequestClient::answered, &context, [&](int answerCode, const QString& answerText) {
        if (answered)
            return;
        answered = true;
        code = answerCode;
        text = answerText;
    });
    module->request(moduleName, function);
    if (!QTest::qWaitFor([&answered] { return answered; }, 10000))
        return -1;
    if (message)
        *message = text;
    return code;
}

// Aborts the process when the test has not finished by its deadline: a deadlock must fail,
// not hang.
class Watchdog
{
public:
    explicit Watchdog(int ms)
        : m_thread([this, ms] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_finished; }))
                qFatal("Watchdog: deadlock, no progress within %d ms", ms);
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

TestServer::ModuleFactory testModules()
{
    return [](QList<ServerModule*>& modules) { modules << new TestCoreServer; };
}

} // namespace

class TestServerCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void requestAnswered_data();
    void requestAnswered();
    void wrongCredentialsGetNoAnswer();
    void sessionWithoutItsDatabaseAnswersWithAnError_data();
    void sessionWithoutItsDatabaseAnswersWithAnError();
    void opensslHandshake();
    void pushReachesExactlyTheSubscribers();
    void pushUnderDatabaseLockDoesNotDeadlock();
    void streamAbortReachesTheUsersSessions();
    void stopWaitsForLastClient();
    void destroyedServerLeavesNoSessionThread();
    void disconnectRecordsLogout();
    void accountSockets();
    void accountStartRemovesStaleSockets();
    void badAccountIdRefused_data();
    void badAccountIdRefused();
    void laterThreadsGetThePlainDispatcher();

private:
    std::unique_ptr<TestServer> m_server;
    QTemporaryDir m_socketDir;
};

void TestServerCore::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    QVERIFY(m_socketDir.isValid());
    // Local sockets named by an account id live in the temporary folder: the test's own.
    qputenv("TMPDIR", m_socketDir.path().toUtf8());
}

void TestServerCore::init()
{
    m_server = std::make_unique<TestServer>(testModules());
    QVERIFY(m_server->prepare());
}

void TestServerCore::cleanup()
{
    m_server.reset();
    QCOMPARE(Database::lockDepth(), 0);
}

void TestServerCore::requestAnswered_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("function") << ModuleName << "Publish" << 0 << QString();
    QTest::newRow("unknown function") << ModuleName << "Nope" << 4 << "Function 'Nope' not found!";
    QTest::newRow("unknown module") << "NoSuchModule" << "Nope" << 1 << "Module 'NoSuchModule' not found";
}

void TestServerCore::requestAnswered()
{
    QFETCH(QString, module);
    QFETCH(QString, function);
    QFETCH(int, code);
    QFETCH(QString, message);

    QVERIFY(m_server->start());
    Peer peer(m_server->port(), m_server->certificate().certificate());
    QTRY_VERIFY_WITH_TIMEOUT(peer.connected(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->server()->clientCount(), 1, 10000);

    QString answer;
    QCOMPARE(ask(peer.client(), function, &answer, module), code);
    QCOMPARE(answer, message);
}

void TestServerCore::wrongCredentialsGetNoAnswer()
{
    QVERIFY(m_server->start());
    Peer peer(m_server->port(), m_server->certificate().certificate());
    QTRY_VERIFY_WITH_TIMEOUT(peer.connected(), 10000);

    const AuthData wrong(TestServer::adminName(), CryptoUtil::makePassHash(QStringLiteral("wrong")));
    RequestClient* refused = peer.client(&wrong);
    SignalCatch refusedAnswers(refused, &RequestClient::answered);
    refused->request(ModuleName, QStringLiteral("Nope"));

    // Requests of one connection are handled in order: once the later one is answered, the
    // refused one has been handled without an answer.
    QCOMPARE(ask(peer.client(), QStringLiteral("Nope")), 4);
    QCoreApplication::processEvents();
    QCOMPARE(refusedAnswers.values().size(), 0);
    QVERIFY(peer.connected());
    QCOMPARE(m_server->server()->clientCount(), 1);
}

void TestServerCore::sessionWithoutItsDatabaseAnswersWithAnError_data()
{
    QTest::addColumn<bool>("folderInItsPlace");
    QTest::newRow("file gone") << false;
    QTest::newRow("a folder in its place") << true;
}

// A session opens its connection at its first request. When that open fails, each of its
// requests is answered with the reason, other sessions go on, and once the file is back the
// same session opens it.
void TestServerCore::sessionWithoutItsDatabaseAnswersWithAnError()
{
    QFETCH(bool, folderInItsPlace);
    // The first session's connection must stay open while the file is away.
    Database::setIdleCloseInterval(0);
    const auto restoreInterval =
        qScopeGuard([] { Database::setIdleCloseInterval(Database::DefaultIdleCloseInterval); });
    QVERIFY(m_server->start());
    const QSslCertificate certificate = m_server->certificate().certificate();
    Peer first(m_server->port(), certificate);
    QTRY_VERIFY_WITH_TIMEOUT(first.connected(), 10000);
    RequestClient* working = first.client();
    QCOMPARE(ask(working, QStringLiteral("Publish")), 0);

    const QString path = m_server->server()->config()->m_dbLocation;
    const QString away = path + QStringLiteral(".away");
    const auto putBack = [&] { return (!QFileInfo(path).isDir() || QDir().rmdir(path)) && QFile::rename(away, path); };
    QVERIFY(QFile::rename(path, away));
    auto restoreFile = qScopeGuard(putBack);
    if (folderInItsPlace)
        QVERIFY(QDir().mkdir(path));

    Peer second(m_server->port(), certificate);
    QTRY_VERIFY_WITH_TIMEOUT(second.connected(), 10000);
    RequestClient* failing = second.client();
    for (int request = 0; request < 2; ++request) {
        QString message;
        QCOMPARE(ask(failing, QStringLiteral("Publish"), &message), int(DispatchResult::ExecError));
        QCOMPARE(message, QStringLiteral("Die Datenbank des Kontos lässt sich nicht öffnen."));
    }
    // No empty database took the file's place.
    QCOMPARE(QFileInfo(path).isFile(), false);
    QCOMPARE(ask(working, QStringLiteral("Publish")), 0);

    restoreFile.dismiss();
    QVERIFY(putBack());
    QCOMPARE(ask(failing, QStringLiteral("Publish")), 0);
    QVERIFY(second.connected());
    QCOMPARE(m_server->server()->clientCount(), 2);
}

void TestServerCore::opensslHandshake()
{
    QVERIFY(m_server->start());
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  { QStringLiteral("s_client"), QStringLiteral("-connect"),
                    QStringLiteral("127.0.0.1:%1").arg(m_server->port()), QStringLiteral("-brief") });
    QVERIFY(openssl.waitForStarted(10000));
    openssl.closeWriteChannel();
    // The listener accepts in this thread: keep its event loop running while openssl works.
    QTRY_VERIFY_WITH_TIMEOUT(openssl.state() == QProcess::NotRunning, 30000);
    const QByteArray output = openssl.readAll();
    QVERIFY2(output.contains("CONNECTION ESTABLISHED"), output.constData());
    QCOMPARE(openssl.exitCode(), 0);
}

void TestServerCore::pushReachesExactlyTheSubscribers()
{
    QVERIFY(m_server->start());
    const QSslCertificate certificate = m_server->certificate().certificate();
    Peer first(m_server->port(), certificate);
    Peer second(m_server->port(), certificate);
    Peer bystander(m_server->port(), certificate);
    QTRY_VERIFY_WITH_TIMEOUT(first.connected() && second.connected() && bystander.connected(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->server()->clientCount(), 3, 10000);

    RequestClient* publisher = first.client();
    RequestClient* listener = second.client();
    SignalCatch firstPings(publisher, &RequestClient::pushed);
    SignalCatch secondPings(listener, &RequestClient::pushed);
    QVERIFY(first.subscribe(publisher, PingId));
    QVERIFY(second.subscribe(listener, PingId));

    QCOMPARE(ask(publisher, QStringLiteral("Publish")), 0);
    QVERIFY(secondPings.wait());
    QVERIFY(firstPings.wait());
    QCOMPARE(secondPings.values().first().first().toString(), PingId);

    // The push was posted to every session before the answer left; a round trip on each
    // connection shows nothing else is on its way.
    QCOMPARE(ask(bystander.client(), QStringLiteral("Nope")), 4);
    QCOMPARE(ask(listener, QStringLiteral("Nope")), 4);
    QCOMPARE(ask(publisher, QStringLiteral("Nope")), 4);
    QCOMPARE(bystander.pushes.loadRelaxed(), 0);
    QCOMPARE(first.pushes.loadRelaxed(), 1);
    QCOMPARE(second.pushes.loadRelaxed(), 1);
    QCOMPARE(firstPings.values().size(), 1);
    QCOMPARE(secondPings.values().size(), 1);
}

void TestServerCore::pushUnderDatabaseLockDoesNotDeadlock()
{
    QVERIFY(m_server->start());
    Peer peer(m_server->port(), m_server->certificate().certificate());
    QTRY_VERIFY_WITH_TIMEOUT(peer.connected(), 10000);
    RequestClient* module = peer.client();
    SignalCatch pings(module, &RequestClient::pushed);
    SignalCatch answers(module, &RequestClient::answered);
    QVERIFY(peer.subscribe(module, LockedPingId));

    {
        const Watchdog watchdog(20000);
        module->request(ModuleName, QStringLiteral("PublishLocked"));
        // From here this thread runs no event loop until it had the database lock: a session
        // that waited for this thread while holding the lock would never let go of it.
        QVERIFY(g_lockHeld.tryAcquire(1, 10000));
        OrvoSqlQuery query(m_server->server()->database());
        QVERIFY(query.prepare(QStringLiteral("SELECT count(*) FROM entity_data")));
        QVERIFY(query.exec());
        QVERIFY(query.next());
        QVERIFY(query.value(0).toInt() > 0);
    }

    QVERIFY(answers.wait());
    QCOMPARE(answers.values().first().first().toInt(), 0);
    QVERIFY(pings.wait());
}

// Both peers log in as the administrator: a client runs its streams on a second connection, so
// an abort reaches every session of the requesting user, each once. (That another user's
// sessions are not told is checked with the file functions.)
void TestServerCore::streamAbortReachesTheUsersSessions()
{
    QVERIFY(m_server->start());
    Peer requester(m_server->port(), m_server->certificate().certificate());
    Peer other(m_server->port(), m_server->certificate().certificate());
    QTRY_VERIFY_WITH_TIMEOUT(requester.connected() && other.connected(), 10000);
    RequestClient* requesterClient = requester.client();
    RequestClient* otherClient = other.client();
    g_abortsSeen.storeRelaxed(0);
    QCOMPARE(ask(requesterClient, QStringLiteral("Watch")), 0);
    QCOMPARE(ask(otherClient, QStringLiteral("Watch")), 0);

    QCOMPARE(ask(requesterClient, QStringLiteral("Abort")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(g_abortsSeen.loadRelaxed(), 2, 10000);
    // A second delivery would have come before this round trip ends.
    QCOMPARE(ask(otherClient, QStringLiteral("Nope")), 4);
    QCOMPARE(g_abortsSeen.loadRelaxed(), 2);
}

void TestServerCore::stopWaitsForLastClient()
{
    Server* server = m_server->server();
    AsyncResult* idle = server->stop();
    QVERIFY(idle->isFinished());
    QVERIFY(!idle->isSuccess());

    QVERIFY(m_server->start());
    Peer first(m_server->port(), m_server->certificate().certificate());
    Peer second(m_server->port(), m_server->certificate().certificate());
    QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(), 2, 10000);
    QSignalSpy disconnects(server, &Server::sigClientDisconnected);

    QPointer<AsyncResult> result = server->stop();
    QSignalSpy finished(result.data(), &AsyncResult::finished);
    // The sessions close in their own threads; until both have reported, the stop is not over.
    QVERIFY(!result->isFinished());
    QVERIFY(!server->running());
    QCOMPARE(server->database(), nullptr);
    QVERIFY(finished.wait(10000));
    QCOMPARE(disconnects.count(), 2);
    QCOMPARE(server->clientCount(), 0);
    QVERIFY(server->sessionProxy()->sessions().isEmpty());
}

void TestServerCore::destroyedServerLeavesNoSessionThread()
{
    // The session threads by the name the system shows for them ("AppServer::SessionThread",
    // cut to 15 characters).
    const auto sessionThreads = [] {
        int count = 0;
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& task : tasks) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("AppServer::Sess"))
                ++count;
        }
        return count;
    };
    QVERIFY(m_server->start());
    Peer first(m_server->port(), m_server->certificate().certificate());
    Peer second(m_server->port(), m_server->certificate().certificate());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->server()->clientCount(), 2, 10000);
    QCOMPARE(sessionThreads(), 2);

    // Gone without an event loop turn: a thread left running would still be deleting its
    // session while the program exits.
    m_server.reset();
    QCOMPARE(sessionThreads(), 0);
}

void TestServerCore::disconnectRecordsLogout()
{
    QVERIFY(m_server->start());
    Server* server = m_server->server();
    {
        Peer peer(m_server->port(), m_server->certificate().certificate());
        QTRY_VERIFY_WITH_TIMEOUT(peer.connected(), 10000);
        QCOMPARE(ask(peer.client(), QStringLiteral("Nope")), 4); // authenticated as the administrator
    }
    QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(), 0, 10000);

    OrvoSqlQuery query(server->database());
    query.prepare(QStringLiteral("SELECT field_value FROM field_lastlogout_data WHERE entity_id = 1"));
    QVERIFY(query.exec());
    QVERIFY(query.next());
    const QDateTime logout = utcDateTimeFromString(query.value(0).toString());
    QVERIFY(logout.isValid());
    QVERIFY(qAbs(logout.secsTo(QDateTime::currentDateTimeUtc())) < 60);
}

void TestServerCore::accountSockets()
{
    Server* server = m_server->server();
    server->config()->m_accountId = QStringLiteral("account-1");
    QVERIFY(m_server->start());
    QCOMPARE(server->sessionProxy()->serverPort(), quint16(0)); // no TCP in account mode

    for (LocalServer* local : { server->sessionProxy()->sessionSocketServer(),
                                server->sessionProxy()->commandSocketServer() }) {
        QVERIFY(local);
        const QString path = local->fullServerName();
        QVERIFY2(path.startsWith(m_socketDir.path()), qPrintable(path));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_mode & 0077, mode_t(0));
    }
    QCOMPARE(server->sessionProxy()->commandSocketServer()->serverName(), QStringLiteral("account-1_cmd"));

    // A protocol connection on the account's socket runs its own session.
    QLocalSocket socket;
    socket.connectToServer(QStringLiteral("account-1"));
    QVERIFY(socket.waitForConnected(10000));
    QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(), 1, 10000);
    socket.disconnectFromServer();
    QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(), 0, 10000);
}

void TestServerCore::accountStartRemovesStaleSockets()
{
    // What a crashed run leaves behind.
    for (const QString& name : { QStringLiteral("account-2"), QStringLiteral("account-2_cmd") }) {
        QFile stale(QDir(m_socketDir.path()).filePath(name));
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    m_server->server()->config()->m_accountId = QStringLiteral("account-2");
    QVERIFY(m_server->start());
    QLocalSocket socket;
    socket.connectToServer(QStringLiteral("account-2"));
    QVERIFY(socket.waitForConnected(10000));
}

void TestServerCore::badAccountIdRefused_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("parent path") << "../account";
    QTest::newRow("absolute path") << QDir(m_socketDir.path()).filePath(QStringLiteral("account"));
    QTest::newRow("dot") << "account.1";
    QTest::newRow("blank") << "account 1";
    QTest::newRow("non-ASCII") << QStringLiteral("konto-\u00e4");
}

void TestServerCore::badAccountIdRefused()
{
    QFETCH(QString, id);
    Server* server = m_server->server();
    server->config()->m_accountId = id;
    QSignalSpy failed(server, &Server::sigStartError);
    QSignalSpy started(server, &Server::sigStarted);
    server->start();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(started.count(), 0);
    QVERIFY(!server->running());
    QCOMPARE(server->sessionProxy()->sessionSocketServer(), nullptr);
}

namespace {
// The class name of the event dispatcher that a thread started now runs.
QByteArray dispatcherOfANewThread()
{
    // Read in the new thread, whose dispatcher exists before its function runs, and handed over
    // through a semaphore. No event loop runs, so nothing here writes to its wake-up descriptor.
    QByteArray name;
    QSemaphore read;
    const std::unique_ptr<QThread> thread(QThread::create([&name, &read] {
        name = QAbstractEventDispatcher::instance()->metaObject()->className();
        read.release();
    }));
    thread->start();
    read.acquire();
    thread->wait();
    return name;
}
} // namespace

// Session and connection threads run Qt's plain dispatcher, unless the environment chose.
void TestServerCore::laterThreadsGetThePlainDispatcher()
{
    const auto restore = qScopeGuard([] { qputenv("QT_NO_GLIB", "1"); });
    qputenv("QT_NO_GLIB", "");
    Server::libInit();
    QCOMPARE(dispatcherOfANewThread(), QByteArray("QEventDispatcherGlib"));
    qunsetenv("QT_NO_GLIB");
    Server::libInit();
    QCOMPARE(qgetenv("QT_NO_GLIB"), QByteArray("1"));
    QCOMPARE(dispatcherOfANewThread(), QByteArray("QEventDispatcherUNIX"));
}

QTEST_GUILESS_MAIN(TestServerCore)
#include "tst_server.moc"
