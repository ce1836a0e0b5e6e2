/*
 * Turns the JSON of events and snippets into what a view shows: recurrence choices, duration texts
 * and snippets cut to a span of days. It also maps calendar types to their stored text and shifts
 * ISO dates. The start and end of an event or snippet are read through wallClockOf first, so later
 * comparisons and texts work on the clock as written, labelled UTC. Day and month names follow the
 * default QLocale, while the German phrases go through Qt's translation under the
 * CalendarSemantics context. The methods keep no state between calls.
 */
#include "calendarsemantics.h"

#include "calendar/calendarevent.h"
#include "foundation/datetimeutils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

namespace {

struct TypeForm
{
    CalendarSemantics::Type type;
    const char* value;
};

// Searched in both directions by typeFromValue and valueFromType. The first row must stay the
// Standard one: valueFromType falls back to it for a type without a row, just as typeFromValue
// falls back to Standard for an unknown text.
const TypeForm TypeForms[] = {
    {CalendarSemantics::Standard, "standard"},
    {CalendarSemantics::UserCalendar, "currentUser"},
    {CalendarSemantics::AllProjects, "allProjects"},
};

// Indexed by n - 1 in ocnumberToText, whose range check must change along with the number of
// words. The macro only marks the words for translation; the lookup happens at run time.
const char* const OrdinalWords[] = {
    QT_TRANSLATE_NOOP("CalendarSemantics", "ersten"),  QT_TRANSLATE_NOOP("CalendarSemantics", "zweiten"),
    QT_TRANSLATE_NOOP("CalendarSemantics", "dritten"), QT_TRANSLATE_NOOP("CalendarSemantics", "vierten"),
    QT_TRANSLATE_NOOP("CalendarSemantics", "fünften"),
};

// An invalid date has weekday 0, for which QLocale returns an empty name, so the texts built from
// it show a gap instead of failing.
QString weekdayName(const QDate& date)
{
    return QLocale().dayName(date.dayOfWeek(), QLocale::LongFormat);
}

QString monthName(const QDate& date)
{
    return QLocale().monthName(date.month(), QLocale::LongFormat);
}

QString shortTime(const QDateTime& dt)
{
    return QLocale().toString(dt.time(), QLocale::ShortFormat);
}

// "Monatlich am ersten Dienstag": the week of the month and the weekday of date.
QString monthlyByWeekdayText(const QDate& date)
{
    return QCoreApplication::translate("CalendarSemantics", "Monatlich am %1 %2")
        .arg(CalendarSemantics::ocnumberToText(weekInMonth(date)), weekdayName(date));
}

// "30. April 2024": day, long month name and year.
QString longDateText(const QDate& date)
{
    return QStringLiteral("%1. %2 %3").arg(date.day()).arg(monthName(date)).arg(date.year());
}

// Relabels without converting: 09:00+02:00 becomes 09:00 UTC, not 07:00. An invalid value stays
// invalid, which clampSnippetRange relies on.
QDateTime utcLabelled(const QDateTime& value)
{
    return value.isValid() ? QDateTime(value.date(), value.time(), Qt::UTC) : QDateTime();
}

// The date and clock an ISO date-time text writes, labelled UTC. Qt reads a text without a zone
// as local time, and moves a clock that the machine's zone skips (02:30 on the night summer time
// starts) to another hour; read as UTC it stays as written.
QDateTime wallClockOf(const QJsonValue& value)
{
    const QString text = value.toString();
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (parsed.timeSpec() == Qt::LocalTime) {
        const QDateTime asWritten = QDateTime::fromString(text + QLatin1Char('Z'), Qt::ISODate);
        // A date without a clock is no longer readable once the Z is appended, so it falls through
        // to the relabelling below and becomes midnight of that day.
        if (asWritten.isValid())
            return asWritten;
    }
    return utcLabelled(parsed);
}

// The date part of an ISO date or date-time text.
QDate isoDatePart(const QString& text)
{
    return QDate::fromString(text.left(10), Qt::ISODate);
}

} // namespace

CalendarSemantics* CalendarSemantics::instance()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static CalendarSemantics semantics;
    return &semantics;
}

QStringList CalendarSemantics::calendarProperties()
{
    return {QStringLiteral("name"),    QStringLiteral("color"),       QStringLiteral("annotation"),
            QStringLiteral("creator"), QStringLiteral("parent"),      QStringLiteral("publishedBy"),
            QStringLiteral("timezone"), QStringLiteral("class")};
}

CalendarSemantics::Type CalendarSemantics::typeFromValue(const QString& value) const
{
    for (const TypeForm& form : TypeForms) {
        if (value == QLatin1String(form.value))
            return form.type;
    }
    return Standard;
}

QString CalendarSemantics::valueFromType(Type t) const
{
    for (const TypeForm& form : TypeForms) {
        if (form.type == t)
            return QString::fromLatin1(form.value);
    }
    return QString::fromLatin1(TypeForms[0].value);
}

QString CalendarSemantics::recurrenceMode(const QJsonObject& rrule, const QDate& startDate) const
{
    return recurrenceMode(RecurrenceRule::fromJson(rrule), startDate);
}

QString CalendarSemantics::recurrenceMode(const RecurrenceRule& rule, const QDate& startDate) const
{
    return AppServer::CalendarEvent::recurrenceMode(rule, startDate);
}

QJsonObject CalendarSemantics::recurrenceOptions(const QJsonObject& calEvent) const
{
    const QDate date = wallClockOf(calEvent.value(QStringLiteral("start"))).date();
    const QString weekday = weekdayName(date);
    // With a start of 2024-04-30T23:30 the weekly text names Tuesday and the yearly one 30 April,
    // whatever zone the machine is in. QJsonObject sorts its keys, so the order written here is
    // lost and a list of these choices needs an order of its own.
    return {{QStringLiteral("once"), tr("Einmalig")},
            {QStringLiteral("daily"), tr("Täglich")},
            {QStringLiteral("weekly"), tr("Wöchentlich am %1").arg(weekday)},
            {QStringLiteral("monthly"), monthlyByWeekdayText(date)},
            {QStringLiteral("yearly"), tr("Jährlich am %1. %2").arg(date.day()).arg(monthName(date))},
            {QStringLiteral("workweek"), tr("Jeden Montag bis Freitag")},
            {QStringLiteral("custom"), tr("Benutzerdefiniert...")}};
}

QJsonObject CalendarSemantics::monthlyOptions(const QString& startDate) const
{
    const QDate date = isoDatePart(startDate);
    return {{QStringLiteral("day"), tr("Monatlich am") + QStringLiteral(" %1.").arg(date.day())},
            {QStringLiteral("week"), monthlyByWeekdayText(date)}};
}

QString CalendarSemantics::humanReadableRecurrence(const QString& startDate, const QJsonObject& rrule) const
{
    return RecurrenceRule::fromJson(rrule).toText(QDate::fromString(startDate, Qt::ISODate));
}

QJsonObject CalendarSemantics::humanReadableSnippet(const QJsonObject& snippet) const
{
    const QDateTime startDT = wallClockOf(snippet.value(QStringLiteral("start")));
    const QDateTime endDT = wallClockOf(snippet.value(QStringLiteral("end")));
    const QDate startDate = startDT.date();
    const QDate endDate = endDT.date();
    const bool fullday = snippet.value(QStringLiteral("fullday")).toBool(false);

    QString duration;
    // Also takes an end before the start, which is then described by its start day alone, plus
    // both clock times if it is timed.
    if (endDate <= startDate) {
        duration =
            QStringLiteral("%1, %2. %3").arg(weekdayName(startDate)).arg(startDate.day()).arg(monthName(startDate));
        if (!fullday)
            duration += QStringLiteral(" \u22C5 ") + shortTime(startDT) + tr(" bis ") + shortTime(endDT);
    } else if (fullday && startDate.month() == endDate.month() && startDate.year() == endDate.year()) {
        // Within one month the month is named once and the year left out, as in "3. — 5. Mai"; a
        // span across months or years gets both dates in full.
        duration = QStringLiteral("%1. \u2014 %2. %3").arg(startDate.day()).arg(endDate.day()).arg(monthName(endDate));
    } else if (fullday) {
        duration = longDateText(startDate) + QStringLiteral(" \u2014 ") + longDateText(endDate);
    } else {
        duration = longDateText(startDate) + QStringLiteral(", ") + shortTime(startDT) + QStringLiteral(" \u2014 ")
                   + longDateText(endDate) + QStringLiteral(", ") + shortTime(endDT);
    }

    QString days;
    // The end date of a full-day snippet is its last day, hence the + 1: 3 to 5 May gives 3 days.
    // A single day or a timed snippet leaves the text empty.
    if (fullday && endDate > startDate)
        days = QString::number(startDate.daysTo(endDate) + 1) + QLatin1Char(' ') + tr("Tage");
    return {{QStringLiteral("duration"), duration}, {QStringLiteral("days"), days}};
}

QJsonObject CalendarSemantics::clampSnippet(const QJsonObject& snip, const QString& isoDate) const
{
    return clampSnippetRange(snip, isoDate, isoDate);
}

// Cuts a snippet to the days isoDateStart to isoDateEnd, both included; the start day must not lie
// after the end day. For 2024-04-29T22:00 to 2024-05-01T02:00 cut to 2024-04-30, the result runs
// from 00:00:00 to 23:59:59 with a duration of 86399 seconds and both clamped flags set.
QJsonObject CalendarSemantics::clampSnippetRange(const QJsonObject& snip, const QString& isoDateStart,
                                                 const QString& isoDateEnd) const
{
    QDateTime start = wallClockOf(snip.value(QStringLiteral("start")));
    QDateTime end = wallClockOf(snip.value(QStringLiteral("end")));
    // A timed snippet of a day or longer is drawn over whole days.
    if (snip.value(QStringLiteral("longPartial")).toBool()) {
        start.setTime(QTime(0, 0));
        end.setTime(QTime(23, 59, 59));
    }
    const QDate first = QDate::fromString(isoDateStart, Qt::ISODate);
    const QDate last = QDate::fromString(isoDateEnd, Qt::ISODate);

    // An unreadable bound or snippet time cuts everything away rather than compare invalid dates.
    QDateTime clampedStart;
    QDateTime clampedEnd;
    if (start.isValid() && end.isValid() && first.isValid() && last.isValid()) {
        // Each bound is set only if the snippet reaches the span from that side. One that begins
        // after the last day gets no start, one that ended before the first day gets no end, and
        // either gap leads to the empty result below.
        if (last >= start.date())
            clampedStart = first > start.date() ? QDateTime(first, QTime(0, 0), Qt::UTC) : start;
        if (first <= end.date())
            clampedEnd = last < end.date() ? QDateTime(last, QTime(23, 59, 59), Qt::UTC) : end;
    }

    QJsonObject clamped = snip;
    if (clampedStart.isValid() && clampedEnd.isValid()) {
        clamped.insert(QStringLiteral("start"), clampedStart.toString(Qt::ISODate));
        clamped.insert(QStringLiteral("end"), clampedEnd.toString(Qt::ISODate));
        clamped.insert(QStringLiteral("duration"), clampedStart.secsTo(clampedEnd));
        // Compared with the start after the longPartial widening, so stretching a snippet to whole
        // days does not count as a cut; only days lost outside the span do.
        clamped.insert(QStringLiteral("clampedLeft"), start < clampedStart);
        clamped.insert(QStringLiteral("clampedRight"), clampedEnd < end);
    } else {
        // The copy still carries the uncut times, so they have to be removed. A missing "start" is
        // how a caller can tell that nothing of the snippet lies in the span; its other fields
        // stay.
        clamped.remove(QStringLiteral("start"));
        clamped.remove(QStringLiteral("end"));
        clamped.insert(QStringLiteral("duration"), 0);
        clamped.insert(QStringLiteral("clampedLeft"), false);
        clamped.insert(QStringLiteral("clampedRight"), false);
    }
    return clamped;
}

QString CalendarSemantics::addISODays(const QString& isoDate, int offset) const
{
    // An unreadable date stays invalid through the addition and comes back as an empty text, here
    // and in the three methods below.
    return QDate::fromString(isoDate, Qt::ISODate).addDays(offset).toString(Qt::ISODate);
}

QString CalendarSemantics::addISOWeeks(const QString& isoDate, int offset) const
{
    // Widened before use so that multiplying a large offset by 7 cannot overflow int.
    return QDate::fromString(isoDate, Qt::ISODate).addDays(7 * qint64(offset)).toString(Qt::ISODate);
}

QString CalendarSemantics::addISOMonths(const QString& isoDate, int offset) const
{
    // A day the target month lacks becomes its last day: 2024-01-31 plus 1 gives 2024-02-29, and
    // minus 1 from there gives 2024-01-29. Stepping forth and back may therefore not return to the
    // starting date.
    return QDate::fromString(isoDate, Qt::ISODate).addMonths(offset).toString(Qt::ISODate);
}

QString CalendarSemantics::addISOYears(const QString& isoDate, int offset) const
{
    // 29 February becomes the 28th in a year that is not a leap year.
    return QDate::fromString(isoDate, Qt::ISODate).addYears(offset).toString(Qt::ISODate);
}

QString CalendarSemantics::ocnumberToText(int n)
{
    // Guards the table access, since n - 1 is used as an index unchecked.
    if (n < 1 || n > 5)
        return QStringLiteral("?");
    return tr(OrdinalWords[n - 1]);
}
