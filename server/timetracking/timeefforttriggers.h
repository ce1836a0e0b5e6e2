#pragma once

namespace AppServer {

class DispatchResult;
class ProtocolEvent;

// The after-call trigger of "TimeEffortToggle": brings the status of the toggled object, when it
// is a task, in line with its running efforts. While an effort of the task runs (of any user), an
// "open", "paused", "deferred" or "closed" task becomes "pending"; once none runs, a "pending"
// task becomes "paused"; any other status stays. Only for a toggle that answered OK and only when
// the requester may write the task. The change runs the task's status rules
// (TaskServer::SharedFunctionality::handleBeforeStatusChange) and the status write in one
// transaction of its own, and "TaskModified" is pushed after its commit. Never changes the
// response; a failure is logged and leaves the task as it was.
void onAfterTimeEffortToggle(ProtocolEvent* event, DispatchResult* result);

} // namespace AppServer
