/*
 * Translates between typed calls and signals on one side and named request parameters on the
 * other. Each request method builds its parameter list, includes the document kind as "type" and
 * calls sendRequest with a Function value; response receives such a value back and picks the
 * signal to emit. Pushes take a separate path: the constructor registers the mappings, and
 * pushEvent resolves the id of an arriving push through them.
 */
#include "invoiceclient.h"

#include "business/invoicecreate.h"
#include "business/invoicegetproperties.h"
#include "business/invoicelist.h"
#include "business/invoiceserver.h"
#include "business/invoicesetproperties.h"
#include "foundation/datetimeutils.h"
#include "protocol/pushevent.h"
#include "protocol/responseevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"

namespace AppServer {

namespace {

// The two pushes in the order of InvoiceClient::PushMapping; offers announce themselves alike.
QList<ClientModule::PushMappingEntry> invoicePushes()
{
    // Signatures and event names come from the server classes themselves, so both sides keep using
    // the same strings when one changes. pushIds and the constructor share this table, which keeps
    // the ids to listen to in step with those pushEvent can resolve.
    return {
        {InvoiceCreate::staticSignature(), InvoiceCreate::eventName(InvoiceCreate::InvoiceCreated),
         InvoiceClient::InvoiceCreatedPush},
        {InvoiceSetProperties::staticSignature(),
         InvoiceSetProperties::eventName(InvoiceSetProperties::InvoiceModified),
         InvoiceClient::InvoiceModifiedPush},
    };
}

} // namespace

InvoiceClient::InvoiceClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // Lets Qt carry FilterOptions by this name through queued calls; a queued argument of an
    // unregistered type cannot be delivered.
    qRegisterMetaType<FilterOptions>("AppServer::InvoiceClient::FilterOptions");
    registerPushMappings(invoicePushes());
}

QStringList InvoiceClient::pushIds()
{
    return pushIdsOf(InvoiceServer::staticName(), invoicePushes());
}

QString InvoiceClient::typeName(Type type)
{
    // The process-wide registry, filled from the application definition at program start, so the
    // name is known also when the server runs on another machine.
    return DbEntityCache::instance()->entityNameFromId(type == Offer ? EntityTypeIds::Offer
                                                                     : EntityTypeIds::Invoice);
}

QList<EventData> InvoiceClient::listInvoicesParams(const QStringList& properties, const FilterOptions& options)
{
    QList<EventData> params{EventData(QStringLiteral("properties"), properties),
                            EventData(QStringLiteral("filterString"), options.filterString),
                            EventData(QStringLiteral("offsetPosition"), options.offsetPosition),
                            EventData(QStringLiteral("offsetCount"), options.offsetCount),
                            EventData(QStringLiteral("sortRole"), options.sortRole),
                            EventData(QStringLiteral("businessGuids"), options.businessGuids),
                            EventData(QStringLiteral("customerGuids"), options.customerGuids),
                            EventData(QStringLiteral("sortAsc"), options.sortAsc),
                            EventData(QStringLiteral("statusFilter"), options.statusFilter),
                            EventData(QStringLiteral("type"), typeName(options.type))};
    // Without a property the bounds mean nothing, so they are dropped here even when they are
    // valid.
    if (options.rangeProperty.isEmpty())
        return params;
    params << EventData(QStringLiteral("rangeProperty"), options.rangeProperty);
    // The server compares the bounds as UTC text, so a bound in local time is converted first.
    if (options.rangeBegin.isValid())
        params << EventData(QStringLiteral("rangeBegin"), utcDateTimeToString(options.rangeBegin.toUTC()));
    // Example: an end of 01:00 local time at UTC+2 leaves as 23:00 of the previous day.
    if (options.rangeEnd.isValid())
        params << EventData(QStringLiteral("rangeEnd"), utcDateTimeToString(options.rangeEnd.toUTC()));
    return params;
}

void InvoiceClient::listInvoices(const QStringList& properties, const FilterOptions& options)
{
    const QList<EventData> params = listInvoicesParams(properties, options);
    // List travels with the request as its function id and is what response later switches on.
    sendRequest<InvoiceServer, InvoiceList>(List, &params, nullptr, DefaultTimeout);
}

void InvoiceClient::getInvoiceProperties(Type type, const QStringList& guids, const QStringList& properties)
{
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties)
                                    << EventData(QStringLiteral("type"), typeName(type));
    sendRequest<InvoiceServer, InvoiceGetProperties>(GetProperties, &params, nullptr, DefaultTimeout);
}

void InvoiceClient::setInvoiceProperties(Type type, const QString& guid, const QList<EventData>& values)
{
    const QList<EventData> params = makeSetPropertiesEventData(guid, values)
                                    << EventData(QStringLiteral("type"), typeName(type));
    sendRequest<InvoiceServer, InvoiceSetProperties>(SetProperties, &params, nullptr, DefaultTimeout);
}

void InvoiceClient::createInvoice(Type type, const QList<EventData>& values)
{
    // The kind is appended after the helper's parameters as a parameter of its own, not as one of
    // the new document's properties.
    const QList<EventData> params = makeCreateEventData(values) << EventData(QStringLiteral("type"), typeName(type));
    sendRequest<InvoiceServer, InvoiceCreate>(Create, &params, nullptr, DefaultTimeout);
}

void InvoiceClient::response(ResponseEvent* event, int functionId)
{
    // The ids are the Function values given to sendRequest above; an id without a case is dropped
    // without a signal.
    switch (functionId) {
    case List:
        Q_EMIT sigInvoiceList(getPropertyObjectsFromResponse(event));
        break;
    case GetProperties:
        Q_EMIT sigGetInvoiceProperties(getPropertyObjectsFromResponse(event));
        break;
    case SetProperties:
        Q_EMIT sigInvoiceSetProperties(getTextFromResponse(event, QStringLiteral("guid")));
        break;
    case Create:
        // The text is the guid of the new document, which InvoiceCreate puts into its answer under
        // this key.
        Q_EMIT sigInvoiceCreated(getTextFromResponse(event, QStringLiteral("guid")));
        break;
    default:
        break;
    }
}

void InvoiceClient::pushEvent(PushEvent* event, QString pushId)
{
    const auto text = [event](const char* name) { return event->param(QLatin1String(name)).value.toString(); };
    // Turns the textual push id back into the PushMapping value registered for it; any other
    // result emits no signal.
    switch (resolvePushMapping(pushId)) {
    case InvoiceCreatedPush:
        Q_EMIT sigPushInvoiceCreated(text("guid"), text("requestUserGuid"));
        break;
    case InvoiceModifiedPush:
        Q_EMIT sigPushInvoiceModified(text("guid"), text("requestUserGuid"));
        break;
    default:
        break;
    }
}

} // namespace AppServer
