// The real program on the caller's display (run it under scripts/with-xvfb: Xvfb with Mesa's
// software GL), each run with a home, settings and account of its own and a free loopback port in its
// server.cfg, driven by keyboard with xdotool as a user would.
//
// Start-up, in one loop of runs (20 by default):
//   - desktop, fresh account: start until the window's first frame (Qt's scene graph names its
//     GL renderer then: QSG_INFO), first and last name typed, Enter, until the session's state
//     "LoggedIn" (its log line "Session state from ... to "LoggedIn"");
//   - desktop, the same account again: start until the first frame, Enter on the offered
//     account, until "LoggedIn";
//   - headless (no DISPLAY) on that account and on a fresh one: start until "Veltrane server
//     listening on ...".
// Every time is that of the line's arrival at this program, from the process start.
//
// Idle, three runs of each, 5 s after the login: resident memory (VmRSS), threads and processor time of the desktop program logged in
// (first login of a fresh account) for 10 s, beside the headless server with one client logged in (a session of this process in
// Network mode, as the administrator over loopback) for 10 s.
//
//   scripts/with-xvfb build/bench/app/bench_desktop [runs]

#include "benchfigures.h"
#include "benchprogram.h"
#include "benchsessionlogins.h"

#include "benchloadaverage.h"
#include "support/privateuserfolders.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int IdleMs = 10000;
constexpr int SettleMs = 5000;
constexpr int IdleRuns = 3;
const QByteArray FirstFrameLine = "GL_RENDERER";
const QByteArray ConnectingLine = "to \"Connecting\"";
const QByteArray LoggedInLine = "to \"LoggedIn\"";
const QByteArray ListeningLine = "Veltrane server listening on";

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Puts the pointer on the program's window, so that without a window manager the keyboard
// reaches it.
bool pointAtWindow()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {"search", "--sync", "--onlyvisible", "--name", "^Veltrane"});
    if (!search.waitForFinished(30000) || search.exitCode() != 0)
        return false;
    const QString window = QString::fromLatin1(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
    return !window.isEmpty() && xdotool({"mousemove", "--window", window, "400", "300"});
}

struct DesktopRun
{
    double shown = -1;
    double entered = -1; // when the last key of the login was sent
    double loggedIn = -1;
};

// The figures of desktop starts of one kind: the first frame, LoggedIn, and Enter to LoggedIn.
struct DesktopSeries
{
    void add(const DesktopRun& run)
    {
        shown.add(run.shown);
        loggedIn.add(run.loggedIn);
        enter.add(run.loggedIn < 0 ? -1 : run.loggedIn - run.entered);
    }
    BenchSeries shown, loggedIn, enter;
};

// One desktop start on root: until the first frame, then the login by keyboard (names when
// fresh, else Enter on the offered account), until LoggedIn. The program keeps running.
DesktopRun runDesktop(BenchProgram& program, const QString& root, bool fresh)
{
    DesktopRun run;
    program.start(QStringLiteral(VELTRANE_BINARY), {"-cfgpath", root + QStringLiteral("/server.cfg")},
                  BenchProgram::environment(root, true));
    run.shown = program.waitForLine(FirstFrameLine);
    if (run.shown < 0 || !pointAtWindow()) {
        std::fprintf(stderr, "the window did not show:\n");
        program.printTail();
        run.shown = -1;
        return run;
    }
    bool typed = fresh && xdotool({"type", "--delay", "0", "Erika"}) && xdotool({"key", "Tab"})
                 && xdotool({"type", "--delay", "0", "Muster"}) && xdotool({"key", "Return"});
    run.entered = program.elapsedMs();
    // The offered account logs in with Enter.
    if (!fresh)
        typed = xdotool({"key", "Return"});
    if (typed)
        run.loggedIn = program.waitForLine(LoggedInLine, 30000);
    if (run.loggedIn < 0) {
        std::fprintf(stderr, "no login (%s account):\n", fresh ? "fresh" : "existing");
        program.printTail();
    }
    return run;
}

double runHeadless(BenchProgram& program, const QString& root)
{
    program.start(QStringLiteral(VELTRANE_BINARY), {"-cfgpath", root + QStringLiteral("/server.cfg")},
                  BenchProgram::environment(root, false));
    const double listening = program.waitForLine(ListeningLine);
    if (listening < 0) {
        std::fprintf(stderr, "the headless server did not listen:\n");
        program.printTail();
    }
    program.stop();
    return listening;
}

// A run's home folder with its server.cfg on a free port.
struct Root
{
    Root()
        : port(BenchProgram::freePort())
    {
        BenchProgram::writeConfig(dir.path(), port);
    }

    QString path() const { return dir.path(); }

    QTemporaryDir dir;
    quint16 port;
};

struct Idle
{
    BenchSeries rssKb;
    BenchSeries threads;
    BenchSeries cpuPercent;

    // Rests the program for IdleMs and takes its figures, after SettleMs in which the first
    // page's loads end.
    void rest(BenchProgram& program)
    {
        program.idle(SettleMs);
        const double cpuBefore = benchProcessCpuMs(program.pid());
        program.idle(IdleMs);
        const double cpuAfter = benchProcessCpuMs(program.pid());
        if (cpuBefore >= 0 && cpuAfter >= 0)
            cpuPercent.add((cpuAfter - cpuBefore) * 100.0 / IdleMs);
        rssKb.add(benchProcessStatus(program.pid(), "VmRSS"));
        threads.add(benchProcessStatus(program.pid(), "Threads"));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The session's own log would bury the table.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const int runs = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 20;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_desktop needs a display: scripts/with-xvfb %s\n", argv[0]);
        return 2;
    }
    // This process's own client session keeps its settings apart from the user's.
    QTemporaryDir clientHome;
    usePrivateUserFolders(clientHome.path());

    DesktopSeries fresh, existing;
    BenchSeries headlessExisting, headlessFresh;
    for (int i = 0; i < runs; ++i) {
        const Root root;
        // The fresh account's first start, then a start on the account it left.
        for (const bool first : {true, false}) {
            BenchProgram program;
            (first ? fresh : existing).add(runDesktop(program, root.path(), first));
            program.stop();
        }
        BenchProgram headless;
        headlessExisting.add(runHeadless(headless, root.path()));
        headlessFresh.add(runHeadless(headless, Root().path()));
        std::fprintf(stderr, "run %d of %d done\n", i + 1, runs);
    }

    Idle desktopIdle, serverIdle;
    for (int i = 0; i < IdleRuns; ++i) {
        const Root root;
        {
            BenchProgram program;
            if (runDesktop(program, root.path(), true).loggedIn >= 0)
                desktopIdle.rest(program);
            program.stop();
        }
        // A fresh account: the desktop's first login made "admin" its local user.
        const Root serverRoot;
        BenchProgram server;
        server.start(QStringLiteral(VELTRANE_BINARY), {"-cfgpath", serverRoot.path() + QStringLiteral("/server.cfg")},
                     BenchProgram::environment(serverRoot.path(), false));
        if (server.waitForLine(ListeningLine) >= 0) {
            BenchSessionLogins client;
            client.useNetwork(serverRoot.port);
            if (client.login() >= 0) {
                serverIdle.rest(server);
            } else {
                std::fprintf(stderr, "the client did not log in to the headless server\n");
            }
            client.logout();
        }
        server.stop();
    }

    std::printf("\nThe program Veltrane, %d runs (load average %s; window shown = Qt scene graph's GL_RENDERER line "
                "at the first frame)\n",
                runs, qPrintable(benchLoadAverage()));
    printSeries("desktop, fresh account: start to window shown", fresh.shown, "ms");
    printSeries("desktop, fresh account: start to LoggedIn", fresh.loggedIn, "ms");
    printSeries("desktop, fresh account: Enter to LoggedIn", fresh.enter, "ms");
    printSeries("desktop, existing account: start to window shown", existing.shown, "ms");
    printSeries("desktop, existing account: start to LoggedIn", existing.loggedIn, "ms");
    printSeries("desktop, existing account: Enter to LoggedIn", existing.enter, "ms");
    printSeries("headless, existing account: start to listening", headlessExisting, "ms");
    printSeries("headless, fresh account: start to listening", headlessFresh, "ms");
    printRatio("fresh: window shown / headless listening", fresh.shown, headlessFresh);
    printRatio("fresh: LoggedIn / headless listening", fresh.loggedIn, headlessFresh);
    printRatio("existing: window shown / headless listening", existing.shown, headlessExisting);
    printRatio("existing: LoggedIn / headless listening", existing.loggedIn, headlessExisting);
    std::printf("\nIdle for %d s, %d runs\n", IdleMs / 1000, IdleRuns);
    printSeries("desktop logged in: VmRSS", desktopIdle.rssKb, "kB");
    printSeries("headless with one client logged in: VmRSS", serverIdle.rssKb, "kB");
    printRatio("VmRSS desktop / headless", desktopIdle.rssKb, serverIdle.rssKb);
    printSeries("desktop logged in: threads", desktopIdle.threads, "  ");
    printSeries("headless with one client logged in: threads", serverIdle.threads, "  ");
    printRatio("threads desktop / headless", desktopIdle.threads, serverIdle.threads);
    printSeries("desktop logged in: processor time (% of a core)", desktopIdle.cpuPercent, "% ");
    printSeries("headless with one client logged in: processor time", serverIdle.cpuPercent, "% ");
    return 0;
}
