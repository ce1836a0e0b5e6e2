/*
 * Creates a business by handing the shared createRecord the business type, bundle, event name and
 * a value check; createRecord checks the right, writes, pushes and answers.
 */
#include "businesscreate.h"

#include "business/businessserver.h"
#include "protocol/protocolevent.h"
#include "session/session.h"

namespace AppServer {

QString BusinessCreate::staticSignature()
{
    return QStringLiteral("BusinessCreate");
}

QString BusinessCreate::signature() const
{
    return staticSignature();
}

QString BusinessCreate::eventName(int eventId)
{
    return eventId == BusinessCreated ? QStringLiteral("BusinessCreated") : QString();
}

void BusinessCreate::onDoStuff(ProtocolEvent* event)
{
    Session* session = event->session();
    // Runs before the record's values are written; any code but OK stops the creation and becomes
    // the answer's code.
    const CreateStepFunc checkValues = [session](const QString&, qint32 entityId, QJsonObject* properties) {
        return BusinessServer::checkValues(session, entityId, *properties);
    };
    createRecord(event, BusinessServer::BusinessEntityType, BusinessServer::BusinessBundle, eventName(BusinessCreated),
                 QStringLiteral("Business"), checkValues);
}

} // namespace AppServer
