/*
 * Takes accepted TCP connections or a single device through the WebSocket opening handshake and
 * announces the finished endpoint by a signal. On the network path incomingConnection() picks
 * plain or TLS by m_sslMode, and the socket reaches m_webSocketServer through handleConnection(),
 * for TLS after encryption, for plain connections after the path check if a filter is set. On the
 * device path readyRead feeds m_request until it is complete, then answerHandshake() replies and
 * upgrades. Both paths ask isOriginAllowed(). Each start() runs stop() first; sockets still on
 * their way may then find m_webSocketServer null, so later steps test it again.
 */
#include "websocketserver.h"

#include "iowebsocket.h"
#include "sslconfiguration.h"
#include "websockethandshakerequest.h"
#include "websockethandshakeresponse.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTextStream>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>

WebSocketServer::WebSocketServer(QObject* parent)
    : QTcpServer(parent)
{
}

WebSocketServer::~WebSocketServer()
{
    // The internal server has no parent; nothing else would release it.
    delete m_webSocketServer;
}

// Returns false when the port cannot be bound; the internal server made here then stays until the
// next stop(), start() or destruction. listen() is called on this object, not on the internal
// server, so that new connections arrive in incomingConnection().
bool WebSocketServer::start(int port, QWebSocketServer::SslMode mode, QHostAddress address, QString name)
{
    stop();
    m_serverUrl = QUrl();
    m_serverUrl.setScheme(mode == QWebSocketServer::SecureMode ? QStringLiteral("wss") : QStringLiteral("ws"));
    m_serverUrl.setHost(QStringLiteral("localhost"));
    m_serverUrl.setPort(port);
    m_sslMode = mode;

    m_webSocketServer = new QWebSocketServer(name, mode);
    connect(m_webSocketServer, &QWebSocketServer::closed, this, &WebSocketServer::onClosed);
    connect(m_webSocketServer, &QWebSocketServer::serverError, this, &WebSocketServer::onServerError);
    connect(m_webSocketServer, &QWebSocketServer::acceptError, this, &WebSocketServer::onAcceptError);
    connect(m_webSocketServer, &QWebSocketServer::peerVerifyError, this, &WebSocketServer::onPeerVerifyError);
    connect(m_webSocketServer, &QWebSocketServer::sslErrors, this, &WebSocketServer::onSslErrors);
    // The authenticator is read back as soon as the signal returns: the check must run directly.
    connect(m_webSocketServer, &QWebSocketServer::originAuthenticationRequired, this,
            &WebSocketServer::checkOrigin, Qt::DirectConnection);

    if (!listen(address, quint16(port))) {
        qDebug().noquote() << "FAIL Listen on port" << port << errorString()
                           << "bool WebSocketServer::start(int, QWebSocketServer::SslMode, QHostAddress, QString)";
        return false;
    }
    qDebug().noquote() << name << "listening on port" << serverPort();
    connect(m_webSocketServer, &QWebSocketServer::newConnection, this, &WebSocketServer::onNewConnection);
    onStarted();
    return true;
}

// The previous mode is torn down before the null check, so a null device acts as a stop() that
// returns false.
bool WebSocketServer::start(QIODevice* device)
{
    stop();
    if (!device)
        return false;
    m_request = std::make_unique<WebSocketHandshakeRequest>(80, false);
    m_device = device;
    m_deviceConnection = connect(device, &QIODevice::readyRead, this, [this, device] { ioHandshakeReceived(device); });
    return true;
}

void WebSocketServer::stop()
{
    if (m_webSocketServer) {
        // close() runs while the pointer is still set, so onClosed() can log the server's name.
        // deleteLater() keeps the object alive for a caller that is itself running in one of its
        // signals.
        m_webSocketServer->close();
        m_webSocketServer->deleteLater();
        m_webSocketServer = nullptr;
        QTcpServer::close();
    }
    if (m_ioWebSocket) {
        disconnect(m_ioWebSocket, nullptr, this, nullptr);
        disconnect(this, nullptr, m_ioWebSocket, nullptr);
        m_ioWebSocket->deleteLater();
    }
    m_ioWebSocket = nullptr;
    disconnect(m_deviceConnection);
    m_device = nullptr;
    m_request.reset();
}

void WebSocketServer::setOriginFilter(OriginFilter filter)
{
    m_originFilter = std::move(filter);
}

void WebSocketServer::setPathFilter(PathFilter filter)
{
    m_pathFilter = std::move(filter);
}

QWebSocket* WebSocketServer::nextPendingWebSocket()
{
    if (!m_webSocketServer || !m_webSocketServer->hasPendingConnections())
        return nullptr;
    return m_webSocketServer->nextPendingConnection();
}

IOWebSocket* WebSocketServer::pendingIoWebSocket() const
{
    return m_ioWebSocket;
}

// The comparison is case-sensitive: "ws" gives plain TCP, while "WS" gives TLS.
QWebSocketServer::SslMode WebSocketServer::modeFromString(const QString& mode)
{
    return mode == QLatin1String("ws") ? QWebSocketServer::NonSecureMode : QWebSocketServer::SecureMode;
}

// The lock covers the set-up of the socket; the TLS negotiation and the wait for the request line
// go on later from the event loop, outside it.
void WebSocketServer::incomingConnection(qintptr handle)
{
    static QMutex acceptMutex;
    QMutexLocker locker(&acceptMutex);
    if (m_sslMode == QWebSocketServer::SecureMode)
        acceptSecure(handle);
    else
        acceptPlain(handle);
}

// The socket has no parent, so two connections release it: one when the client goes, the other
// when this server is destroyed.
void WebSocketServer::acceptPlain(qintptr handle)
{
    auto* socket = new QTcpSocket;
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        qDebug() << "TCP socket disconnected." << m_serverUrl;
        socket->deleteLater();
    });
    connect(this, &QObject::destroyed, socket, &QObject::deleteLater);

    if (!socket->setSocketDescriptor(handle, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        qDebug().noquote() << "FAIL Initialize TCP socket." << "virtual void WebSocketServer::incomingConnection(qintptr)";
        delete socket;
        return;
    }
    qDebug().noquote() << "Incoming connection from" << socket->peerAddress().toString() << socket->peerPort()
                       << socket->peerName() << "(expecting TCP)";
    if (m_pathFilter) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { checkRequestLine(socket); });
        return;
    }
    if (m_webSocketServer)
        m_webSocketServer->handleConnection(socket);
}

// Example: "GET /token?x=1 HTTP/1.1" splits into three parts, the target is "/token?x=1" and the
// filter is given "/token". A line with any other number of parts leaves the target empty, so the
// filter decides on an empty path.
void WebSocketServer::checkRequestLine(QTcpSocket* socket)
{
    if (!socket->canReadLine()) {
        // Without a line end, up to 8192 buffered bytes mean waiting for more; from 8193 on the
        // client is dropped.
        if (socket->bytesAvailable() > MaxRequestLineBytes)
            socket->abort();
        return;
    }
    // Must come before the hand-over: the readyRead repeated below would otherwise run this check
    // a second time.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // Only peeked: the handshake reads the request from its start.
    const QByteArray bytes = socket->peek(qMin<qint64>(socket->bytesAvailable(), MaxRequestLineBytes));
    const QList<QByteArray> parts = bytes.left(bytes.indexOf('\n')).trimmed().split(' ');
    const QString target = parts.size() == 3 ? QString::fromLatin1(parts.at(1)) : QString();
    if (!m_webSocketServer || !m_pathFilter(QUrl(target).path())) {
        qDebug().noquote() << "FAIL WebSocket handshake refused: path not allowed";
        socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // Closes after the pending answer has been written, unlike abort(), which would discard
        // it.
        socket->disconnectFromHost();
        return;
    }
    m_webSocketServer->handleConnection(socket);
    // The request arrived before the handshake listened for it: announce it once more.
    QMetaObject::invokeMethod(socket, [socket] { Q_EMIT socket->readyRead(); }, Qt::QueuedConnection);
}

// The socket is handed on from the encrypted signal, since the handshake has to read decrypted
// bytes. If the negotiation ends in a disconnect first, the disconnected handler releases the
// socket. m_pathFilter is not consulted here.
void WebSocketServer::acceptSecure(qintptr handle)
{
    auto* socket = new QSslSocket;
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        // The internal server takes ownership of the socket, so this object's handlers go first;
        // otherwise they would still delete it on disconnect or when this server is destroyed.
        disconnect(socket, nullptr, this, nullptr);
        disconnect(this, nullptr, socket, nullptr);
        qDebug().noquote() << "OK Forwarding encrypted connection to WebSocketServer";
        if (m_webSocketServer)
            m_webSocketServer->handleConnection(socket);
        else
            socket->deleteLater();
    });
    connect(socket, &QSslSocket::disconnected, this, [socket] { socket->deleteLater(); });
    connect(this, &QObject::destroyed, socket, &QObject::deleteLater);

    if (!socket->setSocketDescriptor(handle, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        qDebug().noquote() << "FAIL Initialize SSL socket." << "virtual void WebSocketServer::incomingConnection(qintptr)";
        delete socket;
        return;
    }
    qDebug().noquote() << "Incoming SSL connection from" << socket->peerAddress().toString() << socket->peerPort()
                       << socket->peerName() << "(expecting SSL)";
    // Has to precede startServerEncryption(), which negotiates with the configuration set by then.
    socket->setSslConfiguration(SslConfiguration::instance()->sslConfiguration());
    socket->startServerEncryption();
}

void WebSocketServer::onNewConnection()
{
    Q_EMIT newWebsocketConnection();
}

void WebSocketServer::onNewIoSocketConnection()
{
    Q_EMIT newIoSocketConnection();
}

// Reached at the end of a successful start() on a port; start(QIODevice*) does not call it.
void WebSocketServer::onStarted()
{
}

void WebSocketServer::onClosed()
{
    qDebug().noquote() << "Closed" << (m_webSocketServer ? m_webSocketServer->serverName() : QString())
                       << m_serverUrl.port() << "void WebSocketServer::onClosed()";
}

void WebSocketServer::onServerError(QWebSocketProtocol::CloseCode closeCode)
{
    qDebug().noquote() << "FAIL" << int(closeCode) << errorString()
                       << "void WebSocketServer::onServerError(QWebSocketProtocol::CloseCode)";
}

void WebSocketServer::onPeerVerifyError(const QSslError& error)
{
    qDebug().noquote() << "FAIL" << error << "void WebSocketServer::onPeerVerifyError(const QSslError &)";
}

void WebSocketServer::onAcceptError(QAbstractSocket::SocketError error)
{
    qDebug().noquote() << "FAIL" << error << "void WebSocketServer::onAcceptError(QAbstractSocket::SocketError)";
}

void WebSocketServer::onSslErrors(const QList<QSslError>& errors)
{
    qDebug().noquote() << "FAIL" << errors << "void WebSocketServer::onSslErrors(const QList<QSslError> &)";
}

void WebSocketServer::checkOrigin(QWebSocketCorsAuthenticator* authenticator) const
{
    authenticator->setAllowed(isOriginAllowed(authenticator->origin()));
}

bool WebSocketServer::isOriginAllowed(const QString& origin) const
{
    return !m_originFilter || m_originFilter(origin);
}

// Reads whatever the device has into the pending request; the request may come in several
// reads and is answered once its empty line has arrived.
void WebSocketServer::ioHandshakeReceived(QIODevice* device)
{
    qDebug().noquote() << "Handshake received" << "void WebSocketServer::ioHandshakeReceived(QIODevice *)";
    // The slot is public and stop() may have given up the device, so a call for another device or
    // without a pending request changes nothing.
    if (!device || device != m_device || !m_request)
        return;
    const WebSocketHandshakeRequest::FeedResult result = m_request->feed(device->readAll());
    if (result == WebSocketHandshakeRequest::FeedResult::NeedMore)
        return;

    // The handshake is read once; what follows belongs to the endpoint (or to nobody).
    disconnect(m_deviceConnection);
    if (result == WebSocketHandshakeRequest::FeedResult::Complete)
        answerHandshake(device);
    m_device = nullptr;
    m_request.reset();
}

// Expects a complete m_request. A valid response is written even when it refuses the upgrade; an
// invalid one writes nothing.
void WebSocketServer::answerHandshake(QIODevice* device)
{
    const WebSocketHandshakeResponse response(*m_request, QString(), isOriginAllowed(m_request->origin()),
                                              { WebSocketProtocol::Version13 }, QStringList(), QStringList());
    if (!response.isValid()) {
        qDebug().noquote() << "FAIL Invalid response received." << "void WebSocketServer::ioHandshakeReceived(QIODevice *)";
        return;
    }
    QTextStream stream(device);
    stream.setCodec("ISO-8859-1");
    stream << response;
    // The answer must have left the stream's buffer before the endpoint starts to write to the
    // same device.
    stream.flush();
    if (!response.canUpgrade())
        return;

    // A client may send frames right behind its handshake; takeRemainder() passes on those bytes,
    // which were already read and will not come from the device again.
    m_ioWebSocket = IOWebSocket::upgradeFrom(device, *m_request, response, this, m_request->takeRemainder());
    if (!m_ioWebSocket) {
        qDebug().noquote() << "FAIL Upgrade" << "void WebSocketServer::ioHandshakeReceived(QIODevice *)";
        return;
    }
    // m_ioWebSocket is set by now, so a receiver can fetch it from pendingIoWebSocket() at once.
    onNewIoSocketConnection();
}
