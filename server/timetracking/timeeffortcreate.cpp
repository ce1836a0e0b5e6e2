/*
 * Enters a finished effort for the requester: parameters and span are checked first, then the
 * objects are checked and the effort is written inside one transaction. The Request struct carries
 * the values from step to step. The helpers report failure by throwing a
 * DispatchResult::ResponseCode, which leaves the transaction's block before its commit and is
 * turned into the answer's code in onDoStuff. The push is queued with the write and sent after the
 * commit.
 */
#include "timeeffortcreate.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "links/linkserver.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "timetracking/timeeffortserversharedfunctionality.h"

namespace AppServer {

using Efforts = TimeEffortServer::SharedFunctionality;

QString TimeEffortCreate::staticSignature()
{
    return QStringLiteral("TimeEffortCreate");
}

QString TimeEffortCreate::signature() const
{
    return staticSignature();
}

QString TimeEffortCreate::eventName(int eventId)
{
    return eventId == TimeEffortCreated ? QStringLiteral("TimeEffortCreated") : QString();
}

// A null text counts as an absent parameter, while an empty one was sent. The context is therefore
// tested with isNull, which lets an empty text through as "no tag"; the source is tested with
// isEmpty because an effort cannot do without one.
TimeEffortCreate::Request TimeEffortCreate::readRequest(RequestEvent* request, DispatchResult* result)
{
    Request create;
    create.source = getStringParameter(QStringLiteral("srcObjGuid"), request, result);
    if (create.source.isEmpty())
        throw DispatchResult::ParameterError;
    const QString begin = getStringParameter(QStringLiteral("beginDateTime"), request, result);
    if (begin.isNull())
        throw DispatchResult::ParameterError;
    const QString end = getStringParameter(QStringLiteral("endDateTime"), request, result);
    if (end.isNull())
        throw DispatchResult::ParameterError;
    create.context = getStringParameter(QStringLiteral("contextGuid"), request, result);
    if (create.context.isNull())
        throw DispatchResult::ParameterError;
    create.creator = getStringParameter(QStringLiteral("creatorGuid"), request, result);
    // The client names the creator, but it has to be the session's own user; naming somebody else
    // ends in ParameterError, not in AccessDenied.
    if (create.creator.isNull() || create.creator != request->session()->userGuid())
        throw DispatchResult::ParameterError;
    // An empty text would read as a running effort's missing end; neither bound may be empty.
    create.begin = begin.isEmpty() ? QDateTime() : Efforts::fromDateText(begin);
    create.end = end.isEmpty() ? QDateTime() : Efforts::fromDateText(end);
    return create;
}

void TimeEffortCreate::checkSpan(Request& create, DispatchResult* result)
{
    // The check answers with a text: an empty one accepts the span, any other becomes the message
    // of the ParameterError.
    const QString problem = Efforts::checkRequestedSpan(create.begin, create.end, false,
                                                        QStringLiteral("Effort must not start after now."));
    if (!problem.isEmpty()) {
        result->message = problem;
        throw DispatchResult::ParameterError;
    }
}

void TimeEffortCreate::checkObjects(RequestEvent* request, const Request& create)
{
    Session* session = request->session();
    Database* db = databaseOf(session);
    Utility::SqlUtil util(db);
    // An effort is never the source of another effort.
    if (!util.isLiveEntity(create.source)
        || DbEntityCache::instance()->entityTypeIdFromGuid(create.source, db) == TimeEffortServer::TimeEffortEntityType)
        throw DispatchResult::ParameterError;
    // The context has to be a live entity of the type Tag, whereas the source may be of any type
    // but an effort. An empty context skips this test and the access test below.
    if (!create.context.isEmpty() && !util.isLiveEntity(create.context, EntityTypeIds::Tag))
        throw DispatchResult::ParameterError;
    // Access is asked after the liveness tests, so a dead source answers ParameterError whatever
    // the requester's rights are. Reading rights on both objects are enough to enter an effort.
    AccessValidator* access = AccessValidator::instance();
    if (!access->hasContextAccess(session, create.source, AccessTypeIds::ReadContext)
        || (!create.context.isEmpty() && !access->hasContextAccess(session, create.context, AccessTypeIds::ReadContext)))
        throw DispatchResult::AccessDenied;
}

// The span is decided before the entity is created, so a collision leaves nothing written. The
// later steps can fail with the entity already created, which is why this has to run inside the
// caller's transaction.
QString TimeEffortCreate::store(RequestEvent* request, const Request& create, DispatchResult* result)
{
    Session* session = request->session();
    Efforts efforts(session);
    // The dates written below are those of this decision, not the requested ones. The result goes
    // along because a collision's blocking efforts travel in the answer.
    const Efforts::SpanDecision span
        = efforts.clearSpanFor(result, create.creator, QString(), create.begin, create.begin, create.end);
    if (!span.clear)
        throw DispatchResult::ExecError;
    const QString guid = Utility::SqlUtil(session).createEntity(session, TimeEffortServer::TimeEffortEntityType,
                                                                nullptr, nullptr, create.creator);
    if (guid.isEmpty()) {
        result->message = QStringLiteral("TimeEffort creation failed");
        throw DispatchResult::ExecError;
    }
    PropertyAccess effort(session, TimeEffortServer::TimeEffortBundle, guid, PropertyAccess::Local);
    if (!effort.writeValue(PropertyIds::StartDate, span.begin) || !effort.writeValue(PropertyIds::FinishDate, span.end))
        throw DispatchResult::ExecError;
    LinkServer::SharedFunctionality links(session);
    // A link refused or skipped counts as failed: no effort is kept without its links.
    if (links.addLinks(TimeEffortServer::EffortLinkType, create.source, {guid}).second != QStringList{guid})
        throw DispatchResult::ExecError;
    // The tag gets its own link of the same type, after the source's. With a new guid "e1" the
    // second part of the answer has to be exactly {"e1"}; an empty list throws and takes the
    // source link back with the rollback.
    if (!create.context.isEmpty()
        && links.addLinks(TimeEffortServer::EffortLinkType, create.context, {guid}, create.source).second
               != QStringList{guid})
        throw DispatchResult::ExecError;
    return guid;
}

void TimeEffortCreate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    // Created before the try block because the catch branch writes its code into it; success and
    // thrown codes then share the one sigDone at the end.
    auto* result = new DispatchResult(event);
    try {
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        // Both steps run before the transaction opens, so a malformed request does not start one.
        Request create = readRequest(request, result);
        checkSpan(create, result);

        QString guid;
        // The batch is declared outside the transaction's block so that it outlives it and can be
        // sent once the commit has succeeded.
        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            // Inside the transaction: the source and tag cannot go away before their links are written.
            checkObjects(request, create);
            guid = store(request, create, result);
            queuePush(PushFactory::build(eventName(TimeEffortCreated), request,
                                         {EventData(QStringLiteral("guid"), guid),
                                          EventData(QStringLiteral("requestUserGuid"),
                                                    AccessValidator::requestUserGuid(request)),
                                          EventData(QStringLiteral("srcObjGuid"), create.source)}),
                      PushToSubscribers);
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        // A failed commit throws past this line, so subscribers hear of an effort that is really
        // stored and can be read by them at once.
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
