// Time efforts on accounts where one user has 10,000 and 100,000 efforts: creating an effort with
// the overlap check beside the bare insert, and "TimeEffortList" of a project beside one
// hand-written statement giving the same efforts, in the same run.
//
// The account: a user "tracker" whose efforts are 30 minutes at the start of consecutive hours
// from 2000-01-01 08:00 UTC on. The first 10,000 are on the 1,000 tasks of the listed project,
// ten each; the account holds those for the first half of the benchmarks and is grown to 100,000
// efforts (the 90,000 more on the 1,000 tasks of a second project) for the second (run them in
// their order; a filter that skips the small ones only skips the growing). The rows go in with
// bulk statements, in one transaction each.
//
// Measured, in-process on a session of the tracker over the server's database file (a
// connection of its own), for each size:
// - Check: what "TimeEffortCreate" does in the database for a finished effort: in one
//   transaction the overlap rule (SharedFunctionality::clearSpan, one pass, as the span is free)
//   and the writes (entity, start and finish, the link from its source task), committed.
// - Bare: the same writes in one transaction without the check.
// - Overlap: clearSpan alone, in a transaction that is rolled back.
// The new effort takes 10 minutes in the gap after the middle stored effort, touching no
// neighbour's minute, so no bound moves; it is hard-deleted after each call (not timed), so
// every call sees the same account.
//
// And "TimeEffortList" of the listed project (1,000 tasks, 10,000 efforts) with "startDate" and
// "finishDate", asked through TimeEffortClient by the administrator over TLS on loopback to the
// in-process test server (the efforts are the tracker's, so the list checks the administrator's
// right to read each task), beside one statement on the in-process benchmarks' connection,
// prepared once, every column of every row read: the project's child tasks' efforts with their
// dates. Before
// its timing the list's efforts are compared with the statement's rows (as a set) and a
// difference stops it.
//
// Where the list's time goes, each stage alone and in-process, for the administrator with the
// request's parameters (BM_TimeEffortStage_*): the walk of the project's tree; the list itself
// (the walk again, then one statement for the efforts with their dates, sources, owners and tags,
// one for the references, and the answer's objects); the rights filter over that list; the
// answer's encoding as the wire carries it (stream and compression) and its decoding at the
// client; and the client's conversion of the decoded list into the array its signal carries.
// The answer's stages twice: as objects (the form of every client before, with the generic
// conversion beside the client module's own) and by column (the form the client module asks for
// now, made from the objects on the server). What the wire figure holds beyond the sum of one
// form's stages is the transfer and the hand-overs between threads.
//
// The overlap check runs a statement of its own whose candidates come from short ranges of the
// date indexes (what starts or finishes within the span, and the owner's last effort before it),
// so it should not grow with the efforts in the account. The summary prints the time of one call
// with check and bare, their ratio, how each figure grows from 10,000 to 100,000 efforts, and the
// list beside its statement.
// Wall-clock time throughout. Own main: the client's answers need an event loop. Needs openssl
// for the test certificate.

#include "benchplainquery.h"
#include "benchservermain.h"
#include "benchwaiter.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "db/sqltransaction.h"
#include "links/linkserver.h"
#include "protocol/authdata.h"
#include "protocol/authtoken.h"
#include "protocol/eventdata.h"
#include "protocol/payloadcodec.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/authcache.h"
#include "session/orvosession.h"
#include "session/session.h"
#include "support/accountusers.h"
#include "support/effortplanaccount.h"
#include "support/sqlrows.h"
#include "support/testserver.h"
#include "timetracking/timeeffortanswerarray.h"
#include "timetracking/timeeffortclient.h"
#include "timetracking/timeeffortlistcolumns.h"
#include "timetracking/timeeffortserver.h"
#include "timetracking/timeeffortserversharedfunctionality.h"
#include "timetracking/timeeffortsourcetree.h"

#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace AppServer;

namespace {

using Efforts = TimeEffortServer::SharedFunctionality;

const QString Password = QStringLiteral("bench-secret");
const QList<int> Sizes{10000, 100000};
// Tasks in each of the two projects; the listed one holds the first Sizes.first() efforts.
constexpr int TasksPerProject = 1000;
const QDateTime FirstStart(QDate(2000, 1, 1), QTime(8, 0), Qt::UTC);
constexpr int EffortStepSeconds = 3600;
constexpr int EffortSeconds = 1800;
const QStringList ListedProperties{QStringLiteral("startDate"), QStringLiteral("finishDate")};

TestServer* g_server = nullptr;
QString g_tracker;
qint32 g_trackerId = 0;
QString g_listedProject;
QStringList g_listedTasks;
QStringList g_otherTasks;
int g_effortCount = 0;

// ---- The account --------------------------------------------------------------------------

EffortPlanAccount g_plan;

// The stored effort of index i, and the tasks it is on: the listed project's for the first size.
PlannedEntity plannedEffort(int i)
{
    const QStringList& tasks = i < Sizes.first() ? g_listedTasks : g_otherTasks;
    return EffortPlanAccount::plannedEffort(tasks.at(i % TasksPerProject),
                                            FirstStart.addSecs(qint64(i) * EffortStepSeconds), EffortSeconds);
}

bool addEfforts(Database* db, int first, int last)
{
    QList<PlannedEntity> rows;
    for (int i = first; i < last; ++i)
        rows.append(plannedEffort(i));
    return g_plan.addEfforts(db, g_trackerId, rows);
}

// The ids the bulk statements use, and the tracker.
bool readIds(Database* db)
{
    if (!g_plan.readIds(db))
        return false;
    g_tracker = AccountUsers::createUser(db, QStringLiteral("tracker"), Password);
    g_trackerId = DbEntityCache::instance()->entityIdFromGuid(g_tracker, db);
    return g_trackerId != 0;
}

// The two projects and the efforts of the first size.
bool prepareAccount(const QString& path)
{
    Database db;
    db.init(path);
    if (!db.isOpen() || !readIds(&db))
        return false;
    g_listedProject = g_plan.addProject(&db, TasksPerProject, &g_listedTasks);
    if (g_listedProject.isEmpty() || g_plan.addProject(&db, TasksPerProject, &g_otherTasks).isEmpty() || !addEfforts(&db, 0, Sizes.first()))
        return false;
    g_effortCount = Sizes.first();
    return true;
}

// ---- In-process: the tracker's session ----------------------------------------------------

// The connection of the in-process benchmarks and the hand-written statement, and the tracker's
// session on it; both go before the server stops.
std::unique_ptr<Database> g_db;
std::unique_ptr<Session> g_session;

Session* trackerSession()
{
    if (!g_session) {
        g_db = std::make_unique<Database>();
        g_db->init(g_server->server()->config()->m_dbLocation);
        g_session = std::make_unique<Session>(g_db.get(), nullptr);
        AuthToken token;
        token.setUserGuid(g_tracker);
        token.setAccessGranted();
        g_session->authCache()->setCachedToken(&token, QStringLiteral("digest"));
    }
    return g_session.get();
}

// Grows the account to count efforts; false when it holds more already or a step failed.
bool ensureEfforts(int count)
{
    if (g_effortCount > count)
        return false;
    if (g_effortCount < count) {
        if (!addEfforts(trackerSession()->database(), g_effortCount, count))
            return false;
        g_effortCount = count;
    }
    return true;
}

// The span of the new effort: 10 minutes in the gap after the middle stored effort, on a task
// of the other project.
struct NewEffort
{
    QDateTime begin;
    QDateTime end;
    QString source;
};

NewEffort newEffort()
{
    const QDateTime begin = FirstStart.addSecs(qint64(g_effortCount / 2) * EffortStepSeconds + 2400);
    return {begin, begin.addSecs(600), g_otherTasks.first()};
}

// The writes of a create: entity, dates and the link from its source, in the caller's
// transaction. The new effort's guid; empty when a step failed.
QString writeEffort(Session* session, const NewEffort& effort, const QDateTime& begin, const QDateTime& end)
{
    const QString guid = Utility::SqlUtil(session).createEntity(session, TimeEffortServer::TimeEffortEntityType,
                                                                nullptr, nullptr, g_tracker);
    if (guid.isEmpty())
        return QString();
    PropertyAccess dates(session, TimeEffortServer::TimeEffortBundle, guid, PropertyAccess::Local);
    if (!dates.writeValue(PropertyIds::StartDate, begin) || !dates.writeValue(PropertyIds::FinishDate, end))
        return QString();
    LinkServer::SharedFunctionality links(session);
    if (links.addLinks(TimeEffortServer::EffortLinkType, effort.source, {guid}).second != QStringList{guid})
        return QString();
    return guid;
}

// One create with the overlap check, as the function runs it; the guid, empty when the span
// was not clear or a step failed.
QString createChecked(Session* session, const NewEffort& effort)
{
    SqlTransaction transaction(session->database());
    if (!transaction.isActive())
        return QString();
    const Efforts::SpanDecision span =
        Efforts(session).clearSpan(g_tracker, QString(), effort.begin, effort.begin, effort.end);
    if (!span.clear)
        return QString();
    const QString guid = writeEffort(session, effort, span.begin, span.end);
    return !guid.isEmpty() && transaction.commit() ? guid : QString();
}

QString createBare(Session* session, const NewEffort& effort)
{
    SqlTransaction transaction(session->database());
    if (!transaction.isActive())
        return QString();
    const QString guid = writeEffort(session, effort, effort.begin, effort.end);
    return !guid.isEmpty() && transaction.commit() ? guid : QString();
}

// clearSpan alone, rolled back; the guid of no effort, but a text when the span was clear.
QString overlapOnly(Session* session, const NewEffort& effort)
{
    SqlTransaction transaction(session->database());
    if (!transaction.isActive())
        return QString();
    const bool clear = Efforts(session).clearSpan(g_tracker, QString(), effort.begin, effort.begin, effort.end).clear;
    return clear ? QStringLiteral("clear") : QString();
}

bool removeEffort(Session* session, const QString& guid)
{
    SqlTransaction transaction(session->database());
    if (!transaction.isActive())
        return false;
    const bool deleted = Efforts(session).deleteEffort(guid);
    return deleted && transaction.commit();
}

using Create = QString (*)(Session*, const NewEffort&);

// Times create on an account of size efforts; an effort it wrote is deleted after each call,
// untimed.
void runCreate(benchmark::State& state, int size, Create create, bool writes)
{
    if (!ensureEfforts(size)) {
        state.SkipWithError("the account could not be brought to its size (run the sizes in order)");
        return;
    }
    Session* session = trackerSession();
    const NewEffort effort = newEffort();
    for (auto _ : state) {
        const QString guid = create(session, effort);
        state.PauseTiming();
        if (guid.isEmpty() || (writes && !removeEffort(session, guid))) {
            state.SkipWithError("the span was not clear or a statement failed");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["efforts"] = size;
}

// ---- Over the wire: the list --------------------------------------------------------------

// The efforts of the listed project's child tasks, as "guid/task/start/finish".
PlainStatement listStatement()
{
    return {QStringLiteral("SELECT eff.guid, t.guid, s.field_value, f.field_value FROM field_relative_data AS c"
                           " JOIN entity_data AS t ON t.entity_id = c.field_value_id AND t.deleted = 0"
                           " JOIN field_relative_data AS l ON l.entity_id = t.entity_id"
                           "  AND l.field_option_id = :effort AND l.field_context_id = 0"
                           " JOIN entity_data AS eff ON eff.entity_id = l.field_value_id AND eff.deleted = 0"
                           " LEFT JOIN field_startdate_data AS s ON s.entity_id = eff.entity_id"
                           " LEFT JOIN field_finishdate_data AS f ON f.entity_id = eff.entity_id"
                           " WHERE c.entity_id = (SELECT entity_id FROM entity_data WHERE guid = :project)"
                           " AND c.field_option_id = :child"),
            {{QStringLiteral(":effort"), g_plan.effortOption},
             {QStringLiteral(":project"), g_listedProject},
             {QStringLiteral(":child"), g_plan.childOption}},
            4,
            true};
}

// The administrator's session with a TimeEffortClient, whose answers are counted in this thread.
class ListPeer
{
public:
    ~ListPeer()
    {
        if (m_client)
            m_client->setDone();
    }

    bool setUp()
    {
        if (!connectBenchSession(m_session, *g_server, AuthData(TestServer::adminName(), TestServer::adminPassForm()),
                                 m_waiter))
            return false;
        m_client = m_session.createClient<TimeEffortClient>(OrvoSession::Main);
        if (!m_client)
            return false;
        QObject::connect(m_client, &TimeEffortClient::sigTimeEffortList, &m_context,
                         [this](const QJsonArray& efforts, const QDateTime&) { answer(efforts); });
        QObject::connect(m_client, &ClientModule::sigAnyRequestError, &m_context, [this] { answer({}); });
        return true;
    }

    // One list of the project and the wait for its answer; false when it failed or none came.
    bool list()
    {
        const int target = m_answers + 1;
        m_client->listTimeEfforts(g_listedProject, QString(), QString(), QDateTime(), QDateTime(), ListedProperties,
                                  QString(), QString(), QStringList());
        return m_waiter.waitFor(&m_answers, target) && m_last.has_value();
    }

    // "guid/task/start/finish" of each effort of the last answer, sorted.
    QStringList keys() const
    {
        QStringList keys;
        for (const QJsonValue& value : m_last.value_or(QJsonArray())) {
            const QJsonObject effort = value.toObject();
            const QJsonObject source = effort.value(QStringLiteral("context")).toObject();
            keys << QStringList{effort.value(QStringLiteral("guid")).toString(),
                                source.value(QStringLiteral("guid")).toString(),
                                effort.value(ListedProperties.at(0)).toString(),
                                effort.value(ListedProperties.at(1)).toString()}
                        .join(QLatin1Char('/'));
        }
        keys.sort();
        return keys;
    }

private:
    // No list: the request failed.
    void answer(std::optional<QJsonArray> efforts)
    {
        m_last = std::move(efforts);
        ++m_answers;
        m_waiter.notify();
    }

    QObject m_context;
    BenchWaiter m_waiter{60000};
    OrvoSession m_session;
    TimeEffortClient* m_client = nullptr;
    int m_answers = 0;
    std::optional<QJsonArray> m_last;
};

std::unique_ptr<ListPeer> g_peer;

ListPeer* peer()
{
    if (!g_peer) {
        auto made = std::make_unique<ListPeer>();
        if (made->setUp())
            g_peer = std::move(made);
    }
    return g_peer.get();
}

void runListWire(benchmark::State& state, int size)
{
    if (!ensureEfforts(size)) {
        state.SkipWithError("the account could not be brought to its size (run the sizes in order)");
        return;
    }
    ListPeer* admin = peer();
    if (!admin || !admin->list()) {
        state.SkipWithError("the client did not connect or the first request failed");
        return;
    }
    bool ok = false;
    const QStringList expected = readPlainKeys(trackerSession()->database(), listStatement(), &ok);
    if (!ok || expected.size() != Sizes.first() || admin->keys() != expected) {
        state.SkipWithError("the answer differs from the hand-written statement's rows");
        return;
    }
    for (auto _ : state) {
        if (!admin->list()) {
            state.SkipWithError("the request failed or was not answered");
            break;
        }
    }
    state.counters["rows"] = expected.size();
    state.counters["efforts"] = size;
}

void runListPlain(benchmark::State& state, int size)
{
    if (!ensureEfforts(size)) {
        state.SkipWithError("the account could not be brought to its size (run the sizes in order)");
        return;
    }
    timePlainStatement(state, trackerSession()->database(), listStatement());
    state.counters["efforts"] = size;
}

// ---- In-process: the list's stages --------------------------------------------------------

std::unique_ptr<Session> g_adminSession;

// The administrator's session on the benchmarks' connection.
Session* adminSession()
{
    if (!g_adminSession) {
        trackerSession();
        g_adminSession = std::make_unique<Session>(g_db.get(), nullptr);
        AuthToken token;
        token.setUserGuid(TestServer::adminGuid());
        token.setAccessGranted();
        g_adminSession->authCache()->setCachedToken(&token, QStringLiteral("digest"));
    }
    return g_adminSession.get();
}

// What the wire request of runListWire asks for.
Efforts::EnumerateEffortParameters listParameters()
{
    Efforts::EnumerateEffortParameters parameters;
    parameters.srcObjectGuid = g_listedProject;
    parameters.queryProperties = ListedProperties;
    return parameters;
}

// The list as the function builds it, before (filtered false) or after the rights filter.
bool listAsAnswered(bool filtered, QVariantList& efforts)
{
    Session* session = adminSession();
    ReadonlySqlTransaction transaction(session->database());
    Efforts shared(session);
    QVariantList listed;
    if (!transaction.isActive() || !shared.listEfforts(listParameters(), listed))
        return false;
    efforts = filtered ? shared.readableEfforts(TestServer::adminGuid(), listed, QString()) : listed;
    return true;
}

// The answer's payload as a response carries it: its entries in the stream, compressed; by
// column (as the client module asks for it) or as objects. Empty when the columns could not be
// made.
QByteArray encodedAnswer(const QVariantList& efforts, bool byColumn, int* rawSize = nullptr)
{
    QVariant list = efforts;
    if (byColumn) {
        QVariantMap columns;
        if (!TimeEffortListColumns::fromObjects(efforts, columns))
            return QByteArray();
        list = columns;
    }
    QByteArray raw;
    {
        QDataStream stream(&raw, QIODevice::WriteOnly);
        PayloadCodec::prepare(stream);
        PayloadCodec::writeEntries(stream, {EventData(byColumn ? QStringLiteral("effortColumns")
                                                               : QStringLiteral("effortObjects"),
                                                      list),
                                            EventData(QStringLiteral("serverTime"), qint64(1))});
    }
    if (rawSize)
        *rawSize = raw.size();
    return PayloadCodec::compress(raw);
}

// The effort list read back from a payload (the columns' map, or the objects' list); invalid
// when it did not read.
QVariant decodedAnswer(const QByteArray& payload)
{
    QDataStream stream(PayloadCodec::uncompress(payload));
    PayloadCodec::prepare(stream);
    for (const EventData& entry : PayloadCodec::readEntries(stream)) {
        if (entry.name == QLatin1String("effortObjects") || entry.name == QLatin1String("effortColumns"))
            return entry.value;
    }
    return QVariant();
}

// The client's array of a decoded answer.
QJsonArray answerArray(const QVariant& decoded, bool generic)
{
    if (decoded.userType() == QMetaType::QVariantMap) {
        QJsonArray efforts;
        TimeEffortListColumns::toArray(decoded.toMap(), efforts);
        return efforts;
    }
    return generic ? QJsonArray::fromVariantList(decoded.toList()) : TimeEffortAnswerArray::fromList(decoded.toList());
}

enum class Stage
{
    Walk,
    List,
    Rights,
    // The answer as objects, as before: stream and compression, the client's decoding, and the
    // generic conversion and the client module's own for objects.
    EncodeObjects,
    DecodeObjects,
    ConvertGeneric,
    ConvertObjects,
    // By column, as the client module asks now.
    EncodeColumns,
    DecodeColumns,
    ConvertColumns,
};

bool byColumn(Stage stage)
{
    return stage >= Stage::EncodeColumns;
}

// One call of a stage on what the stages before it gave; false when it failed.
bool runStageOnce(Stage stage, const QVariantList& efforts, const QByteArray& payload, const QVariant& decoded)
{
    switch (stage) {
    case Stage::Walk: {
        ReadonlySqlTransaction transaction(adminSession()->database());
        QVector<qint32> objects;
        return TimeEffortSourceTree(adminSession()).walk(g_listedProject, objects) && !objects.isEmpty();
    }
    case Stage::List: {
        QVariantList listed;
        return listAsAnswered(false, listed) && !listed.isEmpty();
    }
    case Stage::Rights: {
        ReadonlySqlTransaction transaction(adminSession()->database());
        return !Efforts(adminSession()).readableEfforts(TestServer::adminGuid(), efforts, QString()).isEmpty();
    }
    case Stage::EncodeObjects:
    case Stage::EncodeColumns:
        return !encodedAnswer(efforts, byColumn(stage)).isEmpty();
    case Stage::DecodeObjects:
    case Stage::DecodeColumns:
        return decodedAnswer(payload).isValid();
    case Stage::ConvertGeneric:
        return !answerArray(decoded, true).isEmpty();
    case Stage::ConvertObjects:
    case Stage::ConvertColumns:
        return !answerArray(decoded, false).isEmpty();
    }
    return false;
}

void runStage(benchmark::State& state, int size, Stage stage)
{
    if (!ensureEfforts(size)) {
        state.SkipWithError("the account could not be brought to its size (run the sizes in order)");
        return;
    }
    // Rights and encoding take the listed efforts; decoding their payload; the conversions the
    // decoded list, as the client has it.
    QVariantList listed;
    QVariantList efforts;
    if (!listAsAnswered(false, listed) || !listAsAnswered(true, efforts)) {
        state.SkipWithError("the list failed");
        return;
    }
    int rawSize = 0;
    const QByteArray payload = encodedAnswer(efforts, byColumn(stage), &rawSize);
    const QVariant decoded = decodedAnswer(payload);
    if (answerArray(decoded, false) != QJsonArray::fromVariantList(efforts)) {
        state.SkipWithError("the payload or the conversion changes the answer");
        return;
    }
    const QVariantList& input = stage == Stage::Rights ? listed : efforts;
    for (auto _ : state) {
        if (!runStageOnce(stage, input, payload, decoded)) {
            state.SkipWithError("the stage failed");
            break;
        }
    }
    state.counters["efforts"] = size;
    state.counters["rows"] = efforts.size();
    if (stage == Stage::EncodeObjects || stage == Stage::EncodeColumns) {
        state.counters["raw_bytes"] = rawSize;
        state.counters["payload_bytes"] = payload.size();
    }
}

const std::vector<std::pair<Stage, const char*>>& stages()
{
    static const std::vector<std::pair<Stage, const char*>> all{
        {Stage::Walk, "Stage_Walk"},
        {Stage::List, "Stage_List"},
        {Stage::Rights, "Stage_Rights"},
        {Stage::EncodeObjects, "Stage_EncodeObjects"},
        {Stage::DecodeObjects, "Stage_DecodeObjects"},
        {Stage::ConvertGeneric, "Stage_ConvertGeneric"},
        {Stage::ConvertObjects, "Stage_ConvertObjects"},
        {Stage::EncodeColumns, "Stage_EncodeColumns"},
        {Stage::DecodeColumns, "Stage_DecodeColumns"},
        {Stage::ConvertColumns, "Stage_ConvertColumns"},
    };
    return all;
}

// ---- Registration and summary -------------------------------------------------------------

std::string runName(const char* what, int size)
{
    return QStringLiteral("BM_TimeEffort%1/efforts:%2").arg(QLatin1String(what)).arg(size).toStdString();
}

// Timed lists over the wire: one takes seconds, and one call alone would make a figure of a
// single sample.
constexpr int WireIterations = 3;

// Registered in the order of the sizes, so that the account only grows.
[[maybe_unused]] const bool g_registered = [] {
    const auto add = [](const char* what, int size, std::function<void(benchmark::State&)> run) {
        return benchmark::RegisterBenchmark(runName(what, size).c_str(), std::move(run))
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    for (int size : Sizes) {
        add("Overlap", size, [size](benchmark::State& state) { runCreate(state, size, overlapOnly, false); });
        add("CreateChecked", size, [size](benchmark::State& state) { runCreate(state, size, createChecked, true); });
        add("CreateBare", size, [size](benchmark::State& state) { runCreate(state, size, createBare, true); });
        add("List_Wire", size, [size](benchmark::State& state) { runListWire(state, size); })
            ->Iterations(WireIterations);
        add("List_Plain", size, [size](benchmark::State& state) { runListPlain(state, size); });
        for (const auto& stage : stages())
            add(stage.second, size, [size, stage](benchmark::State& state) { runStage(state, size, stage.first); });
    }
    return true;
}();

void printSummary(const BenchSummary& summary)
{
    using Measure = BenchSummary::Measure;
    const int small = Sizes.first();
    const int large = Sizes.last();
    std::printf("\nCreating one effort in ms (in-process, one transaction), with the overlap check beside the"
                " bare insert:\n");
    for (int size : Sizes)
        summary.printPair(QStringLiteral("%1 efforts of the user").arg(size).toStdString(),
                          {"check", runName("CreateChecked", size)}, {"bare", runName("CreateBare", size)},
                          Measure::Milliseconds);
    std::printf("\nGrowth from %d to %d efforts, in ms:\n", small, large);
    const std::string atLarge = QStringLiteral("at %1").arg(large).toStdString();
    const std::string atSmall = QStringLiteral("at %1").arg(small).toStdString();
    for (const auto& what : {std::make_pair("CreateChecked", "create with check"),
                             std::make_pair("CreateBare", "bare insert"),
                             std::make_pair("Overlap", "overlap check (clearSpan) alone")})
        summary.printPair(what.second, {atLarge.c_str(), runName(what.first, large)},
                          {atSmall.c_str(), runName(what.first, small)},
                          Measure::Milliseconds);
    std::printf("\n\"TimeEffortList\" of a project of %d tasks and %d efforts in ms, beside one hand-written"
                " statement giving the same efforts:\n",
                TasksPerProject, small);
    for (int size : Sizes)
        summary.printPair(QStringLiteral("account of %1 efforts").arg(size).toStdString(),
                          {"wire", runName("List_Wire", size)}, {"plain SQL", runName("List_Plain", size)},
                          Measure::Milliseconds);
    const std::vector<std::pair<const char*, const char*>> stageLabels{
        {"Stage_Walk", "tree walk"},
        {"Stage_List", "list (walk, efforts with details, answer)"},
        {"Stage_Rights", "rights filter"},
        {"Stage_EncodeObjects", "objects: encoded and compressed"},
        {"Stage_DecodeObjects", "objects: uncompressed and decoded"},
        {"Stage_ConvertGeneric", "objects: client array, generic"},
        {"Stage_ConvertObjects", "objects: client array, module's"},
        {"Stage_EncodeColumns", "columns: made, encoded, compressed"},
        {"Stage_DecodeColumns", "columns: uncompressed and decoded"},
        {"Stage_ConvertColumns", "columns: client array"},
    };
    for (int size : Sizes) {
        std::printf("\nThe list's stages in ms, in-process, account of %d efforts:\n", size);
        for (const auto& stage : stageLabels)
            summary.printRow(stage.second, runName(stage.first, size), Measure::Milliseconds);
    }
}

} // namespace

VELTRANE_SERVER_BENCHMARK_MAIN(g_server, prepareAccount, printSummary, [] {
    g_peer.reset();
    g_adminSession.reset();
    g_session.reset();
    g_db.reset();
})
