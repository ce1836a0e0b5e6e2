// The migration runner on a version-0 account database with 10,000 tasks (each with a name,
// a status, a due date and a child link from one of 100 projects): the whole run to the
// current version, VACUUM included. The fixture is rebuilt outside the timed part.
#include "server/migrations/legacyschema.h"

#include "benchmain.h"

#include "application/orvoapplication.h"
#include "core/server.h"
#include "db/database.h"
#include "migrations/dbmetainfo.h"
#include "migrations/dbupdate.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace AppServer;

namespace {

// These counts fix the id ranges in makeVersion0: projects take entity ids 2 to 101, tasks 102 to
// 10101.
constexpr int Tasks = 10000;
constexpr int Projects = 100;

void makeVersion0(const QString& path)
{
    // A fresh connection name for each call keeps the rebuilds from replacing one another's entry
    // in Qt's global connection list.
    const QString name = QUuid::createUuid().toString();
    {
        // The inner block ends the life of this handle before removeDatabase, which warns about a
        // connection still in use if a copy remains.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        LegacySchema::run(db, LegacySchema::version0(QStringLiteral("{5d0c3c3e-2a54-4f5e-9d2b-1f6f6f0a0001}")));
        // One transaction around the bulk insert spares SQLite a commit per statement.
        db.transaction();
        // The recursion starts at 2, since id 1 is the creator named in each row. The link formula
        // maps a task id to a project id: task 102 gives 2 + 102 % 100 = 4, and task 10101 gives
        // 3, so each project gets 100 tasks.
        LegacySchema::run(db, QStringLiteral(
            "INSERT INTO entity_data (entity_id, entity_type, creator, creationdate, guid) "
            " WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            " SELECT i, CASE WHEN i < %2 THEN 3 ELSE 2 END, 1, '2016-01-01 00:00:00', "
            "        '{00000000-0000-0000-0000-' || substr('000000000000' || i, -12, 12) || '}' FROM n;"
            "INSERT INTO field_name_data (entity_id, field_value) SELECT entity_id, 'Aufgabe ' || entity_id FROM entity_data WHERE entity_id > 1;"
            "INSERT INTO field_status_data (entity_id, field_value_id) SELECT entity_id, 3 FROM entity_data WHERE entity_type = 2;"
            "INSERT INTO field_duedate_data (entity_id, field_value) SELECT entity_id, '2017-01-01 00:00:00' FROM entity_data WHERE entity_type = 2;"
            "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id) "
            " SELECT 2 + (entity_id % %3), entity_id, 2 FROM entity_data WHERE entity_type = 2")
                                    .arg(Tasks + Projects + 1).arg(Projects + 2).arg(Projects));
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void BM_MigrateVersion0To58(benchmark::State& state)
{
    Server server;
    server.setApplication(new OrvoApplication);
    int reached = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before db, so the database object is destroyed first and the directory is
        // deleted after it, both while the timer runs.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("orvo.db3"));
        makeVersion0(path);
        state.ResumeTiming();

        Database db;
        db.init(path);
        DbUpdate update(&server, &db);
        if (!update.update())
            state.SkipWithError("migration failed");
        // Read back from the migrated file, so the counter shows the version actually reached.
        reached = DbMetainfo(db.connection()).dbVersion();
    }
    state.counters["version"] = reached;
    state.counters["tasks"] = Tasks;
}

} // namespace

// A fixed count of 3 limits how often the untimed fixture is rebuilt; real time also counts
// waiting for the disk.
BENCHMARK(BM_MigrateVersion0To58)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

VELTRANE_BENCHMARK_MAIN()
