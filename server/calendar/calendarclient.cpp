/*
 * Sends the calendar requests and turns their answers and the server's pushes into Qt signals.
 * Each request method packs its arguments into named EventData and hands sendRequest a function
 * id, and response() chooses the signal by that id. Pushes take a second route: the constructor
 * registers the pairs of calendarPushes(), and pushEvent() resolves an incoming push id through
 * them. A new request thus needs an id and a case in response(), a new push a table entry and a
 * case in pushEvent().
 */
#include "calendarclient.h"

#include "calendar/calendardeleteevent.h"
#include "calendar/calendargetagenda.h"
#include "calendar/calendargetevents.h"
#include "calendar/calendargetproperties.h"
#include "calendar/calendarlist.h"
#include "calendar/calendarsaveevent.h"
#include "calendar/calendarserver.h"
#include "calendar/calendarsetproperties.h"
#include "foundation/datetimeutils.h"
#include "protocol/pushevent.h"
#include "protocol/responseevent.h"

#include <QDateTime>
#include <QTime>

namespace AppServer {

namespace {

// The two pushes in the order of CalendarClient::PushMapping; a delete announces itself with the
// save's push, so it needs no mapping of its own.
QList<ClientModule::PushMappingEntry> calendarPushes()
{
    return {
        {CalendarSetProperties::staticSignature(),
         CalendarSetProperties::eventName(CalendarSetProperties::CalendarModified),
         CalendarClient::CalendarModifiedPush},
        {CalendarSaveEvent::staticSignature(), CalendarSaveEvent::eventName(CalendarSaveEvent::SavedEvent),
         CalendarClient::CalendarEventChangedPush},
    };
}

// The day's fields at time as UTC, whatever the local zone: the server compares the text as is.
QString calendarDayText(const QDate& day, const QTime& time)
{
    // Nothing is converted: on a client at UTC+2 midnight stays 00:00:00 of the same day, where a
    // conversion from local time would give 22:00:00 of the day before.
    return utcDateTimeToString(QDateTime(day, time, Qt::UTC));
}

} // namespace

CalendarClient::CalendarClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // The request slots may be invoked queued, by name.
    qRegisterMetaType<QList<EventData>>("QList<AppServer::EventData>");
    registerPushMappings(calendarPushes());
}

QStringList CalendarClient::pushIds()
{
    // Built from the same table that the constructor registers, so the ids listed here and those
    // that pushEvent() resolves cannot drift apart.
    return pushIdsOf(CalendarServer::staticName(), calendarPushes());
}

// Both days count in full: with from equal to to, the range runs from 00:00:00 to 23:59:59 of that
// one day.
QList<EventData> CalendarClient::rangeParams(const QDate& from, const QDate& to)
{
    return {EventData(QStringLiteral("from"), calendarDayText(from, QTime(0, 0, 0))),
            EventData(QStringLiteral("to"), calendarDayText(to, QTime(23, 59, 59)))};
}

void CalendarClient::listCalendars(const QStringList& contextGuids, const QStringList& properties)
{
    const QList<EventData> params{EventData(QStringLiteral("contextGuids"), contextGuids),
                                  EventData(QStringLiteral("properties"), properties)};
    // params is a local list passed by address, so the pointer is valid only until this method
    // returns.
    sendRequest<CalendarServer, CalendarList>(ListCalendars, &params, nullptr, DefaultTimeout);
}

void CalendarClient::getCalendarProperties(const QStringList& guids, const QStringList& properties)
{
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties);
    sendRequest<CalendarServer, CalendarGetProperties>(GetCalendarProperties, &params, nullptr, DefaultTimeout);
}

void CalendarClient::setCalendarProperties(const QString& guid, const QList<EventData>& values)
{
    const QList<EventData> params = makeSetPropertiesEventData(guid, values);
    // The answer signal names no calendar; the guid of a changed one arrives with
    // sigPushCalendarModified.
    sendRequest<CalendarServer, CalendarSetProperties>(SetCalendarProperties, &params, nullptr, DefaultTimeout);
}

void CalendarClient::saveCalendarEvent(const QJsonObject& tgtEvent, const QJsonObject& srcEvent)
{
    // Both parameters are sent in every case: an empty srcEvent becomes an empty map, not a
    // missing entry.
    const QList<EventData> params{EventData(QStringLiteral("tgtEvent"), tgtEvent.toVariantMap()),
                                  EventData(QStringLiteral("srcEvent"), srcEvent.toVariantMap())};
    sendRequest<CalendarServer, CalendarSaveEvent>(SaveCalendarEvent, &params, nullptr, DefaultTimeout);
}

void CalendarClient::getCalendarEvents(const QStringList& calendarGuids, const QDate& from, const QDate& to)
{
    // The first list is spelled out as QList<EventData> because a bare braced list cannot be an
    // operand of +. The result holds calendarGuids, from and to, in that order.
    const QList<EventData> params =
        QList<EventData>{EventData(QStringLiteral("calendarGuids"), calendarGuids)} + rangeParams(from, to);
    sendRequest<CalendarServer, CalendarGetEvents>(GetCalendarEvents, &params, nullptr, DefaultTimeout);
}

void CalendarClient::deleteCalendarEvent(const QString& guid)
{
    const QList<EventData> params{EventData(QStringLiteral("guid"), guid)};
    sendRequest<CalendarServer, CalendarDeleteEvent>(DeleteCalendarEvent, &params, nullptr, DefaultTimeout);
}

void CalendarClient::getAgenda(const QString& userGuid, const QDate& from, const QDate& to)
{
    const QList<EventData> params =
        QList<EventData>{EventData(QStringLiteral("userGuid"), userGuid)} + rangeParams(from, to);
    sendRequest<CalendarServer, CalendarGetAgenda>(GetAgenda, &params, nullptr, DefaultTimeout);
}

// The list, properties, events and agenda answers are unpacked into property objects. Set, save
// and delete emit signals without arguments, so a receiver with several such requests pending
// cannot tell from the signal which one was answered.
void CalendarClient::response(ResponseEvent* event, int functionId)
{
    switch (functionId) {
    case ListCalendars:
        Q_EMIT sigCalendarList(getPropertyObjectsFromResponse(event));
        break;
    case GetCalendarProperties:
        Q_EMIT sigGetCalendarProperties(getPropertyObjectsFromResponse(event));
        break;
    case SetCalendarProperties:
        Q_EMIT sigSetCalendarProperties();
        break;
    case GetCalendarEvents:
        Q_EMIT sigGetCalendarEvents(getPropertyObjectsFromResponse(event));
        break;
    case GetAgenda:
        Q_EMIT sigGetAgenda(getPropertyObjectsFromResponse(event));
        break;
    case SaveCalendarEvent:
        Q_EMIT sigSaveCalendarEvent();
        break;
    case DeleteCalendarEvent:
        Q_EMIT sigDeleteCalendarEvent();
        break;
    // An id without a case ends here silently, with no signal.
    default:
        break;
    }
}

void CalendarClient::pushEvent(PushEvent* event, QString pushId)
{
    const auto text = [event](const char* name) { return event->param(QLatin1String(name)).value.toString(); };
    // An id that resolves to neither mapping falls to the default and is dropped.
    switch (resolvePushMapping(pushId)) {
    case CalendarModifiedPush:
        Q_EMIT sigPushCalendarModified(text("guid"), text("requestUserGuid"));
        break;
    case CalendarEventChangedPush:
        // Carries only the requesting user. A receiver cannot see which event changed, nor whether
        // it was saved or deleted, and has to fetch its events again to find out.
        Q_EMIT sigPushCalendarEventChanged(text("requestUserGuid"));
        break;
    default:
        break;
    }
}

} // namespace AppServer
