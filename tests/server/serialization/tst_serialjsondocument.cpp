/*
 * Checks how a SerialJsonDocument travels through QDataStream: as a 32-bit big-endian length
 * followed by JSON text. Documents are written and read back directly, inside a QVariant and
 * inside an EventData, and the exact bytes are compared once. Malformed input is built by hand to
 * pin down what happens to the target and to the stream status. initTestCase() registers the meta
 * type first, because a QVariant streams a user type by its name.
 */
#include "serialization/serialjsondocument.h"
#include "protocol/eventdata.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QVariant>
#include <QtEndian>

namespace {

// Writer and reader must be set to the same version, since the layout of a streamed QVariant
// depends on it.
QDataStream::Version WireVersion = QDataStream::Qt_5_15;

SerialJsonDocument parse(const char* text)
{
    return SerialJsonDocument(QJsonDocument::fromJson(QByteArray(text)));
}

// Puts the length in front as the stream form does: "5" becomes 00 00 00 01 35. The length always
// matches the bytes, so a frame that is cut short has to be written out by hand.
QByteArray framed(const QByteArray& bytes)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(bytes.size()), out.data());
    return out + bytes;
}

QByteArray littleEndianWords(std::initializer_list<quint32> words)
{
    QByteArray out;
    for (quint32 word : words) {
        char bytes[4];
        qToLittleEndian(word, bytes);
        out.append(bytes, 4);
    }
    return out;
}

// Qt's binary JSON form of `depth` arrays nested in each other.
QByteArray binaryNestedArrays(int depth)
{
    // Each array's size covers its three leading words, all it encloses and its one closing word,
    // so a level adds 16 bytes. For depth 2 the sizes are 44, 28 and 12, and the whole comes to 8
    // + 44 = 52 bytes.
    QByteArray out = QByteArray("qbjs") + littleEndianWords({1});
    for (int level = 0; level < depth; ++level) {
        const quint32 size = 12 + 16 * quint32(depth - level);
        out += littleEndianWords({size, 2, size - 4});
    }
    out += littleEndianWords({12, 0, 0});
    for (int level = 0; level < depth; ++level)
        out += littleEndianWords({0x184});
    return out;
}

// The same with two entries per array that both point at the one inner array: each level
// doubles what a reader that follows offsets expands.
QByteArray binarySharedArrays(int depth)
{
    // Two closing words per array make a level 20 bytes, hence size - 8 where the function above
    // has size - 4. Depth 40 takes only 8 + 12 + 800 = 820 bytes, yet expands to 2^40 innermost
    // arrays.
    QByteArray out = QByteArray("qbjs") + littleEndianWords({1});
    for (int level = 0; level < depth; ++level) {
        const quint32 size = 12 + 20 * quint32(depth - level);
        out += littleEndianWords({size, 4, size - 8});
    }
    out += littleEndianWords({12, 0, 0});
    for (int level = 0; level < depth; ++level)
        out += littleEndianWords({0x184, 0x184});
    return out;
}

} // namespace

class TestSerialJsonDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void wireForm();
    void emptyLengthLeavesTarget();
    void hostileBytes_data();
    void hostileBytes();
    void travelsInsideEventData();
};

void TestSerialJsonDocument::initTestCase()
{
    // Registering again must return the same id, so callers need not keep track of whether it has
    // been done.
    const int id = SerialJsonDocument::registerMetaType();
    QCOMPARE(SerialJsonDocument::registerMetaType(), id);
    QCOMPARE(QMetaType::type("SerialJsonDocument"), id);
    QCOMPARE(QByteArray(QMetaType::typeName(id)), QByteArray("SerialJsonDocument"));
}

void TestSerialJsonDocument::roundTrip_data()
{
    QTest::addColumn<SerialJsonDocument>("document");

    // The numbers test the limits of a double: 9007199254740991 is 2^53 - 1, up to which integers
    // are exact, and 0.1 and -1e-300 must return as the same value.
    QTest::newRow("work breakdown tree") << parse(R"({"guid":"{6f0c}","name":"Planung \u00fcberarbeiten \u2713",
        "children":[{"name":"A","estimatedEffort":0.1,"done":false,"order":9007199254740991,"tags":[]},
                    {"name":"B","color":null,"children":[{"deep":[[[{"x":-1e-300}]]]}]}]})");
    QTest::newRow("array at the root") << parse(R"([1,"zwei",{"drei":3}])");
    QTest::newRow("empty object") << SerialJsonDocument(QJsonObject());
    QTest::newRow("empty array") << SerialJsonDocument(QJsonArray());
}

// Written and read back: directly, and inside a QVariant as request values carry it.
void TestSerialJsonDocument::roundTrip()
{
    QFETCH(SerialJsonDocument, document);
    // An empty object or array is still a document; only a null one is written as length zero.
    QVERIFY(!document.isNull());

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(WireVersion);
        out << document << QVariant::fromValue(document);
    }
    QDataStream in(bytes);
    in.setVersion(WireVersion);
    SerialJsonDocument direct;
    QVariant variant;
    in >> direct >> variant;

    QCOMPARE(in.status(), QDataStream::Ok);
    // The first read must take exactly its own bytes, or the variant after it would start at the
    // wrong place. Nothing may be left over at the end.
    QVERIFY(in.atEnd());
    QCOMPARE(direct, document);
    QCOMPARE(variant.userType(), qMetaTypeId<SerialJsonDocument>());
    QCOMPARE(variant.value<SerialJsonDocument>(), document);
}

void TestSerialJsonDocument::wireForm()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(WireVersion);
    // A document given as text goes out as that text, not as Qt would write it.
    const QByteArray text(R"({"b":[1],"a":true})");
    out << parse(R"({"b":[1,2.5],"a":"\u00e4"})") << SerialJsonDocument()
        << SerialJsonDocument::fromCompactText(text);

    // The first text is 22 bytes long (0x16), as the umlaut takes two, so with its length it makes
    // 26. That count is passed explicitly because the zero bytes would end a C string. The null
    // document is just four zero bytes.
    QCOMPARE(bytes, QByteArray("\x00\x00\x00\x16{\"a\":\"\xc3\xa4\",\"b\":[1,2.5]}", 26)
                            + QByteArray(4, '\0') + framed(text));
}

// Length zero means no document and leaves the target as it was. Whoever reads a null document
// back needs a fresh target, or the old content remains.
void TestSerialJsonDocument::emptyLengthLeavesTarget()
{
    SerialJsonDocument target = parse(R"({"kept":true})");
    QDataStream in(QByteArray(4, '\0'));
    in >> target;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(target, parse(R"({"kept":true})"));
}

// A complete frame with unusable content resets the target to null and leaves the stream Ok. A
// frame that ends too early keeps the target and sets ReadPastEnd.
void TestSerialJsonDocument::hostileBytes_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("targetKept");
    QTest::addColumn<int>("status");

    QTest::newRow("not json") << framed("{\"a\":") << false << int(QDataStream::Ok);
    QTest::newRow("bare scalar") << framed("5") << false << int(QDataStream::Ok);
    QTest::newRow("text nested past the parser's limit")
            << framed(QByteArray(200000, '[') + QByteArray(200000, ']')) << false << int(QDataStream::Ok);
    // Binary JSON must never reach Qt's binary reader: it overflows the stack on the first
    // and runs out of memory on the second.
    QTest::newRow("binary json, deep") << framed(binaryNestedArrays(200000)) << false << int(QDataStream::Ok);
    QTest::newRow("binary json, shared containers") << framed(binarySharedArrays(40)) << false << int(QDataStream::Ok);
    // The length announces 0x10000 = 65536 bytes, but only two follow.
    QTest::newRow("length beyond the data") << QByteArray("\x00\x01\x00\x00{}", 6) << true
                                            << int(QDataStream::ReadPastEnd);
}

void TestSerialJsonDocument::hostileBytes()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, targetKept);
    QFETCH(int, status);

    // The target starts with content, so that a kept target and one reset to null can be told
    // apart.
    const SerialJsonDocument before = parse(R"({"before":1})");
    SerialJsonDocument target = before;
    QDataStream in(stream);
    in.setVersion(WireVersion);
    in >> target;

    QCOMPARE(int(in.status()), status);
    QCOMPARE(target, targetKept ? before : SerialJsonDocument());
}

// Request values carry the document as a user type; other user types stay refused.
void TestSerialJsonDocument::travelsInsideEventData()
{
    const SerialJsonDocument document(QJsonDocument(QJsonObject{ { QStringLiteral("tree"), QJsonArray{ 1, 2 } } }));
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_15);
        out << AppServer::EventData(QStringLiteral("doc"), QVariant::fromValue(document));
    }
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    AppServer::EventData read;
    in >> read;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(read.name, QStringLiteral("doc"));
    QCOMPARE(read.value.value<SerialJsonDocument>().object(), document.object());

    QByteArray foreign;
    {
        QDataStream out(&foreign, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_15);
        // Follows the stream layout by hand: the name, then a QVariant as type number, null flag,
        // type name and payload. The status must turn to ReadCorruptData for this type name.
        out << QString(QStringLiteral("doc")) << quint32(QMetaType::User) << qint8(0) << "ForeignType" << qint32(7);
    }
    QDataStream refused(foreign);
    refused.setVersion(QDataStream::Qt_5_15);
    AppServer::EventData other;
    refused >> other;
    QCOMPARE(refused.status(), QDataStream::ReadCorruptData);
}

QTEST_GUILESS_MAIN(TestSerialJsonDocument)
#include "tst_serialjsondocument.moc"
