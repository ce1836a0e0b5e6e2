#include "benchlog.h"
#include "benchloadaverage.h"
#include "benchserver.h"
#include "benchwaiter.h"
#include "benchwordlistaccount.h"

#include "foundation/asyncresult.h"
#include "session/sharedtaskdata.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/requestcounter.h"
#include "tasks/taskclient.h"
#include "tasks/taskfinderconfig.h"
#include "tasks/tasklistbackend.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// The task finder's list as a view pages through it, beside the bare list requests it stands on.
//
// The account: the word-list account of benchwordlistaccount.h with 10,000 tasks. The
// administrator's session (Network mode, TLS on loopback to the in-process test server) runs a
// classic-mode TaskListBackend over every status, sorted by "synopsis" ascending, pages of 100:
//
// - first page shown: from loadTaskList() until the model holds 100 rows and each row's record
//   in the session's task cache has been loaded (one property request per task);
// - all pages: from the same start, each further page asked by requestMoreData() once the one
//   before is shown, until 10,000 rows are shown;
// - requests per page: list and property requests the server counted for the session;
// - heap growth: the process's heap in use (malloc's figures, every arena) once the last page is
//   shown, less before the first load; what the rows, records and their module traffic left.
//
// Beside it, in the same run: TaskClient::listTasks for the same pages with the task cache's 15
// properties, one module per page as the backend makes it, each page asked once the answer
// before it arrived, the answers kept as the client would keep them. That side runs once
// untimed first, so that the server's statements and pages are warm for both. Before the
// figures the two sides' guids are compared in order.
//
// The server shares this process: its share of the heap is in both sides' growth.
//
// Run by hand: nice taskset -c 0,1 build/bench/client/bench_tasklistbackend

namespace {

constexpr int Tasks = 10000;
// The classic finder's page.
constexpr int PageSize = 100;
constexpr int Pages = Tasks / PageSize;
constexpr int WaitMs = 120000;
const QString TaskServer = QStringLiteral("TaskServer");
const QString TaskList = QStringLiteral("TaskList");
const QString TaskGet = QStringLiteral("TaskGetProperties");
const QString SortRole = QStringLiteral("synopsis");
// Matches no task: the configuration's first load, which the backend sends on its own, then
// leaves the task cache empty for the timed load.
const QString NoMatch = QStringLiteral("zzzbenchnothing");

// Every status, in the order the backend sends them.
const TaskSemantics::Status Statuses[] = {TaskSemantics::Open,   TaskSemantics::InProgress, TaskSemantics::ForReview,
                                          TaskSemantics::Paused, TaskSemantics::Closed,     TaskSemantics::Deferred,
                                          TaskSemantics::Deprecated};

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

struct Side
{
    bool ok = false;
    qint64 firstPageNs = 0;
    qint64 allPagesNs = 0;
    int listRequests = 0;
    int propertyRequests = 0;
    qint64 heapBytes = 0;
    QStringList guids;
};

class Bench
{
public:
    Bench(OrvoSession& session, const RequestCounter& counter)
        : m_session(session)
        , m_counter(counter)
    {
    }

    // The bare list requests; keep tells whether the answers are measured (kept until the
    // heap is read).
    Side runBare();
    Side runBackend();

private:
    int requests(const QString& function) const
    {
        return m_counter.count(TestServer::adminGuid(), TaskServer, function);
    }
    // Lets deferred deletions and late answers settle before the heap is read.
    static void settle() { QTest::qWait(500); }

    OrvoSession& m_session;
    const RequestCounter& m_counter;
};

Side Bench::runBare()
{
    Side side;
    BenchWaiter waiter(WaitMs);
    QObject context;
    std::vector<QJsonArray> answers;
    answers.reserve(Pages);
    int answered = 0;
    bool failed = false;
    QStringList statuses;
    for (const TaskSemantics::Status status : Statuses)
        statuses << TaskSemantics::valueFromStatus(status);
    const int listBefore = requests(TaskList);
    const int propertiesBefore = requests(TaskGet);
    const qint64 heapBefore = heapInUse();
    QElapsedTimer clock;
    clock.start();
    int rows = 0;
    for (int offset = 0; rows < Tasks; offset += PageSize) {
        auto* client = m_session.createClient<AppServer::TaskClient>(OrvoSession::Main);
        if (!client)
            return side;
        QObject::connect(client, &AppServer::TaskClient::sigTaskList, &context, [&](const QJsonArray& objects, int) {
            answers.push_back(objects);
            ++answered;
            waiter.notify();
        });
        const auto fail = [&] {
            failed = true;
            ++answered;
            waiter.notify();
        };
        QObject::connect(client, &AppServer::ClientModule::sigError, &context, fail);
        QObject::connect(client, &AppServer::ClientModule::sigTimeout, &context, fail);
        AppServer::TaskClient::TaskListFilterParameters parameters;
        parameters.sortRole = SortRole;
        parameters.mode = AppServer::TaskClient::Classic;
        parameters.statusFilter = statuses;
        parameters.offsetPosition = offset;
        parameters.offsetCount = PageSize;
        parameters.properties = SharedTaskData::properties();
        const int target = answered + 1;
        client->listTasks(&parameters);
        client->setDone();
        if (!waiter.waitFor(&answered, target) || failed || answers.back().isEmpty())
            return side;
        rows += answers.back().size();
        if (offset == 0)
            side.firstPageNs = clock.nsecsElapsed();
    }
    side.allPagesNs = clock.nsecsElapsed();
    settle();
    side.heapBytes = heapInUse() - heapBefore;
    side.listRequests = requests(TaskList) - listBefore;
    side.propertyRequests = requests(TaskGet) - propertiesBefore;
    for (const QJsonArray& page : answers) {
        for (const QJsonValue& value : page)
            side.guids << value.toObject().value(QStringLiteral("guid")).toString();
    }
    side.ok = true;
    return side;
}

Side Bench::runBackend()
{
    Side side;
    TaskListBackend backend;
    backend.setMode(TaskSemantics::ClassicFinder);
    backend.setFilter(NoMatch);
    backend.setSession(&m_session);
    if (!QTest::qWaitFor([&] { return !backend.busyObject()->isBusy(); }, WaitMs))
        return side;
    int allStatuses = 0;
    for (const TaskSemantics::Status status : Statuses)
        allStatuses |= status;
    backend.config()->setSortRole(SortRole);
    backend.config()->setSortAscending(true);
    backend.config()->setStatusFilter(allStatuses);
    backend.setFilter(QString());
    settle();

    BenchWaiter waiter(WaitMs);
    QObject context;
    // Rows shown: in the model with their record loaded. A failed load ends the waits at once.
    int shown = 0;
    bool failed = false;
    QSet<const SharedTaskData*> counted;
    const auto onFailure = [&] {
        failed = true;
        shown = Tasks + 1;
        waiter.notify();
    };
    GenericModel<TaskListDataItem>* model = backend.tasks();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &context, [&](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) {
            const SharedTaskData* record = model->item(row)->record().data();
            const auto count = [&, record] {
                if (record->loadState() == CachedRecord::Loaded && !counted.contains(record)) {
                    counted.insert(record);
                    ++shown;
                    waiter.notify();
                }
            };
            count();
            QObject::connect(record, &SharedTaskData::changed, &context, count);
        }
    });
    const auto load = [&](AsyncResult* result) {
        QObject::connect(result, &AsyncResult::finished, &context, [&, result] {
            if (!result->isSuccess())
                onFailure();
        });
    };

    const int listBefore = requests(TaskList);
    const int propertiesBefore = requests(TaskGet);
    const qint64 heapBefore = heapInUse();
    QElapsedTimer clock;
    clock.start();
    load(backend.loadTaskList(true));
    if (!waiter.waitFor(&shown, PageSize) || failed)
        return side;
    side.firstPageNs = clock.nsecsElapsed();
    for (int target = 2 * PageSize; target <= Tasks; target += PageSize) {
        load(backend.requestMoreData());
        if (!waiter.waitFor(&shown, target) || failed)
            return side;
    }
    side.allPagesNs = clock.nsecsElapsed();
    settle();
    side.heapBytes = heapInUse() - heapBefore;
    side.listRequests = requests(TaskList) - listBefore;
    side.propertyRequests = requests(TaskGet) - propertiesBefore;
    for (const TaskListDataItem* item : model->items())
        side.guids << item->taskGuid();
    side.ok = model->rowCount() == Tasks;
    return side;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

double mib(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

double ratio(double backend, double bare)
{
    return bare > 0 ? backend / bare : 0.0;
}

void printFigures(const Side& backend, const Side& bare)
{
    std::printf("Task list, %d tasks, classic finder, pages of %d; load average %s\n", Tasks, PageSize,
                qPrintable(benchLoadAverage()));
    std::printf("%-34s %16s %16s %8s\n", "", "TaskListBackend", "bare listTasks", "ratio");
    std::printf("%-34s %13.1f ms %13.1f ms %8.1f\n", "first page shown", ms(backend.firstPageNs),
                ms(bare.firstPageNs), ratio(backend.firstPageNs, bare.firstPageNs));
    std::printf("%-34s %13.1f ms %13.1f ms %8.1f\n", "all pages shown", ms(backend.allPagesNs),
                ms(bare.allPagesNs), ratio(backend.allPagesNs, bare.allPagesNs));
    std::printf("%-34s %13.2f ms %13.2f ms %8.1f\n", "per page", ms(backend.allPagesNs) / Pages,
                ms(bare.allPagesNs) / Pages, ratio(backend.allPagesNs, bare.allPagesNs));
    const auto perPage = [](const Side& side) { return double(side.listRequests + side.propertyRequests) / Pages; };
    std::printf("%-34s %16.2f %16.2f %8.1f\n", "requests per page", perPage(backend), perPage(bare),
                ratio(perPage(backend), perPage(bare)));
    std::printf("%-34s %7d + %6d %7d + %6d\n", "  list + property requests, in all", backend.listRequests,
                backend.propertyRequests, bare.listRequests, bare.propertyRequests);
    std::printf("%-34s %12.1f MiB %12.1f MiB %8.1f\n", "heap growth (process)", mib(backend.heapBytes),
                mib(bare.heapBytes), ratio(backend.heapBytes, bare.heapBytes));
    std::printf("%-34s %13.0f B %14.0f B\n", "  per task", double(backend.heapBytes) / Tasks,
                double(bare.heapBytes) / Tasks);
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    usePrivateUserFolders(dir.path());

    RequestCounter counter({{TaskServer, TaskList}, {TaskServer, TaskGet}});
    TestServer server(counter.factory());
    const bool started = startBenchServer(server, [](const QString& path) {
        AppServer::Database db;
        db.init(path);
        BenchWordListAccount account;
        return db.isOpen() && account.prepare(&db) && account.addTasks(&db, 0, Tasks);
    });
    if (!started)
        return 1;

    DesktopSession admin;
    admin.useAccount(server, TestServer::adminName(), QString());
    if (!admin.login()) {
        std::fprintf(stderr, "the session did not log in\n");
        return 1;
    }

    Bench bench(admin.session, counter);
    // Untimed: warms the server for both sides.
    if (!bench.runBare().ok) {
        std::fprintf(stderr, "the warm-up pages failed\n");
        return 1;
    }
    const Side bare = bench.runBare();
    const Side backend = bench.runBackend();
    if (!bare.ok || !backend.ok) {
        std::fprintf(stderr, "%s did not page through all %d tasks\n", bare.ok ? "the backend" : "the bare side",
                     Tasks);
        return 1;
    }
    if (backend.guids != bare.guids) {
        std::fprintf(stderr, "the two sides listed different tasks or orders\n");
        return 1;
    }
    printFigures(backend, bare);
    return 0;
}
