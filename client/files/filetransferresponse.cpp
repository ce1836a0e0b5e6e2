/*
 * Keeps the busy state from construction to the first finish(), which settles the outcome for
 * good.
 */
#include "filetransferresponse.h"

FileTransferResponse::FileTransferResponse(const FileTransferRequest& request, QObject* parent)
    : QObject(parent)
    , m_request(request)
    , m_busyObject(new BusyObject(this))
{
    m_busyObject->busy();
}

void FileTransferResponse::finish(FinishCode code)
{
    if (m_finished)
        return;
    // Set before the emit, so a slot that calls finish() again returns at the check.
    m_finished = true;
    // Bytes of a failed transfer are no file.
    if (code != Success)
        m_data.clear();
    Q_EMIT finished(code);
    m_busyObject->idle();
}
