/*
 * Packs the calls of the generic module into named request parameters and turns the answers into
 * signals. Each request method builds its parameter list and sends it with a Function value;
 * response() receives that value back and uses it to pick the signal. A new request therefore
 * needs both an enum value and a case in response().
 */
#include "genericclient.h"

#include "generic/genericgetorderdata.h"
#include "generic/genericgetproperties.h"
#include "generic/genericlistexternal.h"
#include "generic/genericserver.h"
#include "generic/genericsetorderdata.h"
#include "protocol/responseevent.h"
#include "schema/dbrelationcache.h"

namespace AppServer {

GenericClient::GenericClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
}

QList<EventData> GenericClient::orderDataKeyParams(const OrderDataKey& key)
{
    // The source guid must stay the first entry, because setOrderData() inserts its list by
    // position right behind it.
    QList<EventData> params{EventData(QStringLiteral("srcObjGuid"), key.srcObjGuid)};
    // Leaving the parameter out is how "no option" is expressed; the server reads an absent one as
    // option 0.
    if (key.option != 0)
        params.append(EventData(QStringLiteral("option"), DbRelationCache::instance()->linkTypeToName(key.option)));
    if (key.subcontextEntity != 0)
        params.append(EventData(QStringLiteral("subcontextEntity"), key.subcontextEntity));
    return params;
}

void GenericClient::getGenericProperties(const QStringList& guids, const QStringList& properties)
{
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties);
    sendRequest<GenericServer, GenericGetProperties>(GetProperties, &params);
}

void GenericClient::setOrderData(const OrderDataKey& key, const QStringList& orderedGuids)
{
    QList<EventData> params = orderDataKeyParams(key);
    // Index 1 is valid even for a key with only a source guid, since the list then has one entry
    // and this appends. With option and subcontext set, the order becomes srcObjGuid,
    // orderedObjGuids, option, subcontextEntity.
    params.insert(1, EventData(QStringLiteral("orderedObjGuids"), orderedGuids));
    sendRequest<GenericServer, GenericSetOrderData>(SetOrderData, &params);
}

void GenericClient::getOrderData(const OrderDataKey& key)
{
    const QList<EventData> params = orderDataKeyParams(key);
    sendRequest<GenericServer, GenericGetOrderData>(GetOrderData, &params);
}

void GenericClient::listExternal(const QString& externalId, const QStringList& properties)
{
    const QList<EventData> params{
        EventData(QStringLiteral("externalId"), externalId),
        EventData(QStringLiteral("properties"), properties),
    };
    sendRequest<GenericServer, GenericListExternal>(ListExternal, &params);
}

void GenericClient::response(ResponseEvent* event, int functionId)
{
    switch (functionId) {
    case GetProperties:
        Q_EMIT sigGetGenericProperties(getPropertyObjectsFromResponse(event));
        break;
    // The answer's content is not read here; its arrival alone confirms the request.
    case SetOrderData:
        Q_EMIT sigSetOrderData();
        break;
    case GetOrderData:
        Q_EMIT sigGetOrderData(event->param(QStringLiteral("orderedGuids")).value.toStringList());
        break;
    case ListExternal:
        Q_EMIT sigListExternal(getPropertyObjectsFromResponse(event));
        break;
    // An id outside the enum emits nothing.
    default:
        break;
    }
}

} // namespace AppServer
