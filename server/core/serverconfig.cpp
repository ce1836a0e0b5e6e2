/*
 * Fills the server's settings from a JSON object on disk and writes them back, with a default
 * behind every key. Reading passes each value through small helpers that turn a missing, mistyped
 * or out-of-range entry into its fallback, so one bad entry leaves the others intact. Writing
 * leaves out settings equal to their default, which the next read restores from the same
 * constants. The locations of database and stored files are not part of the JSON: they come from
 * the platform's standard folders, from demo mode or from code that sets the fields.
 */
#include "serverconfig.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>

#include <climits>
#include <cmath>

namespace AppServer {

bool ServerConfig::m_isMobile = false;

namespace {

// Reading and writing share these names, so the two cannot drift apart. Renaming a text here makes
// existing files lose that setting: the old key is ignored and the default applies.
const QString PortKey = QStringLiteral("port");
const QString TlsCertificateKey = QStringLiteral("tlsCertificate");
const QString TlsKeyKey = QStringLiteral("tlsKey");
const QString TlsPassPhraseKey = QStringLiteral("tlsPassPhrase");
const QString StorageQuotaKey = QStringLiteral("storageQuota");
const QString MaxFileSizeKey = QStringLiteral("maxFileSize");
const QString PublishHostKey = QStringLiteral("publishHost");
// Must equal the initial value of m_publishHost in the class; otherwise save would write the host
// of an untouched configuration as if it had been configured.
const QString DefaultPublishHost = QStringLiteral("localhost");
const QString MaxRequestParametersKey = QStringLiteral("maxRequestParameters");
const QString MaxRequestParameterBytesKey = QStringLiteral("maxRequestParameterBytes");
const QString SendQueueLimitKey = QStringLiteral("sendQueueLimit");
const QString MaxConnectionsKey = QStringLiteral("maxConnections");
const QString MaxConnectionsPerAddressKey = QStringLiteral("maxConnectionsPerAddress");
const QString TlsHandshakeTimeoutKey = QStringLiteral("tlsHandshakeTimeout");
const QString FirstFrameTimeoutKey = QStringLiteral("firstFrameTimeout");
const QString FrameProgressTimeoutKey = QStringLiteral("frameProgressTimeout");
const QString MinFrameRateKey = QStringLiteral("minFrameRate");
const QString FrameRateGraceKey = QStringLiteral("frameRateGrace");
const QString IncompleteFrameBudgetKey = QStringLiteral("incompleteFrameBudget");

// A non-empty text, else fallback.
QString textFrom(const QJsonValue& value, const QString& fallback)
{
    // toString gives an empty text for anything that is not a string, so a missing key, a number,
    // null and "" all end in the fallback.
    const QString text = value.toString();
    return text.isEmpty() ? fallback : text;
}

// Relative paths of the file are meant from the file's own folder, not from wherever the
// program was started; resource paths stay as they are.
QString pathFrom(const QJsonValue& value, const QString& fallback, const QString& cfgPath)
{
    const QString path = textFrom(value, fallback);
    if (path.startsWith(QLatin1Char(':')) || QDir::isAbsolutePath(path))
        return path;
    // With the file at /etc/app/server.cfg, "tls/a.pem" becomes /etc/app/tls/a.pem. The result is
    // absolute even when cfgPath itself is relative.
    return QFileInfo(cfgPath).absoluteDir().filePath(path);
}

// The integral value of a JSON number in [low, high), else fallback.
qint64 integralFrom(const QJsonValue& value, double low, double high, qint64 fallback)
{
    // Numbers written as text, such as "80", are refused here, as is a key that is absent.
    if (!value.isDouble())
        return fallback;
    double integral = 0;
    // The range is tested on the double before the cast, because converting an out-of-range double
    // to qint64 is undefined. The upper bound is exclusive since 2^63 is exact as a double while
    // 2^63 - 1 is not. 1e3 passes as 1000; 2.5 leaves a fraction of 0.5 and gives the fallback.
    if (std::modf(value.toDouble(), &integral) != 0.0 || integral < low || integral >= high)
        return fallback;
    return qint64(integral);
}

// A positive integral count that fits an int, else fallback.
int countFrom(const QJsonValue& value, int fallback)
{
    // Adding 1.0 makes the sum a double, so INT_MAX itself is still accepted and the int does not
    // overflow. 0 and negative numbers give the fallback.
    return int(integralFrom(value, 1, INT_MAX + 1.0, fallback));
}

// A positive integral size, else fallback.
qint64 sizeFrom(const QJsonValue& value, qint64 fallback)
{
    return integralFrom(value, 1, 9223372036854775808.0, fallback);
}

// A port field's value; anything else is unusable.
int portFrom(const QJsonValue& value)
{
    // Checks only for a whole number that fits an int, so 0 (AnyPort) is kept, while 80.5 gives
    // DefaultPort.
    return int(integralFrom(value, INT_MIN, INT_MAX + 1.0, ServerConfig::DefaultPort));
}

// Zero or more, up to what qint64 holds (2^63 itself does not fit); anything else means no
// limit.
qint64 limitFrom(const QJsonValue& value)
{
    // 0 is kept as a real limit of zero bytes. A stored -1 lies below the range and so ends as
    // NoLimit.
    return integralFrom(value, 0, 9223372036854775808.0, ServerConfig::NoLimit);
}

void ensureDir(const QString& path)
{
    QDir dir(path);
    // mkpath with "." creates the folder itself along with missing parents. Its result is not
    // checked here; a failure shows when a file in the folder is opened.
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
}

} // namespace

QString ServerConfig::defaultTlsCertificate()
{
    // The leading colon marks a Qt resource, which pathFrom passes through unchanged, so the
    // comparison in save still recognises the default after a load.
    return QStringLiteral(":/ssl/res/server.crt");
}

QString ServerConfig::defaultTlsKey()
{
    return QStringLiteral(":/ssl/res/server.key");
}

QString ServerConfig::defaultTlsPassPhrase()
{
    return QStringLiteral("Vt7-embedded-srv-2718x");
}

ServerConfig::ServerConfig(QObject* parent)
    : QObject(parent)
    , m_localOnly(m_isMobile)
{
}

int ServerConfig::port() const
{
    return m_localOnly ? m_localPort : m_port;
}

void ServerConfig::setDemo(bool demo)
{
    m_demo = demo;
    if (!demo)
        return;
    // load resets both locations but not m_demo, so demo mode has to be set after load for these
    // paths to last.
    m_dbLocation = dataLocation() + QStringLiteral("/demo/orvo.db3");
    setFilesDirectory(dataLocation() + QStringLiteral("/demo/files"));
}

void ServerConfig::setFilesDirectory(const QString& path)
{
    m_filesDirectory = path;
}

QString ServerConfig::filesDirectory() const
{
    // load fills this field, so changing m_dbLocation afterwards does not move the stored files;
    // setFilesDirectory must be called as well.
    if (!m_filesDirectory.isEmpty())
        return m_filesDirectory;
    // Never a folder of whatever the working directory is.
    if (m_dbLocation.isEmpty())
        return QString();
    // For a database at /data/a1/orvo.db3 this gives /data/a1/files.
    return QFileInfo(m_dbLocation).absoluteDir().filePath(QStringLiteral("files"));
}

QString ServerConfig::dataLocation()
{
    // Qt builds this path from the organisation and application names, so they must be set before
    // any location is derived from it.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString ServerConfig::configLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString ServerConfig::defaultDbLocation()
{
    return dataLocation() + QStringLiteral("/orvo.db3");
}

QString ServerConfig::defaultFilesLocation()
{
    return dataLocation() + QStringLiteral("/files");
}

QString ServerConfig::cfgLocation() const
{
    return configLocation() + QStringLiteral("/server.cfg");
}

void ServerConfig::ensureAppDataDir() const
{
    ensureDir(dataLocation());
}

void ServerConfig::ensureAppConfigDir() const
{
    ensureDir(configLocation());
}

void ServerConfig::load(const QString& path)
{
    m_dbLocation = defaultDbLocation();
    m_filesDirectory = defaultFilesLocation();
    ensureAppDataDir();
    ensureAppConfigDir();
    // Set before anything is read, because save writes to this path and pathFrom resolves relative
    // TLS paths against its folder.
    m_cfgPath = path.isEmpty() ? cfgLocation() : path;
    qDebug() << "[SERVER] Loading config" << m_cfgPath;

    QFile file(m_cfgPath);
    // The settings keep their present values here; only the two locations above have been reset.
    // For a fresh configuration that is not local-only, save then creates a file holding just the
    // port, 1337.
    if (!file.open(QIODevice::ReadOnly)) {
        save();
        return;
    }
    // Text that does not parse yields an empty object, so every lookup below finds nothing and
    // takes its fallback. A repeated load therefore also replaces earlier values whose keys are
    // absent.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    m_port = portFrom(object.value(PortKey));
    m_tlsCertificate = pathFrom(object.value(TlsCertificateKey), defaultTlsCertificate(), m_cfgPath);
    m_tlsKey = pathFrom(object.value(TlsKeyKey), defaultTlsKey(), m_cfgPath);
    m_tlsPassPhrase = textFrom(object.value(TlsPassPhraseKey), defaultTlsPassPhrase());
    m_storageQuota = limitFrom(object.value(StorageQuotaKey));
    m_maxFileSize = limitFrom(object.value(MaxFileSizeKey));
    m_publishHost = textFrom(object.value(PublishHostKey), DefaultPublishHost);
    m_maxRequestParameters = countFrom(object.value(MaxRequestParametersKey), DefaultMaxRequestParameters);
    m_maxRequestParameterBytes = sizeFrom(object.value(MaxRequestParameterBytesKey), DefaultMaxRequestParameterBytes);
    m_sendQueueLimit = sizeFrom(object.value(SendQueueLimitKey), DefaultSendQueueLimit);
    // DerivedLimit is 0, below the smallest count accepted, so writing 0 in the file means the
    // same as leaving the key out.
    m_maxConnections = countFrom(object.value(MaxConnectionsKey), DerivedLimit);
    m_maxConnectionsPerAddress = countFrom(object.value(MaxConnectionsPerAddressKey), DerivedLimit);
    m_tlsHandshakeTimeout = countFrom(object.value(TlsHandshakeTimeoutKey), DefaultTlsHandshakeTimeout);
    m_firstFrameTimeout = countFrom(object.value(FirstFrameTimeoutKey), DefaultFirstFrameTimeout);
    m_frameProgressTimeout = countFrom(object.value(FrameProgressTimeoutKey), DefaultFrameProgressTimeout);
    m_minFrameRate = countFrom(object.value(MinFrameRateKey), DefaultMinFrameRate);
    m_frameRateGrace = countFrom(object.value(FrameRateGraceKey), DefaultFrameRateGrace);
    m_incompleteFrameBudget = sizeFrom(object.value(IncompleteFrameBudgetKey), DefaultIncompleteFrameBudget);
}

void ServerConfig::save()
{
    ensureAppDataDir();
    ensureAppConfigDir();
    QFile file(m_cfgPath.isEmpty() ? cfgLocation() : m_cfgPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // Built from scratch rather than from the existing file, so keys this class does not know are
    // dropped by a save.
    QJsonObject object;
    object.insert(PortKey, port());
    // A relative path from the file was made absolute by load and is written back in that form.
    if (m_tlsCertificate != defaultTlsCertificate())
        object.insert(TlsCertificateKey, m_tlsCertificate);
    if (m_tlsKey != defaultTlsKey())
        object.insert(TlsKeyKey, m_tlsKey);
    if (m_tlsPassPhrase != defaultTlsPassPhrase())
        object.insert(TlsPassPhraseKey, m_tlsPassPhrase);
    // A limit taken by load came from a double, so converting it back loses nothing.
    if (m_storageQuota != NoLimit)
        object.insert(StorageQuotaKey, double(m_storageQuota));
    if (m_maxFileSize != NoLimit)
        object.insert(MaxFileSizeKey, double(m_maxFileSize));
    if (m_publishHost != DefaultPublishHost)
        object.insert(PublishHostKey, m_publishHost);
    if (m_maxRequestParameters != DefaultMaxRequestParameters)
        object.insert(MaxRequestParametersKey, m_maxRequestParameters);
    if (m_maxRequestParameterBytes != DefaultMaxRequestParameterBytes)
        object.insert(MaxRequestParameterBytesKey, double(m_maxRequestParameterBytes));
    if (m_sendQueueLimit != DefaultSendQueueLimit)
        object.insert(SendQueueLimitKey, double(m_sendQueueLimit));
    // The stored 0 is compared, not the number derived from it, so a derived cap does not get
    // fixed in the file.
    if (m_maxConnections != DerivedLimit)
        object.insert(MaxConnectionsKey, m_maxConnections);
    if (m_maxConnectionsPerAddress != DerivedLimit)
        object.insert(MaxConnectionsPerAddressKey, m_maxConnectionsPerAddress);
    if (m_tlsHandshakeTimeout != DefaultTlsHandshakeTimeout)
        object.insert(TlsHandshakeTimeoutKey, m_tlsHandshakeTimeout);
    if (m_firstFrameTimeout != DefaultFirstFrameTimeout)
        object.insert(FirstFrameTimeoutKey, m_firstFrameTimeout);
    if (m_frameProgressTimeout != DefaultFrameProgressTimeout)
        object.insert(FrameProgressTimeoutKey, m_frameProgressTimeout);
    if (m_minFrameRate != DefaultMinFrameRate)
        object.insert(MinFrameRateKey, m_minFrameRate);
    if (m_frameRateGrace != DefaultFrameRateGrace)
        object.insert(FrameRateGraceKey, m_frameRateGrace);
    if (m_incompleteFrameBudget != DefaultIncompleteFrameBudget)
        object.insert(IncompleteFrameBudgetKey, double(m_incompleteFrameBudget));
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace AppServer
