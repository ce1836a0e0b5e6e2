// Logins of the client session (OrvoSession) in this process, wired as the program wires them.
//
// Local: the embedded server on its own thread (EmbeddedServer, ClientRun::connectSession) with
// the account in a folder of the run. The first login of a fresh account (template copy,
// migrations, the local user made) and a later one by a new server on that account, each with
// the largest gap of a 10 ms timer of the main thread (the window's thread in the program) while
// it ran. Then 50 logins, each followed by a logout, on a standing account: with the server
// stopping once its last client has gone, as the program runs it in configuration-file mode,
// and with the server kept running.
//
// Network: the program's headless server (no DISPLAY, a free loopback port) in a child
// process, the session logging in as its administrator; 50 logins, each followed by a logout.
//
// Each beside one "UserExists" round trip on the standing logged-in connection (50 of them):
// the request a login waits for. Login = Connecting until sigLoggedIn; medians, p90 and ratios.
//
//   build/bench/app/bench_login [logins]

#include "benchfigures.h"
#include "benchprogram.h"
#include "benchsessionlogins.h"

#include "benchloadaverage.h"

#include "application/orvoapplication.h"
#include "clientrun.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "embeddedserver.h"
#include "support/gapprobe.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int GapRuns = 10;
const QString FirstName = QStringLiteral("Erika");
const QString LastName = QStringLiteral("Muster");

// The embedded server on root's account (made at its first start) and a session wired to it.
class LocalRun
{
public:
    LocalRun(const QString& root, bool stopWhenIdle)
        : m_server(std::make_unique<EmbeddedServer>(new OrvoApplication))
    {
        AppServer::ServerConfig* config = m_server->server()->config();
        config->load(BenchProgram::writeConfig(root, BenchProgram::freePort()));
        config->m_dbLocation = root + QStringLiteral("/orvo.db3");
        config->setFilesDirectory(root + QStringLiteral("/files"));
        // Any free port: the session is told the one the server has.
        config->m_localPort = 0;
        m_server->setStopWhenIdle(stopWhenIdle);
        logins = std::make_unique<BenchSessionLogins>();
        logins->useLocal(FirstName, LastName);
        ClientRun::connectSession(logins->session, *m_server);
    }

    // As the program ends: connections closed, then the server stopped.
    ~LocalRun()
    {
        logins->dropUserClient();
        logins->logout();
        logins->session.shutdown();
        m_server->shutdown(true);
        logins.reset();
    }

    std::unique_ptr<BenchSessionLogins> logins;

private:
    std::unique_ptr<EmbeddedServer> m_server;
};

struct Gap
{
    BenchSeries login;
    BenchSeries gap;

    // One login timed with the main thread's largest gap.
    void sample(BenchSessionLogins& logins)
    {
        GapProbe probe;
        login.add(logins.login());
        gap.add(double(probe.largest()));
    }
};

// count logins, each followed by a logout.
BenchSeries loginRounds(BenchSessionLogins& logins, int count)
{
    BenchSeries series;
    for (int i = 0; i < count; ++i) {
        series.add(logins.login());
        if (!logins.logout())
            series.add(-1);
    }
    return series;
}

BenchSeries userExistsRounds(BenchSessionLogins& logins, int count)
{
    BenchSeries series;
    if (logins.login() < 0)
        return series;
    for (int i = 0; i < count; ++i)
        series.add(logins.userExists());
    logins.dropUserClient();
    logins.logout();
    return series;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The session's own log would bury the table.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
    QCoreApplication::setOrganizationName(QStringLiteral("HalvernQuay"));
    const int logins = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 50;
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");

    Gap first, later;
    for (int i = 0; i < GapRuns; ++i) {
        QTemporaryDir root;
        {
            LocalRun run(root.path(), true);
            first.sample(*run.logins);
        }
        LocalRun run(root.path(), true);
        later.sample(*run.logins);
    }

    QTemporaryDir localRoot;
    BenchSeries localStopping, localRunning, localUserExists;
    {
        LocalRun run(localRoot.path(), true);
        run.logins->login();
        run.logins->logout();
        localStopping = loginRounds(*run.logins, logins);
    }
    {
        LocalRun run(localRoot.path(), false);
        localRunning = loginRounds(*run.logins, logins);
        localUserExists = userExistsRounds(*run.logins, logins);
    }

    BenchSeries network, networkUserExists;
    {
        QTemporaryDir root;
        const quint16 port = BenchProgram::freePort();
        BenchProgram server;
        server.start(QStringLiteral(VELTRANE_BINARY), {"-cfgpath", BenchProgram::writeConfig(root.path(), port)},
                     BenchProgram::environment(root.path(), false));
        if (server.waitForLine("Veltrane server listening on") >= 0) {
            BenchSessionLogins client;
            client.useNetwork(port);
            // The first one trusts the server's certificate.
            client.login();
            client.logout();
            network = loginRounds(client, logins);
            networkUserExists = userExistsRounds(client, logins);
        } else {
            server.printTail();
        }
        server.stop();
    }

    std::printf("\nLogins in-process (load average %s)\n", qPrintable(benchLoadAverage()));
    printSeries("Local, first login of a fresh account", first.login, "ms");
    printSeries("Local, first login: largest main-thread gap", first.gap, "ms");
    printSeries("Local, later login (new server, same account)", later.login, "ms");
    printSeries("Local, later login: largest main-thread gap", later.gap, "ms");
    printSeries("Local login, server stops when idle (program)", localStopping, "ms");
    printSeries("Local login, server kept running", localRunning, "ms");
    printSeries("Local UserExists round trip", localUserExists, "ms");
    printSeries("Network login (headless server process)", network, "ms");
    printSeries("Network UserExists round trip", networkUserExists, "ms");
    printRatio("first / later local login", first.login, later.login);
    printRatio("Local login (server stops) / UserExists", localStopping, localUserExists);
    printRatio("Local login (server kept) / UserExists", localRunning, localUserExists);
    printRatio("Network login / UserExists", network, networkUserExists);
    printRatio("Network login / Local login (server kept)", network, localRunning);
    return 0;
}
