// The export and import handlers of projects in-process, on real sessions of the test users over
// a copy of the template database, through the registry as templates and duplicates call them.

#include "access/accessrightsstore.h"
#include "actions/actionserver.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlsavepoint.h"
#include "generic/genericserver.h"
#include "links/linkserver.h"
#include "projects/projectimportrows.h"
#include "projects/projectserialization.h"
#include "projects/projectserver.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "serialization/modifyinstructions.h"
#include "serialization/serialdocument.h"
#include "serialization/serializer.h"
#include "session/session.h"
#include "support/inprocessaccount.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"
#include "tags/tagserver.h"
#include "tags/tagserversharedfunctionality.h"
#include "tasks/taskserver.h"
#include "users/userserver.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace AppServer;

namespace {

// The opening of the debug line a failed import prints. The tests append the expected error code
// and hand the whole text to QTest::ignoreMessage, which compares plain text exactly and fails the
// test when the line does not come. A change to the signature quoted here therefore breaks every
// test that expects a failing import.
const char ImportFailure[] = "QString AppServer::importProjectEntity(AppServer::SerialDocument *, QJsonObject, "
                             "QHash<EntityType::Id, QSet<QString>>, SerialDocument::ModifyInstructions) errorCode = ";

// An element without the key gives an empty string instead of being skipped, so the result has as
// many entries as the array: [{"name":"T3"},{}] gives "T3" and "".
QStringList names(const QJsonArray& array, const QString& key = QStringLiteral("name"))
{
    QStringList result;
    for (const QJsonValue& value : array)
        result.append(value.toObject().value(key).toString());
    return result;
}

// Sorted, so that a comparison tests who is subscribed and not the order in which the export lists
// them.
QStringList sortedUsernames(const QJsonObject& object)
{
    QStringList result = names(object.value(QStringLiteral("subscribedUsers")).toArray(), QStringLiteral("username"));
    std::sort(result.begin(), result.end());
    return result;
}

// An index past the end gives an empty object, because QJsonArray::at() returns an undefined value
// there. The depth count in exportEndsOnCyclesAndDeepTrees() uses this to stop.
QJsonObject branch(const QJsonObject& project, int index)
{
    return project.value(QStringLiteral("branches")).toArray().at(index).toObject();
}

// The value with edit applied to every object in it, at every level.
QJsonValue withEachObject(const QJsonValue& value, const std::function<void(QJsonObject&)>& edit)
{
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue& element : value.toArray())
            array.append(withEachObject(element, edit));
        return array;
    }
    // Strings, numbers, booleans, null and undefined end the recursion unchanged.
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    // The edit runs before the descent, so members it removes are not visited, and members it
    // inserts are.
    edit(object);
    for (auto it = object.begin(); it != object.end(); ++it)
        it.value() = withEachObject(it.value(), edit);
    return object;
}

// The value without what a copy cannot keep (new numbers and stamps; imports start "open" and
// belong to their importer).
QJsonValue withoutStamps(const QJsonValue& value)
{
    // Members are removed at every level, so the project, its tasks, sub-projects and any object
    // inside them are all compared without these four keys.
    return withEachObject(value, [](QJsonObject& object) {
        for (const char* key : {"displayId", "creationDate", "creator", "status"})
            object.remove(QLatin1String(key));
    });
}

// The value with every "creationDate" set to "<creationDate>": the one value of an export that
// differs from run to run.
QJsonValue withFixedDates(const QJsonValue& value)
{
    return withEachObject(value, [](QJsonObject& object) {
        // Only an existing date is replaced. An object that lost its date, or gained one, still
        // differs from the expected document.
        if (object.contains(QLatin1String("creationDate")))
            object.insert(QLatin1String("creationDate"), QStringLiteral("<creationDate>"));
    });
}

// Calls visit for the project and every sub-project and task below it.
void forEachObject(const QJsonObject& object, const std::function<void(const QJsonObject&)>& visit)
{
    // The parent is visited before what is below it. Branches are only passed through: their
    // members are visited, the branch objects themselves are not.
    visit(object);
    for (const QJsonValue& branchValue : object.value(QStringLiteral("branches")).toArray()) {
        // Projects and tasks share this walk. A key that an object does not have reads as an empty
        // array, so a task simply has no branches and a project no child tasks.
        for (const char* key : {"tasks", "projects"}) {
            for (const QJsonValue& member : branchValue.toObject().value(QLatin1String(key)).toArray())
                forEachObject(member.toObject(), visit);
        }
    }
    for (const QJsonValue& child : object.value(QStringLiteral("childTasks")).toArray())
        forEachObject(child.toObject(), visit);
}

// What jq (scripts/install-deps installs it) writes, compact, for filter over text; a null text
// when it did not run to a clean end.
QString jq(const QByteArray& text, const QString& filter)
{
    QProcess process;
    process.start(QStringLiteral("jq"), {QStringLiteral("-c"), filter});
    process.write(text);
    // The end of input tells jq that the document is complete; without it jq would go on waiting
    // for more text and the wait below would run into its limit.
    process.closeWriteChannel();
    // Waits with the event loop running, for at most 30 seconds. UnknownError is what QProcess
    // reports when no error occurred, so any other value means a failed start or a crash. A
    // process that never started is also NotRunning, which is why the state alone is not enough.
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 30000)
        || process.error() != QProcess::UnknownError || process.exitCode() != 0) {
        qWarning() << "jq" << filter << "failed:" << process.errorString() << process.readAllStandardError();
        // No caller expects an empty answer, so the null text makes the comparison fail after the
        // warning has given the reason.
        return QString();
    }
    // jq ends its output with a newline, which the callers' literals do not have.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A project of three branches, each of 30 tasks with two child tasks, and one sub-project with a
// task; edit changes the tree's last task ("T3.30"), its last child task ("T3.30.2"), the last
// sub-project ("S3") or the project itself, labelled so, before it is returned.
QJsonObject largeProject(const std::function<void(const QString& label, QJsonObject&)>& edit)
{
    // Builds one labelled object with the priority that an import demands, then lets edit change
    // it. The members below are already inserted at that point, so an edit may also replace them,
    // as the test of children that are too deep does with "childTasks".
    const auto named = [&edit](const QString& label, const QString& key = QString(), const QJsonArray& below = {}) {
        QJsonObject object{{"name", label}, {"priority", "normal"}};
        if (!key.isEmpty())
            object.insert(key, below);
        edit(label, object);
        return object;
    };
    QJsonArray branches;
    for (int b = 1; b <= 3; ++b) {
        QJsonArray tasks;
        // The labels follow from the two counters: b = 3 and t = 30 give the task "T3.30" with the
        // children "T3.30.1" and "T3.30.2". The children are built first, as arguments, so edit
        // sees them before their parent.
        for (int t = 1; t <= 30; ++t) {
            const QString label = QStringLiteral("T%1.%2").arg(b).arg(t);
            tasks.append(named(label, "childTasks", {named(label + ".1"), named(label + ".2")}));
        }
        // The sub-project holds its task in an untagged branch. That task is labelled "in sub" in
        // all three sub-projects, so an edit by this label would reach each of them.
        const QJsonObject subProject = named(QStringLiteral("S%1").arg(b), "branches",
                                             {QJsonObject{{"name", ""}, {"tasks", QJsonArray{named("in sub")}}}});
        // "Build" is a tag that init() stores, while "Branch 2" and "Branch 3" name no stored tag.
        // One document thus covers both a branch that finds its tag and branches that do not.
        branches.append(QJsonObject{{"name", b == 1 ? "Build" : QStringLiteral("Branch %1").arg(b)},
                                    {"tasks", tasks},
                                    {"projects", QJsonArray{subProject}}});
    }
    // The project is edited last, when its tree is complete. Without edits the document holds 1 +
    // 3 * (30 * 3 + 2) = 277 projects and tasks.
    return named("P", "branches", branches);
}

// The tables of the texts that a tag or user reference rewrites in the entity-by-entity import,
// with the value stored: that moves the row to a new rowid and changes nothing else. The rows
// import leaves such rows where they are; nothing reads these rowids. The full-text row of the
// text stays under the entity's id either way, and is compared with its rowid.
const QStringList& rewrittenTextTables()
{
    static const QStringList tables{"field_name_data", "field_firstname_data", "field_lastname_data"};
    return tables;
}

// Every row of every table of db (the full-text tables by their visible columns, without the
// tables that hold their index), one line "table|rowid|type:value|...", each entity's guid
// written as its entity id and each time stamp as "<time>", the values import runs differ in.
// The rowid of the tables of withoutRowid is left out.
QStringList accountRows(Database* db, const QStringList& withoutRowid = {})
{
    // Guids are made anew in each run, but entity ids agree between two runs that create the same
    // entities in the same order. A guid is therefore written as, for example, "<e42>" for the
    // entity with id 42, which keeps it visible which entity a row points at.
    QHash<QString, QString> entities;
    OrvoSqlQuery guids(db);
    if (!guids.prepare(QStringLiteral("SELECT guid, entity_id FROM entity_data")) || !guids.exec())
        return {QStringLiteral("entity_data not read")};
    while (guids.next())
        entities.insert(guids.value(0).toString(), QStringLiteral("<e%1>").arg(guids.value(1).toInt()));
    const QRegularExpression guid(QStringLiteral("\\{[0-9a-fA-F-]{36}\\}"));
    // Matches a date and time with "T" or a blank between them, with or without fractions of a
    // second and a closing "Z". A date without a time is left as it is and still counts as a
    // difference.
    const QRegularExpression stamp(QStringLiteral("\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?Z?"));
    const auto normalized = [&](QString text) {
        text.replace(stamp, QStringLiteral("<time>"));
        QRegularExpressionMatchIterator found = guid.globalMatch(text);
        QStringList seen;
        // The matches are gathered first and replaced afterwards. A guid found twice in one value
        // is replaced in both places by the first pass, and the second pass finds nothing left to
        // do.
        while (found.hasNext())
            seen << found.next().captured();
        // A guid that entity_data does not hold becomes one fixed word, so two different unknown
        // guids compare as equal.
        for (const QString& match : qAsConst(seen))
            text.replace(match, entities.value(match, QStringLiteral("<unknown guid>")));
        return text;
    };
    OrvoSqlQuery tables(db);
    QStringList names;
    // In LIKE an underscore stands for any one character, so both are escaped to be taken
    // literally. A table named like "x_fts_data" is left out, while "x_fts" itself, with no second
    // underscore, stays in the list and is read by its visible columns.
    if (!tables.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                       "AND name NOT LIKE '%\\_fts\\_%' ESCAPE '\\' ORDER BY name"))
        || !tables.exec())
        return {QStringLiteral("tables not read")};
    while (tables.next())
        names << tables.value(0).toString();
    QStringList lines;
    for (const QString& table : qAsConst(names)) {
        OrvoSqlQuery rows(db);
        // A table name cannot be bound as a parameter, so it is put into the statement text; the
        // names come from sqlite_master just above. Reading by rowid gives the lines a fixed order
        // within each table.
        if (!rows.prepare(QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid").arg(table)) || !rows.exec())
            return {table + QStringLiteral(" not read")};
        while (rows.next()) {
            QStringList values{table};
            // Column 0 is the rowid selected in front of the table's own columns. Starting at 1
            // leaves it out for the tables whose rows may move.
            for (int column = withoutRowid.contains(table) ? 1 : 0; column < rows.record().count(); ++column) {
                // The type is written with the value, so a number 1 and a text "1" give different
                // lines, and a null differs from an empty text. An import that stores the right
                // value in the wrong type is caught this way.
                const QVariant value = rows.value(column);
                values << (value.isNull() ? QStringLiteral("null")
                                          : QString::fromLatin1(value.typeName()) + QLatin1Char(':')
                                                + normalized(value.toString()));
            }
            lines << values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

// The lines of after that before lacks ("+") and those of before that after lacks ("-"), each
// as often as it differs, sorted.
QStringList changedRows(const QStringList& before, const QStringList& after)
{
    // A count per distinct line, up for after and down for before. Lines that appear equally often
    // in both end at zero and yield nothing. For before a, a, b and after a, c, c the counts are a
    // = -1, b = -1 and c = 2, and the result is "+c", "+c", "-a", "-b".
    QHash<QString, int> counts;
    for (const QString& line : after)
        ++counts[line];
    for (const QString& line : before)
        --counts[line];
    QStringList changed;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        for (int i = 0; i < qAbs(it.value()); ++i)
            changed << (it.value() > 0 ? QStringLiteral("+") : QStringLiteral("-")) + it.key();
    }
    // QHash gives its entries in no fixed order, so without sorting two equal sets of changes
    // could compare as different.
    std::sort(changed.begin(), changed.end());
    return changed;
}

// Builds from the inside out and returns levels + 1 projects nested in each other:
// nestedProjects(2) is "L1" holding "L0" holding "Leaf". Each has a name and a priority, so the
// depth is the only thing an import can object to.
QJsonObject nestedProjects(int levels)
{
    QJsonObject project{{"name", "Leaf"}, {"priority", "normal"}};
    for (int level = 0; level < levels; ++level) {
        project = QJsonObject{{"name", QStringLiteral("L%1").arg(level)},
                              {"priority", "normal"},
                              {"branches", QJsonArray{QJsonObject{{"name", ""}, {"projects", QJsonArray{project}}}}}};
    }
    return project;
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row starts from a fresh account
// and may change it freely. The _data functions run before init() opens that account, so their
// rows carry user and entity labels and plain JSON, and the test functions look up the guids.
class TestProjectSerialization : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void exportOfAProject();
    void exportEqualsTheLiteralDocument();
    void exportedTextAnswersJq();
    void exportHasEveryMemberOfALargeBranch();
    void exportShowsOnlyWhatTheUserReads_data();
    void exportShowsOnlyWhatTheUserReads();
    void exportEndsOnCyclesAndDeepTrees();
    void roundTripMakesANewEqualProject();
    void instructionsReachTheTree_data();
    void instructionsReachTheTree();
    void failuresLeaveNothing_data();
    void failuresLeaveNothing();
    void branchWithoutWriteTagsStaysUntagged();
    void usersAreWrittenOnlyWithWriteUser_data();
    void usersAreWrittenOnlyWithWriteUser();
    void deeplyNestedObjectFailsCleanly();
    void lateBadDataLeavesNothing_data();
    void lateBadDataLeavesNothing();
    void rowImportWritesWhatTheEntityByEntityImportWrites_data();
    void rowImportWritesWhatTheEntityByEntityImportWrites();
    void rowImportDeclinesWhatChangedSincePrepare_data();
    void rowImportDeclinesWhatChangedSincePrepare();

private:
    // The rows an import of object by the user of label changes, written in one statement per
    // table or entity by entity; fails the test when the import failed.
    QStringList rowsImportedAs(const QString& label, const QJsonObject& object, bool rowImport);
    // Null when prepare() does not accept the object. The session goes in as a raw pointer, so
    // callers keep it alive for as long as the rows.
    std::unique_ptr<ProjectImportRows> preparedRows(Session* session, const QJsonObject& object);
    // Empty when the user may not read the entity or when it is not a project.
    QJsonObject exportAs(const QString& label, const QString& guid);
    // The guid of the new project, or an empty string when the import failed.
    QString importAs(const QString& label, const QJsonObject& object,
                     const ModifyInstructions& instructions = Serializer::NoInstructions);
    bool addMembers(const QString& branchLabel, const QStringList& members, const QStringList& order);
    QString nameOf(const QString& guid);

    // Opened by init() and closed by cleanup(). The labels used throughout, such as "W" or "gina",
    // are looked up in its account, so a guid fetched before a reopening does not belong to the
    // account that follows.
    InProcessAccount m_fixture;
};

// Runs once for the whole program, while accounts come and go with each row. The tests give
// Serializer only a type id such as EntityTypeIds::Project, so the handlers have to be registered
// before the first export or import.
void TestProjectSerialization::initTestCase()
{
    OrvoAccount::installApplication();
    // As the modules register them when a session starts.
    UserServer().registerSerializationHandlers();
    TagServer().registerSerializationHandlers();
    ActionServer().registerSerializationHandlers();
    TaskServer().registerSerializationHandlers();
    ProjectServer().registerSerializationHandlers();
}

// The project "W" with the branches (in its stored child order) "Build": "T3", "T4" and the
// sub-project "S", whose stored order lists "T3" and "S" only; "Design": "T2", "T1", the deleted
// "TD" and the private "TX" of "owner"; and the untagged one: "T5". "S" holds "S1" untagged. "T1"
// has the child tasks "T11" (with "T111") and "T12", its stored child order lists "T12" only. "W"
// has the responsible user "aberg" and the subscribers "gina" and "none".
void TestProjectSerialization::init()
{
    // A failing QVERIFY leaves init() at once, and Qt Test then skips the test function, so no
    // test runs on a half-built project. Labels such as "TX", "gina", "none", "aberg" and "owner"
    // are not made below: the opened account already has them.
    QVERIFY(m_fixture.open());
    for (const char* label : {"W", "S"})
        QVERIFY(m_fixture.account.addEntity(m_fixture.db(), label, TaskAccount::ProjectType));
    for (const char* label : {"T1", "T2", "T3", "T4", "T5", "TD", "S1"})
        QVERIFY(m_fixture.account.addEntity(m_fixture.db(), label, TaskAccount::TaskType));
    PropertyAccess tag(m_fixture.db(), BundleIds::Tag);
    for (const char* label : {"Build", "Design"}) {
        // Made as an entity of its own and entered under its label, so that guid("Build") works
        // for tags just as for projects and tasks. The name equals the label, which lets an import
        // find the tag again by the branch name.
        const QString made = Utility::SqlUtil(m_fixture.db())
                                 .createEntity(nullptr, EntityTypeIds::Tag, nullptr, nullptr, TestServer::adminGuid());
        m_fixture.account.insert(label, made);
        QVERIFY(tag.setEntityFromGuid(made));
        QVERIFY(tag.writeValue(PropertyIds::Name, QString::fromLatin1(label)));
    }
    // "T4" is linked but left out of the stored order on purpose, to show where the export puts a
    // member that the order does not mention.
    QVERIFY(addMembers("Build", {"T3", "T4", "S"}, {"T3", "S"}));
    // The stored order differs from the order in which the links are made. Only an export that
    // follows the stored order gives "T2" before "T1".
    QVERIFY(addMembers("Design", {"T1", "T2", "TD", "TX"}, {"T2", "TD", "T1", "TX"}));
    QVERIFY(addMembers(QString(), {"T5"}, {"T5"}));
    QVERIFY(m_fixture.account.addChild(m_fixture.db(), "S", "S1"));
    // The order of the pairs matters: "T11" is created by the first pair and is the parent in the
    // last.
    const QList<QPair<QString, QString>> edges{{"T1", "T11"}, {"T1", "T12"}, {"T11", "T111"}};
    for (const auto& edge : edges) {
        QVERIFY(m_fixture.account.addEntity(m_fixture.db(), edge.second, TaskAccount::TaskType));
        QVERIFY(m_fixture.account.addChild(m_fixture.db(), edge.first, edge.second));
    }
    // "S1" needs this branch link as well as the child link made above. With no tag given it lands
    // in the untagged branch of "S".
    QVERIFY(LinkServer::SharedFunctionality(m_fixture.db())
                .addLinks(LinkTypeIds::Branch, m_fixture.account.guid("S"), {m_fixture.account.guid("S1")}).first);
    const qint32 childOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, m_fixture.db());
    // The branch list of "W" is the order stored under the child option, made up of tag guids. The
    // empty string stands for the untagged branch and so fixes its place, here the last.
    QVERIFY(GenericServer::SharedFunctionality(m_fixture.db())
                .setOrderData(m_fixture.account.guid("W"),
                              {m_fixture.account.guid("Build"), m_fixture.account.guid("Design"), QString()},
                              childOption, 0));
    // A task's child order is kept under the branch option.
    QVERIFY(GenericServer::SharedFunctionality(m_fixture.db())
                .setOrderData(m_fixture.account.guid("T1"), {m_fixture.account.guid("T12")},
                              DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, m_fixture.db()), 0));
    // Only the flag is set, after the links and the order were written. "TD" therefore stays
    // linked to "W" and listed in "Design", and the export itself has to leave it out.
    QVERIFY(SqlRows::run(m_fixture.db(), QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                         {m_fixture.account.guid("TD")}));

    PropertyAccess project(m_fixture.db(), BundleIds::Project);
    // The import refuses projects and tasks without a priority, as the failure tests show. Without
    // these values the export of "W" could not be imported again.
    for (const char* label : {"W", "S"}) {
        QVERIFY(project.setEntityFromGuid(m_fixture.account.guid(label)));
        QVERIFY(project.writeValue(PropertyIds::Priority, QStringLiteral("normal")));
    }
    QVERIFY(project.setEntityFromGuid(m_fixture.account.guid("W")));
    QVERIFY(project.writeValue(PropertyIds::ResponsibleUser, m_fixture.account.guid("aberg")));
    PropertyAccess task(m_fixture.db(), BundleIds::Task);
    // "TD" is not in this list because it is deleted and never reaches an exported document.
    for (const char* label : {"T1", "T2", "T3", "T4", "T5", "S1", "T11", "T12", "T111"}) {
        QVERIFY(task.setEntityFromGuid(m_fixture.account.guid(label)));
        QVERIFY(task.writeValue(PropertyIds::Priority, QStringLiteral("normal")));
    }
    QVERIFY(LinkServer::SharedFunctionality(m_fixture.db())
                .addLinks(LinkTypeIds::Subscription, m_fixture.account.guid("W"),
                          {m_fixture.account.guid("gina"), m_fixture.account.guid("none")})
                .first);
}

// Child and branch links from "W" to the members, in the branch's tag (none for the empty
// label), and the branch's stored member order.
bool TestProjectSerialization::addMembers(const QString& branchLabel, const QStringList& members,
                                          const QStringList& order)
{
    // The empty label stands for the untagged branch. It has no tag to look up, and the empty guid
    // is passed on to addLinks() in that place.
    const QString tag = branchLabel.isEmpty() ? QString() : m_fixture.account.guid(branchLabel);
    // Every member gets two links from "W": a child link here and, below, a branch link that
    // carries the tag. The first failure ends the method and leaves the links made so far, which
    // is enough because the caller's QVERIFY then stops the test.
    for (const QString& member : members) {
        if (!m_fixture.account.addChild(m_fixture.db(), "W", member))
            return false;
    }
    if (!LinkServer::SharedFunctionality(m_fixture.db())
             .addLinks(LinkTypeIds::Branch, m_fixture.account.guid("W"), m_fixture.account.guids(members), tag)
             .first)
        return false;
    // Links take the tag by guid, but the order is stored under the tag's numeric entity id, with
    // 0 for the untagged branch. This keeps a separate member order for each branch of the same
    // project.
    const qint32 subcontext = tag.isEmpty() ? 0 : DbEntityCache::instance()->entityIdFromGuid(tag, m_fixture.db());
    return GenericServer::SharedFunctionality(m_fixture.db())
        .setOrderData(m_fixture.account.guid("W"), m_fixture.account.guids(order),
                      DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, m_fixture.db()), subcontext);
}

void TestProjectSerialization::cleanup()
{
    m_fixture.close();
    // Checked after every row, also after a failed one, so a lock that was not given back shows up
    // at the test that took it and not in a later one.
    QCOMPARE(Database::lockDepth(), 0);
}

QJsonObject TestProjectSerialization::exportAs(const QString& label, const QString& guid)
{
    // The session is declared before the document that points to it, so it is destroyed after it.
    // Each call uses a new session, and nothing held by an earlier one can influence the result.
    const std::unique_ptr<Session> user = m_fixture.session(label);
    SerialDocument document(user.get());
    return Serializer(&document, EntityTypeIds::Project).exportEntity(guid);
}

QString TestProjectSerialization::importAs(const QString& label, const QJsonObject& object,
                                           const ModifyInstructions& instructions)
{
    // As in exportAs(), the session has to outlive the document. The labelled user is also the
    // importer, so that user's rights decide what may be written.
    const std::unique_ptr<Session> user = m_fixture.session(label);
    SerialDocument document(user.get());
    return Serializer(&document, EntityTypeIds::Project, Serializer::UseDefaultProperties, instructions)
        .importEntity(object);
}

QString TestProjectSerialization::nameOf(const QString& guid)
{
    // The empty guid is the untagged branch in a stored branch list, and its name in a document is
    // also empty.
    if (guid.isEmpty())
        return QString();
    const qint32 type = DbEntityCache::instance()->entityTypeIdFromGuid(guid, m_fixture.db());
    // Names are read through the bundle that fits the entity's type. Whatever is neither a task
    // nor a project is read as a tag, which covers the branch lists and member lists this is used
    // on.
    const qint32 bundle = type == EntityTypeIds::Task ? BundleIds::Task
        : type == EntityTypeIds::Project            ? BundleIds::Project
                                                    : BundleIds::Tag;
    PropertyAccess access(m_fixture.db(), bundle);
    return access.setEntityFromGuid(guid) ? access.readValue(PropertyIds::Name).toString() : QString();
}

// Covers what init() prepared for the export: stored order, members missing from it, a nested
// sub-project, the untagged branch, and members that must not appear.
void TestProjectSerialization::exportOfAProject()
{
    const QJsonObject project = exportAs("admin", m_fixture.account.guid("W"));
    QCOMPARE(project.value("name").toString(), QStringLiteral("W"));
    QCOMPARE(names(project.value("branches").toArray()), QStringList({"Build", "Design", ""}));
    // "T4" is missing from the stored order: it follows the listed ones.
    QCOMPARE(names(branch(project, 0).value("tasks").toArray()), QStringList({"T3", "T4"}));
    const QJsonArray subProjects = branch(project, 0).value("projects").toArray();
    QCOMPARE(names(subProjects), QStringList{"S"});
    QCOMPARE(names(branch(subProjects.first().toObject(), 0).value("tasks").toArray()), QStringList{"S1"});
    // "TD" is deleted, "TX" another user's private task.
    QCOMPARE(names(branch(project, 1).value("tasks").toArray()), QStringList({"T2", "T1"}));
    QCOMPARE(names(branch(project, 2).value("tasks").toArray()), QStringList{"T5"});
    QCOMPARE(project.value("responsibleUser").toObject().value("username").toString(), QStringLiteral("aberg"));
    QCOMPARE(sortedUsernames(project), QStringList({"gina", "none"}));
    QCOMPARE(project.value("status").toString(), QStringLiteral("open"));
    QCOMPARE(project.value("priority").toString(), QStringLiteral("normal"));
    // No guid of any kind: a copy must not point back at the original.
    const QString text = QString::fromUtf8(QJsonDocument(project).toJson(QJsonDocument::Compact));
    // Looks for an opening brace followed by eight hexadecimal digits and a hyphen. The braces of
    // the JSON text itself cannot match, since a quote or a closing brace follows them.
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\{[0-9a-fA-F]{8}-"))), qPrintable(text));
}

void TestProjectSerialization::exportEqualsTheLiteralDocument()
{
    // A known answer: a round trip alone cannot catch a wrong document form.
    QFile file(QFINDTESTDATA("data/projectexport.json"));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    QJsonParseError error;
    const QJsonDocument expected = QJsonDocument::fromJson(file.readAll(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The comparison is made on parsed objects, so the key order and layout of the data file do
    // not matter, while the order within each array does.
    const QJsonValue exported = withFixedDates(exportAs("admin", m_fixture.account.guid("W")));
    QCOMPARE(exported.toObject(), expected.object());
}

void TestProjectSerialization::exportedTextAnswersJq()
{
    const QByteArray text = QJsonDocument(exportAs("admin", m_fixture.account.guid("W"))).toJson(QJsonDocument::Compact);
    // The filter visits every value at every level and takes its "guid" member. Values that are
    // not objects are passed over by the question mark, and objects without the member give null,
    // which is dropped. The answer 0 therefore means that no object at any depth has a guid.
    QCOMPARE(jq(text, QStringLiteral("[..|.guid?]|map(select(.!=null))|length")), QStringLiteral("0"));
    QCOMPARE(jq(text, QStringLiteral(".branches|map(.name)")), QStringLiteral("[\"Build\",\"Design\",\"\"]"));
}

void TestProjectSerialization::exportHasEveryMemberOfALargeBranch()
{
    // More members than one page of a link listing holds; the stored order lists only "T5".
    constexpr int Count = 1005;
    QStringList bulk;
    {
        // The tasks and their links are made within one savepoint, which is committed and left
        // before the export reads them.
        SqlSavepoint savepoint(m_fixture.db());
        for (int i = 0; i < Count; ++i) {
            // Padded to four digits, "B0000" to "B1004", so that sorting by text gives the order
            // of creation. The exported names can then be sorted and compared with bulk directly.
            bulk.append(QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')));
            QVERIFY(m_fixture.account.addEntity(m_fixture.db(), bulk.last(), TaskAccount::TaskType));
        }
        LinkServer::SharedFunctionality links(m_fixture.db());
        QVERIFY(links.addLinks(LinkTypeIds::Child, m_fixture.account.guid("W"), m_fixture.account.guids(bulk)).first);
        // No tag is given, so all of them join "T5" in the untagged branch. That is why the test
        // reads branch 2 and expects Count + 1 tasks.
        QVERIFY(links.addLinks(LinkTypeIds::Branch, m_fixture.account.guid("W"), m_fixture.account.guids(bulk)).first);
        QVERIFY(savepoint.commit());
    }
    const QJsonArray tasks = branch(exportAs("admin", m_fixture.account.guid("W")), 2).value("tasks").toArray();
    QCOMPARE(tasks.size(), Count + 1);
    // The listed one first, then the others in the order the link store gives them.
    QStringList exported = names(tasks);
    QCOMPARE(exported.takeFirst(), QStringLiteral("T5"));
    std::sort(exported.begin(), exported.end());
    QCOMPARE(exported, bulk);
}

// These projects and the task come with the account that the fixture opens; init() does not make
// them.
void TestProjectSerialization::exportShowsOnlyWhatTheUserReads_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("project");
    QTest::addColumn<bool>("shown");

    QTest::newRow("another user's private project") << "admin" << "PX" << false;
    QTest::newRow("own private project") << "owner" << "PX" << true;
    QTest::newRow("outside the user's contexts") << "aberg" << "Q" << false;
    QTest::newRow("inside the user's contexts") << "aberg" << "P" << true;
    QTest::newRow("a task, not a project") << "admin" << "TP" << false;
}

void TestProjectSerialization::exportShowsOnlyWhatTheUserReads()
{
    QFETCH(QString, user);
    QFETCH(QString, project);
    QFETCH(bool, shown);

    const QJsonObject exported = exportAs(user, m_fixture.account.guid(project));
    // A project the user may not read gives an empty object, the same answer as for an entity of
    // another type.
    QCOMPARE(!exported.isEmpty(), shown);
    if (shown)
        QCOMPARE(exported.value("name").toString(), project);
}

void TestProjectSerialization::exportEndsOnCyclesAndDeepTrees()
{
    // Stored data can hold what the link store refuses to make: a cycle back to "W", and a chain
    // of sub-projects deeper than any walk may follow.
    LinkServer::SharedFunctionality links(m_fixture.db());
    // The chain hangs below "S": "S" holds "D0", "D0" holds "D1", and so on. With MaxTreeDepth + 5
    // links it is sure to pass the bound.
    QString parent = QStringLiteral("S");
    for (int level = 0; level < ProjectSerialization::MaxTreeDepth + 5; ++level) {
        const QString label = QStringLiteral("D%1").arg(level);
        QVERIFY(m_fixture.account.addEntity(m_fixture.db(), label, TaskAccount::ProjectType));
        QVERIFY(links.addLinks(LinkTypeIds::Branch, m_fixture.account.guid(parent), {m_fixture.account.guid(label)})
                    .first);
        parent = label;
    }
    // Written by SQL, since the link store would refuse it: a branch link from "D0" back to "W"
    // with the context 0, which is the untagged branch. An export that followed it would start
    // again at "W" without end.
    QVERIFY(SqlRows::run(m_fixture.db(),
                         QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id,"
                                        " field_context_id) SELECT a.entity_id, b.entity_id, o.id, 0"
                                        " FROM entity_data a, entity_data b, field_relative_options o"
                                        " WHERE a.guid = ? AND b.guid = ? AND o.field_value = 'branch'"),
                         {m_fixture.account.guid("D0"), m_fixture.account.guid("W")}));
    // The depth stands in the expected message as a number, while the rest of the test uses
    // MaxTreeDepth. A changed bound has to be changed here too, or the message is not matched and
    // the test fails.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("sub-project .* left out below depth 256")));
    const QJsonObject project = exportAs("admin", m_fixture.account.guid("W"));
    const QJsonObject s = branch(project, 0).value("projects").toArray().at(0).toObject();
    const QJsonObject d0 = branch(s, 0).value("projects").toArray().at(0).toObject();
    QCOMPARE(d0.value("name").toString(), QStringLiteral("D0"));
    // "D0" has two branch links, to "D1" and to "W". Only "D1" may appear, as "W" is already above
    // it.
    QCOMPARE(names(branch(d0, 0).value("projects").toArray()), QStringList{"D1"});
    int depth = 0;
    // Counts the sub-projects from "S" down and ends at the first level without one, where
    // branch() and at(0) give an empty object. "W" is not counted: "S" is level 1, "D0" level 2,
    // and the last one exported is level MaxTreeDepth.
    for (QJsonObject level = s; !level.isEmpty();
         level = branch(level, 0).value("projects").toArray().at(0).toObject())
        ++depth;
    QCOMPARE(depth, ProjectSerialization::MaxTreeDepth);
}

void TestProjectSerialization::roundTripMakesANewEqualProject()
{
    // The stored data of the copy is checked first and its export second. Comparing only the two
    // exports would not show whether the copy had linked the original's members instead of new
    // ones.
    const QJsonObject original = exportAs("admin", m_fixture.account.guid("W"));
    const QString copy = importAs("admin", original);
    QVERIFY(!copy.isEmpty());
    QVERIFY(copy != m_fixture.account.guid("W"));

    // The branch list and each branch's members, stored in order, every member new.
    const QStringList branches = GenericServer::SharedFunctionality(m_fixture.db())
                                     .getOrderData(copy, DbRelationCache::instance()->dbIdFromType(
                                                             LinkTypeIds::Child, m_fixture.db()), 0)
                                     .second;
    QStringList branchNames;
    for (const QString& guid : branches)
        branchNames.append(nameOf(guid));
    QCOMPARE(branchNames, QStringList({"Build", "Design", ""}));
    // The subcontext comes from the original's "Build" tag. An order found under it shows that the
    // copy uses the stored tag of that name and not a second one.
    const qint32 subcontext
        = DbEntityCache::instance()->entityIdFromGuid(m_fixture.account.guid("Build"), m_fixture.db());
    QStringList memberNames;
    for (const QString& guid : GenericServer::SharedFunctionality(m_fixture.db())
                                   .getOrderData(copy, DbRelationCache::instance()->dbIdFromType(
                                                           LinkTypeIds::Branch, m_fixture.db()), subcontext)
                                   .second) {
        // Each member has to be a new entity; a link to a member of the original would make both
        // projects share it.
        QVERIFY(!m_fixture.account.guids({"T3", "T4", "S"}).contains(guid));
        memberNames.append(nameOf(guid));
    }
    // The original's stored order lists only "T3" and "S". The copy stores all three, with the
    // tasks before the sub-projects, as the export listed them.
    QCOMPARE(memberNames, QStringList({"T3", "T4", "S"}));

    const QJsonObject again = exportAs("admin", copy);
    QCOMPARE(sortedUsernames(again), QStringList({"gina", "none"}));
    QCOMPARE(withoutStamps(again), withoutStamps(original));
}

void TestProjectSerialization::instructionsReachTheTree_data()
{
    QTest::addColumn<QJsonObject>("instructions");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QStringList>("subscribers");
    // The tags of every project and task of the copy; not checked when empty.
    QTest::addColumn<QStringList>("treeTags");

    // Colours are stored without their "#".
    QTest::newRow("colour on every project and task")
        << QJsonObject{{"setProperties", QJsonObject{{"color", "#00ff00"}}}} << "00ff00" << QStringList{"gina", "none"}
        << QStringList();
    // "W" starts with "gina" and "none". Adding "owner" and removing "gina" leaves "none" and
    // "owner".
    QTest::newRow("subscribers by username")
        << QJsonObject{{"add", QJsonObject{{"user", QJsonObject{{"subscribedUsers",
                                                                 QJsonArray{QJsonObject{{"username", "owner"}}}}}}}},
                       {"remove", QJsonObject{{"user", QJsonObject{{"subscribedUsers",
                                                                    QJsonArray{QJsonObject{{"username", "gina"}}}}}}}}}
        << QString() << QStringList{"none", "owner"} << QStringList();
    // "W" and "T1" carry "alpha"; the others no tag.
    QTest::newRow("a tag removed and one added on every object")
        << QJsonObject{
               {"add", QJsonObject{{"tag", QJsonObject{{"tags", QJsonArray{QJsonObject{{"name", "gamma"}}}}}}}},
               {"remove", QJsonObject{{"tag", QJsonObject{{"tags", QJsonArray{QJsonObject{{"name", "alpha"}}}}}}}}}
        << QString() << QStringList{"gina", "none"} << QStringList{"gamma"};
}

void TestProjectSerialization::instructionsReachTheTree()
{
    QFETCH(QJsonObject, instructions);
    QFETCH(QString, color);
    QFETCH(QStringList, subscribers);
    QFETCH(QStringList, treeTags);

    const std::unique_ptr<Session> admin = m_fixture.session("admin");
    // Gives the instruction that removes "alpha" something to remove, once on the project and once
    // on a task inside a branch. The other objects show that removing a tag they do not have does
    // no harm.
    for (const char* label : {"W", "T1"}) {
        QVERIFY(TagServer::SharedFunctionality(admin.get())
                    .saveTags(m_fixture.account.guid(label), QJsonArray{QJsonObject{{"name", "alpha"}}}));
    }
    const ModifyInstructions parsed = ModifyInstructions::fromJson(instructions);
    // Guards against a row whose instructions were not understood: an empty set would test a plain
    // copy.
    QVERIFY(!parsed.isEmpty());
    const QString copy = importAs("admin", exportAs("admin", m_fixture.account.guid("W")), parsed);
    QVERIFY(!copy.isEmpty());
    const QJsonObject again = exportAs("admin", copy);
    QCOMPARE(sortedUsernames(again), subscribers);
    if (!treeTags.isEmpty()) {
        // Counted because the tags are compared inside a callback, which would pass unnoticed if
        // the walk reached no object. A failing QCOMPARE in there only leaves the callback; the
        // failure is recorded and the walk goes on.
        int objects = 0;
        forEachObject(again, [&](const QJsonObject& object) {
            ++objects;
            QCOMPARE(names(object.value("tags").toArray()), treeTags);
        });
        // "W", "S", "S1" and the tasks "T3", "T4", "T2", "T1" (with "T12", "T11", "T111"), "T5".
        QCOMPARE(objects, 11);
    }
    // Only the colour row goes on from here; the others expect no particular colour.
    if (color.isEmpty())
        return;
    // Looks at one object of each kind: the project, the sub-project "S", its task "S1", and the
    // tasks of the second branch.
    const QJsonObject subProject = branch(again, 0).value("projects").toArray().first().toObject();
    QCOMPARE(again.value("color").toString(), color);
    QCOMPARE(subProject.value("color").toString(), color);
    QCOMPARE(branch(subProject, 0).value("tasks").toArray().first().toObject().value("color").toString(), color);
    for (const QJsonValue& task : branch(again, 1).value("tasks").toArray())
        QCOMPARE(task.toObject().value("color").toString(), color);
}

void TestProjectSerialization::failuresLeaveNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<int>("errorCode");

    // The innermost task has no name and is wrapped three times, so the fault sits below "L1",
    // "L2" and "L3". Those three are valid, as is "Fine", so the error can only come up from the
    // bottom.
    QJsonObject failingTask{{"priority", "normal"}};
    for (const char* level : {"L3", "L2", "L1"})
        failingTask = QJsonObject{{"name", level}, {"priority", "normal"}, {"childTasks", QJsonArray{failingTask}}};
    const QJsonObject fine{{"name", "Fine"}, {"priority", "normal"}};

    // The code tells where the import stopped. In these rows a fault in the project's own name
    // gives 11, a task at any depth 2, a sub-project 4, a refused tag on the project 1, and the
    // missing right 0.
    QTest::newRow("no name") << "admin" << QJsonObject{{"priority", "normal"}} << 11;
    QTest::newRow("no write_project") << "none" << QJsonObject{{"name", "X"}, {"priority", "normal"}} << 0;
    QTest::newRow("a task failing three levels down")
        << "admin"
        << QJsonObject{{"name", "X"},
                       {"priority", "normal"},
                       {"branches", QJsonArray{QJsonObject{{"name", "Build"}, {"tasks", QJsonArray{fine, failingTask}}},
                                               QJsonObject{{"name", ""}, {"tasks", QJsonArray{fine}}}}}}
        << 2;
    // "Sub" has no priority. "Fresh" names no stored tag, and the importer may create tags, so the
    // count of entities would also show a tag left behind by the failed import.
    QTest::newRow("a failing sub-project")
        << "admin"
        << QJsonObject{{"name", "X"},
                       {"priority", "normal"},
                       {"branches", QJsonArray{QJsonObject{{"name", "Fresh"},
                                                           {"projects", QJsonArray{QJsonObject{{"name", "Sub"}}}}}}}}
        << 4;
    // nestedProjects() puts its argument's number of projects below the top one, here MaxTreeDepth
    // + 2 levels and so beyond the bound.
    QTest::newRow("sub-projects deeper than the bound")
        << "admin" << nestedProjects(ProjectSerialization::MaxTreeDepth + 2) << 4;
    QTest::newRow("a new tag without write_tags")
        << "gina"
        << QJsonObject{{"name", "X"}, {"priority", "normal"}, {"tags", QJsonArray{QJsonObject{{"name", "brandnew"}}}}}
        << 1;
}

void TestProjectSerialization::failuresLeaveNothing()
{
    QFETCH(QString, user);
    QFETCH(QJsonObject, object);
    QFETCH(int, errorCode);

    const int before = m_fixture.count("entity_data");
    // Has to be announced before the import, because the message is printed while it runs.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString::fromLatin1(ImportFailure) + QString::number(errorCode)));
    QCOMPARE(importAs(user, object), QString());
    // Projects, tasks and tags are all rows of entity_data, so one count covers whatever part of
    // the tree might have been kept.
    QCOMPARE(m_fixture.count("entity_data"), before);
    QCOMPARE(Database::lockDepth(), 0);
}

void TestProjectSerialization::branchWithoutWriteTagsStaysUntagged()
{
    // "gina" may write projects and tasks but not tags.
    const QJsonObject task{{"name", "t"}, {"priority", "normal"}};
    const QJsonObject object{
        {"name", "X"},
        {"priority", "normal"},
        {"branches", QJsonArray{QJsonObject{{"name", "Unknown"}, {"tasks", QJsonArray{task}}}}}};
    const QString copy = importAs("gina", object);
    QVERIFY(!copy.isEmpty());
    // The branch name could only be kept by making a tag, which "gina" may not do. The import
    // still succeeds and puts the tasks in the untagged branch. A new name under "tags" is treated
    // differently and fails the import, as failuresLeaveNothing() shows.
    QVERIFY(Utility::SqlUtil(m_fixture.db()).guidFromName(QStringLiteral("Unknown"), EntityTypeIds::Tag).isEmpty());
    const QJsonObject again = exportAs("gina", copy);
    QCOMPARE(names(again.value("branches").toArray()), QStringList{""});
    QCOMPARE(names(branch(again, 0).value("tasks").toArray()), QStringList{"t"});
}

void TestProjectSerialization::usersAreWrittenOnlyWithWriteUser_data()
{
    QTest::addColumn<QString>("importer");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("storedFirstname");

    // Every document names its user with the first name "Eve". Only the administrator holds
    // write_user; a reference alone never renames a user, not even the importer's own.
    QTest::newRow("another user, responsible for the project") << "gina" << "project" << "aberg" << "Anna";
    QTest::newRow("the importer, responsible for the project") << "gina" << "project" << "gina" << "Gina";
    QTest::newRow("the importer, responsible for a task") << "gina" << "task" << "gina" << "Gina";
    QTest::newRow("the importer as subscriber") << "gina" << "subscriber" << "gina" << "Gina";
    QTest::newRow("with write_user") << "admin" << "project" << "aberg" << "Eve";
}

void TestProjectSerialization::usersAreWrittenOnlyWithWriteUser()
{
    QFETCH(QString, importer);
    QFETCH(QString, place);
    QFETCH(QString, username);
    QFETCH(QString, storedFirstname);

    const QJsonObject user{{"username", username}, {"firstname", "Eve"}};
    QJsonObject task{{"name", "t"}, {"priority", "normal"}};
    QJsonObject object{{"name", "X"}, {"priority", "normal"}};
    // The same user object goes to one of three places, each a different way for an import to come
    // upon a user. The task is put into the document in every case, so the shape of the tree stays
    // the same.
    if (place == QLatin1String("project"))
        object.insert("responsibleUser", user);
    else if (place == QLatin1String("subscriber"))
        object.insert("subscribedUsers", QJsonArray{user});
    else
        task.insert("responsibleUser", user);
    object.insert("branches", QJsonArray{QJsonObject{{"name", ""}, {"tasks", QJsonArray{task}}}});

    const QString copy = importAs(importer, object);
    QVERIFY(!copy.isEmpty());
    PropertyAccess stored(m_fixture.db(), BundleIds::User);
    QVERIFY(stored.setEntityFromGuid(m_fixture.account.guid(username)));
    QCOMPARE(stored.readValue(QStringLiteral("firstname")).toString(), storedFirstname);
    // The reference itself is resolved either way.
    const QJsonObject again = exportAs("admin", copy);
    // Reads the reference back from where it was put: from the task for "task", otherwise from the
    // project. An import that dropped the user to avoid writing the name would fail here.
    const QJsonObject holder =
        place == QLatin1String("task") ? branch(again, 0).value("tasks").toArray().first().toObject() : again;
    const QJsonValue exported = place == QLatin1String("subscriber")
        ? holder.value("subscribedUsers").toArray().first()
        : holder.value("responsibleUser");
    QCOMPARE(exported.toObject().value("username").toString(), username);
}

void TestProjectSerialization::deeplyNestedObjectFailsCleanly()
{
    // 5001 nested projects, far beyond the bound. The import has to give up with the same code as
    // for a tree only slightly too deep, and not run out of stack.
    const QJsonObject deep = nestedProjects(5000);
    const int before = m_fixture.count("entity_data");
    const std::unique_ptr<Session> admin = m_fixture.session("admin");
    SerialDocument document(admin.get());
    // One serializer and one document serve the failing import and the calls after it, unlike
    // importAs(), which makes new ones. State left over from the failure would therefore show in
    // the next import.
    Serializer projects(&document, EntityTypeIds::Project);
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString::fromLatin1(ImportFailure) + QString::number(4)));
    QCOMPARE(projects.importEntity(deep), QString());
    QCOMPARE(m_fixture.count("entity_data"), before);
    QCOMPARE(Database::lockDepth(), 0);
    // The same session serves the next import and export as usual.
    const QString next = projects.importEntity(QJsonObject{{"name", "Next"}, {"priority", "normal"}});
    QVERIFY(!next.isEmpty());
    QCOMPARE(projects.exportEntity(next).value("name").toString(), QStringLiteral("Next"));
}

void TestProjectSerialization::lateBadDataLeavesNothing_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<int>("errorCode");
    // Whether the document alone shows the fault, so that the import writes nothing at all
    // (not even rows it would roll back).
    QTest::addColumn<bool>("refusedBeforeWriting");

    // Returns the large document with one object changed, picked by its label. Faults are placed
    // at the end of the tree so that an import that checks as it writes would have written nearly
    // everything before meeting them.
    const auto at = [](const QString& place, const std::function<void(QJsonObject&)>& change) {
        return largeProject([place, change](const QString& label, QJsonObject& object) {
            if (label == place)
                change(object);
        });
    };
    QTest::newRow("the last child task without name")
        << at("T3.30.2", [](QJsonObject& object) { object.remove("name"); }) << 2 << true;
    QTest::newRow("the last task with an empty priority")
        << at("T3.30", [](QJsonObject& object) { object.insert("priority", ""); }) << 2 << true;
    QTest::newRow("the last sub-project with an empty name")
        << at("S3", [](QJsonObject& object) { object.insert("name", ""); }) << 4 << true;
    QTest::newRow("the project itself without priority, after its whole tree")
        << at("P", [](QJsonObject& object) { object.remove("priority"); }) << 11 << true;
    // The loop runs MaxTreeDepth + 1 times around the leaf, giving MaxTreeDepth + 2 nested tasks.
    // They hang below "T3.30", which adds one more level.
    QJsonObject tooDeep{{"name", "leaf"}, {"priority", "normal"}};
    for (int level = 0; level <= TaskSerialization::MaxTreeDepth; ++level)
        tooDeep = QJsonObject{{"name", "level"}, {"priority", "normal"}, {"childTasks", QJsonArray{tooDeep}}};
    QTest::newRow("the last task's children too deep")
        << at("T3.30", [tooDeep](QJsonObject& object) { object.insert("childTasks", QJsonArray{tooDeep}); }) << 2
        << true;
    // Only the store knows that "gina" may not make the tag: the tree is written up to there
    // and rolled back.
    // The tags the importer may not make, and a tag without name, are seen before writing.
    QTest::newRow("a new tag on the last task, without write_tags")
        << at("T3.30",
              [](QJsonObject& object) { object.insert("tags", QJsonArray{QJsonObject{{"name", "brandnew"}}}); })
        << 2 << true;
    QTest::newRow("a new tag on the last sub-project, without write_tags")
        << at("S3", [](QJsonObject& object) { object.insert("tags", QJsonArray{QJsonObject{{"name", "brandnew"}}}); })
        << 4 << true;
    QTest::newRow("a tag without name on the last child task")
        << at("T3.30.2", [](QJsonObject& object) { object.insert("tags", QJsonArray{QJsonObject()}); }) << 2 << true;
}

void TestProjectSerialization::lateBadDataLeavesNothing()
{
    QFETCH(QJsonObject, object);
    QFETCH(int, errorCode);
    QFETCH(bool, refusedBeforeWriting);

    // SQLite's total_changes() counts the rows changed on this connection since it was opened and
    // does not go back on a rollback. It therefore shows an import that wrote and rolled back,
    // which the table counts cannot. A failed query gives -1, which the check on changedBefore
    // rejects.
    const auto changes = [this] {
        OrvoSqlQuery query(m_fixture.db());
        return query.prepare(QStringLiteral("SELECT total_changes()")) && query.exec() && query.next()
            ? query.value(0).toLongLong()
            : -1;
    };
    QStringList tables;
    // entity_data has to stay first, because the last comparison of the test takes its earlier
    // count from before.first().
    for (const char* table : {"entity_data", "field_name_data", "field_relative_data", "field_order_data"})
        tables << QString::fromLatin1(table);
    QList<int> before;
    for (const QString& table : tables)
        before << m_fixture.count(table);
    const qint64 changedBefore = changes();
    QVERIFY(changedBefore >= 0);

    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString::fromLatin1(ImportFailure) + QString::number(errorCode)));
    QCOMPARE(importAs("gina", object), QString());
    for (int i = 0; i < tables.size(); ++i)
        QCOMPARE(m_fixture.count(tables.at(i)), before.at(i));
    QCOMPARE(changes() == changedBefore, refusedBeforeWriting);
    QCOMPARE(Database::lockDepth(), 0);
    // The same document without its fault is imported whole.
    const QString whole = importAs("gina", largeProject([](const QString&, QJsonObject&) {}));
    QVERIFY(!whole.isEmpty());
    // The project, and per branch 30 tasks with two child tasks each, a sub-project and its task.
    QCOMPARE(m_fixture.count("entity_data"), before.first() + 1 + 3 * (30 * 3 + 2));
}

QStringList TestProjectSerialization::rowsImportedAs(const QString& label, const QJsonObject& object,
                                                     bool rowImport)
{
    const QStringList before = accountRows(m_fixture.db(), rewrittenTextTables());
    // The switch is static and so holds for the whole program, not for one import. It is set back
    // to true before any return, so that a failed import cannot leave later tests on the other
    // path.
    ProjectSerialization::setRowImport(rowImport);
    const QString guid = importAs(label, object);
    ProjectSerialization::setRowImport(true);
    if (guid.isEmpty())
        return {QStringLiteral("import failed")};
    return changedRows(before, accountRows(m_fixture.db(), rewrittenTextTables()));
}

std::unique_ptr<ProjectImportRows> TestProjectSerialization::preparedRows(Session* session, const QJsonObject& object)
{
    // Uses the same default properties as importAs(), so the rows are prepared for the same kind
    // of import that the other path carries out.
    auto rows = std::make_unique<ProjectImportRows>(
        session, ProjectSerialization::importedProperties(Serializer::UseDefaultProperties),
        TaskSerialization::importedProperties(Serializer::UseDefaultProperties));
    return rows->prepare(object, Serializer::NoInstructions) ? std::move(rows) : nullptr;
}

void TestProjectSerialization::rowImportWritesWhatTheEntityByEntityImportWrites_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QJsonObject>("object");

    QTest::newRow("a large tree, branches of missing tags untagged without write_tags")
        << "gina" << largeProject([](const QString&, QJsonObject&) {});
    // An empty colour and, in the task below, empty lists and an empty user are included because a
    // value that is present but empty may be stored differently from one that is missing.
    const QJsonObject child{{"name", "child"}, {"priority", "low"}, {"color", ""}, {"annotation", "a note"}};
    const QJsonObject task{{"name", "task"},     {"priority", "critical"}, {"tags", QJsonArray()},
                           {"actions", QJsonArray()}, {"responsibleUser", QJsonObject()},
                           {"estimatedDuration", 90}, {"childTasks", QJsonArray{child, child}}};
    const QJsonObject sub{{"name", "sub"},
                          {"priority", "high"},
                          {"privateObject", true},
                          {"branches", QJsonArray{QJsonObject{{"name", "Build"}, {"tasks", QJsonArray{task}}}}}};
    // The references, each on the project and on tasks at two levels, as templates of another
    // account and duplicates carry them: the rows take existing tags and users, make the new
    // tags and the actions, and leave every tag and user as stored.
    const auto shaped = [](const QString& key, const QJsonValue& project, const QJsonValue& task) {
        // Puts one kind of reference in every place it can have: the project value on "X" and
        // "sub", the task value on "parent" and on four copies of "child". Two of those are below
        // "parent", one is beside it and one is in the sub-project.
        QJsonObject child{{"name", "child"}, {"priority", "low"}};
        child.insert(key, task);
        QJsonObject parent{{"name", "parent"}, {"priority", "high"}, {"childTasks", QJsonArray{child, child}}};
        parent.insert(key, task);
        QJsonObject sub{{"name", "sub"},
                        {"priority", "normal"},
                        {"branches", QJsonArray{QJsonObject{{"name", ""}, {"tasks", QJsonArray{child}}}}}};
        sub.insert(key, project);
        QJsonObject object{{"name", "X"},
                           {"priority", "normal"},
                           {"branches", QJsonArray{QJsonObject{{"name", "Build"}, {"tasks", QJsonArray{parent, child}}},
                                                   QJsonObject{{"name", ""}, {"projects", QJsonArray{sub}}}}}};
        object.insert(key, project);
        return object;
    };
    const auto tag = [](const char* name) { return QJsonObject{{"name", name}}; };
    // "Build" and "Design" are stored, "fresh" and "other" are not. "fresh" appears on the
    // projects and on every task but may be made only once, and "Design" is listed twice on each
    // task.
    QTest::newRow("tags, existing ones and new ones made once")
        << "admin"
        << shaped("tags", QJsonArray{tag("Build"), tag("fresh")},
                  QJsonArray{tag("Design"), tag("fresh"), tag("other"), tag("Design")});
    QTest::newRow("tags, existing ones, without write_tags")
        << "gina" << shaped("tags", QJsonArray{tag("Design")}, QJsonArray{tag("Build"), tag("Design")});
    const QJsonObject anna{{"username", "aberg"}, {"firstname", "Anna"}, {"lastname", "Berg"}};
    QTest::newRow("responsible users with write_user, named as stored")
        << "admin" << shaped("responsibleUser", anna, QJsonObject{{"username", "gina"}, {"firstname", "Gina"}});
    // The stored first name of "aberg" is "Anna", but "gina" has no write_user, so "Eve" must not
    // be written. "nobody" matches no user, and both paths have to treat that alike.
    QTest::newRow("responsible users named otherwise, without write_user, and an unknown one")
        << "gina"
        << shaped("responsibleUser", QJsonObject{{"username", "aberg"}, {"firstname", "Eve"}},
                  QJsonObject{{"username", "nobody"}});
    QTest::newRow("subscribers by login name and by name, twice, and unknown ones")
        << "admin"
        << shaped("subscribedUsers", QJsonArray{anna, QJsonObject{{"name", "none"}}, anna},
                  QJsonArray{QJsonObject{{"username", "gina"}}, QJsonObject{{"username", "nobody"}},
                             QJsonObject{{"name", "gina"}}, QJsonObject()});
    QTest::newRow("actions, done or not, without name")
        << "gina"
        << shaped("actions", QJsonArray(),
                  QJsonArray{QJsonObject{{"name", "call"}, {"done", true}}, QJsonObject{{"name", "write"}},
                             QJsonObject()});
    // "Design" appears twice with tasks of its own each time, and "Build" has no members. Both
    // paths have to store the same links and orders for them.
    QTest::newRow("values beside the tree, a branch named twice and an empty one")
        << "admin"
        << QJsonObject{{"name", "X"},
                       {"priority", "normal"},
                       {"color", "#336699"},
                       {"privateObject", false},
                       {"subscribedUsers", QJsonArray()},
                       {"branches", QJsonArray{QJsonObject{{"name", "Design"}, {"tasks", QJsonArray{task, child}}},
                                               QJsonObject{{"name", ""}, {"projects", QJsonArray{sub}}},
                                               QJsonObject{{"name", "Design"}, {"tasks", QJsonArray{child}}},
                                               QJsonObject{{"name", "Build"}}}}};
}

void TestProjectSerialization::rowImportWritesWhatTheEntityByEntityImportWrites()
{
    QFETCH(QString, user);
    QFETCH(QJsonObject, object);

    {
        const std::unique_ptr<Session> session = m_fixture.session(user);
        // Confirms first that the document can be prepared as rows. If it could not, the
        // comparison below would say nothing about writing in rows. The block ends the session
        // before the imports begin.
        QVERIFY(preparedRows(session.get(), object));
    }
    const QStringList entityByEntity = rowsImportedAs(user, object, false);
    // The other import starts from an equal account: entity ids, display ids and row ids agree.
    cleanup();
    init();
    const QStringList inRows = rowsImportedAs(user, object, true);
    // Rules out that two error lines, or two empty sets of changes, are taken for agreement.
    QVERIFY(entityByEntity.size() > 10);
    QCOMPARE(inRows, entityByEntity);
}

// Each row changes something the prepared rows were built on: a right, a tag, or a user. The value
// doubles as the name of the right or the property for those rows.
void TestProjectSerialization::rowImportDeclinesWhatChangedSincePrepare_data()
{
    QTest::addColumn<QString>("change");

    QTest::newRow("write_project revoked") << "write_project";
    QTest::newRow("write_task revoked") << "write_task";
    QTest::newRow("a branch tag renamed") << "rename";
    QTest::newRow("a branch tag deleted") << "delete";
    QTest::newRow("a task's tag renamed") << "tag";
    QTest::newRow("the responsible user renamed") << "username";
    QTest::newRow("the responsible user's first name changed, with write_user") << "firstname";
}

void TestProjectSerialization::rowImportDeclinesWhatChangedSincePrepare()
{
    QFETCH(QString, change);

    // Only with write_user does the import write the names it carries onto the user.
    if (change == QLatin1String("firstname")) {
        const QStringList rights{"login", "write_task", "write_project", "write_user"};
        QVERIFY(AccessRightsStore(m_fixture.db()).setAccessRights(m_fixture.account.guid("gina"), rights, nullptr));
    }
    const std::unique_ptr<Session> gina = m_fixture.session("gina");
    // Its first branch is named by the existing tag "Build"; its last task carries the tag
    // "Design" and the responsible user "aberg", named as stored.
    const std::unique_ptr<ProjectImportRows> rows =
        preparedRows(gina.get(), largeProject([](const QString& label, QJsonObject& object) {
                         // Only the last task carries the references, so write() cannot find the
                         // change by looking at the project or its branches alone.
                         if (label != QLatin1String("T3.30"))
                             return;
                         object.insert("tags", QJsonArray{QJsonObject{{"name", "Design"}}});
                         object.insert("responsibleUser", QJsonObject{{"username", "aberg"}, {"firstname", "Anna"}});
                     }));
    QVERIFY(rows);

    const QString tag = m_fixture.account.guid("Build");
    PropertyAccess user(m_fixture.db(), BundleIds::User);
    QVERIFY(user.setEntityFromGuid(m_fixture.account.guid("aberg")));
    // The tag of a task, "Design", is changed here, and the tag of a branch, "Build", in the cases
    // "rename" and "delete". The two are used in different parts of the document and are tested
    // apart.
    if (change == QLatin1String("tag")) {
        PropertyAccess access(m_fixture.db(), BundleIds::Tag);
        QVERIFY(access.setEntityFromGuid(m_fixture.account.guid("Design")));
        QVERIFY(access.writeValue(PropertyIds::Name, QStringLiteral("Designed")));
    } else if (change == QLatin1String("username") || change == QLatin1String("firstname")) {
        // For these two rows the change is itself the name of the property to write.
        QVERIFY(user.writeValue(change, QStringLiteral("changed")));
    } else if (change == QLatin1String("rename")) {
        PropertyAccess access(m_fixture.db(), BundleIds::Tag);
        QVERIFY(access.setEntityFromGuid(tag));
        QVERIFY(access.writeValue(PropertyIds::Name, QStringLiteral("Built")));
    } else if (change == QLatin1String("delete")) {
        QVERIFY(Utility::SqlUtil(m_fixture.db()).markAsDeleted(tag));
    } else {
        QStringList rights{"login", "write_task", "write_project"};
        // For the remaining rows the change is the name of a right: "write_task" leaves "login"
        // and "write_project".
        rights.removeOne(change);
        QVERIFY(AccessRightsStore(m_fixture.db()).setAccessRights(m_fixture.account.guid("gina"), rights, nullptr));
    }
    // Taken after the change, so that only what write() does can make a difference. No table is
    // excused from the rowid comparison here, because a refusal must not even move a row.
    const QStringList before = accountRows(m_fixture.db());
    // The rows were accepted by prepare() before the change, so this refusal shows that write()
    // checks the stored data again.
    QVERIFY(!rows->write());
    QCOMPARE(changedRows(before, accountRows(m_fixture.db())), QStringList());
    QCOMPARE(Database::lockDepth(), 0);
}

// The guiless main creates a QCoreApplication, so the tests need no display. The moc file is
// included because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestProjectSerialization)
#include "tst_projectserialization.moc"
