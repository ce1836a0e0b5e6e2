// What the task export reads of task trees level by level, all tasks of a level together,
// against reading each task on its own, on the task account with a wide tree below "R" in "P":
// children with and without a stored place, a deleted child, another user's private task, a
// task outside a user's contexts, an action and a project among the links, a cycle of old links
// and a shared child, with values, tags, subscribers, actions and efforts on some of them.

#include "db/database.h"
#include "generic/genericserver.h"
#include "links/linkserver.h"
#include "schema/applicationids.h"
#include "schema/dbrelationcache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "support/inprocessaccount.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"
#include "tags/tagserversharedfunctionality.h"
#include "tasks/taskserialization.h"
#include "tasks/tasktreereads.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

const QSet<QString> DefaultNames{"name",     "displayId",   "responsibleUser", "creator",
                                 "creationDate", "status",  "priority",        "annotation",
                                 "tags",     "color",       "estimatedDuration", "actions",
                                 "childTasks", "subscribedUsers"};

QJsonObject describe(const TaskTreeReads::Task& task)
{
    return {{"readable", task.readable},
            {"children", QJsonArray::fromStringList(task.children)},
            {"efforts", QJsonArray::fromStringList(task.efforts)},
            {"actions", QJsonArray::fromStringList(task.actions)},
            {"tags", QJsonArray::fromStringList(task.references.tags)},
            {"responsibleUser", task.references.responsibleUser},
            {"creator", task.references.creator},
            {"subscribers", QJsonArray::fromStringList(task.references.subscribers)},
            {"values", task.values}};
}

} // namespace

class TestTaskTreeReads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void levelsReadAsTaskByTask_data();
    void levelsReadAsTaskByTask();

private:
    bool addTask(const QString& label, const QString& parent);
    bool link(qint32 linkType, const QString& from, const QStringList& to);

    InProcessAccount m_fixture;
    QStringList m_roots;
};

void TestTaskTreeReads::initTestCase()
{
    OrvoAccount::installApplication();
    QVERIFY(m_fixture.open());
    QVERIFY(addTask("R", "P"));
    for (int i = 0; i < 10; ++i) {
        const QString child = QStringLiteral("C%1").arg(i);
        QVERIFY(addTask(child, "R"));
        // Every child but the last has one of its own: a second level of nine.
        if (i < 9)
            QVERIFY(addTask(QStringLiteral("G%1").arg(i), child));
    }
    QVERIFY(addTask("D", "R"));
    QVERIFY(SqlRows::run(m_fixture.db(), QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                         {m_fixture.account.guid("D")}));
    // Another user's private task, one outside aberg's contexts, one of another project, and a
    // project: links the walk meets but not every user may follow.
    QVERIFY(link(LinkTypeIds::Child, "R", {"TX", "TQ", "TP", "P1"}));
    // Old links: a cycle back to the root, and a child shared by two parents.
    QVERIFY(link(LinkTypeIds::Child, "G0", {"R"}));
    QVERIFY(link(LinkTypeIds::Child, "C3", {"G2"}));
    const qint32 option = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, m_fixture.db());
    QVERIFY(GenericServer::SharedFunctionality(m_fixture.db())
                .setOrderData(m_fixture.account.guid("R"), m_fixture.account.guids({"C5", "D", "C2"}), option, 0));

    PropertyAccess task(m_fixture.db(), BundleIds::Task);
    for (const char* label : {"R", "C1", "C4", "G3"}) {
        QVERIFY(task.setEntityFromGuid(m_fixture.account.guid(label)));
        QVERIFY(task.writeValue(PropertyIds::Priority, QStringLiteral("high")));
        QVERIFY(task.writeValue(PropertyIds::ResponsibleUser, m_fixture.account.guid("gina")));
    }
    QVERIFY(link(LinkTypeIds::Subscription, "C2", {"gina", "none"}));
    QVERIFY(link(LinkTypeIds::Subscription, "G5", {"aberg"}));
    const std::unique_ptr<Session> admin = m_fixture.session("admin");
    for (const char* label : {"C1", "G4"}) {
        QVERIFY(TagServer::SharedFunctionality(admin.get())
                    .saveTags(m_fixture.account.guid(label),
                              QJsonArray{QJsonObject{{"name", "beta"}}, QJsonObject{{"name", "alpha"}}}));
    }
    PropertyAccess action(m_fixture.db(), BundleIds::Action);
    for (int value : {0, -1, 50}) {
        const QString made = Utility::SqlUtil(m_fixture.db())
                                 .createEntity(nullptr, EntityTypeIds::Action, nullptr, nullptr, TestServer::adminGuid());
        QVERIFY(action.setEntityFromGuid(made));
        QVERIFY(action.writeValue(QStringLiteral("value"), value));
        QVERIFY(LinkServer::SharedFunctionality(m_fixture.db()).addLinks(LinkTypeIds::Child, m_fixture.account.guid("C4"), {made}).first);
    }
    QVERIFY(m_fixture.addEffort("E1", "gina", "C6", "2024-03-01 08:00:00", "2024-03-01 09:00:00"));

    m_roots = m_fixture.account.guids({"R", "C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "D", "TX", "TQ", "P1"});
    m_roots << QStringLiteral("{00000000-0000-4000-8000-00000000beef}") << QString();
}

void TestTaskTreeReads::cleanupTestCase()
{
    m_fixture.close();
}

bool TestTaskTreeReads::addTask(const QString& label, const QString& parent)
{
    return m_fixture.account.addEntity(m_fixture.db(), label, TaskAccount::TaskType)
        && m_fixture.account.addChild(m_fixture.db(), parent, label);
}

bool TestTaskTreeReads::link(qint32 linkType, const QString& from, const QStringList& to)
{
    return LinkServer::SharedFunctionality(m_fixture.db())
        .addLinks(linkType, m_fixture.account.guid(from), m_fixture.account.guids(to))
        .first;
}

void TestTaskTreeReads::levelsReadAsTaskByTask_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("roots");
    QTest::addColumn<QSet<QString>>("names");
    QTest::addColumn<QString>("failing");

    QTest::newRow("the whole tree") << "admin" << QStringList{"R"} << DefaultNames << QString();
    QTest::newRow("many roots") << "admin" << QStringList() << DefaultNames << QString();
    QTest::newRow("private task of its owner") << "owner" << QStringList() << DefaultNames << QString();
    QTest::newRow("within the user's contexts") << "aberg" << QStringList() << DefaultNames << QString();
    QTest::newRow("efforts, no child tasks")
        << "gina" << QStringList() << QSet<QString>{"name", "efforts", "actions", "tags", "creator"} << QString();
    QTest::newRow("a level's links fail") << "admin" << QStringList() << DefaultNames
                                          << QStringLiteral("CROSS JOIN field_relative_data AS link");
}

void TestTaskTreeReads::levelsReadAsTaskByTask()
{
    QFETCH(QString, user);
    QFETCH(QStringList, roots);
    QFETCH(QSet<QString>, names);
    QFETCH(QString, failing);

    const QStringList asked = roots.isEmpty() ? m_roots : m_fixture.account.guids(roots);
    const std::unique_ptr<Session> session = m_fixture.session(user);
    TaskTreeReads together(session.get(), names);
    if (!failing.isEmpty())
        Database::failStatements(failing);
    together.readTrees(asked, TaskSerialization::MaxTreeDepth);
    Database::failStatements(QString(), 0);
    TaskTreeReads alone(session.get(), names);

    // Every task the trees reach, compared with what reading it alone gives.
    QStringList walk = asked;
    QSet<QString> seen;
    int readable = 0;
    while (!walk.isEmpty()) {
        const QString guid = walk.takeFirst();
        if (seen.contains(guid))
            continue;
        seen.insert(guid);
        const TaskTreeReads::Task expected = alone.task(guid);
        QCOMPARE(describe(together.task(guid)), describe(expected));
        readable += expected.readable ? 1 : 0;
        walk << expected.children;
    }
    // The fixture holds what the rows claim to compare.
    QVERIFY(readable >= 10);
    QVERIFY(seen.size() > readable);
}

QTEST_GUILESS_MAIN(TestTaskTreeReads)
#include "tst_tasktreereads.moc"
