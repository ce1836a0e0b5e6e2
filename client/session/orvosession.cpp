/*
 * Runs a user's session over two connections, main and secondary, each living on its own thread.
 * It is a state machine: setState records and announces a state, runStateAction starts that
 * state's work, and the work's later result calls setState again. A login passes Connecting, for
 * cloud accounts GetProxyAddress, then Login and LoggedIn; a loss after that goes through
 * ReconnectWait and Reconnecting. Results can arrive after the state has moved on, so handlers
 * check the state, the attempt number or the flags of expected connection ends. Account data pass
 * through currentAccount and storeAccount, which use the demo's trial account while there is one.
 */
#include "orvosession.h"

#include "app/applicationinfo.h"
#include "app/serviceconfig.h"
#include "app/devoptions.h"
#include "connection/pusheventsclient.h"
#include "files/fileclient.h"
#include "files/filereadstorageinfo.h"
#include "files/fileserver.h"
#include "session/transfers/filetransfermanager.h"
#include "session/transfers/localfilestorage.h"
#include "session/businesscache.h"
#include "session/customercache.h"
#include "session/imagecache.h"
#include "session/invoicecache.h"
#include "session/boardcache.h"
#include "session/projectcache.h"
#include "session/taskcache.h"
#include "session/usercache.h"
#include "session/settingscache.h"
#include "session/demoarchive.h"
#include "foundation/asyncresult.h"
#include "foundation/cryptoutil.h"
#include "protocol/pushevent.h"
#include "session/webchannelhost.h"
#include "settings/connectionmode.h"
#include "settings/orvosettings.h"
#include "users/accessrightsclient.h"
#include "users/groupclient.h"
#include "users/userclient.h"
#include "session/userlistdataitem.h"
#include "users/userserver.h"
#include "users/usersetproperties.h"
#include "web/tlsthreadstate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <utility>

namespace {

// The connection modes of the local settings, as ConnectionMode numbers them.
constexpr int CloudMode = 0;
constexpr int NetworkMode = 1;
constexpr int LocalMode = 2;

// The account field with the server certificate the user has trusted, as PEM text. Missing or
// empty means that none is pinned.
const QString CertificateKey = QStringLiteral("certificate");

} // namespace

OrvoSession::OrvoSession(QObject* parent)
    : QObject(parent)
    , m_webChannelFirstPort(WebChannelHost::FirstPort)
    , m_webChannelLastPort(WebChannelHost::LastPort)
{
    // The certificate travels in a signal from a connection's thread to this one; a queued signal
    // can only carry types registered with the meta-object system.
    qRegisterMetaType<QSslCertificate>();
    // The caches before the logged-in user's item, which takes its record from the user cache.
    m_fileTransferManager = new FileTransferManager(this);
    m_imageCache = new ImageCache(this);
    m_userCache = new UserCache(this);
    m_businessCache = new BusinessCache(this);
    m_customerCache = new CustomerCache(this);
    m_taskCache = new TaskCache(this);
    m_projectCache = new ProjectCache(this);
    m_invoiceCache = new InvoiceCache(this);
    m_boardCache = new BoardCache(this);
    m_loggedInUser = new UserListDataItem(this);
    // Made without a parent, because an object with a parent cannot be moved to another thread.
    // The end of its thread deletes it.
    auto* client = new AppServer::Client;
    auto* secondaryClient = new AppServer::Client;
    // The threads have no parent either: the destructor must stop each of them before deleting it.
    m_secondaryThread = new QThread;
    m_mainThread = new QThread;
    m_authData = new AppServer::AuthData;
    m_busyObject = new BusyObject(this);
    m_reconnectTimer = new QTimer(this);
    // Single shot: every entry into ReconnectWait starts it anew, and any other change of state
    // stops it.
    m_reconnectTimer->setSingleShot(true);
    m_localFileStorage = new LocalFileStorage(this);
    m_settingsCache = new SettingsCache(this);
    m_webChannel = new WebChannelHost(this);
    m_networkAccessManager.reset(new QNetworkAccessManager);

    // The settings cache first: its records clear before any other object reacts to a logout.
    m_settingsCache->setSession(this);
    for (SessionObject* object : std::initializer_list<SessionObject*>{ m_fileTransferManager, m_imageCache, m_userCache,
                                                                        m_businessCache, m_customerCache, m_taskCache,
                                                                        m_projectCache, m_invoiceCache })
        object->setSession(this);
    m_loggedInUser->setSession(this);
    connect(m_fileTransferManager, &FileTransferManager::cannotUpload, this, [this](FileTransferManager::Reason reason) {
        Q_EMIT cannotUpload(reason == FileTransferManager::TotalSize ? QStringLiteral("totalSize")
                                                                     : QStringLiteral("fileSize"));
    });
    m_localFileStorage->setSession(this);
    m_boardCache->setSession(this);
    connect(m_reconnectTimer, &QTimer::timeout, this, &OrvoSession::onReconnectTimer);

    startConnection(client, m_mainThread, &m_client);
    startConnection(secondaryClient, m_secondaryThread, &m_secondaryClient);
    watchConnection(client, Main);
    watchConnection(secondaryClient, Secondary);
    for (AppServer::Client* connection : { client, secondaryClient })
        connect(connection, &AppServer::Client::sigPeerCertificateRejected, this, &OrvoSession::onPeerCertificateRejected);

    // Resubscriptions always travel on the main connection, whichever proxy asks.
    const auto factory = [this] { return createPushClient(); };
    m_dispatchProxy = new AppServer::ClientDispatchProxy(factory, client);
    m_secondaryDispatchProxy = new AppServer::ClientDispatchProxy(factory, secondaryClient);

    // completeLogout alone emits sigLoggedOut, so the web channel's server keeps running through a
    // lost connection and the reconnect that follows.
    connect(this, &OrvoSession::sigLoggedIn, this, &OrvoSession::startWebChannel);
    connect(this, &OrvoSession::sigLoggedOut, this, &OrvoSession::stopWebChannel);
    connect(m_loggedInUser, &UserListDataItem::userGuidChanged, this, &OrvoSession::onLoggedInUserGuidChanged);
    connect(m_loggedInUser, &UserListDataItem::changed, this, &OrvoSession::loggedInUserNameChanged);
}

OrvoSession::~OrvoSession()
{
    // Released while the connection threads still run their event loops, which the loop below
    // ends.
    releaseKeptModules();
    // The threads' finished() deletes the connections and the modules made on them there.
    for (QThread* thread : { m_mainThread, m_secondaryThread }) {
        // quit only asks the event loop to end; wait blocks until the thread is really over, and a
        // QThread must not be deleted before that.
        thread->quit();
        thread->wait();
        delete thread;
    }
    // The proxies and the login data go last, when no connection thread is left that could use
    // them.
    delete m_dispatchProxy;
    delete m_secondaryDispatchProxy;
    delete m_authData;
}

void OrvoSession::startConnection(AppServer::Client* connection, QThread* thread, QPointer<AppServer::Client>* slot)
{
    *slot = connection;
    // From here on the connection's slots run on its own thread. Calls made through invokeMethod
    // are queued there and run in the order given, so the TLS release is registered before
    // initClient runs.
    connection->moveToThread(thread);
    connect(thread, &QThread::finished, connection, &QObject::deleteLater);
    thread->start();
    // The destructor's wait() must find the thread's TLS state released already.
    QMetaObject::invokeMethod(connection, [] { TlsThreadState::releaseAtThreadEnd(); });
    QMetaObject::invokeMethod(connection, "initClient");
}

// A failed secondary connection counts like the main one's: otherwise the session would wait in
// Connecting for a connection that never comes.
void OrvoSession::watchConnection(AppServer::Client* connection, ClientType type)
{
    // The sender lives on another thread, so these reports reach the session through its event
    // loop, some time after the event; the handlers cannot assume that the state is still the one
    // in which it happened.
    connect(connection, &AppServer::Client::sigConnected, this, &OrvoSession::onConnectionUp);
    connect(connection, &AppServer::Client::sigDisconnected, this,
            [this, type] { onConnectionEnded(type, ConnectionEnd::Lost); });
    connect(connection, &AppServer::Client::sigConnectionFailed, this,
            [this, type](AppServer::Client::ConnectionFailure failure) {
                // Refused means that the other side was reached and turned the session away;
                // failAttempt reports that differently from a host that cannot be reached.
                const bool refused = failure == AppServer::Client::ConnectionFailure::Refused;
                onConnectionEnded(type, refused ? ConnectionEnd::Refused : ConnectionEnd::Failed);
            });
}

// Every connect ends in exactly one report. The reports of connections the session ended itself
// arrive late, possibly after the next attempt has begun: they are dropped here, or they would
// end that attempt.
void OrvoSession::onConnectionEnded(ClientType type, ConnectionEnd end)
{
    // Reading and clearing in one step drops exactly one report per ended connection. Example:
    // connectBoth sets the due flag, endConnections turns it into the ignore flag, and a new
    // connect sets due again; the old report then clears only the ignore flag and leaves the new
    // attempt's due flag alone.
    if (std::exchange(m_endIgnored[type], false))
        return;
    m_endDue[type] = false;
    // The cloud interface does not outlive the connections it was made for; cloudInterface builds
    // another one for the next attempt.
    discardCloudInterface();
    switch (end) {
    case ConnectionEnd::Lost:
        onConnectionDown();
        break;
    case ConnectionEnd::Failed:
        onConnectionFailed();
        break;
    case ConnectionEnd::Refused:
        failAttempt(true);
        break;
    }
}

void OrvoSession::endConnections()
{
    // Only a connection that was told to connect and has not reported its end still owes a report.
    // Marking an idle one would swallow the first real report of its next attempt. For the same
    // reason a second call in a row marks nothing more.
    for (ClientType type : { Main, Secondary }) {
        if (std::exchange(m_endDue[type], false))
            m_endIgnored[type] = true;
    }
    shutdown();
}

AppServer::PushEventsClient* OrvoSession::createPushClient()
{
    return createClient<AppServer::PushEventsClient>(Main);
}

AppServer::Client* OrvoSession::connection(ClientType type) const
{
    return type == Main ? m_client.data() : m_secondaryClient.data();
}

AppServer::ClientDispatchProxy* OrvoSession::dispatchProxy(ClientType type) const
{
    return type == Main ? m_dispatchProxy : m_secondaryDispatchProxy;
}

void OrvoSession::setTrustedCertificates(const QList<QSslCertificate>& certificates)
{
    if (m_client)
        m_client->setTrustedCertificates(certificates);
    if (m_secondaryClient)
        m_secondaryClient->setTrustedCertificates(certificates);
}

void OrvoSession::setSettings(OrvoSettings* settings)
{
    // The settings may come before or after the cloud interface is made: cloudInterface hands over
    // the ones known then, and a later change is passed on here.
    m_settings = settings;
    if (m_cloudInterface)
        m_cloudInterface->setSettings(settings);
}

// Read at the next start of the web channel; a server that already runs keeps its port.
void OrvoSession::setWebChannelPorts(quint16 first, quint16 last)
{
    m_webChannelFirstPort = first;
    m_webChannelLastPort = last;
}

QWebChannel* OrvoSession::webChannel() const
{
    return m_webChannel->channel();
}

// Leaves the due flags as they are, so the ends reported afterwards still count and move the
// state. endConnections is the variant for ends that nobody should react to.
void OrvoSession::shutdown()
{
    if (m_client)
        m_client->disconnectFromHost();
    if (m_secondaryClient)
        m_secondaryClient->disconnectFromHost();
}

// --- the state machine ---------------------------------------------------------------------

QString OrvoSession::stateName(State state)
{
    return QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(state));
}

void OrvoSession::setState(State state)
{
    // Entering the current state again does nothing: its action does not run twice and a running
    // reconnect timer goes on.
    if (state == m_state)
        return;
    const State previous = m_state;
    qDebug().noquote() << "Session state from" << '"' + stateName(previous) + '"' << "to"
                       << '"' + stateName(state) + '"' << "(client:"
                       << (m_client ? m_client->connectionState() : AppServer::Client::ConnectionState::NotConnected)
                       << ")";
    m_state = state;
    Q_EMIT stateChanged();
    // Stopped before the action runs, since ReconnectWait's action starts it. Leaving that state
    // by another way, such as a logout, thereby cancels the pending reconnect.
    m_reconnectTimer->stop();
    runStateAction(previous);
}

void OrvoSession::runStateAction(State previous)
{
    switch (m_state) {
    case NotConnected:
        endDemoAttempt();
        // A demo that did not log in leaves the stored account as it was.
        m_demoTrial = QJsonObject();
        m_connectedCloudAccountName.clear();
        m_awaitingLocalServer = false;
        // A refused reconnect ends the attempts: the login page shows, not the loss overlay.
        setReconnecting(false);
        if (previous == Logout)
            completeLogout();
        // Takes down whatever still stands, for example both connections after a denied login.
        // Their reports are ignored, so they cannot disturb an attempt started right after.
        endConnections();
        break;
    case Connecting:
    case Reconnecting:
        // A refused reconnect leaves the last user announced: a new login must not inherit them.
        if (m_state == Connecting && (m_loggedInAnnounced || !loggedInUserGuid().isEmpty()))
            completeLogout();
        if (m_settings)
            m_settings->save();
        // Raises the attempt number before connectByMode captures it; results of the attempt
        // before no longer match.
        endDemoAttempt();
        m_demo = false;
        connectByMode();
        break;
    case GetProxyAddress:
        // After the state change has been announced, from the event loop.
        QMetaObject::invokeMethod(this, &OrvoSession::lookUpProxy, Qt::QueuedConnection);
        break;
    case LoggedIn:
        setUpLoggedIn();
        break;
    case Login:
        startLogin();
        break;
    case ReconnectWait:
        // Stays set through the following Reconnecting, GetProxyAddress and Login. It ends with
        // the announced login, with NotConnected or with Logout.
        setReconnecting(true);
        m_reconnectTimer->start(ReconnectDelayMs);
        break;
    case Logout:
        // Resubscriptions still waiting belong to the user who is leaving and must not be sent for
        // the next one.
        m_dispatchProxy->clearPendingResubscriptions();
        setReconnecting(false);
        // Not endConnections: the report of the first connection to end is what carries Logout on
        // to NotConnected, where the logout is completed. Ending the session there makes the other
        // connection's report an ignored one.
        shutdown();
        break;
    }
}

void OrvoSession::completeLogout()
{
    m_accessRights.clear();
    // The guid is emptied before sigLoggedOut, so its listeners already see a session without a
    // user.
    setLoggedInUserGuid(QString());
    m_loggedInAnnounced = false;
    Q_EMIT sigLoggedOut();
    Q_EMIT loginAnnouncedChanged();
}

void OrvoSession::connectByMode()
{
    // A certificate offered by the attempt before is withdrawn: the user can only trust what the
    // latest attempt has met.
    if (!m_untrustedCertificate.isNull()) {
        m_untrustedCertificate = QSslCertificate();
        Q_EMIT untrustedCertificateChanged();
    }
    m_certificateReported = false;
    switch (connectionMode()) {
    case NetworkMode:
        connectNetwork();
        break;
    case LocalMode:
        // Queued, as a preparation's result would report: the state change completes first.
        QMetaObject::invokeMethod(this, &OrvoSession::connectLocal, Qt::QueuedConnection);
        break;
    case CloudMode:
        // The demo is stored as a cloud account but served by the embedded server, so it needs no
        // proxy and goes on through connectLocal.
        if (currentAccount().value(QStringLiteral("demo")).toBool()) {
            m_connectedCloudAccountName = QStringLiteral("demo");
            m_demo = true;
            // A reconnect finds the embedded server on the data it installed: replacing them
            // would pull them away under its open database.
            if (m_state == Reconnecting && m_demoInstalled) {
                const int attempt = m_attempt;
                QMetaObject::invokeMethod(this, [this, attempt] { finishDemoPreparation(true, attempt); },
                                          Qt::QueuedConnection);
            } else {
                prepareDemo();
            }
            break;
        }
        // The rest of the cloud path, from the cached or requested proxy address to the two
        // connections, belongs to GetProxyAddress.
        setState(GetProxyAddress);
        break;
    // connectionMode gives -1 without settings; the attempt then fails like one whose server was
    // not reached.
    default:
        onConnectionFailed();
        break;
    }
}

void OrvoSession::connectNetwork()
{
    const QJsonObject account = currentAccount();
    // fromUserInput accepts what a user types without a scheme. A host typed with port 8443 gives
    // that port, one without a port gives 443.
    const QUrl url = QUrl::fromUserInput(account.value(QStringLiteral("url")).toString());
    const QString host = url.host(QUrl::FullyDecoded);
    const int port = url.port(443);
    // Without a pinned certificate the list stays empty. A certificate the connection then rejects
    // is handed to onPeerCertificateRejected, where it can be offered to the user.
    QList<QSslCertificate> pinned;
    const QByteArray pem = account.value(CertificateKey).toString().toLatin1();
    if (!pem.isEmpty())
        pinned = QSslCertificate::fromData(pem, QSsl::Pem);
    setTrustedCertificates(pinned);
    connectBoth(host, port);
}

void OrvoSession::connectLocal()
{
    // Reached through the event loop as well, when the attempt may have been given up in the
    // meantime.
    if (m_state != Connecting && m_state != Reconnecting)
        return;
    m_localServerStarted = true;
    // Set before the signal, because whoever handles it may call localServerReady before the emit
    // returns.
    m_awaitingLocalServer = true;
    Q_EMIT aboutToConnectLocal();
}

void OrvoSession::localServerReady(bool listening)
{
    // The flag lets one answer count per request; a second answer, or one that comes after the
    // attempt ended, connects nothing.
    if (!m_awaitingLocalServer || (m_state != Connecting && m_state != Reconnecting))
        return;
    m_awaitingLocalServer = false;
    if (!listening) {
        // Whatever holds the port is not ours: never connect to it.
        qDebug().noquote() << Q_FUNC_INFO << "FAIL the embedded server does not listen";
        Q_EMIT localServerStartFailed();
        onConnectionFailed();
        return;
    }
    // Replaces any list left from another mode: the embedded server is known by its own
    // certificate, not by a pinned one or a system CA.
    setTrustedCertificates({ m_localServerCertificate });
    connectBoth(QStringLiteral("127.0.0.1"), m_localPort);
}

void OrvoSession::connectBoth(const QString& host, int port)
{
    if (m_client) {
        // Marked before the connect is issued, so that an endConnections right after it knows that
        // a report is still to come.
        m_endDue[Main] = true;
        m_client->connectToHostSsl(host, port);
    }
    if (m_secondaryClient) {
        m_endDue[Secondary] = true;
        m_secondaryClient->connectToHostSsl(host, port);
    }
}

void OrvoSession::lookUpProxy()
{
    // Called from the event loop, so the user may have cancelled since the state was entered.
    if (m_state != GetProxyAddress)
        return;
    const QJsonObject account = currentAccount();
    m_connectedCloudAccountName = account.value(QStringLiteral("account")).toString();
    const QUrl cached = QUrl::fromUserInput(account.value(QStringLiteral("proxyUrl")).toString());
    // The stored address spares the cloud service a question on every login. It is not tested
    // here: if the attempt fails, failAttempt forgets it and the next one asks. The development
    // option skips it, so the lookup always runs then.
    if (cached.isValid() && !DevOptions::instance()->useLocalCloudProxy()) {
        qDebug().noquote() << "Cached proxy url" << cached.toString();
        QMetaObject::invokeMethod(this, [this, cached] { connectToProxy(cached); }, Qt::QueuedConnection);
        return;
    }
    AsyncResult* result = cloudInterface()->getProxyAddress(m_connectedCloudAccountName);
    connect(result, &AsyncResult::finished, this, [this, result] {
        if (m_state != GetProxyAddress)
            return;
        if (!result->isSuccess()) {
            qDebug().noquote() << "FAIL getProxyAddress" << result->jsonError();
            // A user guid still set means that this attempt was a reconnect, which is tried again
            // after a delay; a first login ends at the login page.
            setState(loggedInUserGuid().isEmpty() ? NotConnected : ReconnectWait);
            return;
        }
        const QUrl url(result->jsonResult().toObject().value(QStringLiteral("url")).toString());
        // Read again rather than reused, since the account may have changed while the request was
        // under way.
        QJsonObject copy = currentAccount();
        copy.insert(QStringLiteral("proxyUrl"), url.toString());
        if (m_settings) {
            m_settings->setCurrentAccount(copy);
            m_settings->save();
        }
        connectToProxy(url);
    });
}

void OrvoSession::connectToProxy(const QUrl& url)
{
    if (m_state != GetProxyAddress || !m_client)
        return;
    const QString host = url.host(QUrl::FullyDecoded);
    // Zero stands for no override; then the address's own port counts, or 443 if it names none.
    const int override = DevOptions::instance()->overrideServicePort();
    const int port = override != 0 ? override : url.port(443);
    // The proxy verifies against the system's CAs; no account pins its certificate.
    setTrustedCertificates({});
    // Its reactions end with it once the main connection has stood or failed.
    auto* step = new AsyncResult(this);
    connect(m_client, &AppServer::Client::sigConnected, step, [this, step, host, port] {
        // Unlike connectBoth, the secondary connection starts only once the main one stands. Its
        // due flag is set here and not earlier, because it owes no report if the main connection
        // fails first. The finished check keeps a repeated report from connecting it twice.
        if (m_secondaryClient && !step->isFinished()) {
            m_endDue[Secondary] = true;
            m_secondaryClient->connectToHostWeb(host, port);
        }
        step->setSuccess();
        step->setFinished();
    });
    connect(m_client, &AppServer::Client::sigConnectionFailed, step, &AsyncResult::setFinished);
    connect(m_client, &AppServer::Client::sigDisconnected, step, &AsyncResult::setFinished);
    m_endDue[Main] = true;
    m_client->connectToHostWeb(host, port);
}

CloudInterface* OrvoSession::cloudInterface()
{
    // Made on first use, with the connections and settings of that moment, and shared by the proxy
    // lookup and the handshake of one attempt.
    if (!m_cloudInterface) {
        m_cloudInterface = new CloudInterface(this);
        m_cloudInterface->setConnections(m_client, m_secondaryClient);
        m_cloudInterface->setNetworkAccessManager(m_networkAccessManager);
        m_cloudInterface->setSettings(m_settings);
    }
    return m_cloudInterface;
}

// An account the vendor moved to another proxy would otherwise never be reached again: the next
// attempt asks the cloud account service anew.
void OrvoSession::forgetProxy()
{
    QJsonObject account = currentAccount();
    if (!m_settings || !account.contains(QStringLiteral("proxyUrl")))
        return;
    account.remove(QStringLiteral("proxyUrl"));
    m_settings->setCurrentAccount(account);
    m_settings->save();
}

void OrvoSession::discardCloudInterface()
{
    if (m_cloudInterface)
        m_cloudInterface->deleteLater();
    // Cleared at once, although the object itself is deleted later, so that the next use creates a
    // new one.
    m_cloudInterface = nullptr;
}

void OrvoSession::onConnectionUp()
{
    const auto up = [](AppServer::Client* connection) {
        return connection && connection->connectionState() == AppServer::Client::ConnectionState::Connected;
    };
    // Each connection's report comes here and usually only the second finds both up. If both stand
    // by the time the first report is handled, onConnected runs twice, and the second run stops at
    // its state check because the state is Login by then.
    if (up(m_client) && up(m_secondaryClient))
        onConnected();
}

void OrvoSession::onConnected()
{
    // A connection that comes up after the attempt was given up starts nothing.
    if (!m_settings || (m_state != Connecting && m_state != Reconnecting && m_state != GetProxyAddress))
        return;
    const QJsonObject account = currentAccount();
    const QString guid = account.value(QStringLiteral("guid")).toString();
    // onLoginOutcome stores the guid, so a first login goes by the user name and later ones by the
    // guid.
    m_authData->setUser(guid.isEmpty() ? account.value(QStringLiteral("user")).toString() : guid);
    m_authData->setPass(m_settings->passHash(account));
    // The login data are complete before this, because entering Login starts the login at once.
    setState(Login);
}

void OrvoSession::onConnectionDown()
{
    // In these two states the loss is already dealt with; the second connection's end must not
    // restart the wait.
    if (m_state != NotConnected && m_state != ReconnectWait)
        onDisconnected();
}

void OrvoSession::onDisconnected()
{
    qDebug().noquote() << Q_FUNC_INFO << stateName(m_state);
    // Logout needs its own branch: the user's guid is cleared only in completeLogout, so the test
    // below would take the logout for a loss and reconnect.
    if (m_state == Logout)
        setState(NotConnected);
    else
        setState(loggedInUserGuid().isEmpty() ? NotConnected : ReconnectWait);
}

void OrvoSession::onConnectionFailed()
{
    failAttempt(false);
}

void OrvoSession::failAttempt(bool refused)
{
    // Both connections report a failed attempt; only the first one decides.
    if (m_state != Connecting && m_state != Reconnecting && m_state != GetProxyAddress)
        return;
    qDebug().noquote() << Q_FUNC_INFO << stateName(m_state) << (refused ? QStringLiteral("refused") : QString());
    // Only in this state can the stored proxy address be the cause; a failed network or local
    // attempt leaves the account as it is.
    if (m_state == GetProxyAddress)
        forgetProxy();
    // A known user means a reconnect. It is repeated without a message, even when it was refused,
    // until it succeeds or the user gives up.
    if (!loggedInUserGuid().isEmpty()) {
        // The other connection may stand: the next attempt starts from nothing.
        endConnections();
        setState(ReconnectWait);
        return;
    }
    // A cloud proxy that answered and turned the account away denies the login; the server was
    // reached, so it is not reported unreachable.
    if (refused)
        Q_EMIT accessDenied();
    else
        Q_EMIT sigConnectionFailed();
    // Comes after the signal, so whoever reacts to NotConnected has already been told the reason.
    setState(NotConnected);
}

void OrvoSession::onReconnectTimer()
{
    setState(Reconnecting);
}

void OrvoSession::setReconnecting(bool reconnecting)
{
    if (reconnecting == m_reconnecting)
        return;
    m_reconnecting = reconnecting;
    Q_EMIT reconnectingChanged();
}

// --- demo ------------------------------------------------------------------------------------

void OrvoSession::startDemo()
{
    if (m_state != NotConnected)
        return;
    // The trial account lives only in memory. While it is set, connectionMode, currentAccount and
    // storeAccount work on it, so the login code needs no special case and the settings stay
    // untouched until adoptDemoAccount.
    m_demoTrial = QJsonObject{ { QStringLiteral("mode"), QStringLiteral("cloud") },
                               { QStringLiteral("demo"), true },
                               { QStringLiteral("firstname"), tr("Demo") } };
    setState(Connecting);
}

void OrvoSession::adoptDemoAccount()
{
    if (m_demoTrial.isEmpty())
        return;
    // Emptied before the settings are written: from here on currentAccount reads the settings
    // again. An ordinary login has no trial account and returns above.
    const QJsonObject account = std::exchange(m_demoTrial, QJsonObject());
    if (!m_settings)
        return;
    m_settings->connectionMode()->setMode(ConnectionMode::Cloud);
    m_settings->updateCurrentAccount(account);
}

void OrvoSession::endDemoAttempt()
{
    // Raised before the abort: aborting a reply emits its finished signal, and onDemoReply must
    // already see an outdated attempt, so that it only disposes of the reply.
    ++m_attempt;
    // An installation still waiting for the server to stop is forgotten, and a stop reported later
    // runs nothing.
    m_afterServerStop = nullptr;
    if (m_demoReply)
        m_demoReply->abort();
}

bool OrvoSession::isCurrentAttempt(int attempt) const
{
    // The number tells an old attempt from a new one in the same state; the state tells whether
    // the attempt is still preparing at all.
    return attempt == m_attempt && (m_state == Connecting || m_state == Reconnecting);
}

namespace {

// The web host's address: "host[:port]" is reached over https; a full URL (a test's stand-in on
// this machine) is taken as it is and must pass ServiceConfig::isAllowedTransport.
QUrl demoHostUrl()
{
    const QString host = ServiceConfig::current().webHost;
    return QUrl(host.contains(QLatin1String("://")) ? host : QStringLiteral("https://") + host);
}

QByteArray httpDate(const QDateTime& time)
{
    // HTTP wants English names of days and months whatever the user's language: the C locale
    // writes Mon where a German one would write Mo. The time is converted to UTC first, since the
    // text ends in GMT.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + " GMT";
}

// The web host was not reached, or did not answer within the transfer time-out: the network or
// the host is down, not the archive.
bool hostNotReached(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    // Qt reports an expired transfer time-out as a cancelled operation. The session's own abort
    // gives the same error but is not reported as an unreachable host, because onDemoReply has
    // returned by then for the outdated attempt.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

QByteArray demoReferer()
{
    const ApplicationInfo* info = ApplicationInfo::instance();
    const QString kernel = QSysInfo::kernelType();
    // On Linux the product type would name the distribution, so the kernel's name is used there;
    // other systems give their product type.
    const QString system = kernel == QLatin1String("linux") ? kernel : QSysInfo::productType();
    return QStringLiteral("Veltrane%3 %1 %2")
        .arg(info->versionString(), system, info->isDevelopmentBuild() ? QStringLiteral(" dev") : QString())
        .toLatin1();
}

} // namespace

void OrvoSession::prepareDemo()
{
    const int attempt = m_attempt;
    Q_EMIT downloadingDemo();
    QUrl url = demoHostUrl();
    // The path goes through the translation, so each language can name its own download.
    url.setPath(tr("/de/demo/download/latest"));
    if (!ServiceConfig::isAllowedTransport(url)) {
        qDebug().noquote() << "FAIL The demo host is not reached over https" << url.toString();
        // Queued, because prepareDemo runs inside the change to Connecting, which has to complete
        // before a failure changes the state again.
        QMetaObject::invokeMethod(this, [this, attempt] { finishDemoPreparation(false, attempt); }, Qt::QueuedConnection);
        return;
    }
    const QFileInfo cache(DemoArchive::cacheFile());
    QDir().mkpath(cache.absolutePath());
    QNetworkRequest request(url);
    // The cache file's modification time serves as the archive's date: the host answers 304
    // without a body if it has nothing newer. Without a cache file no condition is sent and the
    // archive comes in full.
    const QDateTime cacheTime = cache.exists() ? cache.lastModified().toUTC() : QDateTime();
    if (cacheTime.isValid()) {
        qDebug().noquote() << "Found demo cache dated" << cacheTime.toString(Qt::ISODate) << cache.filePath();
        request.setRawHeader("If-Modified-Since", httpDate(cacheTime));
    }
    request.setRawHeader("Referer", demoReferer());
    request.setTransferTimeout(DemoTransferTimeoutMs);
    qDebug().noquote() << "HTTP GET" << url.toString();
    QNetworkReply* reply = m_networkAccessManager->get(request);
    // Kept so that endDemoAttempt can abort the download.
    m_demoReply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, &OrvoSession::demoDownloadProgress);
    connect(reply, &QNetworkReply::finished, this, [this, reply, attempt] { onDemoReply(reply, attempt); });
}

// Only 200 and 304 install: any other answer leaves the cache as it was, for the next
// If-Modified-Since to stay true.
void OrvoSession::onDemoReply(QNetworkReply* reply, int attempt)
{
    reply->deleteLater();
    // Without any HTTP answer the attribute is invalid and reads as 0, which the failure branch
    // uses to tell an unreachable host from one that answered with an error.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qDebug().noquote() << "HTTP code" << status;
    if (!isCurrentAttempt(attempt))
        return;
    const QString cache = DemoArchive::cacheFile();
    const QString target = DemoArchive::targetDirectory();
    // The task runs later on a worker thread, so both variants capture copies and use nothing of
    // the session or the reply.
    std::function<bool()> task;
    if (status == 200 && reply->error() == QNetworkReply::NoError) {
        const QByteArray archive = reply->readAll();
        // The cache keeps the last archive that worked: a body that is no demo (an error page
        // sent with 200, a download cut short) must not spoil the next 304.
        task = [archive, cache, target] {
            // The content is checked before the installation touches the target, and the cache is
            // written only after the installation has worked.
            if (!DemoArchive::holdsDemo(archive) || !DemoArchive::install(archive, target))
                return false;
            DemoArchive::writeCache(archive, cache);
            return true;
        };
    } else if (status == 304) {
        task = [cache, target] {
            bool read = false;
            const QByteArray archive = DemoArchive::readCache(cache, &read);
            return read && DemoArchive::install(archive, target);
        };
    } else {
        qDebug().noquote() << "FAIL The demo download failed" << reply->errorString();
        // An answer such as 404 proves that the host was reached; only a missing answer together
        // with a network error is reported as unreachable.
        if (status == 0 && hostNotReached(reply->error()))
            Q_EMIT demoHostUnreachable();
        finishDemoPreparation(false, attempt);
        return;
    }
    installDemoWhenStopped(task, attempt);
}

void OrvoSession::installDemoWhenStopped(const std::function<bool()>& task, int attempt)
{
    // Stored before the signal, because the server may be stopped, and localServerStopped called,
    // while the emit still runs. The files may only be replaced once the server has let go of its
    // database.
    m_afterServerStop = [this, task, attempt] {
        if (!isCurrentAttempt(attempt))
            return;
        // False while files are being replaced: if the unpacking fails halfway, a later reconnect
        // must prepare the demo again instead of using what is there.
        m_demoInstalled = false;
        AsyncResult* result = runDemoTask(task);
        connect(result, &AsyncResult::finished, this, [this, result, attempt] {
            // Recorded even if the attempt has ended meanwhile, since it describes the files on
            // disk; finishDemoPreparation checks the attempt itself.
            m_demoInstalled = result->isSuccess();
            finishDemoPreparation(result->isSuccess(), attempt);
        });
    };
    Q_EMIT aboutToInstallDemo();
}

void OrvoSession::localServerStopped()
{
    // Taken out before it runs, so one stop runs it once and a stop for any other reason finds
    // nothing to do.
    if (const std::function<void()> next = std::exchange(m_afterServerStop, nullptr))
        next();
}

AsyncResult* OrvoSession::installDemo(const QByteArray& archive)
{
    const QString target = DemoArchive::targetDirectory();
    // Only unpacks the given archive: neither the state nor the cache changes, but it waits its
    // turn behind an installation already running.
    return runDemoTask([archive, target] { return DemoArchive::install(archive, target); });
}

AsyncResult* OrvoSession::runDemoTask(const std::function<bool()>& task)
{
    auto* result = new AsyncResult(this);
    // Owned by the result, so the watcher and its connection go when the result does.
    auto* watcher = new QFutureWatcher<bool>(result);
    connect(watcher, &QFutureWatcherBase::finished, result, [result, watcher] {
        // Success is set before finished is signalled, since listeners ask for it in their
        // handler.
        if (watcher->result())
            result->setSuccess();
        result->setFinished();
    });
    // Two unpackings into one folder would mix their files: each waits for the one before.
    QFuture<bool> previous = m_demoTask;
    // The wait happens on the worker thread, so the GUI thread is not blocked. The first task gets
    // an empty future, which counts as finished.
    m_demoTask = QtConcurrent::run([previous, task]() mutable {
        previous.waitForFinished();
        return task();
    });
    // Set after the finished signal is connected; a task that ends very quickly would otherwise go
    // unnoticed.
    watcher->setFuture(m_demoTask);
    return result;
}

void OrvoSession::finishDemoPreparation(bool success, int attempt)
{
    if (!isCurrentAttempt(attempt))
        return;
    Q_EMIT demoDownloadFinished(success);
    // The demo's data are in place now, and the rest is an ordinary local connection to the
    // embedded server.
    if (success)
        connectLocal();
    else
        onConnectionFailed();
}

// --- certificates ----------------------------------------------------------------------------

QString OrvoSession::fingerprint(const QSslCertificate& certificate)
{
    const QByteArray hex = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QStringList pairs;
    // The digest's 32 bytes give 64 hex digits, cut into 32 pairs: bytes 0x0A and 0xFF become
    // 0A:FF.
    for (int i = 0; i < hex.size(); i += 2)
        pairs << QString::fromLatin1(hex.mid(i, 2));
    return pairs.join(QLatin1Char(':'));
}

void OrvoSession::onPeerCertificateRejected(const QSslCertificate& certificate)
{
    // Both connections meet the same certificate: the first report counts.
    if (connectionMode() != NetworkMode || certificate.isNull() || m_certificateReported)
        return;
    m_certificateReported = true;
    const QByteArray pem = currentAccount().value(CertificateKey).toString().toLatin1();
    // A certificate is already pinned, so the server now shows another one. That is only reported
    // and not offered for trust, so one click cannot replace the pinned certificate.
    if (!pem.isEmpty()) {
        qDebug().noquote() << Q_FUNC_INFO << "FAIL the server's certificate has changed";
        Q_EMIT serverCertificateChanged();
        return;
    }
    m_untrustedCertificate = certificate;
    Q_EMIT untrustedCertificateChanged();
}

QString OrvoSession::untrustedCertificateFingerprint() const
{
    return m_untrustedCertificate.isNull() ? QString() : fingerprint(m_untrustedCertificate);
}

bool OrvoSession::trustCertificate()
{
    // Works after the failed attempt has ended, because NotConnected keeps the rejected
    // certificate. Trusting it only stores it; the next network attempt pins it.
    if (m_untrustedCertificate.isNull() || !m_settings)
        return false;
    QJsonObject account = currentAccount();
    account.insert(CertificateKey, QString::fromLatin1(m_untrustedCertificate.toPem()));
    storeAccount(account);
    m_untrustedCertificate = QSslCertificate();
    Q_EMIT untrustedCertificateChanged();
    return true;
}

// --- login -------------------------------------------------------------------------------------

void OrvoSession::startLogin()
{
    auto* module = createClient<AppServer::UserClient>(Main);
    if (!module) {
        // The disconnect's report then leads out of Login, to NotConnected or, for a known user,
        // to ReconnectWait.
        shutdown();
        return;
    }
    connect(module, &AppServer::UserClient::sigUserExists, this, &OrvoSession::onLoginOutcome);
    // Silence counts as a denial, any other error does not: failLogin forgets a password only for
    // the former.
    connect(module, &AppServer::ClientModule::sigTimeout, this,
            [this] { failLogin("FAIL Access denied (timeout)", true); });
    connect(module, &AppServer::ClientModule::sigError, this, [this] { failLogin("FAIL Access error", false); });

    // A company server can be asked at once. A cloud account needs the handshake first, and a
    // local login has to wait until the embedded server names its user.
    if (connectionMode() == NetworkMode) {
        sendUserExists(module);
        return;
    }
    if (connectionMode() == CloudMode && !currentAccount().value(QStringLiteral("demo")).toBool()) {
        cloudLogin(module);
        return;
    }
    // Local: the embedded server sets up the local user and names its login. The reactions end
    // with the module; their context lives on this thread, not in the module's.
    auto* context = new QObject(this);
    connect(module, &QObject::destroyed, context, &QObject::deleteLater);
    QPointer<AppServer::UserClient> guard(module);
    connect(this, &OrvoSession::localConfigurationComplete, context, [this, guard, context](const QString& username) {
        // Deleting the context removes both connections, so only the first answer to the
        // configuration request, good or bad, has an effect.
        delete context;
        if (guard)
            localLogin(guard, username);
    });
    connect(this, &OrvoSession::localConfigurationFailed, context, [this, guard, context] {
        delete context;
        if (guard)
            guard->setDone();
        shutdown();
    });
    const QJsonObject account = currentAccount();
    Q_EMIT requestLocalLoginConfiguration(account.value(QStringLiteral("firstname")).toString(),
                                          account.value(QStringLiteral("lastname")).toString());
}

void OrvoSession::localLogin(AppServer::UserClient* module, const QString& username)
{
    QJsonObject account = currentAccount();
    account.insert(QStringLiteral("user"), username);
    account.remove(QStringLiteral("account"));
    storeAccount(account);
    // The embedded server's per-run secret stands for the administrator's missing password.
    const QString pass = m_localLoginSecret.isEmpty() ? CryptoUtil::makePassHash(QString()) : m_localLoginSecret;
    // The module was created before the user name was known, so it is given the login directly;
    // m_authData keeps the same login for the session.
    module->auth()->setUser(username);
    module->auth()->setPass(pass);
    m_authData->setUser(username);
    m_authData->setPass(pass);
    sendUserExists(module);
}

void OrvoSession::cloudLogin(AppServer::UserClient* module)
{
    const QJsonObject account = currentAccount();
    // The guid comes from an earlier handshake; before the first one only the name the user
    // entered is known.
    QString id = account.value(QStringLiteral("accountGuid")).toString();
    if (id.isEmpty())
        id = account.value(QStringLiteral("account")).toString();
    QPointer<AppServer::UserClient> guard(module);
    AsyncResult* result = cloudInterface()->handshake(id);
    connect(result, &AsyncResult::finished, this, [this, result, guard] {
        // The connection may have been lost or the login given up during the handshake. The module
        // is still released, but the outcome no longer matters.
        if (m_state != Login) {
            if (guard)
                guard->setDone();
            return;
        }
        if (result->isSuccess()) {
            const QJsonObject answer = result->jsonResult().toObject();
            qDebug().noquote() << "OK Cloud handshake" << QJsonDocument(answer).toJson(QJsonDocument::Compact);
            const QJsonObject before = currentAccount();
            QJsonObject copy = before;
            copy.insert(QStringLiteral("accountGuid"), answer.value(QStringLiteral("guid")).toString());
            copy.insert(QStringLiteral("account"), answer.value(QStringLiteral("name")).toString());
            storeAccount(copy);
            // The password is kept under the account's key, which the account's guid now names.
            if (m_settings && m_settings->passHash(copy).isEmpty())
                m_settings->setPassHash(copy, m_settings->passHash(before));
            m_connectedCloudAccountName = answer.value(QStringLiteral("name")).toString();
            if (guard)
                sendUserExists(guard);
            return;
        }
        qDebug().noquote() << "FAIL Unknown cloud user" << result->error().toString();
        if (guard)
            guard->setDone();
        forgetProxy();
        // The connections stand: the next attempt starts from nothing.
        endConnections();
        // During a reconnect the failure stays silent and is tried again; at a first login the
        // user is told that the account is unknown.
        if (m_reconnecting) {
            setState(ReconnectWait);
            return;
        }
        Q_EMIT unknownCloudUser();
        setState(NotConnected);
    });
}

void OrvoSession::sendUserExists(AppServer::UserClient* module)
{
    const QString language = m_settings ? m_settings->language() : QString();
    // The time limit is what ends a login the server does not answer: its expiry arrives as
    // sigTimeout, connected in startLogin.
    module->userExists(ApplicationInfo::instance()->platform(language), LoginTimeoutMs);
    module->setDone();
}

void OrvoSession::failLogin(const char* logLine, bool denied)
{
    // The first failure moves the state on, so a later report of the same login is ignored.
    if (m_state != Login)
        return;
    qDebug().noquote() << logLine;
    if (denied) {
        // A company server refuses a wrong password without an answer: the password known for
        // the account is not offered again, and the login page asks anew. A reconnect keeps it:
        // its silence more likely means a server still starting, and the next login tells.
        if (connectionMode() == NetworkMode && !m_reconnecting && m_settings)
            m_settings->setPassHash(currentAccount(), QString());
        Q_EMIT accessDenied();
    }
    // Ends a reconnect as well: unlike a lost connection, a denied login is not repeated by the
    // timer.
    setState(NotConnected);
}

void OrvoSession::onLoginOutcome(const QString& guid, const QString& userName, bool canLogin, bool isAdmin)
{
    if (m_state != Login)
        return;
    if (guid.isEmpty()) {
        failLogin("FAIL Access denied", true);
        return;
    }
    // The user is known but may not log in. The stored password is left alone, as it was not the
    // reason.
    if (!canLogin) {
        qDebug().noquote() << "FAIL Login denied";
        Q_EMIT loginDenied();
        setState(NotConnected);
        return;
    }
    QJsonObject account = currentAccount();
    account.insert(QStringLiteral("user"), userName);
    account.insert(QStringLiteral("guid"), guid);
    m_authData->setUser(guid);
    // Stored before the guid is announced: onLoggedInUserGuidChanged compares the guid with the
    // account and would store it a second time. The user and the admin flag are both in place
    // before LoggedIn starts its work.
    storeAccount(account);
    setLoggedInUserGuid(guid);
    setLoggedInAdmin(isAdmin);
    setState(LoggedIn);
}

void OrvoSession::setUpLoggedIn()
{
    // Runs after every login, reconnects included, so the modules kept from the connection before
    // are released before new ones take their place.
    releaseKeptModules();
    m_groupClient = createClient<AppServer::GroupClient>(Main);
    if (m_groupClient) {
        m_groupClient->listenToPushEvent(AppServer::GroupClient::groupModifiedPushId());
        connect(m_groupClient, &AppServer::GroupClient::sigPushGroupsModified, this, &OrvoSession::refreshAccessRights);
    }
    m_userClient = createClient<AppServer::UserClient>(Main);
    if (m_userClient) {
        m_userClient->listenToPushEvent(AppServer::PushEvent::makeId(
            AppServer::UserServer::staticName(), AppServer::UserSetProperties::staticSignature(),
            AppServer::UserSetProperties::eventName(AppServer::UserSetProperties::CredentialsChanged)));
        connect(m_userClient, &AppServer::UserClient::sigCredentialsChanged, this,
                &OrvoSession::onCredentialsChangedElsewhere);
    }
    m_fileClient = createClient<AppServer::FileClient>(Main);
    if (m_fileClient) {
        m_fileClient->listenToPushEvent(AppServer::PushEvent::makeId(AppServer::FileServer::staticName(),
                                                                     AppServer::FileReadStorageInfo::staticSignature(),
                                                                     AppServer::FileReadStorageInfo::eventName(0)));
        connect(m_fileClient, &AppServer::FileClient::sigPushFileStorageChanged, this, &OrvoSession::onStorageInfo);
    }
    // Asked after the listening has been set up, so a change made between the two is not lost: it
    // comes as a push and asks again.
    refreshAccessRights();
    refreshServerStorageInfo();
    // Before the settings are updated below, so that currentAccount no longer gives the trial
    // account but the one just stored.
    adoptDemoAccount();
    if (m_settings)
        m_settings->updateCurrentAccount(currentAccount(), QJsonObject());
    // The rights request keeps the busy object busy until its answer is in.
    m_busyObject->runWhenIdle([this] {
        // The connection may be lost while the rights are under way; the next successful login
        // then announces itself.
        if (m_state == LoggedIn)
            announceLogin();
    });
}

void OrvoSession::releaseKeptModules()
{
    if (m_groupClient)
        m_groupClient->setDone();
    if (m_userClient)
        m_userClient->setDone();
    if (m_fileClient)
        m_fileClient->setDone();
}

void OrvoSession::announceLogin()
{
    setReconnecting(false);
    // Set from the first announcement until completeLogout, so a reconnect takes this branch:
    // listeners keep their data, and the server is told again what they subscribed to before they
    // hear of the reconnect.
    if (m_loggedInAnnounced) {
        m_dispatchProxy->renewSubscriptions();
        Q_EMIT sigReconnected();
        return;
    }
    m_loggedInAnnounced = true;
    Q_EMIT sigLoggedIn();
    Q_EMIT loginAnnouncedChanged();
}

// --- rights and storage ------------------------------------------------------------------------

void OrvoSession::refreshAccessRights()
{
    auto* module = createClient<AppServer::AccessRightsClient>(Main);
    if (!module)
        return;
    // Busy from here until the module is gone, after an answer or a failure, so missing rights do
    // not hold up the announcement of the login for ever.
    m_busyObject->busyDuringObjectLifetime(module);
    connect(module, &AppServer::ClientModule::sigError, this, &OrvoSession::getAccessRightsFailed);
    connect(module, &AppServer::ClientModule::sigTimeout, this, &OrvoSession::getAccessRightsFailed);
    connect(module, &AppServer::AccessRightsClient::sigListAccessRights, this, &OrvoSession::onAccessRights);
    module->listAccessRights({ loggedInUserGuid() });
    module->setDone();
}

void OrvoSession::onAccessRights(const QJsonArray& rights)
{
    qDebug().noquote() << Q_FUNC_INFO << rights;
    // Each answer replaces the whole set; a right withdrawn on the server disappears here.
    m_accessRights.clear();
    if (!rights.isEmpty()) {
        // Only the logged-in user's guid was asked for, so the first entry is theirs.
        const QJsonObject first = rights.first().toObject();
        for (const QJsonValue& value : first.value(QStringLiteral("accessRights")).toArray()) {
            const QString id = value.toString();
            const AccessRightsSemantics::Access access = AccessRightsSemantics::instance()->enumFromId(id);
            // The vocabulary answers WriteProject for a name it does not know: not a right.
            if (access == AccessRightsSemantics::WriteProject && id != QLatin1String("write_project"))
                continue;
            m_accessRights.insert(access);
        }
        // As the server reads it: restricted by a right held on some context; a context listed
        // without a right restricts nothing.
        bool restricted = false;
        // Example: context A with an empty access list and context B with one right make the user
        // restricted because of B; with A alone the user is not.
        for (const QJsonValue& context : first.value(QStringLiteral("contextAccess")).toObject())
            restricted = restricted || !context.toObject().value(QStringLiteral("access")).toArray().isEmpty();
        if (restricted != m_restrictedUser) {
            m_restrictedUser = restricted;
            Q_EMIT restrictedUserChanged();
        }
    }
    Q_EMIT accessRightsChanged();
}

void OrvoSession::refreshServerStorageInfo()
{
    auto* module = createClient<AppServer::FileClient>(Main);
    if (!module) {
        qDebug().noquote() << "FAIL refreshServerStorageInfo | could not create client";
        return;
    }
    // This module reads the values once; later changes come as pushes to the kept file client.
    // Both end in onStorageInfo.
    connect(module, &AppServer::FileClient::sigReadStorageInfo, this, &OrvoSession::onStorageInfo);
    module->readStorageInfo();
    module->setDone();
}

void OrvoSession::onStorageInfo(const QJsonObject& storageInfo)
{
    // JSON numbers are doubles, exact for whole numbers up to 2 to the power of 53, far above
    // usual storage sizes. A missing field reads as 0.
    m_totalBytes = qint64(storageInfo.value(QStringLiteral("totalBytes")).toDouble());
    m_usedBytes = qint64(storageInfo.value(QStringLiteral("usedBytes")).toDouble());
    m_maxFileSize = qint64(storageInfo.value(QStringLiteral("maxFileSize")).toDouble());
    Q_EMIT serverStorageInfoChanged();
}

QJsonObject OrvoSession::jsonServerStorageInfo() const
{
    return QJsonObject{ { QStringLiteral("totalBytes"), double(m_totalBytes) },
                        { QStringLiteral("usedBytes"), double(m_usedBytes) },
                        { QStringLiteral("maxFileSize"), double(m_maxFileSize) } };
}

// --- credentials -------------------------------------------------------------------------------

AsyncResult* OrvoSession::updateCredentials(const QString& username, const QString& pass)
{
    auto* result = new AsyncResult(this);
    auto* module = createClient<AppServer::UserClient>(Main);
    if (!module) {
        result->setFinished();
        return result;
    }
    // The new password goes only to this module. The session keeps using the old one until the
    // server has accepted the request, so a wrong password here does no damage.
    module->auth()->setPass(pass);
    connect(module, &AppServer::UserClient::sigGetUserProperties, this,
            [this, username, pass, result](const QJsonArray& objects) {
                onCredentialsAccepted(objects, username, pass, result);
            });
    // The result finishes when the module goes, whatever happened. It counts as a success only if
    // onCredentialsAccepted has marked it before, so time-outs, errors and a wrong name need no
    // handlers of their own.
    connect(module, &QObject::destroyed, result, &AsyncResult::setFinished);
    module->getUserProperties({ loggedInUserGuid() }, { QStringLiteral("username") }, LoginTimeoutMs);
    module->setDone();
    return result;
}

void OrvoSession::onCredentialsAccepted(const QJsonArray& objects, const QString& username, const QString& pass,
                                        AsyncResult* result)
{
    // An answer proves the password; the name must match too. Otherwise nothing is stored and the
    // result ends without success.
    if (objects.isEmpty() || objects.first().toObject().value(QStringLiteral("username")).toString() != username)
        return;
    // From now on reconnects and new modules have to use the accepted password.
    m_authData->setPass(pass);
    const QJsonObject previous = currentAccount();
    QJsonObject updated = previous;
    updated.insert(QStringLiteral("user"), username);
    updated.insert(QStringLiteral("pass"), pass);
    if (m_settings)
        m_settings->updateCurrentAccount(updated, previous);
    if (previous.value(QStringLiteral("user")).toString() != username)
        Q_EMIT loggedInUserNameChanged();
    Q_EMIT credentialsChanged();
    result->setSuccess();
}

void OrvoSession::onCredentialsChangedElsewhere(const QString& username)
{
    // Tries the new name with the password already known. If only the name was changed this
    // succeeds unnoticed; if the password was changed too, the user has to be asked.
    AsyncResult* result = updateCredentials(username, m_authData->pass);
    connect(result, &AsyncResult::finished, this, [this, result, username] {
        if (!result->isSuccess())
            Q_EMIT credentialsBecameInvalid(username);
    });
}

// --- the logged-in user ------------------------------------------------------------------------

QString OrvoSession::loggedInUserGuid() const
{
    return m_loggedInUser->userGuid();
}

void OrvoSession::setLoggedInUserGuid(const QString& guid)
{
    m_loggedInUser->setUserGuid(guid);
}

void OrvoSession::onLoggedInUserGuidChanged()
{
    const QString guid = m_loggedInUser->userGuid();
    QJsonObject account = currentAccount();
    // The empty guid of a logout is not written, so the account keeps its guid for the next login.
    if (!guid.isEmpty() && guid != account.value(QStringLiteral("guid")).toString()) {
        account.insert(QStringLiteral("guid"), guid);
        storeAccount(account);
    }
    Q_EMIT loggedInUserGuidChanged();
}

QString OrvoSession::loggedInUserName() const
{
    // Taken from the account, so the name is known before the user's record has been loaded.
    return currentAccount().value(QStringLiteral("user")).toString();
}

void OrvoSession::setLoggedInAdmin(bool admin)
{
    if (admin == m_loggedInAdmin)
        return;
    m_loggedInAdmin = admin;
    Q_EMIT loggedInAdminChanged();
}

QString OrvoSession::connectedCloudAccountName() const
{
    // The name is already noted while the session is still connecting; outside LoggedIn it is
    // withheld, since that account is not in use yet.
    return m_state == LoggedIn ? m_connectedCloudAccountName : QString();
}

// --- WebChannel --------------------------------------------------------------------------------

void OrvoSession::startWebChannel()
{
    // If the server already runs or finds no free port in the range, nothing is signalled and the
    // address stays as it was.
    if (m_webChannel->isRunning() || !m_webChannel->start(m_webChannelFirstPort, m_webChannelLastPort))
        return;
    Q_EMIT webChannelStarted();
    Q_EMIT webChannelServerUrlChanged();
}

void OrvoSession::stopWebChannel()
{
    if (!m_webChannel->isRunning())
        return;
    m_webChannel->stop();
    // Web views drop their page, whose channel went with the server.
    Q_EMIT webChannelServerUrlChanged();
}

QString OrvoSession::webChannelServerUrl() const
{
    return m_webChannel->url();
}

// --- settings ------------------------------------------------------------------------------------

int OrvoSession::connectionMode() const
{
    // The trial account wins over the stored mode, which may still name a company server. Without
    // settings, -1 matches none of the modes.
    if (!m_demoTrial.isEmpty())
        return CloudMode;
    return m_settings ? int(m_settings->connectionMode()->mode()) : -1;
}

QJsonObject OrvoSession::currentAccount() const
{
    if (!m_demoTrial.isEmpty())
        return m_demoTrial;
    return m_settings ? m_settings->currentAccount() : QJsonObject();
}

void OrvoSession::storeAccount(const QJsonObject& account)
{
    // What a trial login learns, such as the user's name and guid, is kept in the trial account;
    // adoptDemoAccount later moves it to the settings as a whole, and a failed trial leaves no
    // trace there.
    if (!m_demoTrial.isEmpty()) {
        m_demoTrial = account;
        return;
    }
    if (m_settings)
        m_settings->updateCurrentAccount(account, QJsonObject());
}
