#pragma once

// Requests of any module and function with their parameters as a QVariantMap, and answers'
// named data as one, for the tests' client modules (RawRequestClient, ModuleRequestClient).
// Header-only.

#include "connection/clientmodule.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/requestfactory.h"
#include "protocol/responseevent.h"

#include <QList>
#include <QVariantMap>

namespace VariantRequests {

// Builds the request of module's function with params in the calling thread (any) and sends it
// from client's thread; the request's id, which is also the id of its upload stream. A direct
// call from client's thread writes it before returning.
inline QString send(AppServer::ClientModule* client, const QString& module, const QString& function,
                    const QVariantMap& params, int timeoutMs = AppServer::ClientModule::DefaultTimeout,
                    Qt::ConnectionType type = Qt::QueuedConnection)
{
    QList<AppServer::EventData> data;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        data.append(AppServer::EventData(it.key(), it.value()));
    QString guid;
    AppServer::RequestProtocol* request =
        AppServer::RequestFactory::build(AppServer::EventTarget(module, function), *client->auth(), data, guid);
    AppServer::ClientModule::queueRequest(client,
                                          AppServer::ClientModule::bindRequest(client, request, guid, 0, timeoutMs), type);
    return guid;
}

// The named data of an answer; empty without an answer.
inline QVariantMap dataOf(AppServer::ResponseEvent* event)
{
    QList<AppServer::EventData> data;
    if (event)
        event->allData(&data);
    QVariantMap map;
    for (const AppServer::EventData& entry : qAsConst(data))
        map.insert(entry.name, entry.value);
    return map;
}

} // namespace VariantRequests
