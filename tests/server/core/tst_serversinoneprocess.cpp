// Two servers in one process, each on its own database file, as a test run with a network server
// and a desktop's embedded server has them: whatever the second does (running beside the first,
// stopping, going away), the first keeps answering logins and lookups from its own file. Real
// clients over TLS on 127.0.0.1.

#include "application/orvoapplication.h"
#include "core/server.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/entitytype.h"
#include "support/accountusers.h"
#include "support/serverpeer.h"
#include "support/testserver.h"

#include <QFile>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// What the second server has done when the first is asked again.
enum class SecondServer {
    MadeOnly, // given its application, never started, gone
    RanAndWent, // started, served a login, stopped, gone
    Stopped, // started, served a login, stopped, still there
    Running, // started, served a login, still listening
};

} // namespace

Q_DECLARE_METATYPE(SecondServer)

class TestServersInOneProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstServerKeepsItsUsers_data();
    void firstServerKeepsItsUsers();
    void serversAskedInTurnAnswerFromTheirOwnFile();

private:
    // The second server, started, with a copy of the first's TLS material (the process has one
    // TLS configuration, which the last start installs).
    bool makeSecond();
    // The user's login on server: UserExists names guid and grants the login.
    static void checkLogin(const TestServer& server, const QString& name, const QString& guid);
    // The cache resolves the user's guid on the server's file as a user.
    static void checkUserType(const TestServer& server, const QString& guid);

    std::unique_ptr<TestServer> m_first;
    std::unique_ptr<TestServer> m_second;
    QString m_olga;
};

void TestServersInOneProcess::init()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_first = std::make_unique<TestServer>();
    QVERIFY(m_first->start());
    m_olga = AccountUsers::createUser(m_first->server()->database(), QStringLiteral("olga"), QStringLiteral("pw-olga"));
    QVERIFY(!m_olga.isEmpty());
}

void TestServersInOneProcess::cleanup()
{
    m_second.reset();
    m_first.reset();
}

bool TestServersInOneProcess::makeSecond()
{
    m_second = std::make_unique<TestServer>();
    if (!m_second->prepare())
        return false;
    const auto copyOver = [](const QString& source, const QString& target) {
        return QFile::remove(target) && QFile::copy(source, target);
    };
    if (!copyOver(m_first->certificate().certPath(), m_second->certificate().certPath())
        || !copyOver(m_first->certificate().keyPath(), m_second->certificate().keyPath()))
        return false;
    return m_second->start();
}

void TestServersInOneProcess::checkLogin(const TestServer& server, const QString& name, const QString& guid)
{
    const auto peer = ServerPeer::forUser(server, name, QStringLiteral("pw-") + name);
    QVERIFY(peer->waitConnected());
    const RawAnswer answer = peer->ask(QStringLiteral("UserServer"), QStringLiteral("UserExists"), {});
    QCOMPARE(answer.code, int(DispatchResult::OK));
    QCOMPARE(answer.data.value(QStringLiteral("guid")).toString(), guid);
    QCOMPARE(answer.data.value(QStringLiteral("canLogin")).toBool(), true);
}

void TestServersInOneProcess::checkUserType(const TestServer& server, const QString& guid)
{
    Database* db = server.server()->database();
    DbEntityCache* cache = DbEntityCache::instance();
    const qint32 id = cache->entityIdFromGuid(guid, db);
    QVERIFY(id > 0);
    QCOMPARE(cache->entityTypeIdFromEntityId(id, db), qint32(EntityTypeIds::User));
    QCOMPARE(cache->entityTypeIdFromGuid(guid, db), qint32(EntityTypeIds::User));
}

void TestServersInOneProcess::firstServerKeepsItsUsers_data()
{
    QTest::addColumn<SecondServer>("second");
    QTest::newRow("second made only") << SecondServer::MadeOnly;
    QTest::newRow("second ran and went") << SecondServer::RanAndWent;
    QTest::newRow("second stopped") << SecondServer::Stopped;
    QTest::newRow("second running") << SecondServer::Running;
}

void TestServersInOneProcess::firstServerKeepsItsUsers()
{
    QFETCH(SecondServer, second);
    // Known to the cache before the second server exists.
    checkUserType(*m_first, m_olga);
    // What the first server's bundles and sessions point to: never replaced under it.
    const EntityType* userType = DbEntityCache::instance()->entityTypeFromId(EntityTypeIds::User);
    QVERIFY(userType);

    if (second == SecondServer::MadeOnly) {
        // A bare server: a TestServer's preparation would install its own TLS material.
        Server made;
        made.setApplication(new OrvoApplication);
    } else {
        QVERIFY(makeSecond());
        const QString erika = AccountUsers::createUser(m_second->server()->database(), QStringLiteral("erika"),
                                                       QStringLiteral("pw-erika"));
        QVERIFY(!erika.isEmpty());
        checkLogin(*m_second, QStringLiteral("erika"), erika);
    }
    if (second == SecondServer::RanAndWent || second == SecondServer::Stopped)
        QVERIFY(m_second->stop());
    if (second == SecondServer::RanAndWent)
        m_second.reset();

    QCOMPARE(DbEntityCache::instance()->entityTypeFromId(EntityTypeIds::User), userType);
    checkLogin(*m_first, QStringLiteral("olga"), m_olga);
    checkUserType(*m_first, m_olga);
}

void TestServersInOneProcess::serversAskedInTurnAnswerFromTheirOwnFile()
{
    QVERIFY(makeSecond());
    // The same entity ids name other users in the two files.
    const QString erika =
        AccountUsers::createUser(m_second->server()->database(), QStringLiteral("erika"), QStringLiteral("pw-erika"));
    QVERIFY(!erika.isEmpty());
    QCOMPARE(DbEntityCache::instance()->entityIdFromGuid(erika, m_second->server()->database()),
             DbEntityCache::instance()->entityIdFromGuid(m_olga, m_first->server()->database()));

    for (int turn = 0; turn < 2; ++turn) {
        checkLogin(*m_first, QStringLiteral("olga"), m_olga);
        checkUserType(*m_first, m_olga);
        checkLogin(*m_second, QStringLiteral("erika"), erika);
        checkUserType(*m_second, erika);
        QCOMPARE(DbEntityCache::instance()->entityIdFromGuid(erika, m_first->server()->database()), 0);
        QCOMPARE(DbEntityCache::instance()->entityIdFromGuid(m_olga, m_second->server()->database()), 0);
    }
}

QTEST_GUILESS_MAIN(TestServersInOneProcess)
#include "tst_serversinoneprocess.moc"
