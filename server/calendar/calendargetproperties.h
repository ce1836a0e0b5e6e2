#pragma once

#include "functions/serverfunction.h"

#include <QStringList>

namespace AppServer {

class Session;

// "CalendarGetProperties" of the module "CalendarServer": the generic property read
// (ServerFunction::processGetProperties) of the calendar bundle: "guids" and "properties" in,
// "objects" out. Only calendars the requester may read (CalendarServer::SharedFunctionality::
// mayReadCalendar) are answered; other guids are left out like unknown ones. ParameterError
// when "guids" or "properties" is absent.
class CalendarGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    CalendarGetProperties() = default;

    // "CalendarGetProperties".
    static QString staticSignature();
    QString signature() const override;

    // Of guids, in order, the live calendars the session's user may read.
    static QStringList readableCalendars(Session* session, const QStringList& guids);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
