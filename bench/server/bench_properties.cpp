// Generic property reads and guid lookups over 10,000 tasks of a real account database.
// Prints the cost per entity.
#include "application/orvoapplication.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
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
#include <QTemporaryDir>
#include <QUuid>

#include "benchmain.h"

#include <benchmark/benchmark.h>

using namespace AppServer;

namespace {

constexpr int TaskCount = 10000;
constexpr qint32 TaskType = 7;

// One account with TaskCount named tasks, shared by all benchmarks of the run.
class Account
{
public:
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
        SqlTransaction transaction(&m_db);
        Utility::SqlUtil util(&m_db);
        for (int i = 0; i < TaskCount; ++i) {
            const QString guid = util.createEntity(nullptr, TaskType);
            m_guids.append(guid);
            OrvoSqlQuery name(&m_db);
            name.prepare(QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (?, ?)"));
            name.addBindValue(util.resolveGuidToDbId(guid));
            name.addBindValue(QStringLiteral("Aufgabe %1").arg(i));
            name.exec();
        }
        transaction.commit();
    }

    Database* db() { return &m_db; }
    const QStringList& guids() const { return m_guids; }

    // Up to ten readable properties of the task bundle that have a read function bound.
    QList<qint32> tenTaskProperties() const
    {
        QList<qint32> ids;
        const PropertyBundle* bundle = PropertyDb::instance()->bundleFromEntityType(TaskType);
        if (!bundle)
            return ids;
        for (const PropertyRef* ref : bundle->propertyRefs()) {
            const Property* property = ref->property();
            if (property && property->isReadable() && !dynamic_cast<const UnboundProperty*>(property)
                && ids.size() < 10)
                ids.append(ref->property()->id());
        }
        return ids;
    }

private:
    QTemporaryDir m_dir;
    Database m_db;
    QStringList m_guids;
};

Account& account()
{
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
    DbEntityCache::instance()->entityIdFromGuid(acc.guids().first(), acc.db());
    const qint32 firstId = DbEntityCache::instance()->entityIdFromGuid(acc.guids().first(), acc.db());
    qint64 keys = 0;
    for (auto _ : state) {
        PropertyAccess access(acc.db(), bundle->id());
        access.setProperties(ids);
        for (int i = 0; i < TaskCount; ++i) {
            access.setEntityId(firstId + i);
            keys += access.readObject().size();
        }
    }
    state.SetItemsProcessed(state.iterations() * TaskCount);
    state.counters["properties"] = ids.size();
    state.counters["keys/entity"] = double(keys) / double(state.iterations() * TaskCount);
}
BENCHMARK(BM_ReadObjectOfTenProperties)->Unit(benchmark::kMillisecond);

void BM_GuidToIdCold(benchmark::State& state)
{
    Account& acc = account();
    for (auto _ : state) {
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
    for (const QString& guid : acc.guids())
        DbEntityCache::instance()->entityIdFromGuid(guid, acc.db());
    for (auto _ : state) {
        for (const QString& guid : acc.guids())
            benchmark::DoNotOptimize(DbEntityCache::instance()->entityIdFromGuid(guid, acc.db()));
    }
    state.SetItemsProcessed(state.iterations() * TaskCount);
}
BENCHMARK(BM_GuidToIdCached)->Unit(benchmark::kMillisecond);

} // namespace

VELTRANE_BENCHMARK_MAIN()
