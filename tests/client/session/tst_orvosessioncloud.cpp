// The client session in Cloud mode: the account service names the account's proxy, both
// connections reach it over wss and carry the cloud handshake, and the proxy relays to the real
// server, where the user logs in. All stand-ins speak TLS with a certificate the test adds to the
// process's CAs.

#include "session/orvosession.h"

#include "app/serviceconfig.h"
#include "cloud/cloudinterface.h"
#include "db/database.h"
#include "foundation/cryptoutil.h"
#include "protocol/dispatchresult.h"
#include "settings/orvosettings.h"
#include "support/accountusers.h"
#include "support/cloudproxystandin.h"
#include "support/messagecapture.h"
#include "support/privateuserfolders.h"
#include "support/sessionevents.h"
#include "support/testserver.h"
#include "support/webaccountstandin.h"

#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

constexpr int Wait = 15000;
const QString Password = QStringLiteral("Wolke-7-hoch");
const QString ProxyPath = QStringLiteral("/orvo/account/proxy");

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// A desktop's settings and session with a cloud account of the proxy's account.
struct CloudDesktop
{
    explicit CloudDesktop(const QJsonObject& account)
    {
        session.setSettings(&settings);
        settings.connectionMode()->setMode(ConnectionMode::Cloud);
        settings.setCurrentAccount(account);
        settings.setPassHash(settings.currentAccount(), CryptoUtil::makePassHash(Password));
    }

    // Whether the attempt ended in LoggedIn (true) or NotConnected (false) within Wait.
    bool login()
    {
        session.setState(OrvoSession::Connecting);
        const bool ended = QTest::qWaitFor([this] {
            return session.state() == OrvoSession::LoggedIn || session.state() == OrvoSession::NotConnected;
        }, Wait);
        return ended && session.state() == OrvoSession::LoggedIn;
    }

    OrvoSettings settings;
    OrvoSession session;
    SessionEvents events{&session};
};

} // namespace

class TestOrvoSessionCloud : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void cloudLoginThroughTheProxy();
    void failedCloudLogins_data();
    void failedCloudLogins();

private:
    QTemporaryDir m_dir;
    TestCertificate m_certificate;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<WebAccountStandIn> m_service;
    std::unique_ptr<CloudProxyStandIn> m_proxy;
    QString m_anna;
};

void TestOrvoSessionCloud::initTestCase()
{
    qRegisterMetaType<DispatchResult*>();
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    QVERIFY(m_certificate.create(m_dir.path(), QStringLiteral("services-")));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(configuration.caCertificates() << m_certificate.certificate());
    QSslConfiguration::setDefaultConfiguration(configuration);
    CloudInterface::setTimeouts(5000, 1500);

    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    Database db;
    db.init(m_server->server()->config()->m_dbLocation);
    m_anna = AccountUsers::createUser(&db, QStringLiteral("anna"), Password);
    QVERIFY(!m_anna.isEmpty());
    db.close();
    QVERIFY(m_server->start());
}

void TestOrvoSessionCloud::init()
{
    m_proxy = std::make_unique<CloudProxyStandIn>();
    QVERIFY(m_proxy->start(m_certificate, m_server->port()));
    m_service = std::make_unique<WebAccountStandIn>();
    m_service->answers.insert(ProxyPath, QJsonDocument(QJsonObject{{"proxy", m_proxy->hostAndPort()}}).toJson());
    QVERIFY(m_service->startTls(m_certificate.serverConfiguration()));
    ServiceConfig config;
    config.accountServiceUrl = m_service->baseUrl();
    ServiceConfig::setCurrent(config);
}

void TestOrvoSessionCloud::cleanupTestCase()
{
    m_proxy.reset();
    m_service.reset();
    m_server.reset();
    CloudInterface::setTimeouts(CloudInterface::DefaultQueryTimeout, CloudInterface::DefaultHandshakeTimeout);
}

// The first login asks the service for the proxy and keeps it as "proxyUrl"; the handshake names
// the account, whose guid the next login sends instead, without asking the service again. The
// log holds neither the password nor its hash.
void TestOrvoSessionCloud::cloudLoginThroughTheProxy()
{
    MessageCapture messages;
    CloudDesktop desktop(QJsonObject{{"account", "acme"}, {"user", "anna"}});
    QVERIFY(desktop.login());
    QVERIFY(desktop.events.waitFor(QStringLiteral("sigLoggedIn")));
    QCOMPARE(desktop.events.course(), (QStringList{"state Connecting", "state GetProxyAddress", "state Login",
                                                   "state LoggedIn", "sigLoggedIn"}));
    QCOMPARE(m_service->count(ProxyPath), 1);
    const QJsonObject request = QJsonDocument::fromJson(m_service->last(ProxyPath).body).object();
    QCOMPARE(request.value("account").toString(), QStringLiteral("acme"));
    QVERIFY(request.value("platform").isObject());
    QCOMPARE(m_proxy->handshakes, (QList<QJsonObject>{{{"account", "acme"}}, {{"account", "acme"}}}));
    QJsonObject account = desktop.settings.currentAccount();
    QCOMPARE(account.value("proxyUrl").toString(), QStringLiteral("wss://%1").arg(m_proxy->hostAndPort()));
    QCOMPARE(account.value("accountGuid").toString(), m_proxy->accountGuid);
    QCOMPARE(account.value("account").toString(), QStringLiteral("acme"));
    QCOMPARE(account.value("guid").toString(), m_anna);
    QCOMPARE(desktop.session.loggedInUserGuid(), m_anna);
    QCOMPARE(desktop.session.connectedCloudAccountName(), QStringLiteral("acme"));
    QVERIFY(m_proxy->relayedToServer > 0);

    desktop.session.setState(OrvoSession::Logout);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.session.state(), OrvoSession::NotConnected, Wait);
    desktop.events.clear();
    QVERIFY(desktop.login());
    QCOMPARE(m_service->count(ProxyPath), 1);
    QCOMPARE(m_proxy->handshakes.size(), 4);
    QCOMPARE(m_proxy->handshakes.last(), (QJsonObject{{"account", m_proxy->accountGuid}}));
    QVERIFY(messages.text().contains(QStringLiteral("Cached proxy url")));

    const QString log = messages.text();
    QVERIFY(!log.contains(Password));
    QVERIFY(!log.contains(CryptoUtil::makePassHash(Password)));
}

enum class Failure { ServiceFails, HandshakeRefused, ProxyDown, OpeningRefused };
Q_DECLARE_METATYPE(Failure)

// What the login page learns of each failure, that the state machine ends where it began, and
// that no failed proxy stays the account's.
void TestOrvoSessionCloud::failedCloudLogins_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QStringList>("course");
    QTest::newRow("the service cannot tell the proxy")
        << Failure::ServiceFails << QStringList{"state Connecting", "state GetProxyAddress", "state NotConnected"};
    QTest::newRow("the proxy refuses the account")
        << Failure::HandshakeRefused
        << QStringList{"state Connecting", "state GetProxyAddress", "state Login", "state NotConnected"};
    QTest::newRow("the stored proxy is down")
        << Failure::ProxyDown
        << QStringList{"state Connecting", "state GetProxyAddress", "sigConnectionFailed", "state NotConnected"};
    // The proxy was reached and turned the account away: a denied login, no connection fault.
    QTest::newRow("the proxy refuses the connection")
        << Failure::OpeningRefused
        << QStringList{"state Connecting", "state GetProxyAddress", "accessDenied", "state NotConnected"};
}

void TestOrvoSessionCloud::failedCloudLogins()
{
    QFETCH(Failure, failure);
    QFETCH(QStringList, course);

    QJsonObject account{{"account", "acme"}, {"user", "anna"}};
    if (failure == Failure::ServiceFails)
        m_service->cloudService = [](const WebAccountStandIn::Received&) { return std::make_pair(500, QByteArray()); };
    if (failure == Failure::HandshakeRefused)
        m_proxy->mode = CloudProxyStandIn::Mode::Refuse;
    if (failure == Failure::ProxyDown)
        account.insert(QStringLiteral("proxyUrl"), QStringLiteral("wss://localhost:%1").arg(freePort()));
    if (failure == Failure::OpeningRefused)
        m_proxy->refuseOpening = true;
    CloudDesktop desktop(account);
    int unknownUser = 0;
    connect(&desktop.session, &OrvoSession::unknownCloudUser, this, [&unknownUser] { ++unknownUser; });
    QVERIFY(!desktop.login());
    QCOMPARE(desktop.events.course(), course);
    QCOMPARE(unknownUser, failure == Failure::HandshakeRefused ? 1 : 0);
    QVERIFY(!desktop.settings.currentAccount().contains(QStringLiteral("accountGuid")));
    // A proxy that failed is asked of the service again next time.
    QVERIFY(!desktop.settings.currentAccount().contains(QStringLiteral("proxyUrl")));
    QCOMPARE(m_service->count(ProxyPath), failure == Failure::ProxyDown ? 0 : 1);
    QCOMPARE(m_proxy->handshakes.size(), failure == Failure::HandshakeRefused ? 1 : 0);
    QCOMPARE(m_proxy->refusedOpenings, failure == Failure::OpeningRefused ? 1 : 0);
    // The session is ready for the next attempt.
    QCOMPARE(desktop.session.state(), OrvoSession::NotConnected);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.session.connection(OrvoSession::Main)->connectionState(),
                              Client::ConnectionState::NotConnected, Wait);
}

QTEST_GUILESS_MAIN(TestOrvoSessionCloud)
#include "tst_orvosessioncloud.moc"
