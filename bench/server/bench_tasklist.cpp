// "TaskList" through TaskClient over accounts of 10,000 and 100,000 tasks, each figure beside one
// hand-written statement that gives the same page, in the same run.
//
// The account: the word-list account of benchwordlistaccount.h, in which the status filter
// ["open", "pending"] keeps 60 % of the tasks that the two-word filter finds. It holds 10,000
// tasks for the first half of the benchmarks and is grown to 100,000 for the second (run them in
// their order; a filter that skips the small ones only skips the growing).
//
// Measured, for each size: "TaskList" with that filter and status filter, sorted by "synopsis"
// ascending, a page of 50 at offset 0 and the last full page, with "name", "status" and
// "priority", asked through TaskClient by the administrator and by a user who may read 10 of the
// 100 projects (whose pages the access filter thins to a tenth). Beside each, one statement on a
// connection of its own to the server's file, prepared once, every column of every row read:
// the same page with the same values, for the restricted user the page narrowed to her
// projects. Before its timing each benchmark compares the request's objects with the
// statement's rows and stops on a difference.
//
// The counter "lock_ms" is the time for which one call holds the database lock: a probe thread
// takes the lock every 0.1 ms during 20 calls before the timing; the longest wait it meets in a
// call is that call's longest hold (the list's one read transaction), averaged over the 20.
//
// The requests go over TLS on loopback to the in-process test server, one in flight at a time.
// Wall-clock time throughout; the summary prints the time of one call, the ratios, the lock
// times and the machine's load. Own main: the client's answers need an event loop. Needs
// openssl for the test certificate.

#include "benchloadaverage.h"
#include "benchlockprobe.h"
#include "benchplainquery.h"
#include "benchservermain.h"
#include "benchwaiter.h"
#include "benchwordlistaccount.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/cryptoutil.h"
#include "protocol/authdata.h"
#include "schema/dbentitycache.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "support/accountusers.h"
#include "support/testserver.h"
#include "tasks/taskclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace AppServer;

namespace {

const QString Password = QStringLiteral("bench-secret");
// The restricted user reads the first ContextProjects projects.
constexpr int ContextProjects = 10;
constexpr int PageSize = 50;
const QList<int> Sizes{10000, 100000};
const QString FilterText = QStringLiteral("cedar maple");
const QStringList StatusFilter{"open", "pending"};
const QStringList Properties{"name", "status", "priority"};
// Calls watched by the lock probe before a timing.
constexpr int ProbedCalls = 20;

TestServer* g_server = nullptr;
int g_taskCount = 0;
BenchWordListAccount g_account;
qint32 g_adminId = 0;
qint32 g_restrictedId = 0;
// The entity ids of the restricted user's projects, as a JSON array.
QString g_contextIds;

// ---- The hand-written statements ----------------------------------------------------------

// The page of matching tasks with the three values, as the list sorts it; the full-text hits
// drive the join.
const QString PageSql = QStringLiteral(
    "SELECT e.entity_id, e.guid, n.field_value AS name, so.field_value AS status, po.field_value AS priority"
    " FROM (SELECT entity_id FROM field_name_fts WHERE field_value MATCH :nameMatch"
    "  UNION SELECT entity_id FROM field_explanation_fts WHERE field_value MATCH :explanationMatch) AS hit"
    " CROSS JOIN entity_data AS e ON e.entity_id = hit.entity_id"
    " JOIN field_status_data AS s ON s.entity_id = e.entity_id"
    " JOIN field_status_options AS so ON so.id = s.field_value_id"
    " JOIN field_name_data AS n ON n.entity_id = e.entity_id"
    " LEFT JOIN field_priority_data AS p ON p.entity_id = e.entity_id"
    " LEFT JOIN field_priority_options AS po ON po.id = p.field_value_id"
    " WHERE e.entity_type = :taskType AND e.deleted = 0 AND so.field_value IN ('open', 'pending')"
    " AND NOT EXISTS (SELECT 1 FROM field_private_data AS pr WHERE pr.entity_id = e.entity_id"
    "  AND pr.field_value = 1 AND e.creator <> :user)"
    " ORDER BY n.field_value COLLATE NOCASE, e.entity_id DESC LIMIT 50 OFFSET :offset");
const QString AdminPageSql =
    QStringLiteral("SELECT guid, name, status, priority FROM (%1)").arg(PageSql);
// The page narrowed to the tasks of the user's projects.
const QString RestrictedPageSql = QStringLiteral(
    "WITH page AS (%1) SELECT guid, name, status, priority FROM page"
    " WHERE EXISTS (SELECT 1 FROM field_relative_data AS r WHERE r.field_value_id = page.entity_id"
    "  AND r.field_option_id = :child AND r.entity_id IN (SELECT value FROM json_each(:contexts)))"
    " ORDER BY name COLLATE NOCASE, entity_id DESC").arg(PageSql);
const QString MatchCountSql = QStringLiteral(
    "SELECT COUNT(*) FROM entity_data AS e"
    " JOIN field_status_data AS s ON s.entity_id = e.entity_id"
    " JOIN field_status_options AS so ON so.id = s.field_value_id"
    " WHERE e.entity_id IN (SELECT entity_id FROM field_name_fts WHERE field_value MATCH :match)"
    " AND e.entity_type = :taskType AND e.deleted = 0 AND so.field_value IN ('open', 'pending')");

QString matchText()
{
    QStringList terms;
    for (const QString& word : FilterText.split(QLatin1Char(' ')))
        terms << QStringLiteral("\"%1*\"").arg(word);
    return terms.join(QLatin1String(" AND "));
}

PlainStatement pageStatement(bool restricted, int offset)
{
    QVariantMap values{{":nameMatch", matchText()},
                       {":explanationMatch", matchText()},
                       {":taskType", g_account.taskType},
                       {":user", restricted ? g_restrictedId : g_adminId},
                       {":offset", offset}};
    if (restricted) {
        values.insert(QStringLiteral(":child"), g_account.childOption);
        values.insert(QStringLiteral(":contexts"), g_contextIds);
    }
    return {restricted ? RestrictedPageSql : AdminPageSql, values, 4};
}

std::unique_ptr<Database> g_plainDb;

Database* plainDatabase()
{
    if (!g_plainDb) {
        g_plainDb = std::make_unique<Database>();
        g_plainDb->init(g_server->server()->config()->m_dbLocation);
    }
    return g_plainDb.get();
}

// The offset of the last full page of matches.
int lastPageOffset()
{
    OrvoSqlQuery query(plainDatabase());
    query.prepare(MatchCountSql);
    query.bindValue(QStringLiteral(":match"), matchText());
    query.bindValue(QStringLiteral(":taskType"), g_account.taskType);
    if (!query.exec() || !query.next())
        return -1;
    return qMax(0, query.value(0).toInt() - PageSize);
}

// ---- The account --------------------------------------------------------------------------

// Grows the account to count tasks; false when it holds more already or a step failed.
bool ensureTasks(int count)
{
    if (g_taskCount > count)
        return false;
    if (g_taskCount < count) {
        if (!g_account.addTasks(plainDatabase(), g_taskCount, count))
            return false;
        g_taskCount = count;
    }
    return true;
}

bool prepareAccount(const QString& path)
{
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    DbEntityCache* entities = DbEntityCache::instance();
    g_adminId = entities->entityIdFromGuid(TestServer::adminGuid(), &db);
    if (!g_account.prepare(&db))
        return false;
    QJsonArray contextIds;
    AccountUsers::ContextRights contexts;
    for (const QString& project : g_account.projects.mid(0, ContextProjects)) {
        contexts.insert(project, {QStringLiteral("read_context")});
        contextIds.append(entities->entityIdFromGuid(project, &db));
    }
    g_contextIds = QString::fromUtf8(QJsonDocument(contextIds).toJson(QJsonDocument::Compact));
    const QString restricted =
        AccountUsers::createUser(&db, QStringLiteral("restricted"), Password, {QStringLiteral("login")}, contexts);
    g_restrictedId = entities->entityIdFromGuid(restricted, &db);
    if (restricted.isEmpty() || !g_account.addTasks(&db, 0, Sizes.first()))
        return false;
    g_taskCount = Sizes.first();
    return true;
}

// ---- The wire -----------------------------------------------------------------------------

// One user's session with a TaskClient, whose answers are counted in this thread.
class ListPeer
{
public:
    ~ListPeer()
    {
        if (m_client)
            m_client->setDone();
    }

    bool setUp(const AuthData& auth)
    {
        if (!connectBenchSession(m_session, *g_server, auth, m_waiter))
            return false;
        m_client = m_session.createClient<TaskClient>(OrvoSession::Main);
        if (!m_client)
            return false;
        QObject::connect(m_client, &TaskClient::sigTaskList, &m_context, [this](const QJsonArray& objects, int) {
            m_objects = objects;
            ++m_answers;
            m_waiter.notify();
        });
        QObject::connect(m_client, &ClientModule::sigAnyRequestError, &m_context, [this] {
            m_objects = QJsonArray();
            m_failed = true;
            ++m_answers;
            m_waiter.notify();
        });
        return true;
    }

    // One listTasks and the wait for its answer; false when it failed or none came in time.
    bool list(int offset)
    {
        TaskClient::TaskListFilterParameters filter;
        filter.filterString = FilterText;
        filter.statusFilter = StatusFilter;
        filter.sortRole = QStringLiteral("synopsis");
        filter.sortAscending = true;
        filter.offsetPosition = offset;
        filter.offsetCount = PageSize;
        filter.properties = Properties;
        m_failed = false;
        const int target = m_answers + 1;
        m_client->listTasks(&filter);
        return m_waiter.waitFor(&m_answers, target) && !m_failed;
    }

    // "guid/name/status/priority" of each object of the last answer.
    QStringList keys() const
    {
        QStringList keys;
        for (const QJsonValue& value : m_objects) {
            const QJsonObject object = value.toObject();
            QStringList key{object.value(QStringLiteral("guid")).toString()};
            for (const QString& property : Properties)
                key << object.value(property).toString();
            keys << key.join(QLatin1Char('/'));
        }
        return keys;
    }

private:
    QObject m_context;
    BenchWaiter m_waiter{60000};
    OrvoSession m_session;
    TaskClient* m_client = nullptr;
    QJsonArray m_objects;
    int m_answers = 0;
    bool m_failed = false;
};

std::unique_ptr<ListPeer> g_admin;
std::unique_ptr<ListPeer> g_restricted;

ListPeer* peerOf(bool restricted)
{
    std::unique_ptr<ListPeer>& peer = restricted ? g_restricted : g_admin;
    if (!peer) {
        auto made = std::make_unique<ListPeer>();
        const AuthData auth = restricted ? AuthData(QStringLiteral("restricted"), CryptoUtil::makePassHash(Password))
                                         : AuthData(TestServer::adminName(), TestServer::adminPassForm());
        if (made->setUp(auth))
            peer = std::move(made);
    }
    return peer.get();
}

struct Case
{
    int tasks;
    bool restricted;
    bool lastPage;
};

// The page's offset, once the account has its size; -1 when that failed.
int prepareCase(benchmark::State& state, const Case& c)
{
    if (!ensureTasks(c.tasks)) {
        state.SkipWithError("the account could not be brought to its size (run the sizes in order)");
        return -1;
    }
    const int offset = c.lastPage ? lastPageOffset() : 0;
    if (offset < 0)
        state.SkipWithError("the matches could not be counted");
    return offset;
}

void runWire(benchmark::State& state, const Case& c)
{
    const int offset = prepareCase(state, c);
    if (offset < 0)
        return;
    ListPeer* peer = peerOf(c.restricted);
    if (!peer || !peer->list(offset)) {
        state.SkipWithError("the client did not connect or the first request failed");
        return;
    }
    bool ok = false;
    const QStringList expected = readPlainKeys(plainDatabase(), pageStatement(c.restricted, offset), &ok);
    if (!ok || expected.isEmpty() || peer->keys() != expected) {
        state.SkipWithError("the answer differs from the hand-written statement's rows");
        return;
    }
    double lockMs = 0.0;
    {
        BenchLockProbe probe;
        for (int i = 0; i < ProbedCalls; ++i) {
            probe.reset();
            if (!peer->list(offset)) {
                state.SkipWithError("a request failed");
                return;
            }
            lockMs += probe.longestMs();
        }
    }
    for (auto _ : state) {
        if (!peer->list(offset)) {
            state.SkipWithError("the request failed or was not answered");
            break;
        }
    }
    state.counters["rows"] = peer->keys().size();
    state.counters["lock_ms"] = lockMs / ProbedCalls;
}

void runPlain(benchmark::State& state, const Case& c)
{
    const int offset = prepareCase(state, c);
    if (offset >= 0)
        timePlainStatement(state, plainDatabase(), pageStatement(c.restricted, offset));
}

std::string caseName(const char* side, const Case& c)
{
    return QStringLiteral("BM_TaskList_%1/tasks:%2/%3/%4")
        .arg(QLatin1String(side))
        .arg(c.tasks)
        .arg(QLatin1String(c.restricted ? "restricted" : "admin"), QLatin1String(c.lastPage ? "last" : "first"))
        .toStdString();
}

QList<Case> cases()
{
    QList<Case> list;
    for (int tasks : Sizes) {
        for (bool restricted : {false, true}) {
            for (bool lastPage : {false, true})
                list.append({tasks, restricted, lastPage});
        }
    }
    return list;
}

// Registered in the order of the sizes, so that the account only grows.
[[maybe_unused]] const bool g_registered = [] {
    for (const Case& c : cases()) {
        benchmark::RegisterBenchmark(caseName("Wire", c).c_str(), [c](benchmark::State& state) { runWire(state, c); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(caseName("Plain", c).c_str(), [c](benchmark::State& state) { runPlain(state, c); })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

// Prints the time of one call beside the hand-written statement, and the lock times.
void printSummary(const BenchSummary& summary)
{
    std::printf("\nTime of one call in ms, beside one hand-written statement giving the same page"
                " (\"%s\", open or pending, by name, 50 rows):\n",
                qPrintable(FilterText));
    for (const Case& c : cases()) {
        const std::string label = QStringLiteral("%1 tasks, %2, %3 page")
                                      .arg(c.tasks)
                                      .arg(QLatin1String(c.restricted ? "10 of 100 projects" : "administrator"),
                                           QLatin1String(c.lastPage ? "last" : "first"))
                                      .toStdString();
        summary.printPair(label, {"wire", caseName("Wire", c)}, {"plain SQL", caseName("Plain", c)},
                          BenchSummary::Measure::Milliseconds);
    }
    std::printf("\nDatabase lock held per call in ms (longest wait of a probe thread):\n");
    for (const Case& c : cases()) {
        const BenchSummary::Figures* figures = summary.find(caseName("Wire", c));
        std::printf("  %-40s %s\n", caseName("Wire", c).c_str(),
                    figures ? qPrintable(QString::number(figures->counter("lock_ms"), 'f', 3)) : "not measured");
    }
    std::printf("\nLoad average (1, 5, 15 min) at the end: %s\n", qPrintable(benchLoadAverage()));
}

} // namespace

VELTRANE_SERVER_BENCHMARK_MAIN(g_server, prepareAccount, printSummary, [] {
    g_admin.reset();
    g_restricted.reset();
    g_plainDb.reset();
})
