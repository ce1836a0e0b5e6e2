/*
 * Checks all objects of a request before any of them is changed: one guid that fails refuses the
 * whole request, and no object is written. Only when all pass does processSetProperties take over,
 * with the push to raise for a modified task and the task rules to run before each change. The
 * checks work on the list from targetGuids, not on the raw parameter.
 */
#include "tasksetproperties.h"

#include "access/accessvalidator.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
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
    const QStringList targets = targetGuids(request);
    // The write check runs only when every target is a live task, so a request with one unknown
    // guid and one unwritable task answers ParameterError.
    const DispatchResult::ResponseCode refusal = !targetsAreLiveTasks(request, targets) ? DispatchResult::ParameterError
                                                 : !targetsAreWritable(request, targets) ? DispatchResult::AccessDenied
                                                                                         : DispatchResult::OK;
    // Only a refusal is answered here; otherwise the event goes on to processSetProperties without
    // a result having been created.
    if (refusal != DispatchResult::OK) {
        auto* result = new DispatchResult(event);
        result->setResponseCode(refusal);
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

// Collects each guid once, in request order, and passes over objects without one: guids a, a,
// none, b give a, b. targetsAreWritable compares list sizes and depends on there being no
// duplicates.
QStringList TaskSetProperties::targetGuids(RequestEvent* request)
{
    QStringList guids;
    const QVariant objects = request->param(QStringLiteral("objects")).value;
    for (const QJsonValue& value : QJsonArray::fromVariantList(objects.toList())) {
        const QString guid = value.toObject().value(QStringLiteral("guid")).toString();
        if (!guid.isEmpty() && !guids.contains(guid))
            guids.append(guid);
    }
    return guids;
}

bool TaskSetProperties::targetsAreLiveTasks(RequestEvent* request, const QStringList& guids)
{
    Database* db = databaseOf(request->session());
    // Without a database no target can be looked up, so the request goes on to
    // processSetProperties instead of being answered as a wrong parameter.
    if (!db)
        return true;
    Utility::SqlUtil util(db);
    for (const QString& guid : guids) {
        if (!util.isLiveEntity(guid, TaskServer::TaskEntityType))
            return false;
    }
    return true;
}

bool TaskSetProperties::targetsAreWritable(RequestEvent* request, const QStringList& guids)
{
    Database* db = databaseOf(request->session());
    if (!db || guids.isEmpty())
        return true;
    const QStringList writable = AccessValidator::instance()->contextAccessFilter(
        db, AccessValidator::requestUserGuid(request), guids, AccessTypeIds::WriteContext);
    // The filter keeps the guids the user may write, so equal sizes mean none was dropped: three
    // asked and two returned gives false.
    return writable.size() == guids.size();
}

} // namespace AppServer
