#include "customerserver.h"

#include "business/customercreate.h"
#include "business/customergetproperties.h"
#include "business/customerlist.h"
#include "business/customersetproperties.h"

namespace AppServer {

QString CustomerServer::staticName()
{
    return QStringLiteral("CustomerServer");
}

QString CustomerServer::name() const
{
    return staticName();
}

void CustomerServer::createFunctions()
{
    registerFunction(new CustomerList);
    registerFunction(new CustomerSetProperties);
    registerFunction(new CustomerGetProperties);
    registerFunction(new CustomerCreate);
}

} // namespace AppServer
