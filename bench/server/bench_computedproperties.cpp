// Computed task properties beside stored ones, in an account of 20,000 tasks.
//
// 1,000 measured tasks lie five levels below their root project (root project, project, task,
// task, task, measured task). Each has a name and values for the stored fields of the task
// bundle, two subscribed users (the reader and a colleague), three tags saved through the tag
// store and a branch link from its project with a named tag as context. The other tasks are
// named filler tasks below the projects.
//
// Reads: PropertyAccess::readObject of the 1,000 measured tasks (task bundle, origin Local, a
// session acting as the reader) inside one read transaction per iteration: the eight computed
// properties below beside ten stored fields; then each computed property alone, and the stored
// "name" alone as a floor. The same reads of all 1,000 tasks together (PropertyAccess::readObjects,
// as lists read them) stand beside them.
//
// Writes: saveTags of five names on each of the 1,000 tasks (replacing the three each holds;
// all names exist as tags, so no tag is created) beside writing "annotation" of the same tasks
// through PropertyAccess; one transaction per iteration, rolled back outside the timing so that
// every iteration starts from the same rows.
//
// Wall-clock time throughout; the summary prints the cost per task and the ratios.

#include "benchmain.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "db/sqltransaction.h"
#include "protocol/authtoken.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/propertyaccess.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/accountusers.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"
#include "tags/tagserversharedfunctionality.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <QVector>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using namespace AppServer;
using Tags = TagServer::SharedFunctionality;

namespace {

constexpr int TaskCount = 20000;
constexpr int Roots = 10;
constexpr int ProjectsPerRoot = 10;
// Below each project: this many chains of three tasks, each ending in MeasuredPerChain tasks.
constexpr int ChainsPerProject = 2;
constexpr int MeasuredPerChain = 5;
constexpr int ChainDepth = 3;
constexpr int Projects = Roots * ProjectsPerRoot;
constexpr int MeasuredCount = Projects * ChainsPerProject * MeasuredPerChain;
constexpr int FillerCount = TaskCount - MeasuredCount - Projects * ChainsPerProject * ChainDepth;
// Tag names "Thema 0" .. "Thema 19"; task i carries the three from i on.
constexpr int TagPool = 20;
constexpr int TagsPerTask = 3;
constexpr int SavedTagsPerTask = 5;

constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
constexpr qint32 TagType = 3;
constexpr qint32 TaskBundle = 5;
constexpr qint32 ChildLink = 1;
constexpr qint32 SubscriptionLink = 7;
constexpr qint32 BranchLink = 35;

const QString AdminGuid = QStringLiteral("{0b5e0000-0000-4000-8000-000000000001}");
const QString Created = QStringLiteral("2024-01-01 00:00:00");
// Tables written by the set-up that keep a full-text copy ("<name>_data" and "<name>_fts").
const QStringList SearchedTables{QStringLiteral("field_name"), QStringLiteral("field_explanation")};

const QStringList ComputedProperties{
    QStringLiteral("parentProject"), QStringLiteral("rootProject"), QStringLiteral("rootProjectName"),
    QStringLiteral("ancestry"),      QStringLiteral("subscribed"),  QStringLiteral("subscribedUsers"),
    QStringLiteral("tags"),          QStringLiteral("inBranch")};
// The task bundle's properties that read one row of their own table.
const QStringList StoredProperties{
    QStringLiteral("name"),           QStringLiteral("annotation"),       QStringLiteral("startDate"),
    QStringLiteral("finishDate"),     QStringLiteral("estimatedDuration"), QStringLiteral("estimatedEffort"),
    QStringLiteral("privateObject"),  QStringLiteral("lastModifiedTime"), QStringLiteral("externalId"),
    QStringLiteral("statusHistory")};
// The rows read one by one: each computed property, then the stored name as a floor.
const QStringList SingleProperties = ComputedProperties + QStringList{QStringLiteral("name")};

QString tagName(int index)
{
    return QStringLiteral("Thema %1").arg(index % TagPool);
}

QJsonArray namedTags(int first, int count)
{
    QJsonArray tags;
    for (int k = 0; k < count; ++k)
        tags.append(QJsonObject{{QStringLiteral("name"), tagName(first + k)}});
    return tags;
}

// Plain inserts of entities, names, child links and field rows, on prepared statements.
class RowWriter
{
public:
    explicit RowWriter(Database* db)
        : m_db(db)
        , m_entity(db)
        , m_displayId(db)
        , m_name(db)
        , m_link(db)
    {
        DbEntityCache* entities = DbEntityCache::instance();
        m_taskType = entities->dbIdFromEntityType(TaskType, db);
        m_projectType = entities->dbIdFromEntityType(ProjectType, db);
        m_tagType = entities->dbIdFromEntityType(TagType, db);
        m_childOption = DbRelationCache::instance()->dbIdFromType(ChildLink, db);
        m_ok = m_taskType > 0 && m_projectType > 0 && m_tagType > 0 && m_childOption > 0
               && m_entity.prepare(QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid, "
                                                  "deleted) VALUES (?, 1, ?, ?, 0)"))
               && m_displayId.prepare(QStringLiteral("INSERT INTO field_displayid_data (entity_id) VALUES (?)"))
               && m_name.prepare(QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (?, ?)"))
               && m_link.prepare(QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, "
                                                "field_option_id, field_context_id) VALUES (?, ?, ?, ?)"));
    }

    bool ok() const { return m_ok; }

    qint32 project(const QString& name) { return entity(m_projectType, name, true); }
    qint32 task(const QString& name) { return entity(m_taskType, name, true); }
    qint32 tag(const QString& name) { return entity(m_tagType, name, false); }

    qint32 child(qint32 parent, const QString& name)
    {
        const qint32 id = task(name);
        adopt(parent, id);
        return id;
    }

    void adopt(qint32 parent, qint32 child) { link(parent, child, m_childOption); }

    void link(qint32 from, qint32 to, qint32 option, qint32 context = 0)
    {
        m_link.addBindValue(from);
        m_link.addBindValue(to);
        m_link.addBindValue(option);
        m_link.addBindValue(context);
        m_ok = m_ok && m_link.exec();
    }

    void field(const QString& table, qint32 id, const QVariant& value)
    {
        m_ok = m_ok
               && SqlRows::run(m_db, QStringLiteral("INSERT INTO %1 (entity_id, field_value) VALUES (?, ?)").arg(table),
                               {id, value});
    }

    void modified(qint32 id, const QString& time, qint32 writer)
    {
        m_ok = m_ok
               && SqlRows::run(m_db, QStringLiteral("INSERT INTO field_lastmodifiedtime_data (entity_id, field_value, "
                                                    "writer_id) VALUES (?, ?, ?)"),
                               {id, time, writer});
    }

private:
    qint32 entity(qint32 dbType, const QString& name, bool withDisplayId)
    {
        m_entity.addBindValue(dbType);
        m_entity.addBindValue(Created);
        m_entity.addBindValue(QUuid::createUuid().toString());
        m_ok = m_ok && m_entity.exec();
        const qint32 id = m_entity.lastInsertId().toInt();
        if (withDisplayId) {
            m_displayId.addBindValue(id);
            m_ok = m_ok && m_displayId.exec();
        }
        m_name.addBindValue(id);
        m_name.addBindValue(name);
        m_ok = m_ok && m_name.exec();
        return id;
    }

    Database* m_db;
    OrvoSqlQuery m_entity;
    OrvoSqlQuery m_displayId;
    OrvoSqlQuery m_name;
    OrvoSqlQuery m_link;
    qint32 m_taskType = 0;
    qint32 m_projectType = 0;
    qint32 m_tagType = 0;
    qint32 m_childOption = 0;
    bool m_ok = false;
};

// The account, shared by all benchmarks of the run; the session acts as the reader.
class Account
{
public:
    Account()
    {
        OrvoAccount::installApplication();
        if (!OrvoAccount::openAccount(m_dir, QStringLiteral("orvo.db3"), &m_db, AdminGuid))
            return;
        m_reader = AccountUsers::createUser(&m_db, QStringLiteral("leser"), QStringLiteral("pw"),
                                            {QStringLiteral("login"), QStringLiteral("write_task"),
                                             QStringLiteral("write_tags")});
        m_colleague = AccountUsers::createUser(&m_db, QStringLiteral("kollegin"), QStringLiteral("pw"));
        if (m_reader.isEmpty() || m_colleague.isEmpty())
            return;
        m_session = std::make_unique<Session>(&m_db, nullptr);
        AuthToken token;
        token.setUserGuid(m_reader);
        token.setAccessGranted();
        m_session->authCache()->setCachedToken(&token, QStringLiteral("digest"));

        if (!buildTree() || !tagMeasuredTasks())
            m_measured.clear();
        for (qint32 id : qAsConst(m_measured))
            m_measuredGuids.append(DbEntityCache::instance()->guidFromEntityId(id, &m_db));
    }

    bool isValid() const { return m_measured.size() == MeasuredCount; }
    Database* db() { return &m_db; }
    Session* session() { return m_session.get(); }
    const QList<qint32>& measured() const { return m_measured; }
    const QStringList& measuredGuids() const { return m_measuredGuids; }

    // Reads every property of every measured task once, last to first, so that the entity
    // caches know the tasks and their ancestors before anything is timed; then compares what
    // the first task read, and the full-text tables, with what was written. Empty when all match.
    QString mismatch()
    {
        PropertyAccess access(session(), TaskBundle, PropertyAccess::Local);
        if (!access.setProperties(ComputedProperties + StoredProperties))
            return QStringLiteral("the task bundle lacks a property");
        QJsonObject object;
        {
            ReadonlySqlTransaction transaction(&m_db);
            for (auto id = m_measured.crbegin(); id != m_measured.crend(); ++id) {
                if (!access.setEntityId(*id))
                    return QStringLiteral("a measured task is no task");
                object = access.readObject();
            }
        }
        for (const QString& name : ComputedProperties + StoredProperties) {
            if (!object.contains(name))
                return QStringLiteral("%1 reads nothing").arg(name);
        }
        if (object.value(QStringLiteral("rootProjectName")).toString() != QStringLiteral("Wurzel 0")
            || object.value(QStringLiteral("inBranch")).toObject().value(QStringLiteral("name")).toString()
                   != QStringLiteral("Zweig 0.0")
            || !object.value(QStringLiteral("subscribed")).toBool()
            || object.value(QStringLiteral("subscribedUsers")).toArray().size() != 2
            || object.value(QStringLiteral("tags")).toArray().size() != TagsPerTask
            || !object.value(QStringLiteral("ancestry")).toObject().contains(QStringLiteral("parent")))
            return QStringLiteral("unexpected values: %1").arg(QString::fromUtf8(
                QJsonDocument(object).toJson(QJsonDocument::Compact)));
        for (const QString& table : SearchedTables) {
            OrvoSqlQuery count(&m_db);
            if (!count.prepare(QStringLiteral("SELECT (SELECT count(*) FROM %1_data) - (SELECT count(*) FROM %1_fts)")
                                   .arg(table))
                || !count.exec() || !count.next() || count.value(0).toInt() != 0)
                return QStringLiteral("%1_fts does not match its table").arg(table);
        }
        return QString();
    }

private:
    // Roots, projects, chains, measured and filler tasks with plain inserts in one transaction.
    bool buildTree()
    {
        DbEntityCache* entities = DbEntityCache::instance();
        const qint32 reader = entities->entityIdFromGuid(m_reader, &m_db);
        const qint32 colleague = entities->entityIdFromGuid(m_colleague, &m_db);
        const qint32 subscription = DbRelationCache::instance()->dbIdFromType(SubscriptionLink, &m_db);
        const qint32 branch = DbRelationCache::instance()->dbIdFromType(BranchLink, &m_db);
        if (reader < 1 || colleague < 1 || subscription < 1 || branch < 1)
            return false;

        SqlTransaction transaction(&m_db);
        const QStringList searchTriggers = dropSearchTriggers();
        if (searchTriggers.size() != SearchedTables.size())
            return false;
        RowWriter rows(&m_db);
        QList<qint32> projects;
        for (int r = 0; r < Roots; ++r) {
            const qint32 root = rows.project(QStringLiteral("Wurzel %1").arg(r));
            for (int p = 0; p < ProjectsPerRoot; ++p) {
                const QString label = QStringLiteral("%1.%2").arg(r).arg(p);
                const qint32 project = rows.project(QStringLiteral("Projekt ") + label);
                rows.adopt(root, project);
                projects.append(project);
                const qint32 branchTag = rows.tag(QStringLiteral("Zweig ") + label);
                for (int c = 0; c < ChainsPerProject; ++c) {
                    qint32 parent = project;
                    for (int level = 1; level <= ChainDepth; ++level)
                        parent = rows.child(parent, QStringLiteral("Stufe %1 %2.%3").arg(level).arg(label).arg(c));
                    for (int m = 0; m < MeasuredPerChain; ++m) {
                        const int index = m_measured.size();
                        const qint32 task = rows.child(parent, QStringLiteral("Aufgabe %1").arg(index));
                        writeStoredFields(rows, task, index, reader);
                        rows.link(task, reader, subscription);
                        rows.link(task, colleague, subscription);
                        rows.link(project, task, branch, branchTag);
                        m_measured.append(task);
                    }
                }
            }
        }
        for (int f = 0; f < FillerCount; ++f) {
            const qint32 filler = rows.child(projects.at(f % Projects), QStringLiteral("Füllaufgabe %1").arg(f));
            rows.field(QStringLiteral("field_explanation_data"), filler, QStringLiteral("Notiz %1").arg(f));
        }
        return rows.ok() && restoreSearchTables(searchTriggers) && transaction.commit();
    }

    // The set-up writes the full-text rows of the searched tables in one statement afterwards
    // (the insert triggers of earlier schemas read the whole text table on every insert, and
    // 40,000 inserts took most of a minute): it drops these triggers meanwhile and puts them back,
    // so that the benchmarks run on the schema as shipped. Answers the triggers' statements.
    QStringList dropSearchTriggers()
    {
        QStringList statements;
        for (const QString& table : SearchedTables) {
            const QString trigger = QStringLiteral("trg_%1_insert").arg(table);
            OrvoSqlQuery query(&m_db);
            if (!query.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?")))
                return {};
            query.addBindValue(trigger);
            if (!query.exec() || !query.next())
                return {};
            statements.append(query.value(0).toString());
            query.finish();
            if (!SqlRows::run(&m_db, QStringLiteral("DROP TRIGGER %1").arg(trigger)))
                return {};
        }
        return statements;
    }

    bool restoreSearchTables(const QStringList& triggers)
    {
        for (int i = 0; i < SearchedTables.size(); ++i) {
            const QString table = SearchedTables.at(i);
            if (!SqlRows::run(&m_db, QStringLiteral("DELETE FROM %1_fts").arg(table))
                || !SqlRows::run(&m_db, QStringLiteral("INSERT INTO %1_fts (docid, entity_id, field_value) "
                                                       "SELECT entity_id, entity_id, field_value FROM %1_data").arg(table))
                || !SqlRows::run(&m_db, triggers.at(i)))
                return false;
        }
        return true;
    }

    static void writeStoredFields(RowWriter& rows, qint32 task, int index, qint32 writer)
    {
        rows.field(QStringLiteral("field_explanation_data"), task, QStringLiteral("Anmerkung zu Aufgabe %1").arg(index));
        rows.field(QStringLiteral("field_startdate_data"), task, QStringLiteral("2024-03-01 08:00:00"));
        rows.field(QStringLiteral("field_finishdate_data"), task, QStringLiteral("2024-03-15 17:00:00"));
        rows.field(QStringLiteral("field_durationestimated_data"), task, 3600 * (1 + index % 8));
        rows.field(QStringLiteral("field_estimated_effort_data"), task, 1800 * (1 + index % 5));
        rows.field(QStringLiteral("field_private_data"), task, index % 2);
        rows.field(QStringLiteral("field_external_id_data"), task, QStringLiteral("EXT-%1").arg(index));
        rows.field(QStringLiteral("field_status_history"), task,
                   QStringLiteral("[{\"status\":\"open\",\"time\":\"2024-03-01 08:00:00\"}]"));
        rows.modified(task, QStringLiteral("2024-03-02 09:30:00"), writer);
    }

    // Three tags per measured task through the tag store, in one transaction.
    bool tagMeasuredTasks()
    {
        SqlTransaction transaction(&m_db);
        const Tags store(m_session.get());
        DbEntityCache* entities = DbEntityCache::instance();
        try {
            for (int i = 0; i < m_measured.size(); ++i) {
                if (!store.saveTags(entities->guidFromEntityId(m_measured.at(i), &m_db), namedTags(i, TagsPerTask)))
                    return false;
            }
        } catch (const Tags::Error& error) {
            std::fprintf(stderr, "saving tags failed: %s\n", error.what());
            return false;
        }
        return transaction.commit();
    }

    QTemporaryDir m_dir;
    Database m_db;
    std::unique_ptr<Session> m_session;
    QString m_reader;
    QString m_colleague;
    QList<qint32> m_measured;
    QStringList m_measuredGuids;
};

Account& account()
{
    static Account shared;
    return shared;
}

bool accountReady(benchmark::State& state)
{
    Account& acc = account();
    if (!acc.isValid()) {
        state.SkipWithError("the account could not be prepared");
        return false;
    }
    static const QString mismatch = acc.mismatch();
    if (!mismatch.isEmpty()) {
        state.SkipWithError(mismatch.toStdString().c_str());
        return false;
    }
    return true;
}

// readObject of the named properties for every measured task, in one read transaction per
// iteration; counts the keys read per task.
void readProperties(benchmark::State& state, const QStringList& names)
{
    if (!accountReady(state))
        return;
    Account& acc = account();
    PropertyAccess access(acc.session(), TaskBundle, PropertyAccess::Local);
    if (!access.setProperties(names)) {
        state.SkipWithError("the task bundle lacks a property");
        return;
    }
    qint64 keys = 0;
    for (auto _ : state) {
        ReadonlySqlTransaction transaction(acc.db());
        for (qint32 id : acc.measured()) {
            access.setEntityId(id);
            keys += access.readObject().size();
        }
    }
    state.SetItemsProcessed(state.iterations() * MeasuredCount);
    state.counters["properties"] = names.size();
    state.counters["keys/task"] = double(keys) / double(state.iterations() * MeasuredCount);
}

// readObjects of the named properties for all measured tasks together, as lists read them.
void readTogether(benchmark::State& state, const QStringList& names)
{
    if (!accountReady(state))
        return;
    Account& acc = account();
    PropertyAccess access(acc.session(), TaskBundle, PropertyAccess::Local);
    if (!access.setProperties(names)) {
        state.SkipWithError("the task bundle lacks a property");
        return;
    }
    const QVector<qint32> ids(acc.measured().cbegin(), acc.measured().cend());
    qint64 keys = 0;
    for (auto _ : state) {
        ReadonlySqlTransaction transaction(acc.db());
        for (const QJsonObject& object : access.readObjects(ids))
            keys += object.size();
    }
    state.SetItemsProcessed(state.iterations() * MeasuredCount);
    state.counters["properties"] = names.size();
    state.counters["keys/task"] = double(keys) / double(state.iterations() * MeasuredCount);
}

void BM_ReadComputedTogether(benchmark::State& state)
{
    readTogether(state, ComputedProperties);
}

void BM_ReadStoredTogether(benchmark::State& state)
{
    readTogether(state, StoredProperties);
}

void BM_ReadOneTogether(benchmark::State& state)
{
    const QString name = SingleProperties.at(int(state.range(0)));
    state.SetLabel(name.toStdString());
    readTogether(state, {name});
}

void BM_ReadComputedProperties(benchmark::State& state)
{
    readProperties(state, ComputedProperties);
}

void BM_ReadStoredProperties(benchmark::State& state)
{
    readProperties(state, StoredProperties);
}

void BM_ReadOneProperty(benchmark::State& state)
{
    const QString name = SingleProperties.at(int(state.range(0)));
    state.SetLabel(name.toStdString());
    readProperties(state, {name});
}

// One write transaction per iteration over the measured tasks, rolled back outside the timing.
void writeEach(benchmark::State& state, const std::function<bool(int)>& write)
{
    if (!accountReady(state))
        return;
    Account& acc = account();
    for (auto _ : state) {
        auto transaction = std::make_unique<SqlTransaction>(acc.db());
        bool ok = transaction->isActive();
        for (int i = 0; ok && i < MeasuredCount; ++i)
            ok = write(i);
        state.PauseTiming();
        transaction.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("a write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * MeasuredCount);
}

void BM_SaveFiveTags(benchmark::State& state)
{
    Account& acc = account();
    const Tags store(acc.session());
    // Names three on from the task's own: all five replace the three it holds.
    writeEach(state, [&](int i) {
        try {
            return store.saveTags(acc.measuredGuids().at(i), namedTags(i + TagsPerTask, SavedTagsPerTask));
        } catch (const Tags::Error& error) {
            std::fprintf(stderr, "saveTags: %s\n", error.what());
            return false;
        }
    });
}

void BM_WriteAnnotation(benchmark::State& state)
{
    Account& acc = account();
    PropertyAccess access(acc.session(), TaskBundle, PropertyAccess::Local);
    access.setProperty(QStringLiteral("annotation"));
    writeEach(state, [&](int i) {
        return access.setEntityId(acc.measured().at(i))
               && access.writeValue(QStringLiteral("Neue Anmerkung zu Aufgabe %1").arg(i));
    });
}

BENCHMARK(BM_ReadComputedProperties)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStoredProperties)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOneProperty)->DenseRange(0, SingleProperties.size() - 1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadComputedTogether)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStoredTogether)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOneTogether)->DenseRange(0, SingleProperties.size() - 1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFiveTags)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAnnotation)->UseRealTime()->Unit(benchmark::kMillisecond);

void printSummary(const BenchSummary& summary)
{
    using Measure = BenchSummary::Measure;
    std::printf("\nCost per task (1,000 tasks of 20,000), microseconds:\n");
    summary.printPair("reads", {"8 computed properties", "BM_ReadComputedProperties"},
                      {"10 stored fields", "BM_ReadStoredProperties"}, Measure::MicrosecondsPerItem);
    summary.printPair("reads together", {"8 computed properties", "BM_ReadComputedTogether"},
                      {"10 stored fields", "BM_ReadStoredTogether"}, Measure::MicrosecondsPerItem);
    summary.printPair("computed", {"one by one", "BM_ReadComputedProperties"}, {"together", "BM_ReadComputedTogether"},
                      Measure::MicrosecondsPerItem);
    summary.printPair("writes", {"saveTags of 5 names", "BM_SaveFiveTags"}, {"annotation", "BM_WriteAnnotation"},
                      Measure::MicrosecondsPerItem);
    const std::vector<std::string> singles = summary.runsOf("BM_ReadOneProperty");
    if (singles.empty())
        return;
    std::printf("One property at a time, microseconds per task:\n");
    for (const std::string& single : singles)
        summary.printRow(summary.find(single)->label, single, Measure::MicrosecondsPerItem);
    const std::vector<std::string> together = summary.runsOf("BM_ReadOneTogether");
    if (together.empty())
        return;
    std::printf("One property at a time, all tasks together, microseconds per task:\n");
    for (const std::string& run : together)
        summary.printRow(summary.find(run)->label, run, Measure::MicrosecondsPerItem);
}

} // namespace

VELTRANE_BENCHMARK_MAIN(printSummary)
