/*
 * Checks the WebSocket protocol helpers and the frame parser on byte strings in memory, without a
 * socket. The helper tests cover close codes, opcodes, version strings, masking and the mask
 * generator. The frame tests pass a buffer to WebSocketFrame::readFrame(), which has three
 * outcomes: a valid frame is removed from the buffer, a bad one yields a close code and reason
 * with only its header bytes removed, and an incomplete one leaves the buffer as it was. A caller
 * can therefore append received bytes and call it again until a frame is complete.
 */
#include "web/defaultmaskgenerator.h"
#include "web/websocketframe.h"
#include "web/websocketprotocol.h"

#include <QTest>

using namespace WebSocketProtocol;

namespace
{

// Two hex digits give one byte, so "8105" is the two-byte header of a final text frame with 5
// payload bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Starts 3, 10, 17 and repeats after 256 bytes. Neighbouring bytes differ, so a payload cut at the
// wrong offset does not compare equal.
QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

} // namespace

class TestWebSocketFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closeCodeValidity_data();
    void closeCodeValidity();
    void reservedOpCodes();
    void versionFromString_data();
    void versionFromString();
    void maskKnownAnswer();
    void maskRoundTrip();
    void maskGeneratorNeverZero();

    void validFrame_data();
    void validFrame();
    void invalidFrame_data();
    void invalidFrame();
    void incompleteFrame_data();
    void incompleteFrame();
    void twoFramesInBuffer();
    void clearKeepsIncompleteFlag();
};

// The rows sit on the edges of the accepted ranges: 1003 passes and 1004 fails, 1011 passes and
// 1012 fails, 2999 fails and 3000 passes, 4999 passes and 5000 fails.
void TestWebSocketFrame::closeCodeValidity_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("valid");
    const QList<QPair<int, bool>> cases = {
        {0, false},     {999, false},  {1000, true},  {1003, true},  {1004, false}, {1005, false},
        {1006, false},  {1007, true},  {1011, true},  {1012, false}, {1015, false}, {2999, false},
        {3000, true},   {4999, true},  {5000, false}, {-1000, false}, {65535, false},
    };
    for (const auto& c : cases)
        QTest::addRow("%d", c.first) << c.first << c.second;
}

void TestWebSocketFrame::closeCodeValidity()
{
    QFETCH(int, code);
    QFETCH(bool, valid);
    QCOMPARE(isCloseCodeValid(code), valid);
}

// Builds one character per opcode, so a single comparison covers the whole 4-bit range and a
// failure shows which position is wrong. Opcodes 3 to 7 and 11 to 15 are reserved.
void TestWebSocketFrame::reservedOpCodes()
{
    QString reserved;
    for (int code = 0; code <= 15; ++code)
        reserved += isOpCodeReserved(static_cast<OpCode>(code)) ? QLatin1Char('R') : QLatin1Char('-');
    QCOMPARE(reserved, QStringLiteral("---RRRRR---RRRRR"));
    // A value that does not fit the 4-bit field counts as reserved as well.
    QVERIFY(isOpCodeReserved(static_cast<OpCode>(16)));
}

// Only known versions are accepted; other text gives -1, even a plain number such as 9.
void TestWebSocketFrame::versionFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("version");
    QTest::newRow("13") << QStringLiteral("13") << 13;
    QTest::newRow("8") << QStringLiteral("8") << 8;
    QTest::newRow("0") << QStringLiteral("0") << 0;
    QTest::newRow("9") << QStringLiteral("9") << -1;
    QTest::newRow("1") << QStringLiteral("1") << -1;
    // 0xd is 13 in hexadecimal, so this row fails if the number base is detected from the prefix.
    QTest::newRow("hex-looking") << QStringLiteral("0xd") << -1;
    QTest::newRow("abc") << QStringLiteral("abc") << -1;
    QTest::newRow("empty") << QString() << -1;
}

void TestWebSocketFrame::versionFromString()
{
    QFETCH(QString, text);
    QFETCH(int, version);
    QCOMPARE(int(WebSocketProtocol::versionFromString(text)), version);
}

void TestWebSocketFrame::maskKnownAnswer()
{
    // XOR with zero bytes yields the key itself, which makes the order of the key octets visible:
    // the highest one comes first.
    QByteArray payload(5, '\0');
    // QByteArray copies share their buffer until one is written to. Masking in place has to detach
    // first, or this copy would change too.
    const QByteArray shared = payload;
    mask(&payload, 0x11223344u);
    QCOMPARE(payload, hex("1122334411"));          // byte 4 uses the first octet again
    QCOMPARE(shared, QByteArray(5, '\0'));         // copies keep their bytes
    // Masking is its own inverse: the same key applied twice restores the data.
    mask(&payload, 0x11223344u);
    QCOMPARE(payload, QByteArray(5, '\0'));

    QByteArray unchanged = hex("48656c6c6f");
    mask(&unchanged, 0);
    QCOMPARE(unchanged, hex("48656c6c6f"));

    // RFC 6455 section 5.7: "Hello" masked with 37 fa 21 3d.
    QByteArray raw = hex("7f9f4d5158");
    // Uses the overload for a raw pointer and length. The first byte is 7f XOR 37 = 48, the letter
    // H.
    mask(raw.data(), quint64(raw.size()), 0x37fa213du);
    QCOMPARE(raw, QByteArray("Hello"));
}

void TestWebSocketFrame::maskRoundTrip()
{
    // Sizes 0 to 9 cover the empty payload, one and two full turns of the 4-byte key, and the
    // leftovers of 1 to 3 bytes after them.
    for (int size = 0; size <= 9; ++size) {
        const QByteArray original = patternBytes(size);
        QByteArray bytes = original;
        mask(&bytes, 0xdeadbeefu);
        // No octet of the key is zero, so each byte changes; only the empty payload stays equal.
        if (size > 0)
            QVERIFY(bytes != original);
        // Undoes the first call through the other overload, so the two must agree on the order of
        // the key octets.
        mask(bytes.data(), quint64(bytes.size()), 0xdeadbeefu);
        QCOMPARE(bytes, original);
    }
}

// A key of 0 would leave the payload unmasked, and a frame reports mask 0 as having no mask. The
// second flag rules out a generator that keeps returning one value.
void TestWebSocketFrame::maskGeneratorNeverZero()
{
    DefaultMaskGenerator generator;
    QVERIFY(generator.seed());
    bool sawDifferent = false;
    const quint32 first = generator.nextMask();
    for (int i = 0; i < 10000; ++i) {
        const quint32 key = generator.nextMask();
        QVERIFY(key != 0);
        sawDifferent = sawDifferent || key != first;
    }
    QVERIFY(sawDifferent);
}

// In the first byte, 0x80 marks the final frame and the low four bits are the opcode. In the
// second, 0x80 announces a mask key and the low seven bits hold the length, where 126 and 127 mean
// that a 16-bit or 64-bit length follows.
void TestWebSocketFrame::validFrame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("opCode");
    QTest::addColumn<bool>("final");
    QTest::addColumn<quint32>("maskKey");
    QTest::addColumn<QByteArray>("payload");

    // RFC 6455 section 5.7 examples.
    QTest::newRow("unmasked text") << hex("810548656c6c6f") << 1 << true << 0u << QByteArray("Hello");
    QTest::newRow("masked text") << hex("818537fa213d7f9f4d5158") << 1 << true << 0x37fa213du << QByteArray("Hello");
    QTest::newRow("first fragment") << hex("010348656c") << 1 << false << 0u << QByteArray("Hel");
    QTest::newRow("last fragment") << hex("80026c6f") << 0 << true << 0u << QByteArray("lo");
    QTest::newRow("unmasked ping") << hex("890548656c6c6f") << 9 << true << 0u << QByteArray("Hello");
    QTest::newRow("masked pong") << hex("8a8537fa213d7f9f4d5158") << 10 << true << 0x37fa213du << QByteArray("Hello");
    // 7e is 126, so the next two bytes, 0100, hold the length 256.
    QTest::newRow("256 bytes, 16-bit length") << hex("827e0100") + patternBytes(256) << 2 << true << 0u
                                             << patternBytes(256);
    QTest::newRow("64 KiB, 64-bit length") << hex("827f0000000000010000") + patternBytes(65536) << 2 << true << 0u
                                          << patternBytes(65536);

    // Boundaries of the length forms.
    QTest::newRow("125 in 7 bits") << hex("827d") + patternBytes(125) << 2 << true << 0u << patternBytes(125);
    QTest::newRow("126 in 16 bits") << hex("827e007e") + patternBytes(126) << 2 << true << 0u << patternBytes(126);
    QTest::newRow("65535 in 16 bits") << hex("827effff") + patternBytes(65535) << 2 << true << 0u
                                     << patternBytes(65535);
    QTest::newRow("empty text") << hex("8100") << 1 << true << 0u << QByteArray();
    QTest::newRow("empty masked close") << hex("8880a1b2c3d4") << 8 << true << 0xa1b2c3d4u << QByteArray();
    QTest::newRow("control with 125 bytes") << hex("897d") + patternBytes(125) << 9 << true << 0u
                                           << patternBytes(125);
    // The mask bit is set and four key bytes are present, so they must be skipped to reach "hi";
    // hasMask() is still false because it goes by the key value.
    QTest::newRow("key 0 reports no mask") << hex("8182000000006869") << 1 << true << 0u
                                          << QByteArray("hi");
}

// Parses each row twice, once from a complete buffer and once as if the bytes arrived singly. Both
// ways must give the same frame and leave the buffer empty.
void TestWebSocketFrame::validFrame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, opCode);
    QFETCH(bool, final);
    QFETCH(quint32, maskKey);
    QFETCH(QByteArray, payload);

    // Shared by both passes. A failed check inside the lambda is recorded but leaves only the
    // lambda, not the test function.
    const auto check = [&](const WebSocketFrame& frame) {
        QVERIFY(!frame.isIncomplete());
        QVERIFY(frame.isValid());
        QCOMPARE(int(frame.opCode()), opCode);
        QCOMPARE(frame.isFinalFrame(), final);
        QCOMPARE(frame.mask(), maskKey);
        QCOMPARE(frame.hasMask(), maskKey != 0);
        QCOMPARE(frame.isControlFrame(), opCode >= 8);
        // Continuation frames have opcode 0 and count as data frames too.
        QCOMPARE(frame.isDataFrame(), opCode < 8);
        QCOMPARE(frame.isContinuationFrame(), opCode == 0);
        QCOMPARE(frame.payload(), payload);
        // A valid frame carries the normal close code 1000 and a null reason; other values appear
        // only with a parse error.
        QCOMPARE(int(frame.closeCode()), 1000);
        QVERIFY(frame.closeReason().isNull());
    };

    QByteArray buffer = bytes;
    check(WebSocketFrame::readFrame(&buffer));
    QCOMPARE(buffer, QByteArray());

    // Byte-at-a-time: every prefix is incomplete and left untouched; the last byte completes it.
    buffer.clear();
    // Stops one byte short. The 64 KiB row is 10 + 65536 bytes long and makes 65545 calls here.
    for (int i = 0; i < bytes.size() - 1; ++i) {
        buffer.append(bytes.at(i));
        const WebSocketFrame partial = WebSocketFrame::readFrame(&buffer);
        if (!partial.isIncomplete())
            QFAIL(qPrintable(QStringLiteral("complete after %1 of %2 bytes").arg(i + 1).arg(bytes.size())));
        QCOMPARE(buffer.size(), i + 1);
    }
    buffer.append(bytes.back());
    check(WebSocketFrame::readFrame(&buffer));
    QCOMPARE(buffer, QByteArray());
}

// Each row gives the bytes, the payload limit, the expected close code and reason, and what must
// be left in the buffer. Protocol errors give 1002, sizes over the limit 1009.
void TestWebSocketFrame::invalidFrame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint64>("maxPayload");
    QTest::addColumn<int>("closeCode");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("left");

    const quint64 noLimit = WebSocketFrame::MaxFrameSize;
    const QString rsv = QStringLiteral("Rsv field is non-zero");
    const QString reservedOpCode = QStringLiteral("Used reserved opcode");
    const QString controlTooLarge = QStringLiteral("Control frame is larger than 125 bytes");
    const QString controlFragmented = QStringLiteral("Control frames cannot be fragmented");
    const QString tooBig = QStringLiteral("Maximum framesize exceeded.");

    // Only the header is consumed; what follows stays for the caller to discard on close.
    QTest::newRow("rsv1") << hex("c10141") << noLimit << 1002 << rsv << QByteArray("A");
    QTest::newRow("rsv2") << hex("a10141") << noLimit << 1002 << rsv << QByteArray("A");
    QTest::newRow("rsv3") << hex("910141") << noLimit << 1002 << rsv << QByteArray("A");
    QTest::newRow("rsv1 wins over opcode 3") << hex("c300") << noLimit << 1002 << rsv << QByteArray();
    QTest::newRow("opcode 3") << hex("8300") << noLimit << 1002 << reservedOpCode << QByteArray();
    QTest::newRow("opcode 7") << hex("8700") << noLimit << 1002 << reservedOpCode << QByteArray();
    QTest::newRow("opcode 11") << hex("8b00") << noLimit << 1002 << reservedOpCode << QByteArray();
    QTest::newRow("opcode 15") << hex("8f00") << noLimit << 1002 << reservedOpCode << QByteArray();
    // Rejected on the second byte, since a control frame may not use the longer length forms. The
    // two length bytes are not read and remain in the buffer.
    QTest::newRow("ping 126 announced") << hex("897e007e") << noLimit << 1002 << controlTooLarge << hex("007e");
    QTest::newRow("close 127 announced") << hex("887f") << noLimit << 1002 << controlTooLarge << QByteArray();
    QTest::newRow("ping without FIN") << hex("0900") << noLimit << 1002 << controlFragmented << QByteArray();
    QTest::newRow("close without FIN") << hex("0800") << noLimit << 1002 << controlFragmented << QByteArray();
    // Here the 16-bit length has to be read before it can be found too small, so unlike the ping
    // row above nothing of the header is left.
    QTest::newRow("125 in 16 bits, no payload")
        << hex("817e007d") << noLimit << 1002 << QStringLiteral("Lengths smaller than 126 must be expressed as one byte.")
        << QByteArray();
    QTest::newRow("125 in 16 bits, payload follows")
        << hex("817e007d") + patternBytes(125) << noLimit << 1002
        << QStringLiteral("Lengths smaller than 126 must be expressed as one byte.") << patternBytes(125);
    QTest::newRow("65535 in 64 bits")
        << hex("827f000000000000ffff") << noLimit << 1002
        << QStringLiteral("Lengths smaller than 65536 (2^16) must be expressed as 2 bytes.") << QByteArray();
    // This length is over the size limit as well, but the result is 1002, so the top bit is tested
    // before the limit.
    QTest::newRow("64-bit length with top bit")
        << hex("827f8000000000010000") << noLimit << 1002 << QStringLiteral("Highest bit of payload length is not 0.")
        << QByteArray();
    // Rejected from the header alone, before any of the payload is buffered.
    QTest::newRow("2^31 - 1 bytes") << hex("827f000000007fffffff") << noLimit << 1009 << tooBig << QByteArray();
    // The four key bytes belong to the header and are consumed with it.
    QTest::newRow("masked 2^31 - 1 bytes")
        << hex("82ff000000007fffffff01020304") << noLimit << 1009 << tooBig << QByteArray();
    // The limit passed by the caller applies to the announced length: 5 is over 4, although no
    // payload byte is there yet.
    QTest::newRow("caller limit 4, 5 bytes") << hex("8105") << quint64(4) << 1009 << tooBig << QByteArray();
}

void TestWebSocketFrame::invalidFrame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint64, maxPayload);
    QFETCH(int, closeCode);
    QFETCH(QString, reason);
    QFETCH(QByteArray, left);

    QByteArray buffer = bytes;
    const WebSocketFrame frame = WebSocketFrame::readFrame(&buffer, maxPayload);
    QVERIFY(!frame.isIncomplete());
    QVERIFY(!frame.isValid());
    QCOMPARE(int(frame.closeCode()), closeCode);
    QCOMPARE(frame.closeReason(), reason);
    QCOMPARE(frame.payload(), QByteArray());
    QCOMPARE(buffer, left);
}

// Buffers that stop in each part of a frame: before the header, within the length, within the key
// and within the payload.
void TestWebSocketFrame::incompleteFrame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << hex("81");
    QTest::newRow("half a 16-bit length") << hex("827e01");
    QTest::newRow("7 of 8 length bytes") << hex("827f00000000000100");
    QTest::newRow("3 of 4 key bytes") << hex("818537fa21");
    QTest::newRow("5 of 6 payload bytes") << hex("810648656c6c6f");
    // The announced length is one byte below the 2^31 - 1 that invalidFrame() expects to be
    // refused, so the header passes and the parser waits for the payload.
    QTest::newRow("largest frame waits") << hex("827f000000007ffffffe");
    QTest::newRow("64 KiB + 1 waits") << hex("827f0000000000010001") + patternBytes(65536);
}

void TestWebSocketFrame::incompleteFrame()
{
    QFETCH(QByteArray, bytes);
    QByteArray buffer = bytes;
    const WebSocketFrame frame = WebSocketFrame::readFrame(&buffer);
    QVERIFY(frame.isIncomplete());
    QCOMPARE(frame.payload(), QByteArray());
    // Nothing may be consumed, because the next call parses the frame again from its first byte.
    QCOMPARE(buffer, bytes);
}

// A read takes exactly one frame. The second one must remain untouched at the front of the buffer
// for the next call.
void TestWebSocketFrame::twoFramesInBuffer()
{
    QByteArray buffer = hex("010348656c") + hex("80026c6f");
    const WebSocketFrame first = WebSocketFrame::readFrame(&buffer);
    QCOMPARE(first.payload(), QByteArray("Hel"));
    QCOMPARE(buffer, hex("80026c6f"));
    const WebSocketFrame second = WebSocketFrame::readFrame(&buffer);
    QCOMPARE(second.payload(), QByteArray("lo"));
    QVERIFY(buffer.isEmpty());
}

// clear() resets the opcode, the mask and the validity but not the incomplete flag, so a cleared
// frame differs from a newly constructed one.
void TestWebSocketFrame::clearKeepsIncompleteFlag()
{
    // A masked text header with only three of its four key bytes.
    QByteArray buffer = hex("818537fa21");
    WebSocketFrame frame = WebSocketFrame::readFrame(&buffer);
    QVERIFY(frame.isIncomplete());
    QVERIFY(frame.isValid());                       // the header already passed its checks
    frame.clear();
    QVERIFY(frame.isIncomplete());
    QVERIFY(!frame.isValid());
    // 12 is one of the reserved opcodes, so a cleared frame cannot pass for a real one.
    QCOMPARE(int(frame.opCode()), 12);
    QCOMPARE(frame.mask(), 0u);

    WebSocketFrame other;
    // swap() has to exchange the incomplete flag too: the new frame starts without it, so the flag
    // must change sides.
    swap(frame, other);
    QVERIFY(!frame.isIncomplete());
    QVERIFY(other.isIncomplete());
}

// Parsing needs neither a window system nor an event loop, so the variant of main() without GUI is
// enough.
QTEST_GUILESS_MAIN(TestWebSocketFrame)
#include "tst_websocketframe.moc"
