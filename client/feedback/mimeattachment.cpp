/*
 * Writes a named file as one Base64 part of a mail, with its name given twice: as the content
 * type's name and as the disposition's filename.
 */
#include "mimeattachment.h"

#include "mimeencoding.h"

// Controls in the name become spaces here, so fileName() already returns the cleaned name.
MimeAttachment::MimeAttachment(const QByteArray& content, const QString& fileName, const QByteArray& contentType)
    : m_content(content)
    , m_fileName(MimeEncoding::withoutControls(fileName))
    , m_contentType(contentType)
{
}

QByteArray MimeAttachment::toBytes() const
{
    return "Content-Type: " + m_contentType + MimeEncoding::parameter("name", m_fileName) + "\r\n"
        + "Content-Transfer-Encoding: base64\r\n"
        + "Content-Disposition: attachment" + MimeEncoding::parameter("filename", m_fileName) + "\r\n"
        + "\r\n" + MimeEncoding::base64Lines(m_content);
}
