// Tags, actions and boards in an account of 10,000 tags, 1,000 boards and a task with 200
// actions, grown to 100,000 tags and 10,000 boards for the lists' second part and to 100,000
// boards for the third (run them in their order; a filter that skips the small ones only skips
// the growing), each figure beside hand-written SQL that gives the same rows, in the same run.
//
// Measured:
// - saveTags of 20 tags on a task among 10,000 tags (the tag store in-process, a session of the
//   saving user on a connection of its own): each call replaces the task's 20 tags by 20
//   others, all existing and carried by another task as well, so that nothing is created or
//   deleted: 20 detached, 20 attached, 20 positions and 40 time stamps, in one transaction,
//   committed. Beside it the same rows written in one transaction by hand-written statements,
//   one per table and kind of change (the names looked up through json_each), since SQLite
//   writes one table per statement.
// - "TagList" over the wire of a reader who saved each of the 10,000 (100,000) tags at a time of
//   its own: without parameters (her 100 most recent) and filtered by a word that a tenth of the
//   names carry, both with "name"; beside one statement each.
// - loadActions of a task's 200 actions (the action store in-process), stored in an order that
//   is not their creation order; beside one statement.
// - "BoardList" over the wire of the reader's 1,000 (10,000, 100,000) boards with "name" and
//   "color", the ones she saved last first; beside one statement.
// - The round trip alone: "TagList" of a tag name that no tag carries, which answers no object
//   after one indexed look-up, so that the lists' figures can be told apart from the wire's.
//
// The requests go over TLS on loopback to the in-process test server, one in flight at a time,
// each from a client module of the reader on her own connection; the statements run on a
// connection of their own to the server's database file, prepared once, every column of every
// row read. Before its timing each benchmark compares what it gives with the statement's rows
// (or, for the writes, the rows left behind) and stops on a difference. Wall-clock time
// throughout; the summary prints the time of one call and the ratios.
//
// Own main: the client's answers need an event loop. Needs openssl for the test certificate.

#include "support/bulkfield.h"
#include "benchplainquery.h"
#include "benchservermain.h"
#include "benchwaiter.h"

#include "actions/actionserversharedfunctionality.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "foundation/cryptoutil.h"
#include "foundation/datetimeutils.h"
#include "protocol/authdata.h"
#include "protocol/authtoken.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/sqlutil.h"
#include "session/authcache.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "session/session.h"
#include "support/accountusers.h"
#include "support/modulerequestclient.h"
#include "support/sqlrows.h"
#include "support/testserver.h"
#include "tags/tagserversharedfunctionality.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>
#include <QUuid>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace AppServer;
using Tags = TagServer::SharedFunctionality;
using Actions = ActionServer::SharedFunctionality;

namespace {

const QString Password = QStringLiteral("bench-secret");
// The account's sizes, the small one first; TagCount is the small one of the tags.
const QList<int> TagSizes{10000, 100000};
const QList<int> BoardSizes{1000, 10000, 100000};
constexpr int TagCount = 10000;
constexpr int SavedTagCount = 20;
constexpr int ActionCount = 200;
// The i-th tag is named "<word i % 10> <i>": each word starts a tenth of the names.
const QStringList Words{"alder", "birch", "cedar", "dogwood", "elm", "fir", "ginkgo", "hazel", "ilex", "juniper"};
const QString FilterWord = QStringLiteral("cedar");
// The task's tags before the first save, and the ones a save puts in their place: 20 each,
// spread over the account.
constexpr int FirstSetStart = 17;
constexpr int SecondSetStart = 263;
constexpr int SetStride = TagCount / SavedTagCount;

TestServer* g_server = nullptr;
QString g_reader;
QString g_tagger;
qint32 g_readerId = 0;
qint32 g_taggerId = 0;
qint32 g_tagType = 0;
qint32 g_boardType = 0;
qint32 g_actionType = 0;
qint32 g_childOption = 0;
qint32 g_relatedOption = 0;
// The tags and boards the account holds now.
int g_tagCount = 0;
int g_boardCount = 0;
// The task whose tags are saved, and the one holding the 200 actions.
QString g_tagged;
qint32 g_taggedId = 0;
QString g_checklist;
qint32 g_checklistId = 0;
// The names of the two sets of tags that the saves exchange, and which set the task holds now.
QStringList g_firstSet;
QStringList g_secondSet;
bool g_holdsSecondSet = false;

QString tagName(int i)
{
    return QStringLiteral("%1 %2").arg(Words.at(i % Words.size())).arg(i);
}

QStringList tagSet(int start)
{
    QStringList names;
    for (int k = 0; k < SavedTagCount; ++k)
        names << tagName(start + k * SetStride);
    return names;
}

// ---- The hand-written statements ----------------------------------------------------------

// The reader's 100 most recently saved tags with their names; tags she never saved follow.
const QString RecentTagsSql = QStringLiteral(
    "SELECT e.guid, n.field_value FROM entity_data AS e"
    " JOIN field_name_data AS n ON n.entity_id = e.entity_id"
    " LEFT JOIN field_lastmodifiedtime_private_data AS m ON m.entity_id = e.entity_id AND m.writer_id = :reader"
    " WHERE e.entity_type = :tagType AND e.deleted = 0"
    " ORDER BY m.field_value DESC LIMIT 100");

// The tags with a name word starting with the match, the reader's most recent first.
const QString FilteredTagsSql = QStringLiteral(
    "SELECT e.guid, n.field_value FROM field_name_fts AS f"
    " JOIN entity_data AS e ON e.entity_id = f.entity_id"
    " JOIN field_name_data AS n ON n.entity_id = e.entity_id"
    " LEFT JOIN field_lastmodifiedtime_private_data AS m ON m.entity_id = e.entity_id AND m.writer_id = :reader"
    " WHERE f.field_value MATCH :match AND e.entity_type = :tagType AND e.deleted = 0"
    " ORDER BY m.field_value DESC");

// The task's live actions with name and value: stored position, an action without one ranking
// first, then entity id.
const QString ActionsSql = QStringLiteral(
    "SELECT a.guid, n.field_value, v.field_value FROM field_relative_data AS r"
    " JOIN entity_data AS a ON a.entity_id = r.field_value_id"
    " LEFT JOIN field_name_data AS n ON n.entity_id = a.entity_id"
    " LEFT JOIN field_valueunit_data AS v ON v.entity_id = a.entity_id"
    " LEFT JOIN field_order_data AS o ON o.field_context_id = r.entity_id AND o.entity_id = a.entity_id"
    "  AND o.field_relative_option_id = :related AND o.field_subcontext_id = 0"
    " WHERE r.entity_id = :task AND r.field_option_id = :child AND a.entity_type = :actionType AND a.deleted = 0"
    " ORDER BY IFNULL(o.field_value_id, 0), a.entity_id");

// The boards that are not archived with name and colour, the reader's most recent first.
const QString BoardsSql = QStringLiteral(
    "SELECT e.guid, n.field_value, c.field_value FROM entity_data AS e"
    " LEFT JOIN field_lastmodifiedtime_private_data AS m ON m.entity_id = e.entity_id AND m.writer_id = :reader"
    " LEFT JOIN field_archived_data AS a ON a.entity_id = e.entity_id"
    " LEFT JOIN field_name_data AS n ON n.entity_id = e.entity_id"
    " LEFT JOIN field_color_data AS c ON c.entity_id = e.entity_id"
    " WHERE e.entity_type = :boardType AND e.deleted = 0 AND IFNULL(a.field_value, 0) = 0"
    " ORDER BY m.field_value DESC");

// The live tags of :names (a JSON array), with their index in it as "j.key".
const QString NamedTags = QStringLiteral(
    " FROM json_each(:names) AS j JOIN field_name_data AS n ON n.field_value = j.value"
    " JOIN entity_data AS e ON e.entity_id = n.entity_id WHERE e.entity_type = :tagType AND e.deleted = 0");
const QString DetachSql = QStringLiteral("DELETE FROM field_tag_data WHERE entity_id = :object");
const QString AttachSql =
    QStringLiteral("INSERT OR REPLACE INTO field_tag_data (entity_id, field_value_id) SELECT :object, e.entity_id")
    + NamedTags;
const QString ClearOrderSql = QStringLiteral(
    "DELETE FROM field_order_data WHERE field_context_id = :object AND field_relative_option_id = 0"
    " AND field_subcontext_id = 0");
const QString OrderSql =
    QStringLiteral("INSERT INTO field_order_data (entity_id, field_value_id, field_context_id,"
                   " field_relative_option_id, field_subcontext_id) SELECT e.entity_id, j.key, :object, 0, 0")
    + NamedTags;
const QString StampSql =
    QStringLiteral("INSERT OR REPLACE INTO %1 (entity_id, field_value, writer_id) SELECT e.entity_id, :now, :writer")
    + NamedTags;

// What a save leaves of the task's tags: "name@position" by position, the count of its order
// rows, and how many of its tags carry the saver's private stamp equal to the public one, at how
// many distinct times.
const QString TagRowsSql = QStringLiteral(
    "SELECT (SELECT group_concat(x, ',') FROM (SELECT n.field_value || '@' || IFNULL(o.field_value_id, '-') AS x"
    "   FROM field_tag_data AS t JOIN field_name_data AS n ON n.entity_id = t.field_value_id"
    "   LEFT JOIN field_order_data AS o ON o.entity_id = t.field_value_id AND o.field_context_id = t.entity_id"
    "    AND o.field_relative_option_id = 0 AND o.field_subcontext_id = 0"
    "   WHERE t.entity_id = :object ORDER BY o.field_value_id, n.field_value)),"
    " (SELECT COUNT(*) FROM field_order_data WHERE field_context_id = :object),"
    " (SELECT COUNT(*) || ' at ' || COUNT(DISTINCT p.field_value) FROM field_tag_data AS t"
    "   JOIN field_lastmodifiedtime_private_data AS p ON p.entity_id = t.field_value_id AND p.writer_id = :writer"
    "   JOIN field_lastmodifiedtime_data AS m ON m.entity_id = p.entity_id AND m.field_value = p.field_value"
    "    AND m.writer_id = p.writer_id"
    "   WHERE t.entity_id = :object)");

PlainStatement recentTagsStatement()
{
    return {RecentTagsSql, {{":reader", g_readerId}, {":tagType", g_tagType}}, 2};
}

PlainStatement filteredTagsStatement()
{
    return {FilteredTagsSql,
            {{":reader", g_readerId}, {":tagType", g_tagType}, {":match", QStringLiteral("\"%1*\"").arg(FilterWord)}},
            2};
}

PlainStatement actionsStatement()
{
    return {ActionsSql,
            {{":task", g_checklistId},
             {":child", g_childOption},
             {":related", g_relatedOption},
             {":actionType", g_actionType}},
            3};
}

PlainStatement boardsStatement()
{
    return {BoardsSql, {{":reader", g_readerId}, {":boardType", g_boardType}}, 2};
}

// The statements' and the stores' connection, and the stores' sessions on it; both go before the
// server stops.
std::unique_ptr<Database> g_plainDb;
std::map<QString, std::unique_ptr<Session>> g_sessions;

Database* plainDatabase()
{
    if (!g_plainDb) {
        g_plainDb = std::make_unique<Database>();
        g_plainDb->init(g_server->server()->config()->m_dbLocation);
    }
    return g_plainDb.get();
}

// ---- In-process: the stores ---------------------------------------------------------------

// A session of user on the plain connection, as the server's sessions are for requests.
Session* sessionOf(const QString& user)
{
    auto found = g_sessions.find(user);
    if (found == g_sessions.end()) {
        auto session = std::make_unique<Session>(plainDatabase(), nullptr);
        AuthToken token;
        token.setUserGuid(user);
        token.setAccessGranted();
        session->authCache()->setCachedToken(&token, QStringLiteral("digest"));
        found = g_sessions.emplace(user, std::move(session)).first;
    }
    return found->second.get();
}

QStringList actionKeys(const QJsonArray& actions)
{
    QStringList keys;
    for (const QJsonValue& value : actions) {
        const QJsonObject action = value.toObject();
        keys << QStringLiteral("%1/%2/%3")
                    .arg(action.value(QStringLiteral("guid")).toString(), action.value(QStringLiteral("name")).toString())
                    .arg(action.value(QStringLiteral("value")).toInt());
    }
    return keys;
}

void BM_LoadActions_Store(benchmark::State& state)
{
    const Actions store(sessionOf(g_reader));
    bool ok = false;
    const QStringList expected = readPlainKeys(plainDatabase(), actionsStatement(), &ok);
    if (!ok || expected.size() != ActionCount || actionKeys(store.loadActions(g_checklist)) != expected) {
        state.SkipWithError("loadActions differs from the hand-written statement's rows");
        return;
    }
    int rows = 0;
    for (auto _ : state)
        rows = store.loadActions(g_checklist).size();
    state.counters["rows"] = rows;
}

void BM_LoadActions_Plain(benchmark::State& state)
{
    timePlainStatement(state, plainDatabase(), actionsStatement());
}

BENCHMARK(BM_LoadActions_Store)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadActions_Plain)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same rows as saveTags of names on the tagged task by the tagger, by hand.
class PlainTagSave
{
public:
    explicit PlainTagSave(Database* db)
        : m_db(db)
        , m_detach(db)
        , m_attach(db)
        , m_clearOrder(db)
        , m_order(db)
        , m_stampPublic(db)
        , m_stampPrivate(db)
    {
        m_ok = m_detach.prepare(DetachSql) && m_attach.prepare(AttachSql) && m_clearOrder.prepare(ClearOrderSql)
               && m_order.prepare(OrderSql) && m_stampPublic.prepare(StampSql.arg("field_lastmodifiedtime_data"))
               && m_stampPrivate.prepare(StampSql.arg("field_lastmodifiedtime_private_data"));
    }

    bool save(const QStringList& names)
    {
        SqlTransaction transaction(m_db);
        const QString json =
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact));
        const QString now = utcDateTimeToString(QDateTime::currentDateTimeUtc());
        for (OrvoSqlQuery* query : {&m_detach, &m_attach, &m_clearOrder, &m_order, &m_stampPublic, &m_stampPrivate})
            query->bindValue(QStringLiteral(":object"), g_taggedId);
        for (OrvoSqlQuery* query : {&m_attach, &m_order, &m_stampPublic, &m_stampPrivate}) {
            query->bindValue(QStringLiteral(":names"), json);
            query->bindValue(QStringLiteral(":tagType"), g_tagType);
        }
        for (OrvoSqlQuery* query : {&m_stampPublic, &m_stampPrivate}) {
            query->bindValue(QStringLiteral(":now"), now);
            query->bindValue(QStringLiteral(":writer"), g_taggerId);
        }
        return m_ok && transaction.isActive() && m_detach.exec() && m_attach.exec() && m_clearOrder.exec()
               && m_order.exec() && m_stampPublic.exec() && m_stampPrivate.exec() && transaction.commit();
    }

private:
    Database* m_db;
    OrvoSqlQuery m_detach;
    OrvoSqlQuery m_attach;
    OrvoSqlQuery m_clearOrder;
    OrvoSqlQuery m_order;
    OrvoSqlQuery m_stampPublic;
    OrvoSqlQuery m_stampPrivate;
    bool m_ok = false;
};

bool storeSave(const QStringList& names)
{
    SqlTransaction transaction(plainDatabase());
    QJsonArray tags;
    for (const QString& name : names)
        tags.append(QJsonObject{{QStringLiteral("name"), name}});
    try {
        return Tags(sessionOf(g_tagger)).saveTags(g_tagged, tags) && transaction.commit();
    } catch (const Tags::Error& error) {
        std::fprintf(stderr, "saveTags: %s\n", error.what());
        return false;
    }
}

// The set the task does not hold, which the next save puts in place.
const QStringList& nextSet()
{
    return g_holdsSecondSet ? g_firstSet : g_secondSet;
}

// TagRowsSql's three figures of the tagged task, joined by " | ".
QString taggedRows()
{
    OrvoSqlQuery query(plainDatabase());
    query.prepare(TagRowsSql);
    query.bindValue(QStringLiteral(":object"), g_taggedId);
    query.bindValue(QStringLiteral(":writer"), g_taggerId);
    if (!query.exec() || !query.next())
        return QString();
    return QStringLiteral("%1 | %2 | %3")
        .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
}

// What a save of names leaves behind, written out.
QString expectedRows(const QStringList& names)
{
    QStringList attached;
    for (int i = 0; i < names.size(); ++i)
        attached << QStringLiteral("%1@%2").arg(names.at(i)).arg(i);
    return QStringLiteral("%1 | %2 | %2 at 1").arg(attached.join(QLatin1Char(','))).arg(names.size());
}

// Saves both sets in turn with save and compares each time what is left with expectedRows.
bool savesAsExpected(const std::function<bool(const QStringList&)>& save)
{
    for (int turn = 0; turn < 2; ++turn) {
        const QStringList names = nextSet();
        if (!save(names))
            return false;
        g_holdsSecondSet = !g_holdsSecondSet;
        const QString rows = taggedRows();
        if (rows != expectedRows(names)) {
            std::fprintf(stderr, "left behind: %s\nexpected:    %s\n", qPrintable(rows), qPrintable(expectedRows(names)));
            return false;
        }
    }
    return true;
}

void runSaves(benchmark::State& state, const std::function<bool(const QStringList&)>& save)
{
    if (!savesAsExpected(save)) {
        state.SkipWithError("the saves left other rows than expected");
        return;
    }
    for (auto _ : state) {
        if (!save(nextSet())) {
            state.SkipWithError("a save failed");
            break;
        }
        g_holdsSecondSet = !g_holdsSecondSet;
    }
    state.counters["rows"] = SavedTagCount;
}

void BM_SaveTags_Store(benchmark::State& state)
{
    runSaves(state, storeSave);
}

void BM_SaveTags_Plain(benchmark::State& state)
{
    PlainTagSave plain(plainDatabase());
    runSaves(state, [&plain](const QStringList& names) { return plain.save(names); });
}

BENCHMARK(BM_SaveTags_Store)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTags_Plain)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- The wire -----------------------------------------------------------------------------

// One entity to write: its type, name, the reader's stamp, colour, value and position (the
// last four null where the kind has none).
struct PlanRow
{
    qint32 type = 0;
    QString name;
    QVariant stamp;
    QVariant color;
    QVariant value;
    QVariant position;
};

QVector<PlanRow> tagRows(int first, int last);
QVector<PlanRow> boardRows(int first, int last);
bool writeEntities(Database* db, const QVector<PlanRow>& rows);

// Grows the account to count entities of one kind (*held of them now) with rowsOf; false when it
// holds more already or a step failed.
bool ensureCount(int* held, int count, const std::function<QVector<PlanRow>(int, int)>& rowsOf)
{
    if (*held > count)
        return false;
    if (*held < count) {
        if (!writeEntities(plainDatabase(), rowsOf(*held, count)))
            return false;
        *held = count;
    }
    return true;
}

// The reader's client session on the test server, one request module per server module, whose
// answers are counted in this thread.
class ReaderPeer
{
public:
    ~ReaderPeer()
    {
        for (ModuleRequestClient* client : qAsConst(m_clients))
            client->setDone();
    }

    bool setUp()
    {
        return connectBenchSession(m_session, *g_server,
                                   AuthData(QStringLiteral("reader"), CryptoUtil::makePassHash(Password)), m_waiter);
    }

    // Sends one request and waits for its answer; false when it failed or none came in time.
    bool exchange(const QString& module, const QString& function, const QVariantMap& params)
    {
        ModuleRequestClient* client = clientFor(module);
        if (!client)
            return false;
        const int target = m_answers + 1;
        client->request(function, params);
        return m_waiter.waitFor(&m_answers, target) && m_code == 0;
    }

    // "guid/name" of each answered object.
    QStringList keys() const
    {
        QStringList keys;
        for (const QVariant& object : m_data.value(QStringLiteral("objects")).toList()) {
            const QVariantMap map = object.toMap();
            keys << map.value(QStringLiteral("guid")).toString() + QLatin1Char('/')
                        + map.value(QStringLiteral("name")).toString();
        }
        return keys;
    }

    int objectCount() const { return m_data.value(QStringLiteral("objects")).toList().size(); }

private:
    ModuleRequestClient* clientFor(const QString& module)
    {
        if (ModuleRequestClient* known = m_clients.value(module))
            return known;
        auto* client = m_session.createClient<ModuleRequestClient>(OrvoSession::Main);
        if (!client)
            return nullptr;
        client->setUp(module, &m_context, [this](const QString&, int code, const QVariantMap& data) {
            m_code = code;
            m_data = data;
            ++m_answers;
            m_waiter.notify();
        });
        m_clients.insert(module, client);
        return client;
    }

    QObject m_context;
    BenchWaiter m_waiter{60000};
    OrvoSession m_session;
    QHash<QString, ModuleRequestClient*> m_clients;
    int m_answers = 0;
    int m_code = -1;
    QVariantMap m_data;
};

std::unique_ptr<ReaderPeer> g_peer;

// The request, timed after its first answer has been found equal to the statement's rows.
void runWire(benchmark::State& state, const QString& module, const QString& function, const QVariantMap& params,
             const PlainStatement& statement, int expectedRows)
{
    if (!g_peer) {
        auto peer = std::make_unique<ReaderPeer>();
        if (peer->setUp())
            g_peer = std::move(peer);
    }
    if (!g_peer || !g_peer->exchange(module, function, params)) {
        state.SkipWithError("the client did not connect or the first request failed");
        return;
    }
    bool ok = false;
    const QStringList expected = readPlainKeys(plainDatabase(), statement, &ok);
    if (!ok || expected.size() != expectedRows || g_peer->keys() != expected) {
        state.SkipWithError("the answer differs from the hand-written statement's rows");
        return;
    }
    for (auto _ : state) {
        if (!g_peer->exchange(module, function, params)) {
            state.SkipWithError("the request failed or was not answered");
            break;
        }
    }
    state.counters["rows"] = g_peer->objectCount();
}

// The statement of the round trip: the live tags named NoTagName, of which there are none.
const QString NoTagName = QStringLiteral("no tag is named so");
const QString NamedTagSql = QStringLiteral(
    "SELECT e.guid, n.field_value FROM field_name_data AS n JOIN entity_data AS e ON e.entity_id = n.entity_id"
    " WHERE n.field_value = :name AND e.entity_type = :tagType AND e.deleted = 0");

void BM_RoundTrip_Wire(benchmark::State& state)
{
    const QVariantMap params{{QStringLiteral("tagName"), NoTagName}};
    runWire(state, QStringLiteral("TagServer"), QStringLiteral("TagList"), params,
            {NamedTagSql, {{":name", NoTagName}, {":tagType", g_tagType}}, 2}, 0);
}

BENCHMARK(BM_RoundTrip_Wire)->UseRealTime()->Unit(benchmark::kMillisecond);

bool ensureTags(benchmark::State& state)
{
    if (ensureCount(&g_tagCount, int(state.range(0)), tagRows))
        return true;
    state.SkipWithError("the account holds more tags already, or growing it failed");
    return false;
}

void BM_TagList_Wire(benchmark::State& state)
{
    if (!ensureTags(state))
        return;
    const bool filtered = state.range(1) != 0;
    QVariantMap params{{QStringLiteral("properties"), QStringList{QStringLiteral("name")}}};
    if (filtered)
        params.insert(QStringLiteral("filter"), FilterWord);
    runWire(state, QStringLiteral("TagServer"), QStringLiteral("TagList"), params,
            filtered ? filteredTagsStatement() : recentTagsStatement(),
            filtered ? g_tagCount / Words.size() : 100);
}

void BM_TagList_Plain(benchmark::State& state)
{
    if (ensureTags(state))
        timePlainStatement(state, plainDatabase(), state.range(1) ? filteredTagsStatement() : recentTagsStatement());
}

bool ensureBoards(benchmark::State& state)
{
    if (ensureCount(&g_boardCount, int(state.range(0)), boardRows))
        return true;
    state.SkipWithError("the account holds more boards already, or growing it failed");
    return false;
}

void BM_BoardList_Wire(benchmark::State& state)
{
    if (!ensureBoards(state))
        return;
    const QVariantMap params{{QStringLiteral("properties"), QStringList{QStringLiteral("name"), QStringLiteral("color")}}};
    runWire(state, QStringLiteral("BoardServer"), QStringLiteral("BoardList"), params, boardsStatement(), g_boardCount);
}

void BM_BoardList_Plain(benchmark::State& state)
{
    if (ensureBoards(state))
        timePlainStatement(state, plainDatabase(), boardsStatement());
}

// Registered in the order of the sizes, each size's lists together, so that the account only
// grows.
[[maybe_unused]] const bool g_registered = [] {
    const auto add = [](const char* name, void (*function)(benchmark::State&)) {
        return benchmark::RegisterBenchmark(name, function)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    for (int size = 0; size < BoardSizes.size(); ++size) {
        // The tags stop at their second size; the boards grow on alone.
        for (int filter : {0, 1}) {
            if (size >= TagSizes.size())
                continue;
            add("BM_TagList_Wire", BM_TagList_Wire)->ArgNames({"tags", "filter"})->Args({TagSizes.at(size), filter});
            add("BM_TagList_Plain", BM_TagList_Plain)->ArgNames({"tags", "filter"})->Args({TagSizes.at(size), filter});
        }
        add("BM_BoardList_Wire", BM_BoardList_Wire)->ArgName("boards")->Arg(BoardSizes.at(size));
        add("BM_BoardList_Plain", BM_BoardList_Plain)->ArgName("boards")->Arg(BoardSizes.at(size));
    }
    return true;
}();

// ---- The account --------------------------------------------------------------------------

// Stamps in an order of their own (7919 and 617 share no factor with the counts), each size's
// new tags and boards in a range of their own above the ones before, so that no two stamps tie.
QVariant stampAt(qint64 offsetSeconds)
{
    return utcDateTimeToString(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(offsetSeconds));
}

QVector<PlanRow> tagRows(int first, int last)
{
    QVector<PlanRow> rows;
    const QVariant none(QVariant::Int);
    const qint64 base = first == 0 ? 0 : 10 * qint64(first);
    for (int i = first; i < last; ++i)
        rows.append({g_tagType, tagName(i), stampAt(base + (qint64(i) * 7919) % (last - first)), none, none, none});
    return rows;
}

QVector<PlanRow> boardRows(int first, int last)
{
    QVector<PlanRow> rows;
    const QVariant none(QVariant::Int);
    const qint64 base = 20 * qint64(TagSizes.last()) + 10 * qint64(first);
    for (int i = first; i < last; ++i)
        rows.append({g_boardType, QStringLiteral("Board %1").arg(i),
                     stampAt(base + (qint64(i) * 617) % (last - first)), 0x204060 + 97 * i, none, none});
    return rows;
}

// Positions in an order of their own (73 shares no factor with 200).
QVector<PlanRow> actionRows()
{
    QVector<PlanRow> rows;
    const QVariant none(QVariant::Int);
    for (int i = 0; i < ActionCount; ++i)
        rows.append({g_actionType, QStringLiteral("Step %1").arg(i), QVariant(QVariant::String), none,
                     i % 4 == 0 ? 100 : 0, (i * 73) % ActionCount});
    return rows;
}

// The rows into a plan table, and from there into the account's tables with one statement
// each: entities, names, the reader's stamps, colours, values, the actions' links and
// positions.
bool writeEntities(Database* db, const QVector<PlanRow>& rows)
{
    if (!SqlRows::run(db, QStringLiteral("CREATE TEMP TABLE bench_plan (n INTEGER PRIMARY KEY, type INTEGER,"
                                         " guid TEXT, name TEXT, stamp TEXT, color INTEGER, value INTEGER,"
                                         " position INTEGER)")))
        return false;
    SqlTransaction transaction(db);
    {
        OrvoSqlQuery plan(db);
        if (!transaction.isActive()
            || !plan.prepare(QStringLiteral("INSERT INTO bench_plan VALUES (?, ?, ?, ?, ?, ?, ?, ?)")))
            return false;
        for (int n = 0; n < rows.size(); ++n) {
            const PlanRow& row = rows.at(n);
            for (const QVariant& column : {QVariant(n), QVariant(row.type), QVariant(QUuid::createUuid().toString()),
                                           QVariant(row.name), row.stamp, row.color, row.value, row.position})
                plan.addBindValue(column);
            if (!plan.exec())
                return false;
        }
    }
    const QString fromPlan = QStringLiteral(" FROM bench_plan AS p CROSS JOIN entity_data AS e ON e.guid = p.guid");
    const bool written =
        SqlRows::run(db, QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid, deleted)"
                                        " SELECT type, 1, '2024-01-01 00:00:00', guid, 0 FROM bench_plan ORDER BY n"))
        && writeFieldInBulk(db, QStringLiteral("name"),
                            "SELECT e.entity_id, p.name" + fromPlan + " WHERE p.name IS NOT NULL")
        && SqlRows::run(db,
                        "INSERT INTO field_lastmodifiedtime_private_data (entity_id, field_value, writer_id)"
                        " SELECT e.entity_id, p.stamp, ?" + fromPlan + " WHERE p.stamp IS NOT NULL",
                        {g_readerId})
        && SqlRows::run(db, "INSERT INTO field_color_data (entity_id, field_value) SELECT e.entity_id, p.color" + fromPlan
                                + " WHERE p.color IS NOT NULL")
        && SqlRows::run(db, "INSERT INTO field_valueunit_data (entity_id, field_value) SELECT e.entity_id, p.value"
                                + fromPlan + " WHERE p.value IS NOT NULL")
        && SqlRows::run(db,
                        "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id)"
                        " SELECT ?, e.entity_id, ?, 0" + fromPlan + " WHERE p.position IS NOT NULL",
                        {g_checklistId, g_childOption})
        && SqlRows::run(db,
                        "INSERT INTO field_order_data (entity_id, field_value_id, field_context_id,"
                        " field_relative_option_id, field_subcontext_id) SELECT e.entity_id, p.position, ?, ?, 0"
                            + fromPlan + " WHERE p.position IS NOT NULL",
                        {g_checklistId, g_relatedOption});
    return written && transaction.commit() && SqlRows::run(db, QStringLiteral("DROP TABLE bench_plan"));
}

// The first set on the tagged task, in its order; both sets on a second task, so that no save
// leaves a tag without attachment.
bool attachSets(Database* db, qint32 holderId)
{
    const QString attach = QStringLiteral("INSERT INTO field_tag_data (entity_id, field_value_id)"
                                          " SELECT ?, entity_id FROM field_name_data WHERE field_value = ?");
    const QString order = QStringLiteral(
        "INSERT INTO field_order_data (entity_id, field_value_id, field_context_id, field_relative_option_id,"
        " field_subcontext_id) SELECT entity_id, ?, ?, 0, 0 FROM field_name_data WHERE field_value = ?");
    for (int i = 0; i < SavedTagCount; ++i) {
        const QString first = g_firstSet.at(i);
        if (!SqlRows::run(db, attach, {g_taggedId, first}) || !SqlRows::run(db, order, {i, g_taggedId, first})
            || !SqlRows::run(db, attach, {holderId, first}) || !SqlRows::run(db, attach, {holderId, g_secondSet.at(i)}))
            return false;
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
    g_reader = AccountUsers::createUser(&db, QStringLiteral("reader"), Password);
    g_tagger = AccountUsers::createUser(
        &db, QStringLiteral("tagger"), Password,
        {QStringLiteral("login"), QStringLiteral("write_task"), QStringLiteral("write_tags")});
    Utility::SqlUtil util(&db);
    g_tagged = util.createEntity(nullptr, EntityTypeIds::Task);
    g_checklist = util.createEntity(nullptr, EntityTypeIds::Task);
    const QString holder = util.createEntity(nullptr, EntityTypeIds::Task);
    if (g_reader.isEmpty() || g_tagger.isEmpty() || g_tagged.isEmpty() || g_checklist.isEmpty() || holder.isEmpty())
        return false;
    g_readerId = entities->entityIdFromGuid(g_reader, &db);
    g_taggerId = entities->entityIdFromGuid(g_tagger, &db);
    g_taggedId = entities->entityIdFromGuid(g_tagged, &db);
    g_checklistId = entities->entityIdFromGuid(g_checklist, &db);
    g_tagType = entities->dbIdFromEntityType(EntityTypeIds::Tag, &db);
    g_boardType = entities->dbIdFromEntityType(EntityTypeIds::Board, &db);
    g_actionType = entities->dbIdFromEntityType(EntityTypeIds::Action, &db);
    g_childOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, &db);
    g_relatedOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Related, &db);
    g_firstSet = tagSet(FirstSetStart);
    g_secondSet = tagSet(SecondSetStart);
    if (g_tagType == 0 || g_boardType == 0 || g_actionType == 0 || g_childOption == 0 || g_relatedOption == 0
        || !writeEntities(&db, tagRows(0, TagSizes.first()) + boardRows(0, BoardSizes.first()) + actionRows())
        || !attachSets(&db, entities->entityIdFromGuid(holder, &db)))
        return false;
    g_tagCount = TagSizes.first();
    g_boardCount = BoardSizes.first();
    return true;
}

// Prints the time of one call beside hand-written SQL giving the same rows.
void printSummary(const BenchSummary& summary)
{
    using Measure = BenchSummary::Measure;
    std::printf("\nTime of one call in ms, beside hand-written SQL giving the same rows:\n");
    summary.printPair("saveTags, 20 of 10,000 tags", {"store", "BM_SaveTags_Store"},
                      {"plain SQL", "BM_SaveTags_Plain"}, Measure::Milliseconds);
    summary.printPair("loadActions, 200 actions", {"store", "BM_LoadActions_Store"},
                      {"plain SQL", "BM_LoadActions_Plain"}, Measure::Milliseconds);
    summary.printRow("round trip, TagList of no tag", "BM_RoundTrip_Wire", Measure::Milliseconds);
    for (int size = 0; size < BoardSizes.size(); ++size) {
        if (size < TagSizes.size()) {
            const int tags = TagSizes.at(size);
            const std::string tagRun = "/tags:" + std::to_string(tags) + "/filter:";
            summary.printPair("TagList of " + std::to_string(tags) + ", the 100 most recent",
                              {"wire", "BM_TagList_Wire" + tagRun + "0"},
                              {"plain SQL", "BM_TagList_Plain" + tagRun + "0"}, Measure::Milliseconds);
            summary.printPair("TagList of " + std::to_string(tags) + ", filtered (" + std::to_string(tags / 10) + ")",
                              {"wire", "BM_TagList_Wire" + tagRun + "1"},
                              {"plain SQL", "BM_TagList_Plain" + tagRun + "1"}, Measure::Milliseconds);
        }
        const int boards = BoardSizes.at(size);
        const std::string boardRun = "/boards:" + std::to_string(boards);
        summary.printPair("BoardList, " + std::to_string(boards) + " with name, color",
                          {"wire", "BM_BoardList_Wire" + boardRun}, {"plain SQL", "BM_BoardList_Plain" + boardRun},
                          Measure::Milliseconds);
    }
}

} // namespace

VELTRANE_SERVER_BENCHMARK_MAIN(g_server, prepareAccount, printSummary, [] {
    g_peer.reset();
    g_sessions.clear();
    g_plainDb.reset();
})
