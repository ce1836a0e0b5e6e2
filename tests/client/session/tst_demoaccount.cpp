// A demo login as the program runs it: the session downloads the archive from a web host
// stand-in on this machine, the program entry's wiring stops and starts the embedded server on
// its own thread, and the session logs in on the unpacked data. The archive holds a demo
// database (administrator without a password, and a table of the test's own) and files, zipped
// by Debian's zip.

#include "session/orvosession.h"

#include "app/applicationinfo.h"
#include "app/serviceconfig.h"
#include "application/orvoapplication.h"
#include "clientrun.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "embeddedserver.h"
#include "foundation/asyncresult.h"
#include "session/demoarchive.h"
#include "settings/orvosettings.h"
#include "support/privateuserfolders.h"
#include "support/sessionevents.h"
#include "support/testcertificate.h"
#include "support/webaccountstandin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = 30000;
const QString DemoPath = QStringLiteral("/de/demo/download/latest");

QString runText(const QString& program, const QStringList& arguments, const QString& workDir = QString(),
                bool* ok = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(program, arguments);
    const bool done = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (ok)
        *ok = done;
    if (!done)
        qWarning() << program << arguments << process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString demoDatabase()
{
    return DemoArchive::targetDirectory() + QStringLiteral("/orvo.db3");
}

// What the test put into the demo database before zipping it; empty when it is not there.
QString marker()
{
    return runText(QStringLiteral("sqlite3"), {demoDatabase(), QStringLiteral("SELECT text FROM demo_marker")});
}

// Every line the process logs, for the check that no credential reaches the log. Server and
// connection threads log too: the lines are guarded.
QMutex loggedMutex;
QStringList loggedLines;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker locker(&loggedMutex);
        loggedLines << message;
    }
    previousHandler(type, context, message);
}

QStringList loggedWith(const QString& text)
{
    QMutexLocker locker(&loggedMutex);
    return loggedLines.filter(text);
}

// A session wired to the embedded server as a desktop run wires them, on the demo account.
struct DemoRun
{
    explicit DemoRun(EmbeddedServer& server)
    {
        session.setSettings(&settings);
        ClientRun::connectSession(session, server);
        settings.connectionMode()->setMode(ConnectionMode::Cloud);
        settings.setCurrentAccount(QJsonObject{{"mode", "cloud"}, {"demo", true}, {"account", "demo"},
                                               {"firstname", "Demo"}});
    }

    bool logIn()
    {
        events.clear();
        session.setState(OrvoSession::Connecting);
        return QTest::qWaitFor([this] {
            return session.state() == OrvoSession::LoggedIn || session.state() == OrvoSession::NotConnected;
        }, Wait) && session.state() == OrvoSession::LoggedIn;
    }

    bool logOut()
    {
        session.setState(OrvoSession::Logout);
        return QTest::qWaitFor([this] { return session.state() == OrvoSession::NotConnected; }, Wait);
    }

    OrvoSettings settings;
    OrvoSession session;
    SessionEvents events{&session};
};

} // namespace

class TestDemoAccount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void downloadThenCache();
    void refusedDownloadsKeepTheCache_data();
    void refusedDownloadsKeepTheCache();
    void damagedCacheFailsTheLogin();
    void brokenAnswerKeepsTheCache_data();
    void brokenAnswerKeepsTheCache();
    void downloadOverHttps_data();
    void downloadOverHttps();
    void installDemoReportsEachArchive();
    void reconnectKeepsTheOpenDatabase();
    void localLoginAfterTheDemo();

private:
    QString path(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }
    // Zips the demo source folder; files holds a file of that content.
    QByteArray makeArchive(const QByteArray& fileContent);

    QTemporaryDir m_dir;
    TestCertificate m_certificate;
    std::unique_ptr<EmbeddedServer> m_server;
    WebAccountStandIn m_web;
    QByteArray m_archive;
};

void TestDemoAccount::initTestCase()
{
    QVERIFY(m_dir.isValid());
    previousHandler = qInstallMessageHandler(recordMessage);
    usePrivateUserFolders(m_dir.path());
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    QVERIFY(m_certificate.create(m_dir.path()));

    QVERIFY(QDir().mkpath(path(QStringLiteral("local"))));
    m_server = std::make_unique<EmbeddedServer>(new OrvoApplication);
    AppServer::ServerConfig* config = m_server->server()->config();
    config->m_dbLocation = path(QStringLiteral("local/orvo.db3"));
    config->setFilesDirectory(path(QStringLiteral("local/files")));
    config->m_cfgPath = path(QStringLiteral("local/server.cfg"));
    config->m_localPort = 0;
    config->m_tlsCertificate = m_certificate.certPath();
    config->m_tlsKey = m_certificate.keyPath();

    // The demo database: what the server makes on its first demo start (an administrator
    // without a password), marked as the test's own.
    QSignalSpy started(m_server.get(), &EmbeddedServer::sigStarted);
    QSignalSpy stopped(m_server.get(), &EmbeddedServer::sigStopped);
    QVERIFY(QDir().mkpath(DemoArchive::targetDirectory()));
    m_server->start(true);
    QVERIFY(started.wait(Wait));
    m_server->stop();
    QVERIFY(stopped.wait(Wait));
    QVERIFY(QDir().mkpath(path(QStringLiteral("src/files/sub"))));
    QVERIFY(QFile::copy(demoDatabase(), path(QStringLiteral("src/orvo.db3"))));
    bool ok = false;
    runText(QStringLiteral("sqlite3"),
            {path(QStringLiteral("src/orvo.db3")),
             QStringLiteral("CREATE TABLE demo_marker(text); INSERT INTO demo_marker VALUES('aus dem Archiv')")},
            QString(), &ok);
    QVERIFY(ok);
    QVERIFY(QDir(DemoArchive::targetDirectory()).removeRecursively());
    m_archive = makeArchive("Willkommen in der Demo");

    QVERIFY(m_web.start());
    ServiceConfig services;
    services.webHost = m_web.baseUrl().toString();
    ServiceConfig::setCurrent(services);
}

void TestDemoAccount::cleanupTestCase()
{
    if (m_server)
        QVERIFY(m_server->shutdown(false));
}

void TestDemoAccount::init()
{
    m_web.received.clear();
    m_web.getStatus = 0;
    m_web.files = {{DemoPath, m_archive}};
    m_web.filesModified = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QFile::remove(DemoArchive::cacheFile());
}

QByteArray TestDemoAccount::makeArchive(const QByteArray& fileContent)
{
    QFile file(path(QStringLiteral("src/files/sub/readme.txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write(fileContent) != fileContent.size())
        return QByteArray();
    file.close();
    const QString zip = path(QStringLiteral("archive.zip"));
    QFile::remove(zip);
    bool ok = false;
    runText(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), zip, QStringLiteral(".")},
            path(QStringLiteral("src")), &ok);
    return ok ? readFile(zip) : QByteArray();
}

// The first login downloads (no If-Modified-Since), writes the cache and logs in on the demo
// data; the second sends the cache's time in UTC, gets 304 and installs from the cache; a
// newer, shorter archive replaces the cache whole.
void TestDemoAccount::downloadThenCache()
{
    DemoRun run(*m_server);
    QSignalSpy progress(&run.session, &OrvoSession::demoDownloadProgress);
    QVERIFY(run.logIn());
    QCOMPARE(run.events.course().mid(0, 4),
             (QStringList{"state Connecting", "downloadingDemo", "aboutToInstallDemo", "demoDownloadFinished true"}));
    QVERIFY(run.session.isDemo());
    QCOMPARE(run.session.connectedCloudAccountName(), QStringLiteral("demo"));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(m_archive.size()));
    QCOMPARE(m_web.count(DemoPath), 1);
    const WebAccountStandIn::Received first = m_web.last(DemoPath);
    QVERIFY(!first.hasHeader("If-Modified-Since"));
    QCOMPARE(first.header("Referer"), QStringLiteral("Veltrane %1 %2")
                                          .arg(ApplicationInfo::instance()->versionString(), QSysInfo::kernelType())
                                          .toLatin1());
    QCOMPARE(readFile(DemoArchive::cacheFile()), m_archive);
    QCOMPARE(marker(), QStringLiteral("aus dem Archiv"));
    QCOMPARE(readFile(DemoArchive::targetDirectory() + QStringLiteral("/files/sub/readme.txt")),
             QByteArray("Willkommen in der Demo"));
    // The demo logs in with the embedded server's per-run secret, which the log never shows.
    const QString pass = run.session.authData()->pass;
    QVERIFY(pass.size() >= 16);
    QCOMPARE(loggedWith(pass), QStringList());
    QVERIFY(run.logOut());

    // The installed data are replaced by the cache's: a file the session left is gone.
    QFile leftOver(DemoArchive::targetDirectory() + QStringLiteral("/left-over.txt"));
    QVERIFY(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    QSignalSpy stops(m_server.get(), &EmbeddedServer::sigStopped);
    QVERIFY(run.logIn());
    // The server that served the first login let go of the data before they were replaced.
    QCOMPARE(stops.count(), 1);
    const WebAccountStandIn::Received second = m_web.last(DemoPath);
    const QDateTime cacheTime = QFileInfo(DemoArchive::cacheFile()).lastModified().toUTC();
    QCOMPARE(second.header("If-Modified-Since"), WebAccountStandIn::httpDate(cacheTime));
    QVERIFY(second.header("If-Modified-Since").endsWith(" GMT"));
    QCOMPARE(readFile(DemoArchive::cacheFile()), m_archive);
    QVERIFY(!leftOver.exists());
    QCOMPARE(marker(), QStringLiteral("aus dem Archiv"));
    QVERIFY(run.logOut());

    const QByteArray shorter = makeArchive("kurz");
    QVERIFY(!shorter.isEmpty() && shorter.size() < m_archive.size() + 64);
    m_web.files = {{DemoPath, shorter}};
    m_web.filesModified = QDateTime::currentDateTimeUtc().addSecs(3600);
    QVERIFY(run.logIn());
    QCOMPARE(readFile(DemoArchive::cacheFile()), shorter);
    QCOMPARE(readFile(DemoArchive::targetDirectory() + QStringLiteral("/files/sub/readme.txt")), QByteArray("kurz"));
    QVERIFY(run.logOut());
}

void TestDemoAccount::refusedDownloadsKeepTheCache_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("webHost"); // empty: the stand-in
    QTest::addColumn<int>("requests");

    QTest::newRow("server error") << 500 << QString() << 1;
    QTest::newRow("not found") << 404 << QString() << 1;
    QTest::newRow("unreachable") << 0 << QStringLiteral("http://127.0.0.1:1") << 0;
    QTest::newRow("plain http to another machine") << 0 << QStringLiteral("http://192.0.2.1") << 0;
}

// Only 200 and 304 install: every other answer fails the login and leaves cache and data.
void TestDemoAccount::refusedDownloadsKeepTheCache()
{
    QFETCH(int, status);
    QFETCH(QString, webHost);
    QFETCH(int, requests);
    const QByteArray cached = makeArchive("aus dem Cache");
    QVERIFY(DemoArchive::writeCache(cached, DemoArchive::cacheFile()));
    QSignalSpy stopped(m_server.get(), &EmbeddedServer::sigStopped);
    m_server->stop();
    QVERIFY(stopped.wait(Wait));
    QVERIFY(DemoArchive::install(cached, DemoArchive::targetDirectory()));
    m_web.getStatus = status;
    const ServiceConfig saved = ServiceConfig::current();
    ServiceConfig services = saved;
    if (!webHost.isEmpty())
        services.webHost = webHost;
    ServiceConfig::setCurrent(services);

    DemoRun run(*m_server);
    QVERIFY(!run.logIn());
    ServiceConfig::setCurrent(saved);
    QCOMPARE(run.events.course(), (QStringList{"state Connecting", "downloadingDemo", "demoDownloadFinished false",
                                               "sigConnectionFailed", "state NotConnected"}));
    QCOMPARE(m_web.count(DemoPath), requests);
    QCOMPARE(readFile(DemoArchive::cacheFile()), cached);
    QCOMPARE(readFile(DemoArchive::targetDirectory() + QStringLiteral("/files/sub/readme.txt")),
             QByteArray("aus dem Cache"));
}

void TestDemoAccount::brokenAnswerKeepsTheCache_data()
{
    QTest::addColumn<QString>("answer"); // what the web host sends with 200
    QTest::newRow("an error page") << "page";
    QTest::newRow("an archive cut short") << "cut";
    QTest::newRow("an archive without the demo database") << "no database";
}

// A 200 whose body is no demo fails the login and leaves the cached archive as it was: the next
// login, answered 304, installs the cache and logs in.
void TestDemoAccount::brokenAnswerKeepsTheCache()
{
    QFETCH(QString, answer);
    QVERIFY(DemoArchive::writeCache(m_archive, DemoArchive::cacheFile()));
    QByteArray body = "<html>Wartungsarbeiten</html>";
    if (answer == QLatin1String("cut"))
        body = m_archive.left(m_archive.size() / 2);
    if (answer == QLatin1String("no database")) {
        const QString zip = path(QStringLiteral("files-only.zip"));
        QFile::remove(zip);
        bool ok = false;
        runText(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), zip, QStringLiteral("files")},
                path(QStringLiteral("src")), &ok);
        QVERIFY(ok);
        body = readFile(zip);
    }
    m_web.files = {{DemoPath, body}};
    // Newer than the cache: answered 200.
    m_web.filesModified = QDateTime::currentDateTimeUtc().addSecs(3600);

    DemoRun run(*m_server);
    QVERIFY(!run.logIn());
    QCOMPARE(m_web.count(DemoPath), 1);
    QCOMPARE(run.events.count(QStringLiteral("demoDownloadFinished false")), 1);
    QCOMPARE(readFile(DemoArchive::cacheFile()), m_archive);

    m_web.filesModified = QDateTime::currentDateTimeUtc().addSecs(-7200);
    QVERIFY(run.logIn());
    QCOMPARE(m_web.count(DemoPath), 2);
    QCOMPARE(marker(), QStringLiteral("aus dem Archiv"));
    QVERIFY(run.logOut());
}

// A configured "host:port" is reached over https: a certificate the system trusts gives the
// archive; one it does not trust fails the preparation before a byte of the archive is read.
void TestDemoAccount::downloadOverHttps_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("trusted") << true;
    QTest::newRow("untrusted") << false;
}

void TestDemoAccount::downloadOverHttps()
{
    QFETCH(bool, trusted);
    TestCertificate certificate;
    QVERIFY(certificate.create(m_dir.path(), trusted ? QStringLiteral("web-trusted-") : QStringLiteral("web-other-")));
    const QSslConfiguration savedTls = QSslConfiguration::defaultConfiguration();
    if (trusted) {
        QSslConfiguration configuration = savedTls;
        configuration.setCaCertificates(configuration.caCertificates() << certificate.certificate());
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    WebAccountStandIn web;
    web.files = m_web.files;
    web.filesModified = m_web.filesModified;
    QVERIFY(web.startTls(certificate.serverConfiguration()));
    const ServiceConfig saved = ServiceConfig::current();
    ServiceConfig services = saved;
    services.webHost = QStringLiteral("127.0.0.1:%1").arg(web.baseUrl().port());
    ServiceConfig::setCurrent(services);

    DemoRun run(*m_server);
    const bool loggedIn = run.logIn();
    ServiceConfig::setCurrent(saved);
    QSslConfiguration::setDefaultConfiguration(savedTls);
    QCOMPARE(loggedIn, trusted);
    QCOMPARE(web.count(DemoPath), trusted ? 1 : 0);
    if (trusted) {
        QCOMPARE(readFile(DemoArchive::cacheFile()), m_archive);
        QCOMPARE(marker(), QStringLiteral("aus dem Archiv"));
        QVERIFY(run.logOut());
    } else {
        QVERIFY(!QFile::exists(DemoArchive::cacheFile()));
    }
}

// A 304 installs the cache as it is: one that is no archive fails the login after the server
// let go of the data, and stays for the next answer to replace.
void TestDemoAccount::damagedCacheFailsTheLogin()
{
    QVERIFY(DemoArchive::writeCache("<html>kaputt</html>", DemoArchive::cacheFile()));
    DemoRun run(*m_server);
    QTest::ignoreMessage(QtDebugMsg, "FAIL Not a valid ZIP file");
    QVERIFY(!run.logIn());
    QCOMPARE(run.events.course(),
             (QStringList{"state Connecting", "downloadingDemo", "aboutToInstallDemo", "demoDownloadFinished false",
                          "sigConnectionFailed", "state NotConnected"}));
    QVERIFY(m_web.last(DemoPath).hasHeader("If-Modified-Since"));
    QCOMPARE(readFile(DemoArchive::cacheFile()), QByteArray("<html>kaputt</html>"));
}

// installDemo reports each archive once, in the order given: the second unpacking waits for the
// first, so the folder holds the second archive's files only.
void TestDemoAccount::installDemoReportsEachArchive()
{
    QSignalSpy stopped(m_server.get(), &EmbeddedServer::sigStopped);
    m_server->stop();
    QVERIFY(stopped.wait(Wait));
    OrvoSession session;
    const QByteArray other = makeArchive("zweites Archiv");
    QList<bool> outcomes;
    QTest::ignoreMessage(QtDebugMsg, "FAIL Not a valid ZIP file");
    for (const QByteArray& archive : {m_archive, QByteArray("no archive"), other}) {
        AsyncResult* result = session.installDemo(archive);
        QCOMPARE(result->parent(), &session);
        connect(result, &AsyncResult::finished, this, [&outcomes, result] { outcomes << result->isSuccess(); });
    }
    QVERIFY(QTest::qWaitFor([&] { return outcomes.size() == 3; }, Wait));
    QCOMPARE(outcomes, (QList<bool>{true, false, true}));
    QCOMPARE(readFile(DemoArchive::targetDirectory() + QStringLiteral("/files/sub/readme.txt")),
             QByteArray("zweites Archiv"));
}

// A lost connection during a demo session reconnects to the data in use: nothing is downloaded
// or unpacked, and the database the server holds open stays whole.
void TestDemoAccount::reconnectKeepsTheOpenDatabase()
{
    DemoRun run(*m_server);
    QVERIFY(run.logIn());
    QCOMPARE(m_web.count(DemoPath), 1);
    // Unpacking anew would take it away.
    QFile sentinel(DemoArchive::targetDirectory() + QStringLiteral("/sentinel"));
    QVERIFY(sentinel.open(QIODevice::WriteOnly));
    sentinel.close();

    run.events.clear();
    run.session.shutdown();
    QVERIFY(QTest::qWaitFor([&] { return run.events.count(QStringLiteral("state Reconnecting")) == 1
                                         && run.session.state() == OrvoSession::LoggedIn; },
                            Wait));
    QCOMPARE(run.events.count(QStringLiteral("demoDownloadFinished true")), 1);
    QCOMPARE(run.events.count(QStringLiteral("downloadingDemo")), 0);
    QCOMPARE(run.events.count(QStringLiteral("aboutToInstallDemo")), 0);
    QCOMPARE(m_web.count(DemoPath), 1);
    QVERIFY(sentinel.exists());
    QCOMPARE(runText(QStringLiteral("sqlite3"), {demoDatabase(), QStringLiteral("PRAGMA integrity_check")}),
             QStringLiteral("ok"));
    QCOMPARE(marker(), QStringLiteral("aus dem Archiv"));
    QVERIFY(run.logOut());
}

// The embedded server that served the demo serves the user's own account next, not the demo's.
void TestDemoAccount::localLoginAfterTheDemo()
{
    DemoRun run(*m_server);
    QVERIFY(run.logIn());
    QVERIFY(run.logOut());
    run.settings.connectionMode()->setMode(ConnectionMode::Local);
    run.settings.setCurrentAccount(QJsonObject{{"mode", "local"}, {"firstname", "Erika"}, {"lastname", "Muster"}});
    QVERIFY(run.logIn());
    QVERIFY(!run.session.isDemo());
    QCOMPARE(run.settings.currentAccount().value("user").toString(), QStringLiteral("emuster"));
    const QString adminName = QStringLiteral("SELECT field_value FROM field_name_data WHERE entity_id = 1");
    QCOMPARE(runText(QStringLiteral("sqlite3"), {path(QStringLiteral("local/orvo.db3")), adminName}),
             QStringLiteral("emuster"));
    QVERIFY(runText(QStringLiteral("sqlite3"), {demoDatabase(), adminName}) != QLatin1String("emuster"));
    QVERIFY(run.logOut());
}

QTEST_GUILESS_MAIN(TestDemoAccount)
#include "tst_demoaccount.moc"
