// Creating one named task in an account that already holds 1,000, 10,000 or 100,000 named
// entities: the entity row and its name in one transaction, through the database layer, on a
// copy of the template account. The name table's insert trigger keeps the full-text table in
// step, and its cost is what grows with the account.
//
// Each size runs with the triggers as the template writes them (the full-text row found by its
// docid, the entity's id), with the earlier form that looked it up by comparing entity_id alone
// (the form that migrated accounts had), and with the form between the two that narrowed the
// comparison by a full-text query on entity_id, in the same process, so that the figures come
// from the same run and machine. The summary prints the time of one creation and, per form, the
// ratio of the largest size to the smallest.
//
// The names are filled outside the measured time; every creation adds a new entity, so the
// account grows by the iterations, a small share of any size. How the full-text rows of the
// filled names were written matters as much as their number. FTS4 writes the rows of each
// transaction as a new segment and merges the sixteen segments of a level into one of the next
// level when a seventeenth comes, so an account whose names came one creation at a time holds
// segments of 1, 16, 256, 4,096 and 65,536 names, and a large merge comes once in thousands of
// creations. The names are filled that way, each in a savepoint of its own (a savepoint writes
// the pending rows out as a transaction's end does). Written in one statement instead, as the
// upgrade scripts rebuilt the full-text tables, the rows stand in a few large segments at the
// lowest level, which the next creations merge at once: a cost of some hundred milliseconds
// that falls on a handful of creations right after such a rebuild. The runs marked "bulk" show
// that state with the template's triggers; the time per creation there depends on how many
// iterations share the merges. The table's "segments" and "levels" tell the two states apart.
//
// BM_TakeTemplateTriggers: the one-off start of an account of each size whose name triggers have
// the form before the template's (the matching form), from DbUpdate::update: the template read,
// its triggers taken and the name's full-text table written anew from the names. The names are
// filled in bulk; the rewrite does not depend on how they were written.

#include "support/bulkfield.h"
#include "benchmain.h"

#include "application/orvoapplication.h"
#include "core/server.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlsavepoint.h"
#include "db/sqltransaction.h"
#include "migrations/dbupdate.h"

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

enum class TriggerForm { Template, Earlier, Matched };

// How the full-text rows of the filled names were written (see the top of the file).
enum class NameRows { OneByOne, InBulk };

std::string describe(TriggerForm form, NameRows rows)
{
    static const char* const names[] = {"template triggers", "earlier triggers", "matching triggers"};
    return std::string(names[int(form)]) + (rows == NameRows::InBulk ? ", bulk" : "");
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

// The form between: the comparison narrowed by a full-text query on the entity's number.
const char* const MatchingTriggers[] = {
    "DROP TRIGGER trg_field_name_insert",
    "DROP TRIGGER trg_field_name_update",
    "DROP TRIGGER trg_field_name_delete",
    "CREATE TRIGGER trg_field_name_insert AFTER INSERT ON field_name_data BEGIN"
    " DELETE FROM field_name_fts WHERE entity_id MATCH ('\"' || new.entity_id || '\"') AND entity_id = new.entity_id;"
    " INSERT INTO field_name_fts (entity_id, field_value) VALUES (new.entity_id, new.field_value); END",
    "CREATE TRIGGER trg_field_name_update AFTER UPDATE OF field_value ON field_name_data BEGIN"
    " UPDATE field_name_fts SET field_value = new.field_value"
    " WHERE entity_id MATCH ('\"' || new.entity_id || '\"') AND entity_id = new.entity_id; END",
    "CREATE TRIGGER trg_field_name_delete AFTER DELETE ON field_name_data BEGIN"
    " DELETE FROM field_name_fts WHERE entity_id MATCH ('\"' || old.entity_id || '\"') AND entity_id = old.entity_id; END",
};

const QString BenchEntities = QStringLiteral("SELECT entity_id FROM entity_data WHERE guid LIKE '{bench-%'");

// Names every bench entity through the template's insert trigger, each name in a savepoint of
// its own, so that the full-text table gets one segment per name and merges them as creations
// one at a time would. Runs inside the caller's transaction.
bool writeNamesOneByOne(Database* db)
{
    QList<qint64> ids;
    {
        OrvoSqlQuery query(db);
        if (!query.prepare(BenchEntities) || !query.exec())
            return false;
        while (query.next())
            ids << query.value(0).toLongLong();
    }
    OrvoSqlQuery name(db);
    if (!name.prepare(QStringLiteral("INSERT INTO field_name_data (entity_id, field_value)"
                                     " VALUES (?, 'task ' || ? || ' of the bench')")))
        return false;
    for (qint64 id : qAsConst(ids)) {
        SqlSavepoint savepoint(db, QStringLiteral("bench_name"));
        name.bindValue(0, id);
        name.bindValue(1, id);
        if (!savepoint.isActive() || !name.exec() || !savepoint.commit())
            return false;
    }
    return true;
}

const QString Checkpoint = QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)");

// Writes a copy of the template account with size named bench tasks to target. The copy is
// taken before the filling connection closes, so it holds the rows and nothing its closing
// might add.
bool fillAccount(const QString& target, int size, NameRows rows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("names.db3"));
    if (!dir.isValid() || !QFile::copy(QStringLiteral(":/cfg/res/orvo.db3"), path))
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    SqlTransaction transaction(&db);
    const QString entities = QStringLiteral(
        "INSERT INTO entity_data (entity_type, creator, creationdate, guid)"
        " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
        " SELECT %2, 1, '2024-01-01 00:00:00', '{bench-' || i || '}' FROM n").arg(size).arg(TaskType);
    bool ok = SqlRows::run(&db, entities);
    if (rows == NameRows::OneByOne) {
        ok = ok && writeNamesOneByOne(&db);
    } else {
        ok = ok
             && writeFieldInBulk(&db, QStringLiteral("name"),
                                 QStringLiteral("SELECT entity_id, 'task ' || entity_id || ' of the bench'"
                                                " FROM entity_data WHERE guid LIKE '{bench-%'"));
    }
    // The filled rows sit in the write-ahead log until the checkpoint moves them into the file.
    return ok && transaction.commit() && SqlRows::run(&db, Checkpoint) && QFile::copy(path, target);
}

// The filled accounts, one file per size and way of filling, written when first asked for: the
// benchmark library calls a benchmark several times while it settles the number of iterations,
// and filling 100,000 names one by one takes seconds.
class FilledAccounts
{
public:
    // Empty when the account could not be filled.
    QString path(int size, NameRows rows)
    {
        const auto key = std::make_pair(size, int(rows));
        const auto found = m_paths.find(key);
        if (found != m_paths.end())
            return found->second;
        const QString path = m_dir.filePath(QStringLiteral("names-%1-%2.db3").arg(size).arg(int(rows)));
        if (!m_dir.isValid() || !fillAccount(path, size, rows))
            return QString();
        m_paths[key] = path;
        return path;
    }

private:
    QTemporaryDir m_dir;
    std::map<std::pair<int, int>, QString> m_paths;
};

FilledAccounts& filledAccounts()
{
    static FilledAccounts accounts;
    return accounts;
}

// A fresh copy of a filled account for one call of the benchmark, with the trigger form asked.
class Account
{
public:
    bool create(int size, TriggerForm form, NameRows rows)
    {
        const QString filled = filledAccounts().path(size, rows);
        const QString path = m_dir.filePath(QStringLiteral("names.db3"));
        if (filled.isEmpty() || !m_dir.isValid() || !QFile::copy(filled, path))
            return false;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        db.init(path);
        if (!db.isOpen())
            return false;
        if (form == TriggerForm::Template)
            return true;
        SqlTransaction transaction(&db);
        bool ok = true;
        for (const char* sql : form == TriggerForm::Earlier ? EarlierTriggers : MatchingTriggers)
            ok = ok && SqlRows::run(&db, QString::fromLatin1(sql));
        return ok && transaction.commit() && SqlRows::run(&db, Checkpoint);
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

    // How the name's full-text index stands, for the table: its segments and the levels they
    // stand on show how the filled rows were written.
    int segments() { return count(QStringLiteral("*")); }
    int segmentLevels() { return count(QStringLiteral("DISTINCT level")); }

    Database db;

private:
    int count(const QString& what)
    {
        OrvoSqlQuery query(&db);
        query.prepare(QStringLiteral("SELECT count(%1) FROM field_name_fts_segdir").arg(what));
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }

    QTemporaryDir m_dir;
};

void BM_CreateNamedTask(benchmark::State& state)
{
    const int size = int(state.range(0));
    const auto form = TriggerForm(state.range(1));
    const auto rows = NameRows(state.range(2));
    Account account;
    if (!account.create(size, form, rows)) {
        state.SkipWithError("the account could not be filled");
        return;
    }
    const int segments = account.segments();
    const int levels = account.segmentLevels();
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
    state.counters["bulk"] = double(state.range(2));
    state.counters["segments"] = segments;
    state.counters["levels"] = levels;
}

// Every trigger form on names written one by one; the template's triggers also on names
// written in bulk.
void sizesAndForms(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"names", "form", "bulk"});
    const std::pair<TriggerForm, NameRows> variants[] = {{TriggerForm::Template, NameRows::OneByOne},
                                                         {TriggerForm::Matched, NameRows::OneByOne},
                                                         {TriggerForm::Earlier, NameRows::OneByOne},
                                                         {TriggerForm::Template, NameRows::InBulk}};
    for (const auto& variant : variants) {
        for (int size : Sizes)
            benchmark->Args({size, int(variant.first), int(variant.second)});
    }
    benchmark->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
}
BENCHMARK(BM_CreateNamedTask)->Apply(sizesAndForms);

void BM_TakeTemplateTriggers(benchmark::State& state)
{
    const int size = int(state.range(0));
    Server server;
    server.setApplication(new OrvoApplication);
    for (auto _ : state) {
        state.PauseTiming();
        Account account;
        if (!account.create(size, TriggerForm::Matched, NameRows::InBulk)) {
            state.SkipWithError("the account could not be filled");
            return;
        }
        DbUpdate update(&server, &account.db);
        state.ResumeTiming();
        const bool updated = update.update();
        state.PauseTiming();
        OrvoSqlQuery rows(&account.db);
        rows.prepare(QStringLiteral("SELECT count(*) FROM field_name_fts WHERE docid = entity_id"));
        const int underEntityId = rows.exec() && rows.next() ? rows.value(0).toInt() : -1;
        if (!updated || underEntityId < size) {
            state.SkipWithError("the account did not take the template's triggers");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["names"] = size;
}
BENCHMARK(BM_TakeTemplateTriggers)
    ->ArgName("names")
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void printSummary(const BenchSummary& summary)
{
    std::printf("\nStart of an account with the matching name triggers (triggers taken, full text written anew):\n");
    for (const std::string& run : summary.runsOf("BM_TakeTemplateTriggers"))
        summary.printRow(run, run, BenchSummary::Measure::Milliseconds);

    std::printf("\nCreating one named task (entity and name, one transaction), time per task:\n");
    // Runs by (trigger form, way of filling), then by size.
    std::map<std::pair<int, int>, std::map<int, std::string>> runs;
    for (const std::string& run : summary.runsOf("BM_CreateNamedTask")) {
        const BenchSummary::Figures* found = summary.find(run);
        const auto form = TriggerForm(int(found->counter("form")));
        const auto rows = NameRows(int(found->counter("bulk")));
        const int names = int(found->counter("names"));
        runs[{int(form), int(rows)}][names] = run;
        summary.printRow(describe(form, rows) + ", " + std::to_string(names) + " names", run,
                         BenchSummary::Measure::MicrosecondsPerItem);
    }
    for (const auto& variant : runs) {
        const auto small = variant.second.find(Sizes.first());
        const auto large = variant.second.find(Sizes.last());
        if (small == variant.second.end() || large == variant.second.end())
            continue;
        summary.printPair(describe(TriggerForm(variant.first.first), NameRows(variant.first.second)) + ": ",
                          {"100,000 names", large->second}, {"1,000 names", small->second},
                          BenchSummary::Measure::MicrosecondsPerItem);
    }
}

} // namespace

VELTRANE_BENCHMARK_MAIN(printSummary)
