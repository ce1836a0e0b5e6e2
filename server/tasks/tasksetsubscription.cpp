/*
 * Describes the subscription link to a UserLinkState, which applies the change and fills the one
 * DispatchResult that is then emitted through sigDone.
 */
#include "tasksetsubscription.h"

#include "links/userlinkstate.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "tasks/taskserver.h"

namespace AppServer {

QString TaskSetSubscription::staticSignature()
{
    return QStringLiteral("TaskSetSubscription");
}

QString TaskSetSubscription::signature() const
{
    return staticSignature();
}

QString TaskSetSubscription::eventName(int eventId)
{
    return eventId == SubscriptionStateChanged ? QStringLiteral("SubscriptionStateChanged") : QString();
}

void TaskSetSubscription::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    // Leaving before the result is allocated means that no DispatchResult is created that sigDone
    // would not pass on.
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    // UserIsTarget makes the link run from the task to the user.
    const UserLinkState state({TaskServer::TaskEntityType, LinkTypeIds::Subscription, UserLinkState::UserIsTarget,
                               QStringLiteral("subscriptionState"), eventName(SubscriptionStateChanged), false});
    state.apply(this, request, result);
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
