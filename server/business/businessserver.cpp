#include "businessserver.h"

#include "business/businesscreate.h"
#include "business/businessgetproperties.h"
#include "business/businesslist.h"
#include "business/businesssetproperties.h"

namespace AppServer {

QString BusinessServer::staticName()
{
    return QStringLiteral("BusinessServer");
}

QString BusinessServer::name() const
{
    return staticName();
}

void BusinessServer::createFunctions()
{
    registerFunction(new BusinessList);
    registerFunction(new BusinessSetProperties);
    registerFunction(new BusinessGetProperties);
    registerFunction(new BusinessCreate);
}

} // namespace AppServer
