/*
 * Answers the request to create a project. After the access and database checks, EntityCreation
 * reads the requested values and creates the entity, calling back writeDefaults for status and
 * priority. Failures travel as thrown response codes to one catch, so success and failure leave
 * through the same sigDone.
 */
#include "projectcreate.h"

#include "access/accessvalidator.h"
#include "functions/entitycreation.h"
#include "projects/projectserver.h"
#include "protocol/requestevent.h"
#include "schema/prioritydb.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/statusdb.h"
#include "session/session.h"

namespace AppServer {

namespace ProjectCreateDetail {

// Kept as ids; writeDefaults looks up their names, because the two properties are written by name.
constexpr qint32 OpenStatus = 3;
constexpr qint32 NormalPriority = 2;

// Written as the server's own values; the status writer also starts the status history.
bool writeDefaults(Session* session, const QString& guid)
{
    PropertyAccess local(session, ProjectServer::ProjectBundle, guid, PropertyAccess::Local);
    // The && stops at the first failure: if the status cannot be written, the priority is not
    // tried and the result is false.
    return local.writeValue(PropertyIds::Status, StatusDb::instance()->statusNameFromId(OpenStatus))
           && local.writeValue(PropertyIds::Priority, PriorityDb::instance()->priorityNameFromId(NormalPriority));
}

} // namespace ProjectCreateDetail

QString ProjectCreate::staticSignature()
{
    return QStringLiteral("ProjectCreate");
}

QString ProjectCreate::signature() const
{
    return staticSignature();
}

QString ProjectCreate::eventName(int eventId)
{
    return eventId == ProjectCreated ? QStringLiteral("ProjectCreated") : QString();
}

void ProjectCreate::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        // Checked before the properties are read, so a requester without the right learns nothing
        // about which names are valid.
        if (!AccessValidator::instance()->validateAccess(event, AccessTypeIds::WriteProject))
            throw DispatchResult::AccessDenied;
        if (!databaseOf(event->session()))
            throw DispatchResult::ExecError;
        EntityCreation creation(request, ProjectServer::ProjectBundle, ProjectServer::ProjectEntityType);
        // Has to run before create(), which is not passed the values and relies on creation
        // holding them.
        creation.readRequestedValues();
        const QString guid = creation.create(this, eventName(ProjectCreated), ProjectCreateDetail::writeDefaults,
                                             result, QStringLiteral("Project creation failed"));
        result->createData(QStringLiteral("guid")).setValue(guid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    // Reached on both paths, so an accepted request gets exactly one result.
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
