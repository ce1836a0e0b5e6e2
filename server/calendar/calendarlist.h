#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "CalendarList" of the module "CalendarServer": the calendars a calendar view starts from.
// Answers OK with "objects", a list of maps; "properties" (names of the calendar bundle, read
// as a client reads them) adds those properties to each calendar's {"guid"} object.
//
// Without "contextGuids" (absent or empty): {"context": "currentUser", "properties": {...}}
// for the requester's own calendar, then {"context": "allProjects", "properties": {...}} for
// the all-projects calendar, each only when it exists. Both are readable by every user.
//
// With "contextGuids": per context, in request order, {"contextGuid", "properties": [{...},
// ...]} with the calendars it relates to, left out when the context is not readable to the
// requester (read_context) or relates to no calendar the requester may read
// (CalendarServer::SharedFunctionality::mayReadCalendar).
class CalendarList : public ServerFunction
{
    Q_OBJECT

public:
    CalendarList() = default;

    // "CalendarList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    static QVariantList ownCalendars(RequestEvent* request);
    static QVariantList contextCalendars(RequestEvent* request, const QStringList& contextGuids);
};

} // namespace AppServer
