// The placement checks of the module "WbsServer" over the wire: who may attach what under what,
// the attachment that would close a cycle, the refusals of missing and unusable guids, and the
// two questions that are always answered yes. A real server on 127.0.0.1 with a TaskAccount
// (P ⊃ P1 ⊃ P2 ⊃ TP2, TP in P, TQ in Q, the owner's private TX and PX).

#include "support/taskserverfixture.h"

#include "schema/sqlutil.h"

#include <QTest>

using namespace AppServer;

namespace {

const QString CanAttach = QStringLiteral("WbsCanAttach");
const QString CycleText = QStringLiteral("Verknüpfung von objekt %1 zu %2 konnte nicht erstellt werden");

} // namespace

class TestWbsPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void attachRights_data();
    void attachRights();
    void attachClosingACycleIsRefusedWithoutTree_data();
    void attachClosingACycleIsRefusedWithoutTree();
    void attachNeedsTwoLiveTasksOrProjects_data();
    void attachNeedsTwoLiveTasksOrProjects();
    void detachAndMoveAlwaysAnswerYes_data();
    void detachAndMoveAlwaysAnswerYes();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }

    TaskServerFixture m_fixture;
};

void TestWbsPlacement::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    m_fixture.setup.module = QStringLiteral("WbsServer");
    QVERIFY(m_fixture.start([](Database* db, TaskAccount& account) {
        // A task of P that was deleted.
        return account.addEntity(db, QStringLiteral("gone"), TaskAccount::TaskType)
               && account.addChild(db, QStringLiteral("P"), QStringLiteral("gone"))
               && Utility::SqlUtil(db).markAsDeleted(account.guid(QStringLiteral("gone")));
    }));
}

void TestWbsPlacement::cleanupTestCase()
{
    m_fixture.stop();
}

void TestWbsPlacement::attachRights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("tgt");
    QTest::addColumn<int>("code");

    const int ok = DispatchResult::OK;
    const int denied = DispatchResult::AccessDenied;
    QTest::newRow("no right") << "none" << "TP2" << "P1" << denied;
    QTest::newRow("global rights only, across projects") << "gina" << "TP2" << "Q" << ok;
    QTest::newRow("context right on both") << "aberg" << "TP2" << "P1" << ok;
    QTest::newRow("context right, source outside it") << "aberg" << "TQ" << "P" << denied;
    QTest::newRow("context right, target outside it") << "aberg" << "TP" << "Q" << denied;
    QTest::newRow("administrator") << "admin" << "TQ" << "P2" << ok;
    // The save takes the task from its project first, so the one-project rule is not asked.
    QTest::newRow("task of one project under another") << "admin" << "TP" << "Q" << ok;
    QTest::newRow("project under a task") << "admin" << "P2" << "TQ" << ok;
    QTest::newRow("another user's private task") << "gina" << "TX" << "P" << denied;
    QTest::newRow("another user's private project") << "gina" << "TP" << "PX" << denied;
    // Private objects are hidden from everyone but their creator, the administrator included.
    QTest::newRow("administrator, another user's private task") << "admin" << "TX" << "P" << denied;
    QTest::newRow("own private objects") << "owner" << "TX" << "PX" << ok;
}

// Allowed: the source's tree and a successful "errorInfo"; refused: AccessDenied and no data.
// Either way nothing is stored.
void TestWbsPlacement::attachRights()
{
    QFETCH(QString, user);
    QFETCH(QString, src);
    QFETCH(QString, tgt);
    QFETCH(int, code);

    const QString before = m_fixture.snapshot();
    const RawAnswer answer = m_fixture.ask(user, CanAttach, {{"srcGuid", src}, {"tgtGuid", tgt}});
    QCOMPARE(answer.code, code);
    if (code == DispatchResult::OK) {
        QCOMPARE(answer.data.value("errorInfo").toMap().value("success"), QVariant(true));
        const QVariantMap tree = answer.data.value("jsonResult").toMap();
        QCOMPARE(tree.value("metaInfo").toMap().value("version").toInt(), 1);
        QCOMPARE(tree.value("rootNode").toMap().value("guid").toString(), guid(src));
    } else {
        QVERIFY(answer.data.isEmpty());
        QVERIFY2(answer.message.contains(guid(src)) || answer.message.contains(guid(tgt)), qPrintable(answer.message));
    }
    QCOMPARE(m_fixture.snapshot(), before);
}

void TestWbsPlacement::attachClosingACycleIsRefusedWithoutTree_data()
{
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("tgt");
    QTest::addColumn<bool>("cycle");

    QTest::newRow("under itself") << "P1" << "P1" << true;
    QTest::newRow("under its grandchild") << "P" << "P2" << true;
    QTest::newRow("under a task below it") << "P1" << "TP2" << true;
    QTest::newRow("under its grandparent") << "P2" << "P" << false;
    QTest::newRow("under a sibling's child") << "TP" << "P2" << false;
}

// A cycle is no error of the request: OK with a failed "errorInfo" naming target and source.
void TestWbsPlacement::attachClosingACycleIsRefusedWithoutTree()
{
    QFETCH(QString, src);
    QFETCH(QString, tgt);
    QFETCH(bool, cycle);

    for (const QString& user : {QStringLiteral("admin"), QStringLiteral("aberg")}) {
        const RawAnswer answer = m_fixture.ask(user, CanAttach, {{"srcGuid", src}, {"tgtGuid", tgt}});
        QCOMPARE(answer.code, int(DispatchResult::OK));
        if (cycle) {
            const QVariantMap refused{{"success", false}, {"reason", CycleText.arg(guid(tgt), guid(src))}};
            QCOMPARE(answer.data, (QVariantMap{{"errorInfo", refused}}));
        } else {
            QCOMPARE(answer.data.value("errorInfo").toMap().value("success"), QVariant(true));
            QVERIFY(answer.data.contains("jsonResult"));
        }
    }
}

void TestWbsPlacement::attachNeedsTwoLiveTasksOrProjects_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("message");

    QTest::newRow("no parameters") << QVariantMap() << "Missing srcGuid";
    QTest::newRow("no srcGuid") << QVariantMap{{"tgtGuid", "P"}} << "Missing srcGuid";
    QTest::newRow("no tgtGuid") << QVariantMap{{"srcGuid", "TP"}} << "Missing tgtGuid";
    // Each guid is named; the source is checked first.
    QTest::newRow("empty source") << QVariantMap{{"srcGuid", ""}, {"tgtGuid", "P"}} << "";
    QTest::newRow("deleted source") << QVariantMap{{"srcGuid", "gone"}, {"tgtGuid", "P"}} << "gone";
    QTest::newRow("deleted target") << QVariantMap{{"srcGuid", "TP"}, {"tgtGuid", "gone"}} << "gone";
    QTest::newRow("unknown target") << QVariantMap{{"srcGuid", "TP"}, {"tgtGuid", TaskServerFixture::unknownGuid()}}
                                    << TaskServerFixture::unknownGuid();
    QTest::newRow("user as source") << QVariantMap{{"srcGuid", "aberg"}, {"tgtGuid", "P"}} << "aberg";
    QTest::newRow("user as target, source deleted")
        << QVariantMap{{"srcGuid", "gone"}, {"tgtGuid", "aberg"}} << "gone";
}

// ParameterError without data, for the administrator too; the message names what is missing or
// the guid that names no live task or project.
void TestWbsPlacement::attachNeedsTwoLiveTasksOrProjects()
{
    QFETCH(QVariantMap, params);
    QFETCH(QString, message);

    const RawAnswer answer = m_fixture.ask(QStringLiteral("admin"), CanAttach, params);
    QCOMPARE(answer.code, int(DispatchResult::ParameterError));
    QVERIFY(answer.data.isEmpty());
    if (message.startsWith(QLatin1String("Missing")))
        QCOMPARE(answer.message, message);
    else
        QVERIFY2(answer.message.endsWith(QLatin1Char(' ') + guid(message)), qPrintable(answer.message));
}

void TestWbsPlacement::detachAndMoveAlwaysAnswerYes_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");

    QTest::newRow("detach, no parameters") << "WbsCanDetach" << "admin" << QVariantMap();
    QTest::newRow("move, no parameters") << "WbsCanMove" << "admin" << QVariantMap();
    // The guids the client sends are not read: no right, another user's private task.
    QTest::newRow("detach, user without rights")
        << "WbsCanDetach" << "none" << QVariantMap{{"srcGuid", "TX"}, {"tgtGuid", "P"}};
    QTest::newRow("move, user without rights")
        << "WbsCanMove" << "none"
        << QVariantMap{{"moveObjGuid", "TX"}, {"moveSrcGuid", "P"}, {"moveTgtGuid", "P1"}};
}

void TestWbsPlacement::detachAndMoveAlwaysAnswerYes()
{
    QFETCH(QString, function);
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);

    const RawAnswer answer = m_fixture.ask(user, function, params);
    QCOMPARE(answer.code, int(DispatchResult::OK));
    QCOMPARE(answer.data, (QVariantMap{{"errorInfo", QVariantMap{{"success", true}}}}));
}

QTEST_GUILESS_MAIN(TestWbsPlacement)
#include "tst_wbsplacement.moc"
