#include "taskserver.h"

#include "tasks/taskcreate.h"
#include "tasks/taskdelete.h"
#include "tasks/taskgetproperties.h"
#include "tasks/tasklist.h"
#include "tasks/taskserialization.h"
#include "tasks/tasksetactive.h"
#include "tasks/tasksetproject.h"
#include "tasks/tasksetproperties.h"
#include "tasks/tasksetsubscription.h"

namespace AppServer {

QString TaskServer::staticName()
{
    return QStringLiteral("TaskServer");
}

QString TaskServer::name() const
{
    return staticName();
}

void TaskServer::createFunctions()
{
    registerFunction(new TaskCreate);
    registerFunction(new TaskList);
    registerFunction(new TaskDelete);
    registerFunction(new TaskGetProperties);
    registerFunction(new TaskSetProperties);
    registerFunction(new TaskSetActive);
    registerFunction(new TaskSetProject);
    registerFunction(new TaskSetSubscription);
}

void TaskServer::registerTriggerHandlers(TriggerProxy* proxy)
{
    // A before-call handler would run ahead of the function's checks and outside its
    // transaction; the functions call the task handlers themselves at the point of the change.
    Q_UNUSED(proxy)
}

void TaskServer::registerSerializationHandlers()
{
    SerialDocument::registerEntityType(TaskEntityType, exportTaskEntity, importTaskEntity);
}

} // namespace AppServer
