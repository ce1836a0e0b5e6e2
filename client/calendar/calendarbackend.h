#pragma once

#include "calendar/calendar.h"
#include "calendar/calendarevent.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>

class AbstractSettings;
class AsyncResult;
class CalendarController;

namespace AppServer {
class CalendarClient;
}

// The user's list of calendars ("Meine Kalender") and the events of the switched-on ones, fed
// into a CalendarController under a module key of its own; the controller's edits go back to
// the server.
//
// The list lives in the settings document "CalendarBackend"; the switched-on calendars that
// exist on the server are also stored in the user property "subscribedCalendars". A change of
// the list is written and comes back through the document's reload, whereupon sync() completes
// it (the personal and the projects calendar are always listed) and hands it to the controller.
//
// Only the newest range is shown: loads and synchronisations are numbered, an answer of one
// that a newer request superseded is dropped, and a request made while one runs runs once
// more when that one ends.
//
// A failed edit, list change or share reports editFailed with the German reason; a failed
// edit also reloads the events so that the view shows what the server holds.
//
// An edit that asks for a task ("spawnTask") creates the task first and stores the event with
// the task as its work item; when the task cannot be made, the event is stored without it
// (spawnedEvent) and taskFailed tells why, so that the edit is not lost.
//
// GUI thread only.
class CalendarBackend : public SessionObject
{
    Q_OBJECT
    /// The controller this backend feeds; null when none is set or it was destroyed.
    Q_PROPERTY(CalendarController* controller READ controller WRITE setController NOTIFY controllerChanged)
    /// The listed calendars (Calendar JSON), in display order, as of the last finished sync.
    Q_PROPERTY(QJsonArray calendars READ calendars NOTIFY calendarsChanged)
    /// The user's own calendar (Calendar JSON), where new events go; empty before the first sync.
    Q_PROPERTY(QJsonObject ownCalendar READ ownCalendar NOTIFY calendarsChanged)

public:
    explicit CalendarBackend(QObject* parent = nullptr);
    ~CalendarBackend() override;

    CalendarController* controller() const { return m_controller; }
    void setController(CalendarController* controller);
    QJsonArray calendars() const;
    QJsonObject ownCalendar() const;
    // The random key under which this backend's calendars and events sit in the controller.
    QString moduleKey() const { return m_moduleKey; }

    void saveSettings();
    QList<AppServer::Calendar> getSubbedCalendars() const;
    QMap<QString, AppServer::Calendar> getCalendarMap() const;

    Q_INVOKABLE void toggleCalendarSubscription(const QJsonObject& calendar);
    Q_INVOKABLE void subscribeToProjectCalendar(const QString& projectGuid);
    Q_INVOKABLE void subscribeToUserCalendar(const QString& userGuid);
    Q_INVOKABLE void delistCalendar(const QJsonObject& calendar);
    // Shares the calendar under the publish record (its guid), or ends the sharing for an empty one.
    Q_INVOKABLE AsyncResult* setCalendarPublisher(const QJsonObject& calendar, const QJsonObject& publish);

public Q_SLOTS:
    // The events of the switched-on calendars over the controller's range (a day more on each
    // side, so that a zone far from UTC loses no event at the edges).
    AsyncResult* load();
    // Brings the list in step with the server and hands it to the controller.
    AsyncResult* sync();
    void onSettingsLoaded(const QJsonDocument& doc);

Q_SIGNALS:
    void controllerChanged();
    void calendarsChanged();
    // The event as stored with its new task; "taskProject" holds the task's guid.
    void spawnedTask(QJsonObject task);
    // The event (CalendarEvent JSON) as the server now holds it.
    void spawnedEvent(QJsonObject calEvent);
    void deletedEvent(QJsonObject calEvent);
    // An edit or a list change the server did not carry out; reason is the German text for the user.
    void editFailed(QString reason);
    // The event of an edit that asked for a task was saved, the task was not made.
    void taskFailed(QString reason);
    // Beside editFailed for a failed list change or share alone, so that the calendar list can
    // show it where the user made the change.
    void listChangeFailed(QString reason);

protected:
    void onSessionChanged() override;

private Q_SLOTS:
    void onControllerSavedEvent(const AppServer::CalendarEvent& tgtEvent, const AppServer::CalendarEvent& srcEvent,
                                const QJsonObject& options);
    void onControllerDeletedEvent(const AppServer::CalendarEvent& evt);

private:
    void onLoggedIn();
    void onLoggedOut();
    void listenToPushes();
    void releasePushClient();
    template<class Client>
    Client* requestClient();

    void startSync(const QList<QPointer<AsyncResult>>& waiting);
    void endSync(const QList<QPointer<AsyncResult>>& waiting);
    AsyncResult* getPredefinedCalendars();
    void mergePredefinedCalendars(const QJsonArray& predefined);
    AsyncResult* getAttachedCalendars();
    void linkAttachedCalendars(const QJsonArray& owners);
    AsyncResult* getCalendarSubscriptions();
    AsyncResult* syncCalendarPropertiesFromNetwork(const QList<AppServer::Calendar>& calendars);
    void syncCalendarsWithController();

    void startLoad(const QList<QPointer<AsyncResult>>& waiting);
    void endLoad(const QList<QPointer<AsyncResult>>& waiting, bool success);
    void applyEvents(const QJsonArray& objects, int serial);
    AsyncResult* syncUnknownOwners(const QMap<QString, AppServer::Calendar>& owners);

    // The failure of a list change, when result ends without success.
    void reportFailure(AsyncResult* result);
    void reportListFailure(const QString& reason);
    // Runs request on a new module: onConfirmed on the module's confirming signal, editFailed
    // and a new load on anything else.
    void sendEdit(void (AppServer::CalendarClient::*confirmed)(),
                  const std::function<void(AppServer::CalendarClient*)>& request,
                  const std::function<void()>& onConfirmed);
    void saveEvent(const AppServer::CalendarEvent& target, const AppServer::CalendarEvent& source,
                   const std::function<void()>& onConfirmed);
    // Creates the task of target, then stores target naming it (or, failing that, without it).
    void spawnTask(const AppServer::CalendarEvent& target, const AppServer::CalendarEvent& source,
                   const QString& projectGuid);
    void moveTaskIntoProject(const QString& taskGuid, const QString& projectGuid);

    QPointer<CalendarController> m_controller;
    AbstractSettings* m_settings = nullptr;
    QPointer<AppServer::CalendarClient> m_pushClient;
    // The working list: a sync and the user's changes edit it in place, step by step.
    QList<AppServer::Calendar> m_listedCalendars;
    // The list as views last heard of it; changes only together with calendarsChanged, so that a
    // view never reads a half-synced list its rows do not show.
    QJsonArray m_announcedCalendars;
    QSet<QString> m_subscriptions;
    QString m_moduleKey;

    int m_loadSerial = 0;
    bool m_loadRunning = false;
    QList<QPointer<AsyncResult>> m_loadWaiting;
    int m_syncSerial = 0;
    bool m_syncRunning = false;
    QList<QPointer<AsyncResult>> m_syncWaiting;
};
