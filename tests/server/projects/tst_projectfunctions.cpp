// The module "ProjectServer" over the wire: a real server on 127.0.0.1 with the task account's
// users (no right, global rights only, a context right on P, the owner of a private project,
// the administrator), each session listening to every push a project function can cause. Rows
// are read back with the sqlite3 shell, apart from the server.

#include "db/database.h"
#include "schema/sqlutil.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"

#include <QTest>

using namespace AppServer;

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Module = QStringLiteral("ProjectServer");
// A push id is made of three parts joined by semicolons: module, function and push name. The
// module part need not be ProjectServer, since a project function can also cause pushes of the
// calendar and mail modules. The sessions register these exact texts, and the tests later look up
// received pushes by them.
const QString Created = QStringLiteral("ProjectServer;ProjectCreate;ProjectCreated");
const QString Modified = QStringLiteral("ProjectServer;ProjectSetProperties;ProjectModified");
const QString ModifiedSubscription = QStringLiteral("ProjectServer;ProjectSetProperties;ProjectModifiedSubscription");
const QString SubscriptionChanged = QStringLiteral("ProjectServer;ProjectSetSubscription;SubscriptionStateChanged");
const QString CalendarModified = QStringLiteral("CalendarServer;CalendarSetProperties;CalendarModified");
const QString MailCreated = QStringLiteral("MailServer;MailCreate;MailCreated");
// Stands for a guid that belongs to no entity. ProjectGetProperties is expected to leave it out of
// its answer without an error, while ProjectSetSubscription is expected to refuse it with code 3.
const QString UnknownGuid = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");
// Every user's sessions; "aberg 2" is a second session of aberg.
const QStringList Sessions{"admin", "aberg", "aberg 2", "gina", "none", "owner"};

// Builds the parameters of ProjectSetProperties for one object with one changed property. The
// project is put in as given, so it may be a label when the map goes through ask(), but must be a
// real guid when it is sent to a peer directly.
QVariantMap renamed(const QString& project, const QString& name)
{
    return {{"objects", QVariantList{QVariantMap{{"guid", project}, {"name", name}}}}};
}

// Takes the list by value, so the caller's list keeps its order. The project lists it is compared
// with are written in sorted order by hand, for example P, P1, P2, PX, Q, and a new row has to
// keep to that.
QStringList sortedList(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Runs the project functions against one server and one database that live for the whole run, so
// rows written by one test are still there in the next. A typical test calls settle() for a
// starting position per session, sends one request, then checks the answer, the stored rows and
// the pushes received after that position. Refused requests are checked by comparing a database
// snapshot from before and after and by requiring that no session heard anything. Labels such as P
// or aberg stand for guids and are resolved by the fixture.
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
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // Sends a request in the name of one session and resolves labels found in the parameters to
    // guids, which is why the tests can write "P1" where the server expects a guid. A text that
    // happens to equal a label is replaced as well, so a value that must arrive unchanged cannot
    // go this way.
    RawAnswer ask(const QString& session, const QString& function, const QVariantMap& params)
    {
        return m_fixture.ask(session, function, params);
    }
    QStringList shell(const QString& sql) const { return m_fixture.shell(sql); }
    QString cell(const QString& sql) const { return m_fixture.cell(sql); }
    int projectCount() const;
    bool isSubscribed(const QString& project, const QString& user) const;

    // Must stay the first data member: m_account and m_db are initialised from it, and C++
    // initialises members in the order of their declaration.
    TaskServerFixture m_fixture;
    TaskAccount& m_account = m_fixture.account;
    // The fixture's connection to the database file.
    Database* const m_db = m_fixture.database();
    // Counted up by the create and the write tests and never reset, so labels such as "created 1"
    // and names such as "name 5" do not repeat within a run. A rename therefore cannot pass
    // because an earlier row had already left the same name behind.
    int m_serial = 0;
};

void TestProjectFunctions::initTestCase()
{
    // A skip in initTestCase makes Qt Test skip all test functions, so a machine without the
    // needed tools reports a skip and not a row of failures.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    // The setup has to be complete before start() is called. The marker fields name a project
    // change and the push that belongs to it, and markerPush must therefore also be among the
    // pushIds below.
    m_fixture.setup.module = Module;
    m_fixture.setup.markerType = TaskAccount::ProjectType;
    m_fixture.setup.markerChange = QStringLiteral("ProjectSetProperties");
    m_fixture.setup.markerPush = Modified;
    // ModifiedSubscription, CalendarModified and MailCreated are not asserted by name in any test
    // here. They are listed for nobodyReceivedSince(), as a session can only notice pushes it
    // listens to.
    m_fixture.setup.pushIds
        = QStringList{Created, Modified, ModifiedSubscription, SubscriptionChanged, CalendarModified, MailCreated};
    m_fixture.setup.sessions = Sessions;
    // Adds one more project, "gone", and marks it deleted straight in the table, so the tests have
    // a guid whose row exists but which the server must treat as absent. The update needs the guid
    // that addEntity() registers under the label, hence the order. If either step fails the
    // callback returns false, and the QVERIFY stops the run.
    QVERIFY(m_fixture.start([](Database* db, TaskAccount& account) {
        return account.addEntity(db, QStringLiteral("gone"), TaskAccount::ProjectType)
               && SqlRows::run(db, QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                               {account.guid(QStringLiteral("gone"))});
    }));
}

// Qt Test calls this even when initTestCase skipped or failed, so stop() has to cope with a
// fixture that was never started.
void TestProjectFunctions::cleanupTestCase()
{
    m_fixture.stop();
}

// Counts the entities of type project without looking at the deleted flag. A refused create that
// left its row behind, merely marked as deleted, would still raise the number.
int TestProjectFunctions::projectCount() const
{
    return cell(QStringLiteral("SELECT count(*) FROM entity_data JOIN types_entity ON types_entity.id ="
                               " entity_data.entity_type WHERE types_entity.entity_type = 'project'"))
        .toInt();
}

// Both arguments are labels. The row in field_relative_data links the project (entity_id) to the
// user (field_value_id), so entity_data is joined twice, once for each guid, and the option
// "subscription" tells this link from other relations between the same two entities.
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

// The users differ on purpose: a global right, a context right on P, the owner of a private
// project and the administrator are all enough to create. The first two rows separate a request
// without the "properties" key from one with an empty map; both must end with the defaults open
// and normal.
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
    // Status and priority are properties that a create fills in by itself, so this row shows that
    // given values win: the project ends up pending and high, not open and normal.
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

    // Must come before the request. The number kept for each session marks where its list of
    // pushes stood, and the checks below count only what arrived later.
    const QMap<QString, int> from = m_fixture.settle();
    const RawAnswer answer = ask(user, QStringLiteral("ProjectCreate"), params);
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data.keys(), QStringList{"guid"});
    const QString project = answer.data.value(QStringLiteral("guid")).toString();
    QVERIFY(!project.isEmpty());
    const QString label = QStringLiteral("created %1").arg(++m_serial);
    // Registers the new guid under a label, because nameOf() below looks projects up by label and
    // the server has only just chosen this guid.
    m_account.insert(label, project);

    // The shell prints the columns joined by a bar, so one line checks type, creator, deleted flag
    // and a display id above zero, the last printed as 1 when true. All joins are inner joins: a
    // missing creator or display id row gives no line at all and fails the comparison.
    QCOMPARE(shell(QStringLiteral("SELECT t.entity_type, c.guid, e.deleted, d.display_id > 0 FROM entity_data e"
                                  " JOIN types_entity t ON t.id = e.entity_type"
                                  " JOIN entity_data c ON c.entity_id = e.creator"
                                  " JOIN field_displayid_data d ON d.entity_id = e.entity_id WHERE e.guid = '%1'")
                       .arg(project)),
             QStringList{QStringLiteral("project|%1|0|1").arg(guid(user))});
    QCOMPARE(m_fixture.nameOf(label), name);
    // The status writer keeps a history from the first status on.
    QVERIFY(cell(QStringLiteral("SELECT count(*) FROM field_status_history JOIN entity_data USING (entity_id)"
                                " WHERE guid = '%1'").arg(project))
                .toInt()
            > 0);

    // Status and priority are asked for in every row, given or not. For "values over the defaults"
    // the loop adds name, priority and status, so two names are requested twice; the answer must
    // still hold one value for each, and insert() replaces the expected default with the given
    // value.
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
        // Pushes arrive on their own time, so the test first waits for the one with this guid. The
        // comparison after it then requires exactly one ProjectCreated push with exactly these two
        // keys, which rules out a second push as well as a leaked name or other property.
        QVERIFY2(m_fixture.pushes(session).waitForGuid(from.value(session), Created, project, Wait),
                 qPrintable(session));
        QCOMPARE(m_fixture.pushesSince(session, from.value(session), Created), QList<QVariantMap>{push});
    }
}

void TestProjectFunctions::refusedCreateLeavesNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // Pairs a valid name with one bad property, so the refusal can only come from that property
    // and there is a good value that must not survive it.
    const auto ghostWith = [](const QString& key, const QVariant& value) {
        return QVariantMap{{"properties", QVariantMap{{"name", "Ghost"}, {key, value}}}};
    };
    // The codes separate the reasons: 6 for a user without the right, 3 for parameters that are
    // refused as such, 5 for a property that cannot be written with the given value.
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

    const QMap<QString, int> from = m_fixture.settle();
    // Count and snapshot are taken after settle(), so nothing that settle() causes can be mistaken
    // for an effect of the refused request.
    const int projects = projectCount();
    const QString before = m_fixture.snapshot();
    const RawAnswer answer = ask(user, QStringLiteral("ProjectCreate"), params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    QVERIFY(answer.data.isEmpty());
    QCOMPARE(m_fixture.snapshot(), before);
    QCOMPARE(projectCount(), projects);
    QVERIFY(m_fixture.nobodyReceivedSince(from));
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
    // Even the administrator does not read PX, the private project of another user; PX appears in
    // the owner's row only. The deleted project and the task TP appear in no row.
    QTest::newRow("administrator") << "admin" << QStringList{"P", "P1", "P2", "Q"};
}

void TestProjectFunctions::readersSeeTheirProjects()
{
    QFETCH(QString, user);
    QFETCH(QStringList, visible);

    const QStringList among{"P", "P1", "P2", "Q", "PX", "gone", "TP"};
    // Asks for more than the user may see: unreadable projects, a deleted one, a task, an unknown
    // guid, and P a second time at the end. The answer must still have code 0.
    const RawAnswer read = ask(user, QStringLiteral("ProjectGetProperties"),
                               {{"guids", among + QStringList{UnknownGuid, "P"}}, {"properties", QStringList{"name"}}});
    QCOMPARE(read.code, 0);
    // The expected list is built in the order of the request. For "aberg" it is P, P1, P2: the
    // other guids are dropped silently, and the repeated P yields no second object.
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
        // Projects made by the create test are still in the database and may be listed too, so
        // only the labels under test are kept.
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

    // ProjectSetProperties gives code 6 only to the user without any write right. For the others a
    // project they may not change, a deleted one or a task is passed over with code 0, so the code
    // alone does not tell whether anything was written; the column "made" does.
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

    // Subscribing needs no more than the right to read. The user "none" may subscribe to Q, which
    // it reads, while aberg gets 6 for Q and gina 6 for PX, which are missing from their rows in
    // readersSeeTheirProjects_data(). Unlike a rename, an attempt on an unreadable project is an
    // error.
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

// The user column serves both as session name and as user label, so rows may only use names that
// are both; "aberg 2" would not do. Rows with "made" false end at the snapshot comparison, the
// others check the stored row and the push.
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
    // Read before the request, since the rename replaces the name that is sent again at the end.
    const QString oldName = m_fixture.nameOf(project);
    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    const RawAnswer answer = ask(user, function, params);
    QCOMPARE(answer.code, code);
    if (!made) {
        QCOMPARE(m_fixture.snapshot(), before);
        QVERIFY(m_fixture.nobodyReceivedSince(from));
        return;
    }
    if (subscribing) {
        QVERIFY(isSubscribed(project, user));
        QVERIFY(m_fixture.pushes(user).waitForGuid(from.value(user), SubscriptionChanged, guid(project), Wait));
        return;
    }
    QCOMPARE(m_fixture.nameOf(project), name);
    // The push is awaited at the session with the fewest rights. In the row where the owner
    // renames PX, "none" must receive ProjectModified too, although it cannot read that project:
    // the push goes out without regard to read rights.
    const QString none = QStringLiteral("none");
    QVERIFY(m_fixture.pushes(none).waitForGuid(from.value(none), Modified, guid(project), Wait));
    // The old name is a label itself: sent as it is, not resolved.
    QCOMPARE(m_fixture.peer(QStringLiteral("admin"))
                 .ask(Module, QStringLiteral("ProjectSetProperties"), renamed(guid(project), oldName))
                 .code,
             0);
}

// The rows run in order on the same project and user, so each starts from the state the one before
// it left: "1" subscribes again after "false", and "0" takes that back. The text "false" must
// count as false although it is not empty, as QVariant::toBool() has it.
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

    // Counts the private modification times that aberg has on P1. The user is part of the
    // condition because these rows are kept per writer.
    const QString touched = QStringLiteral("SELECT count(*) FROM field_lastmodifiedtime_private_data m"
                                           " JOIN entity_data p USING (entity_id) JOIN entity_data w"
                                           " ON w.entity_id = m.writer_id WHERE p.guid = '%1' AND w.guid = '%2'")
                                .arg(guid("P1"), guid("aberg"));
    // Clears the times of all writers on P1 first. The count of exactly 1 after the request then
    // proves that this very request wrote the row, even where the subscription state did not
    // change.
    QVERIFY(SqlRows::run(m_db,
                         QStringLiteral("DELETE FROM field_lastmodifiedtime_private_data WHERE entity_id ="
                                        " (SELECT entity_id FROM entity_data WHERE guid = ?)"),
                         {guid("P1")}));
    const QMap<QString, int> from = m_fixture.settle();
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
        QVERIFY(m_fixture.pushes(session).waitForGuid(from.value(session), SubscriptionChanged, guid("P1"), Wait));
        QCOMPARE(m_fixture.pushesSince(session, from.value(session), SubscriptionChanged), QList<QVariantMap>{push});
    }
    // Absence can only be checked once late pushes had their chance to arrive, hence the second
    // settle(). Its result is dropped because the checks must still count from the position taken
    // before the request.
    m_fixture.settle();
    for (const QString& session : Sessions) {
        // Works on the user behind the session, so "aberg 2" is left out together with "aberg".
        if (TaskServerFixture::userOf(session) != QLatin1String("aberg"))
            QCOMPARE(m_fixture.pushesSince(session, from.value(session), SubscriptionChanged), QList<QVariantMap>());
    }
}

// Code 3 covers a missing key as well as a guid that is not that of a live project. Only the
// missing keys come with a message: an absent guid gives "Missing guid", an empty one gives no
// text. An existing project that the user cannot read is a different case and gives 6 in
// writeRights().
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

    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    // Sent as the administrator, who may subscribe to P according to writeRights_data(), so the
    // refusals here come from the parameters and not from a missing right.
    const RawAnswer answer = ask(QStringLiteral("admin"), QStringLiteral("ProjectSetSubscription"), params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    QVERIFY(answer.data.isEmpty());
    QCOMPARE(m_fixture.snapshot(), before);
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

// The guiless main creates a QCoreApplication: the event loop is there for the connections, but no
// display is needed. The moc output is included below because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestProjectFunctions)
#include "tst_projectfunctions.moc"
