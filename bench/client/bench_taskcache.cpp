#include "support/bulkfield.h"
#include "benchloadaverage.h"
#include "benchlog.h"
#include "benchserver.h"
#include "benchtimingapplication.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "schema/dbentitycache.h"
#include "framework/changedwbsnodes.h"
#include "session/projectcache.h"
#include "session/taskcache.h"
#include "protocol/eventdata.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/requestcounter.h"
#include "support/serverpeer.h"
#include "support/taskaccount.h"
#include "tasks/taskclient.h"
#include "wbs/wbsclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QUuid>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// The task cache of a logged-in session (the administrator's, in Network mode over loopback to
// the in-process server) holding 10,000 loaded task records, each with a holder that follows its
// changed():
//
// (a) Push storm: a second connection (a peer of the administrator) sends 1,000 property saves
//     of 1,000 of those tasks at once, so the server takes them as fast as it can; each comes
//     back to the session as a "TaskModified" push. Meanwhile the GUI thread runs aquire of
//     cached guids in slices of 1,000 between its events, 100,000 in all, timed apart from
//     the events; then the same 100,000 once the storm is over (idle). Each side is the median
//     slice times 100. Figures: the two times
//     and their ratio, the GUI thread's busy time per push (every event it handled from the
//     first save to the last holder's changed(), divided by the pushes), its longest single
//     event (the longest stall), and the property requests the session sent per push
//     (counted at the server).
// (b) One "WbsSaved" push of a 10,001-node tree (a project with the 10,000 tasks as children)
//     that carries "action" at its root, handed to both caches as the connection would hand
//     it: the property requests it makes the session send, the GUI time until the last holder
//     heard of its reload, the longest single event meanwhile, and the wall time. Beside it in
//     the same run the handler as it was before (the reference): the tree walked in the event
//     that handles the push, and every held record of the changed branch loaded on its own
//     (SharedTaskData::load, one request and one client module each). Also the walk that the
//     push's other receivers (active tasks, subscriptions, the open work breakdown) make of the
//     whole tree on the GUI thread, once each.
//
// Run by hand: nice taskset -c 6,7 build/bench/client/bench_taskcache [tasks]

namespace {

// The argument sets another count of tasks; the saves are a tenth of them.
int Tasks = 10000;
int Saves = 1000;
constexpr int Lookups = 100000;
constexpr int Slice = 1000;
constexpr int WaitMs = 120000;
const QString TaskServer = QStringLiteral("TaskServer");
const QString TaskGet = QStringLiteral("TaskGetProperties");
const QString ProjectServer = QStringLiteral("ProjectServer");
const QString ProjectGet = QStringLiteral("ProjectGetProperties");

using TimingApplication = BenchTimingApplication<QCoreApplication>;

// The tasks, open and named "Aufgabe <n>", outside every project, and the project "W".
bool fillAccount(const QString& path, QStringList* guids, QString* project)
{
    AppServer::Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    for (int i = 0; i < Tasks; ++i)
        guids->append(QUuid::createUuid().toString());
    *project = QUuid::createUuid().toString();
    // The account's own numbers of the two entity types.
    const qint32 taskType = AppServer::DbEntityCache::instance()->dbIdFromEntityType(TaskAccount::TaskType, &db);
    const qint32 projectType = AppServer::DbEntityCache::instance()->dbIdFromEntityType(TaskAccount::ProjectType, &db);
    if (taskType == 0 || projectType == 0)
        return false;
    if (!SqlRows::run(&db, QStringLiteral("CREATE TEMP TABLE bench_plan (n INTEGER PRIMARY KEY, type INTEGER,"
                                          " guid TEXT, name TEXT)")))
        return false;
    AppServer::SqlTransaction transaction(&db);
    {
        AppServer::OrvoSqlQuery plan(&db);
        if (!transaction.isActive() || !plan.prepare(QStringLiteral("INSERT INTO bench_plan VALUES (?, ?, ?, ?)")))
            return false;
        for (int i = 0; i <= Tasks; ++i) {
            plan.addBindValue(i);
            plan.addBindValue(i < Tasks ? taskType : projectType);
            plan.addBindValue(i < Tasks ? guids->at(i) : *project);
            plan.addBindValue(i < Tasks ? QStringLiteral("Aufgabe %1").arg(i) : QStringLiteral("W"));
            if (!plan.exec())
                return false;
        }
    }
    const QString fromPlan = QStringLiteral(" FROM bench_plan AS p CROSS JOIN entity_data AS e ON e.guid = p.guid");
    return SqlRows::run(&db, QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid, deleted)"
                                            " SELECT type, 1, '2024-01-01 00:00:00', guid, 0 FROM bench_plan ORDER BY n"))
           && writeFieldInBulk(&db, QStringLiteral("name"), "SELECT e.entity_id, p.name" + fromPlan)
           && SqlRows::run(&db, "INSERT INTO field_status_data (entity_id, field_value_id) SELECT e.entity_id, o.id"
                                    + fromPlan + " JOIN field_status_options AS o ON o.field_value = 'open'")
           && transaction.commit();
}

qint64 medianSlice(std::vector<qint64> slices)
{
    std::sort(slices.begin(), slices.end());
    return slices.empty() ? 0 : slices.at(slices.size() / 2);
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// Before a timed part: the small blocks that the part before freed are merged now. Otherwise the
// C library merges them in the first larger allocation that follows, on whichever thread, and
// tens of thousands of freed blocks (the one-request-per-record reference frees that many) cost
// that one allocation 40 to 120 ms, billed to the next part's GUI thread.
void settleHeap()
{
    malloc_trim(0);
}

struct Holders
{
    std::vector<QSharedPointer<SharedTaskData>> records;
    std::vector<std::unique_ptr<QObject>> contexts;
    // Heard changed() calls, in all.
    int heard = 0;
};

// What one way of handling the push cost, from handing it over until every holder heard.
struct WbsRun
{
    bool reloaded = false;
    qint64 wallMs = 0;
    int taskRequests = 0;
    int projectRequests = 0;
    qint64 busyNs = 0;
    qint64 longestNs = 0;
    QString longestWhat;
};

void printWbsRun(const char* label, const WbsRun& run)
{
    std::printf("    %s: %s in %lld ms\n", label, run.reloaded ? "every holder heard of its reload" : "NOT every record reloaded",
                run.wallMs);
    std::printf("      property requests: %d task, %d project\n", run.taskRequests, run.projectRequests);
    std::printf("      GUI-thread time until the last changed(): %.1f ms; longest GUI stall (one event): %.1f ms (%s)\n",
                ms(run.busyNs), ms(run.longestNs), qPrintable(run.longestWhat));
}

} // namespace

int main(int argc, char** argv)
{
    TimingApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]).toInt() >= 10) {
        Tasks = QByteArray(argv[1]).toInt();
        Saves = Tasks / 10;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    usePrivateUserFolders(dir.path());

    RequestCounter counter({{TaskServer, TaskGet}, {ProjectServer, ProjectGet}});
    TestServer server(counter.factory());
    QStringList guids;
    QString project;
    if (!startBenchServer(server, [&](const QString& path) { return fillAccount(path, &guids, &project); }))
        return 1;
    const QString admin = TestServer::adminGuid();

    DesktopSession holder;
    holder.useAccount(server, TestServer::adminName(), QString());
    if (!holder.login()) {
        std::fprintf(stderr, "the holding session did not log in\n");
        return 1;
    }
    TaskCache* cache = holder.session.taskCache();

    // Every record loaded, each with a holder: the first load, timed as the storm is (the loop of
    // aquire calls itself runs outside any event).
    Holders holders;
    holders.records.reserve(Tasks);
    QElapsedTimer firstLoadClock;
    firstLoadClock.start();
    app.resetLongest();
    app.resetBusy();
    app.startMeasuring();
    for (const QString& guid : qAsConst(guids)) {
        holders.records.push_back(cache->aquire(guid, true));
        holders.contexts.push_back(std::make_unique<QObject>());
        SharedTaskData* record = holders.records.back().data();
        QObject::connect(record, &SharedTaskData::changed, holders.contexts.back().get(), [&holders, record] {
            ++holders.heard;
            (void)record->name();
        });
    }
    if (!QTest::qWaitFor([&] { return holders.heard >= Tasks; }, WaitMs)) {
        std::fprintf(stderr, "the records did not load (%d of %d, %d requests)\n", holders.heard, Tasks,
                     counter.count(admin, TaskServer, TaskGet));
        return 1;
    }
    app.stopMeasuring();
    const qint64 firstLoadWallMs = firstLoadClock.elapsed();
    const qint64 firstLoadBusyNs = app.busyNs();
    const qint64 firstLoadLongestNs = app.longestNs();
    const QString firstLoadLongestWhat = app.longestWhat();
    const int firstLoadRequests = counter.count(admin, TaskServer, TaskGet);

    // ---- (a) push storm ----------------------------------------------------------------------
    ServerPeer saver(server, AppServer::AuthData(TestServer::adminName(), TestServer::adminPassForm()));
    if (!saver.waitConnected()) {
        std::fprintf(stderr, "the saving peer did not connect\n");
        return 1;
    }
    auto* client = saver.session.createClient<AppServer::TaskClient>(OrvoSession::Main);
    const int heardBefore = holders.heard;
    const int requestsBefore = counter.count(admin, TaskServer, TaskGet);
    // Each slice of 1,000 lookups timed on its own: the median slice stands for the run, since
    // other threads on the same cores preempt a slice now and then.
    std::vector<qint64> stormSlices;
    int lookupIndex = 0;
    const auto lookupSlice = [&](std::vector<qint64>* slices) {
        QElapsedTimer clock;
        clock.start();
        for (int k = 0; k < Slice; ++k, ++lookupIndex)
            (void)cache->aquire(guids.at(lookupIndex % Tasks), true);
        slices->push_back(clock.nsecsElapsed());
    };
    settleHeap();
    QElapsedTimer stormClock;
    stormClock.start();
    app.resetLongest();
    app.resetBusy();
    app.startMeasuring();
    for (int i = 0; i < Saves; ++i) {
        const QString guid = guids.at(i * (Tasks / Saves));
        client->setTaskProperties(guid, {AppServer::EventData(QStringLiteral("name"), QStringLiteral("Neu %1").arg(i))});
    }
    client->setDone();
    while (holders.heard < heardBefore + Saves && stormClock.elapsed() < WaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (int(stormSlices.size()) * Slice < Lookups)
            lookupSlice(&stormSlices);
    }
    app.stopMeasuring();
    const qint64 stormWallMs = stormClock.elapsed();
    const int pushes = holders.heard - heardBefore;
    // The lookups run between events, so the busy time is the events' alone.
    const qint64 stormBusyNs = app.busyNs();
    const qint64 stormLongestNs = app.longestNs();
    const int stormRequests = counter.count(admin, TaskServer, TaskGet) - requestsBefore;
    // The rest of the 100,000 when the storm ended first (only with a small count of tasks).
    const int lookupsWhilePushesArrived = int(stormSlices.size()) * Slice;
    while (int(stormSlices.size()) * Slice < Lookups)
        lookupSlice(&stormSlices);
    // Idle: once the server has had two seconds to finish what the saves left it (it shares the
    // cores with this thread).
    QTest::qWait(2000);
    std::vector<qint64> idleSlices;
    lookupIndex = 0;
    while (int(idleSlices.size()) * Slice < Lookups)
        lookupSlice(&idleSlices);
    const qint64 stormLookupNs = medianSlice(stormSlices) * (Lookups / Slice);
    const qint64 idleLookupNs = medianSlice(idleSlices) * (Lookups / Slice);

    // ---- (b) one WbsSaved of 10,001 nodes ----------------------------------------------------
    QJsonArray children;
    for (const QString& guid : qAsConst(guids))
        children.append(QJsonObject{{"guid", guid}, {"entityType", "task"}, {"children", QJsonArray()}});
    const QJsonObject tree{{"metaInfo", QJsonObject{{"version", 1}}},
                           {"rootNode", QJsonObject{{"guid", project}, {"entityType", "project"}, {"action", "add"},
                                                    {"children", children}}}};
    ProjectCache* projects = holder.session.projectCache();
    const QSharedPointer<SharedProjectData> projectRecord = projects->aquire(project, true);
    if (!QTest::qWaitFor([&] { return projectRecord->name() == QStringLiteral("W"); }, WaitMs)) {
        std::fprintf(stderr, "the project record did not load\n");
        return 1;
    }
    // deliver runs as one queued event, as the connection hands a push over.
    const auto runWbs = [&](const std::function<void()>& deliver) {
        WbsRun run;
        const int heardBefore = holders.heard;
        const int taskRequestsBefore = counter.count(admin, TaskServer, TaskGet);
        const int projectRequestsBefore = counter.count(admin, ProjectServer, ProjectGet);
        settleHeap();
        QElapsedTimer clock;
        clock.start();
        app.resetLongest();
        app.resetBusy();
        app.startMeasuring();
        QMetaObject::invokeMethod(cache, deliver, Qt::QueuedConnection);
        run.reloaded = QTest::qWaitFor([&] { return holders.heard >= heardBefore + Tasks; }, WaitMs);
        app.stopMeasuring();
        run.wallMs = clock.elapsed();
        run.taskRequests = counter.count(admin, TaskServer, TaskGet) - taskRequestsBefore;
        run.projectRequests = counter.count(admin, ProjectServer, ProjectGet) - projectRequestsBefore;
        run.busyNs = app.busyNs();
        run.longestNs = app.longestNs();
        run.longestWhat = app.longestWhat();
        // The project's reload and any request still on its way end before the next run.
        QTest::qWait(1000);
        return run;
    };
    // The handler of both caches as it was; a cache's look-up of what it holds stands in for its
    // table's find().
    const QSet<QString> heldTasks(guids.cbegin(), guids.cend());
    const WbsRun before = runWbs([&] {
        forEachChangedWbsNode(tree, [&](const QString& guid) {
            if (heldTasks.contains(guid))
                cache->aquire(guid, false)->load(guid);
            else if (guid == project)
                projects->aquire(guid, false)->load(guid);
        });
    });
    const WbsRun after = runWbs([&] {
        for (QObject* target : {static_cast<QObject*>(cache), static_cast<QObject*>(projects)})
            QMetaObject::invokeMethod(target, "onWbsSaved", Qt::DirectConnection, Q_ARG(QJsonObject, tree),
                                      Q_ARG(QString, admin));
    });
    // The other receivers look for the guids they show; none of them is in the tree, so the walk
    // covers it all. Median of five.
    std::vector<qint64> walks;
    const QSet<QString> shown{QUuid::createUuid().toString()};
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        (void)AppServer::WbsClient::savedTreeAffectedGuids(tree, shown);
        walks.push_back(clock.nsecsElapsed());
    }

    std::printf("Task cache, %d loaded records with holders; load average %s\n", Tasks,
                qPrintable(benchLoadAverage()));
    std::printf("first load of %d records: every holder heard in %lld ms, %d requests; GUI-thread time %.1f ms,"
                " longest event %.1f ms (%s)\n",
                Tasks, firstLoadWallMs, firstLoadRequests, ms(firstLoadBusyNs), ms(firstLoadLongestNs),
                qPrintable(firstLoadLongestWhat));
    std::printf("(a) push storm: %d saves sent at once, %d pushes heard in %lld ms\n", Saves, pushes, stormWallMs);
    std::printf("    %d aquire lookups during the storm: %.2f ms (%.1f ns each, median slice; %d while pushes"
                " arrived)\n",
                Lookups, ms(stormLookupNs), double(stormLookupNs) / Lookups, lookupsWhilePushesArrived);
    std::printf("    %d aquire lookups idle:             %.2f ms (%.1f ns each, median slice)\n", Lookups,
                ms(idleLookupNs), double(idleLookupNs) / Lookups);
    std::printf("    storm / idle: %.2f\n", double(stormLookupNs) / double(std::max<qint64>(idleLookupNs, 1)));
    std::printf("    GUI-thread time per push up to its holder's changed(): %.3f ms (%.1f ms in all)\n",
                ms(stormBusyNs) / std::max(pushes, 1), ms(stormBusyNs));
    std::printf("    longest GUI stall (one event): %.2f ms\n", ms(stormLongestNs));
    std::printf("    property requests per push: %.3f (%d for %d pushes)\n", double(stormRequests) / std::max(pushes, 1),
                stormRequests, pushes);
    std::printf("(b) one WbsSaved of %d nodes, \"action\" at the root\n", Tasks + 1);
    printWbsRun("before (one load per record, reference)", before);
    printWbsRun("after (onWbsSaved)", after);
    std::printf("    walk of the whole tree by each other receiver (savedTreeAffectedGuids, GUI thread): %.2f ms\n",
                ms(medianSlice(walks)));
    return before.reloaded && after.reloaded && pushes == Saves ? 0 : 1;
}
