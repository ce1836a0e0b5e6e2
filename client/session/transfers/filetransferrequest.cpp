/*
 * Each configure call checks the fields its kind needs before it stores them, and sets the kind
 * last, so a request becomes valid only with those fields in place.
 */
#include "filetransferrequest.h"

bool FileTransferRequest::configureUpload(const QString& fileGuid, const QString& parentGuid, const QString& context,
                                          const QUrl& url, const QString& fileName)
{
    if (parentGuid.isEmpty() || context.isEmpty() || !url.isLocalFile()) {
        m_kind = Invalid;
        return false;
    }
    m_fileGuid = fileGuid;
    m_parentGuid = parentGuid;
    m_context = context;
    m_url = url;
    m_fileName = fileName;
    m_kind = Upload;
    return true;
}

bool FileTransferRequest::configureDownload(const QString& fileGuid, const QUrl& url)
{
    if (fileGuid.isEmpty()) {
        m_kind = Invalid;
        return false;
    }
    // Parent guid, context and file name from an earlier configure call stay as they were.
    m_fileGuid = fileGuid;
    m_url = url;
    m_kind = Download;
    return true;
}

bool FileTransferRequest::configureDelete(const QString& fileGuid)
{
    if (fileGuid.isEmpty()) {
        m_kind = Invalid;
        return false;
    }
    m_fileGuid = fileGuid;
    m_kind = Delete;
    return true;
}
