/*
 * Acknowledges a request with a bare OK: onDoStuff() checks the event's type, sets the code in a
 * DispatchResult and passes it on through sigDone.
 */
#include "snapshotcreate.h"

#include "protocol/requestevent.h"

namespace AppServer {

QString SnapshotCreate::staticSignature()
{
    return QStringLiteral("SnapshotCreate");
}

QString SnapshotCreate::signature() const
{
    return staticSignature();
}

QString SnapshotCreate::eventName(int eventId)
{
    return eventId == SnapshotCreated ? QStringLiteral("SnapshotCreated") : QString();
}

void SnapshotCreate::registerPushAuthenticators()
{
}

void SnapshotCreate::onDoStuff(ProtocolEvent* event)
{
    if (!qobject_cast<RequestEvent*>(event))
        return;
    // Created after the type check, so an ignored event leaves no result behind.
    auto* result = new DispatchResult(event);
    result->setResponseCode(DispatchResult::OK);
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
