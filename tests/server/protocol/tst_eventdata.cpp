/*
 * Pins down how EventData, EventTarget and AuthData normalise, copy and stream their values.
 * Values pass through EventData's constructor or setValue(), go out through QDataStream and come
 * back through the reader, which has to normalise them again and refuse malformed or too deeply
 * nested input. The helpers write and read with one fixed stream version, so the expected bytes
 * can be spelled out in hex. Tests with a data function run once per row. The last two tests cover
 * which fields survive copying, assigning and reading.
 */
#include "protocol/authdata.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"

#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <memory>

using namespace AppServer;

namespace {

// The stack a reading thread may well have. The instrumentation of ThreadSanitizer and of
// AddressSanitizer (guard zones around the locals) makes every frame several times larger, so
// their builds grant the same depth more room.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr uint SmallStack = 8 * 1024 * 1024;
#else
constexpr uint SmallStack = 1024 * 1024;
#endif

// Serialises any streamable value on its own. Results can be joined with + to imitate a larger
// record, such as a name followed by a variant.
template <typename T>
QByteArray streamed(const T& value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The byte layout depends on the stream version. Left at the default, it could change with the
    // Qt in use and break the exact comparisons; readEventData() has to set the same version.
    out.setVersion(QDataStream::Qt_5_15);
    out << value;
    return bytes;
}

// Reads one EventData from bytes; status is the stream's state afterwards.
EventData readEventData(const QByteArray& bytes, QDataStream::Status* status = nullptr)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    EventData data;
    in >> data;
    // Written after the read, whatever its outcome. Callers can preset a value they do not expect,
    // so that a status left unset cannot pass for the right result.
    if (status)
        *status = in.status();
    return data;
}

// Removes the blanks first, so that the literals can be grouped by field. "00000002 0065" becomes
// six bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A list nested depth levels deep, the innermost one empty. With maps, every other level is a
// map holding the level below as "children", as a tree's nodes hold their children's list.
QVariant nestedList(int depth, bool withMaps = false)
{
    QVariant value = QVariantList();
    // The empty list is already level one, so depth - 1 wrappings follow. With depth 3 and maps, i
    // = 1 puts the list into a map and i = 2 puts that map into a list.
    for (int i = 1; i < depth; ++i) {
        if (withMaps && i % 2 == 1)
            value = QVariantMap{ { QStringLiteral("children"), value } };
        else
            value = QVariantList{ value };
    }
    return value;
}

} // namespace

class TestEventData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesAreNormalised_data();
    void valuesAreNormalised();
    void fromJsonObjectKeepsKeyOrderAndJsonValues();
    void debugForm();

    void streamFormsAreExact_data();
    void streamFormsAreExact();
    void acceptedValuesRoundTripByteForByte_data();
    void acceptedValuesRoundTripByteForByte();
    void readValuesAreNormalised();

    void hostileValuesStopTheStream_data();
    void hostileValuesStopTheStream();
    void nestingIsBounded_data();
    void nestingIsBounded();
    void deepestValueFitsASmallStack();

    void targetCopyRules();
    void authDataCopyRules();
};

void TestEventData::valuesAreNormalised_data()
{
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("expected");

    // 3600 seconds east of UTC: 10:00 local time becomes 09:00.
    QTest::newRow("date-time at UTC+01:00")
        << QVariant(QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::OffsetFromUTC, 3600))
        << QVariant(QStringLiteral("2024-03-01 09:00:00"));
    // Berlin is two hours ahead of UTC in July, so 00:30:05 falls on the previous day and the date
    // has to change too. The 999 ms are cut off, not rounded up.
    QTest::newRow("date-time in a summer zone, milliseconds dropped")
        << QVariant(QDateTime(QDate(2024, 7, 1), QTime(0, 30, 5, 999), QTimeZone("Europe/Berlin")))
        << QVariant(QStringLiteral("2024-06-30 22:30:05"));
    QTest::newRow("date-time already UTC")
        << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC))
        << QVariant(QStringLiteral("1999-12-31 23:59:59"));
    // The number 1 comes out as a qlonglong, not as an int or a double.
    QTest::newRow("JSON array")
        << QVariant(QJsonArray{ 1, QStringLiteral("a") })
        << QVariant(QVariantList{ qlonglong(1), QStringLiteral("a") });
    QTest::newRow("JSON object")
        << QVariant(QJsonObject{ { QStringLiteral("k"), true } })
        << QVariant(QVariantMap{ { QStringLiteral("k"), true } });
    // The outer type decides: an array inside a QJsonValue is not unpacked, unlike the bare
    // QJsonArray above.
    QTest::newRow("JSON value holding an array stays")
        << QVariant::fromValue(QJsonValue(QJsonArray{ 1 }))
        << QVariant::fromValue(QJsonValue(QJsonArray{ 1 }));
    QTest::newRow("int stays") << QVariant(5) << QVariant(5);
    QTest::newRow("invalid stays") << QVariant() << QVariant();
}

void TestEventData::valuesAreNormalised()
{
    QFETCH(QVariant, input);
    QFETCH(QVariant, expected);

    const EventData data(QStringLiteral("n"), input);
    QCOMPARE(data.name, QStringLiteral("n"));
    // The types are compared separately because QVariant treats numbers of different types as
    // equal, so a changed type could slip through the value comparison.
    QCOMPARE(data.value.userType(), expected.userType());
    QCOMPARE(data.value, expected);

    EventData assigned;
    // setValue() has to normalise in the same way as the constructor.
    assigned.setValue(input);
    QCOMPARE(assigned.value.userType(), expected.userType());
}

void TestEventData::fromJsonObjectKeepsKeyOrderAndJsonValues()
{
    // QJsonObject sorts its keys, so the order kept is that of the object, a before b, not the
    // order of insertion here.
    const QJsonObject object{ { QStringLiteral("b"), 1 }, { QStringLiteral("a"), true } };
    const QList<EventData> entries = EventData::fromJsonObject(object);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).name, QStringLiteral("a"));
    QCOMPARE(entries.at(1).name, QStringLiteral("b"));
    // Members stay wrapped as QJsonValue; they are not turned into a plain bool or number.
    QCOMPARE(entries.at(0).value.userType(), int(QMetaType::QJsonValue));
    QCOMPARE(entries.at(0).value.value<QJsonValue>(), QJsonValue(true));
    QCOMPARE(entries.at(1).value.value<QJsonValue>(), QJsonValue(1));

    // A JSON value survives the stream as what it is.
    const EventData back = readEventData(streamed(entries.at(1)));
    QCOMPARE(back.value.userType(), int(QMetaType::QJsonValue));
    QCOMPARE(back.value.value<QJsonValue>(), QJsonValue(1));
}

void TestEventData::debugForm()
{
    QString text;
    // nospace() keeps QDebug from adding blanks of its own, which would spoil the exact
    // comparison.
    QDebug(&text).nospace() << EventData(QStringLiteral("id"), 7);
    QCOMPARE(text, QStringLiteral("AppServer::EventData {\n  name: id\n  value: QVariant(int, 7)\n}\n"));
}

void TestEventData::streamFormsAreExact_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("expected");

    // The same target is changed between the rows. That is possible because streamed() turns it
    // into bytes at once, so later changes do not reach earlier rows.
    EventTarget target(QStringLiteral("Mod"), QStringLiteral("Fn"));
    // Each string is a length in bytes followed by two bytes per character, so the three letters
    // of "Mod" give a length of 6. A null string is written as FFFFFFFF without any data.
    QTest::newRow("target, null event id")
        << streamed(target)
        << hex("00000006 004D006F0064  00000004 0046006E  FFFFFFFF");
    // An empty string has length 0 and so stays distinct from a null one on the wire.
    target.eventId = QLatin1String("");
    QTest::newRow("target, empty event id")
        << streamed(target)
        << hex("00000006 004D006F0064  00000004 0046006E  00000000");
    target.eventId = QStringLiteral("e");
    QTest::newRow("target, event id")
        << streamed(target)
        << hex("00000006 004D006F0064  00000004 0046006E  00000002 0065");
    QTest::newRow("null target") << streamed(EventTarget()) << hex("FFFFFFFF FFFFFFFF FFFFFFFF");

    QTest::newRow("credentials")
        << streamed(AuthData(QStringLiteral("u"), QStringLiteral("p")))
        << hex("00000002 0075  00000002 0070");
    QTest::newRow("null credentials") << streamed(AuthData()) << hex("FFFFFFFF FFFFFFFF");

    // name, then the variant as Qt writes it: type id, null flag, value.
    QTest::newRow("bool value")
        << streamed(EventData(QStringLiteral("a"), true))
        << hex("00000002 0061  00000001 00 01");
    // The text "2024-03-01 09:00:00" has 19 characters, hence 38 bytes or 0x26 as the length.
    QTest::newRow("date-time value travels as UTC text")
        << streamed(EventData(QStringLiteral("d"),
                              QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::OffsetFromUTC, 3600)))
        << hex("00000002 0064  0000000A 00 00000026"
               " 0032003000320034 002D 00300033 002D 00300031 0020"
               " 00300039 003A 00300030 003A 00300030");
    // The element count comes first, then each element as a complete variant with its own type id
    // and null flag. The number takes eight bytes because normalising made it a qlonglong.
    QTest::newRow("JSON array value travels as a list")
        << streamed(EventData(QStringLiteral("l"), QJsonArray{ 1, QStringLiteral("a") }))
        << hex("00000002 006C  00000009 00 00000002"
               "  00000004 00 0000000000000001"
               "  0000000A 00 00000002 0061");
    // A null name, then an invalid variant, which consists of type id 0 and a set null flag with
    // no value after it.
    QTest::newRow("empty entry") << streamed(EventData()) << hex("FFFFFFFF  00000000 01");
}

void TestEventData::streamFormsAreExact()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, expected);
    // Compared as spaced hex, so that a failure prints bytes which can be held against the table.
    QCOMPARE(written.toHex(' '), expected.toHex(' '));
}

void TestEventData::acceptedValuesRoundTripByteForByte_data()
{
    QTest::addColumn<QVariant>("value");

    QTest::newRow("invalid") << QVariant();
    QTest::newRow("bool") << QVariant(false);
    QTest::newRow("int") << QVariant(-3);
    QTest::newRow("uint") << QVariant(3u);
    // This value and the next need 64 bits: -2^40 does not fit an int, and 2^63 is beyond the
    // signed range. A reader that mixed up the widths or the sign would change them.
    QTest::newRow("qlonglong") << QVariant(-(Q_INT64_C(1) << 40));
    QTest::newRow("qulonglong") << QVariant(Q_UINT64_C(1) << 63);
    QTest::newRow("double") << QVariant(2.5);
    QTest::newRow("float") << QVariant(1.5f);
    QTest::newRow("char") << QVariant(QChar(0x20AC));
    QTest::newRow("string") << QVariant(QStringLiteral("Grüße"));
    QTest::newRow("null string") << QVariant(QString());
    // Such a variant has a type but no value. The type and the null flag both have to survive.
    QTest::newRow("null-flagged int") << QVariant(QVariant::Int);
    QTest::newRow("null-flagged string") << QVariant(QVariant::String);
    // The length is given explicitly because the data starts with a zero byte, where a C string
    // would end.
    QTest::newRow("byte array") << QVariant(QByteArray("\x00\x01\xFF", 3));
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29));
    QTest::newRow("time") << QVariant(QTime(23, 59, 58, 7));
    QTest::newRow("url") << QVariant(QUrl(QStringLiteral("https://example.org/a?b=c")));
    QTest::newRow("uuid") << QVariant(QUuid(QStringLiteral("{6f1c2b1e-0d3a-4b8e-9a57-3c2d1e0f4a5b}")));
    QTest::newRow("colour") << QVariant(QColor(10, 20, 30, 40));
    QTest::newRow("JSON value") << QVariant::fromValue(QJsonValue(QStringLiteral("j")));
    // The second element is null, so the null state is tested inside a container as well.
    QTest::newRow("string list") << QVariant(QStringList{ QStringLiteral("a"), QString() });
    QTest::newRow("byte array list") << QVariant::fromValue(QByteArrayList{ "x", QByteArray() });
    QTest::newRow("nested list and map")
        << QVariant(QVariantList{ 1, QVariantMap{ { QStringLiteral("k"), QVariantList{ true } } } });
    QTest::newRow("hash") << QVariant(QVariantHash{ { QStringLiteral("h"), 1 } });
    QTest::newRow("null-flagged list") << QVariant(QVariant::List);
}

// What the server reads from a client it writes back the same way.
void TestEventData::acceptedValuesRoundTripByteForByte()
{
    QFETCH(QVariant, value);

    const EventData original(QStringLiteral("x"), value);
    const QByteArray bytes = streamed(original);
    // Starts as an error, so Ok can come only from the reader.
    QDataStream::Status status = QDataStream::ReadPastEnd;
    const EventData back = readEventData(bytes, &status);
    QCOMPARE(status, QDataStream::Ok);
    QCOMPARE(back.name, original.name);
    QCOMPARE(back.value.userType(), original.value.userType());
    QCOMPARE(back.value, original.value);
    QCOMPARE(back.value.isNull(), original.value.isNull());
    // Equality alone is too weak here, since a null and an empty QString compare equal. Their
    // bytes differ, so writing the value again reveals the loss.
    QCOMPARE(streamed(back).toHex(' '), bytes.toHex(' '));
}

void TestEventData::readValuesAreNormalised()
{
    // A date-time written by Qt directly (no EventData on the writing side) is read as text.
    QByteArray bytes = streamed(QStringLiteral("d"));
    // A name followed by a variant is the layout of an EventData, so the two pieces can be written
    // separately. This leaves out the normalising on the writing side, and the reader has to do
    // it.
    bytes += streamed(QVariant(QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::OffsetFromUTC, 3600)));
    const EventData data = readEventData(bytes);
    QCOMPARE(data.name, QStringLiteral("d"));
    QCOMPARE(data.value, QVariant(QStringLiteral("2024-03-01 09:00:00")));

    bytes = streamed(QStringLiteral("o")) + streamed(QVariant(QJsonObject{ { QStringLiteral("k"), 1 } }));
    QCOMPARE(readEventData(bytes).value.userType(), int(QMetaType::QVariantMap));
}

// The expected status separates two kinds of refusal: ReadPastEnd where the data stops before what
// was announced, ReadCorruptData where the form or the type itself is not accepted.
void TestEventData::hostileValuesStopTheStream_data()
{
    QTest::addColumn<QByteArray>("value"); // the bytes after the name "n"
    QTest::addColumn<int>("status");

    // Held as int to match the column, which spares a metatype registration for the stream's enum.
    const int pastEnd = QDataStream::ReadPastEnd;
    const int corrupt = QDataStream::ReadCorruptData;
    // The one element present is valid. The reader has to fail on the missing second one, not by
    // reserving room for the announced count.
    QTest::newRow("list count 2^31-1, one element") << hex("00000009 00 7FFFFFFF  00000000 00") << pastEnd;
    QTest::newRow("map count 2^32-1") << hex("00000008 00 FFFFFFFF  00000002 006B  00000002 00 00000001") << pastEnd;
    QTest::newRow("string list count 2^31-1") << hex("0000000B 00 7FFFFFFF  00000002 0061") << pastEnd;
    QTest::newRow("string of 2^31-2 bytes") << hex("0000000A 00 7FFFFFFE 00610062") << pastEnd;
    QTest::newRow("byte array of 2^32-2 bytes") << hex("0000000C 00 FFFFFFFE 0102") << pastEnd;
    // Characters take two bytes each, so three bytes cannot form a whole string, although the data
    // is there in full.
    QTest::newRow("string of odd length") << hex("0000000A 00 00000003 006100") << corrupt;
    QTest::newRow("value missing") << hex("00000002 00") << pastEnd;
    QTest::newRow("null flag missing") << hex("00000002") << pastEnd;
    // Types whose readers need a GUI application or trust a count with reserve().
    QTest::newRow("pixmap") << hex("00000041 00 00000000") << corrupt;
    QTest::newRow("image") << hex("00000046 00 00000000") << corrupt;
    QTest::newRow("polygon of 2^31-1 points") << hex("00000047 00 7FFFFFFF") << corrupt;
    // A variant directly inside a variant is refused, while the elements of lists and maps are
    // variants and are accepted.
    QTest::newRow("nested variant") << hex("00000029 00  00000002 00 00000001") << corrupt;
    QTest::newRow("user type by name") << hex("00000400 00  0000000B 514C6973743C696E743E00 00000000") << corrupt;
    QTest::newRow("unknown type id") << hex("0000FFFF 00 00000000") << corrupt;
}

// Values from the peer must never make the reader allocate what the stream only claims, touch
// GUI classes or read on after an error.
void TestEventData::hostileValuesStopTheStream()
{
    QFETCH(QByteArray, value);
    QFETCH(int, status);

    // Both expected results are errors, so a status that stayed Ok fails the test.
    QDataStream::Status actual = QDataStream::Ok;
    const EventData data = readEventData(streamed(QStringLiteral("n")) + value, &actual);
    QCOMPARE(int(actual), status);
    // The name "n" was complete and readable, yet it is dropped too: a failed read yields an empty
    // entry, not half of one.
    QVERIFY(data.name.isNull());
    QVERIFY(!data.value.isValid());
}

void TestEventData::nestingIsBounded_data()
{
    QTest::addColumn<bool>("withMaps");
    QTest::newRow("lists") << false;
    QTest::newRow("maps and lists") << true;
}

void TestEventData::nestingIsBounded()
{
    QFETCH(bool, withMaps);

    QDataStream::Status status = QDataStream::ReadPastEnd;
    // 1024 levels are the most that is accepted, and the empty innermost list counts as one of
    // them.
    const EventData deepest(QStringLiteral("n"), nestedList(1024, withMaps));
    const EventData back = readEventData(streamed(deepest), &status);
    QCOMPARE(status, QDataStream::Ok);
    QCOMPARE(back.value, deepest.value);

    // One level more fails the whole read; the value is not cut down to the permitted depth.
    const EventData tooDeep =
        readEventData(streamed(EventData(QStringLiteral("n"), nestedList(1025, withMaps))), &status);
    QCOMPARE(status, QDataStream::ReadCorruptData);
    QVERIFY(!tooDeep.value.isValid());

    // Far deeper input (a few bytes per level) is refused at the same depth, not by the stack.
    QByteArray bytes = streamed(QStringLiteral("n"));
    // Each pass adds nine bytes that open a list of one element, 1.8 million bytes in total, and
    // the innermost element is missing. A reader that followed the nesting to the end would report
    // ReadPastEnd, so ReadCorruptData shows that it stopped at the limit.
    for (int i = 0; i < 200000; ++i)
        bytes += hex("00000009 00 00000001");
    readEventData(bytes, &status);
    QCOMPARE(status, QDataStream::ReadCorruptData);
}

// The bound protects the reading thread's stack: reading (and dropping) the deepest value
// admitted fits into 1 MiB, an eighth of a Linux thread's default (an optimised build needs
// about a fifth of that).
void TestEventData::deepestValueFitsASmallStack()
{
    // Built on the test's own thread, so that the small stack has to carry the reading alone and
    // not the building and writing of the value.
    const QByteArray bytes = streamed(EventData(QStringLiteral("n"), nestedList(1024, true)));
    QDataStream::Status status = QDataStream::ReadPastEnd;
    // The lambda refers to bytes and status, which are declared before the thread and therefore
    // outlive it. The returned EventData is discarded inside the lambda, so its nested destruction
    // also runs on the small stack.
    const std::unique_ptr<QThread> thread(QThread::create([&bytes, &status] { readEventData(bytes, &status); }));
    // Has to come before start(); the stack size of a running thread cannot be changed.
    thread->setStackSize(SmallStack);
    thread->start();
    // Waiting also makes it valid to read status afterwards, since the other thread has finished
    // writing it.
    QVERIFY(thread->wait(10000));
    QCOMPARE(status, QDataStream::Ok);
}

void TestEventData::targetCopyRules()
{
    EventTarget source(QStringLiteral("TaskServer"), QStringLiteral("TaskList"));
    source.eventId = QStringLiteral("e1");

    // Copy construction takes the module and function names but not the event id, so the copy
    // starts with a null one.
    const EventTarget copy(source);
    QCOMPARE(copy.moduleName, QStringLiteral("TaskServer"));
    QCOMPARE(copy.functionName, QStringLiteral("TaskList"));
    QVERIFY(copy.eventId.isNull());

    EventTarget assigned(QStringLiteral("Other"), QStringLiteral("Fn"));
    assigned.eventId = QStringLiteral("own");
    // Assignment leaves the event id of the left side in place: "own" stays, and "e1" is not taken
    // over.
    assigned = source;
    QCOMPARE(assigned.moduleName, QStringLiteral("TaskServer"));
    QCOMPARE(assigned.eventId, QStringLiteral("own"));

    // Assigning a null target changes nothing, so it cannot be used to clear one.
    assigned = EventTarget();
    QCOMPARE(assigned.moduleName, QStringLiteral("TaskServer"));
    QCOMPARE(assigned.functionName, QStringLiteral("TaskList"));

    // Half a target is not null and is copied whole, including its null half.
    EventTarget half;
    // One name is enough to make a target non-null. The assignment below then does overwrite the
    // function name with null.
    half.moduleName = QStringLiteral("M");
    QVERIFY(!half.isNull());
    assigned = half;
    QCOMPARE(assigned.moduleName, QStringLiteral("M"));
    QVERIFY(assigned.functionName.isNull());
    QVERIFY(EventTarget().isNull());

    // Reading sets all three fields.
    EventTarget read(QStringLiteral("X"), QStringLiteral("Y"));
    // QDataStream keeps its own shared copy of the byte array, so passing a temporary is fine.
    QDataStream in(streamed(source));
    in >> read;
    QCOMPARE(read.moduleName, QStringLiteral("TaskServer"));
    QCOMPARE(read.functionName, QStringLiteral("TaskList"));
    QCOMPARE(read.eventId, QStringLiteral("e1"));
}

void TestEventData::authDataCopyRules()
{
    AuthData held(QStringLiteral("ann"), QStringLiteral("hash"));
    // As with EventTarget, assigning null credentials keeps the ones already held.
    held = AuthData();
    QCOMPARE(held.user, QStringLiteral("ann"));
    QCOMPARE(held.pass, QStringLiteral("hash"));

    AuthData onlyPass;
    onlyPass.setPass(QStringLiteral("p2"));
    QVERIFY(!onlyPass.isNull());
    // With just the password set, the source is not null and both fields are taken, so "ann" gives
    // way to a null user instead of being paired with the new password.
    held = onlyPass;
    QVERIFY(held.user.isNull());
    QCOMPARE(held.pass, QStringLiteral("p2"));

    const AuthData copy(held);
    QVERIFY(copy.user.isNull());
    QCOMPARE(copy.pass, QStringLiteral("p2"));
    QVERIFY(copy.parent() == nullptr);
    QVERIFY(AuthData().isNull());

    // A stream that ends early leaves the unread field null, not empty.
    AuthData read(QStringLiteral("x"), QStringLiteral("y"));
    // These bytes hold the user name and then end, so nothing is left for the password.
    QDataStream in(hex("00000002 0075"));
    in >> read;
    QCOMPARE(read.user, QStringLiteral("u"));
    QVERIFY(read.pass.isNull());
}

// Runs with a QCoreApplication only. QColor is a plain value and works without a GUI, but creating
// a QPixmap would abort the program, so the pixmap row depends on the reader refusing the type
// before it creates one.
QTEST_GUILESS_MAIN(TestEventData)
#include "tst_eventdata.moc"
