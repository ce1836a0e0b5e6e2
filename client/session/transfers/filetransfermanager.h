#pragma once

#include "filetransferrequest.h"
#include "orvofile.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>

class FileTransferResponse;
class QTimerEvent;

namespace AppServer {
class FileClient;
}

// The session's single line of file transfers: uploads, downloads and deletions of stored files,
// one job at a time in the order queued, each through an OrvoFile of its own. Byte streams go
// over the session's secondary connection, so that they never hold up requests and pushes on the
// main one.
//
// Every job's response reports finished() exactly once:
// - a download when its stream has arrived (Ok), or failed, could not start or could not write
//   its local file (Failed);
// - an upload or deletion when the server's push for the logged-in user confirms it (Ok); when
//   none comes within confirmTimeoutMs() after its request ended, the file's properties are read:
//   Ok when the stored "contentHash" equals the hash of the bytes sent (a deletion: when the file
//   is gone), else Failed;
// - an upload refused for its size (cannotUpload()) Failed, and every job queued behind it
//   Aborted;
// - every job still alive when the running transfer's stream is aborted, or at logout, Aborted.
//
// GUI thread only.
class FileTransferManager : public SessionObject
{
    Q_OBJECT
    /// The jobs not ended yet, for the views: the running one first, then those waiting, each as
    /// {"file": its OrvoFile (name and progress), "kind": FileTransferRequest's kind}.
    Q_PROPERTY(QVariantList jobs READ jobs NOTIFY jobsChanged)

public:
    enum Reason
    {
        TotalSize = 0, // the file does not fit into the account's remaining storage
        FileSize = 1   // the file is larger than the largest file allowed
    };
    Q_ENUM(Reason)

    // How long an upload or deletion waits for its confirming push before asking the server.
    static constexpr int DefaultConfirmTimeoutMs = 5000;

    explicit FileTransferManager(QObject* parent = nullptr);
    ~FileTransferManager() override;

    // Appends a job for request. Returns a new response owned by the manager (deleted later,
    // after finished()), or null for an invalid request. The job starts from the event loop, so
    // the caller connects to the response before anything can be reported.
    FileTransferResponse* queue(const FileTransferRequest& request);

    // Asks the server to abort the running job's stream; that job and every queued one end
    // Aborted when the server confirms the abort, or when the running job fails first (the
    // ended stream's failure may overtake the confirmation). Nothing without a running transfer,
    // nor once the running job's bytes have all gone and it waits for its confirmation.
    void abort();

    // Starts (again) or stops the wait for a confirming push.
    void restartTimeout();
    void stopTimeout();

    int confirmTimeoutMs() const { return m_confirmTimeoutMs; }
    // For tests that cannot wait five seconds per job.
    void setConfirmTimeoutMs(int ms) { m_confirmTimeoutMs = ms; }

    // Jobs waiting behind the running one.
    int queuedCount() const;
    QVariantList jobs() const;

Q_SIGNALS:
    // The running job and the queue were dropped; every live response ends Aborted.
    void aborted();
    void cannotUpload(FileTransferManager::Reason reason);
    void jobsChanged();

protected Q_SLOTS:
    // Releases the current job and starts the next one in the queue.
    void processNextFile();
    // "FileStreamAborted": acts only when streamId names the running job's stream.
    void onStreamAborted(const QString& streamId);
    void onPushFileDeleted(const QString& fileGuid, const QString& parentGuid, const QString& context,
                           const QString& userGuid);
    // "FileCreated" and "FileModified".
    void onPushFileModified(const QString& fileGuid, const QString& parentGuid, const QString& context,
                            const QString& userGuid);
    void onSessionChanged() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct QueueItem
    {
        FileTransferRequest request;
        QPointer<OrvoFile> file;
        QPointer<FileTransferResponse> response;

        bool isRunnable() const { return request.isValid() && file; }
    };

    void setUpPushClient();
    void startJob(QueueItem& item);
    // The current job's request modules are gone: it ends, or waits for its push.
    void onCurrentFileIdle();
    // The server's push confirmed the current upload or deletion.
    void confirmCurrent();
    // The current upload ends Failed, every queued job Aborted; cannotUpload() tells why.
    void refuseUpload(Reason reason);
    // Asks the server whether the unconfirmed current upload or deletion took place.
    void checkUnconfirmed();
    void onCheckedProperties(quint64 token, const QJsonArray& objects, bool answered);
    // Ends the item's job with code (when it has not ended) and lets its file go.
    void release(QueueItem& item, int code);
    void dropAll(int code);
    // The running job and every queued one end Aborted; aborted() tells the views.
    void abortAll();
    // A job's transfer failed: it ends Failed, unless it is the running one and an abort was
    // asked for it, which then takes its course.
    void onJobFailed(OrvoFile* file, FileTransferResponse* response);
    void scheduleNext();

    QList<QueueItem> m_queue;
    QueueItem m_current;
    QPointer<AppServer::FileClient> m_pushClient;
    int m_timerId = 0;
    int m_confirmTimeoutMs = DefaultConfirmTimeoutMs;
    // Tells the answer of a property check from a later job's.
    quint64 m_checkToken = 0;
    // The current job was checked with the server already: no second wait.
    bool m_checked = false;
    // The server's push for the current job has come.
    bool m_confirmed = false;
    // abort() asked the server to end the current job's stream.
    bool m_abortAsked = false;
    bool m_nextScheduled = false;
};
