// The window's first local login to the program's own embedded server, wired as a desktop run
// wires it: typed names and Enter, the shell, what the server opens to other processes while
// the user is logged in (and only then), and the stored account at the next start; the login
// beside another server on the default port, and the text of an embedded server that cannot
// start.
//
// A process of its own: the program hosts one server, and its caches are the process's.

#include "support/pushsubscription.h"
#include "support/testcertificate.h"
#include "support/windowfixture.h"

#include "foundation/cryptoutil.h"
#include "protocol/pushevent.h"
#include "session/client.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

class tst_LocalWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void localLoginListensOnlyWhileLoggedIn();
    void localLoginBesideAServerOnTheDefaultPort();
    void serverThatCannotStartIsNamed();
    void everyPageFitsTheDefaultWindow_data();
    void everyPageFitsTheDefaultWindow();

private:
    // The TCP listeners of this process as "address:port" (iproute2's ss).
    static QStringList listeners();
    // Whether a connection of another program gets the user in with that password.
    bool logsIn(quint16 port, const QString& user, const QString& password);

    QTemporaryDir m_certificateDir;
    TestCertificate m_certificate;
};

void tst_LocalWindow::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    if (QStandardPaths::findExecutable(QStringLiteral("ss")).isEmpty())
        QSKIP("ss (iproute2) is needed to list the listeners");
    QVERIFY(m_certificate.create(m_certificateDir.path()));
}

QStringList tst_LocalWindow::listeners()
{
    QProcess ss;
    ss.start(QStringLiteral("ss"), { QStringLiteral("-ltnpH") });
    if (!ss.waitForFinished())
        return { QStringLiteral("ss failed") };
    const QString owner = QStringLiteral("pid=%1,").arg(QCoreApplication::applicationPid());
    QStringList found;
    for (const QString& line : QString::fromUtf8(ss.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        if (columns.size() > 3 && line.contains(owner))
            found << columns.at(3);
    }
    return found;
}

bool tst_LocalWindow::logsIn(quint16 port, const QString& user, const QString& password)
{
    OrvoSession session;
    *session.authData() = AppServer::AuthData(user, password);
    session.setTrustedCertificates({ m_certificate.certificate() });
    AppServer::Client* connection = session.connection(OrvoSession::Main);
    connection->connectToHostSsl(QStringLiteral("127.0.0.1"), port);
    if (!QTest::qWaitFor([connection] { return connection->connectionState() == AppServer::Client::ConnectionState::Connected; }))
        return false;
    // A refused login is not answered at all; a granted one within milliseconds.
    return subscribeAll(session,
                        { AppServer::PushEvent::makeId(QStringLiteral("FileServer"), QStringLiteral("FileReadStorageInfo"),
                                                       QStringLiteral("StorageInfoChanged")) },
                        3000);
}

void tst_LocalWindow::localLoginListensOnlyWhileLoggedIn()
{
    // The machine's settings and the embedded server's account outlive one start.
    QTemporaryDir config;
    QTemporaryDir data;
    {
        WindowFixture fixture(config.path());
        EmbeddedServer& server = fixture.useEmbeddedServer(data.path(), m_certificate.certPath(), m_certificate.keyPath());
        QVERIFY(fixture.open());
        // Nothing listens before the login asks for it.
        QCOMPARE(listeners(), QStringList());

        QVERIFY(fixture.logInLocal(QStringLiteral("Erika"), QStringLiteral("Muster")));
        QCOMPARE(fixture.session().loggedInUserName(), QStringLiteral("emuster"));
        QTRY_COMPARE(fixture.text(QStringLiteral("shell.userName")), QStringLiteral("Erika Muster"));
        const quint16 port = server.serverPort();
        // The server and the session's web channel, both on the loopback address only.
        const QStringList open = listeners();
        QVERIFY2(open.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(open.join(QLatin1Char(' '))));
        for (const QString& listener : open)
            QVERIFY2(listener.startsWith(QLatin1String("127.0.0.1:")), qPrintable(listener));

        // Another program finds the administrator without a password closed to it.
        QVERIFY(!logsIn(port, QStringLiteral("emuster"), CryptoUtil::makePassHash(QString())));
        QCOMPARE(fixture.session().state(), OrvoSession::LoggedIn);

        QVERIFY(fixture.logOut());
        QTRY_COMPARE(listeners(), QStringList());
        QVERIFY(!server.isRunning());
    }

    // The next start offers the stored account, and Enter logs in to the same account.
    WindowFixture again(config.path());
    again.useEmbeddedServer(data.path(), m_certificate.certPath(), m_certificate.keyPath());
    QVERIFY(again.open());
    QCOMPARE(again.text(QStringLiteral("login.account0")), QStringLiteral("emuster (Lokal)"));
    QVERIFY(again.logInLocal());
    QCOMPARE(again.session().loggedInUserName(), QStringLiteral("emuster"));
    QTRY_COMPARE(again.text(QStringLiteral("shell.userName")), QStringLiteral("Erika Muster"));
}

void tst_LocalWindow::localLoginBesideAServerOnTheDefaultPort()
{
    // Another user's desktop or a company server holds the default port: taken here, or already
    // by someone else on this machine.
    const quint16 defaultPort = quint16(AppServer::ServerConfig::DefaultPort);
    QTcpServer other;
    if (!other.listen(QHostAddress::LocalHost, defaultPort)) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, defaultPort);
        QVERIFY2(probe.waitForConnected(3000), "the default port can be neither taken nor reached");
    }

    QTemporaryDir config;
    QTemporaryDir data;
    WindowFixture fixture(config.path());
    EmbeddedServer& server = fixture.useEmbeddedServer(data.path(), m_certificate.certPath(), m_certificate.keyPath());
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInLocal(QStringLiteral("Erika"), QStringLiteral("Muster")));
    QCOMPARE(fixture.session().loggedInUserName(), QStringLiteral("emuster"));
    QTRY_COMPARE(fixture.text(QStringLiteral("shell.userName")), QStringLiteral("Erika Muster"));
    QVERIFY(server.serverPort() != defaultPort);
}

void tst_LocalWindow::serverThatCannotStartIsNamed()
{
    QTemporaryDir config;
    QTemporaryDir data;
    WindowFixture fixture(config.path());
    // Without its private key the server cannot listen.
    fixture.useEmbeddedServer(data.path(), m_certificate.certPath(), data.filePath(QStringLiteral("missing.key")));
    QVERIFY(fixture.open());
    fixture.click(QStringLiteral("login.modeLocal"));
    fixture.type(QStringLiteral("login.firstName"), QStringLiteral("Erika"));
    QTest::keyClick(fixture.window(), Qt::Key_Return);

    QTRY_COMPARE(fixture.text(QStringLiteral("login.error")),
                 QStringLiteral("Der lokale Server konnte nicht gestartet werden."));
    QCOMPARE(fixture.session().state(), OrvoSession::NotConnected);
    QVERIFY(!fixture.embeddedServer()->isRunning());
}

void tst_LocalWindow::everyPageFitsTheDefaultWindow_data()
{
    QTest::addColumn<int>("scheme");
    QTest::newRow("hell") << int(OrvoSettings::Light);
    QTest::newRow("dunkel") << int(OrvoSettings::Dark);
}

// A first local user at 1152 x 720 reaches every control of every page whole: nothing past the
// window's edge, no label or hint cut short.
void tst_LocalWindow::everyPageFitsTheDefaultWindow()
{
    QFETCH(int, scheme);
    QTemporaryDir data;
    WindowFixture fixture;
    fixture.useEmbeddedServer(data.path(), m_certificate.certPath(), m_certificate.keyPath());
    QVERIFY(fixture.open([scheme](OrvoSettings& settings, OrvoSession&) {
        settings.setColorScheme(OrvoSettings::ColorScheme(scheme));
    }));
    fixture.window()->resize(1152, 720);
    QVERIFY(fixture.logInLocal(QStringLiteral("Erika"), QStringLiteral("Muster")));
    const QStringList pages = { "nav.tasks",     "nav.projects", "nav.activity",  "nav.statistics", "nav.calendar",
                                "nav.agenda",    "nav.messages", "nav.notes",     "nav.boards",     "nav.files",
                                "nav.customers", "nav.invoices", "nav.users",     "nav.settings" };
    QStringList faults;
    for (const QString& page : pages) {
        QTRY_VERIFY(fixture.item(page) && fixture.item(page)->isEnabled());
        fixture.click(page);
        // What loads after the page shows (lists, the user's calendars) is laid out too.
        QTest::qWait(1000);
        for (const QString& fault : fixture.cutOffControls())
            faults << page + QStringLiteral(": ") + fault;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
    QVERIFY(fixture.logOut());
}

QTEST_MAIN(tst_LocalWindow)
#include "tst_localwindow.moc"
