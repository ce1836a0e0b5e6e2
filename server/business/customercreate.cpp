/*
 * Creates a customer through the shared createRecord, giving it the customer type, bundle, event
 * name and value check; the steps and the answer are the same as for a business.
 */
#include "customercreate.h"

#include "business/customerserver.h"
#include "protocol/protocolevent.h"
#include "session/session.h"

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
    Session* session = event->session();
    // Sees the properties before they are written; a code other than OK, as for a rate that is no
    // number, ends the creation.
    const CreateStepFunc checkValues = [session](const QString&, qint32 entityId, QJsonObject* properties) {
        return CustomerServer::checkValues(session, entityId, *properties);
    };
    createRecord(event, CustomerServer::CustomerEntityType, CustomerServer::CustomerBundle, eventName(CustomerCreated),
                 QStringLiteral("Customer"), checkValues);
}

} // namespace AppServer
