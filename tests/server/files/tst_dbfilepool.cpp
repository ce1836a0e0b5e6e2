/*
 * Exercises a pool that stores file contents under numeric ids, using real files in a temporary
 * folder. Most tests use the shared default pool, which init() points at a new folder and resets
 * before each run; the later ones build pools of their own. Content goes in through a write
 * reference: write, commit, then release, and it is the release that puts the new bytes in place.
 * The inner blocks and smart pointers therefore decide when a step happens, and moving a check
 * across a closing brace changes what it tests.
 */
#include "files/dbfilepool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace AppServer;
using ScopedFile = DbFilePool::ScopedFile;

namespace {

std::shared_ptr<DbFilePool> pool()
{
    return DbFilePool::defaultPool();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // QFile does not create parent folders, and a path such as "2/2500" lies in one that may not
    // exist yet. A failure here shows up as a failed open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The QFile is closed, and so flushed, when the function returns, so the sizes and contents
    // are on disk before a caller measures them.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker keeps a missing file apart from an empty one.
    // uncommittedWriteKeepsOldBytes_data() names the same text as an expected value, so change
    // both together.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The bytes of all files below path, counted apart from the pool.
qint64 bytesBelow(const QString& path)
{
    qint64 sum = 0;
    // Incomplete files are counted like finished ones, because the pool's own figure includes them
    // as well.
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        sum += it.fileInfo().size();
    }
    return sum;
}

// The permission bits of path as octal text ("600"); empty when nothing is there.
QString modeOf(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QString();
    // The mask drops the file type bits: a regular file with mode 0100644 gives "644", and a
    // folder with 0040700 gives "700".
    return QString::number(status.st_mode & 07777, 8);
}

// Writes bytes as new content of id through one write reference; commits unless told not to.
void upload(int id, const QByteArray& bytes, bool commit = true)
{
    // The reference ends with the function, so committed bytes are in place when upload() returns.
    // A failing QVERIFY leaves only this helper: the failure is recorded, but the calling test
    // goes on.
    ScopedFile writer(pool(), DbFilePool::Write, id);
    QVERIFY(writer.file());
    QVERIFY(writer.file()->write(bytes));
    if (commit)
        writer.file()->commit();
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and for data-driven tests
// around each row, so no row sees the files of another.
class TestDbFilePool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void paths_data();
    void paths();
    void replacementVisibleOnlyAfterLastWriterRelease();
    void uncommittedWriteKeepsOldBytes_data();
    void uncommittedWriteKeepsOldBytes();
    void failedRenameKeepsOldBytes();
    void readersShareOneFile();
    void busyAndMissingFilesAreRefused();
    void storageInfo();
    void usageIsKeptWithoutWalking();
    void limits();
    void storedFilesArePrivate_data();
    void storedFilesArePrivate();
    void poolsAreFoundByTheirDatabaseFile();
    void twoPoolsKeepTheBytesOfOneIdApart();
    void referenceOutlivesItsDetachedPool();
    void poolWithoutFolderRefusesFiles();

private:
    // Owns the folder of the current run; null between cleanup() and the next init().
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDbFilePool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The default pool outlives a single test, so what a test changed must be undone here.
    // limits(), for example, ends with negative limits set, and storedFilesArePrivate() moves the
    // base path.
    pool()->setBasePath(m_dir->path());
    pool()->setRetryDelay(1);
    // A negative quota or file size means no limit, whereas 0 is a real limit that is reached at
    // once, as limits() shows.
    pool()->setStorageQuota(-1);
    pool()->setMaxFileSize(-1);
}

void TestDbFilePool::cleanup()
{
    // Deletes the folder with its contents. The references of a test are local to it, so they have
    // been released by now.
    m_dir.reset();
}

void TestDbFilePool::paths_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("relative");
    // The folder is the id divided by 1000 without the remainder: 999 goes to "0", 1000 to "1" and
    // 12345 to "12". The rows sit on both sides of the first boundary.
    QTest::newRow("1") << 1 << "0/1";
    QTest::newRow("999") << 999 << "0/999";
    QTest::newRow("1000") << 1000 << "1/1000";
    QTest::newRow("12345") << 12345 << "12/12345";
}

void TestDbFilePool::paths()
{
    QFETCH(int, id);
    QFETCH(QString, relative);
    QCOMPARE(pool()->filePath(id), m_dir->path() + QLatin1Char('/') + relative);
    // The incomplete file lies beside the stored one in the same folder and differs by its suffix
    // alone.
    QCOMPARE(pool()->incompletePath(id), m_dir->path() + QLatin1Char('/') + relative + QStringLiteral(".incomplete"));

    upload(id, "bytes");
    QCOMPARE(readFile(m_dir->filePath(relative)), QByteArray("bytes"));
    // For "12/12345" the first section is "12". Comparing the whole list also shows that the
    // upload created no other folder at the top.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{relative.section('/', 0, 0)});
}

void TestDbFilePool::replacementVisibleOnlyAfterLastWriterRelease()
{
    upload(7, "old content");
    // Opened before the replacement and held to the end of the test, so the new content has to
    // take its place while a reader still has the old file open.
    ScopedFile before(pool(), DbFilePool::Read, 7);
    QVERIFY(before.reader());

    {
        // Declared before the reader below and therefore destroyed after it: the reader has
        // finished when the release puts "new" in place.
        ScopedFile writer(pool(), DbFilePool::Write, 7);
        QVERIFY(writer.file()->write("new"));
        writer.file()->commit();
        // Committed but not yet released: a reader arriving now still gets the old bytes.
        ScopedFile during(pool(), DbFilePool::Read, 7);
        QCOMPARE(during.reader()->readAll(), QByteArray("old content"));
    }

    // The older read reference is still alive here, yet a new one must get the new content and not
    // share the file that is already open.
    ScopedFile after(pool(), DbFilePool::Read, 7);
    QCOMPARE(after.reader()->readAll(), QByteArray("new"));
    // A reader that opened the old file keeps reading it to the end.
    QCOMPARE(before.reader()->readAll(), QByteArray("old content"));
    QVERIFY(!QFile::exists(pool()->incompletePath(7)));
}

void TestDbFilePool::uncommittedWriteKeepsOldBytes_data()
{
    // An int rather than the enum, so that -1 can stand for making neither the remove() nor the
    // commit() call.
    QTest::addColumn<int>("removeMode");
    QTest::addColumn<QByteArray>("committedAfter");
    // -1: released without commit and without an explicit removal (an abandoned writer).
    QTest::newRow("released without commit") << -1 << QByteArray("old");
    QTest::newRow("remove incomplete, then commit") << int(DbFilePool::File::RemoveIncomplete) << QByteArray("old");
    QTest::newRow("remove all") << int(DbFilePool::File::RemoveAll) << QByteArray("<missing>");
}

void TestDbFilePool::uncommittedWriteKeepsOldBytes()
{
    QFETCH(int, removeMode);
    QFETCH(QByteArray, committedAfter);

    upload(3, "old");
    {
        ScopedFile writer(pool(), DbFilePool::Write, 3);
        QVERIFY(writer.file()->write("half of the new"));
        if (removeMode >= 0) {
            writer.file()->remove(removeMode);
            // A commit after a removal must not bring the discarded bytes back. With
            // RemoveIncomplete the old content stays, with RemoveAll nothing does.
            writer.file()->commit();
        }
    }
    QCOMPARE(readFile(pool()->filePath(3)), committedAfter);
    QVERIFY(!QFile::exists(pool()->incompletePath(3)));
}

void TestDbFilePool::failedRenameKeepsOldBytes()
{
    upload(4, "old");
    {
        ScopedFile writer(pool(), DbFilePool::Write, 4);
        QVERIFY(writer.file()->write("new"));
        // The commit leaves the bytes under the incomplete name until the release, which is why
        // the file can still be taken away below.
        writer.file()->commit();
        // The written file vanishes before it can take the old one's place.
        QVERIFY(QFile::remove(pool()->incompletePath(4)));
    }
    QCOMPARE(readFile(pool()->filePath(4)), QByteArray("old"));
}

void TestDbFilePool::readersShareOneFile()
{
    upload(5, "shared");
    // Held by pointer so that it can be released before the second reference, which would
    // otherwise go first.
    auto first = std::make_unique<ScopedFile>(pool(), DbFilePool::Read, 5);
    ScopedFile second(pool(), DbFilePool::Read, 5);
    // Both references lead to the same file object, but each reader keeps its own position: taking
    // "sha" through the first does not shorten what the second reads.
    QCOMPARE(first->file(), second.file());
    QCOMPARE(first->reader()->read(3), QByteArray("sha"));
    QCOMPARE(second.reader()->readAll(), QByteArray("shared"));
    first.reset();
    // Releasing one of two references must leave the shared file open for the other; its size is
    // the 6 bytes of "shared".
    QVERIFY(second.file()->isOpen());
    QCOMPARE(second.file()->size(), qint64(6));
}

void TestDbFilePool::busyAndMissingFilesAreRefused()
{
    // Nothing is stored for id 6 yet. The open writer has an incomplete file at most, which a
    // reader must not be given.
    ScopedFile firstUpload(pool(), DbFilePool::Write, 6);
    QVERIFY(firstUpload.file());
    // The expectation has to stand before the call that logs the message. Qt Test also fails the
    // test if the message does not come.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("trying to read a non existant file")));
    ScopedFile reader(pool(), DbFilePool::Read, 6);
    QVERIFY(!reader.file());
    QVERIFY(!reader.reader());

    ScopedFile secondWriter(pool(), DbFilePool::Write, 6);
    QVERIFY(!secondWriter.file());
    // The refused writer took nothing: the first one still commits alone.
    QVERIFY(firstUpload.file()->write("done"));
    firstUpload.file()->commit();
}

void TestDbFilePool::storageInfo()
{
    // Written past the pool, so only a walk through the folder can find these bytes: 1000 + 24 + 7
    // = 1031, the incomplete file included.
    QVERIFY(writeFile(pool()->filePath(1), QByteArray(1000, 'a')));
    QVERIFY(writeFile(pool()->filePath(2500), QByteArray(24, 'b')));
    QVERIFY(writeFile(pool()->incompletePath(2501), QByteArray(7, 'c')));
    QCOMPARE(pool()->readStorageInfo(true).usage, qint64(1031));

    QVERIFY(writeFile(pool()->filePath(3), QByteArray(9, 'd')));
    // The cache answers until a fresh walk is asked for.
    QCOMPARE(pool()->readStorageInfo(true).usage, qint64(1031));
    // Passing false asks for a new walk, which adds the 9 bytes written since: 1031 + 9 = 1040.
    QCOMPARE(pool()->readStorageInfo(false).usage, qint64(1040));

    DbFilePool::StorageInfo info;
    info.usage = 1234;
    QCOMPARE(QJsonDocument(info.toJson()).toJson(QJsonDocument::Compact), QByteArray(R"({"usage":1234})"));
    // An object without the key reads as a usage of 0 instead of failing.
    QCOMPARE(DbFilePool::StorageInfo::fromJson(QJsonObject()).usage, qint64(0));
    QCOMPARE(DbFilePool::StorageInfo::fromJson(info.toJson()).usage, qint64(1234));
}

// Once counted, the usage follows every change the pool makes (new, replaced, abandoned,
// removed and truncated bytes, also while a writer is still open) without walking the tree
// again; it matches what a walk would find after each step.
void TestDbFilePool::usageIsKeptWithoutWalking()
{
    QVERIFY(writeFile(pool()->filePath(1), QByteArray(100, 'a')));
    // Left behind by a broken upload: the next writer of 9 truncates it.
    QVERIFY(writeFile(pool()->incompletePath(9), QByteArray(7, 'c')));
    // This first call does the one walk, 100 + 7 = 107, and gives the later steps the figure they
    // start from.
    QCOMPARE(pool()->readStorageInfo(true).usage, qint64(107));
    // Bytes put into the tree by others show only in the next walk, so a kept figure that
    // walked anyway would give itself away.
    const QString foreign = m_dir->filePath(QStringLiteral("foreign"));
    QVERIFY(writeFile(foreign, QByteArray(1000, 'x')));
    // Measures the disk again at each call and leaves out the foreign file, which the pool cannot
    // know about.
    const auto kept = [this, &foreign] { return bytesBelow(m_dir->path()) - QFileInfo(foreign).size(); };

    upload(2, QByteArray(50, 'b'));
    QCOMPARE(pool()->readStorageInfo(true).usage, kept());
    // Replacing 50 bytes by 20 must take off the old size as well as add the new one: 157 becomes
    // 127.
    upload(2, QByteArray(20, 'b'));
    QCOMPARE(pool()->readStorageInfo(true).usage, kept());
    {
        ScopedFile writer(pool(), DbFilePool::Write, 3);
        QVERIFY(writer.file()->write(QByteArray(30, 'd')));
        QCOMPARE(pool()->readStorageInfo(true).usage, kept());
    }
    QVERIFY(!QFile::exists(pool()->incompletePath(3)));
    // The abandoned 30 bytes are gone again, which brings the figure back to 127.
    QCOMPARE(pool()->readStorageInfo(true).usage, kept());
    {
        ScopedFile writer(pool(), DbFilePool::Write, 9);
        // Opening the writer alone already changes the figure: the 7 leftover bytes of id 9 are
        // cut off, so 127 becomes 120 before anything is written.
        QCOMPARE(pool()->readStorageInfo(true).usage, kept());
        QVERIFY(writer.file()->write(QByteArray(5, 'e')));
        writer.file()->commit();
    }
    QCOMPARE(pool()->readStorageInfo(true).usage, kept());
    {
        ScopedFile writer(pool(), DbFilePool::Write, 2);
        QVERIFY(writer.file()->write(QByteArray(40, 'f')));
        writer.file()->remove(DbFilePool::File::RemoveIncomplete);
        writer.file()->commit();
    }
    // The 40 discarded bytes leave no trace and the stored 20 stay: 100 + 20 + 5 = 125.
    QCOMPARE(pool()->readStorageInfo(true).usage, kept());
    {
        ScopedFile writer(pool(), DbFilePool::Write, 1);
        // Nothing is written or committed here; removing the stored 100 bytes must still lower the
        // figure.
        writer.file()->remove(DbFilePool::File::RemoveAll);
    }
    QCOMPARE(pool()->readStorageInfo(true).usage, kept());
    // What remains is 20 bytes for id 2 and 5 for id 9. The walk below also meets the foreign
    // file, hence 1025.
    QCOMPARE(kept(), qint64(25));
    QCOMPARE(pool()->readStorageInfo(false).usage, qint64(1025));
}

void TestDbFilePool::limits()
{
    QVERIFY(!pool()->quotaReached());
    QVERIFY(!pool()->exceedsMaxFileSize(Q_INT64_C(1) << 40));

    QVERIFY(writeFile(pool()->filePath(1), QByteArray(100, 'a')));
    // The quota counts as reached once usage equals it: with 100 bytes stored, 101 still leaves
    // room and 100 does not.
    pool()->setStorageQuota(101);
    QVERIFY(!pool()->quotaReached());
    pool()->setStorageQuota(100);
    QVERIFY(pool()->quotaReached());
    pool()->setStorageQuota(0);
    QVERIFY(pool()->quotaReached());

    pool()->setMaxFileSize(10);
    // The largest allowed size is itself allowed; the refusal starts one byte above.
    QVERIFY(!pool()->exceedsMaxFileSize(10));
    QVERIFY(pool()->exceedsMaxFileSize(11));

    const QVariantMap map = pool()->storageInfoMap(false);
    QCOMPARE(map.value(QStringLiteral("totalBytes")).toLongLong(), qint64(0));
    QCOMPARE(map.value(QStringLiteral("usedBytes")).toLongLong(), qint64(100));
    QCOMPARE(map.value(QStringLiteral("maxFileSize")).toLongLong(), qint64(10));

    // Clients know one value for "no limit".
    pool()->setStorageQuota(-5);
    pool()->setMaxFileSize(-2);
    const QVariantMap unlimited = pool()->storageInfoMap(true);
    QCOMPARE(unlimited.value(QStringLiteral("totalBytes")).toLongLong(), qint64(-1));
    QCOMPARE(unlimited.value(QStringLiteral("maxFileSize")).toLongLong(), qint64(-1));
}

// Stored bytes are the account's, as private as its database: a new storage folder and its
// folders 0700, every file the pool writes 0600, also where one left readable was there before.
void TestDbFilePool::storedFilesArePrivate_data()
{
    // Empty for no leftover; otherwise it selects which of the two paths of the id gets a readable
    // file beforehand.
    QTest::addColumn<QString>("leftBefore");
    QTest::newRow("new file in a new storage folder") << QString();
    QTest::newRow("replacing a readable stored file") << QStringLiteral("stored");
    QTest::newRow("over a readable incomplete file") << QStringLiteral("incomplete");
}

void TestDbFilePool::storedFilesArePrivate()
{
    QFETCH(QString, leftBefore);
    const int id = 4321;
    // A folder that does not exist yet, so that the pool has to create it. The temporary folder
    // itself is made by Qt, and its mode would say nothing about the pool.
    pool()->setBasePath(m_dir->filePath(QStringLiteral("files")));
    if (!leftBefore.isEmpty()) {
        const QString path = leftBefore == QLatin1String("stored") ? pool()->filePath(id) : pool()->incompletePath(id);
        QVERIFY(writeFile(path, "readable"));
        // Set explicitly because the mode of a new file depends on the umask of the process.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(modeOf(path), QStringLiteral("644"));
    }
    {
        ScopedFile writer(pool(), DbFilePool::Write, id);
        QVERIFY(writer.file());
        // Checked before the first write, so the content is never in a file that others can read,
        // not even while the upload runs.
        QCOMPARE(modeOf(pool()->incompletePath(id)), QStringLiteral("600"));
        QVERIFY(writer.file()->write("private"));
        writer.file()->commit();
    }
    QCOMPARE(readFile(pool()->filePath(id)), QByteArray("private"));
    QCOMPARE(modeOf(pool()->filePath(id)), QStringLiteral("600"));
    // In the other rows writeFile() has already created the folders, so their modes are not the
    // pool's doing.
    if (leftBefore.isEmpty()) {
        QCOMPARE(modeOf(pool()->basePath()), QStringLiteral("700"));
        QCOMPARE(modeOf(pool()->directoryPath(id)), QStringLiteral("700"));
    }
}

void TestDbFilePool::poolsAreFoundByTheirDatabaseFile()
{
    // Neither database file is ever created here: a pool must be found by path alone.
    const QString first = m_dir->filePath(QStringLiteral("first/orvo.db3"));
    const QString second = m_dir->filePath(QStringLiteral("second/orvo.db3"));
    const auto firstPool = std::make_shared<DbFilePool>(m_dir->filePath(QStringLiteral("first/files")));
    const auto secondPool = std::make_shared<DbFilePool>(m_dir->filePath(QStringLiteral("second/files")));
    // A file with nothing attached, an empty path and a null pointer all lead to the default pool.
    QCOMPARE(DbFilePool::ofDatabaseFile(first), pool());
    QCOMPARE(DbFilePool::ofDatabaseFile(QString()), pool());
    QCOMPARE(DbFilePool::of(nullptr), pool());

    DbFilePool::attach(first, firstPool);
    DbFilePool::attach(second, secondPool);
    QCOMPARE(DbFilePool::ofDatabaseFile(first), firstPool);
    QCOMPARE(DbFilePool::ofDatabaseFile(second), secondPool);
    // One file however it is written.
    QCOMPARE(DbFilePool::ofDatabaseFile(m_dir->filePath(QStringLiteral("second/../first/./orvo.db3"))), firstPool);

    // Only the pool attached for a file ends its attachment.
    DbFilePool::detach(first, secondPool.get());
    QCOMPARE(DbFilePool::ofDatabaseFile(first), firstPool);
    DbFilePool::detach(first, firstPool.get());
    QCOMPARE(DbFilePool::ofDatabaseFile(first), pool());
    QCOMPARE(DbFilePool::ofDatabaseFile(second), secondPool);
    DbFilePool::detach(second, secondPool.get());
    // With both attachments ended, no later test can find one of these pools by its path.
    QCOMPARE(DbFilePool::ofDatabaseFile(second), pool());
}

// Two accounts number their files alike: a pool each, and the same id is two stored files with
// their own figures.
void TestDbFilePool::twoPoolsKeepTheBytesOfOneIdApart()
{
    const auto first = std::make_shared<DbFilePool>(m_dir->filePath(QStringLiteral("first")));
    const auto second = std::make_shared<DbFilePool>(m_dir->filePath(QStringLiteral("second")));
    // Each pool gets a different limit, so a setting shared by mistake would show in the figures
    // compared below.
    first->setStorageQuota(1000);
    second->setMaxFileSize(10);
    for (const auto& [target, bytes] : {std::make_pair(first, QByteArray("first account")),
                                        std::make_pair(second, QByteArray("second"))}) {
        ScopedFile writer(target, DbFilePool::Write, 17);
        QVERIFY(writer.file());
        QVERIFY(writer.file()->write(bytes));
        writer.file()->commit();
    }
    ScopedFile firstReader(first, DbFilePool::Read, 17);
    ScopedFile secondReader(second, DbFilePool::Read, 17);
    QVERIFY(firstReader.reader() && secondReader.reader());
    QCOMPARE(firstReader.reader()->readAll(), QByteArray("first account"));
    QCOMPARE(secondReader.reader()->readAll(), QByteArray("second"));

    // The used bytes are the lengths of the two texts, 13 and 6, and a limit that was not set
    // reads as -1.
    QCOMPARE(first->storageInfoMap(true),
             (QVariantMap{{"totalBytes", qint64(1000)}, {"usedBytes", qint64(13)}, {"maxFileSize", qint64(-1)}}));
    QCOMPARE(second->storageInfoMap(true),
             (QVariantMap{{"totalBytes", qint64(-1)}, {"usedBytes", qint64(6)}, {"maxFileSize", qint64(10)}}));
    QVERIFY(!QFile::exists(pool()->filePath(17)));
}

// A server that goes (or starts on another file) while an upload is still open: the upload
// finishes into the folder it was started in.
void TestDbFilePool::referenceOutlivesItsDetachedPool()
{
    const QString database = m_dir->filePath(QStringLiteral("account/orvo.db3"));
    const QString folder = m_dir->filePath(QStringLiteral("account/files"));
    auto attached = std::make_shared<DbFilePool>(folder);
    DbFilePool::attach(database, attached);
    // Held by pointer so that the upload can be ended at a chosen moment, after the pool has been
    // detached.
    auto writer = std::make_unique<ScopedFile>(DbFilePool::ofDatabaseFile(database), DbFilePool::Write, 8);
    QVERIFY(writer->file());
    const std::weak_ptr<DbFilePool> watch = attached;
    DbFilePool::detach(database, attached.get());
    attached.reset();
    // The attachment and the local pointer are gone, so only the open reference can be keeping the
    // pool alive.
    QVERIFY(!watch.expired());

    QVERIFY(writer->file()->write("late bytes"));
    writer->file()->commit();
    writer.reset();
    // Releasing the last reference must also free the pool; otherwise each detached one would stay
    // in memory.
    QVERIFY(watch.expired());
    QCOMPARE(readFile(folder + QStringLiteral("/0/8")), QByteArray("late bytes"));
    QVERIFY(!QFile::exists(pool()->filePath(8)));
}

void TestDbFilePool::poolWithoutFolderRefusesFiles()
{
    // Neither a base path nor an attachment: both kinds of reference come back without a file, and
    // even a requested walk finds 0 bytes.
    const auto bare = std::make_shared<DbFilePool>();
    ScopedFile writer(bare, DbFilePool::Write, 1);
    QVERIFY(!writer.file());
    ScopedFile reader(bare, DbFilePool::Read, 1);
    QVERIFY(!reader.file());
    QCOMPARE(bare->readStorageInfo(false).usage, qint64(0));
}

// No application object is created, as nothing here needs an event loop. The include below is
// required because the Q_OBJECT class is declared in a source file.
QTEST_APPLESS_MAIN(TestDbFilePool)
#include "tst_dbfilepool.moc"
