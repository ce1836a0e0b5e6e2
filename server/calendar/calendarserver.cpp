/*
 * Gives the calendar module its name, its seven request functions and its hooks around the user
 * module's UserSetProperties. The work itself happens in those function classes and trigger
 * handlers; here they are only handed to the framework. A new function takes effect once it is
 * registered here.
 */
#include "calendarserver.h"

#include "calendar/calendardeleteevent.h"
#include "calendar/calendargetagenda.h"
#include "calendar/calendargetevents.h"
#include "calendar/calendargetproperties.h"
#include "calendar/calendarlist.h"
#include "calendar/calendarsaveevent.h"
#include "calendar/calendarsetproperties.h"
#include "calendar/calendartriggers.h"
#include "functions/triggerproxy.h"
#include "users/userserver.h"
#include "users/usersetproperties.h"

namespace AppServer {

QString CalendarServer::staticName()
{
    return QStringLiteral("CalendarServer");
}

QString CalendarServer::name() const
{
    return staticName();
}

void CalendarServer::createFunctions()
{
    registerFunction(new CalendarList);
    registerFunction(new CalendarSetProperties);
    registerFunction(new CalendarGetProperties);
    registerFunction(new CalendarSaveEvent);
    registerFunction(new CalendarGetEvents);
    registerFunction(new CalendarDeleteEvent);
    registerFunction(new CalendarGetAgenda);
}

void CalendarServer::registerTriggerHandlers(TriggerProxy* proxy)
{
    if (!proxy)
        return;
    // Names noted before the user write; the calendar follows once that write has committed.
    proxy->registerBeforeCallHandler(UserServer::staticName(), UserSetProperties::staticSignature(),
                                     onBeforeCalendarSetUserProperties);
    // Both handlers must stay on the same module name and signature, since the after step builds
    // on what the before step noted.
    proxy->registerAfterCallHandler(UserServer::staticName(), UserSetProperties::staticSignature(),
                                    onAfterCalendarSetUserProperties);
}

} // namespace AppServer
