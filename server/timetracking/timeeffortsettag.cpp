/*
 * Replaces the tag of one effort by removing its old tag link and adding a new one. onDoStuff
 * settles the checks and the source object first, because the source object is the context in
 * which both removeTag and addTag work, then runs the two in a single transaction. Failures are
 * thrown as a ResponseCode, which skips the commit and the sending of the push, and end in the
 * same answer signal as success.
 */
#include "timeeffortsettag.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "links/linkserver.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "timetracking/timeeffortserversharedfunctionality.h"

namespace AppServer {

QString TimeEffortSetTag::staticSignature()
{
    return QStringLiteral("TimeEffortSetTag");
}

QString TimeEffortSetTag::signature() const
{
    return staticSignature();
}

QString TimeEffortSetTag::eventName(int eventId)
{
    return eventId == TimeEffortTagSet ? QStringLiteral("TimeEffortTagSet") : QString();
}

// Lists the link from the effort's side to learn the tag, then removes it from the tag's side,
// with the tag first and the effort in the list, the way addTag stores it. An effort without a tag
// in this context is no error, so a first tag can be set the same way.
void TimeEffortSetTag::removeTag(Session* session, const QString& effortGuid, const QString& source,
                                 DispatchResult* result)
{
    LinkServer::SharedFunctionality links(session);
    LinkServer::SharedFunctionality::EnumerateLinksParameters parameters;
    parameters.linkType = TimeEffortServer::RefByEffortLinkType;
    parameters.srcGuid = effortGuid;
    parameters.filterContextGuid = source;
    parameters.offsetCount = 1;
    const QJsonObject listed = links.enumerateLinks(parameters);
    if (!listed.value(QStringLiteral("success")).toBool()) {
        result->message = QStringLiteral("Failed to enumerate links.");
        throw DispatchResult::ExecError;
    }
    const QStringList tags = LinkServer::SharedFunctionality::linkedGuidsFromEnumerateResult(listed);
    if (tags.isEmpty())
        return;
    if (!links.removeLinks(TimeEffortServer::EffortLinkType, tags.first(), {effortGuid}, source).first)
        throw DispatchResult::ExecError;
}

void TimeEffortSetTag::addTag(Session* session, const QString& effortGuid, const QString& source,
                              const QString& tagName, DispatchResult* result)
{
    // Exact, case-sensitive name of a live tag that the requester may read (a private tag of
    // another user counts as absent, as create and the toggle refuse it); none is created.
    const QStringList named = Utility::SqlUtil(session).guidsFromName(tagName, EntityTypeIds::Tag);
    // Of several tags with this name, the first one the access filter leaves is taken; value(0)
    // gives an empty text when it leaves none.
    const QString tag = named.isEmpty()
        ? QString()
        : AccessValidator::instance()->contextAccessFilter(session, named, AccessTypeIds::ReadContext).value(0);
    if (tag.isEmpty()) {
        result->message = QStringLiteral("Query for tag guid failed");
        throw DispatchResult::ExecError;
    }
    // The second half of the answer must name exactly this effort; an empty list counts as a
    // failure too.
    if (LinkServer::SharedFunctionality(session).addLinks(TimeEffortServer::EffortLinkType, tag, {effortGuid}, source).second
        != QStringList{effortGuid}) {
        result->message = QStringLiteral("Failed to link tag to effort");
        throw DispatchResult::ExecError;
    }
}

void TimeEffortSetTag::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        const QString effortGuid = getStringParameter(QStringLiteral("effortGuid"), request, result);
        if (effortGuid.isNull())
            throw DispatchResult::ExecError;
        if (DbEntityCache::instance()->entityTypeIdFromGuid(effortGuid, db) != TimeEffortServer::TimeEffortEntityType)
            throw DispatchResult::ExecError;
        if (!AccessValidator::instance()->verifyCreator(request, effortGuid))
            throw DispatchResult::AccessDenied;
        const QString tagName = getStringParameter(QStringLiteral("tagName"), request, result);
        // Null is refused, while an empty name passes and later means that only the old tag is
        // removed.
        if (tagName.isNull())
            throw DispatchResult::ExecError;
        const QString source = TimeEffortServer::SharedFunctionality(session).determineSourceObject(effortGuid);
        if (source.isEmpty()) {
            result->message = QStringLiteral("No source object guid was found.");
            throw DispatchResult::ExecError;
        }

        // Declared outside the transaction's scope so that the queued push is still there to be
        // sent after the commit; a throw in between never reaches send().
        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            // The old link goes before the name is looked up, so an unknown name must leave this
            // scope without a commit for the old tag to stay.
            removeTag(session, effortGuid, source, result);
            if (!tagName.isEmpty())
                addTag(session, effortGuid, source, tagName, result);
            queuePush(PushFactory::build(eventName(TimeEffortTagSet), request,
                                         {EventData(QStringLiteral("requestUserGuid"),
                                                    AccessValidator::requestUserGuid(request)),
                                          EventData(QStringLiteral("srcObjGuid"), source)}),
                      PushToSubscribers);
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        pushes.send();
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
