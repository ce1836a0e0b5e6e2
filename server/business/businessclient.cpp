/*
 * Sends the business requests and turns what comes back into signals. Each request method packs
 * its arguments into named parameters and sends them under a Function value; response() receives
 * that value again and picks the signal by it. Pushes take another path: the constructor registers
 * a table of mappings, pushIds() builds the ids to listen to from the same table, and pushEvent()
 * resolves an arriving id to its signal.
 */
#include "businessclient.h"

#include "business/businesscreate.h"
#include "business/businessgetproperties.h"
#include "business/businesslist.h"
#include "business/businessserver.h"
#include "business/businesssetproperties.h"
#include "protocol/pushevent.h"
#include "protocol/responseevent.h"

namespace AppServer {

namespace {

// The two pushes in the order of BusinessClient::PushMapping.
QList<ClientModule::PushMappingEntry> businessPushes()
{
    // An entry joins the signature of the server function that pushes, its event name and the
    // local id, so "BusinessSetProperties" with "BusinessModified" gives 1. Taking the texts from
    // the server classes keeps both sides on the same names.
    return {
        {BusinessCreate::staticSignature(), BusinessCreate::eventName(BusinessCreate::BusinessCreated),
         BusinessClient::BusinessCreatedPush},
        {BusinessSetProperties::staticSignature(),
         BusinessSetProperties::eventName(BusinessSetProperties::BusinessModified),
         BusinessClient::BusinessModifiedPush},
    };
}

} // namespace

BusinessClient::BusinessClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    registerPushMappings(businessPushes());
}

QStringList BusinessClient::pushIds()
{
    return pushIdsOf(BusinessServer::staticName(), businessPushes());
}

void BusinessClient::listBusinesses(const QStringList& properties)
{
    const QList<EventData> params{EventData(QStringLiteral("properties"), properties)};
    sendRequest<BusinessServer, BusinessList>(List, &params, nullptr, DefaultTimeout);
}

void BusinessClient::getBusinessProperties(const QStringList& guids, const QStringList& properties)
{
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties);
    sendRequest<BusinessServer, BusinessGetProperties>(GetProperties, &params, nullptr, DefaultTimeout);
}

void BusinessClient::setBusinessProperties(const QString& guid, const QList<EventData>& values)
{
    const QList<EventData> params = makeSetPropertiesEventData(guid, values);
    sendRequest<BusinessServer, BusinessSetProperties>(SetProperties, &params, nullptr, DefaultTimeout);
}

void BusinessClient::createBusiness(const QList<EventData>& values)
{
    const QList<EventData> params = makeCreateEventData(values);
    sendRequest<BusinessServer, BusinessCreate>(Create, &params, nullptr, DefaultTimeout);
}

void BusinessClient::response(ResponseEvent* event, int functionId)
{
    switch (functionId) {
    case List:
        Q_EMIT sigBusinessList(getPropertyObjectsFromResponse(event));
        break;
    case GetProperties:
        Q_EMIT sigGetBusinessProperties(getPropertyObjectsFromResponse(event));
        break;
    case SetProperties:
        Q_EMIT sigBusinessSetProperties(getTextFromResponse(event, QStringLiteral("guid")));
        break;
    case Create:
        Q_EMIT sigBusinessCreated(getTextFromResponse(event, QStringLiteral("guid")));
        break;
    default:
        break;
    }
}

void BusinessClient::pushEvent(PushEvent* event, QString pushId)
{
    // Reads one push parameter as text; the name must be spelled as the server's push spells it.
    const auto text = [event](const char* name) { return event->param(QLatin1String(name)).value.toString(); };
    switch (resolvePushMapping(pushId)) {
    case BusinessCreatedPush:
        // The push names its requester too, but only the modified signal below passes that on.
        Q_EMIT sigPushBusinessCreated(text("guid"));
        break;
    case BusinessModifiedPush:
        Q_EMIT sigPushBusinessModified(text("guid"), text("requestUserGuid"));
        break;
    // A result that is neither mapping id raises no signal.
    default:
        break;
    }
}

} // namespace AppServer
