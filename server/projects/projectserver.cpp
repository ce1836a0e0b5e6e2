#include "projectserver.h"

#include "projects/projectcreate.h"
#include "projects/projectgetproperties.h"
#include "projects/projectlist.h"
#include "projects/projectserialization.h"
#include "projects/projectsetproperties.h"
#include "projects/projectsetsubscription.h"

namespace AppServer {

QString ProjectServer::staticName()
{
    return QStringLiteral("ProjectServer");
}

QString ProjectServer::name() const
{
    return staticName();
}

void ProjectServer::createFunctions()
{
    registerFunction(new ProjectCreate);
    registerFunction(new ProjectList);
    registerFunction(new ProjectGetProperties);
    registerFunction(new ProjectSetProperties);
    registerFunction(new ProjectSetSubscription);
}

void ProjectServer::registerTriggerHandlers(TriggerProxy*)
{
}

void ProjectServer::registerSerializationHandlers()
{
    SerialDocument::registerEntityType(ProjectEntityType, exportProjectEntity, importProjectEntity);
}

} // namespace AppServer
