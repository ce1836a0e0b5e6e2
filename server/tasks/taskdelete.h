#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TaskDelete" of the module "TaskServer": soft-deletes the task "guid" (its rows, links and
// files stay). After the commit "TaskDeleted" with "guid" goes to every subscriber.
//
// Answers OK with "guid". AccessDenied without write_task (checked before anything is read) and
// for a task outside the requester's write_context, another user's private task included;
// ParameterError "Missing guid" when "guid" is absent, "Wrong entity type." when it names no
// task, and ParameterError for a deleted task, with nothing changed and nothing pushed;
// ExecError "deletion failed" when the update failed.
class TaskDelete : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        TaskDeleted = 0,
    };

    TaskDelete() = default;

    // "TaskDelete".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "TaskDeleted"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
