#include "benchwaiter.h"
#include "web/iowebsocket.h"
#include "web/websockethandshakerequest.h"
#include "web/websockethandshakeresponse.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTextStream>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

// IOWebSocket over a local socket beside QWebSocket over TCP loopback. Client and server live in
// this one thread, so every figure is wall-clock time of the whole exchange (both ends' framing,
// masking and the kernel's copy), measured with real time.

namespace
{

constexpr int SmallMessageBytes = 32;
constexpr int LargeMessageBytes = 1024 * 1024;
// A stuck exchange fails the benchmark instead of hanging the run.
constexpr int WaitLimitMs = 10000;

QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

// Both ends of IOWebSocket over QLocalSocket. The server end echoes text messages and answers a
// binary message with a binary ack holding the received size in decimal digits.
class OursPair
{
public:
    ~OursPair()
    {
        m_client.reset();
        delete m_serverEnd.data();
        m_clientSocket.reset();
        m_server.close();
        QLocalServer::removeServer(m_name);
    }

    bool setUp()
    {
        m_name = QStringLiteral("vessa-bench-ws-") + QUuid::createUuid().toString(QUuid::Id128);
        QLocalServer::removeServer(m_name);
        if (!m_server.listen(m_name))
            return false;
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this]() { acceptConnection(); });

        m_clientSocket.reset(new QLocalSocket);
        m_clientSocket->connectToServer(m_name);
        if (!m_clientSocket->waitForConnected(WaitLimitMs))
            return false;
        m_client.reset(new IOWebSocket(m_clientSocket.get()));
        QObject::connect(m_client.get(), &IOWebSocket::connected, [this]() {
            ++m_connected;
            waiter.notify();
        });
        QObject::connect(m_client.get(), &IOWebSocket::textMessageReceived,
                         [this](const QString& text) { arrived(text.toUtf8()); });
        QObject::connect(m_client.get(), &IOWebSocket::binaryMessageReceived,
                         [this](const QByteArray& data) { arrived(data); });
        if (!m_client->open(QUrl(QStringLiteral("ws://localhost/bench"))))
            return false;
        // The client end counts as connected once it has read the answer, the server end once
        // it has been upgraded.
        return waiter.waitFor(&m_connected, 2);
    }

    IOWebSocket* client() { return m_client.get(); }

    BenchWaiter waiter;
    int received = 0;
    QByteArray lastPayload; // of the last message the client read

private:
    void acceptConnection()
    {
        m_serverSocket = m_server.nextPendingConnection();
        m_request.reset(new WebSocketHandshakeRequest(80, false));
        QObject::connect(m_serverSocket.data(), &QLocalSocket::readyRead, &m_server, [this]() { readHandshake(); });
        readHandshake();
    }

    void readHandshake()
    {
        if (m_serverEnd || !m_serverSocket)
            return;
        if (m_request->feed(m_serverSocket->readAll()) != WebSocketHandshakeRequest::FeedResult::Complete)
            return;
        // From here on the bytes are frames and belong to the endpoint alone.
        QObject::disconnect(m_serverSocket.data(), &QLocalSocket::readyRead, &m_server, nullptr);
        WebSocketHandshakeResponse response(*m_request, QString(), true, {WebSocketProtocol::Version13}, {}, {});
        QTextStream stream(m_serverSocket.data());
        stream.setCodec("ISO-8859-1");
        response.writeToStream(stream);
        stream.flush();
        m_serverEnd = IOWebSocket::upgradeFrom(m_serverSocket, *m_request, response, nullptr,
                                               m_request->takeRemainder());
        IOWebSocket* end = m_serverEnd.data();
        QObject::connect(end, &IOWebSocket::textMessageReceived, end,
                         [end](const QString& text) { end->sendTextMessage(text); });
        QObject::connect(end, &IOWebSocket::binaryMessageReceived, end,
                         [end](const QByteArray& data) { end->sendBinaryMessage(QByteArray::number(data.size())); });
        ++m_connected;
        waiter.notify();
    }

    void arrived(const QByteArray& payload)
    {
        lastPayload = payload;
        ++received;
        waiter.notify();
    }

    QString m_name;
    QLocalServer m_server;
    std::unique_ptr<QLocalSocket> m_clientSocket;
    std::unique_ptr<IOWebSocket> m_client;
    QPointer<QLocalSocket> m_serverSocket;
    QPointer<IOWebSocket> m_serverEnd;
    std::unique_ptr<WebSocketHandshakeRequest> m_request;
    int m_connected = 0;
};

// QWebSocket client and server over TCP loopback, answering like OursPair.
class QtPair
{
public:
    QtPair()
        : m_server(QStringLiteral("bench"), QWebSocketServer::NonSecureMode)
    {
    }

    ~QtPair()
    {
        m_client.reset();
        m_serverEnd.reset();
        m_server.close();
    }

    bool setUp()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return false;
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this]() { acceptConnection(); });
        m_client.reset(new QWebSocket);
        QObject::connect(m_client.get(), &QWebSocket::connected, [this]() {
            ++m_connected;
            waiter.notify();
        });
        QObject::connect(m_client.get(), &QWebSocket::textMessageReceived,
                         [this](const QString& text) { arrived(text.toUtf8()); });
        QObject::connect(m_client.get(), &QWebSocket::binaryMessageReceived,
                         [this](const QByteArray& data) { arrived(data); });
        m_client->open(m_server.serverUrl());
        return waiter.waitFor(&m_connected, 2);
    }

    QWebSocket* client() { return m_client.get(); }

    BenchWaiter waiter;
    int received = 0;
    QByteArray lastPayload; // of the last message the client read

private:
    void acceptConnection()
    {
        m_serverEnd.reset(m_server.nextPendingConnection());
        QWebSocket* end = m_serverEnd.get();
        QObject::connect(end, &QWebSocket::textMessageReceived, end,
                         [end](const QString& text) { end->sendTextMessage(text); });
        QObject::connect(end, &QWebSocket::binaryMessageReceived, end,
                         [end](const QByteArray& data) { end->sendBinaryMessage(QByteArray::number(data.size())); });
        ++m_connected;
        waiter.notify();
    }

    void arrived(const QByteArray& payload)
    {
        lastPayload = payload;
        ++received;
        waiter.notify();
    }

    QWebSocketServer m_server;
    std::unique_ptr<QWebSocket> m_client;
    std::unique_ptr<QWebSocket> m_serverEnd;
    int m_connected = 0;
};

template<typename Pair>
void roundTrips(benchmark::State& state)
{
    Pair pair;
    if (!pair.setUp())
    {
        state.SkipWithError("connection set-up failed");
        return;
    }
    const QString message = QString::fromLatin1(patternBytes(SmallMessageBytes).toHex().left(SmallMessageBytes));
    for (auto _ : state)
    {
        const int target = pair.received + 1;
        pair.client()->sendTextMessage(message);
        if (!pair.waiter.waitFor(&pair.received, target))
        {
            state.SkipWithError("echo did not arrive");
            break;
        }
    }
    if (!state.error_occurred() && pair.lastPayload != message.toUtf8())
        state.SkipWithError("echo differs from the message sent");
    state.SetItemsProcessed(state.iterations());
}

template<typename Pair>
void largeMessages(benchmark::State& state)
{
    Pair pair;
    if (!pair.setUp())
    {
        state.SkipWithError("connection set-up failed");
        return;
    }
    const QByteArray blob = patternBytes(LargeMessageBytes);
    for (auto _ : state)
    {
        const int target = pair.received + 1;
        pair.client()->sendBinaryMessage(blob);
        if (!pair.waiter.waitFor(&pair.received, target))
        {
            state.SkipWithError("ack did not arrive");
            break;
        }
    }
    if (!state.error_occurred() && pair.lastPayload != QByteArray::number(blob.size()))
        state.SkipWithError("server read a message of another size");
    state.SetBytesProcessed(qint64(blob.size()) * state.iterations());
}

void BM_RoundTrip32_Ours(benchmark::State& state) { roundTrips<OursPair>(state); }
void BM_RoundTrip32_Qt(benchmark::State& state) { roundTrips<QtPair>(state); }
void BM_Binary1MB_Ours(benchmark::State& state) { largeMessages<OursPair>(state); }
void BM_Binary1MB_Qt(benchmark::State& state) { largeMessages<QtPair>(state); }

BENCHMARK(BM_RoundTrip32_Ours)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTrip32_Qt)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Binary1MB_Ours)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Binary1MB_Qt)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps each benchmark's rate (the mean when repetitions are asked for) for the closing summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    explicit SummaryReporter(OutputOptions options)
        : ConsoleReporter(options)
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const bool isMean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (run.run_type == Run::RT_Aggregate && !isMean)
                continue;
            const std::string name = run.run_name.function_name;
            if (!isMean && m_fromMean.count(name))
                continue;
            for (const char* counter : {"items_per_second", "bytes_per_second"})
            {
                const auto it = run.counters.find(counter);
                if (it != run.counters.end())
                    m_rates[name] = it->second.value;
            }
            if (isMean)
                m_fromMean[name] = true;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const
    {
        std::printf("\nIOWebSocket (local socket) vs QWebSocket (TCP loopback):\n");
        printLine("round trips of 32-byte text", "BM_RoundTrip32", 1.0, "round trips/s");
        printLine("1 MB binary messages", "BM_Binary1MB", 1.0 / (1024.0 * 1024.0), "MiB/s");
    }

private:
    void printLine(const char* what, const std::string& base, double scale, const char* unit) const
    {
        const auto ours = m_rates.find(base + "_Ours");
        const auto qt = m_rates.find(base + "_Qt");
        if (ours == m_rates.end() || qt == m_rates.end() || qt->second <= 0.0)
        {
            std::printf("  %-28s not measured\n", what);
            return;
        }
        std::printf("  %-28s ours %10.1f  Qt %10.1f %-13s  ratio ours/Qt %.2f\n", what, ours->second * scale,
                    qt->second * scale, unit, ours->second / qt->second);
    }

    std::map<std::string, double> m_rates;
    std::map<std::string, bool> m_fromMean;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The endpoints log each upgrade at debug level; that would only clutter the table.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                    : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
