/*
 * Makes GroupLoad and GroupSave callable by registering one new instance of each; the module's
 * name has a single source, staticName.
 */
#include "groupserver.h"

#include "users/groupload.h"
#include "users/groupsave.h"

namespace AppServer {

QString GroupServer::staticName()
{
    return QStringLiteral("GroupServer");
}

QString GroupServer::name() const
{
    return staticName();
}

void GroupServer::createFunctions()
{
    registerFunction(new GroupLoad);
    registerFunction(new GroupSave);
}

} // namespace AppServer
