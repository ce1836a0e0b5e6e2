#pragma once

#include <QObject>
#include <QPointer>
#include <QSemaphore>
#include <QStringList>

#include <atomic>
#include <memory>

class EmbeddedServer;
class OrvoSession;
class OrvoSettings;
class QQmlApplicationEngine;
class QQuickWindow;
class QSplashScreen;
class UpdateService;

// The desktop client's part of a run, from the translator to the saved window: the QML types,
// the client session wired to the embedded server, the engine with its context properties, the
// window (AppWindow.qml) with the render throttle, the event loop, and the ordered end
// (window and settings saved, connections closed, embedded server stopped with its session
// threads, server configuration saved).
//
// Main thread only; one object per desktop run, made by StartUp once the application object,
// the settings and the embedded server exist.
class ClientRun : public QObject
{
    Q_OBJECT

public:
    // server is null with "noserver". splash may be null. minimized: the "minimized" option;
    // showSplash: neither "autostart" nor "minimized".
    ClientRun(OrvoSettings& settings, EmbeddedServer* server, QSplashScreen* splash);
    ~ClientRun() override;

    void setStartMinimized(bool minimized) { m_minimized = minimized; }
    void setShowSplash(bool show) { m_showSplash = show; }
    // Stop the embedded server once its last client has gone (configuration-file mode).
    void setStopServerWhenIdle(bool stop) { m_stopWhenIdle = stop; }
    // The raw arguments of the run, the program path first: a restart starts the program with them.
    void setRestartArguments(const QStringList& arguments) { m_restartArguments = arguments; }

    // The event loop's result, or -1 when the window could not be made.
    int exec();

    // Wires a session to the embedded server as a desktop run does: the local start on
    // aboutToConnectLocal, the local login's configuration and its answers, the per-run
    // secret and the server's certificate. The window fixture of the tests uses it too.
    static void connectSession(OrvoSession& session, EmbeddedServer& server);
    // Installs the settings' translators, Qt's own (the file dialog's, standard buttons) before
    // the program's, for the language the settings loaded. The window fixture of the tests
    // installs them this way too, so that its windows speak as the program's do.
    static void installTranslators(const OrvoSettings& settings);
    // Destroys the engine after its window: the window's items, the popups among them and what
    // their end hands to deleteLater() go while the engine they were made by still exists.
    // The window fixture of the tests ends its window this way too.
    static void closeWindow(std::unique_ptr<QQmlApplicationEngine>& engine);

private:
    bool createWindow();
    void connectRenderThrottle(QQuickWindow* window);
    void showWindow(QQuickWindow* window);
    void finish(QQuickWindow* window);

    OrvoSettings& m_settings;
    QPointer<EmbeddedServer> m_server;
    QSplashScreen* m_splash;
    bool m_minimized = false;
    bool m_showSplash = true;
    bool m_stopWhenIdle = false;

    OrvoSession* m_session = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<UpdateService> m_updateService;
    QStringList m_restartArguments;

    // Render throttle: while minimised the main thread holds both permits, so each frame
    // waits 100 ms in vain before it renders. Only with a render thread (see connectRenderThrottle).
    QSemaphore m_renderPermits { 2 };
    std::atomic<bool> m_frameTookPermit { false };
    int m_lastWindowState = 0;
};
