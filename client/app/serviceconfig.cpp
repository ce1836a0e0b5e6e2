/*
 * Builds the service addresses from defaults and an optional JSON file, and decides which URLs may
 * carry service traffic. The constructor derives the defaults from the organisation domain and the
 * program folder, fromFile() overwrites what the file names, and setCurrent() stores the result
 * for current(). The organisation domain has to be set before a configuration is constructed,
 * because the addresses are not recomputed afterwards.
 */
#include "serviceconfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// ".invalid" never resolves (RFC 2606): a process without an organisation domain (a test that
// set none) reaches nothing by default.
QString serviceDomain()
{
    const QString domain = QCoreApplication::organizationDomain();
    return domain.isEmpty() ? QStringLiteral("services.invalid") : domain;
}

bool onlyOwnerMayRead(const QString& path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One group or other bit is enough to refuse: mode 0600 passes, 0640 does not.
    return !(QFile::permissions(path) & others);
}

ServiceConfig::FeedbackMail readMail(const QJsonObject& object, const QString& path, ServiceConfig::FeedbackMail mail)
{
    // toString() and toInt() return their argument when the key is missing or its value has
    // another type, so the default survives. An empty string in the file does replace it.
    mail.host = object.value(QLatin1String("host")).toString(mail.host);
    mail.port = object.value(QLatin1String("port")).toInt(mail.port);
    mail.user = object.value(QLatin1String("user")).toString(mail.user);
    mail.address = object.value(QLatin1String("address")).toString(mail.address);
    const QString password = object.value(QLatin1String("password")).toString();
    // Comes before the permission check so that a file without a password causes no warning.
    if (password.isEmpty())
        return mail;
    if (onlyOwnerMayRead(path))
        mail.password = password;
    else
        qWarning() << "FAIL The feedback mail password is ignored: others may read" << path;
    return mail;
}

ServiceConfig& currentConfig()
{
    static ServiceConfig config;
    return config;
}

} // namespace

ServiceConfig::ServiceConfig()
    : accountServiceUrl(QStringLiteral("https://accounts.%1").arg(serviceDomain()))
    , webHost(QStringLiteral("www.%1").arg(serviceDomain()))
    , updateServerUrl(QStringLiteral("wss://updates.%1").arg(serviceDomain()))
    , updateKeyFile(QCoreApplication::applicationDirPath() + QStringLiteral("/update-key.pem"))
{
}

ServiceConfig ServiceConfig::fromFile(const QString& path)
{
    ServiceConfig config;
    QFile file(path);
    if (!file.exists())
        return config;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "FAIL Cannot read" << path << file.errorString();
        return config;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        qWarning() << "FAIL" << path << "holds no JSON object:" << error.errorString();
        return config;
    }
    const QJsonObject object = document.object();
    // A key that is present replaces the default even if its value is no string; the URL is then
    // empty, which isAllowedTransport() rejects. For webHost such a value keeps the default.
    if (object.contains(QLatin1String("accountServiceUrl")))
        config.accountServiceUrl = QUrl(object.value(QLatin1String("accountServiceUrl")).toString());
    config.webHost = object.value(QLatin1String("webHost")).toString(config.webHost);
    if (object.contains(QLatin1String("updateServerUrl")))
        config.updateServerUrl = QUrl(object.value(QLatin1String("updateServerUrl")).toString());
    if (object.contains(QLatin1String("updateKeyFile"))) {
        // A relative key path is read beside the configuration, not in whatever folder the
        // program happens to start in.
        const QString key = object.value(QLatin1String("updateKeyFile")).toString();
        config.updateKeyFile = QFileInfo(key).isRelative() ? QFileInfo(path).dir().filePath(key) : key;
    }
    // A missing or non-object entry becomes an empty object, for which readMail() returns the
    // defaults unchanged.
    config.feedbackMail = readMail(object.value(QLatin1String("feedbackMail")).toObject(), path, config.feedbackMail);
    return config;
}

QString ServiceConfig::pathBeside(const QString& serverConfigPath)
{
    return QFileInfo(serverConfigPath).dir().filePath(QStringLiteral("services.cfg"));
}

const ServiceConfig& ServiceConfig::current()
{
    return currentConfig();
}

void ServiceConfig::setCurrent(const ServiceConfig& config)
{
    // Assigns into the same object, so a reference obtained earlier from current() shows the new
    // values.
    currentConfig() = config;
}

bool ServiceConfig::isAllowedTransport(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // QUrl stores the scheme in lower case, so "HTTPS" in the file matches too.
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("ws"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}
