#include "pusheventsubscribe.h"

#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "protocol/requestevent.h"
#include "pusheventsserver.h"
#include "session/session.h"

namespace AppServer {

PushEventSubscribe::PushEventSubscribe(PushEventsServer* module)
    : m_module(module)
{
}

QString PushEventSubscribe::staticSignature()
{
    return QStringLiteral("subscribe");
}

QString PushEventSubscribe::signature() const
{
    return staticSignature();
}

void PushEventSubscribe::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    Session* session = event->session();
    const QString userGuid = session ? session->userGuid() : QString();
    // Built from the parameters, not from the target's event id: the answer tells the client
    // what was really subscribed.
    const QString pushId = PushEvent::makeId(request);
    PushEventsServer::subscribe(m_module, pushId, userGuid);

    auto* result = new DispatchResult(event, DispatchResult::OK);
    result->createData(QStringLiteral("eventId")).setValue(pushId);
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
