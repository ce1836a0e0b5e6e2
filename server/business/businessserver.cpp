/*
 * Sets up the module's functions and holds the value rules for businesses. BusinessCreate and
 * BusinessSetProperties both go through checkValues, so a rule added there binds both ways of
 * writing.
 */
#include "businessserver.h"

#include "business/businesscreate.h"
#include "business/businessgetproperties.h"
#include "business/businesslist.h"
#include "business/businesssetproperties.h"
#include "business/invoicevaluechecks.h"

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

DispatchResult::ResponseCode BusinessServer::checkValues(Session* session, qint32 entityId,
                                                         const QJsonObject& properties)
{
    // Each key is paired with its check; a write of "name" alone meets neither, while one with
    // "taxes" must pass checkPropertyTaxes.
    return checkPropertyValues(session, entityId, properties,
                               {{"invoiceId", &checkPropertyInvoiceId}, {"taxes", &checkPropertyTaxes}});
}

} // namespace AppServer
