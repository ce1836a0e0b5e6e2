/*
 * Sends the customer requests and reports answers and pushes as signals. A request goes out under
 * a Function value, which returns with the answer and selects the signal in response(). The push
 * table feeds both the constructor's registration and pushIds(), so an id a caller listens to is
 * also one that pushEvent() can resolve. Listing differs from the other requests in that its
 * parameters are built by a method of their own.
 */
#include "customerclient.h"

#include "business/customercreate.h"
#include "business/customergetproperties.h"
#include "business/customerlist.h"
#include "business/customerserver.h"
#include "business/customersetproperties.h"
#include "protocol/pushevent.h"
#include "protocol/responseevent.h"

namespace AppServer {

namespace {

// The two pushes in the order of CustomerClient::PushMapping.
QList<ClientModule::PushMappingEntry> customerPushes()
{
    // The last member is the id pushEvent() switches on: "CustomerCreate" with "CustomerCreated"
    // gives 0, "CustomerSetProperties" with "CustomerModified" gives 1.
    return {
        {CustomerCreate::staticSignature(), CustomerCreate::eventName(CustomerCreate::CustomerCreated),
         CustomerClient::CustomerCreatedPush},
        {CustomerSetProperties::staticSignature(),
         CustomerSetProperties::eventName(CustomerSetProperties::CustomerModified),
         CustomerClient::CustomerModifiedPush},
    };
}

} // namespace

CustomerClient::CustomerClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // Qt looks up the arguments of queued calls by type name, so the struct is registered under
    // its full name; this lets FilterOptions travel between threads.
    qRegisterMetaType<FilterOptions>("AppServer::CustomerClient::FilterOptions");
    registerPushMappings(customerPushes());
}

QStringList CustomerClient::pushIds()
{
    return pushIdsOf(CustomerServer::staticName(), customerPushes());
}

QList<EventData> CustomerClient::listCustomersParams(const QStringList& properties, const FilterOptions& options)
{
    // The keys are what the server looks for, so they must not change on this side alone. The
    // numbers go out unchecked: position 50 with count 25 asks for the 51st to the 75th customer,
    // and options left at their defaults ask for a count of 0.
    return {EventData(QStringLiteral("properties"), properties),
            EventData(QStringLiteral("filterString"), options.filterString),
            EventData(QStringLiteral("offsetPosition"), options.offsetPosition),
            EventData(QStringLiteral("offsetCount"), options.offsetCount)};
}

void CustomerClient::listCustomers(const QStringList& properties, const FilterOptions& options)
{
    const QList<EventData> params = listCustomersParams(properties, options);
    sendRequest<CustomerServer, CustomerList>(List, &params, nullptr, DefaultTimeout);
}

void CustomerClient::getCustomerProperties(const QStringList& guids, const QStringList& properties)
{
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties);
    sendRequest<CustomerServer, CustomerGetProperties>(GetProperties, &params, nullptr, DefaultTimeout);
}

void CustomerClient::setCustomerProperties(const QString& guid, const QList<EventData>& values)
{
    const QList<EventData> params = makeSetPropertiesEventData(guid, values);
    sendRequest<CustomerServer, CustomerSetProperties>(SetProperties, &params, nullptr, DefaultTimeout);
}

void CustomerClient::createCustomer(const QList<EventData>& values)
{
    const QList<EventData> params = makeCreateEventData(values);
    sendRequest<CustomerServer, CustomerCreate>(Create, &params, nullptr, DefaultTimeout);
}

void CustomerClient::response(ResponseEvent* event, int functionId)
{
    // Listing and reading both answer with "objects", writing and creating with a "guid" text; a
    // functionId outside the enum is ignored.
    switch (functionId) {
    case List:
        Q_EMIT sigCustomerList(getPropertyObjectsFromResponse(event));
        break;
    case GetProperties:
        Q_EMIT sigGetCustomerProperties(getPropertyObjectsFromResponse(event));
        break;
    case SetProperties:
        Q_EMIT sigCustomerSetProperties(getTextFromResponse(event, QStringLiteral("guid")));
        break;
    case Create:
        Q_EMIT sigCustomerCreated(getTextFromResponse(event, QStringLiteral("guid")));
        break;
    default:
        break;
    }
}

void CustomerClient::pushEvent(PushEvent* event, QString pushId)
{
    const auto text = [event](const char* name) { return event->param(QLatin1String(name)).value.toString(); };
    // Turns the push id into one of the PushMapping values; any other result falls to the default
    // and emits nothing.
    switch (resolvePushMapping(pushId)) {
    case CustomerCreatedPush:
        Q_EMIT sigPushCustomerCreated(text("guid"));
        break;
    case CustomerModifiedPush:
        Q_EMIT sigPushCustomerModified(text("guid"), text("requestUserGuid"));
        break;
    default:
        break;
    }
}

} // namespace AppServer
