// Export and import of a project of 2,000 tasks, each beside writing or reading the same rows
// directly, in the same run.
//
// The project: 20 branches, each named by a tag of its own, each with 4 top tasks; each top task
// has 4 child tasks and each of those 5 grandchildren: 20 x 4 x (1 + 4 x (1 + 5)) = 2,000 tasks
// on three levels. Every task carries a name, a priority (low, normal, high, critical in turn)
// and the status "open", which is what an import gives a task whose status it does not take.
//
// Measured, in-process on a session of the administrator over the server's database file (a
// connection of its own), as templates and duplicates call the handlers:
// - exportProjectEntity of the project with its default properties; beside it a direct read of
//   the same tree: the project's and each task's name, priority and status through
//   PropertyAccess, the branch list, each branch's tag name and member order and each task's
//   child order through GenericServer::SharedFunctionality.
// - importProjectEntity of that export with its default properties (one savepoint, a new
//   project of 2,000 tasks each time); beside it a direct write of the same entities (SqlUtil),
//   name, priority and status (PropertyAccess), child and branch links (the link store) and
//   order rows (GenericServer::SharedFunctionality), in one savepoint. The import also writes
//   the other default properties, the status history and the touch stamps; it walks the
//   document and looks up rights, tags and option ids before its savepoint, then writes its rows
//   with one statement per table (ProjectImportRows), so its lock time is that of the writes.
//
// Each import and direct write adds a project of 2,000 tasks to the account, and a write may
// cost the more the more the account holds (its indexes and full-text segments grow). So the two
// take turns in 4 rounds, in alternating order, one call each, and the summary sets them side by side per round and in the mean; run
// them in their registered order. Before its timing each benchmark compares what it gives (the
// export, the first imported or written tree read back) with the direct read of the source
// project and stops on a difference.
//
// The counter "lock_ms" is the time for which the import (or direct write) held the database
// lock: its savepoint holds it from its "SAVEPOINT" to its "RELEASE", and a probe thread takes
// the lock every 0.1 ms during the timed call; the longest wait it meets is the call's hold.
//
// The counter "read_wait_ms" is how long another client waits for a one-property read during the
// call: a thread of its own, on a connection of its own, reads the source project's name once,
// ReadDelayMs after the call began (the call takes far longer than that), and its read is timed
// from its start to its answer.
//
// The imports with references ("BM_ShapeImport/<shape>/..."): the same export with every task
// carrying one kind of reference, as templates and duplicates carry them: "tags" (one of four
// existing tags each), "subscribers" and "users" (the administrator as subscriber, or as
// responsible user, as the export names him), "actions" (one new action each). Each is imported
// through the rows written with one statement per table ("rows") and entity by entity
// ("objects", the way such imports went before), in the same run, 2 rounds in alternating order;
// before the timing the two exports of one import of each are compared, without their stamps,
// and the benchmark stops on a difference. The counters are those above.
//
// Wall-clock time throughout; the summary prints the time of one call, the ratios and the lock
// times beside the calls' wall time. Own main on the in-process test server; needs openssl for
// its certificate.

#include "benchloadaverage.h"
#include "benchlockprobe.h"
#include "benchservermain.h"

#include "actions/actionserver.h"
#include "db/database.h"
#include "db/sqlsavepoint.h"
#include "generic/genericserver.h"
#include "links/linkserver.h"
#include "projects/projectserialization.h"
#include "projects/projectserver.h"
#include "protocol/authtoken.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "serialization/serialdocument.h"
#include "serialization/serializer.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/testserver.h"
#include "tags/tagserver.h"
#include "tasks/taskserver.h"
#include "users/userserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

using namespace AppServer;

namespace {

constexpr int BranchCount = 20;
constexpr int TopTasks = 4;
constexpr int ChildTasks = 4;
constexpr int Grandchildren = 5;
constexpr int TaskCount = BranchCount * TopTasks * (1 + ChildTasks * (1 + Grandchildren));
// Rounds of one import and one direct write each.
constexpr int Rounds = 4;
const QStringList Priorities{"low", "normal", "high", "critical"};
const QString Status = QStringLiteral("open");
const QString ProjectName = QStringLiteral("Bench project");

const QString NameKey = QStringLiteral("name");
const QString PriorityKey = QStringLiteral("priority");
const QString StatusKey = QStringLiteral("status");

TestServer* g_server = nullptr;
// The branch tags in branch order, and their entity ids (the branches' order subcontexts).
QStringList g_branchTags;
QList<qint32> g_branchTagIds;
qint32 g_childOption = 0;
qint32 g_branchOption = 0;

// The connection of the benchmarks and the administrator's session on it; both go before the
// server stops.
std::unique_ptr<Database> g_db;
std::unique_ptr<Session> g_session;

Session* adminSession()
{
    if (!g_session) {
        g_db = std::make_unique<Database>();
        g_db->init(g_server->server()->config()->m_dbLocation);
        g_session = std::make_unique<Session>(g_db.get(), nullptr);
        AuthToken token;
        token.setUserGuid(TestServer::adminGuid());
        token.setAccessGranted();
        g_session->authCache()->setCachedToken(&token, QStringLiteral("digest"));
    }
    return g_session.get();
}

QString branchName(int branch)
{
    return QStringLiteral("branch %1").arg(branch + 1, 2, 10, QLatin1Char('0'));
}

// ---- The account --------------------------------------------------------------------------

bool makeShapeTags(Database* db);

// The branch tags and the tags of the imports with references; the handlers registered as a
// session's modules register them.
bool prepareAccount(const QString& path)
{
    UserServer().registerSerializationHandlers();
    TagServer().registerSerializationHandlers();
    ActionServer().registerSerializationHandlers();
    TaskServer().registerSerializationHandlers();
    ProjectServer().registerSerializationHandlers();

    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    g_childOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, &db);
    g_branchOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, &db);
    PropertyAccess tag(&db, BundleIds::Tag);
    for (int branch = 0; branch < BranchCount; ++branch) {
        const QString made = Utility::SqlUtil(&db).createEntity(nullptr, EntityTypeIds::Tag, nullptr, nullptr,
                                                                 TestServer::adminGuid());
        if (made.isEmpty() || !tag.setEntityFromGuid(made) || !tag.writeValue(PropertyIds::Name, branchName(branch)))
            return false;
        g_branchTags << made;
        g_branchTagIds << DbEntityCache::instance()->entityIdFromGuid(made, &db);
    }
    return g_childOption != 0 && g_branchOption != 0 && makeShapeTags(&db);
}

// ---- The direct write ---------------------------------------------------------------------

// The project of 2,000 tasks written straight through the stores, in one savepoint: entities,
// name, priority and status, child and branch links, the branch list's and the members' order.
// The order rows are those the handlers keep: each branch's members under the branch option in
// the subcontext of its tag, the branch list under the child option, a task's children under
// the branch option in subcontext 0.
class DirectWrite
{
public:
    explicit DirectWrite(Session* session)
        : m_session(session)
        , m_util(session)
        , m_task(session, BundleIds::Task, PropertyAccess::Local)
        , m_links(session)
        , m_order(session)
    {
    }

    // The new project's guid; empty, with nothing written, when a step failed.
    QString run()
    {
        SqlSavepoint savepoint(m_session->database());
        if (!savepoint.isActive())
            return QString();
        const QString project = m_util.createEntity(m_session, EntityTypeIds::Project);
        if (project.isEmpty())
            return QString();
        PropertyAccess access(m_session, BundleIds::Project, project, PropertyAccess::Local);
        if (!writeValues(access, ProjectName, QStringLiteral("normal")))
            return QString();
        for (int branch = 0; branch < BranchCount; ++branch) {
            const QStringList members = writeTasks(TopTasks, QString::number(branch + 1), 0);
            if (members.isEmpty() || !m_links.addLinks(LinkTypeIds::Child, project, members).first
                || !m_links.addLinks(LinkTypeIds::Branch, project, members, g_branchTags.at(branch)).first
                || !m_order.setOrderData(project, members, g_branchOption, g_branchTagIds.at(branch)))
                return QString();
        }
        if (!m_order.setOrderData(project, g_branchTags, g_childOption, 0))
            return QString();
        return savepoint.commit() ? project : QString();
    }

private:
    static bool writeValues(PropertyAccess& access, const QString& name, const QString& priority)
    {
        return access.writeValue(PropertyIds::Name, name) && access.writeValue(PropertyIds::Priority, priority)
            && access.writeValue(PropertyIds::Status, Status);
    }

    // count tasks named "task <path>.<i>" with their subtrees below level; empty when one failed.
    QStringList writeTasks(int count, const QString& path, int level)
    {
        QStringList tasks;
        for (int i = 1; i <= count; ++i) {
            const QString name = QStringLiteral("%1.%2").arg(path).arg(i);
            const QString task = m_util.createEntity(m_session, EntityTypeIds::Task);
            if (task.isEmpty() || !m_task.setEntityFromGuid(task)
                || !writeValues(m_task, QStringLiteral("task ") + name, Priorities.at(m_written++ % Priorities.size())))
                return {};
            const int below = level == 0 ? ChildTasks : level == 1 ? Grandchildren : 0;
            if (below > 0) {
                const QStringList children = writeTasks(below, name, level + 1);
                if (children.isEmpty() || !m_links.addLinks(LinkTypeIds::Child, task, children).first
                    || !m_order.setOrderData(task, children, g_branchOption, 0))
                    return {};
            }
            tasks << task;
        }
        return tasks;
    }

    Session* m_session;
    Utility::SqlUtil m_util;
    PropertyAccess m_task;
    LinkServer::SharedFunctionality m_links;
    GenericServer::SharedFunctionality m_order;
    int m_written = 0;
};

// ---- The direct read ----------------------------------------------------------------------

// The tree as the export shows it, one line per object: "project|name|priority|status", then
// for each task in export order "level|branch|name|priority|status".
class DirectRead
{
public:
    explicit DirectRead(Session* session)
        : m_session(session)
        , m_project(session, BundleIds::Project, PropertyAccess::Local)
        , m_task(session, BundleIds::Task, PropertyAccess::Local)
        , m_tag(session, BundleIds::Tag, PropertyAccess::Local)
        , m_order(session)
    {
    }

    QStringList run(const QString& project)
    {
        QStringList lines;
        if (!m_project.setEntityFromGuid(project))
            return lines;
        lines << QStringLiteral("project|") + values(m_project);
        for (const QString& branch : m_order.getOrderData(project, g_childOption, 0).second) {
            const qint32 subcontext =
                branch.isEmpty() ? 0 : DbEntityCache::instance()->entityIdFromGuid(branch, m_session->database());
            const QString name = m_tag.setEntityFromGuid(branch) ? m_tag.readValue(PropertyIds::Name).toString()
                                                                 : QString();
            for (const QString& member : m_order.getOrderData(project, g_branchOption, subcontext).second)
                readTask(member, 0, name, &lines);
        }
        return lines;
    }

private:
    static QString values(PropertyAccess& access)
    {
        return QStringList{access.readValue(PropertyIds::Name).toString(),
                           access.readValue(PropertyIds::Priority).toString(),
                           access.readValue(PropertyIds::Status).toString()}
            .join(QLatin1Char('|'));
    }

    void readTask(const QString& task, int level, const QString& branch, QStringList* lines)
    {
        if (!m_task.setEntityFromGuid(task))
            return;
        *lines << QStringLiteral("%1|%2|").arg(level).arg(branch) + values(m_task);
        for (const QString& child : m_order.getOrderData(task, g_branchOption, 0).second)
            readTask(child, level + 1, branch, lines);
    }

    Session* m_session;
    PropertyAccess m_project;
    PropertyAccess m_task;
    PropertyAccess m_tag;
    GenericServer::SharedFunctionality m_order;
};

QStringList readDirect(const QString& project)
{
    return DirectRead(adminSession()).run(project);
}

// The lines of DirectRead for an exported project.
QString objectValues(const QJsonObject& object)
{
    return QStringList{object.value(NameKey).toString(), object.value(PriorityKey).toString(),
                       object.value(StatusKey).toString()}
        .join(QLatin1Char('|'));
}

void exportedTaskLines(const QJsonObject& task, int level, const QString& branch, QStringList* lines)
{
    *lines << QStringLiteral("%1|%2|").arg(level).arg(branch) + objectValues(task);
    for (const QJsonValue& child : task.value(QStringLiteral("childTasks")).toArray())
        exportedTaskLines(child.toObject(), level + 1, branch, lines);
}

QStringList exportedLines(const QJsonObject& project)
{
    QStringList lines{QStringLiteral("project|") + objectValues(project)};
    for (const QJsonValue& element : project.value(QStringLiteral("branches")).toArray()) {
        const QJsonObject branch = element.toObject();
        for (const QJsonValue& task : branch.value(QStringLiteral("tasks")).toArray())
            exportedTaskLines(task.toObject(), 0, branch.value(NameKey).toString(), &lines);
    }
    return lines;
}

// ---- The handlers -------------------------------------------------------------------------

QJsonObject exportProject(const QString& guid)
{
    SerialDocument document(adminSession());
    return exportProjectEntity(&document, guid, Serializer::UseDefaultProperties);
}

QString importProject(const QJsonObject& object)
{
    SerialDocument document(adminSession());
    return importProjectEntity(&document, object, Serializer::UseDefaultProperties, Serializer::NoInstructions);
}

// The project that the export reads and whose export the import takes, its direct read, and
// that export; made once, by the direct write.
struct Source
{
    QString guid;
    QStringList lines;
    QJsonObject exported;
};

const Source* source()
{
    static std::unique_ptr<Source> made;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto source = std::make_unique<Source>();
        source->guid = DirectWrite(adminSession()).run();
        source->lines = readDirect(source->guid);
        source->exported = exportProject(source->guid);
        if (!source->guid.isEmpty() && source->lines.size() == 1 + TaskCount)
            made = std::move(source);
    }
    return made.get();
}

// ---- The benchmarks -----------------------------------------------------------------------

void BM_ProjectExport(benchmark::State& state)
{
    const Source* project = source();
    if (!project || exportedLines(project->exported) != project->lines) {
        state.SkipWithError("the export differs from the direct read of the project");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = QJsonDocument(exportProject(project->guid)).toJson(QJsonDocument::Compact).size();
    state.counters["tasks"] = TaskCount;
    state.counters["json_kb"] = bytes / 1024.0;
}

void BM_ProjectRead_Direct(benchmark::State& state)
{
    const Source* project = source();
    if (!project) {
        state.SkipWithError("the project could not be made");
        return;
    }
    int lines = 0;
    for (auto _ : state)
        lines = readDirect(project->guid).size();
    state.counters["tasks"] = lines - 1;
}

BENCHMARK(BM_ProjectExport)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectRead_Direct)->UseRealTime()->Unit(benchmark::kMillisecond);

using Write = std::function<QString()>;

Write importWrite()
{
    return [] { return importProject(source()->exported); };
}

Write directWrite()
{
    return [] { return DirectWrite(adminSession()).run(); };
}

constexpr int ReadDelayMs = 20;

// One read of the source project's name by another client, on a connection of its own made in
// a thread of its own, begun ReadDelayMs after construction; waitedMs() once it is destroyed or
// finished().
class ConcurrentRead
{
public:
    explicit ConcurrentRead(const QString& guid)
        : m_start(std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadDelayMs))
        , m_thread(QThread::create([this, guid] { run(guid); }))
    {
        m_thread->start();
    }
    ~ConcurrentRead() { finished(); }

    ConcurrentRead(const ConcurrentRead&) = delete;
    ConcurrentRead& operator=(const ConcurrentRead&) = delete;

    void finished() { m_thread->wait(); }
    double waitedMs() const { return m_waitedMs; }
    bool read() const { return m_read; }

private:
    void run(const QString& guid)
    {
        // Opening may itself wait for the lock: the wait counts from the planned start.
        Database db;
        db.init(g_server->server()->config()->m_dbLocation);
        std::this_thread::sleep_until(m_start);
        PropertyAccess access(&db, BundleIds::Project);
        m_read = access.setEntityFromGuid(guid) && !access.readValue(PropertyIds::Name).toString().isEmpty();
        m_waitedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
    }

    const std::chrono::steady_clock::time_point m_start;
    double m_waitedMs = 0.0;
    bool m_read = false;
    std::unique_ptr<QThread> m_thread;
};

// Times one write of a whole project under the lock probe, whose wait gives "lock_ms". The first
// write of each kind is read back and compared with the source first (and not timed).
void runWrite(benchmark::State& state, const Write& write, bool* checked)
{
    if (!source()) {
        state.SkipWithError("the project could not be made");
        return;
    }
    if (!*checked) {
        const QString first = write();
        if (first.isEmpty() || readDirect(first) != source()->lines) {
            state.SkipWithError("the written project differs from the original");
            return;
        }
        *checked = true;
    }
    BenchLockProbe probe;
    double lockMs = 0.0;
    double readMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // The probe waits on an idle lock before the write starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        probe.reset();
        state.ResumeTiming();
        ConcurrentRead reader(source()->guid);
        if (write().isEmpty()) {
            state.SkipWithError("the write failed");
            return;
        }
        state.PauseTiming();
        reader.finished();
        if (!reader.read()) {
            state.SkipWithError("the concurrent read failed");
            return;
        }
        readMs += reader.waitedMs();
        probe.settle();
        lockMs += probe.longestMs();
        state.ResumeTiming();
    }
    state.counters["lock_ms"] = lockMs / state.iterations();
    state.counters["read_wait_ms"] = readMs / state.iterations();
    state.counters["tasks"] = TaskCount;
}

std::string roundName(const char* kind, int round)
{
    return QStringLiteral("BM_Project%1/round:%2").arg(QLatin1String(kind)).arg(round).toStdString();
}

// ---- Imports with references ------------------------------------------------------------

// The existing tags the "tags" shape names, one per task in turn; names the tag store keeps as
// they are.
const QStringList ShapeTags{"Alpha", "Beta", "Gamma", "Delta"};
const char* const Shapes[] = {"tags", "subscribers", "users", "actions"};
constexpr int ShapeRounds = 2;

bool makeShapeTags(Database* db)
{
    PropertyAccess tag(db, BundleIds::Tag);
    for (const QString& name : ShapeTags) {
        const QString made = Utility::SqlUtil(db).createEntity(nullptr, EntityTypeIds::Tag, nullptr, nullptr,
                                                                 TestServer::adminGuid());
        if (made.isEmpty() || !tag.setEntityFromGuid(made) || !tag.writeValue(PropertyIds::Name, name))
            return false;
    }
    return true;
}

// The task and its child tasks with the shape's reference added; count numbers the tasks.
QJsonObject withReference(QJsonObject task, const QString& shape, const QJsonObject& user, int* count)
{
    const int number = (*count)++;
    if (shape == QLatin1String("tags"))
        task.insert("tags", QJsonArray{QJsonObject{{NameKey, ShapeTags.at(number % ShapeTags.size())}}});
    else if (shape == QLatin1String("subscribers"))
        task.insert("subscribedUsers", QJsonArray{user});
    else if (shape == QLatin1String("users"))
        task.insert("responsibleUser", user);
    else
        task.insert("actions", QJsonArray{QJsonObject{{NameKey, QStringLiteral("action %1").arg(number)}}});
    QJsonArray children;
    for (const QJsonValue& child : task.value(QStringLiteral("childTasks")).toArray())
        children.append(withReference(child.toObject(), shape, user, count));
    task.insert(QStringLiteral("childTasks"), children);
    return task;
}

// The source's export with every task carrying the shape's reference; made once per shape.
const QJsonObject& shapedDocument(const QString& shape)
{
    static QHash<QString, QJsonObject> made;
    if (!made.contains(shape)) {
        SerialDocument document(adminSession());
        const QJsonObject user =
            Serializer(&document, EntityTypeIds::User).exportEntity(TestServer::adminGuid());
        QJsonObject project = source()->exported;
        QJsonArray branches;
        int count = 0;
        for (const QJsonValue& element : project.value(QStringLiteral("branches")).toArray()) {
            QJsonObject branch = element.toObject();
            QJsonArray tasks;
            for (const QJsonValue& task : branch.value(QStringLiteral("tasks")).toArray())
                tasks.append(withReference(task.toObject(), shape, user, &count));
            branch.insert(QStringLiteral("tasks"), tasks);
            branches.append(branch);
        }
        project.insert(QStringLiteral("branches"), branches);
        made.insert(shape, project);
    }
    return made[shape];
}

QString importWith(const QJsonObject& object, bool rows)
{
    ProjectSerialization::setRowImport(rows);
    const QString guid = importProject(object);
    ProjectSerialization::setRowImport(true);
    return guid;
}

// The export without what differs from import to import.
QJsonValue withoutStamps(const QJsonValue& value)
{
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& element : value.toArray())
            array.append(withoutStamps(element));
        return array;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    for (const char* key : {"displayId", "creationDate"})
        object.remove(QLatin1String(key));
    for (auto it = object.begin(); it != object.end(); ++it)
        it.value() = withoutStamps(it.value());
    return object;
}

// Whether one import of the shape through the rows and one entity by entity export alike.
bool shapeImportsAgree(const QString& shape)
{
    const QString rows = importWith(shapedDocument(shape), true);
    const QString objects = importWith(shapedDocument(shape), false);
    return !rows.isEmpty() && !objects.isEmpty()
        && withoutStamps(exportProject(rows)) == withoutStamps(exportProject(objects))
        && readDirect(rows) == source()->lines;
}

std::string shapeName(const char* shape, bool rows, int round)
{
    return QStringLiteral("BM_ShapeImport/%1/%2/round:%3")
        .arg(QLatin1String(shape), QLatin1String(rows ? "rows" : "objects"))
        .arg(round)
        .toStdString();
}

void runShape(benchmark::State& state, const QString& shape, bool rows)
{
    static QSet<QString> compared;
    if (source() && !compared.contains(shape)) {
        if (!shapeImportsAgree(shape)) {
            state.SkipWithError("the two imports of the shape differ");
            return;
        }
        compared.insert(shape);
    }
    static bool checked = true;
    runWrite(state, [shape, rows] { return importWith(shapedDocument(shape), rows); }, &checked);
}

// Each write adds a project of 2,000 tasks, and the account's growth may slow the later writes:
// the two kinds take turns, in alternating order, so that both meet the same sizes.
[[maybe_unused]] const bool g_registered = [] {
    static bool importChecked = false;
    static bool directChecked = false;
    for (int round = 1; round <= Rounds; ++round) {
        const bool importFirst = round % 2 == 1;
        for (bool import : {importFirst, !importFirst}) {
            const std::string name = roundName(import ? "Import" : "Write_Direct", round);
            benchmark::RegisterBenchmark(name.c_str(),
                                         [import](benchmark::State& state) {
                                             if (import)
                                                 runWrite(state, importWrite(), &importChecked);
                                             else
                                                 runWrite(state, directWrite(), &directChecked);
                                         })
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const char* shape : Shapes) {
        for (int round = 1; round <= ShapeRounds; ++round) {
            const bool rowsFirst = round % 2 == 1;
            for (bool rows : {rowsFirst, !rowsFirst}) {
                benchmark::RegisterBenchmark(shapeName(shape, rows, round).c_str(),
                                             [shape, rows](benchmark::State& state) {
                                                 runShape(state, QString::fromLatin1(shape), rows);
                                             })
                    ->Iterations(1)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return true;
}();

// The mean of a shape's figure ("" for the call's time) over its rounds; 0 when none was measured.
double shapeMean(const BenchSummary& summary, const char* shape, bool rows, const char* counter)
{
    double sum = 0.0;
    int count = 0;
    for (int round = 1; round <= ShapeRounds; ++round) {
        if (const BenchSummary::Figures* figures = summary.find(shapeName(shape, rows, round))) {
            sum += *counter ? figures->counter(counter) : figures->seconds * 1e3;
            ++count;
        }
    }
    return count ? sum / count : 0.0;
}

// The mean of the figure over the rounds that were measured; 0 when none was.
double roundMean(const BenchSummary& summary, const char* kind, bool lock)
{
    double sum = 0.0;
    int count = 0;
    for (int round = 1; round <= Rounds; ++round) {
        if (const BenchSummary::Figures* figures = summary.find(roundName(kind, round))) {
            sum += lock ? figures->counter("lock_ms") : figures->seconds * 1e3;
            ++count;
        }
    }
    return count ? sum / count : 0.0;
}

// Prints the time of one call beside the direct path, and the lock times.
void printSummary(const BenchSummary& summary)
{
    std::printf("\nTime of one call in ms, a project of %d tasks (%d branches x %d x %d x %d):\n", TaskCount,
                BranchCount, TopTasks, ChildTasks, Grandchildren);
    summary.printPair("export beside direct read", {"export", "BM_ProjectExport"},
                      {"direct", "BM_ProjectRead_Direct"}, BenchSummary::Measure::Milliseconds);
    for (int round = 1; round <= Rounds; ++round) {
        summary.printPair(QStringLiteral("import beside direct write, round %1").arg(round).toStdString(),
                          {"import", roundName("Import", round)}, {"direct", roundName("Write_Direct", round)},
                          BenchSummary::Measure::Milliseconds);
    }
    const double import = roundMean(summary, "Import", false);
    const double direct = roundMean(summary, "Write_Direct", false);
    if (import > 0.0 && direct > 0.0) {
        std::printf("  %-38simport %9.3f  direct %9.3f  ratio %.2f\n", "import beside direct write, mean", import,
                    direct, import / direct);
    }
    std::printf("\nAnother client's one-property read begun %d ms into the call, its wait in ms:\n", ReadDelayMs);
    for (const char* kind : {"Import", "Write_Direct"}) {
        double sum = 0.0;
        int count = 0;
        for (int round = 1; round <= Rounds; ++round) {
            if (const BenchSummary::Figures* figures = summary.find(roundName(kind, round))) {
                sum += figures->counter("read_wait_ms");
                ++count;
            }
        }
        if (count > 0)
            std::printf("  %-38sread %9.3f\n", kind, sum / count);
    }
    std::printf("\nDatabase lock held per call in ms (longest wait of a probe thread), beside the call's wall"
                " time:\n");
    const std::pair<const char*, const char*> kinds[] = {{"Import", "import, mean of the rounds"},
                                                         {"Write_Direct", "direct write, mean of the rounds"}};
    for (const auto& kind : kinds) {
        const double lock = roundMean(summary, kind.first, true);
        const double call = roundMean(summary, kind.first, false);
        if (call <= 0.0)
            std::printf("  %-38snot measured\n", kind.second);
        else
            std::printf("  %-38slock %9.3f  call %9.3f  lock/call %.2f\n", kind.second, lock, call, lock / call);
    }
    std::printf("\nImports with references, rows beside entity by entity, mean of %d rounds in ms:\n", ShapeRounds);
    for (const char* shape : Shapes) {
        if (shapeMean(summary, shape, true, "") <= 0.0 || shapeMean(summary, shape, false, "") <= 0.0) {
            std::printf("  %-12snot measured\n", shape);
            continue;
        }
        std::printf("  %-12scall %9.3f / %9.3f  lock %9.3f / %9.3f  read wait %9.3f / %9.3f\n", shape,
                    shapeMean(summary, shape, true, ""), shapeMean(summary, shape, false, ""),
                    shapeMean(summary, shape, true, "lock_ms"), shapeMean(summary, shape, false, "lock_ms"),
                    shapeMean(summary, shape, true, "read_wait_ms"), shapeMean(summary, shape, false, "read_wait_ms"));
    }
    std::printf("\nLoad average (1, 5, 15 min) at the end: %s\n", qPrintable(benchLoadAverage()));
}

} // namespace

VELTRANE_SERVER_BENCHMARK_MAIN(g_server, prepareAccount, printSummary, [] {
    g_session.reset();
    g_db.reset();
})
