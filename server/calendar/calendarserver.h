#pragma once

#include "protocol/servermodule.h"
#include "schema/applicationids.h"

#include <QString>

namespace AppServer {

// The module "CalendarServer": calendars and their events. So far only its store's recolouring
// (CalendarServer::SharedFunctionality), which a project's new colour calls, and the name of its
// "CalendarModified" push (CalendarSetProperties::eventName) exist; the module has no functions
// yet and no session creates it.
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
    // Registers no function yet.
    void createFunctions() override;
};

} // namespace AppServer
