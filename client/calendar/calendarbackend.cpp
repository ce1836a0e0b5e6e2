/*
 * Keeps a session's list of calendars, hands it to a controller together with the events of the
 * controller's range, and sends the controller's edits to the server. Loaded settings fill
 * m_listedCalendars and start a sync, a chain of requests that links, subscribes and completes
 * those calendars; its last step announces them, and calendarsChanged then starts a load of
 * events. Sync and load each run one at a time: a call during a run raises a serial that makes the
 * running answers stale, and waits for the next run. Calendar objects are shared handles, so
 * several steps change the list through copies.
 */
#include "calendarbackend.h"

#include "calendar/calendarclient.h"
#include "calendar/calendarcontroller.h"
#include "calendar/calendarsemantics.h"
#include "calendar/eventtask.h"
#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "foundation/palette.h"
#include "framework/entitysemantics.h"
#include "session/projectcache.h"
#include "framework/requestoutcome.h"
#include "framework/responsetext.h"
#include "session/usercache.h"
#include "generic/genericclient.h"
#include "publish/publish.h"
#include "session/abstractsettings.h"
#include "tasks/taskclient.h"
#include "users/userclient.h"

#include <QDebug>
#include <QUuid>

#include <algorithm>

using AppServer::Calendar;
using AppServer::CalendarClient;
using AppServer::CalendarEvent;
using AppServer::EventData;
using AppServer::TaskClient;

namespace {

// Used for calendars, their parents and events alike: in the JSON handled here each of them
// carries its id under this key.
const QString EventGuidKey = QStringLiteral("guid");
const QString SubscribedCalendarsProperty = QStringLiteral("subscribedCalendars");

CalendarSemantics::Type typeOf(const Calendar& calendar)
{
    return CalendarSemantics::instance()->typeFromValue(calendar.calendarClass());
}

// Guid of the user or project the calendar belongs to. Empty when the calendar has no parent,
// which callers test before they use it as an owner.
QString parentGuid(const Calendar& calendar)
{
    return calendar.parent().value(EventGuidKey).toString();
}

// Personal and other users' calendars first, then the projects calendar, then the rest.
int rankOf(const Calendar& calendar)
{
    switch (typeOf(calendar)) {
    case CalendarSemantics::UserCalendar:
        return 0;
    case CalendarSemantics::AllProjects:
        return 1;
    default:
        return 2;
    }
}

// Finishes every result that waited for one run. Entries are QPointers because a result can be
// deleted while it waits; those are skipped. Without success the result is finished with no
// success set, and that is how listeners recognise a failure.
void finishAll(const QList<QPointer<AsyncResult>>& results, bool success)
{
    for (const QPointer<AsyncResult>& result : results) {
        if (!result)
            continue;
        if (success)
            result->setSuccess();
        result->setFinished();
    }
}

// Calls then once result is finished (at once when it is already).
template<class Fn>
void whenFinished(AsyncResult* result, QObject* context, Fn then)
{
    // Requests made without a client return a result that is finished already, so a connection
    // made now would miss the signal and the chain would stop. Such a result therefore runs then
    // before this function returns, and callers must be ready for that.
    if (result->isFinished()) {
        then();
        return;
    }
    QObject::connect(result, &AsyncResult::finished, context, then);
}

} // namespace

// The random module key tells this backend's calendars and events apart from those of other
// modules at the same controller. It is new for each instance, so it must not be stored.
CalendarBackend::CalendarBackend(QObject* parent)
    : SessionObject(parent)
    , m_settings(new AbstractSettings(this))
    , m_moduleKey(QUuid::createUuid().toString())
{
    busyObject()->setObjectName(QStringLiteral("CalendarBackend"));
    busyObject()->connectBusyObject(m_settings->busyObject());
    connect(m_settings, &AbstractSettings::loaded, this, &CalendarBackend::onSettingsLoaded);
    // Otherwise the list would only not come back changed.
    connect(m_settings, &AbstractSettings::saveFailed, this,
            [this](int code) { reportListFailure(ResponseText::forCode(code)); });
    // Every list that reaches the controller brings its events.
    connect(this, &CalendarBackend::calendarsChanged, this, &CalendarBackend::load);
}

CalendarBackend::~CalendarBackend()
{
    releasePushClient();
}

void CalendarBackend::setController(CalendarController* controller)
{
    // Setting the same controller again would connect its signals a second time, and each edit
    // would then be sent twice.
    if (controller == m_controller)
        return;
    // Drops all connections from the old controller to this object, so its edits and range changes
    // no longer reach the server through this backend.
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
}

// The list as it was last announced by syncCalendarsWithController, not the working list: a
// calendar just toggled or added shows up here after the next sync that gets through.
QJsonArray CalendarBackend::calendars() const
{
    return m_announcedCalendars;
}

// Finds the user calendar whose parent is the logged-in user, in the announced list. Returns an
// empty object as long as no sync has announced one.
QJsonObject CalendarBackend::ownCalendar() const
{
    const QString me = session() ? session()->loggedInUserGuid() : QString();
    for (const QJsonValue& value : m_announcedCalendars) {
        const Calendar calendar = Calendar::fromJson(value.toObject());
        if (typeOf(calendar) == CalendarSemantics::UserCalendar && parentGuid(calendar) == me)
            return value.toObject();
    }
    return {};
}

// Reads the working list, so unlike calendars() it reflects a subscription change at once.
QList<Calendar> CalendarBackend::getSubbedCalendars() const
{
    QList<Calendar> subbed;
    std::copy_if(m_listedCalendars.begin(), m_listedCalendars.end(), std::back_inserter(subbed),
                 [](const Calendar& calendar) { return calendar.subscribed(); });
    return subbed;
}

// Keyed by guid; of two entries with the same guid the later one stays. The values are shared
// handles, so a change made through the map reaches the listed calendar.
QMap<QString, Calendar> CalendarBackend::getCalendarMap() const
{
    QMap<QString, Calendar> map;
    for (const Calendar& calendar : m_listedCalendars)
        map.insert(calendar.guid(), calendar);
    return map;
}

void CalendarBackend::onSessionChanged()
{
    m_settings->setSession(session());
    connect(session(), &OrvoSession::sigLoggedIn, this, &CalendarBackend::onLoggedIn);
    connect(session(), &OrvoSession::sigLoggedOut, this, &CalendarBackend::onLoggedOut);
    // A session that is logged in already will not announce it again, so the login steps are run
    // by hand.
    if (session()->isLoggedIn())
        onLoggedIn();
}

void CalendarBackend::onLoggedIn()
{
    listenToPushes();
    // No push client means that there is no usable session, so the settings are left alone as
    // well.
    if (!m_pushClient)
        return;
    // Done for the first login; a later one finds the name set and keeps it.
    if (m_settings->filename().isEmpty()) {
        m_settings->setFilename(QStringLiteral("CalendarBackend"));
    }
}

void CalendarBackend::onLoggedOut()
{
    if (m_controller)
        m_controller->clear();
}

void CalendarBackend::listenToPushes()
{
    // Lets go of the client of an earlier login first, otherwise every push would be handled once
    // for each login.
    releasePushClient();
    m_pushClient = requestClient<CalendarClient>();
    if (!m_pushClient)
        return;
    for (const QString& id : CalendarClient::pushIds())
        m_pushClient->listenToPushEvent(id);
    // A changed calendar can alter the list itself, so the list is synced before events are
    // loaded. The load runs however the sync ended. After a sync that got through,
    // calendarsChanged has started a load already, and this one queues behind it.
    connect(m_pushClient, &CalendarClient::sigPushCalendarModified, this, [this] {
        AsyncResult* synced = sync();
        whenFinished(synced, this, [this] { load(); });
    });
    // A changed event leaves the list as it is, so loading the events is enough.
    connect(m_pushClient, &CalendarClient::sigPushCalendarEventChanged, this, [this] { load(); });
}

// The other clients get setDone() right after their request. This one has to stay open to receive
// pushes, so it gets it here, on the next login or on destruction.
void CalendarBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}

// Gives a client for one job, or null without a logged-in session. Callers must check for null and
// finish or report their own result, since no signal will come.
template<class Client>
Client* CalendarBackend::requestClient()
{
    if (!session() || !session()->isLoggedIn())
        return nullptr;
    return session()->createClient<Client>(OrvoSession::Main);
}

// Replaces the working list with the stored one and starts a sync. An empty or missing "listed"
// array is fine: the sync adds the personal and the projects calendar itself.
void CalendarBackend::onSettingsLoaded(const QJsonDocument& doc)
{
    QSet<QString> seen;
    QList<Calendar> listed;
    for (const QJsonValue& value : doc.object().value(QStringLiteral("listed")).toArray()) {
        const QJsonObject object = value.toObject();
        const QString guid = object.value(EventGuidKey).toString();
        // The first entry with a guid wins: stored guids A, B, A give the list A, B.
        if (seen.contains(guid))
            continue;
        seen.insert(guid);
        listed.append(Calendar::fromJson(object));
    }
    m_listedCalendars = listed;
    sync();
}

// Connects to finished, so it has to be called before the result can finish; a result that is
// finished already would fail without a word.
void CalendarBackend::reportFailure(AsyncResult* result)
{
    connect(result, &AsyncResult::finished, this, [this, result] {
        if (result->isSuccess())
            return;
        reportListFailure(ResponseText::forError(result->error()));
    });
}

// Changes to the list are announced as failed on both signals, while a failed event edit emits
// editFailed alone.
void CalendarBackend::reportListFailure(const QString& reason)
{
    Q_EMIT editFailed(reason);
    Q_EMIT listChangeFailed(reason);
}

// Writes the list to two places: the guids of the subscribed calendars go into a property of the
// user on the server, the complete calendars into the settings. Without a client neither is
// written and the failure is reported, while the change in m_listedCalendars stays.
void CalendarBackend::saveSettings()
{
    QJsonArray listed;
    QStringList subscribed;
    for (const Calendar& calendar : m_listedCalendars) {
        listed.append(calendar.toJson());
        // A calendar without a creator is not known to the server yet and has a guid made up here,
        // which would mean nothing in the stored subscriptions. With A subscribed and known, B
        // subscribed but unknown and C known but not subscribed, the property holds A, while the
        // settings hold all three.
        if (calendar.subscribed() && !calendar.creator().isEmpty())
            subscribed.append(calendar.guid());
    }
    auto* client = requestClient<AppServer::UserClient>();
    if (!client) {
        reportListFailure(ResponseText::forCode(ResponseText::Timeout));
        return;
    }
    auto* written = new AsyncResult(this);
    RequestOutcome::failOnRefusal(client, written);
    connect(client, &AppServer::UserClient::sigSetUserProperties, written, [written] {
        written->setSuccess();
        written->setFinished();
    });
    // Covers the user property. A failed save of the settings is reported through the saveFailed
    // connection made in the constructor.
    reportFailure(written);
    client->setUserProperties(session()->loggedInUserGuid(), {EventData(SubscribedCalendarsProperty, subscribed)});
    client->setDone();

    m_settings->setPropertyValues({{QStringLiteral("listed"), listed}});
    m_settings->save();
}

// Flips the flag of the listed calendar with this guid. The passed object serves for its guid
// alone; its own subscribed value is ignored, so a caller with an old copy still toggles the
// current state.
void CalendarBackend::toggleCalendarSubscription(const QJsonObject& calendar)
{
    const QString guid = calendar.value(EventGuidKey).toString();
    for (Calendar& listed : m_listedCalendars) {
        if (listed.guid() == guid) {
            listed.setSubscribed(!listed.subscribed());
            break;
        }
    }
    saveSettings();
}

// Subscribes to the calendar of a project, found by its owner because the caller does not know the
// calendar's guid. One that is listed and subscribed already causes no write.
void CalendarBackend::subscribeToProjectCalendar(const QString& projectGuid)
{
    if (!session())
        return;
    for (Calendar& listed : m_listedCalendars) {
        if (parentGuid(listed) != projectGuid)
            continue;
        if (!listed.subscribed()) {
            listed.setSubscribed(true);
            saveSettings();
        }
        return;
    }
    const auto project = session()->projectCache()->aquire(projectGuid, false);
    Calendar calendar;
    // The guid is a placeholder and the creator stays empty, which marks the calendar as unknown
    // to the server. linkAttachedCalendars replaces both in a later sync once the project names
    // its attached calendar.
    calendar.autoGuid();
    calendar.setParent({{EventGuidKey, projectGuid},
                        {QStringLiteral("type"), EntitySemantics::stringFromEntityType(EntitySemantics::EntityProject)}});
    // A project missing from the cache leaves the calendar without name and colour here; the
    // property sync can fill them in later.
    if (project) {
        calendar.setName(project->name());
        calendar.setColor(project->color());
    }
    calendar.setSubscribed(true);
    m_listedCalendars.append(calendar);
    saveSettings();
}

// Works like subscribeToProjectCalendar, but with a user as owner.
void CalendarBackend::subscribeToUserCalendar(const QString& userGuid)
{
    if (!session())
        return;
    for (Calendar& listed : m_listedCalendars) {
        if (parentGuid(listed) != userGuid)
            continue;
        if (!listed.subscribed()) {
            listed.setSubscribed(true);
            saveSettings();
        }
        return;
    }
    const auto user = session()->userCache()->aquire(userGuid, false);
    Calendar calendar;
    calendar.autoGuid();
    calendar.setParent({{EventGuidKey, userGuid},
                        {QStringLiteral("type"), EntitySemantics::stringFromEntityType(EntitySemantics::EntityUser)}});
    // The class lets mergePredefinedCalendars match this entry with the server's calendar of the
    // same owner, and rankOf place it among the first.
    calendar.setCalendarClass(CalendarSemantics::instance()->valueFromType(CalendarSemantics::UserCalendar));
    if (user)
        calendar.setName(user->fullname());
    // The colour follows from the user's guid. The property sync does not replace the colours of
    // user calendars, so it has to be set here.
    calendar.setColor(Palette::instance()->colorFromGuid(userGuid));
    calendar.setSubscribed(true);
    m_listedCalendars.append(calendar);
    saveSettings();
}

// Takes the first calendar with this guid off the list; an unknown guid writes nothing. The
// personal and the projects calendar do not stay away: the next sync finds them missing and adds
// them again, subscribed.
void CalendarBackend::delistCalendar(const QJsonObject& calendar)
{
    const QString guid = calendar.value(EventGuidKey).toString();
    for (int i = 0; i < m_listedCalendars.size(); ++i) {
        if (m_listedCalendars.at(i).guid() == guid) {
            m_listedCalendars.removeAt(i);
            // The loop must end here, as removing the entry has shifted the ones behind it.
            saveSettings();
            return;
        }
    }
}

// Sets who publishes the calendar. The returned result can be finished already, so callers have to
// check that before they connect to it.
AsyncResult* CalendarBackend::setCalendarPublisher(const QJsonObject& calendar, const QJsonObject& publish)
{
    auto* result = new AsyncResult(this);
    const QString guid = Calendar::fromJson(calendar).guid();
    const QString publisher = Publish::fromJson(publish).guid();
    auto* client = guid.isEmpty() ? nullptr : requestClient<CalendarClient>();
    // Comes before the check of the client, so that a missing client or an empty calendar guid is
    // reported too.
    reportFailure(result);
    if (!client) {
        result->setFinished();
        return result;
    }
    RequestOutcome::failOnRefusal(client, result);
    connect(client, &CalendarClient::sigSetCalendarProperties, result, [result] {
        result->setSuccess();
        result->setFinished();
    });
    // An empty list takes the publisher away: publisher P sends [P], no publisher sends [].
    const QStringList publishers = publisher.isEmpty() ? QStringList() : QStringList{publisher};
    client->setCalendarProperties(guid, {EventData(QStringLiteral("publishedBy"), publishers)});
    client->setDone();
    return result;
}

// --- synchronisation -------------------------------------------------------------------------

AsyncResult* CalendarBackend::sync()
{
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);
    if (m_syncRunning) {
        // The running one's answers are stale now; this one follows it.
        ++m_syncSerial;
        // All calls made during one run share the next. If run 1 is active and two calls arrive,
        // the serial goes to 3, run 1 sees that 1 is no longer current and ends at its next check,
        // and both results are served by run 4.
        m_syncWaiting.append(result);
        return result;
    }
    startSync({result});
    return result;
}

// Runs the steps one after another, because each needs what the one before left in the list: guids
// and creators first, then the subscriptions that refer to those guids, then the properties. Every
// way out has to go through endSync, or m_syncRunning would stay set and later calls would wait
// forever.
void CalendarBackend::startSync(const QList<QPointer<AsyncResult>>& waiting)
{
    m_syncRunning = true;
    const int serial = ++m_syncSerial;
    // Asked after every answer, since a call to sync() may have arrived in the meantime.
    auto current = [this, serial] { return serial == m_syncSerial; };
    // Calendars listed before they were known on the server: their guids are in no stored
    // subscription yet.
    QList<Calendar> unlinked;
    // Taken before the first request, as the steps below fill in creators and the difference could
    // not be seen afterwards.
    std::copy_if(m_listedCalendars.begin(), m_listedCalendars.end(), std::back_inserter(unlinked),
                 [](const Calendar& calendar) { return calendar.creator().isEmpty(); });

    AsyncResult* predefined = getPredefinedCalendars();
    whenFinished(predefined, this, [=] {
        if (!predefined->isSuccess() || !current()) {
            if (!predefined->isSuccess())
                qDebug() << "FAIL CalendarBackend getPredefinedCalendars";
            return endSync(waiting);
        }
        mergePredefinedCalendars(predefined->jsonResult().toArray());
        AsyncResult* attached = getAttachedCalendars();
        whenFinished(attached, this, [=] {
            // Success is not required here, unlike in the other steps: if the owners could not be
            // asked, the sync goes on with the calendars as they are.
            if (!current())
                return endSync(waiting);
            linkAttachedCalendars(attached->jsonResult().toArray());
            AsyncResult* subscribed = getCalendarSubscriptions();
            whenFinished(subscribed, this, [=] {
                if (!subscribed->isSuccess() || !current()) {
                    if (!subscribed->isSuccess())
                        qDebug() << "FAIL CalendarBackend getCalendarSubscriptions";
                    return endSync(waiting);
                }
                m_subscriptions.clear();
                for (const QJsonValue& guid : subscribed->jsonResult().toArray())
                    m_subscriptions.insert(guid.toString());
                // Set when a calendar linked in this run is subscribed, so that its new guid still
                // has to be written to the server.
                bool newlyLinked = false;
                for (Calendar& calendar : m_listedCalendars) {
                    // The server cannot hold a subscription for a calendar it does not know, so
                    // the local choice stands.
                    if (calendar.creator().isEmpty())
                        continue;
                    // A calendar just linked keeps the user's choice, which is stored now; else
                    // a subscription made before the server knew the calendar would switch it off.
                    // (The handles are shared: an unlinked one shows the guid it was linked to.)
                    const bool linkedNow = std::any_of(unlinked.begin(), unlinked.end(), [&](const Calendar& c) {
                        return c.guid() == calendar.guid() && !c.creator().isEmpty();
                    });
                    // Example: a project calendar was subscribed under the local guid L and is now
                    // linked to S. The stored subscriptions do not contain S, so comparing with
                    // them would unsubscribe it; instead its flag stays and the save below stores
                    // S.
                    if (linkedNow)
                        newlyLinked = newlyLinked || calendar.subscribed();
                    else
                        calendar.setSubscribed(m_subscriptions.contains(calendar.guid()));
                }
                // Saved after the loop, when every flag is settled. A save from within it would
                // store the outdated flags of the calendars not reached yet.
                if (newlyLinked)
                    saveSettings();
                AsyncResult* properties = syncCalendarPropertiesFromNetwork(m_listedCalendars);
                whenFinished(properties, this, [=] {
                    // The list is announced when all properties are in and no newer sync waits;
                    // otherwise controller and calendars() keep the previous state.
                    if (properties->isSuccess() && current())
                        syncCalendarsWithController();
                    endSync(waiting);
                });
            });
        });
    });
}

// Ends a run and starts the next one if calls came in meanwhile.
void CalendarBackend::endSync(const QList<QPointer<AsyncResult>>& waiting)
{
    // Done while m_syncRunning is still set: a listener that calls sync() from here is queued and
    // picked up below, instead of starting a second run alongside.
    finishAll(waiting, false);
    m_syncRunning = false;
    if (m_syncWaiting.isEmpty())
        return;
    const QList<QPointer<AsyncResult>> next = m_syncWaiting;
    // Emptied before the start, because startSync can end at once, for example without a client,
    // and come back here. It would then find the same results again and never stop.
    m_syncWaiting.clear();
    startSync(next);
}

// Asks for the calendars the server lists and returns them as a JSON array, each read from the
// "properties" object of its entry.
AsyncResult* CalendarBackend::getPredefinedCalendars()
{
    auto* result = new AsyncResult(this);
    auto* client = requestClient<CalendarClient>();
    if (!client) {
        result->setFinished();
        return result;
    }
    connect(client, &CalendarClient::sigCalendarList, result, [result](const QJsonArray& objects) {
        QJsonArray calendars;
        for (const QJsonValue& object : objects)
            calendars.append(Calendar::fromJson(object.toObject().value(QStringLiteral("properties")).toObject()).toJson());
        result->setJsonResult(calendars);
        result->setSuccess();
    });
    // Finishing is tied to the end of the client, not to the answer, so the result also finishes
    // when no answer comes. Success is then missing.
    connect(client, &QObject::destroyed, result, &AsyncResult::setFinished);
    client->listCalendars({}, {QStringLiteral("color"), QStringLiteral("creator"), QStringLiteral("class")});
    client->setDone();
    return result;
}

// Gives the listed personal, users' and projects calendars the guid and creator the server has for
// them, adds the personal and the projects calendar where they are missing, and sorts the list.
void CalendarBackend::mergePredefinedCalendars(const QJsonArray& predefined)
{
    for (const QJsonValue& value : predefined) {
        const Calendar server = Calendar::fromJson(value.toObject());
        const CalendarSemantics::Type type = typeOf(server);
        // Matching goes by class, which says nothing about ordinary calendars: any of them would
        // match any other and get the wrong guid.
        if (type == CalendarSemantics::Standard)
            continue;
        for (Calendar& listed : m_listedCalendars) {
            if (listed.calendarClass() != server.calendarClass())
                continue;
            // There is one such calendar for each user, so the class alone is not enough and the
            // owner has to agree.
            if (type == CalendarSemantics::UserCalendar && parentGuid(listed) != parentGuid(server))
                continue;
            listed.setGuid(server.guid());
            listed.setCreator(server.creator());
            break;
        }
    }

    const QString me = session()->loggedInUserGuid();
    Calendar personal;
    Calendar projects;
    // The copies share their data with the entries of the list, so the names and colours set below
    // appear in the list too.
    for (const Calendar& listed : m_listedCalendars) {
        if (typeOf(listed) == CalendarSemantics::AllProjects)
            projects = listed;
        else if (typeOf(listed) == CalendarSemantics::UserCalendar && parentGuid(listed) == me)
            personal = listed;
    }
    // An empty guid means that the loop found none. The new calendar has no creator and so counts
    // as unknown to the server until it is linked.
    if (personal.guid().isEmpty()) {
        personal.autoGuid();
        personal.setCalendarClass(CalendarSemantics::instance()->valueFromType(CalendarSemantics::UserCalendar));
        personal.setSubscribed(true);
        personal.setParent({{EventGuidKey, me},
                            {QStringLiteral("type"), EntitySemantics::stringFromEntityType(EntitySemantics::EntityUser)}});
        m_listedCalendars.append(personal);
    }
    const auto user = session()->userCache()->aquire(me, true);
    if (user)
        personal.setName(user->fullname().isEmpty() ? user->name() : user->fullname());
    // Name and colour are renewed in every sync, also for a calendar that was listed already, so a
    // changed user name is taken over.
    personal.setColor(Palette::instance()->colorFromGuid(me));

    if (projects.guid().isEmpty()) {
        projects.autoGuid();
        projects.setCalendarClass(CalendarSemantics::instance()->valueFromType(CalendarSemantics::AllProjects));
        projects.setSubscribed(true);
        m_listedCalendars.append(projects);
    }
    projects.setName(tr("Projekte"));
    projects.setColor(Palette::instance()->color(Palette::Green, Palette::Shade500));

    // Stable, so calendars of the same rank keep their order: ordinary A, projects P, user U,
    // ordinary B become U, P, A, B.
    std::stable_sort(m_listedCalendars.begin(), m_listedCalendars.end(),
                     [](const Calendar& a, const Calendar& b) { return rankOf(a) < rankOf(b); });
}

AsyncResult* CalendarBackend::getAttachedCalendars()
{
    // Asks the owners of the listed calendars which calendar is attached to them. Has to follow
    // mergePredefinedCalendars, which makes sure that the logged-in user is among the owners.
    auto* result = new AsyncResult(this);
    auto* client = requestClient<AppServer::GenericClient>();
    if (!client) {
        result->setFinished();
        return result;
    }
    QStringList owners;
    for (const Calendar& calendar : m_listedCalendars) {
        if (!parentGuid(calendar).isEmpty())
            owners.append(parentGuid(calendar));
    }
    connect(client, &QObject::destroyed, result, &AsyncResult::setFinished);
    connect(client, &AppServer::GenericClient::sigGetGenericProperties, result, [result](const QJsonArray& objects) {
        result->setJsonResult(objects);
        result->setSuccess();
    });
    client->getGenericProperties(owners, {QStringLiteral("attachedCalendar"), QStringLiteral("creator")});
    client->setDone();
    return result;
}

// Replaces guid and creator of each calendar whose owner names an attached one. The owner is found
// through the calendar's parent.
void CalendarBackend::linkAttachedCalendars(const QJsonArray& owners)
{
    QHash<QString, QJsonObject> byGuid;
    for (const QJsonValue& owner : owners)
        byGuid.insert(owner.toObject().value(EventGuidKey).toString(), owner.toObject());
    for (Calendar& calendar : m_listedCalendars) {
        const QJsonObject owner = byGuid.value(parentGuid(calendar));
        const QString attached = owner.value(QStringLiteral("attachedCalendar")).toString();
        // Also the way out for calendars without a parent and for owners that were not in the
        // answer, since the lookup then gives an empty object.
        if (attached.isEmpty())
            continue;
        calendar.setGuid(attached);
        // This is the creator of the owner, not of the calendar. It is enough to mark the calendar
        // as known to the server; syncCalendarPropertiesFromNetwork puts the calendar's own
        // creator in its place.
        calendar.setCreator(owner.value(QStringLiteral("creator")).toString());
    }
}

AsyncResult* CalendarBackend::getCalendarSubscriptions()
{
    // Reads the subscribed guids from the logged-in user's property, without empty and repeated
    // ones.
    auto* result = new AsyncResult(this);
    auto* client = requestClient<AppServer::UserClient>();
    if (!client) {
        result->setFinished();
        return result;
    }
    connect(client, &AppServer::UserClient::sigGetUserProperties, result, [result](const QJsonArray& users) {
        // No user in the answer is not the same as no subscriptions: success stays unset and the
        // sync stops. An empty list with success would switch off every linked calendar.
        if (users.isEmpty())
            return;
        QJsonArray guids;
        for (const QJsonValue& value : users.first().toObject().value(SubscribedCalendarsProperty).toArray()) {
            const QString guid = value.toString();
            if (!guid.isEmpty() && !guids.contains(guid))
                guids.append(guid);
        }
        result->setJsonResult(guids);
        result->setSuccess();
    });
    connect(client, &QObject::destroyed, result, &AsyncResult::setFinished);
    client->getUserProperties({session()->loggedInUserGuid()}, {SubscribedCalendarsProperty}, 60000);
    client->setDone();
    return result;
}

// Fetches the properties of the given calendars and writes them into the handles it was passed.
// Nothing is returned but success; the caller's calendars have changed when the result finishes.
AsyncResult* CalendarBackend::syncCalendarPropertiesFromNetwork(const QList<Calendar>& calendars)
{
    auto* result = new AsyncResult(this);
    auto* client = requestClient<CalendarClient>();
    if (!client) {
        result->setFinished();
        return result;
    }
    connect(client, &CalendarClient::sigGetCalendarProperties, result, [result, calendars](const QJsonArray& objects) {
        QHash<QString, Calendar> stored;
        for (const Calendar& calendar : calendars) {
            // Calendars without a creator are left out, so callers have to set one before if they
            // want the properties filled in.
            if (!calendar.creator().isEmpty())
                stored.insert(calendar.guid(), calendar);
        }
        for (const QJsonValue& value : objects) {
            const Calendar server = Calendar::fromJson(value.toObject());
            if (!stored.contains(server.guid()))
                continue;
            // Another handle to the same calendar, not a separate copy; the setters below reach
            // the list the caller holds.
            Calendar listed = stored.value(server.guid());
            // Read before the class is overwritten below, so the choice of colour follows the
            // class the calendar had until now.
            const CalendarSemantics::Type type = typeOf(listed);
            // An empty name from the server must not wipe out the one set here, such as the user's
            // full name.
            if (!server.name().isEmpty())
                listed.setName(server.name());
            // The client colours the personal, users' and projects calendars itself.
            if (type == CalendarSemantics::Standard && server.color().isValid())
                listed.setColor(server.color());
            listed.setCalendarClass(server.calendarClass());
            listed.setAnnotation(server.annotation());
            listed.setCreator(server.creator());
            listed.setParent(server.parent());
            listed.setPublishedBy(server.publishedBy());
        }
        result->setSuccess();
    });
    connect(client, &QObject::destroyed, result, &AsyncResult::setFinished);
    QStringList guids;
    for (const Calendar& calendar : calendars)
        guids.append(calendar.guid());
    client->getCalendarProperties(guids, CalendarSemantics::calendarProperties());
    client->setDone();
    return result;
}

// The order matters: the controller needs its calendars before calendarsChanged starts a load,
// since startLoad asks for no events while the controller has none. The announced list must be in
// place too, because listeners to the signal read calendars().
void CalendarBackend::syncCalendarsWithController()
{
    if (m_controller)
        m_controller->setModuleCalendars(m_moduleKey, m_listedCalendars);
    QJsonArray announced;
    for (const Calendar& calendar : m_listedCalendars)
        announced.append(calendar.toJson());
    m_announcedCalendars = announced;
    Q_EMIT calendarsChanged();
}

// --- event loading ---------------------------------------------------------------------------

AsyncResult* CalendarBackend::load()
{
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);
    if (m_loadRunning) {
        // The running load's answer would show a range that is gone; this one follows it.
        ++m_loadSerial;
        // Several changes of range during one load lead to a single further load, which reads the
        // range when it starts and so gets the latest one.
        m_loadWaiting.append(result);
        return result;
    }
    startLoad({result});
    return result;
}

void CalendarBackend::startLoad(const QList<QPointer<AsyncResult>>& waiting)
{
    // A page that uses its controller only for the dialogs sets no range: nothing to ask for.
    if (!session() || !m_controller || !m_controller->rangeStart().isValid() || !m_controller->rangeEnd().isValid()) {
        finishAll(waiting, false);
        return;
    }
    // Without calendars there is nothing to ask for, but events shown before have to go, so an
    // empty list is handed over. That counts as success.
    if (m_listedCalendars.isEmpty() || m_controller->calendars().isEmpty()) {
        m_controller->setModuleEvents(m_moduleKey, {});
        finishAll(waiting, true);
        return;
    }
    auto* client = requestClient<CalendarClient>();
    if (!client) {
        finishAll(waiting, false);
        return;
    }
    m_loadRunning = true;
    const int serial = ++m_loadSerial;
    // The end of the client ends the load, whether an answer came or not, so m_loadRunning cannot
    // stay set after a timeout.
    connect(client, &QObject::destroyed, this, [this, waiting] { endLoad(waiting, false); });
    connect(client, &CalendarClient::sigGetCalendarEvents, this,
            [this, serial](const QJsonArray& objects) { applyEvents(objects, serial); });
    // A subscribed calendar with guid C and a creator is asked for as C. One without a creator
    // whose parent is P is asked for as P, and with neither creator nor parent it is left out.
    QStringList guids;
    for (const Calendar& calendar : m_listedCalendars) {
        if (!calendar.subscribed())
            continue;
        // A calendar not yet on the server is asked for by its owner.
        if (!calendar.creator().isEmpty())
            guids.append(calendar.guid());
        else if (!parentGuid(calendar).isEmpty())
            guids.append(parentGuid(calendar));
    }
    // Asks for one day more on either side: a range from the 10th to the 16th requests the 9th to
    // the 17th, so events just beyond the edges are in the answer as well.
    client->getCalendarEvents(guids, m_controller->rangeStart().date().addDays(-1),
                              m_controller->rangeEnd().date().addDays(1));
    client->setDone();
}

void CalendarBackend::endLoad(const QList<QPointer<AsyncResult>>& waiting, bool success)
{
    // As in endSync, the results finish while the run still counts as running, so that a load()
    // called by a listener joins the waiting ones.
    finishAll(waiting, success);
    m_loadRunning = false;
    if (m_loadWaiting.isEmpty())
        return;
    const QList<QPointer<AsyncResult>> next = m_loadWaiting;
    m_loadWaiting.clear();
    startLoad(next);
}

// Turns the answer into events, gives each its calendar and hands them to the controller. An
// answer overtaken by a newer call to load() is dropped whole.
void CalendarBackend::applyEvents(const QJsonArray& objects, int serial)
{
    if (serial != m_loadSerial || !m_controller)
        return;
    QMap<QString, Calendar> known = getCalendarMap();
    QMap<QString, Calendar> unknown;
    QSet<QString> seen;
    QList<CalendarEvent> events;
    for (const QJsonValue& entry : objects) {
        for (const QJsonValue& value : entry.toObject().value(QStringLiteral("events")).toArray()) {
            const QJsonObject object = value.toObject();
            const QString guid = object.value(EventGuidKey).toString();
            // The same event can come in more than one entry of the answer; it is shown once, with
            // the first one found.
            if (seen.contains(guid))
                continue;
            seen.insert(guid);
            CalendarEvent event = CalendarEvent::fromJson(object);
            const QString owner = object.value(QStringLiteral("parent")).toObject().value(EventGuidKey).toString();
            Calendar calendar = known.value(owner);
            // The owner is not on the list, so value() gave an empty calendar. It gets the owner's
            // guid and goes into known as well: a second event of the same owner finds it there
            // and shares the handle, and the owner is asked for once.
            if (calendar.guid().isEmpty()) {
                calendar.setGuid(owner);
                calendar.setModule(m_moduleKey);
                known.insert(owner, calendar);
                unknown.insert(owner, calendar);
            }
            event.setCalendar(calendar);
            events.append(event);
        }
    }
    auto handOver = [this, serial, events] {
        // Checked again, because asking for the unknown owners takes time in which another load
        // can have started or the controller gone.
        if (serial == m_loadSerial && m_controller)
            m_controller->setModuleEvents(m_moduleKey, events);
    };
    if (unknown.isEmpty())
        return handOver();
    // Waits for the end, not for success. If the owners cannot be read, the events are still
    // handed over, with calendars that have little more than their guid.
    whenFinished(syncUnknownOwners(unknown), this, handOver);
}

AsyncResult* CalendarBackend::syncUnknownOwners(const QMap<QString, Calendar>& owners)
{
    // Fills in the calendars of owners that are not listed, in two requests. The creators come
    // first, as syncCalendarPropertiesFromNetwork passes over calendars without one.
    auto* result = new AsyncResult(this);
    auto* client = requestClient<CalendarClient>();
    if (!client) {
        result->setFinished();
        return result;
    }
    connect(client, &CalendarClient::sigGetCalendarProperties, this, [this, result, owners](const QJsonArray& objects) {
        QList<Calendar> calendars;
        for (const QJsonValue& value : objects) {
            // Shares its data with the calendar the events already hold, so whatever is set here
            // and in the second request shows up in them.
            Calendar calendar = owners.value(value.toObject().value(EventGuidKey).toString());
            calendar.setCreator(value.toObject().value(QStringLiteral("creator")).toString());
            calendars.append(calendar);
        }
        AsyncResult* properties = syncCalendarPropertiesFromNetwork(calendars);
        whenFinished(properties, result, [result, properties] {
            if (properties->isSuccess())
                result->setSuccess();
            result->setFinished();
        });
    });
    connect(client, &CalendarClient::sigTimeout, result, &AsyncResult::setFinished);
    client->getCalendarProperties(owners.keys(), {QStringLiteral("creator")});
    client->setDone();
    return result;
}

// --- edits -----------------------------------------------------------------------------------

void CalendarBackend::sendEdit(void (CalendarClient::*confirmed)(),
                               const std::function<void(CalendarClient*)>& request,
                               const std::function<void()>& onConfirmed)
{
    // Common path of the event edits: confirmed is the client's signal that means success, request
    // sends the edit, and onConfirmed runs once the server has confirmed it. Without a client the
    // failure is reported but nothing is loaded, since a load would need a client too.
    CalendarClient* client = requestClient<CalendarClient>();
    if (!client) {
        Q_EMIT editFailed(ResponseText::forCode(ResponseText::Timeout));
        return;
    }
    auto* result = new AsyncResult(this);
    RequestOutcome::failOnRefusal(client, result);
    connect(client, confirmed, result, [result] {
        // A refusal may have finished the result already; a late confirmation must not turn it
        // into a success.
        if (result->isFinished())
            return;
        result->setSuccess();
        result->setFinished();
    });
    connect(result, &AsyncResult::finished, this, [this, result, onConfirmed] {
        if (result->isSuccess()) {
            onConfirmed();
            return;
        }
        Q_EMIT editFailed(ResponseText::forError(result->error()));
        // The controller shows the edit already; the server's state replaces it.
        load();
    });
    // Sent after all connections are made, so no answer can be missed. setDone() must follow it,
    // as the client is done with after this one request.
    request(client);
    client->setDone();
}

void CalendarBackend::onControllerSavedEvent(const CalendarEvent& tgtEvent, const CalendarEvent& srcEvent,
                                             const QJsonObject& options)
{
    // With spawnTask set, the event is saved by spawnTask once the task's fate is known, so it
    // must not be saved here as well.
    if (options.value(QStringLiteral("spawnTask")).toBool()) {
        spawnTask(tgtEvent, srcEvent, options.value(QStringLiteral("taskProject")).toString());
        return;
    }
    saveEvent(tgtEvent, srcEvent, [this, tgtEvent] { Q_EMIT spawnedEvent(tgtEvent.toJson()); });
}

void CalendarBackend::saveEvent(const CalendarEvent& target, const CalendarEvent& source,
                                const std::function<void()>& onConfirmed)
{
    const QJsonObject tgt = target.toJson();
    // The source travels only when the edit split a series off it.
    const QJsonObject src = target.guid() == source.guid() ? QJsonObject() : source.toJson();
    sendEdit(
        &CalendarClient::sigSaveCalendarEvent,
        [tgt, src](CalendarClient* client) { client->saveCalendarEvent(tgt, src); }, onConfirmed);
}

// Creates a task for the event and then saves the event linked to it. The task comes first because
// the event has to carry its guid. If no task can be made, the event is saved without one, so the
// user's entry is not lost.
void CalendarBackend::spawnTask(const CalendarEvent& target, const CalendarEvent& source, const QString& projectGuid)
{
    // Both signals wait for the save: listeners learn that the event exists and then why it has no
    // task. If the save fails too, sendEdit reports that and neither is emitted.
    const auto saveWithoutTask = [this, target, source](const QString& reason) {
        saveEvent(target, source, [this, target, reason] {
            Q_EMIT spawnedEvent(target.toJson());
            Q_EMIT taskFailed(reason);
        });
    };
    auto* client = requestClient<TaskClient>();
    if (!client) {
        saveWithoutTask(ResponseText::forCode(ResponseText::Timeout));
        return;
    }
    auto* created = new AsyncResult(this);
    RequestOutcome::failOnRefusal(client, created);
    connect(client, &TaskClient::sigTaskCreated, created, [created](bool ok, const QString& taskGuid) {
        if (created->isFinished())
            return;
        // A confirmation without a guid counts as a failure, since there would be nothing to link
        // the event to.
        if (ok && !taskGuid.isEmpty()) {
            created->setResult(taskGuid);
            created->setSuccess();
        }
        created->setFinished();
    });
    connect(created, &AsyncResult::finished, this, [this, created, target, source, projectGuid, saveWithoutTask] {
        const QString taskGuid = created->result().toString();
        if (!created->isSuccess()) {
            const QVariant code = created->error();
            // A refusal brings an error code with its own text. A plain "not ok" answer sets none,
            // so the general message is used.
            saveWithoutTask(code.isValid() ? ResponseText::forCode(code.toInt())
                                           : tr("Die Aufgabe konnte nicht angelegt werden."));
            return;
        }
        const CalendarEvent linked = EventTask::linkedTo(target, taskGuid);
        saveEvent(linked, source, [this, linked, taskGuid] {
            QJsonObject event = linked.toJson();
            event.insert(QStringLiteral("taskProject"), taskGuid);
            Q_EMIT spawnedTask(event);
        });
        // Runs alongside the save and does not wait for it. If the move fails, editFailed is
        // emitted, but the task and its link to the event remain.
        if (!projectGuid.isEmpty())
            moveTaskIntoProject(taskGuid, projectGuid);
    });
    // The task is created for the logged-in user, from the event as it was before linking.
    client->createTask(EventTask::createParameters(target, session()->loggedInUserGuid()));
    client->setDone();
}

void CalendarBackend::moveTaskIntoProject(const QString& taskGuid, const QString& projectGuid)
{
    auto* client = requestClient<TaskClient>();
    if (!client) {
        Q_EMIT editFailed(ResponseText::forCode(ResponseText::Timeout));
        return;
    }
    auto* moved = new AsyncResult(this);
    RequestOutcome::failOnRefusal(client, moved, false);
    // The move answers nothing of its own: a module gone without a refusal has carried it out.
    connect(client, &QObject::destroyed, moved, [moved] {
        moved->setSuccess();
        moved->setFinished();
    });
    // Unlike sendEdit, a failure here starts no load: the move concerns the task, not the events
    // the controller shows.
    connect(moved, &AsyncResult::finished, this, [this, moved] {
        if (moved->isSuccess())
            return;
        Q_EMIT editFailed(ResponseText::forError(moved->error()));
    });
    client->setTaskProject(taskGuid, projectGuid);
    client->setDone();
}

// The server needs just the guid, but the whole event is kept as JSON, so that deletedEvent can
// still describe it after the server has confirmed. A refused deletion brings the event back
// through the load in sendEdit.
void CalendarBackend::onControllerDeletedEvent(const CalendarEvent& evt)
{
    const QJsonObject event = evt.toJson();
    sendEdit(
        &CalendarClient::sigDeleteCalendarEvent,
        [event](CalendarClient* client) { client->deleteCalendarEvent(event.value(EventGuidKey).toString()); },
        [this, event] { Q_EMIT deletedEvent(event); });
}
