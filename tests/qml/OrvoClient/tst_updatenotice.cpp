// The update notice in the window: a periodic check of the real update service against the
// update server's stand-in (updateserver.py) finds a newer version, the notice asks, shows the
// download's percentage, offers the restart and quits the program once it is on its way; a
// failure is shown and the periodic checks resume. The installer is a stand-in whose reports
// the test makes; the real one has tests of its own.

#include "support/updateserverstandin.h"
#include "support/windowfixture.h"

#include "foundation/asyncresult.h"
#include "update/iplatformupdate.h"
#include "update/updateservice.h"

#include <QJsonDocument>
#include <QQmlEngine>
#include <QSignalSpy>

namespace {

class StandInInstaller : public IPlatformUpdate
{
public:
    explicit StandInInstaller(QObject* parent)
        : IPlatformUpdate(parent)
    {
    }
    void update(int, const UpdateService::VersionInfo&) override { ++updates; }
    bool awaitsProgramEnd() const override { return updates > 0; }
    int updates = 0;
};

const char* const NewerAnswer =
    "{\"success\": true, \"result\": {\"latestVersion\": \"1.7.6\", \"lastCompatibleVersion\": \"1.0\","
    " \"update\": {\"url\": \"https://127.0.0.1/update.tar.gz\", \"hash\": {\"sha256\": \"00\"}}}}";

} // namespace

class TestUpdateNotice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void laterResumesTheChecks();
    void installAndRestart();
    void failureIsShown_data();
    void failureIsShown();
    void loginInstallsARequiredUpdate();
    void loginWithoutUpdate_data();
    void loginWithoutUpdate();

private:
    // Runs a first check, then lets four hours pass on the service's clock and ticks: the
    // periodic check finds the newer version.
    void findUpdatePeriodically();
    // The notice has finished opening (keys reach it only then).
    bool waitUntilOpened()
    {
        return QTest::qWaitFor(
            [this] { return m_window->object(QStringLiteral("update.notice"))->property("opened").toBool(); }, 5000);
    }

    UpdateServerStandIn m_server;
    std::unique_ptr<WindowFixture> m_window;
    StandInInstaller* m_installer = nullptr;
    QDateTime m_now;
};

void TestUpdateNotice::initTestCase()
{
    if (UpdateServerStandIn::python().isEmpty() || UpdateServerStandIn::script().isEmpty())
        QSKIP("VELTRANE_PYTHON3 and VELTRANE_UPDATESERVER are not set (run through ctest)");
    QVERIFY(m_server.start());
    m_server.setVersionAnswer(QString(), NewerAnswer);
}

void TestUpdateNotice::init()
{
    m_window = std::make_unique<WindowFixture>();
    QVERIFY(m_window->open());
    UpdateService& service = m_window->updateService();
    m_installer = new StandInInstaller(&service);
    service.setPlatformUpdate(m_installer);
    service.setUpdateServerUrl(m_server.url(UpdateServerStandIn::Plain).toString());
    m_now = QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    service.setClock([this] { return m_now; });
}

void TestUpdateNotice::cleanup()
{
    m_window.reset();
}

void TestUpdateNotice::findUpdatePeriodically()
{
    UpdateService& service = m_window->updateService();
    bool firstDone = false;
    connect(service.checkForUpdates(QString()), &AsyncResult::finished, this, [&firstDone] { firstDone = true; });
    QVERIFY(QTest::qWaitFor([&] { return firstDone; }, 10000));
    // A check on demand is the login's business: no notice.
    QVERIFY(!m_window->isOpen(QStringLiteral("update.notice")));

    m_now = m_now.addSecs(UpdateService::PeriodicCheckSeconds);
    QVERIFY(QMetaObject::invokeMethod(&service, "onPeriodicUpdate"));
    QVERIFY(QTest::qWaitFor([&] { return m_window->isOpen(QStringLiteral("update.notice")); }, 10000));
    QVERIFY(waitUntilOpened());
    QCOMPARE(m_window->text(QStringLiteral("update.message")),
             QStringLiteral("Eine neue Version von Veltrane ist verfügbar. Möchtest du sie jetzt installieren?"));
    // Nothing is checked while the user decides.
    QVERIFY(!service.periodicChecksActive());
    QCOMPARE(m_window->accessibilityFaults(), QStringList());
}

void TestUpdateNotice::laterResumesTheChecks()
{
    findUpdatePeriodically();
    QTest::keyClick(m_window->window(), Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([&] { return !m_window->isOpen(QStringLiteral("update.notice")); }, 5000));
    QCOMPARE(m_installer->updates, 0);
    QVERIFY(m_window->updateService().periodicChecksActive());
}

void TestUpdateNotice::installAndRestart()
{
    findUpdatePeriodically();
    UpdateService& service = m_window->updateService();
    m_window->click(QStringLiteral("update.accept"));
    QCOMPARE(m_installer->updates, 1);

    Q_EMIT m_installer->updateStarted();
    QCOMPARE(service.state(), UpdateService::Updating);
    Q_EMIT m_installer->downloadProgress(1, 2);
    QVERIFY(QTest::qWaitFor([&] { return m_window->isOpen(QStringLiteral("update.notice")); }, 5000));
    QCOMPARE(m_window->text(QStringLiteral("update.message")), QStringLiteral("Update wird heruntergeladen... 50 %"));
    QVERIFY(m_window->isOpen(QStringLiteral("update.progress")));
    // The download is not left by a key.
    QTest::keyClick(m_window->window(), Qt::Key_Escape);
    QTest::keyClick(m_window->window(), Qt::Key_Return);
    QVERIFY(m_window->isOpen(QStringLiteral("update.notice")));
    QCOMPARE(m_window->accessibilityFaults(), QStringList());

    Q_EMIT m_installer->updateSucceeded();
    QCOMPARE(m_window->text(QStringLiteral("update.message")),
             QStringLiteral("Das Update ist installiert. Veltrane startet neu, um es zu verwenden."));
    QCOMPARE(m_window->text(QStringLiteral("update.accept")), QStringLiteral("Neu starten"));
    QSignalSpy restarted(&service, &UpdateService::applicationRestarted);
    QSignalSpy quit(&m_window->engine(), &QQmlEngine::quit);
    QVERIFY(waitUntilOpened());
    QTest::keyClick(m_window->window(), Qt::Key_Return);
    QCOMPARE(restarted.size(), 1);
    QCOMPARE(quit.size(), 1);
    // An installed update waits for the program's end: no check may start another.
    QVERIFY(!service.periodicChecksActive());
}

void TestUpdateNotice::failureIsShown_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::newRow("installation failed") << QByteArray("updateFailed");
    QTest::newRow("download failed") << QByteArray("networkError");
}

void TestUpdateNotice::failureIsShown()
{
    QFETCH(QByteArray, report);
    findUpdatePeriodically();
    UpdateService& service = m_window->updateService();
    m_window->click(QStringLiteral("update.accept"));
    Q_EMIT m_installer->updateStarted();
    QVERIFY(QMetaObject::invokeMethod(m_installer, report.constData()));
    QVERIFY(QTest::qWaitFor([&] { return m_window->isOpen(QStringLiteral("update.notice")); }, 5000));
    QCOMPARE(m_window->text(QStringLiteral("update.message")),
             QStringLiteral("Das Update konnte nicht installiert werden. Du arbeitest mit der bisherigen Version weiter."));
    QCOMPARE(service.state(), UpdateService::Idle);
    QVERIFY(!m_window->isOpen(QStringLiteral("update.later")));
    QVERIFY(waitUntilOpened());
    m_window->click(QStringLiteral("update.accept"));
    QVERIFY(QTest::qWaitFor([&] { return !m_window->isOpen(QStringLiteral("update.notice")); }, 5000));
    QVERIFY(service.periodicChecksActive());
}

// A cloud login first asks the update server; a required update is installed with its progress
// on the login page and the program restarts, no login taking place.
void TestUpdateNotice::loginInstallsARequiredUpdate()
{
    UpdateService& service = m_window->updateService();
    QObject* page = m_window->item(QStringLiteral("login.page"));
    QVERIFY(page);
    QSignalSpy sessionStates(&m_window->session(), &OrvoSession::stateChanged);
    const QVariantMap account{{"mode", "cloud"}, {"user", "eva"}};
    QVERIFY(QMetaObject::invokeMethod(page, "checkForUpdateThenLogin", Q_ARG(QVariant, account),
                                      Q_ARG(QVariant, QStringLiteral("geheim"))));
    QVERIFY(QTest::qWaitFor([&] { return m_installer->updates == 1; }, 10000));
    Q_EMIT m_installer->updateStarted();
    Q_EMIT m_installer->downloadProgress(3, 4);
    QCOMPARE(m_window->text(QStringLiteral("login.updateStatus")), QStringLiteral("Update wird heruntergeladen... 75 %"));
    // The periodic notice stays out of it.
    QVERIFY(!m_window->isOpen(QStringLiteral("update.notice")));

    QSignalSpy restarted(&service, &UpdateService::applicationRestarted);
    QSignalSpy quit(&m_window->engine(), &QQmlEngine::quit);
    Q_EMIT m_installer->updateSucceeded();
    QCOMPARE(restarted.size(), 1);
    QCOMPARE(quit.size(), 1);
    QCOMPARE(sessionStates.size(), 0);
}

void TestUpdateNotice::loginWithoutUpdate_data()
{
    QTest::addColumn<QString>("accountName");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("up to date") << "acme" << QByteArray("{\"success\": true, \"result\": {\"latestVersion\": \"0.0.1\"}}");
    QTest::newRow("failed answer") << "beta" << QByteArray("{\"success\": false}");
}

// Being up to date, or an answer without success, lets the login go on with this version.
void TestUpdateNotice::loginWithoutUpdate()
{
    QFETCH(QString, accountName);
    QFETCH(QByteArray, answer);
    m_server.setVersionAnswer(accountName, answer);
    QObject* page = m_window->item(QStringLiteral("login.page"));
    QVERIFY(page);
    const QVariantMap account{{"mode", "cloud"}, {"user", "eva"}, {"account", accountName}};
    QVERIFY(QMetaObject::invokeMethod(page, "checkForUpdateThenLogin", Q_ARG(QVariant, account),
                                      Q_ARG(QVariant, QStringLiteral("geheim"))));
    QVERIFY(QTest::qWaitFor([&] { return m_window->session().state() != OrvoSession::NotConnected; }, 10000));
    QCOMPARE(m_installer->updates, 0);
}

QTEST_MAIN(TestUpdateNotice)
#include "tst_updatenotice.moc"
