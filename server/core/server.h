#pragma once

#include "session/servercontext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AsyncResult;
class HttpRequest;
class WebRequestServer;
class WebSession;

namespace AppServer {

class Application;
class Database;
class DbFilePool;
class ServerConfig;
class Session;
class SessionProxy;

// The embedded server's root object; the program makes one per process, tests may make more,
// each on its own database file. Owns the configuration, the listener, the application
// definition once it is given one, its own database connection while it runs, the pool of its
// stored files and the web-account session through which it reports to the account web service.
//
// setApplication makes the server a holder of the process-wide registries (SharedRegistries),
// filled from the first holder's application before the first start and before any session
// thread exists; afterwards they are read from all threads without locks. start opens
// the database and listens (TLS over TCP, or the two local sockets of an account); stop closes
// everything and reports completion when the last session is gone.
//
// One thread only: the server, its configuration, listener, database and web-account session
// belong to the thread that creates it - the main thread of the headless run, a thread of its
// own in the desktop run (EmbeddedServer), where the window reaches it by queued calls.
class Server : public QObject, public ServerContext
{
    Q_OBJECT

public:
    // The TLS material and the value types that cross threads in queued signals; once per
    // process, before the first server is made. Repeating it does no harm.
    static void libInit();

    explicit Server(QObject* parent = nullptr);
    // Deletes the listener first, then lets go of the registries (setApplication(nullptr)).
    ~Server() override;

    // Lets go of the registries held for an earlier application (the last holder of the
    // process empties them) and hands it to deferred deletion; then becomes the parent of
    // application (may be null) and holds the registries for it: filled from it when no other
    // server holds them, else shared as they are (SharedRegistries).
    void setApplication(Application* application);
    // Does nothing while running. Otherwise: installs the configuration's TLS material as the
    // server's own (tlsConfiguration(), which its sessions present; TCP mode needs it usable),
    // and also into SslConfiguration::instance() for the process's other TLS users; on a first start (no file at
    // dbLocation, or the barebones flag) sets up its own file pool (filePool()) and attaches it
    // for that file; prepares the file from the template with a fresh
    // administrator (guid, creation date, the "no password" value, implicit group) - all of it
    // or, on failure, nothing: the file is prepared beside the location and moved into place
    // only when complete; with the reset-passwords flag (not a first start) gives the
    // administrator the "no password" value; opens the database; unless barebones, brings its
    // schema up to date (DbUpdate; a failed step closes it again); listens. Emits sigStarted, or
    // sigStartError when any of that fails (then nothing listens). Refused (sigStartError)
    // while sessions of the previous run are still closing.
    void start();
    // The result (child of the server) finishes successfully once the listener is closed and
    // the last session has reported its disconnect; at once without success when not running.
    AsyncResult* stop();

    bool running() const;
    int clientCount() const { return m_clientCount; }
    SessionProxy* sessionProxy() const { return m_sessionProxy; }
    ServerConfig* config() const { return m_config; }
    // Null until setApplication.
    Application* application() const override { return m_application; }
    // The configuration's database location, account id, published links' host and demo flag.
    QString databasePath() const override;
    QString accountId() const override;
    QString publishHost() const override;
    bool isDemo() const override;

    // Desktop run: from now on the administrator without a password of its own logs in only
    // with the returned secret (sent where a client would send the empty password's pass
    // form), and only from a local peer; the empty password's pass form is refused from every
    // peer. Makes a new secret on every call (32 bytes of the system's secure random source,
    // as URL-safe Base64 text), which replaces the last one. Call it before the first start:
    // a grant cached by a running session is not taken back. The secret is kept in memory
    // only; never store, log or show it. A server that never calls it keeps the headless rule
    // (the empty password from local peers). Any thread.
    QString enableLocalLoginSecret();
    bool requiresLocalLoginSecret() const override;
    bool isLocalLoginSecret(const QString& presented) const override;
    QSslConfiguration tlsConfiguration() const override;
    // The server's own connection; null until start, and again after stop.
    Database* database() const { return m_database; }
    // The pool of the server's stored files, never shared with another server of the process:
    // each start points it at the configuration's files directory (ServerConfig::filesDirectory)
    // with its quota and upload limit, and attaches it for the database file, where every
    // DbFile, stream receiver and storage figure of the server's sessions finds it. It stays
    // attached after a stop (sessions still closing release their files to it) until the
    // server goes or starts on another file. Its limits may be changed while the server runs.
    DbFilePool* filePool() const { return m_filePool.get(); }
    // Does nothing while running. Otherwise points the file pool at the configuration's files
    // directory and limits and attaches it for the database file (and no longer for an earlier
    // one). start does it before anything can reach a stored file; whoever stores files on the
    // database before the first start (a test's seed data) calls it first.
    void setUpFilePool();
    WebSession* webSession() const { return m_webSession; }

Q_SIGNALS:
    void sigStarted();
    void sigStartError();
    void sigClientConnected(AppServer::Session* session);
    void sigClientDisconnected(AppServer::Session* session);
    // configureLocalLogin's outcome: exactly one of the two per call.
    void localConfigurationComplete(const QString& loginName);
    void localConfigurationFailed();

public Q_SLOTS:
    void onClientConnected(AppServer::Session* session);
    void onClientDisconnected(AppServer::Session* session);
    // For a command connection's web-request server that has just started: the application's
    // account commands are registered on it.
    void registerWebRequestCommands(WebRequestServer* requestServer);

    // For the desktop program's local user, while the administrator has no password of its own
    // (none stored, or the "no password" value): stores the names (blanks removed when both
    // are given) and a login name derived from them (the last name alone when the first is
    // empty, and the other way round; else the first letter of the first name and the last
    // name, lower case), made unique with a number when another user has it. Emits
    // localConfigurationComplete with the stored login name, or localConfigurationFailed when
    // the server has no database, the administrator is not set up or has a password, or a
    // write fails (then nothing is stored). Runs on the server's thread (calls from other
    // threads are handed over).
    void configureLocalLogin(const QString& firstName, const QString& lastName);
    // For an account hosted by the vendor: installs information["passHash"] (when not empty)
    // as the administrator's login token without expiry, then writes "firstname", "lastname"
    // and "email" when present, gives an administrator still named "admin" (or unnamed) a
    // name derived from the e-mail address or else the organisation (unique like above), and
    // notifies the sessions (credentials push to the administrator's, user push to the others)
    // and clears every session's authentication cache. Finishes result exactly once;
    // successful only when everything was written and sent. result may live in another thread;
    // the work runs on the server's thread.
    void configureAdminAccount(const QJsonObject& information, AsyncResult* result);

    // Retires the account's data: stops the server, then moves the account folder (the one
    // holding the database file) into the archive directory and, after closing the process
    // log, the log folder into the archived account's "logs" folder. A log folder that does not
    // exist (logging to standard output only) has nothing to move. Finishes result exactly
    // once, successful only when the stop and every move succeeded; a failed first move leaves
    // the log open and in place. Runs on the server's thread (calls from others are handed
    // over); result may belong to another thread.
    void archiveCurrentAccount(AsyncResult* result);

    // Reports to the account web service, for an account-bound server only (no account id: no
    // report). Any thread: the arguments are copied and the post is made from the server's
    // thread through the web-account session; the answers are handled there too. Every body
    // carries "account" and "passHash" (the pass form of the web-account password); nothing of
    // a body or an answer that is secret reaches the log.
    //
    // After users were changed (call it only once the change has succeeded): "users" is sent
    // without any "password" member. PIN hashes of the answer become login tokens, but only
    // for live users of this account.
    void orvoUserModified(const QString& senderGuid, const QJsonArray& users) override;
    void orvoUserActivity(const QString& activity, const QJsonObject& payload) override;
    // Asks for userGuid's e-mail address to become email. The answer goes to the sessions of
    // requesterGuid only, the user whose editor waits for it and checks the PIN itself:
    // "PinReceived" with the PIN hash when the answer names userGuid; otherwise, and on any
    // network failure, "WebError".
    void orvoUserMailchange(const QString& requesterGuid, const QString& userGuid, const QString& email) override;

private:
    // Hands the configuration's bounds on what peers may make the server spend to the
    // listener, the sessions and the frame parsers.
    void applyPeerLimits();
    bool installTlsMaterial();
    enum class FirstStart { No, Done, Failed };
    FirstStart prepareFirstStart();
    void resetAdministratorPassword();
    // The stored files private like the database, also those an earlier version left readable.
    void makeStoredFilesPrivate();
    bool applyAdminInformation(QJsonObject information);
    // Posts body (plus the common members) to path; connectAnswer, when set, connects the
    // request's answer signals before the post.
    void postReport(const QString& path, QJsonObject body,
                    const std::function<void(HttpRequest*)>& connectAnswer);
    void installPinTokens(const QByteArray& answer);
    void onMailchangeAnswer(const QString& requesterGuid, const QString& userGuid, const QByteArray& answer);
    void pushToUser(const QString& userGuid, const QString& eventName, const QString& guid,
                    const QString& pinHash);
    void finishArchive(AsyncResult* result);

    SessionProxy* m_sessionProxy = nullptr;
    ServerConfig* m_config = nullptr;
    Application* m_application = nullptr;
    Database* m_database = nullptr;
    WebSession* m_webSession = nullptr;
    qint32 m_clientCount = 0;
    // Read by session threads while they authenticate.
    mutable QMutex m_localLoginMutex;
    QString m_localLoginSecret;
    // Read by session threads while a start may install new material.
    mutable QMutex m_tlsMutex;
    QSslConfiguration m_tlsConfiguration;
    // Shared with the registry of attached pools and with the file references of sessions
    // still closing, which may outlive the server.
    std::shared_ptr<DbFilePool> m_filePool;
    // The database file the pool is attached for; empty before the first start.
    QString m_filePoolDatabase;
};

} // namespace AppServer
