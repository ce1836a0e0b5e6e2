// The time efforts of a task against the real server, as Anna Berg's window shows them while a
// second window of hers (and Gina Rauch) records them: the list with its records, the sums and
// clock texts on a pinned clock (local day Europe/Berlin), never below 0, the active effort and
// its tick, start and stop with and without a tag, across the lists of two tasks and of Anna
// herself, each of the seven effort pushes reloading the list once, the effort operations and
// their refusals (a time-out through a stand-in that never answers), the overlap report, a
// refused or impossible load failing its result, and clear().

#include "connection/clientdispatchproxy.h"
#include "foundation/asyncresult.h"
#include "foundation/localclock.h"
#include "framework/responsetext.h"
#include "functions/serverclock.h"
#include "protocol/dispatchresult.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/requestparamlog.h"
#include "support/serverpeer.h"
#include "support/standinserver.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "tags/tagclient.h"
#include "timetracking/timeblockingtask.h"
#include "timetracking/timeeffortbackend.h"
#include "timetracking/timeeffortblockingerror.h"
#include "timetracking/timeeffortclient.h"

#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// An upper bound, not a delay: the waits below return as soon as their condition holds, so a
// larger value costs time only when something fails.
constexpr int Wait = TaskServerFixture::Wait;
// The name under which initTestCase() adds the failing function to the server. The tests that need
// a refused write or load address their FailNext requests to it.
const QString Faults = QStringLiteral("TimeEffortTestFaults");
const QString Tag = QStringLiteral("kunde");

// The first test day; each test (and row) starts a week after the one before, so efforts of
// earlier ones (which reach back five days) never overlap its own. The tests that read local
// days come first, while Berlin is at UTC+1.
const QDate FirstDay(2025, 11, 3);
constexpr int DaysApart = 7;

using Send = std::function<void(AppServer::TimeEffortClient*)>;

// "start|finish|tag|annotation" of every record in list order, dates as UTC "dd hh:mm:ss"
// (the day relative to the test day), an empty finish while running.
QStringList rows(const TimeEffortBackend& backend, const QDate& day)
{
    // A moment at 22:00 UTC on the day before the test day reads "-1 22:00:00". The relative day
    // lets one expected text serve whichever week the test happens to run in.
    const auto text = [&day](const QDateTime& date) {
        return date.isNull() ? QString()
                             : QStringLiteral("%1 %2").arg(day.daysTo(date.date())).arg(date.toString("hh:mm:ss"));
    };
    QStringList result;
    for (const TimeEffortPtr& effort : backend.efforts)
        result << QStringList{text(effort->startDate), text(effort->finishDate), effort->tag, effort->annotation}
                      .join(QLatin1Char('|'));
    return result;
}

// The whole time comes first and today's part after it: sums of 9000 s and 5400 s read "02:30:00
// 01:30:00".
QString clock(const TimeEffortBackend& backend)
{
    return QStringLiteral("%1:%2:%3 %4:%5:%6")
        .arg(backend.hours(), backend.minutes(), backend.seconds(), backend.hoursToday(), backend.minutesToday(),
             backend.secondsToday());
}


// Whether the result finished within Wait; success tells how.
bool finish(AsyncResult* result, bool* success)
{
    // The connection ends with this local object. Without it, a result that finishes after the
    // wait has given up would write through references to variables that no longer exist.
    QObject context;
    // A result may have finished before anyone connects, and then no signal follows; its state is
    // therefore read first. The success value is copied inside the handler because the result may
    // be gone by the time the wait returns.
    bool finished = result->isFinished();
    *success = result->isSuccess();
    QObject::connect(result, &AsyncResult::finished, &context, [&, result] {
        finished = true;
        *success = result->isSuccess();
    });
    return QTest::qWaitFor([&] { return finished; }, Wait);
}

// Records how result ends, from now on; the result deletes itself once finished.
std::shared_ptr<AsyncOutcome> watch(AsyncResult* result)
{
    // Shared between the caller and the handler, so it can still be read after the result has
    // deleted itself. The caller has to attach this before the result can finish, since an earlier
    // finish is not recorded.
    auto outcome = std::make_shared<AsyncOutcome>();
    QObject::connect(result, &AsyncResult::finished, [outcome, result] {
        outcome->finished = true;
        outcome->success = result->isSuccess();
        outcome->error = result->error();
    });
    return outcome;
}

// The backend with its answer handler in reach, to hand it answers of any size at once.
class AnsweredBackend : public TimeEffortBackend
{
public:
    using TimeEffortBackend::onTimeEffortList;
};

// An answer of count finished half-hour efforts of one task from the day's 08:00 UTC on, an
// hour apart: large enough that making its records takes a good many milliseconds.
QJsonArray answerOf(int count, const QString& task, const QDate& day)
{
    QJsonArray answer;
    const QDateTime first(day, QTime(8, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        const QDateTime start = first.addSecs(qint64(i) * 3600);
        // The count is part of the guid, so entries of two answers can be told apart: "effort-2-0"
        // runs from 08:00 to 08:30 in the short answer, while "effort-20000-5" can come only from
        // the long one. The answer runs from the oldest effort on, the reverse of the list's
        // order.
        answer.append(QJsonObject{{"guid", QStringLiteral("effort-%1-%2").arg(count).arg(i)},
                                  {"startDate", start.toString("yyyy-MM-dd hh:mm:ss")},
                                  {"finishDate", start.addSecs(1800).toString("yyyy-MM-dd hh:mm:ss")},
                                  {"context", QJsonObject{{"guid", task}, {"entityType", "Task"}}}});
    }
    return answer;
}

// Whether every list the backend started making has come back to it (applied or dropped).
bool listsSettled(const TimeEffortBackend& backend)
{
    // A list being made has a future watcher as a child of the backend, so no such child means
    // nothing is under way. The loaded signal would not do for this, because a dropped list emits
    // none.
    return QTest::qWaitFor([&] { return backend.findChildren<QFutureWatcherBase*>().isEmpty(); }, Wait);
}

// "effort guid hh:mm:ss-hh:mm:ss" (UTC) of each bar, sorted.
QStringList bars(const TimeBlockingTask& task)
{
    QStringList result;
    for (const TimelineEvent* bar : task.effortModel()->items())
        result << QStringLiteral("%1 %2-%3")
                      .arg(bar->relatedGuid(),
                           QDateTime::fromSecsSinceEpoch(bar->beginTimestamp(), Qt::UTC).toString("hh:mm:ss"),
                           QDateTime::fromSecsSinceEpoch(bar->endTimestamp(), Qt::UTC).toString("hh:mm:ss"));
    // The text starts with the effort's guid, which is not known beforehand, so the order is no
    // order of time. An expectation with more than one bar has to be sorted the same way before it
    // is compared.
    result.sort();
    return result;
}

// Keeps the order of the report's rows, so the index of a guid in this list is also the row to ask
// taskModel() for.
QStringList taskGuids(const TimeEffortBlockingError& report)
{
    QStringList result;
    for (const TimeBlockingTask* task : report.taskModel()->items())
        result << task->guid();
    return result;
}

} // namespace

// One server and three logins serve the whole run. m_anna holds the window under test, m_other is
// a second login of the same account that makes changes behind its back, and m_gina is a
// colleague. Efforts stay on the server between tests, so a test relies on its own day, its own
// tasks and the removal of running efforts in cleanup(). Qt Test runs the slots in the order
// declared here, and that order matters for the tests that read local days.
class tst_TimeEffortBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void sumsAndClockTexts_data();
    void sumsAndClockTexts();
    void recordsAndLookups();
    void toggleStartsAndStops_data();
    void toggleStartsAndStops();
    void refusedToggleFails_data();
    void refusedToggleFails();
    void pushesReloadOnce_data();
    void pushesReloadOnce();
    void pushForAnotherObject_data();
    void pushForAnotherObject();
    void failedLoadKeepsTheRecords_data();
    void failedLoadKeepsTheRecords();
    void clearKeepsTheLastActiveEffort();
    void noNegativeTime_data();
    void noNegativeTime();
    void effortsOfOneSecondBothListed();
    void toggleAcrossLists();
    void clocksTurnTogether();
    void ownListFollowsItsUser();
    void operationsReachTheServer_data();
    void operationsReachTheServer();
    void refusalsFailTheResult_data();
    void refusalsFailTheResult();
    void overlapFillsTheReport();
    void reportGroupsByTask();
    void newerListWinsOverSlowerOlder();
    void clearOrDestroyWhileBuilding_data();
    void clearOrDestroyWhileBuilding();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // A UTC moment of the test day: "d hh:mm[:ss]", d the day offset.
    QDateTime at(const QString& moment) const;
    // Pins both clocks to a UTC moment of the test day.
    static void pinClocks(const QDateTime& now);
    // A fresh task in P, for this test alone.
    QString newTask();
    // Sends through a module of the session; whether it was answered without a fault.
    bool run(DesktopSession& who, const Send& send);
    // A finished effort of the session's user; its guid, empty when refused.
    QString create(DesktopSession& who, const QString& task, const QString& begin, const QString& end);
    // Starts an effort of the session's user on the task at the moment (then the clocks go back
    // to noon); its guid, empty when refused.
    QString start(DesktopSession& who, const QString& task, const QString& moment);
    // The backend's list of the task, loaded.
    bool load(TimeEffortBackend& backend);
    // The rows of the task's list as a fresh backend of Anna's loads it.
    QStringList taskRows(const QString& task);
    QString tagGuid();
    // A backend of the session's user on the source object, loaded.
    std::unique_ptr<TimeEffortBackend> loadedBackend(DesktopSession& who, const QString& source,
                                                     const QString& user = QString());
    // Lets the stand-in's silent request of that function time out now.
    bool timeOutNow(OrvoSession& session, const QString& function);

    // Members are destroyed in reverse order, so being declared first lets the folder outlive the
    // server and the sessions that follow.
    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    // Held by pointer so that cleanupTestCase() can end the sessions at a chosen moment, before
    // the server stops, and not when the members are destroyed.
    std::unique_ptr<DesktopSession> m_anna;
    std::unique_ptr<DesktopSession> m_other;
    std::unique_ptr<DesktopSession> m_gina;
    // Records the requests for the times of efforts. The log grows over the whole run, so a test
    // must note its size first and look only at what comes after.
    RequestParamLog m_timesAsked{QStringLiteral("TimeEffortServer"), QStringLiteral("TimeEffortGetProperties")};
    // Speaks for the server in the time-out row alone: it answers the list from a script and
    // leaves the tag request without an answer.
    StandInServer m_standIn{QStringLiteral("TimeEffortServer"), {"TimeEffortList", "TimeEffortSetTag"}};
    TaskAccount m_standInAccount;
    // The day that at() and most calls of rows() count from; init() sets it before anything else
    // uses it.
    QDate m_day;
    // This counter and the next rise over the whole run and are never set back, because the server
    // keeps the days and tasks that earlier tests used.
    int m_days = 0;
    int m_tasks = 0;
};

void tst_TimeEffortBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    // The factory of the request log is moved into the closure, which the server calls when it
    // builds its modules. The setup therefore has to be complete before start() below.
    m_fixture.setup.modules = [log = m_timesAsked.factory()](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
        log(modules);
    };
    QVERIFY(m_fixture.start());
    m_anna = std::make_unique<DesktopSession>();
    m_other = std::make_unique<DesktopSession>();
    m_gina = std::make_unique<DesktopSession>();
    // The same account logs in twice. What m_other does reaches m_anna as a push from another
    // window, which the reload tests depend on.
    m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
    m_other->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
    m_gina->useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    QVERIFY(m_anna->login());
    QVERIFY(m_other->login());
    QVERIFY(m_gina->login());
    // The tag exists once it is on some object; making one takes a right Anna lacks.
    const QVariantMap tag{{"name", Tag}};
    // Without this save the name would belong to no tag, and a toggle under it would be refused
    // just as the one under "niemand" is.
    QCOMPARE(m_fixture.peer("admin").ask("TagServer", "TagSave", {{"guid", guid("TP")}, {"tags", QVariantList{tag}}}).code,
             0);
    QVERIFY(m_standIn.start(m_standInAccount));
}

void tst_TimeEffortBackend::init()
{
    // Goes up by 7 days per data row, starting at 3 November 2025. The eight rows of
    // sumsAndClockTexts and then recordsAndLookups take the days up to 29 December, all within
    // Berlin's winter time.
    m_day = FirstDay.addDays(DaysApart * m_days++);
    // at() reads m_day, so the day has to be chosen first. Noon UTC is the moment that the tests
    // take as now unless they pin another.
    pinClocks(at("0 12:00"));
}

void tst_TimeEffortBackend::cleanup()
{
    // Running efforts would overlap the next day's; they go.
    for (DesktopSession* who : {m_other.get(), m_gina.get()}) {
        QJsonArray listed;
        QObject context;
        // Asked by user with null dates as bounds, so a running effort is found on whichever task
        // it was started. run() returns after the module has ended, so the list is filled before
        // the loop reads it.
        QVERIFY(run(*who, [&](AppServer::TimeEffortClient* client) {
            connect(client, &AppServer::TimeEffortClient::sigTimeEffortList, &context,
                    [&](const QJsonArray& efforts) { listed = efforts; });
            client->listTimeEfforts(QString(), QString(), who->session.loggedInUserGuid(), QDateTime(), QDateTime(),
                                    {"startDate", "finishDate"}, QString(), QString(), QStringList());
        }));
        for (const QJsonValue& value : qAsConst(listed)) {
            const QJsonObject effort = value.toObject();
            // Finished efforts may stay, since the next test works a week later; a running one
            // would reach up to the new day's clock and block whatever is recorded there.
            if (!effort.value("finishDate").toString().isEmpty())
                continue;
            const QString source = effort.value("context").toObject().value("guid").toString();
            QVERIFY(run(*who, [&](AppServer::TimeEffortClient* client) {
                client->deleteTimeEffort(effort.value("guid").toString(), source);
            }));
        }
    }
    // Set back after the deletions, so the server still works on this test's day while it removes
    // the running efforts.
    AppServer::ServerClock::reset();
    LocalClock::reset();
}

void tst_TimeEffortBackend::cleanupTestCase()
{
    // The sessions end while the server is still there to be signed off from; the two servers stop
    // after them.
    m_gina.reset();
    m_other.reset();
    m_anna.reset();
    m_standIn.stop();
    m_fixture.stop();
}

QDateTime tst_TimeEffortBackend::at(const QString& moment) const
{
    // "-1 22:00" splits at the blank into the day offset -1 and the time. On the test day 3
    // November this gives 2 November 22:00 UTC, which is 23:00 in Berlin. A time of more than five
    // characters is read with its seconds.
    const QString time = moment.section(QLatin1Char(' '), 1);
    return QDateTime(m_day.addDays(moment.section(QLatin1Char(' '), 0, 0).toInt()),
                     QTime::fromString(time, time.size() > 5 ? "hh:mm:ss" : "hh:mm"), Qt::UTC);
}

void tst_TimeEffortBackend::pinClocks(const QDateTime& now)
{
    // Server and client each have a clock of their own. They are set together so that the moment
    // the server records and the moment the backend counts up to belong to the same time line.
    AppServer::ServerClock::setNow(now);
    LocalClock::setNow(now);
}

QString tst_TimeEffortBackend::newTask()
{
    // Counted up before use, so the first task is T1 and no label comes twice on the shared
    // server. The guid is empty if the task could not be added.
    const QString label = QStringLiteral("T%1").arg(++m_tasks);
    return m_fixture.addTask(label, QStringLiteral("P")) ? guid(label) : QString();
}

bool tst_TimeEffortBackend::run(DesktopSession& who, const Send& send)
{
    auto* client = who.session.createClient<AppServer::TimeEffortClient>(OrvoSession::Main);
    if (!client)
        return false;
    // Takes the connections down when this function returns, so that a module which outlasts the
    // wait cannot write to the local flags.
    QObject context;
    bool gone = false;
    bool fault = false;
    // Three ways of not succeeding count alike: an error, a report of blocking efforts and a
    // time-out. A helper that needs to know which of them happened has to connect to the module
    // itself.
    connect(client, &AppServer::ClientModule::sigError, &context, [&] { fault = true; });
    connect(client, &AppServer::TimeEffortClient::sigErrorBlockingEfforts, &context, [&] { fault = true; });
    connect(client, &AppServer::ClientModule::sigTimeout, &context, [&] { fault = true; });
    connect(client, &QObject::destroyed, &context, [&] { gone = true; });
    send(client);
    // Comes after the request: it tells the module that nothing more will be sent, so that it goes
    // away once it has its answer. Its destruction is what the wait below looks for.
    client->setDone();
    return QTest::qWaitFor([&] { return gone; }, Wait) && !fault;
}

QString tst_TimeEffortBackend::create(DesktopSession& who, const QString& task, const QString& begin,
                                      const QString& end)
{
    QString made;
    QObject context;
    const bool ok = run(who, [&](AppServer::TimeEffortClient* client) {
        connect(client, &AppServer::TimeEffortClient::sigTimeEffortCreated, &context,
                [&](bool, const QString& guid) { made = guid; });
        // The server refuses a begin that lies ahead of its clock and a span that overlaps another
        // effort of the user. The clocks must therefore stand late enough before this is called.
        client->createTimeEffort(at(begin), at(end), task, QString(), who.session.loggedInUserGuid());
    });
    return ok ? made : QString();
}

QString tst_TimeEffortBackend::start(DesktopSession& who, const QString& task, const QString& moment)
{
    // A toggle takes no start time; the server uses its own clock. Moving the clock for the length
    // of the request is how an effort gets a start in the past. The user must not have an effort
    // running on the task, or the toggle would stop it.
    pinClocks(at(moment));
    QString started;
    QObject context;
    const bool ok = run(who, [&](AppServer::TimeEffortClient* client) {
        connect(client, &AppServer::TimeEffortClient::sigTimeEffortToggled, &context,
                [&](const QString& guid) { started = guid; });
        client->toggleTimeEffort(task, QString(), QString());
    });
    // Done before the outcome is looked at, so the clocks are back at noon after a refusal as
    // well.
    pinClocks(at("0 12:00"));
    return ok ? started : QString();
}

bool tst_TimeEffortBackend::load(TimeEffortBackend& backend)
{
    bool success = false;
    // The order of the operands matters: finish() writes the flag, which is read after it and only
    // if the result ended in time.
    return finish(backend.load(), &success) && success;
}

QStringList tst_TimeEffortBackend::taskRows(const QString& task)
{
    // A new backend has seen no push and holds no earlier records, so its rows show what the
    // server has stored and not what the list under test believes. The text for a failed load
    // keeps it apart from a task without efforts.
    TimeEffortBackend fresh;
    fresh.setSession(&m_anna->session);
    fresh.setSourceObjectGuid(task);
    return load(fresh) ? rows(fresh, m_day) : QStringList{QStringLiteral("no answer")};
}

QString tst_TimeEffortBackend::tagGuid()
{
    auto* tags = m_other->session.createClient<AppServer::TagClient>(OrvoSession::Main);
    if (!tags)
        return QString();
    QObject context;
    QString found;
    bool answered = false;
    connect(tags, &AppServer::TagClient::sigTagList, &context, [&](const QJsonArray& list) {
        found = list.first().toObject().value("guid").toString();
        answered = true;
    });
    // The guid is asked for by name because the tag was saved by name alone. If no answer comes in
    // time, the function returns an empty string, which its caller checks.
    tags->resolveTag(Tag, {});
    tags->setDone();
    return QTest::qWaitFor([&] { return answered; }, Wait) ? found : QString();
}

void tst_TimeEffortBackend::sumsAndClockTexts_data()
{
    // Efforts "who|begin|end" (UTC moments of the test day as at() reads them; no end: started
    // then and running), with the clocks at 12:00 UTC, 13:00 in Berlin. Local midnight is
    // "-1 23:00".
    QTest::addColumn<QStringList>("efforts");
    // The two sums are in seconds. The texts column holds the same two values as clock() writes
    // them, the whole time first.
    QTest::addColumn<qint64>("all");
    QTest::addColumn<qint64>("today");
    QTest::addColumn<QString>("texts");
    QTest::addColumn<QString>("activeCreators");
    QTest::newRow("finished this morning") << QStringList{"anna|0 08:00|0 09:00"} << 3600LL << 3600LL
                                           << "01:00:00 01:00:00" << "";
    // 22:00 to 00:30 is 2.5 hours, 9000 s in all. Local midnight falls at 23:00 UTC, so the last
    // 1.5 hours, 5400 s, belong to today.
    QTest::newRow("across local midnight") << QStringList{"anna|-1 22:00|0 00:30"} << 9000LL << 5400LL
                                           << "02:30:00 01:30:00" << "";
    // An end exactly on local midnight belongs wholly to the day before: 7200 s in all and nothing
    // today.
    QTest::newRow("ended at local midnight") << QStringList{"anna|-1 21:00|-1 23:00"} << 7200LL << 0LL
                                             << "02:00:00 00:00:00" << "";
    QTest::newRow("running for 30 s") << QStringList{"anna|0 11:59:30|"} << 30LL << 30LL << "00:00:30 00:00:30"
                                      << "aberg";
    // From 20:00 to noon the next day is 16 hours, 57600 s; today's part starts at 23:00 UTC and
    // makes 13 hours, 46800 s.
    QTest::newRow("running since yesterday")
        << QStringList{"anna|-1 20:00|"} << 57600LL << 46800LL << "16:00:00 13:00:00" << "aberg";
    // Five days and twelve hours are 132 hours, 475200 s. The hours are not folded into days, and
    // the text grows to three digits.
    QTest::newRow("three digits of hours") << QStringList{"anna|-5 00:00|"} << 475200LL << 46800LL
                                           << "132:00:00 13:00:00" << "aberg";
    // The rows from above add up: 9000 + 3600 + 30 = 12630 s in all, and 5400 + 3600 + 30 = 9030 s
    // today.
    QTest::newRow("all together")
        << QStringList{"anna|-1 22:00|0 00:30", "anna|0 08:00|0 09:00", "anna|0 11:59:30|"} << 12630LL << 9030LL
        << "03:30:30 02:30:30" << "aberg";
    // Gina's hour up to now counts in the task's sum along with Anna's finished hour, yet it makes
    // the list neither active nor ticking in Anna's window.
    QTest::newRow("another user's running effort")
        << QStringList{"gina|0 11:00|", "anna|0 08:00|0 09:00"} << 7200LL << 7200LL << "02:00:00 02:00:00"
        << "gina";
}

void tst_TimeEffortBackend::sumsAndClockTexts()
{
    QFETCH(QStringList, efforts);
    QFETCH(qint64, all);
    QFETCH(qint64, today);
    QFETCH(QString, texts);
    QFETCH(QString, activeCreators);
    const QString task = newTask();
    QString mine;
    for (const QString& effort : qAsConst(efforts)) {
        const QStringList parts = effort.split(QLatin1Char('|'));
        DesktopSession& who = parts[0] == QLatin1String("gina") ? *m_gina : *m_other;
        // An effort without an end is started at its moment and left running; the others are
        // recorded as finished. Only a running one made by m_other is remembered, because it alone
        // can be active for Anna.
        const QString made = parts[2].isEmpty() ? start(who, task, parts[1]) : create(who, task, parts[1], parts[2]);
        QVERIFY2(!made.isEmpty(), qPrintable(effort));
        if (parts[2].isEmpty() && &who == m_other.get())
            mine = made;
    }

    TimeEffortBackend backend;
    backend.setSession(&m_anna->session);
    backend.setSourceObjectGuid(task);
    QSignalSpy durationChanged(&backend, &TimeEffortBackend::durationChanged);
    QVERIFY(load(backend));
    QCOMPARE(backend.efforts.size(), efforts.size());
    QCOMPARE(backend.duration(), all);
    QCOMPARE(backend.durationToday(), today);
    QCOMPARE(clock(backend), texts);
    QCOMPARE(m_fixture.account.labels(backend.activeCreators()).join(QLatin1Char(',')), activeCreators);
    // Only the logged-in user's running effort is the active one.
    QCOMPARE(backend.active(), !mine.isEmpty());
    QCOMPARE(backend.activeEffortGuid(), mine);
    QCOMPARE(backend.activeContextGuid(), mine.isEmpty() ? QString() : task);
    QCOMPARE(backend.isTicking(), !mine.isEmpty());
    QCOMPARE(backend.effortSecondsSumByContext(task), int(all));
    // Dividing by 36 gives hundredths of an hour, which are rounded before the last division:
    // 12630 s are 350.83 hundredths, so 3.51 hours; 30 s still show as 0.01.
    QCOMPARE(backend.roundedHours(), qRound(all / 36.0) / 100.0);
    if (mine.isEmpty())
        return;

    // The tick counts on from the server's time of the list, without asking the server.
    durationChanged.clear();
    QVERIFY(durationChanged.wait(Wait));
    // Both clocks stay pinned at noon, so the extra second can only come from the tick itself. The
    // comparison follows the first signal directly, before a second tick can be handled.
    QCOMPARE(backend.duration(), all + 1);
    QCOMPARE(backend.durationToday(), today + 1);
    // The seconds text is the remainder within the minute: 12630 s become 12631 s, shown as 31.
    QCOMPARE(backend.seconds().toLongLong(), (all + 1) % 60);
    QCOMPARE(backend.secondsToday().toLongLong(), (today + 1) % 60);
    QVERIFY(!backend.busyObject()->isBusy());
}

void tst_TimeEffortBackend::recordsAndLookups()
{
    const QString task = newTask();
    // Crosses local midnight, so that the UTC and the local fields of the record fall on different
    // days at its start and its end.
    const QString night = create(*m_other, task, "-1 22:00", "0 00:30");
    const QString morning = create(*m_other, task, "0 08:00", "0 09:00");
    QVERIFY(!night.isEmpty() && !morning.isEmpty());
    // Both changes go through one module, which run() keeps until it has ended, so the description
    // and the tag are stored before the list is loaded.
    QVERIFY(run(*m_other, [&](AppServer::TimeEffortClient* client) {
        client->setTimeEffortProperties(night, {AppServer::EventData("annotation", "Nachtschicht")});
        client->setTimeEffortTag(night, Tag);
    }));
    const QString running = start(*m_other, task, "0 11:00");
    QVERIFY(!running.isEmpty());

    TimeEffortBackend backend;
    backend.setSession(&m_anna->session);
    backend.setSourceObjectGuid(task);
    QVERIFY(load(backend));
    // Latest end first; the running effort ends now.
    QCOMPARE(rows(backend, m_day),
             QStringList({"0 11:00:00|||", "0 08:00:00|0 09:00:00||", "-1 22:00:00|0 00:30:00|kunde|Nachtschicht"}));
    const TimeEffortPtr effort = backend.timeEffortFromGuid(night);
    QVERIFY(effort);
    QCOMPARE(effort->guid, night);
    QCOMPARE(effort->startDate, at("-1 22:00"));
    QCOMPARE(effort->startDate.timeSpec(), Qt::UTC);
    // 00:30 UTC is 01:30 in Berlin in winter. The time spec is compared separately because two
    // dates in different specs are equal when they name the same moment.
    QCOMPARE(effort->finishDateLocal, QDateTime(m_day, QTime(1, 30), Qt::LocalTime));
    QCOMPARE(effort->finishDateLocal.timeSpec(), Qt::LocalTime);
    QCOMPARE(effort->contextGuid, task);
    QCOMPARE(effort->contextEntityType, int(TaskAccount::TaskType));
    QCOMPARE(m_fixture.account.labelOf(effort->creatorGuid), QStringLiteral("aberg"));
    QCOMPARE(effort->creatorEntityType, 1);
    QVERIFY(backend.timeEffortFromGuid(running)->finishDate.isNull());
    QCOMPARE(backend.contextObjectGuidFromEffortGuid(morning), task);
    // The index by creator and the one by context hold several efforts under one key. A map that
    // kept one value per key would lose two of the three here.
    QCOMPARE(backend.effortGuidsByCreator.values(guid("aberg")).size(), 3);
    QCOMPARE(backend.effortGuidsByContext.values(task).size(), 3);
    // The running effort, counted from 11:00 to 12:00, comes to 3600 s, and so does the morning
    // one; the night effort would give 9000 s.
    QCOMPARE(backend.durationLatest(), Q_INT64_C(3600));

    QVERIFY(!backend.timeEffortFromGuid(TaskServerFixture::unknownGuid()));
    QVERIFY(backend.contextObjectGuidFromEffortGuid(TaskServerFixture::unknownGuid()).isEmpty());
    // A record that a later list no longer holds cannot be looked up.
    QVERIFY(run(*m_other, [&](AppServer::TimeEffortClient* client) { client->deleteTimeEffort(morning, task); }));
    // The lookup must follow the latest list. Deleting on the server alone is not enough to test
    // that, so the list is loaded again before the guid is asked for.
    QVERIFY(load(backend));
    QCOMPARE(backend.efforts.size(), 2);
    QVERIFY(!backend.timeEffortFromGuid(morning));
}

void tst_TimeEffortBackend::toggleStartsAndStops_data()
{
    // keys: "task" (the source object only) or "tag" (the tag's efforts booked on the task, as a
    // tag chip lists them); tagName: what toggle() is given.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("tagName");
    QTest::addColumn<QString>("tracked");
    // The list of a tag's efforts on a task names no tag: tracked is read on the task's list.
    QTest::newRow("on the task") << "task" << "" << "";
    QTest::newRow("under the backend's tag") << "tag" << "" << Tag;
    QTest::newRow("under a tag by name") << "task" << Tag << Tag;
}

void tst_TimeEffortBackend::toggleStartsAndStops()
{
    QFETCH(QString, keys);
    QFETCH(QString, tagName);
    QFETCH(QString, tracked);
    const QString task = newTask();
    TimeEffortBackend backend;
    backend.setSession(&m_anna->session);
    backend.setSourceObjectGuid(task);
    // The tag takes the place of a name: toggle() gets no tag name in this row, and the effort
    // must still end up under the tag whose guid the backend carries.
    if (keys == QLatin1String("tag")) {
        backend.setTagGuid(tagGuid());
        QVERIFY(!backend.tagGuid().isEmpty());
        backend.setIndexGuid(task);
    }
    QVERIFY(load(backend));
    QVERIFY(!backend.active());
    // The spies are made after the first load, so what they count comes from the two toggles.
    QSignalSpy toggled(&backend, &TimeEffortBackend::toggled);
    QSignalSpy activeChanged(&backend, &TimeEffortBackend::activeChanged);

    bool success = false;
    QVERIFY(finish(backend.toggle(QString(), tagName), &success));
    QVERIFY(success);
    // The signal may already have come while finish() was running the event loop. wait() notices
    // only new signals and would then run into its time limit, so the count is tested first.
    QVERIFY(activeChanged.count() == 1 || activeChanged.wait(Wait));
    QCOMPARE(toggled.count(), 1);
    QVERIFY(backend.active());
    QCOMPARE(backend.activeContextGuid(), task);
    const QString listed = keys == QLatin1String("tag") ? QString() : tracked;
    QCOMPARE(rows(backend, m_day), QStringList{QStringLiteral("0 12:00:00||%1|").arg(listed)});
    // The task's own list names the tag even where the tag's list leaves it out, which shows that
    // the server stored it in both cases.
    QCOMPARE(taskRows(task), QStringList{QStringLiteral("0 12:00:00||%1|").arg(tracked)});
    QCOMPARE(backend.activeEffortGuid(), backend.efforts.first()->guid);
    QVERIFY(backend.isTicking());

    // Stopped a minute later, with a comment.
    pinClocks(at("0 12:01"));
    // The same call stops the effort because one is running now. The comment goes to the finished
    // record, and the tag it was started under stays.
    QVERIFY(finish(backend.toggle(QStringLiteral("erledigt"), tagName), &success));
    QVERIFY(success);
    QVERIFY(activeChanged.count() == 2 || activeChanged.wait(Wait));
    QCOMPARE(toggled.count(), 2);
    QVERIFY(!backend.active());
    QVERIFY(backend.activeEffortGuid().isEmpty());
    QVERIFY(!backend.isTicking());
    QCOMPARE(rows(backend, m_day), QStringList{QStringLiteral("0 12:00:00|0 12:01:00|%1|erledigt").arg(listed)});
    QCOMPARE(taskRows(task), QStringList{QStringLiteral("0 12:00:00|0 12:01:00|%1|erledigt").arg(tracked)});
    // Started at 12:00 and stopped at 12:01: exactly one minute, all of it today.
    QCOMPARE(clock(backend), QStringLiteral("00:01:00 00:01:00"));
}

void tst_TimeEffortBackend::refusedToggleFails_data()
{
    // A tag name no tag has sends nothing; a source the server refuses still ends the request.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("tagName");
    // How often the toggled signal comes: the unknown name fails before a request is made, whereas
    // the refused source was asked for and its request ended.
    QTest::addColumn<int>("toggled");
    QTest::newRow("tag name no tag has") << "task" << "niemand" << 0;
    QTest::newRow("unknown source") << "unknown" << "" << 1;
}

void tst_TimeEffortBackend::refusedToggleFails()
{
    QFETCH(QString, source);
    QFETCH(QString, tagName);
    QFETCH(int, toggled);
    const QString task = newTask();
    TimeEffortBackend backend;
    backend.setSession(&m_anna->session);
    backend.setSourceObjectGuid(source == QLatin1String("task") ? task : TaskServerFixture::unknownGuid());
    QSignalSpy toggledSpy(&backend, &TimeEffortBackend::toggled);
    // Starts as true, so that the refusal below is proven by the result having written false and
    // not by a leftover value.
    bool success = true;
    QVERIFY(finish(backend.toggle(QString(), tagName), &success));
    QVERIFY(!success);
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QCOMPARE(toggledSpy.count(), toggled);
    QVERIFY(!backend.active());
    // Neither row may leave an effort behind. The real task is looked at in both, also where the
    // toggle was aimed at the unknown guid.
    QCOMPARE(taskRows(task), QStringList());
}

void tst_TimeEffortBackend::pushesReloadOnce_data()
{
    // Anna's other window changes the efforts a (08:00-08:30) and b (09:00-09:30) of the task;
    // her first window's list follows with the one signal of that change.
    QTest::addColumn<QString>("change");
    // Empty for the toggle, which none of the six notices announces; that row waits for the reload
    // alone.
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QStringList>("expected");
    const QString a = QStringLiteral("0 08:00:00|0 08:30:00||");
    const QString b = QStringLiteral("0 09:00:00|0 09:30:00||");
    QTest::newRow("toggle") << "toggle" << QByteArray() << QStringList{"0 12:00:00|||", b, a};
    QTest::newRow("create") << "create" << QByteArray("effortCreated")
                            << QStringList{"0 10:00:00|0 10:15:00||", b, a};
    QTest::newRow("delete") << "delete" << QByteArray("effortDeleted") << QStringList{b};
    // The list is sorted by end. Both before and after its move a ends ahead of b, so it stays
    // last, now with 07:45.
    QTest::newRow("move") << "move" << QByteArray("effortMoved") << QStringList{b, "0 07:00:00|0 07:45:00||"};
    QTest::newRow("describe") << "describe" << QByteArray("effortModified")
                              << QStringList{b, "0 08:00:00|0 08:30:00||Besprechung"};
    QTest::newRow("tag") << "tag" << QByteArray("effortTagSet") << QStringList{b, "0 08:00:00|0 08:30:00|kunde|"};
    // The merged effort spans from the first begin to the last end, 08:00 to 09:30, so the half
    // hour between the two now counts as well.
    QTest::newRow("merge") << "merge" << QByteArray("merged") << QStringList{"0 08:00:00|0 09:30:00||"};
}

void tst_TimeEffortBackend::pushesReloadOnce()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, signal);
    QFETCH(QStringList, expected);
    const QString task = newTask();
    const QString a = create(*m_other, task, "0 08:00", "0 08:30");
    const QString b = create(*m_other, task, "0 09:00", "0 09:30");
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    TimeEffortBackend backend;
    backend.setSession(&m_anna->session);
    backend.setSourceObjectGuid(task);
    QVERIFY(load(backend));

    const QByteArrayList notices{"merged", "effortDeleted", "effortCreated", "effortMoved", "effortModified",
                                 "effortTagSet"};
    // The spies are held by pointer because a QSignalSpy cannot be copied. The name is the key, so
    // that a row can pick its own signal.
    std::map<QByteArray, std::unique_ptr<QSignalSpy>> spies;
    for (const QByteArray& notice : notices) {
        // The signals are looked up by name at run time, since the row names the one it expects.
        // effortCreated is the only one of the six with an argument, and its signature has to say
        // so.
        const int index = backend.metaObject()->indexOfSignal(
            QMetaObject::normalizedSignature(notice == "effortCreated" ? "effortCreated(QString)" : notice + "()"));
        QVERIFY(index >= 0);
        spies[notice] = std::make_unique<QSignalSpy>(&backend, backend.metaObject()->method(index));
    }
    QSignalSpy loaded(&backend, &TimeEffortBackend::loaded);

    QString created;
    QObject context;
    // The change is made from the second login, so the backend under test sends nothing of its own
    // and can learn of it only through the push.
    QVERIFY(run(*m_other, [&](AppServer::TimeEffortClient* client) {
        if (change == QLatin1String("toggle"))
            client->toggleTimeEffort(task, QString(), QString());
        else if (change == QLatin1String("create")) {
            connect(client, &AppServer::TimeEffortClient::sigTimeEffortCreated, &context,
                    [&](bool, const QString& guid) { created = guid; });
            client->createTimeEffort(at("0 10:00"), at("0 10:15"), task, QString(), m_other->session.loggedInUserGuid());
        } else if (change == QLatin1String("delete"))
            client->deleteTimeEffort(a, task);
        else if (change == QLatin1String("move"))
            client->moveTimeEffort(a, at("0 07:00"), at("0 07:45"));
        else if (change == QLatin1String("describe"))
            client->setTimeEffortProperties(a, {AppServer::EventData("annotation", "Besprechung")});
        else if (change == QLatin1String("tag"))
            client->setTimeEffortTag(a, Tag);
        else if (change == QLatin1String("merge"))
            client->mergeTimeEfforts(task, a, b);
    }));
    // The notice comes with the reload that the push causes. The wait for an idle backend after it
    // lets a second reload show in the counts, should there be one.
    if (signal.isEmpty())
        QVERIFY(loaded.count() == 1 || loaded.wait(Wait));
    else
        QVERIFY(spies[signal]->count() == 1 || spies[signal]->wait(Wait));
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QCOMPARE(rows(backend, m_day), expected);
    QCOMPARE(loaded.count(), 1);
    // All six are checked in every row, so a push that were taken for another kind would be seen
    // as well as a missing one.
    for (const QByteArray& notice : notices)
        QCOMPARE(spies[notice]->count(), notice == signal ? 1 : 0);
    if (signal == "effortCreated")
        QCOMPARE(spies[signal]->first().value(0).toString(), created);
    // Anna's own effort from her other window is the active one here too.
    QCOMPARE(backend.active(), change == QLatin1String("toggle"));
    // The notice belongs to the list the push caused, not to later ones.
    QVERIFY(load(backend));
    // The load just above was asked for by hand. The counts must stand where they were, or a later
    // list would announce the same change again.
    for (const QByteArray& notice : notices)
        QCOMPARE(spies[notice]->count(), notice == signal ? 1 : 0);
}

void tst_TimeEffortBackend::pushForAnotherObject_data()
{
    QTest::addColumn<bool>("filtered");
    QTest::newRow("ignored") << false;
    QTest::newRow("accepted by the owner's filter") << true;
}

void tst_TimeEffortBackend::pushForAnotherObject()
{
    // An effort on another task, then one on the listed task: pushes of one session arrive in
    // order, so once the second has been handled the first has been too.
    QFETCH(bool, filtered);
    const QString task = newTask();
    const QString other = newTask();
    TimeEffortBackend backend;
    backend.setSession(&m_anna->session);
    backend.setSourceObjectGuid(task);
    // The filter gets the guid of the object that was changed. Returning true makes the list
    // reload for it, as if the push had concerned its own source.
    if (filtered)
        backend.changeFilter = [other](const QString& srcObjGuid) { return srcObjGuid == other; };
    QVERIFY(load(backend));
    QSignalSpy created(&backend, &TimeEffortBackend::effortCreated);
    QSignalSpy loaded(&backend, &TimeEffortBackend::loaded);

    const QString elsewhere = create(*m_other, other, "0 08:00", "0 08:30");
    const QString here = create(*m_other, task, "0 09:00", "0 09:30");
    QVERIFY(!elsewhere.isEmpty() && !here.isEmpty());
    // With the filter both pushes are announced, otherwise just the second. Waiting for that count
    // is what makes sure that the ignored push has been handled too.
    QTRY_VERIFY_WITH_TIMEOUT(created.count() == (filtered ? 2 : 1), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QCOMPARE(created.last().value(0).toString(), here);
    QCOMPARE(created.first().value(0).toString(), filtered ? elsewhere : here);
    QCOMPARE(loaded.count(), filtered ? 2 : 1);
    // The filter widens what reloads, not what is listed.
    QCOMPARE(rows(backend, m_day), QStringList{"0 09:00:00|0 09:30:00||"});
}

void tst_TimeEffortBackend::failedLoadKeepsTheRecords_data()
{
    QTest::addColumn<QString>("fault");
    // Source, user and tag are then all empty, so there is nothing to ask the server for.
    QTest::newRow("no keys") << "no keys";
    QTest::newRow("refused by the server") << "refused";
    QTest::newRow("without session") << "no session";
}

void tst_TimeEffortBackend::failedLoadKeepsTheRecords()
{
    QFETCH(QString, fault);
    const QString task = newTask();
    QVERIFY(!create(*m_other, task, "0 08:00", "0 09:00").isEmpty());
    TimeEffortBackend backend;
    backend.setSession(&m_anna->session);
    backend.setSourceObjectGuid(task);
    QVERIFY(load(backend));
    QSignalSpy loaded(&backend, &TimeEffortBackend::loaded);
    QSignalSpy durationChanged(&backend, &TimeEffortBackend::durationChanged);

    // The backend already holds one loaded record at this point. Each branch spoils something
    // else, and all of them must end alike: a failed result and the old list untouched.
    if (fault == QLatin1String("no keys"))
        backend.setSourceObjectGuid(QString());
    else if (fault == QLatin1String("no session"))
        backend.setSession(nullptr);
    else
        QCOMPARE(ServerPeer::askOn(m_anna->session, Faults, "FailNext", {{"fragment", "BEGIN"}, {"count", 1}}).code, 0);
    bool success = true;
    QVERIFY(finish(backend.load(), &success));
    // Takes back a failure that may still be waiting, so that it cannot strike a request of a
    // later test.
    if (fault == QLatin1String("refused"))
        QCOMPARE(ServerPeer::askOn(m_anna->session, Faults, "FailNext", {{"count", 0}}).code, 0);
    QVERIFY(!success);
    // A failed load is told through its result alone; whoever listens to these two signals hears
    // nothing and keeps showing the old sum.
    QCOMPARE(loaded.count(), 0);
    QCOMPARE(durationChanged.count(), 0);
    QCOMPARE(rows(backend, m_day), QStringList{"0 08:00:00|0 09:00:00||"});
    QCOMPARE(backend.duration(), Q_INT64_C(3600));
}

void tst_TimeEffortBackend::clearKeepsTheLastActiveEffort()
{
    const QString task = newTask();
    const QString running = start(*m_other, task, "0 11:00");
    QVERIFY(!running.isEmpty());
    TimeEffortBackend backend;
    backend.setSession(&m_anna->session);
    backend.setSourceObjectGuid(task);
    // The user is set in addition to the source so that clear() has more than one key to empty.
    backend.setUserGuid(guid("aberg"));
    QVERIFY(load(backend));
    QVERIFY(backend.active());
    QVERIFY(backend.isTicking());
    QSignalSpy activeChanged(&backend, &TimeEffortBackend::activeChanged);
    QSignalSpy durationChanged(&backend, &TimeEffortBackend::durationChanged);
    QSignalSpy sourceChanged(&backend, &TimeEffortBackend::sourceObjectGuidChanged);

    backend.clear();
    // The list stops being active and ticking at once, although the guid of the last active effort
    // can still be read further down.
    QVERIFY(!backend.active());
    QVERIFY(!backend.isTicking());
    QVERIFY(backend.efforts.isEmpty());
    QVERIFY(!backend.timeEffortFromGuid(running));
    QCOMPARE(clock(backend), QStringLiteral("00:00:00 00:00:00"));
    QVERIFY(backend.sourceObjectGuid().isEmpty() && backend.userGuid().isEmpty());
    QVERIFY(backend.tagGuid().isEmpty() && backend.indexGuid().isEmpty());
    // Left for the next list to replace.
    QCOMPARE(backend.activeEffortGuid(), running);
    // Listed for one creator, the server names no creator: the records carry the one asked for,
    // so the running effort counts as the user's own.
    QCOMPARE(backend.activeCreators(), QStringList{guid("aberg")});
    QCOMPARE(backend.effortGuidsByContext.values(task), QStringList{running});
    // clear() is silent: it changes the sums and the source without emitting a signal, so an owner
    // that calls it has to refresh its own display.
    QCOMPARE(activeChanged.count() + durationChanged.count() + sourceChanged.count(), 0);
    // Nothing left to ask for.
    bool success = true;
    // With the keys gone, a load fails as it does in the row without keys. The result still
    // finishes, so a caller that waits for it is not left hanging.
    QVERIFY(finish(backend.load(), &success));
    QVERIFY(!success);
}

std::unique_ptr<TimeEffortBackend> tst_TimeEffortBackend::loadedBackend(DesktopSession& who, const QString& source,
                                                                        const QString& user)
{
    auto backend = std::make_unique<TimeEffortBackend>();
    backend->setSession(&who.session);
    backend->setSourceObjectGuid(source);
    // With an empty source and a user given, the list is that user's own across all tasks, as the
    // shell shows it. A failed load returns a null pointer, which callers check before use.
    backend->setUserGuid(user);
    if (!load(*backend))
        return nullptr;
    return backend;
}

bool tst_TimeEffortBackend::timeOutNow(OrvoSession& session, const QString& function)
{
    QString request;
    const bool received = QTest::qWaitFor(
        [&] {
            for (const StandInScript::Request& seen : m_standIn.script->takeReceived()) {
                if (seen.function == function)
                    request = seen.requestGuid;
            }
            return !request.isEmpty();
        },
        Wait);
    if (!received)
        return false;
    // Exactly one module may be waiting for this request. None would mean that the answer or the
    // time-out has already been dealt with.
    const QList<AppServer::ClientModule*> waiting = session.dispatchProxy(OrvoSession::Main)->routesFor(request);
    if (waiting.size() != 1)
        return false;
    // The request's own timer, restarted short in the module's thread: the real time-out path.
    AppServer::ClientModule* module = waiting.first();
    // Queued, so the timer is changed in the thread the module lives in, where Qt requires it. The
    // return value says merely that the call was posted; the caller still has to wait for the
    // time-out itself.
    return QMetaObject::invokeMethod(
        module,
        [module, request] {
            module->killReceiveTimeout(request);
            module->startReceiveTimeout(request, 1);
        },
        Qt::QueuedConnection);
}

void tst_TimeEffortBackend::noNegativeTime_data()
{
    // An effort that lies after the list's clock (another machine's clock ran ahead): the clock
    // of the list is 12:00; no end: started then and running.
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<qint64>("all");
    QTest::newRow("running, started after now") << "0 12:30" << "" << 0LL;
    // The ten minutes count in full in the sum, 600 s, but nothing of them lies before 12:00, so
    // today's part is 0.
    QTest::newRow("finished after now") << "0 12:10" << "0 12:20" << 600LL;
}

void tst_TimeEffortBackend::noNegativeTime()
{
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(qint64, all);
    const QString task = newTask();
    QString made;
    if (end.isEmpty()) {
        made = start(*m_other, task, begin);
    } else {
        // The server takes no begin that lies ahead of its clock, so the clocks run to 12:30 for
        // the recording and then go back, which leaves the effort in the future of the list.
        pinClocks(at("0 12:30"));
        made = create(*m_other, task, begin, end);
        pinClocks(at("0 12:00"));
    }
    QVERIFY(!made.isEmpty());
    auto backend = loadedBackend(*m_anna, task);
    QVERIFY(backend);
    // Counted plainly, the running row would give 12:00 minus 12:30, that is -1800 s; every sum
    // has to stop at 0 instead.
    QCOMPARE(backend->duration(), all);
    QCOMPARE(backend->durationToday(), 0LL);
    QCOMPARE(backend->durationLatest(), all);
    QCOMPARE(backend->effortSecondsSumByContext(task), int(all));
    QCOMPARE(backend->secondsToday(), QStringLiteral("00"));
    if (!end.isEmpty())
        return;
    // Ticking toward the start does not count down either.
    QSignalSpy ticked(backend.get(), &TimeEffortBackend::durationChanged);
    // One tick moves the list's time to 12:00:01, still far ahead of the start at 12:30, so the
    // sum has to stay at 0 after it.
    QVERIFY(ticked.wait(Wait));
    QCOMPARE(backend->duration(), 0LL);
    QCOMPARE(clock(*backend), QStringLiteral("00:00:00 00:00:00"));
}

void tst_TimeEffortBackend::effortsOfOneSecondBothListed()
{
    const QString task = newTask();
    // Two users may work at the same time, so this is no overlap. The same start in both records
    // is the point: a list keyed by the start second would lose one of them.
    const QString annas = create(*m_other, task, "0 08:00", "0 08:30");
    const QString ginas = create(*m_gina, task, "0 08:00", "0 08:45");
    QVERIFY(!annas.isEmpty() && !ginas.isEmpty());
    auto backend = loadedBackend(*m_anna, task);
    QVERIFY(backend);
    QCOMPARE(backend->efforts.size(), 2);
    QVERIFY(backend->timeEffortFromGuid(annas) && backend->timeEffortFromGuid(ginas));
    QCOMPARE(backend->effortGuidsByContext.values(task).size(), 2);
    // 30 and 45 minutes are 1800 + 2700 = 4500 s, so both efforts went into the sum.
    QCOMPARE(backend->duration(), Q_INT64_C(4500));
}

void tst_TimeEffortBackend::toggleAcrossLists()
{
    // Anna's lists of tasks X and Y and her own list (the shell's), and Gina's list of X.
    const QString x = newTask();
    const QString y = newTask();
    auto annaX = loadedBackend(*m_anna, x);
    auto annaY = loadedBackend(*m_anna, y);
    // An empty source with Anna as the user: this list names no task and has to follow her from X
    // to Y by itself.
    auto own = loadedBackend(*m_anna, QString(), guid("aberg"));
    auto ginaX = loadedBackend(*m_gina, x);
    QVERIFY(annaX && annaY && own && ginaX);

    QVERIFY(outcomeOf(annaX->toggle(), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(annaX->active() && own->active(), Wait);
    QCOMPARE(own->activeContextGuid(), x);
    QCOMPARE(own->activeEffortGuid(), annaX->activeEffortGuid());
    // Gina's window learns that Anna is at work on the task, but its own list does not become
    // active, as the effort belongs to someone else.
    QTRY_COMPARE_WITH_TIMEOUT(ginaX->activeCreators(), QStringList{guid("aberg")}, Wait);
    QVERIFY(!ginaX->active());
    // The shell's clock counts on.
    const qint64 today = own->durationToday();
    QSignalSpy ticked(own.get(), &TimeEffortBackend::durationChanged);
    QVERIFY(ticked.wait(Wait));
    QCOMPARE(own->durationToday(), today + 1);
    QCOMPARE(own->secondsToday().toLongLong(), (today + 1) % 60);

    // Starting Y stops X: both lists follow, and the shell shows Y.
    pinClocks(at("0 12:01"));
    QVERIFY(outcomeOf(annaY->toggle(), Wait).success);
    // One toggle on Y changes three of Anna's lists. Their reloads are independent, so all three
    // conditions are awaited together and in no fixed order.
    QTRY_VERIFY_WITH_TIMEOUT(annaY->active() && !annaX->active() && own->activeContextGuid() == y, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(ginaX->activeCreators().isEmpty(), Wait);

    pinClocks(at("0 12:02"));
    // The second toggle on Y finds Anna's effort running there and stops it, after which none of
    // her lists is active.
    QVERIFY(outcomeOf(annaY->toggle(), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(!own->active() && !annaY->active(), Wait);
    QCOMPARE(taskRows(x), QStringList{"0 12:00:00|0 12:01:00||"});
    // The server starts Y a second after X ends.
    QCOMPARE(taskRows(y), QStringList{"0 12:01:01|0 12:02:00||"});
}

void tst_TimeEffortBackend::clocksTurnTogether()
{
    // The task's clock and Anna's own (the shell's top bar), the second list loaded a tick after
    // the first: every tick turns both before the event loop goes on, so a window that shows both
    // draws once a second, not once for each clock.
    const QString task = newTask();
    auto taskList = loadedBackend(*m_anna, task);
    QVERIFY(taskList);
    QVERIFY(outcomeOf(taskList->toggle(), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(taskList->active() && !taskList->busyObject()->isBusy(), Wait);
    QSignalSpy firstTick(taskList.get(), &TimeEffortBackend::durationChanged);
    // The second list is loaded only after this tick, so a timer started at its own load would
    // turn at another moment than the first one.
    QVERIFY(firstTick.wait(Wait));
    auto own = loadedBackend(*m_anna, QString(), guid("aberg"));
    QVERIFY(own && own->active());

    // The turns of each clock in one pass of the event loop, pass by pass.
    QObject context;
    int turns[2] = {0, 0};
    QList<QPair<int, int>> passes;
    bool checkPending = false;
    // The first clock to turn in a pass posts a check to the event loop. The check runs after the
    // handler that turned the clocks has returned, so a second clock turned by the same handler is
    // still counted in it.
    const auto turned = [&](int clock) {
        ++turns[clock];
        if (checkPending)
            return;
        checkPending = true;
        QMetaObject::invokeMethod(
            &context,
            [&] {
                passes << qMakePair(turns[0], turns[1]);
                turns[0] = turns[1] = 0;
                checkPending = false;
            },
            Qt::QueuedConnection);
    };
    connect(taskList.get(), &TimeEffortBackend::durationChanged, &context, [&] { turned(0); });
    connect(own.get(), &TimeEffortBackend::durationChanged, &context, [&] { turned(1); });
    QTRY_VERIFY_WITH_TIMEOUT(passes.size() >= 2, Wait);
    // Both clocks turned once in each pass. Two timers of their own would leave passes of (1, 0)
    // and (0, 1) here instead.
    for (const QPair<int, int>& pass : qAsConst(passes))
        QCOMPARE(pass, qMakePair(1, 1));
    // The effort is stopped and both lists are awaited, so no reload is still under way when the
    // backends go.
    QVERIFY(outcomeOf(taskList->toggle(), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(!taskList->active() && !own->active(), Wait);
}

void tst_TimeEffortBackend::ownListFollowsItsUser()
{
    // Gina's effort first: once Anna's (from her other window) is handled, Gina's was too.
    const QString task = newTask();
    auto own = loadedBackend(*m_anna, QString(), guid("aberg"));
    QVERIFY(own);
    QSignalSpy loaded(own.get(), &TimeEffortBackend::loaded);
    QSignalSpy created(own.get(), &TimeEffortBackend::effortCreated);
    const QString ginas = create(*m_gina, task, "0 08:00", "0 08:30");
    const QString annas = create(*m_other, task, "0 09:00", "0 09:30");
    QVERIFY(!ginas.isEmpty() && !annas.isEmpty());
    // Only Anna's effort may be announced: a list asked for by user must pass over the push of a
    // colleague, even though it has no task to compare with.
    QTRY_COMPARE_WITH_TIMEOUT(created.count(), 1, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!own->busyObject()->isBusy(), Wait);
    QCOMPARE(loaded.count(), 1);
    // The guid shows that the one notice was for the right effort, which the count alone could not
    // tell.
    QCOMPARE(created.first().value(0).toString(), annas);
    QVERIFY(own->timeEffortFromGuid(annas));
    QVERIFY(!own->timeEffortFromGuid(ginas));
}

void tst_TimeEffortBackend::operationsReachTheServer_data()
{
    // Anna's window changes the efforts a (08:00-08:30) and b (09:00-09:30) of the task through
    // the backend; the result confirms, and the list follows with the push.
    QTest::addColumn<QString>("operation");
    // The full signature of the signal that is counted. It is used for the lookup as it stands, so
    // it must match the declaration, arguments included.
    QTest::addColumn<QByteArray>("notice");
    QTest::addColumn<QStringList>("expected");
    const QString a = QStringLiteral("0 08:00:00|0 08:30:00||");
    const QString b = QStringLiteral("0 09:00:00|0 09:30:00||");
    QTest::newRow("create") << "create" << QByteArray("effortCreated(QString)")
                            << QStringList{"0 10:00:00|0 10:15:00||", b, a};
    // Here the notice counted is the one for the tag, and the row must show the tag and the
    // description along with the new times.
    QTest::newRow("create with tag and description")
        << "create described" << QByteArray("effortTagSet()") << QStringList{"0 10:00:00|0 10:15:00|kunde|Notiz", b, a};
    QTest::newRow("move") << "move" << QByteArray("effortMoved()") << QStringList{b, "0 07:00:00|0 07:45:00||"};
    QTest::newRow("merge") << "merge" << QByteArray("merged()") << QStringList{"0 08:00:00|0 09:30:00||"};
    QTest::newRow("delete") << "delete" << QByteArray("effortDeleted()") << QStringList{b};
    QTest::newRow("describe") << "describe" << QByteArray("effortModified()")
                              << QStringList{b, "0 08:00:00|0 08:30:00||Besprechung"};
    QTest::newRow("tag") << "tag" << QByteArray("effortTagSet()") << QStringList{b, "0 08:00:00|0 08:30:00|kunde|"};
}

void tst_TimeEffortBackend::operationsReachTheServer()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, notice);
    QFETCH(QStringList, expected);
    const QString task = newTask();
    const QString a = create(*m_other, task, "0 08:00", "0 08:30");
    const QString b = create(*m_other, task, "0 09:00", "0 09:30");
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    auto backend = loadedBackend(*m_anna, task);
    QVERIFY(backend);
    // A signature that does not exist gives a method without a signal, and the spy is then
    // invalid. The check after it reports that at once and not as a wait that runs out.
    QSignalSpy noticed(backend.get(), backend->metaObject()->method(
                                          backend->metaObject()->indexOfSignal(notice.constData())));
    QVERIFY(noticed.isValid());

    AsyncResult* result = nullptr;
    if (operation == QLatin1String("create"))
        result = backend->createEffort(at("0 10:00"), at("0 10:15"), guid("aberg"));
    else if (operation == QLatin1String("create described"))
        result = backend->createEffort(at("0 10:00"), at("0 10:15"), guid("aberg"), Tag, QStringLiteral("Notiz"));
    else if (operation == QLatin1String("move"))
        result = backend->moveEffort(a, at("0 07:00"), at("0 07:45"));
    else if (operation == QLatin1String("merge"))
        result = backend->mergeEfforts(a, b);
    else if (operation == QLatin1String("delete"))
        result = backend->deleteEffort(a);
    else if (operation == QLatin1String("describe"))
        result = backend->setEffortDescription(a, QStringLiteral("Besprechung"));
    else
        result = backend->setEffortTag(a, Tag);
    // The result and the push are two separate answers to one operation. The result is awaited
    // here, the notice and the new list after it.
    const AsyncOutcome outcome = outcomeOf(result, Wait);
    QVERIFY(outcome.finished);
    QVERIFY(outcome.success);
    QVERIFY(!outcome.error.isValid());
    QVERIFY(noticed.count() == 1 || noticed.wait(Wait));
    // The rows are awaited and not read once, since the last reload may still be on its way when
    // the notice arrives.
    QTRY_COMPARE_WITH_TIMEOUT(rows(*backend, m_day), expected, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!backend->busyObject()->isBusy(), Wait);
    QCOMPARE(noticed.count(), 1);
    // A fresh list from the server must agree, so the backend cannot pass by having changed its
    // own records alone.
    QCOMPARE(taskRows(task), expected);
}

void tst_TimeEffortBackend::refusalsFailTheResult_data()
{
    // Anna's effort a (08:00-08:30) on a task, changed from the window of who; the clocks are at
    // 12:00. The stand-in never answers the tag.
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("error");
    // Gina sees the effort in the task's list, so the load succeeds for her; it is the change to
    // Anna's effort that the server turns down.
    QTest::newRow("a colleague moves the effort") << "gina" << "move" << int(AppServer::DispatchResult::AccessDenied);
    QTest::newRow("begin in the future") << "anna" << "move into the future"
                                         << int(AppServer::DispatchResult::ParameterError);
    QTest::newRow("tag name no tag has") << "anna" << "toggle under an unknown tag"
                                         << int(AppServer::DispatchResult::ParameterError);
    QTest::newRow("failed write") << "anna" << "delete failing" << int(AppServer::DispatchResult::ExecError);
    QTest::newRow("time-out") << "stand-in" << "tag" << ResponseText::Timeout;
}

void tst_TimeEffortBackend::refusalsFailTheResult()
{
    QFETCH(QString, who);
    QFETCH(QString, operation);
    QFETCH(int, error);
    OrvoSession* session = nullptr;
    QString task;
    QString effort;
    if (who == QLatin1String("stand-in")) {
        task = QStringLiteral("{b2c7e1a4-0000-4000-8000-00000000000a}");
        effort = QStringLiteral("{b2c7e1a4-0000-4000-8000-00000000000e}");
        // Drops what an earlier use left in the script before the list answer and the silence for
        // the tag are set.
        m_standIn.script->clear();
        const QVariantMap listed{{"guid", effort},
                                 {"startDate", "2025-11-03 08:00:00"},
                                 {"finishDate", "2025-11-03 08:30:00"},
                                 {"context", QVariantMap{{"guid", task}, {"entityType", "task"}}}};
        m_standIn.script->answer("TimeEffortList", {{"effortObjects", QVariantList{listed}}});
        m_standIn.script->keepSilent("TimeEffortSetTag");
        // Used for nothing but its login: the module is released right away, and the test goes on
        // with the session that was opened for it.
        auto* client = m_standIn.plainClient<AppServer::TimeEffortClient>(QStringLiteral("gina"),
                                                                          TaskAccount::password(), true);
        QVERIFY(client);
        client->setDone();
        session = &m_standIn.lastPeer().session;
    } else {
        task = newTask();
        effort = create(*m_other, task, "0 08:00", "0 08:30");
        QVERIFY(!effort.isEmpty());
        session = &(who == QLatin1String("gina") ? m_gina : m_anna)->session;
    }
    TimeEffortBackend backend;
    backend.setSession(session);
    backend.setSourceObjectGuid(task);
    QVERIFY(load(backend));
    const QStringList before = rows(backend, FirstDay);
    QCOMPARE(before.size(), 1);
    QSignalSpy loaded(&backend, &TimeEffortBackend::loaded);
    QSignalSpy toggled(&backend, &TimeEffortBackend::toggled);
    QSignalSpy activeChanged(&backend, &TimeEffortBackend::activeChanged);
    QList<std::shared_ptr<QSignalSpy>> notices;
    for (const char* notice : {"merged()", "effortDeleted()", "effortCreated(QString)", "effortMoved()",
                               "effortModified()", "effortTagSet()"})
        notices << std::make_shared<QSignalSpy>(
            &backend, backend.metaObject()->method(backend.metaObject()->indexOfSignal(notice)));

    // One failure is ordered for the next statement that contains the fragment. It is ordered
    // after the list was loaded, so that the deletion is what meets it.
    if (operation == QLatin1String("delete failing"))
        QCOMPARE(ServerPeer::askOn(*session, Faults, "FailNext", {{"fragment", "DELETE FROM"}, {"count", 1}}).code, 0);
    AsyncResult* result = nullptr;
    if (operation == QLatin1String("move"))
        result = backend.moveEffort(effort, at("0 07:00"), at("0 07:45"));
    else if (operation == QLatin1String("move into the future"))
        result = backend.moveEffort(effort, at("0 13:00"), at("0 13:30"));
    else if (operation == QLatin1String("toggle under an unknown tag"))
        result = backend.toggle(QString(), QStringLiteral("niemand"));
    else if (operation == QLatin1String("delete failing"))
        result = backend.deleteEffort(effort);
    else
        result = backend.setEffortTag(effort, Tag);
    // Attached before the time-out is set off, since the result deletes itself once it has
    // finished and could not be asked afterwards.
    const std::shared_ptr<AsyncOutcome> outcome = watch(result);
    if (who == QLatin1String("stand-in"))
        QVERIFY(timeOutNow(*session, QStringLiteral("TimeEffortSetTag")));
    QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, Wait);
    if (operation == QLatin1String("delete failing"))
        QCOMPARE(ServerPeer::askOn(*session, Faults, "FailNext", {{"count", 0}}).code, 0);
    QVERIFY(!outcome->success);
    QCOMPARE(outcome->error, QVariant(error));

    // A list after the refusal is the only one, with nothing changed and nothing announced.
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QVERIFY(load(backend));
    // One load, the one just made by hand: a refused operation must not start a reload of its own.
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(rows(backend, FirstDay), before);
    for (const auto& notice : qAsConst(notices))
        QCOMPARE(notice->count(), 0);
    QCOMPARE(toggled.count(), 0);
    QCOMPARE(activeChanged.count(), 0);
    // None of these refusals is about an overlap, so no report may appear.
    QVERIFY(!backend.blockingError());
    if (who != QLatin1String("stand-in"))
        QCOMPARE(taskRows(task), rows(backend, m_day));
}

void tst_TimeEffortBackend::overlapFillsTheReport()
{
    const QString first = newTask();
    const QString second = newTask();
    const QString target = newTask();
    const QString e1 = create(*m_other, first, "0 08:00", "0 08:30");
    const QString e2 = create(*m_other, second, "0 09:00", "0 09:30");
    // Started at 10:00 and still running, so it has no end that the report could show.
    const QString e3 = start(*m_other, first, "0 10:00");
    QVERIFY(!e1.isEmpty() && !e2.isEmpty() && !e3.isEmpty());
    auto backend = loadedBackend(*m_anna, target);
    QVERIFY(backend);
    QSignalSpy made(backend.get(), &TimeEffortBackend::blockingErrorChanged);
    QSignalSpy updated(backend.get(), &TimeEffortBackend::blockingEffortsUpdated);

    // 07:00 to 11:00 runs into all three efforts on two tasks. The tag and the description are
    // passed along to show that a refused creation leaves nothing behind, not even a part of it.
    const AsyncOutcome refused =
        outcomeOf(backend->createEffort(at("0 07:00"), at("0 11:00"), guid("aberg"), Tag, QStringLiteral("Notiz")), Wait);
    QVERIFY(refused.finished && !refused.success);
    QCOMPARE(refused.error, QVariant(int(AppServer::DispatchResult::ExecError)));
    QCOMPARE(made.count(), 1);
    QCOMPARE(updated.count(), 1);
    TimeEffortBlockingError* report = backend->blockingError();
    QVERIFY(report);
    QStringList tasks = taskGuids(*report);
    // The report's order of tasks is not part of this test, so both sides are sorted before they
    // are compared.
    tasks.sort();
    QStringList both{first, second};
    both.sort();
    QCOMPARE(tasks, both);
    const TimeBlockingTask* firstTask = report->taskModel()->item(taskGuids(*report).indexOf(first));
    const TimeBlockingTask* secondTask = report->taskModel()->item(taskGuids(*report).indexOf(second));
    // The running effort blocks up to now.
    QStringList firstBars{e1 + " 08:00:00-08:30:00", e3 + " 10:00:00-12:00:00"};
    firstBars.sort();
    // The refusal names only the efforts; their times are asked for afterwards, so the bars appear
    // later than the tasks and have to be awaited.
    QTRY_COMPARE_WITH_TIMEOUT(bars(*firstTask), firstBars, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(bars(*secondTask), QStringList{e2 + " 09:00:00-09:30:00"}, Wait);
    QCOMPARE(taskRows(target), QStringList());

    // The next refusal refills the same report.
    const AsyncOutcome moved = outcomeOf(backend->moveEffort(e2, at("0 08:15"), at("0 08:45")), Wait);
    // 08:15 to 08:45 runs into e1, which ends at 08:30. The effort being moved does not block
    // itself, so the report is down to the first task.
    QVERIFY(moved.finished && !moved.success);
    QCOMPARE(made.count(), 1);
    QCOMPARE(updated.count(), 2);
    // The same object is refilled, so a view that holds the pointer stays valid, and the signal
    // for a new report does not come a second time.
    QCOMPARE(backend->blockingError(), report);
    QCOMPARE(taskGuids(*report), QStringList{first});
    QTRY_COMPARE_WITH_TIMEOUT(bars(*report->taskModel()->item(0)), QStringList{e1 + " 08:00:00-08:30:00"}, Wait);
}

void tst_TimeEffortBackend::reportGroupsByTask()
{
    const QString first = newTask();
    const QString second = newTask();
    const QString e1 = create(*m_other, first, "0 08:00", "0 08:30");
    const QString e2 = create(*m_other, second, "0 09:00", "0 09:30");
    const QString e3 = create(*m_other, first, "0 10:00", "0 10:30");
    QVERIFY(!e1.isEmpty() && !e2.isEmpty() && !e3.isEmpty());
    // Builds one entry in the shape of a refusal: the effort's guid and the object it is booked
    // on, with its type.
    const auto blocking = [](const QString& effort, const QString& source, const QString& type) {
        return QJsonObject{{"guid", effort}, {"srcObj", QJsonObject{{"guid", source}, {"type", type}}}};
    };
    // Only efforts on tasks count; what is no object, or names no source, is passed over.
    const QJsonArray refusal{blocking(e1, first, "task"),
                             blocking(e2, second, "task"),
                             42,
                             blocking(e3, first, "task"),
                             QJsonObject{{"guid", e2}},
                             blocking(e2, guid("P"), "project")};
    const QString anna = guid("aberg");
    // Earlier tests have asked for times too, so the count is taken beforehand and the new
    // requests are read from this index on.
    const int asked = m_timesAsked.requests(anna).size();
    TimeEffortBlockingError report;
    report.setSession(&m_anna->session);
    report.set(refusal);
    // The tasks stand in the order in which the refusal first names them. The first is named again
    // later on and still has one row.
    QCOMPARE(taskGuids(report), QStringList({first, second}));
    // Three valid entries on two tasks make two requests: the efforts of one task are asked for
    // together.
    QTRY_COMPARE_WITH_TIMEOUT(m_timesAsked.requests(anna).size(), asked + 2, Wait);
    // Each task asks once, the effort named last first.
    const QVariantList guids = m_timesAsked.values(anna, QStringLiteral("guids"), asked);
    QCOMPARE(guids.at(0).toStringList(), QStringList({e3, e1}));
    QCOMPARE(guids.at(1).toStringList(), QStringList{e2});
    QStringList firstBars{e1 + " 08:00:00-08:30:00", e3 + " 10:00:00-10:30:00"};
    firstBars.sort();
    QTRY_COMPARE_WITH_TIMEOUT(bars(*report.taskModel()->item(0)), firstBars, Wait);
    for (const TimelineEvent* bar : report.taskModel()->item(0)->effortModel()->items()) {
        QCOMPARE(bar->relatedType(), TimelineSemantics::RelatedType::TimeEffort);
        QVERIFY(!bar->row());
    }

    // Another session empties the report; without one, a refusal adds nothing.
    report.setSession(nullptr);
    // The times belong to the session they were asked through, so the rows go with it and set()
    // has nobody to ask until another is given.
    QCOMPARE(report.taskModel()->rowCount(), 0);
    report.set(refusal);
    QCOMPARE(report.taskModel()->rowCount(), 0);
}


void tst_TimeEffortBackend::newerListWinsOverSlowerOlder()
{
    const QString task = newTask();
    AnsweredBackend backend;
    backend.setSession(&m_anna->session);
    backend.setSourceObjectGuid(task);
    // Notes the length of the list at each loaded signal, so that the order in which the two
    // answers were applied can be read afterwards.
    QList<int> shownSizes;
    connect(&backend, &TimeEffortBackend::loaded, &backend,
            [&] { shownSizes << backend.efforts.size(); });

    // The older answer's records take far longer to make than the newer one's, so they are
    // ready last; they must not replace the newer list then.
    backend.onTimeEffortList(answerOf(20000, task, m_day), at("0 12:00"));
    backend.onTimeEffortList(answerOf(2, task, m_day), at("0 12:00"));
    // The end of both builds has to be awaited. Stopping at the first loaded signal would miss an
    // older list that came in late.
    QVERIFY(listsSettled(backend));

    QCOMPARE(shownSizes.last(), 2);
    // Two courses are right: the older list is dropped, or it was ready in time and was shown
    // before the newer one. What may not happen is that 20000 comes last.
    QVERIFY(shownSizes == QList<int>{2} || shownSizes == (QList<int>{20000, 2}));
    QCOMPARE(rows(backend, m_day), (QStringList{"0 09:00:00|0 09:30:00||", "0 08:00:00|0 08:30:00||"}));
    QVERIFY(backend.timeEffortFromGuid("effort-2-0"));
    QVERIFY(!backend.timeEffortFromGuid("effort-20000-5"));
    // The index holds the two efforts of the newer list and nothing of the older one, so it was
    // replaced and not added to.
    QCOMPARE(backend.effortGuidsByContext.values(task).size(), 2);
    QCOMPARE(backend.duration(), Q_INT64_C(3600));
}

void tst_TimeEffortBackend::clearOrDestroyWhileBuilding_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("clear while the records are made") << "clear";
    QTest::newRow("clear while the answer is on its way") << "clear while loading";
    QTest::newRow("destroyed while the records are made") << "destroy";
}

void tst_TimeEffortBackend::clearOrDestroyWhileBuilding()
{
    QFETCH(QString, step);
    const QString task = newTask();
    QVERIFY(!create(*m_other, task, "0 08:00", "0 09:00").isEmpty());
    auto backend = std::make_unique<AnsweredBackend>();
    backend->setSession(&m_anna->session);
    backend->setSourceObjectGuid(task);
    QSignalSpy loaded(backend.get(), &TimeEffortBackend::loaded);
    QSignalSpy durationChanged(backend.get(), &TimeEffortBackend::durationChanged);

    // Here clear() comes before any answer. The result handed out by load() still has to finish,
    // as a failure, or whoever waits for it would wait for good.
    if (step == QLatin1String("clear while loading")) {
        AsyncResult* result = backend->load();
        backend->clear();
        bool success = true;
        QVERIFY(finish(result, &success));
        QVERIFY(!success);
    } else {
        // Handing over the answer only starts the work on the records. With 20000 of them it is
        // still going on when the next step is taken.
        backend->onTimeEffortList(answerOf(20000, task, m_day), at("0 12:00"));
        if (step == QLatin1String("destroy")) {
            backend.reset();
            // The pool's work ends on its own; nothing of it may reach the gone backend.
            QVERIFY(QThreadPool::globalInstance()->waitForDone(Wait));
            // Calls that the finished work has posted are delivered now, within the test, so one
            // aimed at the destroyed backend would show here and not in some later test.
            QCoreApplication::sendPostedEvents();
            return;
        }
        backend->clear();
    }
    // The late list has to come back before anything is checked; otherwise the backend would be
    // empty just because the work was not finished yet.
    QVERIFY(listsSettled(*backend));
    QVERIFY(backend->efforts.isEmpty());
    QVERIFY(backend->effortGuidsByContext.isEmpty());
    QCOMPARE(backend->duration(), Q_INT64_C(0));
    // The dropped list is not announced either, so nobody is told of records that were never taken
    // over.
    QCOMPARE(loaded.count(), 0);
    QCOMPARE(durationChanged.count(), 0);
}

QTEST_MAIN(tst_TimeEffortBackend)
#include "tst_timeeffortbackend.moc"
