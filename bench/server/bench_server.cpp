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
//
// Then IdleSockets bare sockets, the way a crowd of peers that never send a request would hold
// the server: the server's resident set, open descriptors and threads before and with them,
// once as plain TCP connections that never start the TLS handshake and once as connections that
// complete it and then stay silent. They come from a child process again (--idle-sockets), and
// both processes raise their descriptor limit so that many sockets fit. Connections the server
// closes on its own are not counted as idle ones. One such crowd has come and gone before the
// measurement, so that memory the allocator keeps from it counts for neither form.

#include "benchservermain.h"

#include "connection/clientmodule.h"
#include "core/server.h"
#include "core/sessionproxy.h"
#include "functions/serverfunction.h"
#include "functions/servermodule.h"
#include "protocol/authdata.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/protocolevent.h"
#include "protocol/requestevent.h"
#include "protocol/responseevent.h"
#include "schema/propertyaccess.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "session/session.h"
#include "support/processresources.h"
#include "support/testserver.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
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
constexpr int IdleSockets = 1000;
// Connection attempts the child makes at once; it waits for the server to take in each batch,
// since beyond the listener's backlog the kernel drops attempts and the client retries only a
// second or more later.
constexpr int ConnectBatch = 50;
// Limits of the bare-socket measurement, so that a server turning sockets away costs seconds,
// not minutes.
constexpr int ConnectLimitMs = 20000;
constexpr int SettleLimitMs = 10000;
// The server's descriptor count standing still this long means it has taken in all it will.
constexpr int StableMs = 500;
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

bool waitFor(const std::function<bool()>& condition, int ms = WaitLimitMs, int pollMs = 1)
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
    poll.start(pollMs);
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
    const qint64 before = ProcessResources::residentKiB();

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
    const qint64 after = ProcessResources::residentKiB();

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

// Soft descriptor limit up to the hard one; false when that failed.
bool raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// What this process holds at one moment.
struct ProcessFigures
{
    static ProcessFigures now()
    {
        return { ProcessResources::residentKiB(), ProcessResources::openDescriptors().all, ProcessResources::threadCount() };
    }
    bool valid() const { return memoryKiB >= 0 && descriptors >= 0 && threads >= 0; }

    qint64 memoryKiB;
    int descriptors;
    int threads;
};

enum class SocketForm { Plain, Tls };

const char* describe(SocketForm form)
{
    return form == SocketForm::Tls ? "connections idle after the TLS handshake"
                                   : "plain TCP connections that never start the TLS handshake";
}

// Connected and, for TLS, through the handshake with its last message sent: a socket buffers
// what it writes until the event loop runs, and an idle child runs none.
bool established(const QSslSocket& socket, SocketForm form)
{
    return socket.state() == QAbstractSocket::ConnectedState
        && (form == SocketForm::Plain || (socket.isEncrypted() && socket.encryptedBytesToWrite() == 0));
}

int establishedCount(const std::vector<std::unique_ptr<QSslSocket>>& sockets, SocketForm form)
{
    return int(std::count_if(sockets.begin(), sockets.end(),
                             [form](const std::unique_ptr<QSslSocket>& socket) {
                                 return established(*socket, form);
                             }));
}

// Child mode: count sockets of form to port, TLS ones trusting only the certificate at certPath.
// Opens them ConnectBatch at a time, printing "batch <established so far>" after each and going
// on at the next line on its standard input; then prints "ready <established>" and, for each
// further line, how many are still established. Ends when its standard input closes.
int runIdleSockets(SocketForm form, quint16 port, const QString& certPath, int count)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(certPath));
    if (form == SocketForm::Tls && tls.caCertificates().isEmpty())
        return 2;
    std::vector<std::unique_ptr<QSslSocket>> sockets;
    char line[16];
    const QDeadlineTimer deadline(ConnectLimitMs);
    while (int(sockets.size()) < count && !deadline.hasExpired()) {
        const size_t first = sockets.size();
        while (int(sockets.size()) < count && sockets.size() - first < size_t(ConnectBatch)) {
            sockets.push_back(std::make_unique<QSslSocket>());
            if (form == SocketForm::Tls) {
                sockets.back()->setSslConfiguration(tls);
                sockets.back()->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            } else {
                sockets.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
            }
        }
        const auto settled = [form](const std::unique_ptr<QSslSocket>& socket) {
            return established(*socket, form) || socket->state() == QAbstractSocket::UnconnectedState;
        };
        waitFor([&] { return std::all_of(sockets.begin() + first, sockets.end(), settled); },
                int(deadline.remainingTime()));
        std::printf("batch %d\n", establishedCount(sockets, form));
        std::fflush(stdout);
        if (!std::fgets(line, sizeof line, stdin))
            return 0;
    }
    std::printf("ready %d\n", establishedCount(sockets, form));
    std::fflush(stdout);
    while (std::fgets(line, sizeof line, stdin)) {
        waitFor([] { return false; }, 200); // closes by the server arrive as events
        std::printf("%d\n", establishedCount(sockets, form));
        std::fflush(stdout);
    }
    return 0;
}

// The child process that holds the bare sockets, driven from the server's process.
class IdleSocketProcess
{
public:
    ~IdleSocketProcess()
    {
        m_process.closeWriteChannel();
        waitFor([this] { return m_process.state() == QProcess::NotRunning; }, SettleLimitMs);
    }

    // How many sockets the child established; -1 when it failed. takeIn gets the number
    // established so far after each batch and returns once the server has taken them in.
    int start(SocketForm form, const std::function<void(int)>& takeIn)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(),
                        { QStringLiteral("--idle-sockets"),
                          form == SocketForm::Tls ? QStringLiteral("tls") : QStringLiteral("plain"),
                          QString::number(g_server->port()), g_server->certificate().certPath(),
                          QString::number(IdleSockets) });
        QByteArray line = m_process.waitForStarted(10000) ? nextLine() : QByteArray();
        while (line.startsWith("batch ")) {
            takeIn(line.mid(6).toInt());
            m_process.write("\n");
            line = nextLine();
        }
        return line.startsWith("ready ") ? line.mid(6).toInt() : -1;
    }

    // How many of them are still established; -1 when the child does not answer.
    int stillEstablished()
    {
        m_process.write("count\n");
        bool number = false;
        const int count = nextLine().toInt(&number);
        return number ? count : -1;
    }

private:
    QByteArray nextLine()
    {
        waitFor([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; },
                ConnectLimitMs + SettleLimitMs);
        return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }

    QProcess m_process;
};

// Until the server has taken in what the child established (sawAll), or its descriptor count
// has stood still for StableMs because it turned some away; at most SettleLimitMs. The poll is
// coarse: the listener accepts in this same thread.
void waitServerTookIn(const std::function<bool()>& sawAll)
{
    int descriptors = ProcessResources::openDescriptors().all;
    QElapsedTimer still;
    still.start();
    waitFor(
        [&] {
            const int now = ProcessResources::openDescriptors().all;
            if (now != descriptors) {
                descriptors = now;
                still.restart();
            }
            return sawAll() || still.hasExpired(StableMs);
        },
        SettleLimitMs, 50);
}

void printFigure(const char* what, qint64 before, qint64 with, int connections, const char* unit)
{
    std::printf("  %-16s %8lld%s before, %8lld%s with them", what, before, unit, with, unit);
    if (connections > 0)
        std::printf(": %8.2f%s per idle connection", double(with - before) / connections, unit);
    std::printf("\n");
}

// The server's figures before and with the idle sockets, and how many of them it kept.
struct IdleSocketFigures
{
    bool valid() const { return stayed >= 0 && before.valid() && with.valid(); }

    ProcessFigures before{ -1, -1, -1 };
    ProcessFigures with{ -1, -1, -1 };
    int stayed = -1;
};

void printIdleSockets(SocketForm form, const IdleSocketFigures& figures)
{
    std::printf("\nServer with %d %s (sockets in a child process): %d of %d stayed connected\n",
                IdleSockets, describe(form), figures.stayed, IdleSockets);
    printFigure("resident memory:", figures.before.memoryKiB, figures.with.memoryKiB, figures.stayed, " KiB");
    printFigure("descriptors:", figures.before.descriptors, figures.with.descriptors, figures.stayed, "");
    printFigure("threads:", figures.before.threads, figures.with.threads, figures.stayed, "");
}

// IdleSockets idle sockets of form held against the server while its figures are taken.
IdleSocketFigures holdIdleSockets(SocketForm form)
{
    Server* server = g_server->server();
    const int clientsBefore = server->clientCount();
    IdleSocketFigures figures;
    waitFor([] { return false; }, 200); // deferred deletions of earlier connections
    // Memory that earlier connections freed and the allocator kept would take in part of the
    // growth unseen.
    malloc_trim(0);
    figures.before = ProcessFigures::now();
    {
        IdleSocketProcess child;
        const int established = child.start(form, [&](int soFar) {
            waitServerTookIn([&] {
                if (form == SocketForm::Tls)
                    return server->clientCount() - clientsBefore >= soFar;
                return ProcessFigures::now().threads - figures.before.threads >= soFar;
            });
        });
        if (established >= 0) {
            waitFor([] { return false; }, 200); // let every session settle after its last step
            figures.with = ProcessFigures::now();
            figures.stayed = child.stillEstablished();
        }
    }
    // The next measurement starts from a server without these connections.
    const int threadsBefore = figures.before.threads;
    waitFor([threadsBefore] { return ProcessFigures::now().threads <= threadsBefore; }, SettleLimitMs, 50);
    return figures;
}

void measureIdleSockets()
{
    // The first crowd of connections leaves the allocator memory that later ones reuse, more
    // than trimming gives back; both forms are measured after one, so that they compare.
    holdIdleSockets(SocketForm::Tls);
    for (SocketForm form : { SocketForm::Plain, SocketForm::Tls }) {
        const IdleSocketFigures figures = holdIdleSockets(form);
        if (figures.valid())
            printIdleSockets(form, figures);
        else
            std::printf("\nServer with %d %s: not measured\n", IdleSockets, describe(form));
    }
}

// The rate of each client count, then the memory figures, which the table has no room for.
void printSummary(const BenchSummary& summary)
{
    std::printf("\nRequests per second (one user entity read per request, TLS on loopback):\n");
    for (const std::string& run : summary.runsOf("BM_ReadUserRequests")) {
        const int clients = int(summary.find(run)->counter("clients"));
        summary.printRow(std::to_string(clients) + " client(s)", run, BenchSummary::Measure::PerSecond);
    }

    const double perSession = idleSessionKiB();
    if (perSession < 0)
        std::printf("\nServer memory per idle session: not measured\n");
    else
        std::printf("Server memory per idle session: %.1f KiB\n", perSession);
    measureIdleSockets();
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    // A thousand sockets and the server's descriptors for them exceed the usual soft limit.
    if (!raiseDescriptorLimit())
        std::fprintf(stderr, "the descriptor limit could not be raised\n");
    if (argc == 6 && std::strcmp(argv[1], "--idle-sockets") == 0)
        return runIdleSockets(std::strcmp(argv[2], "tls") == 0 ? SocketForm::Tls : SocketForm::Plain,
                              quint16(QByteArray(argv[3]).toUInt()), QString::fromLocal8Bit(argv[4]),
                              QByteArray(argv[5]).toInt());
    if (argc == 5 && std::strcmp(argv[1], "--idle-clients") == 0)
        return runIdleClients(quint16(QByteArray(argv[2]).toUInt()), QString::fromLocal8Bit(argv[3]),
                              QByteArray(argv[4]).toInt());

    TestServer server([](QList<ServerModule*>& modules) { modules << new BenchServer; });
    g_server = &server;
    return runServerBenchmarks(argc, argv, server, {}, printSummary);
}

#include "bench_server.moc"
