#pragma once

#include <QString>
#include <QUrl>

// One transfer for the session's FileTransferManager, described by value. A default request is
// invalid (kind None).
//
// So far downloads into memory only; uploads and downloads to a local file come with the files
// client.
class FileTransferRequest
{
public:
    enum Kind
    {
        None,
        Download
    };

    // A download of fileGuid. A target that is not a local file (an empty QUrl, say) keeps the
    // bytes in memory and hands them over in the response. An empty guid makes the request
    // invalid.
    void configureDownload(const QString& fileGuid, const QUrl& target);

    Kind kind() const { return m_kind; }
    bool isValid() const { return m_kind != None; }
    QString fileGuid() const { return m_fileGuid; }
    QUrl target() const { return m_target; }
    // The bytes stay in memory.
    bool toMemory() const { return !m_target.isLocalFile(); }

private:
    Kind m_kind = None;
    QString m_fileGuid;
    QUrl m_target;
};
