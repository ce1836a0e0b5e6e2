/*
 * Puts an origin check and an optional path check on a WebSocketServer, then answers each
 * newWebsocketConnection signal by wrapping the next pending socket in a transport and emitting
 * it.
 */
#include "webchannelclientwrapper.h"

#include "webchanneltransport.h"
#include "websocketserver.h"

#include <QUrl>

WebChannelClientWrapper::WebChannelClientWrapper(WebSocketServer* server, QObject* parent)
    : QObject(parent)
    , m_server(server)
{
    if (!server)
        return;
    server->setOriginFilter(&WebChannelClientWrapper::isWebViewOrigin);
    connect(server, &WebSocketServer::newWebsocketConnection, this, &WebChannelClientWrapper::handleNewConnection);
}

bool WebChannelClientWrapper::isWebViewOrigin(const QString& origin)
{
    if (origin.isEmpty())
        return true;
    // "null" (an opaque origin) is what sandboxed pages of any site send: not ours.
    const QString scheme = QUrl(origin).scheme();
    return scheme == QLatin1String("qrc") || scheme == QLatin1String("file");
}

void WebChannelClientWrapper::setRequiredPath(const QString& path)
{
    if (!m_server)
        return;
    // The lambda keeps its own copy of path and compares it whole and case-sensitively.
    if (path.isEmpty())
        m_server->setPathFilter(nullptr);
    else
        m_server->setPathFilter([path](const QString& requested) { return requested == path; });
}

void WebChannelClientWrapper::handleNewConnection()
{
    if (!m_server)
        return;
    Q_EMIT clientConnected(new WebChannelTransport(m_server->nextPendingWebSocket()));
}
