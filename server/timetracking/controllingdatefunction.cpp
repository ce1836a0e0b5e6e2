/*
 * Checks the input that the date functions share and reports a failure by throwing a response
 * code, which the calling function has to catch.
 */
#include "controllingdatefunction.h"

#include "protocol/requestevent.h"
#include "session/session.h"

namespace AppServer {

ControllingDateFunction::ControllingDateFunction(int eventType)
    : m_eventType(eventType)
{
}

QString ControllingDateFunction::requiredSource(RequestEvent* request, DispatchResult* result)
{
    const QString source = getStringParameter(QStringLiteral("srcObjGuid"), request, result);
    // Only a null text is refused here; an empty one is returned for the caller to judge.
    if (source.isNull())
        throw DispatchResult::ParameterError;
    if (!databaseOf(request->session()))
        throw DispatchResult::ExecError;
    return source;
}

} // namespace AppServer
