// "UserSetProperties" and "UserChangeEmail" over the wire: who may change which user, the
// request that is refused as a whole, passwords that log in and never show, and the reports to
// the account service (a local stand-in) with the pushes made from its answers.

#include "core/server.h"
#include "core/serverconfig.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/busyobject.h"
#include "schema/sqlutil.h"
#include "support/accountusers.h"
#include "support/messagecapture.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/signalcatch.h"
#include "support/webaccountstandin.h"
#include "users/userclient.h"
#include "web/websession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <map>
#include <memory>
#include <vector>

using namespace AppServer;

namespace {

// Milliseconds. This is an upper bound: a wait ends as soon as the awaited event has come, so the
// full time is spent only when something fails to arrive.
constexpr int Wait = 10000;
const QString Password = QStringLiteral("pw");
const QString AccountId = QStringLiteral("acct-users");
const QString ModifiedPath = QStringLiteral("/orvo/user/modified");
const QString MailchangePath = QStringLiteral("/orvo/user/mailchange");

// The guid as the account service writes it: without braces.
QString bare(QString guid)
{
    // The argument is a copy, so the caller's guid keeps its braces: "{ab-1}" gives "ab-1", and a
    // guid without braces comes back unchanged.
    return guid.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
}

} // namespace

class TestUserChanges : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase() first and cleanupTestCase() last, and calls the function with
    // the suffix _data to fill the rows of the test with the same name.
    void initTestCase();
    void cleanupTestCase();

    void rightsTable_data();
    void rightsTable();
    void ownObjectFirstThenAnotherKeepsNothing();
    void changeEmailParameters_data();
    void changeEmailParameters();
    void passwordLogsInAndNeverShows();
    void reportsFollowCommittedChanges_data();
    void reportsFollowCommittedChanges();
    void pinReachesTheRequesterOnly();
    void emptyAnswerGivesWebError();

private:
    bool prepareData(const QString& path);
    // An unknown label is returned as it is, so a literal guid can stand where a user name is
    // expected; the row with the unknown guid relies on this.
    QString guid(const QString& label) const { return m_guids.value(label, label); }
    // The session of a user, connected once and kept for the test case.
    ServerPeer* peer(const QString& user);
    // Reads the value from the database file itself and not through the server, so it shows what
    // was really written.
    QString stored(const QString& table, const QString& user);
    RawAnswer setProperties(const QString& requester, const QVariantList& objects);
    // Makes a marker report to path (changed users or e-mail change) and waits until it has
    // arrived, and with it every report made before; the number of requests the stand-in has
    // received then.
    int settled(const QString& path);
    // The user lists of the reports to path received after the first `from` requests of the
    // stand-in and before a marker report made now; markers are left out.
    QList<QJsonArray> reportsSince(const QString& path, int from);

    // Members are destroyed in reverse order: first the peers, then the server they are connected
    // to, then the service the server reports to. Keep the declarations in this order.
    std::unique_ptr<WebAccountStandIn> m_service;
    std::unique_ptr<TestServer> m_server;
    std::map<QString, std::unique_ptr<ServerPeer>> m_peers;
    QHash<QString, QString> m_guids;
    // Makes each marker address a new one. An address equal to the stored one causes no report, so
    // a repeated marker would be waited for in vain.
    int m_markers = 0;
};

void TestUserChanges::initTestCase()
{
    // Lets the pointer type travel in queued signals, which Qt can only deliver for types its
    // meta-type system knows.
    qRegisterMetaType<DispatchResult*>();
    // A skip in initTestCase() skips every test of the class, not just this function.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_service = std::make_unique<WebAccountStandIn>();
    QVERIFY(m_service->start());
    m_server = std::make_unique<TestServer>();
    // The order matters: prepare() comes first, the test data go into the database next, and only
    // then is the server started, so it finds the users from its first moment on.
    QVERIFY(m_server->prepare());
    QVERIFY(prepareData(m_server->server()->config()->m_dbLocation));
    QVERIFY(m_server->start());
    // Bound to an account only once it listens on TCP, before any session thread exists.
    Server* server = m_server->server();
    server->config()->m_accountId = AccountId;
    server->webSession()->accountName = m_service->accountName;
    server->webSession()->accountPassword = m_service->accountPass;
    server->webSession()->baseUrl = m_service->baseUrl();
}

void TestUserChanges::cleanupTestCase()
{
    m_peers.clear();
    m_server.reset();
    m_service.reset();
}

// Fills the server's database and the label table behind guid(). Returns false at the first step
// that fails, which ends initTestCase() before the server is started.
bool TestUserChanges::prepareData(const QString& path)
{
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    // The administrator is not created here; only the known guid is entered, so that "admin" works
    // as a label like the other users.
    m_guids.insert(QStringLiteral("admin"), TestServer::adminGuid());
    const QStringList login{QStringLiteral("login")};
    // User name and rights. Only wendy may write other users, and nora has no right at all. The
    // user gone is deleted and retired is archived further down, while marker serves settled()
    // alone.
    const QHash<QString, QStringList> users{
        {"anna", login},  {"bert", login}, {"wendy", {"login", "write_user"}}, {"nora", {}}, {"gone", login},
        {"retired", login}, {"otto", login}, {"pia", login}, {"rita", login}, {"sam", login}, {"fred", login},
        {"carl", login}, {"arch", login}, {"self", login}, {"mia", login}, {"vic", login}, {"marker", login},
    };
    for (auto it = users.cbegin(); it != users.cend(); ++it) {
        // The hash has no fixed order, so the users are created in any order and nothing may
        // depend on their entity ids.
        m_guids.insert(it.key(), AccountUsers::createUser(&db, it.key(), Password, it.value()));
        // The fallback of guid() does not hide a failed creation: the key is in the table by now,
        // so an empty value is returned as empty and not replaced by the label.
        if (guid(it.key()).isEmpty())
            return false;
    }
    // An entity that is not a user, for the rows which address one by its guid.
    m_guids.insert("task", Utility::SqlUtil(&db).createEntity(nullptr, 7, nullptr, nullptr, TestServer::adminGuid()));
    // Each entry is table, user and value. The rows about unchanged, replaced and cleared values
    // compare with exactly these, so a change here has to be repeated there.
    const QList<QStringList> fields{
        {"field_archived_data", "retired", "1"},         {"field_email_data", "rita", "rita@old.example"},
        {"field_firstname_data", "rita", "Rita"},        {"field_email_data", "sam", "sam@old.example"},
        {"field_email_data", "carl", "carl@old.example"},
    };
    for (const QStringList& field : fields) {
        // The table name cannot be a bound value and is put into the text; value and guid are
        // bound in the order of their question marks. The SELECT turns the guid into the entity
        // id. A guid that matches nothing would insert no row, and exec() would still succeed.
        OrvoSqlQuery insert(&db);
        insert.prepare(QStringLiteral("INSERT INTO %1 (entity_id, field_value)"
                                      " SELECT entity_id, ? FROM entity_data WHERE guid = ?")
                           .arg(field.at(0)));
        insert.addBindValue(field.at(2));
        insert.addBindValue(guid(field.at(1)));
        if (!insert.exec())
            return false;
    }
    // The deletion comes last, as gone has to exist first. Its guid stays in the table, so that
    // requests can still name the deleted user.
    return !guid("task").isEmpty() && Utility::SqlUtil(&db).markAsDeleted(guid("gone"));
}

ServerPeer* TestUserChanges::peer(const QString& user)
{
    // Connects at the first call for a user and hands out the same session afterwards. The map
    // owns the peer, so the pointer stays valid until cleanupTestCase(). All users made here share
    // one password, which is why the name is enough.
    auto found = m_peers.find(user);
    if (found == m_peers.end()) {
        auto made = ServerPeer::forLogin(*m_server, user, Password);
        found = m_peers.emplace(user, std::move(made)).first;
    }
    ServerPeer* peer = found->second.get();
    // A missing connection is only a warning; the peer is returned all the same, and the request
    // made with it then has to fail in the calling test.
    if (!peer->waitConnected(Wait))
        qWarning() << "no connection for" << user;
    return peer;
}

QString TestUserChanges::stored(const QString& table, const QString& user)
{
    // A connection of its own for each call, opened on the file the server works with.
    Database db;
    db.init(m_server->server()->config()->m_dbLocation);
    OrvoSqlQuery query(&db);
    query.prepare(QStringLiteral("SELECT field_value FROM %1 WHERE entity_id ="
                                 " (SELECT entity_id FROM entity_data WHERE guid = ?)")
                      .arg(table));
    // A user without a row in the table yields a string that equals QString();
    // pinReachesTheRequesterOnly() uses this to show that no address was stored.
    query.addBindValue(guid(user));
    return db.stringQuery(query);
}

RawAnswer TestUserChanges::setProperties(const QString& requester, const QVariantList& objects)
{
    // Each object is a map of "guid" and the fields to change. Several objects form one request,
    // which gets one answer.
    return peer(requester)->ask("UserServer", "UserSetProperties", {{"objects", objects}});
}

int TestUserChanges::settled(const QString& path)
{
    // A report keeps the web session busy until it is answered: once the marker's has arrived
    // and the session is idle again, any report made before it has arrived as well.
    const QString marker = QStringLiteral("marker%1@example.org").arg(++m_markers);
    // The marker must take the same way as the reports it follows, so the path decides the
    // request: changed users come from UserSetProperties, an e-mail change from UserChangeEmail.
    // The administrator makes both, as this requester may change the marker user.
    const RawAnswer made = path == ModifiedPath
                               ? setProperties("admin", {QVariantMap{{"guid", guid("marker")}, {"email", marker}}})
                               : peer("admin")->ask("UserServer", "UserChangeEmail",
                                                    {{"userGuid", guid("marker")}, {"email", marker}});
    const auto markerIn = [this, path, marker] {
        // Both conditions are needed. The body shows that this marker has arrived, the idle
        // session that its answer has been handled too, so the next request does not meet a busy
        // web session.
        return m_service->last(path).body.contains(marker.toUtf8())
               && !m_server->server()->webSession()->busyObject->isBusy();
    };
    // If the request itself was refused there is nothing to wait for, and the wait is left out.
    // Either way there is only a warning, and the comparisons of the test decide.
    if (made.code != 0 || !QTest::qWaitFor(markerIn, Wait))
        qWarning() << "no marker report at" << path;
    // Serves as the index of the first later request: with 4 requests received so far the next one
    // is at index 4, which is where reportsSince() starts to look.
    return m_service->received.size();
}

QList<QJsonArray> TestUserChanges::reportsSince(const QString& path, int from)
{
    // Without this marker an empty result could just mean that a report is still on its way. With
    // from = 4, a report at index 4 and this marker at index 5, the loop looks at both and returns
    // the first only.
    settled(path);
    QList<QJsonArray> reports;
    for (int i = from; i < m_service->received.size(); ++i) {
        const WebAccountStandIn::Received& report = m_service->received.at(i);
        // The guid is searched for without braces, so it is found whether a body writes it with or
        // without them.
        if (report.path() == path && !report.body.contains(bare(guid("marker")).toUtf8()))
            reports << QJsonDocument::fromJson(report.body).object().value("users").toArray();
    }
    return reports;
}

void TestUserChanges::rightsTable_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("code");

    // Both functions get the same six rows, since both follow the same rights.
    for (const QString function : {"UserSetProperties", "UserChangeEmail"}) {
        // Puts the function name before the tag, which keeps the row names of the two functions
        // apart, and fills the first column. The caller streams the remaining three in the order
        // of the columns above.
        const auto row = [&function](const char* tag) -> QTestData& {
            return QTest::newRow(qPrintable(function + QStringLiteral(": ") + QLatin1String(tag))) << function;
        };
        // Changing oneself is no exception for a user without any right: compare the row "own
        // user", where anna has the login right and is accepted.
        row("no right, even for oneself") << "nora" << "nora" << int(DispatchResult::AccessDenied);
        row("another user") << "anna" << "bert" << int(DispatchResult::AccessDenied);
        row("another user with write_user") << "wendy" << "bert" << int(DispatchResult::OK);
        row("own user") << "anna" << "anna" << int(DispatchResult::OK);
        row("administrator") << "admin" << "bert" << int(DispatchResult::OK);
        row("the administrator by another user") << "anna" << "admin" << int(DispatchResult::AccessDenied);
    }
}

void TestUserChanges::rightsTable()
{
    QFETCH(QString, function);
    QFETCH(QString, requester);
    QFETCH(QString, user);
    QFETCH(int, code);

    // Read before the request, because earlier rows may have changed the same user's name.
    const QString before = stored("field_firstname_data", user);
    // The row's tag makes the name unique, so a value left by another row cannot pass for the one
    // written here.
    const QString name = QStringLiteral("%1 by %2").arg(QTest::currentDataTag(), requester);
    const RawAnswer answer =
        function == QLatin1String("UserSetProperties")
            ? setProperties(requester, {QVariantMap{{"guid", guid(user)}, {"firstname", name}}})
            : peer(requester)->ask("UserServer", function, {{"userGuid", guid(user)}, {"email", "new@example.org"}});
    QCOMPARE(answer.code, code);
    // Holds for accepted and refused requests alike: the code is the whole answer.
    QVERIFY(answer.data.isEmpty());
    // Looks at the database as well as the code: an accepted name must be stored, and after a
    // refusal the former one must still be there.
    if (function == QLatin1String("UserSetProperties"))
        QCOMPARE(stored("field_firstname_data", user), code == 0 ? name : before);
    // The address itself changes only once the service confirms it.
    QVERIFY(stored("field_email_data", user) != QLatin1String("new@example.org"));
}

void TestUserChanges::ownObjectFirstThenAnotherKeepsNothing()
{
    // The administrator's session is the observer, so what otto's requests push is seen from
    // outside otto's own session.
    auto* listener = peer("admin")->session.createClient<UserClient>(OrvoSession::Main);
    QVERIFY(listener);
    // Two steps are needed for each push: the client has to listen for the id, and the session has
    // to be subscribed to it at the server.
    for (const QString& id : UserClient::pushIds())
        listener->listenToPushEvent(id);
    QVERIFY(subscribeAll(peer("admin")->session, UserClient::pushIds(), Wait));
    // Set up before the first request, so that a push made by the refused one would be caught as
    // well.
    const auto pushed = catching(listener, &UserClient::sigPushUserModified);

    const QString before = stored("field_firstname_data", "otto");
    // The allowed object stands first on purpose: if objects were written one by one until the
    // first refusal, otto's first name would be stored by then.
    const RawAnswer refused = setProperties("otto", {QVariantMap{{"guid", guid("otto")}, {"firstname", "Otto"}},
                                                     QVariantMap{{"guid", guid("bert")}, {"firstname", "Not Bert"}}});
    QCOMPARE(refused.code, int(DispatchResult::AccessDenied));
    QCOMPARE(stored("field_firstname_data", "otto"), before);
    QVERIFY(stored("field_firstname_data", "bert") != QLatin1String("Not Bert"));

    // The next accepted change is the first push the listener sees.
    QCOMPARE(setProperties("otto", {QVariantMap{{"guid", guid("otto")}, {"lastname", "Ohm"}}}).code, 0);
    // Waiting for the push of the accepted change gives a stray one from the refused request time
    // to show up. It would be an additional entry and break the comparison below.
    QVERIFY(pushed->wait());
    listener->setDone();
    QCOMPARE(pushed->values(), QList<QVariantList>({{guid("otto"), guid("otto")}}));
}

// The rows can use guid() because Qt Test calls this function after initTestCase(). An empty
// message means that the refusal consists of the code alone.
void TestUserChanges::changeEmailParameters_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("message");

    QTest::newRow("no email") << QVariantMap{{"userGuid", guid("bert")}} << "Missing email";
    QTest::newRow("no user") << QVariantMap{{"email", "x@example.org"}} << "Missing userGuid";
    // With both missing, the message names the e-mail address, so that parameter is checked first.
    QTest::newRow("neither") << QVariantMap() << "Missing email";
    // An empty address is present but refused here, while UserSetProperties accepts one and clears
    // the stored address; see the row "cleared e-mail address".
    QTest::newRow("empty email") << QVariantMap{{"userGuid", guid("bert")}, {"email", ""}} << "";
    // A well-formed guid that belongs to none of the entities created here.
    QTest::newRow("unknown user") << QVariantMap{{"userGuid", "{00000000-0000-4000-8000-00000000dead}"}, {"email", "x@example.org"}} << "";
    QTest::newRow("deleted user") << QVariantMap{{"userGuid", guid("gone")}, {"email", "x@example.org"}} << "";
    QTest::newRow("archived user") << QVariantMap{{"userGuid", guid("retired")}, {"email", "x@example.org"}} << "";
    QTest::newRow("not a user") << QVariantMap{{"userGuid", guid("task")}, {"email", "x@example.org"}} << "";
}

void TestUserChanges::changeEmailParameters()
{
    QFETCH(QVariantMap, params);
    QFETCH(QString, message);
    // Taken before the request, so that a report caused by it has an index of at least this value.
    const int from = settled(MailchangePath);
    const RawAnswer answer = peer("admin")->ask("UserServer", "UserChangeEmail", params);
    QCOMPARE(answer.code, int(DispatchResult::ParameterError));
    QCOMPARE(answer.message, message);
    // A refused request must not reach the account service; the marker behind this call proves
    // that nothing is still under way.
    QCOMPARE(reportsSince(MailchangePath, from), QList<QJsonArray>());
}

void TestUserChanges::passwordLogsInAndNeverShows()
{
    const QString password = QStringLiteral("Tr0ub4dor&3");
    // The settling marker comes before the capture and the change, so its own traffic lies outside
    // what is examined.
    const int from = settled(ModifiedPath);
    // Has to exist before the password is sent for the first time, or messages about that request
    // would be missed.
    MessageCapture capture;
    QCOMPARE(setProperties("admin", {QVariantMap{{"guid", guid("pia")}, {"password", password}}}).code, 0);
    // What is stored is derived in two steps: the password is hashed, and the result is mixed with
    // the user's guid. The same password therefore gives another value for another guid.
    QCOMPARE(stored("field_password_data", "pia"),
             CryptoUtil::bigShuffleHash(guid("pia"), CryptoUtil::makePassHash(password)));

    // Not peer(), which logs in with the common password and would keep the session for later
    // tests.
    std::unique_ptr<ServerPeer> pia = ServerPeer::forUser(*m_server, QStringLiteral("pia"), password);
    QTRY_VERIFY_WITH_TIMEOUT(pia->connected(), Wait);
    // Asks for the password by name. The request succeeds and just leaves the field out, so
    // "password" must be absent from the object and not merely empty.
    const RawAnswer read = pia->ask("UserServer", "UserGetProperties",
                                    {{"guids", QStringList{guid("pia")}}, {"properties", QStringList{"password", "username"}}});
    QCOMPARE(read.code, 0);
    QCOMPARE(read.data.value("objects").toList(),
             QVariantList({QVariantMap{{"guid", guid("pia")}, {"username", "pia"}}}));
    // The old password no longer does.
    std::unique_ptr<ServerPeer> old = ServerPeer::forUser(*m_server, QStringLiteral("pia"), Password);
    // The connection comes up with the wrong password too, so being connected says nothing about
    // the login. Only a request shows the difference.
    QTRY_VERIFY_WITH_TIMEOUT(old->connected(), Wait);
    // A refused login is not answered at all.
    auto* client = old->session.createClient<UserClient>(OrvoSession::Main);
    QVERIFY(client);
    // Both catchers are made before the request. The time-out must come and the answer must not,
    // and the second can only be judged after the first.
    const auto timedOut = catching<ClientModule>(client, &ClientModule::sigTimeout);
    const auto exists = catching(client, &UserClient::sigUserExists);
    // Two seconds are enough for an answer that is not expected, and shorten the wait.
    client->userExists(QJsonObject(), 2000);
    QVERIFY(timedOut->wait());
    client->setDone();
    QVERIFY(exists->values().isEmpty());

    // Reported as changed, without the password.
    const QList<QJsonArray> reports = reportsSince(ModifiedPath, from);
    // The change of a password does cause a report, but the record holds only the guid and the
    // administrator flag.
    QCOMPARE(reports, QList<QJsonArray>({QJsonArray{QJsonObject{{"guid", guid("pia")}, {"isAdmin", false}}}}));
    // Guards the two checks after it, which an empty capture would pass without having examined
    // anything.
    QVERIFY(!capture.text().isEmpty());
    QVERIFY(!capture.text().contains(password));
    QVERIFY(!capture.text().contains(CryptoUtil::makePassHash(password)));
    // Looks at all requests since the start, whatever their path, and not just at the reports
    // compared above.
    for (int i = from; i < m_service->received.size(); ++i)
        QVERIFY(!m_service->received.at(i).body.contains(password.toUtf8()));
}

void TestUserChanges::reportsFollowCommittedChanges_data()
{
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QVariantList>("objects");
    QTest::addColumn<int>("code");
    QTest::addColumn<QJsonArray>("expected"); // the one report's users; empty: no report

    // Adds the guid to the values of one user. An unknown label goes through as a literal guid.
    const auto object = [this](const QString& user, const QVariantMap& values) {
        QVariantMap map = values;
        map.insert("guid", guid(user));
        return map;
    };
    // The record the service should get: the changed values with the guid and the administrator
    // flag. The flag is false throughout, as no row changes the administrator.
    const auto record = [this](const QString& user, const QJsonObject& values) {
        QJsonObject reported = values;
        reported.insert("guid", guid(user));
        reported.insert("isAdmin", false);
        return reported;
    };
    QTest::newRow("refused") << "anna" << QVariantList{object("rita", {{"email", "refused@example.org"}})}
                             << int(DispatchResult::AccessDenied) << QJsonArray();
    // A first name by itself is stored but is no reason for a report; together with a new address,
    // a changed one would be part of it.
    QTest::newRow("first name alone") << "admin" << QVariantList{object("fred", {{"firstname", "Fred"}})} << 0
                                      << QJsonArray();
    // The value equals the one from prepareData(). Writing it succeeds, but nothing has changed
    // that could be reported.
    QTest::newRow("the stored e-mail address") << "admin" << QVariantList{object("sam", {{"email", "sam@old.example"}})}
                                               << 0 << QJsonArray();
    QTest::newRow("cleared e-mail address") << "wendy" << QVariantList{object("carl", {{"email", ""}})} << 0
                                            << QJsonArray();
    // The first name is the stored one.
    QTest::newRow("new address with names")
        << "admin"
        << QVariantList{object("rita", {{"email", "rita@new.example"}, {"firstname", "Rita"}, {"lastname", "Rot"}})} << 0
        << QJsonArray{record("rita", {{"email", "rita@new.example"}, {"lastname", "Rot"}})};
    // An invitation is reported though neither name nor address changes.
    QTest::newRow("invitation") << "wendy" << QVariantList{object("vic", {{"inviteLanguage", "de"}})} << 0
                                << QJsonArray{record("vic", {{"inviteLanguage", "de"}})};
    // Together with the next row: the same change is reported when wendy makes it for another
    // user, and not when a user archives the own account.
    QTest::newRow("archiving another user") << "wendy" << QVariantList{object("arch", {{"archived", true}})} << 0
                                            << QJsonArray{record("arch", {{"archived", true}})};
    QTest::newRow("archiving oneself") << "self" << QVariantList{object("self", {{"archived", true}})} << 0
                                       << QJsonArray();
    // Only users that were written count: the deleted user is passed over silently.
    QTest::newRow("a user, a deleted one, a task and an unknown guid")
        << "admin"
        << QVariantList{object("mia", {{"email", "mia@example.org"}}), object("gone", {{"email", "g@example.org"}}),
                        object("task", {{"email", "t@example.org"}}),
                        object("{00000000-0000-4000-8000-00000000dead}", {{"email", "u@example.org"}})}
        << 0 << QJsonArray{record("mia", {{"email", "mia@example.org"}})};
}

void TestUserChanges::reportsFollowCommittedChanges()
{
    QFETCH(QString, requester);
    QFETCH(QVariantList, objects);
    QFETCH(int, code);
    QFETCH(QJsonArray, expected);

    // Everything that earlier rows caused has arrived by now, so the reports counted below belong
    // to this row alone.
    const int from = settled(ModifiedPath);
    QCOMPARE(setProperties(requester, objects).code, code);
    const QList<QJsonArray> reports = reportsSince(ModifiedPath, from);
    // Exactly one report or none: a request that changes several users must not be split into
    // several reports.
    QCOMPARE(reports, expected.isEmpty() ? QList<QJsonArray>() : QList<QJsonArray>{expected});
    if (expected.isEmpty())
        return;
    // reportsSince() returns the user lists only, so the sender is read from the body itself. The
    // comparison above has shown that there is one report besides the markers; the first match is
    // that one.
    for (int i = from; i < m_service->received.size(); ++i) {
        if (m_service->received.at(i).path() != ModifiedPath
            || m_service->received.at(i).body.contains(bare(guid("marker")).toUtf8()))
            continue;
        const QJsonObject body = QJsonDocument::fromJson(m_service->received.at(i).body).object();
        // The sender is written without braces, whereas the guids in the user list keep theirs.
        QCOMPARE(body.value("sender").toString(), bare(guid(requester)));
        break;
    }
}

void TestUserChanges::pinReachesTheRequesterOnly()
{
    // The answer stays in force for this path until another is inserted, so it also serves any
    // further request before the one below.
    m_service->answers.insert(MailchangePath,
                              QJsonDocument(QJsonArray{QJsonObject{{"guid", bare(guid("vic"))}, {"pinHash", "pin-77"}}}).toJson());
    // Wendy asks for Vic's new address and waits in two sessions; Vic listens too.
    std::unique_ptr<ServerPeer> wendyAgain = ServerPeer::forUser(*m_server, QStringLiteral("wendy"), Password);
    // A second session of the same user needs a peer of its own, since peer() returns the one it
    // has kept.
    QTRY_VERIFY_WITH_TIMEOUT(wendyAgain->connected(), Wait);
    QList<UserClient*> clients;
    std::vector<std::unique_ptr<SignalCatch<UserClient, QString, QString>>> pins;
    std::vector<std::unique_ptr<SignalCatch<UserClient>>> errors;
    // The order fixes the indexes used below: 0 and 1 are the two sessions of wendy, 2 is the one
    // of vic.
    for (ServerPeer* session : {peer("wendy"), wendyAgain.get(), peer("vic")}) {
        auto* client = session->session.createClient<UserClient>(OrvoSession::Main);
        QVERIFY(client);
        for (const QString& id : UserClient::pushIds())
            client->listenToPushEvent(id);
        QVERIFY(subscribeAll(session->session, UserClient::pushIds(), Wait));
        clients << client;
        pins.emplace_back(catching(client, &UserClient::sigPushEmailPinReceived));
        errors.emplace_back(catching(client, &UserClient::sigPushEmailWebError));
    }
    // The answer to the request and the push with the pin are separate signals, and this one is
    // caught only in the session that asks.
    const auto changed = catching(clients.first(), &UserClient::sigChangeEmail);
    clients.first()->changeEmail(guid("vic"), QStringLiteral("vic@new.example"));
    QVERIFY(changed->wait());
    QVERIFY(pins.at(0)->wait());
    QVERIFY(pins.at(1)->wait());
    // The push hands on the guid as the service wrote it, without braces.
    const QVariantList pin{bare(guid("vic")), QStringLiteral("pin-77")};
    QCOMPARE(pins.at(0)->values(), QList<QVariantList>{pin});
    QCOMPARE(pins.at(1)->values(), QList<QVariantList>{pin});
    // A pin that has arrived confirms nothing yet: vic had no address before and still has none.
    QCOMPARE(stored("field_email_data", "vic"), QString());

    // Vic's own request is answered to Vic: the first push Vic's session sees.
    m_service->answers.insert(MailchangePath, "[]");
    // The own address needs no more than the login right, which is all vic has.
    clients.at(2)->changeEmail(guid("vic"), QStringLiteral("vic@mine.example"));
    // This push is what makes the next checks meaningful: a pin sent to vic for wendy's request
    // would have come earlier and would be in the list by now.
    QVERIFY(errors.at(2)->wait());
    for (UserClient* client : clients)
        client->setDone();
    QVERIFY(pins.at(2)->values().isEmpty());
    QVERIFY(errors.at(0)->values().isEmpty());
    // The record of an e-mail change holds guid and address only, without the administrator flag
    // of the reports on changed users.
    const QJsonObject asked{{"guid", guid("vic")}, {"email", "vic@mine.example"}};
    QCOMPARE(QJsonDocument::fromJson(m_service->last(MailchangePath).body).object().value("users").toArray(),
             QJsonArray{asked});
}

void TestUserChanges::emptyAnswerGivesWebError()
{
    // Set here again, so that the test gives the same result when it is run alone.
    m_service->answers.insert(MailchangePath, "[]");
    auto* client = peer("anna")->session.createClient<UserClient>(OrvoSession::Main);
    QVERIFY(client);
    for (const QString& id : UserClient::pushIds())
        client->listenToPushEvent(id);
    QVERIFY(subscribeAll(peer("anna")->session, UserClient::pushIds(), Wait));
    const auto errors = catching(client, &UserClient::sigPushEmailWebError);
    const auto pins = catching(client, &UserClient::sigPushEmailPinReceived);
    // Counted before the request because earlier tests and markers have used the same path.
    const int before = m_service->count(MailchangePath);
    client->changeEmail(guid("anna"), QStringLiteral("anna@elsewhere.example"));
    QVERIFY(errors->wait());
    client->setDone();
    // The error push follows from the service's answer, so the request has been counted by the
    // time the wait ends. One more means that an empty answer is not asked for again.
    QCOMPARE(m_service->count(MailchangePath), before + 1);
    QCOMPARE(errors->values().size(), 1);
    QVERIFY(pins->values().isEmpty());
}

// Runs the tests with a QCoreApplication: signals, timers and sockets get their event loop without
// a display.
QTEST_GUILESS_MAIN(TestUserChanges)
#include "tst_userchanges.moc"
