/*
 * Answers true without reading its arguments, so even a null push passes.
 */
#include "authusermodified.h"

namespace AppServer {

bool AuthUserModified::check(PushEvent* push, const QString& userGuid, Session* session) const
{
    Q_UNUSED(push)
    Q_UNUSED(userGuid)
    Q_UNUSED(session)
    return true;
}

} // namespace AppServer
