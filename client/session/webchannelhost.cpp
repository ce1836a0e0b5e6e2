/*
 * Serves a QWebChannel to local web views over a loopback WebSocket. start() links three child
 * objects: the server accepts connections, the wrapper checks their path and announces each
 * client, and the channel is connected to every client announced. The token drawn there is both
 * the path the wrapper demands and the end of what url() returns. m_server decides whether the
 * host counts as running.
 */
#include "webchannelhost.h"

#include "web/webchannelclientwrapper.h"
#include "web/webchanneltransport.h"
#include "web/websocketserver.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QWebChannel>

namespace {

// 128 bits from the system's secure source, as 32 hex digits.
QString randomToken()
{
    // Left uninitialised because fillRange() overwrites all 16 bytes as four 32-bit words; a
    // length not divisible by 4 would keep stray bytes at the end.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

WebChannelHost::WebChannelHost(QObject* parent)
    : QObject(parent)
{
}

WebChannelHost::~WebChannelHost()
{
    stop();
}

bool WebChannelHost::start(quint16 firstPort, quint16 lastPort)
{
    if (m_server)
        return true;
    auto* server = new WebSocketServer(this);
    bool listening = false;
    // The counter is an int, since a quint16 would wrap from 65535 to 0 and never pass a lastPort
    // of 65535.
    for (int port = firstPort; !listening && port <= lastPort; ++port)
        listening = server->start(port, QWebSocketServer::NonSecureMode, QHostAddress(QHostAddress::LocalHost),
                                  QStringLiteral("OrvoSession WebChannel"));
    if (!listening) {
        qDebug().noquote() << Q_FUNC_INFO << "Failed to start WebChannel";
        server->deleteLater();
        return false;
    }
    // The members are set only once the server listens, so a failed start leaves them null and
    // start() can be called again.
    m_server = server;
    m_token = randomToken();
    m_wrapper = new WebChannelClientWrapper(server, this);
    m_wrapper->setRequiredPath(QLatin1Char('/') + m_token);
    m_channel = new QWebChannel(this);
    connect(m_wrapper, &WebChannelClientWrapper::clientConnected, m_channel, &QWebChannel::connectTo);
    return true;
}

void WebChannelHost::stop()
{
    if (m_channel)
        m_channel->deleteLater();
    if (m_wrapper)
        m_wrapper->deleteLater();
    if (m_server) {
        m_server->stop();
        m_server->close();
        m_server->deleteLater();
    }
    // The objects die later in the event loop; clearing the members now lets start() build new
    // ones at once.
    m_channel = nullptr;
    m_wrapper = nullptr;
    m_server = nullptr;
    m_token.clear();
}

QString WebChannelHost::url() const
{
    if (!m_server)
        return QString();
    return QStringLiteral("ws://127.0.0.1:%1/%2").arg(m_server->serverPort()).arg(m_token);
}

bool WebChannelHost::isRunning() const
{
    return m_server;
}

QWebChannel* WebChannelHost::channel() const
{
    return m_channel;
}
