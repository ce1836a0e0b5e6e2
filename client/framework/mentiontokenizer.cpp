/*
 * Turns the matches of MailMention::scan() into a list of maps by walking the text once and
 * filling the gaps between matches with plain runs. The walk relies on matches that come in text
 * order and do not overlap. tokens() filters that list, so its positions still refer to the whole
 * text.
 */
#include "mentiontokenizer.h"

#include "messaging/mailmention.h"

#include <QVariantMap>

using AppServer::MailMention;

namespace {

QVariantMap piece(MentionTokenizer::Kind kind, const QString& text, int start, int length, const QString& name)
{
    return { { QStringLiteral("kind"), int(kind) },
             { QStringLiteral("text"), text.mid(start, length) },
             { QStringLiteral("name"), name },
             { QStringLiteral("start"), start },
             { QStringLiteral("length"), length } };
}

QVariantMap plain(const QString& text, int start, int length)
{
    return piece(MentionTokenizer::Text, text, start, length, text.mid(start, length));
}

} // namespace

MentionTokenizer::MentionTokenizer(QObject* parent)
    : QObject(parent)
{
}

QVariantList MentionTokenizer::split(const QString& text)
{
    QVariantList pieces;
    int plainStart = 0;
    for (const MailMention& mention : MailMention::scan(text)) {
        // A token at position 0, or one that touches the token before it, leaves no gap, so no
        // empty run is added.
        if (mention.tokenStart > plainStart)
            pieces.append(plain(text, plainStart, mention.tokenStart - plainStart));
        const Kind kind = mention.kind == MailMention::Tag ? Tag : Mention;
        // The end is one past the last character: "hi @anna," has its token at 3 with end 8, which
        // gives the pieces 0+3, 3+5 and 8+1.
        pieces.append(piece(kind, text, mention.tokenStart, mention.end - mention.tokenStart, mention.name));
        plainStart = mention.end;
    }
    if (plainStart < text.size())
        pieces.append(plain(text, plainStart, text.size() - plainStart));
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
