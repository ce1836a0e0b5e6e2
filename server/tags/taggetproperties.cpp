/*
 * Passes the event straight to processGetProperties() and fixes only the bundle; nothing is
 * checked or emitted here.
 */
#include "taggetproperties.h"

#include "tags/tagserver.h"

namespace AppServer {

QString TagGetProperties::staticSignature()
{
    return QStringLiteral("TagGetProperties");
}

QString TagGetProperties::signature() const
{
    return staticSignature();
}

void TagGetProperties::onDoStuff(ProtocolEvent* event)
{
    processGetProperties(event, TagServer::TagBundle);
}

} // namespace AppServer
