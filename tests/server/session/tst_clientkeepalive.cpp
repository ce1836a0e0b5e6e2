// Keep-alive frames of the client end against a real server that cuts off silent peers: an
// idle client session keeps both its connections, one without keep-alives does not.

#include "core/server.h"
#include "core/serverconfig.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "support/testserver.h"

#include <QScopeGuard>
#include <QTest>

#include <vector>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;

// An OrvoSession's two connections to the server, without a login.
struct IdleSession
{
    IdleSession(const TestServer& server, int connections)
        : encrypted(connections, 0)
        , lost(connections, 0)
    {
        session.setTrustedCertificates({server.certificate().certificate()});
        for (int i = 0; i < connections; ++i) {
            Client* connection = session.connection(OrvoSession::ClientType(i));
            // A connection signals in its own thread; the counts are kept in this one.
            QObject::connect(connection, &Client::sigConnected, &counter, [this, i] { ++encrypted[i]; });
            QObject::connect(connection, &Client::sigDisconnected, &counter, [this, i] { ++lost[i]; });
            connection->connectToHostSsl(QStringLiteral("127.0.0.1"), server.port());
        }
    }

    // Connected and encrypted: the moment a keep-alive would go out.
    bool ready(int count) const
    {
        for (int i = 0; i < count; ++i) {
            if (encrypted.at(i) != 1)
                return false;
        }
        return true;
    }

    bool connected(int count) const
    {
        for (int i = 0; i < count; ++i) {
            if (session.connection(OrvoSession::ClientType(i))->connectionState() != Client::ConnectionState::Connected)
                return false;
        }
        return true;
    }

    QObject counter;
    std::vector<int> encrypted;
    std::vector<int> lost;
    OrvoSession session;
};

} // namespace

class TestClientKeepAlive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void idleConnectionsStay();
};

void TestClientKeepAlive::idleConnectionsStay()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    const auto restore = qScopeGuard([] { Client::setKeepAliveInterval(Client::DefaultKeepAliveInterval); });
    TestServer server;
    QVERIFY(server.prepare());
    server.server()->config()->m_firstFrameTimeout = 2;
    QVERIFY(server.start());

    // Taken by each connection as it connects: the silent one sends nothing at all.
    Client::setKeepAliveInterval(0);
    IdleSession silent(server, 1);
    QVERIFY(QTest::qWaitFor([&] { return silent.ready(1); }, Wait));
    Client::setKeepAliveInterval(500);
    IdleSession idle(server, 2);
    QVERIFY(QTest::qWaitFor([&] { return idle.ready(2); }, Wait));

    // Five times the server's limit on silence.
    QTest::qWait(10000);
    QCOMPARE(silent.lost.at(0), 1);
    QCOMPARE(idle.lost.at(0), 0);
    QCOMPARE(idle.lost.at(1), 0);
    QVERIFY(idle.connected(2));
    QCOMPARE(server.server()->clientCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const quint64 sent = idle.session.connection(OrvoSession::ClientType(i))->keepAlivesSent();
        // One on connecting, then one each 500 ms; a loaded machine may lose a few ticks.
        QVERIFY2(sent >= 10 && sent <= 22, qPrintable(QString::number(sent)));
    }
}

QTEST_GUILESS_MAIN(TestClientKeepAlive)
#include "tst_clientkeepalive.moc"
