// The client session in Local mode against an embedded server in this process, wired as the
// program entry wires them: the session asks for the server's start and connects only once it
// listens, and the server sets up the local user the session logs in as.

#include "session/orvosession.h"

#include "core/server.h"
#include "session/transfers/localfilestorage.h"
#include "foundation/cryptoutil.h"
#include "protocol/dispatchresult.h"
#include "settings/orvosettings.h"
#include "support/privateuserfolders.h"
#include "support/sessionevents.h"
#include "support/testserver.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

constexpr int Wait = 15000;

// A port nobody listens on at the moment.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// The program's embedded server and its client session.
struct LocalRun
{
    // fresh: the server makes its account on its first start, with an administrator without a
    // password; otherwise it finds the test account, whose administrator has one.
    explicit LocalRun(bool fresh)
    {
        session.setSettings(&settings);
        settings.connectionMode()->setMode(ConnectionMode::Local);
        settings.setCurrentAccount(QJsonObject{{"firstname", "Erika"}, {"lastname", "Muster"}, {"account", "alt"}});
        prepared = server.prepare() && (!fresh || QFile::remove(server.server()->config()->m_dbLocation));
        port = freePort();
        server.server()->config()->m_port = port;
        session.setLocalPort(port);
        session.setLocalServerCertificate(server.certificate().certificate());

        Server* embedded = server.server();
        QObject::connect(&session, &OrvoSession::aboutToConnectLocal, &context, [this, embedded] {
            ++startRequests;
            if (embedded->running())
                session.localServerReady(true);
            else
                embedded->start();
        });
        QObject::connect(embedded, &Server::sigStarted, &context, [this] { session.localServerReady(true); });
        QObject::connect(embedded, &Server::sigStartError, &context, [this] { session.localServerReady(false); });
        QObject::connect(&session, &OrvoSession::requestLocalLoginConfiguration, embedded, &Server::configureLocalLogin);
        QObject::connect(embedded, &Server::localConfigurationComplete, &session, &OrvoSession::localConfigurationComplete);
        QObject::connect(embedded, &Server::localConfigurationFailed, &session, &OrvoSession::localConfigurationFailed);
    }

    TestServer server;
    bool prepared = false;
    quint16 port = 0;
    int startRequests = 0;
    QObject context;
    OrvoSettings settings;
    OrvoSession session;
    SessionEvents events{&session};
};

} // namespace

class TestOrvoSessionLocal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstLocalLogin();
    void loginOutcomes_data();
    void loginOutcomes();
    void heldPortIsNeverConnectedTo();

private:
    QTemporaryDir m_dir;
};

void TestOrvoSessionLocal::initTestCase()
{
    qRegisterMetaType<DispatchResult*>();
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
}

// The first login starts the server, names the local user after the names given and logs in
// as the administrator; a logout and a second login find the running server.
void TestOrvoSessionLocal::firstLocalLogin()
{
    LocalRun run(true);
    QVERIFY(run.prepared);
    QVERIFY(!run.server.server()->running());
    QVERIFY(!run.session.wasDemoStarted());
    run.session.setState(OrvoSession::Connecting);
    QVERIFY(run.events.waitFor(QStringLiteral("sigLoggedIn"), Wait));
    QCOMPARE(run.events.course(), (QStringList{"state Connecting", "state Login", "state LoggedIn", "sigLoggedIn"}));
    QVERIFY(run.server.server()->running());
    QCOMPARE(run.startRequests, 1);
    QVERIFY(run.session.wasDemoStarted());
    const QJsonObject account = run.settings.currentAccount();
    QCOMPARE(account.value("user").toString(), QStringLiteral("emuster"));
    QVERIFY(!account.contains(QStringLiteral("account")));
    QVERIFY(!account.value("guid").toString().isEmpty());
    QCOMPARE(run.session.loggedInUserGuid(), account.value("guid").toString());
    QCOMPARE(run.session.loggedInUserName(), QStringLiteral("emuster"));
    QVERIFY(run.session.loggedInAdmin());
    QVERIFY(run.session.accessWriteProject());
    QVERIFY(run.session.localFileStorage()->property("userDirPath").toString().endsWith(
        QStringLiteral("/downloads/") + account.value("guid").toString()));
    QCOMPARE(run.session.connection(OrvoSession::Main)->port(), int(run.port));

    run.session.setState(OrvoSession::Logout);
    QVERIFY(run.events.waitFor(QStringLiteral("sigLoggedOut")));
    QVERIFY(run.session.localFileStorage()->property("userDirPath").toString().isEmpty());
    run.events.clear();
    run.session.setState(OrvoSession::Connecting);
    QVERIFY(run.events.waitFor(QStringLiteral("sigLoggedIn"), Wait));
    QCOMPARE(run.startRequests, 2);
    QCOMPARE(run.settings.currentAccount().value("user").toString(), QStringLiteral("emuster"));
}

enum class Failure { AdministratorWithPassword, UnknownSecret };
Q_DECLARE_METATYPE(Failure)

void TestOrvoSessionLocal::loginOutcomes_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QStringList>("course");
    QTest::newRow("local configuration failing")
        << Failure::AdministratorWithPassword
        << QStringList{"state Connecting", "state Login", "localConfigurationFailed", "state NotConnected"};
    // What the session sends in place of the empty password is the secret it was given.
    QTest::newRow("secret the server does not know")
        << Failure::UnknownSecret << QStringList{"state Connecting", "state Login", "accessDenied", "state NotConnected"};
}

void TestOrvoSessionLocal::loginOutcomes()
{
    QFETCH(Failure, failure);
    QFETCH(QStringList, course);
    LocalRun run(failure != Failure::AdministratorWithPassword);
    QVERIFY(run.prepared);
    if (failure == Failure::UnknownSecret)
        run.session.setLocalLoginSecret(QStringLiteral("not-the-server-secret"));
    run.session.setState(OrvoSession::Connecting);
    QVERIFY(run.events.waitFor(QStringLiteral("state NotConnected"), Wait));
    QCOMPARE(run.events.course(), course);
    QVERIFY(run.session.loggedInUserGuid().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(run.server.server()->clientCount(), 0, Wait);
}

// Another program holds the port: the start fails and the session tells so, without ever
// connecting to what holds it.
void TestOrvoSessionLocal::heldPortIsNeverConnectedTo()
{
    LocalRun run(true);
    QVERIFY(run.prepared);
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, run.port));
    run.session.setState(OrvoSession::Connecting);
    QVERIFY(run.events.waitFor(QStringLiteral("state NotConnected"), Wait));
    QCOMPARE(run.events.course(),
             (QStringList{"state Connecting", "localServerStartFailed", "sigConnectionFailed", "state NotConnected"}));
    QVERIFY(!run.server.server()->running());
    QTest::qWait(300);
    QVERIFY(!holder.hasPendingConnections());
    QCOMPARE(run.events.course().size(), 4);
}

QTEST_GUILESS_MAIN(TestOrvoSessionLocal)
#include "tst_orvosessionlocal.moc"
