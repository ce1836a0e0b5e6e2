#include "projectserver.h"

#include "projects/projectcreate.h"
#include "projects/projectgetproperties.h"
#include "projects/projectlist.h"
#include "projects/projectserialization.h"
#include "projects/projectsetproperties.h"
#include "projects/projectsetsubscription.h"
#include "tasks/taskserversharedfunctionality.h"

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
    // A task that becomes pending makes the projects above it pending; the task rules announce
    // those changes with the projects' own push, which they cannot name from below.
    TaskServer::SharedFunctionality::setProjectModifiedPush(&ProjectSetProperties::buildModifiedPush);
}

void ProjectServer::registerTriggerHandlers(TriggerProxy*)
{
}

void ProjectServer::registerSerializationHandlers()
{
    SerialDocument::registerEntityType(ProjectEntityType, exportProjectEntity, importProjectEntity);
}

} // namespace AppServer
