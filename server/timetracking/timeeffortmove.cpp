/*
 * Gives a stored effort a new span. Inside one transaction, checkedEffort settles which effort is
 * meant and that the requester owns it, requestedSpan fills a bound that was not given from the
 * stored one, and clearSpanFor decides the span that is written. That order matters, since the
 * overlap check runs against the requester's own efforts and relies on the ownership check before
 * it. The helpers throw response codes, which onDoStuff catches and sets on the result. The push
 * is queued with the writes and sent after the commit.
 */
#include "timeeffortmove.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"
#include "timetracking/timeeffortserversharedfunctionality.h"

namespace AppServer {

using Efforts = TimeEffortServer::SharedFunctionality;

QString TimeEffortMove::staticSignature()
{
    return QStringLiteral("TimeEffortMove");
}

QString TimeEffortMove::signature() const
{
    return staticSignature();
}

QString TimeEffortMove::eventName(int eventId)
{
    return eventId == TimeEffortMoved ? QStringLiteral("TimeEffortMoved") : QString();
}

QString TimeEffortMove::checkedEffort(RequestEvent* request, DispatchResult* result)
{
    const QString guid = getStringParameter(QStringLiteral("effortGuid"), request, result);
    if (guid.isNull())
        throw DispatchResult::ParameterError;
    // The type comes before the ownership: a guid of another entity type answers ParameterError,
    // and only a real effort can answer AccessDenied.
    if (DbEntityCache::instance()->entityTypeIdFromGuid(guid, databaseOf(request->session()))
        != TimeEffortServer::TimeEffortEntityType)
        throw DispatchResult::ParameterError;
    if (!AccessValidator::instance()->verifyCreator(request, guid))
        throw DispatchResult::AccessDenied;
    return guid;
}

TimeEffortMove::Span TimeEffortMove::requestedSpan(RequestEvent* request, const QString& effortGuid,
                                                   DispatchResult* result)
{
    // Throws and so does not return: the code after a call may rely on the refused condition being
    // false.
    const auto refuse = [result](const QString& message) {
        result->message = message;
        throw DispatchResult::ParameterError;
    };
    // A parameter counts as given by its presence, even with an empty text. An empty "endDateTime"
    // is thus not read as a wish to keep the stored end.
    const bool hasBegin = request->params().contains(QStringLiteral("beginDateTime"));
    const bool hasEnd = request->params().contains(QStringLiteral("endDateTime"));
    if (!hasBegin && !hasEnd)
        refuse(QStringLiteral("At least one of the optional properites must be provided"));

    PropertyAccess stored(request->session(), TimeEffortServer::TimeEffortBundle, effortGuid, PropertyAccess::Local);
    Span span;
    // Kept apart from the new begin, because the overlap rule needs the stored start as its
    // reference even when the begin moves.
    span.storedBegin = stored.readValue(PropertyIds::StartDate).toDateTime().toUTC();
    const QDateTime storedEnd = stored.readValue(PropertyIds::FinishDate).toDateTime();
    // A given text must read as a date: an empty or unreadable one would erase a stored bound.
    const auto given = [request](const QString& name) {
        const QString text = request->param(name).value.toString();
        return text.isEmpty() ? QDateTime() : Efforts::fromDateText(text);
    };
    span.begin = hasBegin ? given(QStringLiteral("beginDateTime")) : span.storedBegin;
    // With 9:00 to 10:00 stored and only a begin of 9:30 given, the span is 9:30 to 10:00. If the
    // effort is running, the end stays a null date, which the later steps take as running on.
    span.end = hasEnd ? given(QStringLiteral("endDateTime")) : (storedEnd.isValid() ? storedEnd.toUTC() : QDateTime());
    // Only a running effort that is not given an end may keep running.
    const QString problem = Efforts::checkRequestedSpan(span.begin, span.end, !hasEnd,
                                                        QStringLiteral("Efforts must not start after now."));
    if (!problem.isEmpty())
        refuse(problem);
    return span;
}

void TimeEffortMove::onDoStuff(ProtocolEvent* event)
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
        // Declared outside the transaction's block, as the answer names the effort after the
        // commit.
        QString guid;
        QString source;
        PushBatch pushes(this);
        {
            // The checks read what the write will change: all of it in one transaction.
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            guid = checkedEffort(request, result);
            Efforts efforts(session);
            // An effort without a source object is refused before its span is looked at; the push
            // below names the source.
            source = efforts.determineSourceObject(guid);
            if (source.isEmpty())
                throw DispatchResult::ParameterError;
            const Span requested = requestedSpan(request, guid, result);

            // verifyCreator passed: the requester owns the effort.
            const Efforts::SpanDecision span = efforts.clearSpanFor(result, session->userGuid(), guid,
                                                                   requested.storedBegin, requested.begin,
                                                                   requested.end);
            // The bounds written below are those of the decision, not of the request, as the rule
            // may have changed them.
            if (!span.clear)
                throw DispatchResult::ExecError;
            // A null end deletes the finish row: a running effort stays running.
            PropertyAccess effort(session, TimeEffortServer::TimeEffortBundle, guid, PropertyAccess::Local);
            // The start is written even if it did not change. The second write is skipped when the
            // first fails, and the throw leaves the block before the commit, so a new begin is not
            // kept without its end.
            if (!effort.writeValue(PropertyIds::StartDate, span.begin)
                || !effort.writeValue(PropertyIds::FinishDate, span.end))
                throw DispatchResult::ExecError;
            queuePush(PushFactory::build(eventName(TimeEffortMoved), request,
                                         {EventData(QStringLiteral("guid"), guid),
                                          EventData(QStringLiteral("requestUserGuid"),
                                                    AccessValidator::requestUserGuid(request)),
                                          EventData(QStringLiteral("srcObjGuid"), source)}),
                      PushToSubscribers);
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        // Sent after the commit, so that a client that reads the effort on receiving the push
        // finds the new span.
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
