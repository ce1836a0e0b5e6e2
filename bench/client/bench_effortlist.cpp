#include "benchloadaverage.h"
#include "benchlog.h"
#include "benchserver.h"
#include "benchtimingapplication.h"
#include "benchwaiter.h"
#include "support/accountusers.h"
#include "support/desktopsession.h"
#include "support/effortplanaccount.h"
#include "support/privateuserfolders.h"

#include "foundation/asyncresult.h"
#include "foundation/datetimeutils.h"
#include "timetracking/timeeffortbackend.h"
#include "timetracking/timeeffortclient.h"
#include "timetracking/timeeffortlist.h"
#include "timetracking/timeeffortobject.h"
#include "timetracking/usereffortstatschartbackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

// The time-effort list of the editors and the shell (TimeEffortBackend) rebuilt from 1,000 and
// from 10,000 efforts, beside the bare "TimeEffortList" answer it stands on; and the statistics
// page (UserEffortStatsChartBackend) of one person's efforts of a year.
//
// The account, for each size n: a user "tracker-n" whose n efforts (30 minutes at the start of
// consecutive hours from 2000-01-01 08:00 UTC, the last one still running) lie on the 1,000
// tasks of a project of their own; one task carrying n efforts of the administrator (the
// same spans, the last one running); and a user "stats-n" whose n finished efforts of 30
// minutes lie evenly over the year 2001, on the 1,000 tasks of another project. The
// administrator's session (Network mode, TLS on loopback to the in-process test server, whose
// threads share the cores) lists three ways:
//
// - task: the backend keyed by the lone task (the task editor's list; its running effort is the
//   administrator's, so the clock ticks);
// - project: keyed by the project of 1,000 tasks (the project editor's list);
// - user: keyed by the tracker alone (the shell's list of one person's efforts).
//
// For each list, after one untimed round (the server warm for both sides), three times each,
// the median:
// - request: TimeEffortClient::listTimeEfforts with the parameters the backend sends, until its
//   answer reached the GUI thread;
// - load: TimeEffortBackend::load() until its result finished (the list filled), with the
//   longest single event the GUI thread handled at the outermost level meanwhile (an overridden
//   QCoreApplication::notify), and what that event was;
// - build: the list the backend makes of the answer on the thread pool (TimeEffortList::
//   fromAnswer), and of that the records made from the JSON objects (TimeEffortObject::fromJson
//   for every effort), and of those the conversions of their dates to local time
//   (QDateTime::toLocalTime alone); and the sort of those records by their local end, latest
//   first, as the build sorts them;
// - publish: the GUI thread's step that takes a built list over and signals it
//   (TimeEffortBackend::applyList), the list it replaces released elsewhere, as the pool does;
// - tick: the handler of the one-second tick alone (the timer's timeout sent directly).
//
// The statistics page, per size: the bare request of the stats user's efforts of 2001 with the
// page's parameters, then UserEffortStatsChartBackend::onEffortList on its answer until the tree
// is published (the page's own task and project requests included), with the longest GUI-thread
// event meanwhile and the durations its ScopedProfiler labels report: on the GUI thread
// onEffortList, onTaskProperties, onProjectProperties (with the publish and prcTreeEfforts) and
// prcTreeEfforts (the first pass of the tree); on the pool taskEffortsOf (the sums per task of the
// answer), taskFiguresOf (the task lists and pie, and of that prcStreamEfforts, the bars) and
// treeDataOf (the tree's JSON); and the whole tree with its requests. onEffortList is called
// directly, so the longest event leaves it out. The median of three after one untimed round.
// The goal is every GUI-thread step under 16 ms (one frame at 60 Hz) at 10,000 efforts.
//
// Run by hand: nice taskset -c 6,7 build/bench/client/bench_effortlist [1000] [stats]
// An argument "1000" leaves the 10,000 efforts out; "stats" measures the statistics page alone.

namespace {

constexpr int TasksPerProject = 1000;
constexpr int Runs = 3;
constexpr int WaitMs = 120000;
constexpr double FrameMs = 16.0;
const QList<int> Sizes{1000, 10000};
const QDateTime FirstStart(QDate(2000, 1, 1), QTime(8, 0), Qt::UTC);
const QDateTime StatsYearBegin(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
const QDateTime StatsYearEnd(QDate(2002, 1, 1), QTime(0, 0), Qt::UTC);
// What the statistics page asks for.
const QStringList StatsProperties{QStringLiteral("startDate"), QStringLiteral("finishDate")};
constexpr int EffortStepSeconds = 3600;
constexpr int EffortSeconds = 1800;
const QString Password = QStringLiteral("bench-secret");
// What TimeEffortBackend::load() asks for.
const QStringList ListedProperties{QStringLiteral("startDate"), QStringLiteral("finishDate"),
                                   QStringLiteral("annotation")};

double msOf(qint64 ns)
{
    return double(ns) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values.at(values.size() / 2);
}

using TimingApplication = BenchTimingApplication<QCoreApplication>;

// The backend with its GUI-thread step in reach, to time it alone.
class OpenBackend : public TimeEffortBackend
{
public:
    using TimeEffortBackend::applyList;
};

// The ScopedProfiler lines ("label -> ms") of any thread, by label; other messages go to the
// handler before (quietQtLog's).
class ProfilerLog
{
public:
    ProfilerLog()
    {
        s_log = this;
        m_previous = qInstallMessageHandler(&ProfilerLog::handle);
    }
    ~ProfilerLog()
    {
        qInstallMessageHandler(m_previous);
        s_log = nullptr;
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_ms.clear();
    }
    // The durations of label since clear(), in the order they were reported.
    QList<double> of(const QString& label) const
    {
        QMutexLocker lock(&m_mutex);
        return m_ms.value(label);
    }
    // Each report of the label watched counts reports up and calls notify.
    void watch(const QString& label, int* reports, std::function<void()> notify)
    {
        m_watched = label;
        m_reports = reports;
        m_notify = std::move(notify);
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        const int arrow = message.indexOf(QLatin1String(" -> "));
        if (type == QtDebugMsg && arrow > 0 && s_log) {
            const QString label = message.left(arrow).trimmed();
            const QString figure = message.mid(arrow + 4).trimmed().section(QLatin1Char(' '), 0, 0);
            {
                QMutexLocker lock(&s_log->m_mutex);
                s_log->m_ms[label].append(figure.toDouble());
            }
            // The whole tree ends on the GUI thread, where the waiter runs.
            if (label == s_log->m_watched && s_log->m_reports) {
                ++*s_log->m_reports;
                s_log->m_notify();
            }
            return;
        }
        if (s_log && s_log->m_previous)
            s_log->m_previous(type, context, message);
    }

    static ProfilerLog* s_log;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QHash<QString, QList<double>> m_ms;
    QString m_watched;
    int* m_reports = nullptr;
    std::function<void()> m_notify;
};

ProfilerLog* ProfilerLog::s_log = nullptr;

// One list: what keys it, as the backend and the bare request take it.
struct ListKey
{
    const char* name;
    QString source;
    QString creator;
};

struct SizeLists
{
    int size = 0;
    QVector<ListKey> keys;
    // The user whose efforts of 2001 the statistics page shows.
    QString statsUser;
};

// The tracker's efforts on the project's tasks and the administrator's on a lone task, for one
// size; the lists they make.
bool fillSize(AppServer::Database* db, const EffortPlanAccount& plan, int size, SizeLists* lists)
{
    const QString tracker = AccountUsers::createUser(db, QStringLiteral("tracker-%1").arg(size), Password);
    const qint32 trackerId = AppServer::DbEntityCache::instance()->entityIdFromGuid(tracker, db);
    QStringList projectTasks;
    const QString project = plan.addProject(db, TasksPerProject, &projectTasks);
    QStringList lone;
    if (trackerId == 0 || project.isEmpty() || plan.addProject(db, 1, &lone).isEmpty())
        return false;
    const QString stats = AccountUsers::createUser(db, QStringLiteral("stats-%1").arg(size), Password);
    const qint32 statsId = AppServer::DbEntityCache::instance()->entityIdFromGuid(stats, db);
    QStringList statsTasks;
    if (statsId == 0 || plan.addProject(db, TasksPerProject, &statsTasks).isEmpty())
        return false;
    const qint64 statsStep = StatsYearBegin.secsTo(StatsYearEnd) / size;
    QList<PlannedEntity> trackerEfforts;
    QList<PlannedEntity> adminEfforts;
    QList<PlannedEntity> statsEfforts;
    for (int i = 0; i < size; ++i) {
        const QDateTime start = FirstStart.addSecs(qint64(i) * EffortStepSeconds);
        const int seconds = i + 1 < size ? EffortSeconds : 0;
        const QString& task = projectTasks.at(i % TasksPerProject);
        trackerEfforts.append(EffortPlanAccount::plannedEffort(task, start, seconds));
        adminEfforts.append(EffortPlanAccount::plannedEffort(lone.first(), start, seconds));
        statsEfforts.append(EffortPlanAccount::plannedEffort(statsTasks.at(i % TasksPerProject),
                                                             StatsYearBegin.addSecs(i * statsStep), EffortSeconds));
    }
    if (!plan.addEfforts(db, trackerId, trackerEfforts) || !plan.addEfforts(db, plan.adminId, adminEfforts)
        || !plan.addEfforts(db, statsId, statsEfforts))
        return false;
    lists->size = size;
    lists->statsUser = stats;
    lists->keys = {{"task", lone.first(), QString()}, {"project", project, QString()}, {"user", QString(), tracker}};
    return true;
}

struct Figures
{
    bool ok = false;
    int rows = 0;
    double requestMs = 0;
    double loadMs = 0;
    double longestMs = 0;
    QString longestWhat;
    double buildMs = 0;
    double recordsMs = 0;
    double localMs = 0;
    double sortMs = 0;
    double publishMs = 0;
    double tickMs = 0;
    bool ticking = false;
};

// The statistics page's profiler labels, in the order of the table: its column, and whether the
// step runs on the GUI thread (the others run on the pool, or wait on the network).
struct StatsLabel
{
    QString label;
    const char* column;
    bool gui;
};
const QVector<StatsLabel> StatsLabels{
    {QStringLiteral("UserEffortStatsChartBackend::onEffortList"), "onEffortList", true},
    {QStringLiteral("UserEffortStatsChartBackend::taskEffortsOf"), "sums/pool", false},
    {QStringLiteral("UserEffortStatsChartBackend::onTaskProperties"), "onTaskProps", true},
    {QStringLiteral("UserEffortStatsChartBackend::taskFiguresOf"), "figures/pool", false},
    {QStringLiteral("UserEffortStatsChartBackend::prcStreamEfforts"), "prcStream/pool", false},
    {QStringLiteral("UserEffortStatsChartBackend::onProjectProperties"), "onProjProps", true},
    {QStringLiteral("UserEffortStatsChartBackend::prcTreeEfforts"), "prcTree", true},
    {QStringLiteral("UserEffortStatsChartBackend::treeDataOf"), "tree/pool", false},
    {QStringLiteral("UserEffortStatsChartBackend::prcTreeEfforts (incl network & change signal)"), "tree+network",
     false}};

struct StatsFigures
{
    bool ok = false;
    int rows = 0;
    double requestMs = 0;
    double untilTreeMs = 0;
    double longestMs = 0;
    QString longestWhat;
    // Per label of StatsLabels.
    QList<double> labelMs;
};

class Bench
{
public:
    Bench(TimingApplication& app, OrvoSession& session)
        : m_app(app)
        , m_session(session)
    {
    }

    bool setUp()
    {
        m_client = m_session.createClient<AppServer::TimeEffortClient>(OrvoSession::Main);
        if (!m_client)
            return false;
        QObject::connect(m_client, &AppServer::TimeEffortClient::sigTimeEffortList, &m_context,
                         [this](const QJsonArray& efforts, const QDateTime& serverTime) {
                             m_answer = efforts;
                             m_serverTime = serverTime;
                             m_answered = true;
                             ++m_answers;
                             m_waiter.notify();
                         });
        QObject::connect(m_client, &AppServer::ClientModule::sigAnyRequestError, &m_context, [this] {
            m_answered = false;
            ++m_answers;
            m_waiter.notify();
        });
        return true;
    }

    ~Bench()
    {
        if (m_client)
            m_client->setDone();
    }

    Figures measure(const ListKey& key)
    {
        Figures figures;
        std::vector<double> requests;
        for (int run = 0; run <= Runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            if (!request(key))
                return figures;
            if (run > 0)
                requests.push_back(msOf(clock.nsecsElapsed()));
        }
        figures.requestMs = median(requests);
        figures.rows = m_answer.size();

        OpenBackend backend;
        backend.setSession(&m_session);
        std::vector<double> loads;
        std::vector<double> longest;
        double worst = -1;
        for (int run = 0; run <= Runs; ++run) {
            double loadMs = 0;
            if (!load(&backend, key, &loadMs) || backend.efforts.size() != figures.rows)
                return figures;
            if (run > 0) {
                loads.push_back(loadMs);
                longest.push_back(m_app.longestMs());
                if (m_app.longestMs() > worst) {
                    worst = m_app.longestMs();
                    figures.longestWhat = m_app.longestWhat();
                }
            }
        }
        figures.loadMs = median(loads);
        figures.longestMs = median(longest);
        figures.ticking = tickTimer(&backend) && tickTimer(&backend)->isActive();

        const QDateTime serverClock = m_serverTime.toUTC();
        const QString me = m_session.loggedInUserGuid();
        figures.buildMs = timed([&] { (void)TimeEffortList::fromAnswer(m_answer, serverClock, me, backend.userGuid()); });
        figures.publishMs = publishStep(&backend, serverClock, me);
        figures.recordsMs = timed([&] {
            for (const QJsonValue& value : qAsConst(m_answer))
                (void)TimeEffortObject::fromJson(value.toObject());
        });
        figures.localMs = localTimes();
        figures.sortMs = sortByLocalEnd();
        QTimer* tick = tickTimer(&backend);
        figures.tickMs = tick ? timed([tick] { QMetaObject::invokeMethod(tick, "timeout", Qt::DirectConnection); })
                              : 0;
        figures.ok = tick && backend.efforts.size() == figures.rows;
        return figures;
    }

    // The statistics page of user's efforts of 2001.
    StatsFigures measureStats(const QString& user)
    {
        StatsFigures figures;
        std::vector<double> requests;
        for (int run = 0; run <= Runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            if (!requestStats(user))
                return figures;
            if (run > 0)
                requests.push_back(msOf(clock.nsecsElapsed()));
        }
        figures.requestMs = median(requests);
        figures.rows = m_answer.size();

        UserEffortStatsChartBackend page;
        page.setSession(&m_session);
        page.setUserGuid(user);
        int treesDone = 0;
        m_profiler.watch(StatsLabels.last().label, &treesDone, [this] { m_waiter.notify(); });
        std::vector<double> totals;
        std::vector<double> longest;
        std::map<int, std::vector<double>> perLabel;
        double worst = -1;
        for (int run = 0; run <= Runs; ++run) {
            m_profiler.clear();
            m_app.resetLongest();
            QElapsedTimer clock;
            clock.start();
            page.onEffortList(m_answer, StatsYearBegin, StatsYearEnd);
            const bool done = m_waiter.waitFor(&treesDone, run + 1);
            if (!done)
                return figures;
            if (run == 0)
                continue;
            totals.push_back(msOf(clock.nsecsElapsed()));
            longest.push_back(m_app.longestMs());
            if (m_app.longestMs() > worst) {
                worst = m_app.longestMs();
                figures.longestWhat = m_app.longestWhat();
            }
            for (int i = 0; i < StatsLabels.size(); ++i) {
                const QList<double> ms = m_profiler.of(StatsLabels.at(i).label);
                perLabel[i].push_back(ms.isEmpty() ? -1 : ms.first());
            }
        }
        figures.untilTreeMs = median(totals);
        figures.longestMs = median(longest);
        for (int i = 0; i < StatsLabels.size(); ++i)
            figures.labelMs << median(perLabel[i]);
        figures.ok = true;
        return figures;
    }

private:
    // The GUI thread's step of a list alone: lists built beforehand, each published in turn.
    static double publishStep(OpenBackend* backend, const QDateTime& serverClock, const QString& me,
                              const QJsonArray& answer)
    {
        std::vector<double> times;
        for (int run = 0; run <= Runs; ++run) {
            TimeEffortList list = TimeEffortList::fromAnswer(answer, serverClock, me, backend->userGuid());
            QElapsedTimer clock;
            clock.start();
            backend->applyList(list);
            const qint64 ns = clock.nsecsElapsed();
            if (run > 0)
                times.push_back(msOf(ns));
            // list now holds the records it replaced; they go here, outside the step.
        }
        return median(times);
    }

    double publishStep(OpenBackend* backend, const QDateTime& serverClock, const QString& me) const
    {
        return publishStep(backend, serverClock, me, m_answer);
    }

    // The records' conversions of their dates to local time alone, on the dates of the answer.
    double localTimes() const
    {
        std::vector<QDateTime> dates;
        for (const QJsonValue& value : qAsConst(m_answer)) {
            for (const QString& property : {ListedProperties.at(0), ListedProperties.at(1)}) {
                const QDateTime date = utcDateTimeFromString(value.toObject().value(property).toString());
                if (date.isValid())
                    dates.push_back(QDateTime(date.date(), date.time(), Qt::UTC));
            }
        }
        return timed([&dates] {
            for (const QDateTime& date : dates)
                (void)date.toLocalTime();
        });
    }

    // The records of the answer, in its order, sorted the way the backend sorts them: by their
    // end in local time (a running one ends now), latest first.
    double sortByLocalEnd() const
    {
        QVector<TimeEffortPtr> records;
        for (const QJsonValue& value : qAsConst(m_answer))
            records.append(TimeEffortObject::fromJson(value.toObject()));
        const QDateTime nowLocal = m_serverTime.toLocalTime();
        const auto endOf = [&nowLocal](const TimeEffortPtr& effort) {
            return effort->finishDateLocal.isNull() ? nowLocal : effort->finishDateLocal;
        };
        return timed([&] {
            QVector<TimeEffortPtr> sorted = records;
            std::sort(sorted.begin(), sorted.end(),
                      [&endOf](const TimeEffortPtr& a, const TimeEffortPtr& b) { return endOf(a) > endOf(b); });
        });
    }

    bool request(const ListKey& key)
    {
        const int target = m_answers + 1;
        m_client->listTimeEfforts(key.source, QString(), key.creator, QDateTime(), QDateTime(), ListedProperties,
                                  QString(), QString(), QStringList());
        return m_waiter.waitFor(&m_answers, target) && m_answered;
    }

    bool requestStats(const QString& user)
    {
        const int target = m_answers + 1;
        m_client->listTimeEfforts(QString(), QString(), user, StatsYearBegin, StatsYearEnd, StatsProperties,
                                  QString(), QString(), QStringList());
        return m_waiter.waitFor(&m_answers, target) && m_answered;
    }

    // One load() of the backend under key, timed to its result's end.
    bool load(OpenBackend* backend, const ListKey& key, double* ms)
    {
        backend->clear();
        backend->setSourceObjectGuid(key.source);
        backend->setUserGuid(key.creator);
        int finished = 0;
        qint64 endNs = 0;
        QElapsedTimer clock;
        m_app.resetLongest();
        clock.start();
        AsyncResult* result = backend->load();
        QObject::connect(result, &AsyncResult::finished, &m_context, [&] {
            endNs = clock.nsecsElapsed();
            ++finished;
            m_waiter.notify();
        });
        const bool done = result->isFinished() || m_waiter.waitFor(&finished, 1);
        *ms = msOf(endNs);
        return done && result->isSuccess();
    }

    // The backend's one-second timer, the only one of its children that runs each second.
    static QTimer* tickTimer(QObject* backend)
    {
        for (QTimer* timer : backend->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (timer->interval() == 1000)
                return timer;
        }
        return nullptr;
    }

    // The median of Runs calls of step, after one untimed.
    static double timed(const std::function<void()>& step)
    {
        step();
        std::vector<double> times;
        for (int run = 0; run < Runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            step();
            times.push_back(msOf(clock.nsecsElapsed()));
        }
        return median(times);
    }

    TimingApplication& m_app;
    OrvoSession& m_session;
    ProfilerLog m_profiler;
    QObject m_context;
    BenchWaiter m_waiter{WaitMs};
    AppServer::TimeEffortClient* m_client = nullptr;
    int m_answers = 0;
    bool m_answered = false;
    QJsonArray m_answer;
    QDateTime m_serverTime;
};

const char* overFrame(double ms)
{
    return ms < FrameMs ? "" : " *";
}

void printFigures(int size, const ListKey& key, const Figures& f)
{
    std::printf("%6d  %-8s %6d  %8.1f  %8.1f  %6.2f  %8.2f%s  %10.2f  %8.2f  %8.2f  %8.2f  %8.3f%s  %7.3f%s%s\n",
                size, key.name, f.rows, f.requestMs, f.loadMs, f.loadMs / std::max(f.requestMs, 0.001), f.longestMs,
                overFrame(f.longestMs), f.buildMs, f.recordsMs, f.localMs, f.sortMs, f.publishMs,
                overFrame(f.publishMs), f.tickMs, overFrame(f.tickMs), f.ticking ? "" : " (idle)");
}

void printStatsFigures(int size, const StatsFigures& f)
{
    std::printf("%6d  %6d  %8.1f  %10.1f  %8.2f%s", size, f.rows, f.requestMs, f.untilTreeMs, f.longestMs,
                overFrame(f.longestMs));
    for (int i = 0; i < f.labelMs.size(); ++i)
        std::printf("  %12.2f%s", f.labelMs.at(i), StatsLabels.at(i).gui && f.labelMs.at(i) >= FrameMs ? " *" : "  ");
    std::printf("\n");
}

// The time-effort lists of every size, each beside its request.
void measureLists(Bench& bench, const QVector<SizeLists>& lists, int* result)
{
    std::printf("Time-effort list (TimeEffortBackend) beside its \"TimeEffortList\" request, ms (median of %d);"
                " load average %s\n",
                Runs, qPrintable(benchLoadAverage()));
    std::printf("* at or over %.0f ms on the GUI thread; (idle): no running effort of the session's user,"
                " the timer would not run\n\n",
                FrameMs);
    std::printf("%6s  %-8s %6s  %8s  %8s  %6s  %10s  %10s  %8s  %8s  %8s  %10s  %7s\n", "size", "list",
                "rows", "request", "load", "ratio", "longest ev", "build/pool", "records", "to local", "sort",
                "publish", "tick");
    QStringList longestEvents;
    for (const SizeLists& size : qAsConst(lists)) {
        for (const ListKey& key : size.keys) {
            const Figures figures = bench.measure(key);
            if (!figures.ok) {
                std::fprintf(stderr, "the %s list of %d efforts failed\n", key.name, size.size);
                *result = 1;
                continue;
            }
            printFigures(size.size, key, figures);
            longestEvents << QStringLiteral("%1/%2: %3").arg(size.size).arg(QLatin1String(key.name),
                                                                           figures.longestWhat);
            std::fflush(stdout);
        }
    }
    std::printf("\nThe longest GUI-thread event of each load:\n");
    for (const QString& line : qAsConst(longestEvents))
        std::printf("  %s\n", qPrintable(line));
}

} // namespace

int main(int argc, char** argv)
{
    TimingApplication app(argc, argv);
    app.startMeasuring();
    const QByteArrayList arguments = QByteArrayList(argv + 1, argv + argc);
    const QList<int> sizes = arguments.contains("1000") ? QList<int>{1000} : Sizes;
    const bool statsAlone = arguments.contains("stats");
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    usePrivateUserFolders(dir.path());

    QVector<SizeLists> lists;
    TestServer server;
    const bool started = startBenchServer(server, [&](const QString& path) {
        AppServer::Database db;
        db.init(path);
        EffortPlanAccount plan;
        if (!db.isOpen() || !plan.readIds(&db))
            return false;
        for (int size : sizes) {
            lists.append(SizeLists());
            if (!fillSize(&db, plan, size, &lists.last()))
                return false;
        }
        return true;
    });
    if (!started)
        return 1;

    int result = 0;
    {
        DesktopSession admin;
        admin.useAccount(server, TestServer::adminName(), QString());
        if (!admin.login()) {
            std::fprintf(stderr, "the session did not log in\n");
            server.stop();
            return 1;
        }
        Bench bench(app, admin.session);
        if (!bench.setUp()) {
            server.stop();
            return 1;
        }
        if (!statsAlone)
            measureLists(bench, lists, &result);
        std::printf("\nStatistics page (UserEffortStatsChartBackend) of one person's efforts of 2001, ms (median"
                    " of %d): the request, onEffortList until the tree is published, and its profiler labels;"
                    " load average %s\n\n",
                    Runs, qPrintable(benchLoadAverage()));
        std::printf("%6s  %6s  %8s  %10s  %10s", "size", "rows", "request", "until tree", "longest ev");
        for (const StatsLabel& label : StatsLabels)
            std::printf("  %12s  ", label.column);
        std::printf("\n");
        QStringList statsEvents;
        for (const SizeLists& size : qAsConst(lists)) {
            const StatsFigures figures = bench.measureStats(size.statsUser);
            if (!figures.ok) {
                std::fprintf(stderr, "the statistics of %d efforts failed\n", size.size);
                result = 1;
                continue;
            }
            printStatsFigures(size.size, figures);
            statsEvents << QStringLiteral("%1: %2").arg(size.size).arg(figures.longestWhat);
            std::fflush(stdout);
        }
        std::printf("\nThe longest GUI-thread event of each statistics load:\n");
        for (const QString& line : qAsConst(statsEvents))
            std::printf("  %s\n", qPrintable(line));
    }
    server.stop();
    return result;
}
