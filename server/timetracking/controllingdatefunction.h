#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

class RequestEvent;

// What the date functions of the module "ControllingServer" share: the type of date they serve
// and the object a request asks about.
class ControllingDateFunction : public ServerFunction
{
    Q_OBJECT

protected:
    // eventType: a ControllingServer::SharedFunctionality::EventType.
    explicit ControllingDateFunction(int eventType);

    // "srcObjGuid" of request. Throws ParameterError ("Missing srcObjGuid" in result) when it is
    // absent and ExecError when the session has no database.
    static QString requiredSource(RequestEvent* request, DispatchResult* result);

    const int m_eventType;
};

} // namespace AppServer
