#pragma once

#include <QJsonObject>

namespace AppServer {

class DispatchResult;
class ProtocolEvent;

// What a calendar's new colour causes, for one object of a "CalendarSetProperties" request
// ({"guid", property values by name}) that passed the function's checks, so only for a
// calendar the requester may write. Call it inside the request's transaction, before the
// object's values are written: when "color" differs from the calendar's stored colour, the
// calendar's upcoming events of that colour take the new one
// (CalendarServer::SharedFunctionality::handleBeforeColorChange). The recolouring thereby
// commits with the colour write or not at all. Raises DispatchResult::ExecError when an event
// could not be recoloured, which fails the whole request.
void onBeforeCalendarSetProperties(ProtocolEvent* event, const QJsonObject& object);

// The two steps around "UserSetProperties" that keep a user's own calendar named after the
// user. The before-call step notes, on the request, the names stored before the write (first
// name, last name, user name) of every user object it names. The after-call step acts only on
// a request that answered OK, which means its writes are committed: for every noted user whose
// stored names now differ from the noted ones and who has a calendar (attachedCalendar), the
// calendar takes the name "<first name> <last name>" (the first name alone without a last
// name; the user name when both are empty), is touched and announced as "CalendarModified"
// {"guid", "requestUserGuid"} to every subscriber after its own commit. A user write refused or
// rolled back changes no calendar. Neither step changes the response.
void onBeforeCalendarSetUserProperties(ProtocolEvent* event);
void onAfterCalendarSetUserProperties(ProtocolEvent* event, DispatchResult* result);

} // namespace AppServer
