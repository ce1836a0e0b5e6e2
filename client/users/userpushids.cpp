/*
 * Each function builds one push id by handing PushEvent::makeId() three parts: the user server's
 * static name, the static signature of one of its interfaces, and the name of one event of that
 * same interface. Signature and event name must come from the same class, so a new id changes both
 * together. No id is kept here.
 */
#include "userpushids.h"

#include "protocol/pushevent.h"
#include "users/userchangeemail.h"
#include "users/usercreate.h"
#include "users/userserver.h"
#include "users/usersetproperties.h"

namespace UserPushIds {

QString userCreated()
{
    return AppServer::PushEvent::makeId(AppServer::UserServer::staticName(), AppServer::UserCreate::staticSignature(),
                                        AppServer::UserCreate::eventName(AppServer::UserCreate::UserCreated));
}

QString userModified()
{
    return AppServer::PushEvent::makeId(
        AppServer::UserServer::staticName(), AppServer::UserSetProperties::staticSignature(),
        AppServer::UserSetProperties::eventName(AppServer::UserSetProperties::UserModified));
}

QString emailPinReceived()
{
    return AppServer::PushEvent::makeId(
        AppServer::UserServer::staticName(), AppServer::UserChangeEmail::staticSignature(),
        AppServer::UserChangeEmail::eventName(AppServer::UserChangeEmail::PinReceived));
}

// Shares server name and signature with emailPinReceived(); the event name alone tells the two
// apart.
QString emailWebError()
{
    return AppServer::PushEvent::makeId(AppServer::UserServer::staticName(),
                                        AppServer::UserChangeEmail::staticSignature(),
                                        AppServer::UserChangeEmail::eventName(AppServer::UserChangeEmail::WebError));
}

} // namespace UserPushIds
