/*
 * Supplies the server's name and, in createFunctions(), registers the two function objects it
 * offers, AccessRightsList and AccessRightsContextFilter.
 */
#include "accessrightsserver.h"

#include "access/accessrightscontextfilter.h"
#include "access/accessrightslist.h"

namespace AppServer {

QString AccessRightsServer::staticName()
{
    return QStringLiteral("AccessRightsServer");
}

QString AccessRightsServer::name() const
{
    return staticName();
}

void AccessRightsServer::createFunctions()
{
    registerFunction(new AccessRightsList);
    registerFunction(new AccessRightsContextFilter);
}

} // namespace AppServer
