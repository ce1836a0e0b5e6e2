/*
 * Packs group requests into parameters and hands answers and pushes on as signals. The Function id
 * given with a request comes back in response() or responseError() and selects the handling.
 * Confirmed and refused saves share emitSaveAnswer, while pushes are recognised through the
 * mapping made in the constructor.
 */
#include "groupclient.h"

#include "protocol/pushevent.h"
#include "protocol/responseevent.h"
#include "users/groupload.h"
#include "users/groupsave.h"

namespace AppServer {

GroupClient::GroupClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // pushEvent() compares the resolved id with GroupsModified, so without this mapping the push
    // would be dropped there.
    registerPushMapping(GroupSave::staticSignature(), GroupSave::eventName(GroupSave::GroupModified), GroupsModified);
}

QString GroupClient::groupModifiedPushId()
{
    return PushEvent::makeId(GroupServer::staticName(), GroupSave::staticSignature(),
                             GroupSave::eventName(GroupSave::GroupModified));
}

QList<EventData> GroupClient::loadGroupsParams(const QList<GroupServer::GroupSemantics::GroupType>& types,
                                               const QString& contextGuid, const QString& nameFilter)
{
    QStringList names;
    for (GroupServer::GroupSemantics::GroupType type : types)
        names.append(GroupServer::GroupSemantics::dbNameFromType(type));
    QList<EventData> params{EventData(QStringLiteral("groupTypes"), names)};
    // Leaving an empty filter out is the same as sending it empty, because GroupLoad reads a
    // missing parameter as an empty text.
    if (!contextGuid.isEmpty())
        params.append(EventData(QStringLiteral("contextGuid"), contextGuid));
    if (!nameFilter.isEmpty())
        params.append(EventData(QStringLiteral("nameFilter"), nameFilter));
    return params;
}

void GroupClient::loadGroups(const QList<GroupServer::GroupSemantics::GroupType>& types, const QString& contextGuid,
                             const QString& nameFilter)
{
    const QList<EventData> params = loadGroupsParams(types, contextGuid, nameFilter);
    sendRequest<GroupServer, GroupLoad>(LoadGroups, &params);
}

void GroupClient::saveGroups(const QJsonArray& items)
{
    // The conversion is needed because GroupSave answers ParameterError when "json" holds anything
    // but a variant list.
    const QList<EventData> params{EventData(QStringLiteral("json"), items.toVariantList())};
    sendRequest<GroupServer, GroupSave>(SaveGroups, &params);
}

void GroupClient::response(ResponseEvent* event, int functionId)
{
    if (functionId == LoadGroups)
        Q_EMIT sigGroupsLoaded(QJsonArray::fromVariantList(event->param(QStringLiteral("jsonResult")).value.toList()));
    else if (functionId == SaveGroups)
        emitSaveAnswer(event);
}

bool GroupClient::responseError(DispatchResult*, ResponseEvent* event, int functionId)
{
    // The refusal still reaches sigError with its code; the answer adds the item's reason.
    if (functionId == SaveGroups)
        emitSaveAnswer(event);
    return false;
}

void GroupClient::emitSaveAnswer(ResponseEvent* event)
{
    if (!event)
        return;
    const QVariant errorInfo = event->param(QStringLiteral("errorInfo")).value;
    // GroupSave adds "errorInfo" only once it has accepted the request's form. Testing for a valid
    // value keeps earlier refusals from being reported as a save with an empty result.
    if (errorInfo.isValid())
        Q_EMIT sigGroupsSaved(QJsonObject::fromVariantMap(errorInfo.toMap()));
}

void GroupClient::pushEvent(PushEvent* event, QString pushId)
{
    if (resolvePushMapping(pushId) != GroupsModified)
        return;
    Q_EMIT sigPushGroupsModified(event->param(QStringLiteral("guids")).value.toStringList(),
                                 event->param(QStringLiteral("requestUserGuid")).value.toString());
}

} // namespace AppServer
