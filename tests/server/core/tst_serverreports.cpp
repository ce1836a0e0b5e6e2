// The server's reports to the account web service (against a local stand-in that records
// them), the login tokens and pushes made from its answers, and the archive of an account.

#include "core/server.h"
#include "core/serverconfig.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "foundation/cryptoutil.h"
#include "foundation/logger.h"
#include "protocol/authdata.h"
#include "protocol/pushevent.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "support/messagecapture.h"
#include "support/pushlistener.h"
#include "support/pushsubscription.h"
#include "support/testserver.h"
#include "web/websession.h"

#include "support/webaccountstandin.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// The account the server is bound to in startServer(). It comes back as "account" in each report's
// body and as the folder name of the log directory, so the archive test looks for logs/acct42.
const QString AccountId = QStringLiteral("acct42");
// A guid that addRetiredUsers() never inserts, so for the pin test it stands for a user who is not
// of this account. It carries braces, the form the guid column is searched with.
const QString OtherGuid = QStringLiteral("{7a1c0000-0000-4000-8000-00000000beef}");
const QString ArchivedGuid = QStringLiteral("{7a1c0000-0000-4000-8000-00000000a0a0}");
const QString DeletedGuid = QStringLiteral("{7a1c0000-0000-4000-8000-00000000de1e}");
const QString MailTarget = QStringLiteral("UserServer");
const QString MailFunction = QStringLiteral("UserChangeEmail");

// Used both to subscribe and to compare, so the id a test waits for and the id it subscribed to
// cannot drift apart.
QString pushId(const QString& event)
{
    return PushEvent::makeId(MailTarget, MailFunction, event);
}

// Reads the file through a database connection of its own, beside the running server's. A failed
// query and a missing row both give an empty string, so a caller can poll this until a token
// appears.
QString loginTokenOf(const QString& dbPath, const QString& guid)
{
    Database db;
    db.init(dbPath);
    OrvoSqlQuery query(&db);
    query.prepare(QStringLiteral("SELECT t.field_value FROM field_logintoken_data t"
                                 " JOIN entity_data e ON e.entity_id = t.entity_id WHERE e.guid = ?"));
    query.addBindValue(guid);
    const QString token = query.exec() && query.next() ? query.value(0).toString() : QString();
    db.close();
    return token;
}

// Two users of the account who may not log in: one archived, one deleted.
bool addRetiredUsers(const QString& dbPath)
{
    Database db;
    db.init(dbPath);
    bool ok = db.isOpen();
    // The second value goes into the deleted column: 0 for the archived user, who is marked
    // further down, and 1 for the deleted one.
    for (const auto& user : {qMakePair(ArchivedGuid, 0), qMakePair(DeletedGuid, 1)}) {
        OrvoSqlQuery insert(&db);
        insert.prepare(QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid, deleted)"
                                      " VALUES (1, 1, '2020-01-01 00:00:00', ?, ?)"));
        insert.addBindValue(user.first);
        insert.addBindValue(user.second);
        // The && stops at the first failure: once ok is false no further statement runs, and the
        // function returns false.
        ok = ok && insert.exec();
    }
    // Being archived is no column of entity_data but a row of its own, tied to the user by
    // entity_id. The id is looked up by guid, so the user's row has to be inserted first.
    OrvoSqlQuery archived(&db);
    archived.prepare(QStringLiteral("INSERT INTO field_archived_data (entity_id, field_value)"
                                    " SELECT entity_id, 1 FROM entity_data WHERE guid = ?"));
    archived.addBindValue(ArchivedGuid);
    ok = ok && archived.exec();
    db.close();
    return ok;
}

// Gives -1 when the query fails, so that a failure cannot pass for an empty table or for the one
// token the test expects.
int loginTokenCount(const QString& dbPath)
{
    Database db;
    db.init(dbPath);
    OrvoSqlQuery query(&db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM field_logintoken_data"));
    const int count = query.exec() && query.next() ? query.value(0).toInt() : -1;
    db.close();
    return count;
}

// Whether result finished successfully within 10 s; false also when it never finished.
bool waitForResult(AsyncResult* result, bool* finished)
{
    // Shared with the handler because the connection can outlive this call: after a timeout the
    // result may still finish, and the handler must then find valid memory. first means finished,
    // second means succeeded.
    auto state = std::make_shared<std::pair<bool, bool>>(false, false);
    QObject::connect(result, &AsyncResult::finished, [result, state] {
        state->first = true;
        state->second = result->isSuccess();
    });
    *finished = QTest::qWaitFor([state] { return state->first; }, 10000);
    // A timeout and a reported failure both return false here; callers that expect a failure must
    // also check *finished to tell them apart.
    return state->second;
}

class TestServerReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void reportsCarryPathAndBodyWithoutPassword();
    void noAccountIdNoReport();
    void pinHashesInstallTokensForLiveUsersOnly();
    // QTest pairs this slot with the test of the same name and runs init() and cleanup() around
    // every row, so no row sees the reports or answers of another.
    void mailchangePushReachesOnlyTheRequester_data();
    void mailchangePushReachesOnlyTheRequester();
    void archiveFailedFirstMoveKeepsLog();
    void archiveMovesAccountAndLogs();

private:
    // A started server bound to AccountId that reports to m_service.
    void startServer();
    // Goes through m_server, so it may be called only between init() and cleanup().
    QString dbPath() const { return m_server->path() + QStringLiteral("/orvo.db3"); }

    // Lives as long as the test object and is shared by all tests, which is why the two archive
    // tests use different folder names in it.
    QTemporaryDir m_dir;
    std::unique_ptr<WebAccountStandIn> m_service;
    std::unique_ptr<TestServer> m_server;
};

void TestServerReports::initTestCase()
{
    // A skip in initTestCase() skips every test of the class.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    QVERIFY(m_dir.isValid());
    // The process log and the data location belong to the test.
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
}

void TestServerReports::init()
{
    m_service = std::make_unique<WebAccountStandIn>();
    QVERIFY(m_service->start());
    // The callback leaves the module list as it is: these tests call the server directly and need
    // no module of their own.
    m_server = std::make_unique<TestServer>([](QList<ServerModule*>&) {});
}

void TestServerReports::cleanup()
{
    // The server goes first, so that the service it reports to is still there while it shuts down.
    m_server.reset();
    m_service.reset();
}

void TestServerReports::startServer()
{
    QVERIFY(m_server->start());
    // Bound to an account only now: the test server listens on TCP, not on account sockets.
    m_server->server()->config()->m_accountId = AccountId;
    WebSession* web = m_server->server()->webSession();
    web->accountName = m_service->accountName;
    web->accountPassword = m_service->accountPass;
    web->baseUrl = m_service->baseUrl();
}

void TestServerReports::reportsCarryPathAndBodyWithoutPassword()
{
    startServer();
    Server* server = m_server->server();
    const QJsonObject user{{QStringLiteral("guid"), OtherGuid}, {QStringLiteral("email"), QStringLiteral("a@b.example")},
                           {QStringLiteral("password"), QStringLiteral("hunter2")}, {QStringLiteral("isAdmin"), false}};
    server->orvoUserModified(TestServer::adminGuid(), QJsonArray{user});
    server->orvoUserActivity(QStringLiteral("login"), QJsonObject{{QStringLiteral("guid"), OtherGuid}});
    server->orvoUserMailchange(TestServer::adminGuid(), OtherGuid, QStringLiteral("new@b.example"));
    // Three reports and one login: the session logs in once and the reports share it.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->received.size(), 4, 10000);
    // The reports share one web session; they need not leave in the order of the calls.
    QStringList paths = m_service->paths();
    paths.sort();
    QCOMPARE(paths, QStringList({QStringLiteral("/orvo/user/activity"), QStringLiteral("/orvo/user/mailchange"),
                                 QStringLiteral("/orvo/user/modified"), QStringLiteral("/user/login")}));

    const QString passHash = CryptoUtil::makePassHash(m_service->accountPass);
    // After sorting, the /orvo/ paths stand before /user/login, so the first three entries are the
    // reports and the login is left out.
    for (const QString& path : paths.mid(0, 3)) {
        const WebAccountStandIn::Received report = m_service->last(path);
        QCOMPARE(report.method, QByteArray("POST"));
        QCOMPARE(QUrlQuery(QUrl(QString::fromLatin1(report.target))).queryItemValue(QStringLiteral("_format")),
                 QStringLiteral("json"));
        QCOMPARE(report.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(report.header("X-CSRF-Token"), m_service->csrfToken.toUtf8());
        QVERIFY(!report.body.contains("hunter2"));
        const QJsonObject body = QJsonDocument::fromJson(report.body).object();
        QCOMPARE(body.value(QStringLiteral("account")).toString(), AccountId);
        QCOMPARE(body.value(QStringLiteral("passHash")).toString(), passHash);
    }
    const QJsonObject modified = QJsonDocument::fromJson(m_service->last(QStringLiteral("/orvo/user/modified")).body).object();
    // The sender is written without braces, while the guids inside "users" are expected exactly as
    // they were passed in.
    QCOMPARE(modified.value(QStringLiteral("sender")).toString(), QStringLiteral("0d5e0000-0000-4000-8000-000000000001"));
    // Only the password may be missing from the user; every other field has to arrive unchanged.
    QJsonObject expectedUser = user;
    expectedUser.remove(QStringLiteral("password"));
    QCOMPARE(modified.value(QStringLiteral("users")).toArray(), QJsonArray{expectedUser});

    const QJsonObject activity = QJsonDocument::fromJson(m_service->last(QStringLiteral("/orvo/user/activity")).body).object();
    QCOMPARE(activity.value(QStringLiteral("activity")).toString(), QStringLiteral("login"));
    QCOMPARE(activity.value(QStringLiteral("payload")).toObject().value(QStringLiteral("guid")).toString(), OtherGuid);

    const QJsonObject mail = QJsonDocument::fromJson(m_service->last(QStringLiteral("/orvo/user/mailchange")).body).object();
    const QJsonObject mailUser{{QStringLiteral("guid"), OtherGuid}, {QStringLiteral("email"), QStringLiteral("new@b.example")}};
    QCOMPARE(mail.value(QStringLiteral("users")).toArray(), QJsonArray{mailUser});
}

void TestServerReports::noAccountIdNoReport()
{
    startServer();
    Server* server = m_server->server();
    // startServer() has set the account id, so it is taken away again before the calls that must
    // stay silent.
    server->config()->m_accountId.clear();
    server->orvoUserModified(TestServer::adminGuid(), QJsonArray{});
    server->orvoUserActivity(QStringLiteral("login"), QJsonObject{});
    server->orvoUserMailchange(TestServer::adminGuid(), OtherGuid, QStringLiteral("x@y.example"));
    // A report keeps the web session busy until it is answered: once this one arrived and the
    // session is idle again, any report made before would have arrived as well.
    server->config()->m_accountId = AccountId;
    server->orvoUserActivity(QStringLiteral("marker"), QJsonObject{});
    QTRY_COMPARE_WITH_TIMEOUT(m_service->count(QStringLiteral("/orvo/user/activity")), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!server->webSession()->busyObject->isBusy(), 10000);
    // The order can be compared here without sorting: there is one report, and the login has to
    // come before it. A report from the three earlier calls would show up as an extra path.
    QCOMPARE(m_service->paths(), QStringList({QStringLiteral("/user/login"), QStringLiteral("/orvo/user/activity")}));
}

void TestServerReports::pinHashesInstallTokensForLiveUsersOnly()
{
    // A distinctive text, so that the search of the log at the end cannot hit it by chance.
    const QString pin = QStringLiteral("pin-5e11f0");
    // The administrator (without braces, as the service writes guids), one entry without a PIN
    // hash, one user who is not of this account, an archived and a deleted user.
    m_service->answers.insert(QStringLiteral("/orvo/user/modified"),
                              QJsonDocument(QJsonArray{
                                  QJsonObject{{QStringLiteral("guid"), QStringLiteral("0d5e0000-0000-4000-8000-000000000001")},
                                              {QStringLiteral("pinHash"), pin}},
                                  QJsonObject{{QStringLiteral("guid"), TestServer::adminGuid()}},
                                  QJsonObject{{QStringLiteral("guid"), OtherGuid}, {QStringLiteral("pinHash"), QStringLiteral("pin-other")}},
                                  QJsonObject{{QStringLiteral("guid"), ArchivedGuid}, {QStringLiteral("pinHash"), QStringLiteral("pin-a")}},
                                  QJsonObject{{QStringLiteral("guid"), DeletedGuid}, {QStringLiteral("pinHash"), QStringLiteral("pin-d")}},
                              }).toJson());
    // The account's database must exist with its tables before the retired users are inserted, and
    // they must be in it before the server starts and receives the answer.
    QVERIFY(m_server->prepare());
    QVERIFY(addRetiredUsers(dbPath()));
    MessageCapture capture;
    startServer();
    // The list of modified users is empty on purpose: the tokens come from the service's answer,
    // not from the users that were reported.
    m_server->server()->orvoUserModified(TestServer::adminGuid(), QJsonArray{});
    QTRY_VERIFY_WITH_TIMEOUT(!loginTokenOf(dbPath(), TestServer::adminGuid()).isEmpty(), 10000);
    // The token count below proves something only after the other entries were dealt with. The log
    // naming the unknown user and the deleted one, who is last in the answer, is the sign waited
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(capture.text().contains(OtherGuid) && capture.text().contains(DeletedGuid), 10000);
    // The expected token is built from the guid with braces although the answer gave it without,
    // so the server has to bring both forms together. It also shows that the administrator's
    // second entry, which has no PIN hash, did not replace the token.
    QCOMPARE(loginTokenOf(dbPath(), TestServer::adminGuid()),
             CryptoUtil::bigShuffleHash(TestServer::adminGuid(), CryptoUtil::makePassHash(pin)));
    // Five entries in the answer, one token: the entry without a hash and the unknown, archived
    // and deleted users add none.
    QCOMPARE(loginTokenCount(dbPath()), 1);
    QVERIFY(capture.text().contains(QStringLiteral("OK /orvo/user/modified http response")));
    QVERIFY(!capture.text().contains(pin));
    QVERIFY(!capture.text().contains(m_service->accountPass));
}

void TestServerReports::mailchangePushReachesOnlyTheRequester_data()
{
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("notFound");
    QTest::addColumn<QString>("expected"); // what the administrator's client gets; empty: nothing
    const QString admin = TestServer::adminGuid();
    // The order of the two entries matters. With the administrator's address changed, pins(admin,
    // OtherGuid) is expected to give PinReceived, but pins(OtherGuid, admin) gives WebError even
    // though the administrator is in the list as well.
    const auto pins = [](const QString& first, const QString& second) {
        return QJsonDocument(QJsonArray{
            QJsonObject{{QStringLiteral("guid"), first}, {QStringLiteral("pinHash"), QStringLiteral("p1")}},
            QJsonObject{{QStringLiteral("guid"), second}, {QStringLiteral("pinHash"), QStringLiteral("p2")}}}).toJson();
    };
    QTest::newRow("own pin") << admin << admin << pins(admin, OtherGuid) << false << QStringLiteral("PinReceived");
    QTest::newRow("pin of the user the requester changes")
        << admin << OtherGuid << pins(OtherGuid, admin) << false << QStringLiteral("PinReceived");
    QTest::newRow("empty answer") << admin << admin << QByteArray("[]") << false << QStringLiteral("WebError");
    // The answer column is not used in this row: with notFound set, the test registers the path as
    // missing instead of giving it an answer.
    QTest::newRow("network error") << admin << admin << QByteArray() << true << QStringLiteral("WebError");
    QTest::newRow("answer names another user")
        << admin << admin << pins(OtherGuid, admin) << false << QStringLiteral("WebError");
    // The administrator's address, changed by someone else: the answer is not the
    // administrator's to see.
    QTest::newRow("another requester") << OtherGuid << admin << pins(admin, OtherGuid) << false << QString();
}

void TestServerReports::mailchangePushReachesOnlyTheRequester()
{
    QFETCH(QString, requester);
    QFETCH(QString, changed);
    QFETCH(QByteArray, answer);
    QFETCH(bool, notFound);
    QFETCH(QString, expected);
    const QString path = QStringLiteral("/orvo/user/mailchange");
    if (notFound)
        m_service->notFound << path;
    else
        m_service->answers.insert(path, answer);
    startServer();

    // The ids of the pushes of the mail-change report that reach one logged-in client, taken
    // queued into this thread (the listener lives in the connection's) until the session goes.
    QObject context;
    // Declared before the session and so destroyed after it: the listener's callback writes into
    // this list for as long as the session lives.
    QStringList pushed;
    OrvoSession session;
    *session.authData() = AuthData(TestServer::adminName(), TestServer::adminPassForm());
    session.setTrustedCertificates({m_server->certificate().certificate()});
    Client* connection = session.connection(OrvoSession::Main);
    connection->connectToHostSsl(QStringLiteral("127.0.0.1"), m_server->port());
    QTRY_COMPARE_WITH_TIMEOUT(connection->connectionState(), Client::ConnectionState::Connected, 10000);
    auto* listener = session.createClient<PushListener>(OrvoSession::Main);
    QVERIFY(listener);
    listener->reportPushesTo(&context, [&pushed](const PushListener::Push& push) { pushed << push.id; });
    // Both events are subscribed in every row, so that the wrong one shows up in the comparison
    // instead of going unnoticed. Listening in the client and subscribing at the server are
    // separate steps, and both must be done before the report is made.
    for (const QString& event : {QStringLiteral("PinReceived"), QStringLiteral("WebError")}) {
        listener->listenToPushEvent(pushId(event));
        QVERIFY(subscribeAll(session, {pushId(event)}));
    }

    m_server->server()->orvoUserMailchange(requester, changed, QStringLiteral("new@b.example"));
    // This shows only that the report reached the service. The answer and the push made from it
    // are still to come, hence the further waits below.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->count(path), 1, 10000);
    // That nothing arrives cannot be waited for, so a second report is made whose push must
    // arrive. With the administrator as requester and this row's answer it is the same case as
    // "own pin" and gives one PinReceived.
    if (expected.isEmpty()) {
        // The answer was handled before the next report leaves; its push would be on its way.
        m_server->server()->orvoUserMailchange(TestServer::adminGuid(), TestServer::adminGuid(),
                                               QStringLiteral("new@b.example"));
        QVERIFY(QTest::qWaitFor([&pushed] { return !pushed.isEmpty(); }, 10000));
        QCOMPARE(pushed, QStringList{pushId(QStringLiteral("PinReceived"))});
        return;
    }
    QVERIFY(QTest::qWaitFor([&pushed] { return !pushed.isEmpty(); }, 10000));
    QCOMPARE(pushed, QStringList{pushId(expected)});
}

void TestServerReports::archiveFailedFirstMoveKeepsLog()
{
    startServer();
    // Opens a log for the account, so that there is a log folder the archiving could move.
    Logger::instance()->initialize(AccountId);
    const QString logFolder = Logger::instance()->logDir.absolutePath();
    const QString accountFolder = m_server->path();
    const QString archive = m_dir.filePath(QStringLiteral("archive-failing"));
    // An earlier archive of the same name is in the way.
    const QString blocked = archive + QLatin1Char('/') + QFileInfo(accountFolder).fileName();
    // This is the place the account folder would be moved to: the archive directory plus the
    // account folder's own name.
    QVERIFY(QDir().mkpath(blocked));
    // The file keeps the folder from being empty; on POSIX systems a rename can replace an empty
    // directory, and then nothing would be in the way.
    QFile occupant(blocked + QStringLiteral("/occupant"));
    QVERIFY(occupant.open(QIODevice::WriteOnly));
    occupant.close();
    m_server->server()->config()->m_archiveDirectory = archive;

    MessageCapture capture;
    auto* result = new AsyncResult;
    // waitForResult() connects to the result only after this call has returned. A finished signal
    // sent during the call would be missed and look like a timeout.
    m_server->server()->archiveCurrentAccount(result);
    bool finished = false;
    QVERIFY(!waitForResult(result, &finished));
    // Without this check a result that never finished would pass as the expected failure.
    QVERIFY(finished);
    QVERIFY(capture.text().contains(QStringLiteral("FAIL Moving")));
    // After the failed move everything must be where it was: the database, the log folder, and a
    // log that is still current.
    QVERIFY(QFileInfo::exists(dbPath()));
    QVERIFY(QFileInfo::exists(logFolder));
    QVERIFY(!Logger::instance()->currentLogName().isEmpty());
}

void TestServerReports::archiveMovesAccountAndLogs()
{
    startServer();
    Logger::instance()->initialize(AccountId);
    // The folder and file names are read before archiving, because afterwards the log is expected
    // to be gone from its old place.
    const QString logFolder = Logger::instance()->logDir.absolutePath();
    const QString logName = Logger::instance()->currentLogName();
    const QString accountName = QFileInfo(m_server->path()).fileName();
    const QString archive = m_dir.filePath(QStringLiteral("archive"));
    QVERIFY(QDir().mkpath(archive));
    // The trailing slash is deliberate variety: the failing test sets its directory without one,
    // and both forms must lead to the same layout.
    m_server->server()->config()->m_archiveDirectory = archive + QLatin1Char('/');

    auto* result = new AsyncResult;
    m_server->server()->archiveCurrentAccount(result);
    bool finished = false;
    QVERIFY(waitForResult(result, &finished));
    // Archiving a running account also stops its server; the test never calls stop() itself.
    QVERIFY(!m_server->server()->running());
    QVERIFY(!QFileInfo::exists(m_server->path()));
    QVERIFY(!QFileInfo::exists(logFolder));
    // The expected layout is <archive>/<account folder>/orvo.db3, with the logs beside it in
    // logs/acct42/<log name>. The old folders being gone is not enough, as that would also be true
    // had they been deleted.
    QVERIFY(QFileInfo::exists(archive + QLatin1Char('/') + accountName + QStringLiteral("/orvo.db3")));
    QVERIFY(QFileInfo::exists(archive + QLatin1Char('/') + accountName + QStringLiteral("/logs/") + AccountId
                              + QLatin1Char('/') + logName));
}

} // namespace

QTEST_MAIN(TestServerReports)
#include "tst_serverreports.moc"
