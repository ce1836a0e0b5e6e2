/*
 * Confirms a request without reading its parameters; the result passed to sigDone holds the OK
 * code and no data of its own.
 */
#include "snapshotload.h"

#include "protocol/requestevent.h"

namespace AppServer {

QString SnapshotLoad::staticSignature()
{
    return QStringLiteral("SnapshotLoad");
}

QString SnapshotLoad::signature() const
{
    return staticSignature();
}

void SnapshotLoad::onDoStuff(ProtocolEvent* event)
{
    if (!qobject_cast<RequestEvent*>(event))
        return;
    auto* result = new DispatchResult(event);
    result->setResponseCode(DispatchResult::OK);
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
