/*
 * Turns a list request into a call of the task list's shared answering code with the project
 * entity type, then signals the filled result.
 */
#include "projectlist.h"

#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "tasks/tasklist.h"

namespace AppServer {

QString ProjectList::staticSignature()
{
    return QStringLiteral("ProjectList");
}

QString ProjectList::signature() const
{
    return staticSignature();
}

void ProjectList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        TaskList::answerList(request, result, EntityTypeIds::Project);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        // A code thrown while answering skips the OK above and becomes the response, so a refused
        // request still reaches sigDone.
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
