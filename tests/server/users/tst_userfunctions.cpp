// The user functions of the module "UserServer" over the wire: a real server on 127.0.0.1 and
// users whose rights come from their groups. Who a connecting user is and whether it may log in,
// creation with the implicit group, deletion, listing, reading and logging out, and the "login"
// activity reported to the account service.

#include "core/server.h"
#include "core/serverconfig.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/busyobject.h"
#include "foundation/datetimeutils.h"
#include "protocol/pushevent.h"
#include "schema/sqlutil.h"
#include "support/accountusers.h"
#include "support/failnextfunction.h"
#include "support/pushlistener.h"
#include "support/pushlog.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/signalcatch.h"
#include "support/testmodule.h"
#include "support/webaccountstandin.h"
#include "users/groupclient.h"
#include "web/websession.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// Upper bound in milliseconds for connecting, for pushes and for the activity report. The waits
// return as soon as their condition holds, so only a failing run takes this long.
constexpr int Wait = 10000;
// Long enough for any answer on an idle server; a refused authentication is never answered.
constexpr int NoAnswerWait = 2000;
// The entity type a new user must have. The SQL in rightsTable repeats the same 1 as a literal, so
// the two have to change together.
constexpr qint32 UserType = 1;

// Shared by every user the tests create. Only the administrator signs in with another one, taken
// from TestServer.
const QString Password = QStringLiteral("pw");
const QString Module = QStringLiteral("UserServer");
const QStringList LoginOnly{QStringLiteral("login")};
const QStringList UserWriter{QStringLiteral("login"), QStringLiteral("write_user")};

// A push id names the function as well as the event, so the same event name under another function
// would be a different id.
QString pushId(const QString& function, const QString& event)
{
    return PushEvent::makeId(Module, function, event);
}

// The tests check a stored stamp by comparing strings against two of these, so the result has to
// be in the form the server stores and has to sort in time order.
QString now()
{
    return utcDateTimeToString(QDateTime::currentDateTimeUtc());
}

RawAnswer askUsers(ServerPeer& peer, const QString& function, const QVariantMap& params = {})
{
    return peer.ask(Module, function, params);
}

// Binds the values to the ? marks in list order. True means that the statement ran, not that it
// touched a row: an INSERT ... SELECT whose guid matches nothing also succeeds.
bool runSql(Database* db, const QString& sql, const QVariantList& values)
{
    OrvoSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

// A user's field, "" when it has none; with the guid bound.
QString fieldOf(Database* db, const QString& table, const QString& guid)
{
    OrvoSqlQuery query(db);
    // A table name cannot be bound as a value, so it is put into the text and must come from a
    // literal in this code. The join turns the guid into the entity_id that the field tables are
    // keyed by.
    query.prepare(QStringLiteral("SELECT t.field_value FROM %1 t JOIN entity_data e ON e.entity_id = t.entity_id"
                                 " WHERE e.guid = ?")
                      .arg(table));
    query.addBindValue(guid);
    // A failed query also ends as an empty string, which the callers' range checks on stamps then
    // reject.
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

} // namespace

// Qt Test runs the slots in the order of their declaration, between initTestCase and
// cleanupTestCase, and a slot ending in _data supplies the rows of its namesake. All tests share
// one server, its database and the push log, so they add users under fresh names, note the size of
// the log before they act, and leave the prepared "ls." users alone. The last test changes the
// server for good and has to stay last.
class TestUserFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void userExists_data();
    void userExists();
    void retiredUserIsNotAuthenticated_data();
    void retiredUserIsNotAuthenticated();
    void createdUserHasImplicitGroupAndIsAnnounced();
    void failedGroupLeavesNothing();
    void rightsTable_data();
    void rightsTable();
    void deleteRefusals_data();
    void deleteRefusals();
    void userList_data();
    void userList();
    void propertiesAndLogout();
    void loginActivityIsReported();

private:
    bool prepareData(const QString& path);
    // A further user, made while the server runs; its guid is kept under name.
    QString addUser(const QString& name, const QStringList& rights);
    // An unknown label comes back unchanged, so a data row may hold either a label or a literal
    // guid: "crew" becomes the group's guid, while "" and "{00000000-0000-4000-8000-00000000beef}"
    // pass through as they are.
    QString guid(const QString& label) const { return m_guids.value(label, label); }
    bool isDeleted(const QString& guid);
    // Takes any statement that yields a single integer, so it also reads the id sequence in
    // failedGroupLeavesNothing. The text is run as given, with guids already filled in by the
    // caller.
    int count(const QString& sql);
    // The data of the pushes of that event that the watcher received from index from on.
    QList<QVariantMap> pushedSince(int from, const QString& event) const { return m_pushes.dataSince(from, event); }
    // Whether a push of that event naming guid reaches the watcher (after from).
    bool waitForPush(int from, const QString& event, const QString& guid)
    {
        return m_pushes.waitForGuid(from, event, guid, Wait);
    }

    // The peers below are connected to this server, so cleanupTestCase drops them first.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<ServerPeer> m_admin;
    std::unique_ptr<ServerPeer> m_watcher;
    // The pushes that reached the watcher's session, taken queued into this thread.
    PushLog m_pushes;
    // The test's own connection to the server's database file. It checks what a request really
    // stored, and sets up states without going through the server.
    Database m_db;
    QTemporaryDir m_dataHome;
    // Maps labels, which for users are the login names, to guids. An entry is written even when
    // creation failed; its value is then empty.
    QHash<QString, QString> m_guids;
    // Raised for every row that needs new users, so that login names stay unique across rows and
    // tests: "retired1", "retired2", "requester3".
    int m_serial = 0;
};

namespace {

// Objects in one source file are initialised from top to bottom, and pushId reads Module, so these
// two must stay below it.
const QString Created = pushId(QStringLiteral("UserCreate"), QStringLiteral("UserCreated"));
const QString Deleted = pushId(QStringLiteral("UserDelete"), QStringLiteral("UserDeleted"));

} // namespace

// The order matters: the users have to be in the database before the peers sign in as them, and
// the watcher has to be subscribed before a test creates or deletes anything.
void TestUserFunctions::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    // The process log and the data location of a server bound to an account belong to the test.
    QVERIFY(m_dataHome.isValid());
    // Set before the server object is made, so that a data path it looks up lies in the temporary
    // directory and not in the home of whoever runs the tests.
    qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
    // Adds a module to the server under test that can make a chosen SQL statement fail;
    // failedGroupLeavesNothing drives it by requests.
    m_server = std::make_unique<TestServer>([](QList<ServerModule*>& modules) {
        modules.append(new TestModule(QStringLiteral("UserTestFaults"), {new FailNextFunction}));
    });
    QVERIFY(m_server->prepare());
    QVERIFY(prepareData(m_server->server()->config()->m_dbLocation));
    QVERIFY(m_server->start());
    m_db.init(m_server->server()->config()->m_dbLocation);
    QVERIFY(m_db.isOpen());
    m_admin = ServerPeer::forAdmin(*m_server);
    m_watcher = ServerPeer::forUser(*m_server, QStringLiteral("watcher"), Password);
    QTRY_VERIFY_WITH_TIMEOUT(m_admin->connected() && m_watcher->connected(), Wait);

    // The watcher, who may not change users, sees the announcements of every change.
    auto* listener = m_watcher->session.createClient<PushListener>(OrvoSession::Main);
    QVERIFY(listener);
    const QStringList ids{Created, Deleted};
    // The handler and the ids are in place before the subscription is made, so the first push
    // already finds its receiver.
    listener->reportPushesTo(this, [this](const PushListener::Push& push) { m_pushes.append(push); });
    for (const QString& id : ids)
        listener->listenToPushEvent(id);
    // Waits until the subscription is confirmed. Without this the first creation could be
    // announced before the watcher is registered, and waitForPush would time out.
    QVERIFY(subscribeAll(m_watcher->session, ids, Wait));
}

// Qt Test calls this even when initTestCase failed or skipped, so the pointers may still be null
// here; reset() accepts that.
void TestUserFunctions::cleanupTestCase()
{
    m_pushes.clear();
    m_watcher.reset();
    m_admin.reset();
    m_db.close();
    m_server.reset();
}

// Fills the database through a connection of its own, before the server starts. The steps are
// chained with &&, so the first failure skips the rest and the result is false.
bool TestUserFunctions::prepareData(const QString& path)
{
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    // The guid is stored before it is checked. An empty one therefore stays empty on lookup
    // instead of falling back to the label, and the chain stops there.
    const auto user = [&](const QString& name, const QStringList& rights) {
        m_guids.insert(name, AccountUsers::createUser(&db, name, Password, rights));
        return !m_guids.value(name).isEmpty();
    };
    // The listed users: "ls" is a word of their login names only; first and last names are
    // distinct words, "omar" in lower case.
    const auto listed = [&](const QString& name, const QString& first, const QString& last) {
        // The first ? is the selected value and the second the guid in the condition, hence the
        // order in the value lists.
        return user(name, LoginOnly)
            && runSql(&db, QStringLiteral("INSERT INTO field_firstname_data (entity_id, field_value)"
                                          " SELECT entity_id, ? FROM entity_data WHERE guid = ?"),
                      {first, guid(name)})
            && runSql(&db, QStringLiteral("INSERT INTO field_lastname_data (entity_id, field_value)"
                                          " SELECT entity_id, ? FROM entity_data WHERE guid = ?"),
                      {last, guid(name)});
    };
    // The names are chosen so that each sort order gives a different result. First names ascending
    // give one, two, three; last names ascending give three, two, one; login names descending give
    // two, three, one. "ls.four" and "ls.five" match the same filter and would show up if archived
    // or deleted users leaked into a list.
    bool ok = user(QStringLiteral("watcher"), LoginOnly) && user(QStringLiteral("erik"), LoginOnly)
              && user(QStringLiteral("nologin"), {}) && user(QStringLiteral("member"), {})
              && listed(QStringLiteral("ls.one"), QStringLiteral("Lina"), QStringLiteral("Kowalski"))
              && listed(QStringLiteral("ls.two"), QStringLiteral("omar"), QStringLiteral("Brandt"))
              && listed(QStringLiteral("ls.three"), QStringLiteral("Zoe"), QStringLiteral("Albers"))
              && listed(QStringLiteral("ls.four"), QStringLiteral("Kai"), QStringLiteral("Albers"))
              && listed(QStringLiteral("ls.five"), QStringLiteral("Ben"), QStringLiteral("Albers"));
    // The two users are created like the others and retired afterwards, so they differ from the
    // listed ones only in this state.
    ok = ok
         && runSql(&db, QStringLiteral("INSERT INTO field_archived_data (entity_id, field_value)"
                                       " SELECT entity_id, 1 FROM entity_data WHERE guid = ?"),
                   {guid(QStringLiteral("ls.four"))})
         && Utility::SqlUtil(&db).markAsDeleted(guid(QStringLiteral("ls.five")));
    // "member" may log in through a role group only.
    m_guids.insert(QStringLiteral("crew"),
                   AccountUsers::createGroup(&db, QStringLiteral("Crew"), {guid(QStringLiteral("member"))}, LoginOnly));
    // The group's entry exists in any case, so an empty guid here means that its creation failed.
    return ok && !guid(QStringLiteral("crew")).isEmpty();
}

// Writes straight to the database rather than by a "UserCreate" request, so the function under
// test is not needed to set up other tests. Callers check for an empty guid.
QString TestUserFunctions::addUser(const QString& name, const QStringList& rights)
{
    const QString created = AccountUsers::createUser(&m_db, name, Password, rights);
    m_guids.insert(name, created);
    return created;
}

// Reads the flag from the table, so the answer does not depend on what the server reports.
bool TestUserFunctions::isDeleted(const QString& guid)
{
    OrvoSqlQuery query(&m_db);
    query.prepare(QStringLiteral("SELECT deleted FROM entity_data WHERE guid = ?"));
    query.addBindValue(guid);
    return m_db.intQuery(query) == 1;
}

int TestUserFunctions::count(const QString& sql)
{
    OrvoSqlQuery query(&m_db);
    query.prepare(sql);
    return m_db.intQuery(query);
}

// "nologin" shows the difference between authenticating and being allowed to log in: it connects
// and "UserExists" answers 0 with canLogin false, but the next request gets 6, the code these
// tables expect wherever a right is missing.
void TestUserFunctions::userExists_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("byGuid");
    QTest::addColumn<bool>("isAdmin");
    QTest::addColumn<bool>("canLogin");
    QTest::addColumn<int>("otherCode"); // the answer to a further request
    QTest::newRow("user by name") << "erik" << false << false << true << 0;
    QTest::newRow("user by guid") << "erik" << true << false << true << 0;
    // The template's administrator holds no rights of its own.
    QTest::newRow("administrator without rights") << "admin" << false << true << true << 0;
    QTest::newRow("administrator by guid") << "admin" << true << true << true << 0;
    QTest::newRow("login through a role group") << "member" << false << false << true << 0;
    QTest::newRow("without login") << "nologin" << false << false << false << 6;
}

void TestUserFunctions::userExists()
{
    QFETCH(QString, user);
    QFETCH(bool, byGuid);
    QFETCH(bool, isAdmin);
    QFETCH(bool, canLogin);
    QFETCH(int, otherCode);
    const bool admin = user == QLatin1String("admin");
    // The administrator comes with the server's template and not from prepareData, so its guid and
    // password are taken from TestServer.
    const QString userGuid = admin ? TestServer::adminGuid() : guid(user);
    const QString password = admin ? TestServer::adminPassword() : Password;
    // The same user may sign in by login name or by guid. The byGuid rows check that the answer
    // still carries the login name.
    ServerPeer peer(*m_server, AuthData(byGuid ? userGuid : user, CryptoUtil::makePassHash(password)));
    QTRY_VERIFY_WITH_TIMEOUT(peer.connected(), Wait);

    // The two times enclose the request, so the stamp must lie between them. The limits are
    // inclusive because the stamp may fall on the same tick as either one.
    const QString before = now();
    const RawAnswer answer =
        askUsers(peer, QStringLiteral("UserExists"), {{"platform", QVariantMap{{"os", "test"}}}});
    const QString after = now();
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data.value(QStringLiteral("guid")).toString(), userGuid);
    QCOMPARE(answer.data.value(QStringLiteral("isAdmin")).toBool(), isAdmin);
    QCOMPARE(answer.data.value(QStringLiteral("canLogin")).toBool(), canLogin);
    QCOMPARE(answer.data.value(QStringLiteral("userName")).toString(), user);
    // Stamped also when the login is refused.
    const QString stamp = fieldOf(&m_db, QStringLiteral("field_lastlogin_data"), userGuid);
    QVERIFY2(stamp >= before && stamp <= after, qPrintable(stamp));

    QCOMPARE(askUsers(peer, QStringLiteral("UserList"), {{"offsetCount", 1}}).code, otherCode);
}

void TestUserFunctions::retiredUserIsNotAuthenticated_data()
{
    QTest::addColumn<bool>("archive");
    QTest::newRow("deleted") << false;
    QTest::newRow("archived") << true;
}

void TestUserFunctions::retiredUserIsNotAuthenticated()
{
    QFETCH(bool, archive);
    const QString name = QStringLiteral("retired%1").arg(++m_serial);
    const QString retired = addUser(name, LoginOnly);
    QVERIFY(!retired.isEmpty());
    std::unique_ptr<ServerPeer> peer = ServerPeer::forUser(*m_server, name, Password);
    QTRY_VERIFY_WITH_TIMEOUT(peer->connected(), Wait);
    // A first answer proves that the session was granted, so the silence at the end can only come
    // from retiring the user.
    QCOMPARE(askUsers(*peer, QStringLiteral("UserExists")).code, 0);

    if (archive) {
        // Archiving is written directly to the table, while deletion goes through the server. OR
        // REPLACE also covers a user who already has a row there.
        QVERIFY(runSql(&m_db, QStringLiteral("INSERT OR REPLACE INTO field_archived_data (entity_id, field_value)"
                                             " SELECT entity_id, 1 FROM entity_data WHERE guid = ?"),
                       {retired}));
    } else {
        QCOMPARE(askUsers(*m_admin, QStringLiteral("UserDelete"), {{"guid", retired}}).code, 0);
    }
    // The session granted before is refused from its next request on.
    QCOMPARE(peer->ask(Module, QStringLiteral("UserExists"), {}, NoAnswerWait).code, -1);
}

void TestUserFunctions::createdUserHasImplicitGroupAndIsAnnounced()
{
    // Marks the end of the push log, so that announcements from earlier tests are not counted
    // below.
    const int pushed = m_pushes.size();
    const RawAnswer answer = askUsers(*m_admin, QStringLiteral("UserCreate"));
    QCOMPARE(answer.code, 0);
    const QString created = answer.data.value(QStringLiteral("guid")).toString();
    QVERIFY(!created.isEmpty());
    QCOMPARE(DbEntityCache::instance()->entityTypeIdFromGuid(created, &m_db), UserType);

    auto* groups = m_admin->session.createClient<GroupClient>(OrvoSession::Main);
    QVERIFY(groups);
    // The catch has to be connected before loadGroups is called, or the signal could be missed.
    std::unique_ptr<SignalCatch<GroupClient, QJsonArray>> loaded(catching(groups, &GroupClient::sigGroupsLoaded));
    // Asks for implicit groups of the new user only, so exactly one entry is expected.
    groups->loadGroups({GroupServer::GroupSemantics::Implicit}, created, QString());
    QVERIFY(loaded->wait());
    const QJsonArray implicit = loaded->values().first().first().toJsonArray();
    QCOMPARE(implicit.size(), 1);
    const QJsonObject group = implicit.first().toObject();
    QCOMPARE(group.value(QStringLiteral("groupType")).toString(), QStringLiteral("implicit"));
    QVERIFY(!group.contains(QStringLiteral("name")));
    groups->setDone();
    // Checks the membership in the database too: the group is the entity that owns the row and the
    // user is the value it refers to. Exactly one row may link the two.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM field_relative_data r"
                                  " JOIN entity_data g ON g.entity_id = r.entity_id"
                                  " JOIN entity_data u ON u.entity_id = r.field_value_id"
                                  " WHERE g.guid = '%1' AND u.guid = '%2'")
                     .arg(group.value(QStringLiteral("guid")).toString(), created)),
             1);

    QVERIFY(waitForPush(pushed, Created, created));
    // Comparing the whole list proves two things at once: there was a single announcement, and it
    // carries the two guids and no other field.
    QCOMPARE(pushedSince(pushed, Created),
             QList<QVariantMap>({{{"guid", created}, {"requestUserGuid", TestServer::adminGuid()}}}));
}

void TestUserFunctions::failedGroupLeavesNothing()
{
    const int pushed = m_pushes.size();
    const int entities = count(QStringLiteral("SELECT COUNT(*) FROM entity_data"));
    // SQLite keeps the highest id given out by an AUTOINCREMENT table in sqlite_sequence. A
    // rollback restores this number, while deleting the new rows afterwards would not, so an equal
    // value shows that the creation was undone as a whole.
    const int sequence = count(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'entity_data'"));
    // Arms one failure for the next statement that contains this text, which is the one storing
    // the type of the implicit group.
    QCOMPARE(m_admin->ask(QStringLiteral("UserTestFaults"), QStringLiteral("FailNext"),
                          {{"fragment", "INTO field_group_type_data"}, {"count", 1}})
                 .code,
             0);
    const RawAnswer failed = askUsers(*m_admin, QStringLiteral("UserCreate"));
    // Disarms the failure before anything is compared. A failed QCOMPARE leaves the function at
    // once, and a failure still armed would then hit a later test.
    QCOMPARE(m_admin->ask(QStringLiteral("UserTestFaults"), QStringLiteral("FailNext"), {{"count", 0}}).code, 0);
    QCOMPARE(failed.code, 5);
    QVERIFY(!failed.data.contains(QStringLiteral("guid")));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM entity_data")), entities);
    QCOMPARE(count(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'entity_data'")), sequence);

    // The next creation works, and its announcement is the only one.
    const RawAnswer created = askUsers(*m_admin, QStringLiteral("UserCreate"));
    QCOMPARE(created.code, 0);
    const QString guid = created.data.value(QStringLiteral("guid")).toString();
    QVERIFY(waitForPush(pushed, Created, guid));
    // The log position was taken before the failed request, so an announcement of that one would
    // make this 2.
    QCOMPARE(pushedSince(pushed, Created).size(), 1);
}

// Each row pairs a requester with a target and the expected code. "write_user" is enough to delete
// others and also oneself, but the administrator cannot be deleted by anyone in the table, not
// even by itself.
void TestUserFunctions::rightsTable_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("requester"); // "admin", else a new user with these rights
    QTest::addColumn<QStringList>("rights");
    QTest::addColumn<QString>("target"); // "self", "other", "admin"; ignored by "UserCreate"
    QTest::addColumn<int>("code");
    const QString create = QStringLiteral("UserCreate");
    const QString remove = QStringLiteral("UserDelete");
    QTest::newRow("create: no right") << create << "user" << LoginOnly << "" << 6;
    QTest::newRow("create: write_user") << create << "user" << UserWriter << "" << 0;
    QTest::newRow("create: administrator") << create << "admin" << QStringList() << "" << 0;
    QTest::newRow("delete: no right, another user") << remove << "user" << LoginOnly << "other" << 6;
    QTest::newRow("delete: no right, own user") << remove << "user" << LoginOnly << "self" << 6;
    QTest::newRow("delete: write_user, another user") << remove << "user" << UserWriter << "other" << 0;
    QTest::newRow("delete: write_user, own user") << remove << "user" << UserWriter << "self" << 0;
    QTest::newRow("delete: administrator, another user") << remove << "admin" << QStringList() << "other" << 0;
    QTest::newRow("delete: write_user, the administrator") << remove << "user" << UserWriter << "admin" << 6;
    QTest::newRow("delete: administrator, itself") << remove << "admin" << QStringList() << "admin" << 6;
}

void TestUserFunctions::rightsTable()
{
    QFETCH(QString, function);
    QFETCH(QString, requester);
    QFETCH(QStringList, rights);
    QFETCH(QString, target);
    QFETCH(int, code);
    // One number serves both names of a row, such as "requester5" and "target5". Each row gets new
    // users because a successful deletion uses them up.
    const int serial = ++m_serial;
    ServerPeer* peer = m_admin.get();
    QString requesterGuid = TestServer::adminGuid();
    // Owns the connection of a new requester until the end of the row; peer only points to it or
    // to the shared administrator.
    std::unique_ptr<ServerPeer> own;
    if (requester != QLatin1String("admin")) {
        const QString name = QStringLiteral("requester%1").arg(serial);
        requesterGuid = addUser(name, rights);
        QVERIFY(!requesterGuid.isEmpty());
        own = ServerPeer::forUser(*m_server, name, Password);
        QTRY_VERIFY_WITH_TIMEOUT(own->connected(), Wait);
        peer = own.get();
    }
    // The administrator is the default target, so only "self" and "other" need a branch. The empty
    // target of the "UserCreate" rows ends here too and is not sent.
    QString targetGuid = TestServer::adminGuid();
    if (target == QLatin1String("self"))
        targetGuid = requesterGuid;
    else if (target == QLatin1String("other"))
        targetGuid = addUser(QStringLiteral("target%1").arg(serial), LoginOnly);
    QVERIFY(!targetGuid.isEmpty());
    const QString users = QStringLiteral("SELECT COUNT(*) FROM entity_data WHERE entity_type = 1");
    // Counted after the requester has been added, so that only the request itself can change the
    // number. Deleted users are included.
    const int before = count(users);

    const RawAnswer answer =
        function == QLatin1String("UserCreate") ? askUsers(*peer, function) : askUsers(*peer, function, {{"guid", targetGuid}});
    QCOMPARE(answer.code, code);
    if (function == QLatin1String("UserCreate")) {
        QCOMPARE(count(users), before + (code == 0 ? 1 : 0));
        return;
    }
    // Covers both outcomes: a granted deletion sets the flag, and a refused one must leave the
    // target as it was.
    QCOMPARE(isDeleted(targetGuid), code == 0);
    // Whoever deletes itself loses its session with that, so the next request stays without an
    // answer.
    if (code == 0 && target == QLatin1String("self"))
        QCOMPARE(peer->ask(Module, QStringLiteral("UserList"), {{"offsetCount", 1}}, NoAnswerWait).code, -1);
}

// The parameter may be missing, empty, unknown, of another entity type or already deleted; all
// five rows expect code 3. An empty message means that the text is not compared.
void TestUserFunctions::deleteRefusals_data()
{
    QTest::addColumn<QString>("target"); // a label, "" for an empty guid, "-" for none
    QTest::addColumn<QString>("message");
    QTest::newRow("missing guid") << "-" << "Missing guid";
    QTest::newRow("empty guid") << "" << "No user ''";
    QTest::newRow("unknown guid") << "{00000000-0000-4000-8000-00000000beef}"
                                  << "No user '{00000000-0000-4000-8000-00000000beef}'";
    QTest::newRow("a group") << "crew" << "";
    QTest::newRow("a deleted user") << "ls.five" << "";
}

void TestUserFunctions::deleteRefusals()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    const int pushed = m_pushes.size();
    // Compared with the state after the request, because the expected value differs: "ls.five" is
    // deleted from the start and has to stay so, while the group must not become deleted.
    const bool deletedBefore = isDeleted(guid(target));
    QVariantMap params;
    // "-" sends no guid at all, which is a different case from sending an empty one.
    if (target != QLatin1String("-"))
        params.insert(QStringLiteral("guid"), guid(target));
    const RawAnswer answer = askUsers(*m_admin, QStringLiteral("UserDelete"), params);
    QCOMPARE(answer.code, 3);
    if (!message.isEmpty())
        QCOMPARE(answer.message, message);
    QCOMPARE(isDeleted(guid(target)), deletedBefore);

    // Refusals announce nothing: once the next deletion is announced, the refused one would be.
    const QString marker = addUser(QStringLiteral("marker%1").arg(++m_serial), LoginOnly);
    QCOMPARE(askUsers(*m_admin, QStringLiteral("UserDelete"), {{"guid", marker}}).code, 0);
    QVERIFY(waitForPush(pushed, Deleted, marker));
    for (const QVariantMap& data : pushedSince(pushed, Deleted))
        QVERIFY(data.value(QStringLiteral("guid")).toString() != params.value(QStringLiteral("guid")).toString());
}

void TestUserFunctions::userList_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("users"); // login names in the answer's order
    QTest::addColumn<bool>("ordered");
    const QStringList all{"ls.one", "ls.two", "ls.three"};
    // Entries in more replace the defaults of the same name: {"offsetCount", 0} turns the 50 into
    // 0. With 50 all matches fit on one page.
    const auto list = [](const QString& filter, const QVariantMap& more = {}) {
        QVariantMap params{{"filterString", filter}, {"offsetCount", 50}, {"properties", QStringList{"username"}}};
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            params.insert(it.key(), it.value());
        return params;
    };
    QTest::newRow("login name") << list("two") << 0 << QStringList{"ls.two"} << true;
    QTest::newRow("first name") << list("lin") << 0 << QStringList{"ls.one"} << true;
    QTest::newRow("last name") << list("KOWAL") << 0 << QStringList{"ls.one"} << true;
    QTest::newRow("shared word, neither archived nor deleted") << list("ls") << 0 << all << false;
    QTest::newRow("archived only") << list("ls", {{"optionFindArchived", true}}) << 0 << QStringList{"ls.four"} << true;
    // A plain byte order would put the lower case "omar" last and give Lina, Zoe, omar. The
    // expected order is Lina, omar, Zoe.
    QTest::newRow("first name ascending, case ignored")
        << list("ls", {{"sortRole", "firstname"}, {"sortAsc", true}}) << 0 << all << true;
    QTest::newRow("first name descending")
        << list("ls", {{"sortRole", "firstname"}, {"sortAsc", false}}) << 0 << QStringList{"ls.three", "ls.two", "ls.one"}
        << true;
    QTest::newRow("last name ascending") << list("ls", {{"sortRole", "lastname"}, {"sortAsc", true}}) << 0
                                         << QStringList{"ls.three", "ls.two", "ls.one"} << true;
    // Leaves out sortAsc, so the row also fixes that the order is descending when it is absent.
    QTest::newRow("login name descending") << list("ls", {{"sortRole", "name"}}) << 0
                                           << QStringList{"ls.two", "ls.three", "ls.one"} << true;
    // The expected user is the second by ascending login name: one, three, two. By first name or
    // by last name the second would be "ls.two".
    QTest::newRow("synopsis ascending, second page of one")
        << list("ls", {{"sortRole", "synopsis"}, {"sortAsc", true}, {"offsetPosition", 1}, {"offsetCount", 1}}) << 0
        << QStringList{"ls.three"} << true;
    // An unknown role is accepted and gives no promised order, so the names are compared as a set.
    // The known roles in the loop below are refused with 3 instead.
    QTest::newRow("unknown sort role") << list("ls", {{"sortRole", "colour"}}) << 0 << all << false;
    for (const char* role : {"displayId", "status", "priority", "lastModifiedTime", "dueDate"})
        QTest::newRow(role) << list("ls", {{"sortRole", role}}) << 3 << QStringList() << true;
    // Zero and a missing count both give an empty list with code 0, not an unlimited one.
    QTest::newRow("offsetCount 0") << list("ls", {{"offsetCount", 0}}) << 0 << QStringList() << true;
    QTest::newRow("offsetCount absent") << QVariantMap{{"filterString", "ls"}} << 0 << QStringList() << true;
}

void TestUserFunctions::userList()
{
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QStringList, users);
    QFETCH(bool, ordered);
    // Open to every user who may log in.
    const RawAnswer answer = askUsers(*m_watcher, QStringLiteral("UserList"), params);
    QCOMPARE(answer.code, code);
    if (code != 0)
        return;
    QStringList names;
    for (const QVariant& object : answer.data.value(QStringLiteral("objects")).toList()) {
        const QVariantMap user = object.toMap();
        const QString name = user.value(QStringLiteral("username")).toString();
        // Checks that each guid belongs to the login name beside it. An answer without a name
        // fails here, since guid("") is empty.
        QCOMPARE(user.value(QStringLiteral("guid")).toString(), guid(name));
        names << name;
    }
    // Both lists are sorted, so only the members count and not their order.
    if (!ordered) {
        names.sort();
        users.sort();
    }
    QCOMPARE(names, users);
}

void TestUserFunctions::propertiesAndLogout()
{
    const QString lina = guid(QStringLiteral("ls.one"));
    const RawAnswer read = askUsers(*m_watcher, QStringLiteral("UserGetProperties"),
                                    {{"guids", QStringList{lina}},
                                     {"properties", QStringList{"username", "firstname", "password"}}});
    QCOMPARE(read.code, 0);
    // The exact comparison shows that the requested "password" is left out without an error, and
    // that the guid is added although it was not among the properties.
    QCOMPARE(read.data.value(QStringLiteral("objects")).toList(),
             QVariantList({QVariantMap{{"guid", lina}, {"username", "ls.one"}, {"firstname", "Lina"}}}));
    QCOMPARE(askUsers(*m_watcher, QStringLiteral("UserGetProperties"), {{"guids", QStringList{lina}}}).code, 3);

    const QString watcher = guid(QStringLiteral("watcher"));
    // The second round shows that the session still gets answers after a logout, and that the
    // stamp is replaced: the count below would be 2 if each logout added a row.
    for (int round = 0; round < 2; ++round) {
        const QString before = now();
        QCOMPARE(askUsers(*m_watcher, QStringLiteral("UserLogout")).code, 0);
        const QString stamp = fieldOf(&m_db, QStringLiteral("field_lastlogout_data"), watcher);
        QVERIFY2(stamp >= before && stamp <= now(), qPrintable(stamp));
    }
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM field_lastlogout_data l JOIN entity_data e"
                                  " ON e.entity_id = l.entity_id WHERE e.guid = '%1'")
                       .arg(watcher)),
             1);
}

void TestUserFunctions::loginActivityIsReported()
{
    WebAccountStandIn service;
    QVERIFY(service.start());
    // A user without a login name authenticates by guid, but "UserExists" does not find it.
    const QString nameless = addUser(QStringLiteral("nameless"), LoginOnly);
    // The user is created with a name first, since addUser needs one, and then loses it. Its guid
    // remains valid for signing in.
    QVERIFY(runSql(&m_db, QStringLiteral("DELETE FROM field_name_data WHERE entity_id ="
                                         " (SELECT entity_id FROM entity_data WHERE guid = ?)"),
                   {nameless}));
    // Bound to an account from here on (so this test comes last): the test server listens on
    // TCP, not on account sockets. The sessions that report are connected after this.
    Server* server = m_server->server();
    server->config()->m_accountId = QStringLiteral("acct7");
    WebSession* web = server->webSession();
    web->accountName = service.accountName;
    web->accountPassword = service.accountPass;
    web->baseUrl = service.baseUrl();

    ServerPeer unnamed(*m_server, AuthData(nameless, CryptoUtil::makePassHash(Password)));
    const std::unique_ptr<ServerPeer> admin = ServerPeer::forAdmin(*m_server);
    QTRY_VERIFY_WITH_TIMEOUT(unnamed.connected() && admin->connected(), Wait);
    // Asked before the administrator on purpose: a report for this failed request would be sent
    // first and raise the count below to 2.
    QCOMPARE(unnamed.ask(Module, QStringLiteral("UserExists"), {}).code, 5);
    const QVariantMap platform{{"os", "linux"}, {"build", 42}};
    QCOMPARE(admin->ask(Module, QStringLiteral("UserExists"), {{"platform", platform}}).code, 0);

    // One report at a time: once the second is answered, the first would have arrived too.
    const QString path = QStringLiteral("/orvo/user/activity");
    QTRY_COMPARE_WITH_TIMEOUT(service.count(path), 1, Wait);
    // The count is checked again once the web session is idle, so that a further report still
    // under way is not overlooked.
    QTRY_VERIFY_WITH_TIMEOUT(!web->busyObject->isBusy(), Wait);
    QCOMPARE(service.count(path), 1);
    const QJsonObject body = QJsonDocument::fromJson(service.last(path).body).object();
    QCOMPARE(body.value(QStringLiteral("activity")).toString(), QStringLiteral("login"));
    // The whole payload is compared. The platform map has to arrive unchanged, with build still
    // the number 42 and not a text.
    QCOMPARE(body.value(QStringLiteral("payload")).toObject(),
             QJsonObject({{"guid", TestServer::adminGuid()},
                          {"isAdmin", true},
                          {"canLogin", true},
                          {"userName", TestServer::adminName()},
                          {"platform", QJsonObject::fromVariantMap(platform)}}));
}

// Generates main() with an application object, which the queued pushes and the waits need for
// their event loop. The moc output is included below because the Q_OBJECT class is declared in a
// source file and not in a header.
QTEST_MAIN(TestUserFunctions)
#include "tst_userfunctions.moc"
