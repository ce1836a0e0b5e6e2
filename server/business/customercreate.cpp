#include "customercreate.h"

#include "business/customerserver.h"

namespace AppServer {

QString CustomerCreate::staticSignature()
{
    return QStringLiteral("CustomerCreate");
}

QString CustomerCreate::signature() const
{
    return staticSignature();
}

QString CustomerCreate::eventName(int eventId)
{
    return eventId == CustomerCreated ? QStringLiteral("CustomerCreated") : QString();
}

void CustomerCreate::onDoStuff(ProtocolEvent* event)
{
    createRecord(event, CustomerServer::CustomerEntityType, CustomerServer::CustomerBundle, eventName(CustomerCreated),
                 QStringLiteral("Customer"));
}

} // namespace AppServer
