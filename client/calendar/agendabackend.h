#pragma once

#include "calendar/calendar.h"
#include "calendar/calendarevent.h"
#include "session/sessionobject.h"

#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>

#include <functional>

class AsyncResult;
class CalendarController;
class SharedUserData;

namespace AppServer {
class CalendarClient;
class FileClient;
}

// Feeds a CalendarController with one user's agenda over the controller's range: the events of
// their calendars and those they take part in, with the calendars they belong to, under the
// empty module key. Carries the controller's edits back to the server.
//
// Loading: on load(), the controller's range or time-zone change, the calendar pushes and a file
// push under a shown event or a task linked to one. One load runs at a time; a load asked for
// meanwhile runs once more when it ends, so the newest range is always the one shown, and the
// answers of a load that a log-in replaced are dropped. A load the server refuses (another
// user's agenda without the right) or leaves unanswered empties the agenda and reports
// editFailed, so that no earlier agenda stands in for the one asked for.
//
// Edits: spawnedEvent, spawnedTask and deletedEvent only on the server's confirming answer; a
// refusal or time-out emits editFailed with the German reason and reloads, so the view drops
// its optimistic change. A task that cannot be made from the event loses no edit: the event is
// saved without the work item and the failure is reported.
//
// GUI thread only.
class AgendaBackend : public SessionObject
{
    Q_OBJECT
    /// The user whose agenda is shown; setting it does not load by itself.
    Q_PROPERTY(QString userGuid READ userGuid WRITE setUserGuid NOTIFY userGuidChanged)
    /// The controller this backend feeds; null when none is set or it was destroyed.
    Q_PROPERTY(CalendarController* controller READ controller WRITE setController NOTIFY controllerChanged)
    /// The last agenda answer held at least one event.
    Q_PROPERTY(bool hasEvents READ hasEvents NOTIFY hasEventsChanged)

public:
    explicit AgendaBackend(QObject* parent = nullptr);
    ~AgendaBackend() override;

    QString userGuid() const { return m_userGuid; }
    void setUserGuid(const QString& userGuid);
    CalendarController* controller() const { return m_controller; }
    void setController(CalendarController* controller);
    bool hasEvents() const { return m_hasEvents; }
    // Events and the tasks linked to them whose files reload the agenda.
    QSet<QString> watchedGuids() const { return m_watchedGuids; }

public Q_SLOTS:
    // Starts a load, or joins the running one (which then runs once more). Finished without
    // success when nothing could be asked: no user, controller, range or connection.
    AsyncResult* load();
    void onControllerSavedEvent(const AppServer::CalendarEvent& calEvent, const AppServer::CalendarEvent& srcEvent,
                                const QJsonObject& options);
    void onControllerDeletedEvent(const AppServer::CalendarEvent& calEvent);
    void onFileModified(const QString& guid, const QString& parentGuid, const QString& context);

Q_SIGNALS:
    void controllerChanged();
    void userGuidChanged();
    void hasEventsChanged();
    // The event (CalendarEvent JSON) as the server now holds it.
    void spawnedEvent(QJsonObject calEvent);
    // The task made from an event, on the server's answer.
    void spawnedTask(QString taskGuid);
    void deletedEvent(QJsonObject calEvent);
    // An edit or a load the server did not carry out; reason is the German text for the user.
    void editFailed(QString reason);

protected:
    void onSessionChanged() override;

private:
    void onLoggedIn();
    void onLoggedOut();
    void releasePushClients();
    template <typename Client>
    Client* requestClient();
    AsyncResult* failedLoad();
    void onLoadFinished(AsyncResult* result);
    // A load the server refused or left unanswered: the agenda shows nothing, and says why.
    void dropRefusedAgenda(const QString& reason);
    void requestCalendars(const QJsonArray& entries, AsyncResult* result, int serial);
    void applyAgenda(const QJsonArray& entries, const QJsonArray& calendarObjects, AsyncResult* result, int serial);
    QList<AppServer::Calendar> agendaCalendars(const QJsonArray& calendarObjects);
    void nameOwnCalendar(AppServer::Calendar own);
    void setHasEvents(bool hasEvents);
    void saveEvent(const AppServer::CalendarEvent& calEvent, const AppServer::CalendarEvent& srcEvent);
    void spawnTask(const AppServer::CalendarEvent& calEvent, const AppServer::CalendarEvent& srcEvent,
                   const QString& projectGuid);
    // The outcome of one module's request: onConfirmed when confirmed is emitted, onFailed with
    // the German reason on a refusal, time-out or lost connection.
    template <typename Client, typename Signal, typename Confirm>
    void watchOutcome(Client* client, Signal confirmed, Confirm onConfirmed,
                      const std::function<void(const QString&)>& onFailed);
    void reportFailure(const QString& reason);

    QString m_userGuid;
    QPointer<CalendarController> m_controller;
    QPointer<AppServer::CalendarClient> m_pushCalendarClient;
    QPointer<AppServer::FileClient> m_pushFileClient;
    QPointer<AsyncResult> m_pendingLoad;
    QSharedPointer<SharedUserData> m_userRecord;
    QSet<QString> m_watchedGuids;
    bool m_hasEvents = false;
    bool m_loadAgain = false;
    int m_loadSerial = 0;
};
