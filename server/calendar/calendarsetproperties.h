#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "CalendarSetProperties" of the module "CalendarServer": "objects" (a list of maps, each with
// the "guid" of a calendar and the properties to write by name) in, no data out. The generic
// property write over the calendar bundle (ServerFunction::processSetProperties): remote
// origin, so only name, annotation, color, subscribedUsers, relatedCalendars, publishedBy and
// timezone are writable. Every calendar named must be the requester's to write
// (CalendarServer::SharedFunctionality::mayWriteCalendar); one that is not refuses the whole
// request (AccessDenied). A new colour recolours the calendar's upcoming events of the old
// one inside the same transaction (onBeforeCalendarSetProperties), so both commit or neither.
// Guids of other entities are skipped. After the commit each written calendar is announced as
// "CalendarModified" {"guid", "requestUserGuid"} to every subscriber.
//
// Its push is sent by other functions and modules too, whenever they change a calendar.
class CalendarSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        CalendarModified = 0,
    };

    CalendarSetProperties() = default;

    // "CalendarSetProperties".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "CalendarModified"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
