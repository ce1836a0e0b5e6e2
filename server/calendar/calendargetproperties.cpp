#include "calendargetproperties.h"

#include "calendar/calendarserversharedfunctionality.h"
#include "db/readonlysqltransaction.h"
#include "protocol/requestevent.h"
#include "session/session.h"

namespace AppServer {

QString CalendarGetProperties::staticSignature()
{
    return QStringLiteral("CalendarGetProperties");
}

QString CalendarGetProperties::signature() const
{
    return staticSignature();
}

QStringList CalendarGetProperties::readableCalendars(Session* session, const QStringList& guids)
{
    Database* db = databaseOf(session);
    if (!db)
        return {};
    ReadonlySqlTransaction transaction(db);
    if (!transaction.isActive())
        return {};
    CalendarServer::SharedFunctionality store(session);
    QStringList readable;
    for (const QString& guid : guids) {
        if (store.mayReadCalendar(guid))
            readable.append(guid);
    }
    return readable;
}

void CalendarGetProperties::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    // The generic read filters by context rights, which calendars (no context objects) pass
    // unless deleted; a project's calendar needs read_context on its project, so the guids are
    // narrowed first. An absent "guids" stays absent and answers ParameterError there.
    EventData& guids = request->param(QStringLiteral("guids"));
    if (guids.value.isValid())
        guids.setValue(readableCalendars(event->session(), guids.value.toStringList()));
    processGetProperties(event, CalendarServer::CalendarBundle);
}

} // namespace AppServer
