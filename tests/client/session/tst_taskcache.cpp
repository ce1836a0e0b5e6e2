// The task and project caches of two logged-in sessions, the administrator's and Anna Berg's,
// against the real server: what a first and a second aquire send (counted at the server), what a
// change saved through the real client modules does to the other session's records, pushes for
// records the cache does not hold or the user may not read, a real work-breakdown save and one
// naming a thousand held records, the active flag, and a new login.
//
// Pushes of one connection arrive in order, and so do the answers to its loads: once a session's
// record of the marker task has reloaded after a change of the marker, every push that was on its
// way to that session before has been handled and its loads answered. settle() waits for that in
// both sessions, which both hold the marker: each call adds one task load to each.

#include "session/projectcache.h"
#include "session/recordbatchloader.h"
#include "session/taskcache.h"
#include "projects/projectclient.h"
#include "protocol/eventdata.h"
#include "support/desktopsession.h"
#include "support/sqlrows.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/requestcounter.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "support/wbsplanaccount.h"
#include "tasks/taskclient.h"
#include "wbs/wbsclient.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString TaskServer = QStringLiteral("TaskServer");
const QString ProjectServer = QStringLiteral("ProjectServer");
const QString TaskGet = QStringLiteral("TaskGetProperties");
const QString ProjectGet = QStringLiteral("ProjectGetProperties");
const QString Faults = QStringLiteral("CacheTestFaults");

// The node of a plan tree as the push "WbsSaved" carries it, with its subtree.
QJsonObject pushedNode(const WbsPlan& tree, int index)
{
    const WbsPlanNode& node = tree.nodes.at(index);
    QJsonArray children;
    for (int child : node.children)
        children.append(pushedNode(tree, child));
    return QJsonObject{{"guid", node.guid},
                       {"entityType", node.project ? "project" : "task"},
                       {"children", children}};
}

// Pages of the batch loader for count records.
int pages(int count)
{
    constexpr int PageSize = RecordBatchLoader<SharedTaskData>::PageSize;
    return (count + PageSize - 1) / PageSize;
}

} // namespace

class tst_TaskCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void firstAquireLoadsOnce_data();
    void firstAquireLoadsOnce();
    void changeReachesTheOtherSession_data();
    void changeReachesTheOtherSession();
    void pushOfAnUncachedObjectSendsNothing_data();
    void pushOfAnUncachedObjectSendsNothing();
    void unreadableRecordStays_data();
    void unreadableRecordStays();
    void failedLoadLoadsAgain_data();
    void failedLoadLoadsAgain();
    void wbsSaveReloadsTheChangedBranch();
    void wbsSaveOfManyRecordsLoadsInPages_data();
    void wbsSaveOfManyRecordsLoadsInPages();
    void activeStateChangesWithoutRequest();
    void reconnectReloadsHeldRecords();
    void loginEmptiesTheCaches();
    void newRecordsOfOnePassLoadTogether();

private:
    DesktopSession& session(const QString& user) { return user == QLatin1String("admin") ? *m_admin : *m_anna; }
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    int loads(const QString& user, bool project) const
    {
        // A logged-in session's requests carry the user's guid.
        return m_counter.count(guid(user), project ? ProjectServer : TaskServer, project ? ProjectGet : TaskGet);
    }
    // The session's new record of the label's task or project once its first load has answered;
    // null when no answer came. The test keeps it.
    QObject* loaded(const QString& user, const QString& label, bool project);
    // Renames the labelled task or project as the administrator through the real client module.
    bool rename(const QString& label, bool project, const QString& name);
    // See the header comment; false when the marker's reload did not reach both sessions.
    bool settle();

    QTemporaryDir m_dir;
    RequestCounter m_counter{{{TaskServer, TaskGet}, {ProjectServer, ProjectGet}}};
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_admin;
    std::unique_ptr<DesktopSession> m_anna;
    // Records the tests hold, so that they stay what the caches gave.
    QList<QSharedPointer<SharedTaskData>> m_tasks;
    QList<QSharedPointer<SharedProjectData>> m_projects;
    int m_markerSerial = 0;
    // Work-breakdown trees of 1,001 nodes outside every project and of 101 nodes below P.
    WbsPlan m_outside;
    WbsPlan m_belowP;
};

void tst_TaskCache::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    // Below P, so that Anna hears of the marker too.
    m_fixture.setup.markerParent = QStringLiteral("P");
    m_fixture.setup.modules = [counting = m_counter.factory()](QList<AppServer::ServerModule*>& modules) {
        counting(modules);
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    // R below P holding task a; project PA, Anna's, outside every project, holding her task TA;
    // the two plan trees, the smaller one below P.
    QVERIFY(m_fixture.start([this](AppServer::Database* db, TaskAccount& account) {
        const QString anna = account.guid(QStringLiteral("aberg"));
        WbsPlanAccount plans;
        if (!plans.prepare(db))
            return false;
        m_outside = plans.planTree(1000);
        m_belowP = plans.planTree(100);
        account.insert(QStringLiteral("B"), m_belowP.nodes.at(0).guid);
        return plans.writeTrees(db, {&m_outside, &m_belowP}) && account.addChild(db, QStringLiteral("P"), QStringLiteral("B"))
               && account.addEntity(db, QStringLiteral("R"), TaskAccount::ProjectType)
               && account.addChild(db, QStringLiteral("P"), QStringLiteral("R"))
               && account.addEntity(db, QStringLiteral("a"), TaskAccount::TaskType)
               && account.addChild(db, QStringLiteral("R"), QStringLiteral("a"))
               && account.addEntity(db, QStringLiteral("PA"), TaskAccount::ProjectType, anna)
               && account.addEntity(db, QStringLiteral("TA"), TaskAccount::TaskType, anna)
               && account.addChild(db, QStringLiteral("PA"), QStringLiteral("TA"));
    }));
    m_admin = std::make_unique<DesktopSession>();
    m_admin->useAccount(m_fixture.server(), QStringLiteral("admin"), QString());
    m_anna = std::make_unique<DesktopSession>();
    m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
    QVERIFY(m_admin->login());
    QVERIFY(m_anna->login());
    // Both hold the marker from here on, loaded before its first change: a load still on its way
    // could answer with the changed name and leave the reload to be counted later.
    for (DesktopSession* desktop : {m_admin.get(), m_anna.get()}) {
        const QSharedPointer<SharedTaskData> marker = desktop->session.taskCache()->aquire(guid("marker"), true);
        QTRY_COMPARE_WITH_TIMEOUT(marker->loadState(), CachedRecord::Loaded, Wait);
    }
    QVERIFY(settle());
}

void tst_TaskCache::cleanupTestCase()
{
    m_tasks.clear();
    m_projects.clear();
    m_anna.reset();
    m_admin.reset();
    m_fixture.stop();
}

QObject* tst_TaskCache::loaded(const QString& user, const QString& label, bool project)
{
    QObject* record = nullptr;
    if (project) {
        m_projects << session(user).session.projectCache()->aquire(guid(label), true);
        record = m_projects.last().data();
    } else {
        m_tasks << session(user).session.taskCache()->aquire(guid(label), true);
        record = m_tasks.last().data();
    }
    QSignalSpy changed(record, SIGNAL(changed()));
    if (!changed.wait(Wait))
        return nullptr;
    return record;
}

bool tst_TaskCache::rename(const QString& label, bool project, const QString& name)
{
    OrvoSession& admin = m_admin->session;
    const QList<AppServer::EventData> values{AppServer::EventData(QStringLiteral("name"), name)};
    QObject context;
    bool confirmed = false;
    if (project) {
        auto* client = admin.createClient<AppServer::ProjectClient>(OrvoSession::Main);
        if (!client)
            return false;
        connect(client, &AppServer::ProjectClient::sigSetProjectProperties, &context, [&] { confirmed = true; });
        client->setProjectProperties(guid(label), values);
        client->setDone();
    } else {
        auto* client = admin.createClient<AppServer::TaskClient>(OrvoSession::Main);
        if (!client)
            return false;
        connect(client, &AppServer::TaskClient::sigSetTaskProperties, &context, [&] { confirmed = true; });
        client->setTaskProperties(guid(label), values);
        client->setDone();
    }
    return QTest::qWaitFor([&] { return confirmed; }, Wait);
}

bool tst_TaskCache::settle()
{
    const QSharedPointer<SharedTaskData> admin = m_admin->session.taskCache()->aquire(guid("marker"), true);
    const QSharedPointer<SharedTaskData> anna = m_anna->session.taskCache()->aquire(guid("marker"), true);
    const QString name = QStringLiteral("marker %1").arg(++m_markerSerial);
    return rename(QStringLiteral("marker"), false, name)
           && QTest::qWaitFor([&] { return admin->name() == name && anna->name() == name; }, Wait);
}

void tst_TaskCache::firstAquireLoadsOnce_data()
{
    QTest::addColumn<bool>("project");
    QTest::addColumn<QString>("label");
    QTest::newRow("task") << false << "TP";
    QTest::newRow("project") << true << "P";
}

void tst_TaskCache::firstAquireLoadsOnce()
{
    QFETCH(bool, project);
    QFETCH(QString, label);
    const int before = loads("aberg", project);
    QObject* record = loaded("aberg", label, project);
    QVERIFY(record);
    QCOMPARE(loads("aberg", project), before + 1);
    if (project) {
        QCOMPARE(m_projects.last()->name(), label);
        QCOMPARE(m_projects.last()->status(), ProjectSemantics::Open);
        // Found in the table, whatever load asks.
        QCOMPARE(m_anna->session.projectCache()->aquire(guid(label), true), m_projects.last());
        QCOMPARE(m_anna->session.projectCache()->aquire(guid(label), false), m_projects.last());
    } else {
        QCOMPARE(m_tasks.last()->name(), label);
        QCOMPARE(m_tasks.last()->status(), TaskSemantics::Open);
        QCOMPARE(m_anna->session.taskCache()->aquire(guid(label), true), m_tasks.last());
        QCOMPARE(m_anna->session.taskCache()->aquire(guid(label), false), m_tasks.last());
    }
    // An empty guid: a new record every time, neither stored nor loaded.
    if (project)
        QVERIFY(m_anna->session.projectCache()->aquire(QString(), true)
                != m_anna->session.projectCache()->aquire(QString(), true));
    else
        QVERIFY(m_anna->session.taskCache()->aquire(QString(), true)
                != m_anna->session.taskCache()->aquire(QString(), true));
    // The marker's reload is the only load since.
    QVERIFY(settle());
    QCOMPARE(loads("aberg", project), before + 1 + (project ? 0 : 1));
}

void tst_TaskCache::changeReachesTheOtherSession_data()
{
    QTest::addColumn<bool>("project");
    QTest::addColumn<QString>("label");
    QTest::newRow("task") << false << "TP2";
    QTest::newRow("project") << true << "P1";
}

void tst_TaskCache::changeReachesTheOtherSession()
{
    QFETCH(bool, project);
    QFETCH(QString, label);
    QObject* record = loaded("aberg", label, project);
    QVERIFY(record);
    QSignalSpy changed(record, SIGNAL(changed()));
    const int before = loads("aberg", project);
    const QString name = label + QStringLiteral(" neu");
    QVERIFY(rename(label, project, name));
    QVERIFY(changed.wait(Wait));
    const auto nameOf = [&] {
        return project ? m_projects.last()->name() : m_tasks.last()->name();
    };
    QCOMPARE(nameOf(), name);
    QVERIFY(settle());
    QCOMPARE(changed.count(), 1);
    // One request for the push, as ever (and the marker's).
    QCOMPARE(loads("aberg", project), before + 1 + (project ? 0 : 1));
}

void tst_TaskCache::pushOfAnUncachedObjectSendsNothing_data()
{
    QTest::addColumn<bool>("project");
    QTest::addColumn<QString>("label");
    QTest::newRow("task") << false << "TP";
    QTest::newRow("project") << true << "P2";
}

void tst_TaskCache::pushOfAnUncachedObjectSendsNothing()
{
    QFETCH(bool, project);
    QFETCH(QString, label);
    // The administrator's session holds neither (only the marker, from settling).
    QVERIFY(settle());
    const int before = loads("admin", project);
    QVERIFY(rename(label, project, label + QStringLiteral(" ungesehen")));
    QVERIFY(settle());
    QCOMPARE(loads("admin", project), before + (project ? 0 : 1));
    QVERIFY(rename(label, project, label));
    QVERIFY(settle());
}

void tst_TaskCache::unreadableRecordStays_data()
{
    QTest::addColumn<bool>("project");
    QTest::addColumn<QString>("label");
    QTest::newRow("task") << false << "TQ";
    QTest::newRow("project") << true << "Q";
}

void tst_TaskCache::unreadableRecordStays()
{
    QFETCH(bool, project);
    QFETCH(QString, label);
    const int before = loads("aberg", project);
    QObject* record = nullptr;
    if (project) {
        m_projects << m_anna->session.projectCache()->aquire(guid(label), true);
        record = m_projects.last().data();
    } else {
        m_tasks << m_anna->session.taskCache()->aquire(guid(label), true);
        record = m_tasks.last().data();
    }
    QSignalSpy changed(record, SIGNAL(changed()));
    QVERIFY(settle());
    QCOMPARE(loads("aberg", project), before + 1 + (project ? 0 : 1));
    QVERIFY(rename(label, project, label + QStringLiteral(" geheim")));
    QVERIFY(settle());
    QCOMPARE(changed.count(), 0);
    if (project)
        QVERIFY(*m_projects.last() == SharedProjectData());
    else
        QVERIFY(*m_tasks.last() == SharedTaskData());
}

// A load that the server answers with an error leaves the record empty and loads again at the
// next aquire(guid, true).
void tst_TaskCache::failedLoadLoadsAgain_data()
{
    QTest::addColumn<bool>("project");
    QTest::addColumn<QString>("label");
    QTest::newRow("task") << false << "a";
    QTest::newRow("project") << true << "R";
}

void tst_TaskCache::failedLoadLoadsAgain()
{
    QFETCH(bool, project);
    QFETCH(QString, label);
    OrvoSession& anna = m_anna->session;
    const int before = loads("aberg", project);
    QCOMPARE(ServerPeer::askOn(anna, Faults, "FailNext", {{"fragment", "BEGIN"}, {"count", 1}}).code, 0);
    const QSharedPointer<CachedRecord> record =
        project ? anna.projectCache()->aquire(guid(label), true).staticCast<CachedRecord>()
                : anna.taskCache()->aquire(guid(label), true).staticCast<CachedRecord>();
    QSignalSpy changed(record.data(), &CachedRecord::changed);
    QTRY_VERIFY_WITH_TIMEOUT(record->loadIncomplete(), Wait);
    QCOMPARE(ServerPeer::askOn(anna, Faults, "FailNext", {{"count", 0}}).code, 0);
    QCOMPARE(changed.count(), 0);

    const QSharedPointer<CachedRecord> again =
        project ? anna.projectCache()->aquire(guid(label), true).staticCast<CachedRecord>()
                : anna.taskCache()->aquire(guid(label), true).staticCast<CachedRecord>();
    QCOMPARE(again, record);
    QVERIFY(changed.wait(Wait));
    QCOMPARE(project ? record.staticCast<SharedProjectData>()->name() : record.staticCast<SharedTaskData>()->name(),
             label);
    QCOMPARE(loads("aberg", project), before + 2);
    QVERIFY(settle());
}

// Anna adds her project PA, with her task TA below it, to R: only that branch of the pushed tree
// carries "action", so the administrator's session reloads PA and TA and leaves R and a alone.
void tst_TaskCache::wbsSaveReloadsTheChangedBranch()
{
    QObject* r = loaded("admin", "R", true);
    QObject* a = loaded("admin", "a", false);
    QObject* pa = loaded("admin", "PA", true);
    QObject* ta = loaded("admin", "TA", false);
    QVERIFY(r && a && pa && ta);
    QSignalSpy rChanged(r, SIGNAL(changed()));
    QSignalSpy aChanged(a, SIGNAL(changed()));
    QSignalSpy paChanged(pa, SIGNAL(changed()));
    QSignalSpy taChanged(ta, SIGNAL(changed()));
    QVERIFY(settle());
    const int tasksBefore = loads("admin", false);
    const int projectsBefore = loads("admin", true);

    const QJsonObject node = [this](const QString& label) { return QJsonObject{{"guid", guid(label)}}; }("a");
    QJsonObject added{{"guid", guid("PA")}, {"action", "add"}, {"children", QJsonArray{QJsonObject{{"guid", guid("TA")}}}}};
    const QJsonObject tree{{"metaInfo", QJsonObject{{"version", 1}}},
                           {"rootNode", QJsonObject{{"guid", guid("R")}, {"children", QJsonArray{node, added}}}}};
    auto* wbs = m_anna->session.createClient<AppServer::WbsClient>(OrvoSession::Main);
    QVERIFY(wbs);
    QObject context;
    bool saved = false;
    connect(wbs, &AppServer::WbsClient::saveTreeResult, &context, [&] { saved = true; });
    wbs->saveTree(tree);
    wbs->setDone();
    QVERIFY(QTest::qWaitFor([&] { return saved; }, Wait));
    QVERIFY(QTest::qWaitFor([&] { return paChanged.count() == 1 && taChanged.count() == 1; }, Wait));
    QVERIFY(settle());
    QCOMPARE(loads("admin", true), projectsBefore + 1);
    QCOMPARE(loads("admin", false), tasksBefore + 1 + 1);
    QCOMPARE(rChanged.count(), 0);
    QCOMPARE(aChanged.count(), 0);
    QCOMPARE(paChanged.count(), 1);
    QCOMPARE(taChanged.count(), 1);
}

// A save that names a thousand held records (as a large work breakdown, an import or a change of
// many tasks does): the caches reload them with one request per page of guids, not one per
// record, every holder hears of its record once and reads the new values, and a record the user
// may not read stays empty and unheard. The push reaches the caches as the connection hands it
// over. Each row is a session of its own, so that only its requests are counted.
void tst_TaskCache::wbsSaveOfManyRecordsLoadsInPages_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("readsOutside");
    QTest::newRow("every record readable") << "gina" << true;
    // Anna reads below P only.
    QTest::newRow("the tree outside P unreadable") << "aberg" << false;
}

void tst_TaskCache::wbsSaveOfManyRecordsLoadsInPages()
{
    QFETCH(QString, user);
    QFETCH(bool, readsOutside);
    DesktopSession desktop;
    desktop.useAccount(m_fixture.server(), user, TaskAccount::password());
    QVERIFY(desktop.login());
    struct Held
    {
        QSharedPointer<CachedRecord> record;
        bool project;
        bool readable;
        int heard = 0;
    };
    std::vector<Held> held;
    QStringList guids;
    for (const WbsPlan* tree : {&m_outside, &m_belowP}) {
        for (const WbsPlanNode& node : tree->nodes) {
            const QSharedPointer<CachedRecord> record =
                node.project ? desktop.session.projectCache()->aquire(node.guid, true).staticCast<CachedRecord>()
                             : desktop.session.taskCache()->aquire(node.guid, true).staticCast<CachedRecord>();
            held.push_back({record, node.project, readsOutside || tree == &m_belowP});
            guids.append(node.guid);
        }
    }
    const auto loading = [&held] {
        return std::any_of(held.cbegin(), held.cend(),
                           [](const Held& entry) { return entry.record->loadState() == CachedRecord::Loading; });
    };
    QVERIFY(QTest::qWaitFor([&] { return !loading(); }, Wait));
    QObject context;
    for (Held& entry : held)
        connect(entry.record.data(), &CachedRecord::changed, &context, [&entry] { ++entry.heard; });
    const int heldTasks = int(std::count_if(held.cbegin(), held.cend(), [](const Held& entry) { return !entry.project; }));
    QCOMPARE(heldTasks, 1089);
    const int tasksBefore = loads(user, false);
    const int projectsBefore = loads(user, true);

    // Written without a push; only the saved tree's reloads can bring it.
    const QColor colour(0x12, 0x34, readsOutside ? 0x56 : 0x78);
    QVERIFY(SqlRows::run(m_fixture.database(),
                         QStringLiteral("INSERT OR REPLACE INTO field_color_data (entity_id, field_value)"
                                        " SELECT entity_id, %1 FROM entity_data WHERE guid IN (%2)")
                             .arg(colour.rgb() & 0xffffff)
                             .arg(QStringLiteral(",?").repeated(guids.size()).mid(1)),
                         QVariantList(guids.cbegin(), guids.cend())));
    const QJsonObject tree{{"metaInfo", QJsonObject{{"version", 1}}},
                           {"rootNode", QJsonObject{{"guid", guid("P")},
                                                    {"entityType", "project"},
                                                    {"action", "edit"},
                                                    {"children", QJsonArray{pushedNode(m_outside, 0),
                                                                            pushedNode(m_belowP, 0)}}}}};
    for (QObject* cache : {static_cast<QObject*>(desktop.session.taskCache()),
                           static_cast<QObject*>(desktop.session.projectCache())})
        QVERIFY(QMetaObject::invokeMethod(cache, "onWbsSaved", Qt::QueuedConnection, Q_ARG(QJsonObject, tree),
                                          Q_ARG(QString, guid("admin"))));
    const auto colourOf = [](const Held& entry) {
        return entry.project ? entry.record.staticCast<SharedProjectData>()->color()
                             : entry.record.staticCast<SharedTaskData>()->color();
    };
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::all_of(held.cbegin(), held.cend(),
                               [&](const Held& entry) { return !entry.readable || colourOf(entry) == colour; });
        },
        Wait));
    QVERIFY(QTest::qWaitFor([&] { return !loading(); }, Wait));

    QCOMPARE(loads(user, false) - tasksBefore, pages(heldTasks));
    QCOMPARE(loads(user, true) - projectsBefore, pages(int(held.size()) - heldTasks));
    for (const Held& entry : held) {
        QCOMPARE(entry.heard, entry.readable ? 1 : 0);
        QCOMPARE(entry.record->loadState(), CachedRecord::Loaded);
        if (!entry.readable)
            QCOMPARE(colourOf(entry), QColor());
    }
    desktop.logout();
}

void tst_TaskCache::activeStateChangesWithoutRequest()
{
    QObject* record = loaded("admin", "TP", false);
    QVERIFY(record);
    const QSharedPointer<SharedTaskData> task = m_tasks.last();
    QVERIFY(!task->active());
    QSignalSpy changed(record, SIGNAL(changed()));
    QVERIFY(settle());
    const int before = loads("admin", false);

    auto* client = m_admin->session.createClient<AppServer::TaskClient>(OrvoSession::Main);
    QVERIFY(client);
    client->setTaskActive(guid("TP"), true);
    client->setDone();
    QVERIFY(QTest::qWaitFor([&] { return task->active(); }, Wait));
    QVERIFY(settle());
    QCOMPARE(changed.count(), 1);
    // Only the marker's reload.
    QCOMPARE(loads("admin", false), before + 1);
}

// The server goes away and comes back on its port: the sessions reconnect as the same users.
// Anna's records that a holder shares stay and reload, so that a change made while she was away
// shows; a record that only the table held is dropped.
void tst_TaskCache::reconnectReloadsHeldRecords()
{
    const QSharedPointer<SharedTaskData> held = m_anna->session.taskCache()->aquire(guid("TP2"), false);
    QVERIFY(held->loadState() == CachedRecord::Loaded);
    // Loaded by an earlier test and held by nobody since.
    QWeakPointer<SharedTaskData> unheld = m_anna->session.taskCache()->aquire(guid("a"), false).toWeakRef();
    QVERIFY(unheld);
    QSignalSpy changed(held.data(), &SharedTaskData::changed);
    int reconnects = 0;
    connect(&m_anna->session, &OrvoSession::sigReconnected, this, [&reconnects] { ++reconnects; });
    // The administrator may notice the lost connection late; until it is back its requests
    // would go nowhere.
    int adminReconnects = 0;
    connect(&m_admin->session, &OrvoSession::sigReconnected, this, [&adminReconnects] { ++adminReconnects; });

    TestServer& server = m_fixture.server();
    server.server()->config()->m_port = server.port();
    QVERIFY(server.stop());
    QTRY_VERIFY_WITH_TIMEOUT(m_anna->session.reconnecting(), Wait);
    // Written while nobody is connected: no push tells of it.
    QVERIFY(SqlRows::run(m_fixture.database(),
                         QStringLiteral("UPDATE field_name_data SET field_value = 'TP2 offline' WHERE entity_id ="
                                        " (SELECT entity_id FROM entity_data WHERE guid = ?)"),
                         {guid("TP2")}));
    QVERIFY(server.start());
    QTRY_COMPARE_WITH_TIMEOUT(reconnects, 1, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(held->name(), QStringLiteral("TP2 offline"), Wait);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_anna->session.taskCache()->aquire(guid("TP2"), false), held);
    QVERIFY(!unheld);
    QTRY_COMPARE_WITH_TIMEOUT(adminReconnects, 1, Wait);
    QVERIFY(!m_admin->session.reconnecting() && m_admin->session.isLoggedIn());
    disconnect(&m_anna->session, &OrvoSession::sigReconnected, this, nullptr);
    disconnect(&m_admin->session, &OrvoSession::sigReconnected, this, nullptr);
    QVERIFY(settle());
}

// A new login starts the caches empty; the records held before keep their values, detached.
void tst_TaskCache::loginEmptiesTheCaches()
{
    // Both loaded by the first test.
    const QSharedPointer<SharedTaskData> heldTask = m_anna->session.taskCache()->aquire(guid("TP"), false);
    const QSharedPointer<SharedProjectData> heldProject = m_anna->session.projectCache()->aquire(guid("P"), false);
    QCOMPARE(heldTask->name(), QStringLiteral("TP"));
    QCOMPARE(heldProject->name(), QStringLiteral("P"));
    QVERIFY(m_anna->logout());
    QVERIFY(m_anna->login());
    QVERIFY(m_anna->session.taskCache()->aquire(guid("TP"), false) != heldTask);
    QVERIFY(m_anna->session.projectCache()->aquire(guid("P"), false) != heldProject);
    QCOMPARE(heldTask->name(), QStringLiteral("TP"));
    QCOMPARE(heldProject->name(), QStringLiteral("P"));
    // Detached: a change reaches the new record, not the held one.
    QVERIFY(rename("TP", false, QStringLiteral("TP später")));
    const QSharedPointer<SharedTaskData> fresh = m_anna->session.taskCache()->aquire(guid("TP"), true);
    QVERIFY(QTest::qWaitFor([&] { return fresh->name() == QStringLiteral("TP später"); }, Wait));
    QVERIFY(settle());
    QCOMPARE(heldTask->name(), QStringLiteral("TP"));
}

// A view that shows many tasks at once (a work breakdown) asks for their records in one go: the
// new ones load with one request, and one the user may not read stays empty without asking again.
// A session of Gina's own, so that nothing else is counted meanwhile.
void tst_TaskCache::newRecordsOfOnePassLoadTogether()
{
    DesktopSession gina;
    gina.useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    QVERIFY(gina.login());
    TaskCache* cache = gina.session.taskCache();
    const int before = m_counter.count(guid("gina"), TaskServer, TaskGet);
    QList<QSharedPointer<SharedTaskData>> records;
    for (const char* label : {"TP", "TP2", "a", "TX"})
        records << cache->aquire(guid(label), true);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::all_of(records.cbegin(), records.cend(),
                               [](const auto& record) { return record->loadState() != CachedRecord::Loading; });
        },
        Wait));
    QCOMPARE(m_counter.count(guid("gina"), TaskServer, TaskGet), before + 1);
    // Renamed by earlier cases.
    QVERIFY(records.at(0)->name().startsWith(QStringLiteral("TP")));
    QVERIFY(records.at(1)->name().startsWith(QStringLiteral("TP2")));
    QCOMPARE(records.at(2)->name(), QStringLiteral("a"));
    // Olga's private task: answered by being left out.
    QCOMPARE(records.at(3)->name(), QString());
    QCOMPARE(records.at(3)->loadState(), CachedRecord::Loaded);
    QCOMPARE(cache->aquire(guid("TX"), true), records.at(3));
    gina.logout();
}

QTEST_MAIN(tst_TaskCache)
#include "tst_taskcache.moc"
