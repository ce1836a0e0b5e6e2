#include "serverconfig.h"

#include "files/dbfilepool.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>

#include <climits>
#include <cmath>

namespace AppServer {

bool ServerConfig::m_isMobile = false;

namespace {

const QString PortKey = QStringLiteral("port");

// A JSON number with an integral value that fits a port field; anything else is unusable.
int portFrom(const QJsonValue& value)
{
    if (!value.isDouble())
        return ServerConfig::DefaultPort;
    const double number = value.toDouble();
    double integral = 0;
    if (std::modf(number, &integral) != 0.0 || integral < INT_MIN || integral > INT_MAX)
        return ServerConfig::DefaultPort;
    return int(integral);
}

void ensureDir(const QString& path)
{
    QDir dir(path);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
}

} // namespace

ServerConfig::ServerConfig(QObject* parent)
    : QObject(parent)
    , m_localOnly(m_isMobile)
{
}

int ServerConfig::port() const
{
    return m_localOnly ? DefaultPort : m_port;
}

void ServerConfig::setDemo(bool demo)
{
    m_demo = demo;
    if (!demo)
        return;
    m_dbLocation = dataLocation() + QStringLiteral("/demo/orvo.db3");
    setFilesDirectory(dataLocation() + QStringLiteral("/demo/files"));
}

void ServerConfig::setFilesDirectory(const QString& path)
{
    m_filesDirectory = path;
    DbFilePool::instance()->setBasePath(path);
}

QString ServerConfig::dataLocation()
{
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
    m_cfgPath = path.isEmpty() ? cfgLocation() : path;
    qDebug() << "[SERVER] Loading config" << m_cfgPath;

    QFile file(m_cfgPath);
    if (!file.open(QIODevice::ReadOnly)) {
        save();
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    m_port = portFrom(document.object().value(PortKey));
}

void ServerConfig::save()
{
    ensureAppDataDir();
    ensureAppConfigDir();
    QFile file(m_cfgPath.isEmpty() ? cfgLocation() : m_cfgPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QJsonObject object;
    object.insert(PortKey, port());
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace AppServer
