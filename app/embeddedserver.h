#pragma once

#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;
class QTimer;
class SessionThreads;

namespace AppServer {
class Application;
class Server;
}

// The desktop run's embedded server on a thread of its own, so that its start (template copy,
// schema migrations), the local login's configuration and its waits for the process-wide
// database lock never hold up the window.
//
// The Server is made in that thread and belongs to it with everything it owns (configuration,
// listener, database, web-account session). The owner's thread reaches it only through this
// object: start(), stop() and configureLocalLogin() are posted to the server's thread and
// return at once; the server's reports come back as this object's signals, queued into the
// owner's thread. The headless run keeps its Server on the main thread and does not use this.
//
// Configuring: server() may be used from the owner's thread to fill the configuration and the
// web-account session before the first start() only, while nothing runs in the server's
// thread; afterwards only through the calls below.
//
// Threads: made, used and destroyed in one thread (the GUI thread), except where a member
// says otherwise.
class EmbeddedServer : public QObject
{
    Q_OBJECT

public:
    // Bound of each step of shutdown(): the stop, and the end of the session threads.
    static constexpr int StopTimeoutMs = 10000;
    // How long a start() keeps an idle server for the client that asked for it.
    static constexpr int ClientGraceMs = 10000;

    // Starts the server's thread and makes the Server there with application (may be null;
    // taken over and moved into that thread, so it must have no parent). Calls
    // Server::libInit() first, so the thread and every session thread started from the server
    // get the event dispatcher it chooses.
    explicit EmbeddedServer(AppServer::Application* application, QObject* parent = nullptr);
    // shutdown() without saving the configuration, unless it ran already.
    ~EmbeddedServer() override;

    // Lives in serverThread(); null after shutdown(). See "Configuring" above.
    AppServer::Server* server() const { return m_server; }
    QThread* serverThread() const { return m_thread; }

    // Server::enableLocalLoginSecret(): the secret for the session, made for this run. Call it
    // before the first start(). Any thread.
    QString enableLocalLoginSecret();

    // Configuration-file mode: once the last client has gone the server stops, and the next
    // start() starts it again. Decided in the server's thread, so a client that connects
    // meanwhile is counted; so is one that asked for start() and has not connected yet (for
    // up to ClientGraceMs). Off by default (an account's server keeps running).
    void setStopWhenIdle(bool stop);

    // Any thread. The connections the server serves, and whether it listens; updated in the
    // server's thread as it reports them.
    int clientCount() const { return m_clientCount.load(); }
    bool isRunning() const { return m_running.load(); }
    // Where the server listens; null and 0 while it does not. Any thread.
    QHostAddress serverAddress() const;
    quint16 serverPort() const;

    // The ordered end of a desktop run: a start not begun yet is dropped, the server stops,
    // its session threads end, the configuration is saved (saveConfiguration), the server is
    // deleted in its thread and the thread ends. Each wait is bounded by timeoutMs; the
    // owner's events are handled meanwhile. Whether every step finished in time. Once only;
    // later calls return true.
    bool shutdown(bool saveConfiguration, int timeoutMs = StopTimeoutMs);

public Q_SLOTS:
    // The local connection's start: the server listens on the loopback address only, on a port
    // of the system's choice (serverPort() once sigStarted), with the demo account's data when
    // demo is set, and reports sigStarted or sigStartError. A server that already listens on the same data reports
    // sigStarted at once; one serving the other data (demo or not) stops and starts anew; a start
    // while a stop is under way waits for its end.
    void start(bool demo = false);
    // Stops the server; sigStopped once its last session is gone (at once when it was not
    // running).
    void stop();
    // Server::configureLocalLogin in the server's thread: localConfigurationComplete or
    // localConfigurationFailed follows.
    void configureLocalLogin(const QString& firstName, const QString& lastName);

Q_SIGNALS:
    void sigStarted();
    void sigStartError();
    void sigStopped();
    void localConfigurationComplete(const QString& loginName);
    void localConfigurationFailed();
    // A connection came or went; clientCount() is already up to date.
    void sigClientConnected();
    void sigClientDisconnected();

private:
    // Server's thread only, all of them.
    void createServer(AppServer::Application* application);
    void startNow(bool demo);
    void stopNow();
    void onStopFinished(bool success);
    void onClientCountChanged();
    void stopIfIdle();
    void onStarted();
    // The server's part of shutdown(); whether the stop and the session threads ended in time.
    bool finishInThread(bool saveConfiguration, int timeoutMs);
    void recordListener(const QHostAddress& address, quint16 port);

    QThread* m_thread = nullptr;
    // Lives in m_thread; the context of every call posted there.
    QObject* m_context = nullptr;
    AppServer::Server* m_server = nullptr;
    bool m_shutDown = false;

    // Server's thread only.
    std::unique_ptr<SessionThreads> m_sessionThreads;
    // Runs from a start() until a client connects: the client told "started" is on its way.
    QTimer* m_clientGrace = nullptr;
    bool m_stopping = false;
    bool m_startPending = false;
    bool m_pendingDemo = false;
    bool m_finishing = false;
    // Where the account's own data are, from before a demo start pointed the configuration away.
    bool m_accountDataKept = false;
    QString m_accountDbLocation;
    QString m_accountFilesDirectory;

    std::atomic<bool> m_stopWhenIdle{false};
    std::atomic<int> m_clientCount{0};
    std::atomic<bool> m_running{false};
    mutable QMutex m_listenerMutex;
    QHostAddress m_address;
    quint16 m_port = 0;
};
