/*
 * Gives a request a bare OK through sigDone. The event's type is all that is looked at; its
 * parameters stay unread.
 */
#include "snapshotlist.h"

#include "protocol/requestevent.h"

namespace AppServer {

QString SnapshotList::staticSignature()
{
    return QStringLiteral("SnapshotList");
}

QString SnapshotList::signature() const
{
    return staticSignature();
}

void SnapshotList::onDoStuff(ProtocolEvent* event)
{
    if (!qobject_cast<RequestEvent*>(event))
        return;
    auto* result = new DispatchResult(event);
    result->setResponseCode(DispatchResult::OK);
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
