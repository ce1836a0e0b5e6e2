/*
 * Sends a single status property through a client made for this one request and returns an
 * AsyncResult that the client's signals complete later.
 */
#include "taskstatuswrite.h"

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "framework/requestoutcome.h"
#include "protocol/eventdata.h"
#include "session/orvosession.h"
#include "session/sessionobject.h"
#include "tasks/taskclient.h"

AsyncResult* TaskStatusWrite::send(SessionObject* owner, const QString& taskGuid, TaskSemantics::Status status)
{
    auto* result = new AsyncResult(owner);
    auto* client = owner->session() && !taskGuid.isEmpty()
                       ? owner->session()->createClient<AppServer::TaskClient>(OrvoSession::Main)
                       : nullptr;
    if (!client) {
        // Without a session, a guid or a client nothing is sent, and the result is marked finished
        // without success before the caller gets it.
        result->setFinished();
        return result;
    }
    owner->busyObject()->busyDuringObjectLifetime(client);
    QObject::connect(client, &AppServer::TaskClient::sigSetTaskProperties, result, [result] {
        // Success is set first, so that whoever reacts to the finish already finds it.
        result->setSuccess();
        result->setFinished();
    });
    RequestOutcome::failOnRefusal(client, result);
    client->setTaskProperties(taskGuid, {AppServer::EventData(QStringLiteral("status"), TaskSemantics::valueFromStatus(status))});
    client->setDone();
    return result;
}
