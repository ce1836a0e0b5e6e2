/*
 * Tests the TLS configuration loader against real PEM files that the openssl command writes into a
 * temporary directory once per run. After a look at the shared instance's starting values, the
 * tests pass paths to load() and compare the resulting QSslConfiguration, the change signal, the
 * reload interval and the log. Log lines reach the tests through a process-wide message handler
 * that appends to a global list, emptied before each test function or data row. Where exact
 * intervals matter, an injected clock is set relative to the certificate's own expiry date, so the
 * results don't depend on when the run happens.
 */
#include "web/sslconfiguration.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A global, because a Qt message handler is a bare function pointer and can carry no state of its
// own. Appended to without a lock, so messages are expected from the test's thread.
QStringList g_lines;
// Null until initTestCase installs the capture; afterwards it serves both for forwarding and for
// the final restore.
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Recorded first, then passed on, so the messages still show up in the normal test output.
    g_lines << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// An unreadable file and an empty one both give an empty array, so a caller that needs content has
// to check for it.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content, so a renewed PEM leaves no tail of a longer old one. A short write
// counts as failure, and the file is closed before the caller goes on.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace

class TestSslConfiguration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest finds these three by name: the first runs once before the tests, init() before each
    // test function and each data row, the last once at the end.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void instanceIsSharedAndStartsEmpty();
    void loadsCertificateKeyAndChain();
    // A slot ending in _data supplies the rows for the function of the same name, which then runs
    // once per row.
    void refreshInterval_data();
    void refreshInterval();
    void sameFilesTwiceNotifyOnce();
    void refusedFiles_data();
    void refusedFiles();
    void missingFileHasNoEffect();
    void reloadPicksUpRenewedFiles();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    bool openssl(const QStringList& arguments);
    bool makePair(const QString& prefix, const QString& commonName);
    QDateTime expiryOf(const QString& name) const;

    // Holds the PEM files that the tests share and only read. The directory and its content are
    // removed when the test object is destroyed.
    QTemporaryDir m_dir;
};

// Runs in m_dir, so the arguments can use bare file names. True needs a normal exit with code 0
// within 60 seconds; a command that can't be started makes waitForFinished() return false.
bool TestSslConfiguration::openssl(const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// One call writes a self-signed certificate and its key: the prefix "a-" gives a-cert.pem and
// a-key.pem. The -nodes option leaves the key unencrypted, which load() needs, as the "encrypted
// key" row shows.
bool TestSslConfiguration::makePair(const QString& prefix, const QString& commonName)
{
    return openssl({ QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                     QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                     QStringLiteral("/CN=") + commonName, QStringLiteral("-keyout"), prefix + QStringLiteral("key.pem"),
                     QStringLiteral("-out"), prefix + QStringLiteral("cert.pem") });
}

// An unreadable file gives a null certificate and so an invalid date, which refreshInterval()
// rules out before it calculates with it.
QDateTime TestSslConfiguration::expiryOf(const QString& name) const
{
    return QSslCertificate(readFile(path(name))).expiryDate();
}

void TestSslConfiguration::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A skip in initTestCase leaves out all the test functions, not just this step.
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("the openssl command is needed to make test certificates");
    QVERIFY(makePair(QStringLiteral("a-"), QStringLiteral("localhost")));
    QVERIFY(makePair(QStringLiteral("b-"), QStringLiteral("renewed.localhost")));
    // Same key as a-key.pem, only passphrase-protected. It still belongs to a-cert.pem, so a
    // refusal of this pair can't come from a mismatch.
    QVERIFY(openssl({ QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral("a-key.pem"), QStringLiteral("-aes256"),
                      QStringLiteral("-passout"), QStringLiteral("pass:secret"), QStringLiteral("-out"),
                      QStringLiteral("a-key-encrypted.pem") }));
    // PEM blocks can simply be joined. The order, a before b, matters to
    // loadsCertificateKeyAndChain(), which expects the renewed certificate at index 1.
    QVERIFY(writeFile(path(QStringLiteral("chain.pem")),
                      readFile(path(QStringLiteral("a-cert.pem"))) + readFile(path(QStringLiteral("b-cert.pem")))));
    QVERIFY(writeFile(path(QStringLiteral("garbage.pem")), "not a PEM file\n"));
    // A directory with a PEM name exists but can't be opened as a file. That gives an unreadable
    // path without file permissions, which a privileged user would bypass.
    QVERIFY(m_dir.path().size() > 0 && QDir(m_dir.path()).mkdir(QStringLiteral("adir.pem")));
    // Installed last, so the setup steps above leave nothing in g_lines.
    g_previousHandler = qInstallMessageHandler(captureMessage);
}

void TestSslConfiguration::init()
{
    // Several checks count matching lines exactly, so lines from an earlier test or row must not
    // remain.
    g_lines.clear();
}

void TestSslConfiguration::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

// Holds only while nothing in this process has loaded files into the shared instance; the other
// tests therefore work on local objects.
void TestSslConfiguration::instanceIsSharedAndStartsEmpty()
{
    SslConfiguration* instance = SslConfiguration::instance();
    QCOMPARE(SslConfiguration::instance(), instance);
    QVERIFY(!instance->parent());
    QCOMPARE(instance->sslConfiguration(), QSslConfiguration());
    QCOMPARE(instance->refreshInterval(), qint64(0));
    QCOMPARE(instance->peerVerifyMode(), QSslSocket::VerifyPeer);
    QVERIFY(instance->property("sslConfiguration").value<QSslConfiguration>().localCertificate().isNull());
}

void TestSslConfiguration::loadsCertificateKeyAndChain()
{
    SslConfiguration config;
    QSignalSpy changedSpy(&config, &SslConfiguration::sslConfigurationChanged);
    config.load(path(QStringLiteral("a-cert.pem")), path(QStringLiteral("a-key.pem")), path(QStringLiteral("chain.pem")),
                QSslSocket::VerifyNone);

    QCOMPARE(changedSpy.count(), 1);
    const QSslConfiguration loaded = config.sslConfiguration();
    QCOMPARE(loaded.localCertificate(), QSslCertificate(readFile(path(QStringLiteral("a-cert.pem")))));
    QCOMPARE(loaded.localCertificate().subjectInfo(QSslCertificate::CommonName), QStringList { QStringLiteral("localhost") });
    QCOMPARE(loaded.privateKey(), QSslKey(readFile(path(QStringLiteral("a-key.pem"))), QSsl::Rsa));
    // Two null keys compare equal, so without this line the comparison above would also pass if
    // neither side had a key.
    QVERIFY(!loaded.privateKey().isNull());
    // chain.pem holds two certificates, and both must arrive in file order.
    QCOMPARE(loaded.caCertificates().size(), 2);
    QCOMPARE(loaded.caCertificates().at(1).subjectInfo(QSslCertificate::CommonName),
             QStringList { QStringLiteral("renewed.localhost") });
    QCOMPARE(loaded.peerVerifyMode(), QSslSocket::VerifyNone);
    QCOMPARE(loaded.protocol(), QSsl::SecureProtocols);
    QCOMPARE(config.crtPath(), path(QStringLiteral("a-cert.pem")));
    QCOMPARE(config.fullchainPath(), path(QStringLiteral("chain.pem")));

    // value(0) gives an empty string for an empty list, so a missing line ends in a failed
    // comparison and not in an out-of-range access.
    QCOMPARE(g_lines.value(0), QStringLiteral("CERT Refresh %1 %2 %3")
                                   .arg(path(QStringLiteral("a-cert.pem")), path(QStringLiteral("a-key.pem")),
                                        path(QStringLiteral("chain.pem"))));
    QCOMPARE(g_lines.filter(QStringLiteral("Certificate will expire at")).size(), 1);
    QCOMPARE(g_lines.filter(QStringLiteral("Will check again at")).size(), 1);
    // The key's PEM body must never reach the log.
    const QByteArray keyBody = readFile(path(QStringLiteral("a-key.pem"))).split('\n').value(1);
    // Index 1 is the first line after the BEGIN marker. Every string contains the empty string, so
    // an unreadable key file would otherwise look like a leaked key below.
    QVERIFY(!keyBody.isEmpty());
    QVERIFY(!g_lines.join(QLatin1Char('\n')).contains(QString::fromLatin1(keyBody)));

    // Without a chain path the CA list stays Qt's empty default.
    config.load(path(QStringLiteral("a-cert.pem")), path(QStringLiteral("a-key.pem")), QString(), QSslSocket::VerifyNone);
    QCOMPARE(config.sslConfiguration().caCertificates().size(), 0);
    // Certificate and key are the same as in the first load; dropping the chain alone already
    // counts as a change.
    QCOMPARE(changedSpy.count(), 2);
}

// The expected interval is half the remaining time in milliseconds, capped at 15 days, or 60000
// when no time is left. Ten days are 864000 s, so 864000 * 1000 / 2 = 432000000. Thirty days give
// exactly the cap of 1296000000; a year would give 15768000000 and is cut to it.
void TestSslConfiguration::refreshInterval_data()
{
    QTest::addColumn<qint64>("secondsBeforeExpiry");
    QTest::addColumn<qint64>("interval");

    // The values are wrapped in qint64 because QtTest requires each one to have exactly the type
    // of its column.
    QTest::newRow("10 days left: after 5 days") << qint64(864000) << qint64(432000000);
    QTest::newRow("one second left") << qint64(1) << qint64(500);
    QTest::newRow("30 days left: cap") << qint64(2592000) << qint64(1296000000);
    QTest::newRow("a year left: cap") << qint64(365 * 86400) << qint64(1296000000);
    QTest::newRow("expiring now: retry") << qint64(0) << qint64(60000);
    QTest::newRow("expired: retry") << qint64(-1) << qint64(60000);
}

void TestSslConfiguration::refreshInterval()
{
    QFETCH(qint64, secondsBeforeExpiry);
    QFETCH(qint64, interval);

    const QDateTime expiry = expiryOf(QStringLiteral("a-cert.pem"));
    QVERIFY(expiry.isValid());
    SslConfiguration config;
    // Must be set before load(), which works out the interval from it. For the expired row the
    // double negation puts the clock one second after expiry.
    config.setClock([=]() { return expiry.addSecs(-secondsBeforeExpiry); });
    config.load(path(QStringLiteral("a-cert.pem")), path(QStringLiteral("a-key.pem")), QString(), QSslSocket::VerifyPeer);
    QCOMPARE(config.refreshInterval(), interval);
    // The log shows the signed remainder, so the expired row looks for "(in -1 seconds)".
    QVERIFY(g_lines.filter(QStringLiteral("(in %1 seconds)").arg(secondsBeforeExpiry)).size() == 1);
}

void TestSslConfiguration::sameFilesTwiceNotifyOnce()
{
    const QDateTime expiry = expiryOf(QStringLiteral("a-cert.pem"));
    SslConfiguration config;
    QSignalSpy changedSpy(&config, &SslConfiguration::sslConfigurationChanged);
    QDateTime now = expiry.addSecs(-864000);
    // Captured by reference, so assigning to now moves the time that the second load() sees.
    config.setClock([&now]() { return now; });
    config.load(path(QStringLiteral("a-cert.pem")), path(QStringLiteral("a-key.pem")), QString(), QSslSocket::VerifyPeer);
    QCOMPARE(config.refreshInterval(), qint64(432000000));

    // Two seconds left give 1000 ms. Had the second load() returned early because the files are
    // unchanged, the interval would still be 432000000.
    now = expiry.addSecs(-2);
    config.load(path(QStringLiteral("a-cert.pem")), path(QStringLiteral("a-key.pem")), QString(), QSslSocket::VerifyPeer);
    QCOMPARE(changedSpy.count(), 1);
    QCOMPARE(config.refreshInterval(), qint64(1000)); // the timer was started anew
}

// The rows fall into two groups. If a file can't be opened or the chain yields no certificate, the
// running timer is left alone; if the files were read but certificate and key don't work together,
// the short retry interval takes over.
void TestSslConfiguration::refusedFiles_data()
{
    QTest::addColumn<QString>("cert");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("chain");
    QTest::addColumn<QString>("failLine");
    QTest::addColumn<qint64>("interval"); // of the reload timer afterwards

    // Half of the 864000 seconds that refusedFiles() leaves on its clock; the two numbers have to
    // change together.
    const qint64 untouched = 432000000;
    const qint64 retry = 60000;
    // The log line names load() with its return and parameter types, so it has to match this
    // spelling exactly.
    const QString signature = QStringLiteral("void SslConfiguration::load(QString, QString, QString, QSslSocket::PeerVerifyMode)");
    QTest::newRow("certificate not readable") << "adir.pem" << "b-key.pem" << "" << "FAIL open %1 " + signature << untouched;
    QTest::newRow("key not readable") << "b-cert.pem" << "adir.pem" << "" << "FAIL open %2 " + signature << untouched;
    QTest::newRow("chain without certificates")
        << "b-cert.pem" << "b-key.pem" << "garbage.pem" << "FAIL Error loading CA certificates from file %3" << untouched;
    // Unlike a missing certificate or key, which missingFileHasNoEffect() covers, a missing chain
    // file is reported and the new paths are kept.
    QTest::newRow("chain file missing")
        << "b-cert.pem" << "b-key.pem" << "nothing.pem" << "FAIL Error loading CA certificates from file %3" << untouched;
    QTest::newRow("garbage certificate") << "garbage.pem" << "b-key.pem" << "" << "FAIL Unusable certificate or key" << retry;
    QTest::newRow("garbage key") << "b-cert.pem" << "garbage.pem" << "" << "FAIL Unusable certificate or key" << retry;
    QTest::newRow("encrypted key") << "a-cert.pem" << "a-key-encrypted.pem" << "" << "FAIL Unusable certificate or key" << retry;
    // Both files are valid by themselves; only the pairing is wrong.
    QTest::newRow("key of another certificate") << "b-cert.pem" << "a-key.pem" << "" << "FAIL Unusable certificate or key" << retry;
}

// A file that exists but cannot be used keeps the working configuration; the paths are still
// taken over, so the next reload looks at the new files.
void TestSslConfiguration::refusedFiles()
{
    QFETCH(QString, cert);
    QFETCH(QString, key);
    QFETCH(QString, chain);
    QFETCH(QString, failLine);
    QFETCH(qint64, interval);

    const QDateTime expiry = expiryOf(QStringLiteral("a-cert.pem"));
    SslConfiguration config;
    // Ten days before expiry, so the first load starts the 432000000 ms timer that the "untouched"
    // rows expect to find again.
    config.setClock([=]() { return expiry.addSecs(-864000); });
    config.load(path(QStringLiteral("a-cert.pem")), path(QStringLiteral("a-key.pem")), QString(), QSslSocket::VerifyPeer);
    const QSslConfiguration working = config.sslConfiguration();
    // Created after the first load, so it counts only what the refused one emits.
    QSignalSpy changedSpy(&config, &SslConfiguration::sslConfigurationChanged);
    g_lines.clear();

    // For an empty name path() would return the temporary directory itself, while "no chain" is
    // expressed by an empty path.
    const QString chainPath = chain.isEmpty() ? QString() : path(chain);
    config.load(path(cert), path(key), chainPath, QSslSocket::QueryPeer);
    QCOMPARE(changedSpy.count(), 0);
    QCOMPARE(config.sslConfiguration(), working);
    QCOMPARE(config.refreshInterval(), interval);
    QCOMPARE(config.crtPath(), path(cert));
    QCOMPARE(config.keyPath(), path(key));
    QCOMPARE(config.fullchainPath(), chainPath);
    // The getter reports the mode last asked for, while the configuration compared above still
    // carries VerifyPeer from the first load.
    QCOMPARE(config.peerVerifyMode(), QSslSocket::QueryPeer);
    QString expected = failLine;
    // arg() would fill the lowest marker present, so a line with only %3 would receive the
    // certificate path.
    expected.replace(QLatin1String("%1"), path(cert)).replace(QLatin1String("%2"), path(key)).replace(QLatin1String("%3"), chainPath);
    QCOMPARE(g_lines.filter(expected).size(), 1);
}

void TestSslConfiguration::missingFileHasNoEffect()
{
    SslConfiguration config;
    config.load(path(QStringLiteral("a-cert.pem")), path(QStringLiteral("a-key.pem")), QString(), QSslSocket::VerifyPeer);
    const QSslConfiguration working = config.sslConfiguration();
    // Taken as found, not as a constant, because this test runs on the real clock.
    const qint64 interval = config.refreshInterval();
    QSignalSpy changedSpy(&config, &SslConfiguration::sslConfigurationChanged);
    g_lines.clear();

    // Each call has one existing and one missing file, so either gap alone must be enough to stop
    // load().
    config.load(path(QStringLiteral("b-cert.pem")), path(QStringLiteral("missing-key.pem")), QString(), QSslSocket::QueryPeer);
    config.load(path(QStringLiteral("missing-cert.pem")), path(QStringLiteral("b-key.pem")), QString(), QSslSocket::QueryPeer);
    QCOMPARE(changedSpy.count(), 0);
    QCOMPARE(config.sslConfiguration(), working);
    QCOMPARE(config.crtPath(), path(QStringLiteral("a-cert.pem")));
    QCOMPARE(config.keyPath(), path(QStringLiteral("a-key.pem")));
    QCOMPARE(config.peerVerifyMode(), QSslSocket::VerifyPeer);
    QCOMPARE(config.refreshInterval(), interval);
    // Not even the "CERT Refresh" line appears, so the missing file is noticed before anything is
    // logged.
    QCOMPARE(g_lines, QStringList());
}

// Renewed files written over the old ones are picked up by the timer alone.
void TestSslConfiguration::reloadPicksUpRenewedFiles()
{
    // A directory of its own, since this test overwrites its files and the shared ones must stay
    // as they are.
    QTemporaryDir live;
    QVERIFY(live.isValid());
    const QString certPath = live.filePath(QStringLiteral("cert.pem"));
    const QString keyPath = live.filePath(QStringLiteral("key.pem"));
    QVERIFY(writeFile(certPath, readFile(path(QStringLiteral("a-cert.pem")))));
    QVERIFY(writeFile(keyPath, readFile(path(QStringLiteral("a-key.pem")))));

    const QDateTime expiry = expiryOf(QStringLiteral("a-cert.pem"));
    SslConfiguration config;
    // Cuts the wait between reloads from 60000 ms to 20 ms; set before load() so that the first
    // timer already uses it.
    config.setRetryInterval(20);
    config.setClock([=]() { return expiry.addSecs(1); }); // expired: retry interval
    QSignalSpy changedSpy(&config, &SslConfiguration::sslConfigurationChanged);
    config.load(certPath, keyPath, QString(), QSslSocket::VerifyPeer);
    // An expired certificate is still taken into use; only the interval differs.
    QCOMPARE(changedSpy.count(), 1);
    QCOMPARE(config.refreshInterval(), qint64(20));

    // Half a renewal (new certificate, old key) is not taken; the complete one is.
    QVERIFY(writeFile(certPath, readFile(path(QStringLiteral("b-cert.pem")))));
    // The QTRY macros run the event loop, which the reload timer needs to fire. Several retries
    // may happen before the check, hence "at least one".
    QTRY_VERIFY(g_lines.filter(QStringLiteral("FAIL Unusable certificate or key")).size() >= 1);
    QCOMPARE(changedSpy.count(), 1);
    QVERIFY(writeFile(keyPath, readFile(path(QStringLiteral("b-key.pem")))));
    QTRY_COMPARE(changedSpy.count(), 2);
    QCOMPARE(config.sslConfiguration().localCertificate(), QSslCertificate(readFile(path(QStringLiteral("b-cert.pem")))));
    QCOMPARE(config.sslConfiguration().privateKey(), QSslKey(readFile(path(QStringLiteral("b-key.pem"))), QSsl::Rsa));
}

// Supplies main() with an application object, which the timers need. The moc output is included
// below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSslConfiguration)
#include "tst_sslconfiguration.moc"
