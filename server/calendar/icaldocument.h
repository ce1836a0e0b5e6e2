#pragma once

#include "calendar/calendar.h"
#include "calendar/calendarevent.h"

#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QTimeZone>

namespace AppServer {

class ICalDocumentData;

// One calendar and its events as iCalendar text (RFC 5545) for calendar programs outside the
// system that subscribe to it. Written only; nothing reads such text back.
//
// Every VEVENT keeps its UID from export to export (the event's guid at UidDomain), so a
// subscriber sees changed events, not every event deleted and created anew. A full-day event
// writes DTSTART, DTEND and every RDATE, EXDATE and RRULE UNTIL as DATE values. A timed series
// (RRULE or RDATE) writes DTSTART, DTEND, RDATE and EXDATE on the wall clock of its zone with a
// TZID, and the document holds a VTIMEZONE for each such zone: a series keeps its local time
// across changes of daylight-saving time, which a UTC DTSTART cannot say. UNTIL stays in UTC, as
// RFC 5545 wants it beside a zoned DTSTART. Every other event is written in UTC.
//
// Implicitly shared with copy-on-write: copies share the data block, and setCalendar() and
// setEvents() detach first. The records in the block are handles that share their own data
// without copy-on-write (see CalendarEvent), so a change made through a handle read from one
// document is seen by every document holding that record. Use on one thread at a time.
class ICalDocument
{
public:
    // Every UID ends in "@" and this domain, reserved for names that never resolve.
    static constexpr char UidDomain[] = "veltrane.invalid";
    // Content lines hold at most this many octets of UTF-8, not counting CR LF.
    static constexpr int MaxLineOctets = 75;

    ICalDocument();
    ICalDocument(const ICalDocument& other);
    ICalDocument& operator=(const ICalDocument& other);
    ~ICalDocument();

    // Its name is the document's name; nothing else of it is written.
    Calendar calendar() const;
    void setCalendar(const Calendar& calendar);
    // One VEVENT each, in this order; an event without a valid start date is left out, for no
    // calendar program accepts a VEVENT without DTSTART.
    QList<CalendarEvent> events() const;
    void setEvents(const QList<CalendarEvent>& events);
    // The zone of a series whose event names none of its own (CalendarEvent::timeZone()); invalid
    // (the default): such series are written in UTC.
    QTimeZone timeZone() const;
    void setTimeZone(const QTimeZone& zone);

    // The whole document, lines ending in CR LF. DTSTAMP and LAST-MODIFIED of every event are
    // ServerClock::nowUtc() taken once per call, to the second.
    QString toString() const;

    // The UID of event's VEVENT.
    static QString uid(const CalendarEvent& event);

    // A TEXT value as RFC 5545 (3.3.11) wants it: backslash, semicolon and comma escaped with a
    // backslash, every line break (CR LF, CR or LF) as backslash "n"; the other control
    // characters except the tab are dropped (TEXT does not allow them), and so are lone halves of
    // a surrogate pair (no UTF-8 exists for them).
    static QString escapeText(const QString& text);

    // Appends the content line name[;parameters]:value and CR LF to out, folded: a line longer
    // than MaxLineOctets octets of UTF-8 is cut before the character that would pass the limit
    // and goes on after CR LF and one space (the space counts towards the next line's octets).
    // value is written as it is but for CR and LF, which become backslash "n" so that no value
    // starts a line of its own; pass TEXT values through escapeText() first.
    static void appendContentLine(QString& out, const QString& name, const QString& value,
                                  const QString& parameters = QString());

private:
    QSharedDataPointer<ICalDocumentData> d;
};

} // namespace AppServer
