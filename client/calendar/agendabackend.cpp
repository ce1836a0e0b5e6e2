/*
 * Fills a CalendarController in two chained requests and sends its edits back to the server. A
 * load asks for the agenda, then for the properties of the calendars named in it, and only then
 * hands events and calendars over together; one AsyncResult spans both requests and whichever step
 * ends first finishes it. The load serial ties the answers to their load, so a login, a logout or
 * a newer load makes older answers stale. Edits run the other way: each goes out through a client
 * of its own, and its outcome becomes either a signal or a failure report. Requests need a session
 * that is logged in.
 */
#include "agendabackend.h"

#include "calendar/calendarclient.h"
#include "calendar/calendarcontroller.h"
#include "calendar/calendarsemantics.h"
#include "calendar/eventtask.h"
#include "files/fileclient.h"
#include "foundation/asyncresult.h"
#include "foundation/colortext.h"
#include "foundation/palette.h"
#include "framework/entitysemantics.h"
#include "framework/requestoutcome.h"
#include "framework/responsetext.h"
#include "session/sharedtaskdata.h"
#include "session/shareduserdata.h"
#include "session/taskcache.h"
#include "session/usercache.h"
#include "tasks/taskclient.h"

#include <QJsonArray>
#include <QTimeZone>

using AppServer::Calendar;
using AppServer::CalendarClient;
using AppServer::CalendarEvent;
using AppServer::EventData;
using AppServer::FileClient;
using AppServer::TaskClient;

namespace {

// Calendar classes as they appear in the calendar JSON; agendaCalendars finds calendars by them
// and gives them to those it makes itself.
const QString CurrentUserClass = QStringLiteral("currentUser");
const QString AllProjectsClass = QStringLiteral("allProjects");

QString taskType()
{
    return EntitySemantics::stringFromEntityType(EntitySemantics::EntityTask);
}

// Several paths can end the same load: the answer, a stale serial or the client's destruction. The
// first one counts, and later calls change nothing.
void finishLoad(AsyncResult* result, bool success)
{
    if (result->isFinished())
        return;
    // Success is set before finishing, so a handler of finished already finds it.
    if (success)
        result->setSuccess();
    result->setFinished();
}

} // namespace

AgendaBackend::AgendaBackend(QObject* parent)
    : SessionObject(parent)
{
    busyObject()->setObjectName(QStringLiteral("AgendaBackend"));
}

// The push clients are kept open without setDone while they listen, so they have to be released
// here.
AgendaBackend::~AgendaBackend()
{
    releasePushClients();
}

void AgendaBackend::setUserGuid(const QString& userGuid)
{
    if (userGuid == m_userGuid)
        return;
    m_userGuid = userGuid;
    Q_EMIT userGuidChanged();
}

// Swaps the controller without loading. The old one is disconnected first, or its edits and range
// changes would still reach this backend.
void AgendaBackend::setController(CalendarController* controller)
{
    if (controller == m_controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        // Before connecting, so that taking the system's zone loads nothing.
        controller->setTimeZone(QTimeZone::systemTimeZone());
        connect(controller, &CalendarController::savedEvent, this, &AgendaBackend::onControllerSavedEvent);
        connect(controller, &CalendarController::deletedEvent, this, &AgendaBackend::onControllerDeletedEvent);
        connect(controller, &CalendarController::rangeChanged, this, &AgendaBackend::load);
        connect(controller, &CalendarController::timezoneChanged, this, &AgendaBackend::load);
    }
    Q_EMIT controllerChanged();
}

// A session that is already logged in has emitted its login signal before the connection was made,
// so the login is handled directly.
void AgendaBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &AgendaBackend::onLoggedIn);
    connect(session(), &OrvoSession::sigLoggedOut, this, &AgendaBackend::onLoggedOut);
    if (session()->isLoggedIn())
        onLoggedIn();
}

// Releasing first keeps a repeated login from leaving two sets of push clients, each of which
// would trigger loads.
void AgendaBackend::onLoggedIn()
{
    releasePushClients();
    // Answers asked for under the previous login must not reach the controller.
    ++m_loadSerial;
    m_pushCalendarClient = requestClient<CalendarClient>();
    m_pushFileClient = requestClient<FileClient>();
    // Both clients or neither: with one missing, the other is released again and no pushes are
    // followed.
    if (!m_pushCalendarClient || !m_pushFileClient) {
        releasePushClients();
        return;
    }
    for (const QString& id : CalendarClient::pushIds())
        m_pushCalendarClient->listenToPushEvent(id);
    // A burst of pushes stays cheap, because load() merges calls: ten pushes during a running load
    // cause one further load, not ten.
    connect(m_pushCalendarClient, &CalendarClient::sigPushCalendarEventChanged, this, [this] { load(); });
    connect(m_pushCalendarClient, &CalendarClient::sigPushCalendarModified, this, [this] { load(); });
    for (const QString& id : FileClient::pushIds())
        m_pushFileClient->listenToPushEvent(id);
    connect(m_pushFileClient, &FileClient::sigPushFileCreated, this,
            [this](const QString& guid, const QString& parentGuid, const QString& context) {
                onFileModified(guid, parentGuid, context);
            });
    connect(m_pushFileClient, &FileClient::sigPushFileModified, this,
            [this](const QString& guid, const QString& parentGuid, const QString& context) {
                onFileModified(guid, parentGuid, context);
            });
    // A deleted file is passed on with an empty guid, which is enough because onFileModified
    // decides by the parent alone.
    connect(m_pushFileClient, &FileClient::sigPushFileDeleted, this,
            [this](const QString&, const QString& parentGuid, const QString& context) {
                onFileModified(QString(), parentGuid, context);
            });
}

// The serial is raised before the controller is cleared, so that an answer still on its way cannot
// fill it again.
void AgendaBackend::onLoggedOut()
{
    ++m_loadSerial;
    if (m_controller)
        m_controller->clear();
}

// The clients are held by QPointer, so one that is already destroyed reads as null and is skipped.
// Calling this twice does no harm.
void AgendaBackend::releasePushClients()
{
    if (m_pushCalendarClient)
        m_pushCalendarClient->setDone();
    if (m_pushFileClient)
        m_pushFileClient->setDone();
    m_pushCalendarClient = nullptr;
    m_pushFileClient = nullptr;
}

// Gives null without a session or login, so callers test the result. For a single request they
// connect their handlers, send, and then call setDone.
template <typename Client>
Client* AgendaBackend::requestClient()
{
    if (!session() || !session()->isLoggedIn())
        return nullptr;
    return session()->createClient<Client>(OrvoSession::Main);
}

// The watched set holds the events of the last applied agenda and their linked tasks; a file under
// another parent causes no load.
void AgendaBackend::onFileModified(const QString& guid, const QString& parentGuid, const QString& context)
{
    Q_UNUSED(guid)
    Q_UNUSED(context)
    if (m_watchedGuids.contains(parentGuid))
        load();
}

// Gives callers of load() a result even when nothing was asked. It is finished before they receive
// it, so they have to test isFinished rather than wait for the signal, and it is deleted once the
// event loop runs. It never becomes the pending load and so blocks no later one.
AsyncResult* AgendaBackend::failedLoad()
{
    auto* result = new AsyncResult(this);
    connect(result, &AsyncResult::finished, result, &QObject::deleteLater);
    result->setFinished();
    return result;
}

AsyncResult* AgendaBackend::load()
{
    if (m_pendingLoad) {
        // The running load may read a range that has changed since: ask once more after it.
        m_loadAgain = true;
        return m_pendingLoad;
    }
    if (m_userGuid.isEmpty() || !m_controller || !m_controller->rangeStart().isValid())
        return failedLoad();
    auto* client = requestClient<CalendarClient>();
    if (!client)
        return failedLoad();
    auto* result = new AsyncResult(this);
    // The backend counts as busy until the result is destroyed, which onLoadFinished arranges.
    busyObject()->busyDuringObjectLifetime(result);
    connect(result, &AsyncResult::finished, this, [this, result] { onLoadFinished(result); });
    m_pendingLoad = result;
    // The handlers capture this number. If a load runs with serial 5 and a login raises the member
    // to 6, the answer still carries 5 and is dropped.
    const int serial = ++m_loadSerial;
    // The agenda's module goes after its answer has asked for the calendars; gone without an
    // answer (time-out, lost connection), the load ends there.
    auto answered = QSharedPointer<bool>::create(false);
    connect(client, &CalendarClient::sigGetAgenda, this, [this, result, serial, answered](const QJsonArray& entries) {
        *answered = true;
        requestCalendars(entries, result, serial);
    });
    connect(client, &QObject::destroyed, result, [result, answered] {
        if (!*answered)
            finishLoad(result, false);
    });
    // A refusal (another user's agenda without the right) or a time-out carries its code.
    RequestOutcome::failOnRefusal(client, result, false);
    client->getAgenda(m_userGuid, m_controller->rangeStart().date(), m_controller->rangeEnd().date());
    client->setDone();
    return result;
}

// Ends a load and decides what follows. When another run was asked for, an error of this one is
// not reported, since the next run brings its own outcome.
void AgendaBackend::onLoadFinished(AsyncResult* result)
{
    result->deleteLater();
    // Has to be cleared before load() is called below, which would otherwise join the finished
    // result and send nothing.
    if (m_pendingLoad == result)
        m_pendingLoad = nullptr;
    // The flag is reset before the new load starts, so one request to repeat gives one more run
    // and not an endless chain.
    if (std::exchange(m_loadAgain, false)) {
        load();
        return;
    }
    // finishLoad sets no error code itself, so a load that ended only because its serial was stale
    // leaves the shown events alone.
    if (result->error().isValid())
        dropRefusedAgenda(ResponseText::forCode(result->error().toInt()));
}

void AgendaBackend::dropRefusedAgenda(const QString& reason)
{
    // The events shown may be another user's, picked before: showing them under this user's
    // name would pass the refusal off as their agenda.
    m_watchedGuids.clear();
    if (m_controller)
        m_controller->setModuleEvents(QString(), {});
    setHasEvents(false);
    Q_EMIT editFailed(reason);
}

// Second step of a load. An agenda without entries takes it too, with an empty guid list, because
// agendaCalendars still has to supply the user's own and the project calendar.
void AgendaBackend::requestCalendars(const QJsonArray& entries, AsyncResult* result, int serial)
{
    if (serial != m_loadSerial) {
        finishLoad(result, false);
        return;
    }
    QStringList calendarGuids;
    for (const QJsonValue& entry : entries)
        calendarGuids.append(entry[QStringLiteral("calendarGuid")].toString());
    auto* client = requestClient<CalendarClient>();
    if (!client) {
        finishLoad(result, false);
        return;
    }
    // No flag is needed here as in load(): applyAgenda finishes the result on each of its paths,
    // so the client's later destruction finds it finished and does nothing.
    connect(client, &QObject::destroyed, result, [result] { finishLoad(result, false); });
    connect(client, &CalendarClient::sigGetCalendarProperties, this,
            [this, entries, result, serial](const QJsonArray& calendars) {
                applyAgenda(entries, calendars, result, serial);
            });
    client->getCalendarProperties(calendarGuids, CalendarSemantics::calendarProperties());
    client->setDone();
}

// Returns the received calendars in their order and appends the user's own and the project
// calendar where they are missing. If only a colleague's calendar of class currentUser arrives,
// its parent is not m_userGuid, so both are added and the list holds three.
QList<Calendar> AgendaBackend::agendaCalendars(const QJsonArray& calendarObjects)
{
    QList<Calendar> calendars;
    Calendar own;
    Calendar projects;
    for (const QJsonValue& object : calendarObjects) {
        const Calendar calendar = Calendar::fromJson(object.toObject());
        calendars.append(calendar);
        // An empty guid means not found yet, so the first match of each kind wins.
        if (calendar.calendarClass() == AllProjectsClass && projects.guid().isEmpty())
            projects = calendar;
        // Only the agenda user's own calendar, not a colleague's that shows through an event.
        else if (calendar.calendarClass() == CurrentUserClass && own.guid().isEmpty()
                 && calendar.parent().value(QStringLiteral("guid")).toString() == m_userGuid)
            own = calendar;
    }
    if (own.guid().isEmpty()) {
        // The calendar needs a guid of its own, because applyAgenda keys its lookup by guid.
        own.autoGuid();
        own.setCalendarClass(CurrentUserClass);
        own.setSubscribed(true);
        own.setParent({{QStringLiteral("guid"), m_userGuid},
                       {QStringLiteral("type"), EntitySemantics::stringFromEntityType(EntitySemantics::EntityUser)}});
        calendars.append(own);
    }
    nameOwnCalendar(own);
    if (projects.guid().isEmpty()) {
        projects.autoGuid();
        projects.setCalendarClass(AllProjectsClass);
        projects.setSubscribed(true);
        calendars.append(projects);
    }
    // Works after the append because copies of a Calendar share their data: the one in the list
    // takes the name and colour too. A project calendar sent by the server is renamed as well.
    projects.setName(tr("Projekte"));
    projects.setColor(Palette::instance()->color(Palette::Green, Palette::Shade500));
    return calendars;
}

// Takes a copy that shares its data with the listed calendar, so a name set later reaches the
// controller's calendar.
void AgendaBackend::nameOwnCalendar(Calendar own)
{
    own.setColor(Palette::instance()->colorFromGuid(m_userGuid));
    // Without this, each load would add another connection, and a record from an earlier load or
    // user would go on renaming its old calendar.
    if (m_userRecord)
        disconnect(m_userRecord.data(), nullptr, this, nullptr);
    m_userRecord = session()->userCache() ? session()->userCache()->aquire(m_userGuid, true) : nullptr;
    // Tries the trimmed full name, then the record's name, then the session's user name, the last
    // only for the logged-in user's own agenda. A full name of blanks counts as empty; if nothing
    // fits, the name stays empty.
    auto applyName = [this, own]() mutable {
        QString name = m_userRecord ? m_userRecord->fullname().trimmed() : QString();
        if (name.isEmpty() && m_userRecord)
            name = m_userRecord->name();
        if (name.isEmpty() && m_userGuid == session()->loggedInUserGuid())
            name = session()->loggedInUserName();
        own.setName(name);
    };
    applyName();
    if (!m_userRecord)
        return;
    // A record still loading names the calendar when it arrives; the calendar is shared with the
    // controller, which lays the events out again under the new name.
    connect(m_userRecord.data(), &CachedRecord::changed, this, [this, applyName]() mutable {
        applyName();
        if (m_controller)
            m_controller->rebuild();
    });
}

// Last step of a load. The controller is tested again because it may have been destroyed or unset
// while the requests ran.
void AgendaBackend::applyAgenda(const QJsonArray& entries, const QJsonArray& calendarObjects, AsyncResult* result,
                                int serial)
{
    if (serial != m_loadSerial || !m_controller) {
        finishLoad(result, false);
        return;
    }
    const QList<Calendar> calendars = agendaCalendars(calendarObjects);
    QHash<QString, Calendar> lookup;
    for (const Calendar& calendar : calendars)
        lookup.insert(calendar.guid(), calendar);
    QList<CalendarEvent> events;
    QSet<QString> watched;
    for (const QJsonValue& entry : entries) {
        // An entry whose calendar was not delivered gets a default Calendar, and its events are
        // still shown.
        const Calendar calendar = lookup.value(entry[QStringLiteral("calendarGuid")].toString());
        for (const QJsonValue& object : entry[QStringLiteral("events")].toArray()) {
            CalendarEvent event = CalendarEvent::fromJson(object.toObject());
            watched.insert(event.guid());
            for (const QJsonValue& item : event.workItems()) {
                if (item[QStringLiteral("type")].toString() != taskType())
                    continue;
                const QString taskGuid = item[QStringLiteral("guid")].toString();
                watched.insert(taskGuid);
                if (session()->taskCache())
                    session()->taskCache()->aquire(taskGuid, true);
            }
            event.setCalendar(calendar);
            events.append(event);
        }
    }
    // Replaced as a whole, so files under events that left the agenda no longer cause loads.
    m_watchedGuids = watched;
    m_controller->setModuleEvents(QString(), events);
    m_controller->setModuleCalendars(QString(), calendars);
    setHasEvents(!events.isEmpty());
    // Finishing comes last: it can start the next load, and its listeners should find the new
    // events and hasEvents in place.
    finishLoad(result, true);
}

void AgendaBackend::setHasEvents(bool hasEvents)
{
    if (hasEvents == m_hasEvents)
        return;
    m_hasEvents = hasEvents;
    Q_EMIT hasEventsChanged();
}

// Must be called before the request is sent. The result keeps the backend busy and carries the
// outcome; onFailed runs only if it finishes without success.
template <typename Client, typename Signal, typename Confirm>
void AgendaBackend::watchOutcome(Client* client, Signal confirmed, Confirm onConfirmed,
                                 const std::function<void(const QString&)>& onFailed)
{
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);
    RequestOutcome::failOnRefusal(client, result);
    // Connected before the handler that sets success, and Qt calls slots in connection order, so
    // onConfirmed can start a follow-up request before this result finishes.
    connect(client, confirmed, result, onConfirmed);
    connect(client, confirmed, result, [result] {
        if (result->isFinished())
            return;
        result->setSuccess();
        result->setFinished();
    });
    connect(result, &AsyncResult::finished, this, [result, onFailed] {
        result->deleteLater();
        if (result->isSuccess())
            return;
        onFailed(ResponseText::forError(result->error()));
    });
}

// If a load is already running, the call below makes it run once more, so the state shown in the
// end was asked for after the failure.
void AgendaBackend::reportFailure(const QString& reason)
{
    Q_EMIT editFailed(reason);
    // The controller shows the edit already; the server's state replaces it.
    load();
}

void AgendaBackend::saveEvent(const CalendarEvent& calEvent, const CalendarEvent& srcEvent)
{
    auto* client = requestClient<CalendarClient>();
    if (!client) {
        reportFailure(ResponseText::forCode(ResponseText::Timeout));
        return;
    }
    // The same JSON serves the request and the signal, so spawnedEvent reports what was sent.
    const QJsonObject target = calEvent.toJson();
    watchOutcome(
        client, &CalendarClient::sigSaveCalendarEvent, [this, target] { Q_EMIT spawnedEvent(target); },
        [this](const QString& reason) { reportFailure(reason); });
    // The source travels only when the edit split a series off it.
    client->saveCalendarEvent(target, calEvent.guid() == srcEvent.guid() ? QJsonObject() : srcEvent.toJson());
    client->setDone();
}

// Missing options read as false and as an empty string, which means a plain save, or a task
// without a project.
void AgendaBackend::onControllerSavedEvent(const CalendarEvent& calEvent, const CalendarEvent& srcEvent,
                                           const QJsonObject& options)
{
    if (options.value(QStringLiteral("spawnTask")).toBool())
        spawnTask(calEvent, srcEvent, options.value(QStringLiteral("taskProject")).toString());
    else
        saveEvent(calEvent, srcEvent);
}

// The task is made first because the event can only link to it once its guid is known. Failures
// here emit editFailed directly instead of calling reportFailure, whose reload would replace the
// edit that is still to be saved.
void AgendaBackend::spawnTask(const CalendarEvent& calEvent, const CalendarEvent& srcEvent, const QString& projectGuid)
{
    auto* client = requestClient<TaskClient>();
    if (!client) {
        // The edit is kept without its task.
        Q_EMIT editFailed(ResponseText::forCode(ResponseText::Timeout));
        saveEvent(calEvent, srcEvent);
        return;
    }
    // Kept by both outcomes: a task refused or never answered still leaves the event saved.
    auto handled = QSharedPointer<bool>::create(false);
    watchOutcome(
        client, &TaskClient::sigTaskCreated,
        [this, calEvent, srcEvent, projectGuid, handled](bool created, const QString& taskGuid) {
            *handled = true;
            // An answer that reports no task still counts as a confirmation in watchOutcome, so
            // onFailed does not run and the event is saved here.
            if (!created || taskGuid.isEmpty()) {
                Q_EMIT editFailed(tr("Die Aufgabe konnte nicht angelegt werden."));
                saveEvent(calEvent, srcEvent);
                return;
            }
            Q_EMIT spawnedTask(taskGuid);
            saveEvent(EventTask::linkedTo(calEvent, taskGuid), srcEvent);
            // createParameters is not given the project, so a second request with its own client
            // sets it.
            if (!projectGuid.isEmpty()) {
                if (auto* mover = requestClient<TaskClient>()) {
                    mover->setTaskProject(taskGuid, projectGuid);
                    mover->setDone();
                }
            }
        },
        [this, calEvent, srcEvent, handled](const QString& reason) {
            // Once the answer was handled the event has been passed to saveEvent, and a late
            // failure must not save it a second time.
            if (*handled)
                return;
            Q_EMIT editFailed(reason);
            saveEvent(calEvent, srcEvent);
        });
    client->createTask(EventTask::createParameters(calEvent, session()->loggedInUserGuid()));
    client->setDone();
}

void AgendaBackend::onControllerDeletedEvent(const CalendarEvent& calEvent)
{
    auto* client = requestClient<CalendarClient>();
    if (!client) {
        reportFailure(ResponseText::forCode(ResponseText::Timeout));
        return;
    }
    // Taken now rather than on the answer, so that deletedEvent describes the event as it was when
    // its deletion was requested.
    const QJsonObject event = calEvent.toJson();
    watchOutcome(
        client, &CalendarClient::sigDeleteCalendarEvent, [this, event] { Q_EMIT deletedEvent(event); },
        [this](const QString& reason) { reportFailure(reason); });
    client->deleteCalendarEvent(calEvent.guid());
    client->setDone();
}
