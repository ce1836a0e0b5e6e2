/*
 * Names the module and registers its two functions, which makes them reachable for requests; a
 * further function must be registered here too.
 */
#include "accessrightsserver.h"

#include "accessrightscontextfilter.h"
#include "accessrightslist.h"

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
