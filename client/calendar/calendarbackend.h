#pragma once

#include "calendar/calendar.h"
#include "calendar/calendarevent.h"
#include "session/sessionobject.h"

#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class CalendarController;

namespace AppServer {
class CalendarClient;
}

// Feeds a CalendarController with the logged-in user's calendars (the own one and the
// all-projects one) and their events over the controller's range, and stores the controller's
// edits on the server.
//
// Loading (busy meanwhile): at every log-in, on the controller's range or time-zone change and on the calendar
// pushes. Only the newest load's answers reach the controller. A user who has no own calendar
// yet gets one that exists only here until the first event saved in it makes it on the server.
//
// Edits: an event counts as saved (spawnedEvent) or deleted (deletedEvent) only on the server's
// confirming answer; a refusal, a time-out or a lost connection emits editFailed with the
// German reason, and the events are loaded again so that the view shows what the server holds.
//
// GUI thread only.
class CalendarBackend : public SessionObject
{
    Q_OBJECT
    /// The controller this backend feeds; null when none is set or it was destroyed.
    Q_PROPERTY(CalendarController* controller READ controller WRITE setController NOTIFY controllerChanged)
    /// The user's own calendar (Calendar JSON), where new events go; empty before the first load.
    Q_PROPERTY(QJsonObject ownCalendar READ ownCalendar NOTIFY calendarsChanged)

public:
    explicit CalendarBackend(QObject* parent = nullptr);
    ~CalendarBackend() override;

    CalendarController* controller() const { return m_controller; }
    void setController(CalendarController* controller);
    QJsonObject ownCalendar() const { return m_ownCalendar.toJson(); }
    // The random key under which this backend's calendars and events sit in the controller.
    QString moduleKey() const { return m_moduleKey; }

public Q_SLOTS:
    // Loads the calendars, then their events over the controller's range (a day more on each
    // side, so that a zone far from UTC loses no event at the edges).
    void load();

Q_SIGNALS:
    void controllerChanged();
    void calendarsChanged();
    // The event (CalendarEvent JSON) as the server now holds it.
    void spawnedEvent(QJsonObject calEvent);
    void deletedEvent(QJsonObject calEvent);
    // An edit the server did not carry out; reason is the German text for the user.
    void editFailed(QString reason);

protected:
    void onSessionChanged() override;

private Q_SLOTS:
    void onControllerSavedEvent(const AppServer::CalendarEvent& tgtEvent, const AppServer::CalendarEvent& srcEvent,
                                const QJsonObject& options);
    void onControllerDeletedEvent(const AppServer::CalendarEvent& evt);

private:
    void onLoggedIn();
    void listenToPushes();
    void releasePushClient();
    void applyCalendars(const QJsonArray& objects, int serial);
    void loadEvents(const QStringList& calendarGuids, int serial);
    void applyEvents(const QJsonArray& objects, int serial);
    AppServer::CalendarClient* requestClient();
    // The backend is busy until the load's module is gone.
    void busyWhileAlive(AppServer::CalendarClient* client);
    // Runs request on a new module: onConfirmed on the module's confirming signal, editFailed
    // and a new load on anything else.
    void sendEdit(void (AppServer::CalendarClient::*confirmed)(),
                  const std::function<void(AppServer::CalendarClient*)>& request,
                  const std::function<void()>& onConfirmed);

    QPointer<CalendarController> m_controller;
    QPointer<AppServer::CalendarClient> m_pushClient;
    AppServer::Calendar m_ownCalendar;
    QString m_moduleKey;
    int m_loadSerial = 0;
};
