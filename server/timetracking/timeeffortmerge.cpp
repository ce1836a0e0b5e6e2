/*
 * Joins two efforts by deleting the one that starts later and widening the other over both spans.
 * onDoStuff checks the parameters and the ownership of both efforts first; then, in one
 * transaction, it reads the spans, compares the source objects, deletes, asks the overlap rule and
 * writes. The push is queued inside the transaction and sent after the commit. Refusals are thrown
 * as response codes, which leaves the transaction's block before the code is set on the result,
 * and sigDone then hands the result on.
 */
#include "timeeffortmerge.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "functions/serverclock.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"
#include "timetracking/timeeffortserversharedfunctionality.h"

namespace AppServer {

namespace {

using MergeShared = TimeEffortServer::SharedFunctionality;

// The inner join drops an effort without a start, while the left join keeps a running one with a
// null finish. The order by start decides which effort survives, whichever the client called left.
// The same guid given twice yields one row, which onDoStuff refuses as less than two spans.
const QString MergeSpansSql = QStringLiteral(
    "SELECT field_startdate_data.field_value AS start, field_finishdate_data.field_value AS finish, "
    "entity_data.guid AS guid FROM entity_data "
    "JOIN field_startdate_data USING (entity_id) "
    "LEFT JOIN field_finishdate_data USING (entity_id) "
    "WHERE entity_data.guid IN (:leftGuid, :rightGuid) ORDER BY start ASC;");

// Takes the clock through the stored text form and back, so that now has the same precision as the
// times read from the database when the two are compared.
QDateTime effortMergeNow()
{
    return MergeShared::fromDateText(MergeShared::dateText(ServerClock::nowUtc()));
}

} // namespace

QString TimeEffortMerge::staticSignature()
{
    return QStringLiteral("TimeEffortMerge");
}

QString TimeEffortMerge::signature() const
{
    return staticSignature();
}

QString TimeEffortMerge::eventName(int eventId)
{
    return eventId == TimeEffortMerged ? QStringLiteral("TimeEffortMerged") : QString();
}

// spans has to come in empty: entries already in it count towards the two that end the loop.
bool TimeEffortMerge::readSpans(Database* db, const QString& leftGuid, const QString& rightGuid, QList<Span>& spans)
{
    OrvoSqlQuery query(db);
    query.prepare(MergeSpansSql);
    query.bindValue(QStringLiteral(":leftGuid"), leftGuid);
    query.bindValue(QStringLiteral(":rightGuid"), rightGuid);
    if (!query.exec())
        return false;
    while (spans.size() < 2 && query.next()) {
        // A null finish reads as an empty text and marks a running effort. Its span then ends now,
        // which lets the later finish be picked by a plain comparison.
        const QString finish = query.value(QStringLiteral("finish")).toString();
        spans.append({query.value(QStringLiteral("guid")).toString(),
                      MergeShared::fromDateText(query.value(QStringLiteral("start")).toString()),
                      finish.isEmpty() ? effortMergeNow() : MergeShared::fromDateText(finish)});
    }
    return true;
}

void TimeEffortMerge::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        // The list the client merged in; it only travels back (answer and push).
        const QString srcObjGuid = getStringParameter(QStringLiteral("srcObjGuid"), request, result);
        if (srcObjGuid.isNull())
            throw DispatchResult::ExecError;
        const QString leftGuid = getStringParameter(QStringLiteral("leftEventGuid"), request, result);
        if (leftGuid.isNull())
            throw DispatchResult::ExecError;
        const QString rightGuid = getStringParameter(QStringLiteral("rightEventGuid"), request, result);
        if (rightGuid.isNull())
            throw DispatchResult::ExecError;
        AccessValidator* access = AccessValidator::instance();
        // Both are checked before anything is read or changed, since one effort will be deleted
        // and the other rewritten.
        if (!access->verifyCreator(event, leftGuid) || !access->verifyCreator(event, rightGuid))
            throw DispatchResult::AccessDenied;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        const QString user = AccessValidator::requestUserGuid(event);

        // Declared outside the transaction's block so that it outlives it: what is queued inside
        // waits for send(), which a refusal or a failed commit skips.
        PushBatch pushes(this);
        {
            // Check, removal and write in one transaction: a refusal or a failed write leaves
            // both efforts as they were.
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            QList<Span> spans;
            if (!readSpans(db, leftGuid, rightGuid, spans)) {
                result->message = QStringLiteral("Query error");
                throw DispatchResult::ExecError;
            }
            if (spans.size() < 2) {
                result->message = QStringLiteral("Query is supposed to return 2 time ranges, but returned less.");
                throw DispatchResult::ExecError;
            }
            // Left and right no longer matter from here on. With 10:00 to 11:00 as left and 9:00
            // to 12:00 as right, the right one is kept and the left one absorbed; the later finish
            // is then the kept one's own, and 9:00 to 12:00 is asked for. Taking the absorbed
            // finish instead would lose an hour.
            const Span kept = spans.at(0);
            const Span absorbed = spans.at(1);
            {
                MergeShared shared(session);
                DbEntityCache* entities = DbEntityCache::instance();
                // The sources are compared while both efforts still exist. The test for an empty
                // source is needed as well, because two efforts without a source would compare as
                // equal.
                const QString source = shared.determineSourceObject(kept.guid);
                if (entities->entityTypeIdFromGuid(kept.guid, db) != TimeEffortServer::TimeEffortEntityType
                    || entities->entityTypeIdFromGuid(absorbed.guid, db) != TimeEffortServer::TimeEffortEntityType
                    || source.isEmpty() || source != shared.determineSourceObject(absorbed.guid))
                    throw DispatchResult::ParameterError;

                if (!shared.deleteEffort(absorbed.guid)) {
                    result->message = QStringLiteral("Failed to remove right effort.");
                    throw DispatchResult::ExecError;
                }
                // The absorbed effort is gone, so only the owner's other efforts can block.
                const MergeShared::SpanDecision decision = shared.clearSpanFor(
                    result, user, kept.guid, kept.start, kept.start, qMax(kept.finish, absorbed.finish));
                // The absorbed effort is already deleted at this point, so a refusal has to leave
                // the block before the commit. When the span is clear, the bounds of the decision
                // count from here on, as they may differ from those asked for.
                if (!decision.clear)
                    throw DispatchResult::ExecError;

                PropertyAccess properties(session, TimeEffortServer::TimeEffortBundle, kept.guid,
                                          PropertyAccess::Local);
                // The start is written only when the decision moved it. The finish is written in
                // either case, so a merge with a running effort ends it: the kept effort gets a
                // finish even if it had none.
                if ((decision.begin != kept.start
                     && !properties.writeValue(PropertyIds::StartDate, MergeShared::dateText(decision.begin)))
                    || !properties.writeValue(PropertyIds::FinishDate, MergeShared::dateText(decision.end)))
                    throw DispatchResult::ExecError;
            }
            queuePush(PushFactory::build(eventName(TimeEffortMerged), request,
                                         {EventData(QStringLiteral("requestUserGuid"), user),
                                          EventData(QStringLiteral("srcObjGuid"), srcObjGuid)}),
                      PushToSubscribers);
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        pushes.send();
        // The answer names the source object as the client sent it, not the guid of the effort
        // that was kept.
        result->createData(QStringLiteral("srcObjGuid")).setValue(srcObjGuid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
