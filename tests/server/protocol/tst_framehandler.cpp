/*
 * Drives FrameHandler with hand-built byte streams and checks which frames, events and errors come
 * out. Bytes go in through processSocketData(), and a finished frame comes back by sigEndOfFrame
 * inside that same call, so results can be checked as soon as it returns, with no event loop. The
 * wire form is a 12-byte header (version, type, eight size bytes, two CRC bytes) followed by the
 * payload. A refused header costs the rest of its read, and parsing starts afresh with the next
 * one. Tests that need a parser build their own, so no state passes between them.
 */
#include "protocol/framehandler.h"
#include "protocol/frameheader.h"
#include "protocol/keepaliveprotocol.h"
#include "protocol/protocol.h"
#include "protocol/protocolevent.h"
#include "protocol/protocolhub.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <memory>

using namespace AppServer;

namespace {

// The size field is taken from the payload, so the two always agree. Tests that need another size
// or version byte use header().
QByteArray frame(int type, const QByteArray& payload)
{
    return FrameHeader::encode(type, payload.size()) + payload;
}

// A header with any version byte and size; the CRC is taken over the ten bytes as given.
QByteArray header(quint8 version, quint8 type, qint64 size)
{
    // Offsets: version at 0, type at 1, size at 2 to 9, CRC at 10 and 11.
    QByteArray bytes;
    bytes.append(char(version));
    bytes.append(char(type));
    // Low byte first. The cast to unsigned turns a negative size into its plain bit pattern: -2
    // becomes FE followed by seven FF bytes.
    for (int i = 0; i < 8; ++i)
        bytes.append(char(quint64(size) >> (8 * i)));
    // Taken before the CRC bytes are appended, as it covers only the ten bytes in front of it.
    const quint16 crc = FrameHeader::crc16(bytes);
    bytes.append(char(crc & 0xFF));
    bytes.append(char(crc >> 8));
    return bytes;
}

QByteArray withBadCrc(QByteArray bytes)
{
    // Byte 10 is the low CRC byte. XOR with a non-zero value changes it whatever it was, so the
    // CRC is sure to mismatch while the other bytes stay as given.
    bytes[10] = char(bytes.at(10) ^ 0x5A);
    return bytes;
}

// Values copied out while sigEndOfFrame runs, so that later checks need not reach into the
// Protocol object.
struct Received
{
    int type;
    QByteArray payload;
    QByteArray className;
};

// A parser with a record of every frame it hands out and of its fatal errors.
class Harness
{
public:
    // The spy needs a constructed parser, so parser has to stay declared before fatal.
    Harness()
        : fatal(&parser, &FrameHandler::sigFatalError)
    {
        // Runs directly inside processSocketData(), as all is in one thread. It is connected
        // before a test can add a slot of its own, so it records a frame first even when that slot
        // feeds more bytes.
        QObject::connect(&parser, &FrameHandler::sigEndOfFrame, &parser, [this](Protocol* protocol) {
            frames.append({ protocol->protocolIdentifier(), protocol->data(),
                            protocol->metaObject()->className() });
        });
    }

    void feed(const QByteArray& bytes) { parser.processSocketData(bytes); }
    QList<int> types() const
    {
        QList<int> list;
        for (const Received& frame : frames)
            list.append(frame.type);
        return list;
    }

    FrameHandler parser { nullptr };
    QSignalSpy fatal;
    QList<Received> frames;
};

} // namespace

// Qt Test runs the private slots in the order declared, and runs a slot once per row where one of
// the same name with _data exists.
class TestFrameHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crcKnownAnswers();
    void encodedHeader_data();
    void encodedHeader();
    void threeFramesInOneRead();
    void splitReads_data();
    void splitReads();
    void emptyReadChangesNothing();
    void headerOnlyFrames_data();
    void headerOnlyFrames();
    void keepAliveSizeIsNotSkipped();
    void framesMakeTheirEvents_data();
    void framesMakeTheirEvents();
    void rejectedHeaders_data();
    void rejectedHeaders();
    void typeWithoutProtocol_data();
    void typeWithoutProtocol();
    void declaredSizeBounds_data();
    void declaredSizeBounds();
    void largeFrameGrowsWithReceivedBytes();
    void slotFeedingBytesIsParsedAfterCurrentRead();
    void slotDeletingParser();
};

void TestFrameHandler::crcKnownAnswers()
{
    QCOMPARE(FrameHeader::crc16(QByteArrayLiteral("123456789")), quint16(0x906E));
    QCOMPARE(FrameHeader::crc16(QByteArray()), quint16(0x0000));
    // The ten header bytes of a request of 100 bytes. encodedHeader() expects the same CRC on the
    // wire as 80 8a, low byte first.
    QCOMPARE(FrameHeader::crc16(QByteArray::fromHex("01006400000000000000")), quint16(0x8A80));
}

void TestFrameHandler::encodedHeader_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("request of 100 bytes") << 0 << qint64(100)
                                          << QByteArray::fromHex("01 00 64 00 00 00 00 00 00 00 80 8a");
    QTest::newRow("keep-alive") << 4 << qint64(0)
                                << QByteArray::fromHex("01 04 00 00 00 00 00 00 00 00 ba 70");
    // 32 MiB is 0x02000000, so the only non-zero size byte is the fourth, at offset 5.
    QTest::newRow("32 MiB request") << 0 << qint64(32) * 1024 * 1024
                                    << QByteArray::fromHex("01 00 00 00 00 02 00 00 00 00 d7 59");
}

void TestFrameHandler::encodedHeader()
{
    QFETCH(int, type);
    QFETCH(qint64, size);
    QFETCH(QByteArray, expected);

    const QByteArray bytes = FrameHeader::encode(type, size);
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));

    FrameHeader parsed;
    // read() moves the cursor it is given; it must end just past the header, where a payload would
    // begin.
    const char* cursor = bytes.constData();
    QVERIFY(parsed.read(cursor, bytes.constData() + bytes.size()));
    QCOMPARE(cursor, bytes.constData() + FrameHeader::Size);
    QCOMPARE(parsed.version(), 1);
    QCOMPARE(parsed.protocolType(), type);
    QCOMPARE(parsed.dataSize(), size);
    QVERIFY(parsed.verifyCrc());
}

void TestFrameHandler::threeFramesInOneRead()
{
    Harness h;
    // 15, 12 and 24 bytes in a single call. The middle frame has no payload, so the next header
    // starts right behind its own.
    h.feed(frame(Protocol::Request, "abc") + frame(Protocol::Response, QByteArray())
           + frame(Protocol::Push, "push payload"));

    // The extra parentheses keep the preprocessor from splitting the braced list into several
    // macro arguments at its commas.
    QCOMPARE(h.types(), (QList<int> { 0, 1, 2 }));
    QCOMPARE(h.frames.at(0).payload, QByteArray("abc"));
    QCOMPARE(h.frames.at(1).payload, QByteArray());
    QCOMPARE(h.frames.at(2).payload, QByteArray("push payload"));
    QCOMPARE(h.frames.at(0).className, QByteArray("AppServer::RequestProtocol"));
    QCOMPARE(h.frames.at(1).className, QByteArray("AppServer::ResponseProtocol"));
    QCOMPARE(h.frames.at(2).className, QByteArray("AppServer::PushProtocol"));
    // After a completed frame the parser waits for a header; after a refused one the tests expect
    // the idle state instead.
    QVERIFY(h.parser.isStateHdr());
    QCOMPARE(h.fatal.count(), 0);
}

void TestFrameHandler::splitReads_data()
{
    QTest::addColumn<QList<int>>("cuts");

    // Two frames back to back: "hello" (bytes 0-16), then "world!" (17-34).
    QList<int> everyByte;
    // Cuts at 1 to 34; splitReads() adds 35, the end of the stream, which makes 35 reads.
    for (int i = 1; i < 35; ++i)
        everyByte.append(i);
    QTest::newRow("one byte per read") << everyByte;
    // The size field spans offsets 2 to 9, so the parser has to keep part of a header until the
    // rest arrives.
    QTest::newRow("inside the size field") << QList<int> { 5 };
    QTest::newRow("inside the CRC") << QList<int> { 11 };
    QTest::newRow("inside the payload") << QList<int> { 14 };
    // The second header begins at 17, so 20 is 3 bytes into it and 28 is 11 bytes in, between its
    // two CRC bytes.
    QTest::newRow("second header inside size and CRC") << QList<int> { 20, 28 };
    QTest::newRow("first frame ends at the cut") << QList<int> { 17 };
}

void TestFrameHandler::splitReads()
{
    QFETCH(QList<int>, cuts);

    const QByteArray first = frame(Protocol::Request, "hello");
    const QByteArray stream = first + frame(Protocol::Push, "world!");
    cuts.append(stream.size());

    Harness h;
    int from = 0;
    for (int cut : cuts) {
        h.feed(stream.mid(from, cut - from));
        from = cut;
        // A frame comes out with its last byte, not earlier and not later.
        const int expected = (cut >= first.size() ? 1 : 0) + (cut >= stream.size() ? 1 : 0);
        QCOMPARE(h.frames.size(), expected);
        // The frame under way counts its own bytes so far, none of the frame before it.
        const int received = cut < first.size() ? cut : cut < stream.size() ? cut - first.size() : 0;
        // Header bytes count too: a cut at 14 gives 14, at 17 gives 0 because the frame is done,
        // and at 20 gives 3.
        QCOMPARE(h.parser.incompleteFrameReceived(), qint64(received));
    }
    QCOMPARE(h.types(), (QList<int> { 0, 2 }));
    QCOMPARE(h.frames.at(0).payload, QByteArray("hello"));
    QCOMPARE(h.frames.at(1).payload, QByteArray("world!"));
}

void TestFrameHandler::emptyReadChangesNothing()
{
    Harness h;
    h.feed(QByteArray());
    QVERIFY(h.frames.isEmpty());

    const QByteArray bytes = frame(Protocol::Request, "0123456789");
    // 12 header bytes and 3 of the 10 payload bytes. The empty read that follows lands inside a
    // payload and must neither finish the frame nor lose what has arrived.
    h.feed(bytes.left(15));
    QVERIFY(h.parser.isStateData());
    h.feed(QByteArray());
    QVERIFY(h.parser.isStateData());
    QVERIFY(h.frames.isEmpty());

    h.feed(bytes.mid(15));
    QCOMPARE(h.frames.size(), 1);
    QCOMPARE(h.frames.at(0).payload, QByteArray("0123456789"));
}

void TestFrameHandler::headerOnlyFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("className");

    QTest::newRow("request") << FrameHeader::encode(0, 0) << 0 << QByteArray("AppServer::RequestProtocol");
    QTest::newRow("response") << FrameHeader::encode(1, 0) << 1 << QByteArray("AppServer::ResponseProtocol");
    QTest::newRow("push") << FrameHeader::encode(2, 0) << 2 << QByteArray("AppServer::PushProtocol");
    QTest::newRow("keep-alive") << FrameHeader::encode(4, 0) << 4
                                << QByteArray("AppServer::KeepAliveProtocol");
    // encode() writes version 1, so this row needs header(). Version 0 is accepted, while
    // rejectedHeaders() expects 2 and 255 to be refused.
    QTest::newRow("version 0") << header(0, 0, 0) << 0 << QByteArray("AppServer::RequestProtocol");
    // Its ten bytes happen to have the CRC 0, which is as valid as any other.
    QTest::newRow("keep-alive with CRC 0") << QByteArray::fromHex("01 04 5d 5e 00 00 00 00 00 00 00 00")
                                           << 4 << QByteArray("AppServer::KeepAliveProtocol");
}

void TestFrameHandler::headerOnlyFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);
    QFETCH(QByteArray, className);

    Harness h;
    // One byte short of a header. The twelfth byte must complete the frame at once, since with a
    // size of 0 no payload byte follows to trigger it.
    h.feed(bytes.left(11));
    QVERIFY(h.frames.isEmpty());
    h.feed(bytes.mid(11));
    QCOMPARE(h.frames.size(), 1);
    QCOMPARE(h.frames.at(0).type, type);
    QCOMPARE(h.frames.at(0).className, className);
    QCOMPARE(h.frames.at(0).payload, QByteArray());
}

void TestFrameHandler::keepAliveSizeIsNotSkipped()
{
    // A keep-alive carries no payload whatever its size says; what follows is the next frame.
    Harness h;
    Protocol* keepAlive = nullptr;
    QObject::connect(&h.parser, &FrameHandler::sigEndOfFrame, &h.parser, [&](Protocol* protocol) {
        // Keeps the first frame only; the request behind it raises the same signal.
        if (!keepAlive)
            keepAlive = protocol;
    });
    // The declared 12 is exactly the length of the next header. A parser that skipped 12 bytes
    // would swallow that header and be left with just "x".
    h.feed(header(1, 4, 12) + frame(Protocol::Request, "x"));
    QCOMPARE(h.types(), (QList<int> { 4, 0 }));
    QVERIFY(qobject_cast<KeepAliveProtocol*>(keepAlive));
    QCOMPARE(keepAlive->createEvent(nullptr), nullptr);
}

void TestFrameHandler::framesMakeTheirEvents_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("eventClass");

    QTest::newRow("request") << 0 << QByteArray("AppServer::RequestEvent");
    QTest::newRow("response") << 1 << QByteArray("AppServer::ResponseEvent");
    QTest::newRow("push") << 2 << QByteArray("AppServer::PushEvent");
    // An empty class name stands for a frame whose createEvent() returns null.
    QTest::newRow("stream") << 3 << QByteArray();
    QTest::newRow("keep-alive") << 4 << QByteArray();
}

void TestFrameHandler::framesMakeTheirEvents()
{
    QFETCH(int, type);
    QFETCH(QByteArray, eventClass);

    ProtocolHub hub;
    FrameHandler parser(nullptr);
    // Declared after hub and parser, so it is destroyed before both and takes the protocol it has
    // become the parent of with it.
    std::unique_ptr<ProtocolEvent> event;
    QObject::connect(&parser, &FrameHandler::sigEndOfFrame, &parser, [&](Protocol* protocol) {
        event.reset(protocol->createEvent(&hub));
        // A failed QCOMPARE leaves only the lambda; the failure still counts against the test.
        if (event)
            QCOMPARE(protocol->parent(), event.get());   // the event owns its payload
    });
    // A stream needs its header: one with no data.
    QByteArray payload;
    if (type == Protocol::Stream)
        payload = QByteArray::fromHex("01 00 00 00 00") + QByteArray(8, '\0');
    parser.processSocketData(frame(type, payload));

    if (eventClass.isEmpty()) {
        QVERIFY(!event);
        return;
    }
    QVERIFY(event);
    QCOMPARE(QByteArray(event->metaObject()->className()), eventClass);
    QCOMPARE(event->protocolIdentifier(), type);
}

void TestFrameHandler::rejectedHeaders_data()
{
    QTest::addColumn<QByteArray>("bad");

    QTest::newRow("wrong CRC") << withBadCrc(FrameHeader::encode(0, 3));
    // The CRC matches, so the version alone must get this header refused.
    QTest::newRow("version 2, CRC over the bytes sent") << header(2, 0, 3);
    QTest::newRow("version 255") << header(255, 0, 3);
    // Zero does not stand for "no CRC"; headerOnlyFrames() accepts it where it is the true result.
    QTest::newRow("CRC of zero that does not match") << (header(1, 0, 3).left(10) + QByteArray(2, '\0'));
}

void TestFrameHandler::rejectedHeaders()
{
    QFETCH(QByteArray, bad);

    Harness h;
    // The good frame after the bad header in the same read is dropped with it.
    h.feed(bad + "abc" + frame(Protocol::Request, "lost"));
    // With the header in doubt its size is too, so there is no telling where in this read the next
    // frame starts.
    QVERIFY(h.frames.isEmpty());
    QVERIFY(h.parser.isStateIdle());

    h.feed(frame(Protocol::Request, "next"));
    QCOMPARE(h.frames.size(), 1);
    QCOMPARE(h.frames.at(0).payload, QByteArray("next"));
    QCOMPARE(h.fatal.count(), 0);
}

void TestFrameHandler::typeWithoutProtocol_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("loggedType");

    QTest::newRow("type 5") << header(1, 5, 0) << 5;
    QTest::newRow("type 127") << header(1, 127, 2) << 127;
    // A negative type is stored as -2; with its CRC over that value it reaches the type check.
    QTest::newRow("negative type") << header(1, 0xFE, 0) << -2;
}

void TestFrameHandler::typeWithoutProtocol()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, loggedType);

    Harness h;
    // Set before the bytes go in. Qt Test also fails the test if the message never comes, so this
    // checks that the type is logged, for instance as -2.
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("no data handler defined for protocol handler %1")
                                            .arg(loggedType)));
    h.feed(bytes + frame(Protocol::Request, "lost"));
    QVERIFY(h.frames.isEmpty());
    QVERIFY(h.parser.isStateIdle());

    h.feed(frame(Protocol::Request, "next"));
    QCOMPARE(h.types(), QList<int> { 0 });
    QCOMPARE(h.fatal.count(), 0);
}

void TestFrameHandler::declaredSizeBounds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fatal");

    const qint64 max = FrameHandler::MaxFrameDataSize;
    // Pins the bound itself at 33554432; the rows below are relative to it and would move along
    // with a changed constant.
    QCOMPARE(max, qint64(32) * 1024 * 1024);
    QTest::newRow("request one over") << header(1, 0, max + 1) << true;
    QTest::newRow("push of int64 max") << header(1, 2, std::numeric_limits<qint64>::max()) << true;
    QTest::newRow("keep-alive over") << header(1, 4, max + 1) << true;
    QTest::newRow("type 5 over") << header(1, 5, max + 1) << true;
    QTest::newRow("negative, CRC as sent") << header(1, 0, -1) << true;
    QTest::newRow("negative, CRC as stored") << header(1, 1, -2) << true;
    // Streams are held to a bound of their own.
    QTest::newRow("stream one over") << header(1, 3, FrameHandler::MaxStreamFrameSize + 1) << true;
    // Noise: a CRC that matches nothing is dropped quietly, whatever the size says.
    QTest::newRow("huge with a wrong CRC") << withBadCrc(header(1, 0, qint64(1) << 40)) << false;
}

// Together the rows fix an order of checks: a wrong CRC ends the matter before the size counts,
// and a size out of bounds is fatal before the type matters, even for type 5, which within bounds
// is merely logged and dropped.
void TestFrameHandler::declaredSizeBounds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fatal);

    Harness h;
    if (fatal)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^FAIL Frame data size out of bounds"));
    h.feed(bytes + QByteArray(100, 'x'));
    QCOMPARE(h.fatal.count(), fatal ? 1 : 0);
    QVERIFY(h.frames.isEmpty());
    QVERIFY(h.parser.isStateIdle());
    // A frame under way has its protocol as a child of the parser, so finding none means the
    // refused size left no object behind.
    QVERIFY(!h.parser.findChild<Protocol*>());

    // Buffer dropped: the next read starts afresh.
    h.feed(frame(Protocol::Response, "ok"));
    QCOMPARE(h.types(), QList<int> { 1 });
}

void TestFrameHandler::largeFrameGrowsWithReceivedBytes()
{
    // Right at the bound the frame is accepted, and memory follows the bytes received.
    Harness h;
    h.feed(header(1, 0, FrameHandler::MaxFrameDataSize) + QByteArray(1000, 'x'));
    QCOMPARE(h.fatal.count(), 0);
    QVERIFY(h.parser.isStateData());
    auto* protocol = h.parser.findChild<Protocol*>();
    QVERIFY(protocol);
    // length() is the size declared in the header, data() only what has come in so far.
    QCOMPARE(protocol->length(), FrameHandler::MaxFrameDataSize);
    const QByteArray received = protocol->data();
    QCOMPARE(received.size(), 1000);
    // Copying a QByteArray shares its buffer, so this sees the capacity in use. Reserving the
    // declared 32 MiB up front would fail here.
    QVERIFY(received.capacity() < 1024 * 1024);
}

void TestFrameHandler::slotFeedingBytesIsParsedAfterCurrentRead()
{
    Harness h;
    bool fed = false;
    QObject::connect(&h.parser, &FrameHandler::sigEndOfFrame, &h.parser, [&](Protocol*) {
        // Without the flag each frame fed from here would raise the signal and feed another,
        // without end.
        if (!fed) {
            fed = true;
            h.parser.processSocketData(frame(Protocol::Push, "third"));
        }
    });
    h.feed(frame(Protocol::Request, "first") + frame(Protocol::Response, "second"));
    // Bytes fed from a slot wait until the running read is used up. Parsing them at once would
    // give 0, 2, 1.
    QCOMPARE(h.types(), (QList<int> { 0, 1, 2 }));
    QCOMPARE(h.frames.at(2).payload, QByteArray("third"));

    // A plain read must work again afterwards, so the parser may not go on believing that a read
    // is under way.
    h.feed(frame(Protocol::Request, "fourth"));
    QCOMPARE(h.frames.size(), 4);
}

void TestFrameHandler::slotDeletingParser()
{
    // On the heap because the slot deletes it; the QPointer turns null when that happens.
    QPointer<FrameHandler> parser = new FrameHandler(nullptr);
    int frames = 0;
    QObject::connect(parser, &FrameHandler::sigEndOfFrame, parser, [&](Protocol*) {
        ++frames;
        delete parser;
    });
    // The parser is gone once the first signal returns, so processSocketData() must notice that
    // before it touches a member or goes on to "b".
    parser->processSocketData(frame(Protocol::Request, "a") + frame(Protocol::Request, "b"));
    QVERIFY(parser.isNull());
    QCOMPARE(frames, 1);
}

// Starts a QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFrameHandler)
#include "tst_framehandler.moc"
