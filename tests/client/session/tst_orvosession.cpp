// The client session against the real server over TLS on 127.0.0.1, in Network mode as a
// company's server is reached: login and logout, the outcomes a login page tells apart, rights
// and storage figures that follow the server, reconnects, credentials, the pinned certificate
// and the WebChannel for web views.

#include "session/orvosession.h"

#include "session/webchannelhost.h"
#include "connection/clientdispatchproxy.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "files/dbfilepool.h"
#include "files/fileclient.h"
#include "foundation/asyncresult.h"
#include "foundation/cryptoutil.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventtarget.h"
#include "protocol/pushevent.h"
#include "protocol/pushfactory.h"
#include "schema/sqlutil.h"
#include "settings/orvosettings.h"
#include "support/accountusers.h"
#include "support/messagecapture.h"
#include "support/privateuserfolders.h"
#include "support/servercaughtup.h"
#include "support/serverpeer.h"
#include "support/sessionevents.h"
#include "support/signallog.h"
#include "support/testserver.h"
#include "users/accessrightsserver.h"
#include "users/groupclient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebChannel>

#include <memory>

using namespace AppServer;

namespace {

const QString Password = QStringLiteral("pw");
constexpr int Wait = 15000;
constexpr qint32 ProjectType = 8;

// A request's time-out runs on a coarse timer, which may fire up to 5 % early.
constexpr qint64 earliestTimeout()
{
    return OrvoSession::LoginTimeoutMs * 95 / 100;
}

// A WebChannel client as a web view's page would be: sends the channel's init message and
// prints the names of the published objects, or "refused" when the server will not talk.
const char* const ChannelClient = R"(
import asyncio, json, sys, websockets
async def main(url, origin):
    try:
        async with websockets.connect(url, origin=origin or None, open_timeout=5) as ws:
            await ws.send(json.dumps({"type": 3, "id": 0}))
            answer = json.loads(await asyncio.wait_for(ws.recv(), 5))
            print("objects " + ",".join(sorted(answer["data"].keys())))
    except Exception as error:
        print("refused " + type(error).__name__)
asyncio.run(main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else ""))
)";

// A session with its local settings, logging in to the test's server in Network mode.
struct Desktop
{
    Desktop()
    {
        session.setSettings(&settings);
        settings.connectionMode()->setMode(ConnectionMode::Network);
    }

    // The account of name (password) on the server at port; its certificate pinned unless pem is
    // null.
    void useAccount(quint16 port, const QString& name, const QString& password, const QString& pem)
    {
        QJsonObject account{{"url", QStringLiteral("127.0.0.1:%1").arg(port)}, {"user", name}};
        if (!pem.isNull())
            account.insert(QStringLiteral("certificate"), pem);
        settings.setCurrentAccount(account);
        settings.setPassHash(settings.currentAccount(), CryptoUtil::makePassHash(password));
    }

    // Whether the login was announced within Wait.
    bool login()
    {
        const int before = events.count(QStringLiteral("sigLoggedIn"));
        session.setState(OrvoSession::Connecting);
        return QTest::qWaitFor([&] { return events.count(QStringLiteral("sigLoggedIn")) > before; }, Wait);
    }

    bool logout()
    {
        session.setState(OrvoSession::Logout);
        return QTest::qWaitFor([this] { return session.state() == OrvoSession::NotConnected; }, Wait);
    }

    OrvoSettings settings;
    OrvoSession session;
    SessionEvents events{&session};
};

} // namespace

class TestOrvoSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void loginAndLogout();
    void loginOutcomes_data();
    void loginOutcomes();
    void failedSecondaryConnectionCounts();
    void rightsFollowTheServer();
    void rightsAnswer();
    void storageFigures();
    void reconnectKeepsTheLogin();
    void refusedReconnectThenAnotherUser();
    void reconnectRefusedForItsPasswordKeepsIt();
    void updateCredentials_data();
    void updateCredentials();
    void credentialsChangedElsewhere();
    void webChannel();
    void certificateIsPinnedPerAccount();

private:
    QString guid(const QString& name) const { return m_guids.value(name); }
    QString pem() const { return QString::fromLatin1(m_server->certificate().certificate().toPem()); }
    std::unique_ptr<Desktop> loggedIn(const QString& name);
    bool restartServer(const QString& certPath = QString(), const QString& keyPath = QString());
    bool write(const QString& sql, const QVariantList& values);
    bool setRights(const QString& name, const QStringList& rights);
    bool saveGroupWith(const QString& groupName, const QString& member, const QStringList& rights);
    QString runChannelClient(const QString& url, const QString& origin = QString());

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<ServerPeer> m_admin;
    QHash<QString, QString> m_guids;
    QTemporaryDir m_dir;
};

void TestOrvoSession::initTestCase()
{
    qRegisterMetaType<DispatchResult*>();
    // Settings and secrets of this run stay in the test's own folders.
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    Database db;
    db.init(m_server->server()->config()->m_dbLocation);
    QVERIFY(db.isOpen());
    const QString project = Utility::SqlUtil(&db).createEntity(nullptr, ProjectType, nullptr, nullptr, TestServer::adminGuid());
    QVERIFY(!project.isEmpty());
    m_guids.insert(QStringLiteral("P"), project);
    const QStringList login{QStringLiteral("login")};
    const QList<std::pair<QString, QStringList>> users{
        {"anna", {"login", "write_task"}}, {"nologin", {"write_task"}}, {"reader", login},
        {"bert", login}, {"carl", login}, {"dora", login}, {"erik", login}, {"fred", login}, {"gina", login},
        {"hans", login}};
    for (const auto& user : users) {
        AccountUsers::ContextRights contexts;
        if (user.first == QLatin1String("reader"))
            contexts.insert(project, {QStringLiteral("read_context")});
        const QString made = AccountUsers::createUser(&db, user.first, Password, user.second, contexts);
        QVERIFY2(!made.isEmpty(), qPrintable(user.first));
        m_guids.insert(user.first, made);
    }
    db.close();
    QVERIFY(m_server->start());
    m_server->filePool()->setStorageQuota(4000000);
    m_server->filePool()->setMaxFileSize(1000000);
    m_admin = ServerPeer::forAdmin(*m_server);
    QVERIFY(m_admin->waitConnected());
}

void TestOrvoSession::cleanupTestCase()
{
    m_admin.reset();
    m_server.reset();
}

std::unique_ptr<Desktop> TestOrvoSession::loggedIn(const QString& name)
{
    auto desktop = std::make_unique<Desktop>();
    desktop->useAccount(m_server->port(), name, Password, pem());
    if (!desktop->login())
        return nullptr;
    return desktop;
}

// Stops the server when it runs and starts it again on its port, with another certificate
// when given; the administrator's session is made anew.
bool TestOrvoSession::restartServer(const QString& certPath, const QString& keyPath)
{
    ServerConfig* config = m_server->server()->config();
    if (m_server->server()->running()) {
        config->m_port = m_server->port();
        if (!m_server->stop())
            return false;
    }
    config->m_tlsCertificate = certPath.isEmpty() ? m_server->certificate().certPath() : certPath;
    config->m_tlsKey = keyPath.isEmpty() ? m_server->certificate().keyPath() : keyPath;
    m_server->server()->start();
    if (!m_server->server()->running())
        return false;
    // The administrator's peer trusts the test certificate only: with another one its
    // connection would end in a certificate error, sooner or later after it connected.
    if (!certPath.isEmpty()) {
        m_admin.reset();
        return true;
    }
    m_admin = ServerPeer::forAdmin(*m_server);
    return m_admin->waitConnected();
}

bool TestOrvoSession::write(const QString& sql, const QVariantList& values)
{
    Database db;
    db.init(m_server->server()->config()->m_dbLocation);
    OrvoSqlQuery query(&db);
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

bool TestOrvoSession::setRights(const QString& name, const QStringList& rights)
{
    Database db;
    db.init(m_server->server()->config()->m_dbLocation);
    const bool ok = AccessRightsServer::SharedFunctionality(&db).setAccessRights(guid(name), rights, nullptr);
    m_server->server()->sessionProxy()->clearAuthCache();
    return ok;
}

// Through the administrator's own session, as another desktop would: the server announces it.
bool TestOrvoSession::saveGroupWith(const QString& groupName, const QString& member, const QStringList& rights)
{
    const QJsonArray items{QJsonObject{{"action", "add"},
                                       {"groupType", "role"},
                                       {"name", groupName},
                                       {"members", QJsonArray{QJsonObject{{"guid", guid(member)}}}},
                                       {"access", QJsonArray::fromStringList(rights)}}};
    return m_admin->ask(QStringLiteral("GroupServer"), QStringLiteral("GroupSave"), {{"json", items.toVariantList()}})
               .code
        == 0;
}

// Runs while the event loop turns: the channel lives on this thread.
QString TestOrvoSession::runChannelClient(const QString& url, const QString& origin)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(ChannelClient), url, origin});
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, Wait))
        return QStringLiteral("python did not end");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed() + QString::fromUtf8(process.readAllStandardError());
}

// A login runs through its states, announces the user once after the first rights answer and
// stores who logged in; a logout clears the user and the rights.
void TestOrvoSession::loginAndLogout()
{
    MessageCapture messages;
    Desktop desktop;
    desktop.useAccount(m_server->port(), QStringLiteral("anna"), Password, pem());
    QVERIFY(desktop.login());
    QTRY_COMPARE_WITH_TIMEOUT(desktop.session.state(), OrvoSession::LoggedIn, Wait);
    const QStringList events = desktop.events.all();
    QCOMPARE(desktop.events.course(),
             (QStringList{"state Connecting", "state Login", "state LoggedIn", "sigLoggedIn"}));
    QVERIFY(events.indexOf("accessRightsChanged") < events.indexOf("sigLoggedIn"));
    QCOMPARE(desktop.session.loggedInUserGuid(), guid("anna"));
    QCOMPARE(desktop.session.loggedInUserName(), QStringLiteral("anna"));
    QCOMPARE(desktop.settings.currentAccount().value("guid").toString(), guid("anna"));
    QCOMPARE(desktop.settings.currentAccount().value("user").toString(), QStringLiteral("anna"));
    QCOMPARE(desktop.session.authData()->user, guid("anna"));
    QVERIFY(!desktop.session.loggedInAdmin());
    // write_task only.
    QVERIFY(desktop.session.accessWriteTask());
    QVERIFY(!desktop.session.accessWriteProject());
    QVERIFY(!desktop.session.accessWriteUser());
    QVERIFY(desktop.session.hasAccess(AccessRightsSemantics::Login));
    QVERIFY(!desktop.session.restrictedUser());
    QCOMPARE(m_server->server()->clientCount(), 2 + 1);

    desktop.events.clear();
    QVERIFY(desktop.logout());
    QCOMPARE(desktop.events.course(), (QStringList{"state Logout", "state NotConnected", "sigLoggedOut"}));
    QVERIFY(desktop.session.loggedInUserGuid().isEmpty());
    QVERIFY(!desktop.session.accessWriteTask());
    QVERIFY(!desktop.session.webChannel());
    QVERIFY(desktop.session.webChannelServerUrl().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->server()->clientCount(), 1, Wait);

    const QStringList lines = messages.lines().filter(QStringLiteral("Session state from"));
    QCOMPARE(lines.size(), 5);
    QVERIFY2(lines.first().startsWith(QStringLiteral("Session state from \"NotConnected\" to \"Connecting\" (client:")),
             qPrintable(lines.first()));
    QVERIFY(lines.last().startsWith(QStringLiteral("Session state from \"Logout\" to \"NotConnected\"")));
}

enum class Outcome { WrongPassword, UnknownUser, NoLoginRight, NoServer };
Q_DECLARE_METATYPE(Outcome)

void TestOrvoSession::loginOutcomes_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("signal");
    // A refused password is not offered again: the login page asks for it.
    QTest::addColumn<bool>("passwordKept");
    QTest::newRow("wrong password") << Outcome::WrongPassword << "accessDenied" << false;
    QTest::newRow("unknown user") << Outcome::UnknownUser << "accessDenied" << false;
    QTest::newRow("no login right") << Outcome::NoLoginRight << "loginDenied" << true;
    QTest::newRow("no server") << Outcome::NoServer << "sigConnectionFailed" << true;
}

// Each failed login ends in NotConnected after the one signal the login page tells it by, with
// both connections closed.
void TestOrvoSession::loginOutcomes()
{
    QFETCH(Outcome, outcome);
    QFETCH(QString, signal);
    QFETCH(bool, passwordKept);
    quint16 port = m_server->port();
    QTcpServer closed;
    if (outcome == Outcome::NoServer) {
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
        closed.close();
    }
    const QString name = outcome == Outcome::UnknownUser ? QStringLiteral("nobody")
        : outcome == Outcome::NoLoginRight              ? QStringLiteral("nologin")
                                                        : QStringLiteral("anna");
    Desktop desktop;
    desktop.useAccount(port, name, outcome == Outcome::WrongPassword ? QStringLiteral("wrong") : Password, pem());
    QElapsedTimer clock;
    clock.start();
    desktop.session.setState(OrvoSession::Connecting);
    QVERIFY(desktop.events.waitFor(QStringLiteral("state NotConnected")));
    const qint64 elapsed = clock.elapsed();
    QStringList expected{"state Connecting"};
    if (outcome != Outcome::NoServer)
        expected << "state Login";
    expected << signal << "state NotConnected";
    QCOMPARE(desktop.events.course(), expected);
    // The server leaves rejected credentials unanswered: the user check's time-out decides.
    if (outcome == Outcome::WrongPassword)
        QVERIFY2(elapsed >= earliestTimeout(), qPrintable(QString::number(elapsed)));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->server()->clientCount(), 1, Wait);
    QVERIFY(desktop.session.loggedInUserGuid().isEmpty());
    QCOMPARE(desktop.settings.hasPassword(desktop.settings.currentAccount()), passwordKept);
    QTest::qWait(200);
    QCOMPARE(desktop.events.course(), expected);
}

// A secondary connection that fails while the main one is under way ends the attempt as the
// main one's failure would, instead of leaving the session in Connecting.
void TestOrvoSession::failedSecondaryConnectionCounts()
{
    // Accepts and never answers: both connections hang in their TLS handshake.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    Desktop desktop;
    desktop.useAccount(silent.serverPort(), QStringLiteral("anna"), Password, pem());
    desktop.session.setState(OrvoSession::Connecting);
    QVERIFY(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, Wait));
    Q_EMIT desktop.session.connection(OrvoSession::Secondary)->sigConnectionFailed();
    QCOMPARE(desktop.events.course(), (QStringList{"state Connecting", "sigConnectionFailed", "state NotConnected"}));
    QTest::qWait(200);
    QCOMPARE(desktop.events.course(), (QStringList{"state Connecting", "sigConnectionFailed", "state NotConnected"}));
}

// A right held on one project only makes a restricted user; a group saved in another session
// changes the rights of a running login.
void TestOrvoSession::rightsFollowTheServer()
{
    std::unique_ptr<Desktop> reader = loggedIn(QStringLiteral("reader"));
    QVERIFY(reader);
    QVERIFY(reader->session.restrictedUser());
    QCOMPARE(reader->events.count("restrictedUserChanged"), 1);
    QVERIFY(!reader->session.accessWriteTask());

    std::unique_ptr<Desktop> bert = loggedIn(QStringLiteral("bert"));
    QVERIFY(bert);
    QVERIFY(!bert->session.accessWriteProject());
    QVERIFY(QTest::qWaitFor([&] { return bert->session.dispatchProxy(OrvoSession::Main)->isSubscribed(
                                          GroupClient::groupModifiedPushId()); }, Wait));
    QVERIFY(serverCaughtUp(bert->session, Wait));
    bert->events.clear();
    QVERIFY(saveGroupWith(QStringLiteral("Planer"), QStringLiteral("bert"), {QStringLiteral("write_project")}));
    QVERIFY(bert->events.waitFor(QStringLiteral("accessRightsChanged")));
    QVERIFY(bert->session.accessWriteProject());
    QVERIFY(bert->session.hasAccess(AccessRightsSemantics::Login));
    QCOMPARE(bert->events.course(), QStringList{});
}

// What a rights answer makes of the session's rights, as the server could send it.
void TestOrvoSession::rightsAnswer()
{
    Desktop desktop;
    const auto answer = [&](const QJsonArray& rights) {
        QVERIFY(QMetaObject::invokeMethod(&desktop.session, "onAccessRights", Q_ARG(QJsonArray, rights)));
    };
    const QJsonObject context{{guid("P"), QJsonObject{{"type", "project"}, {"access", QJsonArray{"read_context"}}}}};
    answer({QJsonObject{{"accessRights", QJsonArray{"write_task", "write_anything", ""}}, {"contextAccess", context}}});
    QCOMPARE(desktop.events.all(), (QStringList{"restrictedUserChanged", "accessRightsChanged"}));
    QVERIFY(desktop.session.restrictedUser());
    QVERIFY(desktop.session.accessWriteTask());
    // A name the vocabulary does not know is no right, in particular not write_project.
    QVERIFY(!desktop.session.accessWriteProject());

    desktop.events.clear();
    answer({QJsonObject{{"accessRights", QJsonArray{"write_task"}}, {"contextAccess", context}}});
    QCOMPARE(desktop.events.all(), QStringList{"accessRightsChanged"});
    // An empty answer empties the rights and leaves the restriction as it was.
    desktop.events.clear();
    answer({});
    QCOMPARE(desktop.events.all(), QStringList{"accessRightsChanged"});
    QVERIFY(!desktop.session.accessWriteTask());
    QVERIFY(desktop.session.restrictedUser());
    answer({QJsonObject{{"accessRights", QJsonArray{"write_project"}}, {"contextAccess", QJsonObject()}}});
    QVERIFY(desktop.session.accessWriteProject());
    QVERIFY(!desktop.session.restrictedUser());
}

// The figures of the server's file storage after the login, and again when an upload changes them.
void TestOrvoSession::storageFigures()
{
    std::unique_ptr<Desktop> gina = loggedIn(QStringLiteral("gina"));
    QVERIFY(gina);
    QTRY_COMPARE_WITH_TIMEOUT(gina->session.jsonServerStorageInfo().value("totalBytes").toDouble(), 4000000.0, Wait);
    const QJsonObject before = gina->session.jsonServerStorageInfo();
    QCOMPARE(before.value("maxFileSize").toDouble(), 1000000.0);

    const QString pushId = PushEvent::makeId("FileServer", "FileReadStorageInfo", "StorageInfoChanged");
    QVERIFY(QTest::qWaitFor([&] { return gina->session.dispatchProxy(OrvoSession::Main)->isSubscribed(pushId); }, Wait));
    QVERIFY(serverCaughtUp(gina->session, Wait));
    const QByteArray content(1234, 'x');
    const QString path = m_dir.filePath(QStringLiteral("upload.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    gina->events.clear();
    auto* files = m_admin->session.createClient<FileClient>(OrvoSession::Main);
    QVERIFY(files);
    QVERIFY(files->uploadFile(TestServer::adminGuid(), QStringLiteral("attachment"), path));
    QVERIFY(gina->events.waitFor(QStringLiteral("serverStorageInfoChanged")));
    files->setDone();
    QCOMPARE(gina->session.jsonServerStorageInfo().value("usedBytes").toDouble(),
             before.value("usedBytes").toDouble() + content.size());
    QCOMPARE(gina->session.jsonServerStorageInfo().value("totalBytes").toDouble(), 4000000.0);

    // Figures with fractions are cut toward zero.
    QVERIFY(QMetaObject::invokeMethod(&gina->session, "onStorageInfo",
                                      Q_ARG(QJsonObject, (QJsonObject{{"totalBytes", 10.9}, {"usedBytes", 2.5},
                                                                      {"maxFileSize", 3.99}}))));
    QCOMPARE(gina->session.jsonServerStorageInfo(),
             (QJsonObject{{"totalBytes", 10}, {"usedBytes", 2}, {"maxFileSize", 3}}));
}

// A lost server is waited for and logged in to again without a second announcement; what the
// session's modules listened to before still arrives.
void TestOrvoSession::reconnectKeepsTheLogin()
{
    std::unique_ptr<Desktop> carl = loggedIn(QStringLiteral("carl"));
    QVERIFY(carl);
    auto* listener = carl->session.createClient<GroupClient>(OrvoSession::Main);
    QVERIFY(listener);
    SignalLog pushes;
    pushes.record(listener, &GroupClient::sigPushGroupsModified);
    listener->listenToPushEvent(GroupClient::groupModifiedPushId());
    QVERIFY(QTest::qWaitFor([&] { return carl->session.dispatchProxy(OrvoSession::Main)->isSubscribed(
                                          GroupClient::groupModifiedPushId()); }, Wait));
    carl->events.clear();

    m_server->server()->config()->m_port = m_server->port();
    QVERIFY(m_server->stop());
    QVERIFY(carl->events.waitFor(QStringLiteral("state ReconnectWait")));
    QVERIFY(carl->session.reconnecting());
    // At least one attempt fails before the server is back.
    QVERIFY(carl->events.waitFor(QStringLiteral("state Reconnecting")));
    QVERIFY(QTest::qWaitFor([&] { return carl->events.all().count("state ReconnectWait") == 2; }, Wait));
    QVERIFY(restartServer());
    QTRY_COMPARE_WITH_TIMEOUT(carl->session.state(), OrvoSession::LoggedIn, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!carl->session.reconnecting(), Wait);
    const QStringList course = carl->events.course();
    QCOMPARE(course.mid(course.size() - 3), (QStringList{"state Reconnecting", "state Login", "state LoggedIn"}));
    QCOMPARE(carl->events.count("sigLoggedIn"), 0);
    QCOMPARE(carl->events.count("sigLoggedOut"), 0);
    QCOMPARE(carl->events.count("sigConnectionFailed"), 0);
    QCOMPARE(carl->session.loggedInUserGuid(), guid("carl"));

    QVERIFY(QTest::qWaitFor([&] { return carl->session.dispatchProxy(OrvoSession::Main)->isSubscribed(
                                          GroupClient::groupModifiedPushId()); }, Wait));
    // Renewed after the reconnect: asked for, and then handled by the server.
    QVERIFY(serverCaughtUp(carl->session, Wait));
    QVERIFY(saveGroupWith(QStringLiteral("Nach dem Neustart"), QStringLiteral("dora"), {}));
    QVERIFY(pushes.wait(1));
    listener->setDone();
}

// A reconnect the server refuses leaves the user announced; the next login, of another user,
// first ends that one.
void TestOrvoSession::refusedReconnectThenAnotherUser()
{
    std::unique_ptr<Desktop> desktop = loggedIn(QStringLiteral("dora"));
    QVERIFY(desktop);
    QVERIFY(setRights(QStringLiteral("dora"), {}));
    QVERIFY(restartServer());
    QVERIFY(desktop->events.waitFor(QStringLiteral("loginDenied")));
    QVERIFY(desktop->events.waitFor(QStringLiteral("state NotConnected")));
    QCOMPARE(desktop->session.loggedInUserGuid(), guid("dora"));
    QCOMPARE(desktop->events.count("sigLoggedOut"), 0);

    desktop->events.clear();
    desktop->useAccount(m_server->port(), QStringLiteral("fred"), Password, pem());
    QVERIFY(desktop->login());
    QCOMPARE(desktop->events.course(),
             (QStringList{"state Connecting", "sigLoggedOut", "state Login", "state LoggedIn", "sigLoggedIn"}));
    QCOMPARE(desktop->session.loggedInUserGuid(), guid("fred"));
    QVERIFY(setRights(QStringLiteral("dora"), {QStringLiteral("login")}));
}

// A reconnect that goes unanswered for the password ends the attempts but keeps the password: a
// server still starting is silent as well, and the next login tells.
void TestOrvoSession::reconnectRefusedForItsPasswordKeepsIt()
{
    std::unique_ptr<Desktop> hans = loggedIn(QStringLiteral("hans"));
    QVERIFY(hans);
    const QString hGuid = guid("hans");
    const auto setPassword = [&](const QString& password) {
        return write(QStringLiteral("UPDATE field_password_data SET field_value = ? WHERE entity_id ="
                                    " (SELECT entity_id FROM entity_data WHERE guid = ?)"),
                     {CryptoUtil::bigShuffleHash(hGuid, CryptoUtil::makePassHash(password)), hGuid});
    };
    QVERIFY(setPassword(QStringLiteral("neu")));
    hans->events.clear();
    QVERIFY(restartServer());
    QVERIFY(hans->events.waitFor(QStringLiteral("accessDenied")));
    QVERIFY(hans->events.waitFor(QStringLiteral("state NotConnected")));
    QVERIFY(hans->settings.hasPassword(hans->settings.currentAccount()));
    QVERIFY(setPassword(Password));
    m_server->server()->sessionProxy()->clearAuthCache();
}

void TestOrvoSession::updateCredentials_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << Password << true;
    QTest::newRow("wrong") << "falsch" << false;
}

void TestOrvoSession::updateCredentials()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    std::unique_ptr<Desktop> erik = loggedIn(QStringLiteral("erik"));
    QVERIFY(erik);
    const QString before = erik->session.authData()->pass;
    erik->events.clear();
    bool finished = false;
    bool success = false;
    // Started before the call, which may start the request's time-out at once in its thread.
    QElapsedTimer clock;
    clock.start();
    AsyncResult* result = erik->session.updateCredentials(QStringLiteral("erik"), CryptoUtil::makePassHash(password));
    connect(result, &AsyncResult::finished, this, [&, result] {
        finished = true;
        success = result->isSuccess();
    });
    QVERIFY(QTest::qWaitFor([&] { return finished; }, Wait));
    QCOMPARE(success, accepted);
    QCOMPARE(erik->events.all(), accepted ? QStringList{"credentialsChanged"} : QStringList{});
    QCOMPARE(erik->session.authData()->pass, accepted ? CryptoUtil::makePassHash(password) : before);
    if (!accepted)
        QVERIFY2(clock.elapsed() >= earliestTimeout(), qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(erik->settings.currentAccount().value("user").toString(), QStringLiteral("erik"));
    QVERIFY(!erik->settings.currentAccount().contains(QStringLiteral("pass")));
}

// Another session changed the password: the session's own one no longer passes, and the user
// is asked for the new one.
void TestOrvoSession::credentialsChangedElsewhere()
{
    std::unique_ptr<Desktop> gina = loggedIn(QStringLiteral("gina"));
    QVERIFY(gina);
    const QString pushId = PushEvent::makeId("UserServer", "UserSetProperties", "CredentialsChanged");
    QVERIFY(QTest::qWaitFor([&] { return gina->session.dispatchProxy(OrvoSession::Main)->isSubscribed(pushId); }, Wait));
    QVERIFY(serverCaughtUp(gina->session, Wait));
    QVERIFY(write(QStringLiteral("UPDATE field_password_data SET field_value = ? WHERE entity_id ="
                                 " (SELECT entity_id FROM entity_data WHERE guid = ?)"),
                  {CryptoUtil::bigShuffleHash(guid("gina"), CryptoUtil::makePassHash(QStringLiteral("neu"))), guid("gina")}));
    SessionProxy* sessions = m_server->server()->sessionProxy();
    sessions->clearAuthCache();
    // Only gina's session listens for it.
    const QString gGuid = guid("gina");
    sessions->broadcastPush(PushFactory::build(QStringLiteral("CredentialsChanged"),
                                               EventTarget(QStringLiteral("UserServer"), QStringLiteral("UserSetProperties")),
                                               {EventData(QStringLiteral("username"), QStringLiteral("gina"))}),
                            {});
    QVERIFY(gina->events.waitFor(QStringLiteral("credentialsBecameInvalid gina")));
    QCOMPARE(gina->events.count("credentialsChanged"), 0);
    QVERIFY(write(QStringLiteral("UPDATE field_password_data SET field_value = ? WHERE entity_id ="
                                 " (SELECT entity_id FROM entity_data WHERE guid = ?)"),
                  {CryptoUtil::bigShuffleHash(gGuid, CryptoUtil::makePassHash(Password)), gGuid}));
    sessions->clearAuthCache();
}

// Only a client that names the per-login path and comes from no web page reads the objects;
// the server takes the first free port and goes with the logout.
void TestOrvoSession::webChannel()
{
    QCOMPARE(WebChannelHost::FirstPort, quint16(5000));
    QCOMPARE(WebChannelHost::LastPort, quint16(5999));
    // Three free ports in a row, the first two then taken.
    quint16 first = 0;
    QTcpServer taken[2];
    for (quint16 port = 15000; port < 16000 && !first; port += 3) {
        QTcpServer probe;
        if (taken[0].listen(QHostAddress::LocalHost, port) && taken[1].listen(QHostAddress::LocalHost, port + 1)
            && probe.listen(QHostAddress::LocalHost, port + 2))
            first = port;
        else {
            taken[0].close();
            taken[1].close();
        }
    }
    QVERIFY(first);
    Desktop desktop;
    desktop.session.setWebChannelPorts(first, first + 10);
    QObject probe;
    probe.setObjectName(QStringLiteral("probe"));
    connect(&desktop.session, &OrvoSession::webChannelStarted, this,
            [&] { desktop.session.webChannel()->registerObject(QStringLiteral("probe"), &probe); });
    desktop.useAccount(m_server->port(), QStringLiteral("anna"), Password, pem());
    QVERIFY(desktop.login());
    const QString url = desktop.session.webChannelServerUrl();
    QVERIFY2(QRegularExpression(QStringLiteral("^ws://127\\.0\\.0\\.1:%1/[0-9a-f]{32}$").arg(first + 2)).match(url).hasMatch(),
             qPrintable(url));
    QCOMPARE(desktop.events.count("webChannelStarted"), 1);

    QCOMPARE(runChannelClient(url), QStringLiteral("objects probe"));
    QCOMPARE(runChannelClient(url, QStringLiteral("qrc://")), QStringLiteral("objects probe"));
    const QString withoutToken = url.left(url.lastIndexOf(QLatin1Char('/')) + 1);
    QVERIFY(runChannelClient(withoutToken).startsWith(QStringLiteral("refused")));
    QVERIFY(runChannelClient(url + QStringLiteral("x")).startsWith(QStringLiteral("refused")));
    QVERIFY(runChannelClient(url, QStringLiteral("https://example.org")).startsWith(QStringLiteral("refused")));
    QVERIFY(runChannelClient(url, QStringLiteral("http://localhost")).startsWith(QStringLiteral("refused")));

    // Web views follow the address: the logout announces that it is gone.
    QSignalSpy urlChanged(&desktop.session, &OrvoSession::webChannelServerUrlChanged);
    QVERIFY(desktop.logout());
    QCOMPARE(urlChanged.count(), 1);
    QVERIFY(desktop.session.webChannelServerUrl().isEmpty());
    QVERIFY(!desktop.session.webChannel());
    QTest::qWait(50);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, first + 2);
    QVERIFY(!socket.waitForConnected(2000));
}

// A certificate that does not verify is offered by the fingerprint openssl shows; once trusted
// it is kept with the account, and a server that later shows another one is refused.
void TestOrvoSession::certificateIsPinnedPerAccount()
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                                              QStringLiteral("-sha256"), QStringLiteral("-in"), m_server->certificate().certPath()});
    QVERIFY(openssl.waitForFinished(10000));
    const QString printed = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
    const QString expected = printed.mid(printed.indexOf(QLatin1Char('=')) + 1);
    QCOMPARE(expected.size(), 95);

    Desktop desktop;
    desktop.useAccount(m_server->port(), QStringLiteral("anna"), Password, QString());
    desktop.session.setState(OrvoSession::Connecting);
    QVERIFY(desktop.events.waitFor(QStringLiteral("state NotConnected")));
    QVERIFY(desktop.events.all().contains("untrustedCertificateChanged"));
    QCOMPARE(desktop.session.untrustedCertificateFingerprint(), expected);
    QVERIFY(desktop.events.all().indexOf("untrustedCertificateChanged") < desktop.events.all().indexOf("state NotConnected"));
    QCOMPARE(m_server->server()->clientCount(), 1);

    QVERIFY(desktop.session.trustCertificate());
    QVERIFY(desktop.session.untrustedCertificateFingerprint().isEmpty());
    QCOMPARE(desktop.settings.currentAccount().value("certificate").toString(), pem());
    QVERIFY(desktop.login());
    QVERIFY(desktop.logout());

    TestCertificate other;
    QVERIFY(other.create(m_dir.path(), QStringLiteral("other-")));
    QVERIFY(restartServer(other.certPath(), other.keyPath()));
    desktop.events.clear();
    desktop.useAccount(m_server->port(), QStringLiteral("anna"), Password, desktop.settings.currentAccount().value("certificate").toString());
    desktop.session.setState(OrvoSession::Connecting);
    QVERIFY(desktop.events.waitFor(QStringLiteral("state NotConnected")));
    QCOMPARE(desktop.events.course(), (QStringList{"state Connecting", "serverCertificateChanged", "state NotConnected"}));
    QVERIFY(desktop.session.untrustedCertificateFingerprint().isEmpty());
    QVERIFY(restartServer());
}

QTEST_GUILESS_MAIN(TestOrvoSession)
#include "tst_orvosession.moc"
