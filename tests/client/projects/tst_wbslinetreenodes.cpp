// The work-breakdown nodes against the real server (a TaskAccount: P ⊃ P1 ⊃ P2 ⊃ TP2, TP in P,
// the owner's private TX): an attach the server refuses changes nothing; a project offered to a
// task node keeps its place; a task moved below another task lands through the save of the
// whole tree; a project moved without saving waits as "add" and "remove" until the tree is saved;
// unsaved nodes are detached without the server, and a branch left empty goes.

#include "application/orvoapplication.h"
#include "session/dirtyobject.h"
#include "session/linetree.h"
#include "projects/jsonwbslinetree.h"
#include "projects/wbslinetreebranchnode.h"
#include "projects/wbslinetreeprojectrootnode.h"
#include "projects/wbslinetreetasknode.h"
#include "protocol/dispatchresult.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"
#include "wbs/wbsclient.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;

// The tree's document as a save would send it; the display keys follow the session's caches,
// so only the shape and the actions are kept.
QJsonObject shape(const QJsonObject& object)
{
    QJsonObject result;
    for (const char* key : {"guid", "entityType", "branch", "action", "nodesMoved"}) {
        if (object.contains(key))
            result.insert(key, object.value(key));
    }
    QJsonArray children;
    for (const QJsonValue& child : object.value("children").toArray())
        children.append(shape(child.toObject()));
    if (!children.isEmpty())
        result.insert("children", children);
    return result;
}

QJsonObject shapeOf(LineTree& tree)
{
    QJsonObject document;
    if (!JsonWbsLineTree(&tree).write(document))
        return QJsonObject();
    return shape(document.value("rootNode").toObject());
}

} // namespace

class tst_WbsLineTreeNodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void refusedAttachChangesNothing_data();
    void refusedAttachChangesNothing();
    void projectOfferedToTaskKeepsItsPlace();
    void taskMovedBelowTaskLandsThroughTheTree();
    void projectMovedWithoutSavingWaitsForTheSave();
    void unsavedNodesLeaveWithoutTheServer();
    void secondMoveTakesTheStagedPlace();
    void refusedSaveKeepsTheArrangement();

private:
    OrvoSession& session() { return m_gina->session; }
    // A fresh tree of the labelled project as gina's session loads it; false when not loaded.
    bool load(LineTree& tree, const QString& label);
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // The labels of the children stored below the labelled entity, sorted.
    QStringList storedChildren(const QString& label) const { return m_fixture.linksFrom(label, "child"); }

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_gina;
};

void tst_WbsLineTreeNodes::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.module = QStringLiteral("WbsServer");
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    QVERIFY(m_fixture.start());
    m_gina = std::make_unique<DesktopSession>();
    m_gina->useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    QVERIFY(m_gina->login());
}

void tst_WbsLineTreeNodes::cleanupTestCase()
{
    m_gina.reset();
    m_fixture.stop();
}

bool tst_WbsLineTreeNodes::load(LineTree& tree, const QString& label)
{
    tree.setSession(&session());
    auto* client = session().createClient<AppServer::WbsClient>(OrvoSession::Main);
    if (!client)
        return false;
    // The answer comes from the module's thread; it is taken queued into this one.
    QObject context;
    bool read = false;
    bool answered = false;
    QObject::connect(client, &AppServer::WbsClient::loadTreeResult, &context,
                     [&tree, &read, &answered](const QJsonObject& errorInfo, const QJsonObject& jsonResult) {
                         answered = true;
                         read = errorInfo.value("success").toBool() && JsonWbsLineTree(&tree).read(jsonResult);
                     });
    client->loadTree(guid(label), {}, {}, {}, {});
    client->setDone();
    if (!QTest::qWaitFor([&answered] { return answered; }, Wait))
        return false;
    tree.dirtyObject()->clear();
    return read && QTest::qWaitFor([&tree] { return !tree.busyObject()->isBusy(); }, Wait);
}

void tst_WbsLineTreeNodes::refusedAttachChangesNothing_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<QString>("entity");
    // The response code of the server's refusal; none when the client refused without asking.
    QTest::addColumn<QVariant>("code");

    const QVariant denied(int(AppServer::DispatchResult::AccessDenied));
    // Another user's private task or project: the server refuses gina the access.
    QTest::newRow("private task to the project") << "P" << "TX" << denied;
    QTest::newRow("private task to a task") << "TP" << "TX" << denied;
    QTest::newRow("private project to a sub-project") << "P1" << "PX" << denied;
    QTest::newRow("ancestor below its descendant") << "TP2" << "P1" << QVariant();
    QTest::newRow("a node below itself") << "TP" << "TP" << QVariant();
    QTest::newRow("again into the default branch") << "P2" << "TP2" << QVariant();
}

void tst_WbsLineTreeNodes::refusedAttachChangesNothing()
{
    QFETCH(QString, receiver);
    QFETCH(QString, entity);
    QFETCH(QVariant, code);

    LineTree tree;
    QVERIFY(load(tree, "P"));
    const QJsonObject before = shapeOf(tree);
    const QStringList stored = storedChildren(receiver);
    auto* node = qobject_cast<WbsLineTreeNode*>(tree.findNode(guid(receiver)));
    QVERIFY(node);

    const AsyncOutcome outcome = outcomeOf(node->attachWbsEntity(guid(entity)), Wait);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.error, code);
    QCOMPARE(shapeOf(tree), before);
    QVERIFY(!tree.dirtyObject()->dirty());
    QVERIFY(!tree.busyObject()->isBusy());
    QCOMPARE(storedChildren(receiver), stored);
}

void tst_WbsLineTreeNodes::projectOfferedToTaskKeepsItsPlace()
{
    LineTree tree;
    QVERIFY(load(tree, "P"));
    const QJsonObject before = shapeOf(tree);
    auto* tp = qobject_cast<WbsLineTreeTaskNode*>(tree.findNode(guid("TP")));
    LineTreeNode* p2 = tree.findNode(guid("P2"));
    QVERIFY(tp && p2);

    // The server agrees (gina may place P2 anywhere); the task node takes no project.
    const AsyncOutcome outcome = outcomeOf(tp->attachWbsEntity(guid("P2")), Wait);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QCOMPARE(p2->status(), LineTreeSemantics::StatusAttached);
    QVERIFY(!tp->hasChildNodes());
    QCOMPARE(shapeOf(tree), before);
    QVERIFY(!tree.dirtyObject()->dirty());
    QCOMPARE(storedChildren("P1"), QStringList({"P2"}));
}

void tst_WbsLineTreeNodes::taskMovedBelowTaskLandsThroughTheTree()
{
    LineTree tree;
    QVERIFY(load(tree, "P"));
    auto* tp = qobject_cast<WbsLineTreeTaskNode*>(tree.findNode(guid("TP")));
    LineTreeNode* oldPlace = tree.findNode(guid("TP2"));
    QVERIFY(tp && oldPlace);
    QAbstractItemModelTester tester(tp->verticalNodes(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    const AsyncOutcome outcome = outcomeOf(tp->attachWbsEntity(guid("TP2")), Wait);
    QVERIFY(outcome.finished);
    QVERIFY(outcome.success);
    QCOMPARE(oldPlace->status(), LineTreeSemantics::StatusRemove);
    QCOMPARE(tp->verticalChildren().size(), 1);
    LineTreeNode* placed = tp->verticalChildren().at(0);
    QCOMPARE(placed->guid(), guid("TP2"));
    // Below a task the new node keeps its status until the tree is read again.
    QCOMPARE(placed->status(), LineTreeSemantics::StatusAdd);
    QVERIFY(!tree.dirtyObject()->dirty());
    QCOMPARE(storedChildren("TP"), QStringList({"TP2"}));
    QCOMPARE(storedChildren("P2"), QStringList());

    // Back where it was, for the cases after this one.
    LineTree again;
    QVERIFY(load(again, "P"));
    auto* p2 = qobject_cast<WbsLineTreeProjectNode*>(again.findNode(guid("P2")));
    QVERIFY(p2);
    QVERIFY(outcomeOf(p2->attachWbsEntity(guid("TP2")), Wait).success);
    QCOMPARE(storedChildren("P2"), QStringList({"TP2"}));
    QCOMPARE(storedChildren("TP"), QStringList());
}

void tst_WbsLineTreeNodes::projectMovedWithoutSavingWaitsForTheSave()
{
    LineTree tree;
    QVERIFY(load(tree, "P"));
    auto* root = qobject_cast<WbsLineTreeProjectRootNode*>(tree.rootNode());
    LineTreeNode* oldPlace = tree.findNode(guid("P2"));
    QVERIFY(root && oldPlace);

    const AsyncOutcome outcome = outcomeOf(root->attachWbsEntity(guid("P2"), false), Wait);
    QVERIFY(outcome.success);
    QCOMPARE(oldPlace->status(), LineTreeSemantics::StatusRemove);
    WbsLineTreeBranchNode* defaultBranch = root->existingBranchNode(QString());
    QVERIFY(defaultBranch);
    LineTreeNode* placed = defaultBranch->findNode(guid("P2"), LineTreeNode::FindModeChildren);
    QVERIFY(placed);
    QCOMPARE(placed->status(), LineTreeSemantics::StatusAdd);
    QVERIFY(tree.dirtyObject()->dirty());
    QCOMPARE(storedChildren("P1"), QStringList({"P2"}));
    // The moved project brings its own subtree along.
    QVERIFY(placed->findNode(guid("TP2"), LineTreeNode::FindModeRecursive));

    const AsyncOutcome saved = outcomeOf(root->save(), Wait);
    QVERIFY(saved.success);
    QVERIFY(!tree.dirtyObject()->dirty());
    QCOMPARE(storedChildren("P"), QStringList({"P1", "P2", "TP"}));
    QCOMPARE(storedChildren("P1"), QStringList());

    // Back below P1 through P1's branch, saved at once: the save of P1 alone takes P2 from P,
    // and the new node counts as attached.
    LineTree again;
    QVERIFY(load(again, "P"));
    auto* p1 = qobject_cast<WbsLineTreeProjectNode*>(again.findNode(guid("P1")));
    LineTreeNode* atP = again.findNode(guid("P2"));
    QVERIFY(p1 && atP);
    QVERIFY(outcomeOf(p1->branchNode(QString())->attachWbsEntity(guid("P2")), Wait).success);
    LineTreeNode* back = p1->existingBranchNode(QString())->findNode(guid("P2"), LineTreeNode::FindModeChildren);
    QVERIFY(back);
    QCOMPARE(back->status(), LineTreeSemantics::StatusAttached);
    QCOMPARE(atP->status(), LineTreeSemantics::StatusRemove);
    QCOMPARE(storedChildren("P1"), QStringList({"P2"}));
    QCOMPARE(storedChildren("P"), QStringList({"P1", "TP"}));
}

void tst_WbsLineTreeNodes::unsavedNodesLeaveWithoutTheServer()
{
    LineTree tree;
    QVERIFY(load(tree, "P"));
    auto* root = qobject_cast<WbsLineTreeProjectRootNode*>(tree.rootNode());
    // TQ into a new branch "Neu" of P, not saved.
    WbsLineTreeBranchNode* fresh = root->branchNode(QStringLiteral("Neu"));
    QVERIFY(outcomeOf(fresh->attachWbsEntity(guid("TQ"), false), Wait).success);
    QPointer<LineTreeNode> added = fresh->findNode(guid("TQ"), LineTreeNode::FindModeChildren);
    QVERIFY(added);
    QCOMPARE(root->countChildren(EntitySemantics::EntityTask), 3);
    QCOMPARE(root->countChildren(EntitySemantics::EntityProject), 2);
    // The new node's card loads its task first.
    QTRY_VERIFY_WITH_TIMEOUT(!tree.busyObject()->isBusy(), Wait);

    AsyncResult* detached = root->detachWbsEntity(guid("TQ"), true);
    // A save would keep the tree busy from here on.
    QVERIFY(!tree.busyObject()->isBusy());
    const AsyncOutcome outcome = outcomeOf(detached, Wait);
    QVERIFY(outcome.success);
    QTRY_VERIFY_WITH_TIMEOUT(!added, Wait);
    // The branch asked to go once it was empty.
    QTRY_COMPARE_WITH_TIMEOUT(root->existingBranchNode(QStringLiteral("Neu")), nullptr, Wait);
    QCOMPARE(root->horizontalChildren().size(), 1);
    QCOMPARE(storedChildren("Q"), QStringList({"TQ"}));

    // A saved node is only marked; twice marked fails.
    auto* p1Branch = qobject_cast<WbsLineTreeBranchNode*>(tree.findNode(guid("P1"))->horizontalChildren().value(0));
    QVERIFY(p1Branch);
    QVERIFY(outcomeOf(p1Branch->detachWbsEntity(guid("P2"), false), Wait).success);
    QCOMPARE(tree.findNode(guid("P2"))->status(), LineTreeSemantics::StatusRemove);
    QVERIFY(!outcomeOf(p1Branch->detachWbsEntity(guid("P2"), false), Wait).success);
    // Nothing of it below a branch: done; below a task: failed.
    QVERIFY(outcomeOf(p1Branch->detachWbsEntity(guid("TQ"), false), Wait).success);
    auto* tp = qobject_cast<WbsLineTreeNode*>(tree.findNode(guid("TP")));
    QVERIFY(!outcomeOf(tp->detachWbsEntity(guid("TQ"), false), Wait).success);
    QCOMPARE(storedChildren("P2"), QStringList({"TP2"}));
}

void tst_WbsLineTreeNodes::secondMoveTakesTheStagedPlace()
{
    // TP goes below P2, then, before any save, below P1: the place it took first is given up,
    // not its original one (already to be removed), so it ends in one place only.
    LineTree tree;
    QVERIFY(load(tree, "P"));
    auto* p2 = qobject_cast<WbsLineTreeProjectNode*>(tree.findNode(guid("P2")));
    auto* p1 = qobject_cast<WbsLineTreeProjectNode*>(tree.findNode(guid("P1")));
    LineTreeNode* original = tree.findNode(guid("TP"));
    QVERIFY(p1 && p2 && original);
    QVERIFY(outcomeOf(p2->attachWbsEntity(guid("TP"), false), Wait).success);
    LineTreeNode* first = p2->existingBranchNode(QString())->findNode(guid("TP"), LineTreeNode::FindModeChildren);
    QVERIFY(first);
    QVERIFY(outcomeOf(p1->attachWbsEntity(guid("TP"), false), Wait).success);
    QCOMPARE(original->status(), LineTreeSemantics::StatusRemove);
    QCOMPARE(first->status(), LineTreeSemantics::StatusRemove);

    QVERIFY(outcomeOf(qobject_cast<WbsLineTreeNode*>(tree.rootNode())->save(), Wait).success);
    QCOMPARE(storedChildren("P1"), QStringList({"P2", "TP"}));
    QCOMPARE(storedChildren("P2"), QStringList({"TP2"}));
    QCOMPARE(storedChildren("P"), QStringList({"P1"}));

    // Back into P.
    LineTree again;
    QVERIFY(load(again, "P"));
    QVERIFY(outcomeOf(qobject_cast<WbsLineTreeNode*>(again.rootNode())->attachWbsEntity(guid("TP")), Wait).success);
    QCOMPARE(storedChildren("P"), QStringList({"P1", "TP"}));
    QCOMPARE(storedChildren("P1"), QStringList({"P2"}));
}

void tst_WbsLineTreeNodes::refusedSaveKeepsTheArrangement()
{
    // One tree stages TP below TP2; meanwhile another saves TP2 below TP, so the staged save
    // would close a cycle.
    LineTree staged;
    QVERIFY(load(staged, "P"));
    auto* tp2 = qobject_cast<WbsLineTreeTaskNode*>(staged.findNode(guid("TP2")));
    LineTreeNode* oldTp = staged.findNode(guid("TP"));
    QVERIFY(tp2 && oldTp);
    QVERIFY(outcomeOf(tp2->attachWbsEntity(guid("TP"), false), Wait).success);
    LineTree other;
    QVERIFY(load(other, "P"));
    QVERIFY(outcomeOf(qobject_cast<WbsLineTreeNode*>(other.findNode(guid("TP")))->attachWbsEntity(guid("TP2")), Wait)
                .success);
    QCOMPARE(storedChildren("TP"), QStringList({"TP2"}));

    const QJsonObject before = shapeOf(staged);
    const AsyncOutcome outcome = outcomeOf(qobject_cast<WbsLineTreeNode*>(staged.rootNode())->save(), Wait);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.error, QVariant(int(AppServer::DispatchResult::ExecError)));
    QVERIFY(staged.dirtyObject()->dirty());
    QCOMPARE(oldTp->status(), LineTreeSemantics::StatusRemove);
    QCOMPARE(tp2->verticalChildren().value(0)->status(), LineTreeSemantics::StatusAdd);
    QCOMPARE(shapeOf(staged), before);
    QCOMPARE(storedChildren("TP"), QStringList({"TP2"}));
    QCOMPARE(storedChildren("P"), QStringList({"P1", "TP"}));
}

QTEST_MAIN(tst_WbsLineTreeNodes)
#include "tst_wbslinetreenodes.moc"
