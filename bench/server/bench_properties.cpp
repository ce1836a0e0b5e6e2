// Generic property reads and guid lookups over the tasks of a real account database. Prints
// the cost per entity.
//
// The account holds 100,000 tasks with a name, a status, a priority and a colour each. One by
// one: readObject of ten properties and the guid lookups, over the first 10,000. Together:
// PropertyAccess::readObjects of "name", "status", "priority" and "color" (what a list asks for)
// over the first 10,000 and all 100,000, each beside one hand-written statement giving the same
// rows, in the same run; before its timing the batch read is compared with the statement's rows.
#include "application/orvoapplication.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "db/sqltransaction.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/property.h"
#include "schema/propertyaccess.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "schema/propertyref.h"
#include "schema/sqlutil.h"
#include "schema/statusdb.h"
#include "schema/unboundproperty.h"
#include "support/orvoaccount.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include "benchmain.h"
#include "benchplainquery.h"

#include <benchmark/benchmark.h>

using namespace AppServer;

namespace {

// The one-by-one benchmarks walk the first TaskCount tasks, so this must not exceed AccountTasks.
// Both values also appear as literals in the run names that printSummary looks up, so a change
// here has to be made there too.
constexpr int TaskCount = 10000;
constexpr int AccountTasks = 100000;
// Used both to create the entities and to find the bundle whose properties are read, so the two
// belong together.
constexpr qint32 TaskType = 7;
const QStringList ListProperties{QStringLiteral("name"), QStringLiteral("status"), QStringLiteral("priority"),
                                 QStringLiteral("color")};

// The list properties of the first :count tasks, as readObjects gives them (the colour as its
// integer; compared as text below).
const QString ListSql = QStringLiteral(
    "SELECT e.entity_id, n.field_value, so.field_value, po.field_value, c.field_value FROM entity_data AS e"
    " LEFT JOIN field_name_data AS n ON n.entity_id = e.entity_id"
    " LEFT JOIN field_status_data AS s ON s.entity_id = e.entity_id"
    " LEFT JOIN field_status_options AS so ON so.id = s.field_value_id"
    " LEFT JOIN field_priority_data AS p ON p.entity_id = e.entity_id"
    " LEFT JOIN field_priority_options AS po ON po.id = p.field_value_id"
    " LEFT JOIN field_color_data AS c ON c.entity_id = e.entity_id"
    " WHERE e.entity_id >= :first AND e.entity_id < :first + :count ORDER BY e.entity_id");

// One account with TaskCount named tasks, shared by all benchmarks of the run.
class Account
{
public:
    // The type lists go into process-wide registries, which the benchmarks then reach through
    // instance(). A benchmark therefore has to call account() before it asks PropertyDb for a
    // bundle. The local app ends with this constructor, while the types it created stay in use.
    Account()
    {
        OrvoApplication app;
        QList<EntityType*> entityTypes;
        app.createEntityTypes(entityTypes);
        DbEntityCache::instance()->setEntityTypes(entityTypes);
        QList<StatusType*> statuses;
        app.createStatusTypes(statuses);
        StatusDb::instance()->setStatusTypes(statuses);
        QList<Property*> properties;
        app.createProperties(properties);
        PropertyDb::instance()->setProperties(properties);
        QList<PropertyBundle*> bundles;
        app.createBundles(bundles);
        PropertyDb::instance()->setBundles(bundles);

        OrvoAccount::openAccount(m_dir, QStringLiteral("orvo.db3"), &m_db, QUuid::createUuid().toString());
        // One transaction spans the inserts of all 100,000 tasks, so that they are not committed
        // one by one.
        SqlTransaction transaction(&m_db);
        Utility::SqlUtil util(&m_db);
        for (int i = 0; i < AccountTasks; ++i) {
            const QString guid = util.createEntity(nullptr, TaskType);
            if (i < TaskCount)
                m_guids.append(guid);
            // Only the first id is kept. The benchmarks address task i as m_firstId + i, which
            // requires that the tasks get consecutive ids with no other entity in between.
            const qint32 id = util.resolveGuidToDbId(guid);
            if (i == 0)
                m_firstId = id;
            OrvoSqlQuery name(&m_db);
            name.prepare(QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (?, ?)"));
            name.addBindValue(id);
            name.addBindValue(QStringLiteral("Aufgabe %1").arg(i));
            name.exec();
        }
        // Status, priority and colour of every task, by hand with one statement each.
        const QString range = QStringLiteral(" FROM entity_data WHERE entity_id >= %1").arg(m_firstId);
        // The rows are derived from the id, so every run has the same mix. Entity 1001 leaves 1
        // when divided by 4 and gets status option 4, priority option 2 and colour 97097. The
        // range has no upper end because the tasks are the last entities created.
        for (const QString& sql :
             {"INSERT INTO field_status_data (entity_id, field_value_id) SELECT entity_id, 3 + entity_id % 4" + range,
              "INSERT INTO field_priority_data (entity_id, field_value_id) SELECT entity_id, 1 + entity_id % 4" + range,
              "INSERT INTO field_color_data (entity_id, field_value) SELECT entity_id, entity_id * 97" + range}) {
            OrvoSqlQuery query(&m_db);
            query.prepare(sql);
            query.exec();
        }
        transaction.commit();
    }

    qint32 firstId() const { return m_firstId; }

    Database* db() { return &m_db; }
    const QStringList& guids() const { return m_guids; }

    // Up to ten readable properties of the task bundle that have a read function bound.
    QList<qint32> tenTaskProperties() const
    {
        // Stays empty when there is no task bundle; the caller then skips its benchmark with an
        // error.
        QList<qint32> ids;
        const PropertyBundle* bundle = PropertyDb::instance()->bundleFromEntityType(TaskType);
        if (!bundle)
            return ids;
        for (const PropertyRef* ref : bundle->propertyRefs()) {
            // The null test has to come before the calls on property. The size test caps the list
            // without leaving the loop, so the result is the first ten matches in the bundle's
            // order, or fewer if the bundle has fewer.
            const Property* property = ref->property();
            if (property && property->isReadable() && !dynamic_cast<const UnboundProperty*>(property)
                && ids.size() < 10)
                ids.append(ref->property()->id());
        }
        return ids;
    }

private:
    // Declared before m_db because members are destroyed in reverse order: the database object is
    // gone before the temporary directory is removed.
    QTemporaryDir m_dir;
    Database m_db;
    QStringList m_guids;
    qint32 m_firstId = 0;
};

Account& account()
{
    // Built on the first call and kept until the process ends. The benchmarks call account() ahead
    // of their timed loops, so filling the database counts for none of them.
    static Account shared;
    return shared;
}

void BM_ReadObjectOfTenProperties(benchmark::State& state)
{
    Account& acc = account();
    const PropertyBundle* bundle = PropertyDb::instance()->bundleFromEntityType(TaskType);
    const QList<qint32> ids = acc.tenTaskProperties();
    if (!bundle || ids.isEmpty()) {
        state.SkipWithError("the task bundle has no readable properties");
        return;
    }
    const qint32 firstId = acc.firstId();
    // Summing the key counts keeps the results in use and gives the average per entity: 3
    // iterations with 10 keys each make 300,000 / 30,000 = 10.
    qint64 keys = 0;
    for (auto _ : state) {
        // Created anew in each iteration and then moved from task to task, so its set-up is part
        // of the time, spread over TaskCount reads.
        PropertyAccess access(acc.db(), bundle->id());
        access.setProperties(ids);
        for (int i = 0; i < TaskCount; ++i) {
            access.setEntityId(firstId + i);
            keys += access.readObject().size();
        }
    }
    // One item is one entity, while the time shown is for a whole pass: 50 ms would mean 5 µs per
    // entity.
    state.SetItemsProcessed(state.iterations() * TaskCount);
    state.counters["properties"] = ids.size();
    state.counters["keys/entity"] = double(keys) / double(state.iterations() * TaskCount);
}
BENCHMARK(BM_ReadObjectOfTenProperties)->Unit(benchmark::kMillisecond);

void BM_GuidToIdCold(benchmark::State& state)
{
    Account& acc = account();
    for (auto _ : state) {
        // Clearing inside the loop makes every pass start cold; without it only the first
        // iteration would. The clearing itself is timed too, shared among TaskCount lookups.
        DbEntityCache::instance()->clearDatabaseState();
        for (const QString& guid : acc.guids())
            benchmark::DoNotOptimize(DbEntityCache::instance()->entityIdFromGuid(guid, acc.db()));
    }
    state.SetItemsProcessed(state.iterations() * TaskCount);
}
BENCHMARK(BM_GuidToIdCold)->Unit(benchmark::kMillisecond);

void BM_GuidToIdCached(benchmark::State& state)
{
    Account& acc = account();
    // An untimed pass that looks up each guid once, so that the first timed iteration is not a
    // cold one when this benchmark runs alone.
    for (const QString& guid : acc.guids())
        DbEntityCache::instance()->entityIdFromGuid(guid, acc.db());
    for (auto _ : state) {
        for (const QString& guid : acc.guids())
            benchmark::DoNotOptimize(DbEntityCache::instance()->entityIdFromGuid(guid, acc.db()));
    }
    state.SetItemsProcessed(state.iterations() * TaskCount);
}
BENCHMARK(BM_GuidToIdCached)->Unit(benchmark::kMillisecond);

PlainStatement listStatement(int count)
{
    // The 5 matches the columns ListSql selects: the id and the four list properties. Both
    // benchmarks take their statement from here, so the rows compared are also the rows timed.
    return {ListSql, {{QStringLiteral(":first"), account().firstId()}, {QStringLiteral(":count"), count}}, 5};
}

// "id/name/status/priority/colour" of each object, the colour as the statement's integer.
QStringList listKeys(const QVector<qint32>& ids, const QVector<QJsonObject>& objects)
{
    // The two vectors run in parallel: objects.at(i) must belong to ids.at(i). The order of the
    // parts has to follow the columns of ListSql, or the comparison in BM_ReadObjects_Batch fails.
    QStringList keys;
    for (int i = 0; i < objects.size(); ++i) {
        const QJsonObject& object = objects.at(i);
        // The object holds the colour as hexadecimal text, the statement as a number: "017b49"
        // becomes 97097. An empty colour stays empty instead of turning into 0.
        const QString color = object.value(QStringLiteral("color")).toString();
        keys << QStringLiteral("%1/%2/%3/%4/%5")
                    .arg(ids.at(i))
                    .arg(object.value(QStringLiteral("name")).toString(), object.value(QStringLiteral("status")).toString(),
                         object.value(QStringLiteral("priority")).toString())
                    .arg(color.isEmpty() ? QString() : QString::number(color.toUInt(nullptr, 16)));
    }
    return keys;
}

void BM_ReadObjects_Batch(benchmark::State& state)
{
    Account& acc = account();
    const int count = int(state.range(0));
    QVector<qint32> ids;
    for (int i = 0; i < count; ++i)
        ids << acc.firstId() + i;
    // Unlike in BM_ReadObjectOfTenProperties, one object serves the comparison and all iterations,
    // so its set-up is not timed.
    PropertyAccess access(acc.db(), BundleIds::Task);
    access.setProperties(ListProperties);
    bool ok = false;
    const QStringList expected = readPlainKeys(acc.db(), listStatement(count), &ok);
    // The size test catches gaps in the id range, which would give the statement fewer rows than
    // ids. Keys are compared by position; this works because ids ascend just as the statement
    // orders its rows.
    if (!ok || expected.size() != count || listKeys(ids, access.readObjects(ids)) != expected) {
        state.SkipWithError("readObjects differs from the hand-written statement's rows");
        return;
    }
    for (auto _ : state) {
        // One read transaction, as a list holds it.
        ReadonlySqlTransaction transaction(acc.db());
        benchmark::DoNotOptimize(access.readObjects(ids));
    }
    state.counters["rows"] = count;
}

void BM_ReadObjects_Plain(benchmark::State& state)
{
    timePlainStatement(state, account().db(), listStatement(int(state.range(0))));
}

// ArgName makes the argument part of the run name, as in "BM_ReadObjects_Batch/tasks:10000", the
// form printSummary asks for.
BENCHMARK(BM_ReadObjects_Batch)->ArgName("tasks")->Arg(TaskCount)->Arg(AccountTasks)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadObjects_Plain)->ArgName("tasks")->Arg(TaskCount)->Arg(AccountTasks)->UseRealTime()->Unit(benchmark::kMillisecond);

void printSummary(const BenchSummary& summary)
{
    using Measure = BenchSummary::Measure;
    std::printf("\nTime of one call in ms, beside hand-written SQL giving the same rows:\n");
    summary.printPair("readObjects, 10,000 tasks, 4 list properties", {"batch", "BM_ReadObjects_Batch/tasks:10000"},
                      {"plain SQL", "BM_ReadObjects_Plain/tasks:10000"}, Measure::Milliseconds);
    summary.printPair("readObjects, 100,000 tasks, 4 list properties", {"batch", "BM_ReadObjects_Batch/tasks:100000"},
                      {"plain SQL", "BM_ReadObjects_Plain/tasks:100000"}, Measure::Milliseconds);
}

} // namespace

VELTRANE_BENCHMARK_MAIN(printSummary)
