// Creating one named task in an account that already holds 1,000, 10,000 or 100,000 named
// entities: the entity row and its name in one transaction, through the database layer, on a
// copy of the template account. The name table's insert trigger keeps the full-text table in
// step, and its cost is what grows with the account.
//
// Each size runs twice in the same process: with the triggers as the template writes them and
// with the earlier form that looked the old full-text row up by comparing entity_id alone (the
// form that migrated accounts had), so that both figures come from the same run and machine.
// The summary prints the time of one creation and, per form, the ratio of the largest size to
// the smallest.
//
// The names are filled in bulk outside the measured time (benchbulkfield.h); every creation
// adds a new entity, so the account grows by the iterations, a small share of any size.

#include "benchbulkfield.h"
#include "benchmain.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace AppServer;

namespace {

constexpr qint32 TaskType = 2;
const QList<int> Sizes{1000, 10000, 100000};

enum class TriggerForm { Template, Earlier };

const char* describe(TriggerForm form)
{
    return form == TriggerForm::Template ? "template triggers" : "earlier triggers";
}

// The earlier form of the name triggers, as the migration scripts wrote them.
const char* const EarlierTriggers[] = {
    "DROP TRIGGER trg_field_name_insert",
    "DROP TRIGGER trg_field_name_update",
    "DROP TRIGGER trg_field_name_delete",
    "CREATE TRIGGER trg_field_name_insert AFTER INSERT ON field_name_data BEGIN"
    " DELETE FROM field_name_fts WHERE entity_id = new.entity_id;"
    " INSERT INTO field_name_fts (entity_id, field_value) VALUES (new.entity_id, new.field_value); END",
    "CREATE TRIGGER trg_field_name_update AFTER UPDATE OF field_value ON field_name_data BEGIN"
    " UPDATE field_name_fts SET field_value = new.field_value WHERE entity_id = new.entity_id; END",
    "CREATE TRIGGER trg_field_name_delete AFTER DELETE ON field_name_data BEGIN"
    " DELETE FROM field_name_fts WHERE entity_id = old.entity_id; END",
};

// One account per size and form, filled once and kept for the run.
class Account
{
public:
    bool create(int size, TriggerForm form)
    {
        if (!m_dir.isValid())
            return false;
        const QString path = m_dir.filePath(QStringLiteral("names.db3"));
        if (!QFile::copy(QStringLiteral(":/cfg/res/orvo.db3"), path))
            return false;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        db.init(path);
        if (!db.isOpen())
            return false;
        SqlTransaction transaction(&db);
        const QString entities = QStringLiteral(
            "INSERT INTO entity_data (entity_type, creator, creationdate, guid)"
            " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
            " SELECT %2, 1, '2024-01-01 00:00:00', '{bench-' || i || '}' FROM n").arg(size).arg(TaskType);
        bool ok = SqlRows::run(&db, entities)
            && writeFieldInBulk(&db, QStringLiteral("name"),
                                QStringLiteral("SELECT entity_id, 'task ' || entity_id || ' of the bench'"
                                               " FROM entity_data WHERE guid LIKE '{bench-%'"));
        if (form == TriggerForm::Earlier) {
            for (const char* sql : EarlierTriggers)
                ok = ok && SqlRows::run(&db, QString::fromLatin1(sql));
        }
        // The bulk rows sit in the write-ahead log; moving them into the file here keeps that
        // work out of the first measured commits.
        return ok && transaction.commit() && SqlRows::run(&db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }

    // One new task with its name, committed.
    bool createNamedTask(int number)
    {
        SqlTransaction transaction(&db);
        OrvoSqlQuery entity(&db);
        entity.prepare(QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid)"
                                      " VALUES (?, 1, '2024-06-01 00:00:00', ?)"));
        entity.addBindValue(TaskType);
        entity.addBindValue(QUuid::createUuid().toString());
        if (!entity.exec())
            return false;
        const qint64 id = entity.lastInsertId().toLongLong();
        OrvoSqlQuery name(&db);
        name.prepare(QStringLiteral("INSERT OR REPLACE INTO field_name_data (entity_id, field_value) VALUES (?, ?)"));
        name.addBindValue(id);
        name.addBindValue(QStringLiteral("new task %1").arg(number));
        return name.exec() && transaction.commit();
    }

    Database db;

private:
    QTemporaryDir m_dir;
};

void BM_CreateNamedTask(benchmark::State& state)
{
    const int size = int(state.range(0));
    const auto form = TriggerForm(state.range(1));
    Account account;
    if (!account.create(size, form)) {
        state.SkipWithError("the account could not be filled");
        return;
    }
    int number = 0;
    for (auto _ : state) {
        if (!account.createNamedTask(++number)) {
            state.SkipWithError("a task could not be created");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["names"] = size;
    state.counters["form"] = double(state.range(1));
}

void sizesAndForms(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"names", "earlier"});
    for (TriggerForm form : {TriggerForm::Template, TriggerForm::Earlier}) {
        for (int size : Sizes)
            benchmark->Args({size, int(form)});
    }
    benchmark->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
}
BENCHMARK(BM_CreateNamedTask)->Apply(sizesAndForms);

void printSummary(const BenchSummary& summary)
{
    std::printf("\nCreating one named task (entity and name, one transaction), time per task:\n");
    std::map<std::pair<int, int>, std::string> runs;
    for (const std::string& run : summary.runsOf("BM_CreateNamedTask")) {
        const BenchSummary::Figures* found = summary.find(run);
        runs[{int(found->counter("form")), int(found->counter("names"))}] = run;
        summary.printRow(std::string(describe(TriggerForm(int(found->counter("form"))))) + ", "
                             + std::to_string(int(found->counter("names"))) + " names",
                         run, BenchSummary::Measure::MicrosecondsPerItem);
    }
    for (TriggerForm form : {TriggerForm::Template, TriggerForm::Earlier}) {
        const auto small = runs.find({int(form), Sizes.first()});
        const auto large = runs.find({int(form), Sizes.last()});
        if (small == runs.end() || large == runs.end())
            continue;
        summary.printPair(std::string(describe(form)) + ": ", {"100,000 names", large->second},
                          {"1,000 names", small->second}, BenchSummary::Measure::MicrosecondsPerItem);
    }
}

} // namespace

VELTRANE_BENCHMARK_MAIN(printSummary)
