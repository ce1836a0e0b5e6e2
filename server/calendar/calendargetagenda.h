#pragma once

#include "functions/serverfunction.h"

#include <QDateTime>
#include <QVariantList>

namespace AppServer {

class Session;

// "CalendarGetAgenda" of the module "CalendarServer": what belongs into one user's agenda for
// a date range, unexpanded. "userGuid" (required), "from" and "to" (UTC "yyyy-MM-dd hh:mm:ss";
// an absent one sets the message "Missing <name>", an absent or unreadable one leaves that
// side of the range open).
//
// Answers OK with "objects": first, when the user has an own calendar, {"calendarGuid",
// "events"} with its events as CalendarGetEvents lists them; then, per other calendar that
// holds events the user participates in, {"calendarGuid", "events", "writeAccess"}, in no
// defined order. Every event is listed once, the own calendar's first. Participations in
// events that belong to no calendar or to one the requester may not read are left out.
// Write access as in CalendarGetEvents: an entry and its events carry "writeAccess": false
// when the requester may not change them; the own calendar's entry has the key only then
// (another user's agenda). All participations are read, none dropped for a cap.
//
// ParameterError when "userGuid" is absent or no live user; AccessDenied for another user's
// agenda without write_user. Either without data.
class CalendarGetAgenda : public ServerFunction
{
    Q_OBJECT

public:
    CalendarGetAgenda() = default;

    // "CalendarGetAgenda".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    static QVariantList agendaOf(Session* session, const QString& userGuid, const QDateTime& from,
                                 const QDateTime& to);
};

} // namespace AppServer
