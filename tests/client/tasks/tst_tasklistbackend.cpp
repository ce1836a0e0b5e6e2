// The task finder's list against the real server, as Anna Berg pages through it: the offsets the
// server receives move one page per answered page, a refused page is asked again, continuations
// never repeat a row, a page that Anna's rights empty is followed by the next one, her own new
// tasks reload the list while other users' do not, and the inactive rows follow the active flag.
//
// The account holds 250 open tasks "t000".."t249" in P, which Anna reads, and 100 paused tasks
// "p000".."p099" in Q followed by five paused "q000".."q004" in P: Anna reads no task of Q, so
// the first paused page reaches her empty.

#include "foundation/asyncresult.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/requestparamlog.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "tasks/taskclient.h"
#include "tasks/taskfinderconfig.h"
#include "tasks/tasklistbackend.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Faults = QStringLiteral("TaskListTestFaults");

// A backend of the session in the mode, sorted by name, ascending, over the given statuses, with
// both models under the model tester.
struct TestedBackend
{
    TestedBackend(OrvoSession& session, int statuses,
                  TaskSemantics::FinderMode mode = TaskSemantics::UnconfiguredFinder)
        : statuses(statuses)
    {
        // As a view declares it: the mode before the session, so the document's options are
        // read against the mode's defaults.
        backend.setMode(mode);
        backend.setSession(&session);
    }

    // The configuration applies its (here unnamed, so empty) document as soon as it has a
    // session, and the list loads on it: the test's settings follow once that load is over.
    bool ready()
    {
        if (!QTest::qWaitFor([this] { return !backend.busyObject()->isBusy(); }, Wait))
            return false;
        backend.config()->setSortRole(QStringLiteral("synopsis"));
        backend.config()->setSortAscending(true);
        backend.config()->setStatusFilter(statuses);
        return true;
    }

    int statuses;
    TaskListBackend backend;
    QAbstractItemModelTester modelTester{backend.model()};
    QAbstractItemModelTester inactiveTester{backend.inactiveTasks()};
};

QString name(const QString& prefix, int number)
{
    return QStringLiteral("%1%2").arg(prefix).arg(number, 3, 10, QLatin1Char('0'));
}

// The names of first .. last (inclusive).
QStringList names(const QString& prefix, int first, int last)
{
    QStringList result;
    for (int number = first; number <= last; ++number)
        result << name(prefix, number);
    return result;
}

} // namespace

class tst_TaskListBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void pagesMoveByPageSize_data();
    void pagesMoveByPageSize();
    void failedPageIsAskedAgain();
    void continuationSkipsShownTasks();
    void pageEmptiedByRightsContinues();
    void ownNewTaskReloadsForeignDoesNot();
    void inactiveTasksFollowActiveState();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // The labels of the rows, in order.
    QStringList rows(const TaskListBackend& backend) const;
    // Runs a load to its end; false when its result did not finish. success tells how.
    static bool finish(AsyncResult* result, bool* success);
    // Waits until the backend has no request left.
    static bool idle(const TaskListBackend& backend);
    // Anna's list requests as the server received them.
    QList<QVariantMap> requests() const { return m_log.requests(guid(QStringLiteral("aberg"))); }
    QVariantList offsets(int from) const { return m_log.values(guid(QStringLiteral("aberg")), "offsetPosition", from); }
    int requestCount() const { return requests().size(); }
    // Takes the task out of every later list.
    bool close(const QString& label) { return m_fixture.account.setStatus(m_fixture.database(), label, "closed"); }

    QTemporaryDir m_dir;
    RequestParamLog m_log{QStringLiteral("TaskServer"), QStringLiteral("TaskList")};
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_anna;
};

void tst_TaskListBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    const TestServer::ModuleFactory logging = m_log.factory();
    m_fixture.setup.modules = [logging](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
        logging(modules);
    };
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        const auto add = [&](const QString& label, const char* parent, const char* status) {
            return account.addEntity(db, label, TaskAccount::TaskType)
                   && account.addChild(db, QLatin1String(parent), label)
                   && account.setStatus(db, label, QLatin1String(status));
        };
        for (int number = 0; number < 250; ++number) {
            if (!add(name("t", number), "P", "open"))
                return false;
        }
        for (int number = 0; number < 100; ++number) {
            if (!add(name("p", number), "Q", "paused"))
                return false;
        }
        for (int number = 0; number < 5; ++number) {
            if (!add(name("q", number), "P", "paused"))
                return false;
        }
        // The account's own tasks stay out of the lists.
        for (const char* label : {"TP", "TP2", "TQ", "TX", "marker"}) {
            if (!account.setStatus(db, QLatin1String(label), QStringLiteral("closed")))
                return false;
        }
        return true;
    }));
    m_anna = std::make_unique<DesktopSession>();
    m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
    QVERIFY(m_anna->login());
}

void tst_TaskListBackend::cleanupTestCase()
{
    m_anna.reset();
    m_fixture.stop();
}

QStringList tst_TaskListBackend::rows(const TaskListBackend& backend) const
{
    QStringList labels;
    for (const TaskListDataItem* item : backend.tasks()->items())
        labels << m_fixture.account.labelOf(item->taskGuid());
    return labels;
}

bool tst_TaskListBackend::finish(AsyncResult* result, bool* success)
{
    QObject context;
    bool finished = false;
    QObject::connect(result, &AsyncResult::finished, &context, [&, result] {
        finished = true;
        *success = result->isSuccess();
    });
    return QTest::qWaitFor([&] { return finished; }, Wait);
}

bool tst_TaskListBackend::idle(const TaskListBackend& backend)
{
    return QTest::qWaitFor([&] { return !backend.busyObject()->isBusy(); }, Wait);
}

void tst_TaskListBackend::pagesMoveByPageSize_data()
{
    QTest::addColumn<TaskSemantics::FinderMode>("mode");
    QTest::addColumn<QVariantList>("expected");
    QTest::addColumn<QString>("listMode");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<int>("options");
    QTest::newRow("unconfigured") << TaskSemantics::UnconfiguredFinder << QVariantList{0, 100, 200} << "classic"
                                  << QList<int>{100, 200, 250} << 15;
    QTest::newRow("classic") << TaskSemantics::ClassicFinder << QVariantList{0, 100, 200} << "classic"
                             << QList<int>{100, 200, 250} << 1;
    // The relevant list holds only tasks Anna is responsible for: none here.
    QTest::newRow("relevant") << TaskSemantics::RelevantFinder << QVariantList{0, 1000, 2000} << "relevant"
                              << QList<int>{0, 0, 0} << 14;
}

void tst_TaskListBackend::pagesMoveByPageSize()
{
    QFETCH(TaskSemantics::FinderMode, mode);
    QFETCH(QVariantList, expected);
    QFETCH(QString, listMode);
    QFETCH(QList<int>, counts);
    QFETCH(int, options);
    TestedBackend tested(m_anna->session, TaskSemantics::Open, mode);
    QVERIFY(tested.ready());
    TaskListBackend& backend = tested.backend;
    QCOMPARE(backend.config()->options(), options);
    const int from = requestCount();

    // Filters wait for the next load.
    backend.setFilter(QStringLiteral("t"));
    backend.setFilter(QString());
    QVERIFY(idle(backend));
    QCOMPARE(requestCount(), from);

    QSignalSpy loaded(&backend, &TaskListBackend::taskListLoaded);
    for (int page = 0; page < 3; ++page) {
        bool success = false;
        QVERIFY(finish(page == 0 ? backend.loadTaskList() : backend.requestMoreData(), &success));
        QVERIFY(success);
        QCOMPARE(backend.tasks()->rowCount(), counts.at(page));
        QCOMPARE(backend.requestOffset(), expected.at(page).toInt() + backend.rowsPerRequest());
    }
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 3, Wait);
    QCOMPARE(offsets(from), expected);
    if (counts.last() > 0)
        QCOMPARE(rows(backend), names("t", 0, 249));

    const QVariantMap first = requests().at(from);
    QCOMPARE(first.value("offsetCount").toInt(), backend.rowsPerRequest());
    QCOMPARE(first.value("filterMode").toString(), listMode);
    QCOMPARE(first.value("filterStatus").toStringList(), QStringList{"open"});
    QCOMPARE(first.value("sortRole").toString(), QStringLiteral("synopsis"));
    QCOMPARE(first.value("sortAsc").toBool(), true);
    QCOMPARE(first.value("requireWriteable").toBool(), false);
    // The ignore options travel in the relevant mode only.
    const bool relevant = mode == TaskSemantics::RelevantFinder;
    for (const char* option : {"optionIgnoreProjectState", "optionIgnoreBlocked", "optionIgnoreStartDate"})
        QCOMPARE(first.value(option).toBool(), relevant);
    QVERIFY(!first.contains("findOnlyTop"));
}

void tst_TaskListBackend::failedPageIsAskedAgain()
{
    TestedBackend tested(m_anna->session, TaskSemantics::Open);
    QVERIFY(tested.ready());
    TaskListBackend& backend = tested.backend;
    const int from = requestCount();
    bool success = false;
    QVERIFY(finish(backend.loadTaskList(), &success));
    QVERIFY(success);
    QCOMPARE(rows(backend), names("t", 0, 99));

    // The list's statement of the next request fails on Anna's connection.
    QCOMPARE(ServerPeer::askOn(m_anna->session, Faults, "FailNext", {{"fragment", "OFFSET :offset"}, {"count", 1}})
                 .code,
             0);
    QVERIFY(finish(backend.requestMoreData(), &success));
    QVERIFY(!success);
    QCOMPARE(rows(backend), names("t", 0, 99));
    QCOMPARE(backend.requestOffset(), 100);

    QVERIFY(finish(backend.requestMoreData(), &success));
    QVERIFY(success);
    QVERIFY(finish(backend.requestMoreData(), &success));
    QVERIFY(success);
    QCOMPARE(offsets(from), QVariantList({0, 100, 100, 200}));
    QCOMPARE(rows(backend), names("t", 0, 249));
}

void tst_TaskListBackend::continuationSkipsShownTasks()
{
    TestedBackend tested(m_anna->session, TaskSemantics::Open);
    QVERIFY(tested.ready());
    TaskListBackend& backend = tested.backend;
    bool success = false;
    QVERIFY(finish(backend.loadTaskList(), &success));
    QVERIFY(success);
    const QVector<TaskListDataItem*> shown = backend.tasks()->items();

    // A task sorting before all others shifts the next page back by one: it repeats "t099".
    QVERIFY(m_fixture.addTask(QStringLiteral("s-new"), QStringLiteral("P")));
    const auto closeLater = qScopeGuard([this] { close("s-new"); });
    QVERIFY(finish(backend.requestMoreData(), &success));
    QVERIFY(success);
    QCOMPARE(rows(backend), names("t", 0, 198));
    QCOMPARE(backend.tasks()->items().mid(0, 100), shown);
    QCOMPARE(backend.indexFromTaskGuid(guid("t099")), 99);
    QCOMPARE(backend.indexFromTaskGuid(guid("s-new")), -1);

    // A clean load starts again at the top and keeps the items of the tasks it shows again.
    QVERIFY(finish(backend.loadTaskList(), &success));
    QVERIFY(success);
    QCOMPARE(rows(backend), QStringList{"s-new"} + names("t", 0, 98));
    QCOMPARE(backend.tasks()->items().mid(1), shown.mid(0, 99));
    QCOMPARE(backend.requestOffset(), 100);
}

void tst_TaskListBackend::pageEmptiedByRightsContinues()
{
    TestedBackend tested(m_anna->session, TaskSemantics::Open);
    QVERIFY(tested.ready());
    TaskListBackend& backend = tested.backend;
    bool success = false;
    QVERIFY(finish(backend.loadTaskList(), &success));
    QCOMPARE(backend.tasks()->rowCount(), 100);
    const int from = requestCount();

    backend.config()->setStatusFilter(TaskSemantics::Paused);
    QSignalSpy loaded(&backend, &TaskListBackend::taskListLoaded);
    QVERIFY(finish(backend.loadTaskList(), &success));
    QVERIFY(success);
    // The open tasks of the earlier search are gone: the load stayed clean past the empty page.
    QCOMPARE(rows(backend), names("q", 0, 4));
    QCOMPARE(offsets(from), QVariantList({0, 100}));
    QCOMPARE(backend.requestOffset(), 200);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Wait);
    QVERIFY(idle(backend));
    QCOMPARE(loaded.count(), 1);
}

void tst_TaskListBackend::ownNewTaskReloadsForeignDoesNot()
{
    TestedBackend tested(m_anna->session, TaskSemantics::Open);
    QVERIFY(tested.ready());
    TaskListBackend& backend = tested.backend;
    bool success = false;
    QVERIFY(finish(backend.loadTaskList(), &success));
    QVERIFY(idle(backend));
    const int from = requestCount();

    // A module of Anna's connection made after the backend's hears each push after it.
    auto* listener = m_anna->session.createClient<AppServer::TaskClient>(OrvoSession::Main);
    QVERIFY(listener);
    listener->listenToPushEvent(TaskServerFixture::created());
    QStringList heard;
    QObject context;
    const auto closeLater = qScopeGuard([this, listener] {
        listener->setDone();
        close("a-admin");
        close("a-anna");
    });
    connect(listener, &AppServer::TaskClient::sigPushTaskCreated, &context,
            [&](const QString& task, const QString&) { heard << task; });

    const RawAnswer foreign =
        m_fixture.ask(QStringLiteral("admin"), "TaskCreate", {{"properties", QVariantMap{{"name", "a-admin"}}}});
    QCOMPARE(foreign.code, 0);
    const QString foreignTask = foreign.data.value(QStringLiteral("guid")).toString();
    m_fixture.account.insert(QStringLiteral("a-admin"), foreignTask);
    QTRY_VERIFY_WITH_TIMEOUT(heard.contains(foreignTask), Wait);
    QVERIFY(idle(backend));
    QCOMPARE(requestCount(), from);

    QString ownTask;
    connect(listener, &AppServer::TaskClient::sigTaskCreated, &context,
            [&](bool, const QString& task) { ownTask = task; });
    QSignalSpy loaded(&backend, &TaskListBackend::taskListLoaded);
    listener->createTask({AppServer::EventData(QStringLiteral("name"), QStringLiteral("a-anna"))});
    QTRY_VERIFY_WITH_TIMEOUT(!ownTask.isEmpty() && heard.contains(ownTask), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Wait);
    QVERIFY(idle(backend));
    m_fixture.account.insert(QStringLiteral("a-anna"), ownTask);
    QCOMPARE(offsets(from), QVariantList{0});
    // The administrator's task, in no project, takes a place in the page that Anna does not see.
    QCOMPARE(rows(backend), QStringList{"a-anna"} + names("t", 0, 97));
}

void tst_TaskListBackend::inactiveTasksFollowActiveState()
{
    TestedBackend tested(m_anna->session, TaskSemantics::Open);
    QVERIFY(tested.ready());
    TaskListBackend& backend = tested.backend;
    bool success = false;
    QVERIFY(finish(backend.loadTaskList(), &success));
    QSortFilterProxyModel* inactive = backend.inactiveTasks();
    QTRY_COMPARE_WITH_TIMEOUT(inactive->rowCount(), 100, Wait);
    const auto inactiveNames = [&] {
        QStringList labels;
        for (int row = 0; row < inactive->rowCount(); ++row) {
            const auto* item = inactive->index(row, 0).data(backend.tasks()->roleFromName("object")).value<TaskListDataItem*>();
            labels << m_fixture.account.labelOf(item->taskGuid());
        }
        return labels;
    };

    auto* client = m_anna->session.createClient<AppServer::TaskClient>(OrvoSession::Main);
    QVERIFY(client);
    client->setTaskActive(guid("t001"), true);
    QTRY_COMPARE_WITH_TIMEOUT(inactiveNames(), QStringList{"t000"} + names("t", 2, 99), Wait);
    QVERIFY(backend.tasks()->item(1)->active());

    client->setTaskActive(guid("t001"), false);
    QTRY_COMPARE_WITH_TIMEOUT(inactiveNames(), names("t", 0, 99), Wait);
    client->setDone();

    QCOMPARE(backend.indexFromTaskGuid(TaskServerFixture::unknownGuid()), -1);
    QSignalSpy changed(backend.model(), &QAbstractItemModel::dataChanged);
    backend.refreshIndex(-1);
    backend.refreshIndex(100);
    QCOMPARE(changed.count(), 0);
}

QTEST_MAIN(tst_TaskListBackend)
#include "tst_tasklistbackend.moc"
