#pragma once

#include <QString>
#include <QVector>

namespace AppServer {

// One mention ("@anna") or tag ("#release") of a message text, as every reader of a message
// understands it: the server when it addresses the mentioned users, the client's highlighter,
// completion, reply text and token field. What is a match is decided by the one pattern
// MailServer::blockHighlightRegExp; what a match means is decided here, once, so that a mention
// coloured in the composer is the mention the server notifies.
//
// A match is one white-space character or the start of the text, a sign and a name. The
// white-space character is never part of the token (a mention after a line break or a tab is a
// mention like any other). "@" makes a mention and "#" a tag; the pattern also admits "|" in the
// sign's place, and that bar is taken as the first character of a mention's name ("|x" names
// "|x"), since the name class holds the bar as well and no user name begins with one.
//
// Plain value; any thread.
struct MailMention
{
    enum Kind {
        Mention = 0,
        Tag = 1,
    };

    // Positions in the scanned text: the match as the pattern found it (with its white-space
    // character), the token without it (from its sign), and the name (after the sign).
    int matchStart = 0;
    int matchLength = 0;
    int tokenStart = 0;
    int nameStart = 0;
    int end = 0;
    Kind kind = Mention;
    QString name;

    // The token as typed: sign and name.
    QString token(const QString& text) const { return text.mid(tokenStart, end - tokenStart); }

    // Every match of text, in text order; matches never overlap (the next search starts at the
    // end of the last match). Works on a copy of the shared pattern.
    static QVector<MailMention> scan(const QString& text);
    // The meaning of the match of length characters at index of text (a match scan() reported).
    static MailMention fromMatch(const QString& text, int index, int length);
};

} // namespace AppServer
