// The embedded server under concurrent clients: requests per second with 1, 4 and 16 clients
// against one in-process server (TLS on loopback), each request a function that reads one user
// entity of the template account (the administrator's user name, through PropertyAccess on the
// session's own database connection); and the server's memory per idle connected session.
//
// Every client is an OrvoSession of its own (its connection in its own thread, as in the
// program) and keeps a chain of requests going: each answer sends the next, so there is one
// request in flight per client at any time. Figures are wall-clock time.
//
// The memory figure: the server's resident set (VmRSS) before and after IdleSessions clients
// have connected and sit idle. The clients run in a child process (this program started again
// with --idle-clients), so their threads and buffers do not count; before the measurement one
// client has connected and left, so one-time set-up of the first session is not counted either.

#include "core/server.h"
#include "core/sessionproxy.h"
#include "protocol/authdata.h"
#include "protocol/client.h"
#include "protocol/clientmodule.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/protocolevent.h"
#include "protocol/requestevent.h"
#include "protocol/responseevent.h"
#include "protocol/serverfunction.h"
#include "protocol/servermodule.h"
#include "schema/propertyaccess.h"
#include "session/orvosession.h"
#include "session/session.h"
#include "support/testserver.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace AppServer;

namespace {

constexpr qint32 UserBundle = 1;
// Requests each client sends in a chain per benchmark iteration.
constexpr int ChainLength = 50;
constexpr int IdleSessions = 50;
// A stuck exchange fails the benchmark instead of hanging the run.
constexpr int WaitLimitMs = 60000;

TestServer* g_server = nullptr;

// "ReadUser": the user name of the user entity "guid", read as a client's request reads it.
class ReadUserFunction : public ServerFunction
{
public:
    static QString staticSignature() { return QStringLiteral("ReadUser"); }
    QString signature() const override { return staticSignature(); }

    void onDoStuff(ProtocolEvent* event) override
    {
        auto* request = qobject_cast<RequestEvent*>(event);
        const QString guid = request ? request->param(QStringLiteral("guid")).value.toString() : QString();
        PropertyAccess access(event->session(), UserBundle, guid, PropertyAccess::Remote);
        auto* result = new DispatchResult(event, DispatchResult::OK);
        result->createData(QStringLiteral("username")).setValue(access.readValue(QStringLiteral("username")));
        Q_EMIT sigDone(event, result);
    }
};

class BenchServer : public ServerModule
{
public:
    static QString staticName() { return QStringLiteral("BenchServer"); }
    QString name() const override { return staticName(); }
    void createFunctions() override { registerFunction(new ReadUserFunction); }
};

// Keeps a chain of requests going from its connection's thread; reports the end of each chain.
class ReadUserClient : public ClientModule
{
    Q_OBJECT

public:
    ReadUserClient(const AuthData& auth, Client* client)
        : ClientModule(auth, client)
    {
    }

    // Any thread, while no chain runs.
    void startChain(int length)
    {
        m_left.storeRelease(length);
        read();
    }

    bool answersRight() const { return m_wrongAnswers.loadAcquire() == 0; }

Q_SIGNALS:
    void chainDone();
    void chainBroken();

protected:
    void response(ResponseEvent* event, int) override
    {
        if (event->param(QStringLiteral("username")).value.toString() != TestServer::adminName())
            m_wrongAnswers.ref();
        if (m_left.fetchAndSubRelaxed(1) > 1)
            read();
        else
            Q_EMIT chainDone();
    }
    bool responseError(DispatchResult*, ResponseEvent*, int) override
    {
        Q_EMIT chainBroken();
        return true;
    }

private:
    void read()
    {
        const QList<EventData> params{ EventData(QStringLiteral("guid"), TestServer::adminGuid()) };
        sendRequest<BenchServer, ReadUserFunction>(0, &params);
    }

    QAtomicInt m_left;
    QAtomicInt m_wrongAnswers;
};

bool waitFor(const std::function<bool()>& condition, int ms = WaitLimitMs)
{
    QEventLoop loop;
    QTimer poll;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (condition())
        return true;
    poll.start(1);
    limit.start(ms);
    loop.exec();
    return condition();
}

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

// count peers on the server's port, all connected; empty when that failed.
std::vector<std::unique_ptr<Peer>> connectPeers(quint16 port, const QSslCertificate& certificate, int count)
{
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < count; ++i)
        peers.push_back(std::make_unique<Peer>(port, certificate));
    const bool connected = waitFor([&peers] {
        for (const std::unique_ptr<Peer>& peer : peers) {
            if (!peer->connected())
                return false;
        }
        return true;
    });
    if (!connected)
        peers.clear();
    return peers;
}

void BM_ReadUserRequests(benchmark::State& state)
{
    const int clients = int(state.range(0));
    std::vector<std::unique_ptr<Peer>> peers =
        connectPeers(g_server->port(), g_server->certificate().certificate(), clients);
    if (peers.empty()) {
        state.SkipWithError("the clients did not connect");
        return;
    }
    QObject context;
    int done = 0;
    bool broken = false;
    std::vector<ReadUserClient*> modules;
    for (const std::unique_ptr<Peer>& peer : peers) {
        auto* module = peer->session.createClient<ReadUserClient>(OrvoSession::Main);
        if (!module) {
            state.SkipWithError("no client module");
            return;
        }
        QObject::connect(module, &ReadUserClient::chainDone, &context, [&done] { ++done; });
        QObject::connect(module, &ReadUserClient::chainBroken, &context, [&broken] { broken = true; });
        modules.push_back(module);
    }

    for (auto _ : state) {
        done = 0;
        for (ReadUserClient* module : modules)
            module->startChain(ChainLength);
        if (!waitFor([&] { return done == clients || broken; }) || broken) {
            state.SkipWithError("a request failed or was not answered");
            break;
        }
    }
    for (ReadUserClient* module : modules) {
        if (!module->answersRight())
            state.SkipWithError("a wrong user name came back");
    }
    state.SetItemsProcessed(state.iterations() * clients * ChainLength);
    state.counters["clients"] = clients;
}
BENCHMARK(BM_ReadUserRequests)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Child mode: count idle clients on port trusting the certificate at certPath; prints "ready"
// once all are connected and ends when its standard input closes.
int runIdleClients(quint16 port, const QString& certPath, int count)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certPath);
    if (certificates.isEmpty())
        return 2;
    std::vector<std::unique_ptr<Peer>> peers = connectPeers(port, certificates.first(), count);
    if (peers.empty())
        return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    return 0;
}

// The server's growth in resident memory per idle session, in KiB; negative when it could not
// be measured.
double idleSessionKiB()
{
    Server* server = g_server->server();
    {
        // The first session of the process sets up what every later one shares.
        std::vector<std::unique_ptr<Peer>> warmUp =
            connectPeers(g_server->port(), g_server->certificate().certificate(), 1);
        if (warmUp.empty())
            return -1;
    }
    if (!waitFor([server] { return server->clientCount() == 0; }))
        return -1;
    waitFor([] { return false; }, 200); // deferred deletions of the warm-up session
    const qint64 before = residentKiB();

    QProcess clients;
    clients.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    clients.start(QCoreApplication::applicationFilePath(),
                  { QStringLiteral("--idle-clients"), QString::number(g_server->port()),
                    g_server->certificate().certPath(), QString::number(IdleSessions) });
    const bool ready = clients.waitForStarted(10000)
        && waitFor([&clients] { return clients.canReadLine() || clients.state() == QProcess::NotRunning; })
        && clients.readLine().trimmed() == "ready"
        && waitFor([server] { return server->clientCount() == IdleSessions; });
    waitFor([] { return false; }, 200); // let every session settle after its handshake
    const qint64 after = residentKiB();

    clients.closeWriteChannel();
    waitFor([&clients] { return clients.state() == QProcess::NotRunning; });
    waitFor([server] { return server->clientCount() == 0; });
    if (!ready || before < 0 || after < 0)
        return -1;
    std::printf("\nServer resident memory: %lld KiB before, %lld KiB with %d idle sessions "
                "(clients in a child process)\n",
                before, after, IdleSessions);
    return double(after - before) / IdleSessions;
}

// Prints the rate of each client count after the table.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            const auto clients = run.counters.find("clients");
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && rate != run.counters.end()
                && clients != run.counters.end())
                m_rates.push_back({ int(clients->second.value), rate->second.value });
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const
    {
        std::printf("\nRequests per second (one user entity read per request, TLS on loopback):\n");
        for (const auto& rate : m_rates)
            std::printf("  %2d client(s): %10.1f /s\n", rate.first, rate.second);
    }

private:
    std::vector<std::pair<int, double>> m_rates;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Connections and sessions log at debug level; that would only clutter the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    if (argc == 5 && std::strcmp(argv[1], "--idle-clients") == 0)
        return runIdleClients(quint16(QByteArray(argv[2]).toUInt()), QString::fromLocal8Bit(argv[3]),
                              QByteArray(argv[4]).toInt());

    TestServer server([](QList<ServerModule*>& modules) { modules << new BenchServer; });
    if (!server.start()) {
        std::fprintf(stderr, "the server did not start (is openssl installed?)\n");
        return 1;
    }
    g_server = &server;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();

    const double perSession = idleSessionKiB();
    if (perSession < 0)
        std::printf("\nServer memory per idle session: not measured\n");
    else
        std::printf("Server memory per idle session: %.1f KiB\n", perSession);
    benchmark::Shutdown();
    g_server = nullptr;
    return 0;
}

#include "bench_server.moc"
