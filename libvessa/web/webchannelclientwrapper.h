#pragma once

#include "vessa_export.h"

#include <QObject>
#include <QString>

class WebChannelTransport;
class WebSocketServer;

// Turns every WebSocket connection accepted by a server into a WebChannelTransport and
// announces it (connect clientConnected to QWebChannel::connectTo). The server is not owned;
// its owner keeps both alive together.
//
// The server is meant for the program's own web views only, so the wrapper restricts it to
// their origins: pages loaded from "qrc:" or "file:", or a local client that sends no Origin
// header. A page of any other origin is refused during the handshake.
class VESSA_EXPORT WebChannelClientWrapper : public QObject
{
    Q_OBJECT

public:
    WebChannelClientWrapper(WebSocketServer* server, QObject* parent = nullptr);

    static bool isWebViewOrigin(const QString& origin);

Q_SIGNALS:
    void clientConnected(WebChannelTransport* client);

private Q_SLOTS:
    void handleNewConnection();

private:
    WebSocketServer* m_server;
};
