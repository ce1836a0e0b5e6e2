/*
 * Runs one account's server: it prepares the database and the TLS material, listens through the
 * session proxy and carries out account-wide changes. start() checks the TLS files first, then
 * sets limits and the file pool, creates the database file if needed, opens it and only then
 * listens; stop() closes both and finishes its result when the last session has gone. Methods that
 * change the administrator or archive the account move themselves to the server's thread, where
 * the database connection lives. Reports to the web service go through postReport(); answers
 * become login tokens or pushes to a user's sessions.
 */
#include "server.h"

#include "serverconfig.h"
#include "sessionproxy.h"
#include "sharedregistries.h"

#include "access/accessvalidator.h"
#include "access/authmodule.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "files/dbfilepool.h"
#include "files/privatestorage.h"
#include "foundation/asyncresult.h"
#include "foundation/cryptoutil.h"
#include "foundation/datetimeutils.h"
#include "foundation/logger.h"
#include "migrations/dbupdate.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/framehandler.h"
#include "protocol/protocol.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "protocol/requestprotocol.h"
#include "protocol/streamprotocol.h"
#include "schema/application.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "serialization/serialjsondocument.h"
#include "session/client.h"
#include "session/session.h"
#include "templating/templatingservercache.h"
#include "users/groupserver.h"
#include "users/userserver.h"
#include "web/httprequest.h"
#include "web/sslconfiguration.h"
#include "web/webrequestserver.h"
#include "web/websession.h"

#include <QDateTime>
#include <QDir>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QMultiMap>
#include <QMutexLocker>
#include <QPair>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QThread>
#include <QUrlQuery>
#include <QUuid>


#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <utility>

using StringMultiMap = QMultiMap<QString, QString>;
// The alias stands in for QMultiMap<QString, QString> because the macro would split its argument
// at the comma.
Q_DECLARE_METATYPE(StringMultiMap)

// Resource registration must happen outside any namespace.
static void initServerResources()
{
    // Resources linked in from a static library are not registered by themselves; without these
    // calls a path such as TemplateDatabase could be missing at run time.
    Q_INIT_RESOURCE(server);
    Q_INIT_RESOURCE(server_tls);
}

namespace AppServer {

namespace {

const QString TemplateDatabase = QStringLiteral(":/cfg/res/orvo.db3");
// A login name already taken gets the first free of these numbers appended.
constexpr int MaxNameSuffix = 1000;
// Random bytes of the local-login secret.
constexpr int LocalLoginSecretBytes = 32;

// The stored password of a user who has none of their own: what a client's empty password
// (its pass form) is checked against.
QString noPasswordValue(const QString& guid)
{
    // The guid goes into the hash, so the value belongs to one user and must be made anew whenever
    // the guid changes, as prepareFirstStart() does for the new administrator.
    return CryptoUtil::bigShuffleHash(guid, CryptoUtil::makePassHash(QString()));
}

QSslKey readPrivateKey(const QByteArray& pem, const QByteArray& passPhrase)
{
    // QSslKey must be told the algorithm and gives a null key when it does not fit, so RSA is
    // tried first and then EC. The result is null only if neither reads the key; the caller checks
    // that.
    QSslKey key(pem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, passPhrase);
    if (key.isNull())
        key = QSslKey(pem, QSsl::Ec, QSsl::Pem, QSsl::PrivateKey, passPhrase);
    return key;
}

// Forgets everything the process-wide caches read from the database file at path, which the
// location may no longer hold. What they keep of other servers' files stays.
void forgetDatabaseState(const QString& path)
{
    DbEntityCache::instance()->clearDatabaseState(path);
    DbRelationCache::instance()->clearDatabaseState(path);
    AccessValidator::instance()->clearDatabaseState(path);
    GroupServer::GroupSemantics::instance()->clearDatabaseState(path);
    TemplatingServer::Cache::instance()->clearDatabaseState(path);
}

// Read here rather than through AccessValidator::adminGuid, which keeps the guid per file path
// and so misses a file replaced under the same path (a barebones start).
QString readAdminGuid(Database* db)
{
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT guid  FROM entity_data WHERE entity_id = 1"));
    return db->stringQuery(query);
}

bool writeAdminField(Database* db, const QString& table, const QString& value)
{
    OrvoSqlQuery query(db);
    // A table name cannot be a bound value, so it is put into the text through $table, while the
    // id and the value are bound. Callers pass fixed table names.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO $table (entity_id, field_value) VALUES (?, ?)"),
                  {{QStringLiteral("table"), table}});
    query.addBindValue(AdministratorEntityId);
    query.addBindValue(value);
    if (query.exec())
        return true;
    query.debugDump();
    return false;
}

// name when no other (not deleted) user has it, else name with the first free number from 2
// on appended; empty when the lookup fails or every number is taken.
QString uniqueLoginName(Database* db, qint32 ownerId, const QString& name)
{
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT e.entity_id FROM entity_data e"
                                 " JOIN types_entity t ON t.id = e.entity_type AND t.entity_type = 'user'"
                                 " JOIN field_name_data n ON n.entity_id = e.entity_id"
                                 " WHERE n.field_value = ? AND e.deleted = 0 AND e.entity_id <> ? LIMIT 1"));
    for (int suffix = 1; suffix <= MaxNameSuffix; ++suffix) {
        // Suffix 1 stands for the bare name. With "anna" and "anna2" taken the result is "anna3";
        // after "anna1000" the search gives up. Names of deleted users count as free, those of
        // archived users do not.
        const QString candidate = suffix == 1 ? name : name + QString::number(suffix);
        query.bindValue(0, candidate);
        // The owner's row is left out, so a user who already has the name keeps it without a
        // number.
        query.bindValue(1, ownerId);
        if (!query.exec())
            return QString();
        const bool taken = query.next();
        if (!taken)
            return candidate;
        qDebug() << "Login name" << candidate << "already owned by" << query.value(0).toInt();
    }
    return QString();
}

// The user name an account owner gets from the e-mail address (the part before the "@") or
// else the organisation: lower case, blanks as "_", only a-z, 0-9, "." and "_" kept.
QString derivedAdminName(const QJsonObject& information)
{
    QString source = information.value(QStringLiteral("email")).toString();
    // A non-empty e-mail decides alone: if nothing usable stands before the "@", the result is
    // empty and the organisation is not tried.
    if (!source.isEmpty()) {
        const int at = source.indexOf(QLatin1Char('@'));
        if (at >= 0)
            source.truncate(at);
    } else {
        source = information.value(QStringLiteral("organization")).toString();
    }
    static const QRegularExpression disallowed(QStringLiteral("[^a-z0-9\\.\\_]"));
    // Lower case comes first because the pattern keeps only small letters: "Anna Berg+1" becomes
    // "anna_berg1". Letters such as "ä" are dropped, so the name can also end up empty.
    return source.toLower().replace(QLatin1Char(' '), QLatin1Char('_')).remove(disallowed);
}

// A user guid as the database keeps it: in braces.
QString bracedGuid(const QString& guid)
{
    if (guid.isEmpty() || guid.startsWith(QLatin1Char('{')))
        return guid;
    return QLatin1Char('{') + guid + QLatin1Char('}');
}

// A user of this account who may log in: of the user type, neither deleted nor archived.
bool isLiveUser(Database* db, const QString& guid)
{
    OrvoSqlQuery query(db);
    // The left join keeps users without an archive row, and COALESCE counts them as not archived.
    // A failed query reads as not live.
    query.prepare(QStringLiteral("SELECT e.entity_id FROM entity_data e"
                                 " JOIN types_entity t ON t.id = e.entity_type AND t.entity_type = 'user'"
                                 " LEFT JOIN field_archived_data a ON a.entity_id = e.entity_id"
                                 " WHERE e.guid = ? AND e.deleted = 0 AND COALESCE(a.field_value, 0) = 0 LIMIT 1"));
    query.addBindValue(guid);
    return query.exec() && query.next();
}

bool moveFolder(const QString& source, const QString& target)
{
    // An existing target makes the rename fail; nothing is merged or overwritten.
    if (QDir().rename(source, target)) {
        qDebug() << "OK Moved" << source << "to" << target;
        return true;
    }
    qDebug() << "FAIL Moving" << source << "to" << target;
    return false;
}

const EventTarget MailchangeTarget(QStringLiteral("UserServer"), QStringLiteral("UserChangeEmail"));
constexpr int ReportTimeout = 30000;

} // namespace

// Must run before the first server starts: it makes the resources readable and registers the types
// that queued signals carry between threads. Qt cannot queue an argument of an unregistered type,
// and the slot would not be called.
void Server::libInit()
{
    initServerResources();
    // Threads started from here on (sessions, client connections) run Qt's plain Unix event
    // dispatcher instead of the GLib one: GLib writes to its wake-up descriptor for every
    // event posted to a thread, and each request posts several. The thread that is already
    // running (a desktop's GUI thread, with its GLib integration) keeps its dispatcher, and an
    // environment that chose for itself keeps its choice.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // Value types of queued signals between session threads and the main thread. Response
    // events and request payloads are QObjects, which cannot be copied: they travel by pointer
    // only.
    qRegisterMetaType<StreamProtocol>("OrvoStreamData");
    qRegisterMetaType<RequestProtocol*>("OrvoRequestProtocol*");
    qRegisterMetaType<QList<QPair<QString, int>>>("StringIdMappingList");
    qRegisterMetaType<Protocol::Id>("Protocol::Id");
    qRegisterMetaType<QPointer<Session>>("QPointer<Session>");
    qRegisterMetaType<Session::PushScope>("Session::PushScope");
    qRegisterMetaType<StringMultiMap>("QMultiMap<QString, QString>");
    SerialJsonDocument::registerMetaType();
}

Server::Server(QObject* parent)
    : QObject(parent)
    , m_sessionProxy(new SessionProxy(this))
    , m_config(new ServerConfig(this))
    , m_webSession(new WebSession(this))
    , m_filePool(std::make_shared<DbFilePool>())
{
    connect(m_sessionProxy, &SessionProxy::sigClientConnected, this, &Server::onClientConnected);
    connect(m_sessionProxy, &SessionProxy::sigClientDisconnected, this, &Server::onClientDisconnected);
    connect(m_sessionProxy, &SessionProxy::webRequestServerStarted, this, &Server::registerWebRequestCommands);
}

Server::~Server()
{
    // Deleted by hand, not left to the QObject parent, which would delete it only after this
    // class's members are gone. The pointer is cleared so that running() answers false from here
    // on.
    delete m_sessionProxy;
    m_sessionProxy = nullptr;
    setApplication(nullptr);
    // A connection opened on the file later belongs to no server: it gets the default pool.
    DbFilePool::detach(m_filePoolDatabase, m_filePool.get());
}

void Server::setApplication(Application* application)
{
    if (m_application) {
        // The registries let go of the old application before the new one is held, so they do not
        // hold both at once. deleteLater() lets calls still running in the old one return first.
        SharedRegistries::release();
        m_application->deleteLater();
    }
    m_application = application;
    if (!m_application)
        return;
    m_application->setParent(this);
    SharedRegistries::hold(m_application);
}

void Server::applyPeerLimits()
{
    // Each default exists twice, once in the configuration and once where it is used; the build
    // fails if a pair drifts apart. Times are seconds in the configuration and milliseconds in
    // Session, hence the factor 1000.
    static_assert(ServerConfig::DefaultIncompleteFrameBudget == FrameHandler::DefaultIncompleteFrameBudget, "one default");
    static_assert(ServerConfig::DefaultTlsHandshakeTimeout * 1000 == Session::DefaultHandshakeTimeout, "one default");
    static_assert(ServerConfig::DefaultFirstFrameTimeout * 1000 == Session::DefaultFirstFrameTimeout, "one default");
    static_assert(ServerConfig::DefaultFrameProgressTimeout * 1000 == Session::DefaultFrameProgressTimeout, "one default");
    static_assert(ServerConfig::DefaultMinFrameRate == Session::DefaultMinFrameRate, "one default");
    static_assert(ServerConfig::DefaultFrameRateGrace * 1000 == Session::DefaultFrameRateGrace, "one default");
    // Multiplied in 64 bits and capped: 3,000,000 seconds would be 3,000,000,000 ms, more than an
    // int holds, and becomes 2,147,483,647 instead of wrapping to a negative time.
    const auto ms = [](int seconds) { return int(std::min<qint64>(qint64(seconds) * 1000, INT_MAX)); };
    // These setters are static, so they set values for the whole process and the last start wins;
    // only the connection limits below belong to this server's proxy.
    Session::setPeerTimeouts(ms(m_config->m_tlsHandshakeTimeout), ms(m_config->m_firstFrameTimeout),
                             ms(m_config->m_frameProgressTimeout));
    Session::setFrameRateLimit(m_config->m_minFrameRate, ms(m_config->m_frameRateGrace));
    FrameHandler::setIncompleteFrameBudget(m_config->m_incompleteFrameBudget);
    // DerivedLimit marks a limit that is not configured; the proxy's own default is used then.
    const int maxConnections = m_config->m_maxConnections != ServerConfig::DerivedLimit
            ? m_config->m_maxConnections : SessionProxy::defaultMaxConnections();
    const int maxPerAddress = m_config->m_maxConnectionsPerAddress != ServerConfig::DerivedLimit
            ? m_config->m_maxConnectionsPerAddress : SessionProxy::defaultMaxConnectionsPerAddress();
    m_sessionProxy->setConnectionLimits(maxConnections, maxPerAddress);
}

bool Server::running() const
{
    return m_sessionProxy && m_sessionProxy->isRunning();
}

QString Server::databasePath() const
{
    return m_config->m_dbLocation;
}

QString Server::accountId() const
{
    return m_config->m_accountId;
}

QString Server::publishHost() const
{
    return m_config->m_publishHost;
}

bool Server::isDemo() const
{
    return m_config->m_demo;
}

QString Server::enableLocalLoginSecret()
{
    // Filled as whole 32-bit words, eight of them for 32 bytes. In base64 without padding that is
    // 256 bits at 6 per character, so 43 characters, and the URL alphabet needs no escaping.
    quint32 words[LocalLoginSecretBytes / sizeof(quint32)];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char*>(words), int(sizeof(words)));
    const QString secret =
        QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QMutexLocker locker(&m_localLoginMutex);
    m_localLoginSecret = secret;
    return secret;
}

bool Server::requiresLocalLoginSecret() const
{
    QMutexLocker locker(&m_localLoginMutex);
    return !m_localLoginSecret.isEmpty();
}

bool Server::isLocalLoginSecret(const QString& presented) const
{
    QMutexLocker locker(&m_localLoginMutex);
    // Without a secret set nothing matches, not even an empty text. Leaving early on the length
    // gives nothing away, since enableLocalLoginSecret() makes the same length each time.
    if (m_localLoginSecret.isEmpty() || presented.size() != m_localLoginSecret.size())
        return false;
    // No early exit: the time taken tells nothing of how much of a guess was right.
    ushort diff = 0;
    // XOR gives 0 only for equal characters and OR keeps each difference: 'a' against 'c' sets 2,
    // which later matches cannot clear.
    for (int i = 0; i < presented.size(); ++i)
        diff |= presented.at(i).unicode() ^ m_localLoginSecret.at(i).unicode();
    return diff == 0;
}

// Ends in exactly one of sigStarted and sigStartError, except when the server already runs: then
// it returns without a signal.
void Server::start()
{
    if (running())
        return;
    if (!m_sessionProxy->sessions().isEmpty()) {
        // Opening the database would wait for the database lock on this thread while those
        // sessions still work; they would wait for this thread in turn.
        qDebug() << "FAIL Sessions of the last run are still closing" << Q_FUNC_INFO;
        Q_EMIT sigStartError();
        return;
    }

    // An account id means a local socket, an empty id a TCP port. The TLS files are loaded either
    // way, but only the TCP start fails without them.
    const bool tcp = m_config->m_accountId.isEmpty();
    // Checked before anything is written: a start that cannot listen changes nothing.
    if (!installTlsMaterial() && tcp) {
        qDebug() << "FAIL Could not start server on port" << Q_FUNC_INFO;
        Q_EMIT sigStartError();
        return;
    }

    static_assert(ServerConfig::DefaultMaxRequestParameters == RequestEvent::DefaultMaxParameters, "one default");
    static_assert(ServerConfig::DefaultMaxRequestParameterBytes == RequestEvent::DefaultMaxParameterBytes, "one default");
    static_assert(ServerConfig::DefaultSendQueueLimit == Client::DefaultSendQueueLimit, "one default");
    RequestEvent::setMaxParameters(m_config->m_maxRequestParameters);
    RequestEvent::setMaxParameterBytes(m_config->m_maxRequestParameterBytes);
    Client::setSendQueueLimit(m_config->m_sendQueueLimit);
    applyPeerLimits();
    // Attached before any connection to the database is opened, since a connection finds its file
    // pool by the database path.
    setUpFilePool();

    const FirstStart firstStart = prepareFirstStart();
    if (firstStart == FirstStart::Failed) {
        qDebug() << "FAIL Could not prepare the account database" << Q_FUNC_INFO;
        Q_EMIT sigStartError();
        return;
    }
    // Only for a file that was there before: a freshly prepared one already has no administrator
    // password.
    if (firstStart == FirstStart::No && m_config->m_resetPasswords)
        resetAdministratorPassword();
    makeStoredFilesPrivate();

    // Left over when an earlier start opened the database but could not listen; stop() clears it
    // only for a running server.
    if (m_database)
        m_database->deleteLater();
    m_database = new Database(this);
    m_database->initServerConnection(m_config->m_dbLocation);
    // The file at the location may have been replaced since anything was read from it.
    forgetDatabaseState(m_config->m_dbLocation);

    if (!m_config->m_barebones) {
        // A database that is not at the server's schema is not served: the failed step left it
        // at the last good version, and the next start continues from there.
        DbUpdate update(this, m_database);
        if (!update.update()) {
            qDebug() << "FAIL Schema update failed, not listening" << Q_FUNC_INFO;
            // Closed and forgotten at once, so the next start() opens the file anew and no cache
            // keeps values read from it during the failed update.
            m_database->close();
            m_database->deleteLater();
            m_database = nullptr;
            forgetDatabaseState(m_config->m_dbLocation);
            Q_EMIT sigStartError();
            return;
        }
    }

    const QString accountId = m_config->m_accountId;
    qDebug() << "Beginning to listen on the network" << accountId << m_config->port() << Q_FUNC_INFO;
    if (!tcp) {
        if (m_sessionProxy->onInitLocalSocket(accountId)) {
            qDebug() << "OK Server is listening on local socket" << Q_FUNC_INFO;
            Q_EMIT sigStarted();
        } else {
            qDebug() << "FAIL Could not start server on local socket" << Q_FUNC_INFO;
            Q_EMIT sigStartError();
        }
        return;
    }
    if (m_sessionProxy->onInit(m_config->port())) {
        qDebug() << "OK Started server on port" << Q_FUNC_INFO;
        Q_EMIT sigStarted();
    } else {
        qDebug() << "FAIL Could not start server on port" << Q_FUNC_INFO;
        Q_EMIT sigStartError();
    }
}

// Finishes without success when the server was not running, otherwise with success once no session
// is left. Sessions may still be closing after onShutdown(), so the result can finish well after
// this returns; until they are gone start() refuses.
AsyncResult* Server::stop()
{
    auto* result = new AsyncResult(this);
    if (!running()) {
        result->setFinished();
        return result;
    }
    if (m_database) {
        m_database->close();
        m_database->deleteLater();
        m_database = nullptr;
        // Only this server's file: another server of the process keeps what it remembers.
        forgetDatabaseState(m_config->m_dbLocation);
    }
    // Local-only and demo mode hold for one run; the next start needs them set again.
    m_config->m_localOnly = false;
    m_config->setDemo(false);
    m_sessionProxy->onShutdown();

    if (m_sessionProxy->sessions().isEmpty()) {
        result->setSuccess();
        result->setFinished();
        return result;
    }
    SessionProxy* listener = m_sessionProxy;
    // result is the context object, so deleting it also ends the connection. Disconnects that
    // leave other sessions open are passed over; with three sessions the third one finishes the
    // result.
    connect(listener, &SessionProxy::sigClientDisconnected, result, [listener, result] {
        if (!listener->sessions().isEmpty())
            return;
        result->setSuccess();
        result->setFinished();
    });
    return result;
}

void Server::onClientConnected(Session* session)
{
    ++m_clientCount;
    Q_EMIT sigClientConnected(session);
}

void Server::onClientDisconnected(Session* session)
{
    --m_clientCount;
    Q_EMIT sigClientDisconnected(session);
}

void Server::registerWebRequestCommands(WebRequestServer* requestServer)
{
    if (m_application && requestServer)
        m_application->registerWebRequestCommands(this, requestServer);
}

// Nothing is changed until the files have been read and matched, so after a failure the previous
// configuration stays in use. The first certificate of the file must be the server's own, followed
// by its chain.
bool Server::installTlsMaterial()
{
    QFile certificateFile(m_config->m_tlsCertificate);
    QFile keyFile(m_config->m_tlsKey);
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        qDebug() << "FAIL Cannot read TLS certificate or key" << m_config->m_tlsCertificate
                 << m_config->m_tlsKey << Q_FUNC_INFO;
        return false;
    }
    const QByteArray certificatePem = certificateFile.readAll();
    const QByteArray keyPem = keyFile.readAll();
    const QByteArray passPhrase = m_config->m_tlsPassPhrase.toUtf8();
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificatePem, QSsl::Pem);
    const QSslKey key = readPrivateKey(keyPem, passPhrase);
    // A key of another certificate would only show in every single handshake.
    if (chain.isEmpty() || chain.first().isNull() || key.isNull()
        || !SslConfiguration::keyBelongsToCertificate(certificatePem, keyPem, passPhrase)) {
        qDebug() << "FAIL Unusable TLS certificate or key" << m_config->m_tlsCertificate
                 << m_config->m_tlsKey << Q_FUNC_INFO;
        return false;
    }
    // Not the default configuration: its CA list (the system's) would be sent along as the
    // certificate chain. Further certificates of the file are the chain.
    QSslConfiguration configuration;
    configuration.setLocalCertificate(chain.first());
    configuration.setCaCertificates(chain.mid(1));
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setProtocol(QSsl::SecureProtocols);
    {
        // tlsConfiguration() reads under the same lock and returns a copy, so a reader on another
        // thread gets the old or the new configuration, never a mixture.
        QMutexLocker locker(&m_tlsMutex);
        m_tlsConfiguration = configuration;
    }
    // A desktop pins its embedded server's certificate from here; another server of the
    // process installing its own does not change what this one presents.
    SslConfiguration::instance()->setSslConfiguration(configuration);
    return true;
}

QSslConfiguration Server::tlsConfiguration() const
{
    QMutexLocker locker(&m_tlsMutex);
    return m_tlsConfiguration;
}

void Server::setUpFilePool()
{
    // The pool of a running server is in use by its sessions, so its path and limits are left
    // alone.
    if (running())
        return;
    m_filePool->setBasePath(m_config->filesDirectory());
    m_filePool->setStorageQuota(m_config->m_storageQuota);
    m_filePool->setMaxFileSize(m_config->m_maxFileSize);
    const QString database = m_config->m_dbLocation;
    // After a change of location the old path must not keep leading to this pool; for an unchanged
    // path attach() alone is enough.
    if (database != m_filePoolDatabase)
        DbFilePool::detach(m_filePoolDatabase, m_filePool.get());
    m_filePoolDatabase = database;
    DbFilePool::attach(database, m_filePool);
}

void Server::makeStoredFilesPrivate()
{
    // Before the first session can reach a stored file. A storage not made yet is made private
    // with the first file stored.
    const QString storage = m_filePool->basePath();
    if (!QFileInfo(storage).isDir())
        return;
    const int changed = PrivateStorage::restrictTree(storage);
    if (changed < 0)
        qDebug() << "FAIL Stored files not all private in" << storage << Q_FUNC_INFO;
    else if (changed > 0)
        qDebug() << "Stored files made private:" << changed << Q_FUNC_INFO;
}

// No means that an existing file is used as it is, Done that a new one is in place, Failed that
// this call put none there. With barebones set, an existing database is replaced by a fresh one at
// each start.
Server::FirstStart Server::prepareFirstStart()
{
    const QString path = m_config->m_dbLocation;
    if (!m_config->m_barebones && QFileInfo::exists(path))
        return FirstStart::No;

    // Prepared beside the location and moved into place only when complete: a failure leaves
    // no half-prepared account behind, and the next start tries again.
    const QString staging = path + QStringLiteral(".new");
    // The empty suffix is the staging file itself. It has to go because QFile::copy() does not
    // overwrite, and its journals because SQLite could apply them to the new copy.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(staging + QLatin1String(suffix));
    if (!QFile::copy(TemplateDatabase, staging)) {
        qDebug() << "FAIL Could not copy the template database to" << staging << Q_FUNC_INFO;
        return FirstStart::Failed;
    }
    // The copy keeps the resource's read-only mode.
    QFile::setPermissions(staging, QFile::ReadOwner | QFile::WriteOwner);

    // Made before the updates because the password value and the implicit group both depend on it.
    const QString guid = QUuid::createUuid().toString(QUuid::WithBraces);
    bool prepared = false;
    {
        // A separate connection whose scope ends before the move; the transaction has its own
        // scope inside so that it is over when the file is closed.
        Database db;
        db.init(staging);
        if (!db.isOpen()) {
            qDebug() << "Could not initialized DbPool barebones db." << Q_FUNC_INFO;
        } else {
            SqlTransaction transaction(&db);
            bool ok = transaction.isActive();
            if (ok) {
                OrvoSqlQuery update(&db);
                update.prepare(QStringLiteral("UPDATE entity_data SET creationdate = :creationTime,     guid = :guid"
                                              " WHERE entity_id = 1;"));
                update.bindValue(QStringLiteral(":creationTime"), utcDateTimeToString(QDateTime::currentDateTimeUtc()));
                update.bindValue(QStringLiteral(":guid"), guid);
                // Exactly one row must change; a template without entity 1 would otherwise pass as
                // prepared with no administrator.
                ok = update.exec() && update.numRowsAffected() == 1;
            }
            if (ok) {
                OrvoSqlQuery password(&db);
                password.prepare(QStringLiteral("INSERT INTO field_password_data (entity_id, field_value)"
                                                " VALUES (1, :password)"));
                password.bindValue(QStringLiteral(":password"), noPasswordValue(guid));
                ok = password.exec();
                if (!ok)
                    qDebug() << "Failed to initialize default password in DbPool barebones db." << Q_FUNC_INFO;
            }
            if (ok) {
                ok = UserServer::SharedFunctionality(&db).ensureImplicitUserGroup(nullptr, guid);
                if (!ok)
                    qDebug() << "FAIL Could not create the administrator's implicit group" << Q_FUNC_INFO;
            }
            // Each step runs only if those before it worked, and a failed one leaves prepared
            // false without a commit, so the staging files are deleted below.
            prepared = ok && transaction.commit();
        }
        db.close();
    }
    // The staging file is moved to the location, whose state the start forgets afterwards.
    forgetDatabaseState(staging);

    // A journal left by an earlier file under the same name would be played into the new one.
    if (prepared) {
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        // On POSIX systems std::rename replaces an existing file in one step, where QFile::rename
        // would refuse; that lets a barebones start swap out an old database. The staging file
        // lies in the same directory, so the move stays within it.
        prepared = std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(path).constData()) == 0;
        if (!prepared)
            qDebug() << "FAIL Could not move the prepared database to" << path << Q_FUNC_INFO;
    }
    if (!prepared) {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(staging + QLatin1String(suffix));
        return FirstStart::Failed;
    }
    return FirstStart::Done;
}

// Runs before start() opens the server's own connection and therefore uses one of its own. It
// writes the value of an empty password; if a step fails, the stored password stays and the start
// goes on.
void Server::resetAdministratorPassword()
{
    Database db;
    db.init(m_config->m_dbLocation);
    if (!db.isOpen())
        return;
    {
        SqlTransaction transaction(&db);
        if (!transaction.isActive())
            return;
        QString guid;
        {
            OrvoSqlQuery select(&db);
            select.prepare(QStringLiteral("SELECT guid  FROM entity_data WHERE entity_data.entity_id = 1"));
            guid = db.stringQuery(select);
        }
        if (guid.isEmpty())
            return;
        // Insert or replace: an administrator without a password row could not log in at all.
        OrvoSqlQuery reset(&db);
        reset.prepare(QStringLiteral("INSERT OR REPLACE INTO field_password_data (entity_id, field_value)"
                                     " VALUES (1, :newPassword)"));
        reset.bindValue(QStringLiteral(":newPassword"), noPasswordValue(guid));
        if (reset.exec() && transaction.commit())
            qDebug() << "OK Administrator password reset" << Q_FUNC_INFO;
    }
    db.close();
}

// Gives the administrator a name to log in with, as long as no password was set, and answers with
// one of two signals: localConfigurationComplete with the final login name, or
// localConfigurationFailed. Called from another thread it queues itself to the server's thread, so
// the answer comes later.
void Server::configureLocalLogin(const QString& firstName, const QString& lastName)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, firstName, lastName] { configureLocalLogin(firstName, lastName); },
                                  Qt::QueuedConnection);
        return;
    }
    if (!m_database || !m_database->isOpen()) {
        qDebug() << "FAIL No database available" << Q_FUNC_INFO;
        Q_EMIT localConfigurationFailed();
        return;
    }

    QString loginName;
    bool stored = false;
    {
        SqlTransaction transaction(m_database);
        OrvoSqlQuery admin(m_database);
        // The left join also yields a row when the administrator has no password row; the password
        // is then empty and counts as not set.
        admin.prepare(QStringLiteral("SELECT guid,       field_value  FROM entity_data       LEFT JOIN       "
                                     "field_password_data USING ( entity_id ) WHERE entity_data.entity_id = 1"));
        if (!transaction.isActive() || !admin.exec() || !admin.next()) {
            qDebug() << Q_FUNC_INFO << "failed query";
            admin.debugDump();
            Q_EMIT localConfigurationFailed();
            return;
        }
        const QString guid = admin.value(0).toString();
        const QString password = admin.value(1).toString();
        if (guid.isEmpty()) {
            qDebug() << "FAIL Admin not yet configured" << Q_FUNC_INFO;
            Q_EMIT localConfigurationFailed();
            return;
        }
        // Either no stored password or the value that an empty one gives for this guid counts as
        // unprotected.
        if (!password.isEmpty() && password != noPasswordValue(guid)) {
            qDebug() << "FAIL Admin is password protected" << Q_FUNC_INFO;
            Q_EMIT localConfigurationFailed();
            return;
        }

        // A name the account does not hold is an empty one: the name columns take no NULL.
        QString first = firstName.isNull() ? QStringLiteral("") : firstName;
        QString last = lastName.isNull() ? QStringLiteral("") : lastName;
        // One name alone is taken as it is. With both, blanks go first and then the initial joins
        // the last name: "Anna Maria" and "van Berg" give "avanberg".
        if (first.isEmpty()) {
            loginName = last;
        } else if (last.isEmpty()) {
            loginName = first;
        } else {
            first.remove(QLatin1Char(' '));
            last.remove(QLatin1Char(' '));
            loginName = first.left(1).toLower() + last.toLower();
        }
        // Without a name nobody could log in with it.
        if (!loginName.isEmpty())
            loginName = uniqueLoginName(m_database, AdministratorEntityId, loginName);
        // The chain stops at the first failed write and commits only after all three, so names and
        // login name change together or not at all.
        stored = !loginName.isEmpty()
            && writeAdminField(m_database, QStringLiteral("field_lastname_data"), last)
            && writeAdminField(m_database, QStringLiteral("field_firstname_data"), first)
            && writeAdminField(m_database, QStringLiteral("field_name_data"), loginName)
            && transaction.commit();
    }
    if (!stored) {
        qDebug() << "FAIL Local login not configured" << Q_FUNC_INFO;
        Q_EMIT localConfigurationFailed();
        return;
    }
    Q_EMIT localConfigurationComplete(loginName);
}

// With a passHash the login token is installed first and the fields are written only if that
// worked; without one only the fields are written. Either way result gets its success only when
// the fields were stored.
void Server::configureAdminAccount(const QJsonObject& information, AsyncResult* result)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, information, result] { configureAdminAccount(information, result); },
                                  Qt::QueuedConnection);
        return;
    }
    // Created after the change of thread: a child object has to live in its parent's thread.
    if (!result)
        result = new AsyncResult(this);
    if (!m_database || !m_database->isOpen()) {
        qDebug() << "FAIL No database available" << Q_FUNC_INFO;
        result->setFinished();
        return;
    }
    const QString passHash = information.value(QStringLiteral("passHash")).toString();
    if (passHash.isEmpty()) {
        if (applyAdminInformation(information))
            result->setSuccess();
        result->setFinished();
        return;
    }
    const QString adminGuid = readAdminGuid(m_database);
    AsyncResult* install = AuthModule::installLoginToken(m_database, adminGuid, passHash, QDateTime(),
                                                         AuthModule::ServerAccount);
    // The server's context, not the result's: the result may belong to a pool thread, and the
    // database work must stay on this one.
    connect(install, &AsyncResult::finished, this, [this, install, information, result] {
        if (!install->isSuccess())
            qDebug() << "FAIL Installing admin login token" << install->error() << Q_FUNC_INFO;
        else if (applyAdminInformation(information))
            result->setSuccess();
        result->setFinished();
    });
}

// Takes the information by value because it replaces "name" in it. The result is false without an
// open database, without a known administrator or after the first failed write.
bool Server::applyAdminInformation(QJsonObject information)
{
    bool ok = false;
    QString name;
    QString adminGuid;
    if (m_database && m_database->isOpen()) {
        // One hold of the database lock for the whole step.
        DatabaseLocker locker;
        QString current;
        {
            OrvoSqlQuery query(m_database);
            query.prepare(QStringLiteral("SELECT field_value  FROM field_name_data WHERE field_name_data.entity_id = 1"));
            current = m_database->stringQuery(query);
        }
        name = current;
        // An empty name or the literal "admin" counts as not chosen yet and may give way to the
        // derived one; another name stays the starting point.
        if (current.isEmpty() || current == QLatin1String("admin")) {
            const QString derived = derivedAdminName(information);
            if (!derived.isEmpty())
                name = derived;
        }
        adminGuid = readAdminGuid(m_database);
        const qint32 adminId = DbEntityCache::instance()->entityIdFromGuid(adminGuid, m_database);
        // Another user's name is never taken over, nor reported as the administrator's.
        if (!name.isEmpty())
            name = uniqueLoginName(m_database, adminId, name);
        // Overrides a "name" sent by the caller, so the loop below stores only the checked one. If
        // it came out empty, the loop skips the field and the stored name stays.
        information.insert(QStringLiteral("name"), name);

        QJsonObject loggable = information;
        loggable.remove(QStringLiteral("passHash"));
        qDebug().noquote() << "Configuring admin account as"
                           << QString::fromUtf8(QJsonDocument(loggable).toJson(QJsonDocument::Compact));

        // An id of 0 means the guid has no entity; the loop then ends before its first write.
        ok = adminId != 0;
        const QList<QPair<QString, QString>> fields{
            {QStringLiteral("firstname"), QStringLiteral("field_firstname_data")},
            {QStringLiteral("lastname"), QStringLiteral("field_lastname_data")},
            {QStringLiteral("email"), QStringLiteral("field_email_data")},
            {QStringLiteral("name"), QStringLiteral("field_name_data")},
        };
        for (const auto& field : fields) {
            if (!ok)
                break;
            // A field missing from the information keeps its stored value, whereas one present
            // with an empty text overwrites it; only "name" is never written empty.
            if (!information.contains(field.first) || (field.first == QLatin1String("name") && name.isEmpty()))
                continue;
            OrvoSqlQuery write(m_database);
            write.prepare(QStringLiteral("INSERT OR REPLACE INTO $table (  entity_id,  field_value ) VALUES (  ?,  ? )"),
                          {{QStringLiteral("table"), field.second}});
            write.addBindValue(adminId);
            write.addBindValue(information.value(field.first).toString());
            ok = write.exec();
            if (!ok)
                qDebug() << "FAIL Update of" << field.first << "at" << field.second << Q_FUNC_INFO;
        }
    }

    // Reached after the database lock has been released. The two filters are opposites, so each
    // session gets one push: the administrator's sessions the new user name, the rest a plain
    // change notice.
    if (ok) {
        const EventTarget target(QStringLiteral("UserServer"), QStringLiteral("UserSetProperties"));
        PushProtocol* credentials = PushFactory::build(QStringLiteral("CredentialsChanged"), target,
                                                       {EventData(QStringLiteral("username"), name)});
        PushProtocol* modified = PushFactory::build(QStringLiteral("UserModified"), target,
                                                    {EventData(QStringLiteral("guid"), adminGuid),
                                                     EventData(QStringLiteral("requestUserGuid"), adminGuid)});
        qDebug() << "Notifying admin about credentials change" << Q_FUNC_INFO;
        m_sessionProxy->broadcastPush(credentials, [adminGuid](Session* session) {
            return session->userGuid() == adminGuid;
        });
        qDebug() << "Notifying everyone else about a simple user change" << Q_FUNC_INFO;
        m_sessionProxy->broadcastPush(modified, [adminGuid](Session* session) {
            return session->userGuid() != adminGuid;
        });
        qDebug() << "OK Notifications sent" << Q_FUNC_INFO;
    }
    // Done even after a failure, since fields written before the failed one may already be stored.
    m_sessionProxy->clearAuthCache();
    return ok;
}

void Server::orvoUserModified(const QString& senderGuid, const QJsonArray& users)
{
    if (m_config->m_accountId.isEmpty())
        return;
    // The service has no use for passwords, and a report is no place for them.
    QJsonArray sent;
    for (const QJsonValue& user : users) {
        QJsonObject object = user.toObject();
        object.remove(QStringLiteral("password"));
        sent.append(object);
    }
    QString sender = senderGuid;
    // The service gets the sender without braces: "{abc}" is sent as "abc".
    sender.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    const QJsonObject body{{QStringLiteral("users"), sent}, {QStringLiteral("sender"), sender}};
    // Called on the server's thread this runs at once, from another thread it is queued; either
    // way the web session is used from the server's thread.
    QMetaObject::invokeMethod(this, [this, body] {
        postReport(QStringLiteral("/orvo/user/modified"), body, [this](HttpRequest* request) {
            connect(request, &HttpRequest::response, this, &Server::installPinTokens);
        });
    });
}

void Server::orvoUserActivity(const QString& activity, const QJsonObject& payload)
{
    if (m_config->m_accountId.isEmpty())
        return;
    const QJsonObject body{{QStringLiteral("activity"), activity}, {QStringLiteral("payload"), payload}};
    // The empty function means that nobody listens for an answer.
    QMetaObject::invokeMethod(this, [this, body] { postReport(QStringLiteral("/orvo/user/activity"), body, {}); });
}

void Server::orvoUserMailchange(const QString& requesterGuid, const QString& userGuid, const QString& email)
{
    if (m_config->m_accountId.isEmpty())
        return;
    const QJsonObject user{{QStringLiteral("guid"), userGuid}, {QStringLiteral("email"), email}};
    const QJsonObject body{{QStringLiteral("users"), QJsonArray{user}}};
    // Braced because these are compared with session guids; the body keeps the guid as it was
    // passed.
    const QString requester = bracedGuid(requesterGuid);
    const QString affected = bracedGuid(userGuid);
    QMetaObject::invokeMethod(this, [this, body, requester, affected] {
        postReport(QStringLiteral("/orvo/user/mailchange"), body, [this, requester, affected](HttpRequest* request) {
            // A time-out reports the cancelled reply as a network error first: one answer only.
            auto answered = std::make_shared<bool>(false);
            // std::exchange() sets the flag and returns its old value, so the first signal passes
            // and a later one returns here. The flag is shared because the slots hold separate
            // copies of their captures.
            const auto webError = [this, requester, answered] {
                if (std::exchange(*answered, true))
                    return;
                pushToUser(requester, QStringLiteral("WebError"), QString(), QString());
            };
            connect(request, &HttpRequest::response, this,
                    [this, requester, affected, answered](const QByteArray& data) {
                        if (!std::exchange(*answered, true))
                            onMailchangeAnswer(requester, affected, data);
                    });
            connect(request, &HttpRequest::networkTimeout, this, webError);
            connect(request, &HttpRequest::networkError, this, webError);
        });
    });
}

// Works in two steps: the request object is opened first, and the rest happens when that has
// finished. The account and password hash are added only then, so callers' bodies do not carry
// them.
void Server::postReport(const QString& path, QJsonObject body, const std::function<void(HttpRequest*)>& connectAnswer)
{
    AsyncResult* opened = m_webSession->openHttpRequest();
    connect(opened, &AsyncResult::finished, this, [this, opened, path, body, connectAnswer]() mutable {
        auto* request = opened->result().value<HttpRequest*>();
        if (!opened->isSuccess() || !request) {
            qDebug() << "FAIL" << path << request << Q_FUNC_INFO;
            return;
        }
        body.insert(QStringLiteral("account"), m_config->m_accountId);
        body.insert(QStringLiteral("passHash"), CryptoUtil::makePassHash(m_webSession->accountPassword));
        // Connected before post(), so that no answer can arrive unheard.
        if (connectAnswer)
            connectAnswer(request);
        QUrl url = m_webSession->baseUrl;
        url.setPath(path);
        url.setQuery(QUrlQuery{{QStringLiteral("_format"), QStringLiteral("json")}});
        HttpRequest::PostData post;
        post.url = url;
        post.data = QJsonDocument(body).toJson(QJsonDocument::Indented);
        post.mimeType = QMimeDatabase().mimeTypeForName(QStringLiteral("application/json"));
        post.csrfToken = m_webSession->csrfToken;
        post.timeout = ReportTimeout;
        request->post(post);
    });
}

// An answer that is not a JSON array leaves the list empty and installs nothing. Entries stand
// alone: one without a PIN hash or guid, or for a user who is not live, is skipped and the next
// one is still handled.
void Server::installPinTokens(const QByteArray& answer)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    // The answer carries PIN hashes: only their redacted form is written.
    qDebug().noquote() << "OK /orvo/user/modified http response" << HttpRequest::redactedText(answer);
    const QJsonArray entries = document.array();
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        const QString pinHash = object.value(QStringLiteral("pinHash")).toString();
        const QString guid = bracedGuid(object.value(QStringLiteral("guid")).toString());
        if (pinHash.isEmpty() || guid.isEmpty())
            continue;
        if (!m_database || !m_database->isOpen() || !isLiveUser(m_database, guid)) {
            qDebug() << "FAIL Installing user login token" << guid << "is no live user of this account" << Q_FUNC_INFO;
            continue;
        }
        AsyncResult* install = AuthModule::installLoginToken(m_database, guid, CryptoUtil::makePassHash(pinHash),
                                                             QDateTime(), AuthModule::ServerAccount);
        connect(install, &AsyncResult::finished, this, [install] {
            if (!install->isSuccess())
                qDebug() << "FAIL Installing user login token" << install->error() << Q_FUNC_INFO;
        });
    }
}

// Only the first entry is looked at. userGuid is already braced by orvoUserMailchange(), so only
// the guid from the answer needs braces for the comparison. Unreadable JSON gives no entries and
// ends as "WebError".
void Server::onMailchangeAnswer(const QString& requesterGuid, const QString& userGuid, const QByteArray& answer)
{
    const QJsonArray entries = QJsonDocument::fromJson(answer).array();
    if (entries.isEmpty()) {
        pushToUser(requesterGuid, QStringLiteral("WebError"), QString(), QString());
        return;
    }
    const QJsonObject first = entries.first().toObject();
    const QString guid = first.value(QStringLiteral("guid")).toString();
    // A PIN for anyone but the user whose address changes is handed to nobody.
    if (bracedGuid(guid) != userGuid) {
        qDebug() << "FAIL /orvo/user/mailchange answer names another user" << Q_FUNC_INFO;
        pushToUser(requesterGuid, QStringLiteral("WebError"), QString(), QString());
        return;
    }
    pushToUser(requesterGuid, QStringLiteral("PinReceived"), guid, first.value(QStringLiteral("pinHash")).toString());
}

// Only "PinReceived" carries data; for another event guid and pinHash are ignored. The filter
// picks all sessions of the user, so the push reaches nobody if the user is not connected.
void Server::pushToUser(const QString& userGuid, const QString& eventName, const QString& guid, const QString& pinHash)
{
    QList<EventData> data;
    if (eventName == QLatin1String("PinReceived"))
        data = {EventData(QStringLiteral("guid"), guid), EventData(QStringLiteral("pinHash"), pinHash)};
    PushProtocol* push = PushFactory::build(eventName, MailchangeTarget, data);
    m_sessionProxy->broadcastPush(push, [userGuid](Session* session) { return session->userGuid() == userGuid; });
}

void Server::archiveCurrentAccount(AsyncResult* result)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, result] { archiveCurrentAccount(result); }, Qt::QueuedConnection);
        return;
    }
    if (!result)
        result = new AsyncResult(this);
    // The folder must not move while the database is open or sessions still work in it, so the
    // move waits for stop(). If the server was not running, stop() reports no success and nothing
    // is archived.
    AsyncResult* stopped = stop();
    connect(stopped, &AsyncResult::finished, this, [this, stopped, result] {
        if (stopped->isSuccess())
            finishArchive(result);
        else
            result->setFinished();
    });
}

void Server::finishArchive(AsyncResult* result)
{
    // An empty path would name the working directory.
    if (m_config->m_dbLocation.isEmpty() || m_config->m_archiveDirectory.isEmpty()) {
        qDebug() << "FAIL No account folder or archive configured" << Q_FUNC_INFO;
        result->setFinished();
        return;
    }
    // For a database /srv/accounts/a1/data.db3 and the archive /srv/archive, the folder
    // /srv/accounts/a1 moves to /srv/archive/a1; the whole folder goes, not just the database
    // file.
    const QFileInfo accountFolder(QFileInfo(m_config->m_dbLocation).absolutePath());
    const QString archive = QDir(m_config->m_archiveDirectory).absolutePath();
    const QString accountTarget = archive + QLatin1Char('/') + accountFolder.fileName();
    if (!moveFolder(accountFolder.absoluteFilePath(), accountTarget)) {
        result->setFinished();
        return;
    }

    // Without an open log file the logger's folder is only the working directory; the log
    // folder is then where the log would be, if it exists at all.
    Logger* logger = Logger::instance();
    QString logFolder;
    if (!logger->currentLogName().isEmpty()) {
        logFolder = logger->logDir.absolutePath();
    } else {
        logFolder = ServerConfig::dataLocation() + QLatin1Char('/') + Logger::LogDirName;
        if (!m_config->m_accountId.isEmpty())
            logFolder += QLatin1Char('/') + m_config->m_accountId;
    }
    // Shut down only after its folder is known, and before that folder is moved away beneath it.
    logger->shutdown();

    bool ok = true;
    // A missing log folder is no failure. Otherwise it ends inside the archived account, for
    // example as /srv/archive/a1/logs/a1; if that move fails, the account folder stays archived
    // but the result has no success.
    if (QFileInfo::exists(logFolder)) {
        const QString logTarget = accountTarget + QStringLiteral("/logs/");
        ok = QDir().mkpath(logTarget) && moveFolder(logFolder, logTarget + QFileInfo(logFolder).fileName());
    }
    if (ok)
        result->setSuccess();
    result->setFinished();
}

} // namespace AppServer
