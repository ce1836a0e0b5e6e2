/*
 * Runs uploads, downloads and deletions one at a time and reports each through a response object.
 * queue() wires a file to its response, then scheduleNext() leads through the event loop to
 * processNextFile() and startJob(). Once the file is idle, onCurrentFileIdle() decides: a download
 * should have told its end by then, while an upload or deletion waits for the server's push or,
 * after a time-out, for the answer to checkUnconfirmed(). The flags, the timer and the check token
 * belong to the current job, and dropAll() ends everything at once.
 */
#include "filetransfermanager.h"

#include "filetransferresponse.h"
#include "localfilepaths.h"
#include "orvofile.h"
#include "files/fileabortstream.h"
#include "files/fileclient.h"
#include "files/filedelete.h"
#include "files/fileopen.h"
#include "files/fileserver.h"
#include "protocol/pushevent.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>
#include <QTimerEvent>

namespace {

QString filePushId(const QString& function, const QString& event)
{
    return AppServer::PushEvent::makeId(AppServer::FileServer::staticName(), function, event);
}

// The server's form of a content hash: lower-case hexadecimal.
QString contentHashText(quint64 hash)
{
    // Without prefix or leading zeros: 2591 becomes "a1f".
    return QString::number(hash, 16);
}

// What a job is called in the views: the stored name it gets, else its local file's name (a
// working copy's, not that of its download in progress); empty for downloads into memory.
QString jobName(const FileTransferRequest& request)
{
    if (!request.fileName().isEmpty())
        return request.fileName();
    if (!request.url().isLocalFile())
        return QString();
    QString name = QFileInfo(request.url().toLocalFile()).fileName();
    const QString incomplete = LocalFilePaths::incompleteSuffix();
    // A download into "plan.pdf" plus the suffix is shown as "plan.pdf"; an upload keeps its
    // file's full name, whatever it ends with.
    if (request.isDownload() && name.endsWith(incomplete))
        name.chop(incomplete.size());
    return name;
}

} // namespace

FileTransferManager::FileTransferManager(QObject* parent)
    : SessionObject(parent)
{
}

FileTransferManager::~FileTransferManager()
{
    if (m_pushClient)
        m_pushClient->setDone();
    // Whoever still waits hears that its job will not run.
    dropAll(FileTransferResponse::Aborted);
}

void FileTransferManager::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &FileTransferManager::setUpPushClient);
    // At the start of a logout, before its disconnect fails the running transfer.
    connect(session(), &OrvoSession::stateChanged, this, [this] {
        if (session()->state() == OrvoSession::Logout)
            dropAll(FileTransferResponse::Aborted);
    });
    // Also ends jobs queued since the logout began. When the queue is empty already, this only
    // emits jobsChanged() again.
    connect(session(), &OrvoSession::sigLoggedOut, this, [this] { dropAll(FileTransferResponse::Aborted); });
    // A session that is logged in already will not announce that login again, so the client is set
    // up here.
    if (session()->isLoggedIn())
        setUpPushClient();
}

void FileTransferManager::setUpPushClient()
{
    // Runs at every login, so a client from the previous one is finished before it is replaced.
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = session() ? session()->createClient<AppServer::FileClient>(OrvoSession::Main) : nullptr;
    if (!m_pushClient)
        return;
    using namespace AppServer;
    m_pushClient->listenToPushEvent(
        filePushId(FileAbortStream::staticSignature(), FileAbortStream::eventName(FileAbortStream::FileStreamAborted)));
    m_pushClient->listenToPushEvent(filePushId(FileOpen::staticSignature(), FileOpen::eventName(FileOpen::FileCreated)));
    m_pushClient->listenToPushEvent(filePushId(FileOpen::staticSignature(), FileOpen::eventName(FileOpen::FileModified)));
    m_pushClient->listenToPushEvent(filePushId(FileDelete::staticSignature(), FileDelete::eventName(FileDelete::FileDeleted)));
    connect(m_pushClient.data(), &FileClient::sigPushStreamAborted, this, &FileTransferManager::onStreamAborted);
    connect(m_pushClient.data(), &FileClient::sigPushFileCreated, this, &FileTransferManager::onPushFileModified);
    // Creation and modification share one slot, since an upload may end in either: a new file or
    // new content for an existing one.
    connect(m_pushClient.data(), &FileClient::sigPushFileModified, this, &FileTransferManager::onPushFileModified);
    connect(m_pushClient.data(), &FileClient::sigPushFileDeleted, this, &FileTransferManager::onPushFileDeleted);
}

int FileTransferManager::queuedCount() const
{
    // Waiting jobs only; the current one is not counted.
    return m_queue.size();
}

QVariantList FileTransferManager::jobs() const
{
    QVariantList list;
    const auto add = [&list](const QueueItem& item) {
        // An ended job stays in m_current until the next pass of processNextFile(), so it has to
        // be filtered out here. The list starts with the current job and goes on in queue order.
        if (item.isRunnable() && item.response && !item.response->isFinished())
            list.append(QVariantMap{{QStringLiteral("file"), QVariant::fromValue(item.file.data())},
                                    {QStringLiteral("kind"), int(item.request.kind())},
                                    {QStringLiteral("name"), jobName(item.request)}});
    };
    add(m_current);
    for (const QueueItem& item : m_queue)
        add(item);
    return list;
}

FileTransferResponse* FileTransferManager::queue(const FileTransferRequest& request)
{
    // An invalid request gets no response at all, so callers have to expect null.
    if (!request.isValid())
        return nullptr;
    auto* file = new OrvoFile(this);
    file->setSession(session());
    busyObject()->connectBusyObject(file->busyObject());
    file->setGuid(request.fileGuid());
    file->setName(request.fileName());

    auto* response = new FileTransferResponse(this);
    response->busyObject()->connectBusyObject(file->busyObject());
    // The response lives only as long as its file, which release() deletes once the job is over; a
    // caller must not keep a plain pointer to it beyond that.
    connect(file, &QObject::destroyed, response, &QObject::deleteLater);
    const auto update = [file, response] { Q_EMIT response->update(file->xferTotal(), file->xferDone()); };
    connect(file, &OrvoFile::xferDoneChanged, response, update);
    connect(file, &OrvoFile::xferTotalChanged, response, update);
    connect(file, &OrvoFile::xferStarted, response, &FileTransferResponse::started);
    connect(file, &OrvoFile::hashValueChanged, response, [file, response] { response->setHashValue(file->hashValue()); });

    if (request.isDownload()) {
        connect(file, &OrvoFile::downloadFilePassed, response, [file, response, request] {
            // Hash and url or data are set before finish(), so that whoever reacts to the end
            // finds them in the response.
            response->setHashValue(file->hashValue());
            if (request.url().isLocalFile())
                response->setUrl(request.url());
            else
                response->setData(file->data());
            response->finish(FileTransferResponse::Ok);
        });
        connect(file, &OrvoFile::downloadFileFailed, response, [this, file, response] { onJobFailed(file, response); });
    } else if (request.isUpload()) {
        connect(file, &OrvoFile::uploadFilePassed, response, [file, response, request] {
            response->setHashValue(file->hashValue());
            response->setUrl(request.url());
            response->finish(FileTransferResponse::Ok);
        });
        connect(file, &OrvoFile::uploadFileFailed, response, [this, file, response] { onJobFailed(file, response); });
    } else if (request.isDelete()) {
        // No failure signal is connected for a deletion: it fails when it cannot start, or when
        // the later check with the server does not confirm it.
        connect(file, &OrvoFile::deleteFileDone, response, [response] { response->finish(FileTransferResponse::Ok); });
    }
    // The next job starts once this one has both ended and let its file go idle.
    connect(response, &FileTransferResponse::finished, this, [this, file] {
        // Waiting jobs that are dropped do not move the queue. If the file is still busy, its idle
        // callback reaches onCurrentFileIdle(), which schedules the next job instead.
        if (file == m_current.file && !file->busyObject()->isBusy())
            scheduleNext();
    });

    // An ended job leaves the views' list at once, before the next one is taken.
    connect(response, &FileTransferResponse::finished, this, &FileTransferManager::jobsChanged);
    m_queue.append({request, file, response});
    Q_EMIT jobsChanged();
    // From the event loop: the caller connects to the response before anything can end.
    scheduleNext();
    return response;
}

void FileTransferManager::scheduleNext()
{
    // Several calls before the event loop runs lead to one pass: both the finished signal and the
    // idle callback may ask for the next job.
    if (m_nextScheduled)
        return;
    m_nextScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before the pass, so that a call made during it schedules another one instead of
        // being lost.
        m_nextScheduled = false;
        processNextFile();
    });
}

void FileTransferManager::processNextFile()
{
    // One job at a time: the current one goes on until it has ended and its file is idle.
    if (m_current.isRunnable()) {
        // A response that no longer exists counts as ended, otherwise its job would hold up the
        // queue for good.
        const bool ended = !m_current.response || m_current.response->isFinished();
        if (!ended || m_current.file->busyObject()->isBusy())
            return;
    }
    // Empties m_current, which the loop below needs in order to take a new job.
    release(m_current, FileTransferResponse::Failed);
    // Items that are no longer runnable are skipped until one is or the queue is empty.
    while (!m_queue.isEmpty() && !m_current.isRunnable())
        m_current = m_queue.takeFirst();
    Q_EMIT jobsChanged();
    if (m_current.isRunnable())
        startJob(m_current);
}

void FileTransferManager::startJob(QueueItem& item)
{
    OrvoFile* file = item.file;
    const FileTransferRequest& request = item.request;
    // These flags describe one job only. A confirmation left over from the previous one would end
    // the next upload without its own push.
    m_checked = false;
    m_confirmed = false;
    m_abortAsked = false;
    bool started = false;
    if (request.isDownload()) {
        if (request.url().isLocalFile()) {
            file->setTargetFilePath(request.url().toLocalFile());
            started = file->download(OrvoFile::DownloadToDiskFile);
        } else {
            started = file->download(OrvoFile::DownloadToMemory);
        }
    } else if (request.isUpload()) {
        const QString source = request.url().toLocalFile();
        const qint64 size = QFileInfo(source).size();
        // A limit of 0 means none, and a size equal to the limit passes: with a limit of 100
        // bytes, 100 are sent and 101 refused.
        if (session() && session()->maxFileSize() > 0 && size > session()->maxFileSize()) {
            refuseUpload(FileSize);
            return;
        }
        // With 1000 bytes in total and 900 used, a file of 100 bytes still fits and one of 101 is
        // refused.
        if (session() && session()->totalBytes() > 0 && size + session()->usedBytes() > session()->totalBytes()) {
            refuseUpload(TotalSize);
            return;
        }
        started = file->upload(request.parentGuid(), request.context(), source, 0);
    } else if (request.isDelete()) {
        started = file->deleteFile();
    }
    // The idle callback below is set up for a failed start too; it then finds the response
    // finished and moves the queue on.
    if (!started && item.response)
        item.response->finish(FileTransferResponse::Failed);

    // By the time the file is idle it may have been deleted or its job dropped, so the callback
    // checks both before it touches the current job.
    QPointer<OrvoFile> guard = file;
    file->busyObject()->runWhenIdle([this, guard] {
        if (guard && guard == m_current.file)
            onCurrentFileIdle();
    });
}

// Decides what an idle file means for the current job. The order of the tests matters: a finished
// response comes first, and a confirmation wins over a check that brought no result, so a push
// that arrives during the check still counts.
void FileTransferManager::onCurrentFileIdle()
{
    FileTransferResponse* response = m_current.response;
    if (!response || response->isFinished()) {
        scheduleNext();
        return;
    }
    if (m_confirmed) {
        // The file's own signal is emitted instead of finishing the response here, so that the
        // handlers from queue() also set hash and url. Their finish then schedules the next job.
        if (m_current.request.isUpload())
            Q_EMIT m_current.file->uploadFilePassed();
        else
            Q_EMIT m_current.file->deleteFileDone();
        return;
    }
    // A download that went without telling its end failed.
    if (m_current.request.isDownload()) {
        // Goes through onJobFailed(), so that a download stopped by abort() drops the queue
        // instead of merely failing.
        onJobFailed(m_current.file, response);
        scheduleNext();
        return;
    }
    // The server has been asked already and the file is idle again with the response still open:
    // no usable answer came, and there is no second wait.
    if (m_checked) {
        response->finish(FileTransferResponse::Failed);
        scheduleNext();
        return;
    }
    // An upload or deletion waits for the server's push.
    restartTimeout();
}

// Refuses the current upload and clears the whole queue, whatever kind the waiting jobs are. The
// refused job ends as Failed, the others as Aborted, and cannotUpload() is emitted after all of
// them have ended.
void FileTransferManager::refuseUpload(Reason reason)
{
    if (m_current.response)
        m_current.response->finish(FileTransferResponse::Failed);
    while (!m_queue.isEmpty()) {
        QueueItem item = m_queue.takeFirst();
        release(item, FileTransferResponse::Aborted);
    }
    Q_EMIT jobsChanged();
    qDebug() << "FAIL Cannot upload because" << int(reason);
    Q_EMIT cannotUpload(reason);
    scheduleNext();
}

void FileTransferManager::release(QueueItem& item, int code)
{
    // The response has to finish before the file goes, because the file's destruction deletes it.
    // Both are deleted later from the event loop, as this may run inside one of their own signals.
    if (item.response)
        item.response->finish(FileTransferResponse::FinishCode(code));
    if (item.file)
        item.file->deleteLater();
    // For m_current this also makes pending idle callbacks harmless, since their file is no longer
    // the current one.
    item = QueueItem();
}

void FileTransferManager::dropAll(int code)
{
    stopTimeout();
    // Makes the answer to a check under way stale: it carries the old number, say 4, while the
    // counter is now 5, and onCheckedProperties() ignores it.
    ++m_checkToken;
    release(m_current, code);
    // Each item leaves the queue before its response finishes, so a listener that looks at the
    // queue no longer sees it. A job queued by such a listener is dropped as well.
    while (!m_queue.isEmpty()) {
        QueueItem item = m_queue.takeFirst();
        release(item, code);
    }
    Q_EMIT jobsChanged();
}

void FileTransferManager::abort()
{
    // Only while bytes move: a job waiting for its confirmation has nothing left to stop.
    if (m_current.isRunnable() && m_timerId == 0 && !m_checked
        && !(m_current.response && m_current.response->isFinished())) {
        // Set before the call, so that a failure reported from within it is already taken for the
        // abort. The queue itself is dropped only when the server's push or that failure arrives.
        m_abortAsked = true;
        m_current.file->abortStream();
    }
}

void FileTransferManager::onStreamAborted(const QString& streamId)
{
    // Aborts of other streams, also of this user's other sessions, are none of this queue's.
    if (!m_current.isRunnable() || streamId.isEmpty() || streamId != m_current.file->streamRequestId())
        return;
    // The waiting jobs go too, not just the one whose stream ended.
    abortAll();
}

void FileTransferManager::abortAll()
{
    dropAll(FileTransferResponse::Aborted);
    Q_EMIT aborted();
}

void FileTransferManager::onJobFailed(OrvoFile* file, FileTransferResponse* response)
{
    // The stream that the server ends for an abort fails on the secondary connection, and that
    // answer may come before the abort's push on the main one: the abort decides, not the order.
    if (m_abortAsked && file && file == m_current.file) {
        // This empties m_current, so the push that follows finds no matching stream and aborted()
        // is not emitted a second time.
        abortAll();
        return;
    }
    // Only this job fails; the waiting ones go on.
    response->finish(FileTransferResponse::Failed);
}

void FileTransferManager::onPushFileModified(const QString& fileGuid, const QString& parentGuid,
                                             const QString& context, const QString& userGuid)
{
    Q_UNUSED(context)
    if (!session() || userGuid.isEmpty() || userGuid != session()->loggedInUserGuid())
        return;
    // Only pushes caused by the logged-in user get this far, and they matter only while an upload
    // is current.
    if (!m_current.isRunnable() || !m_current.request.isUpload())
        return;
    const QString current = m_current.request.fileGuid();
    // An existing file is recognised by its guid. A new one has none in the request yet, so there
    // the parent decides.
    if (current.isEmpty() ? m_current.request.parentGuid() != parentGuid : current != fileGuid)
        return;
    confirmCurrent();
}

void FileTransferManager::onPushFileDeleted(const QString& fileGuid, const QString& parentGuid,
                                            const QString& context, const QString& userGuid)
{
    Q_UNUSED(parentGuid)
    Q_UNUSED(context)
    if (!session() || userGuid.isEmpty() || userGuid != session()->loggedInUserGuid())
        return;
    // A deletion always names its file, so the guid has to match; the parent is not needed.
    if (!m_current.isRunnable() || !m_current.request.isDelete() || m_current.request.fileGuid() != fileGuid)
        return;
    confirmCurrent();
}

void FileTransferManager::confirmCurrent()
{
    stopTimeout();
    // When the file is still busy, this flag keeps the early push until onCurrentFileIdle() reads
    // it.
    m_confirmed = true;
    // Still sending or just done: the job ends once its modules are gone and its hash is known.
    if (!m_current.file->busyObject()->isBusy())
        onCurrentFileIdle();
}

void FileTransferManager::restartTimeout()
{
    // Only one timer id is remembered; a second timer started on top would leave the first one
    // running with nobody to stop it.
    stopTimeout();
    m_timerId = startTimer(m_confirmTimeoutMs, Qt::CoarseTimer);
}

void FileTransferManager::stopTimeout()
{
    if (m_timerId != 0)
        killTimer(m_timerId);
    // 0 stands for no timer, and abort() reads it as not waiting for a confirmation.
    m_timerId = 0;
}

void FileTransferManager::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        SessionObject::timerEvent(event);
        return;
    }
    // The timer would fire again and again, so it is stopped at its first event; each wait leads
    // to one check.
    stopTimeout();
    checkUnconfirmed();
}

// Asks the server what became of an upload or deletion whose push did not come in time. The answer
// goes to onCheckedProperties(); without a session or client the job fails right away.
void FileTransferManager::checkUnconfirmed()
{
    FileTransferResponse* response = m_current.response;
    if (!m_current.isRunnable() || !response || response->isFinished()) {
        scheduleNext();
        return;
    }
    auto* module = session() ? session()->createClient<AppServer::FileClient>(OrvoSession::Main) : nullptr;
    if (!module) {
        response->finish(FileTransferResponse::Failed);
        scheduleNext();
        return;
    }
    // The job stays current, and busy, until the server has answered.
    m_checked = true;
    // Has to come before runWhenIdle(): the file is idle at this point, and the callback is meant
    // for the end of the check, not its start.
    m_current.file->busyObject()->busyDuringObjectLifetime(module);
    QPointer<OrvoFile> guard = m_current.file;
    m_current.file->busyObject()->runWhenIdle([this, guard] {
        if (guard && guard == m_current.file)
            onCurrentFileIdle();
    });
    const quint64 token = ++m_checkToken;
    // Errors and time-outs hand over an empty list marked as unanswered. The mark is needed
    // because an empty list that was answered confirms a deletion.
    const auto failed = [this, token] { onCheckedProperties(token, QJsonArray(), false); };
    connect(module, &AppServer::ClientModule::sigError, this, failed);
    connect(module, &AppServer::ClientModule::sigTimeout, this, failed);
    const FileTransferRequest& request = m_current.request;
    // A deletion or a new version of a file can be looked up directly by its guid.
    if (!request.fileGuid().isEmpty()) {
        connect(module, &AppServer::FileClient::sigGetFileProperties, this,
                [this, token](const QJsonArray& objects) { onCheckedProperties(token, objects, true); });
        module->getFileProperties({request.fileGuid()}, {QStringLiteral("contentHash")});
    } else {
        // A new file's guid came with no push: look for it by name below its parent.
        connect(module, &AppServer::FileClient::sigFileList, this,
                [this, token](const QJsonArray& objects) { onCheckedProperties(token, objects, true); });
        AppServer::FileClient::OptionalFileListFilterParameters filter;
        filter.context = request.context();
        filter.properties = QStringList{QStringLiteral("name"), QStringLiteral("contentHash"), QStringLiteral("fileParent")};
        module->listFiles(request.parentGuid(), filter);
    }
    module->setDone();
}

void FileTransferManager::onCheckedProperties(quint64 token, const QJsonArray& objects, bool answered)
{
    // Answers to a check that dropAll() or a newer check has overtaken are ignored, so they cannot
    // end a job they were not asked for.
    if (token != m_checkToken || !m_current.isRunnable() || !m_current.response)
        return;
    const FileTransferRequest& request = m_current.request;
    bool confirmed = false;
    if (answered && request.isDelete()) {
        // Confirmed unless the server still returns an object with this guid; an empty list
        // therefore means that the file is gone.
        confirmed = true;
        for (const QJsonValue& value : objects)
            confirmed = confirmed && value.toObject().value(QStringLiteral("guid")).toString() != request.fileGuid();
    } else if (answered && request.isUpload()) {
        const QString sent = contentHashText(m_current.file->hashValue());
        // Without a stored name the local file's name is looked for, so "/tmp/plan.pdf" is
        // searched as "plan.pdf".
        const QString name = request.fileName().isEmpty() ? QFileInfo(request.url().toLocalFile()).fileName()
                                                          : request.fileName();
        for (const QJsonValue& value : objects) {
            const QJsonObject object = value.toObject();
            // The hash has to match in every case: a file of the right guid or name may still hold
            // its earlier content.
            if (object.value(QStringLiteral("contentHash")).toString() != sent)
                continue;
            // For a known guid the hash is enough. For a new file, name and parent must match too,
            // since another file in the list may have the same content.
            if (!request.fileGuid().isEmpty()
                || (object.value(QStringLiteral("name")).toString() == name
                    && object.value(QStringLiteral("fileParent")).toString() == request.parentGuid()))
                confirmed = true;
        }
    }
    if (!confirmed) {
        m_current.response->finish(FileTransferResponse::Failed);
    } else if (request.isUpload()) {
        // Takes the same way as a confirmation by push: the handler from queue() sets hash and url
        // and finishes the response. The next job follows once the checking client is gone and the
        // file is idle.
        Q_EMIT m_current.file->uploadFilePassed();
    } else {
        Q_EMIT m_current.file->deleteFileDone();
    }
}
