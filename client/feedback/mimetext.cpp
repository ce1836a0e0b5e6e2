/*
 * Writes a text as a UTF-8 part whose quoted-printable body holds only ASCII.
 */
#include "mimetext.h"

#include "mimeencoding.h"

MimeText::MimeText(const QString& text)
    : m_text(text)
{
}

QByteArray MimeText::toBytes() const
{
    return "Content-Type: text/plain; charset=utf-8\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n"
           "\r\n"
        + MimeEncoding::quotedPrintable(m_text);
}
