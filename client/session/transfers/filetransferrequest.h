#pragma once

#include <QString>
#include <QUrl>

// One job for the session's FileTransferManager, described by value: an upload of a local file,
// a download into memory or into a local file, or the deletion of a stored file. A default
// request is invalid (kind Invalid); a configure call that fails leaves the kind Invalid.
class FileTransferRequest
{
public:
    enum Kind
    {
        Invalid = 0,
        Upload = 1,
        Download = 2,
        Delete = 3
    };

    // A new stored file below parentGuid in context (fileGuid empty), or new contents for
    // fileGuid. url must be a local file; fileName empty takes the local file's name. False, and
    // the kind Invalid with the other fields kept, when parentGuid or context is empty or url is
    // not a local file.
    bool configureUpload(const QString& fileGuid, const QString& parentGuid, const QString& context, const QUrl& url,
                         const QString& fileName = QString());
    // A download of fileGuid: into the local file url when url is one, else (an empty QUrl, say)
    // into memory. False, and the kind Invalid, for an empty fileGuid.
    bool configureDownload(const QString& fileGuid, const QUrl& url = QUrl());
    // False, and the kind Invalid, for an empty fileGuid.
    bool configureDelete(const QString& fileGuid);

    Kind kind() const { return m_kind; }
    bool isValid() const { return m_kind != Invalid; }
    bool isUpload() const { return m_kind == Upload; }
    bool isDownload() const { return m_kind == Download; }
    bool isDelete() const { return m_kind == Delete; }

    QString fileGuid() const { return m_fileGuid; }
    QString parentGuid() const { return m_parentGuid; }
    QString context() const { return m_context; }
    QUrl url() const { return m_url; }
    QString fileName() const { return m_fileName; }
    // A download whose bytes stay in memory.
    bool toMemory() const { return m_kind == Download && !m_url.isLocalFile(); }

private:
    QString m_fileGuid;
    QString m_parentGuid;
    QString m_context;
    QUrl m_url;
    QString m_fileName;
    Kind m_kind = Invalid;
};
