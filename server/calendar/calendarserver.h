#pragma once

#include "functions/servermodule.h"
#include "schema/applicationids.h"

#include <QString>

namespace AppServer {

// The module "CalendarServer": calendars and their events. Every user has a calendar of its
// own, every project one, and one calendar gathers the events of all projects. An event's
// calendar is its parent; the calendars it is shown in are its related calendars. The logic
// the functions share lives in its SharedFunctionality (calendarserversharedfunctionality.h).
class CalendarServer : public ServerModule
{
    Q_OBJECT

public:
    // The calendar store (calendarserversharedfunctionality.h).
    class SharedFunctionality;

    static constexpr qint32 CalendarEntityType = EntityTypeIds::Calendar;
    static constexpr qint32 EventEntityType = EntityTypeIds::Event;
    static constexpr qint32 CalendarBundle = BundleIds::Calendar;
    static constexpr qint32 EventBundle = BundleIds::Event;

    CalendarServer() = default;

    // "CalendarServer".
    static QString staticName();

    QString name() const override;
    // "CalendarList", "CalendarSetProperties", "CalendarGetProperties", "CalendarSaveEvent",
    // "CalendarGetEvents", "CalendarDeleteEvent", "CalendarGetAgenda", in this order.
    void createFunctions() override;
    // The two steps around "UserSetProperties" that rename a user's calendar once the user's
    // names are committed (calendartriggers.h). A calendar's new colour needs no trigger:
    // CalendarSetProperties recolours the events inside its own transaction.
    void registerTriggerHandlers(TriggerProxy* proxy) override;
};

} // namespace AppServer
