#pragma once

#include "calendar/calendarserver.h"
#include "functions/serverfunction.h"

#include <QHash>
#include <QJsonArray>

namespace AppServer {

// "CalendarGetEvents" of the module "CalendarServer": the event series of calendars that touch
// a date range, unexpanded. "calendarGuids" (list; absent reads as empty), "from" and "to"
// (UTC "yyyy-MM-dd hh:mm:ss"; an absent one sets the message "Missing <name>", an absent or
// unreadable one leaves that side of the range open). Always OK with "objects": per requested
// guid, in order and with repeats, {"calendarGuid", "events": [event objects], "writeAccess"}.
//
// The events: those shown in the calendar and in the calendars of its project's sub-projects
// (CalendarServer::SharedFunctionality::enumerateEvents, default properties), without the
// events whose own calendar the requester may not read. A calendar the requester may not read
// lists none and is not writable; a guid that is no live calendar lists none and is writable
// exactly for holders of write_project. An event carries "writeAccess": false when its listed
// calendar or its own calendar is not writable for the requester (mayWriteCalendar), since a
// change must be allowed in both; writable events leave the key out.
class CalendarGetEvents : public ServerFunction
{
    Q_OBJECT

public:
    CalendarGetEvents() = default;

    // "CalendarGetEvents".
    static QString staticSignature();
    QString signature() const override;

    // The flags of a listing a requester sees: shown events, sub-project calendars, readable only.
    static int listingFlags();
    // Sets "writeAccess": false on each event (with its "parent") that the requester may not
    // change: all of them unless calendarWritable, else those whose own calendar is not
    // writable. writable caches mayWriteCalendar per calendar guid across calls.
    static void markReadOnlyEvents(CalendarServer::SharedFunctionality& store, QJsonArray& events,
                                   bool calendarWritable, QHash<QString, bool>& writable);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
