#pragma once

#include "cloud/cloudinterface.h"
#include "connection/clientdispatchproxy.h"
#include "connection/clientmodule.h"
#include "foundation/busyobject.h"
#include "framework/accessrightssemantics.h"
#include "framework/responsetext.h"
#include "protocol/authdata.h"
#include "session/client.h"

#include <QDebug>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QSslCertificate>
#include <QThread>

#include <functional>

class AsyncResult;
class BoardCache;
class BusinessCache;
class CustomerCache;
class FileTransferManager;
class ImageCache;
class InvoiceCache;
class LocalFileStorage;
class ProjectCache;
class SettingsCache;
class OrvoSettings;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QWebChannel;
class TaskCache;
class UserCache;
class UserListDataItem;
class WebChannelHost;

namespace AppServer {
class FileClient;
class GroupClient;
class PushEventsClient;
class UserClient;
}

// The client's one session object: owner of the two protocol connections to the server, each in
// a thread of its own with its dispatch proxy, of the session's credentials and of the busy
// indicator that shows server traffic. Every client object reaches the server through a client
// module from createClient(). It also owns the session-wide caches of users, businesses,
// customers, tasks, projects, invoices and pictures and the queue of file transfers.
//
// A state machine connects (Local: only to the embedded server this program started; Network: a
// company's server by the account's "url"), logs in, waits and reconnects after a loss, and logs
// out. QML starts a login by writing Connecting from NotConnected and a logout by writing Logout
// from LoggedIn. Backends load on sigLoggedIn() (once per login, after the first rights answer)
// and clear on sigLoggedOut(); a reconnect of the same user is announced by sigReconnected()
// alone.
//
// Local mode: the session emits aboutToConnectLocal() and connects once the program entry
// reports the embedded server listening (localServerReady(true), at once when it already
// runs); it trusts only that server's certificate (setLocalServerCertificate). Network mode:
// a server certificate that does not verify is offered for trust by its SHA-256 fingerprint
// and then pinned with the account ("certificate", PEM); another one later fails. A refused
// login (not a reconnect) forgets the password hash known for the account, and the login page
// asks for it again. Cloud mode: the account's proxy (its stored "proxyUrl", else asked of the
// cloud account service and stored) is reached over wss by the main connection, then by the
// secondary one; the login starts with the cloud handshake on both (CloudInterface), whose
// answer names the account.
//
// Demo: a Cloud account with "demo": true runs on the embedded server with data downloaded from
// the vendor's web host (ServiceConfig's webHost) and unpacked into <application data>/demo.
// startDemo() tries it without touching the stored account: the demo becomes the current account
// only once its login succeeded.
// A new demo login asks the program entry to stop the embedded server (aboutToInstallDemo(),
// answered by localServerStopped()) before it unpacks, so data are never replaced under an open
// database; a reconnect reuses the data installed during this run.
//
// Lives on the GUI thread. The connections and every module made on them live in the
// connections' threads.
class OrvoSession : public QObject
{
    Q_OBJECT
    /// Guid of the logged-in user; kept after a failed reconnect until a logout completes.
    Q_PROPERTY(QString loggedInUserGuid READ loggedInUserGuid NOTIFY loggedInUserGuidChanged)
    /// The current account's "user".
    Q_PROPERTY(QString loggedInUserName READ loggedInUserName NOTIFY loggedInUserNameChanged)
    /// Empty unless logged in in Cloud mode.
    Q_PROPERTY(QString connectedCloudAccountName READ connectedCloudAccountName NOTIFY stateChanged)
    /// Where web views reach the WebChannel ("ws://127.0.0.1:<port>/<token>"); empty while none runs.
    Q_PROPERTY(QString webChannelServerUrl READ webChannelServerUrl NOTIFY webChannelServerUrlChanged)
    /// The logged-in user is an administrator.
    Q_PROPERTY(bool loggedInAdmin READ loggedInAdmin NOTIFY loggedInAdminChanged)
    /// sigLoggedIn() was emitted during the current login: the backends have loaded or are loading
    /// the user's data, so the window may show its pages (until the logout completes).
    Q_PROPERTY(bool loginAnnounced READ loginAnnounced NOTIFY loginAnnouncedChanged)
    /// A lost connection is being made again.
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY reconnectingChanged)
    /// Busy while any module made by createClient waits for the server.
    Q_PROPERTY(BusyObject* busyObject READ busyObject CONSTANT)
    /// The state machine; QML writes Connecting and Logout.
    Q_PROPERTY(State state READ state WRITE setState NOTIFY stateChanged)
    /// The logged-in user's working copies of stored files.
    Q_PROPERTY(LocalFileStorage* localFileStorage READ localFileStorage CONSTANT)
    /// The one queue of file transfers, whose jobs the views list.
    Q_PROPERTY(FileTransferManager* fileTransferManager READ fileTransferManager CONSTANT)
    /// The cloud account client; made on first read, and anew after a connection ended.
    Q_PROPERTY(CloudInterface* cloudInterface READ cloudInterface CONSTANT)
    /// The user's global rights.
    Q_PROPERTY(bool accessWriteProject READ accessWriteProject NOTIFY accessRightsChanged)
    Q_PROPERTY(bool accessWriteTask READ accessWriteTask NOTIFY accessRightsChanged)
    Q_PROPERTY(bool accessWriteUser READ accessWriteUser NOTIFY accessRightsChanged)
    Q_PROPERTY(bool accessWriteTags READ accessWriteTags NOTIFY accessRightsChanged)
    Q_PROPERTY(bool accessWriteGroups READ accessWriteGroups NOTIFY accessRightsChanged)
    Q_PROPERTY(bool accessWriteInvoice READ accessWriteInvoice NOTIFY accessRightsChanged)
    /// The user holds rights on particular objects only.
    Q_PROPERTY(bool restrictedUser READ restrictedUser NOTIFY restrictedUserChanged)
    /// {"totalBytes", "usedBytes", "maxFileSize"} of the server's file storage.
    Q_PROPERTY(QJsonObject serverStorageInfo READ jsonServerStorageInfo NOTIFY serverStorageInfoChanged)
    /// SHA-256 fingerprint ("AB:CD:...") of a server certificate that did not verify and may be
    /// trusted with trustCertificate(); empty when none waits.
    Q_PROPERTY(QString untrustedCertificateFingerprint READ untrustedCertificateFingerprint NOTIFY
                   untrustedCertificateChanged)

public:
    enum State
    {
        NotConnected = 0,
        Connecting = 1,
        GetProxyAddress = 2,
        Login = 3,
        ReconnectWait = 4,
        Reconnecting = 5,
        LoggedIn = 6,
        Logout = 7
    };
    Q_ENUM(State)

    enum ClientType
    {
        Main = 0,     // requests, responses and pushes
        Secondary = 1 // file streams
    };

    // How long the demo download may go without receiving a byte.
    static constexpr int DemoTransferTimeoutMs = 30000;
    // Delay between a loss and the next attempt.
    static constexpr int ReconnectDelayMs = 1000;
    // How long the login's user check and a credentials test wait for the server.
    static constexpr int LoginTimeoutMs = 3000;

    explicit OrvoSession(QObject* parent = nullptr);
    ~OrvoSession() override;

    // A new client module of class T on the chosen connection, or null (after a debug line) when
    // the main connection is gone or the chosen one is not connected. The caller connects its
    // signals, sends its requests and releases it with setDone(); the module is busy on the
    // session's busy object while it has requests pending.
    template<class T>
    T* createClient(ClientType type);

    AppServer::AuthData* authData() { return m_authData; }
    const AppServer::AuthData* authData() const { return m_authData; }
    BusyObject* busyObject() const { return m_busyObject; }
    LocalFileStorage* localFileStorage() const { return m_localFileStorage; }
    // The session-wide caches (see EntityCacheTable) and the transfer queue; they live as long
    // as the session.
    ImageCache* imageCache() const { return m_imageCache; }
    UserCache* userCache() const { return m_userCache; }
    BusinessCache* businessCache() const { return m_businessCache; }
    CustomerCache* customerCache() const { return m_customerCache; }
    FileTransferManager* fileTransferManager() const { return m_fileTransferManager; }
    // The server's storage figures in bytes; 0 (no limit) until read.
    qint64 totalBytes() const { return m_totalBytes; }
    qint64 usedBytes() const { return m_usedBytes; }
    qint64 maxFileSize() const { return m_maxFileSize; }
    // Records of the server-stored settings documents of this session.
    SettingsCache* settingsCache() const { return m_settingsCache; }
    // The session-wide shared records of tasks, projects, and invoices and offers.
    TaskCache* taskCache() const { return m_taskCache; }
    ProjectCache* projectCache() const { return m_projectCache; }
    InvoiceCache* invoiceCache() const { return m_invoiceCache; }
    // The shared records of kanban boards.
    BoardCache* boardCache() const { return m_boardCache; }
    OrvoSettings* settings() const { return m_settings; }
    // The session's cloud account client, made on first use with the session's connections and
    // network access manager; discarded (deleted later) when a connection ends.
    CloudInterface* cloudInterface();
    // Null while no WebChannel server runs.
    QWebChannel* webChannel() const;

    // The connection of that type while it exists.
    AppServer::Client* connection(ClientType type) const;
    AppServer::ClientDispatchProxy* dispatchProxy(ClientType type) const;

    // Server certificates both connections accept besides those that verify against the system's
    // CAs. The state machine sets them on each connect (the embedded server's in Local mode, the
    // account's pinned one in Network mode); tests that drive the connections themselves set them.
    void setTrustedCertificates(const QList<QSslCertificate>& certificates);

    // Program entry, right after construction and before the first state change; not owned.
    void setSettings(OrvoSettings* settings);
    // Program entry: what a local login sends as the password in place of the empty password's
    // hash (the embedded server's per-run secret). Never logged.
    void setLocalLoginSecret(const QString& secret) { m_localLoginSecret = secret; }
    // The embedded server's certificate, the only one trusted in Local mode.
    void setLocalServerCertificate(const QSslCertificate& certificate) { m_localServerCertificate = certificate; }
    // TCP port of the embedded server, which the system chooses as it starts listening: set
    // before localServerReady(true).
    void setLocalPort(quint16 port) { m_localPort = port; }
    // First and last port (inclusive) tried for the WebChannel server; 5000 to 5999 unless set.
    void setWebChannelPorts(quint16 first, quint16 last);

    State state() const { return m_state; }
    void setState(State state);
    bool isLoggedIn() const { return m_state == LoggedIn; }
    bool loginAnnounced() const { return m_loggedInAnnounced; }
    bool reconnecting() const { return m_reconnecting; }
    void setReconnecting(bool reconnecting);

    QString loggedInUserGuid() const;
    void setLoggedInUserGuid(const QString& guid);
    QString loggedInUserName() const;
    bool loggedInAdmin() const { return m_loggedInAdmin; }
    void setLoggedInAdmin(bool admin);
    QString connectedCloudAccountName() const;
    QString webChannelServerUrl() const;

    Q_INVOKABLE bool hasAccess(AccessRightsSemantics::Access access) const { return m_accessRights.contains(access); }
    bool accessWriteProject() const { return hasAccess(AccessRightsSemantics::WriteProject); }
    bool accessWriteTask() const { return hasAccess(AccessRightsSemantics::WriteTask); }
    bool accessWriteUser() const { return hasAccess(AccessRightsSemantics::WriteUser); }
    bool accessWriteTags() const { return hasAccess(AccessRightsSemantics::WriteTags); }
    bool accessWriteGroups() const { return hasAccess(AccessRightsSemantics::WriteGroups); }
    bool accessWriteInvoice() const { return hasAccess(AccessRightsSemantics::WriteInvoice); }
    bool restrictedUser() const { return m_restrictedUser; }
    QJsonObject jsonServerStorageInfo() const;

    // Tests the password hash pass for username on the server; the result (child of the
    // session) is successful exactly when the server accepted it, and then the session and the
    // account use the new credentials (credentialsChanged()). Finishes unsuccessfully after
    // LoginTimeoutMs when the server does not answer (it ignores rejected credentials).
    Q_INVOKABLE AsyncResult* updateCredentials(const QString& username, const QString& pass);

    QString untrustedCertificateFingerprint() const;
    // Pins the certificate that untrustedCertificateFingerprint names to the current account
    // ("certificate", PEM); the next login trusts it for that account. False when none waits.
    Q_INVOKABLE bool trustCertificate();
    // What the views say about a request's outcome: the response code of its answer, or
    // ResponseText::Timeout (-1) when none came in time.
    Q_INVOKABLE QString responseText(int code) const { return ResponseText::forCode(code); }
    // SHA-256 of the DER form as upper-case hex pairs joined by ':', as openssl prints it.
    static QString fingerprint(const QSslCertificate& certificate);

    // Logs in to the demo account (from NotConnected only). Until the login succeeds the demo is
    // this session's account alone: the settings' current account, account list and connection
    // mode stay as they were, so a failed demo leaves the login page and what is stored as before;
    // once logged in, the demo is the current account in Cloud mode, as a chosen account is.
    Q_INVOKABLE void startDemo();
    // The current connection attempt serves the demo account.
    Q_INVOKABLE bool isDemo() const { return m_demo; }
    // A local connection was started during this run.
    Q_INVOKABLE bool wasDemoStarted() const { return m_localServerStarted; }

Q_SIGNALS:
    void aboutToConnectLocal();
    void sigConnectionFailed();
    void sigLoggedIn();
    void sigLoggedOut();
    // After sigLoggedIn() and after sigLoggedOut(): what is made then sees the login as it stays.
    void loginAnnouncedChanged();
    // A reconnect of the logged-in user completed (no new sigLoggedIn): subscriptions are
    // renewed, and what was pushed while the connection was down is lost.
    void sigReconnected();
    void loggedInUserGuidChanged();
    void loggedInUserNameChanged();
    void loggedInAdminChanged();
    void requestLocalLoginConfiguration(QString firstname, QString lastname);
    void localConfigurationComplete(QString username);
    void localConfigurationFailed();
    void webChannelStarted();
    void webChannelServerUrlChanged();
    void getAccessRightsFailed();
    void accessRightsChanged();
    void stateChanged();
    void accessDenied();
    void loginDenied();
    void unknownCloudUser();
    void reconnectingChanged();
    void credentialsBecameInvalid(QString username);
    void credentialsChanged();
    void serverStorageInfoChanged();
    void restrictedUserChanged();
    // The embedded server could not be started; the login ends (before NotConnected).
    void localServerStartFailed();
    // A server certificate waits for the user's trust (before the login ends).
    void untrustedCertificateChanged();
    // The server showed another certificate than the one pinned to the account.
    void serverCertificateChanged();
    // The demo archive's download started, progressed, and the demo's preparation ended.
    void downloadingDemo();
    void demoDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void demoDownloadFinished(bool success);
    // The demo's web host was not reached (refused, not found, no network) or did not answer in
    // time; demoDownloadFinished(false) follows.
    void demoHostUnreachable();
    // Before the demo data are replaced: the program entry stops the embedded server and then
    // calls localServerStopped().
    void aboutToInstallDemo();
    // An upload was refused before it started: "totalSize" (the account's storage is full) or
    // "fileSize" (the file is larger than the server takes).
    void cannotUpload(QString reason);

public Q_SLOTS:
    // Asks both connections that still exist to disconnect.
    void shutdown();
    void refreshAccessRights();
    void refreshServerStorageInfo();
    // Program entry, after aboutToConnectLocal(): whether the embedded server listens.
    void localServerReady(bool listening);
    // Program entry, after aboutToInstallDemo(): the embedded server no longer holds the demo data.
    void localServerStopped();

public:
    // Unpacks archive into the demo folder on a pool thread. The result (child of the session)
    // finishes once, successful exactly when every entry was written. The caller makes sure no
    // server holds the demo data open (the demo login asks the program entry first).
    AsyncResult* installDemo(const QByteArray& archive);
    // The network access of the demo download; shared with whoever else talks to the vendor.
    QSharedPointer<QNetworkAccessManager> networkAccessManager() const { return m_networkAccessManager; }

protected Q_SLOTS:
    void onConnected();
    void onDisconnected();
    void onConnectionFailed();
    void startWebChannel();
    void stopWebChannel();
    void onReconnectTimer();
    void onStorageInfo(const QJsonObject& storageInfo);
    // The server's answer to the rights request: [{"accessRights": [ids], "contextAccess": {...}}].
    void onAccessRights(const QJsonArray& rights);

private:
    // How a connection's connect ended.
    enum class ConnectionEnd
    {
        Lost,    // it had stood
        Failed,  // it never stood
        Refused  // the peer answered and turned it away (a cloud proxy)
    };

    void startConnection(AppServer::Client* connection, QThread* thread, QPointer<AppServer::Client>* slot);
    void watchConnection(AppServer::Client* connection, ClientType type);
    void onConnectionEnded(ClientType type, ConnectionEnd end);
    // A failed attempt: ReconnectWait after a login, else NotConnected with sigConnectionFailed()
    // or, when refused, accessDenied().
    void failAttempt(bool refused);
    // Asks both connections to disconnect; the reports of their ends are not acted on.
    void endConnections();
    AppServer::PushEventsClient* createPushClient();
    static QString stateName(State state);

    void runStateAction(State previous);
    void connectByMode();
    void connectNetwork();
    void connectLocal();
    void connectBoth(const QString& host, int port);
    // Cloud mode: the proxy's address, from the account or from the cloud account service.
    void lookUpProxy();
    // The main connection to the proxy, then, once it stands, the secondary one.
    void connectToProxy(const QUrl& url);
    // Removes the account's "proxyUrl" after its proxy failed it.
    void forgetProxy();
    void discardCloudInterface();
    void onConnectionUp();
    void onConnectionDown();
    void onPeerCertificateRejected(const QSslCertificate& certificate);
    // The end of a logout: rights, guid and announcement cleared, sigLoggedOut().
    void completeLogout();

    // Invalidates what the last attempt's download and unpacking still report.
    void endDemoAttempt();
    void prepareDemo();
    // The demo logged in: it becomes the stored current account, in Cloud mode.
    void adoptDemoAccount();
    void onDemoReply(QNetworkReply* reply, int attempt);
    // Runs task (cache and unpacking) on a pool thread once the embedded server has stopped.
    void installDemoWhenStopped(const std::function<bool()>& task, int attempt);
    AsyncResult* runDemoTask(const std::function<bool()>& task);
    void finishDemoPreparation(bool success, int attempt);
    bool isCurrentAttempt(int attempt) const;

    void startLogin();
    void localLogin(AppServer::UserClient* module, const QString& username);
    // Cloud mode: the handshake on both connections, then the user check on module.
    void cloudLogin(AppServer::UserClient* module);
    void sendUserExists(AppServer::UserClient* module);
    void onLoginOutcome(const QString& guid, const QString& userName, bool canLogin, bool isAdmin);
    void failLogin(const char* logLine, bool denied);
    void setUpLoggedIn();
    void releaseKeptModules();
    void announceLogin();
    void onCredentialsAccepted(const QJsonArray& objects, const QString& username, const QString& pass,
                               AsyncResult* result);
    void onCredentialsChangedElsewhere(const QString& username);
    void onLoggedInUserGuidChanged();
    int connectionMode() const;
    QJsonObject currentAccount() const;
    void storeAccount(const QJsonObject& account);

    UserListDataItem* m_loggedInUser = nullptr;
    QString m_connectedCloudAccountName;
    bool m_loggedInAdmin = false;
    QPointer<AppServer::Client> m_client;
    QPointer<AppServer::Client> m_secondaryClient;
    QThread* m_secondaryThread = nullptr;
    QThread* m_mainThread = nullptr;
    AppServer::ClientDispatchProxy* m_dispatchProxy = nullptr;
    AppServer::ClientDispatchProxy* m_secondaryDispatchProxy = nullptr;
    AppServer::AuthData* m_authData = nullptr;
    State m_state = NotConnected;
    bool m_reconnecting = false;
    OrvoSettings* m_settings = nullptr;
    BusyObject* m_busyObject = nullptr;
    QTimer* m_reconnectTimer = nullptr;
    WebChannelHost* m_webChannel = nullptr;
    quint16 m_webChannelFirstPort;
    quint16 m_webChannelLastPort;
    QPointer<AppServer::GroupClient> m_groupClient;
    QPointer<AppServer::UserClient> m_userClient;
    QPointer<AppServer::FileClient> m_fileClient;
    QSet<AccessRightsSemantics::Access> m_accessRights;
    bool m_restrictedUser = false;
    LocalFileStorage* m_localFileStorage = nullptr;
    SettingsCache* m_settingsCache = nullptr;
    FileTransferManager* m_fileTransferManager = nullptr;
    ImageCache* m_imageCache = nullptr;
    UserCache* m_userCache = nullptr;
    BusinessCache* m_businessCache = nullptr;
    CustomerCache* m_customerCache = nullptr;
    TaskCache* m_taskCache = nullptr;
    ProjectCache* m_projectCache = nullptr;
    InvoiceCache* m_invoiceCache = nullptr;
    BoardCache* m_boardCache = nullptr;
    qint64 m_totalBytes = 0;
    qint64 m_usedBytes = 0;
    qint64 m_maxFileSize = 0;
    bool m_loggedInAnnounced = false;
    bool m_localServerStarted = false;
    // Waiting for localServerReady() after aboutToConnectLocal().
    bool m_awaitingLocalServer = false;
    QString m_localLoginSecret;
    QSslCertificate m_localServerCertificate;
    quint16 m_localPort = 0;
    QSslCertificate m_untrustedCertificate;
    QPointer<CloudInterface> m_cloudInterface;
    // Per connection: a connect was asked for and its end not reported yet; the next report of
    // its end is to be dropped (the session ended it itself).
    bool m_endDue[2] = { false, false };
    bool m_endIgnored[2] = { false, false };
    // A rejected certificate was reported during the current attempt.
    bool m_certificateReported = false;

    QSharedPointer<QNetworkAccessManager> m_networkAccessManager;
    bool m_demo = false;
    // The demo's account while startDemo()'s login runs; read and written in place of the
    // settings' current account (with Cloud as the mode) until adoptDemoAccount().
    QJsonObject m_demoTrial;
    // Demo data were installed during this run: a reconnect reuses them.
    bool m_demoInstalled = false;
    // Counts connection attempts, so that a download or unpacking that ends after its attempt
    // was given up changes nothing.
    int m_attempt = 0;
    // The demo's unpacking waits for localServerStopped().
    std::function<void()> m_afterServerStop;
    QPointer<QNetworkReply> m_demoReply;
    // The last unpacking: the next one waits for it on its pool thread.
    QFuture<bool> m_demoTask;
};

template<class T>
T* OrvoSession::createClient(ClientType type)
{
    if (!m_client) {
        qDebug().noquote() << Q_FUNC_INFO << "m_client == nullptr";
        return nullptr;
    }
    AppServer::Client* connection = type == Main ? m_client.data() : m_secondaryClient.data();
    QThread* thread = type == Main ? m_mainThread : m_secondaryThread;
    AppServer::ClientDispatchProxy* proxy = type == Main ? m_dispatchProxy : m_secondaryDispatchProxy;
    if (!connection || connection->connectionState() != AppServer::Client::ConnectionState::Connected) {
        qDebug().noquote() << Q_FUNC_INFO
                           << (connection ? connection->connectionState()
                                          : AppServer::Client::ConnectionState::NotConnected)
                           << m_state;
        return nullptr;
    }
    T* module = new T(*m_authData, connection);
    module->moveToThread(thread);
    module->init(proxy);
    connect(thread, &QThread::finished, module, &QObject::deleteLater);
    connect(module, &AppServer::ClientModule::sigQueueNotEmpty, m_busyObject, &BusyObject::busy);
    connect(module, &AppServer::ClientModule::sigQueueEmpty, m_busyObject, &BusyObject::idle);
    return module;
}
