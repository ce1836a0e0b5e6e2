/*
 * Fetches a package over a WebSocket: download() opens the socket under a connect timer, and once
 * connected a WebSocketDownload takes over and its data goes out as receivedBytes(). m_socket
 * names the current socket, and handlers act only while theirs is that one. So an error followed
 * by a close gives a single networkError(), and nothing follows finished().
 */
#include "updatexferwebsocket.h"

#include "web/keepalivewebsocket.h"
#include "web/websocketdownload.h"

#include <QDebug>
#include <QTimer>
#include <QWebSocket>

UpdateXferWebSocket::UpdateXferWebSocket(QObject* parent)
    : IUpdateXfer(parent)
    , m_connectTimeout(new QTimer(this))
{
    m_connectTimeout->setSingleShot(true);
    connect(m_connectTimeout, &QTimer::timeout, this, [this] {
        qWarning() << "FAIL No connection for the update download within" << m_connectTimeoutMs << "ms";
        fail(m_socket);
    });
}

void UpdateXferWebSocket::abort()
{
    m_connectTimeout->stop();
    if (!m_socket)
        return;
    // Disconnected first, because abort() can emit disconnected(), which would otherwise run
    // fail() for a deliberate stop.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

// Ends the download with networkError(); the socket reports nothing more.
void UpdateXferWebSocket::fail(QWebSocket* socket)
{
    // Ignores a socket that was replaced or has already failed.
    if (!socket || socket != m_socket)
        return;
    abort();
    Q_EMIT networkError();
}

void UpdateXferWebSocket::download(const QUrl& url)
{
    abort();
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
    m_socket = socket;
    new KeepAliveWebSocket(socket);

    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError error) {
                qDebug() << "Socket error " << error << " while downloading update.";
                fail(socket);
            });
    connect(socket, &QWebSocket::sslErrors, this, [](const QList<QSslError>& errors) {
        // Only logged: without ignoreSslErrors() Qt breaks off the connection.
        qWarning() << "FAIL UpdateXferWebSocket::download SSL errors" << errors;
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        // Closed before the transfer began (WebSocketDownload reports a close during it).
        fail(socket);
    });
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        // The timer limits connecting only, not the transfer.
        m_connectTimeout->stop();
        auto* transfer = new WebSocketDownload(socket);
        connect(transfer, &WebSocketDownload::downloadProgress, this, &IUpdateXfer::downloadProgress);
        connect(transfer, &WebSocketDownload::binaryData, this, &IUpdateXfer::receivedBytes);
        connect(transfer, &WebSocketDownload::downloadAborted, this, [this, socket] {
            qDebug() << "onAborted";
            fail(socket);
        });
        connect(transfer, &WebSocketDownload::downloadFinished, this, [this, socket] {
            if (socket != m_socket)
                return;
            // The handlers go before close(), so that the normal close isn't taken for a failure.
            // With m_socket cleared, abort() no longer reaches this socket, which deletes itself
            // once disconnected.
            socket->disconnect(this);
            m_socket = nullptr;
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->close(QWebSocketProtocol::CloseCodeNormal);
            Q_EMIT finished();
        });
        transfer->download(socket);
    });

    m_connectTimeout->start(m_connectTimeoutMs);
    socket->open(url);
}
