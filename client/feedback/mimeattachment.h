#pragma once

#include "mimepart.h"

#include <QString>

// A file attached to the mail under a name, Base64-encoded; the content type says what it holds
// (application/octet-stream unless given).
class MimeAttachment : public MimePart
{
public:
    MimeAttachment(const QByteArray& content, const QString& fileName,
                   const QByteArray& contentType = QByteArrayLiteral("application/octet-stream"));

    QString fileName() const { return m_fileName; }
    QByteArray toBytes() const override;

private:
    QByteArray m_content;
    QString m_fileName;
    QByteArray m_contentType;
};
