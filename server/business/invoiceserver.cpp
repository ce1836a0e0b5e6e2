/*
 * Registers the module's functions and holds the rules they use to tell invoices from offers.
 * kindOf goes by the type text of a request, bundleOf by the stored type of a guid, so the two can
 * disagree about one document. InvoiceSetProperties takes the Kind first, drops the other kind's
 * keys with it and then runs checkValues on each object. No state is kept here: the answers come
 * from the entity cache and the property catalogue.
 */
#include "invoiceserver.h"

#include "business/invoicecreate.h"
#include "business/invoicegetproperties.h"
#include "business/invoicelist.h"
#include "business/invoicesetproperties.h"
#include "business/invoicevaluechecks.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "schema/property.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "schema/propertyids.h"
#include "session/session.h"

#include <QVariant>

namespace AppServer {

QString InvoiceServer::staticName()
{
    return QStringLiteral("InvoiceServer");
}

QString InvoiceServer::name() const
{
    return staticName();
}

void InvoiceServer::createFunctions()
{
    registerFunction(new InvoiceList);
    registerFunction(new InvoiceSetProperties);
    registerFunction(new InvoiceGetProperties);
    registerFunction(new InvoiceCreate);
}

InvoiceServer::Kind InvoiceServer::kindOf(RequestEvent* request)
{
    const QString type = request ? request->param(QStringLiteral("type")).value.toString() : QString();
    // An offer gets bundle 12 with 11 as the other one; any other text falls through to the
    // defaults of Kind, 11 with 12.
    if (!type.isEmpty() && DbEntityCache::instance()->entityTypeIdFromName(type) == OfferEntityType)
        return Kind{OfferEntityType, OfferBundle, InvoiceBundle};
    return Kind();
}

qint32 InvoiceServer::bundleOf(Session* session, const QString& guid)
{
    // A guid of unknown type gets the invoice bundle as well, so the result does not prove that
    // the document exists.
    return DbEntityCache::instance()->entityTypeIdFromGuid(guid, databaseOf(session)) == OfferEntityType
               ? OfferBundle
               : InvoiceBundle;
}

void InvoiceServer::dropOtherKindKeys(const Kind& kind, QJsonObject* properties)
{
    const PropertyDb* catalogue = PropertyDb::instance();
    const PropertyBundle* own = catalogue->bundleFromId(kind.bundle);
    const PropertyBundle* other = catalogue->bundleFromId(kind.otherBundle);
    // Without both bundles a key cannot be assigned to a kind, so all keys stay.
    if (!own || !other)
        return;
    // keys() returns a separate list, so removing from the object does not disturb the loop.
    for (const QString& key : properties->keys()) {
        const Property* property = catalogue->propertyFromName(key);
        if (property && !own->propertyRefById(property->id()) && other->propertyRefById(property->id()))
            properties->remove(key);
    }
}

// The table's order decides, not the request's: if both lineItems and discount are bad, the code
// for lineItems is returned.
DispatchResult::ResponseCode InvoiceServer::checkValues(Session* session, qint32 entityId,
                                                        const QJsonObject& properties)
{
    // Every client-writable document property whose values need more than the store's own form.
    return checkPropertyValues(session, entityId, properties,
                               {{"lineItems", &checkPropertyLineItems},
                                {"incognitoLineItems", &checkPropertyIncognitoLineItems},
                                {"customerGuid", &checkPropertyCustomerGuid},
                                {"businessGuid", &checkPropertyBusinessGuid},
                                {"invoiceNumber", &checkPropertyInvoiceNumber},
                                {"discount", &checkPropertyNumberOrEmpty}});
}

} // namespace AppServer
