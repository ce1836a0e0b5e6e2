/*
 * Sends the two rights requests and turns their answers into signals. Each request carries a
 * Function id, and response() uses that id to pick the answer's parameter and the signal, so a new
 * request needs a case there too.
 */
#include "accessrightsclient.h"

#include "accessrightscontextfilter.h"
#include "accessrightslist.h"
#include "accessrightsserver.h"
#include "protocol/responseevent.h"

namespace AppServer {

AccessRightsClient::AccessRightsClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
}

void AccessRightsClient::listAccessRights(const QStringList& guids)
{
    const QList<EventData> params{EventData(QStringLiteral("guids"), guids)};
    sendRequest<AccessRightsServer, AccessRightsList>(ListAccessRights, &params);
}

void AccessRightsClient::contextFilter(const QStringList& guids, const QString& access)
{
    const QList<EventData> params{
        EventData(QStringLiteral("guids"), guids),
        EventData(QStringLiteral("access"), access),
    };
    sendRequest<AccessRightsServer, AccessRightsContextFilter>(ContextFilter, &params);
}

void AccessRightsClient::response(ResponseEvent* event, int functionId)
{
    switch (functionId) {
    case ListAccessRights:
        // The list travels as a variant list and becomes JSON again here. An answer without
        // "jsonResult" converts to an empty list, so the signal still comes, with an empty array.
        Q_EMIT sigListAccessRights(
            QJsonArray::fromVariantList(event->param(QStringLiteral("jsonResult")).value.toList()));
        break;
    case ContextFilter:
        Q_EMIT sigContextFilter(event->param(QStringLiteral("filtered")).value.toStringList());
        break;
    default:
        break;
    }
}

} // namespace AppServer
