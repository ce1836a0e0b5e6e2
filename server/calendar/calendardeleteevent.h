#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "CalendarDeleteEvent" of the module "CalendarServer": "guid" (an event) in, no data out.
// Soft-deletes the event when the requester may write its calendar and every calendar it is
// shown in (CalendarServer::SharedFunctionality::mayWriteCalendar on the stored calendars).
//
// Answers: OK; ParameterError with "Missing guid" without "guid"; AccessDenied when a calendar
// of the event is not the requester's to write; ExecError when the guid names no live event or
// the delete failed. After the commit it announces the change as "SavedEvent"
// {"requestUserGuid"} of "CalendarSaveEvent": addressed to the subscribers of the event's
// calendars and the requester, or, when those calendars have no subscribers, to every
// subscriber of the push.
class CalendarDeleteEvent : public ServerFunction
{
    Q_OBJECT

public:
    CalendarDeleteEvent() = default;

    // "CalendarDeleteEvent".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
