#include "calendarsetproperties.h"

namespace AppServer {

QString CalendarSetProperties::staticSignature()
{
    return QStringLiteral("CalendarSetProperties");
}

QString CalendarSetProperties::eventName(int eventId)
{
    return eventId == CalendarModified ? QStringLiteral("CalendarModified") : QString();
}

} // namespace AppServer
