/*
 * Feeds raw frame bytes to WebSocketDataProcessor and compares the complete, ordered list of
 * signals it emits. Expected and recorded events are built by the same string helpers, so a
 * difference shows up as readable text. The table-driven test runs its rows twice, from a full
 * buffer and byte by byte. The other tests call process directly to pin down where one call stops
 * and what it leaves behind. The processor takes consumed bytes off the caller's buffer but keeps
 * the open message and the decoder state itself, so the tests look at both.
 */
#include "web/websocketdataprocessor.h"

#include <QCryptographicHash>
#include <QTest>

#include <stdexcept>

using namespace WebSocketProtocol;

namespace
{

// Callers pass adjacent literals, one per frame; the compiler joins them, so the gaps only mark
// frame borders for the reader.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Gives the same bytes for the same size, so a test can build payload and expectation separately.
// The values run 3, 10, 17 and so on, reach 255 at index 36 and wrap to 6 at index 37; since 7 is
// odd they repeat only after 256 bytes, so a lost or shifted byte changes the result.
QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xFF);
    return bytes;
}

// Keeps event strings short enough to read in a failure: up to 16 bytes appear in full as hex,
// longer data as its size plus the first 12 hex digits of its SHA-1.
QString describe(const QByteArray& bytes)
{
    if (bytes.size() <= 16)
        return QString::fromLatin1(bytes.toHex());
    return QStringLiteral("%1 bytes sha1 %2")
        .arg(bytes.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12)));
}

QString flag(bool value)
{
    return value ? QStringLiteral("last") : QStringLiteral("more");
}

// Expected-event helpers; the recorder below writes the same forms.
QString textFrame(const QString& text, bool last) { return QStringLiteral("textFrame[%1] %2").arg(text, flag(last)); }
QString textMessage(const QString& text) { return QStringLiteral("textMessage[%1]").arg(text); }
QString binaryFrame(const QByteArray& bytes, bool last)
{
    return QStringLiteral("binaryFrame[%1] %2").arg(describe(bytes), flag(last));
}
QString binaryMessage(const QByteArray& bytes) { return QStringLiteral("binaryMessage[%1]").arg(describe(bytes)); }
QString ping(const QByteArray& bytes) { return QStringLiteral("ping[%1]").arg(describe(bytes)); }
QString pong(const QByteArray& bytes) { return QStringLiteral("pong[%1]").arg(describe(bytes)); }
// Takes an int so that rows can write plain numbers, while the recorder passes a CloseCode that
// converts implicitly.
QString closed(int code, const QString& reason) { return QStringLiteral("close %1[%2]").arg(code).arg(reason); }
QString error(int code, const QString& reason) { return QStringLiteral("error %1[%2]").arg(code).arg(reason); }

// Records every signal of a processor in order, so a test also proves that nothing else fired.
class Recorder
{
public:
    // The lambdas capture this and the connections have no context object, so they are not cut
    // when the recorder dies. Declare it after the processor, do not copy it, and do not call
    // process once it is gone.
    explicit Recorder(WebSocketDataProcessor* processor)
    {
        QObject::connect(processor, &WebSocketDataProcessor::textFrameReceived,
                         [this](const QString& text, bool last) { events << textFrame(text, last); });
        QObject::connect(processor, &WebSocketDataProcessor::textMessageReceived,
                         [this](const QString& text) { events << textMessage(text); });
        QObject::connect(processor, &WebSocketDataProcessor::binaryFrameReceived,
                         [this](const QByteArray& bytes, bool last) { events << binaryFrame(bytes, last); });
        QObject::connect(processor, &WebSocketDataProcessor::binaryMessageReceived,
                         [this](const QByteArray& bytes) { events << binaryMessage(bytes); });
        QObject::connect(processor, &WebSocketDataProcessor::pingReceived,
                         [this](const QByteArray& bytes) { events << ping(bytes); });
        QObject::connect(processor, &WebSocketDataProcessor::pongReceived,
                         [this](const QByteArray& bytes) { events << pong(bytes); });
        QObject::connect(processor, &WebSocketDataProcessor::closeReceived,
                         [this](CloseCode code, const QString& reason) { events << closed(code, reason); });
        QObject::connect(processor, &WebSocketDataProcessor::errorEncountered, [this](CloseCode code, const QString& reason) {
            events << error(code, reason);
            // Nothing resets this flag. Clearing events does not make drive usable again, so tests
            // that go on after an error call process themselves.
            failed = true;
        });
    }

    QStringList events;
    bool failed = false;
};

// Drives the processor as an endpoint does: again while the buffer shrinks, never after an error.
void drive(WebSocketDataProcessor* processor, QByteArray* buffer, const Recorder& recorder)
{
    // The last pass is normally one that consumes nothing. The row "two messages" shrinks the
    // buffer from 6 to 3 to 0 bytes, and a third call that leaves it at 0 ends the loop.
    while (!recorder.failed) {
        const int before = buffer->size();
        processor->process(buffer);
        // An unchanged size means the processor needs more bytes. Even a frame without payload
        // takes its two header bytes off the buffer, so size is enough to detect progress.
        if (buffer->size() == before)
            return;
    }
}

} // namespace

class TestWebSocketMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversation_data();
    void conversation();
    void oneCallStopsAfterMessage();
    void controlFrameBetweenFragments();
    void errorDropsOpenMessage();
    void oversizeFrameRejectedFromHeader();
    void maxMessageSizeIsClamped();
    void throwingSlotDoesNotEscape();
};

void TestWebSocketMessages::conversation_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint64>("maxMessageSize");
    QTest::addColumn<QStringList>("expected");

    const quint64 standard = WebSocketDataProcessor::DefaultMaxMessageSize;
    const QString e9 = QString(QChar(0x00e9));
    const QString grin = QString::fromUcs4(U"\U0001F600");
    const QString invalidUtf8 = QStringLiteral("Invalid UTF-8 code encountered.");
    const QString notContinuation =
        QStringLiteral("All data frames after the initial data frame must have opcode 0 (continuation).");
    const QString nothingToContinue = QStringLiteral("Received Continuation frame, while there is nothing to continue.");
    const QString tooBig = QStringLiteral("Received message is too big.");
    // A max of 0 stands for the default bound, so a row cannot ask for a limit of 0.
    const auto row = [&](const char* tag, const QByteArray& bytes, const QStringList& expected, quint64 max = 0) {
        QTest::newRow(tag) << bytes << (max ? max : standard) << expected;
    };

    // RFC 6455 section 5.7 examples; masking is accepted and not required.
    row("unmasked text", hex("810548656c6c6f"), {textFrame("Hello", true), textMessage("Hello")});
    // 85 is the mask bit plus length 5, and the next four bytes are the key: 7f ^ 37 gives 48,
    // "H". The fifth byte uses the first key byte again.
    row("masked text", hex("818537fa213d7f9f4d5158"), {textFrame("Hello", true), textMessage("Hello")});
    // 01 is a text frame without the final bit, 80 a final continuation. Frame signals carry their
    // own part, and the message signal follows the last frame with the joined text.
    row("fragmented text", hex("010348656c" "80026c6f"),
        {textFrame("Hel", false), textFrame("lo", true), textMessage("Hello")});
    row("unmasked ping", hex("890548656c6c6f"), {ping("Hello")});
    row("masked pong", hex("8a8537fa213d7f9f4d5158"), {pong("Hello")});
    // A length field of 7e announces a 16-bit big-endian length, here 0100 for 256. The next row
    // uses 7f with a 64-bit length, because 65536 no longer fits 16 bits.
    row("256 bytes binary", hex("827e0100") + patternBytes(256),
        {binaryFrame(patternBytes(256), true), binaryMessage(patternBytes(256))});
    row("64 KiB binary", hex("827f0000000000010000") + patternBytes(65536),
        {binaryFrame(patternBytes(65536), true), binaryMessage(patternBytes(65536))});
    row("fragmented binary", hex("02020102" "000103" "800104"),
        {binaryFrame(hex("0102"), false), binaryFrame(hex("03"), false), binaryFrame(hex("04"), true),
         binaryMessage(hex("01020304"))});
    row("empty text", hex("8100"), {textFrame("", true), textMessage("")});
    row("two messages", hex("810141" "820142"),
        {textFrame("A", true), textMessage("A"), binaryFrame("B", true), binaryMessage("B")});

    // UTF-8 across fragment boundaries.
    row("2-byte char split", hex("0101c3" "8001a9"), {textFrame("", false), textFrame(e9, true), textMessage(e9)});
    // A frame signal carries only the characters completed so far. The bytes f0 9f, 98 and 80 form
    // one character, so the first two frames report empty text and the last reports all of it.
    row("4-byte char over 3 frames", hex("0102f09f" "000198" "800180"),
        {textFrame("", false), textFrame("", false), textFrame(grin, true), textMessage(grin)});
    row("byte-order mark kept", hex("8103efbbbf"),
        {textFrame(QString(QChar(0xfeff)), true), textMessage(QString(QChar(0xfeff)))});
    // e2 opens a three-byte sequence and is accepted while more may come; 41 cannot continue it,
    // so the error appears only with the second frame.
    row("sequence broken across fragments", hex("0101e2" "800141"), {textFrame("", false), error(1007, invalidUtf8)});
    // Differs from the next row only in the final bit. With the bit set nothing can complete c3
    // any more, without it the decoder has to wait.
    row("final frame ends mid-sequence", hex("8101c3"), {error(1007, invalidUtf8)});
    row("non-final frame ends mid-sequence", hex("0101c3"), {textFrame("", false)});
    // ff cannot occur anywhere in UTF-8, so it is refused at once although the message is still
    // open.
    row("FF in non-final frame", hex("0101ff"), {error(1007, invalidUtf8)});
    row("overlong encoding", hex("8102c080"), {error(1007, invalidUtf8)});
    // eda080 would decode to U+D800, half of a surrogate pair. In the next row f4908080 would
    // decode to U+110000, the first value past the Unicode range.
    row("UTF-16 surrogate", hex("8103eda080"), {error(1007, invalidUtf8)});
    row("above U+10FFFF", hex("8104f4908080"), {error(1007, invalidUtf8)});
    row("invalid binary is fine", hex("8201ff"), {binaryFrame(hex("ff"), true), binaryMessage(hex("ff"))});

    // Sequencing and framing violations.
    row("continuation without start", hex("80026c6f"), {error(1002, nothingToContinue)});
    row("text inside binary message", hex("020100" "810141"), {binaryFrame(hex("00"), false), error(1002, notContinuation)});
    row("binary inside text message", hex("010141" "820142"), {textFrame("A", false), error(1002, notContinuation)});
    // c1 is the final bit, one reserved bit and opcode 1.
    row("rsv bits", hex("c10141"), {error(1002, "Rsv field is non-zero")});
    row("reserved data opcode", hex("8300"), {error(1002, "Used reserved opcode")});
    row("reserved control opcode", hex("8b00"), {error(1002, "Used reserved opcode")});
    row("fragmented ping", hex("0900"), {error(1002, "Control frames cannot be fragmented")});
    row("control payload 126", hex("897e007e") + patternBytes(126), {error(1002, "Control frame is larger than 125 bytes")});
    // 007d is 125, which fits the one-byte form. The row has no payload, so the refusal has to
    // come from the header alone.
    row("short length in 16 bits", hex("817e007d"),
        {error(1002, "Lengths smaller than 126 must be expressed as one byte.")});

    // Close payloads.
    row("close empty", hex("8800"), {closed(1000, "")});
    row("close 1000", hex("880203e8"), {closed(1000, "")});
    row("close 1000 bye", hex("880503e8627965"), {closed(1000, "bye")});
    row("close 3000", hex("88020bb8"), {closed(3000, "")});
    // Bad close payloads arrive through closeReceived with a replacement code, not through
    // errorEncountered. The recorder is therefore not marked failed, and conversation also expects
    // the buffer to be used up.
    row("close one byte", hex("880103"), {closed(1002, "Payload of close frame is too small.")});
    row("close 1005", hex("880203ed"), {closed(1002, "Invalid close code 1005 detected.")});
    row("close 999", hex("880203e7"), {closed(1002, "Invalid close code 999 detected.")});
    row("close bad UTF-8", hex("880303e8ff"), {closed(1007, invalidUtf8)});
    row("close cut UTF-8", hex("880303e8c3"), {closed(1007, invalidUtf8)});
    // efbbbf is dropped from a close reason, whereas a text message keeps it as U+FEFF.
    row("close reason BOM dropped", hex("880703e8efbbbf6869"), {closed(1000, "hi")});
    row("masked close", hex("888537fa213d3412434452"), {closed(1000, "bye")});

    // Message size bound (inclusive).
    row("limit 5, 5 bytes", hex("810548656c6c6f"), {textFrame("Hello", true), textMessage("Hello")}, 5);
    row("limit 4, 5 bytes", hex("810548656c6c6f"), {error(1009, tooBig)}, 4);
    row("limit 5, fragments 3 + 2", hex("010348656c" "80026c6f"),
        {textFrame("Hel", false), textFrame("lo", true), textMessage("Hello")}, 5);
    // The bound applies to the whole message: the first 3 bytes pass, and 3 + 2 exceeds 4 at the
    // second frame. With a limit of 5 the same bytes are accepted.
    row("limit 4, fragments 3 + 2", hex("010348656c" "80026c6f"), {textFrame("Hel", false), error(1009, tooBig)}, 4);
    row("limit 1, ping of 5 still fine", hex("890548656c6c6f"), {ping("Hello")}, 1);
    // e282ac is one character but three bytes, so counting characters would let it through.
    row("limit 2, counted in bytes", hex("8103e282ac"), {error(1009, tooBig)}, 2);
}

void TestWebSocketMessages::conversation()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint64, maxMessageSize);
    QFETCH(QStringList, expected);

    {
        WebSocketDataProcessor processor;
        processor.setMaxMessageSize(maxMessageSize);
        Recorder recorder(&processor);
        QByteArray buffer = bytes;
        drive(&processor, &buffer, recorder);
        QCOMPARE(recorder.events, expected);
        // Without an error the input must be consumed completely. After an error the rest depends
        // on where processing stopped, so it is not compared here.
        if (!recorder.failed)
            QCOMPARE(buffer, QByteArray());
    }
    {
        WebSocketDataProcessor processor;
        processor.setMaxMessageSize(maxMessageSize);
        Recorder recorder(&processor);
        QByteArray buffer;
        // The same events must come out when the bytes trickle in, so signals may depend on frame
        // borders but not on how the data was split on arrival. A fresh processor keeps the first
        // run from influencing this one.
        for (int i = 0; i < bytes.size() && !recorder.failed; ++i) {
            buffer.append(bytes.at(i));
            drive(&processor, &buffer, recorder);
        }
        QCOMPARE(recorder.events, expected);
    }
}

void TestWebSocketMessages::oneCallStopsAfterMessage()
{
    WebSocketDataProcessor processor;
    Recorder recorder(&processor);
    QByteArray buffer = hex("010348656c" "80026c6f" "8105486f");
    // One call runs through both fragments, since neither ends the call, and returns after the
    // message is complete.
    processor.process(&buffer);
    QCOMPARE(recorder.events, QStringList({textFrame("Hel", false), textFrame("lo", true), textMessage("Hello")}));
    QCOMPARE(buffer, hex("8105486f"));
    // The remaining frame announces 5 bytes but has 2. An incomplete frame stays in the buffer
    // with its header, so the next call can parse it again from the start.
    processor.process(&buffer);
    QCOMPARE(recorder.events.size(), 3);
    QCOMPARE(buffer, hex("8105486f"));
}

void TestWebSocketMessages::controlFrameBetweenFragments()
{
    WebSocketDataProcessor processor;
    Recorder recorder(&processor);
    QByteArray buffer = hex("010348656c" "8900" "80026c6f");
    // A control frame also ends the call, although the final fragment is already complete in the
    // buffer. The open text message has to survive the ping.
    processor.process(&buffer);
    QCOMPARE(recorder.events, QStringList({textFrame("Hel", false), ping(QByteArray())}));
    QCOMPARE(buffer, hex("80026c6f"));
    processor.process(&buffer);
    QCOMPARE(recorder.events.mid(2), QStringList({textFrame("lo", true), textMessage("Hello")}));
}

void TestWebSocketMessages::errorDropsOpenMessage()
{
    WebSocketDataProcessor processor;
    Recorder recorder(&processor);
    // A broken sequence leaves the decoder dirty and a message open; both must be gone.
    QByteArray buffer = hex("0101e2" "020100" "8102c3a9");
    processor.process(&buffer);
    QCOMPARE(recorder.events.last(),
             error(1002, "All data frames after the initial data frame must have opcode 0 (continuation)."));
    QCOMPARE(buffer, hex("8102c3a9"));                // bytes behind the offending frame stay
    // Called directly because drive does nothing once the recorder has failed. A leftover e2 would
    // make c3a9 invalid, and a leftover open message would make a new text frame a sequence error.
    processor.process(&buffer);
    QCOMPARE(recorder.events.mid(2), QStringList({textFrame(QString(QChar(0xe9)), true), textMessage(QString(QChar(0xe9)))}));
}

void TestWebSocketMessages::oversizeFrameRejectedFromHeader()
{
    WebSocketDataProcessor processor;
    QCOMPARE(processor.maxMessageSize(), quint64(64 * 1024 * 1024));
    Recorder recorder(&processor);

    // Exactly the default bound: accepted, waits for its payload.
    QByteArray buffer = hex("827f0000000004000000");
    processor.process(&buffer);
    QCOMPARE(recorder.events, QStringList());
    // Two fixed header bytes plus the 64-bit length: the header is kept while the payload is
    // outstanding.
    QCOMPARE(buffer.size(), 10);

    // One byte more: closed from the header, nothing buffered.
    buffer = hex("827f0000000004000001");
    // 04000001 is 64 MiB plus one. No payload byte is present, so the announced length alone must
    // trigger the error, and the header is removed with it.
    processor.process(&buffer);
    QCOMPARE(recorder.events, QStringList({error(1009, "Received message is too big.")}));
    QVERIFY(buffer.isEmpty());

    // A continuation that would overflow the open message is rejected from its header too.
    processor.setMaxMessageSize(65536);
    recorder.events.clear();
    buffer = hex("027e8000") + patternBytes(32768) + hex("807e8001");
    // 8000 is 32768 and 8001 is 32769, together 65537 against a limit of 65536. Either frame alone
    // would fit, so the check has to add the size already collected.
    processor.process(&buffer);
    QCOMPARE(recorder.events,
             QStringList({binaryFrame(patternBytes(32768), false), error(1009, "Received message is too big.")}));
    QVERIFY(buffer.isEmpty());
}

void TestWebSocketMessages::maxMessageSizeIsClamped()
{
    WebSocketDataProcessor processor;
    processor.setMaxMessageSize(Q_UINT64_C(1) << 40);
    // The request of 2^40 is cut down to the largest frame size, 2^31 - 2, and the getter reports
    // the value in effect.
    QCOMPARE(processor.maxMessageSize(), WebSocketDataProcessor::maxFrameSize());
    QCOMPARE(WebSocketDataProcessor::maxFrameSize(), quint64(2147483646));
}

void TestWebSocketMessages::throwingSlotDoesNotEscape()
{
    WebSocketDataProcessor processor;
    Recorder recorder(&processor);
    bool armed = true;
    // Connected after the recorder, so the frame is recorded before this slot throws. The lambda
    // refers to the local flag, which lets the test switch the failure off.
    QObject::connect(&processor, &WebSocketDataProcessor::textFrameReceived, [&armed] {
        if (armed)
            throw std::runtime_error("receiver failed");
    });
    QByteArray buffer = hex("010141");
    // The exception must be caught inside process; if it came through here, the test function
    // would be left at this point.
    processor.process(&buffer);
    // Disarmed first, so that a continuation accepted by mistake would show up as a wrong event
    // and not as another exception.
    armed = false;
    QVERIFY(buffer.isEmpty());

    // The open message was dropped: a continuation now has nothing to continue.
    buffer = hex("800142");
    processor.process(&buffer);
    QCOMPARE(recorder.events.last(), error(1002, "Received Continuation frame, while there is nothing to continue."));
}

QTEST_GUILESS_MAIN(TestWebSocketMessages)
#include "tst_websocketmessages.moc"
