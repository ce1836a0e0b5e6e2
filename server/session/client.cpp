#include "client.h"

#include "session.h"
#include "protocol/authtoken.h"
#include "protocol/dispatchresult.h"
#include "protocol/frameheader.h"
#include "protocol/protocol.h"
#include "protocol/protocolevent.h"
#include "protocol/protocolhub.h"
#include "protocol/responseevent.h"
#include "protocol/streamprotocol.h"
#include "web/keepalivewebsocket.h"

#include <QDebug>
#include <QHostAddress>
#include <QLocalSocket>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <memory>
#include <utility>

// The initialiser that rcc generates for server.qrc; declared outside any namespace.
extern int qInitResources_server();

namespace AppServer {

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

Client::Client()
{
    // The reason travels queued to the session's thread.
    qRegisterMetaType<ConnectionFailure>();
    connect(this, &Client::sendReady, this, &Client::sendNext, Qt::QueuedConnection);
}

Client::Client(QSslSocket* socket, Session* session)
    : QObject(session)
    , m_sslSocket(socket)
    , m_externalSocket(true)
{
    initServer();
}

Client::Client(QLocalSocket* socket, Session* session)
    : QObject(session)
    , m_localSocket(socket)
    , m_externalSocket(true)
{
    initServer();
}

Client::~Client()
{
    if (!m_externalSocket) {
        if (m_sslSocket)
            m_sslSocket->deleteLater();
        else if (m_localSocket)
            m_localSocket->deleteLater();
        else if (m_webSocket)
            m_webSocket->deleteLater();
    }
    delete m_protocolHub;
}

int Client::libInit()
{
    return ::qInitResources_server();
}

void Client::initClient()
{
    m_clientEnd = true;
    m_session = nullptr;
    m_port = 0;
    createProtocolHub();
    if (!m_keepAliveTimer) {
        m_keepAliveTimer = new QTimer(this);
        m_keepAliveTimer->setSingleShot(true);
        connect(m_keepAliveTimer, &QTimer::timeout, this, &Client::onKeepAliveDue);
    }
}

void Client::initServer()
{
    m_session = nullptr;
    m_port = 0;
    createProtocolHub();
    if (m_sslSocket) {
        connect(m_sslSocket, &QObject::destroyed, this, &Client::onExtSocketDestroyed);
        connect(m_sslSocket, &QIODevice::bytesWritten, this, &Client::onServerBytesWritten);
        connect(m_sslSocket, &QSslSocket::encryptedBytesWritten, this, &Client::onServerEncryptedBytesWritten);
    } else if (m_localSocket) {
        connect(m_localSocket, &QObject::destroyed, this, &Client::onExtSocketDestroyed);
        // One write report releases one packet.
        connect(m_localSocket, &QIODevice::bytesWritten, this, &Client::sendReady);
    }
    connect(this, &Client::sendReady, this, &Client::sendNext, Qt::QueuedConnection);
}

void Client::createProtocolHub()
{
    if (m_protocolHub)
        return;
    m_protocolHub = new ProtocolHub;
    connect(m_protocolHub, &ProtocolHub::sigForwardAuth, this, &Client::onAuth);
    connect(this, &Client::sigAuthDone, m_protocolHub, &ProtocolHub::onAuthDone);
    connect(m_protocolHub, &ProtocolHub::sigForwardDispatch, this, &Client::onDispatch);
    connect(this, &Client::sigDispatchDone, m_protocolHub, &ProtocolHub::onDispatchDone);
}

void Client::connectToHostSsl(const QString& host, int port)
{
    QMetaObject::invokeMethod(this, [this, host, port] { connectToHostSslImpl(host, port); }, Qt::QueuedConnection);
}

void Client::connectToHostWeb(const QString& host, int port)
{
    QMetaObject::invokeMethod(this, [this, host, port] { connectToHostWebImpl(host, port); }, Qt::QueuedConnection);
}

void Client::disconnectFromHost()
{
    QMetaObject::invokeMethod(this, [this] { disconnectFromHostImpl(); }, Qt::QueuedConnection);
}

void Client::sendRaw(const QByteArray& bytes)
{
    QMetaObject::invokeMethod(this, [this, bytes] { privateSendRaw(bytes); }, Qt::QueuedConnection);
}

void Client::setTrustedCertificates(const QList<QSslCertificate>& certificates)
{
    QMutexLocker locker(&m_channelMutex);
    m_trustedCertificates = certificates;
}

QList<QSslCertificate> Client::trustedCertificates() const
{
    QMutexLocker locker(&m_channelMutex);
    return m_trustedCertificates;
}

void Client::connectToHostSslImpl(const QString& host, int port)
{
    m_host = host;
    m_port = port;
    if (!m_sslSocket) {
        m_sslSocket = new QSslSocket(this);
        connect(m_sslSocket, &QSslSocket::encrypted, this, &Client::onSocketEncrypted);
        connect(m_sslSocket, &QSslSocket::stateChanged, this, &Client::onSocketStateChanged);
        connect(m_sslSocket, qOverload<const QList<QSslError>&>(&QSslSocket::sslErrors), this,
                &Client::onSocketSslErrors);
        connect(m_sslSocket, &QSslSocket::errorOccurred, this,
                &Client::onSocketError);
        connect(m_sslSocket, &QSslSocket::encryptedBytesWritten, this, &Client::sendReady);
    }
    // Peers are verified against the system's CAs; trusted certificates are let through in
    // onSocketSslErrors.
    m_sslSocket->setSslConfiguration(QSslConfiguration::defaultConfiguration());
    m_sslSocket->connectToHostEncrypted(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void Client::connectToHostWebImpl(const QString& host, int port)
{
    m_host = host;
    m_port = port;
    if (!m_webSocket) {
        m_webSocket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
        new KeepAliveWebSocket(m_webSocket);
        connect(m_webSocket, &QWebSocket::stateChanged, this, &Client::onSocketStateChanged);
        connect(m_webSocket, &QWebSocket::connected, this, &Client::onWebSocketConnected);
        connect(m_webSocket, &QWebSocket::sslErrors, this, &Client::onSocketSslErrors);
        connect(m_webSocket, &QWebSocket::bytesWritten, this, &Client::sendReady);
        connect(m_webSocket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                &Client::onWebSocketError);
    }
    m_openingRefused = false;
    const QUrl url = webSocketUrl(host, port);
    qDebug().noquote() << "Connecting to" << url.toString();
    m_webSocket->open(url);
}

QUrl Client::webSocketUrl(const QString& host, int port)
{
    QUrl url;
    // Unencrypted WebSockets never leave the machine.
    url.setScheme(port == PlainWebSocketPort && isLoopbackHost(host) ? QStringLiteral("ws") : QStringLiteral("wss"));
    url.setHost(host);
    url.setPort(port);
    return url;
}

void Client::disconnectFromHostImpl()
{
    m_host.clear();
    m_port = 0;
    if (m_sslSocket) {
        QSslSocket* socket = m_sslSocket;
        m_sslSocket = nullptr;
        // The client end reports the end at once and hears no more of this socket: its late
        // report would reach the connection made since (a new connect) and clear its state and
        // its queue.
        const bool reportNow = m_clientEnd && socket->state() != QAbstractSocket::UnconnectedState;
        if (m_clientEnd)
            disconnect(socket, nullptr, this, nullptr);
        socket->disconnectFromHost();
        socket->deleteLater();
        if (reportNow)
            onSocketEnded();
    } else if (m_localSocket) {
        QLocalSocket* socket = m_localSocket;
        m_localSocket = nullptr;
        socket->disconnectFromServer();
        socket->deleteLater();
    } else if (m_webSocket) {
        QWebSocket* socket = m_webSocket;
        m_webSocket = nullptr;
        if (socket->state() == QAbstractSocket::ConnectedState)
            closeWebSocket(socket);
    }
}

// The watch acts on the socket being closed only, never on one made by a later connect.
void Client::closeWebSocket(QWebSocket* socket)
{
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    QPointer<QWebSocket> guard(socket);
    auto closed = std::make_shared<QMetaObject::Connection>();
    *closed = connect(socket, &QWebSocket::disconnected, timer, [timer, guard, closed] {
        qDebug().noquote() << "OK WebSocket closed normally within timeframe";
        QObject::disconnect(*closed);
        timer->stop();
        timer->deleteLater();
        if (guard)
            guard->deleteLater();
    });
    connect(timer, &QTimer::timeout, timer, [timer, guard, closed] {
        qDebug().noquote() << "FAIL Timeout while disconnecting; forcing abort()";
        QObject::disconnect(*closed);
        if (guard)
            guard->abort();
        timer->deleteLater();
    });
    timer->start(WebSocketCloseTimeout);
    socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void Client::attachSession(Session* session)
{
    delete m_session;
    m_session = session;
    connect(session, &Session::sigEndOfFrame, this, &Client::sigEndOfFrame);
    connect(session, &Session::sigStreamHdr, this, &Client::sigStreamHdr);
    connect(session, &Session::sigStreamData, this, &Client::sigStreamData);
    connect(session, &Session::sigStreamDone, this, &Client::sigStreamDone);
    // The server times a new connection's first frame; an idle one must not miss it. A WebSocket
    // end leads to a cloud proxy, which expects the raw handshake before any frame: its first
    // keep-alive follows its first write.
    if (m_keepAliveTimer && keepAliveInterval() > 0 && !m_webSocket)
        sendKeepAlive();
    Q_EMIT sigConnected();
}

void Client::onSocketEncrypted()
{
    if (m_sslSocket)
        attachSession(new Session(m_sslSocket.data(), m_protocolHub, this));
}

void Client::onWebSocketConnected()
{
    if (m_webSocket)
        attachSession(new Session(m_webSocket.data(), m_protocolHub, this));
}

// The socket reports a peer's answer to the opening handshake that is no upgrade as a refused
// connection while it is still connecting (a socket that never reached the peer is unconnected by
// then), and goes on connecting for as long as the peer keeps the line open: the connect ends
// here.
void Client::onWebSocketError(QAbstractSocket::SocketError error)
{
    QWebSocket* socket = m_webSocket;
    if (!socket || sender() != socket || error != QAbstractSocket::ConnectionRefusedError
        || socket->state() != QAbstractSocket::ConnectingState)
        return;
    qDebug().noquote() << "FAIL WebSocket opening refused:" << socket->errorString();
    m_openingRefused = true;
    // Not inside the socket's own report.
    QPointer<QWebSocket> guard(socket);
    QMetaObject::invokeMethod(this, [guard] {
        if (guard)
            guard->abort();
    }, Qt::QueuedConnection);
}

void Client::onSocketStateChanged(QAbstractSocket::SocketState state)
{
    qDebug() << this << "onSocketStateChanged" << m_connectionState.load() << "Socket state = " << state;
    if (state == QAbstractSocket::ConnectedState) {
        m_connectionState = ConnectionState::Connected;
    } else if (state == QAbstractSocket::UnconnectedState) {
        onSocketEnded();
    }
}

void Client::onSocketEnded()
{
    const bool wasConnected = m_connectionState == ConnectionState::Connected;
    const ConnectionFailure failure =
        std::exchange(m_openingRefused, false) ? ConnectionFailure::Refused : ConnectionFailure::Unreachable;
    m_connectionState = ConnectionState::NotConnected;
    resetConnection();
    if (wasConnected) {
        qDebug().noquote() << "sigDisconnected";
        Q_EMIT sigDisconnected();
    } else {
        qDebug().noquote() << "sigConnectionFailed";
        Q_EMIT sigConnectionFailed(failure);
    }
}

// Whatever was on its way belonged to the old connection; the next one starts clean.
void Client::resetConnection()
{
    {
        QMutexLocker locker(&m_channelMutex);
        m_lockedChannel = 0;
        m_heldPackets.clear();
    }
    m_packetQueue.clear();
    m_queuedBytes = 0;
    m_bytesInFlight = 0;
    m_heldWriteReports = 0;
    if (m_keepAliveTimer)
        m_keepAliveTimer->stop();
}

bool Client::isTrusted(const QList<QSslError>& errors, const QSslCertificate& peer) const
{
    QSslCertificate certificate = peer;
    for (int i = 0; certificate.isNull() && i < errors.size(); ++i)
        certificate = errors.at(i).certificate();
    if (certificate.isNull())
        return false;
    QMutexLocker locker(&m_channelMutex);
    return m_trustedCertificates.contains(certificate);
}

void Client::onSocketSslErrors(const QList<QSslError>& errors)
{
    QSslCertificate peer;
    if (m_sslSocket && sender() == m_sslSocket)
        peer = m_sslSocket->peerCertificate();
    else if (m_webSocket && sender() == m_webSocket)
        peer = m_webSocket->sslConfiguration().peerCertificate();

    if (!isTrusted(errors, peer)) {
        qDebug() << "FAIL Client::onSocketSslErrors" << errors;
        Q_EMIT sigPeerCertificateRejected(!peer.isNull() || errors.isEmpty() ? peer : errors.first().certificate());
        return;
    }
    if (m_sslSocket && sender() == m_sslSocket)
        m_sslSocket->ignoreSslErrors();
    else if (m_webSocket && sender() == m_webSocket)
        m_webSocket->ignoreSslErrors();
}

void Client::onSocketError(QAbstractSocket::SocketError error)
{
    qDebug() << "Socket error: " << error;
    QMetaObject::invokeMethod(this, [this] { disconnectFromHostImpl(); }, Qt::QueuedConnection);
}

void Client::onExtSocketDestroyed()
{
    m_host.clear();
    m_port = 0;
    m_externalSocket = false;
    m_sslSocket = nullptr;
    m_localSocket = nullptr;
    m_webSocket = nullptr;
}

void Client::onAuth(AuthToken* token)
{
    token->setAccessGranted();
    Q_EMIT sigAuthDone(token);
}

void Client::onDispatch(ProtocolEvent* event)
{
    auto* result = new DispatchResult(event);
    if (auto* response = qobject_cast<ResponseEvent*>(event)) {
        result->setResponseCode(DispatchResult::ResponseCode(response->responseCode()));
        result->message = response->message();
    } else {
        result->setResponseCode(DispatchResult::OK);
    }
    Q_EMIT sigDispatchDone(event, result);
    delete event;
}

void Client::onAuthDone(AuthToken* token)
{
    Q_EMIT sigAuthDone(token);
}

void Client::onDispatchDone(ProtocolEvent* event, DispatchResult* result)
{
    Q_EMIT sigDispatchDone(event, result);
    delete event;
}

bool Client::anySocketConnected() const
{
    return (m_sslSocket && m_sslSocket->state() == QAbstractSocket::ConnectedState)
        || (m_webSocket && m_webSocket->state() == QAbstractSocket::ConnectedState)
        || (m_localSocket && m_localSocket->state() == QLocalSocket::ConnectedState);
}

namespace {

std::atomic<qint64> g_sendQueueLimit{Client::DefaultSendQueueLimit};
std::atomic<int> g_keepAliveInterval{Client::DefaultKeepAliveInterval};

} // namespace

void Client::setKeepAliveInterval(int ms)
{
    g_keepAliveInterval = ms;
}

int Client::keepAliveInterval()
{
    return g_keepAliveInterval;
}

void Client::restartKeepAlive()
{
    if (!m_keepAliveTimer)
        return;
    const int interval = keepAliveInterval();
    if (interval > 0)
        m_keepAliveTimer->start(interval);
    else
        m_keepAliveTimer->stop();
}

void Client::onKeepAliveDue()
{
    if (!anySocketConnected())
        return;
    if (lockedChannel() != 0 || !m_packetQueue.isEmpty() || m_postedSends > 0) {
        restartKeepAlive();
        return;
    }
    sendKeepAlive();
}

void Client::sendKeepAlive()
{
    Packet packet;
    packet.type = Protocol::KeepAlive;
    ++m_keepAlivesSent;
    // Behind anything in flight or queued, and held back by a stream's lock like any ordinary
    // packet: it never lands inside another frame.
    queue(packet);
    // Also when it had to wait: what it waits behind is sending.
    restartKeepAlive();
}

void Client::setSendQueueLimit(qint64 bytes)
{
    g_sendQueueLimit = bytes;
}

qint64 Client::sendQueueLimit()
{
    return g_sendQueueLimit;
}

void Client::queue(const Packet& packet, bool atOnce)
{
    if (m_peerStalled)
        return;
    if (m_bytesInFlight == 0) {
        // The client end writes its own requests without waiting for a turn of the event loop;
        // the server end only what its session lets go alone (see Session::onDispatchDone).
        route(packet, (m_clientEnd || atOnce) && QThread::currentThread() == thread());
        return;
    }
    m_packetQueue.enqueue(packet);
    m_queuedBytes += packet.payload.size();
    auto* session = qobject_cast<Session*>(parent());
    if (!session || m_queuedBytes <= sendQueueLimit())
        return;
    qDebug().noquote() << "FAIL Peer does not read:" << m_queuedBytes << "bytes queued, closing the session"
                       << Q_FUNC_INFO;
    m_peerStalled = true;
    m_packetQueue.clear();
    m_queuedBytes = 0;
    // Abort, not close: a closing socket would wait for the peer to read what it holds.
    QMetaObject::invokeMethod(session, "abort", Qt::QueuedConnection);
}

namespace {

// Encrypted bytes a server-end TLS socket may hold before the next packet waits.
constexpr qint64 MaxEncryptedBacklog = 256 * 1024;

} // namespace

// A TLS socket reports plain bytes as written once their encrypted form is in its own
// unbounded buffer. Pacing on that alone would let a peer that stops reading collect a whole
// download in memory and never stall the sender, so a report is held back until the backlog
// has mostly reached the network.
void Client::onServerBytesWritten()
{
    if (m_sslSocket && m_sslSocket->encryptedBytesToWrite() > MaxEncryptedBacklog) {
        ++m_heldWriteReports;
        return;
    }
    Q_EMIT sendReady();
}

void Client::onServerEncryptedBytesWritten()
{
    if (m_heldWriteReports == 0 || !m_sslSocket || m_sslSocket->encryptedBytesToWrite() > MaxEncryptedBacklog)
        return;
    for (int held = std::exchange(m_heldWriteReports, 0); held > 0; --held)
        Q_EMIT sendReady();
}

void Client::sendNext()
{
    if (m_packetQueue.isEmpty()) {
        m_bytesInFlight = 0;
        return;
    }
    const Packet packet = m_packetQueue.dequeue();
    m_queuedBytes -= packet.payload.size();
    send(packet);
}

Client::SendError Client::send(const Packet& packet)
{
    return route(packet, false);
}

Client::SendError Client::route(const Packet& packet, bool mayWriteNow)
{
    if (!anySocketConnected()) {
        qDebug().noquote() << "FAIL SendNotReady" << Q_FUNC_INFO;
        return SendNotReady;
    }
    QMutexLocker locker(&m_channelMutex);
    if (m_lockedChannel == packet.channelId) {
        // Writes posted earlier go first, so the order on the wire stays the order of the calls.
        if (mayWriteNow && m_postedSends == 0) {
            // The socket may report written bytes at once; nothing reached from there may find
            // the channel mutex held.
            locker.unlock();
            writeAndFlush(packet);
            return SendOK;
        }
        postSend(packet);
        return SendOK;
    }
    if (m_lockedChannel != 0 && packet.channelId == 0) {
        // An upload owns the connection: ordinary traffic waits for the end of it.
        m_heldPackets.append(packet);
        return SendOK;
    }
    qDebug() << "FAIL" << SendChannelLocked << this;
    return SendChannelLocked;
}

void Client::postSend(const Packet& packet)
{
    ++m_postedSends;
    QMetaObject::invokeMethod(
        this,
        [this, packet] {
            if (--m_postedSends == 0) {
                writeAndFlush(packet);
                return;
            }
            // The last posted write of this turn flushes them all, so they still leave together.
            privateSend(packet);
        },
        Qt::QueuedConnection);
}

// A TLS socket would encrypt and hand on what it holds only in a later turn of the event loop;
// this hands it on now.
void Client::writeAndFlush(const Packet& packet)
{
    privateSend(packet);
    if (m_sslSocket && m_sslSocket->bytesToWrite() > 0)
        m_sslSocket->flush();
}

QByteArray Client::frameBytes(const Packet& packet)
{
    QByteArray buffer;
    return frameInto(packet, buffer);
}

const QByteArray& Client::frameInto(const Packet& packet, QByteArray& buffer)
{
    if (packet.raw)
        return packet.payload;
    const qint64 size = packet.size != 0 ? packet.size : packet.payload.size();
    // Reserved, so that resizing it keeps its memory for the next frame.
    buffer.reserve(FrameHeader::Size + packet.payload.size());
    buffer.resize(FrameHeader::Size + packet.payload.size());
    FrameHeader::encodeInto(buffer.data(), packet.type & 0xFF, size);
    memcpy(buffer.data() + FrameHeader::Size, packet.payload.constData(), size_t(packet.payload.size()));
    return buffer;
}

Client::SendError Client::privateSend(const Packet& packet)
{
    if (!m_sslSocket && !m_localSocket && !m_webSocket) {
        qDebug() << "FAIL privateSend" << SendNoSocket;
        return SendNoSocket;
    }
    if ((m_sslSocket && m_sslSocket->state() != QAbstractSocket::ConnectedState)
        || (m_webSocket && m_webSocket->state() != QAbstractSocket::ConnectedState)
        || (m_localSocket && m_localSocket->state() != QLocalSocket::ConnectedState)) {
        qDebug() << "FAIL privateSend" << SendNotReady;
        return SendNotReady;
    }
    const QByteArray& bytes = frameInto(packet, m_frameBuffer);
    if (m_sslSocket)
        m_bytesInFlight = m_sslSocket->write(bytes);
    else if (m_localSocket)
        m_bytesInFlight = m_localSocket->write(bytes);
    else
        m_bytesInFlight = m_webSocket->sendBinaryMessage(bytes);
    restartKeepAlive();
    const qint64 frameSize = bytes.size();
    // The sockets hold their own copy (or share it, and writing the next frame detaches from
    // it); the buffer of a large frame is not kept for the next.
    if (m_frameBuffer.capacity() > FrameBufferKept)
        m_frameBuffer = QByteArray();
    if (m_bytesInFlight != frameSize) {
        qDebug() << "FAIL privateSend" << SendWaitForBytesWrittenFailed;
        return SendWaitForBytesWrittenFailed;
    }
    return SendOK;
}

void Client::privateSendRaw(const QByteArray& bytes)
{
    if (m_sslSocket && m_sslSocket->state() == QAbstractSocket::ConnectedState)
        m_sslSocket->write(bytes);
    else if (m_localSocket && m_localSocket->state() == QLocalSocket::ConnectedState)
        m_localSocket->write(bytes);
    else if (m_webSocket && m_webSocket->state() == QAbstractSocket::ConnectedState)
        m_webSocket->sendBinaryMessage(bytes);
    else
        return;
    restartKeepAlive();
}

bool Client::lockChannel(quint64 id)
{
    QMutexLocker locker(&m_channelMutex);
    if (m_lockedChannel == 0) {
        m_lockedChannel = id;
        return true;
    }
    return m_lockedChannel == id;
}

bool Client::unlockChannel(quint64 id)
{
    QMutexLocker locker(&m_channelMutex);
    if (m_lockedChannel != id)
        return false;
    m_lockedChannel = 0;
    for (const Packet& packet : qAsConst(m_heldPackets))
        postSend(packet);
    m_heldPackets.clear();
    return true;
}

quint64 Client::lockedChannel() const
{
    QMutexLocker locker(&m_channelMutex);
    return m_lockedChannel;
}

} // namespace AppServer
