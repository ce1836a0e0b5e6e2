// The publishing backend against the real server: records loaded only as far as the user may
// read them, a save that hands back the server's record and leaves the loaded ones alone, new
// records that never repeat a guid or token, and a link that cannot be had coming back as the
// German text to show in its place; nothing of a token or of published content in the log.

#include "foundation/asyncresult.h"
#include "messaging/publishbackend.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/messagecapture.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {
constexpr int Wait = TaskServerFixture::Wait;
}

class tst_PublishBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void saveThenLoadOwnRecordsOnly();
    void newRecordsNeverRepeat();
    void linkThatCannotBeHadSaysSo();

private:
    OrvoSession& session(const QString& user) { return m_sessions.at(user)->session; }
    // The stored record a save of a new record gives.
    QJsonObject saved(PublishBackend& backend);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
};

void tst_PublishBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    QVERIFY(m_fixture.start());
    for (const QString user : {"gina", "aberg"}) {
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(m_fixture.server(), user, TaskAccount::password());
        QVERIFY(desktop->login());
        m_sessions[user] = std::move(desktop);
    }
}

void tst_PublishBackend::cleanupTestCase()
{
    m_sessions.clear();
    m_fixture.stop();
}

QJsonObject tst_PublishBackend::saved(PublishBackend& backend)
{
    const AsyncOutcome outcome = outcomeOf(backend.save(backend.makePublish()), Wait);
    if (!outcome.success)
        return {};
    return QJsonValue::fromVariant(outcome.result).toObject();
}

void tst_PublishBackend::saveThenLoadOwnRecordsOnly()
{
    PublishBackend gina;
    gina.setSession(&session("gina"));
    PublishBackend anna;
    anna.setSession(&session("aberg"));

    const QJsonObject own = saved(gina);
    const QJsonObject others = saved(anna);
    QVERIFY(!own.value("guid").toString().isEmpty());
    QCOMPARE(own.value("creator").toString(), m_fixture.guid("gina"));
    QVERIFY(!own.value("publishToken").toString().isEmpty());
    // A save leaves the loaded records alone.
    QCOMPARE(gina.publishers(), QJsonArray());

    MessageCapture log;
    QSignalSpy changed(&gina, &PublishBackend::publishersChanged);
    const AsyncOutcome loaded =
        outcomeOf(gina.load({own.value("guid").toString(), others.value("guid").toString()}), Wait);
    QVERIFY(loaded.success);
    // Anna's record is not Gina's to read.
    QCOMPARE(gina.publishers(), QJsonArray{own});
    QCOMPARE(QJsonValue::fromVariant(loaded.result).toArray(), QJsonArray{own});
    QCOMPARE(changed.count(), 1);
    QVERIFY(!log.text().contains(own.value("publishToken").toString()));
    QVERIFY(!log.text().contains(others.value("publishToken").toString()));

    // No guids: a request all the same, and nothing loaded.
    QVERIFY(outcomeOf(gina.load({}), Wait).success);
    QCOMPARE(gina.publishers(), QJsonArray());
    QCOMPARE(changed.count(), 2);
}

void tst_PublishBackend::newRecordsNeverRepeat()
{
    PublishBackend backend;
    const QJsonObject first = backend.makePublish();
    const QJsonObject second = backend.makePublish();
    QCOMPARE(first.keys(), QStringList({"creator", "guid", "publishToken"}));
    QCOMPARE(first.value("creator").toString(), QString());
    QVERIFY(first.value("guid") != second.value("guid"));
    QVERIFY(first.value("publishToken") != second.value("publishToken"));
    QVERIFY(first.value("guid") != first.value("publishToken"));
}

void tst_PublishBackend::linkThatCannotBeHadSaysSo()
{
    PublishBackend backend;
    backend.setSession(&session("gina"));
    const QJsonObject record = saved(backend);
    // Links name the account: a server without an account id (a desktop's) has none to give.
    QString& accountId = m_fixture.server().server()->config()->m_accountId;
    const QString before = accountId;
    accountId = QStringLiteral("acme-7");
    const AsyncOutcome link = outcomeOf(backend.buildUrl("calendar", record.value("publishToken").toString()), Wait);
    accountId = before;
    QVERIFY(link.success);
    QVERIFY(link.result.toString().startsWith("https://"));
    QVERIFY(!outcomeOf(backend.buildUrl("calendar", record.value("publishToken").toString()), Wait).success);

    // Without a session no request can be made: the result says why at once.
    PublishBackend alone;
    AsyncResult* result = alone.buildUrl("calendar", record.value("publishToken").toString());
    QVERIFY(result->isFinished());
    QVERIFY(!result->isSuccess());
    QCOMPARE(result->result().toString(), QStringLiteral("Fehler: Link konnte nicht abgerufen werden."));

}

QTEST_GUILESS_MAIN(tst_PublishBackend)
#include "tst_publishbackend.moc"
