// The subscribed tasks and projects of Gina Rauch against the real server: sections by root
// project name in plain text order (" " for none), link order within a section, names read
// through the shared task and project items; a subscription made elsewhere in the session (also
// in a task editor) adds its row on the push, an unsubscription removes the row and the server's
// link; link and work-breakdown changes reload only when they touch a listed entity or one of
// its ancestors.

#include "links/linkclient.h"
#include "links/linksbackend.h"
#include "links/linksemantics.h"
#include "projects/projectclient.h"
#include "session/taskcache.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"
#include "tasks/opentask.h"
#include "tasks/subscriptionlistbackend.h"
#include "tasks/taskclient.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;

// Reaches the push reactions, which the server cannot drive with arbitrary trees, and the
// property request, which the links never ask with a guid the server does not know.
class OpenBackend : public SubscriptionListBackend
{
public:
    using SubscriptionListBackend::loadTasks;
    using SubscriptionListBackend::onLinksChanged;
    using SubscriptionListBackend::onWbsSaved;
    using SubscriptionListBackend::reload;

    // A reload asks both link lists at once, so they are busy right after it.
    bool linksRequested() const
    {
        const QList<LinksBackend*> links = findChildren<LinksBackend*>();
        return links.size() == 2 && links.at(0)->busyObject()->isBusy() && links.at(1)->busyObject()->isBusy();
    }
    bool linksBusy() const
    {
        for (const LinksBackend* links : findChildren<LinksBackend*>()) {
            if (links->busyObject()->isBusy())
                return true;
        }
        return false;
    }
};

struct TestedBackend
{
    explicit TestedBackend(OrvoSession& session)
        : loaded(backend.taskModel(), &GenericModelBase::afterSync)
        , projectsLoaded(backend.projectModel(), &GenericModelBase::afterSync)
    {
        backend.setSession(&session);
    }

    OpenBackend backend;
    QAbstractItemModelTester taskTester{backend.taskModel()};
    QAbstractItemModelTester projectTester{backend.projectModel()};
    // Task and project merges.
    QSignalSpy loaded;
    QSignalSpy projectsLoaded;
};

} // namespace

class tst_SubscriptionList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void sectionsAndLinkOrder();
    void rowsWithoutServerObject();
    void subscriptionPushesChangeTheRows();
    void subscribingInTheEditorAddsTheRow();
    void linkPushToAnAncestorReloads();
    void linkChangesReloadOnlyWhenWatched_data();
    void linkChangesReloadOnlyWhenWatched();
    void savedTreesReloadOnlyWhenWatched_data();
    void savedTreesReloadOnlyWhenWatched();
    void ancestryGuids_data();
    void ancestryGuids();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // "section:name" of every task row, in order.
    QStringList taskRows(const SubscriptionListBackend& backend) const;
    QStringList projectRows(const SubscriptionListBackend& backend) const;
    // Gina (un)subscribes through a task or project module of her session, answered.
    bool subscribeTask(const QString& label, bool on);
    bool subscribeProject(const QString& label, bool on);
    // The task list merged loads times (the project list at least once) and nothing under way.
    static bool settled(TestedBackend& tested, int loads);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_gina;
};

void tst_SubscriptionList::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    // Root projects whose names sort case-sensitively, with one task each, two in "Alpha", and a
    // task outside every project.
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        const struct { const char* label; qint32 type; const char* parent; } entities[] = {
            {"Alpha", TaskAccount::ProjectType, nullptr}, {"alpha", TaskAccount::ProjectType, nullptr},
            {"Beta", TaskAccount::ProjectType, nullptr},  {"beta", TaskAccount::ProjectType, nullptr},
            {"Sub", TaskAccount::ProjectType, "Alpha"},    {"A1", TaskAccount::TaskType, "Sub"},
            {"A2", TaskAccount::TaskType, "Alpha"},        {"a1", TaskAccount::TaskType, "alpha"},
            {"B1", TaskAccount::TaskType, "Beta"},         {"b1", TaskAccount::TaskType, "beta"},
            {"N", TaskAccount::TaskType, nullptr},         {"Free", TaskAccount::TaskType, nullptr},
        };
        for (const auto& entity : entities) {
            const QString label = QString::fromLatin1(entity.label);
            if (!account.addEntity(db, label, entity.type)
                || (entity.parent && !account.addChild(db, QString::fromLatin1(entity.parent), label)))
                return false;
        }
        return true;
    }));
    m_gina = std::make_unique<DesktopSession>();
    m_gina->useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    QVERIFY(m_gina->login());
}

void tst_SubscriptionList::cleanupTestCase()
{
    m_gina.reset();
    m_fixture.stop();
}

QStringList tst_SubscriptionList::taskRows(const SubscriptionListBackend& backend) const
{
    QStringList rows;
    for (const TaskSubscriptionItem* item : backend.tasks()->items())
        rows << QStringLiteral("%1:%2").arg(item->rootProjectName(),
                                            m_fixture.account.labelOf(item->sharedItem()->taskGuid()));
    return rows;
}

QStringList tst_SubscriptionList::projectRows(const SubscriptionListBackend& backend) const
{
    QStringList rows;
    for (const ProjectSubscriptionItem* item : backend.projects()->items())
        rows << QStringLiteral("%1:%2").arg(item->rootProjectName(), item->sharedItem()->name());
    return rows;
}

bool tst_SubscriptionList::subscribeTask(const QString& label, bool on)
{
    auto* client = m_gina->session.createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!client)
        return false;
    // Answers come from the module's thread: taken queued into this one.
    QObject context;
    bool answered = false;
    connect(client, &AppServer::TaskClient::sigSetSubscriptionState, &context, [&answered] { answered = true; });
    client->setTaskSubscribed(guid(label), on);
    client->setDone();
    return QTest::qWaitFor([&answered] { return answered; }, Wait);
}

bool tst_SubscriptionList::subscribeProject(const QString& label, bool on)
{
    auto* client = m_gina->session.createClient<AppServer::ProjectClient>(OrvoSession::Main);
    if (!client)
        return false;
    QObject context;
    bool answered = false;
    connect(client, &AppServer::ProjectClient::sigSetSubscriptionState, &context, [&answered] { answered = true; });
    client->setProjectSubscribed(guid(label), on);
    client->setDone();
    return QTest::qWaitFor([&answered] { return answered; }, Wait);
}

bool tst_SubscriptionList::settled(TestedBackend& tested, int loads)
{
    return QTest::qWaitFor(
        [&] {
            return tested.loaded.count() >= loads && !tested.projectsLoaded.isEmpty()
                && !tested.backend.busyObject()->isBusy() && !tested.backend.linksBusy();
        },
        Wait);
}

void tst_SubscriptionList::sectionsAndLinkOrder()
{
    for (const char* task : {"b1", "A2", "N", "a1", "A1", "B1"})
        QVERIFY(subscribeTask(QString::fromLatin1(task), true));
    QVERIFY(subscribeProject(QStringLiteral("Sub"), true));
    TestedBackend tested(m_gina->session);
    QVERIFY(settled(tested, 1));
    QCOMPARE(tested.loaded.count(), 1);
    // " " for no root project; "Alpha" before "Beta" before "alpha"; A2 was linked before A1.
    QCOMPARE(taskRows(tested.backend),
             QStringList({" :N", "Alpha:A2", "Alpha:A1", "Beta:B1", "alpha:a1", "beta:b1"}));
    QCOMPARE(projectRows(tested.backend).size(), 1);
    QCOMPARE(tested.backend.projects()->item(0)->rootProjectName(), QStringLiteral("Alpha"));
    // Names come from the caches through the shared items.
    QTRY_COMPARE_WITH_TIMEOUT(tested.backend.tasks()->item(1)->sharedItem()->name(), QStringLiteral("A2"), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(projectRows(tested.backend), QStringList{"Alpha:Sub"}, Wait);
    // A task below a sub-project is watched with its ancestors.
    QVERIFY(tested.backend.watchedGuids().contains(guid("Sub")));
    QVERIFY(tested.backend.watchedGuids().contains(guid("Alpha")));
    QVERIFY(!tested.backend.watchedGuids().contains(guid("Free")));

    for (const char* task : {"b1", "A2", "N", "a1", "A1", "B1"})
        QVERIFY(subscribeTask(QString::fromLatin1(task), false));
    QVERIFY(subscribeProject(QStringLiteral("Sub"), false));
}

void tst_SubscriptionList::rowsWithoutServerObject()
{
    // No subscriptions: the empty list is merged too.
    TestedBackend tested(m_gina->session);
    QVERIFY(settled(tested, 1));
    QCOMPARE(tested.backend.tasks()->rowCount(), 0);

    // The server answers for A1 only; the unknown task still gets its row, in the section " ",
    // and reads the task cache's record of its guid.
    const QString unknown = TaskServerFixture::unknownGuid();
    tested.backend.loadTasks({guid("A1"), unknown});
    QVERIFY(settled(tested, 2));
    QCOMPARE(taskRows(tested.backend), QStringList({" :" + unknown, "Alpha:A1"}));
    const TaskListDataItem* shared = tested.backend.tasks()->item(0)->sharedItem();
    QCOMPARE(shared->taskGuid(), unknown);
    QCOMPARE(shared->record(), m_gina->session.taskCache()->aquire(unknown, false));

    // A reload that finds no links drops both rows.
    tested.backend.reload();
    QVERIFY(settled(tested, 3));
    QCOMPARE(tested.backend.tasks()->rowCount(), 0);
}

void tst_SubscriptionList::subscriptionPushesChangeTheRows()
{
    QVERIFY(subscribeTask(QStringLiteral("A2"), true));
    TestedBackend tested(m_gina->session);
    SubscriptionListBackend& backend = tested.backend;
    QVERIFY(settled(tested, 1));
    QCOMPARE(taskRows(backend), QStringList{"Alpha:A2"});
    const TaskSubscriptionItem* a2 = backend.tasks()->item(0);

    // Made by another module of the session: the push adds the row.
    QVERIFY(subscribeTask(QStringLiteral("B1"), true));
    QTRY_COMPARE_WITH_TIMEOUT(taskRows(backend), QStringList({"Alpha:A2", "Beta:B1"}), Wait);
    QCOMPARE(backend.tasks()->item(0), a2);
    QVERIFY(settled(tested, 2));
    const int merges = tested.loaded.count();

    // Subscribing a listed task again changes nothing.
    QSignalSpy inserted(backend.taskModel(), &QAbstractItemModel::rowsInserted);
    QVERIFY(subscribeTask(QStringLiteral("A2"), true));
    QVERIFY(subscribeTask(QStringLiteral("B1"), false));
    QTRY_COMPARE_WITH_TIMEOUT(taskRows(backend), QStringList{"Alpha:A2"}, Wait);
    QVERIFY(settled(tested, merges));
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(tested.loaded.count(), merges);

    // Unsubscribing through the backend: the row goes with the push, and so does the link.
    QCOMPARE(m_fixture.linksFrom("A2", "subscription"), QStringList{"gina"});
    backend.setTaskSubscription(guid("A2"), false);
    QCOMPARE(backend.tasks()->rowCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(backend.tasks()->rowCount(), 0, Wait);
    QCOMPARE(m_fixture.linksFrom("A2", "subscription"), QStringList());

    // Projects alike; a root project has no root project above it.
    backend.setProjectSubscription(guid("Beta"), true);
    QTRY_COMPARE_WITH_TIMEOUT(projectRows(backend), QStringList{" :Beta"}, Wait);
    backend.setProjectSubscription(guid("Beta"), false);
    QCOMPARE(backend.projects()->rowCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(projectRows(backend), QStringList(), Wait);
    QCOMPARE(m_fixture.linksFrom("Beta", "subscription"), QStringList());

    // Without a session nothing is sent.
    SubscriptionListBackend detached;
    detached.setTaskSubscription(guid("A2"), true);
    QVERIFY(!detached.busyObject()->isBusy());
    QTest::qWait(100);
    QCOMPARE(m_fixture.linksFrom("A2", "subscription"), QStringList());
}

void tst_SubscriptionList::subscribingInTheEditorAddsTheRow()
{
    TestedBackend tested(m_gina->session);
    QVERIFY(settled(tested, 1));
    OpenTask editor;
    editor.setSession(&m_gina->session);
    editor.setTaskGuid(guid("B1"));
    QVERIFY(QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, Wait));

    editor.setSubscription(true);
    QTRY_COMPARE_WITH_TIMEOUT(taskRows(tested.backend), QStringList{"Beta:B1"}, Wait);
    const TaskListDataItem* shared = tested.backend.tasks()->item(0)->sharedItem();
    QTRY_COMPARE_WITH_TIMEOUT(shared->name(), QStringLiteral("B1"), Wait);

    // The row shows the task cache's record: a rename reaches it without a reload.
    const int merges = tested.loaded.count();
    for (const char* name : {"B1 renamed", "B1"}) {
        auto* tasks = m_gina->session.createClient<AppServer::TaskClient>(OrvoSession::Main);
        QVERIFY(tasks);
        tasks->setTaskProperties(guid("B1"), {AppServer::EventData(QStringLiteral("name"), QString::fromLatin1(name))});
        tasks->setDone();
        QTRY_COMPARE_WITH_TIMEOUT(shared->name(), QString::fromLatin1(name), Wait);
    }
    QCOMPARE(tested.loaded.count(), merges);
    QVERIFY(subscribeTask(QStringLiteral("B1"), false));
    QTRY_COMPARE_WITH_TIMEOUT(tested.backend.tasks()->rowCount(), 0, Wait);
}

void tst_SubscriptionList::linkPushToAnAncestorReloads()
{
    QVERIFY(subscribeTask(QStringLiteral("A1"), true));
    TestedBackend tested(m_gina->session);
    QVERIFY(settled(tested, 1));
    QCOMPARE(taskRows(tested.backend), QStringList{"Alpha:A1"});

    auto* links = m_gina->session.createClient<AppServer::LinkClient>(OrvoSession::Main);
    QVERIFY(links);
    links->addLinks(guid("Alpha"), {guid("Free")}, LinkSemantics::TypeRelated);
    links->setDone();
    QVERIFY(settled(tested, 2));
    QCOMPARE(tested.projectsLoaded.count(), 2);
    QCOMPARE(m_fixture.linksFrom("Alpha", "related"), QStringList{"Free"});
    QCOMPARE(taskRows(tested.backend), QStringList{"Alpha:A1"});
    QVERIFY(subscribeTask(QStringLiteral("A1"), false));
}

void tst_SubscriptionList::linkChangesReloadOnlyWhenWatched_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("neither watched") << "Free" << QStringList{"N", "Beta"} << false;
    QTest::newRow("ancestor as source") << "Alpha" << QStringList{"Free"} << true;
    QTest::newRow("listed task among the changes") << "Free" << QStringList{"N", "A1"} << true;
}

void tst_SubscriptionList::linkChangesReloadOnlyWhenWatched()
{
    QFETCH(QString, source);
    QFETCH(QStringList, changes);
    QFETCH(bool, reloads);
    QVERIFY(subscribeTask(QStringLiteral("A1"), true));
    TestedBackend tested(m_gina->session);
    QVERIFY(settled(tested, 1));

    QStringList changed;
    for (const QString& label : qAsConst(changes))
        changed << guid(label);
    tested.backend.onLinksChanged(guid(source), changed, guid("admin"));
    QCOMPARE(tested.backend.linksRequested(), reloads);
    QVERIFY(settled(tested, 1));
    QCOMPARE(tested.loaded.count(), reloads ? 2 : 1);
    QVERIFY(subscribeTask(QStringLiteral("A1"), false));
}

void tst_SubscriptionList::savedTreesReloadOnlyWhenWatched_data()
{
    QTest::addColumn<QString>("nodeLabel");
    QTest::addColumn<bool>("reloads");
    QTest::newRow("listed project") << "Sub" << true;
    QTest::newRow("ancestor") << "Alpha" << true;
    QTest::newRow("unrelated") << "Beta" << false;
}

void tst_SubscriptionList::savedTreesReloadOnlyWhenWatched()
{
    QFETCH(QString, nodeLabel);
    QFETCH(bool, reloads);
    QVERIFY(subscribeProject(QStringLiteral("Sub"), true));
    TestedBackend tested(m_gina->session);
    QVERIFY(settled(tested, 1));
    QTRY_COMPARE_WITH_TIMEOUT(projectRows(tested.backend), QStringList{"Alpha:Sub"}, Wait);

    const QJsonObject tree{
        {"metaInfo", QJsonObject{{"version", 1}}},
        {"rootNode", QJsonObject{{"guid", guid("Beta")},
                                 {"entityType", "project"},
                                 {"children", QJsonArray{QJsonObject{{"guid", guid(nodeLabel)}}}}}}};
    tested.backend.onWbsSaved(tree, guid("admin"));
    QCOMPARE(tested.backend.linksRequested(), reloads);
    QVERIFY(settled(tested, 1));
    QTRY_COMPARE_WITH_TIMEOUT(tested.projectsLoaded.count(), reloads ? 2 : 1, Wait);
    QVERIFY(subscribeProject(QStringLiteral("Sub"), false));
}

void tst_SubscriptionList::ancestryGuids_data()
{
    QTest::addColumn<QJsonObject>("ancestry");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("none") << QJsonObject() << QStringList();
    QTest::newRow("empty guid skipped") << QJsonObject{{"guid", ""}, {"parent", QJsonObject{{"guid", "P"}}}}
                                        << QStringList{"P"};
    QTest::newRow("nested, innermost last")
        << QJsonObject{{"guid", "T"},
                       {"parent", QJsonObject{{"guid", "P1"}, {"parent", QJsonObject{{"guid", "P"}, {"parent", QJsonObject()}}}}}}
        << QStringList{"T", "P1", "P"};
}

void tst_SubscriptionList::ancestryGuids()
{
    QFETCH(QJsonObject, ancestry);
    QFETCH(QStringList, expected);
    QCOMPARE(SubscriptionListBackend::extractAncestry(ancestry), expected);
}

QTEST_MAIN(tst_SubscriptionList)
#include "tst_subscriptionlist.moc"
