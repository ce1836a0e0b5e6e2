#pragma once

#include "calendar/calendarserver.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace AppServer {

class Session;

// The calendar store, as far as other modules use it: listing a calendar's events and
// recolouring them when the calendar's colour changes.
//
// An event's calendar is its parent (a "child" link from the calendar to the event); the
// calendars an event is shown in hold "relatedBy" links to it. Dates are stored as UTC text
// "yyyy-MM-dd hh:mm:ss" (field_startdate_data, field_expirydate_data: start and series end).
//
// Works inside its caller's transaction and opens none: a caller that needs all-or-nothing
// wraps the calls in one. It checks no rights. Holds only the session it works for (not owned;
// it must outlive the value and have its database), on the session's thread; a plain value
// made per use that keeps nothing between calls.
class CalendarServer::SharedFunctionality
{
public:
    // Which events enumerateEvents lists; may be or-ed.
    enum EnumerationFlag {
        RelatedEvents = 1, // events shown in the calendar (its "relatedBy" links)
        ChildEvents = 2,   // events whose parent is the calendar (its "child" links)
    };

    // Events read per calendar and link type; further ones are not listed.
    static constexpr int MaxEventsPerLinkType = 1000;

    // The current time as recolouring sees it: the local wall-clock date and time labelled UTC.
    using Clock = std::function<QDateTime()>;

    explicit SharedFunctionality(Session* session);

    Session* session() const { return m_session; }
    // Replaces the clock (tests fix "now").
    void setClock(Clock clock);

    // The live events of calendarGuid that flags select, "relatedBy" links first, each event
    // once, as objects {"guid", the properties of propertyIds (event bundle) that have a
    // value}. rangeStart, when valid: only events whose start is at or after it, or which have
    // none. rangeEnd, when valid: only events whose series ends at or before it, or which never
    // ends; both: events whose series overlaps the range. Empty when calendarGuid is no
    // calendar or its links cannot be read.
    QJsonArray enumerateEvents(const QString& calendarGuid, const QDateTime& rangeStart, const QDateTime& rangeEnd,
                               const QList<qint32>& propertyIds, int flags);

    // Call before the calendar's colour becomes newColor: unless that is its current colour,
    // every child event of the calendar from now on whose colour is the calendar's current one
    // takes newColor. Events of a colour of their own and earlier events keep theirs; the
    // calendar's own colour is not written here. False when an event's colour could not be
    // written (the writes before it stay: run it inside a transaction).
    bool handleBeforeColorChange(const QString& calendarGuid, const QString& newColor);

private:
    QDateTime now() const;
    void appendCalendarEvents(const QString& calendarGuid, const QDateTime& rangeStart, const QDateTime& rangeEnd,
                              const QList<qint32>& propertyIds, int flags, QJsonArray& events,
                              QSet<QString>& seen);

    Session* m_session;
    Clock m_clock;
};

} // namespace AppServer
