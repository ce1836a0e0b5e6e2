/*
 * Runs a status change as two requests, each on its own client: the answer to the write starts
 * confirmStored(), and the read it sends decides the outcome. One AsyncResult spans both, so a
 * caller sees no success between the write's answer and the read's. It is also the context of the
 * connections, so no handler runs once it is gone.
 */
#include "taskstatuswrite.h"

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "framework/requestoutcome.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "session/orvosession.h"
#include "session/sessionobject.h"
#include "tasks/taskclient.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <memory>

AsyncResult* TaskStatusWrite::send(SessionObject* owner, const QString& taskGuid, TaskSemantics::Status status)
{
    auto* result = new AsyncResult(owner);
    auto* client = owner->session() && !taskGuid.isEmpty()
                       ? owner->session()->createClient<AppServer::TaskClient>(OrvoSession::Main)
                       : nullptr;
    // Without a session, a task guid or a client nothing is sent, and the result comes back
    // already finished, without success.
    if (!client) {
        result->setFinished();
        return result;
    }
    owner->busyObject()->busyDuringObjectLifetime(client);
    const QString wanted = TaskSemantics::valueFromStatus(status);
    // Shared by the two handlers below. It is set before the read starts, because the write's
    // client may be destroyed while the read is still running; without the flag, that would finish
    // the result before the read has answered.
    const auto confirmed = std::make_shared<bool>(false);
    QObject::connect(client, &AppServer::TaskClient::sigSetTaskProperties, result,
                     [owner, result, taskGuid, wanted, confirmed] {
                         *confirmed = true;
                         confirmStored(owner, result, taskGuid, wanted);
                     });
    RequestOutcome::failOnRefusal(client, result, false);
    QObject::connect(client, &QObject::destroyed, result, [result, confirmed] {
        // Neither confirmed nor refused: the connection went away.
        if (!*confirmed && !result->isFinished())
            result->setFinished();
    });
    client->setTaskProperties(taskGuid, {AppServer::EventData(QStringLiteral("status"), wanted)});
    client->setDone();
    return result;
}

void TaskStatusWrite::confirmStored(SessionObject* owner, AsyncResult* result, const QString& taskGuid,
                                    const QString& wanted)
{
    auto* client = owner->session() ? owner->session()->createClient<AppServer::TaskClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        result->setFinished();
        return;
    }
    owner->busyObject()->busyDuringObjectLifetime(client);
    QObject::connect(client, &AppServer::TaskClient::sigGetTaskProperties, result,
                     [result, taskGuid, wanted](const QJsonArray& objects) {
                         // An empty answer, or one without this guid, counts as not stored, since
                         // any_of yields false when nothing matches. If "Closed" was wanted and
                         // the task still reads "Open", the result gets the access-denied code.
                         const bool stored = std::any_of(objects.begin(), objects.end(), [&](const QJsonValue& value) {
                             const QJsonObject object = value.toObject();
                             return object.value(QStringLiteral("guid")).toString() == taskGuid
                                 && object.value(QStringLiteral("status")).toString() == wanted;
                         });
                         if (stored)
                             result->setSuccess();
                         else
                             result->setError(int(AppServer::DispatchResult::AccessDenied));
                         result->setFinished();
                     });
    RequestOutcome::failOnRefusal(client, result);
    client->getTaskProperties({taskGuid}, {QStringLiteral("status")});
    client->setDone();
}
