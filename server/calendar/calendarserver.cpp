#include "calendarserver.h"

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
}

} // namespace AppServer
