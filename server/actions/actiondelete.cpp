/*
 * Deletes an action by setting a flag on its entity row, then tells the subscribers. onDoStuff
 * first looks up the action's source object, because the write right is tested on that object and
 * the push names it as the parent. The update runs in a transaction, and the push queued inside it
 * is sent only after the commit.
 */
#include "actiondelete.h"

#include "access/accessvalidator.h"
#include "actions/actionserver.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "session/session.h"

namespace AppServer {

QString ActionDelete::staticSignature()
{
    return QStringLiteral("ActionDelete");
}

QString ActionDelete::signature() const
{
    return staticSignature();
}

QString ActionDelete::eventName(int eventId)
{
    // The clients of this module listen for the message module's name.
    return eventId == ActionDeleted ? QStringLiteral("MailDeleted") : QString();
}

void ActionDelete::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString guid = getStringParameter(QStringLiteral("guid"), request, result);
        if (guid.isNull())
            throw DispatchResult::ExecError;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        QString sourceGuid;
        // One call does both the live check and the lookup, and its code is answered unchanged:
        // ParameterError for a guid that names no live action, AccessDenied for an action without
        // a source object.
        const DispatchResult::ResponseCode check = ActionServer::sourceOfAction(session, guid, &sourceGuid);
        if (check != DispatchResult::OK)
            throw check;
        if (!AccessValidator::instance()->mayWriteObject(event, sourceGuid))
            throw DispatchResult::AccessDenied;

        // Outlives the transaction below, so a failed update or commit skips send() and no client
        // hears of a deletion that did not happen.
        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            OrvoSqlQuery update(db);
            // The row stays in the table. A second request for the same guid no longer finds a
            // live action and ends at the sourceOfAction check, before this statement.
            update.prepare(QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"));
            update.addBindValue(guid);
            if (!db->exec(update)) {
                result->message = QStringLiteral("Failed to delete Action");
                throw DispatchResult::ExecError;
            }
            const QList<EventData> data{
                EventData(QStringLiteral("guid"), guid),
                EventData(QStringLiteral("parentObjGuid"), sourceGuid),
            };
            queuePush(PushFactory::build(eventName(ActionDeleted), request, data), PushToSubscribers);
            // The commit can fail after the update succeeded, so it sets the same message; the
            // catch below adds only the code.
            if (!transaction.commit()) {
                result->message = QStringLiteral("Failed to delete Action");
                throw DispatchResult::ExecError;
            }
        }
        pushes.send();
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
