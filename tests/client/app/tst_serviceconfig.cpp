// The vendor's service addresses: defaults that reach nothing a company runs, a file beside the
// server configuration that overrides them key by key, a mail password read only from a file
// nobody else may read, and plain transports only towards this machine.

#include "app/serviceconfig.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// Each test builds its configuration with ServiceConfig::fromFile(), from a file made by write()
// or from a path that does not exist, and compares the fields. The URL check at the end needs no
// file.
class TestServiceConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void defaultsReachNoCompanyHost();
    void fileOverridesKeyByKey();
    void mailPasswordOnlyFromPrivateFile_data();
    void mailPasswordOnlyFromPrivateFile();
    void unreadableFileKeepsDefaults_data();
    void unreadableFileKeepsDefaults();
    void allowedTransports_data();
    void allowedTransports();

private:
    // Writes the content as a configuration file in a folder of its own and returns its path, or
    // an empty string if writing failed. By default only the owner may read it, so the password
    // rule does not interfere.
    QString write(const QByteArray& content, QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QTemporaryDir m_dir;
    // Numbers the folders, so no test finds a file left by another one.
    int m_files = 0;
};

void TestServiceConfig::initTestCase()
{
    // The expected defaults carry this domain, as in "accounts.vendor.example", so it is set
    // before the first configuration is built.
    QCoreApplication::setOrganizationDomain(QStringLiteral("vendor.example"));
    QVERIFY(m_dir.isValid());
}

QString TestServiceConfig::write(const QByteArray& content, QFileDevice::Permissions permissions)
{
    const QString folder = m_dir.filePath(QString::number(++m_files));
    QDir().mkpath(folder);
    // pathBeside() takes the path of the server configuration and gives that of the service file
    // next to it. The server.cfg named here is never created; its path is enough.
    const QString path = ServiceConfig::pathBeside(folder + QStringLiteral("/server.cfg"));
    QFile file(path);
    // A short write counts as a failure too, as write() returns the number of bytes it took.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    file.close();
    // Set after writing and closing, because some rows take the write permission away from the
    // owner as well.
    QFile::setPermissions(path, permissions);
    return path;
}

void TestServiceConfig::defaultsReachNoCompanyHost()
{
    // Neither the folder nor the file exists, which has to give the defaults.
    const ServiceConfig config = ServiceConfig::fromFile(m_dir.filePath(QStringLiteral("missing/services.cfg")));
    QCOMPARE(config.accountServiceUrl, QUrl(QStringLiteral("https://accounts.vendor.example")));
    QCOMPARE(config.webHost, QStringLiteral("www.vendor.example"));
    QCOMPARE(config.updateServerUrl, QUrl(QStringLiteral("wss://updates.vendor.example")));
    QCOMPARE(config.updateKeyFile, QCoreApplication::applicationDirPath() + QStringLiteral("/update-key.pem"));
    QVERIFY(config.feedbackMail.host.isEmpty());
    QVERIFY(config.feedbackMail.password.isEmpty());
    // The port has a default even while no mail host is set.
    QCOMPARE(config.feedbackMail.port, 587);
}

void TestServiceConfig::fileOverridesKeyByKey()
{
    // Leaves out webHost, updateServerUrl and the mail port, which therefore have to keep their
    // defaults.
    const QString path = write(R"({"accountServiceUrl": "https://127.0.0.1:4443", "updateKeyFile": "keys/update.pem",
                                   "feedbackMail": {"host": "mail.firma.example", "user": "fb"}})");
    const ServiceConfig config = ServiceConfig::fromFile(path);
    QCOMPARE(config.accountServiceUrl, QUrl(QStringLiteral("https://127.0.0.1:4443")));
    QCOMPARE(config.webHost, QStringLiteral("www.vendor.example"));
    QCOMPARE(config.updateServerUrl, QUrl(QStringLiteral("wss://updates.vendor.example")));
    // A relative key file counts from the folder of the configuration file, not from the working
    // folder or the program's folder, where the default lies.
    QCOMPARE(config.updateKeyFile, QFileInfo(path).dir().filePath(QStringLiteral("keys/update.pem")));
    QCOMPARE(config.feedbackMail.host, QStringLiteral("mail.firma.example"));
    QCOMPARE(config.feedbackMail.user, QStringLiteral("fb"));
    // The nested mail object is merged key by key as well: host and user come from the file, the
    // port stays 587.
    QCOMPARE(config.feedbackMail.port, 587);

    // Replaces the configuration for the whole process, and it stays replaced for the tests that
    // follow; those look at objects they build themselves.
    ServiceConfig::setCurrent(config);
    QCOMPARE(ServiceConfig::current().feedbackMail.host, QStringLiteral("mail.firma.example"));
}

void TestServiceConfig::mailPasswordOnlyFromPrivateFile_data()
{
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("taken");
    // Permissions travel through the int column as plain bits and are cast back in the test.
    QTest::newRow("owner alone") << int(QFileDevice::ReadOwner | QFileDevice::WriteOwner) << true;
    QTest::newRow("group may read") << int(QFileDevice::ReadOwner | QFileDevice::ReadGroup) << false;
    QTest::newRow("anyone may read") << int(QFileDevice::ReadOwner | QFileDevice::ReadOther) << false;
}

void TestServiceConfig::mailPasswordOnlyFromPrivateFile()
{
    QFETCH(int, permissions);
    QFETCH(bool, taken);
    const QString path = write(R"({"feedbackMail": {"host": "mail.example", "password": "geheim-42"}})",
                               QFileDevice::Permissions(permissions));
    if (!taken)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("password is ignored: others may read")));
    const ServiceConfig config = ServiceConfig::fromFile(path);
    // In the rows readable by others the password is dropped, but the host from the same file is
    // still taken.
    QCOMPARE(config.feedbackMail.password, taken ? QStringLiteral("geheim-42") : QString());
    QCOMPARE(config.feedbackMail.host, QStringLiteral("mail.example"));
}

void TestServiceConfig::unreadableFileKeepsDefaults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not json") << QByteArray("accountServiceUrl = https://x");
    // Valid JSON, but an array has no keys to read, so it is treated like text that is no JSON.
    QTest::newRow("array") << QByteArray(R"(["https://x"])");
}

void TestServiceConfig::unreadableFileKeepsDefaults()
{
    QFETCH(QByteArray, content);
    // Has to come before fromFile(). It keeps the warning out of the log and also fails the test
    // if the warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("holds no JSON object")));
    const ServiceConfig config = ServiceConfig::fromFile(write(content));
    QCOMPARE(config.accountServiceUrl, ServiceConfig().accountServiceUrl);
}

void TestServiceConfig::allowedTransports_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https anywhere") << "https://accounts.vendor.example/x" << true;
    QTest::newRow("wss anywhere") << "wss://updates.vendor.example" << true;
    QTest::newRow("http localhost") << "http://localhost:8080" << true;
    QTest::newRow("ws loopback v4") << "ws://127.0.0.7:9000" << true;
    QTest::newRow("http loopback v6") << "http://[::1]:8080" << true;
    QTest::newRow("http elsewhere") << "http://accounts.vendor.example" << false;
    // A private address is still another machine, so plain ws is refused.
    QTest::newRow("ws private network") << "ws://192.168.1.5" << false;
    // The host has to match as a whole; beginning with "localhost" is not enough.
    QTest::newRow("localhost as a subdomain") << "http://localhost.vendor.example" << false;
    // The host is local, so the refusal comes from the scheme.
    QTest::newRow("ftp") << "ftp://localhost" << false;
    // An allowed scheme does not help a URL without a host.
    QTest::newRow("no host") << "https://" << false;
}

void TestServiceConfig::allowedTransports()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(ServiceConfig::isAllowedTransport(QUrl(url)), allowed);
}

// A QCoreApplication is enough here; applicationDirPath() needs one.
QTEST_GUILESS_MAIN(TestServiceConfig)
#include "tst_serviceconfig.moc"
