// The session-wide records on their own, without a server: the texts a user record derives,
// the business colour text, the customer's number setters against operator==, what fromJson
// makes of missing and odd values, pictures decoded off the GUI thread, and the image cache of a
// session that is not connected.

#include "session/transfers/filetransfermanager.h"
#include "session/imagecache.h"
#include "session/sharedbusinessdata.h"
#include "session/sharedcustomerdata.h"
#include "session/sharedimagedata.h"
#include "session/shareduserdata.h"

#include <QBuffer>
#include <QImageWriter>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// A PNG of the size, a single colour.
QByteArray png(const QSize& size)
{
    // Works for sizes small enough to hold in memory; pictures that merely claim a huge size come
    // from pngHeader.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device that is open for writing; the data land directly in bytes.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Highest byte first, as PNG stores its numbers: 600 is 0x00000258 and gives 00 00 02 58. The
// first operand must be a QByteArray, since adding two chars would add their values instead of
// joining them.
QByteArray bigEndian(quint32 value)
{
    return QByteArray(1, char(value >> 24)) + char(value >> 16) + char(value >> 8) + char(value);
}

// The CRC that PNG asks for, computed bit by bit without a table. It starts with all bits set and
// is inverted at the end; leaving out either step gives a checksum that decoders reject.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast keeps bytes from 0x80 up from being sign-extended, which would also flip the
        // upper 24 bits of the checksum.
        crc ^= quint8(byte);
        // For each bit, 0u - (crc & 1u) is a mask: all ones if the lowest bit is set, else 0. The
        // constant is thus applied just when a 1 is shifted out, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Builds one chunk: length, type, data, checksum. The length counts the data alone, while the
// checksum covers type and data but not the length. Empty data are fine and give length 0, as for
// IEND.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A well-formed PNG declaring width x height whose data end after a few rows: its header reads
// fine, and a decoder that trusted it would allocate the whole picture first.
QByteArray pngHeader(quint32 width, quint32 height)
{
    // The length 5 is given because the bytes contain zeros, at which a plain C string would end.
    // With the two numbers of 4 bytes each, the header has the 13 bytes that IHDR requires.
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // qCompress puts the length before the zlib stream.
    const QByteArray rows = qCompress(QByteArray(1024, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", rows)
        + pngChunk("IEND", QByteArray());
}

} // namespace

// The records are mostly built directly in the tests, with spies on their signals. Setters,
// fromJson and operator== answer within the call, so those results are compared at once. Pictures
// are decoded elsewhere and delivered through the event loop, so those tests wait for a signal or
// for the busy object to become idle. Where a session is needed it is never connected, which makes
// downloads fail in a predictable way.
class tst_CachedRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void userTexts_data();
    void userTexts();
    void userSettersAndEquality();
    void businessColor_data();
    void businessColor();
    void businessFromEmptyJson();
    void customerNumbers_data();
    void customerNumbers();
    void customerFromJson();
    void decodeOffTheGuiThread();
    void decodeRefusesHugeHeaders_data();
    void decodeRefusesHugeHeaders();
    void newerChangeOvertakesDecode();
    void photoFromBase64();
    void imageCacheAquire();
    void imageRecordLoadWithoutConnection();
    void imageCachePushes();
};

void tst_CachedRecords::userTexts_data()
{
    QTest::addColumn<QString>("firstname");
    QTest::addColumn<QString>("lastname");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fullname");
    QTest::addColumn<QString>("filterContent");
    // fullname puts the first name in front, filterContent the last name, followed by first name
    // and user name.
    QTest::newRow("both") << "Ann" << "Lee" << "alee" << "Ann Lee" << "Lee Ann alee";
    // The full name drops the space when the last name is missing, but filterContent keeps its
    // separators and so starts with one.
    QTest::newRow("no lastname") << "Ann" << "" << "ann" << "Ann" << " Ann ann";
    // Here the space stays: with just the first name missing, the full name starts with a blank.
    QTest::newRow("no firstname") << "" << "Lee" << "lee" << " Lee" << "Lee  lee";
    // Filled in one pass: a placeholder inside a value stays text.
    QTest::newRow("placeholder in lastname") << "Ann" << "Lee%2" << "a%1" << "Ann Lee%2" << "Lee%2 Ann a%1";
    // Chained arg() calls on "%1 %2 %3" would first insert "%3" as the first name and then replace
    // it too, giving "Lee x x".
    QTest::newRow("placeholder in firstname") << "%3" << "Lee" << "x" << "%3 Lee" << "Lee %3 x";
}

void tst_CachedRecords::userTexts()
{
    QFETCH(QString, firstname);
    QFETCH(QString, lastname);
    QFETCH(QString, name);
    SharedUserData record;
    record.setFirstname(firstname);
    record.setLastname(lastname);
    record.setName(name);
    // QTEST compares with the column of that name in the current row.
    QTEST(record.fullname(), "fullname");
    QTEST(record.filterContent(), "filterContent");
}

void tst_CachedRecords::userSettersAndEquality()
{
    SharedUserData record;
    SharedUserData other;
    QSignalSpy changed(&record, &CachedRecord::changed);
    record.setEmail(QStringLiteral("a@b.de"));
    record.setEmail(QStringLiteral("a@b.de"));
    // A new record is not archived, so this sets what is already there. Together with the repeated
    // address, two of the three calls must stay silent.
    record.setArchived(false);
    QCOMPARE(changed.count(), 1);
    QVERIFY(record != other);
    other.setEmail(QStringLiteral("a@b.de"));
    QVERIFY(record == other);
    // Without a session the photo stays as it is; and it plays no part in the comparison.
    QVERIFY(!record.loadPhoto(QStringLiteral("{f}")));
    record.loadPhotoFromBase64(QString());
    // Holds although one record has been through the photo calls, since the comparison leaves the
    // photo out.
    QVERIFY(record == other);
}

void tst_CachedRecords::businessColor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("written");
    // Six zeros stand for no colour, not for black. Any text that means "none" is written back in
    // this form, the empty one too.
    QTest::newRow("six zeros") << "000000" << QColor(Qt::transparent) << "000000";
    QTest::newRow("empty") << "" << QColor(Qt::transparent) << "000000";
    // An opaque colour is written with six digits, without its alpha part.
    QTest::newRow("red") << "ff0000" << QColor(Qt::red) << "ff0000";
    // With eight digits the first two are the alpha value: 0x80 is 128, and 0000ff is blue.
    QTest::newRow("half blue") << "800000ff" << QColor(0, 0, 255, 128) << "800000ff";
    // An opaque black is written as it reads back: transparent.
    QTest::newRow("eight zeros") << "ff000000" << QColor(Qt::black) << "000000";
}

void tst_CachedRecords::businessColor()
{
    QFETCH(QString, text);
    QFETCH(QColor, color);
    SharedBusinessData record(true);
    // A new record has no colour, and that reads as transparent, not as an invalid QColor.
    QCOMPARE(record.color(), QColor(Qt::transparent));
    record.setColorFromString(text);
    QCOMPARE(record.color(), color);
    QTEST(record.colorAsString(), "written");

    // The same text through fromJson must give the same colour as the setter.
    SharedBusinessData loaded(true);
    loaded.fromJson({ { QStringLiteral("color"), text } });
    QCOMPARE(loaded.color(), color);
}

void tst_CachedRecords::businessFromEmptyJson()
{
    SharedBusinessData record(false);
    record.setName(QStringLiteral("Alt"));
    record.setInvoiceId(7);
    record.setTaxes({ 19 });
    QSignalSpy changed(&record, &CachedRecord::changed);
    // fromJson replaces the whole record. Fields whose key is missing, here name, taxes and
    // colour, fall back to their defaults and do not keep the earlier values. One signal covers
    // all of it.
    record.fromJson({ { QStringLiteral("invoiceId"), QStringLiteral("12") },
                      { QStringLiteral("lastModifiedTime"), QStringLiteral("2026-03-01 12:30:00") } });
    QCOMPARE(changed.count(), 1);
    QCOMPARE(record.name(), QString());
    QCOMPARE(record.taxes(), QJsonArray());
    // A number sent as text is no number.
    QCOMPARE(record.invoiceId(), 0);
    // The text carries no time zone and is read as UTC, independent of the machine's own zone.
    QCOMPARE(record.lastModifiedTime(), QDateTime(QDate(2026, 3, 1), QTime(12, 30), Qt::UTC));
    QCOMPARE(record.color(), QColor(Qt::transparent));
    // The constructor's argument is what isShared reports, and fromJson leaves it alone.
    QVERIFY(!record.isShared());

    SharedBusinessData other(true);
    other.fromJson({ { QStringLiteral("invoiceId"), 0 },
                     { QStringLiteral("lastModifiedTime"), QStringLiteral("2026-03-01 12:30:00") } });
    // Equal although one record was made with true and the other with false: the shared flag plays
    // no part in the comparison.
    QVERIFY(record == other);
    other.setPaymentTerms(QStringLiteral("14 Tage"));
    QVERIFY(record != other);
}

void tst_CachedRecords::customerNumbers_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("next");
    QTest::addColumn<bool>("setterChanges");
    QTest::addColumn<bool>("equalAfterwards");
    // Setting the value already held must not signal, also for 0, where a relative comparison
    // needs care.
    QTest::newRow("zero to zero") << 0.0 << 0.0 << false << true;
    QTest::newRow("zero to half") << 0.0 << 0.5 << true << true;
    // Fuzzy in the setter, exact in the comparison.
    QTest::newRow("80 by 1e-13") << 80.0 << 80.0 + 1e-13 << false << false;
    QTest::newRow("80 to 81") << 80.0 << 81.0 << true << true;
    // Qt's qFuzzyCompare scales its tolerance by the smaller value, so next to 0 there is none:
    // even 1e-300 differs from 0 and is stored. For 80 and 80 + 1e-13 the difference times 1e12 is
    // about 0.1, far below 80, so those count as equal.
    QTest::newRow("zero to tiny") << 0.0 << 1e-300 << true << true;
}

// equalAfterwards: the record compares equal to one that holds next exactly.
void tst_CachedRecords::customerNumbers()
{
    QFETCH(double, stored);
    QFETCH(double, next);
    QFETCH(bool, setterChanges);
    QFETCH(bool, equalAfterwards);
    // Runs the row for both number fields, with fresh records for each, so that the two setters
    // follow the same rule.
    for (const bool rate : { true, false }) {
        SharedCustomerData record(true);
        SharedCustomerData exact(true);
        const auto set = [rate](SharedCustomerData& target, double value) {
            rate ? target.setRate(value) : target.setBillingInterval(value);
        };
        set(record, stored);
        // Created after the first set, so storing the starting value is not counted.
        QSignalSpy changed(&record, &CachedRecord::changed);
        set(record, next);
        QCOMPARE(changed.count(), setterChanges ? 1 : 0);
        // The JSON key for the billing interval is "interval", not the name of the setter.
        exact.fromJson({ { rate ? QStringLiteral("rate") : QStringLiteral("interval"), next } });
        // In the 1e-13 row the setter keeps 80, while exact holds the slightly larger number;
        // operator== tells them apart.
        QCOMPARE(record == exact, equalAfterwards);
    }
}

void tst_CachedRecords::customerFromJson()
{
    SharedCustomerData record(true);
    QSignalSpy changed(&record, &CachedRecord::changed);
    // Values of the wrong type are not converted: the text "80" gives a rate of 0, and the number
    // 123 gives an empty phone text.
    record.fromJson({ { QStringLiteral("rate"), QStringLiteral("80") },
                      { QStringLiteral("annotation"), QStringLiteral("Stammkunde") },
                      { QStringLiteral("phonenumber"), 123 } });
    QCOMPARE(changed.count(), 1);
    QCOMPARE(record.rate(), 0.0);
    QCOMPARE(record.billingInterval(), 0.0);
    // The description arrives under the key "annotation".
    QCOMPARE(record.description(), QStringLiteral("Stammkunde"));
    QCOMPARE(record.phone(), QString());
    QCOMPARE(record.photoGuid(), QString());
}

void tst_CachedRecords::decodeOffTheGuiThread()
{
    SharedImageData record;
    // Taken before decoding to show that holders of this pointer see the new picture without
    // asking the record again.
    const QSharedPointer<QImage> image = record.image();
    QSignalSpy changed(&record, &SharedImageData::imageChanged);
    record.decode(png(QSize(30, 20)));
    // Nothing is decoded inside the call.
    QVERIFY(image->isNull());
    // No event loop has run since decode(), so the record must still be busy here.
    QVERIFY(record.busyObject()->isBusy());
    QVERIFY(changed.wait());
    QCOMPARE(changed.count(), 1);
    // The same QImage object, new content.
    QCOMPARE(record.image(), image);
    QCOMPARE(image->size(), QSize(30, 20));
    QTRY_VERIFY(!record.busyObject()->isBusy());

    // Bytes that are no picture empty the record and signal it, so the old picture does not
    // linger.
    record.decode(QByteArray("no picture"));
    QVERIFY(changed.wait());
    QVERIFY(image->isNull());
}

void tst_CachedRecords::decodeRefusesHugeHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("decoded");
    // 30 x 20 is 600 pixels, and a picture of exactly the limit is still decoded. With 599 in the
    // next row it is refused.
    QTest::newRow("at the limit") << png(QSize(30, 20)) << qint64(600) << true;
    QTest::newRow("one pixel above") << png(QSize(30, 20)) << qint64(599) << false;
    // Refused by its header alone: decoding would first allocate about 14 GB.
    QTest::newRow("huge header") << pngHeader(60000, 60000) << SharedImageData::DefaultMaxPixels << false;
    // 10000 x 10001 is 100,010,000 pixels, only 10,000 above 100 million.
    QTest::newRow("above 100 megapixels") << pngHeader(10000, 10001) << SharedImageData::DefaultMaxPixels << false;
}

void tst_CachedRecords::decodeRefusesHugeHeaders()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, limit);
    QFETCH(bool, decoded);
    // The limit is static and shared by the whole process, so this also shows that the row before
    // has put it back.
    QCOMPARE(SharedImageData::maxPixels(), SharedImageData::DefaultMaxPixels);
    SharedImageData::setMaxPixels(limit);
    const QImage image = SharedImageData::decodeImage(bytes);
    // Restored before the comparison, because a failing QCOMPARE leaves the function at once and
    // would pass the row's limit on to later tests.
    SharedImageData::setMaxPixels(SharedImageData::DefaultMaxPixels);
    QCOMPARE(!image.isNull(), decoded);
}

void tst_CachedRecords::newerChangeOvertakesDecode()
{
    SharedImageData record;
    QSignalSpy changed(&record, &SharedImageData::imageChanged);
    record.decode(png(QSize(30, 20)));
    // Starts while the first decode is still pending. Its result is the one that counts, whichever
    // of the two finishes first.
    record.decode(png(QSize(5, 5)));
    QVERIFY(changed.wait());
    QTRY_VERIFY(!record.busyObject()->isBusy());
    // Counted after the record has become idle, so a late result of the first decode would show up
    // as a second signal.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(record.image()->size(), QSize(5, 5));

    record.decode(png(QSize(8, 8)));
    record.clear();
    // clear() signals within the call. The decode it overtook must not add another signal or bring
    // its picture back, which the checks after the wait confirm.
    QCOMPARE(changed.count(), 2);
    QTRY_VERIFY(!record.busyObject()->isBusy());
    QCOMPARE(changed.count(), 2);
    QVERIFY(record.isNull());
}

void tst_CachedRecords::photoFromBase64()
{
    SharedUserData record;
    QSignalSpy changed(&record, &CachedRecord::changed);
    record.loadPhotoFromBase64(QString::fromLatin1(png(QSize(12, 9)).toBase64()));
    // The photo is decoded later as well, so right after the call there is none yet, although
    // changed has already been sent.
    QVERIFY(!record.hasPhoto());
    QVERIFY(changed.count() >= 1);
    QTRY_VERIFY(record.hasPhoto());
    QCOMPARE(record.photo().imageWidth(), 12.0);
    QCOMPARE(record.photo().imageHeight(), 9.0);

    record.loadPhotoFromBase64(QStringLiteral("kein Bild"));
    QTRY_VERIFY(!record.busyObject()->isBusy());
    QVERIFY(!record.hasPhoto());
    // The picture handle itself stays usable; hasPhoto tells whether there is anything in it.
    QVERIFY(!record.photo().isNull());
}

void tst_CachedRecords::imageCacheAquire()
{
    OrvoSession session;
    ImageCache* cache = session.imageCache();
    const QSharedPointer<SharedImageData> first = cache->aquire(QString());
    // An empty guid gives a new, unstored record each time. It still belongs to the session, but
    // nothing is queued for download.
    QVERIFY(first != cache->aquire(QString()));
    QCOMPARE(first->session(), &session);
    QVERIFY(!cache->contains(QString()));
    QCOMPARE(session.fileTransferManager()->queuedCount(), 0);

    const QSharedPointer<SharedImageData> stored = cache->aquire(QStringLiteral("{g}"));
    QCOMPARE(cache->aquire(QStringLiteral("{g}")), stored);
    // The guid was requested twice, yet one download is queued: the second call found the stored
    // record.
    QCOMPARE(session.fileTransferManager()->queuedCount(), 1);
    // Its download fails (no connection): an empty record stays empty, silently, and stored.
    QSignalSpy changed(stored.data(), &SharedImageData::imageChanged);
    // The transfer ends through the event loop, also when it fails for lack of a connection.
    QTRY_VERIFY(!stored->busyObject()->isBusy());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(cache->aquire(QStringLiteral("{g}")), stored);
}

void tst_CachedRecords::imageRecordLoadWithoutConnection()
{
    OrvoSession session;
    SharedImageData record;
    // load() works through the record's session, so this has to be set first.
    record.setSession(&session);
    QSignalSpy changed(&record, &SharedImageData::imageChanged);
    record.decode(png(QSize(6, 6)));
    QVERIFY(changed.wait());

    // A download that fails empties a picture with content.
    record.load(QStringLiteral("{g}"));
    // The old picture stays visible while the download is under way and goes when it has failed.
    QVERIFY(!record.isNull());
    QVERIFY(changed.wait());
    QCOMPARE(changed.count(), 2);
    QVERIFY(record.isNull());

    record.decode(png(QSize(6, 6)));
    QVERIFY(changed.wait());
    record.load(QString());
    record.load(QString());
    // One signal each for the first decode, the failed download, the second decode and the first
    // load without a guid. The second such load finds the record already empty and is silent.
    QCOMPARE(changed.count(), 4);
    QVERIFY(record.isNull());
}

void tst_CachedRecords::imageCachePushes()
{
    OrvoSession session;
    ImageCache* cache = session.imageCache();
    QSignalSpy changed(cache, &ImageCache::imageChanged);
    QSignalSpy deleted(cache, &ImageCache::imageDeleted);
    const QSharedPointer<SharedImageData> held = cache->aquire(QStringLiteral("{held}"));
    // The failing download must be over before a picture is put in, or its failure could empty the
    // record afterwards.
    QTRY_VERIFY(!held->busyObject()->isBusy());
    held->decode(png(QSize(6, 6)));
    QTRY_VERIFY(!held->isNull());
    QSignalSpy heldChanged(held.data(), &SharedImageData::imageChanged);

    // Announced also for files the cache does not hold.
    QVERIFY(QMetaObject::invokeMethod(cache, "onImageChanged", Q_ARG(QString, "{other}"), Q_ARG(QString, "{u}"),
                                      Q_ARG(QString, "avatarThumb")));
    // The slot is called by its name as text, so a rename shows up as a false at run time and not
    // when compiling. The arguments are the file's guid, a second guid and the kind of picture, in
    // the order the signal passes on.
    QVERIFY(QMetaObject::invokeMethod(cache, "onImageDeleted", Q_ARG(QString, "{other}"), Q_ARG(QString, "{u}"),
                                      Q_ARG(QString, "avatarThumb")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(deleted.count(), 1);
    // A push for a file that is not held must not create an entry.
    QVERIFY(!cache->contains(QStringLiteral("{other}")));
    QCOMPARE(heldChanged.count(), 0);

    // A deleted file empties its record for every holder and leaves the cache.
    QVERIFY(QMetaObject::invokeMethod(cache, "onImageDeleted", Q_ARG(QString, "{held}"), Q_ARG(QString, "{u}"),
                                      Q_ARG(QString, "avatarThumb")));
    QCOMPARE(heldChanged.count(), 1);
    QVERIFY(held->isNull());
    QCOMPARE(deleted.last(), (QVariantList{ "{held}", "{u}", "avatarThumb" }));
    // held keeps the old record alive, so the different pointer proves that the cache made a new
    // one.
    QVERIFY(cache->aquire(QStringLiteral("{held}")) != held);
}

QTEST_MAIN(tst_CachedRecords)
#include "tst_cachedrecords.moc"
