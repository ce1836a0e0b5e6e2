#pragma once

#include "iupdatexfer.h"

#include <QPointer>

class QTimer;
class QWebSocket;

// Download over a WebSocket: the server sends a JSON header {"size": n > 0} as a text message,
// then the package as binary messages (WebSocketDownload). Socket errors, TLS errors (never
// ignored, also not for "localhost"), an aborted transfer or no connection within the time-out
// report networkError(). One socket per download.
class UpdateXferWebSocket : public IUpdateXfer
{
    Q_OBJECT

public:
    // Time in ms from opening the socket to the connection; the keep-alive watches it after.
    static constexpr int DefaultConnectTimeoutMs = 30000;

    explicit UpdateXferWebSocket(QObject* parent);

    void download(const QUrl& url) override;
    void abort() override;

    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }

private:
    void fail(QWebSocket* socket);

    QPointer<QWebSocket> m_socket;
    QTimer* m_connectTimeout;
    int m_connectTimeoutMs = DefaultConnectTimeoutMs;
};
