/*
 * Decides by whether a recipient list is present, not by its length: an empty list falls through
 * to contains, which finds no one.
 */
#include "pushauthenticator.h"

#include "protocol/pushevent.h"

namespace AppServer {

PushAuthenticator::~PushAuthenticator() = default;

bool PushAuthenticator::check(PushEvent* push, const QString& userGuid, Session* session) const
{
    Q_UNUSED(session)
    if (!push)
        return false;
    if (!push->hasRecipientList())
        return true;
    return push->recipients().contains(userGuid);
}

} // namespace AppServer
