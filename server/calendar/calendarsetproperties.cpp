/*
 * Passes the generic property write three callbacks: a right check per object, a step that
 * recolours events while the calendar's old colour is still stored, and the announcement. The
 * write itself and the calls to these callbacks happen in processSetProperties, so everything
 * particular to calendars is in what is handed over here.
 */
#include "calendarsetproperties.h"

#include "calendar/calendarserversharedfunctionality.h"
#include "calendar/calendartriggers.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

namespace AppServer {

namespace CalendarSetPropertiesDetail {

// The write rule of the stored calendar. Guids of other entities pass here; the write skips
// them.
bool mayWriteObject(RequestEvent* request, const QJsonObject& object)
{
    const QString guid = object.value(QStringLiteral("guid")).toString();
    Session* session = request->session();
    if (DbEntityCache::instance()->entityTypeIdFromGuid(guid, databaseOf(session))
        != CalendarServer::CalendarEntityType)
        return true;
    // Judged on the stored owner, so an object in the request cannot claim a different one.
    return CalendarServer::SharedFunctionality(session).mayWriteCalendar(guid);
}

} // namespace CalendarSetPropertiesDetail

QString CalendarSetProperties::staticSignature()
{
    return QStringLiteral("CalendarSetProperties");
}

QString CalendarSetProperties::signature() const
{
    return staticSignature();
}

QString CalendarSetProperties::eventName(int eventId)
{
    return eventId == CalendarModified ? QStringLiteral("CalendarModified") : QString();
}

void CalendarSetProperties::onDoStuff(ProtocolEvent* event)
{
    const PushFunc announce = [](RequestEvent* request, const QJsonObject& object) {
        defaultPushFunc(request, object, eventName(CalendarModified));
    };
    // The lambda passes the RequestEvent on as the ProtocolEvent the trigger takes. The trigger
    // may throw DispatchResult::ExecError, which must get through here to fail the request.
    processSetProperties(event, CalendarServer::CalendarBundle, announce,
                         &CalendarSetPropertiesDetail::mayWriteObject, FallbackAccessFunc(),
                         [](RequestEvent* request, const QJsonObject& object) {
                             onBeforeCalendarSetProperties(request, object);
                         });
}

} // namespace AppServer
