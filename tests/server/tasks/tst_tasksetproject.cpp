// "TaskSetProject" of the module "TaskServer" over the wire: the links a move changes, the
// notices to the subscribers of the projects it leaves and enters, its push, and the requests it
// refuses without leaving anything behind. A real server on 127.0.0.1 with a TaskAccount whose
// project P is subscribed by "none" and "aberg" and Q by "owner" and "gina", and a user "tina"
// who holds write_task but not write_project.

#include "support/taskserverfixture.h"

#include <QTest>

using namespace AppServer;

namespace {

const QString Function = QStringLiteral("TaskSetProject");
// The five relations of a project's phases, as stored from the project to the task.
const QStringList PhaseOptions{"initiation", "planning", "implementation", "controlling", "closing"};

// A notice as TaskServerFixture::messagesSince lists it.
QString notice(const QString& actor, bool added, const QString& project, const QString& recipients)
{
    const QString text = added ? QStringLiteral("%1 hat eine Aufgabe dem Projekt \"%2\" hinzugefügt.")
                               : QStringLiteral("%1 hat eine Aufgabe aus dem Projekt \"%2\" entfernt.");
    return QStringLiteral("%1 | %2 | %3").arg(text.arg(TaskServerFixture::actorText(actor), project), project,
                                               recipients);
}

} // namespace

class TestTaskSetProject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void move_data();
    void move();
    void refusedRequests_data();
    void refusedRequests();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // The stored links that end at the labelled entity, as "option:source label", sorted.
    QStringList linksTo(const QString& label) const;

    TaskServerFixture m_fixture;
    int m_serial = 0;
};

void TestTaskSetProject::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    const auto more = [](Database* db, TaskAccount& account) {
        const QStringList rights{QStringLiteral("login"), QStringLiteral("write_task")};
        return account.addUser(db, QStringLiteral("tina"), {QStringLiteral("Tina"), QStringLiteral("Nur")}, rights)
               && !account.guid(QStringLiteral("tina")).isEmpty();
    };
    QVERIFY(m_fixture.start(more, {QStringLiteral("tina")}));
    const QList<QPair<QString, QString>> subscriptions{{"P", "none"}, {"P", "aberg"}, {"Q", "owner"}, {"Q", "gina"}};
    for (const auto& subscription : subscriptions)
        QVERIFY(m_fixture.addLink(QStringLiteral("subscription"), subscription.first, subscription.second));
}

void TestTaskSetProject::cleanupTestCase()
{
    m_fixture.stop();
}

QStringList TestTaskSetProject::linksTo(const QString& label) const
{
    QStringList links;
    const QStringList rows = m_fixture.shell(
        QStringLiteral("SELECT o.field_value, a.guid FROM field_relative_data r"
                       " JOIN entity_data a ON a.entity_id = r.entity_id"
                       " JOIN entity_data b ON b.entity_id = r.field_value_id"
                       " JOIN field_relative_options o ON o.id = r.field_option_id WHERE b.guid = '%1'")
            .arg(guid(label)));
    for (const QString& row : rows)
        links << QStringLiteral("%1:%2").arg(row.section(QLatin1Char('|'), 0, 0),
                                             m_fixture.account.labelOf(row.section(QLatin1Char('|'), 1)));
    links.sort();
    return links;
}

void TestTaskSetProject::move_data()
{
    QTest::addColumn<QString>("user");
    // The project the row's fresh task starts in (none when empty), holding it also by the five
    // phase relations.
    QTest::addColumn<QString>("from");
    // The project it moves to (none when empty); "below the task" is a fresh project that hangs
    // below the task itself.
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("notices");

    QTest::newRow("none to P") << "aberg" << "" << "P" << 0
                               << QStringList{notice("aberg", true, "P", "none")};
    QTest::newRow("P to Q") << "gina" << "P" << "Q" << 0
                            << QStringList{notice("gina", false, "P", "aberg,none"), notice("gina", true, "Q", "owner")};
    QTest::newRow("P to none") << "aberg" << "P" << "" << 0 << QStringList{notice("aberg", false, "P", "none")};
    // The subscribers of the projects above the new one are told as well.
    QTest::newRow("P into its sub-project P2")
        << "aberg" << "P" << "P2" << 0
        << QStringList{notice("aberg", false, "P", "none"), notice("aberg", true, "P2", "none")};
    QTest::newRow("same project") << "aberg" << "P" << "P" << 0 << QStringList();
    QTest::newRow("none to none") << "gina" << "" << "" << 0 << QStringList();
    QTest::newRow("refused link") << "aberg" << "P" << "below the task" << 5 << QStringList();
    QTest::newRow("no write_project") << "tina" << "P" << "Q" << 6 << QStringList();
    QTest::newRow("outside the context") << "aberg" << "Q" << "P" << 6 << QStringList();
}

void TestTaskSetProject::move()
{
    QFETCH(QString, user);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, code);
    QFETCH(QStringList, notices);

    const QString task = QStringLiteral("task %1").arg(++m_serial);
    // Made by the mover, who reaches it in no project only as its creator.
    QVERIFY(m_fixture.addTask(task, from, user));
    for (const QString& option : PhaseOptions)
        QVERIFY(from.isEmpty() || m_fixture.addLink(option, from, task));
    // A relation of another project, which no move touches.
    const bool otherRelation = from != QLatin1String("Q");
    QVERIFY(!otherRelation || m_fixture.addLink(QStringLiteral("planning"), QStringLiteral("Q"), task));
    if (to == QLatin1String("below the task")) {
        QVERIFY(m_fixture.account.addEntity(m_fixture.database(), to, TaskAccount::ProjectType));
        QVERIFY(m_fixture.account.addChild(m_fixture.database(), task, to));
    }
    const QStringList linksBefore = linksTo(task);
    const int lastEntity = m_fixture.lastEntityId();

    const QMap<QString, int> pushesFrom = m_fixture.settle();
    const QStringList before = m_fixture.dump();
    const RawAnswer answer = m_fixture.ask(user, Function, {{"taskGuid", task}, {"projectGuid", to}});
    QCOMPARE(answer.code, code);
    QVERIFY(answer.data.isEmpty());
    QCOMPARE(m_fixture.messagesSince(lastEntity), notices);
    if (code != 0) {
        QCOMPARE(m_fixture.dump(), before);
        QVERIFY(m_fixture.nobodyReceivedSince(pushesFrom));
        return;
    }

    QStringList linksAfter;
    if (otherRelation)
        linksAfter << QStringLiteral("planning:Q");
    if (!to.isEmpty())
        linksAfter << QStringLiteral("child:%1").arg(to);
    linksAfter.sort();
    QCOMPARE(linksTo(task), from == to ? linksBefore : linksAfter);
    const QString stamp = QStringLiteral("SELECT w.guid FROM field_lastmodifiedtime_data m JOIN entity_data t"
                                         " USING (entity_id) JOIN entity_data w ON w.entity_id = m.writer_id"
                                         " WHERE t.guid = '%1'").arg(guid(task));
    QCOMPARE(m_fixture.shell(stamp), QStringList{guid(user)});

    // Every session hears of a change of project, and nobody of a move that changes none.
    if (from == to) {
        QVERIFY(m_fixture.nobodyReceivedSince(pushesFrom));
        return;
    }
    const QVariantMap push{{"taskGuid", guid(task)},
                           {"projectGuid", to.isEmpty() ? QString() : guid(to)},
                           {"oldProjectGuid", from.isEmpty() ? QString() : guid(from)},
                           {"requestUserGuid", guid(user)}};
    m_fixture.settle();
    for (const QString& peer : m_fixture.users())
        QCOMPARE(m_fixture.pushesSince(peer, pushesFrom.value(peer), TaskServerFixture::projectChanged()),
                 QList<QVariantMap>{push});
}

void TestTaskSetProject::refusedRequests_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("without taskGuid") << "aberg" << QVariantMap{{"projectGuid", "P"}} << 3 << "Missing taskGuid";
    QTest::newRow("without projectGuid") << "aberg" << QVariantMap{{"taskGuid", "TP"}} << 3 << "Missing projectGuid";
    QTest::newRow("rights first") << "none" << QVariantMap() << 6 << "";
    QTest::newRow("a project as task") << "admin" << QVariantMap{{"taskGuid", "P1"}, {"projectGuid", "P"}} << 3 << "";
    QTest::newRow("a task as project") << "admin" << QVariantMap{{"taskGuid", "TP"}, {"projectGuid", "TQ"}} << 3
                                       << "";
    QTest::newRow("unknown task") << "admin"
                                  << QVariantMap{{"taskGuid", TaskServerFixture::unknownGuid()}, {"projectGuid", "P"}}
                                  << 3 << "";
    QTest::newRow("unknown project") << "admin"
                                     << QVariantMap{{"taskGuid", "TP"}, {"projectGuid", TaskServerFixture::unknownGuid()}}
                                     << 3 << "";
    QTest::newRow("deleted project") << "admin" << QVariantMap{{"taskGuid", "TP"}, {"projectGuid", "gone"}} << 3 << "";
    QTest::newRow("another user's private task") << "admin" << QVariantMap{{"taskGuid", "TX"}, {"projectGuid", "P"}}
                                                 << 6 << "";
}

void TestTaskSetProject::refusedRequests()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);

    if (!m_fixture.account.contains(QStringLiteral("gone"))) {
        QVERIFY(m_fixture.account.addEntity(m_fixture.database(), QStringLiteral("gone"), TaskAccount::ProjectType));
        QVERIFY(SqlRows::run(m_fixture.database(), QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                             {guid(QStringLiteral("gone"))}));
    }
    const int lastEntity = m_fixture.lastEntityId();
    const QMap<QString, int> pushesFrom = m_fixture.settle();
    const QStringList before = m_fixture.dump();
    const RawAnswer answer = m_fixture.ask(user, Function, params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    QCOMPARE(m_fixture.messagesSince(lastEntity), QStringList());
    QCOMPARE(m_fixture.dump(), before);
    QVERIFY(m_fixture.nobodyReceivedSince(pushesFrom));
}

QTEST_GUILESS_MAIN(TestTaskSetProject)
#include "tst_tasksetproject.moc"
