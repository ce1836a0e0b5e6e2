/*
 * Handles a request to delete a task by marking its entity as deleted. onDoStuff goes from the
 * cheap checks to the ones that need the database, then marks the entity inside a transaction and
 * queues the push there. The push is sent only once the commit has succeeded. A failed step throws
 * a response code, which skips the remaining steps and still ends in sigDone.
 */
#include "taskdelete.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "tasks/taskserver.h"

namespace AppServer {

QString TaskDelete::staticSignature()
{
    return QStringLiteral("TaskDelete");
}

QString TaskDelete::signature() const
{
    return staticSignature();
}

QString TaskDelete::eventName(int eventId)
{
    return eventId == TaskDeleted ? QStringLiteral("TaskDeleted") : QString();
}

void TaskDelete::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        if (!AccessValidator::instance()->validateAccess(event, AccessTypeIds::WriteTask))
            throw DispatchResult::AccessDenied;
        const QString guid = getStringParameter(QStringLiteral("guid"), request, result);
        // Only a null guid counts as missing; an empty one goes on to the type check.
        if (guid.isNull())
            throw DispatchResult::ParameterError;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        if (DbEntityCache::instance()->entityTypeIdFromGuid(guid, db) != TaskServer::TaskEntityType) {
            result->message = QStringLiteral("Wrong entity type.");
            throw DispatchResult::ParameterError;
        }
        // Deleting again would push the deletion again for nothing.
        if (!Utility::SqlUtil(db).isLiveEntity(guid, TaskServer::TaskEntityType))
            throw DispatchResult::ParameterError;
        // Comes after the live check, so a deleted task gives ParameterError even to a requester
        // without write_context.
        if (!AccessValidator::instance()->hasContextAccess(session, guid, AccessTypeIds::WriteContext))
            throw DispatchResult::AccessDenied;

        // Declared outside the inner block so that it outlives the transaction; a throw before
        // send() skips the sending.
        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive() || !Utility::SqlUtil(session).markAsDeleted(guid)) {
                result->message = QStringLiteral("deletion failed");
                throw DispatchResult::ExecError;
            }
            queuePush(PushFactory::build(eventName(TaskDeleted), request, {EventData(QStringLiteral("guid"), guid)}),
                      PushToSubscribers);
            if (!transaction.commit()) {
                result->message = QStringLiteral("deletion failed");
                throw DispatchResult::ExecError;
            }
        }
        // The inner block has ended, so the transaction object is already gone when subscribers
        // are told.
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
