// Uploads over a Client on one end of a local-socket pair; the other end collects the bytes.

#include "connection/clientstreamsender.h"
#include "protocol/frameheader.h"
#include "protocol/streamprotocolheader.h"
#include "session/client.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

using namespace AppServer;

namespace {

// Checks uploads made by ClientStreamSender byte for byte, as the receiving end of a local
// connection sees them. LocalPair joins two sockets, wraps one in a Client and gathers what
// arrives at the other; it also makes the files to upload and works out the frame they should
// produce. The tests start a sender, let the event loop run until it reports its end, then compare
// the signals, the received bytes and the channel lock, where 0 means unlocked.
const QString RequestId = QStringLiteral("{6f1c2b1e-0d3a-4b8e-9a57-3c2d1e0f4a5b}");

// The readyRead handler captures this, so a pair must stay where it was constructed. A failed step
// in the constructor returns early and leaves channel empty, which is why the tests check
// isValid() first.
class LocalPair
{
public:
    LocalPair()
    {
        if (!m_dir.isValid() || !m_server.listen(m_dir.filePath(QStringLiteral("s"))))
            return;
        m_socket.connectToServer(m_server.fullServerName());
        if (!m_socket.waitForConnected(5000) || !m_server.waitForNewConnection(5000))
            return;
        // The server owns this socket. received is declared before m_server, so it still exists
        // while the peer is being destroyed.
        m_peer = m_server.nextPendingConnection();
        QObject::connect(m_peer, &QLocalSocket::readyRead, [this] { received += m_peer->readAll(); });
        channel = std::make_unique<Client>(&m_socket, nullptr);
    }

    bool isValid() const { return m_peer && channel; }

    // An open file of size bytes with a pattern that shows misplaced chunks.
    QFile* file(qint64 size)
    {
        QByteArray bytes(int(size), Qt::Uninitialized);
        // The period of 251 does not divide the chunk length of 65535: the second chunk starts
        // with 65535 % 251 = 24, not with 0, so a repeated or swapped chunk changes the bytes.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i % 251);
        content = bytes;
        auto* file = new QFile(m_dir.filePath(QStringLiteral("upload-%1").arg(size)));
        file->open(QIODevice::WriteOnly);
        file->write(bytes);
        // Closing writes out the buffered bytes; the second open then starts reading at position
        // 0.
        file->close();
        file->open(QIODevice::ReadOnly);
        return file;
    }

    // What the server must read for the last file made: one frame, header then data.
    QByteArray expectedStream() const
    {
        StreamProtocolHeader::XmlHdr xml;
        xml.size = content.size();
        xml.requestId = RequestId;
        const QByteArray header = xml.streamHeader();
        // The length in the frame covers the stream header and the data together, so the chunks
        // carry no frame headers of their own.
        return FrameHeader::encode(3, header.size() + content.size()) + header + content;
    }

    QByteArray received;
    QByteArray content;
    std::unique_ptr<Client> channel;

private:
    QTemporaryDir m_dir;
    QLocalServer m_server;
    QLocalSocket m_socket;
    QLocalSocket* m_peer = nullptr;
};

void flush()
{
    // processEvents() delivers queued calls but leaves deleteLater() requests pending when no
    // event loop is running, so those are sent explicitly.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestClientStreamSender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendsTheFileAsOneStream_data();
    void sendsTheFileAsOneStream();
    void ordinaryTrafficWaitsForTheUpload();
    void refusedStarts();
    void transferEndsWhenTheConnectionGoes_data();
    void transferEndsWhenTheConnectionGoes();
};

void TestClientStreamSender::sendsTheFileAsOneStream_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<quint64>>("progress");
    // Progress is counted in chunks of 65535 bytes: 65536 bytes make one full chunk and one of a
    // single byte, 131071 make two full ones and a single byte. An empty file reports no progress
    // but still has to finish.
    QTest::newRow("empty") << qint64(0) << QList<quint64>{};
    QTest::newRow("one chunk") << qint64(65535) << QList<quint64>{ 65535 };
    QTest::newRow("one byte more") << qint64(65536) << QList<quint64>{ 65535, 65536 };
    QTest::newRow("three chunks") << qint64(131071) << QList<quint64>{ 65535, 131070, 131071 };
}

void TestClientStreamSender::sendsTheFileAsOneStream()
{
    QFETCH(qint64, size);
    QFETCH(QList<quint64>, progress);
    LocalPair pair;
    QVERIFY(pair.isValid());
    // The QPointer turns null when the sender deletes itself, which the last check relies on.
    QPointer<ClientStreamSender> sender = new ClientStreamSender(RequestId, pair.channel.get(), pair.file(size));
    QSignalSpy done(sender.data(), &ClientStreamSender::sigDone);
    QSignalSpy incomplete(sender.data(), &ClientStreamSender::sigIncomplete);
    QSignalSpy total(sender.data(), &ClientStreamSender::xferTotalChanged);
    QList<quint64> seen;
    connect(sender.data(), &ClientStreamSender::xferDoneChanged, this,
            [&] { seen << sender->property("xferDone").toULongLong(); });
    quint64 hash = 0;
    // Read inside the slot, so the value does not depend on the sender outliving the wait below.
    connect(sender.data(), &ClientStreamSender::sigDone, this, [&] { hash = sender->hashValue(); });

    sender->send();
    // wait() counts only emissions made after it begins, so sigDone has to come from the event
    // loop and not from within send(), even for the empty file.
    QVERIFY(done.wait(5000));
    // FNV-1a 64 of the bytes sent, folded as they went out.
    quint64 expected = 0xcbf29ce484222325ULL;
    for (const char byte : std::as_const(pair.content))
        expected = (expected ^ quint8(byte)) * 0x100000001b3ULL;
    QCOMPARE(hash, expected);
    QCOMPARE(incomplete.count(), 0);
    QCOMPARE(total.count(), 1);
    QCOMPARE(seen, progress);
    // The sender can be done before the peer has read everything, so the size is polled first and
    // the bytes compared once it matches.
    QTRY_COMPARE(pair.received.size(), pair.expectedStream().size());
    QCOMPARE(pair.received, pair.expectedStream());
    QCOMPARE(pair.channel->lockedChannel(), quint64(0));
    flush();
    QVERIFY(sender.isNull());
}

// An ordinary frame sent during the upload follows it instead of splitting it.
void TestClientStreamSender::ordinaryTrafficWaitsForTheUpload()
{
    LocalPair pair;
    QVERIFY(pair.isValid());
    auto* sender = new ClientStreamSender(RequestId, pair.channel.get(), pair.file(131071));
    QSignalSpy done(sender, &ClientStreamSender::sigDone);
    Client::Packet ordinary;
    ordinary.payload = QByteArray("hello");
    // Starts as an error, so SendOK below proves that the slot ran and the Client accepted the
    // packet while the upload was under way.
    Client::SendError result = Client::SendNoSocket;
    connect(sender, &ClientStreamSender::xferTotalChanged, this,
            [&] { result = pair.channel->send(ordinary); });

    sender->send();
    QVERIFY(done.wait(5000));
    QCOMPARE(result, Client::SendOK);
    // The 5 is the length of "hello". The ordinary frame must stand whole behind the last of the
    // three chunks.
    const QByteArray expected = pair.expectedStream() + FrameHeader::encode(0, 5) + "hello";
    QTRY_COMPARE(pair.received.size(), expected.size());
    QCOMPARE(pair.received, expected);
}

// A sender that cannot start ends at once and leaves the lock as it found it.
void TestClientStreamSender::refusedStarts()
{
    LocalPair pair;
    QVERIFY(pair.isValid());

    // Aborted before sending: someone else's lock stays.
    QVERIFY(pair.channel->lockChannel(42));
    QPointer<ClientStreamSender> aborted = new ClientStreamSender(RequestId, pair.channel.get(), pair.file(10));
    QSignalSpy abortedIncomplete(aborted.data(), &ClientStreamSender::sigIncomplete);
    aborted->abort();
    aborted->send();
    flush();
    QCOMPARE(abortedIncomplete.count(), 1);
    QVERIFY(aborted.isNull());
    QCOMPARE(pair.channel->lockedChannel(), quint64(42));

    // Channel taken by another upload.
    auto* second = new ClientStreamSender(RequestId, pair.channel.get(), pair.file(10));
    QSignalSpy secondIncomplete(second, &ClientStreamSender::sigIncomplete);
    second->send();
    flush();
    QCOMPARE(secondIncomplete.count(), 1);
    // The refused sender must not release a lock held under another id; unlocking with 42 still
    // succeeds afterwards.
    QCOMPARE(pair.channel->lockedChannel(), quint64(42));
    QVERIFY(pair.channel->unlockChannel(42));

    // A connection without a socket refuses the header: the lock is released again.
    Client unconnected;
    auto* refused = new ClientStreamSender(RequestId, &unconnected, pair.file(10));
    QSignalSpy refusedIncomplete(refused, &ClientStreamSender::sigIncomplete);
    QSignalSpy refusedTotal(refused, &ClientStreamSender::xferTotalChanged);
    refused->send();
    flush();
    QCOMPARE(refusedIncomplete.count(), 1);
    // The total is announced only once the header has been accepted, so a refused header leaves
    // this signal silent.
    QCOMPARE(refusedTotal.count(), 0);
    QCOMPARE(unconnected.lockedChannel(), quint64(0));
}

void TestClientStreamSender::transferEndsWhenTheConnectionGoes_data()
{
    QTest::addColumn<bool>("destroyClient");
    QTest::newRow("disconnected") << false;
    QTest::newRow("client destroyed") << true;
}

// Without further write reports the sender would wait forever with the lock held.
void TestClientStreamSender::transferEndsWhenTheConnectionGoes()
{
    QFETCH(bool, destroyClient);
    LocalPair pair;
    QVERIFY(pair.isValid());
    // 200000 bytes need four chunks, so data is still unsent when the first progress report, at
    // 65535, cuts the connection.
    QPointer<ClientStreamSender> sender = new ClientStreamSender(RequestId, pair.channel.get(), pair.file(200000));
    QSignalSpy done(sender.data(), &ClientStreamSender::sigDone);
    QSignalSpy incomplete(sender.data(), &ClientStreamSender::sigIncomplete);
    bool gone = false;
    connect(sender.data(), &ClientStreamSender::xferDoneChanged, this, [&] {
        // Later progress reports must not end the connection a second time; by then release() may
        // have left channel null.
        if (std::exchange(gone, true))
            return;
        // Deletion is deferred because this slot may run inside a call from the Client. In the
        // other case only the signal is emitted, and the sockets stay connected.
        if (destroyClient)
            pair.channel.release()->deleteLater();
        else
            Q_EMIT pair.channel->sigDisconnected();
    });

    sender->send();
    QVERIFY(incomplete.wait(5000));
    QCOMPARE(done.count(), 0);
    QVERIFY(sender->xferDone() < sender->xferTotal());
    QCOMPARE(sender->xferTotal(), quint64(200000));
    // The lock can be checked only where the Client still exists; release() has emptied channel in
    // the other row.
    if (pair.channel)
        QCOMPARE(pair.channel->lockedChannel(), quint64(0));
    flush();
    QVERIFY(sender.isNull());
}

QTEST_GUILESS_MAIN(TestClientStreamSender)
#include "tst_clientstreamsender.moc"
