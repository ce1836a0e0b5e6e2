#pragma once

#include "session/session.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTimer;
class WebRequestServer;

namespace AppServer {

class LocalServer;
class PushEvent;
class PushProtocol;
class Server;
class SessionThread;

// The embedded server's listener and the hub of all its connections: TLS over TCP, or, for an
// account, two local sockets named after the account id (protocol sessions on the id, the
// account command channel on the id + "_cmd"). Every accepted protocol connection gets a
// SessionThread of its own, which reports its session here when it is connected and when it is
// gone. The listener keeps the list of live sessions, fans published pushes out to the
// sessions that subscribed to them, relays stream aborts and closes everything on shutdown.
//
// Threads: lives in the server's main thread, like its list of sessions, its local servers and
// the command channel. Session threads call the report slots through their
// SessionThreadProxy; those slots never take the database lock, so a blocked session never
// waits for another session's database work. The listener reaches a session only by posting
// events or by queued calls into the session's thread.
class SessionProxy : public QTcpServer
{
    Q_OBJECT

public:
    // server is the parent and must not be null.
    explicit SessionProxy(Server* server);
    // Removes the socket file of the local name, closes the sessions and tells their threads
    // to quit without waiting for them (stop the server first for an orderly end).
    ~SessionProxy() override;

    // TCP with TLS on port: on tcpAddress() when set, else 127.0.0.1 under the configuration's
    // local-only flag and every address otherwise. False when already running or the port
    // cannot be bound.
    bool onInit(int port);
    // Account mode on the local sockets id and id + "_cmd", both accessible to the user only.
    // Stale socket files of both names are removed first. False when already running, when id
    // is not a plain name (isValidAccountId) or when either socket cannot be listened on.
    bool onInitLocalSocket(const QString& id);
    bool isRunning() const { return m_running; }
    // Stops accepting and asks every listed session to close, in its own thread. Sessions
    // leave the list through their own disconnect reports.
    void onShutdown();

    // Connected sessions in the order they reported; main thread only.
    QList<Session*> sessions() const { return m_sessions; }
    Server* server() const { return m_server; }
    QString localName() const { return m_localName; }
    // Present in account mode only.
    LocalServer* sessionSocketServer() const { return m_sessionSocketServer; }
    LocalServer* commandSocketServer() const { return m_commandSocketServer; }

    // An explicit address for TCP mode, used instead of the local-only rule; null (default):
    // the rule applies. Takes effect at the next onInit.
    void setTcpAddress(const QHostAddress& address) { m_tcpAddress = address; }
    QHostAddress tcpAddress() const { return m_tcpAddress; }

    // Letters, digits, "_" and "-" only, at least one: an account id names files, so nothing
    // else may reach the socket path.
    static bool isValidAccountId(const QString& id);

    // Connections served at once, in all and from one peer address (local sockets count only
    // in all). A connection beyond either waits up to PlaceWaitInterval ms for a place (a
    // session that ends) and is closed when none comes; at most MaxWaitingConnections wait at
    // once. One beyond those, one for which the process has too few free descriptors left, or
    // one whose peer has closed it already, is closed as soon as it is accepted. Take effect
    // for the next connection.
    void setConnectionLimits(int maxConnections, int maxPerAddress);
    int maxConnections() const { return m_maxConnections; }
    int maxConnectionsPerAddress() const { return m_maxPerAddress; }
    // Defaults that keep descriptors in reserve: a connection costs about four (socket, its
    // thread's wake-up, the database file and one more while it works), and the process keeps
    // a margin for its own files. The cap per address is half of that.
    static int defaultMaxConnections();
    static int defaultMaxConnectionsPerAddress();
    // Live session threads (connections being served).
    int connectionCount() const { return m_connectionCount; }
    // The sessions of a burst that has ended still hold their places for a moment: a client
    // that comes just then gets one of them.
    static constexpr int PlaceWaitInterval = 1000;
    static constexpr int MaxWaitingConnections = 16;
    // After accepting fails for want of descriptors, the listener pauses this long.
    static constexpr int AcceptRetryInterval = 500;

    // Main thread. Delivers push to every listed session that filter accepts (an empty filter
    // accepts all) and that subscribed to it; takes push over.
    void broadcastPush(PushProtocol* push, const std::function<bool(Session*)>& filter);
    // Posts a copy of push to session when filter (if any) accepts it, the session's thread has
    // a push-events module and that module subscribed to event (the parsed push).
    void pushToSession(PushProtocol* push, PushEvent* event, Session* session,
                       const std::function<bool(Session*)>& filter);
    // Empties the authentication cache of every listed session, each in its own thread.
    void clearAuthCache();

public Q_SLOTS:
    void incomingLocalConnection(quintptr descriptor);
    void onConnected(AppServer::Session* session);
    void onDisconnected(AppServer::Session* session);
    // Fan-out of a push that sender published; takes push over (deferred deletion). Scope 1
    // reaches sender only, and only while it is listed; scope 0 every listed session; other
    // scopes nobody.
    void onReceivePushEvent(AppServer::Session* sender, AppServer::PushProtocol* push,
                            AppServer::Session::PushScope scope);
    // Hands the abort of requestId to the stream senders and receivers (sigAbortStream) of
    // sender and of every listed session of sender's user, never to another user's: request ids
    // are chosen by clients. With anyUser (the administrator's request) to every listed session.
    void onAbortStream(AppServer::Session* sender, const QString& requestId, bool anyUser);

Q_SIGNALS:
    void sigClientConnected(AppServer::Session* session);
    void sigClientDisconnected(AppServer::Session* session);
    // A command connection's web-request server, ready for its commands; it lives until its
    // connection closes.
    void webRequestServerStarted(WebRequestServer* server);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onCommandConnection(quintptr descriptor);
    // An accepted connection (from address; empty and local: a local socket) that waits for a
    // place under the caps until deadline.
    struct WaitingConnection
    {
        qintptr descriptor;
        QString address;
        bool local;
        QDeadlineTimer deadline;
    };
    enum class Admission { Serve, Wait, Refuse };

    // Serves an accepted connection, lets it wait for a place or closes it.
    void take(qintptr descriptor, const QString& address, bool local);
    // What becomes of a connection from address (empty: a local socket) on descriptor now.
    Admission admission(const QString& address, qintptr descriptor) const;
    void startSession(qintptr descriptor, const QString& address, bool local);
    // Starts the thread of an accepted connection from address; closes descriptor instead
    // when no thread can be started.
    void serve(SessionThread* thread, int descriptor, const QString& address);
    // Serves the waiting connections that have a place now, closes those that ran out of time
    // or whose peer went.
    void admitWaiting();
    // Closes the waiting connections whose peer has gone.
    void dropGoneWaiting();
    void watchWaiting();
    void closeWaiting();
    void onThreadGone(const QString& address);
    // Waits (bounded) until every session thread has ended; called at destruction.
    void waitForSessionThreads();
    void onAcceptError(QAbstractSocket::SocketError error);
    // Raises the TCP listen queue from QTcpServer's 50 to what the system allows.
    void widenListenQueue();
    // Listens again on the account's sessions socket when it stopped by itself (an accept
    // that failed for want of descriptors closes it).
    void checkLocalListener();
    // Hands push to deferred deletion and destroys event.
    static void release(PushProtocol* push, PushEvent* event);
    static PushEvent* parsedEvent(PushProtocol* push);

    QList<Session*> m_sessions;
    Server* m_server = nullptr;
    LocalServer* m_sessionSocketServer = nullptr;
    LocalServer* m_commandSocketServer = nullptr;
    QString m_localName;
    bool m_running = false;
    QHostAddress m_tcpAddress;
    QList<QPointer<SessionThread>> m_threads;
    int m_maxConnections = defaultMaxConnections();
    int m_maxPerAddress = defaultMaxConnectionsPerAddress();
    int m_connectionCount = 0;
    // The most live connections since memory was last handed back to the system.
    int m_connectionPeak = 0;
    QHash<QString, int> m_connectionsByAddress;
    QTimer* m_localListenerCheck = nullptr;
    // In the order they came.
    QList<WaitingConnection> m_waiting;
    QTimer* m_waitingExpiry = nullptr;
};

} // namespace AppServer
