#pragma once

#include "timetracking/controllingdatefunction.h"
#include "timetracking/controllingserver.h"

#include <QDateTime>

namespace AppServer {

class RequestEvent;

// What ControllingSetEstimatedStartDate and ControllingSetDueDate share. Parameters:
// "srcObjGuid" (required), the task or project; "eventGuid", an event to link the object to;
// "dateTime", the new date as UTC "yyyy-MM-dd hh:mm:ss"; "eventName", the event's name (absent:
// the name stays; "" stores an empty name). No event and no readable date clear the object's
// date of the function's type (ControllingServer::SharedFunctionality::setDateEvent).
//
// The order rule: once a date of this type is stored, the object's date of the other type is
// cleared when the two are out of order (a due date before the estimated start); equal dates
// stay. A request that stored no date (a named event it does not own, a clearing) never clears
// the other date.
//
// All of it runs in one transaction; after the commit "Modified" with "srcObjGuid" and
// "requestUserGuid" goes to every subscriber. Answers OK without data; ParameterError "Missing
// srcObjGuid" when it is absent, ParameterError when it names no live task or project or when
// "eventGuid" names no live event; AccessDenied without the object type's write right or
// write_context on the object; ExecError, with nothing changed and nothing pushed, when a write
// failed (the message holds the failed statement's error for a date, name or owner write).
class ControllingSetDate : public ControllingDateFunction
{
    Q_OBJECT

public:
    enum EventId {
        Modified = 0,
    };

    // eventType: a ControllingServer::SharedFunctionality::EventType.
    explicit ControllingSetDate(int eventType);

    // 0 gives "Modified"; any other id a null text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // The checks before anything is written; throws the refusal's code.
    void checkRequest(RequestEvent* request, const QString& source, const QString& eventGuid) const;
    // Clears the other type's date when it is out of order with the date now stored.
    void applyOrderRule(ControllingServer::SharedFunctionality& store, const QString& source) const;
};

} // namespace AppServer
