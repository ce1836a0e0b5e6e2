#include "tasksetproperties.h"

#include "protocol/requestevent.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "tasks/taskserver.h"
#include "tasks/tasktriggers.h"

#include <QJsonArray>
#include <QJsonObject>

namespace AppServer {

QString TaskSetProperties::staticSignature()
{
    return QStringLiteral("TaskSetProperties");
}

QString TaskSetProperties::signature() const
{
    return staticSignature();
}

QString TaskSetProperties::eventName(int eventId)
{
    switch (eventId) {
    case TaskModified:
        return QStringLiteral("TaskModified");
    case TaskModifiedSubscription:
        return QStringLiteral("TaskModifiedSubscription");
    default:
        return QString();
    }
}

void TaskSetProperties::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    if (!targetsAreLiveTasks(request)) {
        auto* result = new DispatchResult(event);
        result->setResponseCode(DispatchResult::ParameterError);
        Q_EMIT sigDone(event, result);
        return;
    }
    const PushFunc push = [](RequestEvent* pushRequest, const QJsonObject& object) {
        defaultPushFunc(pushRequest, object, eventName(TaskModified));
    };
    // The task rules run for each object that passed the checks, inside the transaction.
    processSetProperties(event, TaskServer::TaskBundle, push, VerifyAccessFunc(), FallbackAccessFunc(),
                         &onBeforeTaskSetProperties);
}

bool TaskSetProperties::targetsAreLiveTasks(RequestEvent* request)
{
    const QVariant objects = request->param(QStringLiteral("objects")).value;
    Database* db = databaseOf(request->session());
    if (!objects.isValid() || !db)
        return true;
    Utility::SqlUtil util(db);
    for (const QJsonValue& value : QJsonArray::fromVariantList(objects.toList())) {
        const QString guid = value.toObject().value(QStringLiteral("guid")).toString();
        if (!guid.isEmpty() && !util.isLiveEntity(guid, TaskServer::TaskEntityType))
            return false;
    }
    return true;
}

} // namespace AppServer
