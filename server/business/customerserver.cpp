/*
 * Registers the four customer functions with the module and holds the value check that
 * CustomerSetProperties runs before it writes.
 */
#include "customerserver.h"

#include "business/customercreate.h"
#include "business/customergetproperties.h"
#include "business/customerlist.h"
#include "business/customersetproperties.h"
#include "business/invoicevaluechecks.h"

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

DispatchResult::ResponseCode CustomerServer::checkValues(Session* session, qint32 entityId,
                                                         const QJsonObject& properties)
{
    // Each pair names a property and the check its value must pass; a property missing from this
    // table gets no check from here.
    return checkPropertyValues(session, entityId, properties,
                               {{"rate", &checkPropertyNumberOrEmpty}, {"interval", &checkPropertyNumberOrEmpty}});
}

} // namespace AppServer
