// The demo chosen on the login page: the preparation text counts up to the whole archive and the
// shell opens on the demo data; a web host that refuses the archive leaves the German error, and
// a failed demo leaves the account the page offered, also for the next start.
//
// A process of its own: the program hosts one server, and its caches are the process's.

#include "support/privateuserfolders.h"
#include "support/testcertificate.h"
#include "support/webaccountstandin.h"
#include "support/windowfixture.h"

#include "app/serviceconfig.h"
#include "application/orvoapplication.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "embeddedserver.h"
#include "session/demoarchive.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>

#include <memory>
#include <QQuickItem>
#include <QTemporaryDir>

class tst_DemoWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void demoChoice_data();
    void demoChoice();
    void failedDemoKeepsTheAccount_data();
    void failedDemoKeepsTheAccount();

private:
    QTemporaryDir m_dir;
    TestCertificate m_certificate;
    WebAccountStandIn m_web;
};

void tst_DemoWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    QVERIFY(m_certificate.create(m_dir.path()));

    // The archive holds the demo's database: the one the embedded server makes on its first demo
    // start.
    const QString source = QDir(m_dir.path()).filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(source + QStringLiteral("/files")));
    {
        EmbeddedServer server(new OrvoApplication);
        AppServer::ServerConfig* config = server.server()->config();
        config->m_cfgPath = QDir(m_dir.path()).filePath(QStringLiteral("server.cfg"));
        config->m_localPort = 0;
        config->m_tlsCertificate = m_certificate.certPath();
        config->m_tlsKey = m_certificate.keyPath();
        QSignalSpy started(&server, &EmbeddedServer::sigStarted);
        QSignalSpy stopped(&server, &EmbeddedServer::sigStopped);
        QVERIFY(QDir().mkpath(DemoArchive::targetDirectory()));
        server.start(true);
        QVERIFY(started.wait(30000));
        server.stop();
        QVERIFY(stopped.wait(30000));
        QVERIFY(server.shutdown(false));
    }
    QVERIFY(QFile::copy(DemoArchive::targetDirectory() + QStringLiteral("/orvo.db3"),
                        source + QStringLiteral("/orvo.db3")));
    QVERIFY(QDir(DemoArchive::targetDirectory()).removeRecursively());
    QFile readme(source + QStringLiteral("/files/readme.txt"));
    QVERIFY(readme.open(QIODevice::WriteOnly));
    readme.write(QByteArray(200000, 'd'));
    readme.close();
    QProcess zip;
    zip.setWorkingDirectory(source);
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-r"),
                                      QStringLiteral("../demo.zip"), QStringLiteral(".")});
    QVERIFY(zip.waitForFinished() && zip.exitCode() == 0);
    QFile archive(QDir(m_dir.path()).filePath(QStringLiteral("demo.zip")));
    QVERIFY(archive.open(QIODevice::ReadOnly));
    m_web.files.insert(QStringLiteral("/de/demo/download/latest"), archive.readAll());
    QVERIFY(m_web.start());
    ServiceConfig services;
    services.webHost = m_web.baseUrl().toString();
    ServiceConfig::setCurrent(services);
}

void tst_DemoWindow::demoChoice_data()
{
    QTest::addColumn<int>("status"); // 0: the archive
    QTest::newRow("archive") << 0;
    QTest::newRow("refused") << 500;
}

void tst_DemoWindow::demoChoice()
{
    QFETCH(int, status);
    m_web.getStatus = status;
    QFile::remove(DemoArchive::cacheFile());
    QTemporaryDir data;
    QTemporaryDir config;
    std::unique_ptr<WindowFixture> holder = std::make_unique<WindowFixture>(config.path());
    WindowFixture& fixture = *holder;
    fixture.useEmbeddedServer(data.path(), m_certificate.certPath(), m_certificate.keyPath());
    QVERIFY(fixture.open());
    QCOMPARE(fixture.accessibilityFaults(), QStringList());
    QCOMPARE(fixture.text(QStringLiteral("login.demo")), QStringLiteral("Demo ausprobieren"));

    // What the page shows after each report of the download.
    QStringList shown;
    QQuickItem* preparation = fixture.item(QStringLiteral("login.demoPreparation"));
    QQuickItem* progress = fixture.item(QStringLiteral("login.demoProgressText"));
    QVERIFY(preparation && progress);
    QObject context;
    QObject::connect(&fixture.session(), &OrvoSession::demoDownloadProgress, &context, [&] {
        shown << (preparation->isVisible() ? progress->property("text").toString() : QStringLiteral("hidden"));
    });

    fixture.click(QStringLiteral("login.demo"));
    if (status == 0) {
        QVERIFY(fixture.waitForLogin(30000));
        QVERIFY(fixture.session().isDemo());
        QVERIFY2(shown.contains(QStringLiteral("Demodaten werden vorbereitet ... 100 %")), qPrintable(shown.join('|')));
        QVERIFY(fixture.logOut());

        // The next start offers the demo as the account used last, and Enter opens it again.
        holder.reset();
        WindowFixture again(config.path());
        again.useEmbeddedServer(data.path(), m_certificate.certPath(), m_certificate.keyPath());
        QVERIFY(again.open());
        QCOMPARE(again.text(QStringLiteral("login.account0")), QStringLiteral("Demo (Demo)"));
        QVERIFY(again.logInLocal());
        QVERIFY(again.session().isDemo());
        QCOMPARE(again.settings().connectionMode()->mode(), ConnectionMode::Cloud);
    } else {
        QVERIFY(QTest::qWaitFor([&] { return fixture.text(QStringLiteral("login.error")).size() > 0; }, 30000));
        QCOMPARE(fixture.text(QStringLiteral("login.error")), QStringLiteral("Die Demodaten konnten nicht geladen werden."));
        QCOMPARE(fixture.session().state(), OrvoSession::NotConnected);
        QVERIFY(!fixture.item(QStringLiteral("login.demoPreparation"))->isVisible());
    }
}

void tst_DemoWindow::failedDemoKeepsTheAccount_data()
{
    QTest::addColumn<int>("status"); // 0: nothing listens at the web host
    QTest::addColumn<QString>("error");
    QTest::newRow("unreachable") << 0 << QStringLiteral("Der Demo-Dienst ist nicht erreichbar.");
    QTest::newRow("refused") << 500 << QStringLiteral("Die Demodaten konnten nicht geladen werden.");
}

// A local account logged in before; the demo fails. The page offers that account as before, the
// settings hold what they held, and the next start logs in as the same user with Enter. A web
// host that refuses the connection is named unreachable at once, not after the download's
// time-out.
void tst_DemoWindow::failedDemoKeepsTheAccount()
{
    QFETCH(int, status);
    QFETCH(QString, error);
    QFile::remove(DemoArchive::cacheFile());
    const ServiceConfig saved = ServiceConfig::current();
    ServiceConfig services = saved;
    if (status == 0) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        services.webHost = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    }
    ServiceConfig::setCurrent(services);
    m_web.getStatus = status;

    QTemporaryDir data;
    QTemporaryDir config;
    QJsonObject account;
    QString offered;
    {
        WindowFixture fixture(config.path());
        fixture.useEmbeddedServer(data.path(), m_certificate.certPath(), m_certificate.keyPath());
        QVERIFY(fixture.open());
        QVERIFY(fixture.logInLocal(QStringLiteral("Erika"), QStringLiteral("Muster")));
        QVERIFY(fixture.logOut());
        QTRY_VERIFY(fixture.isOpen(QStringLiteral("login.account0")));
        account = fixture.settings().currentAccount();
        offered = fixture.text(QStringLiteral("login.account0"));
        QCOMPARE(offered, QStringLiteral("emuster (Lokal)"));

        QElapsedTimer clock;
        clock.start();
        fixture.click(QStringLiteral("login.demo"));
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.text(QStringLiteral("login.error")).isEmpty(), 30000);
        QCOMPARE(fixture.text(QStringLiteral("login.error")), error);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        QCOMPARE(fixture.session().state(), OrvoSession::NotConnected);

        QCOMPARE(fixture.text(QStringLiteral("login.account0")), offered);
        QVERIFY(fixture.item(QStringLiteral("login.account0"))->property("checked").toBool());
        QVERIFY(!fixture.isOpen(QStringLiteral("login.firstName")));
        QCOMPARE(fixture.settings().currentAccount(), account);
        QCOMPARE(fixture.settings().connectionMode()->mode(), ConnectionMode::Local);
    }
    ServiceConfig::setCurrent(saved);

    WindowFixture again(config.path());
    again.useEmbeddedServer(data.path(), m_certificate.certPath(), m_certificate.keyPath());
    QVERIFY(again.open());
    QCOMPARE(again.text(QStringLiteral("login.account0")), offered);
    QVERIFY(again.logInLocal());
    QVERIFY(!again.session().isDemo());
    QCOMPARE(again.session().loggedInUserGuid(), account.value(QStringLiteral("guid")).toString());
}

QTEST_MAIN(tst_DemoWindow)
#include "tst_demowindow.moc"
