#pragma once

#include "foundation/busyobject.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

// What the caller of FileTransferManager::queue() follows of its job: started(), update() with
// the byte counts, and finished() exactly once with the job's outcome. Owned by the manager,
// which deletes it (later) once the job's file object is gone: receivers read data() and url()
// in their slot on finished().
//
// GUI thread only.
class FileTransferResponse : public QObject
{
    Q_OBJECT
    /// Busy from queueing until finished(), and while the job's file object still works.
    Q_PROPERTY(BusyObject* busyObject READ busyObject CONSTANT FINAL)

public:
    enum FinishCode
    {
        Ok = 0,     // the bytes, the local file or the server's confirmation are there
        Failed = 1, // refused, failed, timed out, not confirmed, or the connection went
        Aborted = 2 // the job was aborted, or dropped behind a refused upload
    };
    Q_ENUM(FinishCode)

    explicit FileTransferResponse(QObject* parent = nullptr);

    BusyObject* busyObject() const { return m_busyObject; }
    // A download into memory that ended Ok: the file's bytes.
    QByteArray data() const { return m_data; }
    // A download to disk: the local file; an upload: its source file.
    QUrl url() const { return m_url; }
    // FNV-1a 64 of the bytes transferred; 0 until known.
    quint64 hashValue() const { return m_hashValue; }
    bool isFinished() const { return m_finished; }
    // The code finished() reported; meaningless before.
    FinishCode finishCode() const { return m_finishCode; }

    void setData(const QByteArray& data) { m_data = data; }
    void setUrl(const QUrl& url) { m_url = url; }
    void setHashValue(quint64 hash) { m_hashValue = hash; }
    // The first call emits finished(code); later calls do nothing, so every job ends once.
    void finish(FinishCode code);

Q_SIGNALS:
    void started();
    void update(qlonglong total, qlonglong current);
    void finished(FileTransferResponse::FinishCode code);

private:
    BusyObject* m_busyObject;
    QByteArray m_data;
    QUrl m_url;
    quint64 m_hashValue = 0;
    bool m_finished = false;
    FinishCode m_finishCode = Ok;
};
