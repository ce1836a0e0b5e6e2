#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "CalendarSaveEvent" of the module "CalendarServer": "tgtEvent" (an event in the record form
// of CalendarEvent) in, no data out. Saves the event through the calendar store, which checks
// the requester's write right on the stored calendars and the event's targets. When an edit
// splits a series, "srcEvent" carries the series being split, as changed by the edit; it is
// saved first, under its own right check, and both saves commit together or not at all.
//
// Answers: OK; AccessDenied when the requester may not write a calendar either save touches;
// ParameterError when a guid names no live event or a participant or work item is no valid
// target; ExecError when a save stores nothing. Any failure keeps nothing and pushes nothing.
// After the commit: "SavedEvent" {"requestUserGuid"} to every subscriber, or, when the saves
// created calendars, instead one "CalendarModified" {"guid", "requestUserGuid"} of the module's
// "CalendarSetProperties" per calendar saved into (source first).
class CalendarSaveEvent : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        SavedEvent = 0,
    };

    CalendarSaveEvent() = default;

    // "CalendarSaveEvent".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "SavedEvent"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
