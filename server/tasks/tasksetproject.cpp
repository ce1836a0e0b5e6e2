/*
 * Moves a task between projects in two stages: checks that write nothing, then one transaction
 * that reads the current project, sends the notices, swaps the links and stamps the task. A step
 * that fails throws a response code, which leaves the transaction's block uncommitted, skips the
 * sending of the pushes and becomes the answer in the single catch. The helpers open no
 * transaction of their own, so moveLinks relies on the caller to undo a half-done move.
 */
#include "tasksetproject.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "links/linkserver.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "tasks/taskserver.h"
#include "tasks/tasktriggers.h"

namespace AppServer {

QString TaskSetProject::staticSignature()
{
    return QStringLiteral("TaskSetProject");
}

QString TaskSetProject::signature() const
{
    return staticSignature();
}

QString TaskSetProject::eventName(int eventId)
{
    return eventId == ProjectChanged ? QStringLiteral("ProjectChanged") : QString();
}

void TaskSetProject::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        AccessValidator* validator = AccessValidator::instance();
        // A move changes what both the task and the project hold, so either missing right refuses
        // it, even when the task only leaves its project.
        if (!validator->validateAccess(event, AccessTypeIds::WriteTask)
            || !validator->validateAccess(event, AccessTypeIds::WriteProject))
            throw DispatchResult::AccessDenied;
        const QString task = getStringParameter(QStringLiteral("taskGuid"), request, result);
        if (task.isNull())
            throw DispatchResult::ParameterError;
        const QString project = getStringParameter(QStringLiteral("projectGuid"), request, result);
        // Only a null text counts as missing. An empty "projectGuid" is a valid value that takes
        // the task out of its project, so testing isEmpty() here would refuse that request.
        if (project.isNull())
            throw DispatchResult::ParameterError;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        // Throws its refusal before the transaction opens, so a refused request has neither
        // written nor queued anything.
        checkRequest(request, task, project);
        const QString user = AccessValidator::requestUserGuid(event);

        // Declared outside the transaction's block so that it outlives the commit. A throw inside
        // the block jumps past send(), so pushes queued for a change that did not commit are not
        // sent from here.
        PushBatch pushes(this);
        {
            SqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            // Read inside the transaction, so the comparison, the links to remove and
            // "oldProjectGuid" all rest on the same value. With current A and project B, the order
            // is: notice for A, links to A removed, parent link to B added, notice for B.
            const QString current = parentProjectOf(session, task);
            const bool changed = current != project;
            if (changed) {
                // Each notice goes out while its project holds the task, so that the readers
                // who reach the task only through that project are told as well.
                notifyTaskRemovedFromProject(event, task, current);
                if (!moveLinks(session, task, current, project))
                    throw DispatchResult::ExecError;
                notifyTaskAddedToProject(event, task, project);
                queuePush(PushFactory::build(eventName(ProjectChanged), request,
                                             {EventData(QStringLiteral("taskGuid"), task),
                                              EventData(QStringLiteral("projectGuid"), project),
                                              EventData(QStringLiteral("oldProjectGuid"), current),
                                              EventData(QStringLiteral("requestUserGuid"), user)}),
                          PushToSubscribers);
            }
            Utility::SqlUtil(session).touchEntity(task, user, false);
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        pushes.send();
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    // Stands after the catch so that success and every thrown response code reach the requester
    // through the same signal.
    Q_EMIT sigDone(event, result);
}

void TaskSetProject::checkRequest(RequestEvent* request, const QString& task, const QString& project)
{
    Session* session = request->session();
    {
        Utility::SqlUtil util(session);
        // An empty project skips the project half of both tests: there is no target to look up or
        // to hold rights on. Liveness comes first, so a guid that names no live task is answered
        // as a wrong parameter and not as a denied access.
        if (!util.isLiveEntity(task, TaskServer::TaskEntityType)
            || (!project.isEmpty() && !util.isLiveEntity(project, EntityTypeIds::Project)))
            throw DispatchResult::ParameterError;
    }
    AccessValidator* validator = AccessValidator::instance();
    if (!validator->hasContextAccess(session, task, AccessTypeIds::WriteContext)
        || (!project.isEmpty() && !validator->hasContextAccess(session, project, AccessTypeIds::WriteContext)))
        throw DispatchResult::AccessDenied;
}

// A task without a project gives an empty text, which compares equal to an empty "projectGuid";
// taking such a task out of its project therefore counts as no change.
QString TaskSetProject::parentProjectOf(Session* session, const QString& task)
{
    PropertyAccess access(session, TaskServer::TaskBundle, task, PropertyAccess::Local);
    return access.readValue(PropertyIds::ParentProject).toString();
}

// Removes before it adds and stops at the first failure, leaving earlier removals in place for the
// caller's rollback. The addition counts as done only when addLinks returns exactly the one
// project asked for.
bool TaskSetProject::moveLinks(Session* session, const QString& task, const QString& current, const QString& project)
{
    LinkServer::SharedFunctionality links(session);
    // Membership first, then the project's phase relations.
    static const qint32 projectLinkTypes[] = {LinkTypeIds::Parent,         LinkTypeIds::InitiationFor,
                                              LinkTypeIds::PlanningFor,    LinkTypeIds::ImplementationFor,
                                              LinkTypeIds::ControllinFor, LinkTypeIds::ClosingFor};
    if (!current.isEmpty()) {
        for (qint32 type : projectLinkTypes) {
            if (!links.removeLinks(type, task, {current}).first)
                return false;
        }
    }
    // The store refuses a link that would close a cycle (a project below the task).
    return project.isEmpty() || links.addLinks(LinkTypeIds::Parent, task, {project}).second == QStringList{project};
}

} // namespace AppServer
