#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

// Splits a text into plain runs and the mentions (@name) and tags (#tag) in it. The server's
// reading of a message (AppServer::MailMention) alone decides what a mention or a tag is, so a
// field that shows tokens finds exactly what the server notifies and the message highlighter
// colours: "mail@host.de" holds none, "@anna," holds "@anna", "@anna|b" is one mention (the
// pattern's name class takes the bar), and "|x" is a mention named "|x".
//
// Stateless; any thread.
class MentionTokenizer : public QObject
{
    Q_OBJECT

public:
    enum Kind {
        Text = 0,
        Mention = 1,
        Tag = 2,
    };
    Q_ENUM(Kind)

    explicit MentionTokenizer(QObject* parent = nullptr);

    // The pieces of text in order, each a map with "kind" (Kind), "text" (the characters as
    // typed), "name" (a token's name as MailMention reads it; a plain run's text), "start" and
    // "length" (positions in text). The texts of all pieces joined give text again; the white
    // space the pattern takes before a sign stays with the plain run before the token.
    Q_INVOKABLE static QVariantList split(const QString& text);
    // Only the mentions and tags of split(text).
    Q_INVOKABLE static QVariantList tokens(const QString& text);
};
