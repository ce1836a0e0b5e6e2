#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TaskSetProperties" of the module "TaskServer": the generic property write of the task bundle
// (ServerFunction::processSetProperties). "objects" (list of maps with "guid" and values) in.
//
// Every non-empty guid must name a live task, else ParameterError before anything is read
// further. A task outside the requester's write_context (another user's private task included,
// and a task a reader only reads) or one the requester lacks write_task for makes the request
// AccessDenied, before anything is written: a reader's change is never confirmed as done. For each remaining task, inside the one transaction and before its values are
// written, the task rules run (onBeforeTaskSetProperties: stamps, notices, pending walk,
// subscription pushes); then its values are written and it is stamped for the requester. After
// the commit "TaskModified" with "guid" and "requestUserGuid" goes to every subscriber, once per
// written task, together with what the rules queued. Answers OK without data; ParameterError
// when "objects" is absent or names a property the bundle lacks; ExecError when a write failed
// or was refused (a read-only property, a refused link). A refusal keeps nothing of any object.
class TaskSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        TaskModified = 0,
        // Raised by the subscriber rule for each user added to or removed from a task.
        TaskModifiedSubscription = 1,
    };

    TaskSetProperties() = default;

    // "TaskSetProperties".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "TaskModified", 1 "TaskModifiedSubscription"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // The distinct non-empty guids of the request's "objects"; none when "objects" is absent
    // (the generic write answers that).
    static QStringList targetGuids(RequestEvent* request);
    // Whether every guid names a live task.
    static bool targetsAreLiveTasks(RequestEvent* request, const QStringList& guids);
    // Whether the requester holds write_context on every guid.
    static bool targetsAreWritable(RequestEvent* request, const QStringList& guids);
};

} // namespace AppServer
