#pragma once

#include <QObject>
#include <QString>

// The vocabulary of the internal messages between the users of the account (never e-mail): the
// kinds of message lists, their sort keys, the display states of a message card, the icon of the
// messages area, and the texts built from a message (the recipients of a reply, the line a card
// is searched and shown by). QML reaches the one instance as "orvoMailSemantics" and names the
// enumerators through the uncreatable type (MailSemantics.Recent).
//
// Stateless; any thread.
class MailSemantics : public QObject
{
    Q_OBJECT
    /// The icon name of the messages area.
    Q_PROPERTY(QString messagesIcon READ messagesIcon CONSTANT FINAL)

public:
    // The kind of a message list.
    enum Type {
        Undefined = 0,
        // The newest messages that concern the logged-in user.
        Recent = 1,
        // Received by the logged-in user.
        Inbound = 2,
        // Sent by the logged-in user.
        Outbound = 3,
        // The logged-in user's favourites.
        Favorites = 4,
        // The replies to one message.
        Replies = 5,
        // Attached to one object (task, project, invoice, board).
        Related = 6,
    };
    Q_ENUM(Type)

    // The sort key of a list.
    enum SortRole {
        Id = 0,
        Text = 1,
        Timestamp = 2,
    };
    Q_ENUM(SortRole)

    // How a message card is shown.
    enum DelegateState {
        Collapsed = 0,
        Expanded = 1,
        ReplyCollapsed = 2,
        ReplyExpanded = 3,
    };
    Q_ENUM(DelegateState)

    // Created on first use, without parent; lives until the process ends.
    static MailSemantics* instance();

    QString messagesIcon() const;

    // The recipients text that pre-fills the composer of a reply: "@" + senderUserName first
    // (when not empty, also when it is the logged-in user), then every mention and tag of
    // sourceText (as AppServer::MailMention reads them, sign and name) in order of first
    // appearance, each once, each followed by one blank; "@" + loggedInUserName is left out.
    // Comparisons are exact and case-sensitive. Empty when there is nothing to write.
    Q_INVOKABLE QString makeReplyText(const QString& sourceText, const QString& loggedInUserName,
                                      const QString& senderUserName) const;

    // The one line of a message card: "first last name text". The four values are filled in at
    // once, so a "%1" in a name or in the text stays as typed. Empty names leave their blanks.
    static QString fullText(const QString& firstname, const QString& lastname, const QString& name,
                            const QString& text);

private:
    MailSemantics() = default;
};
