/*
 * Supplies the adding half of the link changes. The slot wraps the store's addLinks in a callback
 * and hands it to LinkRequest::changeLinks, which checks the request, runs the callback and builds
 * the result that sigDone carries.
 */
#include "linkadd.h"

#include "links/linkrequest.h"
#include "protocol/requestevent.h"

namespace AppServer {

QString LinkAdd::staticSignature()
{
    return QStringLiteral("LinkAdd");
}

QString LinkAdd::signature() const
{
    return staticSignature();
}

QString LinkAdd::eventName(int eventId)
{
    return eventId == LinkAdded ? QStringLiteral("LinkAdded") : QString();
}

void LinkAdd::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    // Captures nothing: the store and the checked values arrive as arguments.
    const LinkRequest::Change change = [](LinkServer::SharedFunctionality& store, qint32 linkType,
                                          const QString& srcGuid, const QStringList& tgtGuids,
                                          const QString& contextGuid) {
        return store.addLinks(linkType, srcGuid, tgtGuids, contextGuid);
    };
    Q_EMIT sigDone(event, LinkRequest::changeLinks(request, change, eventName(LinkAdded), QStringLiteral("addedGuids")));
}

} // namespace AppServer
