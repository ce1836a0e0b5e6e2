// The task editor's work breakdown against the real server: the tasks below the edited one load
// before the subscribers and with the user's write access, a staged arrangement makes the
// editor dirty and saves with it, a refused one fails the save and stays, and a change of the
// breakdown elsewhere reloads a clean tree and gives an editor with unsaved changes the notice.

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "session/dirtyobject.h"
#include "framework/genericmodel.h"
#include "session/othermodify.h"
#include "links/linksbackend.h"
#include "projects/wbslinetree.h"
#include "projects/wbslinetreetasknode.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/pushsubscription.h"
#include "support/taskeditorusers.h"
#include "support/taskserverfixture.h"
#include "tasks/opentask.h"
#include "tasks/taskoverviewbackend.h"
#include "session/userlistdataitem.h"
#include "wbs/wbsclient.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;

} // namespace

class tst_OpenTaskWbs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void loadsTheTreeBeforeTheSubscribers_data();
    void loadsTheTreeBeforeTheSubscribers();
    void stagedArrangementSavesWithTheTask();
    void moveStagedWhileBusyOutlivesAPushedReload();
    void refusedArrangementFailsTheSave();
    void changeElsewhereReachesCleanParts();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    OrvoSession& sessionOf(const QString& user) { return m_sessions.at(user)->session; }
    // Loads the labelled task into a new editor of the user; null when the load did not end well.
    std::unique_ptr<OpenTask> open(const QString& user, const QString& label);
    // The labelled task below the other, staged in the editor's tree without saving.
    bool stage(OpenTask& editor, const QString& parent, const QString& child);
    QStringList storedChildren(const QString& label) const { return m_fixture.linksFrom(label, "child"); }

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
};

void tst_OpenTaskWbs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    QVERIFY(m_fixture.start(addTaskEditorUsers));
    for (const QString& user : {QStringLiteral("aberg"), QStringLiteral("cott"), QStringLiteral("gina")}) {
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(m_fixture.server(), user, TaskAccount::password());
        QVERIFY2(desktop->login(), qPrintable(user));
        QVERIFY(subscribeAll(desktop->session, {AppServer::WbsClient::wbsSavedPushId()}, Wait));
        m_sessions[user] = std::move(desktop);
    }
    // W ⊃ W1, W2; aberg subscribed to W.
    QVERIFY(m_fixture.addTask("W", "P", "aberg"));
    QVERIFY(m_fixture.addTask("W1", "W", "aberg"));
    QVERIFY(m_fixture.addTask("W2", "W", "aberg"));
    QVERIFY(m_fixture.addLink("subscription", "W", "aberg"));
}

void tst_OpenTaskWbs::cleanupTestCase()
{
    m_sessions.clear();
    m_fixture.stop();
}

std::unique_ptr<OpenTask> tst_OpenTaskWbs::open(const QString& user, const QString& label)
{
    auto editor = std::make_unique<OpenTask>();
    editor->setSession(&sessionOf(user));
    if (!outcomeOf(editor->load(guid(label)), Wait).success)
        return nullptr;
    OpenTask* loaded = editor.get();
    if (!QTest::qWaitFor([loaded] { return !loaded->busyObject()->isBusy(); }, Wait))
        return nullptr;
    return editor;
}

bool tst_OpenTaskWbs::stage(OpenTask& editor, const QString& parent, const QString& child)
{
    WbsLineTree* tree = editor.wbsLineTree();
    auto* node = qobject_cast<WbsLineTreeNode*>(tree->findNode(guid(parent)));
    return node && outcomeOf(node->attachWbsEntity(guid(child), false), Wait).success
           && QTest::qWaitFor([tree] { return !tree->busyObject()->isBusy(); }, Wait);
}

void tst_OpenTaskWbs::loadsTheTreeBeforeTheSubscribers_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("writeAccess");

    QTest::newRow("writer") << "aberg" << true;
    QTest::newRow("reader") << "cott" << false;
}

void tst_OpenTaskWbs::loadsTheTreeBeforeTheSubscribers()
{
    QFETCH(QString, user);
    QFETCH(bool, writeAccess);

    OpenTask editor;
    editor.setSession(&sessionOf(user));
    QStringList order;
    connect(editor.wbsLineTree(), &LineTree::loaded, this, [&order] { order << "tree"; });
    connect(editor.subscribedUsers()->items(), &QAbstractItemModel::rowsInserted, this,
            [&order] { order << "subscribers"; });
    QVERIFY(outcomeOf(editor.load(guid("W")), Wait).success);
    QCOMPARE(order, (QStringList{"tree", "subscribers"}));

    const WbsLineTree* tree = editor.wbsLineTree();
    QCOMPARE(tree->rootGuid(), guid("W"));
    QCOMPARE(tree->entityType(), EntitySemantics::EntityTask);
    QVERIFY(tree->isGuidKnown(guid("W1")) && tree->isGuidKnown(guid("W2")));
    QCOMPARE(editor.writeAccess(), writeAccess);
    QCOMPARE(tree->writeAccess(), writeAccess);
    QVERIFY(!editor.dirtyObject()->dirty());
}

void tst_OpenTaskWbs::stagedArrangementSavesWithTheTask()
{
    std::unique_ptr<OpenTask> editor = open("aberg", "W");
    QVERIFY(editor);
    QVERIFY(stage(*editor, "W2", "W1"));
    QVERIFY(editor->dirtyObject()->dirty());

    QVERIFY(outcomeOf(editor->save(), Wait).success);
    QCOMPARE(storedChildren("W"), QStringList{"W2"});
    QCOMPARE(storedChildren("W2"), QStringList{"W1"});
    QVERIFY(!editor->dirtyObject()->dirty());
    // The tree reads the stored arrangement again: W1 attached below W2, nothing staged.
    WbsLineTree* tree = editor->wbsLineTree();
    const auto readAgain = [this, tree] {
        LineTreeNode* w2 = tree->findNode(guid("W2"));
        LineTreeNode* w1 = w2 ? w2->findNode(guid("W1"), LineTreeNode::FindModeChildren) : nullptr;
        return w1 && w1->status() == LineTreeSemantics::StatusAttached
               && tree->rootNode()->verticalChildren().size() == 1
               && !tree->busyObject()->isBusy();
    };
    QTRY_VERIFY_WITH_TIMEOUT(readAgain(), Wait);

    // Back below W, saved with the tree alone.
    QVERIFY(stage(*editor, "W", "W1"));
    QVERIFY(outcomeOf(tree->save(), Wait).success);
    QCOMPARE(storedChildren("W"), (QStringList{"W1", "W2"}));
    QTRY_VERIFY_WITH_TIMEOUT(!editor->busyObject()->isBusy(), Wait);

    // A save with nothing staged sends no tree.
    std::unique_ptr<OpenTask> renamed = open("aberg", "W");
    QVERIFY(renamed);
    renamed->overviewBackend()->setName(QStringLiteral("W"));
    QSignalSpy aboutToSave(renamed->wbsLineTree(), &WbsLineTree::aboutToSave);
    QVERIFY(outcomeOf(renamed->save(), Wait).success);
    QCOMPARE(aboutToSave.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!renamed->busyObject()->isBusy(), Wait);
}

// A change of the task by another user, announced while the editor is still busy, reloads the
// editor once it is idle; a move the user staged meanwhile stays, to be saved or discarded.
void tst_OpenTaskWbs::moveStagedWhileBusyOutlivesAPushedReload()
{
    std::unique_ptr<OpenTask> editor = open("aberg", "W");
    QVERIFY(editor);
    auto stillLoading = std::make_unique<QObject>();
    editor->busyObject()->busyDuringObjectLifetime(stillLoading.get());
    QVERIFY(QMetaObject::invokeMethod(editor.get(), "onTaskModified", Q_ARG(QString, guid("W")),
                                      Q_ARG(QString, sessionOf("cott").loggedInUserGuid())));
    QVERIFY(stage(*editor, "W2", "W1"));
    QSignalSpy treeLoads(editor->wbsLineTree(), &WbsLineTree::aboutToLoad);

    stillLoading.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!editor->busyObject()->isBusy(), Wait);
    QCOMPARE(treeLoads.count(), 0);
    QVERIFY(editor->dirtyObject()->dirty());
    QVERIFY(editor->wbsLineTree()->dirtyObject()->dirty());
}

void tst_OpenTaskWbs::refusedArrangementFailsTheSave()
{
    // Aberg stages W2 below W1 and types a name; meanwhile gina saves W1 below W2, so his
    // arrangement would close a cycle.
    std::unique_ptr<OpenTask> editor = open("aberg", "W");
    QVERIFY(editor);
    QVERIFY(stage(*editor, "W1", "W2"));
    editor->overviewBackend()->setName(QStringLiteral("W neu"));

    WbsLineTree gina;
    gina.setSession(&sessionOf("gina"));
    QVERIFY(outcomeOf(gina.load(guid("W")), Wait).success);
    auto* w2 = qobject_cast<WbsLineTreeNode*>(gina.findNode(guid("W2")));
    QVERIFY(w2);
    QVERIFY(outcomeOf(w2->attachWbsEntity(guid("W1")), Wait).success);
    QCOMPARE(storedChildren("W2"), QStringList{"W1"});
    // The change reaches the editor with unsaved changes as the notice naming gina.
    OtherModify* notice = editor->dirtyObject()->otherModify();
    QTRY_VERIFY_WITH_TIMEOUT(notice->active(), Wait);
    QCOMPARE(notice->user()->userGuid(), guid("gina"));

    const AsyncOutcome outcome = outcomeOf(editor->save(), Wait);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    const QString reason = outcome.error.toString();
    QVERIFY2(reason.contains(guid("W1")) && reason.contains(guid("W2")), qPrintable(reason));
    QVERIFY(editor->dirtyObject()->dirty());
    QVERIFY(editor->wbsLineTree()->dirtyObject()->dirty());
    LineTreeNode* staged =
        editor->wbsLineTree()->findNode(guid("W1"))->findNode(guid("W2"), LineTreeNode::FindModeChildren);
    QVERIFY(staged);
    QCOMPARE(staged->status(), LineTreeSemantics::StatusAdd);
    QCOMPARE(editor->overviewBackend()->name(), QStringLiteral("W neu"));
    QCOMPARE(storedChildren("W1"), QStringList());

    // Discarding shows gina's arrangement; then back below W.
    QVERIFY(outcomeOf(editor->load(guid("W")), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->busyObject()->isBusy(), Wait);
    QVERIFY(!editor->dirtyObject()->dirty());
    QVERIFY(editor->wbsLineTree()->findNode(guid("W2"))->findNode(guid("W1"), LineTreeNode::FindModeChildren));
    QVERIFY(stage(*editor, "W", "W1"));
    QVERIFY(outcomeOf(editor->save(), Wait).success);
    QCOMPARE(storedChildren("W"), (QStringList{"W1", "W2"}));
    QTRY_VERIFY_WITH_TIMEOUT(!editor->busyObject()->isBusy(), Wait);
}

void tst_OpenTaskWbs::changeElsewhereReachesCleanParts()
{
    std::unique_ptr<OpenTask> clean = open("aberg", "W");
    std::unique_ptr<OpenTask> typed = open("aberg", "W");
    std::unique_ptr<OpenTask> arranged = open("aberg", "W");
    QVERIFY(clean && typed && arranged);
    typed->overviewBackend()->setName(QStringLiteral("W getippt"));
    QVERIFY(stage(*arranged, "W2", "W1"));
    // Aberg's own change elsewhere: no notice.
    std::unique_ptr<OpenTask> own = open("aberg", "W");
    QVERIFY(own);
    QVERIFY(stage(*own, "W1", "W2"));
    QVERIFY(outcomeOf(own->save(), Wait).success);
    const auto movedBelowW1 = [this](OpenTask& editor) {
        LineTreeNode* w1 = editor.wbsLineTree()->findNode(guid("W1"));
        return w1 && w1->findNode(guid("W2"), LineTreeNode::FindModeChildren) && !editor.busyObject()->isBusy();
    };
    QTRY_VERIFY_WITH_TIMEOUT(movedBelowW1(*clean), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(movedBelowW1(*typed), Wait);
    QVERIFY(!typed->dirtyObject()->otherModify()->active());

    // A cleared editor shows no task: its tree hears of W still, and reads nothing.
    std::unique_ptr<OpenTask> cleared = open("aberg", "W");
    QVERIFY(cleared);
    cleared->clear();
    QSignalSpy clearedTold(cleared->wbsLineTree(), &WbsLineTree::wbsChangedRemotely);
    QSignalSpy clearedLoads(cleared->wbsLineTree(), &LineTree::aboutToLoad);

    // Gina moves W2 back below W.
    WbsLineTree gina;
    gina.setSession(&sessionOf("gina"));
    QVERIFY(outcomeOf(gina.load(guid("W")), Wait).success);
    QVERIFY(outcomeOf(qobject_cast<WbsLineTreeNode*>(gina.rootNode())->attachWbsEntity(guid("W2")), Wait).success);
    QCOMPARE(storedChildren("W"), (QStringList{"W1", "W2"}));
    const auto backBelowW = [this](OpenTask& editor) {
        LineTreeNode* root = editor.wbsLineTree()->rootNode();
        return root && root->findNode(guid("W2"), LineTreeNode::FindModeChildren)
               && !editor.wbsLineTree()->findNode(guid("W1"))->hasChildNodes() && !editor.busyObject()->isBusy();
    };
    QTRY_VERIFY_WITH_TIMEOUT(backBelowW(*clean), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(backBelowW(*typed), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(arranged->dirtyObject()->otherModify()->active(), Wait);

    QVERIFY(!clean->dirtyObject()->dirty());
    QVERIFY(!clean->dirtyObject()->otherModify()->active());
    // The typed name stays; the notice tells of gina's change.
    QCOMPARE(typed->overviewBackend()->name(), QStringLiteral("W getippt"));
    QTRY_VERIFY_WITH_TIMEOUT(typed->dirtyObject()->otherModify()->active(), Wait);
    // The staged arrangement stays as the user left it.
    QVERIFY(arranged->wbsLineTree()->dirtyObject()->dirty());
    LineTreeNode* staged =
        arranged->wbsLineTree()->findNode(guid("W2"))->findNode(guid("W1"), LineTreeNode::FindModeChildren);
    QVERIFY(staged);
    QCOMPARE(staged->status(), LineTreeSemantics::StatusAdd);

    QTRY_VERIFY_WITH_TIMEOUT(!clearedTold.isEmpty(), Wait);
    QCOMPARE(clearedLoads.count(), 0);
    QVERIFY(!cleared->wbsLineTree()->rootNode());
    QVERIFY(!cleared->dirtyObject()->otherModify()->active());
}

QTEST_MAIN(tst_OpenTaskWbs)
#include "tst_opentaskwbs.moc"
