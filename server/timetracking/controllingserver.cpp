/*
 * Names the module and registers its five functions: two that get a date, two that set one and one
 * that lists date events.
 */
#include "controllingserver.h"

#include "timetracking/controllinggetduedate.h"
#include "timetracking/controllinggetestimatedstartdate.h"
#include "timetracking/controllinglistdateevents.h"
#include "timetracking/controllingsetduedate.h"
#include "timetracking/controllingsetestimatedstartdate.h"

namespace AppServer {

QString ControllingServer::staticName()
{
    return QStringLiteral("ControllingServer");
}

QString ControllingServer::name() const
{
    return staticName();
}

// Each function is a new object passed straight to registerFunction; no pointer to it is kept
// here.
void ControllingServer::createFunctions()
{
    registerFunction(new ControllingGetEstimatedStartDate);
    registerFunction(new ControllingGetDueDate);
    registerFunction(new ControllingSetEstimatedStartDate);
    registerFunction(new ControllingSetDueDate);
    registerFunction(new ControllingListDateEvents);
}

} // namespace AppServer
