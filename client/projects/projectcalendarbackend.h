#pragma once

#include "calendar/calendar.h"
#include "calendar/calendarevent.h"
#include "session/sessionobject.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class AsyncResult;
class CalendarController;
class LineTreeNode;
class OpenProject;
class WbsLineTree;

namespace AppServer {
class CalendarClient;
class ClientModule;
}

// Feeds the calendar of one project editor: the project's own calendar (the attached calendar)
// with its server events, and a calendar made up here (module "wbs") holding one event per task
// of the project's work breakdown that has a planned start or a due date, "🚀" at the start and
// "🏁" at the due date.
//
// The view's edits become server requests: moving a task-date event sets the task's planning
// dates, deleting one clears the dates it shows; an ordinary event is saved to the calendar,
// after creating a task for it when the dialog asked for one. spawnedEvent, spawnedTask and
// deletedEvent come only once the server confirmed every step; anything else emits editFailed
// with the German reason and shows the dates and events as the server holds them.
//
// The task-date events are built from the tree handed in as wbsLineTree, again whenever it has
// loaded; their guids are new with every build, so a mapping holds only until the next one.
//
// GUI thread only.
class ProjectCalendarBackend : public SessionObject
{
    Q_OBJECT
    /// The view's controller; null when none is set or it was destroyed.
    Q_PROPERTY(CalendarController* controller READ controller WRITE setController NOTIFY controllerChanged)
    /// The project editor whose project is shown.
    Q_PROPERTY(OpenProject* project READ project WRITE setProject NOTIFY projectChanged)
    /// The project's work breakdown, whose tasks give the task-date events.
    Q_PROPERTY(WbsLineTree* wbsLineTree READ wbsLineTree WRITE setWbsLineTree NOTIFY wbsLineTreeChanged)
    /// The project's own calendar (Calendar JSON), where new events go; empty before the first sync.
    Q_PROPERTY(QJsonObject attachedCalendarObject READ attachedCalendarObject NOTIFY calendarsChanged)

public:
    // What an event of the last build stands for.
    struct EvtMapping
    {
        enum Flag { StartDate = 1, DueDate = 2 };
        enum Kind
        {
            None = 0,
            TaskDates = 1 // the start and due dates of a task
        };
        Kind kind = None;
        QString guid;
        int flags = 0;
        // {"guid", "flags": ["startDate"?, "dueDate"?]}.
        QJsonObject toJson() const;
    };

    explicit ProjectCalendarBackend(QObject* parent = nullptr);
    ~ProjectCalendarBackend() override;

    CalendarController* controller() const { return m_controller; }
    void setController(CalendarController* controller);
    OpenProject* project() const { return m_project; }
    void setProject(OpenProject* project);
    WbsLineTree* wbsLineTree() const { return m_tree; }
    void setWbsLineTree(WbsLineTree* tree);

    // The guids of the task-date events of the last build.
    QStringList taskDateEventGuids() const { return m_mappings.keys(); }
    AppServer::Calendar attachedCalendar() const { return m_attachedCalendar; }
    QJsonObject attachedCalendarObject() const { return m_attachedCalendar.toJson(); }
    AppServer::Calendar taskDateCalendar() const { return m_taskDateCalendar; }

    Q_INVOKABLE QJsonObject eventMapping(const QString& evtGuid) const;
    // The object's planning-date event, "dateTime" as ISO text, in the result's jsonResult.
    Q_INVOKABLE AsyncResult* getEstimatedStartDateEvent(const QString& srcObjGuid);
    Q_INVOKABLE AsyncResult* getDueDateEvent(const QString& srcObjGuid);
    // Sets the object's planning date from a date-event object ("guid", "dateTime" as ISO text
    // in the display time zone, "name"); an empty "dateTime" removes the date. Succeeds on the
    // server's confirmation, else editFailed; without a controller (no time zone) it fails and
    // sends nothing.
    Q_INVOKABLE AsyncResult* setEstimatedStartDateEvent(const QString& srcObjGuid, const QJsonObject& event);
    Q_INVOKABLE AsyncResult* setDueDateEvent(const QString& srcObjGuid, const QJsonObject& event);

    AsyncResult* syncCalendarPropertiesFromNetwork();
    void syncCalendarsWithController();

public Q_SLOTS:
    // The events of both calendars again.
    AsyncResult* load();
    // Which calendar the project has, then load().
    AsyncResult* sync();

Q_SIGNALS:
    void controllerChanged();
    void calendarsChanged();
    void projectChanged();
    void wbsLineTreeChanged();
    // calEvent: the event as CalendarEvent JSON; spawnedTask's also carries "taskProject", the
    // new task's guid.
    void spawnedTask(QJsonObject calEvent);
    void spawnedEvent(QJsonObject calEvent);
    void deletedEvent(QJsonObject calEvent);
    // An edit the server did not carry out; reason is the German text for the user, which the
    // view shows as "Der Termin wurde nicht gespeichert: %1".
    void editFailed(QString reason);

protected Q_SLOTS:
    void onControllerSavedEvent(const AppServer::CalendarEvent& calEvent, const AppServer::CalendarEvent& srcEvent,
                                const QJsonObject& options);
    void onControllerDeletedEvent(const AppServer::CalendarEvent& calEvent);
    // An empty property change, so that every view of the task hears of its new dates.
    AsyncResult* touchTask(const QString& guid);

protected:
    void onSessionChanged() override;

private:
    template<class Module>
    Module* requestClient() const;
    void onLoggedIn();
    void releasePushClient();
    void applyProjectProperties(const QJsonArray& objects, AsyncResult* inner);
    void applyCalendarEvents(const QJsonArray& objects);
    // Builds the task-date events and mappings from the tree and hands them to the controller.
    void rebuildTaskDateEvents();
    void scheduleRebuild();
    void reloadTree();
    void collectTaskDateEvents(const LineTreeNode* node, QList<AppServer::CalendarEvent>& events,
                               QHash<QString, EvtMapping>& mappings);
    void moveTaskDates(const EvtMapping& mapping, const AppServer::CalendarEvent& calEvent);
    void clearTaskDates(const EvtMapping& mapping, const AppServer::CalendarEvent& calEvent);
    // Sets the planning dates of flags one after the other; succeeds once each was confirmed.
    AsyncResult* setTaskDates(const QString& taskGuid, int flags, const QDateTime& start, const QDateTime& due);
    AsyncResult* setTaskDate(const QString& taskGuid, bool dueDate, const QDateTime& at);
    AsyncResult* spawnTask(const AppServer::CalendarEvent& calEvent, const QJsonObject& options);
    AsyncResult* moveTaskIntoProject(const QString& taskGuid, const QString& projectGuid);
    AsyncResult* saveEvent(const AppServer::CalendarEvent& calEvent, const AppServer::CalendarEvent& srcEvent);
    AsyncResult* setDateEvent(const QString& srcObjGuid, const QJsonObject& event, bool dueDate);
    AsyncResult* getDateEvent(const QString& srcObjGuid, bool dueDate);
    // Runs done on success; otherwise editFailed and the server's state shown again.
    void reportEdit(AsyncResult* result, const std::function<void()>& done);
    // A result that finishes once the caller could connect to it.
    AsyncResult* finishedResult(bool success);
    AsyncResult* failedResult();

    QPointer<CalendarController> m_controller;
    QPointer<AppServer::CalendarClient> m_pushClient;
    QPointer<OpenProject> m_project;
    QPointer<WbsLineTree> m_tree;
    AppServer::Calendar m_attachedCalendar;
    AppServer::Calendar m_taskDateCalendar;
    QHash<QString, EvtMapping> m_mappings;
    // Parent of the connections to the shown tasks of the last build.
    QObject* m_buildContext = nullptr;
    bool m_rebuildQueued = false;
};
