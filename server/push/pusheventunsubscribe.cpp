/*
 * Turns the parameters of an unsubscribe request into the push id, ends that subscription on the
 * module and answers with the id.
 */
#include "pusheventunsubscribe.h"

#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "protocol/requestevent.h"
#include "pusheventsserver.h"

namespace AppServer {

PushEventUnsubscribe::PushEventUnsubscribe(PushEventsServer* module)
    : m_module(module)
{
}

QString PushEventUnsubscribe::staticSignature()
{
    return QStringLiteral("unsubscribe");
}

QString PushEventUnsubscribe::signature() const
{
    return staticSignature();
}

void PushEventUnsubscribe::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    // The id is built once, so the one given up and the one sent back as "eventId" cannot differ.
    const QString pushId = PushEvent::makeId(request);
    PushEventsServer::unsubscribe(m_module, pushId);

    auto* result = new DispatchResult(event, DispatchResult::OK);
    result->createData(QStringLiteral("eventId")).setValue(pushId);
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
