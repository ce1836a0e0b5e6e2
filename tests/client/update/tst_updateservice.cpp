// The update service against the update server's stand-in (updateserver.py, the Python
// websockets package): the version query and its answers, the TLS rules of the check, the
// periodic schedule on the service's own clock, the installer's reports and the restart.

#include "app/applocation.h"
#include "app/serviceconfig.h"
#include "foundation/asyncresult.h"
#include "support/updateserverstandin.h"
#include "update/iplatformupdate.h"
#include "update/updateservice.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds the JSON text of a successful version answer whose latestVersion is the given text. The
// package values are fixed, so versionAnswerIsRead can compare them one by one; the signature is
// base64 here and is expected decoded there.
QByteArray answer(const QString& latest)
{
    const QJsonObject package{ { QStringLiteral("url"), QStringLiteral("https://updates.example/veltrane.tar.gz") },
                               { QStringLiteral("hash"), QJsonObject{ { QStringLiteral("sha256"), QStringLiteral("ab12") } } },
                               { QStringLiteral("signature"), QStringLiteral("c2lnbmF0dXJl") } };
    // The same package stands under both "full" and "update". "lastCompatibleVersion" is the key
    // on the wire, while the parsed struct calls the value latestCompatibleVersion.
    const QJsonObject result{ { QStringLiteral("latestVersion"), latest },
                              { QStringLiteral("lastCompatibleVersion"), QStringLiteral("1.0") },
                              { QStringLiteral("full"), package },
                              { QStringLiteral("update"), package } };
    return QJsonDocument(QJsonObject{ { QStringLiteral("success"), true }, { QStringLiteral("result"), result } }).toJson();
}

// An installer that reports what the test makes it report.
class StandInInstaller : public IPlatformUpdate
{
public:
    explicit StandInInstaller(QObject* parent)
        : IPlatformUpdate(parent)
    {
    }
    // Only notes the call and emits nothing, so after service.update() no progress or end is
    // reported until the test emits the installer's signals itself.
    void update(int localVersion, const UpdateService::VersionInfo& info) override
    {
        updates << qMakePair(localVersion, info.update.url);
    }
    bool awaitsProgramEnd() const override { return awaiting; }

    // One entry per update() call: the packed local version and the URL of the info's update
    // package.
    QList<QPair<int, QUrl>> updates;
    // What awaitsProgramEnd() returns. A test sets it before restartApplication() to play an
    // installer whose update is waiting for the program to end.
    bool awaiting = false;
};

// The service's outcome signals, in order of emission.
class UpdateSignals
{
public:
    // Must be constructed before the action under test, since signals emitted earlier are not
    // recorded.
    explicit UpdateSignals(UpdateService& service)
    {
        // Makes one slot per signal name. The name is captured by value because the slot runs long
        // after record() has returned.
        const auto record = [this](const QString& name) { return [this, name] { names << name; }; };
        QObject::connect(&service, &UpdateService::upToDate, &m_context, record(QStringLiteral("upToDate")));
        // This signal carries a flag, so it gets its own slot: false is logged as
        // "updateRequired(0)" and true as "updateRequired(1)", which lets the tests tell the two
        // emissions apart.
        QObject::connect(&service, &UpdateService::updateRequired, &m_context,
                         [this](bool periodic) { names << QStringLiteral("updateRequired(%1)").arg(int(periodic)); });
        QObject::connect(&service, &UpdateService::networkError, &m_context, record(QStringLiteral("networkError")));
        QObject::connect(&service, &UpdateService::updateServerNotReachable, &m_context,
                         record(QStringLiteral("updateServerNotReachable")));
        QObject::connect(&service, &UpdateService::updateStarted, &m_context, record(QStringLiteral("updateStarted")));
        QObject::connect(&service, &UpdateService::updateFailed, &m_context, record(QStringLiteral("updateFailed")));
        QObject::connect(&service, &UpdateService::updateSucceeded, &m_context, record(QStringLiteral("updateSucceeded")));
        QObject::connect(&service, &UpdateService::applicationRestarted, &m_context,
                         record(QStringLiteral("applicationRestarted")));
        QObject::connect(&service, &UpdateService::progressChanged, &m_context, record(QStringLiteral("progressChanged")));
    }

    // Tests may clear this between steps to look at the signals of one step alone.
    QStringList names;

private:
    // Receiver of the connections. It is declared after names and therefore destroyed first, which
    // cuts the connections before the list they write to is gone.
    QObject m_context;
};

// Waits for the result's finished(); its values, read inside the handler (it deletes itself).
struct Outcome
{
    bool finished = false;
    // Counts the emissions, so that a result finishing twice shows up; the bool alone could not
    // tell.
    int finishCount = 0;
    bool success = false;
    QString text;
};

// Connects after the caller already holds the result, so it relies on finished() being emitted
// later, from the event loop. The handler shares ownership of the outcome, which therefore stays
// valid for the caller after the result has gone.
std::shared_ptr<Outcome> watch(AsyncResult* result)
{
    auto outcome = std::make_shared<Outcome>();
    QObject::connect(result, &AsyncResult::finished, [outcome, result] {
        outcome->finished = true;
        ++outcome->finishCount;
        outcome->success = result->isSuccess();
        outcome->text = result->result().toString();
    });
    return outcome;
}

} // namespace

// QtTest runs the private slots in the order they are declared, and runs a test once per row of
// the _data slot that bears its name.
class TestUpdateService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void packVersion_data();
    void packVersion();
    void versionAnswerIsRead();
    void check_data();
    void check();
    void silentServerEndsTheCheck();
    void newCheckEndsTheOpenOne();
    void periodicSchedule();
    void installerReports_data();
    void installerReports();
    void restartStartsTheProgramByPath();
    void restartWaitsForAnInstalledUpdate();

private:
    UpdateServerStandIn m_server;
};

// Starts the server and files one answer per account name. The tests choose an answer by the
// account they pass to checkForUpdates().
void TestUpdateService::initTestCase()
{
    // A skip in initTestCase skips all the tests of the class, so none of them runs against a
    // server that was not started.
    if (UpdateServerStandIn::python().isEmpty() || UpdateServerStandIn::script().isEmpty())
        QSKIP("VELTRANE_PYTHON3 and VELTRANE_UPDATESERVER are not set (run through ctest)");
    QVERIFY(m_server.start());
    // The three versions lie around 1.7.5, the local version the tests set as 0x01070500: one
    // above, one equal, one below.
    m_server.setVersionAnswer(QStringLiteral("newer"), answer(QStringLiteral("1.7.6")));
    m_server.setVersionAnswer(QStringLiteral("same"), answer(QStringLiteral("1.7.5")));
    m_server.setVersionAnswer(QStringLiteral("older"), answer(QStringLiteral("1.7.4")));
    // The version here is far above the local one. If the check ignored the missing success, it
    // would report an update and the row would fail.
    m_server.setVersionAnswer(QStringLiteral("failing"), R"({"success": false, "result": {"latestVersion": "9.0"}})");
    m_server.setVersionAnswer(QStringLiteral("nosuccess"), R"({"result": {"latestVersion": "9.0"}})");
    // Valid JSON, but an array at the top instead of an object, even though the object inside it
    // claims success.
    m_server.setVersionAnswer(QStringLiteral("array"), R"([{"success": true}])");
    m_server.setVersionAnswer(QStringLiteral("text"), "not json");
    m_server.trustCertificate();
}

// The packed form holds major, minor and patch in the three upper bytes and leaves the lowest byte
// zero: 1.7.5 is 1 << 24 | 7 << 16 | 5 << 8, or 0x01070500.
void TestUpdateService::packVersion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("packed");
    QTest::newRow("1.7.5") << "1.7.5" << 0x01070500;
    // Numbers that are absent count as zero.
    QTest::newRow("2") << "2" << 0x02000000;
    // A fourth number is dropped, it does not land in the lowest byte.
    QTest::newRow("four numbers") << "1.2.3.4" << 0x01020300;
    QTest::newRow("no digits") << "latest" << 0;
    // Numbers are picked out from between other characters. 1, 7 and 6 fill the three fields, and
    // the 2 of "beta2" is a fourth number and is ignored.
    QTest::newRow("words between") << "v1.7.6-beta2" << 0x01070600;
    // 300 spills into the major field, as the server packs it.
    QTest::newRow("1.300.0 is 1.44.0") << "1.300.0" << 0x012C0000;
    // The top bit is set, so the packed value is negative as an int; the cast gives the literal
    // the same type as the column.
    QTest::newRow("255.255.255") << "255.255.255" << int(0xFFFFFF00);
}

void TestUpdateService::packVersion()
{
    QFETCH(QString, text);
    QFETCH(int, packed);
    QCOMPARE(UpdateService::packVersion(text), packed);
}

// Covers the parser without a server: the field mapping, the packing of both versions, the
// decoding of the signature, and the debug output.
void TestUpdateService::versionAnswerIsRead()
{
    const QJsonObject answerObject = QJsonDocument::fromJson(answer(QStringLiteral("1.8"))).object();
    const QJsonObject result = answerObject.value(QStringLiteral("result")).toObject();
    // The parser takes the inner "result" object, not the whole answer; looking at "success" is
    // left to the caller.
    const UpdateService::VersionInfo info = UpdateService::parseVersionInfo(result);
    QCOMPARE(info.latestVersion, 0x01080000);
    QCOMPARE(info.latestCompatibleVersion, 0x01000000);
    QCOMPARE(info.update.url, QUrl(QStringLiteral("https://updates.example/veltrane.tar.gz")));
    QCOMPARE(info.update.sha256, QStringLiteral("ab12"));
    // The bytes after base64 decoding, not the text that stood in the answer.
    QCOMPARE(info.update.signature, QByteArray("signature"));

    QString text;
    // The temporary QDebug writes into text and is destroyed at the end of this statement, so the
    // text is complete when it is compared. The expected output has no line for the signature, and
    // the versions print in hex without a leading zero.
    QDebug(&text) << info;
    QCOMPARE(text, QStringLiteral("UpdateService::VersionInfo {\n"
                                  "  latestVersion = 0x1080000\n"
                                  "  latestCompatibleVersion = 0x1000000\n"
                                  "  full = UpdateService::VersionOption {\n"
                                  "    url = https://updates.example/veltrane.tar.gz\n"
                                  "    sha256 = ab12\n"
                                  "  }\n"
                                  "  update = UpdateService::VersionOption {\n"
                                  "    url = https://updates.example/veltrane.tar.gz\n"
                                  "    sha256 = ab12\n"
                                  "  }\n"
                                  "} "));
}

// The server column holds a label that check() turns into a URL. A label it does not know falls
// through to its last branch, the closed port, so a misspelt one would quietly test that instead.
void TestUpdateService::check_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("signal");

    const QString plain = QStringLiteral("plain 127.0.0.1");
    QTest::newRow("newer") << plain << "newer" << "update_required" << true << "updateRequired(0)";
    QTest::newRow("same") << plain << "same" << "up_to_date" << true << "upToDate";
    // A server version below the local one is no downgrade offer: 0x01070400 against 0x01070500
    // counts as up to date.
    QTest::newRow("older") << plain << "older" << "up_to_date" << true << "upToDate";
    // An answer that is a JSON object without a true "success" ends as a network error. The array
    // and the plain text further down are no JSON objects and end as an unreachable server.
    QTest::newRow("success false") << plain << "failing" << "network_error" << false << "networkError";
    QTest::newRow("success missing") << plain << "nosuccess" << "network_error" << false << "networkError";
    QTest::newRow("array") << plain << "array" << "update_server_not_reachable" << false << "updateServerNotReachable";
    QTest::newRow("not json") << plain << "text" << "update_server_not_reachable" << false << "updateServerNotReachable";
    QTest::newRow("server absent") << "absent" << "newer" << "update_server_not_reachable" << false
                                   << "updateServerNotReachable";
    QTest::newRow("trusted certificate") << "trusted 127.0.0.1" << "newer" << "update_required" << true << "updateRequired(0)";
    // The check tolerates a self-signed certificate on "localhost" only.
    QTest::newRow("self-signed on localhost") << "untrusted localhost" << "newer" << "update_required" << true
                                              << "updateRequired(0)";
    // Same listener as in the row above; only the host name in the URL differs, and that alone
    // turns the result.
    QTest::newRow("self-signed on 127.0.0.1") << "untrusted 127.0.0.1" << "newer" << "update_server_not_reachable" << false
                                              << "updateServerNotReachable";
    // The client starts a TLS handshake on a port that speaks plain WebSocket, so the connection
    // cannot come up.
    QTest::newRow("wss without TLS") << "wss on plain" << "newer" << "update_server_not_reachable" << false
                                     << "updateServerNotReachable";
    QTest::newRow("https scheme") << "https" << "newer" << "update_server_not_reachable" << false << "updateServerNotReachable";
    // Names under .invalid are reserved and never resolve, so this row contacts no real host.
    QTest::newRow("ws to another host") << "ws remote" << "newer" << "update_server_not_reachable" << false
                                        << "updateServerNotReachable";
}

// Runs one check from start to end and compares four views of its outcome: the result object, the
// service's state, its signals, and the query the server received.
void TestUpdateService::check()
{
    QFETCH(QString, server);
    QFETCH(QString, account);
    QFETCH(QString, result);
    QFETCH(bool, success);
    QFETCH(QString, signal);

    QString url;
    if (server == QLatin1String("plain 127.0.0.1"))
        url = m_server.url(UpdateServerStandIn::Plain).toString();
    else if (server == QLatin1String("trusted 127.0.0.1"))
        url = m_server.url(UpdateServerStandIn::Trusted).toString();
    else if (server == QLatin1String("untrusted localhost"))
        url = m_server.url(UpdateServerStandIn::Untrusted, QStringLiteral("localhost")).toString();
    else if (server == QLatin1String("untrusted 127.0.0.1"))
        url = m_server.url(UpdateServerStandIn::Untrusted).toString();
    else if (server == QLatin1String("wss on plain"))
        url = QStringLiteral("wss://127.0.0.1:%1").arg(m_server.port(UpdateServerStandIn::Plain));
    else if (server == QLatin1String("https"))
        url = m_server.url(UpdateServerStandIn::Trusted, QStringLiteral("127.0.0.1"), QStringLiteral("http")).toString();
    else if (server == QLatin1String("ws remote"))
        url = QStringLiteral("ws://updates.example.invalid");
    else {
        // A port that was free a moment ago: nothing listens there.
        QTcpServer closed;
        // Listening without a port number lets the system pick a free one.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The port has to be read while the socket listens; after close() serverPort() returns 0.
        url = QStringLiteral("ws://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
    }

    UpdateService service;
    // The service is the installer's parent, so the installer is destroyed with it at the end of
    // the test.
    service.setPlatformUpdate(new StandInInstaller(&service));
    // Has to be set before the check, since the answer's latest version is compared with it.
    service.setVersion(0x01070500);
    service.setUpdateServerUrl(url);
    // Throws away the queries of earlier rows, so that the count below covers this check alone.
    m_server.takeQueries();
    UpdateSignals log(service);

    const auto outcome = watch(service.checkForUpdates(account));
    // The schedule is already stopped when checkForUpdates() returns, so no periodic check can
    // start while this one is open.
    QCOMPARE(service.periodicChecksActive(), false);
    // Runs the event loop and returns as soon as the result is there; the 20 seconds are spent
    // only when the check hangs.
    QVERIFY(QTest::qWaitFor([&] { return outcome->finished; }, 20000));
    QCOMPARE(outcome->text, result);
    QCOMPARE(outcome->success, success);
    QCOMPARE(service.state(), UpdateService::Idle);
    // On failure the message lists the signals that did arrive.
    QVERIFY2(log.names.contains(signal), qPrintable(log.names.join(QLatin1Char(' '))));
    // However it ended, the periodic schedule runs again.
    QCOMPARE(service.periodicChecksActive(), true);
    // Late reports of the same check change nothing.
    QTest::qWait(100);
    // The event loop has run for another 100 ms since the end, time enough for a second finished()
    // to be counted.
    QCOMPARE(outcome->finishCount, 1);
    // The pattern matches beginnings, so "updateRequired(0)" counts while
    // "updateServerNotReachable" does not. A check that got an answer must leave one match, and
    // one that reached no server must leave none.
    QCOMPARE(log.names.filter(QRegularExpression(QStringLiteral("^(upToDate|updateRequired|networkError)"))).size(),
             signal == QLatin1String("updateServerNotReachable") ? 0 : 1);

    if (result == QLatin1String("update_required"))
        QCOMPARE(service.versionInfo().latestVersion, 0x01070600);
    // The query is compared for the rows on the plain listener, whichever answer they get.
    if (server == QLatin1String("plain 127.0.0.1")) {
        const QList<QJsonObject> queries = m_server.takeQueries();
        QCOMPARE(queries.size(), 1);
        const QString kernel = QSysInfo::kernelType();
        // The whole object is compared, so an additional key in the query would fail as well. Both
        // kernelType and productType carry the kernel type. The outer parentheses keep the commas
        // in the braces from splitting the macro's arguments.
        QCOMPARE(queries.first(), (QJsonObject{ { QStringLiteral("account"), account },
                                                 { QStringLiteral("kernelType"), kernel },
                                                 { QStringLiteral("productType"), kernel },
                                                 { QStringLiteral("cpuArchitecture"), QSysInfo::currentCpuArchitecture() } }));
    }
}

void TestUpdateService::silentServerEndsTheCheck()
{
    UpdateService service;
    service.setUpdateServerUrl(m_server.url(UpdateServerStandIn::Plain).toString());
    // Far below the 10 seconds of the wait, so it is the service's own timeout that ends the
    // check.
    service.setCheckTimeoutMs(300);
    UpdateSignals log(service);
    // No answer is set for this account: the stand-in keeps the connection open and silent.
    const auto outcome = watch(service.checkForUpdates(QStringLiteral("silent")));
    QVERIFY(QTest::qWaitFor([&] { return outcome->finished; }, 10000));
    QCOMPARE(outcome->text, QStringLiteral("update_server_not_reachable"));
    QVERIFY(log.names.contains(QStringLiteral("updateServerNotReachable")));
    QCOMPARE(service.state(), UpdateService::Idle);
}

// Starting a check while another is open must finish the old one through its result object and
// leave the new one undisturbed.
void TestUpdateService::newCheckEndsTheOpenOne()
{
    UpdateService service;
    service.setPlatformUpdate(new StandInInstaller(&service));
    service.setVersion(0x01070500);
    service.setUpdateServerUrl(m_server.url(UpdateServerStandIn::Plain).toString());
    UpdateSignals log(service);
    // The stand-in never answers this one.
    const auto first = watch(service.checkForUpdates(QStringLiteral("silent")));
    // Started before the event loop has run, so the first check is certainly still open at this
    // point.
    const auto second = watch(service.checkForUpdates(QStringLiteral("newer")));
    QVERIFY(QTest::qWaitFor([&] { return first->finished; }, 5000));
    QCOMPARE(first->text, QStringLiteral("update_server_not_reachable"));
    // The open check's end starts no periodic check under the running one.
    QVERIFY(!service.periodicChecksActive());
    // The first result has finished, but the state belongs to the second check and must not have
    // dropped to Idle.
    QCOMPARE(service.state(), UpdateService::CheckingForUpdates);
    QVERIFY(QTest::qWaitFor([&] { return second->finished; }, 10000));
    QCOMPARE(second->text, QStringLiteral("update_required"));
    QCOMPARE(first->finishCount, 1);
    // The full list is compared: the abandoned check ended without any of the recorded signals,
    // and the one entry comes from the second check.
    QCOMPARE(log.names, QStringList{ QStringLiteral("updateRequired(0)") });
    QVERIFY(service.periodicChecksActive());
}

// Drives the schedule by hand, with a clock the test moves and ticks it triggers, so that hours
// pass without waiting.
void TestUpdateService::periodicSchedule()
{
    // Declared before the service, because the clock function set below refers to this variable
    // and must not outlive it.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    UpdateService service;
    service.setPlatformUpdate(new StandInInstaller(&service));
    service.setClock([&now] { return now; });
    service.setVersion(0x01070500);
    service.setUpdateServerUrl(m_server.url(UpdateServerStandIn::Plain).toString());
    UpdateSignals log(service);
    // Calls the slot by name through the meta-object system, just as if the timer had fired; a
    // renamed slot makes invokeMethod return false and fails the test.
    const auto tick = [&service] { QVERIFY(QMetaObject::invokeMethod(&service, "onPeriodicUpdate")); };

    // Before any check a tick only keeps the timer going.
    tick();
    QCOMPARE(service.state(), UpdateService::Idle);
    QVERIFY(service.periodicChecksActive());
    QVERIFY(log.names.isEmpty());

    const auto first = watch(service.checkForUpdates(QStringLiteral("newer")));
    QVERIFY(QTest::qWaitFor([&] { return first->finished; }, 10000));
    // Drops the signals of the check that set the starting point, so that the later comparison
    // sees the periodic one alone.
    log.names.clear();

    // Four hours after the end of the check, not a second earlier.
    now = now.addSecs(UpdateService::PeriodicCheckSeconds - 1);
    tick();
    QCOMPARE(service.state(), UpdateService::Idle);
    QVERIFY(service.periodicChecksActive());
    // Together with the step before, this makes exactly PeriodicCheckSeconds since the last check
    // ended, and the check becomes due on that second.
    now = now.addSecs(1);
    tick();
    QCOMPARE(service.state(), UpdateService::CheckingForUpdates);
    QVERIFY(!service.periodicChecksActive());
    QVERIFY(QTest::qWaitFor([&] { return log.names.contains(QStringLiteral("updateRequired(1)")); }, 10000));
    // Both entries come from the one periodic check, as the list was cleared before it: it reports
    // the update first with false and then with true.
    QCOMPARE(log.names, (QStringList{ QStringLiteral("updateRequired(0)"), QStringLiteral("updateRequired(1)") }));
    QVERIFY(service.periodicChecksActive());

    // The views suspend the checks while they ask; a tick then still counts from the last end.
    service.suspendPeriodicUpdates();
    QVERIFY(!service.periodicChecksActive());
    service.resumePeriodicUpdates();
    // The clock has stood still since the second check ended, so this is again one second short of
    // due, and suspending and resuming has not made the check come sooner.
    now = now.addSecs(UpdateService::PeriodicCheckSeconds - 1);
    log.names.clear();
    tick();
    QVERIFY(log.names.isEmpty());
}

// The end column is the name of the installer's signal that closes the update, and progress is the
// value the service must show afterwards.
void TestUpdateService::installerReports_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("signal");
    QTest::newRow("succeeded") << "updateSucceeded" << 100.0 << "updateSucceeded";
    QTest::newRow("failed") << "updateFailed" << 0.0 << "updateFailed";
    QTest::newRow("network error") << "networkError" << 0.0 << "networkError";
}

// Plays the installer's part by emitting its signals and follows how the service turns them into
// state, progress and its own signals.
void TestUpdateService::installerReports()
{
    QFETCH(QString, end);
    QFETCH(double, progress);
    QFETCH(QString, signal);

    UpdateService service;
    auto* installer = new StandInInstaller(&service);
    service.setPlatformUpdate(installer);
    service.setVersion(0x01070500);
    // Needs no check beforehand; the service hands its version straight to the installer.
    service.update();
    QCOMPARE(installer->updates.size(), 1);
    QCOMPARE(installer->updates.first().first, 0x01070500);

    // Connected before the first report, so that updateStarted can be expected as the first entry.
    UpdateSignals log(service);
    QSignalSpy progressSpy(&service, &UpdateService::downloadProgress);
    Q_EMIT installer->updateStarted();
    QCOMPARE(service.state(), UpdateService::Updating);
    Q_EMIT installer->downloadProgress(25, 100);
    QCOMPARE(service.progress(), 25.0);
    // The same percentage again is no change.
    Q_EMIT installer->downloadProgress(50, 200);
    // A total of 0 means the size is unknown or empty. The progress must fall to 0 instead of
    // dividing by zero.
    Q_EMIT installer->downloadProgress(60, 0);
    QCOMPARE(service.progress(), 0.0);
    // The byte counts are passed on for each report, also for the second one, which left the
    // percentage at 25.
    QCOMPARE(progressSpy.size(), 3);
    QCOMPARE(progressSpy.at(1), (QVariantList{ 50LL, 200LL }));
    // The signal is called by its name from the data row; signals are invokable like slots.
    QMetaObject::invokeMethod(installer, end.toLatin1().constData());
    QCOMPARE(service.state(), UpdateService::Idle);
    QCOMPARE(service.progress(), progress);
    QCOMPARE(log.names.first(), QStringLiteral("updateStarted"));
    QCOMPARE(log.names.last(), signal);
    // Two changes come from the downloads, 0 to 25 and 25 to 0. A success then moves the progress
    // to 100 and makes the third, while the failing ends leave it at 0.
    QCOMPARE(log.names.count(QStringLiteral("progressChanged")), progress == 0 ? 2 : 3);
}

// Two scripts called Veltrane compete here: one at the configured program path and one placed
// first in PATH. The record shows which of them was started.
void TestUpdateService::restartStartsTheProgramByPath()
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record"));
    const auto stub = [&](const QString& path, const QString& label) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each script appends its own label and its arguments to the common record file.
        file.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n").arg(label, record).toUtf8());
        file.close();
        // Without the execute permission the script could not be started.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    };
    stub(dir.filePath(QStringLiteral("program/Veltrane")), QStringLiteral("program"));
    stub(dir.filePath(QStringLiteral("fake/Veltrane")), QStringLiteral("fake"));
    const QByteArray path = qgetenv("PATH");
    // A start by bare name would find the fake script before anything else.
    qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("fake"))) + ':' + path);
    AppLocation::setProgramPath(dir.filePath(QStringLiteral("program/Veltrane")));

    UpdateService service;
    // The list begins with the program's name, as argv does. The record must not repeat it among
    // the arguments.
    service.setRestartArguments({ QStringLiteral("Veltrane"), QStringLiteral("-server"), QStringLiteral("a b") });
    QSignalSpy restarted(&service, &UpdateService::applicationRestarted);
    service.restartApplication();
    // Environment and program path are put back before the comparisons, since a failing QCOMPARE
    // leaves the function at once and later tests would inherit them.
    qputenv("PATH", path);
    AppLocation::setProgramPath(QString());

    QCOMPARE(restarted.size(), 1);
    QFile file(record);
    // The program runs as a process of its own, so its line can appear some time after
    // restartApplication() has returned.
    QVERIFY(QTest::qWaitFor([&] { return file.exists() && file.size() > 0; }, 10000));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The exact content also proves that only one start took place.
    QCOMPARE(file.readAll(), QByteArray("program -server a b\n"));
}

void TestUpdateService::restartWaitsForAnInstalledUpdate()
{
    QTemporaryDir dir;
    // A path where no program exists, so a signal cannot come from a successful start.
    AppLocation::setProgramPath(dir.filePath(QStringLiteral("no-such-program")));
    UpdateService service;
    auto* installer = new StandInInstaller(&service);
    installer->awaiting = true;
    service.setPlatformUpdate(installer);
    QSignalSpy restarted(&service, &UpdateService::applicationRestarted);
    service.restartApplication();
    AppLocation::setProgramPath(QString());
    // Nothing could have been started, yet the views are told to quit: the script starts the
    // new version.
    QCOMPARE(restarted.size(), 1);
}

// Creates the application object that sockets, timers and the event loop need, then runs the
// slots. The .moc include has to follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestUpdateService)
#include "tst_updateservice.moc"
