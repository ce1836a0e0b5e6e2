// Package downloads from the update server's stand-in (updateserver.py): over WebSocket with
// its transfer rules and over HTTP(S), each ending in exactly one finished() or networkError().

#include "support/updateserverstandin.h"
#include "update/updatexferhttp.h"
#include "update/updatexferwebsocket.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

QByteArray randomBytes(int size)
{
    // The fixed seed yields the same bytes in every run, so a failed comparison can be reproduced.
    QRandomGenerator generator(11);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.generate() & 0xff);
    return bytes;
}

// What one download delivered.
struct Delivery
{
    QByteArray bytes;
    int chunks = 0;
    int finished = 0;
    int errors = 0;
    // Stays -1 until progress is reported, which tells a missing report from a reported 0.
    qlonglong lastReceived = -1;
    qlonglong lastTotal = -1;

    // Call this before download(), so that no signal is missed. The lambdas hold this, so the
    // Delivery must stay in place while xfer can emit.
    void follow(IUpdateXfer& xfer)
    {
        QObject::connect(&xfer, &IUpdateXfer::receivedBytes, [this](const QByteArray& data) {
            bytes += data;
            ++chunks;
        });
        QObject::connect(&xfer, &IUpdateXfer::finished, [this] { ++finished; });
        QObject::connect(&xfer, &IUpdateXfer::networkError, [this] { ++errors; });
        QObject::connect(&xfer, &IUpdateXfer::downloadProgress, [this](qlonglong received, qlonglong total) {
            lastReceived = received;
            lastTotal = total;
        });
    }
    // True from the first ending of either kind. The waits stop on it, while the counters keep
    // running so that a second ending still shows.
    bool ended() const { return finished + errors > 0; }
};

} // namespace

// Qt Test runs initTestCase() once, then calls each test once per row of the _data slot with its
// name. Every row makes its own transfer, but the rows of download() share the one server and
// package.
class TestUpdateXfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void download_data();
    void download();
    void silentServerEndsTheDownload_data();
    void silentServerEndsTheDownload();

private:
    UpdateServerStandIn m_server;
    QByteArray m_package;
};

void TestUpdateXfer::initTestCase()
{
    if (UpdateServerStandIn::python().isEmpty() || UpdateServerStandIn::script().isEmpty())
        QSKIP("VELTRANE_PYTHON3 and VELTRANE_UPDATESERVER are not set (run through ctest)");
    QVERIFY(m_server.start());
    // Large enough to come in many messages and reads.
    m_package = randomBytes(3 * 1024 * 1024 + 17);
    m_server.addFile(QStringLiteral("package.tar.gz"), m_package);
    m_server.trustCertificate();
}

void TestUpdateXfer::download_data()
{
    // Used twice in download(): it picks the client class and goes into url(). TLS rows also say
    // "ws" or "http"; they differ from the plain ones by their port.
    QTest::addColumn<QString>("transport");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("succeeds");

    // Held as int because a value streamed into a row must have exactly its column's type;
    // download() casts it back to Port.
    const int plain = UpdateServerStandIn::Plain;
    const int trusted = UpdateServerStandIn::Trusted;
    const int untrusted = UpdateServerStandIn::Untrusted;
    const QString ip = QStringLiteral("127.0.0.1");
    const QString localhost = QStringLiteral("localhost");
    const QString wsPackage = QStringLiteral("/download/package.tar.gz");
    QTest::newRow("wss") << "ws" << trusted << ip << wsPackage << true;
    QTest::newRow("ws on loopback") << "ws" << plain << ip << wsPackage << true;
    // Downloads never tolerate a certificate that does not verify, also not on "localhost".
    QTest::newRow("wss self-signed on localhost") << "ws" << untrusted << localhost << wsPackage << false;
    QTest::newRow("binary before the header") << "ws" << trusted << ip << "/download-noheader/package.tar.gz" << false;
    QTest::newRow("size 0") << "ws" << trusted << ip << "/download-zero/package.tar.gz" << false;
    QTest::newRow("second header") << "ws" << trusted << ip << "/download-twoheaders/package.tar.gz" << false;
    QTest::newRow("closed before the end") << "ws" << trusted << ip << "/download-short/package.tar.gz" << false;
    QTest::newRow("https") << "http" << trusted << ip << "/files/package.tar.gz" << true;
    QTest::newRow("http on loopback") << "http" << plain << ip << "/files/package.tar.gz" << true;
    QTest::newRow("https 500") << "http" << trusted << ip << "/status/500" << false;
    QTest::newRow("https 404") << "http" << trusted << ip << "/files/missing.tar.gz" << false;
    QTest::newRow("https self-signed on localhost") << "http" << untrusted << localhost << "/files/package.tar.gz" << false;
}

void TestUpdateXfer::download()
{
    QFETCH(QString, transport);
    QFETCH(int, port);
    QFETCH(QString, host);
    QFETCH(QString, path);
    QFETCH(bool, succeeds);

    // Owns the transfer, so it is also freed when a failed check returns early.
    QObject parent;
    // The two classes are different pointer types, so one branch is cast to the interface to give
    // the conditional a common type.
    IUpdateXfer* xfer = transport == QLatin1String("ws") ? static_cast<IUpdateXfer*>(new UpdateXferWebSocket(&parent))
                                                         : new UpdateXferHttp(&parent);
    Delivery delivery;
    delivery.follow(*xfer);
    xfer->download(m_server.url(UpdateServerStandIn::Port(port), host, transport, path));
    QVERIFY(QTest::qWaitFor([&] { return delivery.ended(); }, 20000));
    // Nothing follows the end.
    QTest::qWait(200);
    // Exact counts catch a repeated ending as 2 and a mixed one as a 1 where 0 is expected.
    QCOMPARE(delivery.finished, succeeds ? 1 : 0);
    QCOMPARE(delivery.errors, succeeds ? 0 : 1);
    if (succeeds) {
        QVERIFY(delivery.bytes == m_package);
        // One chunk per binary message of the stand-in (64 KiB each); over HTTP as many as
        // reads happened to find, which the network decides.
        if (transport == QLatin1String("ws"))
            QCOMPARE(delivery.chunks, (m_package.size() + 65535) / 65536);
        QCOMPARE(delivery.lastReceived, qlonglong(m_package.size()));
        QCOMPARE(delivery.lastTotal, qlonglong(m_package.size()));
    } else if (transport == QLatin1String("http")) {
        // An error page is no package.
        QCOMPARE(delivery.bytes, QByteArray());
    }
}

void TestUpdateXfer::silentServerEndsTheDownload_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("http") << "http";
    QTest::newRow("ws") << "ws";
}

void TestUpdateXfer::silentServerEndsTheDownload()
{
    QFETCH(QString, transport);
    // Takes the connection and never says a word.
    QTcpServer silent;
    // Without a port given, the system picks a free one, read back below through serverPort(). The
    // TCP connection itself succeeds, so only the client's own timeout can end the download.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QObject parent;
    IUpdateXfer* xfer = nullptr;
    if (transport == QLatin1String("ws")) {
        auto* webSocket = new UpdateXferWebSocket(&parent);
        // Set through the concrete type and before download(). As TCP connects, this timeout has
        // to cover the unanswered WebSocket handshake too.
        webSocket->setConnectTimeoutMs(300);
        xfer = webSocket;
    } else {
        auto* http = new UpdateXferHttp(&parent);
        // The HTTP counterpart: the request is sent, but no reply ever arrives.
        http->setTransferTimeoutMs(300);
        xfer = http;
    }
    Delivery delivery;
    delivery.follow(*xfer);
    // Here transport is the URL scheme itself, so both rows run without TLS.
    xfer->download(QUrl(QStringLiteral("%1://127.0.0.1:%2/package.tar.gz").arg(transport).arg(silent.serverPort())));
    QVERIFY(QTest::qWaitFor([&] { return delivery.ended(); }, 10000));
    // Leaves time for a second signal to arrive, which would break the exact counts below.
    QTest::qWait(100);
    QCOMPARE(delivery.errors, 1);
    QCOMPARE(delivery.finished, 0);
}

// Supplies main() with the application object that socket events and the waits above rely on.
QTEST_MAIN(TestUpdateXfer)
#include "tst_updatexfer.moc"
