#pragma once

// An in-process protocol server for tests and benchmarks of the client end: real sockets on
// 127.0.0.1, a server Session per accepted connection and the session thread's pipeline around
// it (hub, authenticator, dispatcher, modules), all in the thread that owns the server.
//
// Header-only and without Q_OBJECT, so any test can include it without running moc over it.

#include "core/sessionthread.h"
#include "functions/dispatcher.h"
#include "functions/serverfunction.h"
#include "functions/servermodule.h"
#include "protocol/authtoken.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/protocol.h"
#include "protocol/protocolevent.h"
#include "protocol/protocolhub.h"
#include "protocol/pushevent.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "protocol/responsefactory.h"
#include "protocol/responseprotocol.h"
#include "protocol/streamprotocol.h"
#include "protocol/streamprotocolheader.h"
#include "push/pusheventsserver.h"
#include "session/client.h"
#include "session/session.h"
#include "web/sslconfiguration.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>

// "Echo": answers the parameter "text" as "echo".
class TestEchoFunction : public AppServer::ServerFunction
{
public:
    static QString staticSignature() { return QStringLiteral("Echo"); }
    QString signature() const override { return staticSignature(); }

    void onDoStuff(AppServer::ProtocolEvent* event) override
    {
        auto* request = qobject_cast<AppServer::RequestEvent*>(event);
        auto* result = new AppServer::DispatchResult(event, AppServer::DispatchResult::OK);
        if (request)
            result->createData(QStringLiteral("echo")).setValue(request->param(QStringLiteral("text")).value);
        Q_EMIT sigDone(event, result);
    }
};

// "Slow": answers like "Echo", but only after the parameter "delay" in ms. An answer still due
// when the function goes (its connection ended) is never given.
class TestSlowFunction : public AppServer::ServerFunction
{
public:
    ~TestSlowFunction() override
    {
        // Events have no parent; the session would have deleted them after the answer.
        for (const QPointer<AppServer::ProtocolEvent>& event : qAsConst(m_unanswered))
            delete event.data();
    }

    static QString staticSignature() { return QStringLiteral("Slow"); }
    QString signature() const override { return staticSignature(); }

    void onDoStuff(AppServer::ProtocolEvent* event) override
    {
        auto* request = qobject_cast<AppServer::RequestEvent*>(event);
        const int delay = request ? request->param(QStringLiteral("delay")).value.toInt() : 0;
        const QVariant text = request ? request->param(QStringLiteral("text")).value : QVariant();
        QPointer<AppServer::ProtocolEvent> guard(event);
        m_unanswered.append(guard);
        QTimer::singleShot(delay, this, [this, guard, text] {
            m_unanswered.removeAll(guard);
            if (!guard)
                return;
            auto* result = new AppServer::DispatchResult(guard.data(), AppServer::DispatchResult::OK);
            result->createData(QStringLiteral("echo")).setValue(text);
            Q_EMIT sigDone(guard.data(), result);
        });
    }

private:
    QList<QPointer<AppServer::ProtocolEvent>> m_unanswered;
};

// The module "TestEcho" with "Echo" and "Slow".
class TestEchoServer : public AppServer::ServerModule
{
public:
    static QString staticName() { return QStringLiteral("TestEcho"); }
    QString name() const override { return staticName(); }

    void createFunctions() override
    {
        registerFunction(new TestEchoFunction);
        registerFunction(new TestSlowFunction);
    }
};

class TestProtocolServer : public QObject
{
public:
    // The user guid a granted request is credited to.
    static QString userGuid() { return QStringLiteral("{7e570000-0000-0000-0000-000000000001}"); }

    explicit TestProtocolServer(QObject* parent = nullptr)
        : QObject(parent)
        , m_tcpServer(this)
        , m_webServer(QStringLiteral("TestProtocolServer"), QWebSocketServer::SecureMode, this)
    {
        m_tcpServer.onDescriptor = [this](qintptr descriptor) { acceptTls(descriptor); };
        QObject::connect(&m_webServer, &QWebSocketServer::newConnection, this, [this] { acceptWeb(); });
    }

    ~TestProtocolServer() override { stop(); }

    // Requests with other credentials are denied and never answered. Default: "user", "pass".
    void setCredentials(const QString& user, const QString& pass)
    {
        m_user = user;
        m_pass = pass;
    }

    // TLS with the certificate and key of SslConfiguration::instance(). port 0 picks a free
    // port at the first start; a later start(port()) listens on the same port again.
    bool start(quint16 port = 0)
    {
        if (!m_tcpServer.listen(QHostAddress::LocalHost, port))
            return false;
        m_port = m_tcpServer.serverPort();
        return true;
    }
    quint16 port() const { return m_port; }

    // Secure WebSocket ("wss") with the same certificate and key; answers requests as binary
    // messages.
    bool startWeb(quint16 port = 0)
    {
        m_webServer.setSslConfiguration(SslConfiguration::instance()->sslConfiguration());
        if (!m_webServer.listen(QHostAddress::LocalHost, port))
            return false;
        m_webPort = m_webServer.serverPort();
        return true;
    }
    quint16 webPort() const { return m_webPort; }

    // Closes both listeners and every connection; the peers see their sockets go.
    void stop()
    {
        m_tcpServer.close();
        m_webServer.close();
        const QList<Connection*> connections = m_connections;
        m_connections.clear();
        for (Connection* connection : connections)
            delete connection;
    }

    // Connections whose transport is ready (TLS handshake or WebSocket upgrade done).
    int connectionCount() const
    {
        int count = 0;
        for (const Connection* connection : m_connections)
            count += connection->session->isReady() ? 1 : 0;
        return count;
    }

    // Sends the push to every connection that subscribed to its id and whose push check lets
    // it through; the number of connections it went to.
    int publish(const QString& eventName, const AppServer::EventTarget& target,
                const QList<AppServer::EventData>& data = {})
    {
        AppServer::PushProtocol* protocol = AppServer::PushFactory::build(eventName, target, data);
        // The event takes the protocol as its child.
        std::unique_ptr<AppServer::ProtocolEvent> push(protocol->createEvent(nullptr));
        auto* pushEvent = qobject_cast<AppServer::PushEvent*>(push.get());
        if (!pushEvent || !pushEvent->parse())
            return 0;
        int sent = 0;
        for (Connection* connection : qAsConst(m_connections)) {
            if (!connection->session->isReady()
                || !AppServer::PushEventsServer::isSubscribed(connection->pushModule, pushEvent,
                                                              connection->session))
                continue;
            if (connection->webSocket)
                connection->webSocket->sendBinaryMessage(frame(protocol->data(), AppServer::Protocol::Push));
            else
                connection->session->postPush(protocol);
            ++sent;
        }
        return sent;
    }

    // In order of handling: "<module>.<function>" for every request answered (or, for "Slow",
    // once it is answered), "denied <module>.<function>" for every refused one, and
    // "stream <requestId>" for every stream received completely.
    QStringList log() const { return m_log; }
    int count(const QString& entry) const { return m_log.count(entry); }
    void clearLog() { m_log.clear(); }

    // The data bytes of the stream of requestId received so far, and whether it ended.
    QByteArray stream(const QString& requestId) const { return m_streams.value(requestId); }
    bool streamDone(const QString& requestId) const { return m_finishedStreams.contains(requestId); }
    // Called with the request id when a stream's header has arrived, before its data.
    void setStreamStartedHandler(std::function<void(const QString&)> handler) { m_streamStarted = std::move(handler); }

private:
    // Hands each accepted descriptor on instead of wrapping it: the session adopts it.
    class DescriptorServer : public QTcpServer
    {
    public:
        using QTcpServer::QTcpServer;
        std::function<void(qintptr)> onDescriptor;

    protected:
        void incomingConnection(qintptr descriptor) override { onDescriptor(descriptor); }
    };

    // One connection's pipeline: what a session thread builds for it, without starting the
    // thread. The session goes first: it uses the hub and the thread's modules.
    struct Connection
    {
        ~Connection()
        {
            if (session) {
                session->disconnect();
                session->close();
            }
            delete session;
            if (webSocket)
                webSocket->disconnect();
            delete webSocket;
        }

        // Context of work scheduled for the connection: it goes with it.
        QObject guard;

        AppServer::SessionThread thread;
        AppServer::ProtocolHub hub;
        AppServer::Session* session = nullptr;
        AppServer::PushEventsServer* pushModule = nullptr;
        QWebSocket* webSocket = nullptr;
    };

    static QByteArray frame(const QByteArray& payload, int type)
    {
        AppServer::Client::Packet packet;
        packet.payload = payload;
        packet.type = type;
        return AppServer::Client::frameBytes(packet);
    }

    static QString streamId(AppServer::StreamProtocol* stream)
    {
        return stream && stream->header() ? stream->header()->xmlData().requestId : QString();
    }

    Connection* makeConnection()
    {
        auto* connection = new Connection;
        connection->thread.registerModule(new TestEchoServer);
        connection->pushModule = new AppServer::PushEventsServer;
        connection->thread.registerModule(connection->pushModule);
        m_connections.append(connection);
        return connection;
    }

    // The hub's partners: the authenticator, the dispatcher and the log; web connections also
    // get their answers here, since a reader session has no send channel of its own.
    void wire(Connection* connection)
    {
        AppServer::ProtocolHub* hub = &connection->hub;
        AppServer::Session* session = connection->session;
        hub->setSession(session);
        QObject::connect(hub, &AppServer::ProtocolHub::sigForwardAuth, hub, [this, hub](AppServer::AuthToken* token) {
            if (token->user() == m_user && token->pass() == m_pass) {
                token->setUserGuid(userGuid());
                token->setAccessGranted();
            } else {
                token->setAccessDenied();
                m_log << QStringLiteral("denied %1.%2").arg(token->moduleName(), token->functionName());
            }
            hub->onAuthDone(token);
        });
        AppServer::Dispatcher* dispatcher = connection->thread.dispatcher();
        QObject::connect(hub, &AppServer::ProtocolHub::sigForwardDispatch, dispatcher,
                         &AppServer::Dispatcher::onDispatch);
        QObject::connect(dispatcher, &AppServer::Dispatcher::sigDispatched, hub,
                         [this, connection](AppServer::ProtocolEvent* event, AppServer::DispatchResult* result) {
                             auto* request = qobject_cast<AppServer::RequestEvent*>(event);
                             if (!request)
                                 return;
                             m_log << QStringLiteral("%1.%2").arg(request->target().moduleName,
                                                                  request->target().functionName);
                             if (!connection->webSocket)
                                 return;
                             std::unique_ptr<AppServer::ResponseProtocol> response(
                                 AppServer::ResponseFactory::build(result));
                             if (response)
                                 connection->webSocket->sendBinaryMessage(
                                     frame(response->data(), AppServer::Protocol::Response));
                         });
        QObject::connect(dispatcher, &AppServer::Dispatcher::sigDispatched, hub,
                         &AppServer::ProtocolHub::onDispatchDone);

        QObject::connect(session, &AppServer::Session::sigStreamHdr, hub, [this](AppServer::StreamProtocol* stream) {
            const QString id = streamId(stream);
            m_streams.insert(id, QByteArray());
            m_finishedStreams.remove(id);
            if (m_streamStarted)
                m_streamStarted(id);
        });
        QObject::connect(session, &AppServer::Session::sigStreamData, hub,
                         [this](AppServer::StreamProtocol* stream, const QByteArray& data) {
                             m_streams[streamId(stream)] += data;
                         });
        QObject::connect(session, &AppServer::Session::sigStreamDone, hub, [this](AppServer::StreamProtocol* stream) {
            const QString id = streamId(stream);
            m_finishedStreams.insert(id);
            m_log << QStringLiteral("stream %1").arg(id);
        });
    }

    void acceptTls(qintptr descriptor)
    {
        Connection* connection = makeConnection();
        connection->session = new AppServer::Session(&connection->thread);
        connection->session->setProtocolHub(&connection->hub);
        wire(connection);
        auto drop = [this, connection] { dropLater(connection); };
        QObject::connect(connection->session, &AppServer::Session::sigClientDisconnected, this, drop);
        QObject::connect(connection->session, &AppServer::Session::sigClientConnectFailed, this, drop);
        if (!connection->session->init(descriptor))
            dropLater(connection);
    }

    void acceptWeb()
    {
        while (QWebSocket* socket = m_webServer.nextPendingConnection()) {
            Connection* connection = makeConnection();
            connection->webSocket = socket;
            connection->session = new AppServer::Session(socket, &connection->hub, nullptr);
            wire(connection);
            QObject::connect(socket, &QWebSocket::disconnected, this, [this, connection] { dropLater(connection); });
        }
    }

    // Never from inside the connection's own signal: the deletion waits for the event loop.
    void dropLater(Connection* connection)
    {
        QTimer::singleShot(0, &connection->guard, [this, connection] {
            if (m_connections.removeOne(connection))
                delete connection;
        });
    }

    DescriptorServer m_tcpServer;
    QWebSocketServer m_webServer;
    quint16 m_port = 0;
    quint16 m_webPort = 0;
    QString m_user = QStringLiteral("user");
    QString m_pass = QStringLiteral("pass");
    QList<Connection*> m_connections;
    QStringList m_log;
    QHash<QString, QByteArray> m_streams;
    QSet<QString> m_finishedStreams;
    std::function<void(const QString&)> m_streamStarted;
};
