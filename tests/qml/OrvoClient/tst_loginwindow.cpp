// The login page in Network mode beyond the first login with a password: the password-less
// administrator of a fresh company server, a stored account whose password did not outlast the
// run (no secret store here), a mistyped password corrected, and the server the program was
// started with ("-server"), and the window's pages, which wait for the login's announcement.

#include "support/accountusers.h"
#include "support/requestgate.h"
#include "support/testserver.h"
#include "support/windowfixture.h"

#include "app/applicationinfo.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "core/sessionproxy.h"

#include <QHostAddress>
#include <QScopeGuard>
#include <QTemporaryDir>

class tst_LoginWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void passwordlessAdministratorOverLoopback();
    void storedAccountAfterARestartAsksForThePassword();
    void mistypedPasswordIsCorrected();
    void serverFieldTakesTheStartOption();
    void pagesComeOnceTheLoginIsAnnounced();

private:
    // The password field shows, empty, with the keyboard focus in it.
    static void verifyPasswordAsked(WindowFixture& fixture);

    // The answer about the user's rights, after which the login is announced.
    RequestGate m_rights{QStringLiteral("AccessRightsServer"), QStringLiteral("AccessRightsList")};
    TestServer m_server{m_rights.factory()};
};

void tst_LoginWindow::initTestCase()
{
    // A company server as "-serveronly" runs it: on all addresses, where a peer on 127.0.0.1 is
    // seen as ::ffff:127.0.0.1, and with "admin" without a password, as after a fresh start (here
    // after "-resetpasswords").
    QVERIFY(m_server.prepare());
    m_server.server()->config()->m_resetPasswords = true;
    m_server.server()->sessionProxy()->setTcpAddress(QHostAddress(QHostAddress::Any));
    QVERIFY(m_server.start());
    for (const QString& name : { QStringLiteral("olga"), QStringLiteral("petra"), QStringLiteral("rita") })
        QVERIFY(!AccountUsers::createUser(m_server.server()->database(), name, QStringLiteral("pw-") + name,
                                          { QStringLiteral("login") })
                     .isEmpty());
}

void tst_LoginWindow::verifyPasswordAsked(WindowFixture& fixture)
{
    QQuickItem* password = fixture.item(QStringLiteral("login.password"));
    QVERIFY(password);
    QTRY_VERIFY(password->isVisible());
    QCOMPARE(password->property("text").toString(), QString());
    QTRY_VERIFY(password->hasActiveFocus());
}

void tst_LoginWindow::passwordlessAdministratorOverLoopback()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), TestServer::adminName(),
                                 QString()));
    // The name a fresh server gives its administrator.
    QTRY_COMPARE(fixture.text(QStringLiteral("shell.userName")), QStringLiteral("admin admin"));
}

void tst_LoginWindow::storedAccountAfterARestartAsksForThePassword()
{
    QTemporaryDir config;
    {
        WindowFixture first(config.path());
        QVERIFY(first.open());
        QVERIFY(first.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("olga"),
                                   QStringLiteral("pw-olga")));
        QVERIFY(first.logOut());
    }

    // Without a secret store the password lasted for that run only.
    WindowFixture again(config.path());
    QVERIFY(again.open());
    QVERIFY(again.text(QStringLiteral("login.account0")).startsWith(QStringLiteral("olga @ ")));
    verifyPasswordAsked(again);
    again.type(QStringLiteral("login.password"), QStringLiteral("pw-olga"));
    QVERIFY(again.submitNetworkLogin(m_server.certificate().certificate()));
    QTRY_COMPARE(again.text(QStringLiteral("shell.userName")), QStringLiteral("olga"));
}

void tst_LoginWindow::mistypedPasswordIsCorrected()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(!fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("petra"),
                                  QStringLiteral("falsch"), 5000));
    QTRY_COMPARE(fixture.text(QStringLiteral("login.error")), QStringLiteral("Benutzername oder Passwort ist falsch."));
    QCOMPARE(fixture.session().state(), OrvoSession::NotConnected);
    verifyPasswordAsked(fixture);

    fixture.type(QStringLiteral("login.password"), QStringLiteral("pw-petra"));
    QVERIFY(fixture.submitNetworkLogin(m_server.certificate().certificate()));
    QTRY_COMPARE(fixture.text(QStringLiteral("shell.userName")), QStringLiteral("petra"));
}

void tst_LoginWindow::serverFieldTakesTheStartOption()
{
    const QString address = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
    ApplicationInfo::instance()->setNetworkServer(address);
    const auto forget = qScopeGuard([] { ApplicationInfo::instance()->setNetworkServer(QString()); });

    WindowFixture fixture;
    QVERIFY(fixture.open());
    fixture.click(QStringLiteral("login.modeNetwork"));
    QCOMPARE(fixture.text(QStringLiteral("login.server")), address);
    fixture.type(QStringLiteral("login.userName"), QStringLiteral("rita"));
    fixture.type(QStringLiteral("login.password"), QStringLiteral("pw-rita"));
    QVERIFY(fixture.submitNetworkLogin(m_server.certificate().certificate()));
    QTRY_COMPARE(fixture.text(QStringLiteral("shell.userName")), QStringLiteral("rita"));
}

void tst_LoginWindow::pagesComeOnceTheLoginIsAnnounced()
{
    // The backends load and empty themselves when the login is announced: a page made before
    // lost what the user opened on it meanwhile (a conversation clicked while the login was
    // still being completed went empty).
    WindowFixture fixture;
    QVERIFY(fixture.open());
    m_rights.close();
    const auto reopen = qScopeGuard([this] { m_rights.open(); });
    fixture.fillNetworkLogin(m_server.port(), QStringLiteral("olga"), QStringLiteral("pw-olga"));
    QVERIFY(fixture.enterNetworkLogin(m_server.certificate().certificate()));
    QTRY_COMPARE(m_rights.held(), 1);
    QTest::qWait(100);
    QVERIFY(!fixture.session().loginAnnounced());
    QVERIFY(!fixture.item(QStringLiteral("shell.page")));
    QVERIFY(fixture.item(QStringLiteral("login.userName")));

    m_rights.open();
    QVERIFY(fixture.waitForLogin());
    QTRY_VERIFY(fixture.item(QStringLiteral("shell.page")));
    QTRY_COMPARE(fixture.text(QStringLiteral("shell.userName")), QStringLiteral("olga"));
}

QTEST_MAIN(tst_LoginWindow)
#include "tst_loginwindow.moc"
