// The access validator on a real account database: the context filter over 10,000 tasks that
// lie three levels below 100 projects, for a user restricted to 10 of the projects and for a user
// without context rights, beside 10,000 plain guid-to-type lookups; and a global rights check
// answered from the cache beside a first one that reads the rights.
#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "support/accountusers.h"
#include "support/orvoaccount.h"

#include <QTemporaryDir>
#include <QUuid>

#include "benchmain.h"

#include <benchmark/benchmark.h>

using namespace AppServer;

namespace {

// Type numbers of the application, not database ids. The constructor maps these and ChildLink
// through the schema caches before inserting rows.
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
constexpr qint32 ChildLink = 1;
constexpr int Projects = 100;
constexpr int ReadableProjects = 10;
constexpr int FirstLevel = 10;
constexpr int ThirdLevel = 10;
constexpr int ReadContext = 7;
constexpr int WriteTask = 10;
const QString AdminGuid = QStringLiteral("{00000000-0000-4000-8000-000000000001}");

// Every project has 10 tasks below it, each of them one task, each of those 10 tasks: 100
// tasks on the third level per project, 10,000 in all.
class Account
{
public:
    // Writes 121 entities per project: the project, 10 tasks on the first level, 10 on the second
    // and 100 on the third. That makes 12,100 entity rows and 12,000 links. The users come last,
    // because the rights of the restricted one name project guids that exist only after the loop.
    Account()
    {
        OrvoAccount::installApplication();
        OrvoAccount::openAccount(m_dir, QStringLiteral("orvo.db3"), &m_db, AdminGuid);

        AccountUsers::ContextRights readable;
        {
            // One transaction spans the whole tree, so the thousands of inserts are not committed
            // one by one. Its block ends before the users are created.
            SqlTransaction transaction(&m_db);
            const qint32 taskDbType = DbEntityCache::instance()->dbIdFromEntityType(TaskType, &m_db);
            const qint32 projectDbType = DbEntityCache::instance()->dbIdFromEntityType(ProjectType, &m_db);
            const qint32 childOption = DbRelationCache::instance()->dbIdFromType(ChildLink, &m_db);
            OrvoSqlQuery entity(&m_db);
            entity.prepare(QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid, deleted)"
                                          " VALUES (?, 1, '2024-01-01 00:00:00', ?, 0)"));
            OrvoSqlQuery link(&m_db);
            link.prepare(QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id,"
                                        " field_context_id) VALUES (?, ?, ?, 0)"));
            // Returns the new row's database id and passes the guid out through the pointer. Links
            // need the id, while rights and the task list need the guid.
            const auto newEntity = [&](qint32 dbType, QString* guid) {
                *guid = QUuid::createUuid().toString();
                entity.addBindValue(dbType);
                entity.addBindValue(*guid);
                entity.exec();
                return entity.lastInsertId().toInt();
            };
            // The entity is inserted first because the link row needs its id. The parent goes into
            // entity_id and the child into field_value_id, so the order of the bound values sets
            // the direction of the link.
            const auto newChild = [&](int parent, QString* guid) {
                const int child = newEntity(taskDbType, guid);
                link.addBindValue(parent);
                link.addBindValue(child);
                link.addBindValue(childOption);
                link.exec();
                return child;
            };
            QString guid;
            for (int p = 0; p < Projects; ++p) {
                const int project = newEntity(projectDbType, &guid);
                // The step is 100 / 10 = 10, so projects 0, 10, 20 up to 90 become readable. The
                // guid has to be used here, before newChild() overwrites the same variable with
                // that of a task.
                if (p % (Projects / ReadableProjects) == 0)
                    readable.insert(guid, {QStringLiteral("read_context")});
                for (int first = 0; first < FirstLevel; ++first) {
                    // The inner call makes the first-level task, and its id becomes the parent of
                    // the second-level one. Neither guid is kept.
                    const int second = newChild(newChild(project, &guid), &guid);
                    for (int third = 0; third < ThirdLevel; ++third) {
                        newChild(second, &guid);
                        // Only third-level tasks are listed, so the filter's input is 100 x 10 x
                        // 10 = 10,000 guids, each with two tasks between it and its project.
                        m_tasks.append(guid);
                    }
                }
            }
            transaction.commit();
        }
        // Both users get the same global rights; they differ only in the context rights passed
        // here as the last argument.
        m_restricted = AccountUsers::createUser(&m_db, QStringLiteral("restricted"), QStringLiteral("pw"),
                                                {QStringLiteral("login"), QStringLiteral("write_task")}, readable);
        m_unrestricted = AccountUsers::createUser(&m_db, QStringLiteral("unrestricted"), QStringLiteral("pw"),
                                                  {QStringLiteral("login"), QStringLiteral("write_task")});
    }

    Database* db() { return &m_db; }
    const QStringList& tasks() const { return m_tasks; }
    QString restricted() const { return m_restricted; }
    QString unrestricted() const { return m_unrestricted; }

private:
    // Declared before the database so that it is destroyed after it: the database object goes
    // first, then the directory holding its file.
    QTemporaryDir m_dir;
    Database m_db;
    QStringList m_tasks;
    QString m_restricted;
    QString m_unrestricted;
};

// Built on the first call and shared by the benchmarks of this program. They call it before their
// timed loops, so filling the database is not measured, but state left in the caches by one
// benchmark is seen by the next.
Account& account()
{
    static Account shared;
    return shared;
}

// Sums the sizes of the filtered lists and reports the mean per call, a check on the result beside
// the time. For the restricted user, 10 projects with 100 tasks each should give 1,000.
void filter(benchmark::State& state, const QString& user)
{
    Account& acc = account();
    qint64 kept = 0;
    for (auto _ : state)
        kept += AccessValidator::instance()->contextAccessFilter(acc.db(), user, acc.tasks(), ReadContext).size();
    // An item is one guid given to the filter, whether kept or not, so the rate compares directly
    // with BM_GuidToType10k.
    state.SetItemsProcessed(state.iterations() * acc.tasks().size());
    state.counters["kept/call"] = double(kept) / double(state.iterations());
}

// 1,000 of the 10,000 tasks lie below the user's projects.
void BM_ContextFilterRestricted10kTasks(benchmark::State& state)
{
    filter(state, account().restricted());
}
BENCHMARK(BM_ContextFilterRestricted10kTasks)->Unit(benchmark::kMillisecond);

void BM_ContextFilterUnrestricted10kTasks(benchmark::State& state)
{
    filter(state, account().unrestricted());
}
BENCHMARK(BM_ContextFilterUnrestricted10kTasks)->Unit(benchmark::kMillisecond);

// What every guid of the filter costs at least: its cached entity type.
void BM_GuidToType10k(benchmark::State& state)
{
    Account& acc = account();
    DbEntityCache* cache = DbEntityCache::instance();
    qint64 tasks = 0;
    for (auto _ : state) {
        // The comparison adds 1 for a guid that resolves to TaskType and 0 otherwise, so
        // tasks/call reads 10,000 when every lookup is right.
        for (const QString& guid : acc.tasks())
            tasks += cache->entityTypeIdFromGuid(guid, acc.db()) == TaskType;
    }
    state.SetItemsProcessed(state.iterations() * acc.tasks().size());
    state.counters["tasks/call"] = double(tasks) / double(state.iterations());
}
BENCHMARK(BM_GuidToType10k)->Unit(benchmark::kMillisecond);

// Nothing clears the cache inside the loop, so at most the first pass has to read the rights. A
// granted counter of 1 means that every check succeeded.
void BM_GlobalCheckCached(benchmark::State& state)
{
    Account& acc = account();
    AccessValidator* validator = AccessValidator::instance();
    qint64 granted = 0;
    for (auto _ : state)
        granted += validator->validateAccess(acc.restricted(), WriteTask, acc.db());
    state.SetItemsProcessed(state.iterations());
    state.counters["granted"] = double(granted) / double(state.iterations());
}
BENCHMARK(BM_GlobalCheckCached)->Unit(benchmark::kNanosecond);

// The first check of a user reads its groups and their global and context rights.
void BM_GlobalCheckFirst(benchmark::State& state)
{
    Account& acc = account();
    AccessValidator* validator = AccessValidator::instance();
    qint64 granted = 0;
    for (auto _ : state) {
        // Clearing is inside the timed loop, so its cost is part of the figure. Without it, only
        // the first pass would read the rights.
        validator->clearCache();
        granted += validator->validateAccess(acc.restricted(), WriteTask, acc.db());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["granted"] = double(granted) / double(state.iterations());
}
BENCHMARK(BM_GlobalCheckFirst)->Unit(benchmark::kMicrosecond);

} // namespace

VELTRANE_BENCHMARK_MAIN()
