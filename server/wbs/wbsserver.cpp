/*
 * Gives the module its name and registers one object for each of its five functions; its trigger
 * and serialization hooks do nothing.
 */
#include "wbsserver.h"

#include "wbs/wbscanattach.h"
#include "wbs/wbscandetach.h"
#include "wbs/wbscanmove.h"
#include "wbs/wbsloadtree.h"
#include "wbs/wbssavetree.h"

namespace AppServer {

QString WbsServer::staticName()
{
    return QStringLiteral("WbsServer");
}

QString WbsServer::name() const
{
    return staticName();
}

void WbsServer::createFunctions()
{
    // The new objects are handed to registerFunction, and no pointer is kept here.
    registerFunction(new WbsLoadTree);
    registerFunction(new WbsSaveTree);
    registerFunction(new WbsCanMove);
    registerFunction(new WbsCanAttach);
    registerFunction(new WbsCanDetach);
}

void WbsServer::registerTriggerHandlers(TriggerProxy*)
{
}

void WbsServer::registerSerializationHandlers()
{
}

} // namespace AppServer
