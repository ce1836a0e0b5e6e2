// The work-breakdown tree against the real server (a TaskAccount: P ⊃ P1 ⊃ P2 ⊃ TP2, TP in P,
// TQ in Q; a project D with three tasks; the branch tags "Phase 1" and "Phase 2"): loading,
// saving only on the server's confirmation, two users arranging the same tree, moves into
// branches, duplication and the pushes that tell the owner to refresh; and a large answer read
// into the nodes between other events.

#include "application/orvoapplication.h"
#include "foundation/busyobject.h"
#include "session/dirtyobject.h"
#include "projects/jsonwbslinetree.h"
#include "projects/wbslinetree.h"
#include "projects/wbslinetreebranchnode.h"
#include "projects/wbslinetreeprojectrootnode.h"
#include "projects/wbslinetreetasknode.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/pushsubscription.h"
#include "support/taskserverfixture.h"
#include "tasks/taskclient.h"
#include "timetracking/timeeffortclient.h"
#include "wbs/wbsclient.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
constexpr qint32 TagType = 3;

// Whether any node of the document still carries a staged action.
bool hasAction(const QJsonObject& node)
{
    if (node.contains(QStringLiteral("action")))
        return true;
    for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray()) {
        if (hasAction(child.toObject()))
            return true;
    }
    return false;
}

// A document of a project with sub-projects in three branches, each holding a column of tasks
// with a subtask below every tenth.
QJsonObject largeDocument(int projects, int tasksEach)
{
    const auto node = [](const QString& guid, const char* type) {
        return QJsonObject{{"guid", guid}, {"entityType", QString::fromLatin1(type)}};
    };
    QJsonArray subProjects;
    for (int p = 0; p < projects; ++p) {
        QJsonArray tasks;
        for (int t = 0; t < tasksEach; ++t) {
            QJsonObject task = node(QStringLiteral("t%1.%2").arg(p).arg(t), "task");
            if (t % 10 == 0)
                task.insert("children", QJsonArray{node(QStringLiteral("s%1.%2").arg(p).arg(t), "task")});
            tasks.append(task);
        }
        QJsonObject project = node(QStringLiteral("p%1").arg(p), "project");
        project.insert("children", tasks);
        project.insert("branch", QStringLiteral("Phase %1").arg(p % 3));
        subProjects.append(project);
    }
    QJsonObject root = node(QStringLiteral("root"), "project");
    root.insert("children", subProjects);
    return QJsonObject{{"metaInfo", QJsonObject{{"version", 1}}}, {"rootNode", root}};
}

int countNodes(const LineTreeNode* node)
{
    if (!node)
        return 0;
    int count = 1;
    for (const QVector<LineTreeNode*>* list : {&node->verticalChildren(), &node->horizontalChildren()}) {
        for (const LineTreeNode* child : *list)
            count += countNodes(child);
    }
    return count;
}

// Every node's kind, guid, branch name and both child lists in order.
QJsonObject shapeOf(const LineTreeNode* node)
{
    const auto listOf = [](const QVector<LineTreeNode*>& children) {
        QJsonArray list;
        for (const LineTreeNode* child : children)
            list.append(shapeOf(child));
        return list;
    };
    return {{"kind", node->componentIndex()},
            {"guid", node->guid()},
            {"branch", node->property("branchName").toString()},
            {"vertical", listOf(node->verticalChildren())},
            {"horizontal", listOf(node->horizontalChildren())}};
}

} // namespace

class tst_WbsLineTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void loadReadsTheStructure_data();
    void loadReadsTheStructure();
    void secondLoadWhilePendingIsReadToo();
    void saveSendsNothingForCleanOrBusyTree();
    void reloadAskedWhileStagingKeepsTheArrangement();
    void refusedSaveOfTwoUsersKeepsTheArrangement();
    void confirmedSaveReloadsOnceAndSendsNoOldAdd();
    void branchRenameMovesEveryChild();
    void taskBelowTaskMovesIntoNamedBranch();
    void duplicatedProjectNamesItsCopy();
    void pushesOfShownEntitiesOnly_data();
    void pushesOfShownEntitiesOnly();
    void largeAnswerIsReadBetweenOtherEvents();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // A tree of the user's session with the labelled root loaded; false when not loaded.
    bool load(WbsLineTree& tree, DesktopSession& user, const QString& label);
    QStringList storedChildren(const QString& label) const { return m_fixture.linksFrom(label, "child"); }
    // "child label|branch name" of the labelled project's stored branch links, sorted.
    QStringList storedBranches(const QString& label) const;
    // The project's entity back below its place, saved at once through a fresh tree of aberg.
    bool moveBack(const QString& entity, const QString& project, const QString& branch = QString());
    // The session's user stores the labelled task's name again, which pushes its change.
    bool rename(const QString& session, const QString& label);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_gina;
    std::unique_ptr<DesktopSession> m_aberg;
};

void tst_WbsLineTree::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.module = QStringLiteral("WbsServer");
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin"), QStringLiteral("aberg")};
    qRegisterMetaType<EntitySemantics::EntityType>();
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        // Branch names find their tags; neither user may create tags.
        for (const char* tag : {"Phase 1", "Phase 2"}) {
            if (!account.addEntity(db, QString::fromLatin1(tag), TagType))
                return false;
        }
        // A copy needs every required value: the priority too.
        const auto prioritise = [db, &account](const QString& label) {
            return SqlRows::run(db,
                                QStringLiteral("INSERT OR REPLACE INTO field_priority_data (entity_id, field_value_id)"
                                               " SELECT e.entity_id, min(o.id) FROM entity_data e,"
                                               " field_priority_options o WHERE e.guid = ?"),
                                {account.guid(label)});
        };
        if (!account.addEntity(db, QStringLiteral("D"), TaskAccount::ProjectType) || !prioritise("D"))
            return false;
        for (const char* task : {"D1", "D2", "D3"}) {
            const QString label = QString::fromLatin1(task);
            if (!account.addEntity(db, label, TaskAccount::TaskType) || !account.addChild(db, "D", label)
                || !prioritise(label))
                return false;
        }
        return true;
    }));
    // Children placed through the structure have a branch too (the unnamed one here).
    for (const char* task : {"D1", "D2", "D3"})
        QVERIFY(m_fixture.addLink("branch", "D", QString::fromLatin1(task)));
    const QStringList pushes = QStringList{AppServer::WbsClient::wbsSavedPushId()} + AppServer::TaskClient::pushIds()
                               + AppServer::TimeEffortClient::pushIds();
    for (auto* user : {&m_gina, &m_aberg}) {
        *user = std::make_unique<DesktopSession>();
        (*user)->useAccount(m_fixture.server(), user == &m_gina ? QStringLiteral("gina") : QStringLiteral("aberg"),
                            TaskAccount::password());
        QVERIFY((*user)->login());
        QVERIFY(subscribeAll((*user)->session, pushes, Wait));
    }
}

void tst_WbsLineTree::cleanupTestCase()
{
    m_gina.reset();
    m_aberg.reset();
    m_fixture.stop();
}

bool tst_WbsLineTree::load(WbsLineTree& tree, DesktopSession& user, const QString& label)
{
    tree.setSession(&user.session);
    const AsyncOutcome outcome = outcomeOf(tree.load(guid(label)), Wait);
    return outcome.success && QTest::qWaitFor([&tree] { return !tree.busyObject()->isBusy(); }, Wait);
}

QStringList tst_WbsLineTree::storedBranches(const QString& label) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    const QStringList rows = m_fixture.shell(
        QStringLiteral("SELECT c.guid, ifnull(n.field_value, '') FROM field_relative_data r"
                       " JOIN entity_data p ON p.entity_id = r.entity_id"
                       " JOIN entity_data c ON c.entity_id = r.field_value_id"
                       " JOIN field_relative_options o ON o.id = r.field_option_id"
                       " LEFT JOIN field_name_data n ON n.entity_id = r.field_context_id"
                       " WHERE p.guid = '%1' AND o.field_value = 'branch'")
            .arg(guid(label)));
    QStringList branches;
    for (const QString& row : rows)
        branches << m_fixture.account.labelOf(row.section(QLatin1Char('|'), 0, 0)) + QLatin1Char('|')
                        + row.section(QLatin1Char('|'), 1);
    branches.sort();
    return branches;
}

bool tst_WbsLineTree::moveBack(const QString& entity, const QString& project, const QString& branch)
{
    WbsLineTree tree;
    if (!load(tree, *m_aberg, "P"))
        return false;
    auto* target = qobject_cast<WbsLineTreeProjectNode*>(tree.findNode(guid(project)));
    return target && outcomeOf(target->branchNode(branch)->attachWbsEntity(guid(entity)), Wait).success
           && QTest::qWaitFor([&tree] { return !tree.busyObject()->isBusy(); }, Wait);
}

void tst_WbsLineTree::loadReadsTheStructure_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("entityType");
    QTest::addColumn<QStringList>("known");

    QTest::newRow("no guid") << "" << int(EntitySemantics::EntityAny) << QStringList();
    QTest::newRow("project") << "P" << int(EntitySemantics::EntityProject)
                             << QStringList{"P", "P1", "P2", "TP", "TP2"};
    QTest::newRow("task") << "TP" << int(EntitySemantics::EntityTask) << QStringList{"TP"};
}

void tst_WbsLineTree::loadReadsTheStructure()
{
    QFETCH(QString, root);
    QFETCH(int, entityType);
    QFETCH(QStringList, known);

    WbsLineTree tree;
    tree.setSession(&m_gina->session);
    QSignalSpy aboutToLoad(&tree, &LineTree::aboutToLoad);
    QSignalSpy loaded(&tree, &LineTree::loaded);
    if (root.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Entity guid not set\\."));
    const AsyncOutcome outcome = outcomeOf(tree.load(root.isEmpty() ? QString() : guid(root)), Wait);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.success, !root.isEmpty());
    QCOMPARE(aboutToLoad.count(), root.isEmpty() ? 0 : 1);
    QCOMPARE(loaded.count(), root.isEmpty() ? 0 : 1);
    QCOMPARE(int(tree.entityType()), entityType);
    QCOMPARE(tree.rootGuid(), root.isEmpty() ? QString() : guid(root));
    QVERIFY(!tree.dirtyObject()->dirty());
    for (const QString& label : known)
        QVERIFY2(tree.isGuidKnown(guid(label)), qPrintable(label));
    QVERIFY(!tree.isGuidKnown(guid("TQ")));
}

void tst_WbsLineTree::secondLoadWhilePendingIsReadToo()
{
    WbsLineTree tree;
    tree.setSession(&m_gina->session);
    QSignalSpy loaded(&tree, &LineTree::loaded);
    // Both results are watched before either can finish (a finished one deletes itself).
    QList<bool> successes;
    QObject context;
    for (const char* label : {"P", "TP"}) {
        AsyncResult* result = tree.load(guid(label));
        connect(result, &AsyncResult::finished, &context, [result, &successes] { successes << result->isSuccess(); });
    }
    QTRY_COMPARE_WITH_TIMEOUT(successes.size(), 2, Wait);
    QCOMPARE(successes, (QList<bool>{true, true}));
    QCOMPARE(loaded.count(), 2);
    // The answers come in the order asked: the task's is read last.
    QCOMPARE(tree.entityType(), EntitySemantics::EntityTask);
    QCOMPARE(tree.rootGuid(), guid("TP"));
    QVERIFY(!tree.isGuidKnown(guid("P1")));
}

void tst_WbsLineTree::saveSendsNothingForCleanOrBusyTree()
{
    WbsLineTree tree;
    QVERIFY(load(tree, *m_gina, "P"));
    QSignalSpy aboutToSave(&tree, &WbsLineTree::aboutToSave);
    const AsyncOutcome clean = outcomeOf(tree.save(), Wait);
    QVERIFY(clean.finished);
    QVERIFY(!clean.success);

    // A staged move while a load is on its way: the save would send what the answer replaces.
    auto* root = qobject_cast<WbsLineTreeProjectRootNode*>(tree.rootNode());
    QVERIFY(root);
    QVERIFY(outcomeOf(root->attachWbsEntity(guid("P2"), false), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(!tree.busyObject()->isBusy(), Wait);
    QVERIFY(tree.dirtyObject()->dirty());
    AsyncResult* loading = tree.load(guid("P"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Is busy\\."));
    const AsyncOutcome busy = outcomeOf(tree.save(), Wait);
    QVERIFY(busy.finished);
    QVERIFY(!busy.success);
    QCOMPARE(aboutToSave.count(), 0);
    QVERIFY(outcomeOf(loading, Wait).success);
    QCOMPARE(storedChildren("P1"), QStringList{"P2"});
}

// Another user's change is announced while the user's move waits for the server's consent: the
// tree was clean when the reload was asked for and holds the staged move when it would run.
void tst_WbsLineTree::reloadAskedWhileStagingKeepsTheArrangement()
{
    WbsLineTree tree;
    QVERIFY(load(tree, *m_gina, "P"));
    QSignalSpy loads(&tree, &WbsLineTree::aboutToLoad);
    auto* root = qobject_cast<WbsLineTreeProjectRootNode*>(tree.rootNode());
    QVERIFY(root);
    AsyncResult* staging = root->attachWbsEntity(guid("P2"), false);
    QVERIFY(tree.busyObject()->isBusy());
    tree.reloadWhenIdle();
    QVERIFY(outcomeOf(staging, Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(!tree.busyObject()->isBusy(), Wait);
    QCOMPARE(loads.count(), 0);
    QVERIFY(tree.dirtyObject()->dirty());
    // The stored place is marked for removal, the staged one stands.
    QVERIFY(tree.findNode(guid("P2"), LineTreeSemantics::StatusAttached));
    QVERIFY(tree.findNode(guid("P2"), LineTreeSemantics::StatusRemove));
    QCOMPARE(storedChildren("P1"), QStringList{"P2"});
}

void tst_WbsLineTree::refusedSaveOfTwoUsersKeepsTheArrangement()
{
    // Gina stages TP2 below TP; meanwhile aberg saves TP below TP2: her save would close a cycle.
    WbsLineTree gina;
    QVERIFY(load(gina, *m_gina, "P"));
    QSignalSpy remote(&gina, &WbsLineTree::wbsChangedRemotely);
    auto* tp = qobject_cast<WbsLineTreeTaskNode*>(gina.findNode(guid("TP")));
    LineTreeNode* oldTp2 = gina.findNode(guid("TP2"));
    QVERIFY(tp && oldTp2);
    QVERIFY(outcomeOf(tp->attachWbsEntity(guid("TP2"), false), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(!gina.busyObject()->isBusy(), Wait);
    QVERIFY(gina.dirtyObject()->dirty());

    WbsLineTree aberg;
    QVERIFY(load(aberg, *m_aberg, "P"));
    auto* abergTp2 = qobject_cast<WbsLineTreeTaskNode*>(aberg.findNode(guid("TP2")));
    QVERIFY(abergTp2);
    QVERIFY(outcomeOf(abergTp2->attachWbsEntity(guid("TP")), Wait).success);
    QCOMPARE(storedChildren("TP2"), QStringList{"TP"});
    QTRY_VERIFY_WITH_TIMEOUT(!remote.isEmpty(), Wait);
    QCOMPARE(remote.last().at(0).toString(), guid("aberg"));
    // The push that told of aberg's save also reloads gina's shared records of the moved tasks,
    // and the tree is busy until they are in: a busy tree refuses a save, so her save button
    // waits for it as well.
    QTRY_VERIFY_WITH_TIMEOUT(!gina.busyObject()->isBusy(), Wait);

    QSignalSpy saved(&gina, &WbsLineTree::saved);
    const AsyncOutcome outcome = outcomeOf(gina.save(), Wait);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QCOMPARE(saved.count(), 0);
    QVERIFY(gina.dirtyObject()->dirty());
    QCOMPARE(oldTp2->status(), LineTreeSemantics::StatusRemove);
    QCOMPARE(tp->verticalChildren().size(), 1);
    QCOMPARE(tp->verticalChildren().at(0)->status(), LineTreeSemantics::StatusAdd);
    // The server's reason, with both tasks named as the user knows them.
    const QString reason = outcome.error.toString();
    QVERIFY2(reason.contains(guid("TP")) && reason.contains(guid("TP2")), qPrintable(reason));
    const auto named = [this](const QString& label) {
        return QStringLiteral("(%1) %2").arg(m_fixture.cell(
            QStringLiteral("SELECT display_id FROM field_displayid_data JOIN entity_data USING (entity_id)"
                           " WHERE guid = '%1'").arg(guid(label))), label);
    };
    const QString expected = QString(reason).replace(guid("TP2"), named("TP2")).replace(guid("TP"), named("TP"));
    QCOMPARE(gina.describeGuids(reason), expected);
    QVERIFY(!gina.describeGuids(reason).contains(QLatin1Char('{')));
    QCOMPARE(storedChildren("TP"), QStringList());

    // Discarding shows aberg's arrangement.
    QVERIFY(load(gina, *m_gina, "P"));
    QVERIFY(!gina.dirtyObject()->dirty());
    LineTreeNode* tp2 = gina.findNode(guid("TP2"));
    QVERIFY(tp2 && tp2->findNode(guid("TP"), LineTreeNode::FindModeChildren));
    QCOMPARE(storedChildren("TP2"), QStringList{"TP"});

    QVERIFY(moveBack("TP", "P"));
    QCOMPARE(storedChildren("P"), (QStringList{"P1", "TP"}));
    QCOMPARE(storedChildren("TP2"), QStringList());
}

void tst_WbsLineTree::confirmedSaveReloadsOnceAndSendsNoOldAdd()
{
    WbsLineTree gina;
    QVERIFY(load(gina, *m_gina, "P"));
    auto* p1 = qobject_cast<WbsLineTreeProjectNode*>(gina.findNode(guid("P1")));
    QVERIFY(p1);
    QVERIFY(outcomeOf(p1->attachWbsEntity(guid("TP"), false), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(!gina.busyObject()->isBusy(), Wait);

    QSignalSpy aboutToLoad(&gina, &LineTree::aboutToLoad);
    QSignalSpy loaded(&gina, &LineTree::loaded);
    AsyncResult* saving = gina.save();
    // Every wish to reload while the save is on its way ends in the one reload.
    gina.reloadWhenIdle();
    gina.reloadWhenIdle();
    QVERIFY(outcomeOf(saving, Wait).success);
    QVERIFY(!gina.dirtyObject()->dirty());
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!gina.busyObject()->isBusy(), Wait);
    QCOMPARE(aboutToLoad.count(), 1);
    QCOMPARE(storedChildren("P1"), (QStringList{"P2", "TP"}));
    QJsonObject document;
    QVERIFY(JsonWbsLineTree(&gina).write(document));
    QVERIFY(!hasAction(document.value("rootNode").toObject()));

    // Aberg takes TP back into P; gina's next save of another move leaves it there.
    QVERIFY(moveBack("TP", "P"));
    auto* root = qobject_cast<WbsLineTreeProjectRootNode*>(gina.rootNode());
    QVERIFY(outcomeOf(root->attachWbsEntity(guid("P2"), false), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(!gina.busyObject()->isBusy(), Wait);
    QVERIFY(outcomeOf(gina.save(), Wait).success);
    QCOMPARE(storedChildren("P"), (QStringList{"P1", "P2", "TP"}));
    QCOMPARE(storedChildren("P1"), QStringList());

    QVERIFY(moveBack("P2", "P1"));
    QCOMPARE(storedChildren("P"), (QStringList{"P1", "TP"}));
    QTRY_VERIFY_WITH_TIMEOUT(!gina.busyObject()->isBusy(), Wait);
}

void tst_WbsLineTree::branchRenameMovesEveryChild()
{
    WbsLineTree gina;
    QVERIFY(load(gina, *m_gina, "P"));
    auto* root = qobject_cast<WbsLineTreeProjectRootNode*>(gina.rootNode());
    QVERIFY(root);
    WbsLineTreeBranchNode* unnamed = root->existingBranchNode(QString());
    QVERIFY(unnamed);

    // Its own name: nothing changes.
    gina.setBranchName(unnamed, QString());
    const QStringList before = storedBranches("P");
    QTRY_VERIFY_WITH_TIMEOUT(!gina.busyObject()->isBusy(), Wait);
    QCOMPARE(storedBranches("P"), before);

    gina.setBranchName(unnamed, QStringLiteral("Phase 1"));
    QTRY_COMPARE_WITH_TIMEOUT(storedBranches("P"), (QStringList{"P1|Phase 1", "TP|Phase 1"}), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!gina.busyObject()->isBusy(), Wait);
    QCOMPARE(storedChildren("P"), (QStringList{"P1", "TP"}));
    QCOMPARE(storedChildren("P1"), QStringList{"P2"});
    // The reload after the confirmed saves shows the branch holding both.
    QTRY_VERIFY_WITH_TIMEOUT(
        qobject_cast<WbsLineTreeProjectRootNode*>(gina.rootNode())->existingBranchNode(QString()) == nullptr, Wait);
    WbsLineTreeBranchNode* phase =
        qobject_cast<WbsLineTreeProjectRootNode*>(gina.rootNode())->existingBranchNode(QStringLiteral("Phase 1"));
    QVERIFY(phase);
    QVERIFY(phase->findNode(guid("P1"), LineTreeNode::FindModeChildren));
    QVERIFY(phase->findNode(guid("TP"), LineTreeNode::FindModeChildren));

    gina.setBranchName(phase, QString());
    QTRY_VERIFY_WITH_TIMEOUT(!storedBranches("P").join(',').contains("Phase 1"), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!gina.busyObject()->isBusy(), Wait);
    QCOMPARE(storedChildren("P"), (QStringList{"P1", "TP"}));
}

void tst_WbsLineTree::taskBelowTaskMovesIntoNamedBranch()
{
    WbsLineTree gina;
    QVERIFY(load(gina, *m_gina, "P"));
    auto* tp = qobject_cast<WbsLineTreeTaskNode*>(gina.findNode(guid("TP")));
    QVERIFY(tp);
    QVERIFY(outcomeOf(tp->attachWbsEntity(guid("TP2")), Wait).success);
    QCOMPARE(storedChildren("TP"), QStringList{"TP2"});
    QTRY_VERIFY_WITH_TIMEOUT(!gina.busyObject()->isBusy(), Wait);
    tp = qobject_cast<WbsLineTreeTaskNode*>(gina.findNode(guid("TP")));
    QVERIFY(tp);
    auto* nested = qobject_cast<WbsLineTreeTaskNode*>(tp->findNode(guid("TP2"), LineTreeNode::FindModeChildren));
    QVERIFY(nested);

    // The nearest project above TP2 is P.
    gina.setBranchName(nested, QStringLiteral("Phase 2"));
    QTRY_COMPARE_WITH_TIMEOUT(storedChildren("TP"), QStringList(), Wait);
    QCOMPARE(storedChildren("P"), (QStringList{"P1", "TP", "TP2"}));
    QVERIFY(storedBranches("P").contains(QStringLiteral("TP2|Phase 2")));
    QTRY_VERIFY_WITH_TIMEOUT(!gina.busyObject()->isBusy(), Wait);

    QVERIFY(moveBack("TP2", "P2"));
    QCOMPARE(storedChildren("P"), (QStringList{"P1", "TP"}));
    QCOMPARE(storedChildren("P2"), QStringList{"TP2"});
}

void tst_WbsLineTree::duplicatedProjectNamesItsCopy()
{
    WbsLineTree gina;
    QVERIFY(load(gina, *m_gina, "D"));
    QSignalSpy duplicated(&gina, &WbsLineTree::entityDuplicated);
    AsyncResult* result = gina.duplicateEntity(guid("D"), QJsonObject());
    QString copy;
    QObject context;
    connect(result, &AsyncResult::finished, &context, [result, &copy] {
        if (result->isSuccess())
            copy = result->result().toString();
    });
    QVERIFY(outcomeOf(result, Wait).success);
    QCOMPARE(duplicated.count(), 1);
    QCOMPARE(duplicated.at(0).at(0).value<EntitySemantics::EntityType>(), EntitySemantics::EntityProject);
    QCOMPARE(duplicated.at(0).at(1).toString(), guid("D"));
    QVERIFY(!copy.isEmpty() && copy != guid("D"));
    QCOMPARE(duplicated.at(0).at(2).toString(), copy);
    const QString tasks =
        m_fixture.cell(QStringLiteral("SELECT count(*) FROM field_relative_data r JOIN entity_data p ON p.entity_id ="
                                      " r.entity_id JOIN field_relative_options o ON o.id = r.field_option_id"
                                      " WHERE p.guid = '%1' AND o.field_value = 'child'")
                           .arg(copy));
    QCOMPARE(tasks, QStringLiteral("3"));
    // The structure shown is the original's.
    QCOMPARE(gina.rootGuid(), guid("D"));
    QVERIFY(!gina.isGuidKnown(copy));
}

void tst_WbsLineTree::pushesOfShownEntitiesOnly_data()
{
    QTest::addColumn<QString>("change");

    QTest::newRow("task modified") << "modify";
    QTest::newRow("time effort toggled") << "toggle";
}

void tst_WbsLineTree::pushesOfShownEntitiesOnly()
{
    QFETCH(QString, change);

    WbsLineTree gina;
    QVERIFY(load(gina, *m_gina, "P"));
    QSignalSpy remote(&gina, &WbsLineTree::wbsChangedRemotely);
    QSignalSpy files(&gina, &WbsLineTree::fileInWbsChangedRemotely);
    const auto changeTask = [this, &change](const QString& label) {
        if (change == QLatin1String("modify"))
            return rename("admin", label);
        auto* client = m_gina->session.createClient<AppServer::TimeEffortClient>(OrvoSession::Main);
        if (!client)
            return false;
        QObject context;
        bool answered = false;
        connect(client, &AppServer::TimeEffortClient::sigTimeEffortToggled, &context, [&answered] { answered = true; });
        client->toggleTimeEffort(guid(label), QString(), QString());
        client->setDone();
        return QTest::qWaitFor([&answered] { return answered; }, Wait);
    };

    // TQ is not shown. The pushes of one connection arrive in order: once aberg's change of TP
    // is told, every push of the change of TQ has come before it.
    QVERIFY(changeTask("TQ"));
    QVERIFY(rename("aberg", "TP"));
    QTRY_VERIFY_WITH_TIMEOUT(!remote.isEmpty(), Wait);
    QCOMPARE(remote.at(0).at(0).toString(), guid("aberg"));

    // The same change of a shown task is told, also when the logged-in user made it.
    remote.clear();
    QVERIFY(changeTask("TP"));
    const QString actor = change == QLatin1String("modify") ? guid("admin") : guid("gina");
    QTRY_VERIFY_WITH_TIMEOUT(!remote.isEmpty(), Wait);
    for (const QList<QVariant>& told : qAsConst(remote))
        QCOMPARE(told.at(0).toString(), actor);
    QCOMPARE(files.count(), 0);
}

bool tst_WbsLineTree::rename(const QString& session, const QString& label)
{
    const QVariantMap object{{"guid", guid(label)}, {"name", label}};
    const QVariantMap params{{"objects", QVariantList{object}}};
    return m_fixture.peer(session).ask("TaskServer", "TaskSetProperties", params).code == 0;
}

void tst_WbsLineTree::largeAnswerIsReadBetweenOtherEvents()
{
    const QJsonObject answer = largeDocument(30, 100);
    WbsLineTree whole;
    QVERIFY(JsonWbsLineTree(&whole).read(answer));
    const int nodes = countNodes(whole.rootNode());
    QCOMPARE(nodes, 1 + 3 + 30 * (1 + 1 + 100 + 10));

    WbsLineTree tree;
    QSignalSpy busy(tree.busyObject(), &BusyObject::isBusyChanged);
    tree.onLoadTreeResult(QJsonObject(), answer);
    // The window's own events (a frame, a click) that came with the answer.
    int madeBeforeIt = -1;
    QMetaObject::invokeMethod(
        &tree, [&] { madeBeforeIt = countNodes(tree.rootNode()); }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(madeBeforeIt >= 0, Wait);
    QVERIFY2(madeBeforeIt < nodes, qPrintable(QStringLiteral("%1 of %2 nodes").arg(madeBeforeIt).arg(nodes)));
    QVERIFY(tree.busyObject()->isBusy());

    QTRY_VERIFY_WITH_TIMEOUT(!tree.busyObject()->isBusy(), Wait);
    QCOMPARE(shapeOf(tree.rootNode()), shapeOf(whole.rootNode()));
    QCOMPARE(tree.rootGuid(), QStringLiteral("root"));
    QVERIFY(tree.isGuidKnown(QStringLiteral("s29.90")));
    QVERIFY(!tree.dirtyObject()->dirty());
    QCOMPARE(busy.count(), 2);
}

QTEST_MAIN(tst_WbsLineTree)
#include "tst_wbslinetree.moc"
