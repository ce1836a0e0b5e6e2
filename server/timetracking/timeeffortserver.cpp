#include "timeeffortserver.h"

namespace AppServer {

QString TimeEffortServer::staticName()
{
    return QStringLiteral("TimeEffortServer");
}

QString TimeEffortServer::name() const
{
    return staticName();
}

void TimeEffortServer::createFunctions()
{
    // The nine effort functions follow here (TimeEffortCreate, TimeEffortMove, TimeEffortToggle,
    // TimeEffortSetTag, TimeEffortSetProperties, TimeEffortGetProperties, TimeEffortList,
    // TimeEffortMerge, TimeEffortDelete). Until they exist the module serves nothing and stays out
    // of the application's module list.
}

} // namespace AppServer
