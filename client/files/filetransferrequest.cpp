/*
 * Turns a request into a download, or back into the invalid default for an empty guid.
 */
#include "filetransferrequest.h"

void FileTransferRequest::configureDownload(const QString& fileGuid, const QUrl& target)
{
    if (fileGuid.isEmpty()) {
        *this = FileTransferRequest();
        return;
    }
    m_kind = Download;
    m_fileGuid = fileGuid;
    m_target = target;
}
