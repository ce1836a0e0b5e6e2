#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

class Session;

// "TaskSetProject" of the module "TaskServer": moves the task "taskGuid" into the project
// "projectGuid" (empty: out of every project). The task's links to its current project ("parent"
// and the five phase links) go, a "parent" link to the new project comes, and the task is
// stamped as modified by the requester.
//
// Checks, in order: write_task and write_project (AccessDenied); both parameters present
// (ParameterError "Missing taskGuid" / "Missing projectGuid"); "taskGuid" a live task and
// "projectGuid" empty or a live project (ParameterError); write_context on the task and on the
// new project (AccessDenied, another user's private task or project included).
//
// Everything else runs in one transaction: only when the project changes, the project notices
// (onBeforeTaskSetProject) and the link changes; a task already in that project is only
// stamped. A link the store refuses to remove or to add (a cycle) answers ExecError and keeps
// the old links, with no notice and no push. After the commit "ProjectChanged" with "taskGuid",
// "projectGuid", "oldProjectGuid" and "requestUserGuid" goes to every subscriber when the
// project changed. Answers OK without data.
class TaskSetProject : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        ProjectChanged = 0,
    };

    TaskSetProject() = default;

    // "TaskSetProject".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "ProjectChanged"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // The target and context checks above; throws the response code of a refusal.
    static void checkRequest(RequestEvent* request, const QString& taskGuid, const QString& projectGuid);
    // The task's "parentProject" as it stands; empty without one.
    static QString parentProjectOf(Session* session, const QString& task);
    // Replaces the links of task to current by a "parent" link to project (either may be
    // empty); false when the store failed or refused.
    static bool moveLinks(Session* session, const QString& task, const QString& current, const QString& project);
};

} // namespace AppServer
