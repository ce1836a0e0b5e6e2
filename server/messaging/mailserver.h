#pragma once

#include "functions/servermodule.h"

#include <QRegExp>
#include <QString>

namespace AppServer {

// The module "MailServer": internal messages between users (never e-mail), their mentions,
// notifications about objects, lists and one-to-one conversations.
//
// A message is an entity of type "mail" with its text (property "annotation"), one read row
// per recipient in "field_mail_read", a "notification" link to each recipient, a "child" link
// from the message it answers, a "related" link from the object it concerns, and per user a
// "favorite" link. Deleting a message only sets its deleted flag.
class MailServer : public ServerModule
{
    Q_OBJECT

public:
    // Sending messages and notifying subscribers (mailserversharedfunctionality.h).
    class SharedFunctionality;

    // Marks mentions ("@name") and hashtags ("#word") in a text: a blank or the start of the
    // text, "@", "#" or "|", then letters, digits, underscores or "|". Case-sensitive, Qt's
    // QRegExp syntax, where "^" matches only at the start of the whole text. Built once at
    // program start and never matched directly: QRegExp keeps match state in the object, so
    // every user (server threads and the client's composer alike) matches a copy.
    static const QRegExp blockHighlightRegExp;

    MailServer() = default;

    // "MailServer".
    static QString staticName();

    QString name() const override;
    // MailGetProperties, MailCreate, MailList, MailDelete, MailSetProperties, MailSetFavorite,
    // MailListConvo, MailListConvoItems, in this order.
    void createFunctions() override;
};

} // namespace AppServer
