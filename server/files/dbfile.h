#pragma once

#include "dbfilepool.h"

#include <QByteArray>
#include <QMimeType>
#include <QString>

#include <memory>

namespace AppServer {

class Database;

// The handle through which server code works on one stored file: a file entity in the
// database (hung under a parent entity in a named context, field_file_data) and its bytes in
// the file pool. Open it with one of the open operations, then:
//  - read (openRead): read() in chunks of at most 65,535 bytes, size();
//  - write (openNew, openReplace): write() the new bytes, then close() to commit them, or
//    abort() to drop them. Until the commit, readers keep getting the old bytes; an aborted
//    or failed upload leaves the old bytes (a replacement) or nothing at all (a new file);
//  - remove (openRemove): remove() deletes the file's rows and bytes.
//
// Nothing half-written is committed: a write handle commits only through an explicit close()
// after every write reached the disk. Destroying a handle that was not closed, a failed write
// or flush, or a write beyond the pool's maximum file size drops the new bytes.
//
// The bytes live in the pool of the Database's file (DbFilePool::of), taken when the handle is
// made: the pool and limits of the server whose account the database is, never another's.
//
// Threads: used by one thread at a time (the session thread that opened it); not copyable.
// The Database is not owned and must outlive the handle.
class DbFile
{
public:
    enum Mode {
        Closed = 0,
        ReadMode = 1,
        NewMode = 2,
        ReplaceMode = 3,
        RemoveMode = 4,
    };

    // Chunks of read() and the size at which write() hands its buffer to the disk.
    static constexpr int ChunkSize = 65535;
    // The application's entity type of stored files.
    static constexpr int FileEntityType = 2;
    // FNV-1a 64 of file contents: start at the offset basis and fold chunks in with contentHash.
    static constexpr quint64 HashOffsetBasis = 0xcbf29ce484222325ULL;

    explicit DbFile(Database* db);
    ~DbFile();

    // Each open clears the identity fields first and returns true on success. openNew and
    // openReplace are refused while the pool's storage quota is reached.
    bool openNew(const QString& parentGuid, const QString& contextName, const QString& userGuid);
    // The parent guid and context name are kept for change notices only.
    bool openReplace(const QString& fileGuid, const QString& parentGuid, const QString& contextName);
    // revision is not used (callers pass -1).
    bool openRead(const QString& fileGuid, int revision = -1);
    // Reads the file's parent guid and context name for the removal notice.
    bool openRemove(const QString& fileGuid);

    // Empties the identity fields; the write buffer and the pool reference stay.
    void clear();
    // Attaches the pooled file of the file guid (read reference in read mode, else write).
    bool load();

    // Buffers data of a write handle. Returns data's length while the buffer stays below
    // ChunkSize, ChunkSize when it was handed to the disk, 0 on failure (not a write handle,
    // the maximum file size passed, or the disk write failed; the handle is then failed and
    // will not commit).
    qint64 write(const QByteArray& data);
    // Hands the buffer to the pool; false when it could not all be written.
    bool flushCache();
    // The next chunk (at most ChunkSize bytes) of a read handle; empty at the end.
    QByteArray read();

    // Write handles: flushes and commits; false (and nothing committed) when the handle failed
    // or has no entity. Other handles release their reference without changing any bytes.
    // A second close returns the first one's answer and does nothing more.
    bool close();
    // Write handles: drops the new bytes (and a new file's rows) and releases the reference;
    // the old content stays. Other handles just release. The handle is closed afterwards.
    void abort();
    // Deletes the rows and bytes of a handle opened by openRemove.
    bool remove();
    // Deletes rows (new and removal handles) and bytes (all of them for new and removal
    // handles, only the uncommitted ones otherwise). Always true.
    bool wipe();

    // Committed size of a read handle; 0 otherwise.
    qint64 size() const;
    // Judged from the committed file's content (empty name before close: the default type).
    QMimeType mimeType() const;
    // The pooled file held, or null.
    DbFilePool::File* sharedFile() const;
    // The pool the handle's bytes live in.
    DbFilePool* pool() const { return m_pool.get(); }

    // The guid of a live file of the parent in the context; empty when there is none.
    QString firstFileGuid(const QString& parentGuid, const QString& contextName);

    bool createEntity();
    bool linkEntityToParent();
    bool loadContextId();
    int makeParentIdFromParentGuid(const QString& guid);
    int makeParentIdFromFileGuid(const QString& fileGuid);
    // The database's type id of the parent; -1 on failure.
    int parentTypeId();
    bool verifyType();

    QString fileGuid() const { return m_fileGuid; }
    QString parentGuid() const { return m_parentGuid; }
    QString userGuid() const { return m_userGuid; }
    QString contextName() const { return m_contextName; }
    // The committed file's path; set by close.
    QString diskFileName() const { return m_diskFileName; }
    int mode() const { return m_mode; }
    int entityId() const { return m_entityId; }
    int contextId() const { return m_contextId; }
    int parentId() const { return m_parentId; }
    // Bytes accepted by write() since the open.
    qint64 bytesWritten() const { return m_bytesWritten; }

    // Folds data into hash by FNV-1a 64.
    static quint64 contentHash(const QByteArray& data, quint64 hash = HashOffsetBasis);
    // The stored text form: lower-case hexadecimal without leading zeros.
    static QString contentHashText(quint64 hash);

private:
    Q_DISABLE_COPY(DbFile)

    bool isWriteMode() const { return m_mode == NewMode || m_mode == ReplaceMode; }
    // Whether every row of the file went, in one transaction.
    bool deleteRows();
    void release();

    Database* m_database;
    std::shared_ptr<DbFilePool> m_pool;
    QByteArray m_writeBuffer;
    std::unique_ptr<DbFilePool::ScopedFile> m_scopedFile;
    QString m_diskFileName;
    int m_mode = Closed;
    QString m_fileGuid;
    QString m_parentGuid;
    QString m_userGuid;
    QString m_contextName;
    int m_entityId = -1;
    int m_contextId = -1;
    int m_parentId = 0;
    bool m_dirty = false;
    // A write or flush failed, or the size limit was passed: the handle must not commit.
    bool m_failed = false;
    qint64 m_bytesWritten = 0;
};

} // namespace AppServer
