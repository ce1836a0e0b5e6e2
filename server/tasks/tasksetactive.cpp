/*
 * Hands UserLinkState a fixed description of one link, that between the requesting user and the
 * task, and lets its apply() make the change and fill the result. Nothing is checked or decided
 * here beyond the event being a request.
 */
#include "tasksetactive.h"

#include "links/userlinkstate.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "tasks/taskserver.h"

namespace AppServer {

QString TaskSetActive::staticSignature()
{
    return QStringLiteral("TaskSetActive");
}

QString TaskSetActive::signature() const
{
    return staticSignature();
}

QString TaskSetActive::eventName(int eventId)
{
    return eventId == ActiveStateChanged ? QStringLiteral("ActiveStateChanged") : QString();
}

void TaskSetActive::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    // Being active is the user's own matter: only its private record of the task changes.
    const UserLinkState state({TaskServer::TaskEntityType, LinkTypeIds::Favorite, UserLinkState::UserIsSource,
                               QStringLiteral("activeState"), eventName(ActiveStateChanged), true});
    // apply() fills result in place, so it must run before sigDone, which passes that same object
    // on as the answer.
    state.apply(this, request, result);
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
