/*
 * Measures what the query classes cost on top of raw SQLite by timing the same work in a plain and
 * a layer half. Both halves draw identical rows from makeEntities() with the same seed, time only
 * the database work with a steady clock, and pass the summed seconds and item count to report().
 * That stores them in the one Summary object under a shared pair name, whose destructor prints the
 * table. A plain half must run before its layer half for the ratio to appear beside the layer's
 * result. workDir() has to be called before a Database is used, since it creates the application
 * object.
 */
#include "benchlog.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/preparedquery.h"
#include "db/querycache.h"
#include "db/sqlqueryfilter.h"
#include "db/sqltransaction.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The database layer (OrvoSqlQuery, SqlTransaction, QueryCache over Qt's SQLite driver) against
// the same statements written directly with the SQLite C API, on the same schema subset and
// with the same connection settings. Every pair reports items per second; the layer's half
// also reports "layer/plain", its time per item divided by the plain one, and a summary of all
// ratios is printed at exit.
//
// (a) creates entities with their names in one transaction, preparing each statement per row
// as function-local query objects do, (a') the same with statements prepared once (the
// request's QueryCache on the layer side), (b) one transaction per entity, (c) full-text
// prefix searches over 100,000 names, (d) one entity per transaction into those 100,000 names.
// (a), (a') and (b) run with and without the full-text triggers: with them SQLite's own work
// dominates, without them the code around SQLite shows.
//
// Inserts run on a fresh database file in every iteration (built outside the measured time):
// the name table's insert trigger scans the full-text table, so the cost per entity grows with
// the table and both sides must start from the same size.

using AppServer::Database;
using AppServer::OrvoSqlQuery;
using AppServer::PreparedQuery;
using AppServer::QueryCache;
using AppServer::SqlTransaction;
using AppServer::Utility::SqlQueryFilter;

namespace {

using Clock = std::chrono::steady_clock;

// Serves both as the number of entities generated and as the item count given to report(), so the
// two cannot drift apart.
constexpr int EntitiesPerBatch = 1000;
constexpr int CommitsPerIteration = 200;
constexpr int SearchNames = 100000;

// The tables an entity with a name touches, as the account database declares them.
const char* const SchemaStatements[] = {
    "PRAGMA page_size = 1024",
    "PRAGMA journal_mode = WAL",
    "CREATE TABLE types_entity (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,"
    " entity_type VARCHAR (60) NOT NULL COLLATE NOCASE)",
    "CREATE UNIQUE INDEX types_entity_string_index ON types_entity (entity_type)",
    "INSERT INTO types_entity (entity_type) VALUES ('User'), ('Task'), ('Project')",
    "CREATE TABLE entity_data (entity_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, entity_type INT NOT NULL,"
    " creator INT NOT NULL, creationdate TIMESTAMP NOT NULL, guid VARCHAR (45) NOT NULL,"
    " deleted SMALLINT NOT NULL DEFAULT 0)",
    "CREATE INDEX GUID ON entity_data (guid)",
    "CREATE INDEX FK_entity_creator_idx ON entity_data (creator)",
    "CREATE TABLE field_name_data (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL UNIQUE,"
    " field_value TEXT NOT NULL)",
    "CREATE INDEX IDX_field_name_data ON field_name_data (field_value)",
    "CREATE VIRTUAL TABLE field_name_fts USING fts4(entity_id, field_value)",
};

// The insert trigger deletes before it inserts because SQLite fires delete triggers for a row
// displaced by INSERT OR REPLACE only when recursive_triggers is on. Without that delete, renaming
// an entity this way could leave its old name searchable.
const char* const TriggerStatements[] = {
    "CREATE TRIGGER trg_field_name_insert AFTER INSERT ON field_name_data BEGIN"
    " DELETE FROM field_name_fts WHERE entity_id = new.entity_id;"
    " INSERT INTO field_name_fts (entity_id, field_value) VALUES (new.entity_id, new.field_value); END",
    "CREATE TRIGGER trg_field_name_update AFTER UPDATE OF field_value ON field_name_data BEGIN"
    " UPDATE field_name_fts SET field_value = new.field_value WHERE entity_id = new.entity_id; END",
    "CREATE TRIGGER trg_field_name_delete AFTER DELETE ON field_name_data BEGIN"
    " DELETE FROM field_name_fts WHERE entity_id = old.entity_id; END",
};

// The statements the server uses to create an entity and give it a name.
const char* const InsertEntitySql = "INSERT INTO entity_data (entity_type, guid, creator, creationdate)"
                                    "  SELECT id, ?, ?, ?   FROM types_entity  WHERE entity_type=?";
// entity_id is UNIQUE in field_name_data, so a second name for the same entity replaces the first
// instead of failing.
const char* const InsertNameSql = "INSERT OR REPLACE INTO field_name_data (entity_id, field_value) VALUES (?, ?)";
// Has no LIMIT: a search fetches every match, and the time per query depends on how many names
// match.
const char* const SearchSql = "SELECT entity_id FROM field_name_fts WHERE field_value MATCH ?";

// Search texts as a user types them; each matches some hundreds to a few thousand names.
const char* const SearchTexts[] = {"kalm", "ber tos", "vilo", "mi ra", "quin*", "sen hal", "dor", "zuel"};

// ---- test data ----------------------------------------------------------------------------

struct Entity
{
    // The text is held in both encodings so that neither side converts it inside the measured
    // time: the layer binds the QStrings, the plain side the UTF-8 strings.
    QString guid;
    QString name;
    // Bound without a copy by the plain side, so the Entity must stay alive and unchanged until
    // the statement has been stepped.
    std::string guidUtf8;
    std::string nameUtf8;
};

// Deterministic names of two or three words built from syllables.
QString makeName(quint32& seed)
{
    // All syllables are ASCII, which QLatin1String relies on.
    static const char* const syllables[] = {"ka", "lo", "mi", "ra", "tu", "sen", "bor", "vil", "dan", "el",
                                            "ost", "rin", "ga", "pe", "zu", "hal", "mer", "tos", "quin", "ve",
                                            "dor", "an", "ber", "lm", "o", "is", "ne", "ur", "ta", "fe"};
    const int count = int(sizeof(syllables) / sizeof(syllables[0]));
    // A linear congruential step that wraps modulo 2^32. The low bits of such a generator repeat
    // after very few steps, so the lowest eight are dropped before the callers take a remainder.
    // Seed 1 becomes 1015568748, which yields 3967065; that is odd, so the first name made from
    // seed 1 has three words.
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    QStringList words;
    const int wordCount = 2 + int(next() % 2);
    for (int w = 0; w < wordCount; ++w) {
        QString word;
        const int syllableCount = 2 + int(next() % 2);
        for (int s = 0; s < syllableCount; ++s)
            word += QLatin1String(syllables[next() % count]);
        // The word has at least two syllables here, so index 0 exists.
        word[0] = word[0].toUpper();
        words.append(word);
    }
    return words.join(QLatin1Char(' '));
}

// Equal count and seed give equal entities, which is what makes the two halves of a pair
// comparable. The seed is a local copy that makeName() advances from one entity to the next.
std::vector<Entity> makeEntities(int count, quint32 seed)
{
    std::vector<Entity> entities;
    entities.reserve(count);
    for (int i = 0; i < count; ++i) {
        Entity entity;
        // Uses the generator state before the name is drawn, plus the index, both in zero-padded
        // hexadecimal. The first entity for seed 1 gets {00000001-0000-4000-8000-000000000000};
        // index 255 ends in 0000000000ff. The index alone keeps the guids of one list distinct.
        entity.guid = QStringLiteral("{%1-0000-4000-8000-%2}")
                          .arg(seed, 8, 16, QLatin1Char('0'))
                          .arg(i, 12, 16, QLatin1Char('0'));
        entity.name = makeName(seed);
        entity.guidUtf8 = entity.guid.toStdString();
        entity.nameUtf8 = entity.name.toStdString();
        entities.push_back(std::move(entity));
    }
    return entities;
}

const QString CreationDate = QStringLiteral("2026-01-01 08:00:00");
const std::string CreationDateUtf8 = "2026-01-01 08:00:00";
// Must be one of the types the schema inserts. InsertEntitySql selects the type's id, so an
// unknown name would insert no row and still finish without an error, leaving the name insert with
// no new entity id to refer to.
const QString TypeName = QStringLiteral("Task");
const std::string TypeNameUtf8 = "Task";

// ---- environment --------------------------------------------------------------------------

QTemporaryDir& workDir()
{
    // Qt's driver plugins are found through the application object; the connection's
    // debug lines would drown the figures.
    static int argc = 1;
    // Static like argc, because Qt's application classes need both to stay valid as long as the
    // application object lives.
    static char name[] = "bench_database";
    static char* argv[] = {name, nullptr};
    static BenchApplication app(argc, argv);
    // Constructed after the application and therefore destroyed before it; its destructor removes
    // the directory with whatever database files are left.
    static QTemporaryDir dir;
    return dir;
}

// The counter is shared by all prefixes and never goes back, giving for example plain-1.db3 and
// then layer-2.db3. A new database therefore never meets the write-ahead log of an earlier one.
QString freshPath(const char* prefix)
{
    static int counter = 0;
    return workDir().filePath(QStringLiteral("%1-%2.db3").arg(QLatin1String(prefix)).arg(++counter));
}

// The empty suffix stands for the database file itself; the others are the side files SQLite may
// keep next to it. Removing one that does not exist just fails, and the result is ignored. Call
// this only after the connection is closed.
void removeDatabaseFiles(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// SkipWithError() only marks the run as failed and does not leave the function, so callers return
// right after it. They return before report(), which keeps the figures of a failed run out of the
// summary.
void fail(benchmark::State& state, const char* what)
{
    state.SkipWithError(what);
}

// ---- plain side ---------------------------------------------------------------------------

// Opened like Qt's driver opens it with the server's options (a cache of its own, no
// connection mutex, 5 s busy timeout), then the connection settings of Database::init.
sqlite3* openPlain(const QString& path)
{
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed as
        // well; closing a null handle does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 1);
    // These settings belong to the connection and are not stored in the file, so each open has to
    // repeat them. Level 1 is NORMAL: in WAL mode a commit then does not wait for a sync, which
    // weighs heavily on the single-commit pair.
    sqlite3_exec(db, "PRAGMA synchronous=1;", nullptr, nullptr, nullptr);
    // A negative size counts KiB rather than pages, so this is about 10 MB whatever the page size.
    sqlite3_exec(db, "PRAGMA cache_size=-10000;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA temp_store = MEMORY;", nullptr, nullptr, nullptr);
    return db;
}

bool execPlain(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "plain SQL failed: %s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
}

// Runs the list in order and stops at the first failure. The order matters: SQLite cannot change
// the page size once the database is in WAL mode, and the indexes and the type rows need their
// tables first.
bool createSchemaPlain(sqlite3* db, bool withTriggers)
{
    for (const char* sql : SchemaStatements) {
        if (!execPlain(db, sql))
            return false;
    }
    if (withTriggers) {
        for (const char* sql : TriggerStatements) {
            if (!execPlain(db, sql))
                return false;
        }
    }
    return true;
}

// Returns null if opening or the schema fails. Otherwise the caller owns the connection and gives
// it to closePlain(), which also deletes the files.
sqlite3* freshPlainDatabase(bool withTriggers)
{
    const QString path = freshPath("plain");
    sqlite3* db = openPlain(path);
    if (db && !createSchemaPlain(db, withTriggers)) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

void closePlain(sqlite3* db)
{
    // The file name belongs to the connection, so it is copied before closing. Every statement
    // must be finalised by then, as sqlite3_close() refuses to close a connection that still has
    // some.
    const QString path = QString::fromUtf8(sqlite3_db_filename(db, "main"));
    sqlite3_close(db);
    removeDatabaseFiles(path);
}

// Yields null when the SQL does not compile, since SQLite then leaves no statement behind. The
// caller must finalise the result, which is harmless for null.
sqlite3_stmt* preparePlain(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    return statement;
}

// The indexes follow the question marks in InsertEntitySql: guid, creator, creation date, then the
// type name in the WHERE clause. SQLITE_STATIC tells SQLite not to copy the text, which holds here
// because the entity list and the constants outlive the step.
bool bindEntity(sqlite3_stmt* statement, const Entity& entity)
{
    return sqlite3_bind_text(statement, 1, entity.guidUtf8.data(), int(entity.guidUtf8.size()), SQLITE_STATIC)
            == SQLITE_OK
        && sqlite3_bind_int(statement, 2, 1) == SQLITE_OK
        && sqlite3_bind_text(statement, 3, CreationDateUtf8.data(), int(CreationDateUtf8.size()), SQLITE_STATIC)
            == SQLITE_OK
        && sqlite3_bind_text(statement, 4, TypeNameUtf8.data(), int(TypeNameUtf8.size()), SQLITE_STATIC)
            == SQLITE_OK;
}

bool bindName(sqlite3_stmt* statement, sqlite3_int64 id, const Entity& entity)
{
    return sqlite3_bind_int64(statement, 1, id) == SQLITE_OK
        && sqlite3_bind_text(statement, 2, entity.nameUtf8.data(), int(entity.nameUtf8.size()), SQLITE_STATIC)
            == SQLITE_OK;
}

// One entity with its name (kept out of line so that profiles show it); prepares and
// finalises both statements, as a function-local query object does.
Q_NEVER_INLINE bool insertPlain(sqlite3* db, const Entity& entity)
{
    sqlite3_stmt* insertEntity = preparePlain(db, InsertEntitySql);
    bool ok = insertEntity && bindEntity(insertEntity, entity) && sqlite3_step(insertEntity) == SQLITE_DONE;
    // Finalised before the result is looked at, so the failure path leaves no open statement that
    // would later block closing the connection.
    sqlite3_finalize(insertEntity);
    if (!ok)
        return false;
    sqlite3_stmt* insertName = preparePlain(db, InsertNameSql);
    // entity_id is the INTEGER PRIMARY KEY of entity_data and thus its rowid, so the last rowid is
    // the new entity's id. It has to be read before the name insert is stepped, which changes it.
    ok = insertName && bindName(insertName, sqlite3_last_insert_rowid(db), entity)
        && sqlite3_step(insertName) == SQLITE_DONE;
    sqlite3_finalize(insertName);
    return ok;
}

// The same with statements prepared once and reset between entities.
Q_NEVER_INLINE bool insertPlainReused(sqlite3* db, sqlite3_stmt* insertEntity, sqlite3_stmt* insertName,
                                      const Entity& entity)
{
    const bool entityOk = bindEntity(insertEntity, entity) && sqlite3_step(insertEntity) == SQLITE_DONE;
    // A statement that has been stepped rejects new bindings until it is reset, so this happens on
    // the failure path too. The reset keeps the old bindings, but the next entity overwrites all
    // of them.
    sqlite3_reset(insertEntity);
    if (!entityOk)
        return false;
    const bool nameOk = bindName(insertName, sqlite3_last_insert_rowid(db), entity)
        && sqlite3_step(insertName) == SQLITE_DONE;
    sqlite3_reset(insertName);
    return nameOk;
}

// ---- layer side ---------------------------------------------------------------------------

bool execLayer(Database* db, const char* sql)
{
    OrvoSqlQuery query(db);
    return query.prepare(QString::fromUtf8(sql)) && query.exec();
}

// Runs the same lists in the same order as createSchemaPlain(), so both files end up with the same
// tables, indexes and triggers.
bool createSchemaLayer(Database* db, bool withTriggers)
{
    for (const char* sql : SchemaStatements) {
        if (!execLayer(db, sql))
            return false;
    }
    if (withTriggers) {
        for (const char* sql : TriggerStatements) {
            if (!execLayer(db, sql))
                return false;
        }
    }
    return true;
}

// Replaces db's connection by one to a new file with the schema; the old file is removed.
bool freshLayerDatabase(Database* db, bool withTriggers)
{
    // Has to be read before init() replaces the connection. On the first call the database is not
    // open, the path stays empty and nothing is removed.
    const QString oldPath = db->isOpen() ? db->connection()->databaseName() : QString();
    db->init(freshPath("layer"));
    if (!oldPath.isEmpty())
        removeDatabaseFiles(oldPath);
    return db->isOpen() && createSchemaLayer(db, withTriggers);
}

// Values are bound by position, so the order of the calls must match the question marks in
// InsertEntitySql and the indexes of the plain overload.
void bindEntity(OrvoSqlQuery& query, const Entity& entity)
{
    query.addBindValue(entity.guid);
    query.addBindValue(1);
    query.addBindValue(CreationDate);
    query.addBindValue(TypeName);
}

void bindName(OrvoSqlQuery& query, const QVariant& id, const Entity& entity)
{
    query.addBindValue(id);
    query.addBindValue(entity.name);
}

// One entity with its name, written as server functions write it: a query object per
// statement.
Q_NEVER_INLINE bool insertLayer(Database* db, const Entity& entity)
{
    // Declared outside the block so that it survives the first query object, which is gone before
    // the second is created. The plain version likewise finalises its first statement before
    // preparing the second.
    QVariant id;
    {
        OrvoSqlQuery query(db);
        query.prepare(QString::fromLatin1(InsertEntitySql));
        bindEntity(query, entity);
        if (!query.exec())
            return false;
        id = query.lastInsertId();
    }
    OrvoSqlQuery query(db);
    query.prepare(QString::fromLatin1(InsertNameSql));
    bindName(query, id, entity);
    return query.exec();
}

// The same through the request's statement cache.
Q_NEVER_INLINE bool insertLayerCached(Database* db, QueryCache& cache, const Entity& entity)
{
    // Static so that the SQL text is converted to a QString once and not for each entity.
    static const QString entitySql = QString::fromLatin1(InsertEntitySql);
    static const QString nameSql = QString::fromLatin1(InsertNameSql);
    QVariant id;
    {
        PreparedQuery query(db, cache, entitySql);
        bindEntity(query, entity);
        if (!query.exec())
            return false;
        id = query.lastInsertId();
    }
    PreparedQuery query(db, cache, nameSql);
    bindName(query, id, entity);
    return query.exec();
}

// ---- results ------------------------------------------------------------------------------

struct Figure
{
    // Zero in either field means that nothing has been measured yet; perItem() then returns 0,
    // which the ratio code takes as missing. For 0.5 seconds and 1000 items it returns 0.0005.
    double seconds = 0;
    double items = 0;
    double perItem() const { return items > 0 ? seconds / items : 0; }
};

// Collects the figures while the benchmarks run and prints them from its destructor, sorted by
// pair name because the map is ordered.
struct Summary
{
    // Pair name -> (plain, layer); the last run of each benchmark is the reported one.
    std::map<std::string, std::pair<Figure, Figure>> pairs;

    ~Summary()
    {
        // Nothing was reported, for instance because every selected benchmark failed, so no bare
        // heading is printed.
        if (pairs.empty())
            return;
        std::printf("\n%-32s %16s %16s %12s\n", "pair", "plain items/s", "layer items/s", "layer/plain");
        for (const auto& [name, figures] : pairs) {
            const Figure& plain = figures.first;
            const Figure& layer = figures.second;
            const auto rate = [](const Figure& f) { return f.seconds > 0 ? f.items / f.seconds : 0.0; };
            // With 1000 items on each side, 0.2 s plain and 0.3 s in the layer give 0.0003 /
            // 0.0002 = 1.50: the layer takes half as long again. A pair with only one half
            // measured shows 0.00.
            const double ratio = plain.perItem() > 0 && layer.perItem() > 0 ? layer.perItem() / plain.perItem() : 0;
            std::printf("%-32s %16.0f %16.0f %12.2f\n", name.c_str(), rate(plain), rate(layer), ratio);
        }
        std::fflush(stdout);
    }
};

// Created by the first report(), after workDir() has set up its own statics, so it is destroyed
// and printed before the application object goes away.
Summary& summary()
{
    static Summary instance;
    return instance;
}

enum class Side { Plain, Layer };

// The library may call a benchmark function several times with different iteration counts; each
// call overwrites the figure of its side, so totals of separate runs are never added up.
void report(benchmark::State& state, const std::string& pair, Side side, double seconds, double items)
{
    state.SetItemsProcessed(int64_t(items));
    auto& figures = summary().pairs[pair];
    Figure& figure = side == Side::Plain ? figures.first : figures.second;
    figure = Figure{seconds, items};
    // Needs the plain figure of the same pair from earlier in this process. When a filter leaves
    // out the plain half, the counter is omitted and no division by zero occurs.
    if (side == Side::Layer && figures.first.perItem() > 0)
        state.counters["layer/plain"] = figure.perItem() / figures.first.perItem();
}

// Manual time excludes the per-iteration setup; the warm-up keeps the first benchmark of the
// binary from paying for cold caches.
void configure(benchmark::internal::Benchmark* benchmark, benchmark::TimeUnit unit)
{
    // With manual time the library sees only what SetIterationTime() passes in, so every iteration
    // must call it. The minimum time is counted in that measured time; the real run is longer
    // because of the setup.
    benchmark->UseManualTime()->Unit(unit)->MinWarmUpTime(0.3)->MinTime(1.0);
}

void inMilliseconds(benchmark::internal::Benchmark* benchmark)
{
    configure(benchmark, benchmark::kMillisecond);
}

// Argument 1: the schema with the full-text triggers, as the account database has it;
// argument 0: without them, which leaves more of the time to the code around SQLite.
void withAndWithoutTriggers(benchmark::internal::Benchmark* benchmark)
{
    inMilliseconds(benchmark);
    // Each Arg() registers a separate run whose value the benchmark reads as state.range(0).
    benchmark->ArgName("fts_triggers")->Arg(1)->Arg(0);
}

// Keeps the two trigger variants apart in the summary: argument 1 gives "a insert batch", argument
// 0 gives "a insert batch (no fts)". Both halves must pass the same name, or they land in
// different rows without a ratio.
std::string pairName(const char* name, const benchmark::State& state)
{
    return state.range(0) ? std::string(name) : std::string(name) + " (no fts)";
}

void inMicroseconds(benchmark::internal::Benchmark* benchmark)
{
    configure(benchmark, benchmark::kMicrosecond);
}

// Returns seconds as a double, the unit SetIterationTime() expects.
double elapsed(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

// ---- (a) many entities in one transaction ---------------------------------------------------

static void BM_Plain_InsertBatch(benchmark::State& state)
{
    // Called for its side effect: it creates the application and the directory before anything is
    // timed.
    workDir();
    const auto entities = makeEntities(EntitiesPerBatch, 1);
    double seconds = 0;
    for (auto _ : state) {
        // The new file and its schema are made before the clock starts, so their cost does not
        // count.
        sqlite3* db = freshPlainDatabase(state.range(0) != 0);
        if (!db)
            return fail(state, "schema");
        const auto start = Clock::now();
        // After the first failure the chain of "ok &&" skips the remaining inserts and the commit,
        // and the flag is checked once the clock has stopped.
        bool ok = execPlain(db, "BEGIN IMMEDIATE");
        for (const Entity& entity : entities)
            ok = ok && insertPlain(db, entity);
        ok = ok && execPlain(db, "COMMIT");
        const double time = elapsed(start);
        state.SetIterationTime(time);
        seconds += time;
        // Comes before the check of ok so that a failed iteration also closes its connection and
        // deletes its files.
        closePlain(db);
        if (!ok)
            return fail(state, "insert");
    }
    // Items are iterations times batch size: 5 iterations of 1000 entities report 5000 items over
    // the summed seconds.
    report(state, pairName("a insert batch", state), Side::Plain, seconds,
           double(state.iterations()) * EntitiesPerBatch);
}
// Registered before its layer counterpart because benchmarks run in the order of registration and
// report() needs the plain figure first.
BENCHMARK(BM_Plain_InsertBatch)->Apply(withAndWithoutTriggers);

static void BM_Layer_InsertBatch(benchmark::State& state)
{
    workDir();
    const auto entities = makeEntities(EntitiesPerBatch, 1);
    // One object serves all iterations; freshLayerDatabase() gives it a connection to a new file
    // each time.
    Database db;
    double seconds = 0;
    for (auto _ : state) {
        if (!freshLayerDatabase(&db, state.range(0) != 0))
            return fail(state, "schema");
        const auto start = Clock::now();
        bool ok = true;
        {
            // The block makes the transaction object end before the clock is read, so its
            // destructor is part of the measured cost.
            SqlTransaction transaction(&db);
            for (const Entity& entity : entities)
                ok = ok && insertLayer(&db, entity);
            ok = ok && transaction.commit();
        }
        const double time = elapsed(start);
        state.SetIterationTime(time);
        seconds += time;
        if (!ok)
            return fail(state, "insert");
    }
    report(state, pairName("a insert batch", state), Side::Layer, seconds,
           double(state.iterations()) * EntitiesPerBatch);
}
BENCHMARK(BM_Layer_InsertBatch)->Apply(withAndWithoutTriggers);

// (a') the same with statements prepared once per transaction.
static void BM_Plain_InsertBatchReused(benchmark::State& state)
{
    workDir();
    const auto entities = makeEntities(EntitiesPerBatch, 1);
    double seconds = 0;
    for (auto _ : state) {
        sqlite3* db = freshPlainDatabase(state.range(0) != 0);
        if (!db)
            return fail(state, "schema");
        const auto start = Clock::now();
        bool ok = execPlain(db, "BEGIN IMMEDIATE");
        // Prepared inside the measured time, once per batch, to match the layer half, whose cache
        // also starts empty in each iteration.
        sqlite3_stmt* insertEntity = preparePlain(db, InsertEntitySql);
        sqlite3_stmt* insertName = preparePlain(db, InsertNameSql);
        for (const Entity& entity : entities)
            ok = ok && insertPlainReused(db, insertEntity, insertName, entity);
        // Must happen before closePlain(), since the connection cannot be closed with statements
        // still open.
        sqlite3_finalize(insertEntity);
        sqlite3_finalize(insertName);
        ok = ok && execPlain(db, "COMMIT");
        const double time = elapsed(start);
        state.SetIterationTime(time);
        seconds += time;
        closePlain(db);
        if (!ok)
            return fail(state, "insert");
    }
    report(state, pairName("a' insert batch cached", state), Side::Plain, seconds,
           double(state.iterations()) * EntitiesPerBatch);
}
BENCHMARK(BM_Plain_InsertBatchReused)->Apply(withAndWithoutTriggers);

static void BM_Layer_InsertBatchCached(benchmark::State& state)
{
    workDir();
    const auto entities = makeEntities(EntitiesPerBatch, 1);
    Database db;
    double seconds = 0;
    for (auto _ : state) {
        if (!freshLayerDatabase(&db, state.range(0) != 0))
            return fail(state, "schema");
        const auto start = Clock::now();
        bool ok = true;
        {
            SqlTransaction transaction(&db);
            {
                // The cache has its own block so that it is destroyed before the commit, just as
                // the plain half finalises its statements before COMMIT.
                QueryCache cache;
                for (const Entity& entity : entities)
                    ok = ok && insertLayerCached(&db, cache, entity);
            }
            ok = ok && transaction.commit();
        }
        const double time = elapsed(start);
        state.SetIterationTime(time);
        seconds += time;
        if (!ok)
            return fail(state, "insert");
    }
    report(state, pairName("a' insert batch cached", state), Side::Layer, seconds,
           double(state.iterations()) * EntitiesPerBatch);
}
BENCHMARK(BM_Layer_InsertBatchCached)->Apply(withAndWithoutTriggers);

// ---- (b) one transaction per entity ---------------------------------------------------------

static void BM_Plain_SingleCommits(benchmark::State& state)
{
    workDir();
    // Seed 2 is used by both halves of this pair.
    const auto entities = makeEntities(CommitsPerIteration, 2);
    double seconds = 0;
    for (auto _ : state) {
        sqlite3* db = freshPlainDatabase(state.range(0) != 0);
        if (!db)
            return fail(state, "schema");
        const auto start = Clock::now();
        bool ok = true;
        for (const Entity& entity : entities) {
            // Each entity pays for its own BEGIN, both statement preparations and a COMMIT, so the
            // cost of a transaction is spread over a single item.
            ok = ok && execPlain(db, "BEGIN IMMEDIATE") && insertPlain(db, entity) && execPlain(db, "COMMIT");
        }
        const double time = elapsed(start);
        state.SetIterationTime(time);
        seconds += time;
        closePlain(db);
        if (!ok)
            return fail(state, "insert");
    }
    report(state, pairName("b single commits", state), Side::Plain, seconds,
           double(state.iterations()) * CommitsPerIteration);
}
BENCHMARK(BM_Plain_SingleCommits)->Apply(withAndWithoutTriggers);

static void BM_Layer_SingleCommits(benchmark::State& state)
{
    workDir();
    const auto entities = makeEntities(CommitsPerIteration, 2);
    Database db;
    double seconds = 0;
    for (auto _ : state) {
        if (!freshLayerDatabase(&db, state.range(0) != 0))
            return fail(state, "schema");
        const auto start = Clock::now();
        bool ok = true;
        for (const Entity& entity : entities) {
            // A new object per entity, destroyed at the end of each pass, so the next transaction
            // starts only after the previous one has ended.
            SqlTransaction transaction(&db);
            ok = ok && insertLayer(&db, entity) && transaction.commit();
        }
        const double time = elapsed(start);
        state.SetIterationTime(time);
        seconds += time;
        if (!ok)
            return fail(state, "insert");
    }
    report(state, pairName("b single commits", state), Side::Layer, seconds,
           double(state.iterations()) * CommitsPerIteration);
}
BENCHMARK(BM_Layer_SingleCommits)->Apply(withAndWithoutTriggers);

// ---- (c) full-text prefix search over 100,000 names ----------------------------------------

namespace {

// Builds the search database once (plain API, triggers added after the bulk load, which they
// would slow down quadratically) and hands each side its own copy.
QString searchDatabase(Side side)
{
    static QString plainPath;
    static QString layerPath;
    // The path is set only after a successful build, so a non-empty value means that later calls
    // can reuse the files.
    if (plainPath.isEmpty()) {
        const QString path = workDir().filePath(QStringLiteral("search-plain.db3"));
        sqlite3* db = openPlain(path);
        bool ok = db && createSchemaPlain(db, false) && execPlain(db, "BEGIN");
        sqlite3_stmt* entity = preparePlain(db, InsertEntitySql);
        sqlite3_stmt* name = preparePlain(db, "INSERT INTO field_name_data (entity_id, field_value) VALUES (?, ?)");
        // With no triggers during the load, the full-text rows have to be written by hand, one for
        // each name.
        sqlite3_stmt* fts = preparePlain(db, "INSERT INTO field_name_fts (entity_id, field_value) VALUES (?, ?)");
        const auto entities = makeEntities(SearchNames, 3);
        for (const Entity& e : entities) {
            if (!ok)
                break;
            ok = insertPlainReused(db, entity, name, e);
            // The last insert was the name, so this is the rowid of field_name_data and not the
            // entity id. The two are equal here because both tables start empty and get one row
            // per entity: the fifth entity has id 5 and its name has rowid 5. Adding extra rows to
            // either table would break this.
            ok = ok && bindName(fts, sqlite3_last_insert_rowid(db), e) && sqlite3_step(fts) == SQLITE_DONE;
            sqlite3_reset(fts);
        }
        sqlite3_finalize(entity);
        sqlite3_finalize(name);
        sqlite3_finalize(fts);
        ok = ok && execPlain(db, "COMMIT");
        for (const char* sql : TriggerStatements)
            ok = ok && execPlain(db, sql);
        // Closing the only connection moves the write-ahead log into the database file, so copying
        // that single file afterwards takes all the data along.
        sqlite3_close(db);
        if (!ok)
            return QString();
        layerPath = workDir().filePath(QStringLiteral("search-layer.db3"));
        QFile::copy(path, layerPath);
        plainPath = path;
    }
    // Separate files matter because the insert benchmarks of (d) write to them; with a shared file
    // the layer half would start from a larger table than the plain half.
    return side == Side::Plain ? plainPath : layerPath;
}

} // namespace

static void BM_Plain_FtsSearch(benchmark::State& state)
{
    const QString path = searchDatabase(Side::Plain);
    sqlite3* db = path.isEmpty() ? nullptr : openPlain(path);
    if (!db)
        return fail(state, "search database");
    // The match strings are built before the timing starts, whereas the layer half builds its
    // filter inside it. The ratio therefore includes the cost of turning the typed text into a
    // match string.
    std::vector<std::string> matches;
    for (const char* text : SearchTexts)
        matches.push_back(SqlQueryFilter::makeFTSMatchString(QString::fromUtf8(text)).toStdString());

    double seconds = 0;
    int64_t rows = 0;
    size_t next = 0;
    for (auto _ : state) {
        // Takes the eight texts in turn, so the ninth iteration searches for the first one again.
        // The reference stays valid until the statement is finalised, as SQLITE_STATIC requires.
        const std::string& match = matches[next++ % matches.size()];
        const auto start = Clock::now();
        sqlite3_stmt* statement = preparePlain(db, SearchSql);
        sqlite3_bind_text(statement, 1, match.data(), int(match.size()), SQLITE_STATIC);
        int result;
        // The loop ends on SQLITE_DONE as well as on an error, so the last code is kept and
        // checked after the clock has stopped.
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            // Keeps the compiler from dropping the column read, which the layer half performs as
            // well.
            benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
            ++rows;
        }
        sqlite3_finalize(statement);
        const double time = elapsed(start);
        state.SetIterationTime(time);
        seconds += time;
        if (result != SQLITE_DONE)
            return fail(state, "search");
    }
    // Closed without deleting the file, unlike closePlain(), because later calls get the same path
    // from searchDatabase().
    sqlite3_close(db);
    // A check that both halves find the same rows. Small differences are normal when the iteration
    // count is not a multiple of eight, as some texts then run once more than others.
    state.counters["rows/query"] = double(rows) / double(state.iterations());
    report(state, "c fts search", Side::Plain, seconds, double(state.iterations()));
}
BENCHMARK(BM_Plain_FtsSearch)->Apply(inMicroseconds);

static void BM_Layer_FtsSearch(benchmark::State& state)
{
    const QString path = searchDatabase(Side::Layer);
    if (path.isEmpty())
        return fail(state, "search database");
    Database db;
    db.init(path);
    QStringList texts;
    for (const char* text : SearchTexts)
        texts.append(QString::fromUtf8(text));
    const QString sql = QString::fromLatin1(SearchSql);

    double seconds = 0;
    int64_t rows = 0;
    int next = 0;
    for (auto _ : state) {
        const QString& text = texts.at(next++ % texts.size());
        const auto start = Clock::now();
        bool ok;
        {
            // Created inside the measured block, as a request would do for each search. Only its
            // match string goes into the query, so the number of rows read is set by SearchSql
            // alone.
            const SqlQueryFilter filter(text, 0, 100);
            OrvoSqlQuery query(&db);
            query.prepare(sql);
            query.addBindValue(filter.matchString());
            ok = query.exec();
            while (query.next()) {
                benchmark::DoNotOptimize(query.value(0).toLongLong());
                ++rows;
            }
        }
        // Read after the block, so destroying the query and the filter counts, like
        // sqlite3_finalize() in the plain half.
        const double time = elapsed(start);
        state.SetIterationTime(time);
        seconds += time;
        if (!ok)
            return fail(state, "search");
    }
    state.counters["rows/query"] = double(rows) / double(state.iterations());
    report(state, "c fts search", Side::Layer, seconds, double(state.iterations()));
}
BENCHMARK(BM_Layer_FtsSearch)->Apply(inMicroseconds);

// ---- (d) one named entity per transaction into the 100,000-name database ---------------------

// The name table's insert trigger first deletes the entity's full-text row by entity_id, a
// column the full-text table cannot look up, so every insert scans all names.
static void BM_Plain_InsertAt100k(benchmark::State& state)
{
    const QString path = searchDatabase(Side::Plain);
    sqlite3* db = path.isEmpty() ? nullptr : openPlain(path);
    if (!db)
        return fail(state, "search database");
    // Taken in turn and reused after 1000 inserts. That works because the guid index is not unique
    // and each insert gets a new entity id. The inserted rows stay in the file, so the table keeps
    // growing beyond 100,000 names during the runs.
    const auto entities = makeEntities(1000, 4);
    double seconds = 0;
    size_t next = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool ok = execPlain(db, "BEGIN IMMEDIATE") && insertPlain(db, entities[next++ % entities.size()])
            && execPlain(db, "COMMIT");
        const double time = elapsed(start);
        state.SetIterationTime(time);
        seconds += time;
        if (!ok)
            return fail(state, "insert");
    }
    sqlite3_close(db);
    // The search database has the triggers and this benchmark takes no argument, so the name is
    // passed directly and not through pairName().
    report(state, "d insert at 100k names", Side::Plain, seconds, double(state.iterations()));
}
BENCHMARK(BM_Plain_InsertAt100k)->Apply(inMilliseconds);

static void BM_Layer_InsertAt100k(benchmark::State& state)
{
    const QString path = searchDatabase(Side::Layer);
    if (path.isEmpty())
        return fail(state, "search database");
    Database db;
    db.init(path);
    // Same seed and count as the plain half, so both add the same names in the same order to their
    // own copy.
    const auto entities = makeEntities(1000, 4);
    double seconds = 0;
    size_t next = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        bool ok;
        {
            SqlTransaction transaction(&db);
            // commit() is reached only if both inserts succeeded; the block then ends the
            // transaction object before the time is taken.
            ok = insertLayer(&db, entities[next++ % entities.size()]) && transaction.commit();
        }
        const double time = elapsed(start);
        state.SetIterationTime(time);
        seconds += time;
        if (!ok)
            return fail(state, "insert");
    }
    report(state, "d insert at 100k names", Side::Layer, seconds, double(state.iterations()));
}
BENCHMARK(BM_Layer_InsertAt100k)->Apply(inMilliseconds);
