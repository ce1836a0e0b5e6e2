#include "customersetproperties.h"

#include "business/customerserver.h"

namespace AppServer {

QString CustomerSetProperties::staticSignature()
{
    return QStringLiteral("CustomerSetProperties");
}

QString CustomerSetProperties::signature() const
{
    return staticSignature();
}

QString CustomerSetProperties::eventName(int eventId)
{
    return eventId == CustomerModified ? QStringLiteral("CustomerModified") : QString();
}

void CustomerSetProperties::onDoStuff(ProtocolEvent* event)
{
    processSetProperties(event, CustomerServer::CustomerBundle, eventName(CustomerModified));
}

} // namespace AppServer
