// One person's activity against the real server, as Anna Berg's activity page shows it while a
// second window of hers, Gina Rauch and the administrator change efforts and tasks: which pushes
// reload the page, that of two loads in a row only the later shows, the timeline row and the
// recent-activity list filled from a load, and the task editor's timeline with a row per person,
// filled again when the task's efforts reload. Clocks are pinned (local day Europe/Berlin).

#include "foundation/localclock.h"
#include "framework/genericmodel.h"
#include "functions/serverclock.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/requestparamlog.h"
#include "support/taskserverfixture.h"
#include "projects/openproject.h"
#include "projects/projectoverviewbackend.h"
#include "calendar/datetimeevent.h"
#include "tasks/opentask.h"
#include "tasks/taskclient.h"
#include "timetracking/daterangeselectorhelper.h"
#include "timetracking/recentactivitybackend.h"
#include "timetracking/recentactivityitem.h"
#include "timetracking/timeeffortbackend.h"
#include "timetracking/timeeffortclient.h"
#include "timetracking/timelinebackend.h"
#include "timetracking/timelineevent.h"
#include "timetracking/timelinerow.h"
#include "timetracking/useractivitybackend.h"
#include "session/userlistdataitem.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;

// Thursdays, a week apart per test, so no test's efforts overlap another's; the first one lies
// late enough in its month for an effort ten days earlier to share the month but not the week.
const QDate FirstDay(2025, 11, 20);
constexpr int DaysApart = 7;

const QJsonObject ThisWeek{{"scale", "week"}, {"week", "0"}};
const QJsonObject ThisMonth{{"scale", "month"}, {"month", "0"}};

QStringList effortGuids(const UserActivityBackend& backend)
{
    QStringList result;
    for (const RecentActivityBackend::ActivityItem& item : backend.items())
        result << item.effortGuid;
    return result;
}

// "user guid|caption|seconds|bars" of each row in the timeline's order.
QStringList rows(const TimelineBackend& timeline)
{
    QStringList result;
    for (int i = 0; i < timeline.timelineRows()->rowCount(); ++i) {
        const auto* row = qobject_cast<TimelineRow*>(timeline.timelineRows()->at(i));
        result << QStringLiteral("%1|%2|%3|%4")
                      .arg(row->user()->userGuid(), row->description())
                      .arg(row->secondsSum())
                      .arg(row->timelineEvents()->rowCount());
    }
    return result;
}

// "effort guid:lane" of the row's bars, sorted.
QStringList lanes(const TimelineRow& row)
{
    QStringList result;
    for (int i = 0; i < row.timelineEvents()->rowCount(); ++i) {
        const auto* bar = qobject_cast<TimelineEvent*>(row.timelineEvents()->at(i));
        result << QStringLiteral("%1:%2").arg(bar->relatedGuid()).arg(bar->densityOffset());
    }
    result.sort();
    return result;
}

} // namespace

class tst_UserActivityBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void onlyTheLatestLoadShows();
    void answerAfterThePageWent();
    void reloadsOnPushes_data();
    void reloadsOnPushes();
    void fillsTimelineAndList();
    void taskEditorTimelineHasARowPerPerson();
    void projectEditorTimelineLanesAndSchedule();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // A UTC moment of the test day: "d hh:mm[:ss]", d the day offset.
    QDateTime at(const QString& moment) const;
    QString newTask();
    // A finished effort of the session's user on the task; its guid, empty when refused.
    QString create(DesktopSession& who, const QString& task, const QString& begin, const QString& end);
    // Anna's page, loaded with the selection.
    std::unique_ptr<UserActivityBackend> loadedPage(const QJsonObject& settings);
    // The period loads Anna's pages have sent.
    int periodLoads() const;

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_anna;
    std::unique_ptr<DesktopSession> m_other;
    std::unique_ptr<DesktopSession> m_gina;
    RequestParamLog m_lists{QStringLiteral("TimeEffortServer"), QStringLiteral("TimeEffortList")};
    QDate m_day;
    int m_days = 0;
    int m_tasks = 0;
    // Guids of the efforts created and tasks changed, as Anna's session heard of them.
    QStringList m_heard;
};

void tst_UserActivityBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    m_fixture.setup.modules = m_lists.factory();
    QVERIFY(m_fixture.start());
    m_anna = std::make_unique<DesktopSession>();
    m_other = std::make_unique<DesktopSession>();
    m_gina = std::make_unique<DesktopSession>();
    m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
    m_other->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
    m_gina->useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    QVERIFY(m_anna->login());
    QVERIFY(m_other->login());
    QVERIFY(m_gina->login());
    // What Anna's session hears, so a test can wait for a push of another session to arrive.
    auto* efforts = m_anna->session.createClient<AppServer::TimeEffortClient>(OrvoSession::Main);
    auto* tasks = m_anna->session.createClient<AppServer::TaskClient>(OrvoSession::Main);
    QVERIFY(efforts && tasks);
    for (const QString& id : AppServer::TimeEffortClient::pushIds())
        efforts->listenToPushEvent(id);
    tasks->listenToPushEvent(TaskServerFixture::modified());
    connect(efforts, &AppServer::TimeEffortClient::sigPushTimeEffortCreated, this,
            [this](const QString& guid) { m_heard << guid; });
    connect(tasks, &AppServer::TaskClient::sigPushTaskModified, this,
            [this](const QString& guid) { m_heard << guid; });
}

void tst_UserActivityBackend::init()
{
    m_day = FirstDay.addDays(DaysApart * m_days++);
    const QDateTime noon = at("0 12:00");
    AppServer::ServerClock::setNow(noon);
    LocalClock::setNow(noon);
}

void tst_UserActivityBackend::cleanup()
{
    AppServer::ServerClock::reset();
    LocalClock::reset();
}

void tst_UserActivityBackend::cleanupTestCase()
{
    m_gina.reset();
    m_other.reset();
    m_anna.reset();
    m_fixture.stop();
}

QDateTime tst_UserActivityBackend::at(const QString& moment) const
{
    const QString time = moment.section(QLatin1Char(' '), 1);
    return QDateTime(m_day.addDays(moment.section(QLatin1Char(' '), 0, 0).toInt()),
                     QTime::fromString(time, time.size() > 5 ? "hh:mm:ss" : "hh:mm"), Qt::UTC);
}

QString tst_UserActivityBackend::newTask()
{
    const QString label = QStringLiteral("T%1").arg(++m_tasks);
    return m_fixture.addTask(label, QStringLiteral("P")) ? guid(label) : QString();
}

QString tst_UserActivityBackend::create(DesktopSession& who, const QString& task, const QString& begin,
                                        const QString& end)
{
    auto* client = who.session.createClient<AppServer::TimeEffortClient>(OrvoSession::Main);
    if (!client)
        return QString();
    QObject context;
    QString made;
    bool gone = false;
    connect(client, &AppServer::TimeEffortClient::sigTimeEffortCreated, &context,
            [&](bool, const QString& guid) { made = guid; });
    connect(client, &QObject::destroyed, &context, [&] { gone = true; });
    client->createTimeEffort(at(begin), at(end), task, QString(), who.session.loggedInUserGuid());
    client->setDone();
    return QTest::qWaitFor([&] { return gone; }, Wait) ? made : QString();
}

std::unique_ptr<UserActivityBackend> tst_UserActivityBackend::loadedPage(const QJsonObject& settings)
{
    auto page = std::make_unique<UserActivityBackend>();
    page->setSession(&m_anna->session);
    page->setUserGuid(guid("aberg"));
    QSignalSpy loaded(page.get(), &UserActivityBackend::loaded);
    page->load(settings);
    return loaded.wait(Wait) ? std::move(page) : nullptr;
}

int tst_UserActivityBackend::periodLoads() const
{
    int count = 0;
    for (const QVariantMap& request : m_lists.requests(guid("aberg")))
        count += request.contains(QStringLiteral("startDate")) ? 1 : 0;
    return count;
}

void tst_UserActivityBackend::onlyTheLatestLoadShows()
{
    const QString task = newTask();
    const QString earlier = create(*m_other, task, "-10 08:00", "-10 09:00");
    const QString thisWeek = create(*m_other, task, "0 08:00", "0 09:00");
    QVERIFY(!earlier.isEmpty() && !thisWeek.isEmpty());
    auto month = loadedPage(ThisMonth);
    QVERIFY(month);
    QCOMPARE(effortGuids(*month), (QStringList{thisWeek, earlier}));

    // The month, then at once the week: the month's answer comes first and is dropped.
    UserActivityBackend page;
    page.setSession(&m_anna->session);
    page.setUserGuid(guid("aberg"));
    QSignalSpy loaded(&page, &UserActivityBackend::loaded);
    page.load(ThisMonth);
    page.load(ThisWeek);
    QVERIFY(loaded.wait(Wait));
    const BusyObject* selector = page.findChild<DateRangeSelectorHelper*>()->busyObject();
    QTRY_VERIFY_WITH_TIMEOUT(!selector->isBusy(), Wait);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(effortGuids(page), QStringList{thisWeek});
    QCOMPARE(page.contextObjectGuidFromEffortGuid(thisWeek), task);
    QCOMPARE(page.contextObjectGuidFromEffortGuid(earlier), QString());
}

void tst_UserActivityBackend::answerAfterThePageWent()
{
    const QString task = newTask();
    QVERIFY(!create(*m_other, task, "0 08:00", "0 09:00").isEmpty());
    auto page = std::make_unique<UserActivityBackend>();
    page->setSession(&m_anna->session);
    page->setUserGuid(guid("aberg"));
    const int before = periodLoads();
    page->load(ThisWeek);
    page.reset();
    // The answer comes to nobody.
    QTRY_COMPARE_WITH_TIMEOUT(periodLoads(), before + 1, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!m_anna->session.busyObject()->isBusy(), Wait);
}

void tst_UserActivityBackend::reloadsOnPushes_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("reloads");

    QTest::newRow("her own effort, from her other window") << "own" << true;
    QTest::newRow("a colleague's effort on the shown task") << "colleague" << false;
    QTest::newRow("the shown task renamed by the administrator") << "shown task" << true;
    QTest::newRow("another task renamed") << "other task" << false;
}

void tst_UserActivityBackend::reloadsOnPushes()
{
    QFETCH(QString, change);
    QFETCH(bool, reloads);

    const QString shown = newTask();
    const QString other = newTask();
    QVERIFY(!create(*m_other, shown, "0 08:00", "0 09:00").isEmpty());
    auto page = loadedPage(ThisWeek);
    QVERIFY(page);
    QCOMPARE(page->items().size(), 1);
    const int before = periodLoads();

    const auto rename = [this](const QString& task) {
        const QVariantMap object{{"guid", task}, {"name", QStringLiteral("renamed")}};
        return m_fixture.ask("admin", "TaskSetProperties", {{"objects", QVariantList{object}}}).code == 0;
    };
    m_heard.clear();
    QString changed;
    if (change == "own") {
        changed = create(*m_other, other, "0 09:00", "0 09:30");
    } else if (change == "colleague") {
        changed = create(*m_gina, shown, "0 09:00", "0 09:30");
    } else {
        changed = change == "shown task" ? shown : other;
        QVERIFY(rename(changed));
    }
    QVERIFY(!changed.isEmpty());
    // Once the change reached Anna's session (and the page asked again, where it should), her
    // next effort, which reloads the page in any case, comes after it.
    QTRY_VERIFY_WITH_TIMEOUT(m_heard.contains(changed), Wait);
    if (reloads)
        QTRY_COMPARE_WITH_TIMEOUT(periodLoads() - before, 1, Wait);
    const QString marker = create(*m_other, other, "0 10:00", "0 10:30");
    QVERIFY(!marker.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(effortGuids(*page).contains(marker), Wait);
    const BusyObject* selector = page->findChild<DateRangeSelectorHelper*>()->busyObject();
    QTRY_VERIFY_WITH_TIMEOUT(!selector->isBusy(), Wait);
    QCOMPARE(periodLoads() - before, reloads ? 2 : 1);
}

void tst_UserActivityBackend::fillsTimelineAndList()
{
    // 3725 s this morning, Berlin time 09:00 to 10:02:05.
    const QString task = newTask();
    const QString effort = create(*m_other, task, "0 08:00:00", "0 09:02:05");
    QVERIFY(!effort.isEmpty());
    auto page = loadedPage(ThisWeek);
    QVERIFY(page);

    TimelineBackend timeline;
    page->populateTimeline(&timeline);
    QCOMPARE(rows(timeline), QStringList{guid("aberg") + "|01 h 02 m 05 s|3725|1"});
    QCOMPARE(timeline.overviewBeginTime(), at("-1 08:00:00").toSecsSinceEpoch());
    QCOMPARE(timeline.overviewEndTime(), at("1 09:02:05").toSecsSinceEpoch());
    // The range reaches now, so the first view is today.
    const qint64 midnight = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    QCOMPARE(timeline.beginTimestamp(), midnight);
    QCOMPARE(timeline.endTimestamp(), midnight + 86400);
    // The same range again keeps the viewport where the user put it.
    timeline.setTimespan(midnight + 3600, midnight + 7200);
    page->populateTimeline(&timeline);
    QCOMPARE(timeline.beginTimestamp(), midnight + 3600);
    QCOMPARE(timeline.endTimestamp(), midnight + 7200);

    RecentActivityBackend list;
    page->populateRecentActivity(&list);
    QCOMPARE(list.items()->rowCount(), 1);
    const RecentActivityItem* entry = list.items()->item(0);
    QCOMPARE(entry->effortGuid(), effort);
    QCOMPARE(entry->dateSection(), QStringLiteral("Heute - 1 Stunde und 2 Minuten"));
    QCOMPARE(entry->shortDurationText(), QStringLiteral("01h 02m 05s"));
    QCOMPARE(entry->rangeTimeText(), QStringLiteral("09:00 - 10:02"));
}

void tst_UserActivityBackend::taskEditorTimelineHasARowPerPerson()
{
    const QString task = newTask();
    QVERIFY(!create(*m_other, task, "0 08:00", "0 09:00").isEmpty());
    QVERIFY(!create(*m_gina, task, "0 07:00", "0 08:00").isEmpty());
    QVERIFY(!create(*m_gina, task, "-1 07:00", "-1 08:00").isEmpty());
    OpenTask editor;
    editor.setSession(&m_anna->session);
    QVERIFY(outcomeOf(editor.load(task), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(!editor.busyObject()->isBusy(), Wait);

    TimelineBackend timeline;
    RecentActivityBackend list;
    editor.populateTimeline(&timeline);
    editor.populateRecentActivity(&list);
    // More time first; a task without a plan has no schedule row.
    QCOMPARE(rows(timeline), (QStringList{guid("gina") + "|02 h 00 m 00 s|7200|2",
                                          guid("aberg") + "|01 h 00 m 00 s|3600|1"}));
    QCOMPARE(timeline.overviewBeginTime(), at("-2 07:00").toSecsSinceEpoch());
    QCOMPARE(timeline.overviewEndTime(), at("1 09:00").toSecsSinceEpoch());
    QCOMPARE(list.items()->rowCount(), 3);
    QCOMPARE(list.days()->rowCount(), 2);
    QVERIFY(!editor.hasMoreRecentActivities());

    // A new effort reloads the task's efforts, and both views follow.
    QVERIFY(!create(*m_other, task, "0 09:30", "0 11:30").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(rows(timeline), (QStringList{guid("aberg") + "|03 h 00 m 00 s|10800|2",
                                                           guid("gina") + "|02 h 00 m 00 s|7200|2"}),
                              Wait);
    QCOMPARE(list.items()->rowCount(), 4);
    QCOMPARE(list.days()->rowCount(), 2);
}

void tst_UserActivityBackend::projectEditorTimelineLanesAndSchedule()
{
    // Two tasks of the sub-project P1; Anna's first effort on the second task starts earlier.
    const QString first = QStringLiteral("L%1").arg(++m_tasks);
    const QString second = QStringLiteral("L%1").arg(++m_tasks);
    QVERIFY(m_fixture.addTask(first, "P1") && m_fixture.addTask(second, "P1"));
    const QString late = create(*m_other, guid(first), "0 08:00", "0 09:00");
    const QString early = create(*m_other, guid(second), "-1 07:00", "-1 07:30");
    const QString again = create(*m_other, guid(first), "0 09:30", "0 10:30");
    QVERIFY(!late.isEmpty() && !early.isEmpty() && !again.isEmpty());
    OpenProject editor;
    editor.setSession(&m_anna->session);
    QVERIFY(outcomeOf(editor.load(guid("P1")), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(!editor.busyObject()->isBusy(), Wait);

    TimelineBackend timeline;
    editor.populateTimeline(&timeline);
    QCOMPARE(rows(timeline), QStringList{guid("aberg") + "|02 h 30 m 00 s|9000|3"});
    auto* row = qobject_cast<TimelineRow*>(timeline.timelineRows()->at(0));
    QCOMPARE(row->maxEventDensity(), 1u);
    QStringList oneLane{again + ":0", early + ":0", late + ":0"};
    oneLane.sort();
    QCOMPARE(lanes(*row), oneLane);

    // A lane per task, the task booked first on top.
    editor.setExpandTasks(true);
    editor.populateTimeline(&timeline);
    row = qobject_cast<TimelineRow*>(timeline.timelineRows()->at(0));
    QCOMPARE(row->maxEventDensity(), 2u);
    QStringList expected{again + ":1", early + ":0", late + ":1"};
    expected.sort();
    QCOMPARE(lanes(*row), expected);

    // A planned start fills the timeline again with the schedule: the estimate from the start.
    editor.overviewBackend()->setEstimatedDuration(7200);
    editor.overviewBackend()->estimatedStartDate()->setDateTime(at("3 09:00"));
    QCOMPARE(timeline.timelineRows()->rowCount(), 2);
    const TimelineRow* schedule = nullptr;
    for (int i = 0; i < timeline.timelineRows()->rowCount(); ++i) {
        const auto* each = qobject_cast<TimelineRow*>(timeline.timelineRows()->at(i));
        if (each->iconSource() == QLatin1String("action/schedule"))
            schedule = each;
    }
    QVERIFY(schedule);
    QCOMPARE(schedule->description(), QStringLiteral("Zeitplan"));
    QCOMPARE(schedule->timelineEvents()->rowCount(), 1);
    QCOMPARE(schedule->specificTimeEvents()->rowCount(), 1);
    QCOMPARE(timeline.overviewEndTime(), at("4 11:00").toSecsSinceEpoch());
}

QTEST_MAIN(tst_UserActivityBackend)
#include "tst_useractivitybackend.moc"
