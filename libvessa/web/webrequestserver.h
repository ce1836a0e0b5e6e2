#pragma once

#include "vessa_export.h"
#include "webrequesthandler.h"
#include "websocketserver.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class AsyncResult;
class DynConfig;
class IOWebSocket;
class QWebSocket;

// Answers JSON requests over WebSocket, in both modes of WebSocketServer.
//
// The request path of a connection names its command. Every text message on the connection
// goes to that command; each finished result is answered with one indented JSON text message:
//   network mode: {"path", "success", "result" (when not null), "error" (when not null)}
//   device mode:  {"path", "success", "result" (an object, {} when the value is none)}
// A connection to a path without a command is closed at once with 1011. A connection that stays
// silent for idleTimeout() ms after opening or after its last reply is closed with 1000.
// The log names a connection's path, never the request itself.
//
// All work runs on the server's thread; commands may finish their results on any thread.
class VESSA_EXPORT WebRequestServer : public WebSocketServer
{
    Q_OBJECT

public:
    static constexpr int DefaultIdleTimeout = 5000;

    explicit WebRequestServer(QObject* parent = nullptr);
    ~WebRequestServer() override;

    void registerCommand(const QString& path, WebRequestHandler::Authenticate mode,
                         const WebRequestHandler::Command& command);

    // Applies the configuration's content on each later contentChanged(), not the current one:
    //   "requestServer": {"publicKey", "protocol" ("ws" plain, else TLS), "port", "verbose"}
    //   "proxy": {"port"}: equal to the request server's port (both default 0) stops the server
    //   "webAccount": {"name"}: the name sealed requests must be addressed to
    // Otherwise the server listens on listenAddress() under the name "WebRequestServer".
    void setDynConfig(QPointer<DynConfig> config);

    // Prepare one connection; false when its path has no command (the caller closes it).
    bool handleRequest(QWebSocket* socket);
    bool handleRequest(IOWebSocket* socket);

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    bool isVerbose() const { return m_verbose; }
    // Also the verbose flag of the handler and of the keep-alives of later connections.
    void setVerbose(bool verbose);
    // Silence in ms before a connection is closed; applies to connections prepared later.
    int idleTimeout() const { return m_idleTimeout; }
    void setIdleTimeout(int ms) { m_idleTimeout = qMax(1, ms); }
    // Where a configuration makes the server listen; QHostAddress::Any by default.
    QHostAddress listenAddress() const { return m_listenAddress; }
    void setListenAddress(const QHostAddress& address) { m_listenAddress = address; }

    // Client: opens url, sends request as indented JSON and finishes the returned result (no
    // parent, deletes itself after finished()) with the whole reply object as value, successful
    // when the reply's "result" object holds "success": true. A socket error sets the error
    // {"error": <QAbstractSocket::SocketError>}; the result always finishes once the socket is
    // gone. TLS errors are ignored only for the host "localhost". Call on a thread with an event
    // loop; the result and the socket belong to it.
    static AsyncResult* query(QUrl url, QJsonObject request);

protected Q_SLOTS:
    void onNewConnection() override;
    void onNewIoSocketConnection() override;

private:
    template <typename Socket>
    void prepareConnection(Socket* socket, const QString& path);
    void reconfigure();

    WebRequestHandler* m_handler = nullptr;
    QString m_name;
    QPointer<DynConfig> m_config;
    QMetaObject::Connection m_configConnection;
    bool m_verbose = false;
    int m_idleTimeout = DefaultIdleTimeout;
    QHostAddress m_listenAddress = QHostAddress(QHostAddress::Any);
};
