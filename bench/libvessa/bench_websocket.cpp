/*
 * Times a small text echo and a large binary message with ack over two interchangeable WebSocket
 * pairs, so the same loops measure both implementations. The loop templates rely on what the pair
 * classes share: setUp(), client(), waiter, received and lastPayload. Signal handlers bump a
 * counter and notify the waiter, while the loop blocks in waitFor() until the counter reaches its
 * target. setUp() has to return true before client() is used. The names of the registered
 * functions are repeated in the summary, which looks up its figures by them.
 */
#include "benchmain.h"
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
#include <memory>

// IOWebSocket over a local socket beside QWebSocket over TCP loopback. Client and server live in
// this one thread, so every figure is wall-clock time of the whole exchange (both ends' framing,
// masking and the kernel's copy), measured with real time.

namespace
{

constexpr int SmallMessageBytes = 32;
constexpr int LargeMessageBytes = 1024 * 1024;
// A stuck exchange fails the benchmark instead of hanging the run.
constexpr int WaitLimitMs = 10000;

// Byte i is (7i + 3) mod 256, giving 3, 10, 17 and so on; i = 36 gives 255 and i = 37 wraps to 6.
// As 7 is odd, the sequence repeats only after 256 bytes. For the 1 MiB blob the largest
// intermediate value is 7,340,028, well within int.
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
    // The client goes before the socket it was built on, and both ends go before the server
    // closes. After a failed setUp() some of these pointers are still null, which reset() and
    // delete accept.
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
        // A leftover socket file of the same name would make listen() fail on Unix, so the name is
        // cleared first; the destructor clears it again.
        QLocalServer::removeServer(m_name);
        if (!m_server.listen(m_name))
            return false;
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this]() { acceptConnection(); });

        m_clientSocket.reset(new QLocalSocket);
        m_clientSocket->connectToServer(m_name);
        // Blocking here works although the server shares this thread: the listening socket takes
        // the connection without acceptConnection() having run. That slot runs later, once
        // waitFor() lets events through.
        if (!m_clientSocket->waitForConnected(WaitLimitMs))
            return false;
        m_client.reset(new IOWebSocket(m_clientSocket.get()));
        // No context object is given, so the lambda lives as long as the client. It captures this,
        // which is why the destructor must drop the client while the other members still exist.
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
    // Grows by one per message read by the client and is not reset; the loops wait for its present
    // value plus one.
    int received = 0;
    QByteArray lastPayload; // of the last message the client read

private:
    void acceptConnection()
    {
        m_serverSocket = m_server.nextPendingConnection();
        m_request.reset(new WebSocketHandshakeRequest(80, false));
        QObject::connect(m_serverSocket.data(), &QLocalSocket::readyRead, &m_server, [this]() { readHandshake(); });
        // The request may have arrived before readyRead was connected, and no further signal would
        // announce those bytes, so they are read at once.
        readHandshake();
    }

    // May run several times: m_request keeps the pieces fed so far, and the upgrade happens in the
    // call that completes the request.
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
        // QTextStream buffers its output. The answer has to be in the socket before the endpoint
        // can write frames, and the stream's own destructor would flush only at the end of this
        // function.
        stream.flush();
        // readAll() may have taken bytes beyond the end of the request. They are no longer in the
        // socket, so the remainder is handed to the endpoint, or the first frames would be lost.
        m_serverEnd = IOWebSocket::upgradeFrom(m_serverSocket, *m_request, response, nullptr,
                                               m_request->takeRemainder());
        IOWebSocket* end = m_serverEnd.data();
        QObject::connect(end, &IOWebSocket::textMessageReceived, end,
                         [end](const QString& text) { end->sendTextMessage(text); });
        // For the 1 MiB message the ack is "1048576", seven bytes, so the large payload crosses
        // the connection in one direction only.
        QObject::connect(end, &IOWebSocket::binaryMessageReceived, end,
                         [end](const QByteArray& data) { end->sendBinaryMessage(QByteArray::number(data.size())); });
        ++m_connected;
        waiter.notify();
    }

    void arrived(const QByteArray& payload)
    {
        // Stored before the count rises and the waiter wakes, so lastPayload already belongs to
        // the message that ended the wait.
        lastPayload = payload;
        ++received;
        waiter.notify();
    }

    QString m_name;
    QLocalServer m_server;
    // Declared before m_client, which uses it, so that implicit destruction also removes the
    // client first.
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
        // The server is the QObject parent of the sockets it hands out. Deleting this one first
        // takes it off the parent's child list, so it is not deleted a second time with the
        // server.
        m_serverEnd.reset();
        m_server.close();
    }

    bool setUp()
    {
        // Port 0 lets the system pick a free port; serverUrl() below carries the one chosen.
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
        // One count comes from the client's connected signal, the other from acceptConnection().
        // QWebSocketServer performs the handshake itself, so this pair needs no counterpart of
        // readHandshake().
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

// Strictly one message in flight: the next is sent after the echo of the last. Connecting happens
// before the loop and is not timed.
template<typename Pair>
void roundTrips(benchmark::State& state)
{
    Pair pair;
    if (!pair.setUp())
    {
        state.SkipWithError("connection set-up failed");
        return;
    }
    // Hex digits keep the text ASCII, so 32 characters are also 32 bytes in UTF-8. The 32 pattern
    // bytes give 64 digits, of which the first 32 are kept: "030a1118...".
    const QString message = QString::fromLatin1(patternBytes(SmallMessageBytes).toHex().left(SmallMessageBytes));
    for (auto _ : state)
    {
        // Taken before sending, so the wait is for a message that arrives after this point.
        const int target = pair.received + 1;
        pair.client()->sendTextMessage(message);
        if (!pair.waiter.waitFor(&pair.received, target))
        {
            state.SkipWithError("echo did not arrive");
            break;
        }
    }
    // Only the last echo is compared, outside the timed loop. The error check keeps an earlier
    // failure text from being replaced.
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
    // Counts the payload sent by the client; the ack and the frame headers are left out.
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

void printSummary(const BenchSummary& summary)
{
    std::printf("\nIOWebSocket (local socket) vs QWebSocket (TCP loopback):\n");
    summary.printPair("round trips of 32-byte text, /s", {"ours", "BM_RoundTrip32_Ours"}, {"Qt", "BM_RoundTrip32_Qt"},
                      BenchSummary::Measure::PerSecond);
    summary.printPair("1 MB binary messages, MiB/s", {"ours", "BM_Binary1MB_Ours"}, {"Qt", "BM_Binary1MB_Qt"},
                      BenchSummary::Measure::MiBPerSecond);
}

} // namespace

VELTRANE_BENCHMARK_MAIN(printSummary)
