/*
 * Stores one publish record inside a transaction and answers with the record as stored. Failures
 * travel as thrown response codes, raised here or by the store, and the one catch turns them into
 * the answer's code, so sigDone is emitted after success and refusal alike. The push is prepared
 * while the transaction is open but sent after the commit.
 */
#include "publishsave.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "publish/publishserversharedfunctionality.h"
#include "session/session.h"

#include <QJsonObject>

namespace AppServer {

QString PublishSave::staticSignature()
{
    return QStringLiteral("PublishSave");
}

QString PublishSave::signature() const
{
    return staticSignature();
}

QString PublishSave::eventName(int eventId)
{
    return eventId == Saved ? QStringLiteral("Saved") : QString();
}

void PublishSave::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        // An absent "publish" is an empty record: a new entity.
        const Publish record =
            Publish::fromJson(QJsonObject::fromVariantMap(request->param(QStringLiteral("publish")).value.toMap()));
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        // Declared outside the transaction's block because the answer is built from it after the
        // commit.
        Publish stored;
        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            stored = PublishServer::SharedFunctionality(session).save(record);
            // The guid comes from the stored record, not from the request: for a new entity the
            // store assigns its own.
            queuePush(PushFactory::build(eventName(Saved), request,
                                         {EventData(QStringLiteral("guid"), stored.guid()),
                                          EventData(QStringLiteral("requestUserGuid"),
                                                    AccessValidator::requestUserGuid(event))}),
                      PushToSubscribers);
            // Throwing here skips both the send and the savedPublish data, so a failed commit
            // answers ExecError without a record.
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        // Only a committed record is announced.
        pushes.send();
        result->createData(QStringLiteral("savedPublish")).setValue(stored.toJson().toVariantMap());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
