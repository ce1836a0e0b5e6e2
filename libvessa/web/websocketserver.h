#pragma once

#include "vessa_export.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslError>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocketProtocol>
#include <QWebSocketServer>

#include <functional>
#include <memory>

class IOWebSocket;
class QIODevice;
class QTcpSocket;
class QWebSocket;
class QWebSocketCorsAuthenticator;
class WebSocketHandshakeRequest;

// Accepts WebSocket connections in one of two modes.
//
// Network mode (start(port, ...)): listens on TCP itself, wraps each accepted connection in a
// plain or a TLS socket (TLS with SslConfiguration::instance()) and hands it to an internal,
// never listening QWebSocketServer, which performs the opening handshake; the ready QWebSocket
// comes from nextPendingWebSocket() after newWebsocketConnection().
//
// Device mode (start(device)): reads one client's opening handshake from the device, buffered
// until the empty line that ends it, answers it and upgrades the device to an IOWebSocket,
// available from pendingIoWebSocket() after newIoSocketConnection(). An invalid request gets no
// answer and the device is no longer read.
//
// One mode at a time: every start tears the previous one down. Lives in the thread that created
// it; accepts of all servers of the process run one at a time under one lock.
class VESSA_EXPORT WebSocketServer : public QTcpServer
{
    Q_OBJECT

public:
    // Decides from the Origin header (empty when the client sent none) whether a handshake may
    // go ahead; a refused client gets "403 Access Forbidden".
    using OriginFilter = std::function<bool(const QString& origin)>;
    // Decides from the path of the request line ("/token" of "GET /token HTTP/1.1") whether a
    // plain (network mode, NonSecureMode) handshake may go ahead; a refused client gets "403
    // Forbidden" before its handshake is read further.
    using PathFilter = std::function<bool(const QString& path)>;
    // Bytes a request line may take before the client is dropped.
    static constexpr int MaxRequestLineBytes = 8192;

    explicit WebSocketServer(QObject* parent = nullptr);
    ~WebSocketServer() override;

    bool start(int port, QWebSocketServer::SslMode mode, QHostAddress address, QString name);
    // False for a null device. Nothing is read before the device next signals readyRead.
    bool start(QIODevice* device);
    void stop();

    // Applies to handshakes that start after the call, in both modes. Without one every origin
    // is allowed.
    void setOriginFilter(OriginFilter filter);
    // Applies to connections accepted after the call. Without one every path is allowed.
    void setPathFilter(PathFilter filter);

    // Null when there is no internal server or nothing is pending. The caller takes ownership.
    QWebSocket* nextPendingWebSocket();
    // The upgraded endpoint of device mode (a child of this server), or null.
    IOWebSocket* pendingIoWebSocket() const;

    // "ws" gives NonSecureMode; every other text gives SecureMode.
    static QWebSocketServer::SslMode modeFromString(const QString& mode);

    QUrl serverUrl() const { return m_serverUrl; }
    QWebSocketServer::SslMode sslMode() const { return m_sslMode; }

protected:
    void incomingConnection(qintptr handle) override;

protected Q_SLOTS:
    // Hooks; the default versions emit the matching signal, onStarted() does nothing.
    virtual void onNewConnection();
    virtual void onNewIoSocketConnection();
    virtual void onStarted();

Q_SIGNALS:
    void newWebsocketConnection();
    void newIoSocketConnection();

public Q_SLOTS:
    void onClosed();
    void onServerError(QWebSocketProtocol::CloseCode closeCode);
    void onPeerVerifyError(const QSslError& error);
    void onAcceptError(QAbstractSocket::SocketError error);
    void onSslErrors(const QList<QSslError>& errors);
    void ioHandshakeReceived(QIODevice* device);

private:
    void acceptPlain(qintptr handle);
    // Hands socket to the handshake once its request line has passed the path filter.
    void checkRequestLine(QTcpSocket* socket);
    void acceptSecure(qintptr handle);
    void checkOrigin(QWebSocketCorsAuthenticator* authenticator) const;
    bool isOriginAllowed(const QString& origin) const;
    void answerHandshake(QIODevice* device);

    QWebSocketServer* m_webSocketServer = nullptr;
    QPointer<IOWebSocket> m_ioWebSocket;
    QUrl m_serverUrl;
    QWebSocketServer::SslMode m_sslMode = QWebSocketServer::SecureMode;
    OriginFilter m_originFilter;
    PathFilter m_pathFilter;
    // Device mode: the handshake read so far and the device it comes from.
    std::unique_ptr<WebSocketHandshakeRequest> m_request;
    QPointer<QIODevice> m_device;
    QMetaObject::Connection m_deviceConnection;
};
