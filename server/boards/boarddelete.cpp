/*
 * Marks a board as deleted and tells the subscribers once that is committed. The checks run from
 * cheap to specific: bound rights, the parameter, the database, a live board, then the write right
 * on it. A failed check throws its response code past the transaction and the sending, straight to
 * the catch that stores it in the result.
 */
#include "boarddelete.h"

#include "access/accessvalidator.h"
#include "boards/boardserver.h"
#include "db/sqltransaction.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

namespace AppServer {

QString BoardDelete::staticSignature()
{
    return QStringLiteral("BoardDelete");
}

QString BoardDelete::signature() const
{
    return staticSignature();
}

QString BoardDelete::eventName(int eventId)
{
    return eventId == BoardDeleted ? QStringLiteral("BoardDeleted") : QString();
}

void BoardDelete::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        if (BoardServer::isContextBound(event))
            throw DispatchResult::AccessDenied;
        const QString guid = getStringParameter(QStringLiteral("guid"), request, result);
        // Null stands for an absent parameter; a guid that is present but empty passes here and is
        // left to the live-board check.
        if (guid.isNull())
            throw DispatchResult::ParameterError;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        if (!Utility::SqlUtil(db).isLiveEntity(guid, BoardServer::BoardEntityType))
            throw DispatchResult::ParameterError;
        if (!AccessValidator::instance()->hasContextAccess(session, guid, AccessTypeIds::WriteContext))
            throw DispatchResult::AccessDenied;

        // Declared outside the block below so that it outlives the transaction: the push queued in
        // there waits for send(), which a throw skips.
        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            // The order matters: without an active transaction the board is not marked at all.
            if (!transaction.isActive() || !Utility::SqlUtil(session).markAsDeleted(guid))
                throw DispatchResult::ExecError;
            queuePush(PushFactory::build(eventName(BoardDeleted), request, {EventData(QStringLiteral("guid"), guid)}),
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
