// Who may log in as the administrator without a password of its own: on the headless server
// any local peer with the empty password's pass form; on a desktop's embedded server (local-login
// secret enabled) only a peer that presents the secret, and the empty password is refused.
// Real clients over TLS on 127.0.0.1 against an in-process server.

#include "core/server.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/cryptoutil.h"
#include "protocol/pushevent.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "support/pushsubscription.h"
#include "support/testserver.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// A refused login is not answered at all; a granted one within milliseconds.
constexpr int RefusalWait = 3000;

QString emptyPassForm()
{
    return CryptoUtil::makePassHash(QString());
}

} // namespace

class TestLocalLoginSecret : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void secret_data();
    void secret();
    void everyCallMakesAnotherSecret();
    void ownPasswordsStillCount_data();
    void ownPasswordsStillCount();

private:
    // Gives the administrator the stored value of "no password of its own".
    bool clearAdministratorPassword();
    bool logsIn(const QString& name, const QString& password);

    std::unique_ptr<TestServer> m_server;
};

void TestLocalLoginSecret::init()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    QVERIFY(clearAdministratorPassword());
}

void TestLocalLoginSecret::cleanup()
{
    m_server.reset();
}

bool TestLocalLoginSecret::clearAdministratorPassword()
{
    Database db;
    db.init(m_server->server()->config()->m_dbLocation);
    OrvoSqlQuery query(&db);
    query.prepare(QStringLiteral("UPDATE field_password_data SET field_value = ? WHERE entity_id = 1"));
    query.addBindValue(CryptoUtil::bigShuffleHash(TestServer::adminGuid(), emptyPassForm()));
    return query.exec() && query.numRowsAffected() == 1;
}

bool TestLocalLoginSecret::logsIn(const QString& name, const QString& password)
{
    OrvoSession session;
    *session.authData() = AuthData(name, password);
    session.setTrustedCertificates({m_server->certificate().certificate()});
    Client* connection = session.connection(OrvoSession::Main);
    connection->connectToHostSsl(QStringLiteral("127.0.0.1"), m_server->port());
    if (!QTest::qWaitFor([connection] { return connection->connectionState() == Client::ConnectionState::Connected; },
                         10000))
        return false;
    return subscribeAll(session,
                        {PushEvent::makeId(QStringLiteral("FileServer"), QStringLiteral("FileReadStorageInfo"),
                                           QStringLiteral("StorageInfoChanged"))},
                        RefusalWait);
}

void TestLocalLoginSecret::secret_data()
{
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<QString>("password"); // "@secret": the server's secret; "@wrong": another one of its form
    QTest::addColumn<bool>("granted");

    QTest::newRow("headless: empty password") << false << "@empty" << true;
    QTest::newRow("headless: no secret to present") << false << "@wrong" << false;
    QTest::newRow("desktop: empty password") << true << "@empty" << false;
    QTest::newRow("desktop: the secret") << true << "@secret" << true;
    QTest::newRow("desktop: a wrong secret") << true << "@wrong" << false;
    QTest::newRow("desktop: the secret cut short") << true << "@short" << false;
}

void TestLocalLoginSecret::secret()
{
    QFETCH(bool, desktop);
    QFETCH(QString, password);
    QFETCH(bool, granted);

    const QString secret = desktop ? m_server->server()->enableLocalLoginSecret() : QString();
    QCOMPARE(m_server->server()->requiresLocalLoginSecret(), desktop);
    QVERIFY(m_server->start());

    const QString wrong(secret.isEmpty() ? 43 : secret.size(), QLatin1Char('A'));
    if (password == QLatin1String("@empty"))
        password = emptyPassForm();
    else if (password == QLatin1String("@secret"))
        password = secret;
    else if (password == QLatin1String("@wrong"))
        password = wrong;
    else if (password == QLatin1String("@short"))
        password = secret.left(secret.size() - 1);

    QCOMPARE(logsIn(TestServer::adminName(), password), granted);
    // By guid alike.
    QCOMPARE(logsIn(TestServer::adminGuid(), password), granted);
}

void TestLocalLoginSecret::everyCallMakesAnotherSecret()
{
    Server* server = m_server->server();
    const QString first = server->enableLocalLoginSecret();
    const QString second = server->enableLocalLoginSecret();
    // 32 random bytes as URL-safe Base64 without padding.
    const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(form.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second);
    QVERIFY(!server->isLocalLoginSecret(first));
    QVERIFY(server->isLocalLoginSecret(second));
    QVERIFY(!server->isLocalLoginSecret(QString()));

    QVERIFY(m_server->start());
    QVERIFY(!logsIn(TestServer::adminName(), first));
    QVERIFY(logsIn(TestServer::adminName(), second));
}

void TestLocalLoginSecret::ownPasswordsStillCount_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("granted");
    QTest::newRow("own password") << "own" << true;
    // The secret stands for the empty password only: it opens no account that has a password.
    QTest::newRow("the secret") << "@secret" << false;
}

void TestLocalLoginSecret::ownPasswordsStillCount()
{
    QFETCH(QString, password);
    QFETCH(bool, granted);
    {
        Database db;
        db.init(m_server->server()->config()->m_dbLocation);
        OrvoSqlQuery query(&db);
        query.prepare(QStringLiteral("UPDATE field_password_data SET field_value = ? WHERE entity_id = 1"));
        query.addBindValue(CryptoUtil::bigShuffleHash(TestServer::adminGuid(), CryptoUtil::makePassHash("own")));
        QVERIFY(query.exec());
    }
    const QString secret = m_server->server()->enableLocalLoginSecret();
    QVERIFY(m_server->start());
    QCOMPARE(logsIn(TestServer::adminName(), password == QLatin1String("@secret") ? secret
                                                                                  : CryptoUtil::makePassHash(password)),
             granted);
}

QTEST_GUILESS_MAIN(TestLocalLoginSecret)
#include "tst_localloginsecret.moc"
