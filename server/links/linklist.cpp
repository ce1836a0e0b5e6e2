/*
 * Answers a listing request in three stages: the source is checked for read access, the store
 * enumerates its links, and the linked entities it found pass the same access filter before they
 * enter the answer. The store delivers JSON, which leaves as a list of variant maps. Failures are
 * thrown as response codes and caught in the slot, so every request ends in one sigDone.
 */
#include "linklist.h"

#include "access/accessvalidator.h"
#include "links/linkrequest.h"
#include "links/linkserver.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QVariantList>

namespace AppServer {

QString LinkList::staticSignature()
{
    return QStringLiteral("LinkList");
}

QString LinkList::signature() const
{
    return staticSignature();
}

void LinkList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const LinkServerQueryType type = LinkRequest::requiredLinkType(request);
        const QString srcGuid = LinkRequest::requiredText(request, QStringLiteral("guid"));
        // An empty guid would list the links of every source, past every access check.
        if (srcGuid.isEmpty())
            throw DispatchResult::ParameterError;

        Session* session = event->session();
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        AccessValidator* validator = AccessValidator::instance();
        // The filter returns the guids that pass, so for a list of one an empty result means
        // refusal.
        if (validator->contextAccessFilter(session, {srcGuid}, LinkRequest::ReadContext).isEmpty())
            throw DispatchResult::AccessDenied;

        LinkServer::SharedFunctionality::EnumerateLinksParameters parameters;
        parameters.linkType = type.type;
        parameters.srcGuid = srcGuid;
        parameters.filterContextGuid = request->param(QStringLiteral("contextGuid")).value.toString();
        parameters.filterEntityType = DbEntityCache::instance()->entityTypeIdFromName(
            request->param(QStringLiteral("filterEntityType")).value.toString());
        // A type filter already fixes the type of the linked entities, so resolving it for each
        // link is requested only without one.
        if (request->param(QStringLiteral("resolveEntityTypes")).value.toBool() && parameters.filterEntityType == 0)
            parameters.flags = LinkServer::SharedFunctionality::ResolveEntityType;

        QJsonObject listing;
        {
            LinkServer::SharedFunctionality store(session);
            listing = store.enumerateLinks(parameters);
        }
        // A listing without "success" reads as false and therefore counts as failed too.
        if (!listing.value(QStringLiteral("success")).toBool())
            throw DispatchResult::ExecError;

        // Runs after the store has cut the listing to its page: if 200 of 1,000 listed entities
        // are unreadable, 800 links are answered. A short answer therefore does not prove that the
        // source has no more links.
        const QStringList readable = validator->contextAccessFilter(
            session, LinkServer::SharedFunctionality::linkedGuidsFromEnumerateResult(listing),
            LinkRequest::ReadContext);
        const QSet<QString> allowed(readable.cbegin(), readable.cend());
        QVariantList links;
        const QJsonArray rows = listing.value(QStringLiteral("links")).toArray();
        // Walks the store's rows rather than the readable guids, which keeps the store's order and
        // the other fields of each link.
        for (const QJsonValue& row : rows) {
            const QJsonObject link = row.toObject();
            if (allowed.contains(link.value(QStringLiteral("linkedGuid")).toString()))
                links.append(link.toVariantMap());
        }

        result->createData(QStringLiteral("srcGuid")).setValue(srcGuid);
        // Returns the received name instead of the id, because LinkClient turns the name back into
        // its own id.
        result->createData(QStringLiteral("linkType")).setValue(request->param(QStringLiteral("linkType")).value);
        result->createData(QStringLiteral("links")).setValue(links);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
