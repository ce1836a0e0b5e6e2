#include "startup.h"

#include "appoptions.h"
#include "clientrun.h"
#include "embeddedserver.h"
#include "sessionthreads.h"
#include "signalquitter.h"

#include "app/applicationinfo.h"
#include "app/devoptions.h"
#include "app/serviceconfig.h"
#include "application/orvoapplication.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "core/sessionproxy.h"
#include "foundation/asyncresult.h"
#include "foundation/logger.h"
#include "settings/connectionmode.h"
#include "settings/orvosettings.h"
#include "web/websession.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPixmap>
#include <QQuickStyle>
#include <QScreen>
#include <QSplashScreen>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QSurfaceFormat>
#include <QTimer>
#include <QUrl>

#include <ctime>
#include <unistd.h>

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
    for (int i = 0; i < argc; ++i)
        m_rawArguments << QString::fromLatin1(argv[i]);
}

StartUp::~StartUp() = default;

bool StartUp::displayAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int StartUp::run()
{
    nameLocalTimeZone();
    ApplicationInfo* info = ApplicationInfo::instance();
    m_settings = std::make_unique<OrvoSettings>();
    m_settings->loadEnvironment(ApplicationName, OrganisationName);
    decideRoad();
    prepareProcess();
    createApplication();
    if (!m_serverOnly)
        createSplash();

    m_options = std::make_unique<AppOptions>();
    m_options->process(*m_application);
    if (m_options->isSet(QStringLiteral("version"))) {
        std::fputs(qPrintable(QString::number(info->version(), 16)), stdout);
        std::fflush(stdout);
        return 0;
    }

    if (m_headlessFallback)
        tellUser(QStringLiteral("no display found; starting the headless server on the loopback address "
                                "instead of the desktop client."));
    if (!m_serverOnly)
        QApplication::setStartDragTime(10);
    setNames();
    m_settings->load();
    if (!m_serverOnly)
        prepareClient();
    Server::libInit();
    if (!m_serverOnly)
        adoptSystemColorScheme();
    createServer();
    if (!m_noServer && !configureServer())
        return StartFailedExitCode;
    if (!m_serverOnly)
        Logger::instance()->initialize(m_accountId);

    qDebug() << "sslLibraryBuildVersionString =" << QSslSocket::sslLibraryBuildVersionString();
    qDebug() << "sslLibraryVersionString =" << QSslSocket::sslLibraryVersionString();

    return m_serverOnly ? runHeadless() : runClient();
}

void StartUp::prepareClient()
{
    // Numbers, money and dates follow "Sprache" whatever the system's locale, before any view
    // or formatting object exists.
    m_settings->applyDefaultLocale();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    loadServiceConfig();
}

void StartUp::loadServiceConfig()
{
    const QString chosen = m_options->value(QStringLiteral("cfgpath"));
    const QString serverConfig = chosen.isEmpty() ? ServerConfig::configLocation() + QStringLiteral("/server.cfg") : chosen;
    ServiceConfig::setCurrent(ServiceConfig::fromFile(ServiceConfig::pathBeside(serverConfig)));
}

void StartUp::adoptSystemColorScheme()
{
    // Every start begins in the system's light or dark scheme; a scheme chosen by the user holds
    // until the next start.
    if (OrvoSettings::systemColorScheme() != m_settings->colorScheme()) {
        m_settings->setColorScheme(OrvoSettings::systemColorScheme());
        m_settings->save();
    }
}

void StartUp::createSplash()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int index = m_settings->screen();
    if (index < 0 || index >= screens.size())
        return;
    m_splash = std::make_unique<QSplashScreen>(screens.at(index),
                                               QPixmap(QStringLiteral(":/OrvoClientMaterial/graphics/android-chrome-512x512.png")),
                                               Qt::WindowStaysOnTopHint);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(16);
    m_splash->setFont(font);
}

int StartUp::runClient()
{
    // Network mode only when asked for, with the server named there; a stored Network mode
    // becomes Cloud otherwise.
    if (m_options->isSet(QStringLiteral("server"))) {
        ApplicationInfo::instance()->setEnableNetworkMode(true);
        ApplicationInfo::instance()->setNetworkServer(m_options->value(QStringLiteral("server")).trimmed());
    } else if (m_settings->connectionMode()->mode() == ConnectionMode::Network)
        m_settings->connectionMode()->setMode(ConnectionMode::Cloud);

    const bool minimized = m_options->isSet(QStringLiteral("minimized"));
    ClientRun client(*m_settings, m_noServer ? nullptr : m_embedded.get(), m_splash.get());
    client.setStartMinimized(minimized);
    client.setShowSplash(!minimized && !m_options->isSet(QStringLiteral("autostart")));
    // Configuration-file mode: the server stops with its last client; an account's keeps running.
    client.setStopServerWhenIdle(m_accountId.isEmpty());
    client.setRestartArguments(m_rawArguments);
    const int exitCode = client.exec();
    m_splash.reset();
    return exitCode;
}

AppServer::Server* StartUp::server() const
{
    return m_embedded ? m_embedded->server() : m_server.get();
}

void StartUp::decideRoad()
{
    m_serverOnly = AppOptions::scanServerOnly(m_argc, m_argv);
    if (!m_serverOnly && !displayAvailable()) {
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
    prepareWebEngineSandbox(::geteuid());
    qputenv("QT_SCALE_FACTOR", QStringLiteral("%1").arg(m_settings->scaling()).toLatin1());
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(-1);
    QSurfaceFormat::setDefaultFormat(format);
}

void StartUp::nameLocalTimeZone()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    qputenv("TZ", ":/etc/localtime");
    ::tzset();
}

void StartUp::prepareWebEngineSandbox(uint userId)
{
    if (userId == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void StartUp::prepareWebViews()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void StartUp::createApplication()
{
    if (m_serverOnly) {
        m_application = std::make_unique<QCoreApplication>(m_argc, m_argv);
    } else {
        // Before the application object.
        prepareWebViews();
        m_application = std::make_unique<QApplication>(m_argc, m_argv);
    }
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
    if (m_serverOnly) {
        m_server = std::make_unique<Server>();
        m_sessionThreads = std::make_unique<SessionThreads>(m_server.get());
        m_server->setApplication(new OrvoApplication);
    } else {
        // The desktop's server lives on a thread of its own from the start; until its first
        // start it is configured from here.
        m_embedded = std::make_unique<EmbeddedServer>(new OrvoApplication);
    }

    WebSession* web = server()->webSession();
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
    ServerConfig* config = server()->config();
    if (m_options->isSet(QStringLiteral("accountId"))) {
        if (!configureAccountMode())
            return false;
    } else {
        configureFileMode();
    }
    // The stored files' folder and limits go to the server's own file pool when it starts.
    // The headless fallback listens on the loopback address, on the configured port that it
    // announces; the desktop's embedded server keeps a port of the system's choice.
    if (m_headlessFallback) {
        config->m_localPort = config->m_port;
        config->m_localOnly = true;
    }

    if (m_serverOnly) {
        Logger::instance()->initialize(m_accountId);
        QObject::connect(server(), &Server::sigStarted, server(), [this] { announceListening(); });
        QObject::connect(server(), &Server::sigStartError, server(), [] {
            tellUser(QStringLiteral("the server could not start; the log says why."));
            // Also reached before the event loop runs: exit() must wait for it.
            QMetaObject::invokeMethod(QCoreApplication::instance(),
                                      [] { QCoreApplication::exit(StartFailedExitCode); }, Qt::QueuedConnection);
        });
        server()->start();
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
    ServerConfig* config = server()->config();
    // The configuration holds what the account's server shares with every other, the host its
    // links name among it; the account's own folders follow below. Unread, the end of the run
    // would write its defaults over the file.
    config->load(m_options->value(QStringLiteral("cfgpath")));
    config->m_accountId = m_accountId;
    config->m_accountName = m_options->value(QStringLiteral("accountName"));

    QUrl referer;
    referer.setScheme(QStringLiteral("orvo"));
    referer.setHost(m_accountId, QUrl::DecodedMode);
    server()->webSession()->refererUrl = referer;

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
    ServerConfig* config = server()->config();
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
