#pragma once

#include <QJsonObject>
#include <QString>

namespace AppServer {

class ProtocolEvent;

// Side effects of task changes. The functions call them at the point where their change is
// decided: inside their transaction, after the object passed every check and before its values
// are written, so everything they write or queue commits or rolls back with the request.

// The task change rules for one checked object of "TaskSetProperties", in the order status,
// responsible user, subscribers (each only when the object has that member; a null status counts
// as an empty name). Meant as the request's ServerFunction::BeforeWriteFunc: a failing rule
// raises DispatchResult::ExecError, which fails and rolls back the whole request.
void onBeforeTaskSetProperties(ProtocolEvent* event, const QJsonObject& object);

// The notices of "TaskSetProject" for the task "taskGuid" moving to "projectGuid" (empty: out
// of every project): a removal notice to the subscribers of the current project and an addition
// notice to those of the new one, each created by its project and related to the task. Nothing
// when the task already is in that project. Call it after the request's checks, before the links
// change. A notice that cannot be sent is logged and does not stop the move.
//
// Only readers of the task receive a notice, judged as the rows stand: called before the links
// change, the addition notice misses the subscribers who read the task only through its new
// project. A caller that can should use the two halves below instead.
void onBeforeTaskSetProject(ProtocolEvent* event);

// The removal notice of a move of taskGuid out of projectGuid (nothing for an empty project):
// call it while the task still lies in that project.
void notifyTaskRemovedFromProject(ProtocolEvent* event, const QString& taskGuid, const QString& projectGuid);
// The addition notice of a move of taskGuid into projectGuid (nothing for an empty project):
// call it once the task lies in that project, inside the same transaction.
void notifyTaskAddedToProject(ProtocolEvent* event, const QString& taskGuid, const QString& projectGuid);

} // namespace AppServer
