#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class AppOptions;
class EmbeddedServer;
class QSplashScreen;
class OrvoSettings;
class QCoreApplication;
class SessionThreads;
class SignalQuitter;

namespace AppServer {
class Server;
}

// One run of the program, from the raw argument scans to the clean-up. The objects it makes
// live until run() returns, in an order that lets each depend on those made before it: the
// settings outlive the application object, which outlives the command line and the server.
//
// A run is either the desktop client (QML window, embedded server for the Local connection
// mode) or the headless server ("-serveronly"). Without a reachable display a run takes the
// headless road in place of the client, bound to the loopback address, as the client's
// embedded server would be, and says so on standard error.
//
// Main thread only; one object per process.
class StartUp
{
public:
    // Exit code of a run that could not serve: the server did not start, or the account id
    // names no plain folder.
    static constexpr int StartFailedExitCode = 1;
    // Give-up time of an orderly server stop after the event loop.
    static constexpr int StopTimeoutMs = 10000;

    // argc must outlive the object (the application object keeps a reference to it).
    StartUp(int& argc, char** argv);
    ~StartUp();

    // The process's exit code: the event loop's result, 0 after "version".
    int run();

    // Whether a display server is reachable (X11 or Wayland).
    static bool displayAvailable();
    // Chromium refuses to run its sandbox as root: for user id 0 the web engine of this process
    // runs without it (QTWEBENGINE_DISABLE_SANDBOX=1); for any other user the sandbox stays.
    // Before the web engine starts.
    static void prepareWebEngineSandbox(uint userId);
    // The web views (charts, the PDF page) share the window's GL contexts, which must be asked
    // for before the application object. Only that: the web engine itself, a large library, loads
    // with the first page that shows a web view, not with every start.
    static void prepareWebViews();
    // Without TZ the C library looks the zone file up again at every conversion to local time,
    // which made a list of 10,000 time efforts take five times as long to build: an unset TZ
    // names the machine's zone file (":/etc/localtime", the zone it would have used anyway).
    // A TZ that is set stays. Before anything converts times.
    static void nameLocalTimeZone();

private:
    void decideRoad();
    void prepareProcess();
    void createApplication();
    void createSplash();
    void setNames();
    void prepareClient();
    // The vendor's services: "services.cfg" beside the server configuration.
    void loadServiceConfig();
    void adoptSystemColorScheme();
    void createServer();
    // The server being configured: the headless one, or the desktop's embedded one (before its
    // first start only).
    AppServer::Server* server() const;
    bool configureServer();
    bool configureAccountMode();
    void configureFileMode();
    int runHeadless();
    // The desktop client (ClientRun) with the embedded server.
    int runClient();
    // Stops the server and waits (at most StopTimeoutMs) until its sessions are gone.
    void stopServer();
    void announceListening();

    int& m_argc;
    char** m_argv;
    // argv as given, before the application object takes its own options out: a restart
    // starts the program with them.
    QStringList m_rawArguments;
    bool m_serverOnly = false;
    // Headless in place of the desktop client: loopback only.
    bool m_headlessFallback = false;
    bool m_noServer = false;
    QString m_accountId;
    // Destroyed in reverse order: session threads, server, options, signal handling,
    // application object, settings.
    std::unique_ptr<OrvoSettings> m_settings;
    std::unique_ptr<QCoreApplication> m_application;
    std::unique_ptr<QSplashScreen> m_splash;
    std::unique_ptr<SignalQuitter> m_quitter;
    std::unique_ptr<AppOptions> m_options;
    // The desktop run's server, on a thread of its own.
    std::unique_ptr<EmbeddedServer> m_embedded;
    std::unique_ptr<AppServer::Server> m_server;
    // The threads of the sessions served in this run.
    std::unique_ptr<SessionThreads> m_sessionThreads;
};
