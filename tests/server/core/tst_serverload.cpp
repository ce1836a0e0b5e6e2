// A burst of clients against one embedded server: every client an OrvoSession of its own (its
// connections in their own threads, as in the program) over TLS on 127.0.0.1, all connecting at
// once and all sending their requests at once. Afterwards nothing of theirs may be left in the
// server: no listed session, no session thread object and no extra thread of the process.

#include "connection/clientmodule.h"
#include "core/server.h"
#include "core/sessionproxy.h"
#include "core/sessionthread.h"
#include "functions/serverfunction.h"
#include "functions/servermodule.h"
#include "protocol/authdata.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/protocolevent.h"
#include "protocol/requestevent.h"
#include "protocol/responseevent.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "session/session.h"
#include "support/testserver.h"

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace AppServer;

namespace {

constexpr int ClientCount = 50;
constexpr int RequestsPerClient = 20;
// Generous for a sanitizer build; a normal build needs a fraction of it.
constexpr int WaitMs = 120000;

// "Number": answers the parameter "n" as "n", so that every answer shows which request it is.
class NumberFunction : public ServerFunction
{
public:
    static QString staticSignature() { return QStringLiteral("Number"); }
    QString signature() const override { return staticSignature(); }

    void onDoStuff(ProtocolEvent* event) override
    {
        auto* request = qobject_cast<RequestEvent*>(event);
        auto* result = new DispatchResult(event, DispatchResult::OK);
        if (request)
            result->createData(QStringLiteral("n")).setValue(request->param(QStringLiteral("n")).value);
        Q_EMIT sigDone(event, result);
    }
};

class LoadServer : public ServerModule
{
public:
    static QString staticName() { return QStringLiteral("TestLoad"); }
    QString name() const override { return staticName(); }
    void createFunctions() override { registerFunction(new NumberFunction); }
};

class NumberClient : public ClientModule
{
    Q_OBJECT

public:
    NumberClient(const AuthData& auth, Client* client)
        : ClientModule(auth, client)
    {
    }

    // Any thread.
    void ask(int n)
    {
        const QList<EventData> params{ EventData(QStringLiteral("n"), n) };
        sendRequest<LoadServer, NumberFunction>(0, &params);
    }

Q_SIGNALS:
    void answered(int n);
    void failed(int code);

protected:
    void response(ResponseEvent* event, int) override
    {
        Q_EMIT answered(event->param(QStringLiteral("n")).value.toInt());
    }
    bool responseError(DispatchResult* result, ResponseEvent*, int) override
    {
        Q_EMIT failed(result->responseCode);
        return true;
    }
};

// The threads of this process, as the kernel counts them.
int processThreadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// One client process's session logged in as the administrator, connecting at construction.
struct Peer
{
    Peer(quint16 port, const QSslCertificate& certificate)
    {
        *session.authData() = AuthData(TestServer::adminName(), TestServer::adminPassForm());
        session.setTrustedCertificates({ certificate });
        session.connection(OrvoSession::Main)->connectToHostSsl(QStringLiteral("127.0.0.1"), port);
    }

    bool connected() const
    {
        const Client* connection = session.connection(OrvoSession::Main);
        return connection && connection->connectionState() == Client::ConnectionState::Connected;
    }

    OrvoSession session;
};

} // namespace

class TestServerLoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void burstOfClients();
    void stopWhileBusy();

private:
    // Starts ClientCount peers at once and waits until the server lists every session; the
    // session threads it reported are recorded.
    bool connectAll();
    // Every peer's requests 0..RequestsPerClient-1 (numbered per peer), sent at once; the
    // answers and failures are collected in this thread. False when a client module could not
    // be made.
    bool sendAll();
    // Nothing of the peers is left in the server: no listed session, no client counted, every
    // session thread object deleted (which happens only after its thread finished).
    bool serverIsEmpty() const;

    std::unique_ptr<TestServer> m_server;
    std::vector<std::unique_ptr<Peer>> m_peers;
    QList<QPointer<SessionThread>> m_sessionThreads;
    QHash<int, QList<int>> m_answers; // peer index -> answered numbers in arrival order
    int m_failures = 0;
    int m_baseThreads = 0;
};

void TestServerLoad::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
}

void TestServerLoad::init()
{
    m_server = std::make_unique<TestServer>([](QList<ServerModule*>& modules) { modules << new LoadServer; });
    QVERIFY(m_server->start());
    m_sessionThreads.clear();
    m_answers.clear();
    m_failures = 0;
    connect(m_server->server(), &Server::sigClientConnected, this,
            [this](Session* session) { m_sessionThreads.append(session->sessionThread()); });
    m_baseThreads = processThreadCount();
    QVERIFY(m_baseThreads > 0);
}

void TestServerLoad::cleanup()
{
    m_peers.clear();
    m_server.reset();
}

bool TestServerLoad::connectAll()
{
    const QSslCertificate certificate = m_server->certificate().certificate();
    for (int i = 0; i < ClientCount; ++i)
        m_peers.push_back(std::make_unique<Peer>(m_server->port(), certificate));
    const bool connected = QTest::qWaitFor(
        [this] {
            return std::all_of(m_peers.cbegin(), m_peers.cend(),
                               [](const std::unique_ptr<Peer>& peer) { return peer->connected(); });
        },
        WaitMs);
    return connected
        && QTest::qWaitFor([this] { return m_server->server()->sessionProxy()->sessions().size() == ClientCount; },
                           WaitMs);
}

bool TestServerLoad::sendAll()
{
    std::vector<NumberClient*> modules;
    for (int i = 0; i < ClientCount; ++i) {
        NumberClient* module = m_peers[size_t(i)]->session.createClient<NumberClient>(OrvoSession::Main);
        if (!module)
            return false;
        connect(module, &NumberClient::answered, this, [this, i](int n) { m_answers[i].append(n); });
        connect(module, &NumberClient::failed, this, [this] { ++m_failures; });
        connect(module, &ClientModule::sigTimeout, this, [this] { ++m_failures; });
        modules.push_back(module);
    }
    for (int n = 0; n < RequestsPerClient; ++n) {
        for (NumberClient* module : modules)
            module->ask(n);
    }
    return true;
}

bool TestServerLoad::serverIsEmpty() const
{
    return m_server->server()->clientCount() == 0 && m_server->server()->sessionProxy()->sessions().isEmpty()
        && std::all_of(m_sessionThreads.cbegin(), m_sessionThreads.cend(),
                       [](const QPointer<SessionThread>& thread) { return thread.isNull(); });
}

void TestServerLoad::burstOfClients()
{
    QVERIFY(connectAll());
    QCOMPARE(m_server->server()->clientCount(), ClientCount);
    QCOMPARE(m_sessionThreads.size(), ClientCount);

    QVERIFY(sendAll());
    const auto answered = [this] {
        int count = 0;
        for (const QList<int>& numbers : qAsConst(m_answers))
            count += numbers.size();
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(answered() + m_failures, ClientCount * RequestsPerClient, WaitMs);
    QCOMPARE(m_failures, 0);
    // Each peer got exactly its own answers, in the order it asked: one connection's requests
    // are handled in order and nothing crossed to another session.
    QList<int> expected;
    for (int n = 0; n < RequestsPerClient; ++n)
        expected.append(n);
    QCOMPARE(m_answers.size(), ClientCount);
    for (int i = 0; i < ClientCount; ++i)
        QCOMPARE(m_answers.value(i), expected);

    for (const std::unique_ptr<Peer>& peer : m_peers)
        peer->session.shutdown();
    QVERIFY(QTest::qWaitFor([this] { return serverIsEmpty(); }, WaitMs));
    QVERIFY(m_server->server()->running());

    // The peers' own threads end with them; then the process is back to the threads it had.
    m_peers.clear();
    QTRY_COMPARE_WITH_TIMEOUT(processThreadCount(), m_baseThreads, WaitMs);
}

void TestServerLoad::stopWhileBusy()
{
    QVERIFY(connectAll());
    QVERIFY(sendAll());
    // Stopped with requests on their way: every session closes in its own thread, whatever it
    // was doing, and the stop reports success once the last one is gone.
    QVERIFY(m_server->stop(WaitMs));
    QVERIFY(QTest::qWaitFor([this] { return serverIsEmpty(); }, WaitMs));
    QVERIFY(!m_server->server()->running());
    QCOMPARE(m_failures, 0); // a dropped connection is no error answer

    m_peers.clear();
    QTRY_COMPARE_WITH_TIMEOUT(processThreadCount(), m_baseThreads, WaitMs);
}

QTEST_GUILESS_MAIN(TestServerLoad)
#include "tst_serverload.moc"
