// The password hashes of the accounts on their way into the desktop's secret store and back.
// CTest runs this twice: inside a private D-Bus session with an unlocked GNOME keyring
// (VELTRANE_SECRET_STORE=keyring, see with-keyring.sh) and without a session bus
// (VELTRANE_SECRET_STORE=none), where a hash lasts for the run only.

#include "settings/orvosettings.h"
#include "settings/passwordstore.h"

#include "foundation/cryptoutil.h"

#include <QDirIterator>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString Hash = CryptoUtil::makePassHash(QStringLiteral("geheim"));

QJsonObject networkAccount(const QString& user)
{
    return QJsonObject{ { QStringLiteral("user"), user }, { QStringLiteral("url"), QStringLiteral("https://srv:1337") } };
}

bool withKeyring()
{
    return qgetenv("VELTRANE_SECRET_STORE") == "keyring";
}

} // namespace

class tst_PasswordStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void hashStaysOffTheDisk();
    void nextRunReadsTheHashBack();
    void emptyHashRemovesTheEntry();
    void hashSetDuringReadWins();
    void hashSetJustBeforeTheEndIsWritten();

private:
    // The secrets that secret-tool finds for the account's key under this program's service name.
    QString lookUp(const QJsonObject& account);
    void waitForJobs(OrvoSettings& settings);
    // Files under the private home that hold text.
    QStringList filesContaining(const QByteArray& text) const;

    std::unique_ptr<QTemporaryDir> m_home;
};

void tst_PasswordStore::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("HalvernQuay"));
    QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
    const QByteArray store = qgetenv("VELTRANE_SECRET_STORE");
    QVERIFY2(store == "keyring" || store == "none", "VELTRANE_SECRET_STORE must be keyring or none");
    if (!withKeyring())
        QVERIFY(!qgetenv("DBUS_SESSION_BUS_ADDRESS").startsWith("unix:"));
}

void tst_PasswordStore::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    const QString config = m_home->path() + QStringLiteral("/config");
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
}

void tst_PasswordStore::cleanup()
{
    m_home.reset();
}

QString tst_PasswordStore::lookUp(const QJsonObject& account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), { QStringLiteral("search"), QStringLiteral("user"),
                                                OrvoSettings::accountKey(account), QStringLiteral("server"),
                                                QCoreApplication::applicationName() });
    if (!tool.waitForFinished(30000))
        return QStringLiteral("secret-tool did not finish");
    // secret-tool prints each item's fields, the secret among them, on standard output and the
    // attributes on standard error.
    const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'));
    QStringList secrets;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("secret = ")))
            secrets.append(line.mid(9));
    }
    return secrets.join(QLatin1Char(','));
}

void tst_PasswordStore::waitForJobs(OrvoSettings& settings)
{
    QTRY_COMPARE_WITH_TIMEOUT(settings.passwordStore()->pendingJobs(), 0, 20000);
}

QStringList tst_PasswordStore::filesContaining(const QByteArray& text) const
{
    QStringList found;
    QDirIterator it(m_home->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found.append(file.fileName());
    }
    return found;
}

void tst_PasswordStore::hashStaysOffTheDisk()
{
    const QJsonObject anna = networkAccount(QStringLiteral("anna"));
    OrvoSettings settings;
    settings.load();
    QJsonObject withPass = anna;
    withPass.insert(QStringLiteral("pass"), Hash);
    settings.updateCurrentAccount(withPass);
    waitForJobs(settings);
    settings.save();

    QCOMPARE(settings.passHash(anna), Hash);
    QVERIFY(QFile::exists(m_home->path() + QStringLiteral("/config/HalvernQuay/Veltrane.conf")));
    QCOMPARE(filesContaining(Hash.toLatin1()), QStringList());
    QCOMPARE(lookUp(anna), withKeyring() ? Hash : QString());
}

void tst_PasswordStore::nextRunReadsTheHashBack()
{
    const QJsonObject anna = networkAccount(QStringLiteral("anna"));
    const QJsonObject ben = networkAccount(QStringLiteral("ben"));
    {
        OrvoSettings first;
        first.load();
        first.setAccounts(QJsonArray{ anna, ben });
        first.setPassword(anna, QStringLiteral("geheim"));
        first.updateCurrentAccount(anna);
        waitForJobs(first);
    }
    OrvoSettings next;
    QSignalSpy passwords(&next, &OrvoSettings::passwordsChanged);
    next.load();
    waitForJobs(next);
    QCOMPARE(next.hasPassword(anna), withKeyring());
    QCOMPARE(next.passHash(anna), withKeyring() ? Hash : QString());
    QVERIFY(!next.hasPassword(ben));
    // anna is in the list and the current account: read once, announced once.
    QCOMPARE(passwords.count(), withKeyring() ? 1 : 0);
}

void tst_PasswordStore::emptyHashRemovesTheEntry()
{
    const QJsonObject anna = networkAccount(QStringLiteral("anna"));
    OrvoSettings settings;
    settings.setPassHash(anna, Hash);
    waitForJobs(settings);
    QCOMPARE(lookUp(anna), withKeyring() ? Hash : QString());
    settings.setPassHash(anna, QString());
    waitForJobs(settings);
    QVERIFY(!settings.hasPassword(anna));
    QCOMPARE(lookUp(anna), QString());

    OrvoSettings next;
    next.updateCurrentAccount(anna);
    next.load();
    waitForJobs(next);
    QVERIFY(!next.hasPassword(anna));
}

void tst_PasswordStore::hashSetDuringReadWins()
{
    const QJsonObject anna = networkAccount(QStringLiteral("anna"));
    {
        OrvoSettings first;
        first.updateCurrentAccount(anna);
        first.setPassword(anna, QStringLiteral("alt"));
        waitForJobs(first);
    }
    OrvoSettings next;
    next.load();
    // The read of the old hash is under way while the login page hands over the new password.
    QVERIFY(!withKeyring() || next.passwordStore()->pendingJobs() > 0);
    next.setPassword(anna, QStringLiteral("geheim"));
    waitForJobs(next);
    QCOMPARE(next.passHash(anna), Hash);
    QCOMPARE(lookUp(anna), withKeyring() ? Hash : QString());
}

void tst_PasswordStore::hashSetJustBeforeTheEndIsWritten()
{
    const QJsonObject anna = networkAccount(QStringLiteral("anna"));
    auto settings = std::make_unique<OrvoSettings>();
    settings->setPassHash(anna, Hash);
    settings.reset();
    if (withKeyring())
        QTRY_COMPARE_WITH_TIMEOUT(lookUp(anna), Hash, 20000);
    // The job reports to nobody once the settings are gone; nothing may be left waiting for it.
    QTest::qWait(200);
    QCOMPARE(lookUp(anna), withKeyring() ? Hash : QString());
}

QTEST_MAIN(tst_PasswordStore)
#include "tst_passwordstore.moc"
