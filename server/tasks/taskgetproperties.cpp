#include "taskgetproperties.h"

#include "tasks/taskserver.h"

namespace AppServer {

QString TaskGetProperties::staticSignature()
{
    return QStringLiteral("TaskGetProperties");
}

QString TaskGetProperties::signature() const
{
    return staticSignature();
}

void TaskGetProperties::onDoStuff(ProtocolEvent* event)
{
    // The generic read drops deleted entities and other users' private ones (context filter)
    // and entities of other types (the bundle's type check), so only visible live tasks answer.
    processGetProperties(event, TaskServer::TaskBundle);
}

} // namespace AppServer
