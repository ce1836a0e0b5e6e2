#pragma once

#include "localfileentityhandle.h"
#include "localfileindex.h"
#include "localfileindexentry.h"
#include "localfilelegacyentry.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class AsyncResult;
class OrvoFile;
class QFileSystemWatcher;

// The local working copies of stored files, kept per logged-in user in a folder of their own with
// the index ".index" that records each copy's server version, its changes on either side and the
// older versions set aside.
//
// Opening a stored file downloads it when there is no usable copy and opens the copy with the
// desktop's program. While the user is logged in the storage compares its copies with the server
// and the disk every checkInterval() ms and asks, through the query signals, whether to upload
// local changes, download remote ones or resolve a conflict.
//
// Question protocol: every query carries `reply`, which the answering side finishes (with success
// for yes; for queryConflictChange its jsonResult "upload" or "download" alone counts), `process`,
// the work the answer continues, and `event`, a result that lives only during the emission: a
// receiver that takes the question calls event->setSuccess() before returning, otherwise the
// question counts as not handled.
//
// Every text that makes a path (a server's file name, a parent guid, a user name, a path read from
// the index) passes LocalFilePaths: nothing is written, removed or opened outside userDirPath().
//
// GUI thread only; nothing waits for the server or the user (the index file is small and read
// and written at once).
class LocalFileStorage : public SessionObject
{
    Q_OBJECT
    /// The logged-in user's folder of working copies; empty while nobody is logged in.
    Q_PROPERTY(QString userDirPath READ userDirPath NOTIFY userDirPathChanged FINAL)
    /// The index as JSON entries, built anew at every read.
    Q_PROPERTY(QJsonArray index READ index NOTIFY indexChanged FINAL)
    /// The index grouped by the object each file belongs to (LocalFileIndex::byParent()).
    Q_PROPERTY(QJsonArray indexByParent READ indexByParent NOTIFY indexChanged FINAL)
    /// Kept for the views; no behaviour depends on it.
    Q_PROPERTY(qlonglong decayAge READ decayAge WRITE setDecayAge NOTIFY decayAgeChanged FINAL)

public:
    using EntityHandle = LocalFileEntityHandle;
    using LegacyEntry = LocalFileLegacyEntry;
    using IndexEntry = LocalFileIndexEntry;
    using Index = LocalFileIndex;

    static constexpr int DefaultCheckIntervalMs = 30000;

    explicit LocalFileStorage(QObject* parent = nullptr);

    // "<per-user application data folder>/downloads/<logged-in user's guid>", braces included;
    // empty without a session or a logged-in user. Creates the application data folder when it
    // is missing, but neither "downloads" nor the user's folder: the first download makes them.
    QString userDirPath() const;
    QString indexPath() const;
    // "<root>/<relative>", as it is.
    QString makeAbsolutePath(const QString& relative) const;
    QString makeRelativePath(const QString& absolute) const;
    // The absolute path of an index path ("<parent guid>/<file name>") when it has that shape
    // and lies inside the root, links resolved; otherwise an empty text.
    QString checkedAbsolutePath(const QString& relative) const;

    // Re-reads the index file when it is newer than what was last read or written.
    void readIndex();
    // Replaces the index file with the index.
    void writeIndex();

    QJsonArray index() const { return m_index.toJson(); }
    QJsonArray indexByParent() const { return m_index.byParent(); }
    // The index itself, for the operations and tests that change it in place.
    Index& indexData() { return m_index; }
    // The entry's JSON; that of a new, empty entry for an unknown guid.
    Q_INVOKABLE QJsonObject entryByGuid(const QString& guid) const;
    // The size of the file at relativePath; 0 bytes when it is missing or outside the root.
    Q_INVOKABLE QString fileSizeAsString(const QString& relativePath) const;

    // Refreshes the index from the server and the disk, then asks about what changed since the
    // last processing (everything again when forced).
    Q_INVOKABLE AsyncResult* processIndex(bool force = false);
    // Open the working copy of guid, an older version: only files inside the root, of known
    // entries.
    Q_INVOKABLE void open(const QString& guid);
    Q_INVOKABLE void openLegacy(const QString& path);
    // Removes the working copy of guid with its older versions and the entry. Without force,
    // unuploaded changes stop it ("main_changed", "legacy_changed").
    Q_INVOKABLE AsyncResult* discard(const QString& guid, bool force);

    // Opens the stored file guid: downloads it when there is no usable copy; the result carries
    // the copy's absolute path. file, when given, shows the download's progress.
    AsyncResult* downloadAndOpen(const QString& guid, const QString& context, OrvoFile* file);
    // Server state of every entry, then the disk's; always ends in success.
    AsyncResult* refreshIndex();
    // Brings the server's version into the entry's working copy, setting an older copy aside.
    AsyncResult* download(IndexEntry entry, OrvoFile* file);
    // Uploads the working copy as the stored file's new contents.
    AsyncResult* upload(IndexEntry entry);
    // Removes the entry's copy when it is a file directly inside a parent folder of the root.
    bool removeFromDisk(IndexEntry entry);

    qint64 decayAge() const { return m_decayAge; }
    void setDecayAge(qint64 age);

    int checkInterval() const { return m_checkInterval; }
    // Takes effect at the next login. Tests shorten it.
    void setCheckInterval(int ms) { m_checkInterval = ms; }
    // What one tick of the periodic check does: nothing while any operation of the storage runs
    // (a question waiting for its answer included), else processIndex(false).
    void checkTick();

Q_SIGNALS:
    void userDirPathChanged();
    void indexChanged();
    void decayAgeChanged();
    void queryDownloadOverwrite(AsyncResult* reply, AsyncResult* process, QJsonObject entry, AsyncResult* event);
    void queryDownloadRemoteChange(AsyncResult* reply, AsyncResult* process, QJsonArray entries, AsyncResult* event);
    void queryUploadLocalChange(AsyncResult* reply, AsyncResult* process, QJsonArray entries, AsyncResult* event);
    void queryConflictChange(AsyncResult* reply, QJsonObject entry, AsyncResult* event);

protected:
    void timerEvent(QTimerEvent* event) override;

protected Q_SLOTS:
    void onSessionChanged() override;

private:
    void onLoggedIn();
    void onLoggedOut();
    void onIndexFileChanged();
    // A new result, the storage its parent, that keeps the storage busy while it exists.
    AsyncResult* busyResult();
    // The three steps of a check; each result finishes when its step is over.
    AsyncResult* askUploads(const QList<IndexEntry>& uploads);
    AsyncResult* askDownloads(const QList<IndexEntry>& downloads);
    void askConflicts(AsyncResult* done, QList<IndexEntry> conflicts);
    // Runs step on each entry in turn, each starting when the previous one's result finished;
    // done gets the last one's result.
    void runInTurn(QList<IndexEntry> entries, const std::function<AsyncResult*(IndexEntry)>& step,
                   const std::function<void(AsyncResult*)>& done);
    void scanDisk();
    // The steps of downloadAndOpen; each finishes result in the end.
    void askOverwrite(AsyncResult* result, const IndexEntry& entry, const QPointer<OrvoFile>& file);
    void downloadThenOpen(AsyncResult* result, const IndexEntry& entry, const QPointer<OrvoFile>& file);
    void openForResult(AsyncResult* result, const QString& guid);
    void openChecked(const QString& relative) const;
    bool mayRemove(const QString& relative) const;
    void removeFile(const QString& relative, const char* removed, const char* failed, const char* missing);

    Index m_index;
    int m_timerId = 0;
    int m_checkInterval = DefaultCheckIntervalMs;
    QFileSystemWatcher* m_watcher;
    qint64 m_decayAge = -1;
};
