#pragma once

#include <QString>
#include <QTimeZone>

namespace AppServer {

// The VTIMEZONE component (RFC 5545, 3.6.5) that a TZID of an iCalendar document names: the
// zone's standard and daylight-saving observances, so that a calendar program places a series
// written on the zone's wall clock without zone data of its own.
//
// The observances are the zone's changes in one year, each repeated yearly by its month and its
// weekday counted from the start or (for the last one of its month) from the end of the month,
// as the zones of Europe and America change ("the last Sunday of March"). They start in that
// year, so a document names the year before its first event's: the observance in force at the
// start of the event's year is then defined. A zone without changes in that year has one
// observance of its offset, from 1970 on.
class ICalTimeZone
{
public:
    // Appends the component of zone (valid) to out, observances from fromYear on.
    static void append(QString& out, const QTimeZone& zone, int fromYear);

    // An offset from UTC as TZOFFSETFROM and TZOFFSETTO write it: "+0100", "-0330".
    static QString offsetText(int offsetSeconds);
};

} // namespace AppServer
