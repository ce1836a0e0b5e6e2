#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>

namespace AppServer {

class ProtocolEvent;

// What one change of a project causes, for one object of a "ProjectSetProperties" request
// ({"guid", property values by name}) that passed the function's checks. Call it inside the
// request's transaction, with its PushBatch open, before the object's values are written (the
// project's current values are compared with the new ones):
//  - "responsibleUser": ProjectServer::SharedFunctionality::handleBeforeResponsibleUserChange;
//  - "subscribedUsers": ProjectServer::SharedFunctionality::handleBeforeSubscribedUsersChange;
//  - "color" differing from the project's: when the project has a calendar, its upcoming events
//    of the calendar's old colour take the new one, then the calendar's colour is written;
//  - "name" differing from the project's: the project's calendar takes the name.
// A calendar changed here is announced as "CalendarModified" with "guid" and "requestUserGuid"
// to every subscriber, once per calendar and request: touchedCalendars (may be null: once per
// call) collects the calendars announced so far and lives for one request.
//
// Nothing for an event that is not a request or an object without "guid". Raises
// DispatchResult::ExecError when a calendar write fails, which fails the whole request.
void onBeforeProjectSetProperties(ProtocolEvent* event, const QJsonObject& object,
                                  QSet<QString>* touchedCalendars = nullptr);

} // namespace AppServer
