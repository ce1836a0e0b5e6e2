/*
 * Takes accepted sockets in the two connection slots, rejects those whose URL path has no command,
 * and sets up the rest in prepareConnection(): an idle timer plus a message handler that passes
 * text to WebRequestHandler and sends the finished result back as JSON. Small overloads for
 * QWebSocket and IOWebSocket hide the differences between the socket types from that shared
 * template. reconfigure() applies a DynConfig's content to the handler and then starts or stops
 * listening. The static query() is the client side and ties the lifetimes of one socket and one
 * result together through signals.
 */
#include "webrequestserver.h"

#include "dynconfig.h"
#include "iowebsocket.h"
#include "keepalivewebsocket.h"

#include "foundation/asyncresult.h"

#include <QDebug>
#include <QJsonDocument>
#include <QSslError>
#include <QStringList>
#include <QTimer>
#include <QWebSocket>

namespace
{

QString indentedJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

void closeWith(QWebSocket* socket, QWebSocketProtocol::CloseCode code)
{
    socket->close(code, QString());
}

void closeWith(IOWebSocket* socket, QWebSocketProtocol::CloseCode code)
{
    socket->close(WebSocketProtocol::CloseCode(code), QString());
}

// Also called with null, which the caller's QPointer yields once the socket is destroyed; a socket
// that still exists but is already closing is refused by the state test.
bool canReply(QWebSocket* socket)
{
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

bool canReply(IOWebSocket* socket)
{
    return socket != nullptr;
}

// The unnamed socket parameter only selects the overload. A null result or error leaves its key
// out: a command that succeeds without a value answers {"path": "/x", "success": true}.
QJsonObject reply(QWebSocket*, const QString& path, const AsyncResult* result)
{
    QJsonObject object{ { QStringLiteral("path"), path }, { QStringLiteral("success"), result->isSuccess() } };
    const QJsonValue value = result->jsonResult();
    if (!value.isNull() && !value.isUndefined())
        object.insert(QStringLiteral("result"), value);
    const QJsonValue error = result->jsonError();
    if (!error.isNull() && !error.isUndefined())
        object.insert(QStringLiteral("error"), error);
    return object;
}

// toObject() turns a value that is not an object into {}: a result of 5 is sent as "result": {}.
// This form carries no error key.
QJsonObject reply(IOWebSocket*, const QString& path, const AsyncResult* result)
{
    return QJsonObject{ { QStringLiteral("path"), path },
                        { QStringLiteral("success"), result->isSuccess() },
                        { QStringLiteral("result"), result->jsonResult().toObject() } };
}

void logDone(QWebSocket* socket, const QString& path, const AsyncResult* result)
{
    qDebug().noquote() << "DONE WebRequest" << path << socket << (result->isSuccess() ? "true" : "false");
}

// The answer stays out of the log: on the account channel it can be published content or
// other data meant only for the asking host.
void logDone(IOWebSocket* socket, const QString& path, const AsyncResult* result)
{
    qDebug().noquote() << "DONE WebRequest" << path << socket << (result->isSuccess() ? "true" : "false");
}

} // namespace

WebRequestServer::WebRequestServer(QObject* parent)
    : WebSocketServer(parent)
    , m_handler(new WebRequestHandler(this))
{
}

WebRequestServer::~WebRequestServer() = default;

void WebRequestServer::registerCommand(const QString& path, WebRequestHandler::Authenticate mode,
                                       const WebRequestHandler::Command& command)
{
    m_handler->registerCommand(path, mode, command);
}

void WebRequestServer::setDynConfig(QPointer<DynConfig> config)
{
    // Without this a replaced configuration would go on triggering reconfigure(), and setting the
    // same one twice would run it twice per change.
    disconnect(m_configConnection);
    m_config = config;
    if (m_config)
        m_configConnection = connect(m_config.data(), &DynConfig::contentChanged, this, &WebRequestServer::reconfigure);
}

void WebRequestServer::setVerbose(bool verbose)
{
    m_verbose = verbose;
    m_handler->setVerbose(verbose);
}

void WebRequestServer::onNewConnection()
{
    while (QWebSocket* socket = nextPendingWebSocket()) {
        auto* keepAlive = new KeepAliveWebSocket(socket);
        keepAlive->setVerbose(m_verbose);
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            socket->deleteLater();
            if (m_verbose)
                qDebug().noquote() << "Closing WebRequestServer connection.";
        });
        if (!handleRequest(socket))
            closeWith(socket, QWebSocketProtocol::CloseCodeBadOperation);
    }
}

void WebRequestServer::onNewIoSocketConnection()
{
    IOWebSocket* endpoint = pendingIoWebSocket();
    if (!endpoint) {
        qDebug().noquote() << "FAIL pendingIoWebSocket is nullptr";
        return;
    }
    connect(endpoint, &IOWebSocket::aboutToClose, this, [this, endpoint] {
        endpoint->deleteLater();
        if (m_verbose)
            qDebug().noquote() << "Closing WebRequestServer connection.";
    });
    // A device that goes away without a close frame ends the endpoint (and its idle timer) too.
    connect(endpoint, &IOWebSocket::disconnected, endpoint, &QObject::deleteLater);
    if (!handleRequest(endpoint))
        closeWith(endpoint, QWebSocketProtocol::CloseCodeBadOperation);
}

bool WebRequestServer::handleRequest(QWebSocket* socket)
{
    // Fully decoded, so a request for "/a%20b" finds a command registered as "/a b".
    const QString path = socket->requestUrl().path(QUrl::FullyDecoded);
    if (!m_handler->isCommandRegistered(path))
        return false;
    qDebug().noquote() << "OK Received request; waiting for message" << path << socket
                       << socket->peerAddress().toString();
    prepareConnection(socket, path);
    return true;
}

bool WebRequestServer::handleRequest(IOWebSocket* socket)
{
    const QString path = socket->requestUrl().path(QUrl::FullyDecoded);
    if (!m_handler->isCommandRegistered(path))
        return false;
    qDebug().noquote() << "OK Received request; waiting for message" << path << socket;
    prepareConnection(socket, path);
    return true;
}

// The timer counts silence, not work: it stops when a message arrives and starts again after the
// reply. With 5000 ms, a lone request whose command takes 20 s is not cut off, and the connection
// closes 5 s after the answer if nothing more comes.
template <typename Socket>
void WebRequestServer::prepareConnection(Socket* socket, const QString& path)
{
    // A child of the socket: it cannot outlive the connection it watches.
    auto* timer = new QTimer(socket);
    timer->setInterval(m_idleTimeout);
    connect(timer, &QTimer::timeout, this, [socket] {
        qDebug().noquote() << "TMO No request message received";
        closeWith(socket, QWebSocketProtocol::CloseCodeNormal);
    });

    connect(socket, &Socket::textMessageReceived, this, [this, socket, timer, path](const QString& message) {
        timer->stop();
        // The path only: requests may carry credentials.
        qDebug().noquote() << "OK Handling WebRequest now" << path << socket;
        AsyncResult* result = m_handler->handleRequest(path, message, m_name);
        if (!result) {
            timer->start();
            return;
        }
        // The command may finish after the peer has left; the guards are null once the objects are
        // destroyed, where plain pointers would dangle.
        const QPointer<Socket> guard(socket);
        const QPointer<QTimer> timerGuard(timer);
        // With this as context the lambda runs in the server's thread even when a command finishes
        // on a pool thread; sockets and timers may only be used from their own thread.
        connect(result, &AsyncResult::finished, this, [guard, timerGuard, path, result] {
            logDone(guard.data(), path, result);
            if (!canReply(guard.data()))
                return;
            guard->sendTextMessage(indentedJson(reply(guard.data(), path, result)));
            if (timerGuard)
                timerGuard->start();
        });
    });
    timer->start();
}

void WebRequestServer::reconfigure()
{
    if (!m_config)
        return;
    const QJsonObject content = m_config->content();
    const QJsonObject webAccount = content.value(QLatin1String("webAccount")).toObject();
    const QJsonObject proxy = content.value(QLatin1String("proxy")).toObject();
    const QJsonObject requestServer = content.value(QLatin1String("requestServer")).toObject();

    // Key, name and verbosity are set before start(), so connections accepted by the new listener
    // find them in place. A connection that stays open uses the new key and name from its next
    // message on, as both are read per message.
    m_handler->setPublicKey(requestServer.value(QLatin1String("publicKey")).toString());
    const QWebSocketServer::SslMode mode = modeFromString(requestServer.value(QLatin1String("protocol")).toString());
    m_name = webAccount.value(QLatin1String("name")).toString();
    setVerbose(requestServer.value(QLatin1String("verbose")).toBool(false));

    const int port = requestServer.value(QLatin1String("port")).toInt(0);
    if (proxy.value(QLatin1String("port")).toInt(0) == port)
        stop();
    else
        start(port, mode, m_listenAddress, QStringLiteral("WebRequestServer"));
}

AsyncResult* WebRequestServer::query(QUrl url, QJsonObject request)
{
    auto* result = new AsyncResult;
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::Version13);
    new KeepAliveWebSocket(socket);

    // Neither object has a parent: the finished result ends the socket here, and the connections
    // below finish the result when the socket ends first.
    QObject::connect(result, &AsyncResult::finished, socket, [socket] {
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        socket->deleteLater();
    });
    QObject::connect(socket, &QWebSocket::disconnected, result, &AsyncResult::setFinished);
    // Whatever ends the socket (a refused TLS peer included) must not leave the result open.
    QObject::connect(socket, &QObject::destroyed, result, &AsyncResult::setFinished);
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), result,
                     [result](QAbstractSocket::SocketError code) {
                         // Only records the code; finishing is left to disconnected or destroyed.
                         // Code 0 is a real error, a refused connection, so test for the key and
                         // not for a non-zero value.
                         result->setJsonError(QJsonObject{ { QStringLiteral("error"), int(code) } });
                     });
    QObject::connect(
        socket, &QWebSocket::textMessageReceived, result,
        [result](const QString& text) {
            const QJsonObject answer = QJsonDocument::fromJson(text.toUtf8()).object();
            // Reads the flag inside "result", not the outer one: {"success": true, "result": {}}
            // does not reach setSuccess().
            if (answer.value(QLatin1String("result")).toObject().value(QLatin1String("success")).toBool())
                result->setSuccess();
            result->setJsonResult(answer);
            result->setFinished();
        },
        Qt::DirectConnection);
    QObject::connect(
        socket, &QWebSocket::connected, socket, [socket, request] { socket->sendTextMessage(indentedJson(request)); },
        Qt::DirectConnection);
    QObject::connect(
        socket, &QWebSocket::sslErrors, socket,
        [socket, url](const QList<QSslError>& errors) {
            // ignoreSslErrors() takes effect only while this signal is being delivered, hence the
            // direct connection.
            if (url.host() == QLatin1String("localhost")) {
                socket->ignoreSslErrors();
                return;
            }
            QStringList texts;
            for (const QSslError& error : errors)
                texts << error.errorString();
            qDebug().noquote() << "FAIL WebRequestServer::query SSL errors" << texts.join(QStringLiteral(", "));
            socket->deleteLater();
        },
        Qt::DirectConnection);

    // Opened last, when every handler above is in place.
    socket->open(url);
    return result;
}
