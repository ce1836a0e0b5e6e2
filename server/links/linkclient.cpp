/*
 * Builds the parameters of the four link requests and turns what comes back into signals. A
 * request is sent with a Function value, and response uses the functionId it receives to choose
 * the signal. Pushes take another way: the constructor ties function and event names to a
 * PushMapping value, and pushEvent resolves the incoming id to that value. Link types travel as
 * names, so the relation cache is needed both for sending and for reading an answer.
 */
#include "linkclient.h"

#include "links/linkadd.h"
#include "links/linklist.h"
#include "links/linkremove.h"
#include "links/linkserver.h"
#include "links/linktest.h"
#include "protocol/pushevent.h"
#include "protocol/responseevent.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"

namespace AppServer {

namespace {

QString linkTypeName(int linkType)
{
    return DbRelationCache::instance()->linkTypeToName(linkType);
}

} // namespace

LinkClient::LinkClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // Uses the same signature and event name as linkAddedPushId, so that the id listened for and
    // the id resolved in pushEvent stay in step.
    registerPushMapping(LinkAdd::staticSignature(), LinkAdd::eventName(LinkAdd::LinkAdded), LinksAdded);
    registerPushMapping(LinkRemove::staticSignature(), LinkRemove::eventName(LinkRemove::LinkRemoved), LinksRemoved);
}

QString LinkClient::linkAddedPushId()
{
    return PushEvent::makeId(LinkServer::staticName(), LinkAdd::staticSignature(), LinkAdd::eventName(LinkAdd::LinkAdded));
}

QString LinkClient::linkRemovedPushId()
{
    return PushEvent::makeId(LinkServer::staticName(), LinkRemove::staticSignature(),
                             LinkRemove::eventName(LinkRemove::LinkRemoved));
}

QList<EventData> LinkClient::listLinksParams(const QString& guid, int linkType, int filterEntityType,
                                             const QString& contextGuid, bool resolveEntityTypes)
{
    QList<EventData> params{
        EventData(QStringLiteral("linkType"), linkTypeName(linkType)),
        EventData(QStringLiteral("guid"), guid),
    };
    // Optional parameters are left out rather than sent empty: with filter 0, no context and no
    // type resolving, the list holds just linkType and guid.
    if (filterEntityType != 0)
        params.append(EventData(QStringLiteral("filterEntityType"),
                                DbEntityCache::instance()->entityNameFromId(filterEntityType)));
    if (!contextGuid.isEmpty())
        params.append(EventData(QStringLiteral("contextGuid"), contextGuid));
    if (resolveEntityTypes)
        params.append(EventData(QStringLiteral("resolveEntityTypes"), true));
    return params;
}

QList<EventData> LinkClient::changeLinksParams(const QString& srcGuid, const QStringList& tgtGuids, int linkType,
                                               const QString& contextGuid)
{
    // The targets go out as given; neither an empty list nor repeats are filtered on this side.
    QList<EventData> params{
        EventData(QStringLiteral("linkType"), linkTypeName(linkType)),
        EventData(QStringLiteral("srcGuid"), srcGuid),
        EventData(QStringLiteral("tgtGuids"), tgtGuids),
    };
    if (!contextGuid.isEmpty())
        params.append(EventData(QStringLiteral("contextGuid"), contextGuid));
    return params;
}

void LinkClient::listLinks(const QString& guid, int linkType, int filterEntityType, const QString& contextGuid,
                           int fieldIndex, bool resolveEntityTypes)
{
    Q_UNUSED(fieldIndex)
    const QList<EventData> params = listLinksParams(guid, linkType, filterEntityType, contextGuid, resolveEntityTypes);
    sendRequest<LinkServer, LinkList>(ListLinks, &params);
}

void LinkClient::testLink(const QString& srcGuid, const QString& tgtGuid, int linkType)
{
    // Does not use changeLinksParams because a test names one target under "tgtGuid", not a list
    // under "tgtGuids", and has no context.
    const QList<EventData> params{
        EventData(QStringLiteral("linkType"), linkTypeName(linkType)),
        EventData(QStringLiteral("srcGuid"), srcGuid),
        EventData(QStringLiteral("tgtGuid"), tgtGuid),
    };
    sendRequest<LinkServer, LinkTest>(TestLink, &params);
}

void LinkClient::addLinks(const QString& srcGuid, const QStringList& tgtGuids, int linkType,
                          const QString& contextGuid, int fieldIndex)
{
    Q_UNUSED(fieldIndex)
    const QList<EventData> params = changeLinksParams(srcGuid, tgtGuids, linkType, contextGuid);
    // The parameters have the same form as those of removeLinks; the function type and the
    // AddLinks id alone make this an addition.
    sendRequest<LinkServer, LinkAdd>(AddLinks, &params);
}

void LinkClient::removeLinks(const QString& srcGuid, const QStringList& tgtGuids, int linkType,
                             const QString& contextGuid, int fieldIndex)
{
    Q_UNUSED(fieldIndex)
    const QList<EventData> params = changeLinksParams(srcGuid, tgtGuids, linkType, contextGuid);
    sendRequest<LinkServer, LinkRemove>(RemoveLinks, &params);
}

void LinkClient::response(ResponseEvent* event, int functionId)
{
    // Successful answers to add and remove carry only the list of changed guids, without srcGuid
    // or linkType, so they hold too little for a signal.
    if (functionId != ListLinks && functionId != TestLink)
        return;
    const QVariant srcGuid = event->param(QStringLiteral("srcGuid")).value;
    const QVariant typeName = event->param(QStringLiteral("linkType")).value;
    // Tests whether the values are present, not whether their texts are empty: an empty srcGuid
    // that was sent still passes.
    if (!srcGuid.isValid() || !typeName.isValid())
        return;
    // The server sends the name back, while the signals carry the id; 0 stands for a name this
    // process does not know.
    const qint32 linkType = DbRelationCache::instance()->linkTypeFromName(typeName.toString());
    if (linkType == 0)
        return;

    // Handled before "links" is read, since a test answer is complete without a list and would
    // otherwise be dropped below.
    if (functionId == TestLink) {
        const QVariant tgtGuid = event->param(QStringLiteral("tgtGuid")).value;
        if (!tgtGuid.isValid())
            return;
        // Absent when the link may be made: an invalid value reads as an empty text.
        const QString conflictingGuid = event->param(QStringLiteral("conflictingGuid")).value.toString();
        Q_EMIT sigLinkTested(srcGuid.toString(), tgtGuid.toString(), linkType, conflictingGuid);
        return;
    }
    const QVariant links = event->param(QStringLiteral("links")).value;
    // An empty list is still a valid value and is signalled, so the listener learns that nothing
    // was found.
    if (!links.isValid())
        return;
    Q_EMIT sigLinkList(srcGuid.toString(), linkType, QJsonArray::fromVariantList(links.toList()));
}

void LinkClient::pushEvent(PushEvent* event, QString pushId)
{
    const int mapping = resolvePushMapping(pushId);
    const QVariant srcGuid = event->param(QStringLiteral("srcGuid")).value;
    const QVariant userGuid = event->param(QStringLiteral("requestUserGuid")).value;
    if (!srcGuid.isValid() || !userGuid.isValid())
        return;
    // Each push names its list differently, so the mapping also selects the parameter. Any other
    // mapping gives a null name, which ends the method below.
    const QString listName = mapping == LinksAdded     ? QStringLiteral("addedGuids")
                             : mapping == LinksRemoved ? QStringLiteral("removedGuids")
                                                       : QString();
    if (listName.isNull())
        return;
    const QVariant guids = event->param(listName).value;
    if (!guids.isValid())
        return;
    // Only the two known mappings get this far, so the other branch can only mean LinksRemoved.
    if (mapping == LinksAdded)
        Q_EMIT sigPushLinksAdded(srcGuid.toString(), guids.toStringList(), userGuid.toString());
    else
        Q_EMIT sigPushLinksRemoved(srcGuid.toString(), guids.toStringList(), userGuid.toString());
}

} // namespace AppServer
