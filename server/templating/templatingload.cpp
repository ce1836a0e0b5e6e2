/*
 * Confirms a request with an OK result that carries no content.
 */
#include "templatingload.h"

#include "protocol/requestevent.h"

namespace AppServer {

QString TemplatingLoad::staticSignature()
{
    return QStringLiteral("TemplatingLoad");
}

QString TemplatingLoad::signature() const
{
    return staticSignature();
}

void TemplatingLoad::onDoStuff(ProtocolEvent* event)
{
    // A null cast means the event is no request, so no result is created.
    if (!qobject_cast<RequestEvent*>(event))
        return;
    Q_EMIT sigDone(event, new DispatchResult(event, DispatchResult::OK));
}

} // namespace AppServer
