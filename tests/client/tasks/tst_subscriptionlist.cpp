// The subscribed tasks and projects of Gina Rauch against the real server: sections by root
// project name in plain text order (" " for none), link order within a section; a subscription
// made elsewhere in the session adds its row on the push, an unsubscription removes the row and
// the server's link; link and work-breakdown changes reload only when they touch a listed entity
// or one of its ancestors.

#include "links/linkclient.h"
#include "links/linksemantics.h"
#include "projects/projectclient.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"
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

// Reaches the push reactions, which the server cannot drive with arbitrary trees.
class OpenBackend : public SubscriptionListBackend
{
public:
    using SubscriptionListBackend::onLinksChanged;
    using SubscriptionListBackend::onWbsSaved;
};

struct TestedBackend
{
    explicit TestedBackend(OrvoSession& session)
        : loaded(&backend, &SubscriptionListBackend::tasksLoaded)
    {
        backend.setSession(&session);
    }

    OpenBackend backend;
    QAbstractItemModelTester taskTester{backend.taskModel()};
    QAbstractItemModelTester projectTester{backend.projectModel()};
    QSignalSpy loaded;
};

} // namespace

class tst_SubscriptionList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void sectionsAndLinkOrder();
    void subscriptionPushesChangeTheRows();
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
    // Both lists loaded once the backend is idle.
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
        rows << QStringLiteral("%1:%2").arg(item->rootProjectName(), m_fixture.account.labelOf(item->guid()));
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
        [&] { return tested.loaded.count() >= loads && !tested.backend.busyObject()->isBusy(); }, Wait);
}

void tst_SubscriptionList::sectionsAndLinkOrder()
{
    for (const char* task : {"b1", "A2", "N", "a1", "A1", "B1"})
        QVERIFY(subscribeTask(QString::fromLatin1(task), true));
    QVERIFY(subscribeProject(QStringLiteral("Sub"), true));
    TestedBackend tested(m_gina->session);
    QVERIFY(settled(tested, 1));
    QCOMPARE(tested.loaded.count(), 1);
    QCOMPARE(taskRows(tested.backend),
             QStringList({" :N", "Alpha:A2", "Alpha:A1", "Beta:B1", "alpha:a1", "beta:b1"}));
    QTRY_COMPARE_WITH_TIMEOUT(projectRows(tested.backend), QStringList{"Alpha:Sub"}, Wait);
    // A task below a sub-project is watched with its ancestors.
    QVERIFY(tested.backend.watchedGuids().contains(guid("Sub")));
    QVERIFY(tested.backend.watchedGuids().contains(guid("Alpha")));
    QVERIFY(!tested.backend.watchedGuids().contains(guid("Free")));

    for (const char* task : {"b1", "A2", "N", "a1", "A1", "B1"})
        QVERIFY(subscribeTask(QString::fromLatin1(task), false));
    QVERIFY(subscribeProject(QStringLiteral("Sub"), false));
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

    // Subscribing a listed task again changes nothing.
    QSignalSpy inserted(backend.taskModel(), &QAbstractItemModel::rowsInserted);
    QVERIFY(subscribeTask(QStringLiteral("A2"), true));
    QVERIFY(subscribeTask(QStringLiteral("B1"), false));
    QTRY_COMPARE_WITH_TIMEOUT(taskRows(backend), QStringList{"Alpha:A2"}, Wait);
    QVERIFY(settled(tested, 2));
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(tested.loaded.count(), 2);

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
    QTRY_COMPARE_WITH_TIMEOUT(projectRows(backend), QStringList(), Wait);
    QCOMPARE(m_fixture.linksFrom("Beta", "subscription"), QStringList());

    // Without a session nothing is sent.
    SubscriptionListBackend detached;
    detached.setTaskSubscription(guid("A2"), true);
    QVERIFY(!detached.busyObject()->isBusy());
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
    QCOMPARE(m_fixture.linksFrom("Alpha", "related"), QStringList{"Free"});
    QCOMPARE(taskRows(tested.backend), QStringList{"Alpha:A1"});
    QVERIFY(subscribeTask(QStringLiteral("A1"), false));
}

void tst_SubscriptionList::linkChangesReloadOnlyWhenWatched_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<int>("loads");
    QTest::newRow("neither watched") << "Free" << QStringList{"N", "Beta"} << 1;
    QTest::newRow("ancestor as source") << "Alpha" << QStringList{"Free"} << 2;
    QTest::newRow("listed task among the changes") << "Free" << QStringList{"N", "A1"} << 2;
}

void tst_SubscriptionList::linkChangesReloadOnlyWhenWatched()
{
    QFETCH(QString, source);
    QFETCH(QStringList, changes);
    QFETCH(int, loads);
    QVERIFY(subscribeTask(QStringLiteral("A1"), true));
    TestedBackend tested(m_gina->session);
    QVERIFY(settled(tested, 1));

    QStringList changed;
    for (const QString& label : qAsConst(changes))
        changed << guid(label);
    tested.backend.onLinksChanged(guid(source), changed, guid("admin"));
    QVERIFY(settled(tested, loads));
    QCOMPARE(tested.loaded.count(), loads);
    QVERIFY(subscribeTask(QStringLiteral("A1"), false));
}

void tst_SubscriptionList::savedTreesReloadOnlyWhenWatched_data()
{
    QTest::addColumn<QString>("nodeLabel");
    QTest::addColumn<int>("loads");
    QTest::newRow("listed project") << "Sub" << 2;
    QTest::newRow("ancestor") << "Alpha" << 2;
    QTest::newRow("unrelated") << "Beta" << 1;
}

void tst_SubscriptionList::savedTreesReloadOnlyWhenWatched()
{
    QFETCH(QString, nodeLabel);
    QFETCH(int, loads);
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
    QVERIFY(settled(tested, loads));
    QCOMPARE(tested.loaded.count(), loads);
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
