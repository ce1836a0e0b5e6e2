/*
 * Turns the offset changes QTimeZone reports for one UTC year into observance blocks of iCalendar
 * text. append() looks up the changes, works out for each the offset before it and its wall-clock
 * moment, and passes both to appendObservance(). The lines go through
 * ICalDocument::appendContentLine(), which folds and ends them. Nothing is kept between calls.
 */
#include "icaltimezone.h"

#include "calendar/icaldocument.h"


#include <QDate>
#include <QDateTime>
#include <QStringList>

namespace AppServer {

namespace {

constexpr int SecondsPerMinute = 60;
constexpr int DaysPerWeek = 7;
// The first year of an observance that holds for good.
constexpr int EpochYear = 1970;

// "1SU", "2SU", ... or "-1SU" for the last of its weekday in the month.
QString icalWeekdayInMonth(const QDate& day)
{
    static const QStringList Names{QStringLiteral("MO"), QStringLiteral("TU"), QStringLiteral("WE"),
                                   QStringLiteral("TH"), QStringLiteral("FR"), QStringLiteral("SA"),
                                   QStringLiteral("SU")};
    const QString name = Names.at(day.dayOfWeek() - 1);
    // A day in the month's last seven is named from the end, so the count below reaches 4 at most.
    // In March, 25 + 7 = 32 passes 31 and gives "-1"; 24 + 7 = 31 does not, and (24 - 1) / 7 + 1 =
    // 4.
    if (day.day() + DaysPerWeek > day.daysInMonth())
        return QStringLiteral("-1") + name;
    return QString::number((day.day() - 1) / DaysPerWeek + 1) + name;
}

// A wall-clock time as DTSTART of an observance writes it: local, without zone or "Z".
QString icalLocalText(const QDateTime& wallClock)
{
    return wallClock.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
}

// onset is read on the clock of offsetFrom. An empty rule leaves an observance that starts once
// and does not repeat.
void appendObservance(QString& out, bool daylight, const QDateTime& onset, int offsetFrom, int offsetTo,
                      const QString& name, const QString& rule)
{
    const QString kind = daylight ? QStringLiteral("DAYLIGHT") : QStringLiteral("STANDARD");
    ICalDocument::appendContentLine(out, QStringLiteral("BEGIN"), kind);
    ICalDocument::appendContentLine(out, QStringLiteral("DTSTART"), icalLocalText(onset));
    if (!rule.isEmpty())
        ICalDocument::appendContentLine(out, QStringLiteral("RRULE"), rule);
    ICalDocument::appendContentLine(out, QStringLiteral("TZOFFSETFROM"), ICalTimeZone::offsetText(offsetFrom));
    ICalDocument::appendContentLine(out, QStringLiteral("TZOFFSETTO"), ICalTimeZone::offsetText(offsetTo));
    if (!name.isEmpty())
        ICalDocument::appendContentLine(out, QStringLiteral("TZNAME"), ICalDocument::escapeText(name));
    ICalDocument::appendContentLine(out, QStringLiteral("END"), kind);
}

} // namespace

void ICalTimeZone::append(QString& out, const QTimeZone& zone, int fromYear)
{
    const QDateTime yearStart(QDate(fromYear, 1, 1), QTime(0, 0), Qt::UTC);
    // The range includes its end, so one second is taken off to keep out a change at the next
    // year's first midnight.
    const QTimeZone::OffsetDataList changes = zone.transitions(yearStart, yearStart.addYears(1).addSecs(-1));
    ICalDocument::appendContentLine(out, QStringLiteral("BEGIN"), QStringLiteral("VTIMEZONE"));
    ICalDocument::appendContentLine(out, QStringLiteral("TZID"), QString::fromUtf8(zone.id()));
    if (changes.isEmpty()) {
        const QTimeZone::OffsetData held = zone.offsetData(yearStart);
        appendObservance(out, held.daylightTimeOffset != 0, QDateTime(QDate(EpochYear, 1, 1), QTime(0, 0), Qt::UTC),
                         held.offsetFromUtc, held.offsetFromUtc, held.abbreviation, QString());
    }
    // Two changes a year repeat as rules; a zone that changed its rules that year keeps what it
    // did then.
    const bool yearly = changes.size() == 2;
    for (const QTimeZone::OffsetData& change : changes) {
        // At atUtc the new offset already holds; a second earlier the old one still does.
        const int before = zone.offsetFromUtc(change.atUtc.addSecs(-1));
        // The onset on the wall clock that was in force until then.
        const QDateTime onset = change.atUtc.addSecs(before);
        // Month and weekday come from the onset's local date, which can differ from the UTC date.
        // A change at 01:00 UTC on Sunday 31 March, with 3600 seconds before it, starts at 02:00
        // and gives BYMONTH=3;BYDAY=-1SU.
        const QString rule = yearly ? QStringLiteral("FREQ=YEARLY;BYMONTH=%1;BYDAY=%2")
                                          .arg(onset.date().month())
                                          .arg(icalWeekdayInMonth(onset.date()))
                                    : QString();
        appendObservance(out, change.daylightTimeOffset != 0, onset, before, change.offsetFromUtc,
                         change.abbreviation, rule);
    }
    ICalDocument::appendContentLine(out, QStringLiteral("END"), QStringLiteral("VTIMEZONE"));
}

QString ICalTimeZone::offsetText(int offsetSeconds)
{
    const int minutes = qAbs(offsetSeconds) / SecondsPerMinute;
    // The sign comes from the offset itself, as minutes has lost it: -12600 seconds is 210
    // minutes, written "-0330".
    return QStringLiteral("%1%2%3")
        .arg(offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace AppServer
