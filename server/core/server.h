#pragma once

#include <QObject>
#include <QPointer>

class AsyncResult;
class WebRequestServer;
class WebSession;

namespace AppServer {

class Application;
class Database;
class ServerConfig;
class Session;
class SessionProxy;

// The embedded server's root object; one per process. Owns the configuration, the listener,
// the application definition once it is given one, its own database connection while it runs
// and the web-account session through which it reports to the account web service.
//
// setApplication fills the process-wide registries once, before the first start and before any
// session thread exists; afterwards they are read from all threads without locks. start opens
// the database and listens (TLS over TCP, or the two local sockets of an account); stop closes
// everything and reports completion when the last session is gone.
//
// Main thread only: the server, its configuration, listener, database and web-account session
// belong to the thread that creates it.
class Server : public QObject
{
    Q_OBJECT

public:
    explicit Server(QObject* parent = nullptr);
    // Deletes the listener first, then empties the registries (setApplication(nullptr)).
    ~Server() override;

    // Empties the registries filled from an earlier application (the status, priority, action
    // and class registries keep theirs until set again) and hands it to deferred deletion; then
    // becomes the parent of application (may be null) and fills the registries from it.
    void setApplication(Application* application);
    // Opens the database at the configuration's dbLocation and listens; does nothing while
    // running. Emits sigStarted or sigStartError. Refused (sigStartError) while sessions of
    // the previous run are still closing.
    void start();
    // The result (child of the server) finishes successfully once the listener is closed and
    // the last session has reported its disconnect; at once without success when not running.
    AsyncResult* stop();

    bool running() const;
    int clientCount() const { return m_clientCount; }
    SessionProxy* sessionProxy() const { return m_sessionProxy; }
    ServerConfig* config() const { return m_config; }
    // Null until setApplication.
    Application* application() const { return m_application; }
    // The server's own connection; null until start, and again after stop.
    Database* database() const { return m_database; }
    WebSession* webSession() const { return m_webSession; }

Q_SIGNALS:
    void sigStarted();
    void sigStartError();
    void sigClientConnected(AppServer::Session* session);
    void sigClientDisconnected(AppServer::Session* session);

public Q_SLOTS:
    void onClientConnected(AppServer::Session* session);
    void onClientDisconnected(AppServer::Session* session);
    // For a command connection's web-request server that has just started: the application's
    // account commands are registered on it.
    void registerWebRequestCommands(WebRequestServer* requestServer);

private:
    void clearRegistries();
    void fillRegistries();

    SessionProxy* m_sessionProxy = nullptr;
    ServerConfig* m_config = nullptr;
    Application* m_application = nullptr;
    Database* m_database = nullptr;
    WebSession* m_webSession = nullptr;
    qint32 m_clientCount = 0;
};

} // namespace AppServer
