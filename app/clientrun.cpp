#include "clientrun.h"

#include "contextproperties.h"
#include "embeddedserver.h"
#include "qmlregistration.h"
#include "widgetfiledialogs.h"

#include "app/applicationinfo.h"
#include "session/orvosession.h"
#include "settings/orvosettings.h"
#include "update/updateservice.h"
#include "web/sslconfiguration.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QThread>
#include <QSplashScreen>

ClientRun::ClientRun(OrvoSettings& settings, EmbeddedServer* server, QSplashScreen* splash)
    : m_settings(settings)
    , m_server(server)
    , m_splash(splash)
{
}

ClientRun::~ClientRun()
{
    // The engine (and the window with it) before the session it shows.
    closeWindow(m_engine);
    m_updateService.reset();
    delete m_session;
}

void ClientRun::connectSession(OrvoSession& session, EmbeddedServer& server)
{
    // Only this program logs in locally: the per-run secret goes to the session in-process.
    session.setLocalLoginSecret(server.enableLocalLoginSecret());
    QObject::connect(&session, &OrvoSession::aboutToConnectLocal, &server, [&session, &server] {
        server.start(session.isDemo());
    });
    QObject::connect(&server, &EmbeddedServer::sigStarted, &session, [&session, &server] {
        // Only the embedded server's own certificate is trusted, on the port it really has.
        session.setLocalServerCertificate(SslConfiguration::instance()->sslConfiguration().localCertificate());
        session.setLocalPort(server.serverPort());
        session.localServerReady(true);
    });
    QObject::connect(&server, &EmbeddedServer::sigStartError, &session, [&session] { session.localServerReady(false); });
    // New demo data only once no server holds the old ones open.
    QObject::connect(&session, &OrvoSession::aboutToInstallDemo, &server, &EmbeddedServer::stop);
    QObject::connect(&server, &EmbeddedServer::sigStopped, &session, &OrvoSession::localServerStopped);
    QObject::connect(&session, &OrvoSession::requestLocalLoginConfiguration, &server,
                     &EmbeddedServer::configureLocalLogin);
    QObject::connect(&server, &EmbeddedServer::localConfigurationComplete, &session,
                     &OrvoSession::localConfigurationComplete);
    QObject::connect(&server, &EmbeddedServer::localConfigurationFailed, &session,
                     &OrvoSession::localConfigurationFailed);
}

void ClientRun::closeWindow(std::unique_ptr<QQmlApplicationEngine>& engine)
{
    if (!engine)
        return;
    // Destroyed together with the engine, a popup still open (a dialog, when the desktop
    // session ends the program) set its parent item through bindings whose engine was gone, and
    // an item that a page had handed to deleteLater() went only after the engine: the program
    // crashed on its way out. The engine forgets a root object that is destroyed.
    qDeleteAll(engine->rootObjects());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    engine.reset();
}

void ClientRun::installTranslators(const OrvoSettings& settings)
{
    QCoreApplication::installTranslator(settings.qtTranslator());
    QCoreApplication::installTranslator(settings.translator());
}

int ClientRun::exec()
{
    installTranslators(m_settings);
    WidgetFileDialogs::install();
    if (m_splash && m_showSplash)
        m_splash->show();
    registerObjectTypes();
    registerSemanticTypes();

    // The settings own the session (its QObject parent), as they outlive it.
    m_session = new OrvoSession(&m_settings);
    m_session->setSettings(&m_settings);
    if (m_server) {
        m_server->setStopWhenIdle(m_stopWhenIdle);
        connectSession(*m_session, *m_server);
    } else {
        // "noserver": there is no local server to reach.
        connect(m_session, &OrvoSession::aboutToConnectLocal, m_session, [this] { m_session->localServerReady(false); },
                Qt::QueuedConnection);
        connect(m_session, &OrvoSession::aboutToInstallDemo, m_session, &OrvoSession::localServerStopped,
                Qt::QueuedConnection);
    }

    if (!createWindow())
        return -1;
    auto* window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
    if (!window)
        qFatal("Error: Your root item has to be a Window.");
    connectRenderThrottle(window);
    showWindow(window);

    const int exitCode = QCoreApplication::exec();
    finish(window);
    return exitCode;
}

bool ClientRun::createWindow()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_updateService = std::make_unique<UpdateService>();
    m_updateService->setRestartArguments(m_restartArguments);
    setContextProperties(*m_engine, m_settings, *m_session, m_updateService.get());
    m_updateService->setVersion(ApplicationInfo::instance()->version());
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->load(QUrl(QStringLiteral("qrc:/OrvoClient/AppWindow.qml")));
    return !m_engine->rootObjects().isEmpty();
}

void ClientRun::connectRenderThrottle(QQuickWindow* window)
{
    // Only frames of a render thread wait: the basic render loop (software GL under Xvfb)
    // renders on the GUI thread, which must never stall, so its frames take no permit and the
    // main thread's acquire(2) never waits for one.
    QObject::connect(window, &QQuickWindow::beforeRendering, QCoreApplication::instance(), [this, window] {
        if (QThread::currentThread() != window->thread())
            m_frameTookPermit = m_renderPermits.tryAcquire(1, 100);
    }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::afterRendering, QCoreApplication::instance(), [this] {
        if (m_frameTookPermit.exchange(false))
            m_renderPermits.release(1);
    }, Qt::DirectConnection);
    QObject::connect(window, &QWindow::windowStateChanged, QCoreApplication::instance(), [this](Qt::WindowState state) {
        const bool minimised = state == Qt::WindowMinimized;
        const bool wasMinimised = m_lastWindowState == Qt::WindowMinimized;
        if (minimised && !wasMinimised)
            m_renderPermits.acquire(2);
        else if (!minimised && wasMinimised)
            m_renderPermits.release(2);
        m_lastWindowState = state;
    });
}

void ClientRun::showWindow(QQuickWindow* window)
{
    window->setGeometry(m_settings.geometry());
    window->setWindowState(m_settings.windowState());
    window->raise();
    window->requestActivate();
    if (m_minimized) {
        m_settings.setStartMinimized(true);
        window->showMinimized();
    } else {
        window->showNormal();
    }
    if (m_splash)
        m_splash->hide();
}

void ClientRun::finish(QQuickWindow* window)
{
    qDebug() << "saving";
    m_settings.save(window);
    // A download still running stops with the window; an installed update waits for the exit.
    m_updateService->finish();
    // The window goes before the connections close, so no view reacts to the logout.
    closeWindow(m_engine);
    m_updateService.reset();
    m_session->shutdown();
    if (m_server)
        m_server->shutdown(true);
    delete m_session;
    m_session = nullptr;
}
