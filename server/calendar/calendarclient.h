#pragma once

#include "connection/clientmodule.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "CalendarServer": lists calendars, reads and writes their
// properties, saves, lists and deletes events, reads a user's agenda, and turns the two calendar
// pushes into signals. It keeps no calendar data; its users reload on its signals.
//
// Date ranges travel as UTC "yyyy-MM-dd hh:mm:ss" and cover both given days whole: "from" is
// the first day at 00:00:00 UTC, "to" the last day at 23:59:59 UTC. An invalid date is sent as
// an empty text, which leaves that side of the range open.
//
// Answers: the reading requests answer with the server's "objects" unchanged; a set answers with
// sigSetCalendarProperties, a save with sigSaveCalendarEvent and a delete with
// sigDeleteCalendarEvent, so that an editor can tell the user what the server did; every listener,
// the requester included, also learns of a change through the "SavedEvent" or "CalendarModified"
// push. An answer with any code but OK is reported only through the base's sigError, no answer
// in time through sigTimeout with the Function value.
//
// Threads: the request slots may be called from any thread; requests leave from the module's
// thread and wait 60,000 ms for their answer.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds().
class CalendarClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        ListCalendars = 0,
        GetCalendarProperties = 1,
        SetCalendarProperties = 2,
        SaveCalendarEvent = 3,
        GetCalendarEvents = 4,
        DeleteCalendarEvent = 5,
        GetAgenda = 6,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        CalendarModifiedPush = 0,
        CalendarEventChangedPush = 1,
    };

    CalendarClient(const AuthData& auth, Client* client);

    // The push ids of the two mapped pushes, in the order of PushMapping.
    static QStringList pushIds();

    // "from" and "to" of a date range, as described above.
    static QList<EventData> rangeParams(const QDate& from, const QDate& to);

public Q_SLOTS:
    // Without contexts the requester's own calendar and the all-projects calendar, otherwise the
    // calendars related to each context; properties names what each entry carries besides
    // "guid". Answer: sigCalendarList.
    void listCalendars(const QStringList& contextGuids, const QStringList& properties);
    // Answer: sigGetCalendarProperties.
    void getCalendarProperties(const QStringList& guids, const QStringList& properties);
    // values: the name and new value of each property. Answer: sigSetCalendarProperties.
    void setCalendarProperties(const QString& guid, const QList<AppServer::EventData>& values);
    // Both events in their record form; srcEvent is the series an edit splits, or empty. Sent
    // unchanged, an empty srcEvent included. Answer: sigSaveCalendarEvent.
    void saveCalendarEvent(const QJsonObject& tgtEvent, const QJsonObject& srcEvent);
    // Answer: sigGetCalendarEvents.
    void getCalendarEvents(const QStringList& calendarGuids, const QDate& from, const QDate& to);
    // Answer: sigDeleteCalendarEvent.
    void deleteCalendarEvent(const QString& guid);
    // Answer: sigGetAgenda.
    void getAgenda(const QString& userGuid, const QDate& from, const QDate& to);

Q_SIGNALS:
    // Each array is the answer's "objects"; empty when the answer has none.
    void sigCalendarList(QJsonArray objects);
    void sigGetCalendarProperties(QJsonArray objects);
    void sigSetCalendarProperties();
    // The server stored the event (and the shortened series, when one was sent).
    void sigSaveCalendarEvent();
    // The server deleted the event.
    void sigDeleteCalendarEvent();
    void sigGetCalendarEvents(QJsonArray objects);
    void sigGetAgenda(QJsonArray objects);
    // guid: the changed calendar; requestUserGuid: the user whose request changed it.
    void sigPushCalendarModified(QString guid, QString requestUserGuid);
    // An event was saved or deleted; requestUserGuid is the user who did it, not the event.
    void sigPushCalendarEventChanged(QString requestUserGuid);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
};

} // namespace AppServer
