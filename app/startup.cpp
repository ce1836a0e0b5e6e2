#include "startup.h"

#include "appoptions.h"
#include "sessionthreads.h"
#include "signalquitter.h"

#include "app/applicationinfo.h"
#include "app/devoptions.h"
#include "application/orvoapplication.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "core/sessionproxy.h"
#include "files/dbfilepool.h"
#include "foundation/asyncresult.h"
#include "foundation/logger.h"
#include "settings/orvosettings.h"
#include "web/websession.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QSurfaceFormat>
#include <QTimer>
#include <QUrl>

#include <cstdio>

using AppServer::Server;
using AppServer::ServerConfig;

namespace {

const QString ApplicationName = QStringLiteral("Veltrane");
const QString OrganisationName = QStringLiteral("HalvernQuay");

// Messages for whoever started the program; the log gets its own lines.
void tellUser(const QString& text)
{
    std::fprintf(stderr, "Veltrane: %s\n", qPrintable(text));
    std::fflush(stderr);
}

} // namespace

StartUp::StartUp(int& argc, char** argv)
    : m_argc(argc)
    , m_argv(argv)
{
}

StartUp::~StartUp() = default;

bool StartUp::clientRoadAvailable()
{
    return false;
}

bool StartUp::displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int StartUp::run()
{
    ApplicationInfo* info = ApplicationInfo::instance();
    m_settings = std::make_unique<OrvoSettings>();
    m_settings->loadEnvironment(ApplicationName, OrganisationName);
    decideRoad();
    prepareProcess();
    createApplication();

    m_options = std::make_unique<AppOptions>();
    m_options->process(*m_application);
    if (m_options->isSet(QStringLiteral("version"))) {
        std::fputs(qPrintable(QString::number(info->version(), 16)), stdout);
        std::fflush(stdout);
        return 0;
    }

    if (m_headlessFallback)
        tellUser(displayAvailable()
                     ? QStringLiteral("this build has no desktop client; starting the headless server on the "
                                      "loopback address instead.")
                     : QStringLiteral("no display found; starting the headless server on the loopback address "
                                      "instead of the desktop client."));
    setNames();
    m_settings->load();
    Server::libInit();
    createServer();
    if (!m_noServer && !configureServer())
        return StartFailedExitCode;

    qDebug() << "sslLibraryBuildVersionString =" << QSslSocket::sslLibraryBuildVersionString();
    qDebug() << "sslLibraryVersionString =" << QSslSocket::sslLibraryVersionString();

    // The desktop client's road (QML engine, session, window) joins here once it is built.
    return runHeadless();
}

void StartUp::decideRoad()
{
    m_serverOnly = AppOptions::scanServerOnly(m_argc, m_argv);
    if (!m_serverOnly && !clientRoadAvailable()) {
        m_headlessFallback = true;
        m_serverOnly = true;
    }
    m_settings->serverOnly = m_serverOnly;
}

void StartUp::prepareProcess()
{
    if (AppOptions::scanOpenGles(m_argc, m_argv))
        QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
    if (DevOptions::instance()->disableDpiScaling()) {
        QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    } else {
        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
        QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    }
    qputenv("QML_XHR_ALLOW_FILE_READ", "1");
    qputenv("QT_SCALE_FACTOR", QStringLiteral("%1").arg(m_settings->scaling()).toLatin1());
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(-1);
    QSurfaceFormat::setDefaultFormat(format);
}

void StartUp::createApplication()
{
    m_application = std::make_unique<QCoreApplication>(m_argc, m_argv);
    // Before anything is started: a signal that comes early must still end the run in order.
    m_quitter = std::make_unique<SignalQuitter>();
    QObject::connect(m_quitter.get(), &SignalQuitter::signalled, [](int signalNumber) {
        qDebug() << "Signal" << signalNumber << "received, shutting down";
    });
}

void StartUp::setNames()
{
    QCoreApplication::setApplicationName(ApplicationName);
    QCoreApplication::setOrganizationName(OrganisationName);
    QCoreApplication::setApplicationVersion(ApplicationInfo::instance()->versionString());
    QCoreApplication::setOrganizationDomain(AppOptions::vendorDomain());
    m_application->setProperty("QUALIFIED_APPNAME", QStringLiteral("example.veltrane.Veltrane"));
}

void StartUp::createServer()
{
    m_server = std::make_unique<Server>();
    m_sessionThreads = std::make_unique<SessionThreads>(m_server.get());
    m_server->setApplication(new OrvoApplication);

    WebSession* web = m_server->webSession();
    web->accountName = m_options->value(QStringLiteral("webAccountName"));
    web->accountPassword = AppOptions::decodePassword(m_options->value(QStringLiteral("webAccountPass")));
    web->baseUrl = QUrl(m_options->value(QStringLiteral("webAccountBaseUrl")), QUrl::TolerantMode);

    m_noServer = m_options->isSet(QStringLiteral("noserver"));
    m_accountId = m_options->isSet(QStringLiteral("accountId")) ? m_options->value(QStringLiteral("accountId"))
                                                                 : QString();
}

bool StartUp::configureServer()
{
    ServerConfig::m_isMobile = ApplicationInfo::instance()->isMobile();
    ServerConfig* config = m_server->config();
    if (m_options->isSet(QStringLiteral("accountId"))) {
        if (!configureAccountMode())
            return false;
    } else {
        configureFileMode();
    }
    AppServer::DbFilePool* pool = AppServer::DbFilePool::instance();
    pool->setBasePath(config->m_filesDirectory);
    pool->setStorageQuota(config->m_storageQuota);
    pool->setMaxFileSize(config->m_maxFileSize);
    if (m_headlessFallback)
        config->m_localOnly = true;

    if (m_serverOnly) {
        Logger::instance()->initialize(m_accountId);
        QObject::connect(m_server.get(), &Server::sigStarted, m_server.get(), [this] { announceListening(); });
        QObject::connect(m_server.get(), &Server::sigStartError, m_server.get(), [] {
            tellUser(QStringLiteral("the server could not start; the log says why."));
            // Also reached before the event loop runs: exit() must wait for it.
            QMetaObject::invokeMethod(QCoreApplication::instance(),
                                      [] { QCoreApplication::exit(StartFailedExitCode); }, Qt::QueuedConnection);
        });
        m_server->start();
    }
    return true;
}

bool StartUp::configureAccountMode()
{
    // The id becomes folder and socket names: nothing may be created outside the data location.
    if (!AppServer::SessionProxy::isValidAccountId(m_accountId)) {
        tellUser(QStringLiteral("the account id may only hold letters, digits, \"_\" and \"-\"."));
        return false;
    }
    ServerConfig* config = m_server->config();
    config->m_accountId = m_accountId;
    config->m_accountName = m_options->value(QStringLiteral("accountName"));

    QUrl referer;
    referer.setScheme(QStringLiteral("orvo"));
    referer.setHost(m_accountId, QUrl::DecodedMode);
    m_server->webSession()->refererUrl = referer;

    const QString location = ServerConfig::dataLocation();
    const QString dataDirectory = location + QLatin1Char('/') + m_accountId;
    const QString filesDirectory = dataDirectory + QStringLiteral("/files");
    const QString archiveDirectory = location + QStringLiteral("/archive/");
    for (const QString& path : { dataDirectory, filesDirectory, archiveDirectory })
        QDir().mkpath(path);

    config->m_accountDirectory = dataDirectory;
    config->m_dbLocation = dataDirectory + QStringLiteral("/orvo.db3");
    config->setFilesDirectory(filesDirectory);
    config->m_archiveDirectory = archiveDirectory;
    return true;
}

void StartUp::configureFileMode()
{
    ServerConfig* config = m_server->config();
    config->load(m_options->value(QStringLiteral("cfgpath")));
    if (m_options->isSet(QStringLiteral("barebones")))
        config->m_barebones = true;
    if (m_options->isSet(QStringLiteral("resetpasswords")))
        config->m_resetPasswords = true;
    // The client's last-client handler (stop when the last local client leaves) belongs to the
    // client road, where the next local connection starts the server again; a headless server
    // keeps listening until the process ends.
}

int StartUp::runHeadless()
{
    const int exitCode = QCoreApplication::exec();
    if (!m_noServer) {
        stopServer();
        m_server->config()->save();
    }
    return exitCode;
}

void StartUp::stopServer()
{
    QPointer<AsyncResult> result = m_server->stop();
    if (result && !result->isFinished()) {
        QEventLoop loop;
        QObject::connect(result.data(), &AsyncResult::finishedChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(StopTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        if (!result || !result->isFinished())
            qDebug() << "FAIL Server did not stop within" << StopTimeoutMs << "ms" << Q_FUNC_INFO;
    }
    // Also after a stop that had no session left: one that has just gone may still be winding
    // down in its thread, and the process must not exit under it.
    m_sessionThreads->waitForAll(StopTimeoutMs);
}

void StartUp::announceListening()
{
    QString where;
    if (!m_accountId.isEmpty()) {
        where = QStringLiteral("local socket %1").arg(m_accountId);
    } else {
        const AppServer::SessionProxy* listener = m_server->sessionProxy();
        QHostAddress address = listener->serverAddress();
        const QString host = address == QHostAddress(QHostAddress::Any) || address == QHostAddress(QHostAddress::AnyIPv6)
                                 ? QStringLiteral("0.0.0.0")
                                 : address.toString();
        where = QStringLiteral("%1:%2").arg(host).arg(listener->serverPort());
    }
    std::fprintf(stdout, "Veltrane server listening on %s\n", qPrintable(where));
    std::fflush(stdout);
}
