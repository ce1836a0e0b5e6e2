/*
 * Keeps the logged-in user's working copies in step with the server through one index in memory,
 * mirrored in the ".index" file. Login reads the index and starts a timer; a tick that finds the
 * storage idle refreshes server and disk state, sorts changed entries into uploads, downloads and
 * conflicts, and asks about each group through signals. Work runs as chains of AsyncResult
 * objects, each step starting on the finished signal of the one before. Entries are handles on
 * shared records, so a step's changes reach the index, and comparing hashes tells whether to write
 * it.
 */
#include "localfilestorage.h"

#include "files/fileclient.h"
#include "framework/filesizeasstring.h"
#include "filetransfermanager.h"
#include "filetransferrequest.h"
#include "filetransferresponse.h"
#include "foundation/asyncresult.h"
#include "foundation/datetimeutils.h"
#include "framework/linkopener.h"
#include "localfiledownload.h"
#include "localfileindexfile.h"
#include "localfilepaths.h"
#include "orvofile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QStandardPaths>
#include <QTimerEvent>

namespace {

// A snapshot for the query signals: the handlers see JSON, while the work that follows an answer
// uses the entry handles kept in the closures.
QJsonArray toJson(const QList<LocalFileIndexEntry>& entries)
{
    QJsonArray array;
    for (const LocalFileIndexEntry& entry : entries)
        array.append(entry.toJson());
    return array;
}

// Success is set first because handlers of finished read isSuccess() to choose their next step.
void finishWithSuccess(AsyncResult* result)
{
    result->setSuccess();
    result->setFinished();
}

// The error likewise precedes finished, since downloadThenOpen and askDownloads pass error() on
// from inside their finished handlers.
void finishWithError(AsyncResult* result, const QVariant& error)
{
    result->setError(error);
    result->setFinished();
}

} // namespace

LocalFileStorage::LocalFileStorage(QObject* parent)
    : SessionObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
{
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &LocalFileStorage::onIndexFileChanged);
}

// The root under which one user's copies lie, "<app data>/downloads/<user guid>". An empty text
// means that nobody is logged in, and callers must test for it before building paths. Only the
// data folder is created here, not the folders below it.
QString LocalFileStorage::userDirPath() const
{
    if (!session() || session()->loggedInUserGuid().isEmpty())
        return QString();
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dataDir);
    return QStringLiteral("%1/downloads/%2").arg(dataDir, session()->loggedInUserGuid());
}

QString LocalFileStorage::indexPath() const
{
    const QString root = userDirPath();
    return root.isEmpty() ? QString() : QStringLiteral("%1/.index").arg(root);
}

// Plain joining without a check; texts from the index go through checkedAbsolutePath instead
// before the disk is touched.
QString LocalFileStorage::makeAbsolutePath(const QString& relative) const
{
    return QStringLiteral("%1/%2").arg(userDirPath(), relative);
}

// A path outside the user's folder comes back with leading "../" steps, a shape that isIndexPath
// refuses.
QString LocalFileStorage::makeRelativePath(const QString& absolute) const
{
    return QDir(userDirPath()).relativeFilePath(absolute);
}

QString LocalFileStorage::checkedAbsolutePath(const QString& relative) const
{
    const QString root = userDirPath();
    // The root is tested first, because with no user makeAbsolutePath would turn "a/b" into
    // "/a/b".
    if (root.isEmpty() || !LocalFilePaths::isIndexPath(relative))
        return QString();
    return LocalFilePaths::resolvedInside(makeAbsolutePath(relative), root);
}

// Loads the index file when it is newer than what memory holds. Called at login, when the watcher
// reports a change, and after a failed download to return to the saved state.
void LocalFileStorage::readIndex()
{
    const QString path = indexPath();
    if (path.isEmpty())
        return;
    const QDateTime modified = LocalFileIndexFile::modified(path);
    // A file no newer than the last read or write is skipped, which also keeps changes in memory
    // that are not written yet. An invalid fileTime forces the read.
    if (m_index.fileTime.isValid() && m_index.fileTime >= modified)
        return;
    // This replaces all records, so entry handles held from before no longer share theirs with the
    // index. It also sets processedHash back to 0, so the next processIndex looks at the entries
    // again.
    m_index = Index::fromJson(LocalFileIndexFile::read(path));
    // An unreadable file has been moved aside by now: the next write starts a new one.
    m_index.fileTime = LocalFileIndexFile::modified(path);
    Q_EMIT indexChanged();
}

void LocalFileStorage::writeIndex()
{
    const QString path = indexPath();
    if (path.isEmpty())
        return;
    // The watch is lifted around the write so that the storage's own change is not reported back
    // to it, and set again afterwards on the file that replaced the old one.
    m_watcher->removePath(path);
    LocalFileIndexFile::write(path, m_index.toJson());
    // Stamping the new time keeps readIndex from loading the content just written.
    m_index.fileTime = LocalFileIndexFile::modified(path);
    if (QFileInfo::exists(path))
        m_watcher->addPath(path);
    Q_EMIT indexChanged();
}

void LocalFileStorage::onIndexFileChanged()
{
    readIndex();
    // A file replaced by renaming (as every write does) is no longer watched.
    const QString path = indexPath();
    if (!path.isEmpty() && QFileInfo::exists(path) && !m_watcher->files().contains(path))
        m_watcher->addPath(path);
}

QJsonObject LocalFileStorage::entryByGuid(const QString& guid) const
{
    // An unknown guid gives the JSON of an empty entry, with all its usual members, rather than an
    // empty object.
    return m_index.entries.value(guid, IndexEntry()).toJson();
}

QString LocalFileStorage::fileSizeAsString(const QString& relativePath) const
{
    const QString path = checkedAbsolutePath(relativePath);
    // The leading "::" selects the free function; without it the name would find this method. A
    // path that fails the check counts as 0 bytes.
    return ::fileSizeAsString(path.isEmpty() ? 0 : QFileInfo(path).size());
}

void LocalFileStorage::setDecayAge(qint64 age)
{
    if (age == m_decayAge)
        return;
    m_decayAge = age;
    Q_EMIT decayAgeChanged();
}

void LocalFileStorage::onSessionChanged()
{
    connect(session(), &OrvoSession::loggedInUserGuidChanged, this, &LocalFileStorage::userDirPathChanged);
    connect(session(), &OrvoSession::sigLoggedIn, this, &LocalFileStorage::onLoggedIn);
    connect(session(), &OrvoSession::sigLoggedOut, this, &LocalFileStorage::onLoggedOut);
    Q_EMIT userDirPathChanged();
    // A session that is already logged in has sent its signal before the connection above existed,
    // so the handler is called directly.
    if (session()->isLoggedIn())
        onLoggedIn();
}

void LocalFileStorage::onLoggedIn()
{
    // A second login without a logout between would otherwise leave the earlier timer running
    // beside the new one.
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = startTimer(m_checkInterval);
    readIndex();
}

void LocalFileStorage::onLoggedOut()
{
    if (m_timerId)
        killTimer(m_timerId);
    // The id is cleared so that the next login does not kill a timer that is already gone.
    m_timerId = 0;
    // QFileSystemWatcher warns about an empty list, hence the test.
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    // A new index has an invalid fileTime, so the next login reads the file of whichever user logs
    // in, and no entry of the previous user stays in memory.
    m_index = Index();
}

void LocalFileStorage::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        SessionObject::timerEvent(event);
        return;
    }
    checkTick();
}

// A tick that meets running work is dropped, not queued; the timer brings the next one. This keeps
// a timed run from starting over entries that a download or upload is still changing.
void LocalFileStorage::checkTick()
{
    if (busyObject()->isBusy()) {
        qInfo("LocalFileStorage is busy... skipping timer");
        return;
    }
    processIndex(false);
}

// The storage counts as busy for as long as the result object exists, which reaches beyond the
// moment it finishes.
AsyncResult* LocalFileStorage::busyResult()
{
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);
    return result;
}

// Brings the records up to date in two steps, first the server's properties, then the files' times
// on disk, and writes the index only when its hash moved. The result can already be finished when
// it is returned, as with an empty index.
AsyncResult* LocalFileStorage::refreshIndex()
{
    auto* result = new AsyncResult(this);
    if (m_index.entries.isEmpty()) {
        finishWithSuccess(result);
        return result;
    }
    busyObject()->busyDuringObjectLifetime(result);
    // Taken before the request goes out, so the comparison covers changes from the server and from
    // the disk alike.
    const quint64 before = m_index.hash();
    const auto scanned = [this, result, before] {
        scanDisk();
        if (m_index.hash() != before)
            writeIndex();
        finishWithSuccess(result);
    };
    auto* module = session() ? session()->createClient<AppServer::FileClient>(OrvoSession::Main) : nullptr;
    // Without a client the disk is still scanned, and the remote fields keep their last known
    // values.
    if (!module) {
        scanned();
        return result;
    }
    connect(module, &AppServer::FileClient::sigGetFileProperties, result, [this](const QJsonArray& objects) {
        for (const QJsonValue& value : objects) {
            const QJsonObject object = value.toObject();
            // The index may have changed while the request ran, so an answer for a guid that is no
            // longer there is passed over.
            const auto found = m_index.entries.constFind(object.value(QLatin1String("guid")).toString());
            if (found == m_index.entries.constEnd())
                continue;
            LocalFileIndexEntry::Remote& remote = (*found)->remote;
            // Computed anew at each answer, so the flag also falls back: stored "a1" against the
            // server's "b2" gives true, and once the entry holds "b2" the next refresh gives
            // false.
            remote.changed = remote.contentHash != object.value(QLatin1String("contentHash")).toString();
            remote.lastModified = utcDateTimeFromString(object.value(QLatin1String("lastModifiedTime")).toString());
            remote.lastWriter = LocalFileEntityHandle::fromJson(object.value(QLatin1String("lastModifiedWriter")).toObject());
        }
    });
    // After the answer, an error or the time-out alike: the disk is scanned in every case.
    connect(module, &QObject::destroyed, result, scanned);
    module->getFileProperties(m_index.entries.keys(), { QStringLiteral("contentHash"), QStringLiteral("lastModifiedTime"),
                                                        QStringLiteral("lastModifiedWriter") });
    module->setDone();
    return result;
}

// Compares each downloaded copy's time on disk with the time last seen and flags newer ones as
// locally changed. The flag is only set here; a finished upload clears it.
void LocalFileStorage::scanDisk()
{
    for (const IndexEntry& entry : qAsConst(m_index.entries)) {
        const QString path = checkedAbsolutePath(entry->path);
        // An entry that was never downloaded has an empty path, which fails the check, so it
        // cannot count as changed.
        if (path.isEmpty() || !entry->local.lastModified.isValid())
            continue;
        const QDateTime modified = QFileInfo(path).lastModified().toUTC();
        // Only a gain of at least one full second counts: from 10:00:00.0 to 10:00:00.9 is 0
        // seconds and no change, to 10:00:02.0 is 2 and a change. A missing file has no valid time
        // and leaves the record alone.
        if (modified.isValid() && entry->local.lastModified.secsTo(modified) > 0) {
            entry->local.changed = true;
            entry->local.lastModified = modified;
        }
    }
}

// One round of synchronisation: refresh, sort the changed entries, then offer uploads, downloads
// and conflicts strictly one after another. With force set, the round runs even if nothing changed
// since the last one.
AsyncResult* LocalFileStorage::processIndex(bool force)
{
    AsyncResult* process = busyResult();
    connect(refreshIndex(), &AsyncResult::finished, process, [this, process, force] {
        const quint64 hash = m_index.hash();
        // An index equal to the one last processed would only repeat questions that were already
        // put, so the round ends here.
        if (!force && hash == m_index.processedHash) {
            finishWithSuccess(process);
            return;
        }
        qInfo().noquote() << "LocalFileStorage index changed from" << Index::hashText(m_index.processedHash) << "to"
                          << Index::hashText(hash);
        // Stored before anything is asked, so an offer that is declined and leaves the index
        // unchanged is not made again at the next tick.
        m_index.processedHash = hash;
        // These lists hold handles, not copies of the data; an upload started from them updates
        // the record in the index.
        QList<IndexEntry> uploads, downloads, conflicts;
        for (const IndexEntry& entry : qAsConst(m_index.entries)) {
            // Both flags must be tested first: an entry changed on both sides would otherwise
            // match the upload branch and replace the server's newer version without a question.
            if (entry->local.changed && entry->remote.changed)
                conflicts << entry;
            else if (entry->local.changed)
                uploads << entry;
            else if (entry->remote.changed)
                downloads << entry;
        }
        AsyncResult* uploaded = askUploads(uploads);
        // The outcome of the uploads is not examined, so a failed or unhandled upload does not
        // keep the downloads from being offered.
        connect(uploaded, &AsyncResult::finished, process, [this, process, downloads, conflicts] {
            AsyncResult* downloaded = askDownloads(downloads);
            connect(downloaded, &AsyncResult::finished, process, [this, process, conflicts] {
                auto* resolved = new AsyncResult(this);
                if (conflicts.isEmpty())
                    resolved->setFinished();
                else
                    askConflicts(resolved, conflicts);
                connect(resolved, &AsyncResult::finished, process, [process, resolved] {
                    if (resolved->isSuccess())
                        process->setSuccess();
                    process->setFinished();
                });
            });
        });
    });
    connect(process, &AsyncResult::finished, this, [this, process] {
        if (process->isSuccess() && m_index.processedHash != m_index.hash())
            connect(refreshIndex(), &AsyncResult::finished, this, &LocalFileStorage::writeIndex);
    });
    return process;
}

// Offers the uploads as one group and runs them after a yes. A handler must mark event as
// successful to show that it took the question, and may finish reply later; reply's success means
// yes.
AsyncResult* LocalFileStorage::askUploads(const QList<IndexEntry>& uploads)
{
    auto* step = new AsyncResult(this);
    if (uploads.isEmpty()) {
        step->setFinished();
        return step;
    }
    auto* reply = new AsyncResult(this);
    // This object lives on the stack, so a handler has to set it while the signal is being
    // emitted. A queued connection would come too late.
    AsyncResult event;
    Q_EMIT queryUploadLocalChange(reply, step, toJson(uploads), &event);
    if (!event.isSuccess()) {
        reply->setFinished();
        finishWithError(step, QStringLiteral("queryUploadLocalChange_not_handled"));
        return step;
    }
    connect(reply, &AsyncResult::finished, step, [this, reply, step, uploads] {
        // A declined offer counts as a completed step, not as an error.
        if (!reply->isSuccess()) {
            finishWithSuccess(step);
            return;
        }
        // Each upload's outcome stays with its entry: a failed one is offered again next time.
        runInTurn(uploads, [this](IndexEntry entry) { return upload(entry); },
                  [step](AsyncResult*) { finishWithSuccess(step); });
    });
    return step;
}

// Works as askUploads does, except that a question nobody handles ends the step without an error
// text.
AsyncResult* LocalFileStorage::askDownloads(const QList<IndexEntry>& downloads)
{
    auto* step = new AsyncResult(this);
    if (downloads.isEmpty()) {
        step->setFinished();
        return step;
    }
    auto* reply = new AsyncResult(this);
    AsyncResult event;
    Q_EMIT queryDownloadRemoteChange(reply, step, toJson(downloads), &event);
    if (!event.isSuccess()) {
        reply->setFinished();
        step->setFinished();
        return step;
    }
    connect(reply, &AsyncResult::finished, step, [this, reply, step, downloads] {
        if (!reply->isSuccess()) {
            finishWithSuccess(step);
            return;
        }
        // The list is known not to be empty here, as runInTurn requires. The outcome of the last
        // download becomes the outcome of the step.
        runInTurn(downloads, [this](IndexEntry entry) { return download(entry, nullptr); },
                  [step](AsyncResult* last) {
                      if (last->isSuccess())
                          finishWithSuccess(step);
                      else
                          finishWithError(step, last->error());
                  });
    });
    return step;
}

// Settles conflicts one at a time by calling itself with the shortened list until it is empty,
// then finishes done. The next question waits until the work chosen for the current one has ended.
void LocalFileStorage::askConflicts(AsyncResult* done, QList<IndexEntry> conflicts)
{
    if (conflicts.isEmpty()) {
        finishWithSuccess(done);
        return;
    }
    const IndexEntry entry = conflicts.takeFirst();
    auto* reply = new AsyncResult(this);
    AsyncResult event;
    Q_EMIT queryConflictChange(reply, entry.toJson(), &event);
    if (!event.isSuccess()) {
        reply->setFinished();
        finishWithError(done, QStringLiteral("queryConflictChange_not_handled"));
        return;
    }
    connect(reply, &AsyncResult::finished, done, [this, reply, done, entry, conflicts] {
        // The decision is the reply's JSON text, "upload" or "download". With any other answer the
        // entry stays as it is and the next conflict follows.
        const QString answer = reply->jsonResult().toString();
        AsyncResult* work = nullptr;
        if (answer == QLatin1String("upload"))
            work = upload(entry);
        else if (answer == QLatin1String("download"))
            work = download(entry, nullptr);
        if (!work) {
            askConflicts(done, conflicts);
            return;
        }
        // Whether the work succeeded is not asked, so one failure does not stop the remaining
        // conflicts.
        connect(work, &AsyncResult::finished, done, [this, done, conflicts] { askConflicts(done, conflicts); });
    });
}

// Runs step for each entry in sequence and hands the last result to done. The list must hold at
// least one entry, because the first is taken without a test; with entries A, B and C, B starts
// when A has finished, whatever A's outcome.
void LocalFileStorage::runInTurn(QList<IndexEntry> entries, const std::function<AsyncResult*(IndexEntry)>& step,
                                 const std::function<void(AsyncResult*)>& done)
{
    AsyncResult* current = step(entries.takeFirst());
    connect(current, &AsyncResult::finished, this, [this, current, entries, step, done] {
        if (entries.isEmpty())
            done(current);
        else
            runInTurn(entries, step, done);
    });
}

// Refreshes the index and then chooses by the entry's state: unknown guids are downloaded, local
// changes lead to a question, a newer server version or a missing file is downloaded, and an
// up-to-date copy is opened as it is. On success the result carries the absolute path.
AsyncResult* LocalFileStorage::downloadAndOpen(const QString& guid, const QString& context, OrvoFile* file)
{
    qInfo().noquote() << "LocalFileStorage::downloadAndOpen" << guid;
    auto* result = new AsyncResult(this);
    if (!session()) {
        result->setFinished();
        return result;
    }
    busyObject()->busyDuringObjectLifetime(result);
    // The caller's object may be deleted while the refresh runs; the guarded pointer then reads as
    // null instead of dangling.
    const QPointer<OrvoFile> weakFile(file);
    connect(refreshIndex(), &AsyncResult::finished, result, [this, result, guid, context, weakFile] {
        const auto found = m_index.entries.constFind(guid);
        if (found == m_index.entries.constEnd()) {
            IndexEntry entry;
            entry->guid = guid;
            entry->context = context;
            // The entry joins the index before its download, so the finished version lands in a
            // record the index already holds. If the download fails, rereading the index file
            // drops it again.
            m_index.entries.insert(guid, entry);
            downloadThenOpen(result, entry, weakFile);
        } else if ((*found)->local.changed) {
            askOverwrite(result, *found, weakFile);
        } else if ((*found)->remote.changed || !QFileInfo::exists(checkedAbsolutePath((*found)->path))) {
            // A copy that is gone from the disk comes down again rather than opening nothing.
            downloadThenOpen(result, *found, weakFile);
        } else {
            openForResult(result, guid);
        }
    });
    connect(result, &AsyncResult::finished, this, [this, result] {
        // Skipped when the index still has the hash last processed, so opening an unchanged copy
        // does not rewrite the file.
        if (result->isSuccess() && m_index.processedHash != m_index.hash())
            writeIndex();
    });
    return result;
}

void LocalFileStorage::askOverwrite(AsyncResult* result, const IndexEntry& entry, const QPointer<OrvoFile>& file)
{
    auto* reply = new AsyncResult(this);
    AsyncResult event;
    Q_EMIT queryDownloadOverwrite(reply, result, entry.toJson(), &event);
    if (!event.isSuccess()) {
        reply->setFinished();
        finishWithError(result, QStringLiteral("queryDownloadOverwrite_not_handled"));
        return;
    }
    connect(reply, &AsyncResult::finished, result, [this, reply, result, entry, file] {
        // Yes gives up the local changes in favour of the server's version; no opens the present
        // copy with its changes.
        if (reply->isSuccess())
            downloadThenOpen(result, entry, file);
        else
            openForResult(result, entry->guid);
    });
}

void LocalFileStorage::downloadThenOpen(AsyncResult* result, const IndexEntry& entry, const QPointer<OrvoFile>& file)
{
    AsyncResult* downloaded = download(entry, file);
    // Only the guid is kept for the later steps, and the entry is looked up again when opening,
    // since the index may have been reloaded by then.
    const QString guid = entry->guid;
    connect(downloaded, &AsyncResult::finished, result, [this, result, downloaded, guid] {
        if (!downloaded->isSuccess()) {
            finishWithError(result, downloaded->error());
            return;
        }
        connect(refreshIndex(), &AsyncResult::finished, result, [this, result, guid] { openForResult(result, guid); });
    });
}

void LocalFileStorage::openForResult(AsyncResult* result, const QString& guid)
{
    // A guid that has left the index yields an empty entry, whose empty path ends in "bad_path"
    // just as a refused one does.
    const QString path = checkedAbsolutePath(m_index.entries.value(guid, IndexEntry())->path);
    if (path.isEmpty()) {
        finishWithError(result, QStringLiteral("bad_path"));
        return;
    }
    open(guid);
    result->setJsonResult(path);
    finishWithSuccess(result);
}

AsyncResult* LocalFileStorage::download(IndexEntry entry, OrvoFile* file)
{
    AsyncResult* result = busyResult();
    // Connected before the download is created, because that starts at once.
    connect(result, &AsyncResult::finished, this, [this, result] {
        if (result->isSuccess())
            return;
        // What the failed download changed in memory goes; the file holds the last good state.
        m_index.fileTime = QDateTime();
        readIndex();
    });
    new LocalFileDownload(this, entry, file, result);
    return result;
}

AsyncResult* LocalFileStorage::upload(IndexEntry entry)
{
    qInfo().noquote() << "Uploading..." << entry->path;
    AsyncResult* result = busyResult();
    const QString path = checkedAbsolutePath(entry->path);
    FileTransferRequest request;
    FileTransferResponse* response = nullptr;
    // The tests run from left to right, so the session is used only when it exists. If one fails,
    // no response is made and the result finishes with neither success nor an error text.
    if (!path.isEmpty() && session()
        && request.configureUpload(entry->guid, entry->parent.guid, entry->context, QUrl::fromLocalFile(path)))
        response = session()->fileTransferManager()->queue(request);
    if (!response) {
        result->setFinished();
        return result;
    }
    // Shared by both ways of ending below. The captured entry is a handle, so the flags and hash
    // set here change the index's own record.
    const auto finished = [result, entry, response](FileTransferResponse::FinishCode code) {
        switch (code) {
        case FileTransferResponse::Ok:
            entry->remote.changed = false;
            entry->local.changed = false;
            // Written as hexadecimal text, 255 as "ff", because refreshIndex compares it as text
            // with the server's contentHash; another format would flag the file as remotely
            // changed at the next refresh.
            entry->remote.contentHash = QString::number(response->hashValue(), 16);
            finishWithSuccess(result);
            break;
        case FileTransferResponse::Failed:
            finishWithError(result, QStringLiteral("upload_failed"));
            break;
        case FileTransferResponse::Aborted:
            finishWithError(result, QStringLiteral("upload_aborted"));
            break;
        }
    };
    // A source that cannot be read ends inside queue(), before anybody could connect.
    if (response->isFinished())
        finished(response->finishCode());
    else
        connect(response, &FileTransferResponse::finished, result, finished);
    return result;
}

void LocalFileStorage::open(const QString& guid)
{
    const auto found = m_index.entries.constFind(guid);
    if (found == m_index.entries.constEnd()) {
        qWarning().noquote() << "FAIL Could not open: guid not found" << guid;
        return;
    }
    openChecked((*found)->path);
}

// The path is not looked up among the legacy versions; it only has to pass the same shape and
// location check as a main copy's.
void LocalFileStorage::openLegacy(const QString& path)
{
    openChecked(path);
}

void LocalFileStorage::openChecked(const QString& relative) const
{
    const QString path = checkedAbsolutePath(relative);
    if (path.isEmpty()) {
        qWarning("FAIL Could not open: not a working copy inside the storage");
        return;
    }
    LinkOpener::openLocalFileInside(path, userDirPath());
}

// Removes a copy, its legacy versions and its entry. All refusals come before the first removal,
// so a refused call leaves the files as they were. The force flag skips the two tests for unsaved
// changes but not the test whether the files can be removed.
AsyncResult* LocalFileStorage::discard(const QString& guid, bool force)
{
    auto* result = new AsyncResult(this);
    connect(refreshIndex(), &AsyncResult::finished, result, [this, result, guid, force] {
        const auto found = m_index.entries.constFind(guid);
        if (found == m_index.entries.constEnd()) {
            qWarning().noquote() << "FAIL Could not discard: guid not found" << guid;
            finishWithError(result, QStringLiteral("guid_not_found"));
            return;
        }
        const IndexEntry entry = *found;
        const auto changedLegacy = [](const LegacyEntry& legacy) { return legacy.localChanged; };
        if (!force && entry->local.changed) {
            finishWithError(result, QStringLiteral("main_changed"));
            return;
        }
        if (!force && std::any_of(entry->legacyVersions.cbegin(), entry->legacyVersions.cend(), changedLegacy)) {
            finishWithError(result, QStringLiteral("legacy_changed"));
            return;
        }
        const auto removable = [this](const LegacyEntry& legacy) { return mayRemove(legacy.path); };
        // Main copy and legacy versions are tested together, so that one locked file does not
        // leave a half-removed set.
        if (!mayRemove(entry->path)
            || !std::all_of(entry->legacyVersions.cbegin(), entry->legacyVersions.cend(), removable)) {
            finishWithError(result, QStringLiteral("cant_remove"));
            return;
        }
        for (const LegacyEntry& legacy : qAsConst(entry->legacyVersions))
            removeFile(legacy.path, "Removed legacy file", "FAIL Could not remove legacy file",
                       "File does not exist anymore");
        removeFile(entry->path, "Removed main file", "FAIL Could not remove main file", "Main file does not exist anymore");
        m_index.entries.remove(guid);
        writeIndex();
        finishWithSuccess(result);
    });
    return result;
}

// Tries to open the file for writing, which fails for a read-only file and, on Windows, usually
// for one that another program holds open. A missing file counts as removable.
bool LocalFileStorage::mayRemove(const QString& relative) const
{
    // Paths outside the storage are never touched, so they stand in no removal's way.
    const QString path = checkedAbsolutePath(relative);
    // The existence test must come before the open, since opening for reading and writing would
    // create a missing file.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return true;
    QFile file(path);
    return file.open(QIODevice::ReadWrite);
}

void LocalFileStorage::removeFile(const QString& relative, const char* removed, const char* failed,
                                  const char* missing)
{
    const QString path = checkedAbsolutePath(relative);
    if (path.isEmpty()) {
        // An empty path only means that nothing was downloaded, so it passes without a warning.
        if (!relative.isEmpty())
            qWarning().noquote() << "FAIL Not removed, outside the storage:" << relative;
        return;
    }
    if (!QFileInfo::exists(path))
        qInfo().noquote() << missing << path;
    else if (QFile::remove(path))
        qInfo().noquote() << removed << path;
    else
        qWarning().noquote() << failed << path;
}

// Deletes the main copy but leaves its index entry and legacy versions alone. True also covers the
// case of nothing to delete: no usable path, no file, or something that is not a regular file.
bool LocalFileStorage::removeFromDisk(IndexEntry entry)
{
    // Index paths are "<parent guid>/<name>": a checked one lies directly in a parent folder.
    const QString path = checkedAbsolutePath(entry->path);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // The open was only a probe for access; Windows does not delete a file that is still open, so
    // it is closed first.
    file.close();
    return QFile::remove(path);
}
