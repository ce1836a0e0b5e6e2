#pragma once

#include <QByteArray>
#include <QString>

// The encodings a mail is written in: header texts as plain ASCII or RFC 2047 words, text
// bodies as quoted-printable, binary bodies as Base64. Every line it produces ends in CRLF and
// stays within 76 characters (header words within 75), so a line never starts with something
// the reader would take for a header or the end of the mail; stuffing a leading "." is the SMTP
// layer's part.
class MimeEncoding
{
public:
    // CR, LF and every other control character (also the Unicode line and paragraph separators)
    // as a space, one for one, so a text keeps its length.
    static QString withoutControls(const QString& text);

    // A display name for an address header, starting after `column` characters: a quoted
    // string when it is printable ASCII, RFC 2047 words otherwise. Controls are replaced first.
    static QByteArray displayName(const QString& name, int column);

    // An unstructured header value (a subject) whose line starts after `column` characters:
    // the text as it is when it is short printable ASCII, else RFC 2047 words folded onto
    // continuation lines. Controls are replaced first.
    static QByteArray headerText(const QString& text, int column);

    // UTF-8 "B" words, joined by folding whitespace, each line within 76 characters when the
    // first starts after `column` characters; a character is never split between two words.
    static QByteArray encodedWords(const QString& text, int column = 0);

    // The text as UTF-8 quoted-printable. Its line breaks ("\n", or "\r\n") become CRLF; a lone
    // CR is encoded. No break is added after the last line: in a multipart body the CRLF before
    // the next boundary belongs to that boundary.
    static QByteArray quotedPrintable(const QString& text);

    // Base64 in lines of 76 characters, each ending in CRLF.
    static QByteArray base64Lines(const QByteArray& data);

    // `; name="value"` for a header parameter (a file name), or `; name*=utf-8''...` (RFC 2231)
    // for a value that is not plain printable ASCII; folded onto a line of its own.
    static QByteArray parameter(const QByteArray& name, const QString& value);
};
