// The modules "GroupServer" and "AccessRightsServer" over the wire: a real server on 127.0.0.1
// driven by GroupClient, AccessRightsClient and plain requests of users whose rights come from
// their groups; the "login" right decided for every request; a context listed without a right
// stays listed and grants nothing.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "links/linkserver.h"
#include "schema/sqlutil.h"
#include "support/accountusers.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/signalcatch.h"
#include "users/accessrightsclient.h"
#include "users/groupclient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// The type numbers go to createEntity(). The tests later expect the server to answer an entity
// made with ProjectType as "project" and one made with TaskType as "task", so the numbers have to
// agree with the server's own type table.
constexpr qint32 FileType = 2;
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
// Milliseconds, as the waiting macros of Qt Test and qWaitFor() take them. It is an upper limit: a
// wait ends as soon as its condition holds.
constexpr int Wait = 10000;
// Both the number of members loaded and the number of link rows after the save are compared with
// this constant, so it can be changed here alone.
constexpr int ManyMembers = 1200;
using Semantics = GroupServer::GroupSemantics;

// prepareData() creates the users with this password and the tests log in with the same one.
const QString Password = QStringLiteral("pw");

} // namespace

// The tests share one server, one database and one administrator session, and Qt Test runs the
// slots in the order they are declared here. What a test saves is still there for the next one, so
// a test either undoes its change, as with the group "Team" and the members of "crew", or works on
// a user or group that the others leave alone, as with "limited" and "Big".
class TestGroupFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void loadGroupsSendsTypeNames();
    void savedGroupIsAnnouncedLoadedAndCounted();
    void rightsTable_data();
    void rightsTable();
    void loginIsDecidedForEveryRequest();
    void saveReasons_data();
    void saveReasons();
    void failingItemKeepsNothing();
    void manyMembersSurviveLoadThenSave();
    void contextListedWithoutARightStays();
    void badParameters_data();
    void badParameters();
    void accessRightsClientReportsErrorsOnly();

private:
    // Returns a bool because QVERIFY leaves its function with a plain return, which a function
    // with a result cannot use; the caller wraps the call in QVERIFY instead.
    bool prepareData(const QString& path);
    // An unknown label comes back unchanged, so a misspelt label is sent as if it were a guid. A
    // label whose entity could not be created is stored with an empty guid and comes back empty.
    QString guid(const QString& label) const { return m_guids.value(label, label); }
    QStringList guids(const QStringList& labels) const;
    int count(const QString& sql);
    RawAnswer save(ServerPeer& peer, const QJsonArray& items);

    // Declared before m_admin, so that it is destroyed after it: members go in reverse order, and
    // the session should end while its server still exists.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<ServerPeer> m_admin;
    QHash<QString, QString> m_guids;
};

void TestGroupFunctions::initTestCase()
{
    // Makes the pointer type known to the meta-object system, which Qt needs to carry it in a
    // QVariant or a queued signal. ClientModule::sigError has such an argument.
    qRegisterMetaType<DispatchResult*>();
    // A skip in initTestCase() skips the test functions of the whole class, not just this one.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    // The order is fixed: prepare() comes first because the database location is read from the
    // configuration afterwards, and the data is written straight into the database before start(),
    // so the server finds it complete.
    QVERIFY(prepareData(m_server->server()->config()->m_dbLocation));
    QVERIFY(m_server->start());
    m_admin = ServerPeer::forAdmin(*m_server);
    // The connection is made in the event loop, so connected() turns true some time after
    // forAdmin() has returned. The macro keeps events running meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(m_admin->connected(), Wait);
}

void TestGroupFunctions::cleanupTestCase()
{
    m_admin.reset();
    m_server.reset();
}

// Creates the users, entities, links and groups the tests refer to by label. The steps are chained
// with &&, so after a failure the later links in a chain are not run and the result is false.
bool TestGroupFunctions::prepareData(const QString& path)
{
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    Utility::SqlUtil util(&db);
    // The check reads m_guids directly and not through guid(). The label is inserted even when
    // createEntity() gives back nothing, and the empty value is what marks the failure.
    const auto make = [&](const QString& label, qint32 type, const QString& creator = TestServer::adminGuid()) {
        m_guids.insert(label, util.createEntity(nullptr, type, nullptr, nullptr, creator));
        return !m_guids.value(label).isEmpty();
    };
    // The users get their rights here as plain lists: first the general ones, then those bound to
    // a context entity. Without the last argument a user has no context rights.
    const auto user = [&](const QString& name, const QStringList& rights, const AccountUsers::ContextRights& contexts = {}) {
        m_guids.insert(name, AccountUsers::createUser(&db, name, Password, rights, contexts));
        return !m_guids.value(name).isEmpty();
    };
    // Users given this list can log in and hold the general right to write tasks, so where their
    // results differ in rightsTable(), the cause is a context right or who created the entity.
    const QStringList login{QStringLiteral("login"), QStringLiteral("write_task")};
    // P > T1 > T2 along "child"; Tdel below P is deleted; Tpriv is the other user's private
    // task, Town the reader's own parentless one.
    bool ok = make("P", ProjectType) && make("T1", TaskType) && make("T2", TaskType) && make("Tforeign", TaskType)
              && make("Tdel", TaskType) && make("F", FileType) && user("anna", {QStringLiteral("login")})
              && user("plain", login) && user("reader", login, {{guid("P"), {QStringLiteral("read_context")}}})
              && user("writer", login, {{guid("P"), {QStringLiteral("write_context")}}})
              && user("nologin", {QStringLiteral("write_task")}) && user("other", login)
              && user("member", {}) && make("Town", TaskType, guid("reader")) && make("Tpriv", TaskType, guid("other"))
              && user("limited", login);
    // Tdel is linked while it still exists and is marked as deleted afterwards, so the tests have
    // a deleted task with a place below P. T2 hangs on T1 and not on P, which makes it reachable
    // from the project only over two steps.
    LinkServer::SharedFunctionality links(&db);
    ok = ok && links.addLinks(1, guid("P"), guids({"T1", "Tdel"})).first && links.addLinks(1, guid("T1"), {guid("T2")}).first
         && util.markAsDeleted(guid("Tdel"));
    // The table refers to entities by their internal entity_id, while the tests know guids. The
    // SELECT inside the INSERT translates one into the other.
    OrvoSqlQuery priv(&db);
    priv.prepare(QStringLiteral("INSERT INTO field_private_data (entity_id, field_value)"
                                " SELECT entity_id, 1 FROM entity_data WHERE guid = ?"));
    priv.addBindValue(guid("Tpriv"));
    ok = ok && priv.exec();
    // F hangs on anna: a file answers for its owner, and a user entity is everyone's to read.
    OrvoSqlQuery attach(&db);
    // The three tables are joined without a join condition; the WHERE clause narrows each by a
    // guid or a name. One holder, one file and one option named 'attachment' make one row to
    // insert.
    attach.prepare(QStringLiteral("INSERT INTO field_file_data (entity_id, field_value_id, field_index, field_context)"
                                  " SELECT holder.entity_id, attached.entity_id, 0, options.id FROM entity_data holder,"
                                  " entity_data attached, field_file_context_options options"
                                  " WHERE holder.guid = ? AND attached.guid = ? AND options.name = 'attachment'"));
    attach.addBindValue(guid("anna"));
    attach.addBindValue(guid("F"));
    // An INSERT from a SELECT that finds nothing succeeds with zero rows. The row count is
    // therefore checked too, so that a missing user, file or option name is noticed here and not
    // as a puzzling result in rightsTable().
    ok = ok && attach.exec() && attach.numRowsAffected() == 1;
    // "member" may log in through its group only.
    m_guids.insert("crew", AccountUsers::createGroup(&db, QStringLiteral("Crew"), {guid("member")}, {QStringLiteral("login")}));

    // A group with many members, made in one transaction.
    SqlTransaction transaction(&db);
    QStringList many;
    // The loop stops at the first entity that cannot be created, since ok is part of its
    // condition. The members are tasks, not users: a group takes other entities as well.
    for (int i = 0; i < ManyMembers && ok; ++i) {
        many << util.createEntity(nullptr, TaskType, nullptr, nullptr, TestServer::adminGuid());
        ok = !many.last().isEmpty();
    }
    m_guids.insert("big", AccountUsers::createGroup(&db, QStringLiteral("Big"), many, {}));
    // commit() stands last in the chain, so it is not reached when an earlier step failed or one
    // of the two groups has no guid.
    return ok && !guid("crew").isEmpty() && !guid("big").isEmpty() && transaction.commit();
}

// Keeps the order of the labels. The tests compare the result with lists from the server by
// QCOMPARE, for which the order counts.
QStringList TestGroupFunctions::guids(const QStringList& labels) const
{
    QStringList result;
    for (const QString& label : labels)
        result << guid(label);
    return result;
}

// Opens a connection of its own to the server's database and so sees what is really stored,
// independent of what the server answers. The SQL runs as given, without bound values; a caller
// that needs a guid puts it into the text.
int TestGroupFunctions::count(const QString& sql)
{
    Database db;
    db.init(m_server->server()->config()->m_dbLocation);
    OrvoSqlQuery query(&db);
    query.prepare(sql);
    return db.intQuery(query);
}

// Sends the items as a plain request and returns the raw answer. The tests need its code, message
// and data, including those of a refused save, which GroupClient::saveGroups() does not hand back.
RawAnswer TestGroupFunctions::save(ServerPeer& peer, const QJsonArray& items)
{
    return peer.ask(QStringLiteral("GroupServer"), QStringLiteral("GroupSave"), {{"json", items.toVariantList()}});
}

void TestGroupFunctions::loadGroupsSendsTypeNames()
{
    // Flattens the parameters to name, value, name, value. One comparison then covers the names,
    // the values, their order and that there is no further parameter.
    const auto namesAndValues = [](const QList<EventData>& params) {
        QVariantList out;
        for (const EventData& param : params)
            out << param.name << param.value;
        return out;
    };
    // Empty filters are left out of the request altogether and not sent as empty values, whereas
    // "groupTypes" is sent even when the list is empty, as the next check shows. The server
    // refuses such an empty list, see badParameters_data().
    QCOMPARE(namesAndValues(GroupClient::loadGroupsParams({Semantics::Role, Semantics::Implicit}, {}, {})),
             QVariantList({"groupTypes", QStringList{"role", "implicit"}}));
    QCOMPARE(namesAndValues(GroupClient::loadGroupsParams({}, {}, {})), QVariantList({"groupTypes", QStringList()}));
    QCOMPARE(namesAndValues(GroupClient::loadGroupsParams({Semantics::None}, "c", "n")),
             QVariantList({"groupTypes", QStringList{""}, "contextGuid", "c", "nameFilter", "n"}));
}

void TestGroupFunctions::savedGroupIsAnnouncedLoadedAndCounted()
{
    // Anna listens for group changes in a session of her own.
    std::unique_ptr<ServerPeer> anna = ServerPeer::forUser(*m_server, QStringLiteral("anna"), Password);
    QTRY_VERIFY_WITH_TIMEOUT(anna->connected(), Wait);
    auto* listener = anna->session.createClient<GroupClient>(OrvoSession::Main);
    QVERIFY(listener);
    // Listening, subscribing and catching all come before the save. A push sent before the
    // subscription stands would be missed, and pushed->wait() would run into its timeout.
    listener->listenToPushEvent(GroupClient::groupModifiedPushId());
    QVERIFY(subscribeAll(anna->session, {GroupClient::groupModifiedPushId()}, Wait));
    std::unique_ptr<SignalCatch<GroupClient, QStringList, QString>> pushed(
        catching(listener, &GroupClient::sigPushGroupsModified));

    auto* admin = m_admin->session.createClient<GroupClient>(OrvoSession::Main);
    std::unique_ptr<SignalCatch<GroupClient, QJsonArray>> loaded(catching(admin, &GroupClient::sigGroupsLoaded));
    QObject context;
    bool saved = false;
    // The save gives no signal of its own, so the empty request queue tells that it has been
    // answered. The connection is bound to the local context object: it ends with this function,
    // and the lambda cannot write to the local variable later on through the longer-lived client.
    connect(admin, &ClientModule::sigQueueEmpty, &context, [&saved] { saved = true; });
    const QJsonObject contextAccess{{guid("P"), QJsonObject{{"type", "project"}, {"access", QJsonArray{"read_context"}}}}};
    // "write_task" is given twice on purpose of the comparison below, where the loaded group has
    // it once. The members are sent with their guid alone; the server adds "entityType" when the
    // group is loaded.
    admin->saveGroups({QJsonObject{{"action", "add"},
                                   {"groupType", "role"},
                                   {"name", "Team"},
                                   {"members", QJsonArray{QJsonObject{{"guid", guid("anna")}}}},
                                   {"access", QJsonArray{"write_task", "write_task"}},
                                   {"contextAccess", contextAccess}}});
    // The push and the answer to the save travel over different sessions and may arrive in either
    // order, so each is waited for.
    QVERIFY(pushed->wait());
    QVERIFY(QTest::qWaitFor([&saved] { return saved; }, Wait));
    // The first argument of the push holds the guids of the saved groups, the second the guid of
    // the user who saved. For a new group this is how the test learns the guid it needs for
    // loading and removing.
    const QStringList touched = pushed->values().first().at(0).toStringList();
    QCOMPARE(touched.size(), 1);
    QCOMPARE(pushed->values().first().at(1).toString(), TestServer::adminGuid());
    // The save itself answers no signal of the module.
    QVERIFY(loaded->values().isEmpty());

    // "Big" is a role group too, so the type alone would not narrow the answer to "Team". Passing
    // Anna's guid does, and her implicit group stays out because only the type Role is asked for.
    admin->loadGroups({Semantics::Role}, guid("anna"), QString());
    QVERIFY(loaded->wait());
    admin->setDone();
    listener->setDone();
    QCOMPARE(loaded->values().first().at(0).toJsonArray(),
             QJsonArray({QJsonObject{{"guid", touched.first()},
                                     {"groupType", "role"},
                                     {"name", "Team"},
                                     {"access", QJsonArray{"write_task"}},
                                     {"contextAccess", contextAccess},
                                     {"members", QJsonArray{QJsonObject{{"guid", guid("anna")}, {"entityType", "user"}}}}}}));

    // The rights of Anna now merge her implicit group's and Team's; the administrator holds the
    // base rights without any group.
    auto* rights = anna->session.createClient<AccessRightsClient>(OrvoSession::Main);
    std::unique_ptr<SignalCatch<AccessRightsClient, QJsonArray>> listed(catching(rights, &AccessRightsClient::sigListAccessRights));
    // The entries are expected in the order asked, which is why they are read by index below. T1
    // is a task and holds no rights, yet it gets an entry with empty lists and is not left out.
    rights->listAccessRights({guid("anna"), TestServer::adminGuid(), guid("T1")});
    QVERIFY(listed->wait());
    rights->setDone();
    const QJsonArray entries = listed->values().first().at(0).toJsonArray();
    QCOMPARE(entries.size(), 3);
    QStringList annaRights;
    for (const QJsonValue& right : entries.at(0).toObject().value("accessRights").toArray())
        annaRights << right.toString();
    // The rights come from two groups, "login" from one and "write_task" from the other. Sorting
    // keeps the check independent of the order in which they are merged.
    annaRights.sort();
    QCOMPARE(annaRights, QStringList({"login", "write_task"}));
    QCOMPARE(entries.at(0).toObject().value("contextAccess").toObject(), contextAccess);
    QCOMPARE(entries.at(1).toObject().value("accessRights").toArray().size(), 8);
    QCOMPARE(entries.at(1).toObject().value("contextAccess").toObject(), QJsonObject());
    QCOMPARE(entries.at(2).toObject(), QJsonObject({{"guid", guid("T1")}, {"accessRights", QJsonArray()},
                                                    {"contextAccess", QJsonObject()}}));

    // Team's context right restricts Anna at once: the project's tasks only.
    QCOMPARE(anna->ask("AccessRightsServer", "AccessRightsContextFilter",
                       {{"guids", guids({"T2", "Tforeign"})}, {"access", "read_context"}})
                 .data.value("filtered")
                 .toStringList(),
             QStringList{guid("T2")});
    // Removing the group lifts the restriction, and the same request now lets Tforeign through as
    // well. It also puts Anna back to "login" alone, on which failingItemKeepsNothing() relies
    // when it expects her save to be refused.
    QCOMPARE(save(*m_admin, {QJsonObject{{"action", "remove"}, {"guid", touched.first()}}}).code,
             int(DispatchResult::OK));
    QCOMPARE(anna->ask("AccessRightsServer", "AccessRightsContextFilter",
                       {{"guids", guids({"T2", "Tforeign"})}, {"access", "read_context"}})
                 .data.value("filtered")
                 .toStringList(),
             guids({"T2", "Tforeign"}));
}

void TestGroupFunctions::rightsTable_data()
{
    // "readable" holds labels in the order in which rightsTable() asks for them, so a new entry
    // has to be put in its place in that order. Tdel is in no row because it is deleted.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("readable");
    QTest::addColumn<int>("writeCode");

    using R = DispatchResult;
    // Tpriv is missing here: being administrator does not open another user's private task.
    QTest::newRow("administrator") << "admin" << QStringList{"T1", "T2", "Tforeign", "Town", "F"} << int(R::OK);
    QTest::newRow("no context rights") << "plain" << QStringList{"T1", "T2", "Tforeign", "Town", "F"} << int(R::OK);
    // Holding a context right narrows the view to that context. T1 and T2 lie below P, Town is
    // readable as the user's own creation, F through its owner, and Tforeign drops out. The write
    // is denied because the right on P is for reading only.
    QTest::newRow("read_context on the project") << "reader" << QStringList{"T1", "T2", "Town", "F"}
                                                 << int(R::AccessDenied);
    // Writing does not include reading: T1 and T2 may be changed but are filtered out, and F is
    // left because it does not depend on the project.
    QTest::newRow("only write_context") << "writer" << QStringList{"F"} << int(R::OK);
    QTest::newRow("creator of the private task") << "other" << QStringList{"T1", "T2", "Tforeign", "Town", "F", "Tpriv"}
                                                 << int(R::OK);
    // The empty list is not compared for this user. The filter is refused as a whole, so the test
    // looks at the code alone.
    QTest::newRow("without login") << "nologin" << QStringList() << int(R::AccessDenied);
}

void TestGroupFunctions::rightsTable()
{
    QFETCH(QString, user);
    QFETCH(QStringList, readable);
    QFETCH(int, writeCode);

    // Owns the session of an ordinary user until the end of the row. The administrator's row
    // borrows the shared session, so peer itself must not be deleted.
    std::unique_ptr<ServerPeer> own;
    ServerPeer* peer = m_admin.get();
    if (user != QLatin1String("admin")) {
        own = ServerPeer::forUser(*m_server, user, Password);
        QTRY_VERIFY_WITH_TIMEOUT(own->connected(), Wait);
        peer = own.get();
    }
    // Asked: T1, T2, Tforeign, Town, F, Tpriv, Tdel. The filter is the user's first request.
    const RawAnswer filtered =
        peer->ask("AccessRightsServer", "AccessRightsContextFilter",
                  {{"guids", guids({"T1", "T2", "Tforeign", "Town", "F", "Tpriv", "Tdel"})}, {"access", "read_context"}});
    if (user == QLatin1String("nologin")) {
        QCOMPARE(filtered.code, int(DispatchResult::AccessDenied));
    } else {
        QCOMPARE(filtered.code, int(DispatchResult::OK));
        QCOMPARE(filtered.data.value("filtered").toStringList(), guids(readable));
    }
    // A write: relating T2 to the file needs write_task and write_context on T2.
    const RawAnswer written = peer->ask(
        "LinkServer", "LinkAdd", {{"linkType", "related"}, {"srcGuid", guid("T2")}, {"tgtGuids", QStringList{guid("F")}}});
    QCOMPARE(written.code, writeCode);
}

void TestGroupFunctions::loginIsDecidedForEveryRequest()
{
    std::unique_ptr<ServerPeer> member = ServerPeer::forUser(*m_server, QStringLiteral("member"), Password);
    QTRY_VERIFY_WITH_TIMEOUT(member->connected(), Wait);
    // Returns just the code. It tells whether the request was let through at all, whichever guids
    // the filter would leave.
    const auto filter = [&member, this] {
        return member->ask("AccessRightsServer", "AccessRightsContextFilter", {{"guids", QStringList{guid("F")}}, {"access", "write_context"}}).code;
    };
    QCOMPARE(filter(), int(DispatchResult::OK));
    // Leaving the group that gave "login" counts from the next request on.
    QCOMPARE(save(*m_admin, {QJsonObject{{"guid", guid("crew")}, {"name", "Crew"}, {"access", QJsonArray{"login"}}}}).code,
             int(DispatchResult::OK));
    QCOMPARE(filter(), int(DispatchResult::AccessDenied));
    // Asking who one is stays open (the user module answers it).
    QVERIFY(member->ask("UserServer", "UserExists", {}).code != int(DispatchResult::AccessDenied));
    QCOMPARE(member->ask("GroupServer", "GroupLoad", {{"groupTypes", QStringList{"role"}}}).code,
             int(DispatchResult::AccessDenied));
    // Puts the member back, which shows that the right returns within the same session and leaves
    // "crew" as prepareData() made it.
    QCOMPARE(save(*m_admin, {QJsonObject{{"guid", guid("crew")},
                                         {"name", "Crew"},
                                         {"members", QJsonArray{QJsonObject{{"guid", guid("member")}}}},
                                         {"access", QJsonArray{"login"}}}})
                 .code,
             int(DispatchResult::OK));
    QCOMPARE(filter(), int(DispatchResult::OK));
}

void TestGroupFunctions::saveReasons_data()
{
    // A refusal is described in one of two ways: either by a reason, which is sent in "errorInfo"
    // and repeated as the message, or by a message alone. Each row fills one of the two columns
    // and leaves the other empty.
    QTest::addColumn<QJsonObject>("item");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("message");

    QTest::newRow("update without guid") << QJsonObject{{"name", "X"}}
                                         << "Update kann wegen fehlender gruppen-guid nicht durchgeführt werden." << "";
    QTest::newRow("add with a guid") << QJsonObject{{"action", "add"}, {"guid", "{x}"}, {"groupType", "role"}}
                                     << "Gruppen-guid trotz 'add' action angegeben." << "";
    QTest::newRow("add without a type") << QJsonObject{{"action", "add"}} << "groupType für 'add' erforderlich." << "";
    // "Role" with a capital letter is treated like a missing type and ends in the same reason as
    // the row before.
    QTest::newRow("type names are exact") << QJsonObject{{"action", "add"}, {"groupType", "Role"}}
                                          << "groupType für 'add' erforderlich." << "";
    QTest::newRow("remove without guid") << QJsonObject{{"action", "remove"}}
                                         << "'Remove' kann wegen fehlender gruppen-guid nicht durchgeführt werden." << "";
    QTest::newRow("unknown right") << QJsonObject{{"action", "add"}, {"groupType", "role"}, {"access", QJsonArray{"fly"}}}
                                   << "" << "Unknown right 'fly'";
    QTest::newRow("unknown member") << QJsonObject{{"action", "add"},
                                                   {"groupType", "role"},
                                                   {"members", QJsonArray{QJsonObject{{"guid", "{nobody}"}}}}}
                                    << "" << "Unknown entity '{nobody}'";
    QTest::newRow("members not a list") << QJsonObject{{"action", "add"}, {"groupType", "chat"}, {"members", "x"}} << ""
                                        << "'members' is not a list";
    QTest::newRow("access not a list") << QJsonObject{{"action", "add"}, {"groupType", "chat"}, {"access", "login"}} << ""
                                       << "'access' is not a list";
}

void TestGroupFunctions::saveReasons()
{
    QFETCH(QJsonObject, item);
    QFETCH(QString, reason);
    QFETCH(QString, message);

    const RawAnswer answer = save(*m_admin, {item});
    QCOMPARE(answer.code, int(DispatchResult::ExecError));
    // The whole map is compared, so "reason" must be absent when the row has none. For the unknown
    // right 'fly' the map is just success = false and the text stands in the message; for an
    // update without guid the same text is expected in both places.
    QVariantMap expected{{"success", false}};
    if (!reason.isEmpty())
        expected.insert("reason", reason);
    QCOMPARE(answer.data.value("errorInfo").toMap(), expected);
    QCOMPARE(answer.message, message.isEmpty() ? reason : message);
}

// Saves batches in which a valid item is followed by one that fails, and checks in the database
// that the valid one left nothing behind either.
void TestGroupFunctions::failingItemKeepsNothing()
{
    std::unique_ptr<ServerPeer> anna = ServerPeer::forUser(*m_server, QStringLiteral("anna"), Password);
    QTRY_VERIFY_WITH_TIMEOUT(anna->connected(), Wait);
    auto* listener = anna->session.createClient<GroupClient>(OrvoSession::Main);
    listener->listenToPushEvent(GroupClient::groupModifiedPushId());
    QVERIFY(subscribeAll(anna->session, {GroupClient::groupModifiedPushId()}, Wait));
    std::unique_ptr<SignalCatch<GroupClient, QStringList, QString>> pushed(catching(listener, &GroupClient::sigPushGroupsModified));

    const QString rights = QStringLiteral("SELECT COUNT(*) FROM field_access_rights_data");
    const QString groups = QStringLiteral("SELECT COUNT(*) FROM entity_data WHERE deleted = 0 AND entity_type ="
                                          " (SELECT id FROM types_entity WHERE entity_type = 'group')");
    // Taken before the loop and compared after each batch, because the database already holds
    // groups and rights from prepareData() and earlier tests.
    const int rightsBefore = count(rights);
    const int groupsBefore = count(groups);
    // Valid by itself: it would add one group and one "login" right. Were the batch not undone as
    // a whole, the first two batches would leave both counts higher than before.
    const QJsonObject good{{"action", "add"}, {"groupType", "role"}, {"name", "Kept?"}, {"access", QJsonArray{"login"}}};
    // The second items fail for different reasons: the guid belongs to a user and not to a group,
    // the context entity does not exist, and a remove must not carry members.
    const QJsonArray failing[] = {
        {good, QJsonObject{{"guid", guid("anna")}, {"name", "A user is no group"}}},
        {good, QJsonObject{{"guid", guid("crew")}, {"contextAccess", QJsonObject{{"{nowhere}", QJsonObject()}}}}},
        {good, QJsonObject{{"action", "remove"}, {"guid", guid("crew")}, {"members", QJsonArray{QJsonObject{{"guid", guid("member")}}}}}},
    };
    for (const QJsonArray& items : failing) {
        QCOMPARE(save(*m_admin, items).code, int(DispatchResult::ExecError));
        QCOMPARE(count(rights), rightsBefore);
        QCOMPARE(count(groups), groupsBefore);
    }
    // Only a successful save is announced: its push is the first one Anna gets.
    QCOMPARE(save(*m_admin, {}).code, int(DispatchResult::OK));
    QVERIFY(pushed->wait());
    listener->setDone();
    QCOMPARE(pushed->values(), QList<QVariantList>({{QStringList(), TestServer::adminGuid()}}));
    // Without "write_groups" nothing is saved, and nothing answered but the refusal.
    const RawAnswer refused = save(*anna, {good});
    QCOMPARE(refused.code, int(DispatchResult::AccessDenied));
    QVERIFY(refused.data.isEmpty());
}

// A context at "no access" is saved as listed without a right: it is loaded and listed again as
// such, also after the group is saved once more as loaded, while only the right on P counts for
// the member.
void TestGroupFunctions::contextListedWithoutARightStays()
{
    // The object is compared as a whole with what the server sends back, so "type" has to be the
    // name the server uses for the entity. The order of the entries does not matter, since
    // QJsonObject keeps its keys sorted.
    const QJsonObject contextAccess{{guid("P"), QJsonObject{{"type", "project"}, {"access", QJsonArray{"read_context"}}}},
                                    {guid("Tforeign"), QJsonObject{{"type", "task"}, {"access", QJsonArray()}}}};
    QCOMPARE(save(*m_admin, {QJsonObject{{"action", "add"},
                                         {"groupType", "role"},
                                         {"name", "Schranke"},
                                         {"members", QJsonArray{QJsonObject{{"guid", guid("limited")}}}},
                                         {"access", QJsonArray()},
                                         {"contextAccess", contextAccess}}})
                 .code,
             int(DispatchResult::OK));
    // Gives an empty object unless exactly one group matches the name. A group that is missing or
    // was saved twice then fails the comparison of its contexts.
    const auto loadBarrier = [this] {
        const QVariantList groups =
            m_admin->ask("GroupServer", "GroupLoad", {{"groupTypes", QStringList{"role"}}, {"nameFilter", "Schranke"}})
                .data.value("jsonResult")
                .toList();
        return groups.size() == 1 ? QJsonObject::fromVariantMap(groups.first().toMap()) : QJsonObject();
    };
    const QJsonObject barrier = loadBarrier();
    QCOMPARE(barrier.value("contextAccess").toObject(), contextAccess);
    // A loaded group can be sent back as it is: it has its guid and no "action", which makes it an
    // update of the same group.
    QCOMPARE(save(*m_admin, {barrier}).code, int(DispatchResult::OK));
    QCOMPARE(loadBarrier().value("contextAccess").toObject(), contextAccess);

    const QVariantList listed =
        m_admin->ask("AccessRightsServer", "AccessRightsList", {{"guids", QStringList{guid("limited")}}})
            .data.value("jsonResult")
            .toList();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(QJsonObject::fromVariantMap(listed.first().toMap()).value("contextAccess").toObject(), contextAccess);

    std::unique_ptr<ServerPeer> limited = ServerPeer::forUser(*m_server, QStringLiteral("limited"), Password);
    QTRY_VERIFY_WITH_TIMEOUT(limited->connected(), Wait);
    // Tforeign is listed in the group but with an empty "access", so it is filtered out like an
    // entity outside the contexts. T2 passes through the right on P.
    QCOMPARE(limited->ask("AccessRightsServer", "AccessRightsContextFilter",
                          {{"guids", guids({"T2", "Tforeign"})}, {"access", "read_context"}})
                 .data.value("filtered")
                 .toStringList(),
             QStringList{guid("T2")});
}

void TestGroupFunctions::manyMembersSurviveLoadThenSave()
{
    const RawAnswer loaded =
        m_admin->ask("GroupServer", "GroupLoad", {{"groupTypes", QStringList{"role"}}, {"nameFilter", "Big"}});
    QCOMPARE(loaded.code, int(DispatchResult::OK));
    const QVariantList groups = loaded.data.value("jsonResult").toList();
    QCOMPARE(groups.size(), 1);
    QJsonObject big = QJsonObject::fromVariantMap(groups.first().toMap());
    QCOMPARE(big.value("members").toArray().size(), ManyMembers);

    QCOMPARE(save(*m_admin, {big}).code, int(DispatchResult::OK));
    // Counts the link rows of the group in the database. The save has to replace the members,
    // neither losing some nor adding them a second time, which would give 2400 rows instead of
    // 1200.
    const int links = count(QStringLiteral("SELECT COUNT(*) FROM field_relative_data WHERE entity_id ="
                                           " (SELECT entity_id FROM entity_data WHERE guid = '%1')")
                                .arg(guid("big")));
    QCOMPARE(links, ManyMembers);
}

void TestGroupFunctions::badParameters_data()
{
    // The rows hold requests that must be refused for their parameters alone, before anything is
    // loaded, saved or filtered.
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("params");

    QTest::newRow("GroupLoad without types") << "GroupServer" << "GroupLoad" << QVariantMap();
    QTest::newRow("GroupLoad with no type") << "GroupServer" << "GroupLoad" << QVariantMap{{"groupTypes", QStringList()}};
    // One unknown name is enough to refuse the list, even next to a valid one.
    QTest::newRow("GroupLoad with an unknown type")
        << "GroupServer" << "GroupLoad" << QVariantMap{{"groupTypes", QStringList{"role", "team"}}};
    // The text "[]" is not parsed as JSON: the parameter must arrive as a real list.
    QTest::newRow("GroupSave with json not a list") << "GroupServer" << "GroupSave" << QVariantMap{{"json", "[]"}};
    // "login" is a valid right for a group but not one that can be held on a context, so the
    // filter does not accept it. The empty guid list does not save the request from this check.
    QTest::newRow("filter by an unknown right")
        << "AccessRightsServer" << "AccessRightsContextFilter" << QVariantMap{{"guids", QStringList()}, {"access", "login"}};
    QTest::newRow("filter without a right")
        << "AccessRightsServer" << "AccessRightsContextFilter" << QVariantMap{{"guids", QStringList()}};
}

void TestGroupFunctions::badParameters()
{
    QFETCH(QString, module);
    QFETCH(QString, function);
    QFETCH(QVariantMap, params);
    // The administrator asks, so the refusal cannot come from a missing right.
    QCOMPARE(m_admin->ask(module, function, params).code, int(DispatchResult::ParameterError));
}

void TestGroupFunctions::accessRightsClientReportsErrorsOnly()
{
    auto* client = m_admin->session.createClient<AccessRightsClient>(OrvoSession::Main);
    std::unique_ptr<SignalCatch<AccessRightsClient, QStringList>> filtered(catching(client, &AccessRightsClient::sigContextFilter));
    // sigError belongs to the base class, so the template argument is named explicitly and the
    // client is caught as a ClientModule.
    std::unique_ptr<SignalCatch<ClientModule, DispatchResult*>> errors(catching<ClientModule>(client, &ClientModule::sigError));
    // The bad request goes first. Once the second one is answered, the error of the first is
    // expected to have arrived, so it can be counted without a wait of its own.
    client->contextFilter(guids({"T1", "Tdel"}), QStringLiteral("nonsense"));
    client->contextFilter(guids({"T1", "Tdel"}), QStringLiteral("write_context"));
    QVERIFY(filtered->wait());
    client->setDone();
    QCOMPARE(errors->values().size(), 1);
    // One entry for two requests: the refused one reports through sigError and emits no filter
    // result. Tdel is dropped from the other because it is deleted.
    QCOMPARE(filtered->values(), QList<QVariantList>({{QStringList{guid("T1")}}}));
}

QTEST_GUILESS_MAIN(TestGroupFunctions)
#include "tst_groupfunctions.moc"
