// The desktop run's embedded server on its own thread: the window's thread goes on while the
// server waits for the database, start, stop and restart through queued calls, the stop once
// the last client has gone, the local login with the run's secret, and the ordered shutdown.

#include "embeddedserver.h"

#include "application/orvoapplication.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "db/database.h"
#include "foundation/cryptoutil.h"
#include "protocol/pushevent.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "support/gapprobe.h"
#include "support/pushsubscription.h"
#include "support/testcertificate.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>

using namespace AppServer;

namespace {

constexpr int Wait = 20000;
// A refused login is not answered at all; a granted one within milliseconds.
constexpr int RefusalWait = 3000;

// Holds the process-wide database lock from another thread for holdMs, as a session busy with
// a long write would.
class LockHolder
{
public:
    explicit LockHolder(int holdMs)
        : m_thread([this, holdMs] {
            DatabaseLocker locker;
            m_taken.release();
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        })
    {
        m_taken.acquire();
    }

    ~LockHolder() { m_thread.join(); }

private:
    QSemaphore m_taken;
    std::thread m_thread;
};

} // namespace

class TestEmbeddedServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void windowThreadGoesOnWhileTheServerWaits();
    void startStopAndRestart();
    void stopsWhenTheLastClientHasGone();
    void nextLoginDuringTheLastLogoutKeepsTheServer();
    void shutdownEndsInOrder();

private:
    // A server on a fresh account in the test's folder: its first start copies the template.
    std::unique_ptr<EmbeddedServer> makeServer();
    bool logsIn(const QString& name, const QString& password);
    QString cfgPath() const { return m_dir->filePath(QStringLiteral("server.cfg")); }

    TestCertificate m_certificate;
    QTemporaryDir m_certificateDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<EmbeddedServer> m_server;
};

void TestEmbeddedServer::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    QVERIFY(m_certificate.create(m_certificateDir.path()));
}

void TestEmbeddedServer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestEmbeddedServer::cleanup()
{
    m_server.reset();
    m_dir.reset();
    QCOMPARE(Database::lockDepth(), 0);
}

std::unique_ptr<EmbeddedServer> TestEmbeddedServer::makeServer()
{
    auto server = std::make_unique<EmbeddedServer>(new OrvoApplication);
    ServerConfig* config = server->server()->config();
    config->m_dbLocation = m_dir->filePath(QStringLiteral("orvo.db3"));
    config->setFilesDirectory(m_dir->filePath(QStringLiteral("files")));
    config->m_cfgPath = cfgPath();
    config->m_port = 4711;
    // Never 1337: another program's embedded server may hold it.
    config->m_localPort = 0;
    config->m_tlsCertificate = m_certificate.certPath();
    config->m_tlsKey = m_certificate.keyPath();
    return server;
}

bool TestEmbeddedServer::logsIn(const QString& name, const QString& password)
{
    OrvoSession session;
    *session.authData() = AuthData(name, password);
    session.setTrustedCertificates({m_certificate.certificate()});
    Client* connection = session.connection(OrvoSession::Main);
    connection->connectToHostSsl(QStringLiteral("127.0.0.1"), m_server->serverPort());
    if (!QTest::qWaitFor([connection] { return connection->connectionState() == Client::ConnectionState::Connected; },
                         Wait))
        return false;
    return subscribeAll(session,
                        {PushEvent::makeId(QStringLiteral("FileServer"), QStringLiteral("FileReadStorageInfo"),
                                           QStringLiteral("StorageInfoChanged"))},
                        RefusalWait);
}

void TestEmbeddedServer::windowThreadGoesOnWhileTheServerWaits()
{
    m_server = makeServer();
    QVERIFY(m_server->serverThread() != QThread::currentThread());
    QCOMPARE(m_server->server()->thread(), m_server->serverThread());
    const QString secret = m_server->enableLocalLoginSecret();
    QSignalSpy started(m_server.get(), &EmbeddedServer::sigStarted);
    QSignalSpy configured(m_server.get(), &EmbeddedServer::localConfigurationComplete);
    QSignalSpy failed(m_server.get(), &EmbeddedServer::localConfigurationFailed);

    constexpr int HoldMs = 3000;
    QElapsedTimer clock;
    std::unique_ptr<GapProbe> probe;
    {
        LockHolder busy(HoldMs);
        clock.start();
        probe = std::make_unique<GapProbe>();
        m_server->start();
        m_server->configureLocalLogin(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
        QVERIFY(QTest::qWaitFor([&] { return configured.count() + failed.count() > 0; }, Wait));
    }
    qInfo("largest gap of the window's thread %lld ms; server started and configured after %lld ms",
          probe->largest(), clock.elapsed());
    // Generous: the point is that the window's thread never waits for the lock.
    QVERIFY2(probe->largest() < 1000, qPrintable(QString::number(probe->largest())));
    // The server did wait for it: the first start copies the template under the lock.
    QVERIFY2(clock.elapsed() >= HoldMs - 200, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(started.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(configured.at(0).at(0).toString(), QStringLiteral("alovelace"));

    // The desktop's local login: the secret, never the empty password.
    QCOMPARE(m_server->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    QVERIFY(m_server->serverPort() != 0);
    QVERIFY(logsIn(QStringLiteral("alovelace"), secret));
    QVERIFY(!logsIn(QStringLiteral("alovelace"), CryptoUtil::makePassHash(QString())));
}

void TestEmbeddedServer::startStopAndRestart()
{
    m_server = makeServer();
    QSignalSpy started(m_server.get(), &EmbeddedServer::sigStarted);
    QSignalSpy stopped(m_server.get(), &EmbeddedServer::sigStopped);
    QSignalSpy connected(m_server.get(), &EmbeddedServer::sigClientConnected);
    QSignalSpy disconnected(m_server.get(), &EmbeddedServer::sigClientDisconnected);
    QVERIFY(!m_server->isRunning());

    m_server->start();
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, Wait);
    QVERIFY(m_server->isRunning());
    const quint16 firstPort = m_server->serverPort();
    // Already listening: reported at once, nothing started twice.
    m_server->start();
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, Wait);
    QCOMPARE(m_server->serverPort(), firstPort);

    {
        OrvoSession client;
        client.setTrustedCertificates({m_certificate.certificate()});
        client.connection(OrvoSession::Main)->connectToHostSsl(QStringLiteral("127.0.0.1"), firstPort);
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, Wait);
        QCOMPARE(m_server->clientCount(), 1);

        m_server->stop();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, Wait);
        QVERIFY(!m_server->isRunning());
        QCOMPARE(m_server->clientCount(), 0);
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(m_server->serverPort(), quint16(0));
    }

    // A stop and a start posted together: the start waits for the stop's end.
    m_server->start();
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 3, Wait);
    m_server->stop();
    m_server->start();
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 4, Wait);
    QCOMPARE(stopped.count(), 2);
    QVERIFY(m_server->isRunning());
    QCOMPARE(m_server->serverAddress(), QHostAddress(QHostAddress::LocalHost));
}

void TestEmbeddedServer::stopsWhenTheLastClientHasGone()
{
    m_server = makeServer();
    m_server->setStopWhenIdle(true);
    QSignalSpy started(m_server.get(), &EmbeddedServer::sigStarted);
    QSignalSpy stopped(m_server.get(), &EmbeddedServer::sigStopped);
    m_server->start();
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, Wait);
    {
        OrvoSession client;
        client.setTrustedCertificates({m_certificate.certificate()});
        client.connection(OrvoSession::Main)->connectToHostSsl(QStringLiteral("127.0.0.1"), m_server->serverPort());
        client.connection(OrvoSession::Secondary)->connectToHostSsl(QStringLiteral("127.0.0.1"), m_server->serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(), 2, Wait);
        client.connection(OrvoSession::Secondary)->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(), 1, Wait);
        QVERIFY(m_server->isRunning());
    }
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, Wait);
    QVERIFY(!m_server->isRunning());
    // The next local connection starts it again.
    m_server->start();
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, Wait);
}

// A logout closes the session's two connections one after the other; a login at once after it
// asks for the server (told "started" at once) while the second connection is still closing.
// That connection's going must not stop the server the next login is about to reach.
void TestEmbeddedServer::nextLoginDuringTheLastLogoutKeepsTheServer()
{
    m_server = makeServer();
    m_server->setStopWhenIdle(true);
    QSignalSpy started(m_server.get(), &EmbeddedServer::sigStarted);
    QSignalSpy stopped(m_server.get(), &EmbeddedServer::sigStopped);
    m_server->start();
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, Wait);
    const quint16 port = m_server->serverPort();
    const auto connect = [this, port](OrvoSession& session, OrvoSession::ClientType type) {
        session.setTrustedCertificates({m_certificate.certificate()});
        session.connection(type)->connectToHostSsl(QStringLiteral("127.0.0.1"), port);
    };
    // Everything queued in the server's thread so far has run once this returns.
    const auto settle = [this] {
        QMetaObject::invokeMethod(m_server->server(), [] {}, Qt::BlockingQueuedConnection);
    };

    OrvoSession leaving;
    connect(leaving, OrvoSession::Main);
    connect(leaving, OrvoSession::Secondary);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(), 2, Wait);
    leaving.connection(OrvoSession::Main)->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(), 1, Wait);
    m_server->start();
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, Wait);
    leaving.connection(OrvoSession::Secondary)->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(), 0, Wait);
    settle();
    QVERIFY(m_server->isRunning());
    QCOMPARE(m_server->serverPort(), port);

    {
        OrvoSession coming;
        connect(coming, OrvoSession::Main);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(), 1, Wait);
        settle();
        QVERIFY(m_server->isRunning());
        QCOMPARE(stopped.count(), 0);
    }
    // Once the new client has come, its going stops the idle server as before.
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, Wait);
}

void TestEmbeddedServer::shutdownEndsInOrder()
{
    m_server = makeServer();
    QSignalSpy started(m_server.get(), &EmbeddedServer::sigStarted);
    m_server->start();
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, Wait);
    QPointer<QThread> thread = m_server->serverThread();

    auto client = std::make_unique<OrvoSession>();
    client->setTrustedCertificates({m_certificate.certificate()});
    client->connection(OrvoSession::Main)->connectToHostSsl(QStringLiteral("127.0.0.1"), m_server->serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(m_server->clientCount(), 1, Wait);

    QVERIFY(m_server->shutdown(true));
    QVERIFY(!thread);
    QVERIFY(!m_server->server());
    QVERIFY(!m_server->isRunning());
    // Saved after the stop: the configured port, not the local listener's.
    QFile cfg(cfgPath());
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(cfg.readAll()).object().value(QStringLiteral("port")).toInt(), 4711);
    // The client saw its connection end; nothing is posted to the gone server any more.
    QTRY_VERIFY_WITH_TIMEOUT(client->connection(OrvoSession::Main)->connectionState()
                                 == Client::ConnectionState::NotConnected,
                             Wait);
    m_server->start();
    m_server->stop();
    QVERIFY(m_server->shutdown(false));
}

QTEST_GUILESS_MAIN(TestEmbeddedServer)
#include "tst_embeddedserver.moc"
