// The module "GenericServer" in two comparisons.
//
// Orderings: GenericServer::SharedFunctionality::setOrderData of 1,000 guids in one transaction
// (guids resolved through the entity cache, one prepared insert per entry, then the delete of
// the rest through a temporary value table), beside 1,000 plain "INSERT OR REPLACE" rows into
// field_order_data through one OrvoSqlQuery in one transaction, with the entity ids known
// beforehand; both on a template copy with 1,000 tasks.
//
// Property reads: "GenericGetProperties" of 1,000 guids of three types (tasks, projects and
// notes, interleaved) with five properties each, sent by a GenericClient of the administrator
// over TLS on loopback to the in-process test server and answered there (access filter, read
// transaction, grouping by type, the wire both ways), beside the same reads in-process:
// PropertyAccess::readObject per guid in the same grouping inside one read transaction, on a
// connection of its own to the server's database file. Wall-clock time throughout; the summary
// prints entries or objects per second and the ratios.
//
// Own main: the client's answers need an event loop. Needs openssl for the test certificate.

#include "benchservermain.h"
#include "benchwaiter.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "db/sqltransaction.h"
#include "generic/genericclient.h"
#include "generic/genericserver.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "schema/sqlutil.h"
#include "session/orvosession.h"
#include "session/session.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"
#include "support/testserver.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace AppServer;

namespace {

constexpr int Entries = 1000;
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
constexpr qint32 NoteType = 13;
const QStringList FiveProperties{QStringLiteral("entityType"), QStringLiteral("creator"),
                                 QStringLiteral("creationDate"), QStringLiteral("annotation"),
                                 QStringLiteral("color")};
const QString InsertSql = QStringLiteral(
    "INSERT OR REPLACE INTO field_order_data (  entity_id,  field_value_id,  field_context_id,  "
    "field_relative_option_id,  field_subcontext_id ) VALUES (     :eid,     :value,     :context,     "
    ":option,     :subcontext )");

TestServer* g_server = nullptr;
// The 1,000 guids of the server's account, in creation order (types interleaved).
QStringList g_readGuids;


// A template copy with one owner and Entries tasks to order, shared by both ordering benchmarks.
class OrderAccount
{
public:
    OrderAccount()
    {
        // The template leaves the administrator's guid to the server; the entities need a creator.
        if (!OrvoAccount::openTemplateCopy(m_dir, QStringLiteral("orders.db3"), &m_db)
            || !SqlRows::run(&m_db, QStringLiteral("UPDATE entity_data SET guid = ? WHERE entity_id = 1"),
                    {TestServer::adminGuid()}))
            return;
        SqlTransaction transaction(&m_db);
        Utility::SqlUtil util(&m_db);
        m_owner = util.createEntity(nullptr, ProjectType, nullptr, nullptr, TestServer::adminGuid());
        for (int i = 0; i < Entries; ++i)
            m_guids.append(util.createEntity(nullptr, TaskType, nullptr, nullptr, TestServer::adminGuid()));
        if (!transaction.commit() || m_guids.contains(QString()))
            m_guids.clear();
    }

    bool isValid() const { return !m_owner.isEmpty() && m_guids.size() == Entries; }
    Database* db() { return &m_db; }
    const QString& owner() const { return m_owner; }
    const QStringList& guids() const { return m_guids; }

private:
    QTemporaryDir m_dir;
    Database m_db;
    QString m_owner;
    QStringList m_guids;
};

OrderAccount& orderAccount()
{
    static OrderAccount shared;
    return shared;
}

void BM_SetOrderData_Store(benchmark::State& state)
{
    OrderAccount& account = orderAccount();
    if (!account.isValid()) {
        state.SkipWithError("the account could not be prepared");
        return;
    }
    Session session(account.db(), nullptr);
    // The entity cache follows one file at a time: fill it for this one before timing.
    for (const QString& guid : account.guids())
        DbEntityCache::instance()->entityIdFromGuid(guid, account.db());
    for (auto _ : state) {
        SqlTransaction transaction(account.db());
        bool stored = false;
        {
            GenericServer::SharedFunctionality store(&session);
            stored = store.setOrderData(account.owner(), account.guids(), 0, 0);
        }
        if (!stored || !transaction.commit()) {
            state.SkipWithError("setOrderData failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Entries);
}

void BM_SetOrderData_PlainInsert(benchmark::State& state)
{
    OrderAccount& account = orderAccount();
    if (!account.isValid()) {
        state.SkipWithError("the account could not be prepared");
        return;
    }
    DbEntityCache* entities = DbEntityCache::instance();
    const qint32 context = entities->entityIdFromGuid(account.owner(), account.db());
    QList<qint32> ids;
    for (const QString& guid : account.guids())
        ids.append(entities->entityIdFromGuid(guid, account.db()));
    for (auto _ : state) {
        SqlTransaction transaction(account.db());
        bool ok = transaction.isActive();
        {
            OrvoSqlQuery insert(account.db());
            ok = ok && insert.prepare(InsertSql);
            for (int position = 0; ok && position < ids.size(); ++position) {
                insert.bindValue(QStringLiteral(":eid"), ids.at(position));
                insert.bindValue(QStringLiteral(":value"), position);
                insert.bindValue(QStringLiteral(":context"), context);
                insert.bindValue(QStringLiteral(":option"), 0);
                insert.bindValue(QStringLiteral(":subcontext"), 0);
                ok = insert.exec();
            }
        }
        if (!ok || !transaction.commit()) {
            state.SkipWithError("an insert failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * Entries);
}

BENCHMARK(BM_SetOrderData_Store)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetOrderData_PlainInsert)->UseRealTime()->Unit(benchmark::kMillisecond);

// The administrator's client session on the test server, with one GenericClient whose answers
// are counted in this thread.
class WirePeer
{
public:
    bool setUp()
    {
        if (!connectBenchSession(m_session, *g_server, AuthData(TestServer::adminName(), TestServer::adminPassForm()),
                                 waiter))
            return false;
        m_client = m_session.createClient<GenericClient>(OrvoSession::Main);
        if (!m_client)
            return false;
        const auto answered = [this](const QJsonArray& objects) {
            lastCount = objects.size();
            ++received;
            waiter.notify();
        };
        QObject::connect(m_client, &GenericClient::sigGetGenericProperties, &m_context, answered);
        QObject::connect(m_client, &ClientModule::sigAnyRequestError, &m_context, [this] {
            failed = true;
            ++received;
            waiter.notify();
        });
        return true;
    }

    ~WirePeer()
    {
        if (m_client)
            m_client->setDone();
    }

    void read() { m_client->getGenericProperties(g_readGuids, FiveProperties); }

    BenchWaiter waiter{60000};
    int received = 0;
    int lastCount = 0;
    bool failed = false;

private:
    QObject m_context;
    OrvoSession m_session;
    GenericClient* m_client = nullptr;
};

void BM_GenericGetProperties_Wire(benchmark::State& state)
{
    WirePeer peer;
    if (!peer.setUp()) {
        state.SkipWithError("the client did not connect");
        return;
    }
    // Outside the timing: the entity cache follows one file at a time and may come from the
    // ordering benchmarks' copy.
    peer.read();
    if (!peer.waiter.waitFor(&peer.received, 1) || peer.failed) {
        state.SkipWithError("the first request failed or was not answered");
        return;
    }
    for (auto _ : state) {
        const int target = peer.received + 1;
        peer.read();
        if (!peer.waiter.waitFor(&peer.received, target) || peer.failed) {
            state.SkipWithError("the request failed or was not answered");
            break;
        }
    }
    if (!state.error_occurred() && peer.lastCount != Entries)
        state.SkipWithError("not every object came back");
    state.SetItemsProcessed(state.iterations() * Entries);
}

void BM_GenericGetProperties_InProcess(benchmark::State& state)
{
    Database db;
    db.init(g_server->server()->config()->m_dbLocation);
    Session session(&db, nullptr);
    DbEntityCache* entities = DbEntityCache::instance();
    QMap<qint32, QStringList> byType;
    for (const QString& guid : g_readGuids)
        byType[entities->entityTypeIdFromGuid(guid, &db)].append(guid);
    int lastCount = 0;
    for (auto _ : state) {
        QJsonArray objects;
        {
            ReadonlySqlTransaction transaction(&db);
            for (auto group = byType.cbegin(); group != byType.cend(); ++group) {
                const PropertyBundle* bundle = PropertyDb::instance()->bundleFromEntityType(group.key());
                PropertyAccess access(&session, bundle->id(), PropertyAccess::Remote);
                access.setProperties(FiveProperties);
                for (const QString& guid : group.value()) {
                    access.setEntityId(entities->entityIdFromGuid(guid, &db));
                    QJsonObject object = access.readObject();
                    object.insert(QStringLiteral("guid"), guid);
                    objects.append(object);
                }
            }
        }
        lastCount = objects.size();
        benchmark::DoNotOptimize(objects);
    }
    if (lastCount != Entries)
        state.SkipWithError("not every object was read");
    state.SetItemsProcessed(state.iterations() * Entries);
}

BENCHMARK(BM_GenericGetProperties_Wire)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenericGetProperties_InProcess)->UseRealTime()->Unit(benchmark::kMillisecond);

// The server's account: Entries objects, task, project and note in turn, each with a stored
// annotation and colour, so that all five properties read a value.
bool prepareReadAccount(const QString& path)
{
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    SqlTransaction transaction(&db);
    Utility::SqlUtil util(&db);
    const qint32 types[] = {TaskType, ProjectType, NoteType};
    for (int i = 0; i < Entries; ++i) {
        const QString guid = util.createEntity(nullptr, types[i % 3], nullptr, nullptr, TestServer::adminGuid());
        const qint32 id = DbEntityCache::instance()->entityIdFromGuid(guid, &db);
        if (guid.isEmpty()
            || !SqlRows::run(&db, QStringLiteral("INSERT INTO field_explanation_data (entity_id, field_value) VALUES (?, ?)"),
                    {id, QStringLiteral("Anmerkung %1").arg(i)})
            || !SqlRows::run(&db, QStringLiteral("INSERT INTO field_color_data (entity_id, field_value) VALUES (?, ?)"),
                    {id, 0xff336699u}))
            return false;
        g_readGuids.append(guid);
    }
    return transaction.commit();
}

void printSummary(const BenchSummary& summary)
{
    using Measure = BenchSummary::Measure;
    std::printf("\nsetOrderData of 1,000 guids, entries/s:\n");
    summary.printPair("", {"order store", "BM_SetOrderData_Store"}, {"plain inserts", "BM_SetOrderData_PlainInsert"},
                      Measure::PerSecond);
    std::printf("GenericGetProperties of 1,000 objects, objects/s:\n");
    summary.printPair("", {"over the wire", "BM_GenericGetProperties_Wire"},
                      {"in-process readObject", "BM_GenericGetProperties_InProcess"}, Measure::PerSecond);
}

} // namespace

VELTRANE_SERVER_BENCHMARK_MAIN(g_server, prepareReadAccount, printSummary)
