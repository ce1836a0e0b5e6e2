/*
 * Handles a request to create a task and answers with the new guid. onDoStuff checks write access
 * and the session's database, then has EntityCreation read the requested values before anything is
 * created. Failed checks are thrown as response codes and caught in the same method, so success
 * and failure both leave through the one sigDone at the end.
 */
#include "taskcreate.h"

#include "access/accessvalidator.h"
#include "functions/entitycreation.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/prioritydb.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/statusdb.h"
#include "session/session.h"
#include "tasks/taskserver.h"

namespace AppServer {

QString TaskCreate::staticSignature()
{
    return QStringLiteral("TaskCreate");
}

QString TaskCreate::signature() const
{
    return staticSignature();
}

QString TaskCreate::eventName(int eventId)
{
    return eventId == TaskCreated ? QStringLiteral("TaskCreated") : QString();
}

void TaskCreate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        if (!AccessValidator::instance()->validateAccess(event, AccessTypeIds::WriteTask))
            throw DispatchResult::AccessDenied;
        if (!databaseOf(event->session()))
            throw DispatchResult::ExecError;
        EntityCreation creation(request, TaskServer::TaskBundle, TaskServer::TaskEntityType);
        creation.readRequestedValues();
        // writeDefaults is passed as a function because it needs the new guid, which is not known
        // before create runs.
        const QString guid = creation.create(this, eventName(TaskCreated), writeDefaults, result);
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

bool TaskCreate::writeDefaults(Session* session, const QString& guid)
{
    PropertyAccess access(session, TaskServer::TaskBundle, guid, PropertyAccess::Local);
    // A failed status write returns false at once and leaves the priority unwritten.
    return access.writeValue(PropertyIds::Status, StatusDb::instance()->statusNameFromId(DefaultStatusId))
           && access.writeValue(PropertyIds::Priority, PriorityDb::instance()->priorityNameFromId(DefaultPriorityId));
}

} // namespace AppServer
