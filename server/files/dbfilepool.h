#pragma once

#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace AppServer {

class Database;

// The pool of stored files on disk: the bytes of file entity n live in "<base>/<n/1000>/<n>",
// and an upload in progress writes "<that path>.incomplete" beside them. Paths are made from
// entity ids only; nothing else is kept in the tree.
//
// All readers of one file share one pooled File (each ScopedFile adds its own read handle);
// one writer per file at a time. A writer writes only the ".incomplete" file; when the last
// write reference of a committed File is released, the ".incomplete" file is renamed over the
// committed one (an atomic replacement: readers see either the old or the new bytes, never a
// mixture, and a failed rename leaves the old bytes). Released without commit, the
// ".incomplete" file is removed and the old bytes stay.
//
// The usage (bytes in the tree) is counted by walking the tree once, on first use after the
// base path is set, and from then on kept: every change the pool makes to the bytes of a file
// (a write, a truncation, a removal, a rename) adds the difference in size that the change
// really made on disk, so a failed or partial write is counted as what it left behind. Bytes
// that others put into the tree are only seen by the next walk (readStorageInfo(false)).
//
// Threads: every session thread uses the pool. The pool lock (recursive) guards the tables,
// the pending renames, the usage and the limits; each File has its own lock. Lock order: the
// pool lock, then a File's lock; a File that changes bytes takes the pool lock first, so that
// no walk counts a change twice or misses it. The base path and the limits are set on the
// server's thread before the server listens.
//
// One pool per server: paths are made from entity ids, and two accounts of one process (an
// account and a copy of it, the desktop's account beside the demo data) number their files
// alike, so a shared tree would let one account's upload replace the other's bytes. Each
// server attaches its own pool for its database file (attach), and everything that works on
// stored files finds it from the Database it works with (of). Code without a server (tools,
// tests on a bare database file) gets the default pool. The registry's lock is never held
// while a pool's lock is taken.
class DbFilePool
{
public:
    enum OpenMode {
        Read = 0,
        Write = 1,
    };

    struct Key
    {
        int id = 0;
        bool operator==(const Key& other) const { return id == other.id; }
        friend uint qHash(const Key& key, uint seed = 0) { return ::qHash(key.id, seed); }
    };

    // One file of the pool, opened for reading (shared by all readers) or for writing (one
    // writer). Owned by the pool; every operation runs under the File's lock.
    class File
    {
    public:
        enum RemoveMode {
            RemoveAll = 0,        // the committed file and the ".incomplete" file
            RemoveIncomplete = 1, // only the ".incomplete" file: the old bytes stay
        };

        // The paths and the retry delay are fixed when the pool creates the File, so that a
        // File never calls back into the pool while it holds its own lock. pool (not owned)
        // counts the bytes the File changes.
        File(DbFilePool* pool, int id, int tableMode, const QString& directory, const QString& finalPath,
             int retryDelay);
        ~File();

        // Read: true at once when already open for reading; the committed file must exist.
        // Write: creates the directory and creates or truncates the ".incomplete" file; a File
        // already open counts as busy. Busy attempts are retried twice after the pool's retry
        // delay (the caller's locks stay held) and then refused.
        bool open(int mode);
        // Appends to the ".incomplete" file and flushes; true only when every byte reached the
        // file. False when the File is not open for writing.
        bool write(const QByteArray& data);
        // The committed file's size while open for reading; else 0.
        qint64 size();
        // The committed file's path while open; else empty.
        QString fileName();
        // Marks the written bytes for taking the committed file's place on the last release.
        // Does nothing when the ".incomplete" file is not open (nothing written or removed).
        void commit();
        // Only while open; see RemoveMode. The File stays open.
        void remove(int removeMode);
        void close();

        int id() const { return m_id; }
        int mode();
        bool isOpen();
        QRecursiveMutex* lock() { return &m_lock; }

    private:
        Q_DISABLE_COPY(File)
        friend class DbFilePool;

        enum Attempt { Done, Failed, Busy };
        Attempt tryOpenForWriting();
        Attempt tryOpenForReading();
        bool openLocked(int mode);

        DbFilePool* m_pool;
        int m_id;
        QString m_directory;
        QString m_finalPath;
        int m_retryDelay;
        QRecursiveMutex m_lock;
        int m_mode = 0;
        QFile m_final;
        QFile m_incomplete;
        bool m_open = false;
        QPair<QString, QString> m_pendingRename;
        // The table the File was entered in (not the mode it opened with, which stays 0 when
        // the open failed).
        int m_tableMode;
    };

    // One reference to a pooled File, held by a stored-file handle; released by the destructor
    // to the pool it was taken from, which it keeps alive until then (its server may have
    // detached it meanwhile). A read reference has its own read-only handle on the committed
    // file, so that every reader has its own position. Not copyable.
    class ScopedFile
    {
    public:
        ScopedFile(std::shared_ptr<DbFilePool> pool, int mode, int id);
        ~ScopedFile();

        // Null when the pool refused the reference.
        File* file() const { return m_file; }
        // The reader's own device; null for a write reference or a refused one.
        QFile* reader() const { return m_reader.get(); }

    private:
        Q_DISABLE_COPY(ScopedFile)

        std::shared_ptr<DbFilePool> m_pool;
        File* m_file = nullptr;
        std::unique_ptr<QFile> m_reader;
    };

    // Bytes in the tree (committed and ".incomplete" files alike). JSON: {"usage": <number>}.
    struct StorageInfo
    {
        qint64 usage = 0;
        QJsonObject toJson() const;
        static StorageInfo fromJson(const QJsonObject& object);
    };

    // basePath: see setBasePath. A pool without one refuses every file.
    explicit DbFilePool(const QString& basePath = QString());
    ~DbFilePool();

    // The pool of code that runs without a server. Created on first use; lives until program
    // exit. Its base path starts as the application data location followed by "/files".
    static std::shared_ptr<DbFilePool> defaultPool();
    // The pool attached for databaseFile (compared as an absolute, cleaned path), else the
    // default pool. Any thread.
    static std::shared_ptr<DbFilePool> ofDatabaseFile(const QString& databaseFile);
    // The pool of db's file; the default pool for null or a connection without a file.
    static std::shared_ptr<DbFilePool> of(Database* db);
    // Makes pool the one of databaseFile's stored files until detached; replaces an earlier one.
    // Null or an empty file does nothing.
    static void attach(const QString& databaseFile, const std::shared_ptr<DbFilePool>& pool);
    // Ends the attachment of databaseFile, but only when pool is the one attached for it: a
    // server never drops another's.
    static void detach(const QString& databaseFile, const DbFilePool* pool);

    // The directory of the stored files, as given (no trailing separator added or removed).
    void setBasePath(const QString& path);
    QString basePath() const;

    // "<base>/<id/1000>", "<base>/<id/1000>/<id>" and the latter plus ".incomplete".
    QString directoryPath(int id) const;
    QString filePath(int id) const;
    QString incompletePath(int id) const;

    // Takes a reference of the mode on the File of id; null when the File cannot be opened or
    // the pool has no base path.
    File* aquireFileReference(int mode, int id);
    // Gives a reference back; null does nothing. The last reference closes the File, puts
    // committed bytes in place and deletes it.
    void releaseFileReference(File* file);
    // Renames recorded ".incomplete" files over their committed files, oldest first.
    void commitPendingFiles();

    // The usage of the tree. useCache: the kept count, walking the tree only when nothing is
    // counted yet (or the count is 0). Otherwise the tree is walked and the count starts anew.
    // Without a base path: 0.
    StorageInfo readStorageInfo(bool useCache);

    // Storage quota: bytes the tree may hold; new and replacing uploads are refused while the
    // usage is not below it. Negative: no quota (the default).
    void setStorageQuota(qint64 bytes);
    qint64 storageQuota() const;
    // True when a quota is set and the (cached) usage is not below it.
    bool quotaReached();
    // Maximum bytes of one upload; -1: no limit (the default).
    void setMaxFileSize(qint64 bytes);
    qint64 maxFileSize() const;
    // True when a limit is set and bytes exceed it.
    bool exceedsMaxFileSize(qint64 bytes) const;
    // "totalBytes" (the quota), "usedBytes" and "maxFileSize", as clients are told them: each a
    // 64-bit integer, -1 for no limit. Read under one lock, so the figures belong together.
    QVariantMap storageInfoMap(bool useCache);

    // Pause between attempts to open a busy File (100 ms); tests shorten it.
    void setRetryDelay(int milliseconds);
    int retryDelay() const;

private:
    Q_DISABLE_COPY(DbFilePool)

    QHash<Key, QPair<File*, int>>& table(int mode) { return mode == Read ? m_readTable : m_writeTable; }
    // Runs change under the pool lock and adds to the usage what it changed in the sizes of
    // the files at paths (a missing file counts 0).
    template <typename Change>
    void changeBytes(const QStringList& paths, Change change);

    mutable QRecursiveMutex m_lock;
    QHash<Key, QPair<File*, int>> m_readTable;
    QHash<Key, QPair<File*, int>> m_writeTable;
    QList<QPair<QString, QString>> m_pendingRenames;
    qint64 m_usage = 0;
    // Whether m_usage was counted in the current tree and kept since.
    bool m_usageCounted = false;
    QString m_basePath;
    qint64 m_storageQuota = -1;
    qint64 m_maxFileSize = -1;
    int m_retryDelay = 100;
};

} // namespace AppServer
