// The module "SnapshotServer" over the wire: a real server on 127.0.0.1 whose three snapshot
// functions take any request, answer success without data and leave the entities alone.

#include "protocol/dispatchresult.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/testserver.h"

#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;

} // namespace

class TestSnapshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void answersAtOnceAndChangesNothing_data();
    void answersAtOnceAndChangesNothing();

private:
    // The sqlite3 shell's hash of the rows of entity_data, apart from the server.
    QString entityChecksum();

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<ServerPeer> m_admin;
};

void TestSnapshot::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->start());
    m_admin = ServerPeer::forAdmin(*m_server);
    QTRY_VERIFY_WITH_TIMEOUT(m_admin->connected(), Wait);
    // The first request logs the administrator in, which may write; the rows below must not
    // count that.
    QCOMPARE(m_admin->ask(QStringLiteral("SnapshotServer"), QStringLiteral("SnapshotList"), {}).code,
             int(DispatchResult::OK));
}

void TestSnapshot::cleanupTestCase()
{
    m_admin.reset();
    m_server.reset();
}

QString TestSnapshot::entityChecksum()
{
    bool ok = false;
    const QStringList lines =
        SqlRows::shell(m_server->server()->config()->m_dbLocation, QStringLiteral(".sha3sum entity_data"), &ok);
    return ok ? lines.join(QString()) : QString();
}

void TestSnapshot::answersAtOnceAndChangesNothing_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("params");
    const QVariantMap some{{"guid", TestServer::adminGuid()}, {"name", "before the release"}};
    // Values of every kind, of which no function expects any.
    const QVariantMap odd{{"guid", 42}, {"name", QVariantList{1, "x"}}, {"data", QByteArray("\0\1", 2)},
                          {"nested", QVariantMap{{"a", true}}}};
    for (const char* function : {"SnapshotList", "SnapshotLoad", "SnapshotCreate"}) {
        QTest::addRow("%s without parameters", function) << QString(function) << QVariantMap();
        QTest::addRow("%s with plausible parameters", function) << QString(function) << some;
        QTest::addRow("%s with odd parameters", function) << QString(function) << odd;
    }
}

void TestSnapshot::answersAtOnceAndChangesNothing()
{
    QFETCH(QString, function);
    QFETCH(QVariantMap, params);

    const QString before = entityChecksum();
    QVERIFY(!before.isEmpty());
    const RawAnswer answer = m_admin->ask(QStringLiteral("SnapshotServer"), function, params);
    QCOMPARE(answer.code, int(DispatchResult::OK));
    QCOMPARE(answer.message, QString());
    QCOMPARE(answer.data, QVariantMap());
    QCOMPARE(entityChecksum(), before);
}

QTEST_GUILESS_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
