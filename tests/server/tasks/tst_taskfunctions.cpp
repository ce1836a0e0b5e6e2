// The functions of the module "TaskServer" over the wire (TaskSetProject has a test of its
// own): who may call which on what, creation, deletion, the per-user active and subscription
// states and the targets of property changes. A real server on 127.0.0.1 with a TaskAccount;
// rows are read back with the sqlite3 shell.

#include "support/taskserverfixture.h"

#include "tasks/taskcreate.h"
#include "tasks/taskdelete.h"
#include "tasks/taskfilecontexts.h"
#include "tasks/tasksetactive.h"
#include "tasks/tasksetproject.h"
#include "tasks/tasksetproperties.h"
#include "tasks/tasksetsubscription.h"

#include <QTest>

using namespace AppServer;

namespace {

// These names are also test data: the rows carry them in their "function" column, requestOf()
// picks the shape of a request by comparing with them, and rightsTable() takes its read branch on
// TaskGetName.
const QString TaskCreateName = QStringLiteral("TaskCreate");
const QString TaskDeleteName = QStringLiteral("TaskDelete");
const QString TaskGetName = QStringLiteral("TaskGetProperties");
const QString TaskSetName = QStringLiteral("TaskSetProperties");
const QString TaskActiveName = QStringLiteral("TaskSetActive");
const QString TaskSubscriptionName = QStringLiteral("TaskSetSubscription");
const QString TaskProjectName = QStringLiteral("TaskSetProject");

// The request of function on the labelled task (and, for TaskSetProject, the labelled project).
QVariantMap requestOf(const QString& function, const QString& task, const QString& project)
{
    if (function == TaskCreateName)
        return {{"properties", QVariantMap{{"name", "made"}}}};
    if (function == TaskDeleteName)
        return {{"guid", task}};
    // One guid and one property are asked for, so "objects" in the answer holds one entry or none,
    // which is what rightsTable() counts.
    if (function == TaskGetName)
        return {{"guids", QStringList{task}}, {"properties", QStringList{"name"}}};
    // A fresh task is named after its label, such as "task 7", so "renamed" differs from the
    // stored name and a write that succeeds shows up in the dump.
    if (function == TaskSetName)
        return {{"objects", QVariantList{QVariantMap{{"guid", task}, {"name", "renamed"}}}}};
    if (function == TaskActiveName)
        return {{"guid", task}, {"activeState", true}};
    if (function == TaskSubscriptionName)
        return {{"guid", task}, {"subscriptionState", true}};
    // What is left is TaskSetProject, which names its task "taskGuid" and not "guid". A function
    // added to the table without a branch above would be sent with this shape.
    return {{"taskGuid", task}, {"projectGuid", project}};
}

// The first line where two dumps differ, empty when they are equal.
QString firstDifference(const QStringList& before, const QStringList& after)
{
    // Runs to the end of the longer dump. value(i) gives an empty string past the end of the
    // shorter one, so an added row is found too: {a, b} against {a, b, c} differs at i = 2, with
    // nothing before and c after.
    for (int i = 0; i < qMax(before.size(), after.size()); ++i) {
        if (before.value(i) != after.value(i))
            return QStringLiteral("before: %1\nafter: %2").arg(before.value(i), after.value(i));
    }
    // Callers compare this result with QString() when nothing may change, so a failing test prints
    // the changed row and not just "false".
    return QString();
}

// Keeps the order of the history, so a comparison also checks which status came first. An entry
// without a status adds an empty string and is not dropped, which keeps the lengths comparable.
QStringList statusesOf(const QVariant& history)
{
    QStringList statuses;
    for (const QVariant& entry : history.toList())
        statuses << entry.toMap().value(QStringLiteral("status")).toString();
    return statuses;
}

} // namespace

// The test functions share one running server and one database, and tasks made by earlier rows
// stay in it. A test therefore makes its own task and compares the state before and after its
// request, not absolute contents. The usual order is: prepare the data, settle(), dump(), send the
// request, then compare the dump and look at the pushes received since settle().
class TestTaskFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void namesOnTheWire();
    void rightsTable_data();
    void rightsTable();
    void createStartsOpenAndNormal_data();
    void createStartsOpenAndNormal();
    void refusedCreateLeavesNothing_data();
    void refusedCreateLeavesNothing();
    void deleteIsSoftAndOnce();
    void refusedDeleteSaysWhy_data();
    void refusedDeleteSaysWhy();
    void perUserStates_data();
    void perUserStates();
    void missingParameters_data();
    void missingParameters();
    void setPropertiesTargets_data();
    void setPropertiesTargets();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // A fresh task for one test row: in the labelled project, or the owner's private task.
    QString newTask(const QString& where);
    // Gives the asked properties of one task as that user sees them, or an empty map when the
    // answer holds no task. The answer's code is not looked at.
    QVariantMap readTask(const QString& user, const QString& label, const QStringList& properties);
    int taskCount() const;

    TaskServerFixture m_fixture;
    // Counts up in newTask() and createStartsOpenAndNormal() alike and is not reset between rows,
    // so no two labels carry the same number.
    int m_serial = 0;
};

void TestTaskFunctions::initTestCase()
{
    // A skip in initTestCase() makes Qt Test leave out the test functions as well, so none of them
    // runs without a server.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    // "leser" reads P and everything below it and may write tasks, but none of P's.
    QVERIFY(m_fixture.start(
        [](AppServer::Database* db, TaskAccount& account) {
            // The user holds the type right write_task but just read_context on P. This separates
            // the two checks: reading a task in P gives it the task, while TaskSetProperties on
            // the same task answers 6.
            return account.addUser(db, QStringLiteral("leser"), {QStringLiteral("Lea"), QStringLiteral("Leser")},
                                   {QStringLiteral("login"), QStringLiteral("write_task")},
                                   {{account.guid(QStringLiteral("P")), {QStringLiteral("read_context")}}});
        },
        {QStringLiteral("leser")}));
}

void TestTaskFunctions::cleanupTestCase()
{
    m_fixture.stop();
}

QString TestTaskFunctions::newTask(const QString& where)
{
    // The number is used up even when adding the task fails, so a label is not handed out twice.
    // The label is also the task's name, which setPropertiesTargets() relies on for a task left
    // unwritten.
    const QString label = QStringLiteral("task %1").arg(++m_serial);
    const bool made = where == QLatin1String("private")
                          ? m_fixture.addTask(label, QString(), QStringLiteral("owner"), true)
                          : m_fixture.addTask(label, where);
    // An empty string reports that the task could not be made. rightsTable() checks for it before
    // sending, since a request without a task would be refused for the wrong reason.
    return made ? label : QString();
}

QVariantMap TestTaskFunctions::readTask(const QString& user, const QString& label, const QStringList& properties)
{
    const RawAnswer answer =
        m_fixture.ask(user, TaskGetName, {{"guids", QStringList{guid(label)}}, {"properties", properties}});
    // value(0) on an empty list gives an invalid variant and toMap() turns that into an empty map.
    // A task the user may not see and a deleted one thus read the same, and deleteIsSoftAndOnce()
    // compares with QVariantMap().
    return answer.data.value(QStringLiteral("objects")).toList().value(0).toMap();
}

int TestTaskFunctions::taskCount() const
{
    // The deleted flag is not part of the condition, so tasks deleted by earlier rows are counted
    // as well. The number is useful for comparing before and after, not as the count of live
    // tasks.
    return m_fixture
        .cell(QStringLiteral("SELECT count(*) FROM entity_data JOIN types_entity t ON t.id = entity_data.entity_type"
                             " WHERE t.entity_type = 'task'"))
        .toInt();
}

void TestTaskFunctions::namesOnTheWire()
{
    // These calls are static and send nothing to the server. TaskSetProperties has two events, ids
    // 0 and 1; for the other functions id 0 is checked.
    QCOMPARE(TaskCreate::eventName(0), QStringLiteral("TaskCreated"));
    QCOMPARE(TaskDelete::eventName(0), QStringLiteral("TaskDeleted"));
    QCOMPARE(TaskSetProperties::eventName(0), QStringLiteral("TaskModified"));
    QCOMPARE(TaskSetProperties::eventName(1), QStringLiteral("TaskModifiedSubscription"));
    QCOMPARE(TaskSetActive::eventName(0), QStringLiteral("ActiveStateChanged"));
    QCOMPARE(TaskSetProject::eventName(0), QStringLiteral("ProjectChanged"));
    QCOMPARE(TaskSetSubscription::eventName(0), QStringLiteral("SubscriptionStateChanged"));
    // -1 lies below the first id and 2 just past the second event of TaskSetProperties. An id out
    // of range must give a null string and not the name of a neighbouring event.
    for (int id : {-1, 2}) {
        QVERIFY(TaskCreate::eventName(id).isNull());
        QVERIFY(TaskSetProperties::eventName(id).isNull());
        QVERIFY(TaskSetProject::eventName(id).isNull());
    }
    // TaskSetActive has a single event, so 1 is already out of range here, while it is valid for
    // TaskSetProperties.
    QVERIFY(TaskSetActive::eventName(1).isNull());

    const TaskFileContexts* contexts = TaskFileContexts::instance();
    QCOMPARE(contexts->text(TaskFileContexts::Preview), QStringLiteral("preview"));
    QCOMPARE(contexts->text(TaskFileContexts::Attachment), QStringLiteral("attachment"));
    // The lookup by text is the reverse of text(): a known context gives its id, and a text that
    // is not one of the task's contexts gives -1.
    QCOMPARE(contexts->id(QStringLiteral("attachment")), 1);
    QCOMPARE(contexts->id(QStringLiteral("avatarFull")), -1);
}

void TestTaskFunctions::rightsTable_data()
{
    // Code 0 means the request was answered and 6 that a right was missing. Code and effect are
    // separate columns because reading a task the user cannot see is answered with 0 and no
    // object.
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("user");
    // Where the row's fresh task lies: "P", "Q" or "private" (the owner's, in no project).
    QTest::addColumn<QString>("where");
    // The project TaskSetProject moves the task into.
    QTest::addColumn<QString>("project");
    QTest::addColumn<int>("code");
    // Whether the request took effect: rows written, or for TaskGetProperties the task answered.
    QTest::addColumn<bool>("effect");

    // The project defaults to P1 and is carried by every row, but it matters just for
    // TaskSetProject, as requestOf() ignores it for the other functions.
    const auto row = [](const QString& function, const QString& user, const QString& where, int code, bool effect,
                        const QString& project = QStringLiteral("P1")) {
        // The target project goes into the row name for TaskSetProject. Without it, the two rows
        // of "aberg" on P, one to P1 and one to Q, would have the same name.
        const QString target = function == TaskProjectName ? QStringLiteral("%1 to %2").arg(where, project) : where;
        QTest::addRow("%s: %s on %s", qPrintable(function), qPrintable(user), qPrintable(target))
            << function << user << where << project << code << effect;
    };
    // "none" holds no right, "gina" only global ones, "aberg" the global ones and the context P,
    // the administrator everything; "private" is the owner's task, which only the owner sees.
    row(TaskCreateName, "none", "", 6, false);
    row(TaskCreateName, "gina", "", 0, true);
    row(TaskCreateName, "aberg", "", 0, true);
    row(TaskCreateName, "admin", "", 0, true);

    row(TaskDeleteName, "none", "P", 6, false);
    row(TaskDeleteName, "gina", "Q", 0, true);
    row(TaskDeleteName, "aberg", "P", 0, true);
    row(TaskDeleteName, "aberg", "Q", 6, false);
    row(TaskDeleteName, "admin", "Q", 0, true);
    row(TaskDeleteName, "gina", "private", 6, false);
    // Even the administrator gets 6 for a private task of another user, so these rows would fail
    // if the administrator's rights skipped the check for private tasks.
    row(TaskDeleteName, "admin", "private", 6, false);
    row(TaskDeleteName, "owner", "private", 0, true);

    row(TaskGetName, "none", "P", 0, true);
    row(TaskGetName, "aberg", "P", 0, true);
    // Reading does not refuse: the task is left out and the code stays 0. Compare the delete of
    // the same task by the same user, which answers 6.
    row(TaskGetName, "aberg", "Q", 0, false);
    row(TaskGetName, "leser", "P", 0, true);
    row(TaskGetName, "admin", "Q", 0, true);
    row(TaskGetName, "gina", "private", 0, false);
    row(TaskGetName, "admin", "private", 0, false);
    row(TaskGetName, "owner", "private", 0, true);

    // A task outside the writer's context is refused like a missing type right: a reader's change
    // is never answered as done.
    row(TaskSetName, "none", "P", 6, false);
    row(TaskSetName, "gina", "Q", 0, true);
    row(TaskSetName, "aberg", "P", 0, true);
    row(TaskSetName, "aberg", "Q", 6, false);
    row(TaskSetName, "leser", "P", 6, false);
    row(TaskSetName, "admin", "Q", 0, true);
    row(TaskSetName, "gina", "private", 6, false);
    row(TaskSetName, "admin", "private", 6, false);
    row(TaskSetName, "owner", "private", 0, true);

    // Every reader marks and subscribes; no write right is needed.
    for (const QString& function : {TaskActiveName, TaskSubscriptionName}) {
        row(function, "none", "P", 0, true);
        row(function, "aberg", "P", 0, true);
        // "aberg" cannot read tasks in Q, so it cannot mark them either. Unlike TaskGetProperties,
        // which leaves the task out with code 0, these functions answer 6.
        row(function, "aberg", "Q", 6, false);
        row(function, "admin", "Q", 0, true);
        row(function, "gina", "private", 6, false);
        row(function, "admin", "private", 6, false);
        row(function, "owner", "private", 0, true);
    }

    row(TaskProjectName, "none", "P", 6, false);
    row(TaskProjectName, "gina", "Q", 0, true);
    row(TaskProjectName, "aberg", "P", 0, true);
    row(TaskProjectName, "aberg", "Q", 6, false);
    // The target is checked as well as the source: "aberg" may move a task from P to P1, but not
    // from P to Q, which lies outside its context.
    row(TaskProjectName, "aberg", "P", 6, false, "Q");
    row(TaskProjectName, "admin", "Q", 0, true);
    row(TaskProjectName, "gina", "private", 6, false);
    row(TaskProjectName, "admin", "private", 6, false);
    row(TaskProjectName, "owner", "private", 0, true);
    // A user with global rights can be refused for the target too: "gina" moves a task from Q to
    // P1, but the move to PX answers 6.
    row(TaskProjectName, "gina", "P", 6, false, "PX");
}

void TestTaskFunctions::rightsTable()
{
    QFETCH(QString, function);
    QFETCH(QString, user);
    QFETCH(QString, where);
    QFETCH(QString, project);
    QFETCH(int, code);
    QFETCH(bool, effect);

    // Rows with an empty "where" create a task themselves and need none beforehand. The next line
    // fails the row if a task was needed and could not be made.
    const QString task = where.isEmpty() ? QString() : newTask(where);
    QVERIFY(where.isEmpty() || !task.isEmpty());
    // Must come after newTask(): the result marks, per user, how far the pushes have been
    // received, so those caused by preparing the task are not counted against the request.
    const QMap<QString, int> from = m_fixture.settle();
    const QStringList before = m_fixture.dump();
    const RawAnswer answer = m_fixture.ask(user, function, requestOf(function, task, project));
    QCOMPARE(answer.code, code);
    const QStringList after = m_fixture.dump();
    // Two empty dumps would compare as equal, and each "nothing changed" check below would pass
    // without having looked at anything.
    QVERIFY(!before.isEmpty());

    // Reading must leave the rows untouched whether or not the task is shown, so this branch
    // compares the dumps for both values of effect.
    if (function == TaskGetName) {
        QCOMPARE(answer.data.value(QStringLiteral("objects")).toList().size(), effect ? 1 : 0);
        QCOMPARE(firstDifference(before, after), QString());
        return;
    }
    // It is enough here that some row changed. What exactly is written is checked for each
    // function by the tests further down or by the test of TaskSetProject.
    if (effect) {
        QVERIFY(!firstDifference(before, after).isEmpty());
        return;
    }
    // A refusal changes no row (so writes no message either) and pushes nothing to anyone.
    QCOMPARE(firstDifference(before, after), QString());
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

void TestTaskFunctions::createStartsOpenAndNormal_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QString>("priority");
    QTest::addColumn<QString>("name");

    // The first three rows give no values in different ways: no "properties" at all, a null and an
    // empty map. They must lead to the same defaults, open and normal.
    QTest::newRow("bare") << QVariantMap() << "open" << QStringList{"open"} << "normal" << "";
    QTest::newRow("null properties") << QVariantMap{{"properties", QVariant()}} << "open" << QStringList{"open"}
                                     << "normal" << "";
    QTest::newRow("empty properties") << QVariantMap{{"properties", QVariantMap()}} << "open"
                                      << QStringList{"open"} << "normal" << "";
    QTest::newRow("values") << QVariantMap{{"properties", QVariantMap{{"name", "Plan"}, {"priority", "high"}}}}
                            << "open" << QStringList{"open"} << "high" << "Plan";
    // The default is written first, so the history holds both.
    QTest::newRow("status given") << QVariantMap{{"properties", QVariantMap{{"status", "closed"}}}} << "closed"
                                  << QStringList{"open", "closed"} << "normal" << "";
}

void TestTaskFunctions::createStartsOpenAndNormal()
{
    QFETCH(QVariantMap, params);
    QFETCH(QString, status);
    QFETCH(QStringList, history);
    QFETCH(QString, priority);
    QFETCH(QString, name);

    const QMap<QString, int> from = m_fixture.settle();
    const RawAnswer answer = m_fixture.ask(QStringLiteral("aberg"), TaskCreateName, params);
    QCOMPARE(answer.code, 0);
    // The answer holds the new guid and nothing else, so the values have to be read back with a
    // second request.
    QCOMPARE(answer.data.keys(), QStringList{"guid"});
    const QString task = answer.data.value(QStringLiteral("guid")).toString();
    const QString label = QStringLiteral("created %1").arg(++m_serial);
    // Makes the guid known under a label, because readTask() looks its task up through
    // guid(label).
    m_fixture.account.insert(label, task);

    // The creator is stored as an entity_id, hence the second join on entity_data to get its guid.
    // The shell prints the columns joined by "|", so the expected line is the type, the creator's
    // guid and 0 for not deleted.
    QCOMPARE(m_fixture.shell(QStringLiteral("SELECT t.entity_type, c.guid, e.deleted FROM entity_data e"
                                            " JOIN types_entity t ON t.id = e.entity_type"
                                            " JOIN entity_data c ON c.entity_id = e.creator WHERE e.guid = '%1'")
                                 .arg(task)),
             QStringList{QStringLiteral("task|%1|0").arg(guid("aberg"))});
    const QVariantMap read =
        readTask(QStringLiteral("aberg"), label, {"status", "statusHistory", "priority", "name", "displayId"});
    QCOMPARE(read.value("status").toString(), status);
    QCOMPARE(statusesOf(read.value("statusHistory")), history);
    QCOMPARE(read.value("priority").toString(), priority);
    QCOMPARE(read.value("name").toString(), name);
    QVERIFY(read.value("displayId").toInt() > 0);

    // Every session hears of it, with the creator.
    const QVariantMap push{{"guid", task}, {"requestUserGuid", guid("aberg")}};
    for (const QString& user : TaskAccount::users()) {
        // Pushes arrive on their own time, so the wait comes first. The comparison after it then
        // demands exactly one such push for this user, with these two values and no more.
        QVERIFY2(m_fixture.waitForGuid(user, from.value(user), TaskServerFixture::created(), task),
                 qPrintable(user));
        QCOMPARE(m_fixture.pushesSince(user, from.value(user), TaskServerFixture::created()),
                 QList<QVariantMap>{push});
    }
}

void TestTaskFunctions::refusedCreateLeavesNothing_data()
{
    QTest::addColumn<QVariant>("properties");
    QTest::addColumn<int>("code");

    // Most rows pair a valid name with the bad entry, so a server that wrote values one by one
    // before finding the error would leave a trace. Code 3 stands for an unknown name or a wrong
    // shape, 5 for a value that is not accepted.
    QTest::newRow("unknown name") << QVariant(QVariantMap{{"name", "x"}, {"nonsense", 1}}) << 3;
    QTest::newRow("not a map") << QVariant(QStringLiteral("name")) << 3;
    QTest::newRow("list") << QVariant(QVariantList{"name"}) << 3;
    QTest::newRow("read-only value") << QVariant(QVariantMap{{"name", "x"}, {"creator", "none"}}) << 5;
    QTest::newRow("status a task cannot have") << QVariant(QVariantMap{{"name", "x"}, {"status", "paid"}}) << 5;
    QTest::newRow("unknown responsible user")
        << QVariant(QVariantMap{{"name", "x"}, {"responsibleUser", TaskServerFixture::unknownGuid()}}) << 5;
}

void TestTaskFunctions::refusedCreateLeavesNothing()
{
    QFETCH(QVariant, properties);
    QFETCH(int, code);

    const int tasks = taskCount();
    const QMap<QString, int> from = m_fixture.settle();
    const QStringList before = m_fixture.dump();
    // "gina" may create tasks, as the rights table shows, so the refusal can come from the
    // properties alone and not from a missing right.
    QCOMPARE(m_fixture.ask(QStringLiteral("gina"), TaskCreateName, {{"properties", properties}}).code, code);
    QCOMPARE(taskCount(), tasks);
    QCOMPARE(firstDifference(before, m_fixture.dump()), QString());
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

void TestTaskFunctions::deleteIsSoftAndOnce()
{
    const QString task = newTask(QStringLiteral("P"));
    QVERIFY(m_fixture.addLink(QStringLiteral("subscription"), task, QStringLiteral("gina")));
    // The query gives the deleted flag, the number of names and the number of links with the task
    // on either side. Counting both sides catches a link that points to the task as well as one
    // that starts from it.
    const QString rows = QStringLiteral("SELECT e.deleted, (SELECT count(*) FROM field_name_data n WHERE n.entity_id ="
                                        " e.entity_id), (SELECT count(*) FROM field_relative_data r WHERE"
                                        " r.entity_id = e.entity_id OR r.field_value_id = e.entity_id)"
                                        " FROM entity_data e WHERE e.guid = '%1'").arg(guid(task));
    // Not deleted, one name and two links, the subscription added above being one of them. After
    // the deletion the same query must give 1|1|2.
    QCOMPARE(m_fixture.shell(rows), QStringList{"0|1|2"});

    QMap<QString, int> from = m_fixture.settle();
    const RawAnswer answer = m_fixture.ask(QStringLiteral("aberg"), TaskDeleteName, {{"guid", task}});
    QCOMPARE(answer.code, 0);
    // The request named the task by its label, while the answer carries the real guid.
    QCOMPARE(answer.data, (QVariantMap{{"guid", guid(task)}}));
    // Only the flag changes: its name and links stay.
    QCOMPARE(m_fixture.shell(rows), QStringList{"1|1|2"});
    for (const QString& user : TaskAccount::users()) {
        QVERIFY2(m_fixture.waitForGuid(user, from.value(user), TaskServerFixture::deleted(), guid(task)),
                 qPrintable(user));
        // Unlike the push for a creation, this one holds the guid alone, without the user who
        // asked for it.
        QCOMPARE(m_fixture.pushesSince(user, from.value(user), TaskServerFixture::deleted()),
                 QList<QVariantMap>{QVariantMap({{"guid", guid(task)}})});
    }

    // Gone for every function that names it, the administrator's included.
    QCOMPARE(readTask(QStringLiteral("admin"), task, {"name"}), QVariantMap());
    // Settles again so that the pushes of the deletion itself lie before the new mark. With the
    // old one, nobodyReceivedSince() would fail on them.
    from = m_fixture.settle();
    const QStringList before = m_fixture.dump();
    const QList<QPair<QString, QVariantMap>> requests{
        {TaskDeleteName, {{"guid", task}}},
        {TaskActiveName, {{"guid", task}, {"activeState", true}}},
        {TaskSubscriptionName, {{"guid", task}, {"subscriptionState", false}}},
        {TaskProjectName, {{"taskGuid", task}, {"projectGuid", "P1"}}},
        {TaskSetName, {{"objects", QVariantList{QVariantMap{{"guid", task}, {"name", "back"}}}}}},
    };
    // The administrator has the rights for each of these calls, so 3 and not 6 shows that the task
    // counts as not there, like an unknown guid.
    for (const auto& request : requests)
        QCOMPARE(m_fixture.ask(QStringLiteral("admin"), request.first, request.second).code, 3);
    QCOMPARE(firstDifference(before, m_fixture.dump()), QString());
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

void TestTaskFunctions::refusedDeleteSaysWhy_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing guid") << "gina" << QVariantMap() << 3 << "Missing guid";
    // A project, a user and an unknown guid get the same message, so the answer does not reveal
    // whether a guid exists under another type.
    QTest::newRow("a project") << "admin" << QVariantMap{{"guid", "P"}} << 3 << "Wrong entity type.";
    QTest::newRow("a user") << "admin" << QVariantMap{{"guid", "none"}} << 3 << "Wrong entity type.";
    QTest::newRow("unknown guid") << "gina" << QVariantMap{{"guid", TaskServerFixture::unknownGuid()}} << 3
                                  << "Wrong entity type.";
    QTest::newRow("empty guid") << "gina" << QVariantMap{{"guid", ""}} << 3 << "Wrong entity type.";
    // The right is asked before anything is read.
    QTest::newRow("no right, missing guid") << "none" << QVariantMap() << 6 << "";
}

void TestTaskFunctions::refusedDeleteSaysWhy()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);

    const QMap<QString, int> from = m_fixture.settle();
    // Joins the deleted flags of every entity, ordered by entity_id, into one string. It covers
    // projects and users too, so deleting the wrong kind of entity would also show.
    const QString flags =
        QStringLiteral("SELECT group_concat(deleted, '') FROM (SELECT deleted FROM entity_data ORDER BY entity_id)");
    const QString before = m_fixture.cell(flags);
    const RawAnswer answer = m_fixture.ask(user, TaskDeleteName, params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    QCOMPARE(m_fixture.cell(flags), before);
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

void TestTaskFunctions::perUserStates_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("parameter");
    // The per-user property that shows the state, and the stored link with its direction.
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("pushId");
    // Whether setting the state also stamps the modification time in the public table. Both
    // functions stamp the private one, so the counts are 1|1 for a subscription and 1|0 for the
    // active state.
    QTest::addColumn<bool>("publicStamp");

    QTest::newRow("active") << TaskActiveName << "activeState" << "active" << TaskServerFixture::activeChanged()
                            << false;
    QTest::newRow("subscription") << TaskSubscriptionName << "subscriptionState" << "subscribed"
                                  << TaskServerFixture::subscriptionChanged() << true;
}

void TestTaskFunctions::perUserStates()
{
    QFETCH(QString, function);
    QFETCH(QString, parameter);
    QFETCH(QString, property);
    QFETCH(QString, pushId);
    QFETCH(bool, publicStamp);

    const QString task = newTask(QStringLiteral("P"));
    const QString user = QStringLiteral("aberg");
    // Takes a QVariant so that the test can send a number as well as a bool.
    const auto set = [&](const QVariant& state) {
        return m_fixture.ask(user, function, {{"guid", task}, {parameter, state}});
    };
    const auto stateOf = [&](const QString& reader) { return readTask(reader, task, {property}).value(property); };

    // Unsetting a state never set is no failure; its push goes to the user all the same.
    QMap<QString, int> from = m_fixture.settle();
    RawAnswer answer = set(false);
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data, (QVariantMap{{"guid", guid(task)}, {parameter, false}}));
    // Set twice: both answer OK and both push, to the user's own sessions only.
    QCOMPARE(set(true).code, 0);
    // A number is accepted as the state. The expected answer gives back the 1 that was sent, while
    // the expected push below says true.
    answer = set(1);
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data, (QVariantMap{{"guid", guid(task)}, {parameter, 1}}));
    // Three requests push one after the other, so starting two places later makes the wait end at
    // the third push and not at the first one with this guid.
    QVERIFY(m_fixture.waitForGuid(user, from.value(user) + 2, pushId, guid(task)));
    const QList<QVariantMap> pushed{QVariantMap{{"guid", guid(task)}, {parameter, false}},
                                    QVariantMap{{"guid", guid(task)}, {parameter, true}},
                                    QVariantMap{{"guid", guid(task)}, {parameter, true}}};
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.pushesSince(user, from.value(user), pushId), pushed, TaskServerFixture::Wait);
    // The user's own pushes would fail the check, so it is taken out and the remaining users must
    // have received nothing.
    QMap<QString, int> others = from;
    others.remove(user);
    QVERIFY(m_fixture.nobodyReceivedSince(others));
    QCOMPARE(stateOf(user), QVariant(true));
    // "gina" has not set the state yet and still reads false, not a missing value.
    QCOMPARE(stateOf(QStringLiteral("gina")), QVariant(false));

    // Counts the stamps that this user wrote for this task, first in the private and then in the
    // public table; %2 appears twice and both places get the user's guid. After three requests the
    // count is still 1, so a stamp is replaced and not added.
    const QString stamps = QStringLiteral("SELECT (SELECT count(*) FROM field_lastmodifiedtime_private_data p"
                                          " JOIN entity_data w ON w.entity_id = p.writer_id WHERE p.entity_id ="
                                          " e.entity_id AND w.guid = '%2'), (SELECT count(*) FROM"
                                          " field_lastmodifiedtime_data p JOIN entity_data w ON w.entity_id ="
                                          " p.writer_id WHERE p.entity_id = e.entity_id AND w.guid = '%2')"
                                          " FROM entity_data e WHERE e.guid = '%1'").arg(guid(task), guid(user));
    QCOMPARE(m_fixture.cell(stamps), publicStamp ? QStringLiteral("1|1") : QStringLiteral("1|0"));

    // Another user's state is its own.
    QCOMPARE(m_fixture.ask(QStringLiteral("gina"), function, {{"guid", task}, {parameter, true}}).code, 0);
    // Clearing comes after "gina" has set hers, so a state shared between users would show as
    // false for "gina" below.
    QCOMPARE(set(false).code, 0);
    QCOMPARE(stateOf(user), QVariant(false));
    QCOMPARE(stateOf(QStringLiteral("gina")), QVariant(true));
}

void TestTaskFunctions::missingParameters_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // Gives four rows for each of the two functions, eight in all, so both are held to the same
    // codes and messages.
    for (const auto& entry : {qMakePair(TaskActiveName, QStringLiteral("activeState")),
                              qMakePair(TaskSubscriptionName, QStringLiteral("subscriptionState"))}) {
        const QString function = entry.first;
        const QString state = entry.second;
        QTest::addRow("%s without guid", qPrintable(function))
            << function << QVariantMap{{state, true}} << 3 << "Missing guid";
        QTest::addRow("%s without state", qPrintable(function))
            << function << QVariantMap{{"guid", "TP"}} << 3 << "Missing state";
        QTest::addRow("%s on a project", qPrintable(function))
            << function << QVariantMap{{"guid", "P"}, {state, true}} << 3 << "";
        QTest::addRow("%s on an unknown guid", qPrintable(function))
            << function << QVariantMap{{"guid", TaskServerFixture::unknownGuid()}, {state, true}} << 3 << "";
    }
    QTest::newRow("TaskGetProperties without properties") << TaskGetName << QVariantMap{{"guids", QStringList{"TP"}}}
                                                          << 3 << "";
    QTest::newRow("TaskGetProperties without guids") << TaskGetName
                                                     << QVariantMap{{"properties", QStringList{"name"}}} << 3 << "";
    QTest::newRow("TaskSetProperties without objects") << TaskSetName << QVariantMap() << 3 << "";
}

void TestTaskFunctions::missingParameters()
{
    QFETCH(QString, function);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);

    const QMap<QString, int> from = m_fixture.settle();
    const QStringList before = m_fixture.dump();
    // "gina" has the global rights, so a refusal here comes from the parameters.
    const RawAnswer answer = m_fixture.ask(QStringLiteral("gina"), function, params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    QCOMPARE(firstDifference(before, m_fixture.dump()), QString());
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

void TestTaskFunctions::setPropertiesTargets_data()
{
    QTest::addColumn<QString>("user");
    // The second object's target: "P", "Q" or "private" for a fresh task there (subscribed by
    // the owner), else a label or guid.
    QTest::addColumn<QString>("second");
    QTest::addColumn<QVariantMap>("secondValues");
    QTest::addColumn<int>("code");
    // Whether the first task (in P, subscribed by "none", set to "closed") and the second were
    // written.
    QTest::addColumn<bool>("firstWritten");
    QTest::addColumn<bool>("secondWritten");

    // Changes both the name and the status, so the second task shows a plain value as well as what
    // the status rules add.
    const QVariantMap closed{{"name", "second"}, {"status", "closed"}};
    QTest::newRow("both written") << "gina" << "Q" << closed << 0 << true << true;
    // A request whose second object is refused leaves nothing of the first: no write, no rule,
    // no push. So is one the requester may not write, and a reader's whole request.
    QTest::newRow("outside the context") << "aberg" << "Q" << closed << 6 << false << false;
    QTest::newRow("private") << "aberg" << "private" << closed << 6 << false << false;
    QTest::newRow("a reader's status") << "leser" << "P" << closed << 6 << false << false;
    QTest::newRow("a project") << "aberg" << "P1" << closed << 3 << false << false;
    QTest::newRow("unknown guid") << "aberg" << TaskServerFixture::unknownGuid() << closed << 3 << false << false;
    // In this row and the two after it the target is a task the user may write, so the values
    // alone cause the refusal: 3 for an unknown property, 5 for a read-only one or a refused
    // value.
    QTest::newRow("unknown property") << "aberg" << "P" << QVariantMap{{"nonsense", 1}} << 3 << false << false;
    QTest::newRow("read-only property") << "aberg" << "P" << QVariantMap{{"parent", "P1"}} << 5 << false << false;
    QTest::newRow("refused value") << "aberg" << "P" << QVariantMap{{"status", "paid"}} << 5 << false << false;
}

void TestTaskFunctions::setPropertiesTargets()
{
    QFETCH(QString, user);
    QFETCH(QString, second);
    QFETCH(QVariantMap, secondValues);
    QFETCH(int, code);
    QFETCH(bool, firstWritten);
    QFETCH(bool, secondWritten);

    const QString first = newTask(QStringLiteral("P"));
    QVERIFY(m_fixture.addLink(QStringLiteral("subscription"), first, QStringLiteral("none")));
    // Only these three words ask for a new task. Other targets, such as P1 or an unknown guid, are
    // sent as they are and get no subscription, since the check two lines below stops at !fresh.
    const bool fresh = QStringList{"P", "Q", "private"}.contains(second);
    const QString other = fresh ? newTask(second) : second;
    QVERIFY(!fresh || m_fixture.addLink(QStringLiteral("subscription"), other, QStringLiteral("owner")));
    // Taken once the tasks and links exist, so that messagesSince() returns just the notices
    // written by the request.
    const int lastEntity = m_fixture.lastEntityId();
    QVariantMap secondObject = secondValues;
    secondObject.insert(QStringLiteral("guid"), other);
    const QVariantMap firstObject{{"guid", first}, {"status", "closed"}};

    const QMap<QString, int> from = m_fixture.settle();
    const QStringList before = m_fixture.dump();
    // The valid object stands first on purpose: a server that wrote while going through the list
    // would have closed it before reaching the refused second one.
    QCOMPARE(m_fixture.ask(user, TaskSetName, {{"objects", QVariantList{firstObject, secondObject}}}).code, code);
    if (!firstWritten) {
        // No status, no stamp, no notice, no push.
        QCOMPARE(firstDifference(before, m_fixture.dump()), QString());
        QVERIFY(m_fixture.nobodyReceivedSince(from));
        return;
    }
    const QVariantMap read = readTask(QStringLiteral("admin"), first, {"status", "startDate", "finishDate"});
    QCOMPARE(read.value("status").toString(), QStringLiteral("closed"));
    // The rules ran for each written task, in object order: both stamps and the notices.
    QVERIFY(!read.value("startDate").toString().isEmpty());
    QVERIFY(!read.value("finishDate").toString().isEmpty());
    const QString actor = TaskServerFixture::actorText(user);
    // Each line reads: text, task label, receiver. The subscriber of the first task is "none" and
    // that of the second is "owner", so a notice sent to the wrong one would show. With both tasks
    // written, four lines are expected.
    QStringList notices{QStringLiteral("Gestartet von %1 | %2 | none").arg(actor, first),
                        QStringLiteral("Abgeschlossen von %1 | %2 | none").arg(actor, first)};
    if (secondWritten)
        notices << QStringLiteral("Gestartet von %1 | %2 | owner").arg(actor, other)
                << QStringLiteral("Abgeschlossen von %1 | %2 | owner").arg(actor, other);
    QCOMPARE(m_fixture.messagesSince(lastEntity), notices);
    // Once the marker has come, every push of the request has come before it.
    m_fixture.settle();
    QStringList modified;
    // "none" is subscribed to the first task alone, yet the pushes for both are expected here, in
    // the order of the objects. The marker is the push of settle() itself and is removed before
    // comparing.
    for (const QVariantMap& push :
         m_fixture.pushesSince(QStringLiteral("none"), from.value("none"), TaskServerFixture::modified()))
        modified << m_fixture.account.labelOf(push.value(QStringLiteral("guid")).toString());
    modified.removeAll(QStringLiteral("marker"));
    QCOMPARE(modified, secondWritten ? QStringList({first, other}) : QStringList{first});
    // The administrator would get an empty map for a private task, so that one has to be read by
    // its owner.
    const QString reader = second == QLatin1String("private") ? QStringLiteral("owner") : QStringLiteral("admin");
    const QVariantMap secondRead = readTask(reader, other, {"name", "status", "finishDate"});
    // An unwritten task keeps the name newTask() gave it, which is its label.
    QCOMPARE(secondRead.value("name").toString(), secondWritten ? QStringLiteral("second") : other);
    QCOMPARE(secondRead.value("status").toString(), secondWritten ? QStringLiteral("closed") : QStringLiteral("open"));
    // Asks whether the key is there, not what it holds: a task that is not closed has no
    // finishDate in the answer at all.
    QCOMPARE(secondRead.contains("finishDate"), secondWritten);
}

// Runs with a QCoreApplication, so no display is needed. The include after it is required because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTaskFunctions)
#include "tst_taskfunctions.moc"
