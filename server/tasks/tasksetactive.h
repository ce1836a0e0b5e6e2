#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TaskSetActive" of the module "TaskServer": the requesting user marks a task as active for
// itself ("activeState" true: a "favorite" link from the user to the task) or unmarks it
// (false: the link goes), and the task's private modification time of the user is stamped.
// Active states are per user; setting the present state again changes nothing else and answers
// OK.
//
// Every reader of the task may do it: a live task with read_context, no write right. Answers OK
// with "guid" and "activeState" (as received) and, after the commit, sends "ActiveStateChanged"
// with "guid" and "activeState" (bool) to the requesting user's sessions only. A missing "guid"
// answers ParameterError "Missing guid", a missing "activeState" ParameterError "Missing state",
// a guid that names no live task ParameterError, a task outside the requester's read_context
// (another user's private task included) AccessDenied, a failed link change ExecError; none of
// them changes anything or pushes.
class TaskSetActive : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        ActiveStateChanged = 0,
    };

    TaskSetActive() = default;

    // "TaskSetActive".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "ActiveStateChanged"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
