/*
 * Hands out reference-counted File objects for stored files by entity id and keeps a running count
 * of the bytes in the tree. A ScopedFile takes its reference through aquireFileReference and gives
 * it back in its destructor. Between the two, a writer calls write and then commit, which only
 * notes a rename; the last release closes the File, and commitPendingFiles carries the rename out.
 * Changes to stored bytes run inside changeBytes, which takes the pool lock and corrects the
 * count. A registry shared by the process maps database files to pools, with defaultPool as the
 * fallback.
 */
#include "dbfilepool.h"

#include "db/database.h"
#include "foundation/scopedprofiler.h"
#include "privatestorage.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <map>

namespace AppServer {

namespace {

const QString IncompleteSuffix = QStringLiteral(".incomplete");
constexpr int OpenAttempts = 3;

// A fresh look at the disk each time (a missing file counts 0).
qint64 bytesOnDisk(const QStringList& paths)
{
    qint64 sum = 0;
    for (const QString& path : paths)
        sum += QFileInfo(path).size();
    return sum;
}

// Which pool holds the stored files of which database file. Only shared pointers are copied
// under its lock: no pool lock is ever taken inside it.
struct Attachments
{
    QMutex mutex;
    std::map<QString, std::shared_ptr<DbFilePool>> pools;
};

Attachments& attachments()
{
    static Attachments registry;
    return registry;
}

// The key of a database file: one file named in two ways ("./orvo.db3", "/data/orvo.db3")
// must find one pool. No disk access: the file may not exist yet.
QString attachmentKey(const QString& databaseFile)
{
    return databaseFile.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(databaseFile).absoluteFilePath());
}

// Storage figures as clients are told them: any negative limit is "none".
qint64 limitText(qint64 limit)
{
    return limit < 0 ? -1 : limit;
}

} // namespace

// The difference is measured on disk, not derived from what change was asked to do. Renaming a
// 40-byte upload over a 100-byte file gives 140 before and 40 after, so the usage falls by 100.
// The paths must name each file that change touches, or the count drifts until the next walk. The
// callback may take a File's lock, since the pool lock is already held.
template <typename Change>
void DbFilePool::changeBytes(const QStringList& paths, Change change)
{
    QMutexLocker locker(&m_lock);
    if (!m_usageCounted) {
        change();
        return;
    }
    const qint64 before = bytesOnDisk(paths);
    change();
    m_usage += bytesOnDisk(paths) - before;
}

// --- File ---------------------------------------------------------------------------------

DbFilePool::File::File(DbFilePool* pool, int id, int tableMode, const QString& directory, const QString& finalPath,
                       int retryDelay)
    : m_pool(pool)
    , m_id(id)
    , m_directory(directory)
    , m_finalPath(finalPath)
    , m_retryDelay(retryDelay)
    , m_tableMode(tableMode)
{
}

DbFilePool::File::~File()
{
    close();
}

// Reading changes no bytes and so goes without changeBytes. For writing, changeBytes takes the
// pool lock before openLocked takes the File's own, as the lock order demands.
bool DbFilePool::File::open(int mode)
{
    if (mode != Write)
        return openLocked(mode);
    // Opening for writing truncates an ".incomplete" file that a broken run left behind.
    bool opened = false;
    m_pool->changeBytes({m_finalPath + IncompleteSuffix}, [&] { opened = openLocked(mode); });
    return opened;
}

bool DbFilePool::File::openLocked(int mode)
{
    QMutexLocker locker(&m_lock);
    if (mode != Read && mode != Write)
        return true;
    for (int attempt = 1; attempt <= OpenAttempts; ++attempt) {
        const Attempt result = mode == Write ? tryOpenForWriting() : tryOpenForReading();
        if (result == Done)
            return true;
        if (result == Failed)
            return false;
        // Busy: another writer (or a writer while reading) may let go shortly.
        QThread::msleep(static_cast<unsigned long>(m_retryDelay));
    }
    return false;
}

DbFilePool::File::Attempt DbFilePool::File::tryOpenForWriting()
{
    // A File in the write table stands for one writer, so a second request for the same id finds
    // it open and is refused as busy.
    if (m_open)
        return Busy;
    if (!PrivateStorage::makePath(m_directory)) {
        qDebug() << Q_FUNC_INFO << "could not create directory" << m_directory;
        return Failed;
    }
    // Only the name is set and the committed file is not opened; commit later reads the rename
    // target from here.
    m_final.setFileName(m_finalPath);
    // The committed file is this one renamed, and keeps its mode.
    if (!PrivateStorage::openForWriting(m_incomplete, m_finalPath + IncompleteSuffix)) {
        qDebug() << Q_FUNC_INFO << "could not open file for writing";
        return Failed;
    }
    m_mode = Write;
    m_open = true;
    return Done;
}

DbFilePool::File::Attempt DbFilePool::File::tryOpenForReading()
{
    // Later readers share the open File, which is why aquireFileReference can call open for every
    // reference.
    if (m_open)
        return m_mode == Read ? Done : Busy;
    if (m_final.isOpen()) {
        qDebug() << Q_FUNC_INFO << "file is already open in a state where it must not be";
        return Failed;
    }
    if (!QFileInfo::exists(m_directory)) {
        qDebug() << Q_FUNC_INFO << "trying to read a non existant file" << m_directory;
        return Failed;
    }
    if (!QFileInfo::exists(m_finalPath)) {
        qDebug() << Q_FUNC_INFO << "trying to read a non existant file" << m_finalPath;
        return Failed;
    }
    m_final.setFileName(m_finalPath);
    if (!m_final.open(QIODevice::ReadOnly)) {
        qDebug() << Q_FUNC_INFO << "file.open failed";
        return Busy;
    }
    m_mode = Read;
    m_open = true;
    return Done;
}

// The size is measured again even when the write fails: if 30 of 100 bytes reach the disk, a
// counted usage grows by 30 while the caller gets false.
bool DbFilePool::File::write(const QByteArray& data)
{
    bool ok = false;
    m_pool->changeBytes({m_finalPath + IncompleteSuffix}, [&] {
        QMutexLocker locker(&m_lock);
        if (!m_open || m_mode != Write || !m_incomplete.isOpen())
            return;
        const qint64 written = m_incomplete.write(data);
        // A flush that fails (disk full) must fail the upload, not surface at close.
        ok = written == data.size() && m_incomplete.flush();
    });
    return ok;
}

qint64 DbFilePool::File::size()
{
    QMutexLocker locker(&m_lock);
    if (m_open && m_mode == Read && m_final.isOpen())
        return m_final.size();
    return 0;
}

QString DbFilePool::File::fileName()
{
    QMutexLocker locker(&m_lock);
    return m_open ? m_final.fileName() : QString();
}

// Records the two paths and leaves the disk alone; the file is still open for writing, and the
// rename has to wait until releaseFileReference has closed it.
void DbFilePool::File::commit()
{
    QMutexLocker locker(&m_lock);
    if (m_incomplete.isOpen())
        m_pendingRename = qMakePair(m_final.fileName(), m_incomplete.fileName());
}

void DbFilePool::File::remove(int removeMode)
{
    m_pool->changeBytes({m_finalPath, m_finalPath + IncompleteSuffix}, [&] {
        QMutexLocker locker(&m_lock);
        if (!m_open)
            return;
        if (removeMode == RemoveAll)
            QFile::remove(m_finalPath);
        // The isOpen test keeps a reader's File, which has no ".incomplete" file open, from
        // deleting the one that a writer of the same id is filling.
        if ((removeMode == RemoveAll || removeMode == RemoveIncomplete) && m_incomplete.isOpen()) {
            m_incomplete.close();
            m_incomplete.remove();
            // Without this, the last release would queue a rename of a file that no longer exists.
            m_pendingRename = {};
        }
    });
}

void DbFilePool::File::close()
{
    QMutexLocker locker(&m_lock);
    m_final.close();
    m_incomplete.close();
    m_open = false;
}

int DbFilePool::File::mode()
{
    QMutexLocker locker(&m_lock);
    return m_mode;
}

bool DbFilePool::File::isOpen()
{
    QMutexLocker locker(&m_lock);
    return m_open;
}

// --- ScopedFile ---------------------------------------------------------------------------

DbFilePool::ScopedFile::ScopedFile(std::shared_ptr<DbFilePool> pool, int mode, int id)
    : m_pool(std::move(pool))
    , m_file(m_pool ? m_pool->aquireFileReference(mode, id) : nullptr)
{
    // If the reader fails to open, m_file stays valid and reader() returns a closed device, not
    // null.
    if (m_file && mode == Read) {
        m_reader = std::make_unique<QFile>(m_file->fileName());
        if (!m_reader->open(QIODevice::ReadOnly))
            qDebug() << Q_FUNC_INFO << "could not open reader" << m_reader->fileName();
    }
}

DbFilePool::ScopedFile::~ScopedFile()
{
    // This call may delete the File. The pool itself outlives it, because the member m_pool is
    // destroyed only after the destructor body.
    if (m_file)
        m_pool->releaseFileReference(m_file);
    m_reader.reset();
}

// --- StorageInfo --------------------------------------------------------------------------

QJsonObject DbFilePool::StorageInfo::toJson() const
{
    return QJsonObject{{QStringLiteral("usage"), static_cast<double>(usage)}};
}

DbFilePool::StorageInfo DbFilePool::StorageInfo::fromJson(const QJsonObject& object)
{
    StorageInfo info;
    info.usage = static_cast<qint64>(object.value(QStringLiteral("usage")).toDouble(0));
    return info;
}

// --- DbFilePool ---------------------------------------------------------------------------

DbFilePool::DbFilePool(const QString& basePath)
    : m_basePath(basePath)
{
}

DbFilePool::~DbFilePool()
{
    // Every reference holds the pool alive, so no File is left; renames still recorded are
    // put in place rather than lost.
    commitPendingFiles();
}

std::shared_ptr<DbFilePool> DbFilePool::defaultPool()
{
    static const auto pool = std::make_shared<DbFilePool>(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/files"));
    return pool;
}

std::shared_ptr<DbFilePool> DbFilePool::ofDatabaseFile(const QString& databaseFile)
{
    const QString key = attachmentKey(databaseFile);
    if (!key.isEmpty()) {
        Attachments& registry = attachments();
        QMutexLocker locker(&registry.mutex);
        const auto it = registry.pools.find(key);
        if (it != registry.pools.end())
            return it->second;
    }
    return defaultPool();
}

std::shared_ptr<DbFilePool> DbFilePool::of(Database* db)
{
    return ofDatabaseFile(databaseFileOf(db));
}

void DbFilePool::attach(const QString& databaseFile, const std::shared_ptr<DbFilePool>& pool)
{
    const QString key = attachmentKey(databaseFile);
    if (key.isEmpty() || !pool)
        return;
    Attachments& registry = attachments();
    QMutexLocker locker(&registry.mutex);
    registry.pools[key] = pool;
}

void DbFilePool::detach(const QString& databaseFile, const DbFilePool* pool)
{
    const QString key = attachmentKey(databaseFile);
    Attachments& registry = attachments();
    // Released after the lock: the last reference may destroy the pool, which takes its own.
    std::shared_ptr<DbFilePool> released;
    QMutexLocker locker(&registry.mutex);
    const auto it = registry.pools.find(key);
    // The pool argument is only compared by address, not dereferenced. An empty key finds nothing,
    // as attach stores none.
    if (it == registry.pools.end() || it->second.get() != pool)
        return;
    released = std::move(it->second);
    registry.pools.erase(it);
    locker.unlock();
}

void DbFilePool::setBasePath(const QString& path)
{
    QMutexLocker locker(&m_lock);
    m_basePath = path;
    // The counted usage belonged to the previous tree.
    m_usage = 0;
    m_usageCounted = false;
}

QString DbFilePool::basePath() const
{
    QMutexLocker locker(&m_lock);
    return m_basePath;
}

QString DbFilePool::directoryPath(int id) const
{
    // Integer division groups the ids by thousands: 12345 goes to directory 12, and 0 to 999 share
    // directory 0.
    return QStringLiteral("%1/%2").arg(basePath()).arg(id / 1000);
}

QString DbFilePool::filePath(int id) const
{
    return QStringLiteral("%1/%2").arg(directoryPath(id)).arg(id);
}

QString DbFilePool::incompletePath(int id) const
{
    return filePath(id) + IncompleteSuffix;
}

// The count stored beside a File is the number of references beyond the first: 0 for one holder, 2
// for three. Readers and writers of one id get separate File objects from separate tables, so the
// old bytes stay readable while an upload runs. The File remains the pool's; the caller gives it
// back with releaseFileReference and must not delete it.
DbFilePool::File* DbFilePool::aquireFileReference(int mode, int id)
{
    // Held to the end, so that lookup, counting and opening are one step for other threads. The
    // calls below to directoryPath and commitPendingFiles take it again, which the recursive mutex
    // allows.
    QMutexLocker locker(&m_lock);
    // Paths relative to the working directory (or the root) are no account's storage.
    if (m_basePath.isEmpty()) {
        qDebug() << Q_FUNC_INFO << "no storage folder";
        return nullptr;
    }
    const int tableMode = mode == Read ? Read : Write;
    auto& files = table(tableMode);
    const Key key{id};
    File* file = nullptr;
    auto it = files.find(key);
    if (it == files.end()) {
        // Puts recorded renames in place first, so that a new File opens the newest committed
        // bytes.
        commitPendingFiles();
        file = new File(this, id, tableMode, directoryPath(id), filePath(id), m_retryDelay);
        files.insert(key, qMakePair(file, 0));
    } else {
        file = it->first;
        ++it->second;
    }
    if (!file->open(tableMode)) {
        // The reference is already counted and has to be given back. For a refused second writer
        // this only lowers the count and the first keeps its File; a File just created is closed
        // and deleted.
        releaseFileReference(file);
        return nullptr;
    }
    return file;
}

void DbFilePool::releaseFileReference(File* file)
{
    if (!file)
        return;
    QMutexLocker locker(&m_lock);
    auto& files = table(file->m_tableMode);
    auto it = files.find(Key{file->id()});
    if (it == files.end() || it->first != file)
        return;
    if (it->second > 0) {
        --it->second;
        return;
    }
    files.erase(it);
    // Closing may still hand buffered bytes to the disk.
    changeBytes({file->m_finalPath, file->m_finalPath + IncompleteSuffix}, [&] {
        QMutexLocker fileLocker(file->lock());
        const auto pending = file->m_pendingRename;
        if (!pending.first.isEmpty() && !pending.second.isEmpty()) {
            m_pendingRenames.append(pending);
        } else if (file->m_incomplete.isOpen()) {
            // Written but never committed (an abort, a removal handle, a failed open): the
            // old bytes stay and nothing half-written is left behind.
            file->m_incomplete.close();
            file->m_incomplete.remove();
        }
        file->close();
    });
    // Comes after the close, so that buffered bytes are in the file before it takes its final
    // name.
    commitPendingFiles();
    // The File's lock was released when the lambda ended; destroying a mutex that is still locked
    // is undefined behaviour.
    delete file;
}

void DbFilePool::commitPendingFiles()
{
    QMutexLocker locker(&m_lock);
    while (!m_pendingRenames.isEmpty()) {
        // Taken off the list before the attempt, so a failed rename is not tried again and the
        // loop ends.
        const auto pair = m_pendingRenames.takeFirst();
        const QString& finalPath = pair.first;
        const QString& incompletePath = pair.second;
        changeBytes({finalPath, incompletePath}, [&] {
            // rename(2) replaces an existing file atomically: there is no moment without either
            // the old or the new bytes, and a failure leaves the old file untouched.
            if (std::rename(QFile::encodeName(incompletePath).constData(), QFile::encodeName(finalPath).constData()) == 0) {
                qDebug() << Q_FUNC_INFO << "renamed" << incompletePath << "to" << finalPath;
            } else {
                qDebug() << Q_FUNC_INFO << "Failed to rename" << incompletePath << "to" << finalPath;
                QFile::remove(incompletePath);
            }
        });
    }
}

DbFilePool::StorageInfo DbFilePool::readStorageInfo(bool useCache)
{
    QMutexLocker locker(&m_lock);
    if (m_basePath.isEmpty())
        return {};
    // A count of 0 also leads to a walk, which is cheap when the tree really is empty and finds
    // files that others put there.
    if (!useCache || !m_usageCounted || m_usage == 0) {
        ScopedProfiler profiler("DbFilePool::readStorageInfo from disk");
        qint64 sum = 0;
        QDirIterator it(m_basePath, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            sum += it.fileInfo().size();
        }
        m_usage = sum;
        m_usageCounted = true;
    }
    StorageInfo info;
    info.usage = m_usage;
    return info;
}

void DbFilePool::setStorageQuota(qint64 bytes)
{
    QMutexLocker locker(&m_lock);
    m_storageQuota = bytes;
}

qint64 DbFilePool::storageQuota() const
{
    QMutexLocker locker(&m_lock);
    return m_storageQuota;
}

bool DbFilePool::quotaReached()
{
    QMutexLocker locker(&m_lock);
    // With a quota of 1000, a usage of 999 passes and 1000 counts as reached; a quota of 0 is
    // reached even by an empty tree. Testing the quota first spares the walk when none is set.
    return m_storageQuota >= 0 && readStorageInfo(true).usage >= m_storageQuota;
}

void DbFilePool::setMaxFileSize(qint64 bytes)
{
    QMutexLocker locker(&m_lock);
    m_maxFileSize = bytes;
}

qint64 DbFilePool::maxFileSize() const
{
    QMutexLocker locker(&m_lock);
    return m_maxFileSize;
}

bool DbFilePool::exceedsMaxFileSize(qint64 bytes) const
{
    const qint64 limit = maxFileSize();
    // A limit of 500 admits 500 bytes and refuses 501; a limit of 0 admits only an empty upload.
    return limit >= 0 && bytes > limit;
}

QVariantMap DbFilePool::storageInfoMap(bool useCache)
{
    QMutexLocker locker(&m_lock);
    const qint64 usage = readStorageInfo(useCache).usage;
    return {
        {QStringLiteral("totalBytes"), limitText(m_storageQuota)},
        {QStringLiteral("usedBytes"), usage},
        {QStringLiteral("maxFileSize"), limitText(m_maxFileSize)},
    };
}

void DbFilePool::setRetryDelay(int milliseconds)
{
    QMutexLocker locker(&m_lock);
    // Reaches only Files created from now on, since each File copies the delay when
    // aquireFileReference creates it.
    m_retryDelay = milliseconds;
}

int DbFilePool::retryDelay() const
{
    QMutexLocker locker(&m_lock);
    return m_retryDelay;
}

} // namespace AppServer
