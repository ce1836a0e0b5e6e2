#include "calendarbackend.h"

#include "calendar/calendarclient.h"
#include "calendar/calendarcontroller.h"
#include "foundation/asyncresult.h"
#include "framework/requestoutcome.h"
#include "framework/responsetext.h"

#include <QJsonArray>
#include <QUuid>

using AppServer::Calendar;
using AppServer::CalendarClient;
using AppServer::CalendarEvent;

namespace {

const QString CurrentUserClass = QStringLiteral("currentUser");
const QStringList CalendarProperties{QStringLiteral("name"), QStringLiteral("color"), QStringLiteral("class"),
                                     QStringLiteral("parent"), QStringLiteral("annotation")};

// The calendars of one entry of the list answer: "properties" is one object for the own and the
// all-projects calendar, an array for a context's calendars.
QList<Calendar> calendarsOfEntry(const QJsonObject& entry)
{
    const QJsonValue properties = entry.value(QStringLiteral("properties"));
    const QJsonArray objects = properties.isArray() ? properties.toArray() : QJsonArray{properties};
    QList<Calendar> calendars;
    for (const QJsonValue& object : objects) {
        Calendar calendar = Calendar::fromJson(object.toObject());
        if (calendar.guid().isEmpty())
            continue;
        // The entry's context names the class when the properties leave it out.
        if (calendar.calendarClass().isEmpty())
            calendar.setCalendarClass(entry.value(QStringLiteral("context")).toString());
        calendars.append(calendar);
    }
    return calendars;
}

} // namespace

CalendarBackend::CalendarBackend(QObject* parent)
    : SessionObject(parent)
    , m_moduleKey(QUuid::createUuid().toString())
{
    busyObject()->setObjectName(QStringLiteral("CalendarBackend"));
}

CalendarBackend::~CalendarBackend()
{
    releasePushClient();
}

void CalendarBackend::setController(CalendarController* controller)
{
    if (controller == m_controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        connect(controller, &CalendarController::savedEvent, this, &CalendarBackend::onControllerSavedEvent);
        connect(controller, &CalendarController::deletedEvent, this, &CalendarBackend::onControllerDeletedEvent);
        connect(controller, &CalendarController::rangeChanged, this, &CalendarBackend::load);
        connect(controller, &CalendarController::timezoneChanged, this, &CalendarBackend::load);
    }
    Q_EMIT controllerChanged();
    load();
}

void CalendarBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &CalendarBackend::onLoggedIn);
    if (session()->isLoggedIn())
        onLoggedIn();
}

void CalendarBackend::onLoggedIn()
{
    // Another user's calendars must not show for a moment.
    m_ownCalendar = Calendar();
    if (m_controller)
        m_controller->clear();
    listenToPushes();
    load();
}

void CalendarBackend::listenToPushes()
{
    releasePushClient();
    m_pushClient = requestClient();
    if (!m_pushClient)
        return;
    for (const QString& id : CalendarClient::pushIds())
        m_pushClient->listenToPushEvent(id);
    connect(m_pushClient, &CalendarClient::sigPushCalendarModified, this, &CalendarBackend::load);
    connect(m_pushClient, &CalendarClient::sigPushCalendarEventChanged, this, &CalendarBackend::load);
}

void CalendarBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}

CalendarClient* CalendarBackend::requestClient()
{
    if (!session() || !session()->isLoggedIn())
        return nullptr;
    return session()->createClient<CalendarClient>(OrvoSession::Main);
}

void CalendarBackend::busyWhileAlive(CalendarClient* client)
{
    // The events' module comes with the list's answer, before the list's module goes, so the
    // backend stays busy through a whole load.
    busyObject()->busyDuringObjectLifetime(client);
}

void CalendarBackend::load()
{
    if (!m_controller)
        return;
    CalendarClient* client = requestClient();
    if (!client)
        return;
    const int serial = ++m_loadSerial;
    busyWhileAlive(client);
    connect(client, &CalendarClient::sigCalendarList, this,
            [this, serial](const QJsonArray& objects) { applyCalendars(objects, serial); });
    client->listCalendars({}, CalendarProperties);
    client->setDone();
}

void CalendarBackend::applyCalendars(const QJsonArray& objects, int serial)
{
    if (serial != m_loadSerial || !m_controller)
        return;
    QList<Calendar> calendars;
    QStringList stored;
    Calendar own;
    for (const QJsonValue& entry : objects) {
        for (const Calendar& calendar : calendarsOfEntry(entry.toObject())) {
            calendars.append(calendar);
            stored.append(calendar.guid());
            if (own.guid().isEmpty() && calendar.calendarClass() == CurrentUserClass)
                own = calendar;
        }
    }
    if (own.guid().isEmpty()) {
        // The server makes the own calendar with its first event; until then this one stands in,
        // kept across loads so that an open editor's choice stays valid.
        if (m_ownCalendar.guid().isEmpty()) {
            m_ownCalendar = Calendar();
            m_ownCalendar.autoGuid();
            m_ownCalendar.setCalendarClass(CurrentUserClass);
            m_ownCalendar.setName(session()->loggedInUserName());
            m_ownCalendar.setParent({{QStringLiteral("guid"), session()->loggedInUserGuid()}});
        }
        own = m_ownCalendar;
        calendars.prepend(own);
    }
    m_ownCalendar = own;
    m_controller->setModuleCalendars(m_moduleKey, calendars);
    Q_EMIT calendarsChanged();
    loadEvents(stored, serial);
}

void CalendarBackend::loadEvents(const QStringList& calendarGuids, int serial)
{
    if (calendarGuids.isEmpty()) {
        m_controller->setModuleEvents(m_moduleKey, {});
        return;
    }
    CalendarClient* client = requestClient();
    if (!client)
        return;
    busyWhileAlive(client);
    connect(client, &CalendarClient::sigGetCalendarEvents, this,
            [this, serial](const QJsonArray& objects) { applyEvents(objects, serial); });
    const QDate from = m_controller->rangeStart().date().addDays(-1);
    const QDate to = m_controller->rangeEnd().date().addDays(1);
    client->getCalendarEvents(calendarGuids, from, to);
    client->setDone();
}

void CalendarBackend::applyEvents(const QJsonArray& objects, int serial)
{
    if (serial != m_loadSerial || !m_controller)
        return;
    QList<CalendarEvent> events;
    for (const QJsonValue& value : objects) {
        const QJsonObject entry = value.toObject();
        const Calendar calendar = m_controller->calendarFromGuid(entry.value(QStringLiteral("calendarGuid")).toString());
        // Events of a calendar that another load replaced meanwhile would sit under no module.
        if (calendar.module() != m_moduleKey)
            continue;
        for (const QJsonValue& event : entry.value(QStringLiteral("events")).toArray()) {
            CalendarEvent stored = CalendarEvent::fromJson(event.toObject());
            stored.setCalendar(calendar);
            events.append(stored);
        }
    }
    m_controller->setModuleEvents(m_moduleKey, events);
}

void CalendarBackend::sendEdit(void (CalendarClient::*confirmed)(),
                               const std::function<void(CalendarClient*)>& request,
                               const std::function<void()>& onConfirmed)
{
    CalendarClient* client = requestClient();
    if (!client) {
        Q_EMIT editFailed(ResponseText::forCode(ResponseText::Timeout));
        return;
    }
    auto* result = new AsyncResult(this);
    RequestOutcome::failOnRefusal(client, result);
    connect(client, confirmed, result, [result] {
        if (result->isFinished())
            return;
        result->setSuccess();
        result->setFinished();
    });
    connect(result, &AsyncResult::finished, this, [this, result, onConfirmed] {
        result->deleteLater();
        if (result->isSuccess()) {
            onConfirmed();
            return;
        }
        const QVariant code = result->error();
        Q_EMIT editFailed(ResponseText::forCode(code.isValid() ? code.toInt() : ResponseText::Timeout));
        // The controller shows the edit already; the server's state replaces it.
        load();
    });
    request(client);
    client->setDone();
}

void CalendarBackend::onControllerSavedEvent(const CalendarEvent& tgtEvent, const CalendarEvent& srcEvent,
                                             const QJsonObject& options)
{
    Q_UNUSED(options)
    const QJsonObject target = tgtEvent.toJson();
    // The source travels only when the edit split a series off it.
    const QJsonObject source = tgtEvent.guid() == srcEvent.guid() ? QJsonObject() : srcEvent.toJson();
    sendEdit(
        &CalendarClient::sigSaveCalendarEvent,
        [target, source](CalendarClient* client) { client->saveCalendarEvent(target, source); },
        [this, target] { Q_EMIT spawnedEvent(target); });
}

void CalendarBackend::onControllerDeletedEvent(const CalendarEvent& evt)
{
    const QJsonObject event = evt.toJson();
    sendEdit(
        &CalendarClient::sigDeleteCalendarEvent,
        [event](CalendarClient* client) { client->deleteCalendarEvent(event.value(QStringLiteral("guid")).toString()); },
        [this, event] { Q_EMIT deletedEvent(event); });
}
