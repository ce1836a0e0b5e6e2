#include "filetransferresponse.h"

FileTransferResponse::FileTransferResponse(QObject* parent)
    : QObject(parent)
    , m_busyObject(new BusyObject(this))
{
    // Busy from queueing: a caller waiting in line is waiting too.
    m_busyObject->busy();
}

void FileTransferResponse::finish(FinishCode code)
{
    if (m_finished)
        return;
    m_finished = true;
    m_finishCode = code;
    // Bytes of a transfer that did not pass are no file.
    if (code != Ok)
        m_data.clear();
    Q_EMIT finished(code);
    m_busyObject->idle();
}
