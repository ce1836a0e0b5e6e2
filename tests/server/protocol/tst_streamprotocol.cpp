/*
 * Tests the receiving side of streams: the bytes of a stream header, its XML, and the parser that
 * cuts socket reads into frames. Small helpers build the wire bytes by hand, and a harness feeds
 * them to a FrameHandler read by read. The harness logs the parser's signals as short texts, so a
 * test can compare both what was raised and in which order. The usual order for a stream is "hdr",
 * a "data n" per chunk, "done" and then "frame 3". Later tests break that path with bad lengths or
 * an abort, and then feed one more frame to show that the parser is still usable.
 */
#include "protocol/framehandler.h"
#include "protocol/frameheader.h"
#include "protocol/protocol.h"
#include "protocol/streamprotocol.h"
#include "protocol/streamprotocolheader.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace AppServer;
using XmlHdr = StreamProtocolHeader::XmlHdr;

namespace {

// The size is qint64 because the same field also feeds the frame length in streamStart(), where it
// is added to the header size.
const QString RequestGuid = QStringLiteral("{5b0c3c4e-8a55-4c2f-9d1e-2f6f0a7d3b11}");

XmlHdr xmlHdr(qint64 size, const QString& name = QString(), const QString& format = QString())
{
    XmlHdr hdr;
    hdr.name = name;
    hdr.format = format;
    hdr.requestId = RequestGuid;
    hdr.size = size;
    return hdr;
}

// The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256
// is 1792 + 1, which is 1 modulo 256. A chunk that is lost, doubled or swapped therefore shows
// when the joined data is compared.
QByteArray dataBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

// The frame header and the stream header of a stream of `size` data bytes, as a sender writes
// them before the raw data.
QByteArray streamStart(const XmlHdr& hdr)
{
    // The frame length covers the stream header and the raw data together, but not the frame
    // header itself. The data need not follow in the same read.
    const QByteArray streamHeader = hdr.streamHeader();
    return FrameHeader::encode(Protocol::Stream, streamHeader.size() + hdr.size) + streamHeader;
}

// Written out by hand, so that tests can put lengths on the wire that a sender would not produce.
// The cast to unsigned makes the shifts plain bit moves for negative values too: -1 becomes ff ff
// ff ff.
QByteArray le32(qint32 value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char(quint32(value) >> (8 * i)));
    return bytes;
}

// The same for eight bytes, low byte first: 2 becomes 02 followed by seven zero bytes.
QByteArray le64(qint64 value)
{
    QByteArray bytes;
    for (int i = 0; i < 8; ++i)
        bytes.append(char(quint64(value) >> (8 * i)));
    return bytes;
}

// A parser with a log of its signals in the order they came.
class Harness
{
public:
    // The spy takes the address of the parser, so the parser must stay declared before it: members
    // are built in the order of their declaration. The lambdas capture this and use the parser as
    // context, so their connections end with the parser.
    Harness()
        : fatal(&parser, &FrameHandler::sigFatalError)
    {
        QObject::connect(&parser, &FrameHandler::sigStreamHdr, &parser, [this](StreamProtocol* stream) {
            events.append(QStringLiteral("hdr"));
            streams.append(stream);
        });
        QObject::connect(&parser, &FrameHandler::sigStreamData, &parser,
                         [this](StreamProtocol*, const QByteArray& chunk) {
                             events.append(QStringLiteral("data %1").arg(chunk.size()));
                             data.append(chunk);
                         });
        QObject::connect(&parser, &FrameHandler::sigStreamDone, &parser,
                         [this](StreamProtocol*) { events.append(QStringLiteral("done")); });
        // The payload is taken inside the slot, so tests can compare it later without holding the
        // protocol object. A stream's frame also lands here, after its "done", or without one when
        // it was aborted.
        QObject::connect(&parser, &FrameHandler::sigEndOfFrame, &parser, [this](Protocol* protocol) {
            events.append(QStringLiteral("frame %1").arg(protocol->protocolIdentifier()));
            payloads.append(protocol->data());
        });
    }

    void feed(const QByteArray& bytes) { parser.processSocketData(bytes); }

    FrameHandler parser { nullptr };
    QSignalSpy fatal;
    QStringList events;
    QByteArray data;
    // QPointer turns null when the stream is deleted, which lets tests tell an ended stream that
    // has gone from an aborted one that is still there.
    QList<QPointer<StreamProtocol>> streams;
    QList<QByteArray> payloads;
};

} // namespace

class TestStreamProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void xmlKnownAnswer();
    void streamHeaderBytes();
    void fromXml_data();
    void fromXml();
    void chunksFollowReads();
    void parserRelaysStream();
    void headerSplitAcrossReads_data();
    void headerSplitAcrossReads();
    void emptyStream();
    void nextFrameInSameRead();
    void unknownVersionAndBadXmlStillReceived();
    void badLengthsAreFatal_data();
    void badLengthsAreFatal();
    void abortMidStream();
    void abortFromDataSlot();
    void abortWithoutStreamDoesNothing();
};

void TestStreamProtocol::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so the pointer type must be known to the
    // meta type system before a spy watches a signal that carries it.
    qRegisterMetaType<StreamProtocol*>();
}

// Compares whole texts, so the order of the attributes, the empty ones being written out and the
// two line ends at the close are all fixed. The second case shows that & and the double quote are
// escaped in a value.
void TestStreamProtocol::xmlKnownAnswer()
{
    QCOMPARE(xmlHdr(900).toXml(),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<streamHdr name=\"\" size=\"900\" format=\"\" requestId=\""
                        "{5b0c3c4e-8a55-4c2f-9d1e-2f6f0a7d3b11}\"/>\n\n"));
    QCOMPARE(xmlHdr(1, QStringLiteral("a&b \"c\".txt")).toXml(),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<streamHdr name=\"a&amp;b &quot;c&quot;.txt\" size=\"1\" format=\"\" requestId=\""
                        "{5b0c3c4e-8a55-4c2f-9d1e-2f6f0a7d3b11}\"/>\n\n"));
}

void TestStreamProtocol::streamHeaderBytes()
{
    // A name chosen so that the XML is exactly 100 bytes long.
    XmlHdr hdr = xmlHdr(0x010203);
    // Without the id the XML is 97 bytes, as the size is written in decimal as 66051. That leaves
    // a fill of 3. With the 38 characters of the id it would already be longer than 100.
    hdr.requestId.clear();
    const int fill = 100 - hdr.toXml().size();
    QVERIFY(fill >= 0);
    hdr.name = QString(fill, QLatin1Char('n'));
    QCOMPARE(hdr.toXml().size(), 100);

    const QByteArray bytes = hdr.streamHeader();
    // 1 version byte, 4 bytes of XML length, 100 of XML and 8 of data length make 113. The XML
    // length 100 is 0x64, and the size 0x010203 shows the byte order, as its low byte 03 comes
    // first.
    QCOMPARE(bytes.size(), 113);
    QCOMPARE(bytes.left(5).toHex(' '), QByteArray("01 64 00 00 00"));
    QCOMPARE(bytes.mid(5, 100), hdr.toXml());
    QCOMPARE(bytes.right(8).toHex(' '), QByteArray("03 02 01 00 00 00 00 00"));
}

void TestStreamProtocol::fromXml_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("requestId");

    // Fields not set keep the values they had before: name "old", size 7, format "old", id "old".
    const auto row = [](const char* tag, const char* xml, bool result, const char* name, qint64 size,
                        const char* format, const char* requestId) {
        QTest::newRow(tag) << QByteArray(xml) << result << QString::fromUtf8(name) << size
                           << QString::fromUtf8(format) << QString::fromUtf8(requestId);
    };
    row("complete", "<streamHdr name=\"a.pdf\" size=\"900\" format=\"pdf\" requestId=\"r\"/>", true,
        "a.pdf", 900, "pdf", "r");
    // A missing attribute makes the result false, yet the attributes that are present are still
    // taken over. A caller can't read false as "nothing changed".
    row("lacking format", "<streamHdr name=\"a\" size=\"12\" requestId=\"r\"/>", false, "a", 12, "old",
        "r");
    // A size that can't be read becomes 0 and does not make the result false.
    row("size not a number", "<streamHdr name=\"\" size=\"x1\" format=\"\" requestId=\"\"/>", true, "", 0,
        "", "");
    row("other root", "<hdr name=\"a\" size=\"1\" format=\"f\" requestId=\"r\"/>", false, "old", 7, "old",
        "old");
    row("no attributes", "<streamHdr/>", false, "old", 7, "old", "old");
    // The name and size stand before the point where the text breaks off, and still neither is
    // taken over: broken XML leaves the fields alone.
    row("not well-formed", "<streamHdr name=\"a\" size=\"1\"", false, "old", 7, "old", "old");
    row("empty", "", false, "old", 7, "old", "old");
}

void TestStreamProtocol::fromXml()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, result);

    XmlHdr hdr;
    // Values that differ from the defaults show whether a field was overwritten or left as it was.
    hdr.name = hdr.format = hdr.requestId = QStringLiteral("old");
    hdr.size = 7;
    QCOMPARE(hdr.fromXml(xml), result);
    QTEST(hdr.name, "name");
    QTEST(hdr.size, "size");
    QTEST(hdr.format, "format");
    QTEST(hdr.requestId, "requestId");
}

void TestStreamProtocol::chunksFollowReads()
{
    const QByteArray data = dataBytes(200000);
    const XmlHdr sent = xmlHdr(data.size(), QStringLiteral("file.bin"), QStringLiteral("bin"));

    // The stream is told its full length up front, header and data together, which is the same sum
    // that streamStart() puts in the frame header.
    StreamProtocol stream(sent.streamHeader().size() + data.size());
    QSignalSpy hdrSpy(&stream, &StreamProtocol::sigStreamHdr);
    QSignalSpy dataSpy(&stream, &StreamProtocol::sigStreamData);
    QSignalSpy endSpy(&stream, &StreamProtocol::sigEndOfStream);

    const QByteArray headerRead = sent.streamHeader();
    const char* cursor = headerRead.constData();
    // addData() moves the cursor past what it used and returns true only when the stream is
    // complete. The buffer gets a name of its own because the cursor points into it and must not
    // outlive it.
    QVERIFY(!stream.addData(headerRead, cursor));
    QCOMPARE(cursor, headerRead.constData() + headerRead.size());
    QCOMPARE(hdrSpy.count(), 1);
    QVERIFY(stream.isStateData());
    QCOMPARE(stream.header()->xmlData().name, QStringLiteral("file.bin"));
    QCOMPARE(stream.header()->xmlData().format, QStringLiteral("bin"));
    QCOMPARE(stream.header()->xmlData().requestId, RequestGuid);
    QCOMPARE(stream.header()->xmlData().size, qint64(200000));
    QCOMPARE(stream.header()->dataLength(), qint64(200000));

    int completions = 0;
    // Three reads of 65535 bytes make 196605, so the fourth brings the remaining 3395. The stream
    // passes on one chunk per read and neither gathers nor splits them.
    for (int offset = 0; offset < data.size(); offset += 65535) {
        const QByteArray read = data.mid(offset, 65535);
        cursor = read.constData();
        if (stream.addData(read, cursor))
            ++completions;
        QCOMPARE(cursor, read.constData() + read.size());
    }
    QCOMPARE(completions, 1);
    QCOMPARE(hdrSpy.count(), 1);
    QCOMPARE(endSpy.count(), 1);
    QCOMPARE(dataSpy.count(), 4);
    QByteArray joined;
    QList<int> sizes;
    for (const QList<QVariant>& args : dataSpy) {
        sizes.append(args.at(1).toByteArray().size());
        joined += args.at(1).toByteArray();
    }
    QCOMPARE(sizes, (QList<int> { 65535, 65535, 65535, 3395 }));
    QCOMPARE(joined, data);
    QCOMPARE(stream.dataPosition(), qint64(200000));
    QVERIFY(stream.isStateIdle());
    // Ended streams delete themselves later; this one lives on the stack.
    QCoreApplication::removePostedEvents(&stream, QEvent::DeferredDelete);
}

void TestStreamProtocol::parserRelaysStream()
{
    const QByteArray data = dataBytes(200000);
    Harness h;
    h.feed(streamStart(xmlHdr(data.size())));
    // mid() stops at the end of the data, so the last read is simply shorter.
    for (int offset = 0; offset < data.size(); offset += 65535)
        h.feed(data.mid(offset, 65535));

    QCOMPARE(h.events, (QStringList { "hdr", "data 65535", "data 65535", "data 65535", "data 3395",
                                      "done", "frame 3" }));
    QCOMPARE(h.data, data);
    QCOMPARE(h.fatal.count(), 0);
    QVERIFY(h.parser.isStateHdr());

    // The ended stream deletes itself once control returns to the event loop.
    QCOMPARE(h.streams.size(), 1);
    QVERIFY(!h.streams.at(0).isNull());
    // No event loop runs inside a test function, so the pending deletion has to be delivered by
    // hand. The check before it shows that the stream is still usable after its last signal.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(h.streams.at(0).isNull());
}

void TestStreamProtocol::headerSplitAcrossReads_data()
{
    QTest::addColumn<int>("cut");

    // Offsets into the frame: 12 frame header, 1 version, 4 XML length, XML, 8 data length.
    const int xmlLength = xmlHdr(5).toXml().size();
    QTest::newRow("inside the XML length") << 12 + 3;
    QTest::newRow("inside the XML") << 12 + 5 + 40;
    QTest::newRow("last XML byte missing") << 12 + 5 + xmlLength - 1;
    QTest::newRow("inside the data length") << 12 + 5 + xmlLength + 4;
}

void TestStreamProtocol::headerSplitAcrossReads()
{
    QFETCH(int, cut);

    const QByteArray bytes = streamStart(xmlHdr(5)) + "12345";
    Harness h;
    h.feed(bytes.left(cut));
    // Nothing may be raised until the header is whole, so the parser has to keep the first part
    // across reads. The second read then holds the rest of the header and all five data bytes,
    // which come out as one chunk.
    QVERIFY(h.events.isEmpty());
    h.feed(bytes.mid(cut));
    QCOMPARE(h.events, (QStringList { "hdr", "data 5", "done", "frame 3" }));
    QCOMPARE(h.streams.at(0)->header()->xmlData().requestId, RequestGuid);
    QCOMPARE(h.streams.at(0)->header()->xmlHdr(), xmlHdr(5).toXml());
    QCOMPARE(h.data, QByteArray("12345"));
}

void TestStreamProtocol::emptyStream()
{
    Harness h;
    h.feed(streamStart(xmlHdr(0)));
    // With no data to wait for, the stream has to end as soon as its header is read. No further
    // read would come to finish it, and no empty chunk is raised.
    QCOMPARE(h.events, (QStringList { "hdr", "done", "frame 3" }));
    QVERIFY(h.data.isEmpty());
}

void TestStreamProtocol::nextFrameInSameRead()
{
    const QByteArray data = dataBytes(300);
    Harness h;
    h.feed(streamStart(xmlHdr(data.size())) + data.left(100));
    // This read holds the last 200 data bytes, a 12-byte frame header and a 3-byte payload. The
    // chunk must stop at the end of the stream, and the rest must be parsed as a new frame without
    // waiting for another read.
    h.feed(data.mid(100) + FrameHeader::encode(Protocol::Request, 3) + "abc");
    QCOMPARE(h.events, (QStringList { "hdr", "data 100", "data 200", "done", "frame 3", "frame 0" }));
    QCOMPARE(h.payloads.last(), QByteArray("abc"));
    QCOMPARE(h.data, data);
}

void TestStreamProtocol::unknownVersionAndBadXmlStillReceived()
{
    const QByteArray xml("<notAHeader/>");
    // The end of the stream is found from the binary data length of 2, not from the XML, whose
    // size stays 0 here. That is why a header with an unusable text does not upset the frames
    // after it.
    QByteArray streamHeader = QByteArray(1, char(7)) + le32(xml.size()) + xml + le64(2);
    Harness h;
    QTest::ignoreMessage(QtDebugMsg, "StreamProtocolHeader: Invalid or unknown version set: 7");
    h.feed(FrameHeader::encode(Protocol::Stream, streamHeader.size() + 2) + streamHeader + "ok");
    QCOMPARE(h.events, (QStringList { "hdr", "data 2", "done", "frame 3" }));
    // An unknown version is reported as -2, not as the 7 that was sent.
    QCOMPARE(h.streams.at(0)->header()->version(), -2);
    QCOMPARE(h.streams.at(0)->header()->xmlData().requestId, QString());
    QCOMPARE(h.streams.at(0)->header()->xmlData().size, qint64(0));
}

void TestStreamProtocol::badLengthsAreFatal_data()
{
    QTest::addColumn<QByteArray>("streamHeader");

    const QByteArray xml = xmlHdr(1).toXml();
    QTest::newRow("negative XML length") << QByteArray(1, char(1)) + le32(-1) + xml + le64(1);
    // One above the limit. The real XML after it is far shorter than the length claims, so the
    // parser has to refuse on the length field alone: waiting for 65537 bytes would raise no
    // error.
    QTest::newRow("XML length over 64 KiB") << QByteArray(1, char(1)) + le32(64 * 1024 + 1) + xml;
    QTest::newRow("negative data length") << QByteArray(1, char(1)) + le32(xml.size()) + xml + le64(-5);
    QTest::newRow("data length over the bound")
            << QByteArray(1, char(1)) + le32(xml.size()) + xml + le64(StreamProtocol::MaxDataLength + 1);
}

void TestStreamProtocol::badLengthsAreFatal()
{
    QFETCH(QByteArray, streamHeader);

    Harness h;
    // An expected message that does not appear fails the test, so this also checks that the
    // refusal came from the length check.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^FAIL Stream header length out of bounds"));
    h.feed(FrameHeader::encode(Protocol::Stream, streamHeader.size() + 1) + streamHeader + "x");
    QCOMPARE(h.fatal.count(), 1);
    QVERIFY(h.events.isEmpty());
    QVERIFY(h.parser.isStateIdle());
    QVERIFY(!h.parser.findChild<StreamProtocol*>());

    // The trailing "x" must have been dropped with the bad frame. Were it kept, it would be taken
    // as the first byte of this frame header and shift the rest.
    h.feed(FrameHeader::encode(Protocol::Request, 0));
    QCOMPARE(h.events, QStringList { "frame 0" });
}

void TestStreamProtocol::abortMidStream()
{
    const QByteArray data = dataBytes(1000);
    Harness h;
    h.feed(streamStart(xmlHdr(data.size())) + data.left(400));
    QCOMPARE(h.events, (QStringList { "hdr", "data 400" }));

    // Of 1000 promised bytes 400 have come. The abort closes the frame with "frame 3" but without
    // "done", and the parser no longer waits for the other 600.
    h.parser.onStreamAborted();
    QCOMPARE(h.events, (QStringList { "hdr", "data 400", "frame 3" }));
    QVERIFY(h.parser.isStateIdle());

    // Not deleted by itself: it never reached its end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!h.streams.at(0).isNull());
    QVERIFY(h.streams.at(0)->isAborted());

    // The next read is taken as a new frame.
    h.feed(FrameHeader::encode(Protocol::Push, 2) + "pp");
    QCOMPARE(h.events.last(), QStringLiteral("frame 2"));
    QCOMPARE(h.payloads.last(), QByteArray("pp"));
}

void TestStreamProtocol::abortFromDataSlot()
{
    // A receiver that gives up while a chunk is delivered: nothing more of the stream comes out,
    // and the parser goes on with the bytes after the chunk.
    Harness h;
    // Connected after the harness's own slot, and slots run in the order they were connected, so
    // "data 50" is logged before the abort adds "frame 3". The abort runs while the parser is
    // still inside processSocketData().
    QObject::connect(&h.parser, &FrameHandler::sigStreamData, &h.parser,
                     [&](StreamProtocol*, const QByteArray&) { h.parser.onStreamAborted(); });
    const QByteArray data = dataBytes(50);
    h.feed(streamStart(xmlHdr(100)) + data);
    QCOMPARE(h.events, (QStringList { "hdr", "data 50", "frame 3" }));
    QVERIFY(!h.parser.isStateData());

    h.feed(FrameHeader::encode(Protocol::Request, 1) + "r");
    QCOMPARE(h.events.last(), QStringLiteral("frame 0"));
    QCOMPARE(h.fatal.count(), 0);
}

void TestStreamProtocol::abortWithoutStreamDoesNothing()
{
    Harness h;
    const QByteArray bytes = FrameHeader::encode(Protocol::Request, 4) + "ab";
    h.feed(bytes);
    h.parser.onStreamAborted();
    // An abort must leave a frame that is not a stream alone: its first two bytes are kept, and
    // the next two complete the payload.
    QVERIFY(h.parser.isStateData());
    h.feed("cd");
    QCOMPARE(h.events, QStringList { "frame 0" });
    QCOMPARE(h.payloads.last(), QByteArray("abcd"));
}

// The class with Q_OBJECT lives in this .cpp file, so the output of moc has to be included below
// it.
QTEST_GUILESS_MAIN(TestStreamProtocol)
#include "tst_streamprotocol.moc"
