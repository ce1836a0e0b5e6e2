/*
 * Gives the link module its name and registers its four functions for listing, testing, adding and
 * removing links, each as a newly created object.
 */
#include "linkserver.h"

#include "links/linkadd.h"
#include "links/linklist.h"
#include "links/linkremove.h"
#include "links/linktest.h"

namespace AppServer {

QString LinkServer::staticName()
{
    return QStringLiteral("LinkServer");
}

QString LinkServer::name() const
{
    return staticName();
}

void LinkServer::createFunctions()
{
    registerFunction(new LinkList);
    registerFunction(new LinkTest);
    registerFunction(new LinkAdd);
    registerFunction(new LinkRemove);
}

} // namespace AppServer
