// The export and import handlers of tasks in-process, on real sessions of the test users over
// a copy of the template database, through the registry as templates and duplicates call them.

#include "actions/actionserver.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "generic/genericserver.h"
#include "links/linkserver.h"
#include "schema/applicationids.h"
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
#include "tags/tagserver.h"
#include "tags/tagserversharedfunctionality.h"
#include "tasks/taskserialization.h"
#include "tasks/taskserver.h"
#include "timetracking/timeeffortserver.h"
#include "users/userserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace AppServer;

namespace {

// Checks that tasks can be exported to JSON and imported again with the right content, rights and
// failure behaviour. Before each test a small task tree is built in a freshly opened fixture; the
// tests export it as some user, import the resulting or a hand-written object, and compare JSON,
// stored values or row counts. The two helpers that export and import open a session of their own
// per call, so one test can switch users, while the fixture's database and its label-to-guid
// lookup are shared by all steps. Serialization handlers must be registered before the first
// export or import, which happens once at the start and, for efforts, inside the last test.
const char ImportFailure[] = "QString AppServer::importTaskEntity(AppServer::SerialDocument *, QJsonObject, "
                             "QHash<EntityType::Id, QSet<QString>>, SerialDocument::ModifyInstructions) errorCode = ";

// An element without the key yields an empty string instead of being skipped, so the result always
// has as many entries as the array and a missing name shows up in a comparison.
QStringList names(const QJsonArray& array, const QString& key = QStringLiteral("name"))
{
    QStringList result;
    for (const QJsonValue& value : array)
        result.append(value.toObject().value(key).toString());
    return result;
}

// Sorting makes the check independent of the order in which the export lists subscribers; expected
// lists must therefore be written in alphabetical order.
QStringList sortedUsernames(const QJsonObject& task)
{
    QStringList result = names(task.value(QStringLiteral("subscribedUsers")).toArray(), QStringLiteral("username"));
    std::sort(result.begin(), result.end());
    return result;
}

// Calls visit for the task and every task below it.
void forEachTask(const QJsonObject& task, const std::function<void(const QJsonObject&)>& visit)
{
    // Parent first, then its children in exported order. A task without "childTasks" gives an
    // empty array, which ends the recursion.
    visit(task);
    for (const QJsonValue& child : task.value(QStringLiteral("childTasks")).toArray())
        forEachTask(child.toObject(), visit);
}

// The task without what a copy cannot keep (new numbers and stamps; imports start "open" and
// belong to their importer), recursively.
QJsonObject withoutStamps(QJsonObject task)
{
    // The object is taken by value, so removing keys here leaves the caller's export untouched.
    for (const char* key : {"displayId", "creationDate", "creator", "status"})
        task.remove(QLatin1String(key));
    QJsonArray children;
    for (const QJsonValue& child : task.value(QStringLiteral("childTasks")).toArray())
        children.append(withoutStamps(child.toObject()));
    // Without this check a task that had no "childTasks" key would gain an empty array, and a
    // difference between a missing and an empty list would no longer be seen.
    if (task.contains(QStringLiteral("childTasks")))
        task.insert(QStringLiteral("childTasks"), children);
    return task;
}

// Wraps from the inside out, so the first name becomes the direct parent of the leaf and the last
// name the outermost task: {"L3", "L2", "L1"} gives "L1" > "L2" > "L3" > leaf.
QJsonObject nested(const QJsonObject& leaf, const QStringList& levelNames)
{
    QJsonObject task = leaf;
    for (const QString& name : levelNames)
        task = QJsonObject{{"name", name}, {"priority", "normal"}, {"childTasks", QJsonArray{task}}};
    return task;
}

} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around each test function and each
// row of its data function. Tests may therefore change the tree freely, but must not rely on
// anything an earlier one stored.
class TestTaskSerialization : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void exportOfATree();
    void exportShowsOnlyWhatTheUserReads_data();
    void exportShowsOnlyWhatTheUserReads();
    void exportEndsOnCyclesAndDeepTrees();
    void roundTripMakesANewEqualTree();
    void instructionsReachTheTree_data();
    void instructionsReachTheTree();
    void failuresLeaveNothing_data();
    void failuresLeaveNothing();
    void resolvingAUserNeverChangesIt();
    void deeplyNestedObjectFailsCleanly();
    void selectedEffortsTravelButAreNotRecreated();

private:
    QJsonObject exportAs(const QString& label, const QString& guid);
    QString importAs(const QString& label, const QJsonObject& object,
                     const ModifyInstructions& instructions = Serializer::NoInstructions);
    QString addTask(const QString& label, const QString& parent);
    QString nameOf(const QString& guid);

    // Opened in init() and closed in cleanup(). Its account maps labels such as "Root" to guids,
    // which is how tests refer to entities whose guids differ from run to run.
    InProcessAccount m_fixture;
};

void TestTaskSerialization::initTestCase()
{
    // Comes before the registrations. The server objects below are temporaries that end with their
    // statement, so only what they register remains for the tests.
    OrvoAccount::installApplication();
    // As the modules register them when a session starts.
    UserServer().registerSerializationHandlers();
    TagServer().registerSerializationHandlers();
    ActionServer().registerSerializationHandlers();
    TaskServer().registerSerializationHandlers();
}

// The tree "Root" -> "A", "B", "C" and the private "TX" of "owner"; "A" -> "A1" -> "A11". The
// stored child order of "Root" lists "B" and "A" only. "Root" has the responsible user "aberg",
// the subscribers "gina" and "none", the tags "alpha" and "beta", an enabled action "Check" and a
// disabled one "Old".
void TestTaskSerialization::init()
{
    QVERIFY(m_fixture.open());
    QVERIFY(m_fixture.account.addEntity(m_fixture.db(), "Root", TaskAccount::TaskType));
    // Order matters: each round creates the child and links it to a parent that must already
    // exist, so "A" has to come before "A1" and "A1" before "A11".
    const QList<QPair<QString, QString>> edges{{"Root", "A"}, {"Root", "B"}, {"Root", "C"}, {"A", "A1"}, {"A1", "A11"}};
    for (const auto& edge : edges) {
        QVERIFY(m_fixture.account.addEntity(m_fixture.db(), edge.second, TaskAccount::TaskType));
        QVERIFY(m_fixture.account.addChild(m_fixture.db(), edge.first, edge.second));
    }
    QVERIFY(m_fixture.account.addChild(m_fixture.db(), "Root", "TX"));
    const QString root = m_fixture.account.guid("Root");
    // The order data is filed under the database id of the Branch link type, not under its guid;
    // the round trip test has to look up the same id to read the order of the copy.
    const qint32 option = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, m_fixture.db());
    // "C" is deliberately missing from the list, so that the export has to place a child without a
    // stored position.
    QVERIFY(GenericServer::SharedFunctionality(m_fixture.db())
                .setOrderData(root, {m_fixture.account.guid("B"), m_fixture.account.guid("A")}, option, 0));

    PropertyAccess task(m_fixture.db(), BundleIds::Task);
    // The accessor keeps the chosen entity: every writeValue() that follows goes to it until the
    // next setEntityFromGuid().
    QVERIFY(task.setEntityFromGuid(root));
    QVERIFY(task.writeValue(PropertyIds::ResponsibleUser, m_fixture.account.guid("aberg")));
    // An import under the default property set rejects a task without a priority, so each task
    // that "admin" exports needs one or the round trip would fail. "TX" can go without, since it
    // is not part of that export.
    for (const char* label : {"Root", "A", "B", "C", "A1", "A11"}) {
        QVERIFY(task.setEntityFromGuid(m_fixture.account.guid(label)));
        QVERIFY(task.writeValue(PropertyIds::Priority, QStringLiteral("normal")));
    }
    LinkServer::SharedFunctionality links(m_fixture.db());
    QVERIFY(links.addLinks(LinkTypeIds::Subscription, root,
                           {m_fixture.account.guid("gina"), m_fixture.account.guid("none")})
                .first);

    PropertyAccess action(m_fixture.db(), BundleIds::Action);
    // The second value decides whether the action is exported: "Check" with 0 appears as not done,
    // "Old" with -1 is left out altogether.
    for (const auto& made : {qMakePair(QStringLiteral("Check"), 0), qMakePair(QStringLiteral("Old"), -1)}) {
        const QString guid
            = Utility::SqlUtil(m_fixture.db())
                  .createEntity(nullptr, EntityTypeIds::Action, nullptr, nullptr, TestServer::adminGuid());
        QVERIFY(action.setEntityFromGuid(guid));
        QVERIFY(action.writeValue(QStringLiteral("name"), made.first));
        QVERIFY(action.writeValue(QStringLiteral("value"), made.second));
        QVERIFY(links.addLinks(LinkTypeIds::Child, root, {guid}).first);
    }
    // Saving tags needs a user session rather than the bare database handle used above; it is held
    // in a variable so that it outlives the call.
    const std::unique_ptr<Session> admin = m_fixture.session("admin");
    QVERIFY(TagServer::SharedFunctionality(admin.get())
                .saveTags(root, QJsonArray{QJsonObject{{"name", "alpha"}}, QJsonObject{{"name", "beta"}}}));
}

void TestTaskSerialization::cleanup()
{
    m_fixture.close();
    // Runs after every test, so a test that leaves a database lock held fails here instead of
    // disturbing the next one.
    QCOMPARE(Database::lockDepth(), 0);
}

// Gives an empty object when the user may not read the entity or when it is not a task. The
// session is declared before the document that points to it, so the document is destroyed first.
QJsonObject TestTaskSerialization::exportAs(const QString& label, const QString& guid)
{
    const std::unique_ptr<Session> user = m_fixture.session(label);
    SerialDocument document(user.get());
    return Serializer(&document, EntityTypeIds::Task).exportEntity(guid);
}

// Returns the guid of the new task, or an empty string when the import failed. It works with the
// default property set, under which both a name and a priority are required.
QString TestTaskSerialization::importAs(const QString& label, const QJsonObject& object,
                                        const ModifyInstructions& instructions)
{
    const std::unique_ptr<Session> user = m_fixture.session(label);
    SerialDocument document(user.get());
    return Serializer(&document, EntityTypeIds::Task, Serializer::UseDefaultProperties, instructions)
        .importEntity(object);
}

// Reads the stored name directly, without a session and thus without a user's read rights; an
// unknown guid gives an empty string.
QString TestTaskSerialization::nameOf(const QString& guid)
{
    PropertyAccess task(m_fixture.db(), BundleIds::Task);
    return task.setEntityFromGuid(guid) ? task.readValue(PropertyIds::Name).toString() : QString();
}

void TestTaskSerialization::exportOfATree()
{
    const QJsonObject root = exportAs("admin", m_fixture.account.guid("Root"));
    QCOMPARE(root.value("name").toString(), QStringLiteral("Root"));
    // "C" has no stored position: it follows the listed ones. "TX" is another user's private task.
    const QJsonArray children = root.value("childTasks").toArray();
    QCOMPARE(names(children), QStringList({"B", "A", "C"}));
    // Index 1 is "A", because the children arrive as "B", "A", "C".
    const QJsonObject a1 = children.at(1).toObject().value("childTasks").toArray().first().toObject();
    QCOMPARE(a1.value("name").toString(), QStringLiteral("A1"));
    QCOMPARE(names(a1.value("childTasks").toArray()), QStringList{"A11"});
    QCOMPARE(root.value("responsibleUser").toObject(),
             QJsonObject({{"username", "aberg"}, {"firstname", "Anna"}, {"lastname", "Berg"}}));
    QCOMPARE(sortedUsernames(root), QStringList({"gina", "none"}));
    QCOMPARE(names(root.value("tags").toArray()), QStringList({"alpha", "beta"}));
    // Whole objects are compared, so an additional key in the exported action would fail the test
    // as well as a missing one.
    QCOMPARE(root.value("actions").toArray(), QJsonArray{QJsonObject({{"done", false}, {"name", "Check"}})});
    QCOMPARE(root.value("status").toString(), QStringLiteral("open"));
    QCOMPARE(root.value("priority").toString(), QStringLiteral("normal"));
    QVERIFY(!root.contains("parentProject"));
    // No guid of any kind: a copy must not point back at the original.
    const QString text = QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
    // Looks for a brace directly followed by eight hex digits and a dash. The braces of the JSON
    // itself are no false hits, since in compact form they are followed by a quote or a closing
    // brace.
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\{[0-9a-fA-F]{8}-"))), qPrintable(text));
}

void TestTaskSerialization::exportShowsOnlyWhatTheUserReads_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("task");
    QTest::addColumn<bool>("shown");

    // "TX", "TP" and "P" come with the fixture, while "Root" is made in init(). Each label is also
    // the name of its entity, which the test relies on when it compares the exported name with the
    // label.
    QTest::newRow("another user's private task") << "admin" << "TX" << false;
    QTest::newRow("own private task") << "owner" << "TX" << true;
    QTest::newRow("outside the user's contexts") << "aberg" << "Root" << false;
    QTest::newRow("inside the user's contexts") << "aberg" << "TP" << true;
    QTest::newRow("a project, not a task") << "admin" << "P" << false;
}

void TestTaskSerialization::exportShowsOnlyWhatTheUserReads()
{
    QFETCH(QString, user);
    QFETCH(QString, task);
    QFETCH(bool, shown);

    const QJsonObject exported = exportAs(user, m_fixture.account.guid(task));
    // A refused export is recognised by its empty object alone; no error is raised for it.
    QCOMPARE(!exported.isEmpty(), shown);
    if (shown)
        QCOMPARE(exported.value("name").toString(), task);
}

void TestTaskSerialization::exportEndsOnCyclesAndDeepTrees()
{
    // Stored data can hold what the link store refuses to make: a cycle, and a chain deeper
    // than any walk may follow.
    QVERIFY(m_fixture.account.addChild(m_fixture.db(), "A11", "Root"));
    QString parent = QStringLiteral("C");
    // Five levels more than the limit, so the chain is certain to be cut off and not merely to end
    // near it.
    for (int level = 0; level < TaskSerialization::MaxTreeDepth + 5; ++level) {
        const QString label = QStringLiteral("D%1").arg(level);
        QVERIFY(m_fixture.account.addEntity(m_fixture.db(), label, TaskAccount::TaskType));
        QVERIFY(m_fixture.account.addChild(m_fixture.db(), parent, label));
        parent = label;
    }
    // Must be set before the export, and the test fails if the message does not come. The text
    // holds 256 as a literal while the loops use MaxTreeDepth, so changing the limit means
    // changing this line too.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("child tasks of .* left out below depth 256")));
    const QJsonObject root = exportAs("admin", m_fixture.account.guid("Root"));
    QJsonObject a11 = root.value("childTasks").toArray().at(1).toObject();
    a11 = a11.value("childTasks").toArray().first().toObject().value("childTasks").toArray().first().toObject();
    QCOMPARE(a11.value("name").toString(), QStringLiteral("A11"));
    // The cycle ends at "A11": "Root" is not repeated below it. A missing "childTasks" key would
    // pass as well, since it also reads as an empty array.
    QCOMPARE(a11.value("childTasks").toArray(), QJsonArray());
    int depth = 0;
    // Counts from "C" at index 2, which is level 1 below "Root". With a limit of 256 that makes
    // "C" and "D0" to "D254". Past the last task, first() on the empty array gives an undefined
    // value, whose object is empty and ends the loop.
    for (QJsonObject task = root.value("childTasks").toArray().at(2).toObject(); !task.isEmpty();
         task = task.value("childTasks").toArray().first().toObject())
        ++depth;
    QCOMPARE(depth, TaskSerialization::MaxTreeDepth);
}

void TestTaskSerialization::roundTripMakesANewEqualTree()
{
    const QJsonObject original = exportAs("admin", m_fixture.account.guid("Root"));
    const QString copy = importAs("admin", original);
    QVERIFY(!copy.isEmpty());
    QVERIFY(copy != m_fixture.account.guid("Root"));

    // The stored child order lists every child, "C" included.
    const qint32 option = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, m_fixture.db());
    const QStringList order = GenericServer::SharedFunctionality(m_fixture.db()).getOrderData(copy, option, 0).second;
    QStringList orderNames;
    for (const QString& guid : order) {
        // The order must name the newly made children. Guids taken over from the original would
        // tie the copy to the tasks of the source tree.
        QVERIFY(guid != m_fixture.account.guid("A") && guid != m_fixture.account.guid("B")
                && guid != m_fixture.account.guid("C"));
        orderNames.append(nameOf(guid));
    }
    QCOMPARE(orderNames, QStringList({"B", "A", "C"}));

    const QJsonObject again = exportAs("admin", copy);
    QCOMPARE(sortedUsernames(again), QStringList({"gina", "none"}));
    // Arrays compare by position, so this also demands the same order of children, tags and
    // subscribers in both exports.
    QCOMPARE(withoutStamps(again), withoutStamps(original));
}

void TestTaskSerialization::instructionsReachTheTree_data()
{
    QTest::addColumn<QJsonObject>("instructions");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QStringList>("subscribers");
    QTest::addColumn<QStringList>("tags");

    // The instructions are applied to a tree that starts with these values; rows that change
    // something else expect them unchanged.
    const QStringList keptSubscribers{"gina", "none"};
    const QStringList keptTags{"alpha", "beta"};
    // Colours are stored without their "#".
    QTest::newRow("colour on every task") << QJsonObject{{"setProperties", QJsonObject{{"color", "#ff0000"}}}}
                                          << "ff0000" << keptSubscribers << keptTags;
    // Removes "gina" and adds "owner", so {"gina", "none"} becomes {"none", "owner"}. The expected
    // subscribers are listed alphabetically because the test compares them sorted.
    QTest::newRow("subscribers by username")
        << QJsonObject{{"add", QJsonObject{{"user", QJsonObject{{"subscribedUsers",
                                                                 QJsonArray{QJsonObject{{"username", "owner"}}}}}}}},
                       {"remove", QJsonObject{{"user", QJsonObject{{"subscribedUsers",
                                                                    QJsonArray{QJsonObject{{"username", "gina"}}}}}}}}}
        << QString() << QStringList{"none", "owner"} << keptTags;
    QTest::newRow("subscriber removed by name")
        << QJsonObject{{"remove", QJsonObject{{"user", QJsonObject{{"subscribedUsers",
                                                                    QJsonArray{QJsonObject{{"name", "none"}}}}}}}}}
        << QString() << QStringList{"gina"} << keptTags;
    // Tags are compared in exported order, not sorted, so the expected list has to follow that
    // order.
    QTest::newRow("tags removed by name and added")
        << QJsonObject{{"add", QJsonObject{{"tag", QJsonObject{{"tags", QJsonArray{QJsonObject{{"name", "gamma"}}}}}}}},
                       {"remove", QJsonObject{{"tag", QJsonObject{{"tags", QJsonArray{QJsonObject{{"name", "alpha"}}}}}}}}}
        << QString() << keptSubscribers << QStringList{"beta", "gamma"};
}

void TestTaskSerialization::instructionsReachTheTree()
{
    QFETCH(QJsonObject, instructions);
    QFETCH(QString, color);
    QFETCH(QStringList, subscribers);
    QFETCH(QStringList, tags);

    const ModifyInstructions parsed = ModifyInstructions::fromJson(instructions);
    // Guards against a row whose JSON is not understood: empty instructions would make the import
    // a plain copy and the failure harder to read.
    QVERIFY(!parsed.isEmpty());
    const QString copy = importAs("admin", exportAs("admin", m_fixture.account.guid("Root")), parsed);
    QVERIFY(!copy.isEmpty());
    const QJsonObject again = exportAs("admin", copy);
    QCOMPARE(sortedUsernames(again), subscribers);
    QCOMPARE(names(again.value("tags").toArray()), tags);
    int tasks = 0;
    // QCOMPARE inside the lambda leaves only the lambda. A wrong colour marks the test as failed,
    // but the walk goes on and the count below stays correct.
    forEachTask(again, [&](const QJsonObject& task) {
        ++tasks;
        if (!color.isEmpty())
            QCOMPARE(task.value("color").toString(), color);
    });
    // "Root", "B", "A", "A1", "A11" and "C". The private "TX" was not in the export made by
    // "admin", so it is not in the copy either.
    QCOMPARE(tasks, 6);
}

void TestTaskSerialization::failuresLeaveNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<int>("errorCode");

    const QJsonObject leaf{{"name", "Leaf"}, {"priority", "normal"}};
    QTest::newRow("no name") << "admin" << QJsonObject{{"priority", "normal"}} << 10;
    QTest::newRow("no priority under the default set") << "admin" << QJsonObject{{"name", "X"}} << 10;
    QTest::newRow("unknown priority") << "admin" << QJsonObject{{"name", "X"}, {"priority", "whenever"}} << 10;
    // Code 0 is a failure here like the others: the refused right is reported with it, and the
    // import still returns an empty guid.
    QTest::newRow("no write_task") << "none" << leaf << 0;
    // Only the innermost task lacks a name. The outermost import reports 6 for its failed child,
    // not the 10 that a nameless task gets when imported directly.
    QTest::newRow("a child failing three levels down")
        << "admin" << nested(QJsonObject{{"priority", "normal"}}, {"L3", "L2", "L1"}) << 6;
    QTest::newRow("a new tag without write_tags")
        << "gina" << QJsonObject{{"name", "X"}, {"priority", "normal"}, {"tags", QJsonArray{QJsonObject{{"name", "new"}}}}}
        << 2;
}

void TestTaskSerialization::failuresLeaveNothing()
{
    QFETCH(QString, user);
    QFETCH(QJsonObject, object);
    QFETCH(int, errorCode);

    // Taken before the import, so that equal counts afterwards show that no entity stayed behind,
    // including parents or tags made before the failing step.
    const int before = m_fixture.count("entity_data");
    // The whole message has to match, and it starts with the full signature of the import
    // function. A change to that signature requires the same change in ImportFailure.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString::fromLatin1(ImportFailure) + QString::number(errorCode)));
    QCOMPARE(importAs(user, object), QString());
    QCOMPARE(m_fixture.count("entity_data"), before);
}

void TestTaskSerialization::resolvingAUserNeverChangesIt()
{
    // "gina" may write tasks but not users: a crafted document must not rename anyone.
    const QJsonObject object{{"name", "X"},
                             {"priority", "normal"},
                             {"responsibleUser", QJsonObject{{"username", "aberg"}, {"firstname", "Eve"}}},
                             {"subscribedUsers", QJsonArray{QJsonObject{{"username", "none"}, {"lastname", "Evil"}},
                                                            QJsonObject{{"username", "nobody-here"}}}}};
    const QString copy = importAs("gina", object);
    QVERIFY(!copy.isEmpty());
    const QJsonObject again = exportAs("gina", copy);
    // The export reads the names from the stored users, so "Anna" here and "Ohne" below show that
    // "Eve" and "Evil" were not written.
    QCOMPARE(again.value("responsibleUser").toObject().value("firstname").toString(), QStringLiteral("Anna"));
    QCOMPARE(sortedUsernames(again), QStringList{"none"});
    QCOMPARE(again.value("subscribedUsers").toArray().first().toObject().value("lastname").toString(),
             QStringLiteral("Ohne"));
}

void TestTaskSerialization::deeplyNestedObjectFailsCleanly()
{
    QStringList levels;
    // "L0" ends up right above the leaf and "L4999" outermost, 5001 tasks in all, far beyond
    // MaxTreeDepth.
    for (int i = 0; i < 5000; ++i)
        levels.append(QStringLiteral("L%1").arg(i));
    const QJsonObject deep = nested(QJsonObject{{"name", "Leaf"}, {"priority", "normal"}}, levels);
    const int before = m_fixture.count("entity_data");
    // Code 6 is the one for a failed child, as in the row with three levels: the outermost task
    // reports that something below it could not be imported.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString::fromLatin1(ImportFailure) + QString::number(6)));
    QCOMPARE(importAs("admin", deep), QString());
    QCOMPARE(m_fixture.count("entity_data"), before);
    // Checked here as well as in cleanup(), because the import that follows would otherwise run
    // with a lock left over from the failed one.
    QCOMPARE(Database::lockDepth(), 0);
    // The next import is served as usual.
    QVERIFY(!importAs("admin", QJsonObject{{"name", "Next"}, {"priority", "normal"}}).isEmpty());
}

// With "efforts" selected, the export carries each effort with its creator as a nested user;
// the import rebuilds the task but never an effort, which belongs to its worker's own time.
void TestTaskSerialization::selectedEffortsTravelButAreNotRecreated()
{
    // Registered only here, so the other tests, which are declared earlier and run first, do
    // without the effort handlers.
    TimeEffortServer().registerSerializationHandlers();
    QVERIFY(m_fixture.addEffort("work", "aberg", "Root", "2026-03-02 09:00:00", "2026-03-02 09:30:00"));
    // An explicit selection replaces the default set. The exported object has no priority, yet its
    // import succeeds, whereas the default set would refuse it with code 10.
    const SerialDocument::PropertySelection selection{{EntityTypeIds::Task, {"name", "efforts"}}};
    const std::unique_ptr<Session> admin = m_fixture.session("admin");
    SerialDocument document(admin.get());
    const QJsonObject original
        = Serializer(&document, EntityTypeIds::Task, selection).exportEntity(m_fixture.account.guid("Root"));
    const QJsonArray efforts = original.value("efforts").toArray();
    QCOMPARE(efforts.size(), 1);
    const QJsonObject effort = efforts.first().toObject();
    QCOMPARE(effort.value("startDate").toString(), QStringLiteral("2026-03-02 09:00:00"));
    QCOMPARE(effort.value("finishDate").toString(), QStringLiteral("2026-03-02 09:30:00"));
    QCOMPARE(effort.value("creator").toObject().value("username").toString(), QStringLiteral("aberg"));
    QVERIFY(!effort.contains("tag"));

    // Rows with a start date stand for efforts here. The imported task carries only its name, so
    // it adds no such row itself, and a higher count would mean a recreated effort.
    const int effortsBefore = m_fixture.count("field_startdate_data");
    const QString copy = Serializer(&document, EntityTypeIds::Task, selection).importEntity(original);
    QVERIFY(!copy.isEmpty());
    QCOMPARE(nameOf(copy), QStringLiteral("Root"));
    QCOMPARE(m_fixture.count("field_startdate_data"), effortsBefore);
    // Same selection as before, so an empty list means that the copy has no efforts, not that they
    // were left out of the export.
    const QJsonObject again = Serializer(&document, EntityTypeIds::Task, selection).exportEntity(copy);
    QCOMPARE(again.value("efforts").toArray(), QJsonArray());
}

// Runs the tests with a plain QCoreApplication, so no display is needed. The moc output is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestTaskSerialization)
#include "tst_taskserialization.moc"
