/*
 * Moves a task's status after a toggle according to whether any effort on it still runs. The
 * trigger first drops failed toggles, objects that are no tasks and requesters who may not write
 * the task. Inside one transaction it then counts the running efforts, lets nextStatus choose from
 * that count and the current status name, and writes the result once the task's status rules
 * agree. A null text means there is nothing to change and ends the run without a write or a push.
 * The push is queued before the commit but sent after it.
 */
#include "timeefforttriggers.h"

#include "access/accessvalidator.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "functions/serverfunction.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/statusdb.h"
#include "session/session.h"
#include "tasks/taskserversharedfunctionality.h"
#include "tasks/tasksetproperties.h"
#include "timetracking/timeeffortserver.h"

#include <QDebug>

namespace AppServer {

// File-local helpers, named so that no other file of the library meets them in a unity batch.
namespace TimeEffortTriggersDetail {

// Status ids of the status registry.
constexpr qint32 StatusOpen = 3;
constexpr qint32 StatusClosed = 4;
constexpr qint32 StatusPending = 6;
constexpr qint32 StatusPaused = 8;
constexpr qint32 StatusDeferred = 9;

// Whether an effort of the task runs, of any user; -1 when the query failed.
int hasRunningEffort(Database* db, qint32 taskId)
{
    OrvoSqlQuery query(db);
    // An effort counts as running while it has no row in field_finishdate_data. COUNT(*) gives one
    // row even when nothing matches, so a failing next() is an error and not a count of zero.
    query.prepare(QStringLiteral(
        "SELECT COUNT(*) FROM entity_data ed"
        " JOIN field_relative_data r ON r.entity_id = ? AND r.field_value_id = ed.entity_id"
        " JOIN field_relative_options o ON o.id = r.field_option_id AND o.field_value = ?"
        " WHERE ed.entity_type = ? AND ed.deleted = 0"
        " AND NOT EXISTS (SELECT 1 FROM field_finishdate_data f WHERE f.entity_id = ed.entity_id)"));
    // The placeholders are positional, so task id, link option and entity type must be bound in
    // exactly this order.
    query.addBindValue(taskId);
    query.addBindValue(DbRelationCache::instance()->dbOptionFromType(TimeEffortServer::EffortLinkType));
    query.addBindValue(DbEntityCache::instance()->dbIdFromEntityType(TimeEffortServer::TimeEffortEntityType, db));
    if (!query.exec() || !query.next()) {
        qDebug().noquote() << Q_FUNC_INFO << "running efforts not counted for task" << taskId;
        return -1;
    }
    return query.value(0).toInt() > 0 ? 1 : 0;
}

// The status the task moves to, or a null text when it keeps its own.
QString nextStatus(const QString& current, bool running)
{
    const StatusDb* statuses = StatusDb::instance();
    if (running) {
        // With an effort running, "closed" gives "pending"; a task that is already "pending"
        // matches none of the four and gives a null text, so it is not written again.
        for (qint32 id : {StatusOpen, StatusPaused, StatusDeferred, StatusClosed}) {
            if (current == statuses->statusNameFromId(id))
                return statuses->statusNameFromId(StatusPending);
        }
        return QString();
    }
    return current == statuses->statusNameFromId(StatusPending) ? statuses->statusNameFromId(StatusPaused)
                                                                 : QString();
}

} // namespace TimeEffortTriggersDetail

void onAfterTimeEffortToggle(ProtocolEvent* event, DispatchResult* result)
{
    using namespace TimeEffortTriggersDetail;
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request || !result || result->responseCode != DispatchResult::OK)
        return;
    const QString task = ServerFunction::getStringParameter(QStringLiteral("srcObjGuid"), request, nullptr);
    Session* session = request->session();
    Database* db = session ? session->database() : nullptr;
    if (task.isEmpty() || !db)
        return;
    if (DbEntityCache::instance()->entityTypeIdFromGuid(task, db) != EntityTypeIds::Task
        || !AccessValidator::instance()->mayWriteObject(event, task))
        return;

    // Declared outside the transaction's block so that it outlives it and send() can follow the
    // commit.
    ServerFunction::PushBatch pushes(session);
    {
        SqlTransaction transaction(db);
        if (!transaction.isActive())
            return;
        // A failed count is negative and must end the run here: taken as "none running", it would
        // turn a "pending" task into "paused".
        const int running = hasRunningEffort(db, DbEntityCache::instance()->entityIdFromGuid(task, db));
        if (running < 0)
            return;
        PropertyAccess status(session, BundleIds::Task, task, PropertyAccess::Local);
        const QString next = nextStatus(status.readValue(PropertyIds::Status).toString(), running > 0);
        if (next.isNull())
            return;
        // The order matters: the status rules run first, and when they refuse, the short-circuit
        // keeps the status from being written.
        if (!TaskServer::SharedFunctionality(session).handleBeforeStatusChange(task, next)
            || !status.writeValue(PropertyIds::Status, next)) {
            qDebug().noquote() << Q_FUNC_INFO << "status" << next << "not set on task" << task;
            return;
        }
        ServerFunction::queuePush(
            PushFactory::build(TaskSetProperties::eventName(TaskSetProperties::TaskModified),
                               EventTarget(TaskServer::staticName(), TaskSetProperties::staticSignature()),
                               {EventData(QStringLiteral("guid"), task),
                                EventData(QStringLiteral("requestUserGuid"), session->userGuid())}),
            ServerFunction::PushToSubscribers);
        if (!transaction.commit())
            return;
    }
    pushes.send();
}

} // namespace AppServer
