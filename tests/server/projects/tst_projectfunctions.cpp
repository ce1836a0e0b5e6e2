// The module "ProjectServer" over the wire: a real server on 127.0.0.1 with the task account's
// users (no right, global rights only, a context right on P, the owner of a private project,
// the administrator), each session listening to every push a project function can cause. Rows
// are read back with the sqlite3 shell, apart from the server.

#include "db/database.h"
#include "db/sqlutil.h"
#include "support/pushlistener.h"
#include "support/pushlog.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/taskaccount.h"

#include <QStandardPaths>
#include <QTest>

#include <map>
#include <memory>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;
const QString Module = QStringLiteral("ProjectServer");
const QString Created = QStringLiteral("ProjectServer;ProjectCreate;ProjectCreated");
const QString Modified = QStringLiteral("ProjectServer;ProjectSetProperties;ProjectModified");
const QString ModifiedSubscription = QStringLiteral("ProjectServer;ProjectSetProperties;ProjectModifiedSubscription");
const QString SubscriptionChanged = QStringLiteral("ProjectServer;ProjectSetSubscription;SubscriptionStateChanged");
const QString CalendarModified = QStringLiteral("CalendarServer;CalendarSetProperties;CalendarModified");
const QString MailCreated = QStringLiteral("MailServer;MailCreate;MailCreated");
const QString UnknownGuid = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");
// Every user's sessions; "aberg 2" is a second session of aberg.
const QStringList Sessions{"admin", "aberg", "aberg 2", "gina", "none", "owner"};

QString userOf(const QString& session)
{
    return session.section(QLatin1Char(' '), 0, 0);
}

QVariantMap renamed(const QString& project, const QString& name)
{
    return {{"objects", QVariantList{QVariantMap{{"guid", project}, {"name", name}}}}};
}

QStringList sortedList(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestProjectFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void createWritesTheProject_data();
    void createWritesTheProject();
    void refusedCreateLeavesNothing_data();
    void refusedCreateLeavesNothing();
    void readersSeeTheirProjects_data();
    void readersSeeTheirProjects();
    void writeRights_data();
    void writeRights();
    void subscriptionReachesTheOwnUserOnly_data();
    void subscriptionReachesTheOwnUserOnly();
    void subscriptionRefusals_data();
    void subscriptionRefusals();

private:
    QString guid(const QString& label) const { return m_account.guid(label); }
    RawAnswer ask(const QString& session, const QString& function, const QVariantMap& params);
    QStringList shell(const QString& sql) const;
    QString cell(const QString& sql) const { return shell(sql).value(0); }
    // A digest of every row of the file.
    QString snapshot() const { return cell(QStringLiteral(".sha3sum")); }
    int projectCount() const;
    QString nameOf(const QString& label) const;
    bool isSubscribed(const QString& project, const QString& user) const;

    // The administrator changes the marker project; once its push reached every session, each
    // session's push count, which marks a point after every push sent before.
    QMap<QString, int> settle();
    // Whether, up to the administrator's next change of the marker project, no session received
    // anything but marker changes after from.
    bool receivedNothingSince(const QMap<QString, int>& from);
    QList<QVariantMap> pushesSince(const QString& session, int from, const QString& id) const
    {
        return m_pushes.at(session).dataSince(from, id);
    }

    std::unique_ptr<TestServer> m_server;
    std::map<QString, std::unique_ptr<ServerPeer>> m_peers;
    std::map<QString, PushLog> m_pushes;
    TaskAccount m_account;
    Database m_db;
    int m_serial = 0;
};

void TestProjectFunctions::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        QSKIP("the sqlite3 shell is needed to check stored rows");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    {
        Database db;
        db.init(m_server->server()->config()->m_dbLocation);
        QVERIFY(m_account.prepare(&db));
        QVERIFY(m_account.addEntity(&db, QStringLiteral("marker"), TaskAccount::ProjectType));
        QVERIFY(m_account.addEntity(&db, QStringLiteral("gone"), TaskAccount::ProjectType));
        QVERIFY(SqlRows::run(&db, QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                             {guid(QStringLiteral("gone"))}));
    }
    QVERIFY(m_server->start());
    m_db.init(m_server->server()->config()->m_dbLocation);
    QVERIFY(m_db.isOpen());

    const QStringList ids{Created, Modified, ModifiedSubscription, SubscriptionChanged, CalendarModified, MailCreated};
    for (const QString& session : Sessions) {
        const QString user = userOf(session);
        m_peers[session] = user == QLatin1String("admin")
                               ? std::make_unique<ServerPeer>(*m_server, AuthData(TestServer::adminName(),
                                                                                  TestServer::adminPassForm()))
                               : ServerPeer::forUser(*m_server, user, TaskAccount::password());
        ServerPeer* peer = m_peers[session].get();
        QTRY_VERIFY_WITH_TIMEOUT(peer->connected(), Wait);
        auto* listener = peer->session.createClient<PushListener>(OrvoSession::Main);
        QVERIFY(listener);
        m_pushes[session].clear();
        listener->reportPushesTo(this,
                                 [this, session](const PushListener::Push& push) { m_pushes[session].append(push); });
        for (const QString& id : ids)
            listener->listenToPushEvent(id);
        QVERIFY(subscribeAll(peer->session, ids, Wait));
    }
}

void TestProjectFunctions::cleanupTestCase()
{
    m_pushes.clear();
    m_peers.clear();
    m_db.close();
    m_server.reset();
}

RawAnswer TestProjectFunctions::ask(const QString& session, const QString& function, const QVariantMap& params)
{
    return m_peers.at(session)->ask(Module, function, m_account.resolved(params));
}

QStringList TestProjectFunctions::shell(const QString& sql) const
{
    bool ok = false;
    const QStringList lines = SqlRows::shell(m_server->server()->config()->m_dbLocation, sql, &ok);
    if (!ok)
        qWarning() << "shell failed for" << sql;
    return lines;
}

int TestProjectFunctions::projectCount() const
{
    return cell(QStringLiteral("SELECT count(*) FROM entity_data JOIN types_entity ON types_entity.id ="
                               " entity_data.entity_type WHERE types_entity.entity_type = 'project'"))
        .toInt();
}

QString TestProjectFunctions::nameOf(const QString& label) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    return cell(QStringLiteral("SELECT field_value FROM field_name_data JOIN entity_data USING (entity_id)"
                               " WHERE guid = '%1'").arg(guid(label)));
}

bool TestProjectFunctions::isSubscribed(const QString& project, const QString& user) const
{
    return cell(QStringLiteral("SELECT count(*) FROM field_relative_data r"
                               " JOIN field_relative_options o ON o.id = r.field_option_id"
                               " JOIN entity_data p ON p.entity_id = r.entity_id"
                               " JOIN entity_data u ON u.entity_id = r.field_value_id"
                               " WHERE o.field_value = 'subscription' AND p.guid = '%1' AND u.guid = '%2'")
                    .arg(guid(project), guid(user)))
               .toInt()
           > 0;
}

QMap<QString, int> TestProjectFunctions::settle()
{
    QMap<QString, int> from;
    for (const QString& session : Sessions)
        from.insert(session, m_pushes.at(session).size());
    const QString marker = guid(QStringLiteral("marker"));
    if (ask(QStringLiteral("admin"), QStringLiteral("ProjectSetProperties"),
            renamed(marker, QStringLiteral("marker %1").arg(++m_serial)))
            .code
        != 0)
        qWarning() << "marker not changed";
    for (const QString& session : Sessions) {
        if (!m_pushes.at(session).waitForGuid(from.value(session), Modified, marker, Wait))
            qWarning() << "marker did not arrive at" << session;
        from[session] = m_pushes.at(session).size();
    }
    return from;
}

bool TestProjectFunctions::receivedNothingSince(const QMap<QString, int>& from)
{
    settle();
    const QString marker = guid(QStringLiteral("marker"));
    for (const QString& session : Sessions) {
        const PushLog& pushes = m_pushes.at(session);
        for (int i = from.value(session); i < pushes.size(); ++i) {
            const PushListener::Push& push = pushes.at(i);
            if (push.id != Modified || push.data.value(QStringLiteral("guid")).toString() != marker) {
                qWarning() << session << "received" << push.id << push.data;
                return false;
            }
        }
    }
    return true;
}

void TestProjectFunctions::createWritesTheProject_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("priority");
    // The name row, a null text for none.
    QTest::addColumn<QString>("name");

    QTest::newRow("bare") << "gina" << QVariantMap() << "open" << "normal" << QString();
    QTest::newRow("empty properties") << "aberg" << QVariantMap{{"properties", QVariantMap()}} << "open" << "normal"
                                      << QString();
    const QVariantMap values{{"name", "Roadmap"}, {"annotation", "what comes"}, {"color", "ff8800"}};
    QTest::newRow("values") << "owner" << QVariantMap{{"properties", values}} << "open" << "normal" << "Roadmap";
    const QVariantMap overriding{{"name", "Later"}, {"status", "pending"}, {"priority", "high"}};
    QTest::newRow("values over the defaults") << "admin" << QVariantMap{{"properties", overriding}} << "pending"
                                              << "high" << "Later";
}

void TestProjectFunctions::createWritesTheProject()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(QString, status);
    QFETCH(QString, priority);
    QFETCH(QString, name);

    const QMap<QString, int> from = settle();
    const RawAnswer answer = ask(user, QStringLiteral("ProjectCreate"), params);
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data.keys(), QStringList{"guid"});
    const QString project = answer.data.value(QStringLiteral("guid")).toString();
    QVERIFY(!project.isEmpty());
    const QString label = QStringLiteral("created %1").arg(++m_serial);
    m_account.insert(label, project);

    QCOMPARE(shell(QStringLiteral("SELECT t.entity_type, c.guid, e.deleted, d.display_id > 0 FROM entity_data e"
                                  " JOIN types_entity t ON t.id = e.entity_type"
                                  " JOIN entity_data c ON c.entity_id = e.creator"
                                  " JOIN field_displayid_data d ON d.entity_id = e.entity_id WHERE e.guid = '%1'")
                       .arg(project)),
             QStringList{QStringLiteral("project|%1|0|1").arg(guid(user))});
    QCOMPARE(nameOf(label), name);
    // The status writer keeps a history from the first status on.
    QVERIFY(cell(QStringLiteral("SELECT count(*) FROM field_status_history JOIN entity_data USING (entity_id)"
                                " WHERE guid = '%1'").arg(project))
                .toInt()
            > 0);

    QStringList names{"status", "priority"};
    QVariantMap expected{{"guid", project}, {"status", status}, {"priority", priority}};
    const QVariantMap values = params.value(QStringLiteral("properties")).toMap();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        names << it.key();
        expected.insert(it.key(), it.value());
    }
    const RawAnswer read =
        ask(user, QStringLiteral("ProjectGetProperties"), {{"guids", QStringList{project}}, {"properties", names}});
    QCOMPARE(read.data.value(QStringLiteral("objects")).toList(), QVariantList{expected});

    // Every session hears of it, by guids only.
    const QVariantMap push{{"guid", project}, {"requestUserGuid", guid(user)}};
    for (const QString& session : Sessions) {
        QVERIFY2(m_pushes.at(session).waitForGuid(from.value(session), Created, project, Wait), qPrintable(session));
        QCOMPARE(pushesSince(session, from.value(session), Created), QList<QVariantMap>{push});
    }
}

void TestProjectFunctions::refusedCreateLeavesNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const auto ghostWith = [](const QString& key, const QVariant& value) {
        return QVariantMap{{"properties", QVariantMap{{"name", "Ghost"}, {key, value}}}};
    };
    QTest::newRow("no write_project") << "none" << QVariantMap{{"properties", QVariantMap{{"name", "Ghost"}}}} << 6
                                      << "";
    QTest::newRow("unknown property") << "gina" << ghostWith("nonsense", 1) << 3 << "";
    QTest::newRow("properties not a map") << "gina" << QVariantMap{{"properties", "Ghost"}} << 3 << "";
    // Refused after the entity and the defaults were written: all of it goes.
    QTest::newRow("read-only property") << "gina" << ghostWith("displayId", 7) << 5 << "";
    QTest::newRow("failing value") << "aberg" << ghostWith("color", "zz") << 5 << "";
    QTest::newRow("failing status") << "admin" << ghostWith("status", "nonsense") << 5 << "";
}

void TestProjectFunctions::refusedCreateLeavesNothing()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);

    const QMap<QString, int> from = settle();
    const int projects = projectCount();
    const QString before = snapshot();
    const RawAnswer answer = ask(user, QStringLiteral("ProjectCreate"), params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    QVERIFY(answer.data.isEmpty());
    QCOMPARE(snapshot(), before);
    QCOMPARE(projectCount(), projects);
    QVERIFY(receivedNothingSince(from));
}

void TestProjectFunctions::readersSeeTheirProjects_data()
{
    QTest::addColumn<QString>("user");
    // Of P, P1, P2, Q, PX, gone and the task TP, those the user reads.
    QTest::addColumn<QStringList>("visible");

    QTest::newRow("no right") << "none" << QStringList{"P", "P1", "P2", "Q"};
    QTest::newRow("global rights only") << "gina" << QStringList{"P", "P1", "P2", "Q"};
    QTest::newRow("context right on P") << "aberg" << QStringList{"P", "P1", "P2"};
    QTest::newRow("owner of a private project") << "owner" << QStringList{"P", "P1", "P2", "PX", "Q"};
    QTest::newRow("administrator") << "admin" << QStringList{"P", "P1", "P2", "Q"};
}

void TestProjectFunctions::readersSeeTheirProjects()
{
    QFETCH(QString, user);
    QFETCH(QStringList, visible);

    const QStringList among{"P", "P1", "P2", "Q", "PX", "gone", "TP"};
    const RawAnswer read = ask(user, QStringLiteral("ProjectGetProperties"),
                               {{"guids", among + QStringList{UnknownGuid, "P"}}, {"properties", QStringList{"name"}}});
    QCOMPARE(read.code, 0);
    QVariantList expected;
    for (const QString& label : among) {
        if (visible.contains(label))
            expected << QVariantMap{{"guid", guid(label)}, {"name", label}};
    }
    QCOMPARE(read.data.value(QStringLiteral("objects")).toList(), expected);

    const RawAnswer list = ask(user, QStringLiteral("ProjectList"),
                               {{"filterStatus", QStringList{"open"}}, {"offsetCount", 1000}});
    QCOMPARE(list.code, 0);
    QStringList listed;
    for (const QVariant& object : list.data.value(QStringLiteral("objects")).toList()) {
        const QString label = m_account.labelOf(object.toMap().value(QStringLiteral("guid")).toString());
        if (among.contains(label))
            listed << label;
    }
    QCOMPARE(sortedList(listed), visible);
}

void TestProjectFunctions::writeRights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("project");
    QTest::addColumn<int>("code");
    // Whether the change was made; when not, nothing at all changed and nobody heard of it.
    QTest::addColumn<bool>("made");

    const QString set = QStringLiteral("ProjectSetProperties");
    QTest::newRow("set: no right") << "none" << set << "P" << 6 << false;
    QTest::newRow("set: global rights only") << "gina" << set << "Q" << 0 << true;
    QTest::newRow("set: global rights, private project of another") << "gina" << set << "PX" << 0 << false;
    QTest::newRow("set: context right, two levels down") << "aberg" << set << "P2" << 0 << true;
    QTest::newRow("set: context right, outside it") << "aberg" << set << "Q" << 0 << false;
    QTest::newRow("set: owner of the private project") << "owner" << set << "PX" << 0 << true;
    QTest::newRow("set: administrator") << "admin" << set << "Q" << 0 << true;
    QTest::newRow("set: administrator, private project of another") << "admin" << set << "PX" << 0 << false;
    QTest::newRow("set: deleted project") << "admin" << set << "gone" << 0 << false;
    QTest::newRow("set: a task") << "admin" << set << "TP" << 0 << false;

    const QString subscribe = QStringLiteral("ProjectSetSubscription");
    QTest::newRow("subscribe: no right, a reader") << "none" << subscribe << "Q" << 0 << true;
    QTest::newRow("subscribe: global rights only") << "gina" << subscribe << "P1" << 0 << true;
    QTest::newRow("subscribe: global rights, private project of another") << "gina" << subscribe << "PX" << 6
                                                                          << false;
    QTest::newRow("subscribe: context right") << "aberg" << subscribe << "P2" << 0 << true;
    QTest::newRow("subscribe: context right, outside it") << "aberg" << subscribe << "Q" << 6 << false;
    QTest::newRow("subscribe: owner of the private project") << "owner" << subscribe << "PX" << 0 << true;
    QTest::newRow("subscribe: administrator") << "admin" << subscribe << "P" << 0 << true;
    QTest::newRow("subscribe: administrator, private project of another") << "admin" << subscribe << "PX" << 6
                                                                          << false;
}

void TestProjectFunctions::writeRights()
{
    QFETCH(QString, user);
    QFETCH(QString, function);
    QFETCH(QString, project);
    QFETCH(int, code);
    QFETCH(bool, made);

    const bool subscribing = function == QLatin1String("ProjectSetSubscription");
    const QString name = QStringLiteral("name %1").arg(++m_serial);
    const QVariantMap params = subscribing ? QVariantMap{{"guid", project}, {"subscriptionState", true}}
                                           : renamed(project, name);
    const QString oldName = nameOf(project);
    const QMap<QString, int> from = settle();
    const QString before = snapshot();
    const RawAnswer answer = ask(user, function, params);
    QCOMPARE(answer.code, code);
    if (!made) {
        QCOMPARE(snapshot(), before);
        QVERIFY(receivedNothingSince(from));
        return;
    }
    if (subscribing) {
        QVERIFY(isSubscribed(project, user));
        QVERIFY(m_pushes.at(user).waitForGuid(from.value(user), SubscriptionChanged, guid(project), Wait));
        return;
    }
    QCOMPARE(nameOf(project), name);
    QVERIFY(m_pushes.at(QStringLiteral("none")).waitForGuid(from.value(QStringLiteral("none")), Modified,
                                                            guid(project), Wait));
    // The old name is a label itself: sent as it is, not resolved.
    QCOMPARE(m_peers.at(QStringLiteral("admin"))
                 ->ask(Module, QStringLiteral("ProjectSetProperties"), renamed(guid(project), oldName))
                 .code,
             0);
}

void TestProjectFunctions::subscriptionReachesTheOwnUserOnly_data()
{
    QTest::addColumn<QVariant>("state");
    QTest::addColumn<bool>("subscribed");

    QTest::newRow("true") << QVariant(true) << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("text false") << QVariant(QStringLiteral("false")) << false;
    QTest::newRow("empty text") << QVariant(QStringLiteral("")) << false;
    // Unsubscribing a user who is not subscribed is no error.
    QTest::newRow("false again") << QVariant(false) << false;
}

void TestProjectFunctions::subscriptionReachesTheOwnUserOnly()
{
    QFETCH(QVariant, state);
    QFETCH(bool, subscribed);

    const QString touched = QStringLiteral("SELECT count(*) FROM field_lastmodifiedtime_private_data m"
                                           " JOIN entity_data p USING (entity_id) JOIN entity_data w"
                                           " ON w.entity_id = m.writer_id WHERE p.guid = '%1' AND w.guid = '%2'")
                                .arg(guid("P1"), guid("aberg"));
    QVERIFY(SqlRows::run(&m_db,
                         QStringLiteral("DELETE FROM field_lastmodifiedtime_private_data WHERE entity_id ="
                                        " (SELECT entity_id FROM entity_data WHERE guid = ?)"),
                         {guid("P1")}));
    const QMap<QString, int> from = settle();
    const RawAnswer answer = ask(QStringLiteral("aberg"), QStringLiteral("ProjectSetSubscription"),
                                 {{"guid", "P1"}, {"subscriptionState", state}});
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data.value(QStringLiteral("guid")).toString(), guid("P1"));
    QCOMPARE(answer.data.value(QStringLiteral("subscriptionState")).toBool(), subscribed);
    QCOMPARE(isSubscribed(QStringLiteral("P1"), QStringLiteral("aberg")), subscribed);
    QCOMPARE(cell(touched), QStringLiteral("1"));

    // Both sessions of aberg hear of it, no session of another user does, though all listen.
    const QVariantMap push{{"guid", guid("P1")}, {"subscriptionState", subscribed}};
    for (const QString& session : {QStringLiteral("aberg"), QStringLiteral("aberg 2")}) {
        QVERIFY(m_pushes.at(session).waitForGuid(from.value(session), SubscriptionChanged, guid("P1"), Wait));
        QCOMPARE(pushesSince(session, from.value(session), SubscriptionChanged), QList<QVariantMap>{push});
    }
    settle();
    for (const QString& session : Sessions) {
        if (userOf(session) != QLatin1String("aberg"))
            QCOMPARE(pushesSince(session, from.value(session), SubscriptionChanged), QList<QVariantMap>());
    }
}

void TestProjectFunctions::subscriptionRefusals_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing guid") << QVariantMap{{"subscriptionState", true}} << 3 << "Missing guid";
    QTest::newRow("missing state") << QVariantMap{{"guid", "P"}} << 3 << "Missing state";
    QTest::newRow("a task") << QVariantMap{{"guid", "TP"}, {"subscriptionState", true}} << 3 << "";
    QTest::newRow("a user") << QVariantMap{{"guid", "none"}, {"subscriptionState", true}} << 3 << "";
    QTest::newRow("deleted project") << QVariantMap{{"guid", "gone"}, {"subscriptionState", true}} << 3 << "";
    QTest::newRow("unknown guid") << QVariantMap{{"guid", UnknownGuid}, {"subscriptionState", true}} << 3 << "";
    QTest::newRow("empty guid") << QVariantMap{{"guid", ""}, {"subscriptionState", false}} << 3 << "";
}

void TestProjectFunctions::subscriptionRefusals()
{
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);

    const QMap<QString, int> from = settle();
    const QString before = snapshot();
    const RawAnswer answer = ask(QStringLiteral("admin"), QStringLiteral("ProjectSetSubscription"), params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    QVERIFY(answer.data.isEmpty());
    QCOMPARE(snapshot(), before);
    QVERIFY(receivedNothingSince(from));
}

QTEST_GUILESS_MAIN(TestProjectFunctions)
#include "tst_projectfunctions.moc"
