/*
 * Gives the module its name and registers one new instance of each of its four request functions,
 * among them the one that stores and the one that reads manual orderings.
 */
#include "genericserver.h"

#include "generic/genericgetorderdata.h"
#include "generic/genericgetproperties.h"
#include "generic/genericlistexternal.h"
#include "generic/genericsetorderdata.h"

namespace AppServer {

QString GenericServer::staticName()
{
    return QStringLiteral("GenericServer");
}

QString GenericServer::name() const
{
    return staticName();
}

void GenericServer::createFunctions()
{
    registerFunction(new GenericGetProperties);
    registerFunction(new GenericSetOrderData);
    registerFunction(new GenericGetOrderData);
    registerFunction(new GenericListExternal);
}

} // namespace AppServer
