/*
 * Supplies the shared instance, the icon name and the texts built from messages. makeReplyText()
 * collects the mention tokens of a source text through one small writer that also records them, so
 * sender and mentions share the same check for duplicates.
 */
#include "mailsemantics.h"

#include "messaging/mailmention.h"

#include <QSet>

MailSemantics* MailSemantics::instance()
{
    static MailSemantics semantics;
    return &semantics;
}

QString MailSemantics::messagesIcon() const
{
    return QStringLiteral("community/comment-text-multiple-outline");
}

// With "anna" as sender, "ben" logged in and the source "@anna @ben #release @carl #release", the
// result is "@anna #release @carl ".
QString MailSemantics::makeReplyText(const QString& sourceText, const QString& loggedInUserName,
                                     const QString& senderUserName) const
{
    const QString own = QLatin1Char('@') + loggedInUserName;
    QString result;
    QSet<QString> written;
    const auto write = [&result, &written](const QString& token) {
        written.insert(token);
        result += token + QLatin1Char(' ');
    };
    // Written before the scan, so a mention of the sender in the text counts as a duplicate.
    if (!senderUserName.isEmpty())
        write(QLatin1Char('@') + senderUserName);
    for (const AppServer::MailMention& mention : AppServer::MailMention::scan(sourceText)) {
        const QString token = mention.token(sourceText);
        if (token != own && !written.contains(token))
            write(token);
    }
    return result;
}

QString MailSemantics::fullText(const QString& firstname, const QString& lastname, const QString& name,
                                const QString& text)
{
    // The multi-argument arg() replaces all four places in one pass: a placeholder inside a
    // value is never filled by the next one.
    return QStringLiteral("%1 %2 %3 %4").arg(firstname, lastname, name, text);
}
