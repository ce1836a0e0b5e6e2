/*
 * Deletes one effort of the requester and tells the subscribers. Parameters and ownership are
 * checked first; the deletion and the queuing of the push then share one transaction. A thrown
 * response code skips whatever follows and becomes the answer's code, and the push leaves after a
 * successful commit.
 */
#include "timeeffortdelete.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "session/session.h"
#include "timetracking/timeeffortserversharedfunctionality.h"

namespace AppServer {

QString TimeEffortDelete::staticSignature()
{
    return QStringLiteral("TimeEffortDelete");
}

QString TimeEffortDelete::signature() const
{
    return staticSignature();
}

QString TimeEffortDelete::eventName(int eventId)
{
    return eventId == TimeEffortDeleted ? QStringLiteral("TimeEffortDeleted") : QString();
}

void TimeEffortDelete::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString guid = getStringParameter(QStringLiteral("guid"), request, result);
        // A null guid is refused here; an empty text goes on to the ownership check.
        if (guid.isNull())
            throw DispatchResult::ExecError;
        // The list the client shows the effort in (a task's, a project's or a tag's); it only
        // travels back so that clients know which list to reload.
        const QString srcObjGuid = getStringParameter(QStringLiteral("srcObjGuid"), request, result);
        // An empty text is accepted, since the value takes no part in the deletion and is handed
        // back as it came, in the push and in the answer.
        if (srcObjGuid.isNull())
            throw DispatchResult::ExecError;
        // Only the owner deletes, the administrator included.
        if (!AccessValidator::instance()->verifyCreator(event, guid))
            throw DispatchResult::AccessDenied;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;

        // Declared before the transaction's block because the batch has to outlive it: the push is
        // queued inside and sent after the commit.
        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            {
                // The block of its own ends the life of this object before the push is queued and
                // the transaction committed.
                TimeEffortServer::SharedFunctionality shared(session);
                // False also for an entity of another type: nothing but efforts goes here.
                if (!shared.deleteEffort(guid))
                    throw DispatchResult::ExecError;
            }
            queuePush(PushFactory::build(eventName(TimeEffortDeleted), request,
                                         {EventData(QStringLiteral("guid"), guid),
                                          EventData(QStringLiteral("requestUserGuid"),
                                                    AccessValidator::requestUserGuid(event)),
                                          EventData(QStringLiteral("srcObjGuid"), srcObjGuid)}),
                      PushToSubscribers);
            // A failed commit throws past both the sending of the push and the filling of the
            // answer, which then carries ExecError without the guids.
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->createData(QStringLiteral("srcObjGuid")).setValue(srcObjGuid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
