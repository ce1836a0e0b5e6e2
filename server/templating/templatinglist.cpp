/*
 * Replies to a request with a bare OK result and ignores its parameters.
 */
#include "templatinglist.h"

#include "protocol/requestevent.h"

namespace AppServer {

QString TemplatingList::staticSignature()
{
    return QStringLiteral("TemplatingList");
}

QString TemplatingList::signature() const
{
    return staticSignature();
}

void TemplatingList::onDoStuff(ProtocolEvent* event)
{
    // Events of other classes cast to null and end here.
    if (!qobject_cast<RequestEvent*>(event))
        return;
    Q_EMIT sigDone(event, new DispatchResult(event, DispatchResult::OK));
}

} // namespace AppServer
