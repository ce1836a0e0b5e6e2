// Work-breakdown trees of 1,000, 10,000 and 100,000 nodes through "WbsLoadTree" and
// "WbsSaveTree", each beside hand-written SQL doing the same work, in the same run; and the
// answer time of a one-entity request from a second client while a 10,000-node save runs.
//
// The account holds three trees, "tree:1000", "tree:10000" and "tree:100000": a root project
// with 10, 100 or 1,000 sub-projects of 100 nodes each (1,001, 10,001 and 100,001 nodes with the
// root), as tests/support/wbsplanaccount.h plans and writes them: sub-projects with the branches "Planung",
// "Umsetzung", "Abnahme" and none, tasks three levels deep, stored orders that are not the
// order of the links. The rows go in with a few bulk statements before the server starts.
//
// Measured, for each tree:
// - Load: "WbsLoadTree" of the root over the wire, beside one recursive statement giving the
//   same nodes (guid, name, status, priority, colour as the tree writes it) in the same
//   depth-first order, the order computed from the branch links and order rows. Before its
//   timing the load's nodes are compared with the statement's rows (as a set; the label says
//   whether the order agreed too) and a difference stops it.
// - Save: "WbsSaveTree" of the whole tree with "nodesMoved" on every node and one move: the
//   first "Planung" task of the first sub-project (with its 10 tasks below) goes to the second
//   sub-project, the next save back. Both sub-projects' "Planung" orders keep that task first
//   (as the merge of the order leaves an entry it does not name where it stood), so the order
//   rows stay the same and every save is the same work. Beside it the same link and order rows
//   written by hand-written statements in one transaction: the moved task's child and branch
//   links removed, two links added, every order row of the tree written again (one
//   INSERT OR REPLACE over a JSON array of the rows, guids resolved in SQL). Before the timing
//   each side saves there and back once, and each time the tree's link and order rows must be
//   the rows at the start, with the moved task's child and branch links from the other
//   sub-project while it stands there.
// - Two stages of a 10,000-node save in process, the form a save used before beside today's:
//   the text of the tree the "WbsSaved" push carries (the reduced tree built as JSON objects and
//   written by QJsonDocument, beside WbsPushedTree writing it in one pass; both texts compared
//   first), and the read of the stored orders the merge needs (the orderings of every node
//   marked moved, beside those of the nodes that list children).
// - During a save: a second client (another user, on its own connection) asks
//   "TaskGetProperties" of one task with its name, 10 %, 40 % and 70 % into a 10,000-node save
//   (of the save's time measured alone); the time shown is that request's answer time, beside
//   the same request on an idle server. The counters: "save_ms" the save's own time in those
//   runs, "delay_ms" how long after the save the request left, "overlap" the share of runs
//   whose request left before the save's answer came, "lead_ms" how long before the save's
//   answer the request's came. Before these runs, two saves alone give the offsets (the shorter
//   one) and, with a probe thread that takes the database lock every 0.1 ms, the longest time a
//   save held that lock.
//
// The requests go over TLS on loopback to the in-process test server as the administrator, one
// save or load in flight at a time, three timed calls each, with the parameters WbsClient sends
// (the trees as compact JSON text both ways). A 100,000-node save takes about 17 MB of them,
// more than the server's default limit of 16 MiB: the server here allows as many as one
// payload may hold. the statements run on a connection
// of their own to the server's database file, prepared once, every column of every row read.
// Wall-clock time throughout; the summary prints the time of one call and the ratios. Own main:
// the client's answers need an event loop. Needs openssl for the test certificate.

#include "benchloadaverage.h"
#include "benchlockprobe.h"
#include "benchplainquery.h"
#include "benchservermain.h"
#include "benchwaiter.h"
#include "support/wbsplanaccount.h"
#include "support/wbspushedtreebyobjects.h"

#include "core/serverconfig.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "foundation/cryptoutil.h"
#include "protocol/authdata.h"
#include "protocol/payloadcodec.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "support/accountusers.h"
#include "support/modulerequestclient.h"
#include "support/sqlrows.h"
#include "support/testserver.h"
#include "support/variantrequests.h"
#include "wbs/wbsclient.h"
#include "wbs/wbsorderbatch.h"
#include "wbs/wbspushedtree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace AppServer;

namespace {

using Clock = std::chrono::steady_clock;

const QString Password = QStringLiteral("bench-secret");
const QString WbsModule = QStringLiteral("WbsServer");
const QList<int> TreeSizes{1000, 10000, 100000};
// The tree saved while a second client reads.
constexpr int ConcurrentTreeSize = 10000;
// Answer time limits: the first request tells whether the functions answer at all.
constexpr int ProbeTimeoutMs = 10000;
// A one-entity request on an idle server.
constexpr int ReadTimeoutMs = 60000;
constexpr int RequestTimeoutMs = 600000;
// Timed calls of a load or save over the wire: a 10,000-node one takes seconds, and one call
// alone would make a figure of a single sample.
constexpr int WireIterations = 3;
// Saves per concurrent run, each one 10,000-node save with one read during it.
constexpr int ConcurrentIterations = 4;
// When the request leaves, in percent of the save's time alone: margin is kept to its end, since
// a loaded machine stretches single saves.
const QList<int> ReadOffsets{10, 40, 70};
// Saves alone before the concurrent runs; the shortest one sets the offsets.
constexpr int CalibrationSaves = 2;

TestServer* g_server = nullptr;
WbsPlanAccount g_account;
QString g_readTask;

// ---- The trees ----------------------------------------------------------------------------

// A planned tree with what the saves need of it.
struct Tree : WbsPlan
{
    qint32 firstId = 0;
    qint32 lastId = 0;
    // The save documents ("wbsTree") moving the task to the second sub-project and back.
    QJsonObject toSecond;
    QJsonObject toFirst;
    // The tree's link and order rows (TreeRowsSql) at the start and with the task moved.
    QStringList initialRows;
    QStringList movedRows;
    // Where the task is now.
    bool movedAway = false;
};

QVector<Tree> g_trees;

Tree* treeOf(int size)
{
    for (Tree& tree : g_trees) {
        if (tree.size == size)
            return &tree;
    }
    return nullptr;
}

// The children as a save document shows them with the task under parent.
QList<int> shownChildren(const Tree& tree, int index, int parent)
{
    QList<int> shown = WbsPlanAccount::storedChildren(tree, index);
    if ((index == tree.from || index == tree.to) && index != parent)
        shown.removeOne(tree.moved);
    return shown;
}

QVariantMap saveNode(const Tree& tree, int index, int parent)
{
    const WbsPlanNode& node = tree.nodes.at(index);
    QVariantMap map{{QStringLiteral("entityType"), node.project ? QStringLiteral("project") : QStringLiteral("task")},
                    {QStringLiteral("guid"), node.guid},
                    {QStringLiteral("name"), node.name},
                    {QStringLiteral("status"), node.status},
                    {QStringLiteral("priority"), node.priority},
                    {QStringLiteral("color"), WbsPlanAccount::colorText(node.color)},
                    {QStringLiteral("nodesMoved"), true}};
    if (!node.branch.isEmpty())
        map.insert(QStringLiteral("branch"), node.branch);
    if (index == tree.moved)
        map.insert(QStringLiteral("action"), QStringLiteral("add"));
    QVariantList children;
    for (int child : shownChildren(tree, index, parent))
        children.append(saveNode(tree, child, parent));
    if (!children.isEmpty())
        map.insert(QStringLiteral("children"), children);
    return map;
}

QVariantMap saveDocument(const Tree& tree, int parent)
{
    return {{QStringLiteral("metaInfo"), QVariantMap{{QStringLiteral("version"), 1}}},
            {QStringLiteral("rootNode"), saveNode(tree, 0, parent)}};
}
// ---- The hand-written statements ----------------------------------------------------------

// The tree below :root in depth-first order with the values its nodes show: a child's place
// is its branch's position in the parent's branch order, then its own in that branch's order.
const QString TreeSql = QStringLiteral(
    "WITH RECURSIVE tree (eid, type, path) AS ("
    " SELECT entity_id, entity_type, '' FROM entity_data WHERE guid = :root AND deleted = 0"
    " UNION ALL"
    " SELECT c.entity_id, c.entity_type, tree.path"
    "  || printf('%05d%05d', IFNULL(bo.field_value_id, 99999), IFNULL(co.field_value_id, 99999))"
    " FROM tree"
    " JOIN field_relative_data AS r ON r.entity_id = tree.eid AND r.field_option_id = :child"
    " JOIN entity_data AS c ON c.entity_id = r.field_value_id AND c.deleted = 0"
    "  AND (c.entity_type = :taskType OR (c.entity_type = :projectType AND tree.type = :projectType))"
    " LEFT JOIN field_relative_data AS b ON b.entity_id = tree.eid AND b.field_option_id = :branch"
    "  AND b.field_value_id = c.entity_id"
    " LEFT JOIN field_order_data AS bo ON bo.field_context_id = tree.eid AND bo.field_relative_option_id = :child"
    "  AND bo.field_subcontext_id = 0 AND bo.entity_id = IFNULL(b.field_context_id, 0)"
    " LEFT JOIN field_order_data AS co ON co.field_context_id = tree.eid AND co.field_relative_option_id = :branch"
    "  AND co.field_subcontext_id = IFNULL(b.field_context_id, 0) AND co.entity_id = c.entity_id)"
    " SELECT e.guid, IFNULL(n.field_value, ''), IFNULL(so.field_value, ''),"
    "  CASE WHEN po.field_value IN ('low', 'normal', 'high', 'critical') THEN po.field_value ELSE '' END,"
    "  printf('%06x', IFNULL(NULLIF(col.field_value, 0), 32768))"
    " FROM tree JOIN entity_data AS e ON e.entity_id = tree.eid"
    " LEFT JOIN field_name_data AS n ON n.entity_id = e.entity_id"
    " LEFT JOIN field_status_data AS s ON s.entity_id = e.entity_id"
    " LEFT JOIN field_status_options AS so ON so.id = s.field_value_id"
    " LEFT JOIN field_priority_data AS p ON p.entity_id = e.entity_id"
    " LEFT JOIN field_priority_options AS po ON po.id = p.field_value_id"
    " LEFT JOIN field_color_data AS col ON col.entity_id = e.entity_id"
    " ORDER BY tree.path");

// The tree's link and order rows (its entity ids are one range).
const QString TreeRowsSql = QStringLiteral(
    "SELECT 'order', entity_id, field_value_id, field_context_id, field_relative_option_id, field_subcontext_id"
    " FROM field_order_data WHERE field_context_id BETWEEN :first AND :last"
    " UNION ALL SELECT 'link', entity_id, field_value_id, field_option_id, field_context_id, 0"
    " FROM field_relative_data WHERE entity_id BETWEEN :first AND :last AND field_option_id IN (:child, :branch)");

const QString UnlinkSql = QStringLiteral(
    "DELETE FROM field_relative_data WHERE field_value_id = (SELECT entity_id FROM entity_data WHERE guid = :child)"
    " AND field_option_id IN (:childOption, :branchOption)");
const QString LinkSql = QStringLiteral(
    "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id)"
    " SELECT p.entity_id, c.entity_id, :option, IFNULL((SELECT entity_id FROM entity_data WHERE guid = :context), 0)"
    " FROM entity_data AS p, entity_data AS c WHERE p.guid = :parent AND c.guid = :child");
const QString OrderSql = QStringLiteral(
    "INSERT OR REPLACE INTO field_order_data (entity_id, field_value_id, field_context_id,"
    " field_relative_option_id, field_subcontext_id)"
    " SELECT IFNULL(e.entity_id, 0), json_extract(j.value, '$[1]'), c.entity_id, json_extract(j.value, '$[3]'),"
    "  IFNULL(s.entity_id, 0)"
    " FROM json_each(:rows) AS j"
    " JOIN entity_data AS c ON c.guid = json_extract(j.value, '$[2]')"
    " LEFT JOIN entity_data AS e ON e.guid = json_extract(j.value, '$[0]')"
    " LEFT JOIN entity_data AS s ON s.guid = json_extract(j.value, '$[4]')");

PlainStatement treeStatement(const Tree& tree)
{
    return {TreeSql,
            {{":root", tree.nodes.at(0).guid},
             {":child", g_account.childOption},
             {":branch", g_account.branchOption},
             {":taskType", g_account.taskType},
             {":projectType", g_account.projectType}},
            5};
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

QStringList treeRows(const Tree& tree)
{
    bool ok = false;
    const QStringList rows = readPlainKeys(plainDatabase(),
                                           {TreeRowsSql,
                                            {{":first", tree.firstId},
                                             {":last", tree.lastId},
                                             {":child", g_account.childOption},
                                             {":branch", g_account.branchOption}},
                                            6,
                                            true},
                                           &ok);
    return ok ? rows : QStringList();
}

// The save's link and order rows by hand, in one transaction.
class PlainTreeSave
{
public:
    explicit PlainTreeSave(Database* db)
        : m_db(db)
        , m_unlink(db)
        , m_link(db)
        , m_order(db)
    {
        m_ok = m_unlink.prepare(UnlinkSql) && m_link.prepare(LinkSql) && m_order.prepare(OrderSql);
    }

    // Moves the task under parent (a project) and writes every order row again.
    bool save(const Tree& tree, int parent)
    {
        const WbsPlanNode& moved = tree.nodes.at(tree.moved);
        SqlTransaction transaction(m_db);
        m_unlink.bindValue(QStringLiteral(":child"), moved.guid);
        m_unlink.bindValue(QStringLiteral(":childOption"), g_account.childOption);
        m_unlink.bindValue(QStringLiteral(":branchOption"), g_account.branchOption);
        m_order.bindValue(QStringLiteral(":rows"), tree.orderRows);
        return m_ok && transaction.isActive() && m_unlink.exec()
               && link(tree.nodes.at(parent).guid, moved.guid, g_account.childOption, QString())
               && link(tree.nodes.at(parent).guid, moved.guid, g_account.branchOption, g_account.tagGuids.value(moved.branch))
               && m_order.exec() && transaction.commit();
    }

private:
    bool link(const QString& parent, const QString& child, qint32 option, const QString& context)
    {
        m_link.bindValue(QStringLiteral(":parent"), parent);
        m_link.bindValue(QStringLiteral(":child"), child);
        m_link.bindValue(QStringLiteral(":option"), option);
        m_link.bindValue(QStringLiteral(":context"), context);
        return m_link.exec();
    }

    Database* m_db;
    OrvoSqlQuery m_unlink;
    OrvoSqlQuery m_link;
    OrvoSqlQuery m_order;
    bool m_ok = false;
};

// ---- The wire -----------------------------------------------------------------------------

// One user's client session with one request module, whose answers are counted (and their
// arrival time taken) in this thread.
class WirePeer
{
public:
    explicit WirePeer(BenchWaiter* waiter)
        : m_waiter(waiter)
    {
    }

    ~WirePeer()
    {
        if (m_client)
            m_client->setDone();
    }

    bool setUp(const AuthData& auth)
    {
        if (!connectBenchSession(m_session, *g_server, auth, *m_waiter))
            return false;
        m_client = m_session.createClient<ModuleRequestClient>(OrvoSession::Main);
        if (!m_client)
            return false;
        m_client->setUp(WbsModule, &m_context, [this](const QString&, int code, const QVariantMap& data) {
            m_answeredAt = Clock::now();
            m_code = code;
            m_data = data;
            ++m_answers;
            m_waiter->notify();
        });
        // A request without answer ends in the module's timeout alone; it counts as an answer
        // that failed.
        QObject::connect(m_client, &ClientModule::sigTimeout, &m_context, [this](int) {
            m_answeredAt = Clock::now();
            m_code = -1;
            m_data.clear();
            ++m_answers;
            m_waiter->notify();
        });
        return true;
    }

    void send(const QString& module, const QString& function, const QVariantMap& params,
              int timeoutMs = RequestTimeoutMs)
    {
        m_sentAt = Clock::now();
        VariantRequests::send(m_client, module, function, params, timeoutMs);
    }

    // Waits for the answer to the request sent when answers() was answers; false when it
    // failed or none came in time.
    bool waitForAnswer(int answers)
    {
        return m_waiter->waitFor(&m_answers, answers + 1) && m_code == 0;
    }

    bool exchange(const QString& module, const QString& function, const QVariantMap& params,
                  int timeoutMs = RequestTimeoutMs)
    {
        const int before = m_answers;
        send(module, function, params, timeoutMs);
        return waitForAnswer(before);
    }

    int answers() const { return m_answers; }
    int code() const { return m_code; }
    const QVariantMap& data() const { return m_data; }
    Clock::time_point sentAt() const { return m_sentAt; }
    Clock::time_point answeredAt() const { return m_answeredAt; }

private:
    QObject m_context;
    BenchWaiter* m_waiter;
    OrvoSession m_session;
    ModuleRequestClient* m_client = nullptr;
    int m_answers = 0;
    int m_code = -1;
    QVariantMap m_data;
    Clock::time_point m_sentAt;
    Clock::time_point m_answeredAt;
};

// The administrator's session for loads and saves and the reader's for the one-entity request.
struct Wire
{
    // Beyond the requests' own timeouts, which end every wait first.
    BenchWaiter waiter{RequestTimeoutMs + 10000};
    std::unique_ptr<WirePeer> admin;
    std::unique_ptr<WirePeer> reader;
    // Whether the WBS functions answered the probe; known after the first call of wire().
    bool answering = false;
};

// The one-entity request of the second client: one task with its name.
const QVariantMap& readParams()
{
    static const QVariantMap params{{QStringLiteral("guids"), QStringList{g_readTask}},
                                    {QStringLiteral("properties"), QStringList{QStringLiteral("name")}}};
    return params;
}

std::unique_ptr<Wire> g_wire;
bool g_wireTried = false;

// The connected sessions, with "answering" set once the WBS functions have answered a probe (a
// load without its parameter, which a working function refuses at once); null when they did
// not connect.
Wire* sessions()
{
    if (!g_wireTried) {
        g_wireTried = true;
        auto made = std::make_unique<Wire>();
        made->admin = std::make_unique<WirePeer>(&made->waiter);
        made->reader = std::make_unique<WirePeer>(&made->waiter);
        if (!made->admin->setUp(AuthData(TestServer::adminName(), TestServer::adminPassForm()))
            || !made->reader->setUp(AuthData(QStringLiteral("reader"), CryptoUtil::makePassHash(Password)))) {
            std::fprintf(stderr, "the clients did not connect\n");
            return nullptr;
        }
        // The server cuts off a connection whose first request does not come within a minute:
        // the reader asks at once, though its figures come last.
        made->reader->exchange(QStringLiteral("TaskServer"), QStringLiteral("TaskGetProperties"), readParams(),
                               ReadTimeoutMs);
        made->admin->exchange(WbsModule, QStringLiteral("WbsLoadTree"), {}, ProbeTimeoutMs);
        made->answering = made->admin->code() == 3;
        if (!made->answering)
            std::fprintf(stderr, "\"WbsLoadTree\" without \"srcObjGuid\" got no ParameterError (code %d):"
                                 " the WBS functions do not answer yet\n",
                         made->admin->code());
        g_wire = std::move(made);
    }
    return g_wire.get();
}

// The sessions when the WBS functions answer, else null.
Wire* wire()
{
    Wire* w = sessions();
    return w && w->answering ? w : nullptr;
}

// "guid/name/status/priority/color" of the node and those below it, depth first.
void flatten(const QJsonObject& node, QStringList* keys)
{
    QStringList key{node.value(QStringLiteral("guid")).toString()};
    for (const char* name : {"name", "status", "priority", "color"})
        key << node.value(QLatin1String(name)).toString();
    keys->append(key.join(QLatin1Char('/')));
    for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray())
        flatten(child.toObject(), keys);
}

QStringList loadedKeys(const QVariantMap& answer)
{
    QStringList keys;
    const QJsonObject tree = WbsClient::treeFrom(answer.value(QStringLiteral("jsonResult")));
    if (tree.contains(QStringLiteral("rootNode")))
        flatten(tree.value(QStringLiteral("rootNode")).toObject(), &keys);
    return keys;
}

// The parameters as a map, in which the requests take them.
QVariantMap paramsMap(const QList<EventData>& params)
{
    QVariantMap map;
    for (const EventData& param : params)
        map.insert(param.name, param.value);
    return map;
}

QVariantMap loadParams(const Tree& tree)
{
    return paramsMap(WbsClient::loadTreeParams(tree.nodes.at(0).guid, {}, {}, {}, {}));
}

QVariantMap saveParams(const Tree& tree)
{
    return paramsMap(WbsClient::saveTreeParams(tree.movedAway ? tree.toFirst : tree.toSecond));
}

bool wireLoad(Wire* w, const Tree& tree)
{
    return w->admin->exchange(WbsModule, QStringLiteral("WbsLoadTree"), loadParams(tree));
}

// One save moving the task to the other sub-project, answered with "success" true.
bool wireSave(Wire* w, Tree& tree)
{
    if (!w->admin->exchange(WbsModule, QStringLiteral("WbsSaveTree"), saveParams(tree)))
        return false;
    tree.movedAway = !tree.movedAway;
    return w->admin->data().value(QStringLiteral("errorInfo")).toMap().value(QStringLiteral("success")).toBool();
}

bool plainSave(PlainTreeSave& plain, Tree& tree)
{
    if (!plain.save(tree, tree.movedAway ? tree.from : tree.to))
        return false;
    tree.movedAway = !tree.movedAway;
    return true;
}

Tree* prepareTree(benchmark::State& state)
{
    Tree* tree = treeOf(int(state.range(0)));
    if (tree && !tree->initialRows.isEmpty())
        return tree;
    state.SkipWithError("the tree was not set up");
    return nullptr;
}

void BM_Load_Wire(benchmark::State& state)
{
    Tree* tree = prepareTree(state);
    if (!tree)
        return;
    Wire* w = wire();
    if (!w || !wireLoad(w, *tree)) {
        state.SkipWithError("the WBS functions do not answer or the first load failed");
        return;
    }
    bool ok = false;
    const QStringList expected = readPlainKeys(plainDatabase(), treeStatement(*tree), &ok);
    QStringList loaded = loadedKeys(w->admin->data());
    const bool sameOrder = loaded == expected;
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    loaded.sort();
    if (!ok || expected.size() != tree->nodes.size() || loaded != sortedExpected) {
        std::fprintf(stderr, "load: %d nodes, statement: %d rows, expected %d\n", int(loaded.size()),
                     int(expected.size()), int(tree->nodes.size()));
        state.SkipWithError("the loaded nodes differ from the hand-written statement's rows");
        return;
    }
    for (auto _ : state) {
        if (!wireLoad(w, *tree)) {
            state.SkipWithError("the load failed or was not answered");
            break;
        }
    }
    state.counters["rows"] = loaded.size();
    state.SetLabel(sameOrder ? "same order" : "other order");
}

void BM_Load_Plain(benchmark::State& state)
{
    if (Tree* tree = prepareTree(state))
        timePlainStatement(state, plainDatabase(), treeStatement(*tree));
}

// Saves there and back with save, comparing the rows left each time with the rows at the start
// (with the moved task's two links from the other sub-project); false, after saying why, on a
// difference.
bool savesAsExpected(Tree& tree, const std::function<bool(Tree&)>& save)
{
    for (int turn = 0; turn < 2; ++turn) {
        if (!save(tree)) {
            std::fprintf(stderr, "a save failed\n");
            return false;
        }
        const QStringList rows = treeRows(tree);
        const QStringList& expected = tree.movedAway ? tree.movedRows : tree.initialRows;
        if (rows != expected) {
            std::fprintf(stderr, "the tree's rows differ (%d rows, expected %d)\n", int(rows.size()),
                         int(expected.size()));
            return false;
        }
    }
    return true;
}

void runSaves(benchmark::State& state, Tree& tree, const std::function<bool(Tree&)>& save)
{
    if (!savesAsExpected(tree, save)) {
        state.SkipWithError("the saves left other rows than expected");
        return;
    }
    for (auto _ : state) {
        if (!save(tree)) {
            state.SkipWithError("a save failed");
            break;
        }
    }
    state.counters["rows"] = tree.nodes.size();
}

void BM_Save_Wire(benchmark::State& state)
{
    Tree* tree = prepareTree(state);
    if (!tree)
        return;
    Wire* w = wire();
    if (!w) {
        state.SkipWithError("the WBS functions do not answer");
        return;
    }
    runSaves(state, *tree, [w](Tree& t) { return wireSave(w, t); });
}

void BM_Save_Plain(benchmark::State& state)
{
    Tree* tree = prepareTree(state);
    if (!tree)
        return;
    PlainTreeSave plain(plainDatabase());
    runSaves(state, *tree, [&plain](Tree& t) { return plainSave(plain, t); });
}

// Registered as pairs per size, the wire first, so that the summary's rows follow the table.
[[maybe_unused]] const bool g_registered = [] {
    for (const auto& entry :
         {std::make_pair("BM_Load_Wire", &BM_Load_Wire), std::make_pair("BM_Load_Plain", &BM_Load_Plain),
          std::make_pair("BM_Save_Wire", &BM_Save_Wire), std::make_pair("BM_Save_Plain", &BM_Save_Plain)}) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(entry.first, entry.second);
        b->ArgName("tree")->UseRealTime()->Unit(benchmark::kMillisecond);
        if (QByteArray(entry.first).endsWith("_Wire"))
            b->Iterations(WireIterations);
        for (int size : TreeSizes)
            b->Arg(size);
    }
    return true;
}();

// ---- Two stages of a save, the earlier form beside today's -------------------------------

// The text of the "WbsSaved" tree of a save: arg 0 as objects written by Qt (before), 1 written
// in one pass (WbsPushedTree, now). Both texts are compared first.
void BM_Stage_PushedTree(benchmark::State& state)
{
    Tree* tree = treeOf(ConcurrentTreeSize);
    // As the server holds it: parsed from the request's text.
    const QJsonObject saved = tree ? QJsonDocument::fromJson(QJsonDocument(tree->toSecond).toJson()).object()
                                   : QJsonObject();
    if (saved.isEmpty() || WbsPushedTree::text(saved) != WbsPushedTreeByObjects::text(saved)) {
        state.SkipWithError("no tree, or the two texts differ");
        return;
    }
    const bool byObjects = state.range(0) == 0;
    for (auto _ : state) {
        const QByteArray text = byObjects ? WbsPushedTreeByObjects::text(saved) : WbsPushedTree::text(saved);
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetLabel(byObjects ? "reduced objects, written by Qt" : "text in one pass");
}

// The stored orders a save reads before merging: arg 0 of every node marked moved (before), 1 of
// those that list children (now), on the statements' connection.
void BM_Stage_OrderRead(benchmark::State& state)
{
    Tree* tree = treeOf(ConcurrentTreeSize);
    if (!tree) {
        state.SkipWithError("no tree");
        return;
    }
    QStringList owners;
    for (int i = 0; i < tree->nodes.size(); ++i) {
        if (state.range(0) == 0 || !shownChildren(*tree, i, tree->to).isEmpty())
            owners << tree->nodes.at(i).guid;
    }
    const QList<qint32> options{g_account.childOption, g_account.branchOption};
    for (auto _ : state) {
        WbsOrderBatch batch(plainDatabase());
        if (!batch.read(owners, options)) {
            state.SkipWithError("the read failed");
            break;
        }
    }
    state.counters["owners"] = owners.size();
}

BENCHMARK(BM_Stage_PushedTree)->ArgName("new")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_OrderRead)->ArgName("new")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- A one-entity request beside a save ---------------------------------------------------

bool readOne(Wire* w)
{
    if (w->reader->exchange(QStringLiteral("TaskServer"), QStringLiteral("TaskGetProperties"), readParams(),
                            ReadTimeoutMs)
        && w->reader->data().value(QStringLiteral("objects")).toList().size() == 1)
        return true;
    std::fprintf(stderr, "\"TaskGetProperties\": code %d, %d objects\n", w->reader->code(),
                 int(w->reader->data().value(QStringLiteral("objects")).toList().size()));
    return false;
}

void BM_Read_Idle(benchmark::State& state)
{
    Wire* w = sessions();
    if (!w || !readOne(w)) {
        state.SkipWithError("the clients did not connect or the task was not answered");
        return;
    }
    for (auto _ : state) {
        if (!readOne(w)) {
            state.SkipWithError("the request failed");
            break;
        }
    }
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The shortest time of a 10,000-node save alone and the longest time one of them held the
// database lock, taken before the first concurrent run.
double g_saveAloneMs = 0.0;
double g_saveLockMs = 0.0;

bool calibrate(Wire* w, Tree& tree)
{
    for (int i = 0; i < CalibrationSaves; ++i) {
        BenchLockProbe probe;
        const Clock::time_point start = Clock::now();
        if (!wireSave(w, tree))
            return false;
        const double ms = msBetween(start, Clock::now());
        g_saveAloneMs = i == 0 ? ms : qMin(g_saveAloneMs, ms);
        g_saveLockMs = qMax(g_saveLockMs, probe.longestMs());
    }
    return true;
}

void BM_Read_DuringSave(benchmark::State& state)
{
    Tree* tree = treeOf(ConcurrentTreeSize);
    Wire* w = wire();
    if (!tree || !w || !readOne(w)) {
        state.SkipWithError("the WBS functions do not answer or the task was not answered");
        return;
    }
    if (g_saveAloneMs <= 0.0 && !calibrate(w, *tree)) {
        state.SkipWithError("a save failed");
        return;
    }
    const int delayMs = int(g_saveAloneMs * state.range(0) / 100);
    QObject context;
    double saveMs = 0.0;
    double leadMs = 0.0;
    int overlapping = 0;
    int runs = 0;
    for (auto _ : state) {
        const int saves = w->admin->answers();
        const int reads = w->reader->answers();
        w->admin->send(WbsModule, QStringLiteral("WbsSaveTree"), saveParams(*tree));
        int fired = 0;
        QTimer::singleShot(delayMs, &context, [&fired, w] {
            ++fired;
            w->waiter.notify();
        });
        w->waiter.waitFor(&fired, 1);
        w->reader->send(QStringLiteral("TaskServer"), QStringLiteral("TaskGetProperties"), readParams());
        const bool read = w->reader->waitForAnswer(reads);
        const bool saved = w->admin->waitForAnswer(saves);
        if (!read || !saved) {
            state.SkipWithError("a request failed or was not answered");
            break;
        }
        tree->movedAway = !tree->movedAway;
        state.SetIterationTime(msBetween(w->reader->sentAt(), w->reader->answeredAt()) / 1e3);
        saveMs += msBetween(w->admin->sentAt(), w->admin->answeredAt());
        leadMs += msBetween(w->reader->answeredAt(), w->admin->answeredAt());
        overlapping += w->reader->sentAt() < w->admin->answeredAt() ? 1 : 0;
        ++runs;
    }
    if (runs > 0) {
        state.counters["save_ms"] = saveMs / runs;
        state.counters["overlap"] = double(overlapping) / runs;
        state.counters["lead_ms"] = leadMs / runs;
        state.counters["delay_ms"] = delayMs;
    }
}

BENCHMARK(BM_Read_Idle)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_DuringSave)
    ->ArgName("at_percent")
    ->Arg(ReadOffsets.at(0))
    ->Arg(ReadOffsets.at(1))
    ->Arg(ReadOffsets.at(2))
    ->Iterations(ConcurrentIterations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- The account --------------------------------------------------------------------------

// Each tree's range of entity ids and its link and order rows at the start.
bool readRanges(Database* db)
{
    DbEntityCache* entities = DbEntityCache::instance();
    for (Tree& tree : g_trees) {
        tree.firstId = entities->entityIdFromGuid(tree.nodes.first().guid, db);
        tree.lastId = entities->entityIdFromGuid(tree.nodes.last().guid, db);
        if (tree.firstId == 0 || tree.lastId - tree.firstId + 1 != tree.nodes.size())
            return false;
    }
    return true;
}

bool prepareAccount(const QString& path)
{
    // The 100,000-node save's parameters take more than the default limit; any payload fits this.
    g_server->server()->config()->m_maxRequestParameterBytes = PayloadCodec::MaxUncompressedSize;
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    if (!g_account.prepare(&db) || AccountUsers::createUser(&db, QStringLiteral("reader"), Password).isEmpty())
        return false;
    QVector<const WbsPlan*> planned;
    g_trees.reserve(TreeSizes.size());
    for (int size : TreeSizes) {
        Tree tree;
        static_cast<WbsPlan&>(tree) = g_account.planTree(size);
        tree.toSecond = QJsonObject::fromVariantMap(saveDocument(tree, tree.to));
        tree.toFirst = QJsonObject::fromVariantMap(saveDocument(tree, tree.from));
        g_trees.append(tree);
    }
    for (const Tree& tree : qAsConst(g_trees))
        planned.append(&tree);
    // The task read during the saves: one outside the saved tree, in the small tree.
    g_readTask = g_trees.first().nodes.last().guid;
    return g_account.writeTrees(&db, planned) && readRanges(&db);
}

// Reads what the trees hold at the start, on the statements' connection once the server runs,
// and makes from it what they hold with the task moved: its child link and its branch link
// (same branch) from the second sub-project instead of the first.
bool readInitialRows()
{
    const qint32 tag = DbEntityCache::instance()->entityIdFromGuid(g_account.tagGuids.value(WbsPlanAccount::MovedBranch), plainDatabase());
    for (Tree& tree : g_trees) {
        tree.initialRows = treeRows(tree);
        const auto linkKey = [&tree](int parent, qint32 option, qint32 context) {
            return QStringLiteral("link/%1/%2/%3/%4/0")
                .arg(tree.firstId + parent)
                .arg(tree.firstId + tree.moved)
                .arg(option)
                .arg(context);
        };
        tree.movedRows = tree.initialRows;
        for (const auto& option : {qMakePair(g_account.childOption, 0), qMakePair(g_account.branchOption, tag)}) {
            if (tree.movedRows.removeAll(linkKey(tree.from, option.first, option.second)) != 1)
                return false;
            tree.movedRows.append(linkKey(tree.to, option.first, option.second));
        }
        tree.movedRows.sort();
    }
    return tag != 0;
}

// Prints the time of one call beside hand-written SQL doing the same, and the answer times of
// the one-entity request.
void printSummary(const BenchSummary& summary)
{
    using Measure = BenchSummary::Measure;
    std::printf("\nTime of one call in ms, beside hand-written SQL doing the same:\n");
    for (const Tree& tree : qAsConst(g_trees)) {
        const std::string arg = "/tree:" + std::to_string(tree.size);
        const QString nodes = QStringLiteral("%1 nodes").arg(tree.nodes.size());
        summary.printPair(QStringLiteral("WbsLoadTree, %1").arg(nodes).toStdString(), {"wire", "BM_Load_Wire" + arg},
                          {"recursive SQL", "BM_Load_Plain" + arg}, Measure::Milliseconds);
        summary.printPair(QStringLiteral("WbsSaveTree, %1, one move").arg(nodes).toStdString(),
                          {"wire", "BM_Save_Wire" + arg}, {"plain SQL", "BM_Save_Plain" + arg}, Measure::Milliseconds);
    }
    std::printf("\nTwo stages of a %d-node save in ms, the earlier form beside today's:\n",
                int(treeOf(ConcurrentTreeSize)->nodes.size()));
    summary.printPair("text of the pushed tree", {"objects", "BM_Stage_PushedTree/new:0"},
                      {"one pass", "BM_Stage_PushedTree/new:1"}, Measure::Milliseconds);
    summary.printPair("stored orders read", {"all marked", "BM_Stage_OrderRead/new:0"},
                      {"with children", "BM_Stage_OrderRead/new:1"}, Measure::Milliseconds);
    std::printf("\nAnswer time in ms of \"TaskGetProperties\" of one task from a second client:\n");
    summary.printRow("idle server", "BM_Read_Idle", Measure::Milliseconds);
    for (int offset : ReadOffsets) {
        const std::string run = "BM_Read_DuringSave/at_percent:" + std::to_string(offset);
        const BenchSummary::Figures* figures = summary.find(run);
        const std::string label = QStringLiteral("%1 %2 into a %3-node save")
                                      .arg(offset)
                                      .arg(QLatin1Char('%'))
                                      .arg(treeOf(ConcurrentTreeSize)->nodes.size())
                                      .toStdString();
        summary.printRow(label, run, Measure::Milliseconds);
        if (figures)
            std::printf("    (the save took %.1f ms; the request left %.0f ms after it, before its answer in %.0f %%"
                        " of the runs; the request's answer came %.0f ms before the save's, negative: after)\n",
                        figures->counter("save_ms"), figures->counter("delay_ms"), 100.0 * figures->counter("overlap"),
                        figures->counter("lead_ms"));
    }
    if (g_saveAloneMs > 0.0)
        std::printf("  A %d-node save alone: %.1f ms (the shorter of %d), holding the database lock for up to"
                    " %.1f ms\n",
                    int(treeOf(ConcurrentTreeSize)->nodes.size()), g_saveAloneMs, CalibrationSaves, g_saveLockMs);
    std::printf("\nLoad average (1, 5, 15 min) at the end: %s\n", qPrintable(benchLoadAverage()));
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    TestServer server;
    g_server = &server;
    if (!startBenchServer(server, prepareAccount))
        return 1;
    if (!readInitialRows()) {
        std::fprintf(stderr, "the trees' rows could not be read\n");
        server.stop();
        return 1;
    }
    const int result = runBenchmarks(argc, argv, printSummary);
    g_wire.reset();
    g_plainDb.reset();
    server.stop();
    return result;
}
