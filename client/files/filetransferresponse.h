#pragma once

#include "filetransferrequest.h"
#include "foundation/busyobject.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

// The outcome of one queued transfer. Owned by the FileTransferManager, which deletes it (later)
// once finished() has been emitted: receivers read data() in their slot on finished().
//
// GUI thread only.
class FileTransferResponse : public QObject
{
    Q_OBJECT
    /// Busy from queueing until the transfer ends.
    Q_PROPERTY(BusyObject* busyObject READ busyObject CONSTANT FINAL)

public:
    enum FinishCode
    {
        Success = 0, // the bytes (or the local file) are set
        Failed = 1,  // refused, failed, timed out or the connection went
        Aborted = 2  // the manager aborted its queue
    };
    Q_ENUM(FinishCode)

    explicit FileTransferResponse(const FileTransferRequest& request, QObject* parent = nullptr);

    BusyObject* busyObject() const { return m_busyObject; }
    FileTransferRequest request() const { return m_request; }
    // After an in-memory download that passed: the file's bytes.
    QByteArray data() const { return m_data; }
    // After a download to a local file: that file.
    QUrl localFile() const { return m_localFile; }
    bool isFinished() const { return m_finished; }

    void appendData(const QByteArray& chunk) { m_data += chunk; }
    // The first call emits finished(code) and ends the busy state; later calls do nothing.
    void finish(FinishCode code);

Q_SIGNALS:
    void finished(FileTransferResponse::FinishCode code);

private:
    FileTransferRequest m_request;
    BusyObject* m_busyObject;
    QByteArray m_data;
    QUrl m_localFile;
    bool m_finished = false;
};
