/*
 * Answers a property read by handing the event on to the base class's generic read, with the
 * bundle fixed to customers.
 */
#include "customergetproperties.h"

#include "business/customerserver.h"

namespace AppServer {

QString CustomerGetProperties::staticSignature()
{
    return QStringLiteral("CustomerGetProperties");
}

QString CustomerGetProperties::signature() const
{
    return staticSignature();
}

void CustomerGetProperties::onDoStuff(ProtocolEvent* event)
{
    processGetProperties(event, CustomerServer::CustomerBundle);
}

} // namespace AppServer
