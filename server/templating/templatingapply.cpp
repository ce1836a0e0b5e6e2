/*
 * Answers a request at once with an OK result, reading nothing from it; any other kind of event is
 * dropped without sigDone.
 */
#include "templatingapply.h"

#include "protocol/requestevent.h"

namespace AppServer {

QString TemplatingApply::staticSignature()
{
    return QStringLiteral("TemplatingApply");
}

QString TemplatingApply::signature() const
{
    return staticSignature();
}

void TemplatingApply::onDoStuff(ProtocolEvent* event)
{
    if (!qobject_cast<RequestEvent*>(event))
        return;
    Q_EMIT sigDone(event, new DispatchResult(event, DispatchResult::OK));
}

} // namespace AppServer
