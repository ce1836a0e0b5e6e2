// UserClient against a real server: the requests it sends, the one signal each answer and push
// becomes, and its time-outs. Answers the real user module never gives (missing members, no
// answer at all) come from a stand-in module that takes the name "UserServer" in the sessions
// of one test.

#include "core/server.h"
#include "core/sessionproxy.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/accountusers.h"
#include "support/parameternames.h"
#include "support/pushsubscription.h"
#include "support/signallog.h"
#include "support/standinserver.h"
#include "support/testserversetup.h"
#include "users/userclient.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

using namespace AppServer;

namespace {

// Milliseconds, as an upper bound for waits; a test that succeeds seldom needs a fraction of it.
constexpr int Wait = 10000;
const QString Password = QStringLiteral("pw");

// Every signal of a UserClient in order, each as its name followed by its arguments.
class UserSignals : public SignalLog
{
public:
    // Records from here on, so it has to be made after the client and before the first request.
    // Because all the signals go into one log, a test that compares the log also notices a signal
    // it did not ask for.
    explicit UserSignals(UserClient* client)
    {
        record(client, &UserClient::sigUserExists);
        record(client, &UserClient::sigCreateUser);
        record(client, &UserClient::sigDeleteUser);
        record(client, &UserClient::sigGetUserProperties);
        record(client, &UserClient::sigUserList);
        record(client, &UserClient::sigSetUserProperties);
        record(client, &UserClient::sigUserLogout);
        record(client, &UserClient::sigCredentialsChanged);
        record(client, &UserClient::sigChangeEmail);
        record(client, &UserClient::sigPushUserCreated);
        record(client, &UserClient::sigPushUserModified);
        record(client, &UserClient::sigPushUserDeleted);
        record(client, &UserClient::sigPushEmailPinReceived);
        record(client, &UserClient::sigPushEmailWebError);
        // Adds the failures common to client modules; the tests find them in the log as sigError
        // and sigTimeout.
        recordFailures(client);
    }
};

} // namespace

class TestUserClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls this before every test function and every data row, so an answer or a silence
    // scripted for one row does not reach the next.
    void init();
    void cleanupTestCase();

    void listUsersSendsItsParameters_data();
    void listUsersSendsItsParameters();
    void userExistsReadsMissingFlagsAsDefaults_data();
    void userExistsReadsMissingFlagsAsDefaults();
    void answersBecomeOneSignalEach();
    void timeouts();
    void requestSlotsRunQueued();
    void pushesAndAnswersOfTheUserModule();

private:
    // A client of a new session of user; the session uses the stand-in when scripted.
    UserClient* client(const QString& user, bool scripted);
    QList<StandInScript::Request> takeReceived() { return m_standIn.script->takeReceived(); }

    // Made after the product's modules, the stand-in takes the place of the user module in the
    // sessions that meet it.
    StandInServer m_standIn{QStringLiteral("UserServer"),
                            {"UserExists", "UserCreate", "UserDelete", "UserGetProperties", "UserSetProperties",
                             "UserList", "UserLogout", "UserChangeEmail"}};
    // The guid of the ordinary user ulla, set when the server starts; the tests with the real user
    // module compare answers and pushes with it.
    QString m_ulla;
};

void TestUserClient::initTestCase()
{
    qRegisterMetaType<DispatchResult*>();
    // A null pointer means that nothing is missing; otherwise the text is the reason shown for
    // skipping the whole class.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    // The callback gets the database to put the test's own user into it. An empty guid means that
    // the user was not created, and is returned as a failure.
    QVERIFY(m_standIn.start([this](Database* db) {
        m_ulla = AccountUsers::createUser(db, QStringLiteral("ulla"), Password);
        return !m_ulla.isEmpty();
    }));
}

void TestUserClient::init()
{
    m_standIn.script->clear();
}

void TestUserClient::cleanupTestCase()
{
    m_standIn.stop();
}

UserClient* TestUserClient::client(const QString& user, bool scripted)
{
    // All logins of this class use the same password, the administrator's included.
    return m_standIn.plainClient<UserClient>(user, Password, scripted);
}

void TestUserClient::listUsersSendsItsParameters_data()
{
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<bool>("archived");
    QTest::addColumn<QStringList>("names");

    // In the order in which the client builds them, since the lists are compared as sequences.
    const QStringList six{"filterString", "offsetPosition", "offsetCount", "sortRole", "sortAsc", "properties"};
    // Without a filter no parameter is sent at all, not even one with a default value.
    QTest::newRow("no filter") << false << false << QStringList();
    QTest::newRow("without archived users") << true << false << six;
    // The option for archived users is present only when it is wanted. A false one is left out and
    // not sent as false.
    QTest::newRow("with archived users") << true << true << six + QStringList{"optionFindArchived"};
}

void TestUserClient::listUsersSendsItsParameters()
{
    QFETCH(bool, filtered);
    QFETCH(bool, archived);
    QFETCH(QStringList, names);

    UserClient::UserListFilterParamaters filter;
    filter.filterString = QStringLiteral("an");
    filter.sortRole = QStringLiteral("lastname");
    filter.offsetPosition = 5;
    filter.offsetCount = 20;
    filter.properties = QStringList{"username", "email"};
    filter.sortAscending = false;
    filter.findArchived = archived;
    // The filter is filled in every row, but a null pointer stands for "no filter", so in the
    // first row none of its values may appear in the request.
    const UserClient::UserListFilterParamaters* sent = filtered ? &filter : nullptr;
    // Checks the parameter list by itself first; the end of the test checks what arrives at the
    // module.
    QCOMPARE(parameterNames(UserClient::listUsersParams(sent)), names);

    const QVariantList objects{QVariantMap{{"guid", "{u1}"}, {"username", "u1"}}};
    // Scripted before the client exists, so the answer is ready when the request comes in.
    m_standIn.script->answer("UserList", {{"objects", objects}});
    UserClient* users = client("admin", true);
    QVERIFY(users);
    UserSignals recorded(users);
    // The call without an argument goes through the default of the parameter, which has to act
    // like a null pointer.
    if (filtered)
        users->listUsers(sent);
    else
        users->listUsers();
    const QList<QVariantList> emitted = recorded.take(1);
    users->setDone();
    // The objects of the answer reach the signal unchanged, as a JSON array.
    QCOMPARE(emitted, QList<QVariantList>({{"sigUserList", QJsonArray::fromVariantList(objects)}}));

    // Stays empty for the row without a filter, which then expects a request without values.
    QVariantMap expected;
    if (filtered) {
        expected = {{"filterString", "an"}, {"offsetPosition", 5}, {"offsetCount", 20}, {"sortRole", "lastname"},
                    {"sortAsc", false}, {"properties", QStringList{"username", "email"}}};
        if (archived)
            expected.insert("optionFindArchived", true);
    }
    const QList<StandInScript::Request> received = takeReceived();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().function, QStringLiteral("UserList"));
    // The whole map is compared, so a superfluous parameter fails the test just as a missing or
    // wrong one does.
    QCOMPARE(received.first().values, expected);
}

void TestUserClient::userExistsReadsMissingFlagsAsDefaults_data()
{
    QTest::addColumn<QVariantMap>("answer");
    QTest::addColumn<QVariantList>("expected");

    // The last two values are the flags. A missing "canLogin" is read as true and a missing
    // "isAdmin" as false.
    QTest::newRow("guid and name only") << QVariantMap{{"guid", "{u1}"}, {"userName", "ulla"}}
                                        << QVariantList{"sigUserExists", "{u1}", "ulla", true, false};
    // Both flags are the opposite of their defaults, which shows that the client reads them and
    // does not just emit the defaults.
    QTest::newRow("refused administrator") << QVariantMap{{"guid", "{u1}"}, {"userName", "ulla"}, {"canLogin", false}, {"isAdmin", true}}
                                           << QVariantList{"sigUserExists", "{u1}", "ulla", false, true};
    // Even an answer without any member becomes a sigUserExists, with empty strings for guid and
    // name, and not an error.
    QTest::newRow("no data") << QVariantMap() << QVariantList{"sigUserExists", "", "", true, false};
}

void TestUserClient::userExistsReadsMissingFlagsAsDefaults()
{
    QFETCH(QVariantMap, answer);
    QFETCH(QVariantList, expected);
    m_standIn.script->answer("UserExists", answer);
    UserClient* users = client("admin", true);
    QVERIFY(users);
    UserSignals recorded(users);
    // A text and a number, to see that both types survive the way to the server.
    const QJsonObject platform{{"os", "linux"}, {"version", 3}};
    users->userExists(platform);
    const QList<QVariantList> emitted = recorded.take(1);
    users->setDone();
    QCOMPARE(emitted, QList<QVariantList>{expected});
    const QList<StandInScript::Request> received = takeReceived();
    QCOMPARE(received.size(), 1);
    // The object arrives as a map and is turned back into JSON, so that it can be compared with
    // the one sent.
    QCOMPARE(QJsonObject::fromVariantMap(received.first().values.value("platform").toMap()), platform);
}

void TestUserClient::answersBecomeOneSignalEach()
{
    m_standIn.script->answer("UserDelete", {{"guid", "{gone}"}});
    m_standIn.script->answer("UserLogout", {{"loggedOut", true}});
    m_standIn.script->answer("UserGetProperties", {{"objects", QVariantList{QVariantMap{{"guid", "{u1}"}}}}});
    // An answer with an error code becomes sigError alone; sigChangeEmail must not come in
    // addition.
    m_standIn.script->answerCode("UserChangeEmail", int(DispatchResult::AccessDenied));
    UserClient* users = client("admin", true);
    QVERIFY(users);
    UserSignals recorded(users);
    // One after the other: the answers of one module may come in any order.
    const auto answerOf = [&](const std::function<void()>& request) {
        // Sends one request and takes its signal before the caller goes on, which ties each signal
        // to its request.
        request();
        return recorded.take(1);
    };
    // With no data in the answer, the creation counts as failed and the guid is empty.
    QCOMPARE(answerOf([users] { users->createUser(); }), QList<QVariantList>({{"sigCreateUser", false, ""}}));
    QCOMPARE(answerOf([users] { users->deleteUser("{gone}"); }), QList<QVariantList>({{"sigDeleteUser", "{gone}"}}));
    QCOMPARE(answerOf([users] { users->getUserProperties({"{u1}"}, {"username"}); }),
             QList<QVariantList>({{"sigGetUserProperties", QJsonArray{QJsonObject{{"guid", "{u1}"}}}}}));
    // The guid in the signal comes from the answer and not from the request, so it is empty here
    // although the request named a user.
    QCOMPARE(answerOf([users] { users->setUserProperties("{u1}", {EventData("firstname", "Ulla")}); }),
             QList<QVariantList>({{"sigSetUserProperties", ""}}));
    QCOMPARE(answerOf([users] { users->userLogout(); }), QList<QVariantList>({{"sigUserLogout"}}));
    QCOMPARE(answerOf([users] { users->changeEmail("{u1}", "u1@example.org"); }), QList<QVariantList>({{"sigError"}}));
    users->setDone();

    // Each request was answered before the next was sent, so the order of arrival is the order of
    // the calls and the indexes below are reliable.
    const QList<StandInScript::Request> received = takeReceived();
    QStringList functions;
    for (const auto& request : received)
        functions << request.function;
    QCOMPARE(functions, QStringList({"UserCreate", "UserDelete", "UserGetProperties", "UserSetProperties", "UserLogout",
                                     "UserChangeEmail"}));
    QCOMPARE(received.at(0).values, QVariantMap());
    QCOMPARE(received.at(1).values, QVariantMap({{"guid", "{gone}"}}));
    QCOMPARE(received.at(2).values, QVariantMap({{"guids", QStringList{"{u1}"}}, {"properties", QStringList{"username"}}}));
    // The guid and the list of single values have become one object: "{u1}" with firstname "Ulla"
    // is sent as the only entry of "objects".
    QCOMPARE(received.at(3).values,
             QVariantMap({{"objects", QVariantList{QVariantMap{{"guid", "{u1}"}, {"firstname", "Ulla"}}}}}));
    QCOMPARE(received.at(4).values, QVariantMap());
    // This function names the user "userGuid", whereas deleting uses "guid".
    QCOMPARE(received.at(5).values, QVariantMap({{"userGuid", "{u1}"}, {"email", "u1@example.org"}}));
}

void TestUserClient::timeouts()
{
    // The module receives these requests but gives no answer, so only the client's own timer can
    // end them.
    m_standIn.script->keepSilent("UserExists");
    m_standIn.script->keepSilent("UserGetProperties");
    UserClient* users = client("admin", true);
    QVERIFY(users);
    UserSignals recorded(users);
    users->getUserProperties({"{u1}"}, {"username"}, 200);
    // The signal carries the identifier of the request that ran out, which lets a caller with
    // several open requests tell them apart.
    QCOMPARE(recorded.take(1), QList<QVariantList>({{"sigTimeout", int(UserClient::GetUserProperties)}}));

    // Without a time-out of the caller's, the identity question waits 3 s, not a minute (the
    // wait would end after 10 s). The timer is a coarse one: it may fire 5 % early.
    QElapsedTimer clock;
    // Started directly before the request, so that the 200 ms of the first one are not counted.
    clock.start();
    users->userExists(QJsonObject());
    QCOMPARE(recorded.take(1), QList<QVariantList>({{"sigTimeout", int(UserClient::AskUserExists)}}));
    users->setDone();
    // With 3000 ms the lower limit is 3000 * 95 / 100 = 2850 ms. The upper limit is the wait in
    // take(), which would have ended without the signal.
    QVERIFY2(clock.elapsed() >= UserClient::UserExistsTimeout * 95 / 100, qPrintable(QString::number(clock.elapsed())));
}

void TestUserClient::requestSlotsRunQueued()
{
    UserClient* users = client("admin", true);
    QVERIFY(users);
    UserSignals recorded(users);
    // The queued call copies only the pointer, not the filter, so this object has to live until
    // the slot has run. The wait for the second signal makes sure of that before the function can
    // end normally.
    UserClient::UserListFilterParamaters filter;
    filter.findArchived = true;
    // Invoked by name and queued, the requests are built in the module's thread.
    QVERIFY(QMetaObject::invokeMethod(users, "setUserProperties", Qt::QueuedConnection, Q_ARG(QString, "{u1}"),
                                      Q_ARG(QList<AppServer::EventData>, {EventData("lastname", "Lee")})));
    // The count refers to the whole log: the first entry here, two after the next request. Waiting
    // in between keeps the requests in the order that the indexes below assume.
    QVERIFY(recorded.wait(1));
    // The type in Q_ARG has to be written as the slot's signature has it, with the namespace, or
    // the call finds no slot and returns false.
    QVERIFY(QMetaObject::invokeMethod(users, "listUsers", Qt::QueuedConnection,
                                      Q_ARG(const AppServer::UserClient::UserListFilterParamaters*, &filter)));
    QVERIFY(recorded.wait(2));
    // Only the first parameter is given, so this also needs the form of the slot that takes its
    // default time-out.
    QVERIFY(QMetaObject::invokeMethod(users, "userExists", Qt::QueuedConnection, Q_ARG(QJsonObject, QJsonObject())));
    QCOMPARE(recorded.take(3), QList<QVariantList>({{"sigSetUserProperties", ""},
                                                   {"sigUserList", QJsonArray()},
                                                   {"sigUserExists", "", "", true, false}}));
    users->setDone();
    const QList<StandInScript::Request> received = takeReceived();
    QCOMPARE(received.size(), 3);
    QCOMPARE(received.at(0).values,
             QVariantMap({{"objects", QVariantList{QVariantMap{{"guid", "{u1}"}, {"lastname", "Lee"}}}}}));
    QCOMPARE(received.at(1).values.value("optionFindArchived"), QVariant(true));
}

void TestUserClient::pushesAndAnswersOfTheUserModule()
{
    UserClient* admin = client("admin", false);
    // Must be taken before the next client is made, because lastPeer() then stands for the session
    // of ulla.
    ServerPeer& adminPeer = m_standIn.lastPeer();
    UserClient* ulla = client("ulla", false);
    QVERIFY(admin && ulla);
    // Each session is subscribed for itself, and each client below has to listen as well; a push
    // reaches its signal only with both.
    for (ServerPeer* peer : {&adminPeer, &m_standIn.lastPeer()})
        QVERIFY(subscribeAll(peer->session, UserClient::pushIds(), Wait));
    for (UserClient* client : {admin, ulla}) {
        for (const QString& id : UserClient::pushIds())
            client->listenToPushEvent(id);
    }
    // Made after the subscriptions and before the first action, so that each log starts empty and
    // misses nothing that follows.
    UserSignals adminSignals(admin);
    UserSignals ullaSignals(ulla);

    // The real module has to answer, so the longer time replaces the client's short default.
    admin->userExists(QJsonObject(), Wait);
    QCOMPARE(adminSignals.take(1),
             QList<QVariantList>({{"sigUserExists", TestServer::adminGuid(), TestServer::adminName(), true, true}}));

    // The server's configuration of the administrator account: the new credentials go to the
    // administrator's sessions, a plain change to everyone else's.
    auto* configured = new AsyncResult(this);
    // Not a request of a client but a call on the server itself. The two logs show which session
    // gets which push.
    m_standIn.testServer().server()->configureAdminAccount(QJsonObject{{"firstname", "Ada"}}, configured);
    QCOMPARE(adminSignals.take(1), QList<QVariantList>({{"sigCredentialsChanged", TestServer::adminName()}}));
    QCOMPARE(ullaSignals.take(1),
             QList<QVariantList>({{"sigPushUserModified", TestServer::adminGuid(), TestServer::adminGuid()}}));

    // The configuration made every session check its credentials anew, which none has done
    // yet: each still belongs to its user, so the next configuration reaches the same sessions.
    SessionProxy* proxy = m_standIn.testServer().server()->sessionProxy();
    // True once no session holds a cached token any more, which shows that the configuration has
    // reached each of them.
    const auto cleared = [proxy] {
        const QList<Session*> sessions = proxy->sessions();
        return std::all_of(sessions.cbegin(), sessions.cend(),
                           [](Session* session) { return !session->authCache()->cachedToken(); });
    };
    // Without this wait the second configuration could run while a session still had its old
    // token, and the test would not show the case it is meant for.
    QTRY_VERIFY_WITH_TIMEOUT(cleared(), Wait);
    auto* again = new AsyncResult(this);
    m_standIn.testServer().server()->configureAdminAccount(QJsonObject{{"lastname", "Lovelace"}}, again);
    QCOMPARE(adminSignals.take(1), QList<QVariantList>({{"sigCredentialsChanged", TestServer::adminName()}}));
    QCOMPARE(ullaSignals.take(1),
             QList<QVariantList>({{"sigPushUserModified", TestServer::adminGuid(), TestServer::adminGuid()}}));

    // An answer and one push per written user; the answer carries no guid.
    ulla->setUserProperties(m_ulla, {EventData("lastname", "Ulm")});
    // The answer and the push may come in either order. Sorted by signal name,
    // "sigPushUserModified" stands before "sigSetUserProperties", and the comparison no longer
    // depends on it.
    QList<QVariantList> seen = ullaSignals.take(2);
    std::sort(seen.begin(), seen.end(), [](const QVariantList& a, const QVariantList& b) {
        return a.first().toString() < b.first().toString();
    });
    QCOMPARE(seen, QList<QVariantList>({{"sigPushUserModified", m_ulla, m_ulla}, {"sigSetUserProperties", ""}}));
    // The other session sees the push alone, as the answer goes only to the one that asked.
    QCOMPARE(adminSignals.take(1), QList<QVariantList>({{"sigPushUserModified", m_ulla, m_ulla}}));

    // Refused: the error only.
    ulla->deleteUser(TestServer::adminGuid());
    // ulla may change the own account but not delete the administrator, and no sigDeleteUser may
    // accompany the error.
    QCOMPARE(ullaSignals.take(1), QList<QVariantList>({{"sigError"}}));

    admin->createUser();
    seen = adminSignals.take(2);
    QCOMPARE(seen.size(), 2);
    // Picks the answer out of the two signals, whichever came first. It is needed by itself, since
    // the new guid is known only from it.
    const QVariantList created = seen.first().first() == QLatin1String("sigCreateUser") ? seen.first() : seen.last();
    // Name of the signal, success and guid; checked before the entries are read by index.
    QCOMPARE(created.size(), 3);
    QVERIFY(created.at(1).toBool());
    const QString newGuid = created.at(2).toString();
    // The push must carry the same guid as the answer.
    QVERIFY(seen.contains(QVariantList{"sigPushUserCreated", newGuid}));
    QCOMPARE(ullaSignals.take(1), QList<QVariantList>({{"sigPushUserCreated", newGuid}}));

    // Deletes the user just created, so that the list below is not affected by it.
    admin->deleteUser(newGuid);
    seen = adminSignals.take(2);
    // Looked up by content and not by position, because answer and push may again come in either
    // order.
    QVERIFY(seen.contains(QVariantList{"sigDeleteUser", newGuid}));
    QVERIFY(seen.contains(QVariantList{"sigPushUserDeleted", newGuid}));
    QCOMPARE(ullaSignals.take(1), QList<QVariantList>({{"sigPushUserDeleted", newGuid}}));

    // The filter is passed by pointer and has to stay alive until the request has been built; it
    // lives until the end of the function.
    UserClient::UserListFilterParamaters filter;
    filter.filterString = QStringLiteral("ulla");
    filter.offsetCount = 10;
    filter.properties = QStringList{"username"};
    filter.sortRole = QStringLiteral("username");
    ulla->listUsers(&filter);
    // The object holds the guid although only the username was asked for.
    QCOMPARE(ullaSignals.take(1),
             QList<QVariantList>({{"sigUserList", QJsonArray{QJsonObject{{"guid", m_ulla}, {"username", "ulla"}}}}}));
    // Comes last for ulla, as the requests above need the session logged in.
    ulla->userLogout();
    QCOMPARE(ullaSignals.take(1), QList<QVariantList>({{"sigUserLogout"}}));
    admin->setDone();
    ulla->setDone();
}

// Runs with a QCoreApplication, which gives clients and server their event loop without a display.
QTEST_GUILESS_MAIN(TestUserClient)
#include "tst_userclient.moc"
