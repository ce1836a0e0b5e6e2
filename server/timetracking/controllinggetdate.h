#pragma once

#include "timetracking/controllingdatefunction.h"

namespace AppServer {

// What ControllingGetEstimatedStartDate and ControllingGetDueDate share: "srcObjGuid" in; on OK
// "event", the object's date event of the function's type (ControllingServer::
// SharedFunctionality::getEventProperties, an empty map when the event is not one that reads),
// or no data when the object has none.
//
// ParameterError "Missing srcObjGuid" when it is absent; AccessDenied when the requester may not
// read the object (read_context; unknown and deleted objects are not readable either).
class ControllingGetDate : public ControllingDateFunction
{
    Q_OBJECT

public:
    // eventType: a ControllingServer::SharedFunctionality::EventType.
    explicit ControllingGetDate(int eventType);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
