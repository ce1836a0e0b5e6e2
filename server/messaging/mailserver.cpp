/*
 * Defines the one mention pattern that MailMention::scan() copies for each scan, and fills the
 * module by registering one new object per message function under the name clients address.
 */
#include "mailserver.h"

#include "messaging/mailcreate.h"
#include "messaging/maildelete.h"
#include "messaging/mailgetproperties.h"
#include "messaging/maillist.h"
#include "messaging/maillistconvo.h"
#include "messaging/maillistconvoitems.h"
#include "messaging/mailsetfavorite.h"
#include "messaging/mailsetproperties.h"

namespace AppServer {

// The first group needs white space or the text's start, so "hi @anna" matches " @anna" at 2 with
// length 6, while "a@b" has no match.
const QRegExp MailServer::blockHighlightRegExp(QStringLiteral("(\\s|^)[@|#][\\w|\\d]+"), Qt::CaseSensitive,
                                               QRegExp::RegExp);

QString MailServer::staticName()
{
    return QStringLiteral("MailServer");
}

QString MailServer::name() const
{
    return staticName();
}

void MailServer::createFunctions()
{
    registerFunction(new MailGetProperties);
    registerFunction(new MailCreate);
    registerFunction(new MailList);
    registerFunction(new MailDelete);
    registerFunction(new MailSetProperties);
    registerFunction(new MailSetFavorite);
    registerFunction(new MailListConvo);
    registerFunction(new MailListConvoItems);
}

} // namespace AppServer
