#pragma once

#include "filetransferrequest.h"
#include "session/sessionobject.h"

#include <QList>
#include <QPointer>

class FileTransferResponse;

// The session's queue of file transfers. Transfers run one at a time, in the order queued, over
// the session's secondary connection, so that file streams never hold up requests and pushes on
// the main one. A logout aborts the queue as it starts.
//
// So far downloads into memory (FileClient::downloadFile); uploads and local files come with the
// files client.
//
// GUI thread only.
class FileTransferManager : public SessionObject
{
    Q_OBJECT

public:
    explicit FileTransferManager(QObject* parent = nullptr);
    ~FileTransferManager() override;

    // Appends request and starts it at once when idle. Returns a new response owned by the
    // manager (deleted later after its finished()), or null for an invalid request or a
    // download to a local file, which is not served yet.
    FileTransferResponse* queue(const FileTransferRequest& request);

    // Ends the running transfer and every queued one with finish code 2.
    void abort();

    int queuedCount() const { return m_queue.size(); }

protected Q_SLOTS:
    void onSessionChanged() override;

private:
    void startNext();
    void run(FileTransferResponse* response);
    void onFinished(FileTransferResponse* response);

    QList<FileTransferResponse*> m_queue;
    QPointer<FileTransferResponse> m_running;
};
