#include "mailmention.h"

#include "messaging/mailserver.h"

#include <QRegExp>

namespace AppServer {

QVector<MailMention> MailMention::scan(const QString& text)
{
    // QRegExp keeps the state of its last match: every scan works on a copy of its own.
    QRegExp pattern = MailServer::blockHighlightRegExp;
    QVector<MailMention> found;
    int position = 0;
    while ((position = pattern.indexIn(text, position)) != -1) {
        const int length = pattern.matchedLength();
        if (length < 1)
            break;
        found.append(fromMatch(text, position, length));
        position += length;
    }
    return found;
}

MailMention MailMention::fromMatch(const QString& text, int index, int length)
{
    MailMention mention;
    mention.matchStart = index;
    mention.matchLength = length;
    mention.end = qMin(index + length, text.size());
    int sign = index;
    if (sign < mention.end && text.at(sign).isSpace())
        ++sign;
    mention.tokenStart = sign;
    const QChar signChar = sign < mention.end ? text.at(sign) : QChar();
    mention.kind = signChar == QLatin1Char('#') ? Tag : Mention;
    // The bar stands in the sign's place only as a character of the name.
    const bool hasSign = signChar == QLatin1Char('@') || signChar == QLatin1Char('#');
    mention.nameStart = hasSign ? sign + 1 : sign;
    mention.name = text.mid(mention.nameStart, mention.end - mention.nameStart);
    return mention;
}

} // namespace AppServer
