// The login page's cloud road as a person walks it, against TLS stand-ins of the cloud account
// service and the proxy, which relays to the in-process server: the e-mail address, the password
// or the mailed code (a new one on request, a registration first for an unknown address), the
// account, and the login through the proxy. The log never holds the password, the code or their
// hashes. A proxy that turns the stored account away denies the login; one that is down is
// unreachable.

#include "support/accountusers.h"
#include "support/cloudproxystandin.h"
#include "support/messagecapture.h"
#include "support/testserver.h"
#include "support/webaccountstandin.h"
#include "support/windowfixture.h"

#include "app/serviceconfig.h"
#include "cloud/cloudinterface.h"
#include "foundation/cryptoutil.h"

#include <QJsonArray>
#include <QSslConfiguration>
#include <QTcpServer>

namespace {

const QString Password = QStringLiteral("Wolke-7-hoch");
const QString Code = QStringLiteral("483920");
const QString KnownMail = QStringLiteral("eva@example.org");
const QString NewMail = QStringLiteral("neu@example.org");

QString withoutBraces(const QString& guid)
{
    return guid.mid(1, guid.size() - 2);
}

} // namespace

class tst_CloudSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void passwordRoad();
    void registrationAndCodeRoad();
    void proxyFailures_data();
    void proxyFailures();

private:
    // The address's status, and its accounts for the password's or the code's hash.
    std::pair<int, QByteArray> accountService(const WebAccountStandIn::Received& request);
    void chooseCloud(WindowFixture& fixture);

    QTemporaryDir m_dir;
    TestCertificate m_certificate;
    TestServer m_server;
    QString m_eva;
    QString m_neu;
    std::unique_ptr<WebAccountStandIn> m_service;
    std::unique_ptr<CloudProxyStandIn> m_proxy;
    bool m_registered = false;
};

void tst_CloudSignIn::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_certificate.create(m_dir.path(), QStringLiteral("services-")));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(configuration.caCertificates() << m_certificate.certificate());
    QSslConfiguration::setDefaultConfiguration(configuration);
    QVERIFY(m_server.start());
    // A user reset by the service logs in with the code it mailed.
    m_eva = AccountUsers::createUser(m_server.server()->database(), QStringLiteral("eva"), Password);
    m_neu = AccountUsers::createUser(m_server.server()->database(), QStringLiteral("neu"), Code);
    QVERIFY(!m_eva.isEmpty() && !m_neu.isEmpty());
}

void tst_CloudSignIn::init()
{
    m_registered = false;
    m_proxy = std::make_unique<CloudProxyStandIn>();
    QVERIFY(m_proxy->start(m_certificate, m_server.port()));
    m_service = std::make_unique<WebAccountStandIn>();
    m_service->cloudService = [this](const WebAccountStandIn::Received& request) { return accountService(request); };
    QVERIFY(m_service->startTls(m_certificate.serverConfiguration()));
    ServiceConfig config;
    config.accountServiceUrl = m_service->baseUrl();
    // The update check before a cloud login finds no update server and lets the user in.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    config.updateServerUrl = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    ServiceConfig::setCurrent(config);
}

std::pair<int, QByteArray> tst_CloudSignIn::accountService(const WebAccountStandIn::Received& request)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString mail = body.value("mail").toString();
    const QString path = request.path();
    const auto reply = [](const QJsonValue& value) {
        return std::make_pair(200, value.isArray() ? QJsonDocument(value.toArray()).toJson()
                                                   : QJsonDocument(value.toObject()).toJson());
    };
    if (path == QLatin1String("/orvo/account/status")) {
        const QString status = mail == KnownMail ? "login" : m_registered ? "reset" : "unknown";
        return reply(QJsonObject{{"status", status}});
    }
    if (path == QLatin1String("/orvo/account/register")) {
        m_registered = true;
        return reply(QJsonObject{});
    }
    if (path == QLatin1String("/orvo/user/accounts")) {
        const QString hash = body.value("hash").toString();
        QJsonArray accounts;
        // The new address's account is a single-user one: its user comes from the proxy.
        if (mail == KnownMail && hash == CryptoUtil::makePassHash(Password))
            accounts.append(QJsonObject{{"account", "acme"}, {"accountGuid", m_proxy->accountGuid},
                                        {"user", withoutBraces(m_eva)}, {"proxy", m_proxy->hostAndPort()}});
        if (mail == NewMail && hash == CryptoUtil::makePassHash(Code))
            accounts.append(QJsonObject{{"account", "acme"}, {"accountGuid", m_proxy->accountGuid},
                                        {"user", ""}, {"proxy", m_proxy->hostAndPort()}});
        return reply(accounts);
    }
    return reply(QJsonObject{});
}

void tst_CloudSignIn::chooseCloud(WindowFixture& fixture)
{
    if (fixture.item(QStringLiteral("login.newAccount")) && fixture.item(QStringLiteral("login.newAccount"))->isVisible())
        fixture.click(QStringLiteral("login.newAccount"));
    fixture.click(QStringLiteral("login.modeCloud"));
}

// A known address asks for the password; a wrong one is told at the field, the right one lists
// the address's accounts, and the one chosen logs in through its proxy, then again as a stored
// account.
void tst_CloudSignIn::passwordRoad()
{
    // An account of several users: the user comes from the account list, not the proxy.
    m_proxy->singleUser = false;
    MessageCapture messages;
    WindowFixture fixture;
    QVERIFY(fixture.open());
    chooseCloud(fixture);
    QVERIFY(fixture.accessibilityFaults().isEmpty());
    fixture.type(QStringLiteral("cloud.mail"), QStringLiteral("keine Adresse"));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QCOMPARE(fixture.text(QStringLiteral("cloud.mail.message")), QStringLiteral("Bitte gib deine E-Mail-Adresse ein."));
    QVERIFY(m_service->received.isEmpty());

    fixture.type(QStringLiteral("cloud.mail"), KnownMail);
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("cloud.password")));
    fixture.type(QStringLiteral("cloud.password"), QStringLiteral("falsch"));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_COMPARE(fixture.text(QStringLiteral("cloud.password.message")), QStringLiteral("Das Passwort ist falsch."));
    fixture.type(QStringLiteral("cloud.password"), Password);
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("cloud.account0")));
    QCOMPARE(fixture.text(QStringLiteral("cloud.account0")), QStringLiteral("acme"));
    QVERIFY(fixture.accessibilityFaults().isEmpty());
    fixture.click(QStringLiteral("cloud.submit"));
    QVERIFY(fixture.waitForLogin(20000));
    QTRY_VERIFY(fixture.item(QStringLiteral("shell.page")));

    const QJsonObject account = fixture.settings().currentAccount();
    QCOMPARE(account.value("mode").toString(), QStringLiteral("cloud"));
    QCOMPARE(account.value("accountGuid").toString(), m_proxy->accountGuid);
    QCOMPARE(account.value("proxyUrl").toString(), QStringLiteral("wss://%1").arg(m_proxy->hostAndPort()));
    QCOMPARE(account.value("guid").toString(), m_eva);
    QCOMPARE(account.value("user").toString(), QStringLiteral("eva"));
    QCOMPARE(fixture.session().connectedCloudAccountName(), QStringLiteral("acme"));
    // The address, the password's hash, the proxy's account information; no proxy lookup, as
    // the account names its proxy.
    QCOMPARE(m_service->paths(), (QStringList{"/orvo/account/status", "/orvo/user/accounts", "/orvo/user/accounts"}));
    QCOMPARE(m_proxy->infoRequests.size(), 1);

    // The page offers the account again, and it logs in with Enter through the same proxy.
    QVERIFY(fixture.logOut());
    QTRY_VERIFY(fixture.item(QStringLiteral("login.account0")));
    QCOMPARE(fixture.text(QStringLiteral("login.account0")), QStringLiteral("eva @ acme (Cloud)"));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QVERIFY(fixture.waitForLogin(20000));
    QCOMPARE(m_service->received.size(), 3);
    QCOMPARE(m_proxy->handshakes.size(), 4);

    const QString log = messages.text();
    QVERIFY(!log.contains(Password));
    QVERIFY(!log.contains(CryptoUtil::makePassHash(Password)));
}

// An unknown address registers; the service mails a code, a new one on request, and the code
// leads to a single-user account whose user the proxy names.
void tst_CloudSignIn::registrationAndCodeRoad()
{
    MessageCapture messages;
    WindowFixture fixture;
    QVERIFY(fixture.open());
    chooseCloud(fixture);
    fixture.type(QStringLiteral("cloud.mail"), NewMail);
    fixture.click(QStringLiteral("cloud.submit"));
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("cloud.unknown")));
    QCOMPARE(fixture.text(QStringLiteral("cloud.submit")), QStringLiteral("Konto anlegen"));
    fixture.click(QStringLiteral("cloud.submit"));
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("cloud.code")));
    QCOMPARE(fixture.text(QStringLiteral("cloud.notice")),
             QStringLiteral("Wir haben dir einen Code an neu@example.org geschickt."));
    fixture.click(QStringLiteral("cloud.newCode"));
    QTRY_COMPARE(fixture.text(QStringLiteral("cloud.notice")),
                 QStringLiteral("Wir haben dir einen neuen Code an neu@example.org geschickt."));
    QCOMPARE(m_service->count(QStringLiteral("/orvo/user/reset")), 1);
    QCOMPARE(QJsonDocument::fromJson(m_service->last(QStringLiteral("/orvo/user/reset")).body).object(),
             (QJsonObject{{"mail", NewMail}}));
    QVERIFY(fixture.accessibilityFaults().isEmpty());

    m_proxy->infoUser = m_neu;
    fixture.type(QStringLiteral("cloud.code"), Code);
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("cloud.account0")));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QVERIFY(fixture.waitForLogin(20000));
    QCOMPARE(fixture.settings().currentAccount().value("guid").toString(), m_neu);
    QCOMPARE(m_proxy->infoRequests.first(), (QJsonObject{{"account", "acme"}}));

    const QString log = messages.text();
    QVERIFY(!log.contains(Code));
    QVERIFY(!log.contains(CryptoUtil::makePassHash(Code)));
}

void tst_CloudSignIn::proxyFailures_data()
{
    QTest::addColumn<bool>("refused"); // false: nothing listens at the stored proxy address
    QTest::addColumn<QString>("error");
    QTest::newRow("refused") << true << QStringLiteral("Benutzername oder Passwort ist falsch.");
    QTest::newRow("down") << false << QStringLiteral("Der Server ist nicht erreichbar.");
}

void tst_CloudSignIn::proxyFailures()
{
    QFETCH(bool, refused);
    QFETCH(QString, error);
    m_proxy->refuseOpening = refused;
    quint16 port = m_proxy->port();
    if (!refused) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    const QJsonObject account{{"mode", "cloud"}, {"account", "acme"}, {"accountGuid", m_proxy->accountGuid},
                              {"user", "eva"}, {"guid", m_eva},
                              {"proxyUrl", QStringLiteral("wss://localhost:%1").arg(port)}};
    WindowFixture fixture;
    QVERIFY(fixture.open([&](OrvoSettings& settings, OrvoSession&) {
        settings.connectionMode()->setMode(ConnectionMode::Cloud);
        settings.setCurrentAccount(account);
        settings.setPassHash(account, CryptoUtil::makePassHash(Password));
    }));
    QCOMPARE(fixture.text(QStringLiteral("login.account0")), QStringLiteral("eva @ acme (Cloud)"));
    QSignalSpy denied(&fixture.session(), &OrvoSession::accessDenied);
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.text(QStringLiteral("login.error")).isEmpty(), 15000);
    QCOMPARE(fixture.text(QStringLiteral("login.error")), error);
    QCOMPARE(fixture.session().state(), OrvoSession::NotConnected);
    QCOMPARE(denied.count(), refused ? 1 : 0);
    QCOMPARE(m_proxy->refusedOpenings, refused ? 1 : 0);
    QVERIFY(m_proxy->handshakes.isEmpty());
}

QTEST_MAIN(tst_CloudSignIn)
#include "tst_cloudsignin.moc"
