// The link store on a real account database: listing the 50 children of one entity among
// 100,000 links, and the cycle check of canLink up a 1,000-deep parent chain.
#include "application/orvoapplication.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "links/linkserver.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "support/orvoaccount.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

#include "benchmain.h"

#include <benchmark/benchmark.h>

using namespace AppServer;

namespace {

// ChildType and TaskType are the application's type ids. The constructor translates both into the
// account's database ids before it writes rows, while the LinkServer calls take ChildType
// untranslated.
constexpr qint32 ChildType = 1;
constexpr qint32 TaskType = 7;
constexpr int Parents = 2000;
// 2,000 parents x 50 children give the 100,000 links; the chain adds another 1,000 of the same
// type to the table.
constexpr int ChildrenPerParent = 50;
constexpr int ChainDepth = 1000;

// One account shared by all benchmarks of the run: Parents x ChildrenPerParent "child" links
// and a chain of ChainDepth + 1 tasks, each the child of the one before.
class Account
{
public:
    Account()
    {
        OrvoApplication app;
        QList<EntityType*> entityTypes;
        app.createEntityTypes(entityTypes);
        // Both caches must be filled before the dbIdFromEntityType and dbIdFromType lookups below,
        // which turn the type ids into the ids the rows store.
        DbEntityCache::instance()->setEntityTypes(entityTypes);
        QList<LinkType*> linkTypes;
        app.createLinkTypes(linkTypes);
        DbRelationCache::instance()->setLinkTypes(linkTypes);

        OrvoAccount::openTemplateCopy(m_dir, QStringLiteral("orvo.db3"), &m_db);

        const qint32 taskDbType = DbEntityCache::instance()->dbIdFromEntityType(TaskType, &m_db);
        const qint32 childOption = DbRelationCache::instance()->dbIdFromType(ChildType, &m_db);
        // One transaction spans the whole fill: 103,002 entities and 101,000 links. Without it
        // each insert would be committed on its own and the setup would take far longer.
        SqlTransaction transaction(&m_db);
        OrvoSqlQuery entity(&m_db);
        entity.prepare(QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid, deleted) "
                                      "VALUES (?, 1, '2024-01-01 00:00:00', ?, 0)"));
        OrvoSqlQuery link(&m_db);
        link.prepare(QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, "
                                    "field_context_id) VALUES (?, ?, ?, 0)"));
        // Inserts one task, hands its new guid back through the pointer and returns the row id.
        // Links are written with row ids, while the benchmarks address entities by guid. Values
        // are bound in placeholder order.
        const auto newEntity = [&](QString* guid) {
            *guid = QUuid::createUuid().toString();
            entity.addBindValue(taskDbType);
            entity.addBindValue(*guid);
            entity.exec();
            return entity.lastInsertId().toInt();
        };
        // The parent's row id goes into entity_id and the child's into field_value_id; swapping
        // the arguments would turn the hierarchy upside down.
        const auto newLink = [&](int holder, int related) {
            link.addBindValue(holder);
            link.addBindValue(related);
            link.addBindValue(childOption);
            link.exec();
        };

        QString guid;
        for (int p = 0; p < Parents; ++p) {
            const int parentId = newEntity(&guid);
            // Parent number 1,000 of 0 to 1,999 is the one listed, so its links lie amid the
            // others and not at either end of the table. The guid has to be kept here, since the
            // child loop overwrites the variable.
            if (p == Parents / 2)
                m_parentGuid = guid;
            for (int c = 0; c < ChildrenPerParent; ++c)
                newLink(parentId, newEntity(&guid));
        }
        int previous = newEntity(&m_chainTop);
        // Each pass hangs a new task under the previous one and overwrites m_chainBottom, which
        // ends up as the guid of the last task, 1,000 links below m_chainTop.
        for (int i = 0; i < ChainDepth; ++i) {
            const int next = newEntity(&m_chainBottom);
            newLink(previous, next);
            previous = next;
        }
        // This task gets no link, so a walk up the chain cannot meet it.
        newEntity(&m_unrelatedGuid);
        transaction.commit();
    }

    Database* db() { return &m_db; }
    QString parentGuid() const { return m_parentGuid; }
    QString chainTop() const { return m_chainTop; }
    QString chainBottom() const { return m_chainBottom; }
    QString unrelatedGuid() const { return m_unrelatedGuid; }

private:
    // Declared before m_db so that it is destroyed after it: the database object is gone before
    // the directory with its file is removed.
    QTemporaryDir m_dir;
    Database m_db;
    QString m_parentGuid;
    QString m_chainTop;
    QString m_chainBottom;
    QString m_unrelatedGuid;
};

Account& account()
{
    // Built on the first call and kept until the program exits. The benchmark library may run a
    // function several times to settle its iteration count, and the fill is not repeated. Each
    // benchmark calls this before its loop, which keeps the fill out of the timing.
    static Account shared;
    return shared;
}

// One store per iteration, as one request makes it: the statement is prepared every time.
void BM_EnumerateLinksFast50Of100k(benchmark::State& state)
{
    Account& acc = account();
    qint64 found = 0;
    for (auto _ : state) {
        LinkServer::SharedFunctionality links(acc.db());
        found += links.enumerateLinksFast(acc.parentGuid(), ChildType, {}).size();
    }
    state.SetItemsProcessed(state.iterations());
    // The average number of links per call; 50 shows that the whole list of children came back.
    state.counters["links/call"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_EnumerateLinksFast50Of100k)->Unit(benchmark::kMicrosecond);

void BM_EnumerateLinks50Of100k(benchmark::State& state)
{
    Account& acc = account();
    // Filled once outside the loop, so an iteration covers only making the store, the call and
    // counting the answer.
    LinkServer::SharedFunctionality::EnumerateLinksParameters params;
    params.linkType = ChildType;
    params.srcGuid = acc.parentGuid();
    params.flags = LinkServer::SharedFunctionality::ResolveEntityType;
    qint64 found = 0;
    for (auto _ : state) {
        LinkServer::SharedFunctionality links(acc.db());
        // A missing "links" entry counts as an empty array, so it would show as a counter below 50
        // and not as an error.
        found += links.enumerateLinks(params).value(QStringLiteral("links")).toArray().size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["links/call"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_EnumerateLinks50Of100k)->Unit(benchmark::kMicrosecond);

// The full walk: 1,000 parents up, none of them the target.
void BM_CanLinkUp1000Chain(benchmark::State& state)
{
    Account& acc = account();
    qint64 allowed = 0;
    for (auto _ : state) {
        LinkServer::SharedFunctionality links(acc.db());
        QString conflicting;
        allowed += links.canLink(acc.chainBottom(), acc.unrelatedGuid(), LinkServerQueryType(ChildType), conflicting);
    }
    // Items are chain links, not calls: 10 iterations count as 10,000 items, so the rate reads as
    // parents climbed per second.
    state.SetItemsProcessed(state.iterations() * ChainDepth);
    // The share of calls that allowed the link; 1 is expected here, as the target is not among the
    // ancestors.
    state.counters["allowed"] = double(allowed) / double(state.iterations());
}
BENCHMARK(BM_CanLinkUp1000Chain)->Unit(benchmark::kMillisecond);

// The same walk finding the cycle at its end.
void BM_CanLinkCycleAt1000(benchmark::State& state)
{
    Account& acc = account();
    qint64 allowed = 0;
    for (auto _ : state) {
        LinkServer::SharedFunctionality links(acc.db());
        QString conflicting;
        // The target is the topmost ancestor of the chain's bottom, so it turns up only after all
        // 1,000 links; a refusal each time leaves the "allowed" counter at 0.
        allowed += links.canLink(acc.chainBottom(), acc.chainTop(), LinkServerQueryType(ChildType), conflicting);
    }
    state.SetItemsProcessed(state.iterations() * ChainDepth);
    state.counters["allowed"] = double(allowed) / double(state.iterations());
}
BENCHMARK(BM_CanLinkCycleAt1000)->Unit(benchmark::kMillisecond);

} // namespace

VELTRANE_BENCHMARK_MAIN()
