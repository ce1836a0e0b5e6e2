/*
 * Subscribes or unsubscribes the requester by describing one kind of link to UserLinkState, which
 * does the work and fills the result.
 */
#include "projectsetsubscription.h"

#include "links/userlinkstate.h"
#include "projects/projectserver.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"

namespace AppServer {

QString ProjectSetSubscription::staticSignature()
{
    return QStringLiteral("ProjectSetSubscription");
}

QString ProjectSetSubscription::signature() const
{
    return staticSignature();
}

QString ProjectSetSubscription::eventName(int eventId)
{
    return eventId == SubscriptionStateChanged ? QStringLiteral("SubscriptionStateChanged") : QString();
}

void ProjectSetSubscription::onDoStuff(ProtocolEvent* event)
{
    // The cast comes before the result is made, so an event that is no request leaves without a
    // result and without sigDone.
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    // Project type, link type, direction, the parameter holding the state and the push name are
    // all that is specific to projects here.
    const UserLinkState state({ProjectServer::ProjectEntityType, LinkTypeIds::Subscription,
                               UserLinkState::UserIsTarget, QStringLiteral("subscriptionState"),
                               eventName(SubscriptionStateChanged), false});
    state.apply(this, request, result);
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
