#pragma once

#include "calendar/calendarserver.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class RecurrenceRuleSet;

namespace AppServer {

class Session;

// The calendar store: saves and soft-deletes events, creates calendars on demand (a user's own
// calendar, a project's calendar and the one "allProjects" calendar that shows every project
// event), lists the events of a calendar in a date range, keeps calendars' modification times,
// recolours events when their calendar's colour changes, and answers who may read and write a
// calendar.
//
// An event's calendar is its parent (a "child" link from the calendar to the event); the
// calendars an event is shown in are its "relatedCalendars" (they hold "relatedBy" links to
// it): its own calendar, and for a project calendar's event the all-projects calendar too. A
// user's or project's own calendar is its "attachedCalendar". Dates are stored as UTC text
// "yyyy-MM-dd hh:mm:ss" (field_startdate_data, field_expirydate_data: start and series end).
//
// Rights: saveEvent checks them itself (see there); enumerateEvents, deleteEvent, touchCalendar
// and handleBeforeColorChange check none, their callers ask mayWriteCalendar/mayReadCalendar.
// The requester is always the session's user.
//
// Works inside its caller's transaction and opens none: a caller that needs all-or-nothing
// wraps the calls in one. Holds only the session it works for (not owned; it must outlive the
// value and have its database), on the session's thread; a plain value made per use that keeps
// nothing between calls.
class CalendarServer::SharedFunctionality
{
public:
    // Which events enumerateEvents lists; may be or-ed.
    enum EnumerationFlag {
        RelatedEvents = 1,       // events shown in the calendar (its "relatedBy" links)
        ChildEvents = 2,         // events whose parent is the calendar (its "child" links)
        SubProjectCalendars = 4, // also the calendars attached to every sub-project, any depth
        // Drops events whose own calendar (parent) the session's user may not read
        // (mayReadCalendar): what a listing of the all-projects calendar or of sub-project
        // calendars shows a requester. Needs "parent" read per event, whatever propertyIds say.
        ReadableEventsOnly = 8,
    };

    // Why saveEvent stored nothing.
    enum class SaveError {
        None = 0,
        NoCalendar,         // no calendar requested, or none could be chosen or made (code 5)
        NotAnEvent,         // "guid" names another entity or a deleted event (code 3)
        InvalidParticipant, // a participant is no live user (code 3)
        InvalidWorkItem,    // a work item is no task or project the requester may read (code 3)
        AccessDenied,       // the requester may not write the target or the event's calendars (code 6)
        WriteFailed,        // a property of the event could not be written (code 5; the caller rolls back)
    };

    struct SaveEventResult
    {
        // The stored event; empty when nothing was stored.
        QString eventGuid;
        // The calendar the event was stored in (its parent); empty when nothing was stored.
        QString calendarGuid;
        // True when the save created a calendar (the target, the all-projects one or both),
        // also when it then failed: run it inside a transaction.
        bool calendarCreated = false;
        SaveError error = SaveError::None;

        bool ok() const { return error == SaveError::None; }
    };

    explicit SharedFunctionality(Session* session);

    Session* session() const { return m_session; }

    // Saves an event in the record form (CalendarEvent::toJson): "calendar" {"guid", "class",
    // "parent" {"guid"}, and for a calendar made here "name", "annotation", "color"}, "guid",
    // "start", "end", "name", "annotation", "tags", "participants", "fullday", "color",
    // "location", "workItems", "rset"; other keys are ignored.
    //
    // The target: the live calendar "calendar"/"guid" names; else the all-projects calendar
    // for class "allProjects"; else the requester's own calendar for class "currentUser"; else
    // the calendar of the project "calendar"/"parent"/"guid" names. A missing one is made
    // (never under the requested guid; name, annotation and colour only when the request holds
    // them) and becomes its owner's "attachedCalendar". An event of a project calendar (by the
    // stored parent) is related to the all-projects calendar too. Times are ISO 8601; one
    // without offset is the server's local time. Writes of single properties are not checked
    // (the property layer logs its failures).
    //
    // Checked before anything is written (error set, empty guids, nothing stored): the target
    // exists or may be made (mayWriteCalendar of an existing one; a new one: "currentUser" is
    // the requester's own, a project parent takes the project rule, "allProjects" needs
    // write_project, anything else is refused); an existing "guid" names a live event whose
    // current calendars the requester may write; participants are live users; work items are
    // tasks or projects the requester may read. A new event gets a server-made guid.
    SaveEventResult saveEvent(const QJsonObject& event);

    // Touches the calendar (session's user, both modification times), and when its parent is a
    // project, that project's calendar and those of every ancestor project.
    void touchCalendar(const QString& calendarGuid);

    // The live events of calendarGuid that flags select, "relatedBy" links first, each event
    // once, as objects {"guid", the properties of propertyIds (event bundle; empty: the
    // default list) that have a value}. With SubProjectCalendars the events of the calendars
    // attached to the sub-projects, at any depth, of the calendar's project (or of the project
    // calendarGuid names) follow. rangeStart, when valid: only events whose start is at or
    // after it, or which have none. rangeEnd, when valid: only events whose series ends at or
    // before it, or which never ends; both: events whose series overlaps the range. Every link
    // is read (no cap). A calendar whose links cannot be read contributes nothing.
    QJsonArray enumerateEvents(const QString& calendarGuid, const QDateTime& rangeStart, const QDateTime& rangeEnd,
                               const QList<qint32>& propertyIds, int flags);

    // The event properties listed when the caller names none: creator, name, annotation, tags,
    // participants, fullday, startDate, finishDate, color, location, recurrence, workItems,
    // parent, creationDate, lastModifiedTime (the property form CalendarEvent::fromJson reads).
    static const QList<qint32>& defaultEventProperties();

    // Soft-deletes a live event (its properties and links stay), touches it and its related
    // calendars. False when eventGuid is no live event or the delete failed.
    bool deleteEvent(const QString& eventGuid);

    // Call before the calendar's colour becomes newColor: unless that is its current colour,
    // every child event of the calendar from now on (ServerClock, UTC) whose colour is the
    // calendar's current one takes newColor. Events of a colour of their own and earlier
    // events keep theirs; the calendar's own colour is not written here. False when an event's
    // colour could not be written (the writes before it stay: run it inside a transaction).
    bool handleBeforeColorChange(const QString& calendarGuid, const QString& newColor);

    // The calendar as iCalendar text (ICalDocument): its events as enumerateEvents lists them
    // with RelatedEvents | SubProjectCalendars. Empty when calendarGuid is no calendar.
    QString exportIcal(const QString& calendarGuid);

    // Whether the session's user may change calendarGuid and its events, judged on the stored
    // calendar: owned by a project, write_project and write_context on that project; owned by
    // a user, that user only (administrators included); no owner, write_project. False when
    // calendarGuid is no live calendar.
    bool mayWriteCalendar(const QString& calendarGuid);
    // Whether the session's user may read calendarGuid's own events: a user's calendar, every
    // user; a project's, read_context on that project; a calendar without owner (such as the
    // all-projects one), every user (its foreign events are filtered by their own calendar, see
    // ReadableEventsOnly). False when calendarGuid is no live calendar.
    bool mayReadCalendar(const QString& calendarGuid);

    // Where a series ends, as saveEvent stores it in "expiryDate" (UTC): the latest end (start
    // plus the first occurrence's duration) of any occurrence of recurrence's RRULEs and RDATEs,
    // exclusions not subtracted; an UNTIL rule counts as ending at UNTIL plus the duration. The
    // series runs on the wall clock of start in the server's time zone, so it keeps its local
    // time across daylight-saving changes; a floating UNTIL or RDATE is a time of that zone.
    // Invalid (no series end, listed for every later range) when an RRULE has neither UNTIL nor
    // COUNT, or a COUNT too large to expand. end itself without RRULEs and RDATEs.
    static QDateTime seriesEnd(const QDateTime& start, const QDateTime& end, const RecurrenceRuleSet& recurrence);

    // The all-projects calendar's guid; empty when there is none yet.
    QString findAllProjectsCalendar();

private:
    struct Owner
    {
        QString guid;
        QString type; // entity type name: "user", "project" or empty
    };

    // The stored owner (parent) of a live calendar; ok false when calendarGuid is none.
    Owner calendarOwner(const QString& calendarGuid, bool* ok);
    bool mayWriteProject(const QString& projectGuid);

    // Records the session's user as the entity's writer now (both modification times).
    void touch(const QString& guid);

    // Saving.
    struct SavePlan;
    SaveError planTarget(const QJsonObject& calendar, SavePlan& plan);
    SaveError checkEventTargets(const QJsonObject& event, SavePlan& plan);
    bool resolveTarget(const QJsonObject& calendar, SavePlan& plan, SaveEventResult& result);
    QString createCalendarEntity(const QJsonObject& calendar, qint32 classId, SaveEventResult& result);
    QString findOrCreateAllProjectsCalendar(const QJsonObject& calendar, SaveEventResult& result);
    // [all-projects calendar, target] for a project calendar's event, else [target].
    static QStringList relatedCalendars(const SavePlan& plan);
    // False when any write failed (such as a new tag without the right to create tags).
    bool writeEventProperties(const QString& eventGuid, const QJsonObject& event, const SavePlan& plan);

    // Listing.
    void appendCalendarEvents(const QString& calendarGuid, const QDateTime& rangeStart, const QDateTime& rangeEnd,
                              const QList<qint32>& propertyIds, int flags, QJsonArray& events,
                              QSet<QString>& seen);
    QStringList subProjects(const QString& projectGuid);
    void walkProjectCalendars(const QString& projectGuid, QSet<QString>& visited, QStringList& projects);
    QString projectToWalkFrom(const QString& guid);
    void touchProjectCalendars(const QString& projectGuid, QSet<QString>& visited);

    Session* m_session;
};

} // namespace AppServer
