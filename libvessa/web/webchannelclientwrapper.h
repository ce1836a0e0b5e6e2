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
// header. A page of any other origin is refused during the handshake, and so is, with a
// required path, a client that does not ask for exactly that path (the per-run secret of the
// server's URL).
class VESSA_EXPORT WebChannelClientWrapper : public QObject
{
    Q_OBJECT

public:
    WebChannelClientWrapper(WebSocketServer* server, QObject* parent = nullptr);

    static bool isWebViewOrigin(const QString& origin);

    // The request path ("/<token>") every client must name, refused during the handshake
    // otherwise; empty accepts any path.
    void setRequiredPath(const QString& path);

Q_SIGNALS:
    void clientConnected(WebChannelTransport* client);

private Q_SLOTS:
    void handleNewConnection();

private:
    WebSocketServer* m_server;
};
