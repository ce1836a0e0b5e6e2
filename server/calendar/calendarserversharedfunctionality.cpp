/*
 * Saves, checks, lists, recolours, deletes and exports calendar events for the request functions.
 * saveEvent first plans without writing: planTarget picks the calendar and checks rights,
 * checkEventTargets tests the event. Then resolveTarget creates missing calendars,
 * writeEventProperties fills the event, and the affected calendars are touched. enumerateEvents is
 * the common listing path, feeding handleBeforeColorChange and exportIcal; it follows the links of
 * one calendar and, on request, those of its subprojects. No transaction is opened here, so the
 * caller has to roll back when a writing step reports failure.
 */
#include "calendarserversharedfunctionality.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/datetimeutils.h"
#include "functions/serverclock.h"
#include "links/linkserver.h"
#include "schema/applicationids.h"
#include "schema/classtypedb.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include "recurrence/recurrencedate.h"
#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"

#include <QDebug>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>
#include <QUuid>

namespace AppServer {

namespace CalendarStoreDetail {

const QString StartTable = QStringLiteral("field_startdate_data");
// Holds ExpiryDate, which writeEventProperties fills from seriesEnd, so a range is compared with
// the end of the whole series and not with that of its first occurrence.
const QString SeriesEndTable = QStringLiteral("field_expirydate_data");
// Type names as they stand in a parent's JSON object. calendarOwner passes them on and the right
// checks compare them exactly.
const QString ProjectTypeName = QStringLiteral("project");
const QString UserTypeName = QStringLiteral("user");

// NoClass marks a project's calendar when one is created. In a request, planTarget takes every
// class other than the two below as a project calendar.
constexpr qint32 NoClass = 0;
constexpr qint32 AllProjectsClass = 4;
constexpr qint32 CurrentUserClass = 5;

// A counted rule with more occurrences than this is stored as endless rather than expanded:
// an endless series is listed for every later range, so it is still covered.
constexpr qint32 MaxExpandedCount = 100000;

// A value that is no object, or an object without a guid, gives an empty text, which callers have
// to read as "no reference".
QString guidOf(const QJsonValue& object)
{
    return object.toObject().value(QStringLiteral("guid")).toString();
}

// A missing key is an empty text, never a null one (text columns refuse NULL).
QString textOf(const QJsonValue& value)
{
    const QString text = value.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

// A value that is no array gives an empty list. An entry that is no text becomes an empty one
// instead of being dropped, so the number and order of entries stay as requested.
QStringList textsOf(const QJsonValue& list)
{
    QStringList texts;
    for (const QJsonValue& value : list.toArray())
        texts.append(value.toString());
    return texts;
}

// The IANA id of a zone the system knows, else "": the export names it in a TZID.
QString zoneIdOf(const QJsonValue& value)
{
    const QByteArray id = value.toString().toUtf8();
    return !id.isEmpty() && QTimeZone::isTimeZoneIdAvailable(id) ? QString::fromUtf8(id) : QStringLiteral("");
}

// An item without a guid keeps its place as an empty text, so checkEventTargets tests one entry
// per requested work item instead of losing the malformed ones unnoticed.
QStringList workItemGuidsOf(const QJsonValue& list)
{
    QStringList guids;
    for (const QJsonValue& value : list.toArray())
        guids.append(guidOf(value));
    return guids;
}

// Record-form times are ISO 8601; one without offset is the server's local time.
QDateTime recordDateTime(const QJsonValue& value)
{
    const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODate);
    return parsed.isValid() ? parsed.toUTC() : QDateTime();
}

// A series keeps its local time of day across daylight-saving changes: it runs on the wall
// clock of its start in the server's time zone (the zone of record times without offset), which
// the recurrence engine takes re-labelled as UTC. A floating (local) recurrence value is a wall
// clock of that zone already; a UTC or offset value is an instant, whose wall clock there counts.
QDateTime inSeriesFrame(const QDateTime& value)
{
    if (!value.date().isValid())
        return QDateTime();
    // With the server at +01:00, 08:00 UTC becomes 09:00 labelled UTC, while a floating 09:00
    // stays 09:00, so both mean the same wall clock. Under the UTC label no hour is skipped or
    // repeated while the engine counts.
    const QDateTime local = value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

// The instant of a wall clock of the series frame. A wall clock that a change to daylight-saving
// time skips is read with the offset in force before the change, so it lands after the gap.
QDateTime fromSeriesFrame(const QDateTime& wallClock)
{
    const QDateTime local(wallClock.date(), wallClock.time(), Qt::LocalTime);
    if (local.isValid())
        return local.toUTC();
    // Example for a change from +01:00 to +02:00 at 02:00: 02:30 does not exist that night. The
    // same time one day earlier has the offset +01:00, so 02:30 is read as 01:30 UTC, which local
    // clocks show as 03:30.
    const int before = QDateTime(wallClock.date().addDays(-1), wallClock.time(), Qt::LocalTime).offsetFromUtc();
    return QDateTime(wallClock.date(), wallClock.time(), Qt::OffsetFromUTC, before).toUTC();
}

// Gives the parent as an object with "guid" and "type". Without a parent the object is empty and
// both keys read as empty texts.
QJsonObject parentOf(PropertyAccess& access)
{
    return access.readValue(PropertyIds::Parent).toJsonObject();
}

} // namespace CalendarStoreDetail

// What saveEvent decided before it writes anything.
struct CalendarServer::SharedFunctionality::SavePlan
{
    // Existing needs nothing created. ProjectCalendar and UserCalendar are created when
    // calendarGuid is still empty after planning, and AllProjects is looked up again, then created
    // if need be, when the plan is carried out.
    enum class Target { Existing, AllProjects, ProjectCalendar, UserCalendar };

    Target target = Target::Existing;
    QString calendarGuid;      // the existing target, or the project's/user's attached one
    QString parentGuid;        // the project a new project calendar belongs to
    // Set for project calendars, whose events are shown in the all-projects calendar too. It stays
    // false when that calendar is itself the target.
    bool relateToAllProjects = false;
    QString allProjectsGuid;   // found or made once the plan is carried out
    // Becomes false when the request's guid already resolves in the store; saveEvent then writes
    // into that entity instead of creating one.
    bool newEvent = true;
};

CalendarServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_session(session)
{
}

// ---------------------------------------------------------------------------------------------
// Access

CalendarServer::SharedFunctionality::Owner CalendarServer::SharedFunctionality::calendarOwner(
    const QString& calendarGuid, bool* ok)
{
    *ok = false;
    Database* db = databaseOf(m_session);
    if (!db || !Utility::SqlUtil(db).isLiveEntity(calendarGuid, CalendarEntityType))
        return {};
    *ok = true;
    // From here on the calendar is live and ok is true, even if it has no parent. An empty owner
    // alone therefore does not mean that the calendar is missing; callers have to look at ok
    // first.
    PropertyAccess calendar(m_session, CalendarBundle, calendarGuid, PropertyAccess::Local);
    const QJsonObject parent = CalendarStoreDetail::parentOf(calendar);
    return {parent.value(QStringLiteral("guid")).toString(), parent.value(QStringLiteral("type")).toString()};
}

bool CalendarServer::SharedFunctionality::mayWriteProject(const QString& projectGuid)
{
    // Two rights are needed together: the general one to write projects and the one for this very
    // project. The context right is asked last, once the database and the general right are there.
    Database* db = databaseOf(m_session);
    AccessValidator* validator = AccessValidator::instance();
    return db && validator->validateAccess(m_session->userGuid(), AccessTypeIds::WriteProject, db)
        && validator->hasContextAccess(m_session, projectGuid, AccessTypeIds::WriteContext);
}

// The right follows from the stored parent. A project's calendar needs the rights on that project,
// a user's calendar may be written by that user alone, and a calendar with another parent or none,
// such as a newly made all-projects one, needs the general right to write projects. A guid that
// names no live calendar gives false.
bool CalendarServer::SharedFunctionality::mayWriteCalendar(const QString& calendarGuid)
{
    bool ok = false;
    const Owner owner = calendarOwner(calendarGuid, &ok);
    if (!ok)
        return false;
    if (owner.type == CalendarStoreDetail::ProjectTypeName)
        return mayWriteProject(owner.guid);
    // Without the empty test, a calendar whose owner has no guid would match a session without a
    // user, because two empty texts are equal.
    if (owner.type == CalendarStoreDetail::UserTypeName)
        return !owner.guid.isEmpty() && owner.guid == m_session->userGuid();
    return AccessValidator::instance()->validateAccess(m_session->userGuid(), AccessTypeIds::WriteProject,
                                                       databaseOf(m_session));
}

// Only project calendars ask for a right, the read right on their project; for the others it is
// enough that they are live. The rule is wider than the one in mayWriteCalendar, so it must not
// stand in for a write check.
bool CalendarServer::SharedFunctionality::mayReadCalendar(const QString& calendarGuid)
{
    bool ok = false;
    const Owner owner = calendarOwner(calendarGuid, &ok);
    if (!ok)
        return false;
    if (owner.type == CalendarStoreDetail::ProjectTypeName)
        return AccessValidator::instance()->hasContextAccess(m_session, owner.guid, AccessTypeIds::ReadContext);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Saving

CalendarServer::SharedFunctionality::SaveEventResult CalendarServer::SharedFunctionality::saveEvent(
    const QJsonObject& event)
{
    using namespace CalendarStoreDetail;
    SaveEventResult result;
    const QJsonObject calendar = event.value(QStringLiteral("calendar")).toObject();
    if (calendar.value(QStringLiteral("guid")).toString().isEmpty()) {
        qDebug() << "FAIL trying to save event without calendar";
        result.error = SaveError::NoCalendar;
        return result;
    }
    // Both checks only read, so a refused request leaves no freshly made calendar behind.
    // checkEventTargets runs only once the target is granted, which means a denied calendar is
    // reported before a wrong participant or work item.
    SavePlan plan;
    SaveError error = planTarget(calendar, plan);
    if (error == SaveError::None)
        error = checkEventTargets(event, plan);
    if (error != SaveError::None) {
        result.error = error;
        return result;
    }
    // Data is written from here on. An error returned after this point can leave a new calendar or
    // a half-filled event, with result.calendarCreated already set, until the caller rolls back.
    if (!resolveTarget(calendar, plan, result)) {
        qDebug() << "FAIL Could not save event: No calendar";
        result.error = SaveError::NoCalendar;
        return result;
    }

    QString eventGuid = event.value(QStringLiteral("guid")).toString();
    if (plan.newEvent) {
        // The client shows a new event under a guid of its own until it has reloaded; kept, a
        // second save of that event before then changes it instead of storing it once more.
        Utility::SqlUtil sql(m_session);
        // A guid is kept only in the exact form QUuid prints: lower case, with hyphens and braces.
        // The same guid without braces or in capitals parses too but prints differently, so the
        // event gets a fresh guid, as it does for a text that is no guid at all.
        const bool clientGuid = !eventGuid.isEmpty() && QUuid(eventGuid).toString() == eventGuid;
        eventGuid = clientGuid ? sql.createEntityWithGuid(m_session, EventEntityType, eventGuid)
                               : sql.createEntity(m_session, EventEntityType);
        if (eventGuid.isEmpty()) {
            result.error = SaveError::NoCalendar;
            return result;
        }
    }
    if (!writeEventProperties(eventGuid, event, plan)) {
        qDebug() << "FAIL Could not save event: a property was not written";
        result.error = SaveError::WriteFailed;
        return result;
    }

    // For an event in a project's calendar, relatedCalendars gives the all-projects calendar and
    // the project's own, and touchCalendar carries the change on from the latter to the projects
    // above it.
    touch(eventGuid);
    for (const QString& guid : relatedCalendars(plan))
        touchCalendar(guid);

    // Both guids can differ from the request: the event may have got a fresh one, and the
    // request's calendar guid may have named no stored calendar.
    result.eventGuid = eventGuid;
    result.calendarGuid = plan.calendarGuid;
    return result;
}

CalendarServer::SharedFunctionality::SaveError CalendarServer::SharedFunctionality::planTarget(
    const QJsonObject& calendar, SavePlan& plan)
{
    using namespace CalendarStoreDetail;
    // A guid that names a live calendar settles the target, and the request's class and parent are
    // then ignored. Otherwise class 4 asks for the all-projects calendar, class 5 for the
    // requester's own, and any other class for the calendar of the project given as parent.
    const QString requested = calendar.value(QStringLiteral("guid")).toString();
    bool exists = false;
    const Owner owner = calendarOwner(requested, &exists);
    if (exists) {
        // The stored owner decides, never the request's claim about it.
        plan.target = SavePlan::Target::Existing;
        plan.calendarGuid = requested;
        // Lets resolveTarget find or create the all-projects calendar as well, because the event
        // is to be listed in both.
        plan.relateToAllProjects = owner.type == ProjectTypeName;
        return mayWriteCalendar(requested) ? SaveError::None : SaveError::AccessDenied;
    }

    Database* db = databaseOf(m_session);
    const QString user = m_session ? m_session->userGuid() : QString();
    const qint32 classId = ClassTypeDb::instance()->classIdFromName(calendar.value(QStringLiteral("class")).toString());
    if (classId == AllProjectsClass) {
        plan.target = SavePlan::Target::AllProjects;
        // While no such calendar exists there is nothing mayWriteCalendar could check, so the
        // general right it would ask for a calendar without parent is asked directly. Creating the
        // calendar thus takes the same right as writing into it.
        const QString existing = findAllProjectsCalendar();
        const bool allowed = existing.isEmpty()
            ? AccessValidator::instance()->validateAccess(user, AccessTypeIds::WriteProject, db)
            : mayWriteCalendar(existing);
        return allowed ? SaveError::None : SaveError::AccessDenied;
    }
    if (classId != CurrentUserClass) {
        const QString parent = guidOf(calendar.value(QStringLiteral("parent")));
        if (!Utility::SqlUtil(db).isLiveEntity(parent, EntityTypeIds::Project))
            return SaveError::AccessDenied; // a calendar of no known kind is never made
        plan.target = SavePlan::Target::ProjectCalendar;
        plan.parentGuid = parent;
        plan.relateToAllProjects = true;
        PropertyAccess project(m_session, BundleIds::Project, parent, PropertyAccess::Local);
        // The project may have a calendar already although the request's guid did not name it.
        // Reusing the attached one makes two first saves into a project share a calendar: the
        // second finds what the first attached.
        plan.calendarGuid = project.readValue(PropertyIds::AttachedCalendar).toString();
        const bool allowed = plan.calendarGuid.isEmpty() ? mayWriteProject(parent) : mayWriteCalendar(plan.calendarGuid);
        return allowed ? SaveError::None : SaveError::AccessDenied;
    }
    // The owner is taken from the session, never from the request, so this branch cannot reach
    // another user's calendar.
    if (!Utility::SqlUtil(db).isLiveEntity(user, EntityTypeIds::User))
        return SaveError::AccessDenied;
    plan.target = SavePlan::Target::UserCalendar;
    PropertyAccess owned(m_session, BundleIds::User, user, PropertyAccess::Local);
    plan.calendarGuid = owned.readValue(PropertyIds::AttachedCalendar).toString();
    // The attached guid alone does not show that the calendar is live or that its stored parent is
    // this user, hence the check. A calendar still to be made needs no further right, since it
    // will be the requester's own.
    if (!plan.calendarGuid.isEmpty() && !mayWriteCalendar(plan.calendarGuid))
        return SaveError::AccessDenied;
    return SaveError::None;
}

CalendarServer::SharedFunctionality::SaveError CalendarServer::SharedFunctionality::checkEventTargets(
    const QJsonObject& event, SavePlan& plan)
{
    using namespace CalendarStoreDetail;
    Database* db = databaseOf(m_session);
    Utility::SqlUtil sql(db);
    const QString eventGuid = event.value(QStringLiteral("guid")).toString();
    // Only a guid unknown to the store, or none, makes a new event. A guid that resolves to
    // something other than a live event ends as NotAnEvent, so a save cannot write event
    // properties into a task or a project.
    plan.newEvent = eventGuid.isEmpty() || sql.resolveGuidToDbId(eventGuid) == 0;
    if (!plan.newEvent) {
        if (!sql.isLiveEntity(eventGuid, EventEntityType))
            return SaveError::NotAnEvent;
        // Whoever changes an event must be able to write where it is now, not only where it goes.
        PropertyAccess stored(m_session, EventBundle, eventGuid, PropertyAccess::Local);
        QStringList current = stored.readValue(PropertyIds::RelatedCalendars).toStringList();
        // The parent is normally among the related calendars, as relatedCalendars puts it there.
        // Adding it here covers a stored event whose list lacks it.
        current.prepend(guidOf(QJsonValue(parentOf(stored))));
        for (const QString& calendarGuid : qAsConst(current)) {
            // Calendars that are no longer live are passed over. mayWriteCalendar gives false for
            // them, so without this test an event with one deleted calendar could not be changed
            // or moved by anyone.
            if (!calendarGuid.isEmpty() && sql.isLiveEntity(calendarGuid, CalendarEntityType)
                && !mayWriteCalendar(calendarGuid))
                return SaveError::AccessDenied;
        }
    }
    // A single invalid participant refuses the whole save; none is left out quietly. The same goes
    // for the work items below.
    for (const QString& participant : textsOf(event.value(QStringLiteral("participants")))) {
        if (!sql.isLiveEntity(participant, EntityTypeIds::User))
            return SaveError::InvalidParticipant;
    }
    const QStringList workItems = workItemGuidsOf(event.value(QStringLiteral("workItems")));
    for (const QString& item : workItems) {
        if (!sql.isLiveEntity(item, EntityTypeIds::Task) && !sql.isLiveEntity(item, EntityTypeIds::Project))
            return SaveError::InvalidWorkItem;
    }
    // Being live is not enough, the requester must be able to read each work item too. The filter
    // gives back the readable ones, so three items going in and two coming out means one is out of
    // reach. With no items there is nothing to ask.
    if (!workItems.isEmpty()
        && AccessValidator::instance()->contextAccessFilter(m_session, workItems, AccessTypeIds::ReadContext).size()
            != workItems.size())
        return SaveError::InvalidWorkItem;
    return SaveError::None;
}

bool CalendarServer::SharedFunctionality::resolveTarget(const QJsonObject& calendar, SavePlan& plan,
                                                        SaveEventResult& result)
{
    using namespace CalendarStoreDetail;
    // The all-projects calendar comes first, and without it no project calendar is made. Its guid
    // has to be in the plan before relatedCalendars is called for the event.
    if (plan.relateToAllProjects) {
        plan.allProjectsGuid = findOrCreateAllProjectsCalendar(calendar, result);
        if (plan.allProjectsGuid.isEmpty())
            return false;
    }
    switch (plan.target) {
    case SavePlan::Target::Existing:
        break;
    case SavePlan::Target::AllProjects:
        // Here the all-projects calendar is the event's own. relateToAllProjects is false in this
        // case, so relatedCalendars names it once and not twice.
        plan.calendarGuid = findOrCreateAllProjectsCalendar(calendar, result);
        break;
    case SavePlan::Target::ProjectCalendar:
        if (plan.calendarGuid.isEmpty()) {
            plan.calendarGuid = createCalendarEntity(calendar, NoClass, result);
            PropertyAccess project(m_session, BundleIds::Project, plan.parentGuid, PropertyAccess::Local);
            // Attaching the calendar is what lets planTarget find it on the next save. Without
            // this, every further save with an unknown calendar guid would create another calendar
            // for the same project.
            if (!plan.calendarGuid.isEmpty())
                project.writeValue(PropertyIds::AttachedCalendar, plan.calendarGuid);
        }
        break;
    case SavePlan::Target::UserCalendar:
        if (plan.calendarGuid.isEmpty()) {
            plan.calendarGuid = createCalendarEntity(calendar, CurrentUserClass, result);
            PropertyAccess user(m_session, BundleIds::User, m_session->userGuid(), PropertyAccess::Local);
            if (!plan.calendarGuid.isEmpty())
                user.writeValue(PropertyIds::AttachedCalendar, plan.calendarGuid);
        }
        break;
    }
    return !plan.calendarGuid.isEmpty();
}

QString CalendarServer::SharedFunctionality::createCalendarEntity(const QJsonObject& calendar, qint32 classId,
                                                                  SaveEventResult& result)
{
    using namespace CalendarStoreDetail;
    const QString guid = Utility::SqlUtil(m_session).createEntity(m_session, CalendarEntityType);
    if (guid.isEmpty())
        return guid;
    // The flag is never cleared during a save, so it covers the all-projects calendar made on the
    // side as well as the target itself.
    result.calendarCreated = true;
    PropertyAccess access(m_session, CalendarBundle, guid, PropertyAccess::Local);
    // The request's values as they are; a key the request leaves out stays unset.
    const auto writeGiven = [&](qint32 property, const QString& key) {
        if (calendar.contains(key))
            access.writeValue(property, calendar.value(key).toVariant());
    };
    writeGiven(PropertyIds::Annotation, QStringLiteral("annotation"));
    // This also runs when the request describes a project's calendar and the all-projects one is
    // made along with it. Name and colour belong to the former, so they are kept off the latter;
    // exportIcal supplies a fixed name for it.
    if (classId != AllProjectsClass) {
        // planTarget has already made sure that this parent is a live project. Once stored, it is
        // what calendarOwner returns and what later right checks go by.
        if (classId == NoClass)
            access.writeValue(PropertyIds::Parent, guidOf(calendar.value(QStringLiteral("parent"))));
        writeGiven(PropertyIds::Name, QStringLiteral("name"));
        writeGiven(PropertyIds::Color, QStringLiteral("color"));
    }
    // The user whose save creates the calendar becomes its first and, for now, only subscriber.
    access.writeValue(PropertyIds::SubscribedUsers, QStringList{m_session->userGuid()});
    // findAllProjectsCalendar searches by this stored name, so an all-projects calendar written
    // without it would not be found again.
    const QString className = ClassTypeDb::instance()->classNameFromId(classId);
    if (!className.isEmpty())
        access.writeValue(PropertyIds::Class, className);
    return guid;
}

QString CalendarServer::SharedFunctionality::findAllProjectsCalendar()
{
    Database* db = databaseOf(m_session);
    if (!db)
        return QString();
    OrvoSqlQuery query(db);
    // A class name is stored once as an option and entities point to it by id, hence the two
    // joins: the first fixes the option, the second finds the entities using it. A deleted
    // calendar is skipped, so the next save that needs one creates a new one.
    query.prepare(QStringLiteral("SELECT guid FROM entity_data"
                                 " JOIN field_class_options ON field_class_options.field_value = :allProjects"
                                 " JOIN field_class_data ON field_class_data.field_value_id = field_class_options.id"
                                 " WHERE entity_data.entity_id = field_class_data.entity_id"
                                 " AND entity_data.deleted = 0 LIMIT 1"));
    query.bindValue(QStringLiteral(":allProjects"),
                    ClassTypeDb::instance()->classNameFromId(CalendarStoreDetail::AllProjectsClass));
    return db->stringQuery(query);
}

QString CalendarServer::SharedFunctionality::findOrCreateAllProjectsCalendar(const QJsonObject& calendar,
                                                                             SaveEventResult& result)
{
    // The search comes before each creation, so when a series is split, the second save finds the
    // calendar the first one made.
    const QString existing = findAllProjectsCalendar();
    return existing.isEmpty() ? createCalendarEntity(calendar, CalendarStoreDetail::AllProjectsClass, result)
                              : existing;
}

QStringList CalendarServer::SharedFunctionality::relatedCalendars(const SavePlan& plan)
{
    // An event in a project's calendar gives two guids, the all-projects calendar and then the
    // project's. An event in a user's calendar or in the all-projects calendar itself gives one.
    QStringList related;
    if (plan.relateToAllProjects)
        related << plan.allProjectsGuid;
    related << plan.calendarGuid;
    return related;
}

bool CalendarServer::SharedFunctionality::writeEventProperties(const QString& eventGuid, const QJsonObject& event,
                                                               const SavePlan& plan)
{
    using namespace CalendarStoreDetail;
    // The request lists tags as plain texts, while the property takes objects with a name: "a"
    // becomes {"name": "a"}.
    QJsonArray tags;
    for (const QString& tag : textsOf(event.value(QStringLiteral("tags"))))
        tags.append(QJsonObject{{QStringLiteral("name"), tag}});

    const QDateTime start = recordDateTime(event.value(QStringLiteral("start")));
    const QDateTime end = recordDateTime(event.value(QStringLiteral("end")));
    const RecurrenceRuleSet recurrence =
        RecurrenceRuleSet::fromJson(event.value(QStringLiteral("rset")).toObject());

    // Every write counts: a save that stored only part of the event is no save (the caller's
    // transaction rolls it back and the request fails).
    PropertyAccess access(m_session, EventBundle, eventGuid, PropertyAccess::Local);
    // Each save writes the full set of properties. A key the request leaves out is not kept as
    // stored but overwritten with an empty text, an empty list, false or an invalid time. The
    // chain ends at the first write that fails.
    return access.writeValue(PropertyIds::Parent, plan.calendarGuid)
        && access.writeValue(PropertyIds::RelatedCalendars, relatedCalendars(plan))
        && access.writeValue(PropertyIds::Name, textOf(event.value(QStringLiteral("name"))))
        && access.writeValue(PropertyIds::Annotation, textOf(event.value(QStringLiteral("annotation"))))
        && access.writeValue(PropertyIds::Tags, tags)
        && access.writeValue(PropertyIds::Participants, textsOf(event.value(QStringLiteral("participants"))))
        && access.writeValue(PropertyIds::Fullday, event.value(QStringLiteral("fullday")).toBool())
        && access.writeValue(PropertyIds::StartDate, start) && access.writeValue(PropertyIds::FinishDate, end)
        && access.writeValue(PropertyIds::Color, textOf(event.value(QStringLiteral("color"))))
        && access.writeValue(PropertyIds::Location, textOf(event.value(QStringLiteral("location"))))
        && access.writeValue(PropertyIds::WorkItems, workItemGuidsOf(event.value(QStringLiteral("workItems"))))
        && access.writeValue(PropertyIds::Recurrence, recurrence.toJson())
        && access.writeValue(PropertyIds::Timezone, zoneIdOf(event.value(QStringLiteral("timezone"))))
        && access.writeValue(PropertyIds::ExpiryDate, seriesEnd(start, end, recurrence));
}

QDateTime CalendarServer::SharedFunctionality::seriesEnd(const QDateTime& start, const QDateTime& end,
                                                         const RecurrenceRuleSet& recurrence)
{
    using namespace CalendarStoreDetail;
    // Works out the time by which the last occurrence has ended; an invalid time stands for an
    // endless series. Only rrules and rdates are read, so an occurrence removed by other means
    // still counts here.
    const RecurrenceRuleSet& set = recurrence;
    const QList<RecurrenceRule>& rrules = set->rrules;
    // Without a valid start or without any repetition there is nothing to expand, and the event's
    // own end is the answer, even if that end is invalid.
    if (!start.isValid() || (rrules.isEmpty() && set->rdates.isEmpty()))
        return end;
    // A missing end, or one before the start, counts as length zero, so each occurrence then ends
    // when it starts.
    const qint64 duration = end.isValid() ? qMax<qint64>(0, start.secsTo(end)) : 0;
    // Example for a zone that goes from +01:00 to +02:00 between two weekly occurrences: an event
    // from 08:00 to 09:00 UTC gives 09:00 here and a duration of 3600 seconds. The second
    // occurrence starts at 09:00 on the wall clock and ends at 10:00, which fromSeriesFrame turns
    // into 08:00 UTC, not 09:00.
    const QDateTime first = inSeriesFrame(start);
    // Starting from the event's own end makes the first occurrence count even if no rule yields
    // it, and the result can only move later from here.
    QDateTime latest = end.isValid() ? end.toUTC() : start.toUTC();
    // Occurrences keep the wall-clock duration, so an occurrence's end is its start's wall clock
    // plus the duration, read back in the server's zone.
    const auto endOf = [duration](const QDateTime& wallClock) { return fromSeriesFrame(wallClock.addSecs(duration)); };

    // Rules are taken one at a time because each has its own count or limit. One endless rule
    // makes the whole series endless, whatever the others say. If a rule has both a count and an
    // UNTIL, the count decides.
    for (const RecurrenceRule& rule : rrules) {
        if (rule->count >= 1) {
            // A count of 100000 is still expanded, 100001 is not.
            if (rule->count > MaxExpandedCount)
                return QDateTime();
            RecurrenceRuleSet alone;
            alone->rrules << rule;
            // The two invalid times set no range and the rule's own count is the limit, so the
            // last entry is the rule's final occurrence. An empty result leaves latest as it was.
            const RecurrenceParseResult occurrences = alone.parse(first, QDateTime(), QDateTime(), rule->count, true);
            if (!occurrences.dateTimes.isEmpty())
                latest = qMax(latest, endOf(occurrences.dateTimes.constLast()));
        } else if (rule->until.date().isValid()) {
            // UNTIL bounds every occurrence's start, so it plus the duration bounds their ends.
            latest = qMax(latest, endOf(inSeriesFrame(rule->until)));
        } else {
            return QDateTime(); // endless
        }
    }
    for (const RecurrenceDate& date : set->rdates) {
        // An extra date before the current latest end changes nothing, and one without a valid
        // date is skipped.
        const QDateTime extra = inSeriesFrame(date.dateTime);
        if (extra.isValid())
            latest = qMax(latest, endOf(extra));
    }
    return latest;
}

// ---------------------------------------------------------------------------------------------
// Touching and deleting

void CalendarServer::SharedFunctionality::touch(const QString& guid)
{
    // Modification times follow the server clock, as every rule comparing with "now" does.
    Utility::SqlUtil sql(m_session);
    sql.setClock(&ServerClock::nowUtc);
    sql.touchEntity(guid, m_session->userGuid(), false);
}

void CalendarServer::SharedFunctionality::touchCalendar(const QString& calendarGuid)
{
    using namespace CalendarStoreDetail;
    if (calendarGuid.isEmpty())
        return;
    touch(calendarGuid);
    PropertyAccess calendar(m_session, CalendarBundle, calendarGuid, PropertyAccess::Local);
    const QJsonObject parent = parentOf(calendar);
    // A project's calendar can be listed together with those of the projects below it, so a change
    // here also alters what the calendars further up show. Their modification times therefore move
    // as well.
    if (parent.value(QStringLiteral("type")).toString() == ProjectTypeName) {
        QSet<QString> visited;
        touchProjectCalendars(parent.value(QStringLiteral("guid")).toString(), visited);
    }
}

void CalendarServer::SharedFunctionality::touchProjectCalendars(const QString& projectGuid, QSet<QString>& visited)
{
    using namespace CalendarStoreDetail;
    // Projects are walked upwards without end condition other than the tree's top; a cycle in
    // the parent links would not end, so every project is visited once.
    QString current = projectGuid;
    while (!current.isEmpty() && !visited.contains(current)) {
        visited.insert(current);
        PropertyAccess project(m_session, BundleIds::Project, current, PropertyAccess::Local);
        const QString attached = project.readValue(PropertyIds::AttachedCalendar).toString();
        // A project without a calendar is passed over, but the walk still goes on to its parent.
        if (!attached.isEmpty())
            touch(attached);
        const QJsonObject parent = parentOf(project);
        // A parent of any other type ends the walk just as a missing one does.
        current = parent.value(QStringLiteral("type")).toString() == ProjectTypeName
            ? parent.value(QStringLiteral("guid")).toString()
            : QString();
    }
}

// Gives false for a guid that is not a live event, so deleting the same event twice succeeds only
// the first time. The entity is marked, not removed.
bool CalendarServer::SharedFunctionality::deleteEvent(const QString& eventGuid)
{
    Database* db = databaseOf(m_session);
    if (!db || !Utility::SqlUtil(db).isLiveEntity(eventGuid, EventEntityType))
        return false;
    if (!Utility::SqlUtil(db).markAsDeleted(eventGuid))
        return false;
    touch(eventGuid);
    PropertyAccess event(m_session, EventBundle, eventGuid, PropertyAccess::Local);
    // Read after the event was marked, which relies on the mark leaving the stored properties in
    // place.
    const QStringList related = event.readValue(PropertyIds::RelatedCalendars).toStringList();
    for (const QString& calendarGuid : related)
        touchCalendar(calendarGuid);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Listing

const QList<qint32>& CalendarServer::SharedFunctionality::defaultEventProperties()
{
    // Stands in when a caller passes no property list, as exportIcal does. RelatedCalendars and
    // ExpiryDate are not in it and have to be asked for by name. Being static, the list outlives
    // the call, so the returned reference stays valid.
    static const QList<qint32> properties {
        PropertyIds::Creator,      PropertyIds::Name,      PropertyIds::Annotation,   PropertyIds::Tags,
        PropertyIds::Participants, PropertyIds::Fullday,   PropertyIds::StartDate,    PropertyIds::FinishDate,
        PropertyIds::Color,        PropertyIds::Location,  PropertyIds::Recurrence,   PropertyIds::WorkItems,
        PropertyIds::Parent,       PropertyIds::CreationDate, PropertyIds::LastModifiedTime, PropertyIds::Timezone,
    };
    return properties;
}

QJsonArray CalendarServer::SharedFunctionality::enumerateEvents(const QString& calendarGuid,
                                                                const QDateTime& rangeStart,
                                                                const QDateTime& rangeEnd,
                                                                const QList<qint32>& propertyIds, int flags)
{
    QJsonArray events;
    // Shared by all calendars of one listing: an event shown both in a project's calendar and in
    // that of a subproject comes out once, at the place where it was met first.
    QSet<QString> seen;
    appendCalendarEvents(calendarGuid, rangeStart, rangeEnd, propertyIds, flags, events, seen);
    if (!(flags & SubProjectCalendars))
        return events;
    const QString project = projectToWalkFrom(calendarGuid);
    if (project.isEmpty())
        return events;
    QSet<QString> visited;
    QStringList projects;
    // The list receives the projects below the starting one. If the call began with a project's
    // calendar, its own events were already added above.
    walkProjectCalendars(project, visited, projects);
    for (const QString& subProject : qAsConst(projects)) {
        PropertyAccess access(m_session, BundleIds::Project, subProject, PropertyAccess::Local);
        const QString attached = access.readValue(PropertyIds::AttachedCalendar).toString();
        if (!attached.isEmpty())
            appendCalendarEvents(attached, rangeStart, rangeEnd, propertyIds, flags, events, seen);
    }
    return events;
}

// Takes a project's guid as well as a calendar's. A user's calendar and one without parent lead to
// no project and give an empty text, so enumerateEvents stops after their own events.
QString CalendarServer::SharedFunctionality::projectToWalkFrom(const QString& guid)
{
    using namespace CalendarStoreDetail;
    Database* db = databaseOf(m_session);
    if (!db)
        return QString();
    if (Utility::SqlUtil(db).isLiveEntity(guid, EntityTypeIds::Project))
        return guid;
    bool ok = false;
    const Owner owner = calendarOwner(guid, &ok);
    return ok && owner.type == ProjectTypeName ? owner.guid : QString();
}

void CalendarServer::SharedFunctionality::walkProjectCalendars(const QString& projectGuid, QSet<QString>& visited,
                                                               QStringList& projects)
{
    // Projects are never taken out of visited again, so this ends the walk for a true cycle and
    // also for a project reached by a second path.
    if (visited.contains(projectGuid)) {
        qDebug() << "FAIL Circular guid reference found in CalendarServer::SharedFunctionality::enumerateEvents"
                 << projectGuid;
        return;
    }
    visited.insert(projectGuid);
    for (const QString& child : subProjects(projectGuid)) {
        // The child is added before the walk tests whether it was visited, so a project can appear
        // twice. With A above B and B above A, a walk from A gives B, A. Starting from A's
        // calendar, its events are then found in seen and not listed again.
        projects.append(child);
        walkProjectCalendars(child, visited, projects);
    }
}

QStringList CalendarServer::SharedFunctionality::subProjects(const QString& projectGuid)
{
    // Gives direct children only; the depth comes from the recursion in walkProjectCalendars.
    LinkServer::SharedFunctionality links(m_session);
    return links.enumerateLinksFast(projectGuid, LinkTypeIds::Child, {EntityTypeIds::Project});
}

void CalendarServer::SharedFunctionality::appendCalendarEvents(const QString& calendarGuid,
                                                               const QDateTime& rangeStart,
                                                               const QDateTime& rangeEnd,
                                                               const QList<qint32>& propertyIds, int flags,
                                                               QJsonArray& events, QSet<QString>& seen)
{
    using namespace CalendarStoreDetail;
    Database* db = databaseOf(m_session);
    // A guid that is no live calendar adds nothing and is not an error. enumerateEvents depends on
    // this when it is called with a project's guid.
    if (!db || !Utility::SqlUtil(db).isLiveEntity(calendarGuid, CalendarEntityType))
        return;

    LinkServer::SharedFunctionality::EnumerateLinksParameters parameters;
    // RelatedEvents takes the events shown in the calendar, ChildEvents those that have it as
    // parent. With both set an event can be linked twice, and seen drops the repeat. With neither,
    // nothing is listed.
    if (flags & RelatedEvents)
        parameters.linkTypes << LinkTypeIds::RelatedBy;
    if (flags & ChildEvents)
        parameters.linkTypes << LinkTypeIds::Child;
    if (parameters.linkTypes.isEmpty())
        return;
    parameters.srcGuid = calendarGuid;
    parameters.filterEntityType = EventEntityType;
    parameters.offsetCount = 0; // every link: a listing never drops events silently
    // An invalid bound sets no limit on its side. exportIcal leaves both open,
    // handleBeforeColorChange only the end.
    if (rangeStart.isValid()) {
        parameters.lowLimitTable = StartTable;
        parameters.lowLimit = utcDateTimeToString(rangeStart.toUTC());
        parameters.lowNullValue = parameters.lowLimit;
    }
    if (rangeEnd.isValid()) {
        parameters.highLimitTable = SeriesEndTable;
        parameters.highLimit = utcDateTimeToString(rangeEnd.toUTC());
        parameters.highNullValue = parameters.highLimit;
    }
    QStringList linked;
    {
        LinkServer::SharedFunctionality links(m_session);
        const QJsonObject listing = links.enumerateLinks(parameters);
        if (!listing.value(QStringLiteral("success")).toBool())
            return;
        linked = LinkServer::SharedFunctionality::linkedGuidsFromEnumerateResult(listing);
    }

    const bool readableOnly = flags & ReadableEventsOnly;
    // Readability per owning calendar, asked once per calendar.
    QHash<QString, bool> readable;
    PropertyAccess access(m_session, EventBundle, PropertyAccess::Local);
    access.setProperties(propertyIds.isEmpty() ? defaultEventProperties() : propertyIds);
    // A second reader, because the first is bound to the caller's property list, which need not
    // contain the parent.
    PropertyAccess owner(m_session, EventBundle, PropertyAccess::Local);
    for (const QString& eventGuid : qAsConst(linked)) {
        if (seen.contains(eventGuid))
            continue;
        // Noted before the read check, so an unreadable event is not tested again in the next
        // calendar. That loses nothing, since readability depends on the event's parent and not on
        // the calendar it was found through.
        seen.insert(eventGuid);
        if (!access.setEntityFromGuid(eventGuid))
            continue;
        if (readableOnly) {
            owner.setEntityFromGuid(eventGuid);
            // The parent calendar decides, not the one being listed: the all-projects calendar
            // shows events of many projects, and the requester may be able to read only some of
            // these.
            const QString own = guidOf(QJsonValue(parentOf(owner)));
            auto known = readable.constFind(own);
            if (known == readable.constEnd())
                known = readable.insert(own, mayReadCalendar(own));
            if (!known.value())
                continue;
        }
        QJsonObject event = access.readObject();
        // handleBeforeColorChange passes only the colour property and still needs the guid to
        // write the event back.
        event.insert(QStringLiteral("guid"), eventGuid);
        events.append(event);
    }
}

// ---------------------------------------------------------------------------------------------
// Recolouring

bool CalendarServer::SharedFunctionality::handleBeforeColorChange(const QString& calendarGuid,
                                                                  const QString& newColor)
{
    // Has to run before the new colour is stored, because the old one is read from the calendar
    // itself. With both colours already equal there is nothing to compare, and no event would
    // change.
    PropertyAccess calendar(m_session, CalendarBundle, calendarGuid, PropertyAccess::Local);
    const QString oldColor = calendar.readValue(PropertyIds::Color).toString();
    if (oldColor == newColor)
        return true;
    // Only the calendar's own events are taken. Those merely shown in it follow the colour of the
    // calendar they belong to.
    const QJsonArray upcoming =
        enumerateEvents(calendarGuid, ServerClock::nowUtc(), QDateTime(), {PropertyIds::Color}, ChildEvents);
    PropertyAccess event(m_session, EventBundle, PropertyAccess::Local);
    for (const QJsonValue& value : upcoming) {
        const QJsonObject listed = value.toObject();
        // An event in another colour was coloured on its own and keeps it. When a calendar goes
        // from blue to red, its blue events turn red and a green one stays green.
        if (listed.value(QStringLiteral("color")).toString() != oldColor)
            continue;
        // The first failure ends the loop with earlier events already recoloured, so the caller
        // must undo the whole change when this returns false.
        if (!event.setEntityFromGuid(listed.value(QStringLiteral("guid")).toString())
            || !event.writeValue(PropertyIds::Color, newColor))
            return false;
    }
    return true;
}

} // namespace AppServer

// ---------------------------------------------------------------------------------------------
// exportIcal: see below

#include "calendar/calendar.h"
#include "calendar/calendarevent.h"
#include "calendar/icaldocument.h"

namespace AppServer {

namespace CalendarExportDetail {

// Subscribers see the all-projects calendar under this name, whatever it is called in the system.
const QString AllProjectsName = QStringLiteral("Projekte");

} // namespace CalendarExportDetail

QString CalendarServer::SharedFunctionality::exportIcal(const QString& calendarGuid)
{
    // An empty text means that the guid names no live calendar. A calendar without events still
    // yields a document.
    Database* db = databaseOf(m_session);
    if (!db || !Utility::SqlUtil(db).isLiveEntity(calendarGuid, CalendarEntityType))
        return QString();

    PropertyAccess access(m_session, CalendarBundle, calendarGuid, PropertyAccess::Local);
    // The class is stored by name, so it is turned back into its id before it is compared.
    const qint32 classId = ClassTypeDb::instance()->classIdFromName(access.readValue(PropertyIds::Class).toString());
    Calendar calendar;
    calendar.setGuid(calendarGuid);
    calendar.setName(classId == CalendarStoreDetail::AllProjectsClass ? CalendarExportDetail::AllProjectsName
                                                                      : access.readValue(PropertyIds::Name).toString());
    calendar.setAnnotation(access.readValue(PropertyIds::Annotation).toString());
    calendar.setCreator(access.readValue(PropertyIds::Creator).toString());

    // Every event, however many and however old: a subscriber's copy is the whole calendar.
    const QJsonArray listed =
        enumerateEvents(calendarGuid, QDateTime(), QDateTime(), {}, RelatedEvents | SubProjectCalendars);
    // The empty property list above selects defaultEventProperties, so a property to be exported
    // has to be listed there before fromJson can see it.
    QList<CalendarEvent> events;
    events.reserve(listed.size());
    for (const QJsonValue& value : listed)
        events.append(CalendarEvent::fromJson(value.toObject()));

    ICalDocument document;
    document.setCalendar(calendar);
    document.setEvents(events);
    // A series saved without a zone of its own keeps the calendar's, else the wall clock of the
    // server's zone, in which the store reckons where a series ends.
    const QByteArray calendarZone = access.readValue(PropertyIds::Timezone).toString().toUtf8();
    document.setTimeZone(QTimeZone::isTimeZoneIdAvailable(calendarZone) ? QTimeZone(calendarZone)
                                                                        : QTimeZone::systemTimeZone());
    return document.toString();
}

} // namespace AppServer
