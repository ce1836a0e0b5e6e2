/*
 * Turns a request straight into an OK result without reading its parameters, and supplies the
 * event name under which a deletion push is mapped.
 */
#include "templatingdelete.h"

#include "protocol/requestevent.h"

namespace AppServer {

QString TemplatingDelete::staticSignature()
{
    return QStringLiteral("TemplatingDelete");
}

QString TemplatingDelete::signature() const
{
    return staticSignature();
}

QString TemplatingDelete::eventName(int eventId)
{
    return eventId == TemplateDeleted ? QStringLiteral("TemplateDeleted") : QString();
}

void TemplatingDelete::registerPushAuthenticators()
{
}

void TemplatingDelete::onDoStuff(ProtocolEvent* event)
{
    // The cast gives null for other event classes, so nothing is emitted for them.
    if (!qobject_cast<RequestEvent*>(event))
        return;
    Q_EMIT sigDone(event, new DispatchResult(event, DispatchResult::OK));
}

} // namespace AppServer
