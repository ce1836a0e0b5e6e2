#include "projectgetproperties.h"

#include "projects/projectserver.h"

namespace AppServer {

QString ProjectGetProperties::staticSignature()
{
    return QStringLiteral("ProjectGetProperties");
}

QString ProjectGetProperties::signature() const
{
    return staticSignature();
}

void ProjectGetProperties::onDoStuff(ProtocolEvent* event)
{
    // The context filter drops deleted entities and other users' private projects, the bundle's
    // type check every entity that is no project.
    processGetProperties(event, ProjectServer::ProjectBundle);
}

} // namespace AppServer
