/*
 * Marks one message as deleted for its creator and tells the users concerned. Each check throws a
 * response code, and one catch turns it into the answer, so success and refusal both leave through
 * sigDone. Checks, recipient lookup, update and commit share one transaction; the push is built
 * after the commit and sent once the answer is filled in.
 */
#include "maildelete.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "messaging/mailserversharedfunctionality.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "session/session.h"

namespace AppServer {

QString MailDelete::staticSignature()
{
    return QStringLiteral("MailDelete");
}

QString MailDelete::signature() const
{
    return staticSignature();
}

QString MailDelete::eventName(int eventId)
{
    return eventId == MailDeleted ? QStringLiteral("MailDeleted") : QString();
}

void MailDelete::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        // An empty guid is still a valid variant, so it passes this test and is left to the
        // liveness check.
        const QVariant guidParam = request->param(QStringLiteral("guid")).value;
        if (!guidParam.isValid()) {
            result->message = QStringLiteral("Missing guid");
            throw DispatchResult::ParameterError;
        }
        const QString guid = guidParam.toString();
        Session* session = event->session();
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        Database* db = session->database();

        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            const MailServer::SharedFunctionality store(session);
            // Liveness comes before ownership: a second delete of the same message ends here with
            // ParameterError, whoever asks.
            if (!store.isLiveMail(guid))
                throw DispatchResult::ParameterError;
            if (!AccessValidator::instance()->verifyCreator(event, guid))
                throw DispatchResult::AccessDenied;
            // Read before the flag is set, while the message is still live.
            const QStringList receivers = store.concernedUsers(guid);
            OrvoSqlQuery update(db);
            update.prepare(QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"));
            update.addBindValue(guid);
            // A failed update short-circuits past the commit; the throw then leaves the block with
            // the transaction uncommitted.
            if (!db->exec(update) || !transaction.commit()) {
                result->message = QStringLiteral("Failed to delete Mail");
                throw DispatchResult::ExecError;
            }
            PushProtocol* push =
                PushFactory::build(eventName(MailDeleted), request, {EventData(QStringLiteral("guid"), guid)});
            push->setRecipients(receivers);
            queuePush(push, PushToSubscribers);
        }
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
        pushes.send();
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
