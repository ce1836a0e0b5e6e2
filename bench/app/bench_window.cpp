// The program's window in this process, as the window fixture builds it (the client's QML types,
// context properties, AppWindow.qml), on the caller's display: run it under scripts/with-xvfb
// (Xvfb with Mesa's software GL, the threaded render loop as in the program).
//
// Memory by part: resident memory (VmRSS) after each stage of a first desktop start in Local
// mode, and what each stage added: the application object, the QML types registered, the window
// with the login page drawn, the embedded server started, the fresh account's login with its
// start page loaded, then each page of the navigation opened in turn; whether the web engine's
// library is loaded at each stage.
//
// Logins: Enter on the filled login page until the session's LoggedIn and until the window's
// first frame that shows the logged-in window, for the fresh account (its first login, the
// embedded server already started) and, at the end, for the same account again.
//
// Rest per page: on each page of the navigation, once its loads have ended and no frame came
// for half a second, the frames the window draws and the processor time of the process (its
// threads, the embedded server's among them) over a span (10 s by default), first with no
// time effort running, then with one running: a new task made by the start page's quick
// creation, which starts tracking it, and then opened in its editor from its row, so that the
// tasks area shows the editor's clock beside the top bar's.
//
// Push to screen: the headless program on a free loopback port and two clients logged in as its
// administrator: this window (Network mode) showing its active tasks, and a client session of
// this process. The session renames the window's active task; from the rename's answer to the
// session until the window's frame that shows the new name is swapped, beside the rename's own
// round trip (request sent to answer). 20 renames, half a second apart.
//
//   scripts/with-xvfb build/bench/app/bench_window [seconds per page]

#include "benchfigures.h"
#include "benchprogram.h"
#include "benchsessionlogins.h"
#include "benchwindowframes.h"

#include "benchloadaverage.h"
#include "startup.h"
#include "support/processresources.h"
#include "support/windowfixture.h"

#include "foundation/busyobject.h"
#include "protocol/pushevent.h"
#include "spellcheck/spellcheckdictionaries.h"
#include "tasks/activetaskitem.h"
#include "tasks/taskclient.h"

#include <QApplication>
#include <QQmlListReference>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <vector>

#include <unistd.h>

namespace {

constexpr int Renames = 20;
constexpr int RenamePauseMs = 500;
const QString TaskName = QStringLiteral("Estrich");

// The web engine is a library of its own, mapped once something loads it.
const QByteArray WebEngineLibrary = "libQt5WebEngineCore";

struct Stage
{
    QString name;
    double rssKb;
    bool webEngine;
};

class StageLog
{
public:
    void add(const QString& name)
    {
        m_stages.push_back({name, benchProcessStatus(QCoreApplication::applicationPid(), "VmRSS"),
                            ProcessResources::libraryLoaded(WebEngineLibrary)});
    }

    void print() const
    {
        std::printf("\nResident memory by stage (kB; what the stage added; web engine loaded)\n");
        double before = 0;
        for (const Stage& stage : m_stages) {
            std::printf("  %-44s %9.0f  %+9.0f  %s\n", qPrintable(stage.name), stage.rssKb, stage.rssKb - before,
                        stage.webEngine ? "web engine" : "");
            before = stage.rssKb;
        }
    }

private:
    std::vector<Stage> m_stages;
};

struct Rest
{
    QString page;
    double openMs;
    int frames;
    double cpuPercent;
};

// The window's navigation: the names of the entries that have a page the user may open.
QStringList pageEntries(WindowFixture& fixture)
{
    QStringList names;
    QQuickItem* shell = fixture.item(QStringLiteral("shell.page"));
    if (!shell)
        return names;
    const QQmlListReference entries = shell->property("entries").value<QQmlListReference>();
    for (int i = 0; i < entries.count(); ++i) {
        const QObject* object = entries.at(i);
        if (object && !object->property("page").toString().isEmpty() && object->property("allowed").toBool())
            names << object->property("name").toString();
    }
    return names;
}

// Until no request is out and then no frame came for half a second (at most five seconds).
void settle(WindowFixture& fixture, BenchWindowFrames& frames)
{
    static_cast<void>(QTest::qWaitFor([&] { return !fixture.session().busyObject()->isBusy(); }, 20000));
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int before = frames.swapped();
        QTest::qWait(500);
        if (frames.swapped() == before || waited.elapsed() > 5000)
            return;
    }
}

// Frames and processor time while nothing is done to the window for ms.
Rest rest(const QString& page, BenchWindowFrames& frames, int ms)
{
    const qint64 pid = QCoreApplication::applicationPid();
    const int framesBefore = frames.swapped();
    const double cpuBefore = benchProcessCpuMs(pid);
    // An event loop that sleeps until the end: QTest::qWait would wake every few milliseconds.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return {page, -1, frames.swapped() - framesBefore, (benchProcessCpuMs(pid) - cpuBefore) * 100.0 / ms};
}

// Opens the page of the navigation entry and waits until it has loaded and rests; the time from
// the click to the first frame that shows a change made by it.
double openPage(WindowFixture& fixture, BenchWindowFrames& frames, const QElapsedTimer& clock, const QString& entry)
{
    fixture.settle();
    const double clicked = clock.nsecsElapsed() / 1e6;
    frames.changed();
    fixture.click(entry);
    const double shown = frames.shownMs();
    settle(fixture, frames);
    return shown < 0 ? -1 : shown - clicked;
}

void printRests(const char* title, const std::vector<Rest>& rests, int ms)
{
    std::printf("\n%s, %d s on each page once its loads ended\n", title, ms / 1000);
    std::printf("  %-16s %12s %10s %12s\n", "page", "open (ms)", "frames", "CPU (% core)");
    for (const Rest& r : rests) {
        std::printf("  %-16s %12.0f %10d %12.2f\n", qPrintable(r.page), r.openMs, r.frames, r.cpuPercent);
    }
}

// Each page of the navigation opened in turn (the stage log notes each) and left resting.
std::vector<Rest> restOnEachPage(WindowFixture& fixture, BenchWindowFrames& frames, const QElapsedTimer& clock,
                                 int ms, StageLog* stages)
{
    std::vector<Rest> rests;
    for (const QString& entry : pageEntries(fixture)) {
        const double opened = openPage(fixture, frames, clock, entry);
        if (stages)
            stages->add(QStringLiteral("page %1 opened").arg(entry.mid(4)));
        Rest r = rest(entry.mid(4), frames, ms);
        r.openMs = opened;
        rests.push_back(r);
    }
    return rests;
}

struct LoginTimes
{
    double loggedIn = -1;
    double drawn = -1;
    // The GUI thread's processor time until LoggedIn: what the login cost the window, whatever
    // else shared the cores meanwhile.
    double guiCpu = -1;
};

// Processor time of the calling thread in milliseconds.
double threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Enter on the login page as it is filled, until the session's LoggedIn and until the window's
// first frame that shows the logged-in window (made as the session names its user).
LoginTimes timeLogin(WindowFixture& fixture, BenchWindowFrames& frames, const QElapsedTimer& clock)
{
    OrvoSession& session = fixture.session();
    QObject context;
    QObject::connect(&session, &OrvoSession::loggedInUserGuidChanged, &context, [&] {
        if (!session.loggedInUserGuid().isEmpty())
            frames.changed();
    });
    LoginTimes times;
    QObject::connect(&session, &OrvoSession::stateChanged, &context, [&] {
        if (session.state() == OrvoSession::LoggedIn && times.loggedIn < 0) {
            times.loggedIn = clock.nsecsElapsed() / 1e6;
            times.guiCpu = threadCpuMs();
        }
    });
    fixture.settle();
    const double enteredCpu = threadCpuMs();
    const double entered = clock.nsecsElapsed() / 1e6;
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    if (!fixture.waitForState(OrvoSession::LoggedIn, 30000))
        return {};
    const double drawn = frames.shownMs();
    times.loggedIn -= entered;
    times.guiCpu -= enteredCpu;
    times.drawn = drawn < 0 ? -1 : drawn - entered;
    return times;
}

void printLogin(const char* kind, const LoginTimes& times)
{
    std::printf("  %-44s Enter to LoggedIn %7.0f ms (GUI thread busy %5.0f ms), to its first frame %7.0f ms\n", kind,
                times.loggedIn, times.guiCpu, times.drawn);
}

// A new task through the start page's quick creation, which sets it active and starts tracking
// it; whether its row shows.
bool createTrackedTask(WindowFixture& fixture)
{
    fixture.click(QStringLiteral("nav.tasks"));
    // Shown once the rights have come with the login.
    if (!QTest::qWaitFor([&] { return fixture.isOpen(QStringLiteral("quickCreate.name.input")); }, 20000))
        return false;
    fixture.type(QStringLiteral("quickCreate.name.input"), TaskName);
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    return QTest::qWaitFor([&] { return fixture.text(QStringLiteral("activeTasks.row.0.name")) == TaskName; }, 20000)
           && QTest::qWaitFor([&] { return fixture.isOpen(QStringLiteral("runningEffort.clock")); }, 20000);
}

// The tracked task's editor opened from its row a moment later, as a user does: the editor's
// clock beside the top bar's, its list loaded at another moment.
bool openTrackedTask(WindowFixture& fixture)
{
    QTest::qWait(500);
    fixture.click(QStringLiteral("activeTasks.row.0.open"));
    return QTest::qWaitFor([&] { return fixture.isOpen(QStringLiteral("task.tracking.clock")); }, 20000);
}

// Memory by stage, logins and rest per page on a first desktop start in Local mode.
void measureLocal(const QString& root, int restMs)
{
    QElapsedTimer clock;
    clock.start();
    StageLog stages;
    stages.add(QStringLiteral("application object"));
    WindowFixture fixture(root + QStringLiteral("/config"));
    stages.add(QStringLiteral("QML types registered"));
    QDir().mkpath(root + QStringLiteral("/data"));
    EmbeddedServer& server = fixture.useEmbeddedServer(root + QStringLiteral("/data"), AppServer::ServerConfig::defaultTlsCertificate(),
                                                       AppServer::ServerConfig::defaultTlsKey());
    if (!fixture.open()) {
        std::fprintf(stderr, "the window did not open\n");
        return;
    }
    BenchWindowFrames frames(fixture.window(), clock);
    settle(fixture, frames);
    stages.add(QStringLiteral("window with the login page drawn"));
    QSignalSpy started(&server, &EmbeddedServer::sigStarted);
    server.start();
    if (!started.wait(20000)) {
        std::fprintf(stderr, "the embedded server did not start\n");
        return;
    }
    stages.add(QStringLiteral("embedded server started"));
    fixture.click(QStringLiteral("login.modeLocal"));
    fixture.type(QStringLiteral("login.firstName"), QStringLiteral("Erika"));
    fixture.type(QStringLiteral("login.lastName"), QStringLiteral("Muster"));
    const LoginTimes fresh = timeLogin(fixture, frames, clock);
    if (fresh.loggedIn < 0) {
        std::fprintf(stderr, "no local login\n");
        return;
    }
    settle(fixture, frames);
    stages.add(QStringLiteral("logged in, start page loaded"));
    const std::vector<Rest> resting = restOnEachPage(fixture, frames, clock, restMs, &stages);
    stages.print();
    printRests("Rest per page, no time effort running", resting, restMs);
    if (!createTrackedTask(fixture) || !openTrackedTask(fixture)) {
        std::fprintf(stderr, "no task with a running effort in its editor\n");
        return;
    }
    printRests("Rest per page, a time effort running (the tasks area showing its editor)", restOnEachPage(fixture, frames, clock, restMs, nullptr), restMs);
    fixture.logOut();
    settle(fixture, frames);
    const LoginTimes existing = timeLogin(fixture, frames, clock);
    std::printf("\nLocal logins, the embedded server running\n");
    printLogin("fresh account (first and last name typed)", fresh);
    printLogin("the same account again (offered)", existing);
    fixture.logOut();
}

struct Push
{
    BenchSeries roundTrip; // rename sent to its answer
    // The rename sent to the push's arrival at the window's connection: timed from the sending,
    // since the push often arrives before the sender has its answer.
    BenchSeries sentToPush;
    BenchSeries answerToText; // answer to the window's text changed
    BenchSeries answerToFrame; // answer to the frame showing it
};

// The session renames the task of the window's first active row to name; the times of it.
void renameOnce(BenchSessionLogins& client, ActiveTaskItem* row, BenchWindowFrames& frames, const QElapsedTimer& clock,
                std::atomic<qint64>& pushedAt, const QString& name, Push& push)
{
    pushedAt.store(-1);
    auto* tasks = client.session.createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!tasks) {
        push.roundTrip.add(-1);
        return;
    }
    QObject context;
    std::atomic<qint64> answered{-1};
    QObject::connect(
        tasks, &AppServer::TaskClient::sigSetTaskProperties, &context, [&] { answered.store(clock.nsecsElapsed()); },
        Qt::DirectConnection);
    // The row's label is bound to the record's name: it has its new text once the name changed.
    double textAt = -1;
    QObject::connect(row, &ActiveTaskItem::nameChanged, &context, [&] {
        if (row->name() == name && textAt < 0) {
            textAt = clock.nsecsElapsed() / 1e6;
            frames.changed();
        }
    });
    const double sent = clock.nsecsElapsed() / 1e6;
    tasks->setTaskProperties(row->guid(), {AppServer::EventData(QStringLiteral("name"), name)});
    tasks->setDone();
    static_cast<void>(QTest::qWaitFor([&] { return answered.load() >= 0 && textAt >= 0; }, 5000));
    const double shown = textAt < 0 ? -1 : frames.shownMs();
    const double answer = answered.load() < 0 ? -1 : answered.load() / 1e6;
    const double pushed = pushedAt.load() < 0 ? -1 : pushedAt.load() / 1e6;
    push.roundTrip.add(answer < 0 ? -1 : answer - sent);
    push.sentToPush.add(pushed < 0 ? -1 : pushed - sent);
    push.answerToText.add(answer < 0 || textAt < 0 ? -1 : textAt - answer);
    push.answerToFrame.add(answer < 0 || shown < 0 ? -1 : shown - answer);
}

// The headless program with two clients of its administrator: this window and a session.
void measurePush(const QString& root)
{
    QElapsedTimer clock;
    clock.start();
    const quint16 port = BenchProgram::freePort();
    BenchProgram server;
    server.start(QStringLiteral(VELTRANE_BINARY), {"-cfgpath", BenchProgram::writeConfig(root, port)},
                 BenchProgram::environment(root, false));
    if (server.waitForLine("Veltrane server listening on") < 0) {
        server.printTail();
        return;
    }
    BenchSessionLogins client;
    client.useNetwork(port);
    if (client.login() < 0) {
        std::fprintf(stderr, "the session did not log in to the headless server\n");
        return;
    }
    // The session trusted the server's certificate, which the window is shown too.
    const QList<QSslCertificate> certificate = QSslCertificate::fromData(
        client.settings.currentAccount().value(QStringLiteral("certificate")).toString().toLatin1(), QSsl::Pem);
    WindowFixture fixture(root + QStringLiteral("/window"));
    if (certificate.isEmpty() || !fixture.open()
        || !fixture.logInNetwork(port, certificate.first(), QStringLiteral("admin"), QString())) {
        std::fprintf(stderr, "the window did not log in to the headless server\n");
        return;
    }
    BenchWindowFrames frames(fixture.window(), clock);
    // A task of the window's active list, its clock stopped: the window rests between renames.
    if (!createTrackedTask(fixture)) {
        std::fprintf(stderr, "no active task in the window\n");
        return;
    }
    fixture.click(QStringLiteral("runningEffort.stop"));
    settle(fixture, frames);
    QQuickItem* rowItem = fixture.item(QStringLiteral("activeTasks.row.0"));
    auto* row = rowItem ? rowItem->property("object").value<ActiveTaskItem*>() : nullptr;
    if (!row) {
        std::fprintf(stderr, "no row of the active task\n");
        return;
    }
    // When the rename's push reaches the window's connection, before the window's own modules.
    auto* listener = fixture.session().createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!listener)
        return;
    std::atomic<qint64> pushedAt{-1};
    QObject context;
    listener->listenToPushEvent(AppServer::PushEvent::makeId(QStringLiteral("TaskServer"), QStringLiteral("TaskSetProperties"),
                                                             QStringLiteral("TaskModified")));
    QObject::connect(
        listener, &AppServer::TaskClient::sigPushTaskModified, &context,
        [&] {
            if (pushedAt.load() < 0)
                pushedAt.store(clock.nsecsElapsed());
        },
        Qt::DirectConnection);
    Push push;
    for (int i = 0; i < Renames; ++i) {
        renameOnce(client, row, frames, clock, pushedAt, QStringLiteral("%1 %2").arg(TaskName).arg(i + 1), push);
        QTest::qWait(RenamePauseMs);
    }
    listener->setDone();
    std::printf("\nPush to screen: %d renames by another session of the same user on the headless program\n", Renames);
    printSeries("rename sent to its answer (round trip)", push.roundTrip, "ms");
    printSeries("rename sent to the push at the window's connection", push.sentToPush, "ms");
    printSeries("answer to the window's row text changed", push.answerToText, "ms");
    printSeries("answer to the window's frame showing it", push.answerToFrame, "ms");
    printRatio("answer to frame / round trip", push.answerToFrame, push.roundTrip);
    fixture.logOut();
    client.logout();
    server.stop();
}

} // namespace

int main(int argc, char** argv)
{
    // As the program: the web views share the window's GL contexts, and run without Chromium's
    // sandbox as root.
    StartUp::prepareWebEngineSandbox(::geteuid());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const int restMs = (argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 10) * 1000;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_window needs a display: scripts/with-xvfb %s\n", argv[0]);
        return 2;
    }
    SpellcheckDictionaries::setDefaultFolder(QStringLiteral(VELTRANE_DICTIONARY_DIR));
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("local")));
    QDir().mkpath(root.filePath(QStringLiteral("push")));
    measureLocal(root.filePath(QStringLiteral("local")), restMs);
    measurePush(root.filePath(QStringLiteral("push")));
    std::printf("\n(load average %s)\n", qPrintable(benchLoadAverage()));
    return 0;
}
