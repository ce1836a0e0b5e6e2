/*
 * Turns user text and binary data into forms a mail can carry. displayName() and headerText()
 * first replace controls and then choose: ASCII that meets their conditions stays readable, the
 * rest goes to encodedWords(), with the caller's column telling how much of the first line is
 * taken. Bodies go through quoted-printable line by line, or through Base64 in one run. The
 * functions share no state.
 */
#include "mimeencoding.h"

#include <QVector>

namespace {

constexpr int MaxLineLength = 76;
// "=?utf-8?B?" and "?=" around the Base64 characters.
constexpr int WordOverhead = 12;
// 60 Base64 characters: 72 characters per word, 73 on a continuation line.
constexpr int MaxWordBytes = 45;

bool isPrintableAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// The byte as an escape with upper-case digits: '=' (0x3D) becomes "=3D".
QByteArray hexByte(uchar byte)
{
    static const char digits[] = "0123456789ABCDEF";
    return QByteArray("=") + digits[byte >> 4] + digits[byte & 0xf];
}

// One line of text (no line break in it) as quoted-printable, with soft breaks; the caller adds
// the hard break.
void appendQuotedLine(QByteArray& out, const QByteArray& line)
{
    int column = 0;
    for (int i = 0; i < line.size(); ++i) {
        const uchar byte = uchar(line.at(i));
        const bool last = i == line.size() - 1;
        QByteArray token;
        // Trailing blanks would be stripped in transit.
        if ((byte == ' ' || byte == '\t') && !last)
            token = QByteArray(1, char(byte));
        else if (byte >= 33 && byte <= 126 && byte != '=')
            token = QByteArray(1, char(byte));
        else
            token = hexByte(byte);
        // Room for the soft break's "=".
        if (column + token.size() > MaxLineLength - 1) {
            // The token is placed whole, so an escape is never split. At column 73 a
            // three-character escape would reach 76, so the break comes first; at column 72 it
            // still fits and leaves the last place for a later "=".
            out += "=\r\n";
            column = 0;
        }
        out += token;
        column += token.size();
    }
}

} // namespace

QString MimeEncoding::withoutControls(const QString& text)
{
    QString clean = text;
    for (QChar& c : clean) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return clean;
}

QByteArray MimeEncoding::displayName(const QString& name, int column)
{
    const QString clean = withoutControls(name);
    if (!isPrintableAscii(clean) || clean.contains(QLatin1String("=?")))
        return encodedWords(clean, column);
    QByteArray quoted = "\"";
    for (const QChar c : clean) {
        // A quote or backslash would end or alter the quoted string, so a"b is written as "a\"b".
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += '\\';
        quoted += char(c.unicode());
    }
    return quoted + '"';
}

QByteArray MimeEncoding::headerText(const QString& text, int column)
{
    const QString clean = withoutControls(text);
    // "=?" would be decoded by readers; leading or trailing blanks would be lost.
    if (isPrintableAscii(clean) && column + clean.size() <= MaxLineLength && !clean.contains(QLatin1String("=?"))
        && clean == clean.trimmed())
        return clean.toLatin1();
    return encodedWords(clean, column);
}

QByteArray MimeEncoding::encodedWords(const QString& text, int column)
{
    QVector<QByteArray> words;
    QByteArray chunk;
    // The first word shares its line with what stands before it; at least one character fits.
    const int firstWordBytes = qBound(4, (MaxLineLength - column - WordOverhead) / 4 * 3, MaxWordBytes);
    // Code points rather than UTF-16 units keep a surrogate pair together, so each word decodes as
    // valid UTF-8 on its own.
    const QVector<uint> codePoints = text.toUcs4();
    for (const uint codePoint : codePoints) {
        const QByteArray bytes = QString::fromUcs4(&codePoint, 1).toUtf8();
        // After "Subject: " (column 9) the first word takes (76 - 9 - 12) / 4 * 3 = 39 bytes,
        // which are 52 Base64 characters; later words take 45 bytes.
        const int limit = words.isEmpty() ? firstWordBytes : MaxWordBytes;
        if (!chunk.isEmpty() && chunk.size() + bytes.size() > limit) {
            words.append(chunk);
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty() || words.isEmpty())
        words.append(chunk);
    QByteArray out;
    for (const QByteArray& word : words) {
        // Readers drop the whitespace between two neighbouring encoded words, so the fold adds no
        // space to the text.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?utf-8?B?" + word.toBase64() + "?=";
    }
    return out;
}

QByteArray MimeEncoding::quotedPrintable(const QString& text)
{
    QByteArray out;
    const QList<QByteArray> lines = text.toUtf8().split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        // Only a CR in front of a LF belongs to the line break. One at the end of the last line
        // stays and is written as "=0D".
        if (i < lines.size() - 1 && line.endsWith('\r'))
            line.chop(1);
        if (i > 0)
            out += "\r\n";
        appendQuotedLine(out, line);
    }
    return out;
}

QByteArray MimeEncoding::base64Lines(const QByteArray& data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // Two bytes per full line and two for a partial last one: 80 characters reserve 84, for lines
    // of 76 and 4.
    out.reserve(encoded.size() + encoded.size() / MaxLineLength * 2 + 2);
    for (int i = 0; i < encoded.size(); i += MaxLineLength)
        out += encoded.mid(i, MaxLineLength) + "\r\n";
    return out;
}

QByteArray MimeEncoding::parameter(const QByteArray& name, const QString& value)
{
    if (isPrintableAscii(value) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\\')))
        return ";\r\n " + name + "=\"" + value.toLatin1() + '"';
    // Quotes and backslashes take this form too instead of being escaped; a file name "ü.txt"
    // becomes filename*=utf-8''%C3%BC.txt.
    return ";\r\n " + name + "*=utf-8''" + value.toUtf8().toPercentEncoding();
}
