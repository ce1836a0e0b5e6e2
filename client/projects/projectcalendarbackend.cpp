/*
 * Keeps a calendar controller in step with one project: it shows the events of the project's
 * calendar and one event per dated task of the work breakdown tree, and sends edits of both back
 * to the server. A project change, load or push starts sync(), which finds the calendar and hands
 * it to the controller; calendarsChanged then starts load() for its events. Task-date events are
 * built locally from the tree, and m_mappings leads from their ids back to the tasks. Edits arrive
 * as controller signals, and their outcome passes through reportEdit(). Requests end in an
 * AsyncResult that deletes itself after finishing.
 */
#include "projectcalendarbackend.h"

#include "calendar/calendarclient.h"
#include "calendar/calendarcontroller.h"
#include "calendar/eventtask.h"
#include "foundation/asyncresult.h"
#include "foundation/colortext.h"
#include "foundation/datetimeutils.h"
#include "framework/entitysemantics.h"
#include "framework/requestoutcome.h"
#include "framework/responsetext.h"
#include "projects/openproject.h"
#include "projects/projectclient.h"
#include "projects/wbslinetree.h"
#include "projects/wbslinetreetasknode.h"
#include "protocol/dispatchresult.h"
#include "tasks/taskclient.h"
#include "session/tasklistdataitem.h"
#include "timetracking/controllingclient.h"

#include <QJsonArray>

using AppServer::Calendar;
using AppServer::CalendarClient;
using AppServer::CalendarEvent;
using AppServer::ControllingClient;
using AppServer::EventData;
using AppServer::TaskClient;

namespace {

// The module name that keeps task-date events apart from the calendar's own in the controller, so
// that either set can be handed over without touching the other.
const QString TaskDateModule = QStringLiteral("wbs");
const QString RocketSign = QStringLiteral("\U0001F680");
const QString FlagSign = QStringLiteral("\U0001F3C1");
// A date shown without a span: half an hour, so that it can be seen and grabbed.
constexpr qint64 SingleDateSeconds = 1800;

// Several signals may try to end the same result, such as the reply, a refusal and the client's
// destruction; the first one wins. Success is set before finished, because the handlers of
// finished read isSuccess().
void succeed(AsyncResult* result)
{
    if (result->isFinished())
        return;
    result->setSuccess();
    result->setFinished();
}

// Ends the result without touching its success flag. It therefore means failure where nothing
// marked success before, but completes a success where a reply handler already called
// setSuccess(), as in load() and getDateEvent().
void finish(AsyncResult* result)
{
    if (!result->isFinished())
        result->setFinished();
}

QString refusalReason(const AsyncResult* result)
{
    return ResponseText::forError(result->error());
}

} // namespace

// Gives views the flags as names: a task with both dates yields "startDate" and "dueDate" in that
// order, a task with only a due date just "dueDate".
QJsonObject ProjectCalendarBackend::EvtMapping::toJson() const
{
    QJsonArray names;
    if (flags & StartDate)
        names.append(QStringLiteral("startDate"));
    if (flags & DueDate)
        names.append(QStringLiteral("dueDate"));
    return {{QStringLiteral("guid"), guid}, {QStringLiteral("flags"), names}};
}

// These two connections form the chain that fills the calendar: projectChanged runs sync(), sync()
// ends in calendarsChanged, and that runs load(). Code that hands over calendars need not ask for
// the events itself.
ProjectCalendarBackend::ProjectCalendarBackend(QObject* parent)
    : SessionObject(parent)
{
    busyObject()->setObjectName(QStringLiteral("ProjectCalendarBackend"));
    // The id is made once here and stays for the backend's life; the task-date events of later
    // rebuilds all belong to this same calendar.
    m_taskDateCalendar.autoGuid();
    m_taskDateCalendar.setModule(TaskDateModule);
    connect(this, &ProjectCalendarBackend::projectChanged, this, &ProjectCalendarBackend::sync);
    connect(this, &ProjectCalendarBackend::calendarsChanged, this, &ProjectCalendarBackend::load);
}

ProjectCalendarBackend::~ProjectCalendarBackend()
{
    releasePushClient();
}

// The old controller's signals are cut first, so that an edit made in it can no longer reach this
// backend. A change of the visible range or of the time zone reads the events again, since load()
// asks for the controller's current range.
void ProjectCalendarBackend::setController(CalendarController* controller)
{
    if (controller == m_controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        connect(controller, &CalendarController::savedEvent, this, &ProjectCalendarBackend::onControllerSavedEvent);
        connect(controller, &CalendarController::deletedEvent, this,
                &ProjectCalendarBackend::onControllerDeletedEvent);
        connect(controller, &CalendarController::rangeChanged, this, &ProjectCalendarBackend::load);
        connect(controller, &CalendarController::timezoneChanged, this, &ProjectCalendarBackend::load);
    }
    Q_EMIT controllerChanged();
}

// A sync can start at three moments: now through projectChanged, when the editor has loaded, and
// when its project id appears. For a project without an id the first attempt ends as a failed
// result without a request.
void ProjectCalendarBackend::setProject(OpenProject* project)
{
    if (project == m_project)
        return;
    if (m_project)
        disconnect(m_project, nullptr, this, nullptr);
    m_project = project;
    if (project) {
        connect(project, &OpenProject::loaded, this, &ProjectCalendarBackend::sync);
        // A new project has its id from its first save on, without a load: its calendar is then
        // the one new events go to.
        connect(project, &OpenProject::projectGuidChanged, this, [this] {
            if (m_project && !m_project->projectGuid().isEmpty())
                sync();
        });
    }
    Q_EMIT projectChanged();
}

// The rebuild at the end serves a tree that has loaded already and will not signal it again. With
// a null tree it builds empty lists, which removes the former tree's events from the controller.
void ProjectCalendarBackend::setWbsLineTree(WbsLineTree* tree)
{
    if (tree == m_tree)
        return;
    if (m_tree)
        disconnect(m_tree, nullptr, this, nullptr);
    m_tree = tree;
    if (tree)
        connect(tree, &LineTree::loaded, this, &ProjectCalendarBackend::rebuildTaskDateEvents);
    Q_EMIT wbsLineTreeChanged();
    rebuildTaskDateEvents();
}

// A session handed over after the login sends no further sigLoggedIn for it, so the login step is
// run directly in that case.
void ProjectCalendarBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &ProjectCalendarBackend::onLoggedIn);
    connect(session(), &OrvoSession::sigLoggedOut, this, [this] {
        if (m_controller)
            m_controller->clear();
    });
    if (session()->isLoggedIn())
        onLoggedIn();
}

// Null without a session or a login, which callers must check. Requests take a client of their
// own, connect to its signals, send, and then call setDone(); many of them read the client's
// destruction as the end of the exchange.
template<class Module>
Module* ProjectCalendarBackend::requestClient() const
{
    if (!session() || !session()->isLoggedIn())
        return nullptr;
    return session()->createClient<Module>(OrvoSession::Main);
}

void ProjectCalendarBackend::onLoggedIn()
{
    // A repeated login must not leave the former login's push client listening beside the new one,
    // or a push would be handled twice.
    releasePushClient();
    m_pushClient = requestClient<CalendarClient>();
    if (!m_pushClient)
        return;
    for (const QString& id : CalendarClient::pushIds())
        m_pushClient->listenToPushEvent(id);
    // The events are read once the sync has ended, however it ended: a sync that fails for want of
    // a project never reaches calendarsChanged, so load() is connected to its result as well.
    connect(m_pushClient, &CalendarClient::sigPushCalendarModified, this, [this] {
        AsyncResult* result = sync();
        connect(result, &AsyncResult::finished, this, &ProjectCalendarBackend::load);
    });
    connect(m_pushClient, &CalendarClient::sigPushCalendarEventChanged, this, &ProjectCalendarBackend::load);
    // A page may hand over its project before the session: that sync found no connection.
    if (m_project)
        sync();
}

// The push client is the one client kept open beyond a single request; setDone() is held back
// until a new login or the destructor comes here.
void ProjectCalendarBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}

AsyncResult* ProjectCalendarBackend::failedResult()
{
    return finishedResult(false);
}

// For outcomes known without a request. The finish is queued, so a caller has to connect before it
// returns to the event loop; after finished the object is deleted and must not be kept.
AsyncResult* ProjectCalendarBackend::finishedResult(bool success)
{
    auto* result = new AsyncResult(this);
    if (success)
        result->setSuccess();
    // Finished once the caller could connect to it.
    QMetaObject::invokeMethod(result, [result] { finish(result); }, Qt::QueuedConnection);
    connect(result, &AsyncResult::finished, result, &QObject::deleteLater);
    return result;
}

// Two results are at work: the outer one is returned and keeps the backend busy, and its child,
// the inner one, follows the replies. Once a request went out, the outer result succeeds however
// the inner one ends, so its success says that the sync is over, not that the calendar was read.
AsyncResult* ProjectCalendarBackend::sync()
{
    // A project not yet loaded or saved has no calendar to ask for.
    const QString projectGuid = m_project ? m_project->projectGuid() : QString();
    auto* client = projectGuid.isEmpty() ? nullptr : requestClient<AppServer::ProjectClient>();
    if (!client)
        return failedResult();
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);
    connect(result, &AsyncResult::finished, result, &QObject::deleteLater);
    auto* inner = new AsyncResult(result);
    connect(client, &AppServer::ClientModule::sigError, inner, [inner] { finish(inner); });
    connect(client, &AppServer::ClientModule::sigTimeout, inner, [inner] { finish(inner); });
    connect(client, &AppServer::ProjectClient::sigGetProjectProperties, inner,
            [this, inner](const QJsonArray& objects) {
                // Marks that the reply has come. The client may be destroyed while the calendar's
                // own properties are still being read, and the destroyed handler below would
                // otherwise end the sync too early.
                inner->setResult(true);
                applyProjectProperties(objects, inner);
            });
    // A lost connection answers nothing; the sync still ends.
    connect(client, &QObject::destroyed, inner, [inner] {
        if (inner->result().isNull())
            finish(inner);
    });
    // The handler does not look at the inner result's success, so waiting code goes on after an
    // error or a timeout too.
    connect(inner, &AsyncResult::finished, result, [result] { succeed(result); });
    client->getProjectProperties({projectGuid},
                                 {QStringLiteral("attachedCalendar"), QStringLiteral("creator"), QStringLiteral("color"),
                                  QStringLiteral("name")});
    client->setDone();
    return result;
}

void ProjectCalendarBackend::applyProjectProperties(const QJsonArray& objects, AsyncResult* inner)
{
    if (objects.isEmpty()) {
        finish(inner);
        return;
    }
    const QJsonObject properties = objects.first().toObject();
    m_taskDateCalendar.setColor(colorFromHexString(properties.value(QStringLiteral("color")).toString()));
    const QString attached = properties.value(QStringLiteral("attachedCalendar")).toString();
    if (attached.isEmpty()) {
        // The server makes the project's calendar with its first event; until then this one
        // stands in. It keeps its id while the project is read again: an event dialog opened
        // meanwhile holds it as the calendar to save into.
        const QString projectGuid = m_project ? m_project->projectGuid() : QString();
        const bool standsIn = m_attachedCalendar.creator().isEmpty()
            && !m_attachedCalendar.guid().isEmpty()
            && m_attachedCalendar.parent().value(QStringLiteral("guid")).toString() == projectGuid;
        const QString keptGuid = standsIn ? m_attachedCalendar.guid() : QString();
        // Starting from an empty calendar drops the name, colour and creator of a calendar shown
        // before; the id to keep was therefore read out above.
        m_attachedCalendar = Calendar();
        if (keptGuid.isEmpty())
            m_attachedCalendar.autoGuid();
        else
            m_attachedCalendar.setGuid(keptGuid);
        if (m_project) {
            m_attachedCalendar.setParent(
                {{QStringLiteral("guid"), projectGuid},
                 {QStringLiteral("type"), EntitySemantics::stringFromEntityType(EntitySemantics::EntityProject)}});
            // The stored name: the editor's may not be read yet.
            m_attachedCalendar.setName(properties.value(QStringLiteral("name")).toString());
        }
        syncCalendarsWithController();
        succeed(inner);
        return;
    }
    m_attachedCalendar.setGuid(attached);
    // The project's creator serves until the calendar's own properties replace it.
    m_attachedCalendar.setCreator(properties.value(QStringLiteral("creator")).toString());
    AsyncResult* read = syncCalendarPropertiesFromNetwork();
    // If the read fails, the controller keeps the calendars it has and calendarsChanged is not
    // emitted. The inner result ends either way, so that the sync does.
    connect(read, &AsyncResult::finished, inner, [this, read, inner] {
        if (read->isSuccess())
            syncCalendarsWithController();
        succeed(inner);
    });
}

// The reply handler copies the values and marks success; the client's destruction finishes the
// result. When finished arrives, the calendar is therefore already updated, and a client gone
// without a usable reply leaves a result without success.
AsyncResult* ProjectCalendarBackend::syncCalendarPropertiesFromNetwork()
{
    auto* client = requestClient<CalendarClient>();
    if (!client)
        return failedResult();
    auto* result = new AsyncResult(this);
    connect(result, &AsyncResult::finished, result, &QObject::deleteLater);
    connect(client, &CalendarClient::sigGetCalendarProperties, result, [this, result](const QJsonArray& objects) {
        if (objects.isEmpty())
            return;
        const Calendar read = Calendar::fromJson(objects.first().toObject());
        // A missing name or an invalid colour keeps the value the calendar has. The fields further
        // down are taken over as they come, even when empty.
        if (!read.name().isEmpty())
            m_attachedCalendar.setName(read.name());
        if (read.ownColor().isValid())
            m_attachedCalendar.setColor(read.ownColor());
        m_attachedCalendar.setAnnotation(read.annotation());
        m_attachedCalendar.setCreator(read.creator());
        m_attachedCalendar.setParent(read.parent());
        m_attachedCalendar.setPublishedBy(read.publishedBy());
        result->setSuccess();
    });
    connect(client, &QObject::destroyed, result, [result] { finish(result); });
    client->getCalendarProperties({m_attachedCalendar.guid()},
                                  {QStringLiteral("name"), QStringLiteral("color"), QStringLiteral("annotation"),
                                   QStringLiteral("creator"), QStringLiteral("parent"), QStringLiteral("publishedBy"),
                                   QStringLiteral("timezone")});
    client->setDone();
    return result;
}

void ProjectCalendarBackend::syncCalendarsWithController()
{
    if (!m_controller)
        return;
    // Both calendars have to be in place before calendarsChanged: load() runs from that signal and
    // gives up its request when the controller holds no calendars.
    m_controller->setModuleCalendars(QString(), {m_attachedCalendar});
    m_controller->setModuleCalendars(TaskDateModule, {m_taskDateCalendar});
    Q_EMIT calendarsChanged();
}

// Reads the attached calendar's events for the controller's visible range. No controller or no
// connection gives a failed result; no calendar counts as success with an empty event list, since
// there is nothing to read.
AsyncResult* ProjectCalendarBackend::load()
{
    if (!m_controller)
        return failedResult();
    // The id is empty until a sync has found or made a calendar. Handing over an empty list also
    // takes away events still shown from before.
    if (m_attachedCalendar.guid().isEmpty() || m_controller->calendars().isEmpty()) {
        m_controller->setModuleEvents(QString(), {});
        return finishedResult(true);
    }
    auto* client = requestClient<CalendarClient>();
    if (!client)
        return failedResult();
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);
    connect(result, &AsyncResult::finished, result, &QObject::deleteLater);
    connect(client, &CalendarClient::sigGetCalendarEvents, result, [this, result](const QJsonArray& objects) {
        if (objects.isEmpty())
            result->setSuccess();
        applyCalendarEvents(objects);
    });
    connect(client, &QObject::destroyed, result, [result] { finish(result); });
    // A day more on each side, so that a display zone far from UTC loses no event at the edges.
    client->getCalendarEvents({m_attachedCalendar.guid()}, m_controller->rangeStart().date().addDays(-1),
                              m_controller->rangeEnd().date().addDays(1));
    client->setDone();
    return result;
}

// The reply holds one object per calendar with its events in an array; they are joined into one
// list. The events are given the calendar as it is held now, with the name and colour read by the
// last sync.
void ProjectCalendarBackend::applyCalendarEvents(const QJsonArray& objects)
{
    if (!m_controller)
        return;
    QList<CalendarEvent> events;
    for (const QJsonValue& entry : objects) {
        for (const QJsonValue& object : entry.toObject().value(QStringLiteral("events")).toArray()) {
            CalendarEvent event = CalendarEvent::fromJson(object.toObject());
            event.setCalendar(m_attachedCalendar);
            events.append(event);
        }
    }
    m_controller->setModuleEvents(QString(), events);
    // An empty reply leaves the task-date events as they stand; a reply with objects builds them
    // anew from the tree.
    if (!objects.isEmpty())
        rebuildTaskDateEvents();
}

// Builds events and mappings from scratch. The events get new ids in each build, so the two must
// be replaced together: an id from an earlier build is no longer found in m_mappings.
void ProjectCalendarBackend::rebuildTaskDateEvents()
{
    // Cleared first, so that a task change after this point can queue another build.
    m_rebuildQueued = false;
    // The last build's watches go with it.
    delete m_buildContext;
    m_buildContext = new QObject(this);
    QList<CalendarEvent> events;
    QHash<QString, EvtMapping> mappings;
    if (m_project && m_tree && m_tree->rootNode())
        collectTaskDateEvents(m_tree->rootNode(), events, mappings);
    // The mappings are stored before the events are handed over, so that a view asking
    // eventMapping() while the controller takes them finds the new ids.
    m_mappings = mappings;
    if (m_controller)
        m_controller->setModuleEvents(TaskDateModule, events);
}

// Joins changes into one build: if twenty tasks change before the event loop runs again, the first
// queues the rebuild and the other nineteen return at the flag.
void ProjectCalendarBackend::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, &ProjectCalendarBackend::rebuildTaskDateEvents, Qt::QueuedConnection);
}

// Walks the tree depth first through both kinds of children. A node that is no task, or a task
// without dates, adds no event, but its children are still visited. m_buildContext must exist
// before the walk, since the task connections hang on it.
void ProjectCalendarBackend::collectTaskDateEvents(const LineTreeNode* node, QList<CalendarEvent>& events,
                                                   QHash<QString, EvtMapping>& mappings)
{
    if (const auto* taskNode = qobject_cast<const WbsLineTreeTaskNode*>(node)) {
        const QJsonObject dates = taskNode->additionalProperties();
        const QDateTime start = dates.contains(QStringLiteral("startDateEstimated"))
                                    ? utcDateTimeFromString(dates.value(QStringLiteral("startDateEstimated")).toString())
                                    : QDateTime();
        const QDateTime due = dates.contains(QStringLiteral("dueDate"))
                                  ? utcDateTimeFromString(dates.value(QStringLiteral("dueDate")).toString())
                                  : QDateTime();
        const TaskListDataItem* task = taskNode->dataItem();
        if ((start.isValid() || due.isValid()) && task) {
            // A task's number, name and colour arrive after the tree has loaded, and change with
            // the task; the events follow them, however many change at once.
            connect(task, &TaskListDataItem::changed, m_buildContext, [this] { scheduleRebuild(); });
            CalendarEvent event;
            event.autoGuid();
            event.setCalendar(m_taskDateCalendar);
            event.setColor(task->color());
            event.setName(QStringLiteral("(%1) %2").arg(task->id()).arg(task->name()));
            // The event begins at the start date, or at the due date if that is the only one. A
            // lone due date of 12:00 gives an event from 12:00 to 12:30; a start of 09:00 and a
            // due date of 17:00 on the same day give 28800 seconds.
            const QDateTime first = start.isValid() ? start : due;
            event.setStartDate(first.date());
            event.setStartTime(first.time());
            // The flags record which dates the task really has. A later move or deletion writes
            // just those, so moving an event built from a due date alone does not give the task a
            // start date.
            EvtMapping mapping;
            mapping.kind = EvtMapping::TaskDates;
            mapping.guid = taskNode->guid();
            if (start.isValid()) {
                event.setDecorationStart(RocketSign);
                mapping.flags |= EvtMapping::StartDate;
            }
            if (due.isValid()) {
                event.setDecorationEnd(FlagSign);
                mapping.flags |= EvtMapping::DueDate;
            }
            // A due date before the start keeps its sign: the negative span shows the conflict.
            event.setDuration(start.isValid() && due.isValid() ? start.secsTo(due) : SingleDateSeconds);
            events.append(event);
            mappings.insert(event.guid(), mapping);
        }
    }
    for (const LineTreeNode* child : node->horizontalChildren())
        collectTaskDateEvents(child, events, mappings);
    for (const LineTreeNode* child : node->verticalChildren())
        collectTaskDateEvents(child, events, mappings);
}

QJsonObject ProjectCalendarBackend::eventMapping(const QString& evtGuid) const
{
    return m_mappings.value(evtGuid).toJson();
}

// Joins an edit's result to its follow-up: done runs on success only, and a failure is reported
// and the shown state restored. The result can still be read in the handler because deleteLater()
// waits for the event loop.
void ProjectCalendarBackend::reportEdit(AsyncResult* result, const std::function<void()>& done)
{
    connect(result, &AsyncResult::finished, this, [this, result, done] {
        if (result->isSuccess()) {
            done();
            return;
        }
        Q_EMIT editFailed(refusalReason(result));
        // The controller shows the edit already; what the server holds replaces it (a refused
        // second date may follow a stored first one, which the tree's next load brings).
        rebuildTaskDateEvents();
        load();
        reloadTree();
    });
}

// Sorts a saved event into one of three paths: new dates for a task, a new task with an event
// linked to it, or a plain event save. The source event's id is looked up, because the edited
// event may carry a different one after a series was split.
void ProjectCalendarBackend::onControllerSavedEvent(const CalendarEvent& calEvent, const CalendarEvent& srcEvent,
                                                    const QJsonObject& options)
{
    const EvtMapping mapping = m_mappings.value(srcEvent.guid());
    if (mapping.kind == EvtMapping::TaskDates) {
        moveTaskDates(mapping, calEvent);
        return;
    }
    if (mapping.kind != EvtMapping::None)
        return;
    if (options.value(QStringLiteral("spawnTask")).toBool()) {
        AsyncResult* spawned = spawnTask(calEvent, options);
        // The event's copies share their data: its JSON carries the work item set meanwhile.
        reportEdit(spawned, [this, spawned, calEvent] {
            QJsonObject event = calEvent.toJson();
            // Here "taskProject" carries the id of the new task, which is what spawnTask() leaves
            // as its result; in the options the same key names the project the task goes into.
            event.insert(QStringLiteral("taskProject"), spawned->result().toString());
            Q_EMIT spawnedTask(event);
        });
        return;
    }
    const QJsonObject event = calEvent.toJson();
    reportEdit(saveEvent(calEvent, srcEvent), [this, event] { Q_EMIT spawnedEvent(event); });
}

// The follow-up runs in a fixed order: store the dates, touch the task, reload the tree, then
// announce the event. The tree must not be read before the dates are stored, or the events would
// be built from the old ones.
void ProjectCalendarBackend::moveTaskDates(const EvtMapping& mapping, const CalendarEvent& calEvent)
{
    if (!(mapping.flags & (EvtMapping::StartDate | EvtMapping::DueDate)))
        return;
    // For both dates, an event moved to 09:00 with a duration of 3600 seconds gives a due date of
    // 09:59:59. For a lone due date the half hour shown is only for display, so the event's start
    // is the due date.
    const QDateTime start = calEvent.startDateTime();
    // Both dates: the due date is the moved event's last second.
    const QDateTime due =
        (mapping.flags & EvtMapping::StartDate) ? start.addSecs(calEvent.duration() - 1) : start;
    const QString taskGuid = mapping.guid;
    const QJsonObject event = calEvent.toJson();
    AsyncResult* set = setTaskDates(taskGuid, mapping.flags, start, due);
    reportEdit(set, [this, taskGuid, event] {
        connect(touchTask(taskGuid), &AsyncResult::finished, this, [this, event] {
            reloadTree();
            Q_EMIT spawnedEvent(event);
        });
    });
}

// Deleting a task-date event removes the dates it showed and keeps the task. The steps after that
// match those of a move, with deletedEvent at the end.
void ProjectCalendarBackend::clearTaskDates(const EvtMapping& mapping, const CalendarEvent& calEvent)
{
    const QString taskGuid = mapping.guid;
    const QJsonObject event = calEvent.toJson();
    // An invalid date without an event guid removes the date.
    AsyncResult* cleared = setTaskDates(taskGuid, mapping.flags, QDateTime(), QDateTime());
    reportEdit(cleared, [this, taskGuid, event] {
        connect(touchTask(taskGuid), &AsyncResult::finished, this, [this, event] {
            reloadTree();
            Q_EMIT deletedEvent(event);
        });
    });
}

// One flag leads to one request. Both flags lead to two requests in sequence, and the result
// returned covers the pair: it succeeds only if the second does, and a refused first date means
// the second is never sent.
AsyncResult* ProjectCalendarBackend::setTaskDates(const QString& taskGuid, int flags, const QDateTime& start,
                                                  const QDateTime& due)
{
    const bool both = (flags & EvtMapping::DueDate) && (flags & EvtMapping::StartDate);
    if (!both)
        return setTaskDate(taskGuid, (flags & EvtMapping::DueDate) != 0, (flags & EvtMapping::DueDate) ? due : start);
    // The due date first: a refusal then leaves both dates as they were. (Moved earlier, the new
    // due date may precede the old start, which the server then drops; the start follows.)
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);
    connect(result, &AsyncResult::finished, result, &QObject::deleteLater);
    AsyncResult* first = setTaskDate(taskGuid, true, due);
    connect(first, &AsyncResult::finished, result, [this, result, first, taskGuid, start] {
        if (!first->isSuccess()) {
            result->setError(first->error());
            finish(result);
            return;
        }
        AsyncResult* second = setTaskDate(taskGuid, false, start);
        connect(second, &AsyncResult::finished, result, [result, second] {
            // The error is copied before finish(), because reportEdit() reads it from this outer
            // result as soon as finished is emitted.
            result->setError(second->error());
            if (second->isSuccess())
                result->setSuccess();
            finish(result);
        });
    });
    return result;
}

// Writes one date of a task; the flag chooses between due date and start. The confirming signal
// ends the result with success, and succeed() does nothing if the result has been finished
// already.
AsyncResult* ProjectCalendarBackend::setTaskDate(const QString& taskGuid, bool dueDate, const QDateTime& at)
{
    auto* client = requestClient<ControllingClient>();
    if (!client)
        return failedResult();
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);
    connect(result, &AsyncResult::finished, result, &QObject::deleteLater);
    RequestOutcome::failOnRefusal(client, result);
    // A null name keeps the date event's name.
    if (dueDate) {
        connect(client, &ControllingClient::sigDueDateSet, result, [result] { succeed(result); });
        client->setDueDate(taskGuid, QString(), at, QString());
    } else {
        connect(client, &ControllingClient::sigEstimatedStartDateSet, result, [result] { succeed(result); });
        client->setEstimatedStartDate(taskGuid, QString(), at, QString());
    }
    client->setDone();
    return result;
}

// Called with the same event twice, as spawnTask() does, it sends an empty source, which makes it
// a plain save.
AsyncResult* ProjectCalendarBackend::saveEvent(const CalendarEvent& calEvent, const CalendarEvent& srcEvent)
{
    auto* client = requestClient<CalendarClient>();
    if (!client)
        return failedResult();
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);
    connect(result, &AsyncResult::finished, result, &QObject::deleteLater);
    RequestOutcome::failOnRefusal(client, result);
    connect(client, &CalendarClient::sigSaveCalendarEvent, result, [result] { succeed(result); });
    // The source travels only when the edit split a series off it.
    client->saveCalendarEvent(calEvent.toJson(),
                              calEvent.guid() == srcEvent.guid() ? QJsonObject() : srcEvent.toJson());
    client->setDone();
    return result;
}

// Runs up to three requests in a row: create the task, move it into the chosen project, save the
// event with the task as its work item. The result ends with the last step or the first failing
// one, and its value is the new task's id.
AsyncResult* ProjectCalendarBackend::spawnTask(const CalendarEvent& calEvent, const QJsonObject& options)
{
    auto* client = requestClient<TaskClient>();
    if (!client)
        return failedResult();
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);
    connect(result, &AsyncResult::finished, result, &QObject::deleteLater);
    RequestOutcome::failOnRefusal(client, result, false);
    connect(client, &QObject::destroyed, result, [result] {
        // Neither created nor refused: the connection went.
        if (!result->isFinished() && result->result().isNull())
            finish(result);
    });
    const QString projectGuid = options.value(QStringLiteral("taskProject")).toString();
    connect(client, &TaskClient::sigTaskCreated, result,
            [this, result, calEvent, projectGuid](bool created, const QString& taskGuid) {
                if (!created || taskGuid.isEmpty()) {
                    finish(result);
                    return;
                }
                // From here on the destroyed handler above leaves the result open: the task
                // exists, and the move and the save, which use clients of their own, now decide
                // how it ends.
                result->setResult(taskGuid);
                // The task is in its project before the event that names it is stored.
                AsyncResult* moved = projectGuid.isEmpty() ? nullptr : moveTaskIntoProject(taskGuid, projectGuid);
                // The event is copied and linked before it is saved, so that it is stored with its
                // work item in one request. It is passed as its own source because no series is
                // split here.
                const auto save = [this, result, calEvent, taskGuid] {
                    CalendarEvent linked = calEvent;
                    linked.setWorkItems(EventTask::workItems(taskGuid));
                    AsyncResult* saved = saveEvent(linked, linked);
                    connect(saved, &AsyncResult::finished, result, [result, saved] {
                        if (saved->isSuccess())
                            succeed(result);
                        else {
                            result->setError(saved->error());
                            finish(result);
                        }
                    });
                };
                // Without a project in the options there is no move to wait for, and the event is
                // saved at once.
                if (!moved) {
                    save();
                    return;
                }
                connect(moved, &AsyncResult::finished, result, [result, moved, save] {
                    if (moved->isSuccess()) {
                        save();
                        return;
                    }
                    result->setError(moved->error());
                    finish(result);
                });
            });
    client->createTask(EventTask::createParameters(calEvent, session()->loggedInUserGuid()));
    client->setDone();
    return result;
}

// A refusal has to finish the result before the client is destroyed; the success set on
// destruction then changes nothing.
AsyncResult* ProjectCalendarBackend::moveTaskIntoProject(const QString& taskGuid, const QString& projectGuid)
{
    auto* client = requestClient<TaskClient>();
    if (!client)
        return failedResult();
    auto* result = new AsyncResult(this);
    connect(result, &AsyncResult::finished, result, &QObject::deleteLater);
    RequestOutcome::failOnRefusal(client, result, false);
    // The move answers nothing of its own: a module gone without a refusal has carried it out.
    connect(client, &QObject::destroyed, result, [result] { succeed(result); });
    client->setTaskProject(taskGuid, projectGuid);
    client->setDone();
    return result;
}

// The tree's loaded signal, connected in setWbsLineTree(), leads to the rebuild, so callers need
// not start one.
void ProjectCalendarBackend::reloadTree()
{
    // The tree still holds the old dates, and a task change without values may push nothing;
    // its next load brings the stored ones, and the events are built from them.
    if (m_tree)
        m_tree->reloadWhenIdle();
}

// The event's own id decides: an id found in the mappings as task dates clears those dates, and
// the others are deleted on the server as calendar events.
void ProjectCalendarBackend::onControllerDeletedEvent(const CalendarEvent& calEvent)
{
    const EvtMapping mapping = m_mappings.value(calEvent.guid());
    if (mapping.kind == EvtMapping::TaskDates) {
        clearTaskDates(mapping, calEvent);
        return;
    }
    auto* client = requestClient<CalendarClient>();
    // There is no result to pass through reportEdit() here, so the failure is reported directly.
    if (!client) {
        Q_EMIT editFailed(ResponseText::forCode(ResponseText::Timeout));
        return;
    }
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);
    connect(result, &AsyncResult::finished, result, &QObject::deleteLater);
    RequestOutcome::failOnRefusal(client, result);
    connect(client, &CalendarClient::sigDeleteCalendarEvent, result, [result] { succeed(result); });
    const QJsonObject event = calEvent.toJson();
    // Connected before the request is sent, so that the outcome cannot be missed.
    reportEdit(result, [this, event] { Q_EMIT deletedEvent(event); });
    client->deleteCalendarEvent(calEvent.guid());
    client->setDone();
}

// Sends a property change without values for the task after its dates were written. The result
// fails only without a connection, and callers go on in both cases.
AsyncResult* ProjectCalendarBackend::touchTask(const QString& guid)
{
    auto* client = requestClient<TaskClient>();
    if (!client)
        return failedResult();
    auto* result = new AsyncResult(this);
    connect(result, &AsyncResult::finished, result, &QObject::deleteLater);
    // Whether the server took the empty change does not matter to the dates already stored.
    connect(client, &QObject::destroyed, result, [result] { succeed(result); });
    client->setTaskProperties(guid, {});
    client->setDone();
    return result;
}

AsyncResult* ProjectCalendarBackend::getEstimatedStartDateEvent(const QString& srcObjGuid)
{
    return getDateEvent(srcObjGuid, false);
}

AsyncResult* ProjectCalendarBackend::getDueDateEvent(const QString& srcObjGuid)
{
    return getDateEvent(srcObjGuid, true);
}

// The reply fills the result and marks success, and the client's destruction finishes it; without
// a reply the result ends without success. Nothing is shown as busy meanwhile.
AsyncResult* ProjectCalendarBackend::getDateEvent(const QString& srcObjGuid, bool dueDate)
{
    auto* client = requestClient<ControllingClient>();
    if (!client)
        return failedResult();
    auto* result = new AsyncResult(this);
    connect(result, &AsyncResult::finished, result, &QObject::deleteLater);
    // The event is taken by value so that its date text can be replaced. A missing or unreadable
    // date becomes an empty text, so "dateTime" is present in a successful result either way.
    const auto apply = [result](QJsonObject event) {
        const QDateTime at = utcDateTimeFromString(event.value(QStringLiteral("dateTime")).toString());
        event.insert(QStringLiteral("dateTime"), at.isValid() ? at.toString(Qt::ISODate) : QString());
        result->setJsonResult(event);
        result->setSuccess();
    };
    if (dueDate) {
        connect(client, &ControllingClient::sigGetDueDate, result, apply);
        client->getDueDate(srcObjGuid);
    } else {
        connect(client, &ControllingClient::sigGetEstimatedStartDate, result, apply);
        client->getEstimatedStartDate(srcObjGuid);
    }
    connect(client, &QObject::destroyed, result, [result] { finish(result); });
    client->setDone();
    return result;
}

AsyncResult* ProjectCalendarBackend::setEstimatedStartDateEvent(const QString& srcObjGuid, const QJsonObject& event)
{
    return setDateEvent(srcObjGuid, event, false);
}

AsyncResult* ProjectCalendarBackend::setDueDateEvent(const QString& srcObjGuid, const QJsonObject& event)
{
    return setDateEvent(srcObjGuid, event, true);
}

// Stores a date entered in a form. After the server's confirmation the task is touched and the
// tree reloaded, and only then does the result succeed, so a caller that waits for it knows that
// the reload has been requested.
AsyncResult* ProjectCalendarBackend::setDateEvent(const QString& srcObjGuid, const QJsonObject& event, bool dueDate)
{
    // The entered time belongs to the controller's display zone; without it no time is right.
    if (!m_controller)
        return failedResult();
    auto* client = requestClient<ControllingClient>();
    if (!client)
        return failedResult();
    auto* result = new AsyncResult(this);
    connect(result, &AsyncResult::finished, result, &QObject::deleteLater);
    RequestOutcome::failOnRefusal(client, result, false);
    // The value set in confirmed tells a stored date from a lost connection: with it the result
    // stays open for the touch that follows, without it the result ends as a failure.
    connect(client, &QObject::destroyed, result, [result] {
        if (result->result().isNull())
            finish(result);
    });
    const auto confirmed = [this, result, srcObjGuid] {
        result->setResult(true);
        connect(touchTask(srcObjGuid), &AsyncResult::finished, result, [this, result] {
            reloadTree();
            succeed(result);
        });
    };
    // Failures of the request are announced here, separately from the returned result, so that a
    // caller which ignores the result still gets them shown.
    connect(result, &AsyncResult::finished, this, [this, result] {
        if (!result->isSuccess())
            Q_EMIT editFailed(refusalReason(result));
    });
    const QString text = event.value(QStringLiteral("dateTime")).toString();
    // The text is the wall clock of the display zone, whatever zone mark it carries ("Z" from
    // the controller, none from a date field); the machine's own zone has no say.
    const QDateTime entered = QDateTime::fromString(text, Qt::ISODate);
    const QDateTime at = entered.isValid()
                             ? m_controller->toUtcTimezone(QDateTime(entered.date(), entered.time(), Qt::UTC))
                             : QDateTime();
    const QString eventGuid = event.value(QStringLiteral("guid")).toString();
    // An event without the key passes a null name, which keeps the stored one; a name is changed
    // only when the event brings it.
    const QString name = event.contains(QStringLiteral("name")) ? event.value(QStringLiteral("name")).toString()
                                                                : QString();
    if (dueDate) {
        connect(client, &ControllingClient::sigDueDateSet, result, confirmed);
        client->setDueDate(srcObjGuid, eventGuid, at, name);
    } else {
        connect(client, &ControllingClient::sigEstimatedStartDateSet, result, confirmed);
        client->setEstimatedStartDate(srcObjGuid, eventGuid, at, name);
    }
    client->setDone();
    return result;
}
