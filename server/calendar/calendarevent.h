#pragma once

#include "calendar/calendar.h"

#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTime>

namespace AppServer {

class CalendarEventData;

// One calendar event, for a recurring event the whole series, with its two JSON forms:
//  - the record form (toJson): what QML works with and what the client sends to save an event;
//    ISO 8601 times ("2024-03-05T10:30:00Z"), tags as texts, "calendar" as a whole calendar;
//  - the property form (fromJson): the stored properties as the calendar store and the event
//    listings deliver them; wire times ("2024-03-05 10:30:00"), tags as objects with "name".
// The two forms do not round-trip: toJson read back with fromJson loses tags, times and duration.
//
// A handle to a shared block WITHOUT copy-on-write, like Calendar: every handle of a block sees
// every change (autoGuid() and setRecurrence() included); copy() makes an independent block. The
// event's Calendar is itself a handle and stays shared with whoever else holds it.
class CalendarEvent
{
public:
    // Empty texts and lists, a new default calendar, an invalid start date, a null start time,
    // duration 0, an empty recurrence set, null times, writable.
    CalendarEvent();
    CalendarEvent(const CalendarEvent& other);
    CalendarEvent& operator=(const CalendarEvent& other);
    ~CalendarEvent();

    // A new block with other's values, a deep copy of the recurrence set (the two series change
    // apart) and then a new guid; the calendar handle stays shared. other is unchanged.
    static CalendarEvent copy(const CalendarEvent& other);
    // A new random guid ("{...}") in the shared block.
    void autoGuid();

    QString guid() const;
    void setGuid(const QString& guid);
    QString name() const;
    void setName(const QString& name);
    QString annotation() const;
    void setAnnotation(const QString& annotation);
    // Guid of the creating user.
    QString creator() const;
    void setCreator(const QString& creator);
    QString location() const;
    void setLocation(const QString& location);
    // The colour set for the event itself; may be invalid.
    QColor ownColor() const;
    void setColor(const QColor& color);
    // The own colour when valid, otherwise the calendar's color().
    QColor color() const;
    // Guids of the participating users.
    QStringList participants() const;
    void setParticipants(const QStringList& participants);
    // Tag names.
    QStringList tags() const;
    void setTags(const QStringList& tags);
    Calendar calendar() const;
    void setCalendar(const Calendar& calendar);
    // Objects {"type": entity type name, "guid"} the event is linked to.
    QJsonArray workItems() const;
    void setWorkItems(const QJsonArray& workItems);
    QDate startDate() const;
    void setStartDate(const QDate& startDate);
    // Null for a full-day event.
    QTime startTime() const;
    void setStartTime(const QTime& startTime);
    // Seconds, of each occurrence.
    qint64 duration() const;
    void setDuration(qint64 seconds);
    // The set is a value: change a series by setting a changed set.
    RecurrenceRuleSet recurrence() const;
    void setRecurrence(const RecurrenceRuleSet& recurrence);
    // IANA id of the zone whose wall clock a series keeps ("Europe/Berlin"): the zone the calendar
    // showed when the event was saved. Empty when not known (events saved without one).
    QString timeZone() const;
    void setTimeZone(const QString& timeZone);
    // UTC.
    QDateTime creationDateTime() const;
    void setCreationDateTime(const QDateTime& dateTime);
    QDateTime lastModifiedDateTime() const;
    void setLastModifiedDateTime(const QDateTime& dateTime);
    // Short texts the views put in front of the name.
    QString decorationStart() const;
    void setDecorationStart(const QString& decoration);
    QString decorationEnd() const;
    void setDecorationEnd(const QString& decoration);
    // Whether the current user may change the event.
    bool writeAccess() const;
    void setWriteAccess(bool writeAccess);

    // The start date at the start time (00:00:00 for a null time), UTC; invalid without a valid
    // start date.
    QDateTime startDateTime() const;
    // startDateTime() plus the duration, one second less for a full-day event (a one-day event of
    // 86,400 s ends at 23:59:59 of its day).
    QDateTime endDateTime() const;
    // A valid start date without a start time.
    bool fullDayEvent() const;
    // Not full-day and lasting a whole day (86,400 s) or longer.
    bool longPartialEvent() const;

    // The record form; "rmode" and "rrule" only when the set holds exactly one RRULE.
    QJsonObject toJson() const;
    // An event from the property form. The calendar is not read from it: the caller sets it.
    // Without a valid "lastModifiedTime" the modification time is now (ServerClock, UTC).
    static CalendarEvent fromJson(const QJsonObject& json);

    // The simple choice of the recurrence editor that reproduces rule for an event starting on
    // startDate: "once", "daily", "workweek", "weekly", "monthly", "yearly", or "custom" when no
    // simple choice does.
    static QString recurrenceMode(const RecurrenceRule& rule, const QDate& startDate);

private:
    QExplicitlySharedDataPointer<CalendarEventData> d;
};

} // namespace AppServer

Q_DECLARE_TYPEINFO(AppServer::CalendarEvent, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(AppServer::CalendarEvent)
