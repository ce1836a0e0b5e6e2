// The checklist actions of a task against the real server, as Anna Berg edits them: a list edited
// in the ways a view does (add, tick, disable, enable, reorder, flag for removal) and saved must
// be what a fresh load of the task gives, with stored actions kept under their guids; a reload
// drops unsaved local edits; a refused save fails its result and keeps the user's rows dirty;
// a live list follows another session's change of a single action.

#include "actions/actionclient.h"
#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "tasks/actionlistbackend.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Faults = QStringLiteral("ActionTestFaults");

// A backend with its two models under the model tester.
struct TestedBackend
{
    explicit TestedBackend(OrvoSession& session)
    {
        backend.setSession(&session);
    }

    ActionListBackend backend;
    QAbstractItemModelTester modelTester{backend.model()};
    QAbstractItemModelTester enabledTester{backend.enabledActionsModel()};
};

// "name:value" of every row, in order.
QStringList rows(const ActionListBackend& backend)
{
    QStringList result;
    for (const ActionObject* action : backend.actions()->items())
        result << QStringLiteral("%1:%2").arg(action->name()).arg(action->value());
    return result;
}

ActionObject* actionNamed(const ActionListBackend& backend, const QString& name)
{
    for (ActionObject* action : backend.actions()->items()) {
        if (action->name() == name)
            return action;
    }
    return nullptr;
}

} // namespace

class tst_ActionListBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void editedListIsStored_data();
    void editedListIsStored();
    void reloadDropsLocalEdits();
    void refusedSaveKeepsTheEdits_data();
    void refusedSaveKeepsTheEdits();
    void liveListFollowsAnotherSession();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // Stores exactly these actions (value 0) for the task, through the client module.
    bool store(const QString& task, const QStringList& names);
    // Loads the task's actions; false when loaded() did not come.
    static bool load(ActionListBackend& backend, const QString& task);
    // Saves; false when the result did not finish. success tells how it finished.
    static bool save(ActionListBackend& backend, bool* success);
    // What the server holds now, as a fresh backend loads it.
    QStringList stored(const QString& task);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_anna;
    std::unique_ptr<DesktopSession> m_admin;
};

void tst_ActionListBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    m_fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    QVERIFY(m_fixture.start());
    m_anna = std::make_unique<DesktopSession>();
    m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
    m_admin = std::make_unique<DesktopSession>();
    m_admin->useAccount(m_fixture.server(), QStringLiteral("admin"), QString());
    QVERIFY(m_anna->login());
    QVERIFY(m_admin->login());
}

void tst_ActionListBackend::cleanupTestCase()
{
    m_admin.reset();
    m_anna.reset();
    m_fixture.stop();
}

bool tst_ActionListBackend::store(const QString& task, const QStringList& names)
{
    auto* client = m_anna->session.createClient<AppServer::ActionClient>(OrvoSession::Main);
    if (!client)
        return false;
    QJsonArray actions;
    for (const QString& name : names)
        actions.append(QJsonObject{{"guid", QString()}, {"name", name}, {"value", 0}});
    QObject context;
    bool saved = false;
    connect(client, &AppServer::ActionClient::sigActionsSaved, &context, [&] { saved = true; });
    client->saveActions(guid(task), actions);
    client->setDone();
    return QTest::qWaitFor([&] { return saved; }, Wait);
}

bool tst_ActionListBackend::load(ActionListBackend& backend, const QString& task)
{
    QSignalSpy loaded(&backend, &ActionListBackend::loaded);
    backend.load(task);
    return loaded.count() == 1 || loaded.wait(Wait);
}

bool tst_ActionListBackend::save(ActionListBackend& backend, bool* success)
{
    AsyncResult* result = backend.save();
    QObject context;
    bool finished = false;
    connect(result, &AsyncResult::finished, &context, [&, result] {
        finished = true;
        *success = result->isSuccess();
    });
    return QTest::qWaitFor([&] { return finished; }, Wait);
}

QStringList tst_ActionListBackend::stored(const QString& task)
{
    TestedBackend fresh(m_anna->session);
    if (!load(fresh.backend, guid(task)))
        return {QStringLiteral("no answer")};
    return rows(fresh.backend);
}

void tst_ActionListBackend::editedListIsStored_data()
{
    // Steps on the stored list a, b, c: "add x" (empty x: a nameless action), "tick i" (value
    // 100 as the view's check box writes it), "disable i", "enable i", "move i j", "toggle i"
    // (flag for removal, or drop an unsaved row).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("added") << QStringList{"add d"} << QStringList{"a:0", "b:0", "c:0", "d:0"};
    QTest::newRow("ticked and disabled")
        << QStringList{"tick 0", "disable 1", "tick 2", "disable 2"} << QStringList{"a:100", "b:-1", "c:-2"};
    QTest::newRow("enabled again") << QStringList{"tick 0", "disable 0", "enable 0", "disable 1", "enable 1"}
                                   << QStringList{"a:100", "b:0", "c:0"};
    QTest::newRow("reordered") << QStringList{"move 2 0"} << QStringList{"c:0", "a:0", "b:0"};
    QTest::newRow("removed") << QStringList{"toggle 1"} << QStringList{"a:0", "c:0"};
    QTest::newRow("removal taken back") << QStringList{"toggle 1", "toggle 1"} << QStringList{"a:0", "b:0", "c:0"};
    QTest::newRow("unsaved dropped, nameless skipped")
        << QStringList{"add x", "toggle 3", "add "} << QStringList{"a:0", "b:0", "c:0"};
    QTest::newRow("all at once") << QStringList{"add d", "move 3 0", "toggle 2", "tick 1"}
                                 << QStringList{"d:0", "a:100", "c:0"};
}

void tst_ActionListBackend::editedListIsStored()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    QVERIFY(store("TP", {"a", "b", "c"}));
    TestedBackend tested(m_anna->session);
    ActionListBackend& backend = tested.backend;
    QVERIFY(load(backend, guid("TP")));
    QCOMPARE(rows(backend), QStringList({"a:0", "b:0", "c:0"}));
    QVERIFY(!backend.dirtyObject()->dirty());
    const QList<ActionObject*> before = backend.actions()->items().toList();

    for (const QString& step : qAsConst(steps)) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString verb = words.first();
        const int index = words.value(1).toInt();
        if (verb == QLatin1String("add"))
            backend.createAction()->setName(words.value(1));
        else if (verb == QLatin1String("tick"))
            backend.actions()->item(index)->setValue(100);
        else if (verb == QLatin1String("disable"))
            backend.disableAction(index);
        else if (verb == QLatin1String("enable"))
            backend.enableAction(index);
        else if (verb == QLatin1String("toggle"))
            backend.toggleActionStatus(index);
        else if (verb == QLatin1String("move")) {
            backend.model()->move(index, words.value(2).toInt());
            backend.dirtyObject()->setToDirty();
        }
    }
    QVERIFY(backend.dirtyObject()->dirty());

    bool success = false;
    QVERIFY(save(backend, &success));
    QVERIFY(success);
    QCOMPARE(stored("TP"), expected);

    // The reload after a save keeps the row objects of stored actions: the server updated them
    // under their guids rather than making new ones.
    QVERIFY(load(backend, guid("TP")));
    QCOMPARE(rows(backend), expected);
    QVERIFY(!backend.dirtyObject()->dirty());
    int enabled = 0;
    for (ActionObject* action : backend.actions()->items()) {
        QCOMPARE(action->status(), ActionObjectSemantics::Status::Attached);
        QVERIFY(!action->guid().isEmpty());
        if (action->value() == 0 || action->value() == 100)
            ++enabled;
        if (action->name() != QLatin1String("d"))
            QVERIFY2(before.contains(action), qPrintable(action->name()));
    }
    QCOMPARE(backend.enabledActionsModel()->rowCount(), enabled);
}

void tst_ActionListBackend::reloadDropsLocalEdits()
{
    QVERIFY(store("TP", {"a", "b"}));
    TestedBackend tested(m_anna->session);
    ActionListBackend& backend = tested.backend;
    QVERIFY(load(backend, guid("TP")));
    ActionObject* b = actionNamed(backend, "b");
    QVERIFY(b);
    backend.toggleActionStatus(0);
    backend.model()->move(0, 1);
    backend.createAction()->setName("new");
    backend.disableAction(0);
    QCOMPARE(rows(backend), QStringList({"b:-1", "a:0", "new:0"}));
    QVERIFY(backend.dirtyObject()->dirty());

    QVERIFY(load(backend, guid("TP")));
    QCOMPARE(rows(backend), QStringList({"a:0", "b:0"}));
    QCOMPARE(actionNamed(backend, "b"), b);
    for (ActionObject* action : backend.actions()->items()) {
        QCOMPARE(action->status(), ActionObjectSemantics::Status::Attached);
        QVERIFY(!action->dirtyObject()->dirty());
    }
    QVERIFY(!backend.dirtyObject()->dirty());
}

void tst_ActionListBackend::refusedSaveKeepsTheEdits_data()
{
    QTest::addColumn<bool>("failTransaction");
    QTest::addColumn<bool>("unknownParent");
    QTest::newRow("transaction refused") << true << false;
    QTest::newRow("unknown object") << false << true;
}

void tst_ActionListBackend::refusedSaveKeepsTheEdits()
{
    QFETCH(bool, failTransaction);
    QFETCH(bool, unknownParent);
    QVERIFY(store("TP", {"a", "b"}));
    TestedBackend tested(m_anna->session);
    ActionListBackend& backend = tested.backend;
    QVERIFY(load(backend, guid("TP")));
    backend.createAction()->setName("c");
    backend.toggleActionStatus(0);
    backend.actions()->item(1)->setValue(100);
    const QStringList typed = rows(backend);
    if (unknownParent)
        backend.setParentObjectGuid(TaskServerFixture::unknownGuid());
    if (failTransaction)
        QCOMPARE(ServerPeer::askOn(m_anna->session, Faults, "FailNext", {{"fragment", "BEGIN"}, {"count", 1}}).code, 0);

    bool success = true;
    QVERIFY(save(backend, &success));
    if (failTransaction)
        QCOMPARE(ServerPeer::askOn(m_anna->session, Faults, "FailNext", {{"count", 0}}).code, 0);
    QVERIFY(!success);
    QVERIFY(backend.dirtyObject()->dirty());
    QCOMPARE(rows(backend), typed);
    QCOMPARE(backend.actions()->item(0)->status(), ActionObjectSemantics::Status::Remove);
    QCOMPARE(backend.actions()->item(2)->status(), ActionObjectSemantics::Status::Add);
    QCOMPARE(stored("TP"), QStringList({"a:0", "b:0"}));

    // The user's edits are still there to retry.
    backend.setParentObjectGuid(guid("TP"));
    QVERIFY(save(backend, &success));
    QVERIFY(success);
    QCOMPARE(stored("TP"), QStringList({"b:100", "c:0"}));
}

void tst_ActionListBackend::liveListFollowsAnotherSession()
{
    QVERIFY(store("TP", {"a", "b"}));
    TestedBackend live(m_admin->session);
    TestedBackend still(m_admin->session);
    live.backend.setLive(true);
    QVERIFY(load(live.backend, guid("TP")));
    QVERIFY(load(still.backend, guid("TP")));

    TestedBackend anna(m_anna->session);
    QVERIFY(load(anna.backend, guid("TP")));
    ActionObject* mine = actionNamed(anna.backend, "b");
    QVERIFY(mine);
    mine->setName("b2");
    mine->setValue(100);
    anna.backend.saveSingleAction(mine->guid());

    // Both lists hear the push on the same connection, so once the live one has re-read the
    // action the other one has had its chance.
    QTRY_COMPARE_WITH_TIMEOUT(rows(live.backend), QStringList({"a:0", "b2:100"}), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!live.backend.busyObject()->isBusy(), Wait);
    QVERIFY(!live.backend.dirtyObject()->dirty());
    QCOMPARE(rows(still.backend), QStringList({"a:0", "b:0"}));
    QVERIFY(!still.backend.busyObject()->isBusy());
    QCOMPARE(stored("TP"), QStringList({"a:0", "b2:100"}));
}

QTEST_MAIN(tst_ActionListBackend)
#include "tst_actionlistbackend.moc"
