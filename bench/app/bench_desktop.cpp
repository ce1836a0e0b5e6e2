// The real program on the caller's display (run it under scripts/with-xvfb: Xvfb with Mesa's
// software GL), each run with a home, settings and account of its own and a free loopback port in its
// server.cfg, driven by keyboard with xdotool as a user would.
//
// Start-up, in one loop of runs (20 by default):
//   - desktop, fresh account: start until the scene graph names its GL renderer (QSG_INFO, as
//     it prepares the window's first frame) and until that frame is drawn (its
//     QSG_RENDER_TIMING line), first and last name typed, Enter, until the session's state
//     "LoggedIn" (its log line "Session state from ... to "LoggedIn"");
//   - desktop, the same account again: the same, with Enter on the offered account;
//   - headless (no DISPLAY) on that account and on a fresh one: start until "Veltrane server
//     listening on ...".
// Every time is that of the line's arrival at this program, from the process start.
//
// Idle, three runs of each, 5 s after the login: resident memory (VmRSS), threads and processor time of the desktop program logged in
// (first login of a fresh account) for 10 s, beside the headless server with one client logged in (a session of this process in
// Network mode, as the administrator over loopback) for 10 s.
//
// With a reference program (an earlier build's copy, with the libvessa.so.0 it was built with in
// its folder), every run starts it as well, alternating with the build's program, and each figure
// shows both.
//
//   scripts/with-xvfb build/bench/app/bench_desktop [runs [reference program]]

#include "benchfigures.h"
#include "benchprogram.h"
#include "benchsessionlogins.h"

#include "benchloadaverage.h"
#include "support/privateuserfolders.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int IdleMs = 10000;
constexpr int SettleMs = 5000;
constexpr int IdleRuns = 3;
const QByteArray FirstFrameLine = "GL_RENDERER";
const QByteArray FrameDrawnLine = "Frame rendered with";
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
    double drawn = -1;
    double entered = -1; // when the last key of the login was sent
    double loggedIn = -1;
};

// The figures of desktop starts of one kind: the first frame, LoggedIn, and Enter to LoggedIn.
struct DesktopSeries
{
    void add(const DesktopRun& run)
    {
        shown.add(run.shown);
        drawn.add(run.drawn);
        loggedIn.add(run.loggedIn);
        enter.add(run.loggedIn < 0 ? -1 : run.loggedIn - run.entered);
    }
    BenchSeries shown, drawn, loggedIn, enter;
};

// The program binary of the build, or of the reference with its own libraries.
QProcessEnvironment environmentFor(const QString& binary, const QString& root, bool display)
{
    const QProcessEnvironment env = BenchProgram::environment(root, display);
    return binary == QLatin1String(VELTRANE_BINARY) ? env : BenchProgram::besideProgram(env, binary);
}

// One desktop start on root: until the first frame, then the login by keyboard (names when
// fresh, else Enter on the offered account), until LoggedIn. The program keeps running.
DesktopRun runDesktop(BenchProgram& program, const QString& binary, const QString& root, bool fresh)
{
    DesktopRun run;
    program.start(binary, {"-cfgpath", root + QStringLiteral("/server.cfg")}, environmentFor(binary, root, true));
    run.shown = program.waitForLine(FirstFrameLine);
    run.drawn = program.waitForLine(FrameDrawnLine, 30000, FirstFrameLine);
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

double runHeadless(BenchProgram& program, const QString& binary, const QString& root)
{
    program.start(binary, {"-cfgpath", root + QStringLiteral("/server.cfg")}, environmentFor(binary, root, false));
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

// The figures of one program: the build's or the reference's.
struct Figures
{
    explicit Figures(const QString& program)
        : binary(program)
    {
    }

    // One run of each start: a fresh account, the account it left, the headless server on it
    // and on a fresh one.
    void startUp()
    {
        const Root root;
        for (const bool first : {true, false}) {
            BenchProgram program;
            (first ? fresh : existing).add(runDesktop(program, binary, root.path(), first));
            program.stop();
        }
        BenchProgram headless;
        headlessExisting.add(runHeadless(headless, binary, root.path()));
        headlessFresh.add(runHeadless(headless, binary, Root().path()));
    }

    // One run of each idle figure: the desktop after a fresh account's first login, the headless
    // server with one client logged in.
    void rest()
    {
        const Root root;
        {
            BenchProgram program;
            if (runDesktop(program, binary, root.path(), true).loggedIn >= 0)
                desktopIdle.rest(program);
            program.stop();
        }
        // A fresh account: the desktop's first login made "admin" its local user.
        const Root serverRoot;
        BenchProgram server;
        server.start(binary, {"-cfgpath", serverRoot.path() + QStringLiteral("/server.cfg")},
                     environmentFor(binary, serverRoot.path(), false));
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

    QString binary;
    DesktopSeries fresh, existing;
    BenchSeries headlessExisting, headlessFresh;
    Idle desktopIdle, serverIdle;
};

void printStartUp(const Figures& reference, const Figures& build)
{
    const auto desktop = [](const std::string& kind, const DesktopSeries& ref, const DesktopSeries& cur) {
        const std::string prefix = "desktop, " + kind + ": ";
        printBeside((prefix + "start to window shown").c_str(), ref.shown, cur.shown, "ms");
        printBeside((prefix + "start to first frame drawn").c_str(), ref.drawn, cur.drawn, "ms");
        printBeside((prefix + "start to LoggedIn").c_str(), ref.loggedIn, cur.loggedIn, "ms");
        printBeside((prefix + "Enter to LoggedIn").c_str(), ref.enter, cur.enter, "ms");
    };
    desktop("fresh account", reference.fresh, build.fresh);
    desktop("existing account", reference.existing, build.existing);
    printBeside("headless, existing account: start to listening", reference.headlessExisting, build.headlessExisting, "ms");
    printBeside("headless, fresh account: start to listening", reference.headlessFresh, build.headlessFresh, "ms");
    printRatio("fresh: window shown / headless listening", build.fresh.shown, build.headlessFresh);
    printRatio("fresh: LoggedIn / headless listening", build.fresh.loggedIn, build.headlessFresh);
    printRatio("existing: window shown / headless listening", build.existing.shown, build.headlessExisting);
    printRatio("existing: LoggedIn / headless listening", build.existing.loggedIn, build.headlessExisting);
}

void printIdle(const Figures& reference, const Figures& build)
{
    printBeside("desktop logged in: VmRSS", reference.desktopIdle.rssKb, build.desktopIdle.rssKb, "kB");
    printBeside("headless with one client logged in: VmRSS", reference.serverIdle.rssKb, build.serverIdle.rssKb, "kB");
    printRatio("VmRSS desktop / headless", build.desktopIdle.rssKb, build.serverIdle.rssKb);
    printBeside("desktop logged in: threads", reference.desktopIdle.threads, build.desktopIdle.threads, "  ");
    printBeside("headless with one client logged in: threads", reference.serverIdle.threads, build.serverIdle.threads, "  ");
    printRatio("threads desktop / headless", build.desktopIdle.threads, build.serverIdle.threads);
    printBeside("desktop logged in: processor time (% of a core)", reference.desktopIdle.cpuPercent,
                build.desktopIdle.cpuPercent, "% ");
    printBeside("headless with one client logged in: processor time", reference.serverIdle.cpuPercent,
                build.serverIdle.cpuPercent, "% ");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The session's own log would bury the table.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const int runs = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 20;
    const QString referenceBinary = argc > 2 ? QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath() : QString();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_desktop needs a display: scripts/with-xvfb %s\n", argv[0]);
        return 2;
    }
    // This process's own client session keeps its settings apart from the user's.
    QTemporaryDir clientHome;
    usePrivateUserFolders(clientHome.path());

    Figures reference(referenceBinary), build(QStringLiteral(VELTRANE_BINARY));
    std::vector<Figures*> programs;
    if (!referenceBinary.isEmpty())
        programs.push_back(&reference);
    programs.push_back(&build);
    for (int i = 0; i < runs; ++i) {
        for (Figures* figures : programs)
            figures->startUp();
        std::fprintf(stderr, "run %d of %d done\n", i + 1, runs);
    }
    for (int i = 0; i < IdleRuns; ++i) {
        for (Figures* figures : programs)
            figures->rest();
    }

    std::printf("\nThe program Veltrane, %d runs (load average %s; window shown = Qt scene graph's GL_RENDERER line "
                "as it prepares the first frame, frame drawn = its frame timing line)\n",
                runs, qPrintable(benchLoadAverage()));
    if (!referenceBinary.isEmpty())
        std::printf("reference: %s\n", qPrintable(referenceBinary));
    printStartUp(reference, build);
    std::printf("\nIdle for %d s, %d runs\n", IdleMs / 1000, IdleRuns);
    printIdle(reference, build);
    return 0;
}
