/*
 * Supplies the removing half of the link changes. The slot passes the store's removeLinks as a
 * callback to LinkRequest::changeLinks, together with the event and list names that tell a removal
 * from an addition, and emits the result it gets back.
 */
#include "linkremove.h"

#include "links/linkrequest.h"
#include "protocol/requestevent.h"

namespace AppServer {

QString LinkRemove::staticSignature()
{
    return QStringLiteral("LinkRemove");
}

QString LinkRemove::signature() const
{
    return staticSignature();
}

QString LinkRemove::eventName(int eventId)
{
    return eventId == LinkRemoved ? QStringLiteral("LinkRemoved") : QString();
}

void LinkRemove::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    // Must keep the parameter order of LinkRequest::Change; source and context are both strings,
    // so swapping them would still compile.
    const LinkRequest::Change change = [](LinkServer::SharedFunctionality& store, qint32 linkType,
                                          const QString& srcGuid, const QStringList& tgtGuids,
                                          const QString& contextGuid) {
        return store.removeLinks(linkType, srcGuid, tgtGuids, contextGuid);
    };
    Q_EMIT sigDone(event, LinkRequest::changeLinks(request, change, eventName(LinkRemoved), QStringLiteral("removedGuids")));
}

} // namespace AppServer
