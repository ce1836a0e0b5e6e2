/*
 * Connects the time effort functions, the trigger that follows a toggle and the serialization
 * handlers to the module's name and entity type. The three registrations are separate methods and
 * do not depend on each other here.
 */
#include "timeeffortserver.h"

#include "functions/triggerproxy.h"
#include "timetracking/timeeffortcreate.h"
#include "timetracking/timeeffortdelete.h"
#include "timetracking/timeeffortgetproperties.h"
#include "timetracking/timeeffortlist.h"
#include "timetracking/timeeffortmerge.h"
#include "timetracking/timeeffortmove.h"
#include "timetracking/timeeffortserialization.h"
#include "timetracking/timeeffortsetproperties.h"
#include "timetracking/timeeffortsettag.h"
#include "timetracking/timeefforttoggle.h"
#include "timetracking/timeefforttriggers.h"

namespace AppServer {

QString TimeEffortServer::staticName()
{
    return QStringLiteral("TimeEffortServer");
}

QString TimeEffortServer::name() const
{
    return staticName();
}

// A new function of the module needs its line here; defining the class alone does not register it.
void TimeEffortServer::createFunctions()
{
    registerFunction(new TimeEffortGetProperties);
    registerFunction(new TimeEffortCreate);
    registerFunction(new TimeEffortList);
    registerFunction(new TimeEffortDelete);
    registerFunction(new TimeEffortToggle);
    registerFunction(new TimeEffortMerge);
    registerFunction(new TimeEffortMove);
    registerFunction(new TimeEffortSetProperties);
    registerFunction(new TimeEffortSetTag);
}

void TimeEffortServer::registerTriggerHandlers(TriggerProxy* proxy)
{
    // Without a proxy the trigger is left out quietly, and the toggle function itself stays
    // registered.
    if (!proxy)
        return;
    // The task status follows the toggle once its efforts are committed.
    proxy->registerAfterCallHandler(staticName(), TimeEffortToggle::staticSignature(), onAfterTimeEffortToggle);
}

void TimeEffortServer::registerSerializationHandlers()
{
    // Export and import are registered together under one type, so efforts met in an import reach
    // the handler that creates nothing.
    SerialDocument::registerEntityType(TimeEffortEntityType, exportTimeEffortEntity, importTimeEffortEntity);
}

} // namespace AppServer
