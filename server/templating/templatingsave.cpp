/*
 * Acknowledges a request with OK without looking at what it carries, and names the modification
 * event for push mappings.
 */
#include "templatingsave.h"

#include "protocol/requestevent.h"

namespace AppServer {

QString TemplatingSave::staticSignature()
{
    return QStringLiteral("TemplatingSave");
}

QString TemplatingSave::signature() const
{
    return staticSignature();
}

QString TemplatingSave::eventName(int eventId)
{
    return eventId == TemplateModified ? QStringLiteral("TemplateModified") : QString();
}

void TemplatingSave::registerPushAuthenticators()
{
}

void TemplatingSave::onDoStuff(ProtocolEvent* event)
{
    // The result is created only past this test, so other events allocate nothing.
    if (!qobject_cast<RequestEvent*>(event))
        return;
    Q_EMIT sigDone(event, new DispatchResult(event, DispatchResult::OK));
}

} // namespace AppServer
