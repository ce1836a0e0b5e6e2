// The effort charts against the real server, in Berlin's time zone: the statistics of Anna
// Berg's efforts on two subtasks of a parent task without efforts (project P) and on a task of
// project P2 (lists, pies, hour bars, the treemap), a week whose efforts reach past its seven
// days, efforts clamped into the period, the bucket sizes at their limits, a failed request that
// keeps the figures shown, overlapping loads, a backend gone before its answers; and the area
// chart of a project on whose tasks three users booked time, which shows only its latest
// answer. Both backends publish their data on the session's WebChannel for as long as they live.

#include "connection/clientmodule.h"
#include "foundation/palette.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "timetracking/timeeffortbackend.h"
#include "timetracking/timeeffortchartbackend.h"
#include "timetracking/timeeffortclient.h"
#include "timetracking/usereffortstatschartbackend.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWebChannel>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Faults = QStringLiteral("EffortChartFaults");

// The selector's own range: the days from first to last, both included.
QJsonObject range(const QString& first, const QString& last)
{
    return {{"scale", "user"}, {"rangeBegin", first}, {"rangeEnd", last}};
}

QStringList names(const QJsonArray& objects)
{
    QStringList result;
    for (const QJsonValue& object : objects)
        result << object.toObject().value("name").toString();
    return result;
}

QList<qint64> seconds(const QJsonArray& objects)
{
    QList<qint64> result;
    for (const QJsonValue& object : objects)
        result << object.toObject().value("seconds").toVariant().toLongLong();
    return result;
}

// The tree as "parent>child" edges ("^>root" for roots) and "name=value" for each tile with a
// value, sorted: children of one parent come in no fixed order.
void walk(const QJsonArray& entries, const QString& parent, QStringList& edges, QStringList& values)
{
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value("name").toString();
        edges << parent + QLatin1Char('>') + name;
        if (entry.contains("value"))
            values << QStringLiteral("%1=%2").arg(name).arg(entry.value("value").toVariant().toLongLong());
        walk(entry.value("children").toArray(), name, edges, values);
    }
}

// The label colour of each named tile, "name=#aarrggbb", in tree order.
QStringList labelColors(const QJsonArray& entries)
{
    QStringList result;
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        result << entry.value("name").toString() + QLatin1Char('=')
                      + entry.value("label").toObject().value("color").toString();
        result << labelColors(entry.value("children").toArray());
    }
    return result;
}

// The bar cells of a task's series, "index=hours".
QStringList cells(const QJsonObject& barData, const QString& taskGuid)
{
    QStringList result;
    for (const QJsonValue& series : barData.value("data").toArray()) {
        if (series.toObject().value("dataObject").toObject().value("guid").toString() != taskGuid)
            continue;
        const QJsonObject buckets = series.toObject().value("quantizedEfforts").toObject();
        for (auto it = buckets.begin(); it != buckets.end(); ++it)
            result << QStringLiteral("%1=%2").arg(it.key()).arg(it.value().toObject().value("value").toDouble());
    }
    result.sort();
    return result;
}

// Holds every thread of the global pool until released, so that work handed to the pool meanwhile
// waits behind it.
class BlockedPool
{
public:
    BlockedPool()
        : m_count(QThreadPool::globalInstance()->maxThreadCount())
    {
        // Shared with the holders: one still queued when the pool is released must find it.
        const QSharedPointer<QSemaphore> gate = m_gate;
        for (int i = 0; i < m_count; ++i)
            QThreadPool::globalInstance()->start([gate] { gate->acquire(); });
    }
    ~BlockedPool() { release(); }

    void release()
    {
        m_gate->release(m_count);
        m_count = 0;
    }

private:
    int m_count;
    QSharedPointer<QSemaphore> m_gate = QSharedPointer<QSemaphore>::create();
};

} // namespace

class tst_EffortCharts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void statisticsOfADay();
    void weekAxisCoversItsEfforts();
    void failedRequestKeepsTheFigures_data();
    void failedRequestKeepsTheFigures();
    void clampedIntoThePeriod();
    void datesReadAsUtcInTheLocalClockGap();
    void bucketsByLength_data();
    void bucketsByLength();
    void onlyTheLatestLoadPublishes();
    void goneBeforeTheAnswers();
    void sumsOfASupersededLoadShowNothing_data();
    void sumsOfASupersededLoadShowNothing();
    void treeOfASupersededLoadShowsNothing_data();
    void treeOfASupersededLoadShowsNothing();
    void clicksOnlyAskToOpen();
    void areaSeriesPerUserInGuidOrder();
    void areaChartShowsOnlyItsLatestAnswer_data();
    void areaChartShowsOnlyItsLatestAnswer();
    void publishedOnTheChannelWhileAlive_data();
    void publishedOnTheChannelWhileAlive();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // A finished effort of the session's user on source, Berlin times "yyyy-MM-dd hh:mm".
    bool book(DesktopSession& who, const QString& source, const QString& begin, const QString& end);
    // A statistics backend of Anna's, loaded with settings and published, tree included.
    std::unique_ptr<UserEffortStatsChartBackend> loadedStats(const QJsonObject& settings);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_anna;
    std::unique_ptr<DesktopSession> m_gina;
    std::unique_ptr<DesktopSession> m_admin;
};

void tst_EffortCharts::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    m_fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    // PT (no efforts) in P holds S1 and S2; TP2 lies in P2, below P1 below P; T in P1. S1 has a
    // colour of the palette's table (Red 500), PT one outside it.
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        return account.addEntity(db, "PT", TaskAccount::TaskType) && account.addChild(db, "P", "PT")
               && account.setText(db, "field_color_data", "PT", QString::number(0x123456))
               && account.addEntity(db, "S1", TaskAccount::TaskType) && account.addChild(db, "PT", "S1")
               && account.setText(db, "field_color_data", "S1", QString::number(0xf44336))
               && account.addEntity(db, "S2", TaskAccount::TaskType) && account.addChild(db, "PT", "S2")
               && account.addEntity(db, "T", TaskAccount::TaskType) && account.addChild(db, "P1", "T");
    }));
    m_anna = std::make_unique<DesktopSession>();
    m_gina = std::make_unique<DesktopSession>();
    m_admin = std::make_unique<DesktopSession>();
    m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
    m_gina->useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    m_admin->useAccount(m_fixture.server(), TestServer::adminName(), QString());
    QVERIFY(m_anna->login());
    QVERIFY(m_gina->login());
    QVERIFY(m_admin->login());

    // A Wednesday in November (UTC+1).
    QVERIFY(book(*m_anna, guid("S1"), "2025-11-05 08:00", "2025-11-05 09:20"));
    QVERIFY(book(*m_anna, guid("S2"), "2025-11-05 10:00", "2025-11-05 10:30"));
    QVERIFY(book(*m_anna, guid("TP2"), "2025-11-05 11:00", "2025-11-05 13:00"));
    // From a Wednesday 09:30 to the Tuesday after.
    QVERIFY(book(*m_anna, guid("S1"), "2025-11-12 09:30", "2025-11-12 10:30"));
    QVERIFY(book(*m_anna, guid("S2"), "2025-11-18 11:00", "2025-11-18 12:00"));
    // Three users on T, and Anna on its project.
    QVERIFY(book(*m_anna, guid("T"), "2025-11-20 08:00", "2025-11-20 09:00"));
    QVERIFY(book(*m_gina, guid("T"), "2025-11-20 08:30", "2025-11-20 10:00"));
    QVERIFY(book(*m_admin, guid("T"), "2025-11-20 09:00", "2025-11-20 09:15"));
    QVERIFY(book(*m_anna, guid("P1"), "2025-11-20 10:00", "2025-11-20 11:00"));
}

void tst_EffortCharts::cleanupTestCase()
{
    m_admin.reset();
    m_gina.reset();
    m_anna.reset();
    m_fixture.stop();
}

bool tst_EffortCharts::book(DesktopSession& who, const QString& source, const QString& begin, const QString& end)
{
    auto* client = who.session.createClient<AppServer::TimeEffortClient>(OrvoSession::Main);
    if (!client)
        return false;
    QObject context;
    bool made = false;
    connect(client, &AppServer::TimeEffortClient::sigTimeEffortCreated, &context, [&] { made = true; });
    const auto local = [](const QString& text) {
        return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm")).toUTC();
    };
    client->createTimeEffort(local(begin), local(end), source, QString(), who.session.loggedInUserGuid());
    client->setDone();
    return QTest::qWaitFor([&] { return made; }, Wait);
}

std::unique_ptr<UserEffortStatsChartBackend> tst_EffortCharts::loadedStats(const QJsonObject& settings)
{
    auto stats = std::make_unique<UserEffortStatsChartBackend>();
    stats->setSession(&m_anna->session);
    stats->setUserGuid(m_anna->session.loggedInUserGuid());
    QSignalSpy published(stats->data(), &UserEffortStatsWebChartBackendData::echartBarDataChanged);
    QSignalSpy tree(stats->data(), &UserEffortStatsWebChartBackendData::echartTreeDataChanged);
    stats->load(settings);
    if (!QTest::qWaitFor([&] { return published.count() && tree.count(); }, Wait))
        return nullptr;
    return stats;
}

void tst_EffortCharts::statisticsOfADay()
{
    const auto stats = loadedStats(range("2025-11-05", "2025-11-05"));
    QVERIFY(stats);
    const UserEffortStatsWebChartBackendData& data = *stats->data();

    QCOMPARE(names(data.effortsByTaskData()), (QStringList{"TP2", "S1", "S2"}));
    QCOMPARE(seconds(data.effortsByTaskData()), (QList<qint64>{7200, 4800, 1800}));
    QCOMPARE(names(data.effortsByProjectData()), (QStringList{"P2", "P"}));
    QCOMPARE(seconds(data.effortsByProjectData()), (QList<qint64>{7200, 6600}));
    const QJsonObject taskPie = data.echartTaskPieData();
    QCOMPARE(seconds(taskPie.value("data").toArray()), (QList<qint64>{7200, 4800, 1800}));
    QCOMPARE(taskPie.value("meta").toObject().value("sum").toInt(), 13800);
    const QJsonObject projectPie = data.echartProjectPieData();
    QCOMPARE(names(projectPie.value("data").toArray()), (QStringList{"P2", "P"}));
    QCOMPARE(projectPie.value("meta").toObject().value("sum").toInt(), 13800);

    // Hourly buckets from Berlin's midnight: 08:00-09:20 is a full hour and a third.
    const QJsonObject bars = data.echartBarData();
    QCOMPARE(bars.value("meta").toObject().value("resolution").toString(), QStringLiteral("day"));
    QCOMPARE(bars.value("meta").toObject().value("xAxis").toArray().size(), 24);
    QCOMPARE(cells(bars, guid("S1")), (QStringList{"8=1", "9=0.33"}));
    QCOMPARE(cells(bars, guid("TP2")), (QStringList{"11=1", "12=1", "13=0"}));
    QCOMPARE(data.streamEfforts().size(), 3);

    // The parent task, fetched for the tree alone, has a tile but no value of its own.
    QStringList edges;
    QStringList values;
    walk(data.echartTreeData().value("data").toArray(), QStringLiteral("^"), edges, values);
    edges.sort();
    values.sort();
    QCOMPARE(edges, (QStringList{"P1>P2", "P2>TP2", "P>P1", "P>PT", "PT>S1", "PT>S2", "^>P"}));
    QCOMPARE(values, (QStringList{"S1=4800", "S2=1800", "TP2=7200"}));
    // Labels read as the palette gives them for their tiles: the table's text colour on S1, the
    // theme's where the tile is outside the table (PT) or has no colour.
    const QString onRed = Palette::instance()->textColor(QColor("#f44336")).name(QColor::HexArgb);
    const QString other = Palette::instance()->textColor(QColor()).name(QColor::HexArgb);
    QVERIFY(onRed != other);
    QStringList labels = labelColors(data.echartTreeData().value("data").toArray());
    labels.sort();
    QCOMPARE(labels, (QStringList{"P1=" + other, "P2=" + other, "P=" + other, "PT=" + other, "S1=" + onRed,
                                  "S2=" + other, "TP2=" + other}));
}

void tst_EffortCharts::weekAxisCoversItsEfforts()
{
    const auto stats = loadedStats(range("2025-11-12", "2025-11-18"));
    QVERIFY(stats);
    const QJsonObject bars = stats->data()->echartBarData();
    QCOMPARE(bars.value("meta").toObject().value("resolution").toString(), QStringLiteral("week"));
    const QJsonArray axis = bars.value("meta").toObject().value("xAxis").toArray();
    // Four-hour buckets from Monday 09:30, the clock time of the first effort, to past the last.
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(qint64(axis.first().toDouble())),
             QDateTime(QDate(2025, 11, 10), QTime(9, 30)));
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(qint64(axis.last().toDouble())),
             QDateTime(QDate(2025, 11, 18), QTime(9, 30)));
    // Wednesday 09:30 is bucket 12, Tuesday 09:30 (eight days on) bucket 48.
    QCOMPARE(cells(bars, guid("S1")), (QStringList{"12=1"}));
    QCOMPARE(cells(bars, guid("S2")), (QStringList{"48=1"}));
}

void tst_EffortCharts::failedRequestKeepsTheFigures_data()
{
    QTest::addColumn<bool>("efforts");
    QTest::newRow("effort list") << true;
    QTest::newRow("task properties") << false;
}

void tst_EffortCharts::failedRequestKeepsTheFigures()
{
    QFETCH(bool, efforts);
    const auto stats = loadedStats(range("2025-11-05", "2025-11-05"));
    QVERIFY(stats);
    const QJsonArray tasksBefore = stats->data()->effortsByTaskData();
    const QJsonObject barsBefore = stats->data()->echartBarData();
    QSignalSpy failed(stats.get(), &UserEffortStatsChartBackend::loadFailed);
    QSignalSpy changed(stats->data(), &UserEffortStatsWebChartBackendData::effortsByTaskDataChanged);

    // Each request reads in a transaction; the next one of Anna's connection fails.
    QCOMPARE(ServerPeer::askOn(m_anna->session, Faults, "FailNext", {{"fragment", "BEGIN"}, {"count", 1}}).code, 0);
    if (efforts) {
        stats->load(range("2025-11-12", "2025-11-18"));
    } else {
        // The efforts are in; the request for their tasks fails.
        const QJsonObject effort{{"guid", "e"},
                                 {"startDate", "2025-11-05 07:00:00"},
                                 {"finishDate", "2025-11-05 08:00:00"},
                                 {"context", QJsonObject{{"guid", guid("S1")}, {"entityType", "task"}}}};
        stats->onEffortList({effort}, QDateTime(QDate(2025, 11, 5), QTime(0, 0), Qt::UTC),
                            QDateTime(QDate(2025, 11, 6), QTime(0, 0), Qt::UTC));
    }
    QVERIFY(failed.wait(Wait));
    QCOMPARE(ServerPeer::askOn(m_anna->session, Faults, "FailNext", {{"count", 0}}).code, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_anna->session.busyObject()->isBusy(), Wait);

    QCOMPARE(failed.count(), 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(stats->data()->effortsByTaskData(), tasksBefore);
    QCOMPARE(stats->data()->echartBarData(), barsBefore);
}

void tst_EffortCharts::clampedIntoThePeriod()
{
    UserEffortStatsChartBackend stats;
    stats.setSession(&m_anna->session);
    QSignalSpy published(stats.data(), &UserEffortStatsWebChartBackendData::effortsByTaskDataChanged);
    const auto effort = [this](const QString& task, const QString& start, const QString& finish) {
        return QJsonObject{{"startDate", start},
                           {"finishDate", finish},
                           {"context", QJsonObject{{"guid", guid(task)}, {"entityType", "task"}}}};
    };
    const QDateTime begin(QDate(2025, 11, 5), QTime(0, 0), Qt::UTC);
    const QDateTime end(QDate(2025, 11, 6), QTime(0, 0), Qt::UTC);
    // Wholly before the period; across its start; ending before it starts; on a project.
    const QJsonArray efforts{effort("S1", "2025-11-04 08:00:00", "2025-11-04 09:00:00"),
                             effort("S2", "2025-11-04 23:00:00", "2025-11-05 01:00:00"),
                             effort("TP2", "2025-11-05 10:00:00", "2025-11-05 09:00:00"),
                             QJsonObject{{"startDate", "2025-11-05 10:00:00"},
                                         {"finishDate", "2025-11-05 11:00:00"},
                                         {"context", QJsonObject{{"guid", guid("P")}, {"entityType", "project"}}}}};
    stats.onEffortList(efforts, begin, end);
    QTRY_VERIFY_WITH_TIMEOUT(published.count(), Wait);

    QStringList sums;
    for (const QJsonValue& task : stats.data()->effortsByTaskData())
        sums << QStringLiteral("%1=%2").arg(task.toObject().value("name").toString())
                    .arg(task.toObject().value("seconds").toInt());
    sums.sort();
    QCOMPARE(sums, (QStringList{"S1=0", "S2=3600", "TP2=0"}));
    for (const QJsonValue& stream : stats.data()->streamEfforts()) {
        if (stream.toObject().value("guid").toString() == guid("S1"))
            QCOMPARE(stream.toObject().value("efforts").toArray(),
                     (QJsonArray{QJsonArray{begin.toMSecsSinceEpoch(), begin.toMSecsSinceEpoch()}}));
    }
}

void tst_EffortCharts::datesReadAsUtcInTheLocalClockGap()
{
    // 02:00 to 03:00 of 30 March 2025 does not exist in Berlin, but it does in UTC, where the
    // server's dates are: an effort that ends then has ended.
    UserEffortStatsChartBackend stats;
    stats.setSession(&m_anna->session);
    QSignalSpy published(stats.data(), &UserEffortStatsWebChartBackendData::effortsByTaskDataChanged);
    const QJsonArray efforts{QJsonObject{{"startDate", "2025-03-30 01:45:00"},
                                         {"finishDate", "2025-03-30 02:15:00"},
                                         {"context", QJsonObject{{"guid", guid("S1")}, {"entityType", "task"}}}},
                             QJsonObject{{"startDate", "2025-03-30 02:30:00"},
                                         {"finishDate", "2025-03-30 02:40:00"},
                                         {"context", QJsonObject{{"guid", guid("S2")}, {"entityType", "task"}}}}};
    stats.onEffortList(efforts, QDateTime(QDate(2025, 3, 30), QTime(0, 0), Qt::UTC),
                       QDateTime(QDate(2025, 3, 31), QTime(0, 0), Qt::UTC));
    QTRY_VERIFY_WITH_TIMEOUT(published.count(), Wait);

    QStringList sums;
    for (const QJsonValue& task : stats.data()->effortsByTaskData())
        sums << QStringLiteral("%1=%2").arg(task.toObject().value("name").toString())
                    .arg(task.toObject().value("seconds").toInt());
    sums.sort();
    QCOMPARE(sums, (QStringList{"S1=1800", "S2=600"}));
}

void tst_EffortCharts::bucketsByLength_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<qint64>("bucket");
    const qint64 hour = 3600000;
    QTest::newRow("one day") << 24 * hour << "day" << hour;
    QTest::newRow("a day and a millisecond") << 24 * hour + 1 << "week" << 4 * hour;
    QTest::newRow("seven days") << 7 * 24 * hour << "week" << 4 * hour;
    QTest::newRow("31 days") << 31 * 24 * hour << "month" << 24 * hour;
    QTest::newRow("31 days and a millisecond") << 31 * 24 * hour + 1 << "year" << 7 * 24 * hour;
}

void tst_EffortCharts::bucketsByLength()
{
    QFETCH(qint64, length);
    QFETCH(QString, resolution);
    QFETCH(qint64, bucket);
    const qint64 begin = QDateTime(QDate(2025, 3, 12), QTime(9, 30)).toMSecsSinceEpoch();
    const auto q = UserEffortStatsChartBackend::Quantization::fromExtent({begin, begin + length});
    QCOMPARE(q.resolutionAsString(), resolution);
    QCOMPARE(q.bucket, bucket);
    // Every effort lies within the period.
    QVERIFY(q.periodBegin <= begin);
    QVERIFY(q.periodEnd >= begin + length);
}

void tst_EffortCharts::onlyTheLatestLoadPublishes()
{
    UserEffortStatsChartBackend stats;
    stats.setSession(&m_anna->session);
    stats.setUserGuid(m_anna->session.loggedInUserGuid());
    QSignalSpy tasks(stats.data(), &UserEffortStatsWebChartBackendData::effortsByTaskDataChanged);
    QSignalSpy tree(stats.data(), &UserEffortStatsWebChartBackendData::echartTreeDataChanged);

    // The month is asked first and answers first; only the day that followed shows.
    stats.load(range("2025-11-01", "2025-11-30"));
    stats.load(range("2025-11-05", "2025-11-05"));
    QTRY_VERIFY_WITH_TIMEOUT(tasks.count() && tree.count(), Wait);
    QCOMPARE(names(stats.data()->effortsByTaskData()), (QStringList{"TP2", "S1", "S2"}));
    QCOMPARE(tasks.count(), 1);
    QCOMPARE(tree.count(), 1);

    // A week asked while the day's figures go out: the day's tree build shows nothing.
    QMetaObject::Connection once;
    once = connect(stats.data(), &UserEffortStatsWebChartBackendData::effortsByTaskDataChanged, &stats, [&] {
        disconnect(once);
        stats.load(range("2025-11-12", "2025-11-18"));
    });
    stats.load(range("2025-11-05", "2025-11-05"));
    QTRY_COMPARE_WITH_TIMEOUT(tree.count(), 2, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(tasks.count(), 3, Wait);
    QStringList listed = names(stats.data()->effortsByTaskData());
    listed.sort();
    QCOMPARE(listed, (QStringList{"S1", "S2"}));
    QStringList edges;
    QStringList values;
    walk(stats.data()->echartTreeData().value("data").toArray(), QStringLiteral("^"), edges, values);
    edges.sort();
    QCOMPARE(edges, (QStringList{"P>PT", "PT>S1", "PT>S2", "^>P"}));
}

void tst_EffortCharts::goneBeforeTheAnswers()
{
    auto* stats = new UserEffortStatsChartBackend;
    stats->setSession(&m_anna->session);
    stats->setUserGuid(m_anna->session.loggedInUserGuid());
    stats->load(range("2025-11-05", "2025-11-05"));
    delete stats;
    // The answer reaches the session and nothing else.
    QTRY_VERIFY_WITH_TIMEOUT(!m_anna->session.busyObject()->isBusy(), Wait);
    QVERIFY(loadedStats(range("2025-11-05", "2025-11-05")));
}

void tst_EffortCharts::sumsOfASupersededLoadShowNothing_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("a newer load") << false;
    QTest::newRow("the page closed") << true;
}

void tst_EffortCharts::sumsOfASupersededLoadShowNothing()
{
    QFETCH(bool, destroyed);
    // A year of S1 efforts, many enough that summing them on the pool takes a while.
    QJsonArray year;
    const QDateTime first(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < 20000; ++i) {
        const QDateTime start = first.addSecs(qint64(i) * 1500);
        year.append(QJsonObject{{"startDate", start.toString("yyyy-MM-dd hh:mm:ss")},
                                {"finishDate", start.addSecs(600).toString("yyyy-MM-dd hh:mm:ss")},
                                {"context", QJsonObject{{"guid", guid("S1")}, {"entityType", "task"}}}});
    }
    auto stats = std::make_unique<UserEffortStatsChartBackend>();
    stats->setSession(&m_anna->session);
    stats->setUserGuid(m_anna->session.loggedInUserGuid());
    QSignalSpy tasks(stats->data(), &UserEffortStatsWebChartBackendData::effortsByTaskDataChanged);
    QSignalSpy tree(stats->data(), &UserEffortStatsWebChartBackendData::echartTreeDataChanged);

    stats->onEffortList(year, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC),
                        QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));
    if (destroyed) {
        stats.reset();
        // The pool's sums end on their own and reach nothing.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(Wait));
        QTRY_VERIFY_WITH_TIMEOUT(!m_anna->session.busyObject()->isBusy(), Wait);
        return;
    }
    stats->load(range("2025-11-05", "2025-11-05"));
    QTRY_VERIFY_WITH_TIMEOUT(tasks.count() && tree.count(), Wait);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(Wait));
    QTRY_VERIFY_WITH_TIMEOUT(!m_anna->session.busyObject()->isBusy(), Wait);
    QCOMPARE(tasks.count(), 1);
    QCOMPARE(tree.count(), 1);
    QCOMPARE(names(stats->data()->effortsByTaskData()), (QStringList{"TP2", "S1", "S2"}));
    QCOMPARE(stats->data()->echartBarData().value("meta").toObject().value("resolution").toString(),
             QStringLiteral("day"));
}

void tst_EffortCharts::treeOfASupersededLoadShowsNothing_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("a newer load") << false;
    QTest::newRow("the page closed") << true;
}

void tst_EffortCharts::treeOfASupersededLoadShowsNothing()
{
    QFETCH(bool, destroyed);
    auto stats = std::make_unique<UserEffortStatsChartBackend>();
    stats->setSession(&m_anna->session);
    stats->setUserGuid(m_anna->session.loggedInUserGuid());
    QSignalSpy published(stats->data(), &UserEffortStatsWebChartBackendData::echartTagPieDataChanged);
    QSignalSpy tree(stats->data(), &UserEffortStatsWebChartBackendData::echartTreeDataChanged);
    // The pool is held from the publish on, which the tree's first pass follows at once: the
    // tree's JSON waits on the pool while the test goes on.
    std::unique_ptr<BlockedPool> blocked;
    connect(stats->data(), &UserEffortStatsWebChartBackendData::echartTagPieDataChanged, stats.get(), [&] {
        if (!blocked)
            blocked = std::make_unique<BlockedPool>();
    });

    // A day without efforts: its empty tree needs no fetch of parents.
    stats->load(range("2025-10-01", "2025-10-01"));
    QTRY_COMPARE_WITH_TIMEOUT(published.count(), 1, Wait);
    QVERIFY(blocked);
    if (destroyed) {
        stats.reset();
        blocked->release();
        // The JSON is built for nobody and reaches nothing.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(Wait));
        QTRY_VERIFY_WITH_TIMEOUT(!m_anna->session.busyObject()->isBusy(), Wait);
        return;
    }
    stats->load(range("2025-11-05", "2025-11-05"));
    blocked->release();
    QTRY_VERIFY_WITH_TIMEOUT(!stats->data()->echartTreeData().value("data").toArray().isEmpty(), Wait);
    // The empty day's tree, done long before, never showed.
    QCOMPARE(tree.count(), 1);
    QStringList edges;
    QStringList values;
    walk(stats->data()->echartTreeData().value("data").toArray(), QStringLiteral("^"), edges, values);
    values.sort();
    QCOMPARE(values, (QStringList{"S1=4800", "S2=1800", "TP2=7200"}));
}

void tst_EffortCharts::clicksOnlyAskToOpen()
{
    const auto stats = loadedStats(range("2025-11-05", "2025-11-05"));
    QVERIFY(stats);
    const QJsonArray tasks = stats->data()->effortsByTaskData();
    QSignalSpy openTask(stats.get(), &UserEffortStatsChartBackend::openTask);
    QSignalSpy openProject(stats.get(), &UserEffortStatsChartBackend::openProject);
    QSignalSpy select(stats.get(), &UserEffortStatsChartBackend::selectInQmlList);
    QSignalSpy changed(stats->data(), &UserEffortStatsWebChartBackendData::effortsByTaskDataChanged);

    // What the chart page calls over the channel.
    QVERIFY(QMetaObject::invokeMethod(stats->data(), "openTask", Q_ARG(QString, guid("S1"))));
    QVERIFY(QMetaObject::invokeMethod(stats->data(), "openProject", Q_ARG(QString, guid("P"))));
    QVERIFY(QMetaObject::invokeMethod(stats->data(), "selectInQmlList", Q_ARG(QString, guid("S2")),
                                      Q_ARG(QString, QStringLiteral("effortsByTaskData"))));
    QCOMPARE(openTask, (QList<QVariantList>{{guid("S1")}}));
    QCOMPARE(openProject, (QList<QVariantList>{{guid("P")}}));
    QCOMPARE(select, (QList<QVariantList>{{guid("S2"), QStringLiteral("effortsByTaskData")}}));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(stats->data()->effortsByTaskData(), tasks);
}

void tst_EffortCharts::areaSeriesPerUserInGuidOrder()
{
    TimeEffortBackend efforts;
    efforts.setSession(&m_anna->session);
    efforts.setSourceObjectGuid(guid("P1"));
    QSignalSpy loaded(&efforts, &TimeEffortBackend::loaded);
    efforts.load();
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count(), Wait);
    TimeEffortChartBackend chart;
    chart.setSession(&m_anna->session);
    QSignalSpy published(chart.data(), &TimeEffortChartBackendData::stackedAreaDataChanged);
    chart.setEffortBackend(&efforts);
    QTRY_VERIFY_WITH_TIMEOUT(published.count(), Wait);

    // P1 holds T and, through P2, TP2; Anna's hour on P1 itself is no task's time.
    const QMap<QString, QString> expected{{m_anna->session.loggedInUserGuid(), "@aberg Anna Berg 10800 in 2"},
                                          {m_gina->session.loggedInUserGuid(), "@gina Gina Rauch 5400 in 1"},
                                          {m_admin->session.loggedInUserGuid(), "@admin 900 in 1"}};
    QStringList shown;
    for (const QJsonValue& value : chart.data()->stackedAreaData()) {
        const QString user = value.toObject().value("guid").toString();
        const QJsonObject meta = value.toObject().value("meta").toObject();
        // The administrator's names are the server's own.
        const QString name =
            user == m_admin->session.loggedInUserGuid() ? QString() : meta.value("name").toString() + ' ';
        shown << QStringLiteral("%1 %2%3 in %4")
                     .arg(meta.value("displayId").toString(), name)
                     .arg(meta.value("seconds").toInt())
                     .arg(value.toObject().value("efforts").toArray().size());
        QVERIFY(QRegularExpression("^#[0-9a-f]{6}$").match(meta.value("color").toString()).hasMatch());
    }
    // In the order of the users' guids, as userGuids names them.
    QCOMPARE(chart.userGuids(), expected.keys());
    QCOMPARE(shown, expected.values());
}

void tst_EffortCharts::areaChartShowsOnlyItsLatestAnswer_data()
{
    QTest::addColumn<bool>("effortsGone");
    QTest::newRow("a newer update asked") << false;
    QTest::newRow("effort list gone") << true;
}

void tst_EffortCharts::areaChartShowsOnlyItsLatestAnswer()
{
    QFETCH(bool, effortsGone);
    auto efforts = std::make_unique<TimeEffortBackend>();
    efforts->setSession(&m_anna->session);
    efforts->setSourceObjectGuid(guid("T"));
    QSignalSpy loaded(efforts.get(), &TimeEffortBackend::loaded);
    efforts->load();
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count(), Wait);
    TimeEffortChartBackend chart;
    chart.setSession(&m_anna->session);
    QSignalSpy published(chart.data(), &TimeEffortChartBackendData::stackedAreaDataChanged);
    chart.setEffortBackend(efforts.get());
    QTRY_COMPARE_WITH_TIMEOUT(published.count(), 1, Wait);
    const QJsonArray shown = chart.data()->stackedAreaData();

    // Both requests are out before either answer is in.
    QVERIFY(QMetaObject::invokeMethod(&chart, "update"));
    if (effortsGone)
        efforts.reset();
    else
        QVERIFY(QMetaObject::invokeMethod(&chart, "update"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_anna->session.busyObject()->isBusy(), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(published.count(), effortsGone ? 1 : 2, Wait);
    QCOMPARE(chart.data()->stackedAreaData(), shown);
}

void tst_EffortCharts::publishedOnTheChannelWhileAlive_data()
{
    QTest::addColumn<bool>("statistics");
    QTest::newRow("statistics") << true;
    QTest::newRow("area chart") << false;
}

void tst_EffortCharts::publishedOnTheChannelWhileAlive()
{
    QFETCH(bool, statistics);
    QWebChannel* channel = m_anna->session.webChannel();
    QVERIFY(channel);
    std::unique_ptr<QObject> backend;
    QObject* data = nullptr;
    if (statistics) {
        auto* stats = new UserEffortStatsChartBackend;
        backend.reset(stats);
        stats->setSession(&m_anna->session);
        data = stats->data();
    } else {
        auto* chart = new TimeEffortChartBackend;
        backend.reset(chart);
        chart->setSession(&m_anna->session);
        data = chart->data();
    }
    const QString id = backend->objectName();
    const QRegularExpression braced("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$");
    QVERIFY2(braced.match(id).hasMatch(), qPrintable(id));
    QCOMPARE(channel->registeredObjects().value(id), data);
    backend.reset();
    QVERIFY(!channel->registeredObjects().contains(id));
}

QTEST_MAIN(tst_EffortCharts)
#include "tst_effortcharts.moc"
