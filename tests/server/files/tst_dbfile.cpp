/*
 * Tests DbFile, which keeps a file's bytes on disk and its description in database rows, through
 * upload, read, replacement, abort, removal and size limits. init() gives each run a copy of the
 * template database and points the shared default DbFilePool at a directory beside it. store() and
 * content() do the usual round trip, each through a handle of its own, so checks see what another
 * user of the file would see. The central rule is that bytes become visible when close() succeeds;
 * until then readers get the previous content.
 */
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "files/dbfile.h"
#include "files/dbfilepool.h"
#include "support/orvoaccount.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// The template's administrator: parent and creator of the files made here.
const QString AdminGuid = QStringLiteral("{00000000-0000-0000-0000-000000000001}");
// Files are looked up by parent and context together, so the same parent queried with another
// context yields nothing.
const QString Attachment = QStringLiteral("attachment");

// 31 is odd, so i * 31 alone would repeat every 256 bytes; adding i / 251 breaks that cycle. Byte
// 0 is 0 while byte 256 is 1, which lets a swapped or repeated block show up in a comparison.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xff);
    return bytes;
}

// The marker text keeps a missing file distinct from an empty one, which matters for the 0 B
// upload.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestDbFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void contentHash_data();
    void contentHash();
    void uploadAndReadBack_data();
    void uploadAndReadBack();
    void replacementKeepsOldBytesUntilClose();
    void abortedOrUnclosedUploads_data();
    void abortedOrUnclosedUploads();
    void removal();
    void refusedRemovalKeepsTheFile();
    void refusedOpens();
    void limits();
    void storageUsageEqualsBytesOnDisk();

private:
    // A new attachment of the administrator holding bytes; its guid, or empty on failure.
    QString store(const QByteArray& bytes);
    QByteArray content(const QString& fileGuid);
    int rowCount(const QString& sql, const QString& guid);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

void TestDbFile::initTestCase()
{
    OrvoAccount::installApplication();
}

void TestDbFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("orvo.db3"), m_db.get()));
    // The cache is one instance for the whole process and would otherwise carry state from the
    // previous test's database into this one.
    DbEntityCache::instance()->clearDatabaseState();
    {
        // The template's administrator gets a fixed guid.
        OrvoSqlQuery query(m_db.get());
        QVERIFY(query.prepare(QStringLiteral("UPDATE entity_data SET guid = ? WHERE entity_id = 1")));
        query.bindValue(0, AdminGuid);
        QVERIFY(query.exec());
    }
    // The pool is shared by all tests too. limits() leaves a quota of 101 behind, so both limits
    // are switched off again here with -1.
    DbFilePool::defaultPool()->setBasePath(m_dir->filePath(QStringLiteral("files")));
    DbFilePool::defaultPool()->setRetryDelay(1);
    DbFilePool::defaultPool()->setStorageQuota(-1);
    DbFilePool::defaultPool()->setMaxFileSize(-1);
}

// The pool's base path lies in the same directory, so the stored files disappear together with the
// database.
void TestDbFile::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

// Writes in pieces of 10000 bytes, so 65536 bytes take six full writes and one of 5536. The
// results of write() are not looked at because close() reports failure after a refused write.
// Empty input skips the loop and still stores a file of length zero.
QString TestDbFile::store(const QByteArray& bytes)
{
    DbFile file(m_db.get());
    if (!file.openNew(AdminGuid, Attachment, AdminGuid))
        return QString();
    for (int offset = 0; offset < bytes.size(); offset += 10000)
        file.write(bytes.mid(offset, 10000));
    return file.close() ? file.fileGuid() : QString();
}

// Reads until an empty chunk, which marks the end. The marker texts match no content used here, so
// a failed open or an oversized chunk fails the caller's comparison.
QByteArray TestDbFile::content(const QString& fileGuid)
{
    DbFile file(m_db.get());
    if (!file.openRead(fileGuid))
        return "<unreadable>";
    QByteArray bytes;
    for (QByteArray chunk = file.read(); !chunk.isEmpty(); chunk = file.read()) {
        if (chunk.size() > DbFile::ChunkSize)
            return "<oversized chunk>";
        bytes += chunk;
    }
    return bytes;
}

// The statement must have exactly one placeholder, for the guid. A failing query gives -1, so it
// can't pass for a count of zero.
int TestDbFile::rowCount(const QString& sql, const QString& guid)
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(sql);
    query.bindValue(0, guid);
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

// Fixed expected texts reveal a change of algorithm or text form that a mere round trip would
// miss.
void TestDbFile::contentHash_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << "cbf29ce484222325";
    QTest::newRow("a") << QByteArray("a") << "af63dc4c8601ec8c";
    QTest::newRow("foobar") << QByteArray("foobar") << "85944171f73967e8";
}

void TestDbFile::contentHash()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QCOMPARE(DbFile::contentHashText(DbFile::contentHash(data)), text);
    // Folding chunk by chunk gives the hash of the whole.
    const quint64 folded = DbFile::contentHash(data.mid(3), DbFile::contentHash(data.left(3)));
    QCOMPARE(DbFile::contentHashText(folded), text);
    // No leading zeros in the text form.
    QCOMPARE(DbFile::contentHashText(0x00ab), QStringLiteral("ab"));
}

// The sizes cover an empty file, 64 KiB and one byte less, and a file spanning several such blocks
// with a remainder.
void TestDbFile::uploadAndReadBack_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("0 B") << 0;
    QTest::newRow("65,535 B") << 65535;
    QTest::newRow("65,536 B") << 65536;
    QTest::newRow("200,001 B") << 200001;
}

void TestDbFile::uploadAndReadBack()
{
    QFETCH(int, size);
    const QByteArray bytes = pattern(size);
    DbFile file(m_db.get());
    QVERIFY(file.openNew(AdminGuid, Attachment, AdminGuid));
    QCOMPARE(file.mode(), int(DbFile::NewMode));
    // write() returns the number of bytes accepted; qMin covers the 0 B row, where nothing is
    // there to write.
    QCOMPARE(file.write(bytes.left(100)), qint64(qMin(100, size)));
    file.write(bytes.mid(100));
    // Bytes written but not yet closed don't count towards size().
    QCOMPARE(file.size(), qint64(0));
    QVERIFY(file.close());
    // Closing a second time is harmless and still reports success.
    QVERIFY(file.close());

    const int id = file.entityId();
    // Files are grouped into directories by thousands of the entity id: id 1234 would be stored as
    // files/1/1234, id 12 as files/0/12.
    const QString expectedPath =
        m_dir->filePath(QStringLiteral("files/%1/%2")).arg(id / 1000).arg(id);
    QCOMPARE(file.diskFileName(), expectedPath);
    QCOMPARE(readFile(expectedPath), bytes);
    QCOMPARE(content(file.fileGuid()), bytes);

    DbFile reader(m_db.get());
    QVERIFY(reader.openRead(file.fileGuid(), -1));
    QCOMPARE(reader.size(), qint64(size));
    // A handle opened for reading accepts no bytes.
    QCOMPARE(reader.write("x"), qint64(0));
    // Entity 1 is the administrator, whose guid init() has set to AdminGuid.
    QCOMPARE(reader.parentId(), 1);

    // The file hangs under its parent in its context.
    QCOMPARE(DbFile(m_db.get()).firstFileGuid(AdminGuid, Attachment), file.fileGuid());
    QCOMPARE(DbFile(m_db.get()).firstFileGuid(AdminGuid, QStringLiteral("preview")), QString());
}

void TestDbFile::replacementKeepsOldBytesUntilClose()
{
    const QString guid = store("old content");
    QVERIFY(!guid.isEmpty());

    DbFile writer(m_db.get());
    QVERIFY(writer.openReplace(guid, AdminGuid, Attachment));
    writer.write(pattern(70000));
    // Even with the cache flushed, the new bytes are not yet the file's content; the swap happens
    // in close().
    QVERIFY(writer.flushCache());
    QCOMPARE(content(guid), QByteArray("old content"));
    QVERIFY(writer.close());
    QCOMPARE(content(guid), pattern(70000));
}

void TestDbFile::abortedOrUnclosedUploads_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("explicitAbort");
    QTest::newRow("new file aborted") << false << true;
    QTest::newRow("new file never closed") << false << false;
    QTest::newRow("replacement aborted") << true << true;
    QTest::newRow("replacement never closed") << true << false;
}

void TestDbFile::abortedOrUnclosedUploads()
{
    QFETCH(bool, replace);
    QFETCH(bool, explicitAbort);

    const QString oldGuid = replace ? store("old content") : QString();
    QString guid;
    int id = 0;
    {
        // The inner scope makes the destructor run before the checks, which is what ends the
        // upload in the "never closed" rows.
        DbFile writer(m_db.get());
        QVERIFY(replace ? writer.openReplace(oldGuid, AdminGuid, Attachment)
                        : writer.openNew(AdminGuid, Attachment, AdminGuid));
        writer.write(pattern(100000));
        // Noted while the handle is open, because the paths and rows are checked after it has been
        // destroyed.
        guid = writer.fileGuid();
        id = writer.entityId();
        if (explicitAbort)
            writer.abort();
    }
    // Whether aborted or merely dropped, an upload must not leave its partial file behind.
    QVERIFY(!QFile::exists(DbFilePool::defaultPool()->incompletePath(id)));
    if (replace) {
        QCOMPARE(content(guid), QByteArray("old content"));
    } else {
        QVERIFY(!QFile::exists(DbFilePool::defaultPool()->filePath(id)));
        // An aborted new file vanishes with its rows.
        const int rows = rowCount(QStringLiteral("SELECT count(*) FROM entity_data WHERE guid = ?"), guid);
        // Only an explicit abort() removes the new file's entity row. A handle that is just
        // destroyed leaves the row, though no bytes are stored for it.
        QCOMPARE(rows, explicitAbort ? 0 : 1);
    }
}

void TestDbFile::removal()
{
    const QString guid = store("to be removed");
    const QString other = store("stays");

    // A removal handle closed without remove() leaves the bytes as they were.
    {
        DbFile handle(m_db.get());
        QVERIFY(handle.openRemove(guid));
        QCOMPARE(handle.parentGuid(), AdminGuid);
        QCOMPARE(handle.contextName(), Attachment);
        QVERIFY(handle.close());
    }
    QCOMPARE(content(guid), QByteArray("to be removed"));

    DbFile reader(m_db.get());
    QVERIFY(reader.openRead(guid));
    // Removal needs a handle from openRemove(); a reading handle is turned down and the file
    // stays.
    QVERIFY(!reader.remove());

    DbFile handle(m_db.get());
    QVERIFY(handle.openRemove(guid));
    const int id = handle.entityId();
    QVERIFY(handle.remove());
    QVERIFY(handle.close());
    QVERIFY(!QFile::exists(DbFilePool::defaultPool()->filePath(id)));
    QCOMPARE(rowCount(QStringLiteral("SELECT count(*) FROM field_file_data WHERE field_value_id = "
                                     "(SELECT entity_id FROM entity_data WHERE guid = ?)"),
                      guid),
             0);
    QCOMPARE(content(other), QByteArray("stays"));
    // Both files shared the same parent and context, so the lookup now has to yield the remaining
    // one.
    QCOMPARE(DbFile(m_db.get()).firstFileGuid(AdminGuid, Attachment), other);
}

// A deletion the database refuses is reported and leaves the file whole: rows and bytes.
void TestDbFile::refusedRemovalKeepsTheFile()
{
    const QString guid = store("kept");
    {
        OrvoSqlQuery trigger(m_db.get());
        // RAISE(ABORT) makes each DELETE on entity_data fail. The trigger exists only in this
        // test's database copy and vanishes with it.
        QVERIFY(trigger.prepare(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON entity_data "
                                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        QVERIFY(trigger.exec());
    }
    DbFile handle(m_db.get());
    QVERIFY(handle.openRemove(guid));
    const int id = handle.entityId();
    QVERIFY(!handle.remove());
    handle.close();
    // The bytes may be deleted only once the database has accepted the deletion; otherwise the
    // surviving row would point to nothing.
    QVERIFY(QFile::exists(DbFilePool::defaultPool()->filePath(id)));
    QCOMPARE(rowCount(QStringLiteral("SELECT count(*) FROM field_file_data WHERE field_value_id = "
                                     "(SELECT entity_id FROM entity_data WHERE guid = ?)"),
                      guid),
             1);
    QCOMPARE(content(guid), QByteArray("kept"));
}

void TestDbFile::refusedOpens()
{
    // One handle serves all the attempts, so a refused open must leave it closed and fit for the
    // next one.
    DbFile file(m_db.get());
    QVERIFY(!file.openNew(QString(), Attachment, AdminGuid));
    QVERIFY(!file.openNew(AdminGuid, QString(), AdminGuid));
    QVERIFY(!file.openNew(AdminGuid, Attachment, QString()));
    // A context name has to be one the database knows; being non-empty is not enough.
    QVERIFY(!file.openNew(AdminGuid, QStringLiteral("noSuchContext"), AdminGuid));
    QVERIFY(!file.openRemove(QString()));

    // A guid of another entity type is no stored file.
    QVERIFY(!file.openRead(AdminGuid));
    QCOMPARE(file.mode(), int(DbFile::Closed));
    QCOMPARE(file.entityId(), -1);

    // A soft-deleted file, or a parent no entity has, cannot be replaced; its bytes stay.
    const QString guid = store("kept");
    QVERIFY(!file.openReplace(guid, QStringLiteral("{00000000-0000-0000-0000-0000000000ff}"), Attachment));
    {
        OrvoSqlQuery query(m_db.get());
        QVERIFY(query.prepare(QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?")));
        query.bindValue(0, guid);
        QVERIFY(query.exec());
    }
    QVERIFY(!file.openReplace(guid, AdminGuid, Attachment));
    // Closing a handle whose opens were all refused counts as success.
    QVERIFY(file.close());
    // A soft-deleted file can still be read by guid, but looking it up through its parent no
    // longer finds it.
    QCOMPARE(content(guid), QByteArray("kept"));
    QCOMPARE(DbFile(m_db.get()).firstFileGuid(AdminGuid, Attachment), QString());
}

void TestDbFile::limits()
{
    const QString guid = store(QByteArray(100, 'a'));
    const auto pool = DbFilePool::defaultPool();

    // Maximum size: a replacement that grows past it is dropped, the old bytes stay.
    pool->setMaxFileSize(150);
    DbFile writer(m_db.get());
    QVERIFY(writer.openReplace(guid, AdminGuid, Attachment));
    // Exactly 150 bytes still fit. One more is refused with 0, and the upload then fails as a
    // whole in close().
    QCOMPARE(writer.write(QByteArray(150, 'b')), qint64(150));
    QCOMPARE(writer.write("c"), qint64(0));
    QVERIFY(!writer.close());
    QCOMPARE(content(guid), QByteArray(100, 'a'));
    // Lifted again so that only the quota decides the results below.
    pool->setMaxFileSize(-1);

    // Quota: new and replacing uploads are refused while the usage is not below it.
    pool->readStorageInfo(false);
    pool->setStorageQuota(100);
    // Usage 100 is not below quota 100, so uploads are refused, while reading goes on working.
    // With quota 101 the open succeeds, since 100 is below 101.
    QVERIFY(!DbFile(m_db.get()).openNew(AdminGuid, Attachment, AdminGuid));
    QVERIFY(!DbFile(m_db.get()).openReplace(guid, AdminGuid, Attachment));
    QVERIFY(DbFile(m_db.get()).openRead(guid));
    pool->setStorageQuota(101);
    QVERIFY(DbFile(m_db.get()).openNew(AdminGuid, Attachment, AdminGuid));
}

void TestDbFile::storageUsageEqualsBytesOnDisk()
{
    QVERIFY(!store(pattern(65536)).isEmpty());
    QVERIFY(!store(pattern(3)).isEmpty());
    QVERIFY(!store(QByteArray()).isEmpty());
    // 65536 + 3 + 0 = 65539: usage is the sum of content lengths, not of occupied disk blocks, and
    // an empty file adds nothing.
    QCOMPARE(DbFilePool::defaultPool()->readStorageInfo(false).usage, qint64(65539));
}

QTEST_MAIN(TestDbFile)
#include "tst_dbfile.moc"
