/*
 * Holds a span between two local moments, takes edits to it as numbers, dates and typed text, and
 * renders it as German duration texts and locale-formatted dates. The setters work out a candidate
 * begin and end and hand them on, through setSpan or directly, to setTimespan, which applies the
 * limits, orders the ends and emits the change signals. The texts are derived from the two moments
 * at each call, so nothing else has to be kept in step. Typed durations go through parseDuration,
 * and setDurationText also keeps the end from lying in the future.
 */
#include "prettytimespan.h"

#include "foundation/datetimeutils.h"
#include "foundation/localclock.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>

namespace {

constexpr qlonglong SecondsPerDay = 86400;
constexpr qlonglong SecondsPerHour = 3600;
constexpr qlonglong SecondsPerMinute = 60;
// Timestamps this small are unset values of a caller, not times anybody means.
constexpr qlonglong SmallestTimestamp = 100;
// A typed week has five days in both modes: outside hourly mode "1w" gives 5 * 86400 = 432000
// seconds.
constexpr int DaysPerWeek = 5;

// Has a leading but no trailing space: beginText ends with it, endText adds the space before the
// second time.
const QString EnDash = QStringLiteral(" \u2013");

struct DurationExpressions
{
    QRegularExpression weeks;
    QRegularExpression days;
    QRegularExpression hours;
    QRegularExpression minutes;
    QRegularExpression seconds;
    QRegularExpression clock;
    QRegularExpression number;
};

const DurationExpressions& expressions()
{
    static const DurationExpressions compiled = [] {
        const auto unit = [](const char* pattern) {
            return QRegularExpression(QLatin1String(pattern), QRegularExpression::CaseInsensitiveOption);
        };
        // The order must match the fields of the struct. Group 1 of each unit expression is the
        // number that parseDuration reads. The first letters of a unit are enough, in either case,
        // so "5 min" and "5 Minuten" read alike.
        return DurationExpressions{ unit("(\\d+[,.]?\\d*)\\s*w{1}"),      unit("(\\d+[,.]?\\d*)\\s*(t|d){1}"),
                                    unit("(\\d+[,.]?\\d*)\\s*(st|h){1}"), unit("(\\d+[,.]?\\d*)\\s*m{1}"),
                                    unit("(\\d+[,.]?\\d*)\\s*s{1}"),      unit("(\\d+):(\\d+)"),
                                    QRegularExpression(QStringLiteral("[\\d\\,\\.]+")) };
    }();
    return compiled;
}

// Typed numbers take "," or "." as the decimal mark; unreadable ones count 0.
double typedNumber(const QString& text)
{
    QString number = text;
    return number.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

QString twoDigits(qlonglong value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The clock time of a typed "9:30", "930" or "0930"; invalid when it is none.
QTime typedClockTime(const QString& text)
{
    QString digits = text;
    digits.remove(QLatin1Char(':'));
    // Filling from the left makes "930" 09:30, but also "9" 00:09 and an empty text 00:00.
    while (digits.size() < 4)
        digits.prepend(QLatin1Char('0'));
    return QTime::fromString(digits, QStringLiteral("hhmm"));
}

// A new hour or minute of a clock time; what makes no clock time is midnight.
QTime withClock(int hours, int minutes)
{
    const QTime time(hours, minutes);
    return time.isValid() ? time : QTime(0, 0);
}

} // namespace

// Starts as an empty span at the current time. m_end copies m_begin, so the class must declare
// m_begin first.
PrettyTimespan::PrettyTimespan(QObject* parent)
    : QObject(parent)
    , m_begin(LocalClock::now())
    , m_end(m_begin)
{
}

// Takes seconds since the epoch. A limit of 0 means no limit, and a call with either end at or
// below SmallestTimestamp changes nothing.
void PrettyTimespan::setTimespan(qlonglong begin, qlonglong end)
{
    if (begin <= SmallestTimestamp || end <= SmallestTimestamp)
        return;
    if (m_lowerLimit != 0 && begin < m_lowerLimit)
        begin = m_lowerLimit;
    if (m_upperLimit != 0 && end > m_upperLimit)
        end = m_upperLimit;
    // Has to follow the limits, since raising the begin can carry it past the end: 1000 to 2000
    // with a lower limit of 3000 becomes 3000 to 3000.
    if (end < begin)
        end = begin;
    const QDateTime newBegin = QDateTime::fromSecsSinceEpoch(begin);
    const QDateTime newEnd = QDateTime::fromSecsSinceEpoch(end);
    // An unchanged span emits nothing, so a handler that writes the same values back stops here.
    if (newBegin == m_begin && newEnd == m_end)
        return;
    m_begin = newBegin;
    m_end = newEnd;
    emit timespanChanged();
    emit durationTextChanged();
}

// Milliseconds are dropped on the way, so every span set here lies on whole seconds.
void PrettyTimespan::setSpan(const QDateTime& begin, const QDateTime& end)
{
    setTimespan(begin.toSecsSinceEpoch(), end.toSecsSinceEpoch());
}

void PrettyTimespan::setBeginHours(int hours)
{
    setSpan(QDateTime(m_begin.date(), withClock(hours, m_begin.time().minute())), m_end);
}

void PrettyTimespan::setBeginMinutes(int minutes)
{
    setSpan(QDateTime(m_begin.date(), withClock(m_begin.time().hour(), minutes)), m_end);
}

// An end placed before the begin is raised to the begin by setTimespan, which leaves an empty
// span.
void PrettyTimespan::setEndHours(int hours)
{
    setSpan(m_begin, QDateTime(m_end.date(), withClock(hours, m_end.time().minute())));
}

void PrettyTimespan::setEndMinutes(int minutes)
{
    setSpan(m_begin, QDateTime(m_end.date(), withClock(m_end.time().hour(), minutes)));
}

void PrettyTimespan::roundToNextQuarterHour()
{
    const int rest = m_begin.time().minute() % 15;
    // From 8 minutes past a quarter it rounds up, below that down: 10:08 moves by 7 to 10:15,
    // 10:07 by -7 to 10:00. The end moves by the same amount as the begin and is not rounded
    // itself.
    const int shiftMinutes = rest >= 8 ? 15 - rest : -rest;
    const int shift = shiftMinutes * SecondsPerMinute;
    // QTime wraps at midnight: the dates stay.
    setSpan(QDateTime(m_begin.date(), m_begin.time().addSecs(shift)),
            QDateTime(m_end.date(), m_end.time().addSecs(shift)));
}

void PrettyTimespan::setBeginFromISOTime(const QString& isoTime)
{
    const QTime time = timeFromISOString(isoTime);
    const QDateTime begin(m_begin.date(), time.isValid() ? time : QTime(0, 0));
    // A begin later than the end takes the end with it, leaving an empty span.
    setSpan(begin, std::max(begin, m_end));
}

void PrettyTimespan::setEndFromISOTime(const QString& isoTime)
{
    const QTime time = timeFromISOString(isoTime);
    const QDateTime end(m_end.date(), time.isValid() ? time : QTime(0, 0));
    setSpan(m_begin, std::max(end, m_begin));
}

void PrettyTimespan::setBeginFromISODate(const QString& isoDate, bool keepDuration)
{
    const QDate date = QDate::fromString(isoDate, Qt::ISODate);
    if (!date.isValid())
        return;
    const QDateTime begin(date, m_begin.time());
    if (keepDuration) {
        // Keeps the number of calendar days and both clock times: 3 to 5 March with a new begin of
        // 10 March ends on 12 March. The length in seconds can still change across a
        // daylight-saving switch.
        const qint64 days = m_begin.date().daysTo(m_end.date());
        setSpan(begin, QDateTime(date.addDays(days), m_end.time()));
    } else {
        setSpan(begin, std::max(begin, m_end));
    }
}

void PrettyTimespan::setEndFromISODate(const QString& isoDate, bool keepDuration)
{
    const QDate date = QDate::fromString(isoDate, Qt::ISODate);
    if (!date.isValid())
        return;
    const QDateTime end(date, m_end.time());
    if (keepDuration) {
        const qint64 days = m_begin.date().daysTo(m_end.date());
        setSpan(QDateTime(date.addDays(-days), m_begin.time()), end);
    } else {
        setSpan(m_begin, std::max(end, m_begin));
    }
}

void PrettyTimespan::setDuration(qlonglong seconds, bool anchorFront)
{
    const qlonglong begin = m_begin.toSecsSinceEpoch();
    const qlonglong end = m_end.toSecsSinceEpoch();
    if (anchorFront)
        setTimespan(begin, begin + seconds);
    else
        setTimespan(end - seconds, end);
}

qlonglong PrettyTimespan::parseDuration(const QString& text) const
{
    const DurationExpressions& re = expressions();
    // In hourly mode a typed day is a working day: 7.5 hours per day make it 27000 seconds.
    const qlonglong dayLength = m_hourlyMode ? qlonglong(m_hoursPerDay * SecondsPerHour) : SecondsPerDay;
    const struct
    {
        const QRegularExpression& expression;
        qlonglong seconds;
    } units[] = { { re.weeks, DaysPerWeek * dayLength },
                  { re.days, dayLength },
                  { re.hours, SecondsPerHour },
                  { re.minutes, SecondsPerMinute } };

    int position = 0;
    qlonglong total = 0;
    bool matched = false;
    // Each unit once, in falling size, from where the last match moved the position (by the
    // match's length, not to its end): the usual orders parse, "30 Minuten 2 Stunden" loses
    // its minutes.
    const auto take = [&](const QRegularExpression& expression, qlonglong seconds) {
        const QRegularExpressionMatch match = expression.match(text, position);
        if (!match.hasMatch())
            return;
        matched = true;
        position += match.capturedLength(0);
        total += qlonglong(typedNumber(match.captured(1)) * seconds);
    };
    // For "1 Stunde 30 Minuten" weeks and days find nothing, hours match "1 St" and move the
    // position to 4, and minutes match "30 M" from there: 3600 + 1800 = 5400.
    for (const auto& unit : units)
        take(unit.expression, unit.seconds);
    // Seconds are read only when no larger unit was found, so "1 Stunde 30 s" gives 3600.
    if (!matched)
        take(re.seconds, 1);
    if (matched)
        return total;

    const QRegularExpressionMatch clock = re.clock.match(text, position);
    if (clock.hasMatch())
        return clock.captured(1).toLongLong() * SecondsPerHour + clock.captured(2).toLongLong() * SecondsPerMinute;
    // A bare number counts hours.
    const QRegularExpressionMatch number = re.number.match(text, position);
    // "1,5" gives 5400 seconds.
    if (number.hasMatch())
        return qlonglong(typedNumber(number.captured(0)) * SecondsPerHour);
    // Tells a text without digit, comma or point from a typed 0, which is a valid duration.
    return -1;
}

bool PrettyTimespan::setDurationText(const QString& text, bool anchorFront)
{
    const qlonglong total = parseDuration(text);
    if (total < 0 || total == duration()) {
        // The field shows the duration that holds again.
        emit durationTextChanged();
        return total >= 0;
    }
    qlonglong begin = m_begin.toSecsSinceEpoch();
    qlonglong end = m_end.toSecsSinceEpoch();
    if (anchorFront)
        end = begin + total;
    else
        begin = end - total;
    const qlonglong now = LocalClock::now().toSecsSinceEpoch();
    // Moves the whole span back so that it ends now and keeps its length: at 11:00, a begin of
    // 10:00 with two hours typed and the front anchored gives 9:00 to 11:00. The lower limit can
    // still shorten it in setTimespan.
    if (end > now) {
        begin -= end - now;
        end = now;
    }
    setTimespan(begin, end);
    return true;
}

int PrettyTimespan::duration() const
{
    return int(m_begin.secsTo(m_end));
}

QString PrettyTimespan::durationText() const
{
    qlonglong rest = m_begin.secsTo(m_end);
    QString text;
    // Hourly mode leaves the days in the hours: 90000 seconds read "25 Stunden" there, otherwise
    // "1 Tag und 1 Stunde".
    const qlonglong days = m_hourlyMode ? 0 : rest / SecondsPerDay;
    if (days == 1)
        text = tr("1 Tag");
    else if (days > 1)
        text = tr("%1 Tage").arg(days);
    rest -= days * SecondsPerDay;

    const qlonglong belowHour = rest % SecondsPerHour;
    if (rest >= SecondsPerHour) {
        // The comma is for three parts, as in "1 Tag, 2 Stunden und 3 Minuten"; without minutes to
        // follow, the hours are the last part and take "und".
        if (!text.isEmpty())
            text += belowHour < SecondsPerMinute ? tr(" und ") : QStringLiteral(", ");
        text += rest < 2 * SecondsPerHour ? tr("1 Stunde") : tr("%1 Stunden").arg(rest / SecondsPerHour);
    }
    if (belowHour >= SecondsPerMinute) {
        if (!text.isEmpty())
            text += tr(" und ");
        text += belowHour >= 2 * SecondsPerMinute ? tr("%1 Minuten").arg(belowHour / SecondsPerMinute)
                                                  : tr("1 Minute");
    } else if (days == 0 && rest < SecondsPerHour) {
        // Under a minute in all; seconds count only here.
        text += rest > 0 ? tr("%1 Sekunden").arg(rest) : tr("0 Stunden");
    }
    return text;
}

bool PrettyTimespan::bothInCurrentYear() const
{
    const int year = LocalClock::today().year();
    return m_begin.date().year() == year && m_end.date().year() == year;
}

QString PrettyTimespan::dateText(const QDate& date) const
{
    const bool sameYear = m_begin.date().year() == m_end.date().year();
    const bool currentYear = m_begin.date().year() == LocalClock::today().year();
    return QLocale().toString(date, sameYear && currentYear ? QStringLiteral("dddd d. MMMM")
                                                            : QStringLiteral("dddd d. MMMM yyyy"));
}

// Pairs with endText and must choose the same case. For a single day in the current year this
// gives the date and endText both times; otherwise each gives its own date and time.
QString PrettyTimespan::beginText() const
{
    const QLocale locale;
    if (!bothInCurrentYear())
        return locale.toString(m_begin, QStringLiteral("dddd d. MMMM yyyy, h:mm")) + EnDash;
    if (m_begin.date() == m_end.date())
        return locale.toString(m_begin.date(), QStringLiteral("dddd d. MMMM"));
    return locale.toString(m_begin, QStringLiteral("dddd d. MMMM, h:mm")) + EnDash;
}

QString PrettyTimespan::endText() const
{
    const QLocale locale;
    if (!bothInCurrentYear())
        return locale.toString(m_end, QStringLiteral("dddd d. MMMM yyyy, h:mm"));
    if (m_begin.date() == m_end.date())
        return beginTimeText() + EnDash + QLatin1Char(' ') + endTimeText();
    return locale.toString(m_end, QStringLiteral("dddd d. MMMM, h:mm"));
}

QString PrettyTimespan::beginDateText() const
{
    return dateText(m_begin.date());
}

QString PrettyTimespan::endDateText() const
{
    return dateText(m_end.date());
}

QString PrettyTimespan::beginTimeText() const
{
    return QLocale().toString(m_begin.time(), QStringLiteral("h:mm"));
}

QString PrettyTimespan::endTimeText() const
{
    return QLocale().toString(m_end.time(), QStringLiteral("h:mm"));
}

void PrettyTimespan::setBeginTimeText(const QString& text)
{
    const QTime time = typedClockTime(text);
    // Typed times carry no seconds, so a begin of 9:30:15 differs from a typed 9:30 and becomes
    // 9:30:00.
    if (time.isValid() && time == m_begin.time())
        return;
    if (!time.isValid()) {
        setSpan(m_begin, m_end);
        return;
    }
    setSpan(QDateTime(m_begin.date(), time), m_end);
}

void PrettyTimespan::setEndTimeText(const QString& text)
{
    const QTime time = typedClockTime(text);
    if (time.isValid() && time == m_end.time())
        return;
    if (!time.isValid()) {
        setSpan(m_begin, m_end);
        return;
    }
    setSpan(m_begin, QDateTime(m_end.date(), time));
}

void PrettyTimespan::setBeginDate(const QDate& date)
{
    if (date == m_begin.date())
        return;
    setSpan(QDateTime(date, m_begin.time()), m_end);
}

void PrettyTimespan::setEndDate(const QDate& date)
{
    // Only the days are compared below. An end that lands on the begin's day but at an earlier
    // clock time leaves the begin alone, and setTimespan raises the end to it.
    if (date == m_end.date())
        return;
    const QDateTime end(date, m_end.time());
    // Moving the end before the begin's day takes the begin along, so the duration survives.
    const QDateTime begin = date < m_begin.date() ? end.addSecs(-m_begin.secsTo(m_end)) : m_begin;
    setSpan(begin, end);
}

// Days are not split off: 90000 seconds give "25".
QString PrettyTimespan::durationHours() const
{
    return twoDigits(duration() / SecondsPerHour);
}

QString PrettyTimespan::durationMinutes() const
{
    return twoDigits(duration() % SecondsPerHour / SecondsPerMinute);
}

QString PrettyTimespan::durationSeconds() const
{
    return twoDigits(duration() % SecondsPerMinute);
}

void PrettyTimespan::setHourlyMode(bool hourlyMode)
{
    if (hourlyMode == m_hourlyMode)
        return;
    m_hourlyMode = hourlyMode;
    emit hourlyModeChanged();
    emit timespanChanged();
    emit durationTextChanged();
}

// Matters only to how parseDuration reads days and weeks in hourly mode, so neither the span nor
// its texts change.
void PrettyTimespan::setHoursPerDay(double hoursPerDay)
{
    if (qFuzzyCompare(hoursPerDay, m_hoursPerDay))
        return;
    m_hoursPerDay = hoursPerDay;
    emit hoursPerDayChanged();
}

// The present span is not clamped again; the limit takes effect at the next setTimespan.
void PrettyTimespan::setLowerLimit(qlonglong limit)
{
    if (limit == m_lowerLimit)
        return;
    m_lowerLimit = limit;
    emit lowerLimitChanged();
}

// Like the lower limit, it applies from the next change of the span on.
void PrettyTimespan::setUpperLimit(qlonglong limit)
{
    if (limit == m_upperLimit)
        return;
    m_upperLimit = limit;
    emit upperLimitChanged();
}
