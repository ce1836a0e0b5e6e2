#pragma once

#include <QString>

namespace AppServer {

// "CalendarSetProperties" of the module "CalendarServer". So far only the name of its push,
// which announces a changed calendar with "guid" and "requestUserGuid" and which other modules
// send when they change a calendar.
class CalendarSetProperties
{
public:
    enum EventId {
        CalendarModified = 0,
    };

    // "CalendarSetProperties".
    static QString staticSignature();
    // 0 gives "CalendarModified"; any other id an empty text.
    static QString eventName(int eventId);

private:
    CalendarSetProperties() = delete;
};

} // namespace AppServer
