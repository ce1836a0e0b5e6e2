/*
 * Answers reads of business properties by passing the event to the generic read, with the business
 * bundle as the set of known keys.
 */
#include "businessgetproperties.h"

#include "business/businessserver.h"

namespace AppServer {

QString BusinessGetProperties::staticSignature()
{
    return QStringLiteral("BusinessGetProperties");
}

QString BusinessGetProperties::signature() const
{
    return staticSignature();
}

void BusinessGetProperties::onDoStuff(ProtocolEvent* event)
{
    processGetProperties(event, BusinessServer::BusinessBundle);
}

} // namespace AppServer
