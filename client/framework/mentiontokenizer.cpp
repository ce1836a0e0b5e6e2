#include "mentiontokenizer.h"

#include "messaging/mailserver.h"

#include <QRegExp>
#include <QVariantMap>

namespace {

QVariantMap piece(MentionTokenizer::Kind kind, const QString& text, int start, int length)
{
    const QString characters = text.mid(start, length);
    // A plain run names itself; a token's name follows its one-character sign.
    const QString name = kind == MentionTokenizer::Text ? characters : characters.mid(1);
    return { { QStringLiteral("kind"), int(kind) },
             { QStringLiteral("text"), characters },
             { QStringLiteral("name"), name },
             { QStringLiteral("start"), start },
             { QStringLiteral("length"), length } };
}

} // namespace

MentionTokenizer::MentionTokenizer(QObject* parent)
    : QObject(parent)
{
}

QVariantList MentionTokenizer::split(const QString& text)
{
    // QRegExp keeps the state of its last match: every scan works on a copy of its own.
    QRegExp pattern = AppServer::MailServer::blockHighlightRegExp;
    QVariantList pieces;
    int plainStart = 0;
    int position = 0;
    while ((position = pattern.indexIn(text, position)) != -1) {
        const int length = pattern.matchedLength();
        if (length < 1)
            break;
        // The match may begin with the white space before its sign, which is not the token's.
        const int tokenStart = text.at(position).isSpace() ? position + 1 : position;
        const int tokenEnd = position + length;
        if (tokenStart > plainStart)
            pieces.append(piece(Text, text, plainStart, tokenStart - plainStart));
        const Kind kind = text.at(tokenStart) == QLatin1Char('#') ? Tag : Mention;
        pieces.append(piece(kind, text, tokenStart, tokenEnd - tokenStart));
        plainStart = tokenEnd;
        position = tokenEnd;
    }
    if (plainStart < text.size())
        pieces.append(piece(Text, text, plainStart, text.size() - plainStart));
    return pieces;
}

QVariantList MentionTokenizer::tokens(const QString& text)
{
    QVariantList found;
    for (const QVariant& candidate : split(text)) {
        if (candidate.toMap().value(QStringLiteral("kind")).toInt() != Text)
            found.append(candidate);
    }
    return found;
}
