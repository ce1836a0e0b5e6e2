// Request/response round trips over one TLS connection on loopback: a client module on an
// OrvoSession connection (in its own thread, as in the program) against the in-process test
// server, beside a plain QSslSocket ping-pong that moves the same number of bytes each way.
// Every figure is wall-clock time of the whole exchange, measured with real time.

#include "benchmain.h"
#include "benchwaiter.h"
#include "session/orvosession.h"

#include "connection/clientmodule.h"
#include "core/server.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"
#include "protocol/responseevent.h"
#include "protocol/responsefactory.h"
#include "protocol/responseprotocol.h"
#include "session/client.h"
#include "support/testcertificate.h"
#include "support/testprotocolserver.h"
#include "web/sslconfiguration.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace AppServer;

namespace
{

// Times one echo exchange per benchmark iteration over two interchangeable transports and prints
// their rates side by side. roundTrips drives either ModulePair or PlainPair through the same
// small interface: setUp, ping, a received count, a waiter and answerIsRight. A signal handler
// raises the count and notifies the waiter, which ends the wait for that iteration. echoFrameSizes
// ties the two together by measuring real protocol frames, whose lengths PlainPair then sends as
// filler. main must create the application and the certificate before a pair is set up, since both
// pairs read g_certificate.
const QString Text = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
// Points at a local of main and owns nothing; both setUp methods dereference it without a check,
// so it has to be set before the benchmarks run.
TestCertificate* g_certificate = nullptr;

class EchoClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function
    {
        Echo = 0
    };

    EchoClient(const AuthData& auth, Client* client)
        : ClientModule(auth, client)
    {
    }

    void echo(const QString& text)
    {
        const QList<EventData> params{EventData(QStringLiteral("text"), text)};
        sendRequest<TestEchoServer, TestEchoFunction>(Echo, &params);
    }

Q_SIGNALS:
    void sigEchoed(QString text);

protected:
    // Echo is the sole function this module sends, so the function number is not looked at.
    void response(ResponseEvent* event, int) override
    {
        Q_EMIT sigEchoed(event->param(QStringLiteral("echo")).value.toString());
    }
};

// The frame sizes of one echo request and its response, header included.
struct FrameSizes
{
    int request = 0;
    int response = 0;
};

// Builds a genuine request and response around Text and measures them after framing, so the plain
// side follows when the protocol's overhead changes. The response takes the same guid variable
// that went into the request build, and its length is part of the size.
FrameSizes echoFrameSizes()
{
    QString guid;
    std::unique_ptr<RequestProtocol> request(RequestFactory::build(
        EventTarget(TestEchoServer::staticName(), TestEchoFunction::staticSignature()),
        AuthData(QStringLiteral("user"), QStringLiteral("pass")), {EventData(QStringLiteral("text"), Text)}, guid));
    DispatchResult result;
    result.requestGuid = guid;
    result.setResponseCode(DispatchResult::OK);
    result.createData(QStringLiteral("echo")).setValue(Text);
    std::unique_ptr<ResponseProtocol> response(ResponseFactory::build(&result));
    Client::Packet requestPacket;
    requestPacket.payload = request->data();
    Client::Packet responsePacket;
    responsePacket.payload = response->data();
    return {int(Client::frameBytes(requestPacket).size()), int(Client::frameBytes(responsePacket).size())};
}

// Client module on the main connection of an OrvoSession, the test server in this thread.
class ModulePair
{
public:
    bool setUp()
    {
        if (!m_server.start())
            return false;
        m_session.authData()->setUser(QStringLiteral("user"));
        m_session.authData()->setPass(QStringLiteral("pass"));
        m_session.setTrustedCertificates({g_certificate->certificate()});
        Client* connection = m_session.connection(OrvoSession::Main);
        // The connection lives in its own thread; with m_context as receiver the handler runs in
        // this thread, so the counters need no lock. Connecting the signal before connectToHostSsl
        // ensures that it cannot be missed.
        QObject::connect(connection, &Client::sigConnected, &m_context, [this]() {
            ++m_connected;
            waiter.notify();
        });
        connection->connectToHostSsl(QStringLiteral("127.0.0.1"), m_server.port());
        if (!waiter.waitFor(&m_connected, 1))
            return false;
        m_module = m_session.createClient<EchoClient>(OrvoSession::Main);
        if (!m_module)
            return false;
        // The text is stored before the count rises, so whoever sees the new count also finds the
        // matching text.
        QObject::connect(m_module, &EchoClient::sigEchoed, &m_context, [this](const QString& text) {
            lastText = text;
            ++received;
            waiter.notify();
        });
        return true;
    }

    void ping() { m_module->echo(Text); }
    // Compares the latest answer only; earlier ones have been overwritten.
    bool answerIsRight() const { return lastText == Text; }

    BenchWaiter waiter;
    int received = 0;
    QString lastText;

private:
    int m_connected = 0;
    QObject m_context;
    TestProtocolServer m_server;
    OrvoSession m_session;
    // Created through m_session and not deleted here.
    EchoClient* m_module = nullptr;
};

// Both ends of a plain QSslSocket connection in this thread; the server end answers every
// request-sized read with a response-sized write.
class PlainPair
{
public:
    PlainPair()
        : m_sizes(echoFrameSizes())
        , m_request(m_sizes.request, 'q')
    {
    }

    bool setUp()
    {
        // Set before listen, because incomingConnection calls the function unchecked and an empty
        // std::function throws.
        m_server.onDescriptor = [this](qintptr descriptor) { accept(descriptor); };
        if (!m_server.listen(QHostAddress::LocalHost))
            return false;
        m_client.setSslConfiguration(g_certificate->clientConfiguration());
        QObject::connect(&m_client, &QSslSocket::encrypted, [this]() {
            ++m_connected;
            waiter.notify();
        });
        QObject::connect(&m_client, &QSslSocket::readyRead, [this]() {
            m_clientBuffer += m_client.readAll();
            // TLS delivers a byte stream, so one read may hold part of an answer or several. With
            // 300-byte answers, reads of 200 and 100 bytes count once, on the second; a single
            // read of 600 counts twice.
            while (m_clientBuffer.size() >= m_sizes.response) {
                m_clientBuffer.remove(0, m_sizes.response);
                ++received;
                waiter.notify();
            }
        });
        m_client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_server.serverPort());
        return waiter.waitFor(&m_connected, 1) && m_serverEnd;
    }

    void ping() { m_client.write(m_request); }
    // Checks lengths, not contents: bytes beyond whole answers stay in the buffer, so 310 received
    // for a 300-byte answer leaves 10 and yields false.
    bool answerIsRight() const { return m_clientBuffer.isEmpty(); }

    BenchWaiter waiter;
    int received = 0;

private:
    // Overriding incomingConnection hands over the raw descriptor before QTcpServer makes a plain
    // QTcpSocket of it, so that accept can wrap it in a QSslSocket.
    class DescriptorServer : public QTcpServer
    {
    public:
        std::function<void(qintptr)> onDescriptor;

    protected:
        void incomingConnection(qintptr descriptor) override { onDescriptor(descriptor); }
    };

    void accept(qintptr descriptor)
    {
        m_serverEnd = std::make_unique<QSslSocket>();
        if (!m_serverEnd->setSocketDescriptor(descriptor))
            return;
        // The certificate and key have to be in place before startServerEncryption begins the
        // handshake.
        m_serverEnd->setSslConfiguration(g_certificate->serverConfiguration());
        const QByteArray response(m_sizes.response, 'r');
        QSslSocket* end = m_serverEnd.get();
        // The socket is also the context object, so the connection ends with it and the captured
        // raw pointer is not used afterwards.
        QObject::connect(end, &QSslSocket::readyRead, end, [this, end, response]() {
            m_serverBuffer += end->readAll();
            while (m_serverBuffer.size() >= m_sizes.request) {
                m_serverBuffer.remove(0, m_sizes.request);
                end->write(response);
            }
        });
        m_serverEnd->startServerEncryption();
    }

    FrameSizes m_sizes;
    QByteArray m_request;
    int m_connected = 0;
    DescriptorServer m_server;
    QSslSocket m_client;
    std::unique_ptr<QSslSocket> m_serverEnd;
    QByteArray m_clientBuffer;
    QByteArray m_serverBuffer;
};

// Keeps exactly one request under way: the target is the current count plus one, so after 41
// answers the loop sends and waits for the 42nd. The time per iteration is therefore latency, not
// the throughput of overlapping requests.
template<typename Pair>
void roundTrips(benchmark::State& state)
{
    Pair pair;
    if (!pair.setUp())
    {
        state.SkipWithError("connection set-up failed");
        return;
    }
    for (auto _ : state)
    {
        const int target = pair.received + 1;
        pair.ping();
        if (!pair.waiter.waitFor(&pair.received, target))
        {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("answer did not arrive");
            break;
        }
    }
    // Runs after the loop so that the check costs no measured time, and is left out after an error
    // so that the first message is kept.
    if (!state.error_occurred() && !pair.answerIsRight())
        state.SkipWithError("the answer differs from what was sent");
    state.SetItemsProcessed(state.iterations());
}

void BM_RoundTrip_ClientModule(benchmark::State& state) { roundTrips<ModulePair>(state); }
void BM_RoundTrip_PlainTls(benchmark::State& state) { roundTrips<PlainPair>(state); }

// Real time matters because this thread mostly waits; rates based on its CPU time would leave out
// the waiting and the work of the connection thread.
BENCHMARK(BM_RoundTrip_ClientModule)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTrip_PlainTls)->UseRealTime()->Unit(benchmark::kMicrosecond);

void printSummary(const BenchSummary& summary)
{
    const FrameSizes sizes = echoFrameSizes();
    std::printf("\nRound trips over one TLS connection on loopback (%d bytes out, %d bytes back), per second:\n",
                sizes.request, sizes.response);
    // The strings repeat the names of the registered functions, so renaming a benchmark means
    // changing them here too.
    summary.printPair("", {"client module", "BM_RoundTrip_ClientModule"}, {"plain QSslSocket", "BM_RoundTrip_PlainTls"},
                      BenchSummary::Measure::PerSecond);
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    // As the program does at start: the connection threads get the server's thread set-up.
    Server::libInit();
    QTemporaryDir dir;
    TestCertificate certificate;
    // Evaluated left to right: the certificate is created only once the directory is valid and
    // openssl was found. Both locals outlive runBenchmarks, so the files and g_certificate stay
    // usable throughout.
    if (!dir.isValid() || !TestCertificate::opensslAvailable() || !certificate.create(dir.path()))
    {
        std::fprintf(stderr, "the test certificate could not be made (is openssl installed?)\n");
        return 1;
    }
    g_certificate = &certificate;
    // Installed process-wide before the first ModulePair starts its server.
    SslConfiguration::instance()->setSslConfiguration(certificate.serverConfiguration());
    return runBenchmarks(argc, argv, printSummary);
}

#include "bench_client.moc"
