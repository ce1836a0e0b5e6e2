#include "recurrenceruleiterator.h"

#include <QTime>

#include <algorithm>
#include <numeric>

namespace {

constexpr qint64 iteratorDaySeconds = 86400;
constexpr qint64 iteratorEpochJulianDay = 2440588;  // 1 January 1970

qint64 iteratorFloorDiv(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    if (value % divisor != 0 && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

qint64 iteratorCeilDiv(qint64 value, qint64 divisor)
{
    return -iteratorFloorDiv(-value, divisor);
}

// Seconds since 1970 of the wall-clock value, whatever its time kind says.
qint64 iteratorWallSeconds(const QDate& date, const QTime& time)
{
    return (date.toJulianDay() - iteratorEpochJulianDay) * iteratorDaySeconds
           + time.msecsSinceStartOfDay() / 1000;
}

qint64 iteratorDateSeconds(const QDate& date)
{
    return (date.toJulianDay() - iteratorEpochJulianDay) * iteratorDaySeconds;
}

QDateTime iteratorDateTime(qint64 seconds)
{
    const qint64 days = iteratorFloorDiv(seconds, iteratorDaySeconds);
    const int secondOfDay = int(seconds - days * iteratorDaySeconds);
    return QDateTime(QDate::fromJulianDay(days + iteratorEpochJulianDay),
                     QTime::fromMSecsSinceStartOfDay(secondOfDay * 1000), Qt::UTC);
}

// The values of list inside [low, high], ascending, each once.
QVector<int> iteratorSortedValues(const QList<int>& list, int low, int high)
{
    QVector<int> values;
    for (int value : list) {
        if (value >= low && value <= high)
            values.append(value);
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

QVector<int> iteratorAllValues(int low, int high)
{
    QVector<int> values;
    for (int value = low; value <= high; ++value)
        values.append(value);
    return values;
}

// Whether one of values names ordinal (1..length): n > 0 counts from the front, n < 0 from the
// back (-1 is length); 0 and values beyond length name nothing.
bool iteratorOrdinalMatches(const QVector<int>& values, int ordinal, int length)
{
    for (int value : values) {
        if ((value > 0 && value == ordinal) || (value < 0 && length + value + 1 == ordinal))
            return true;
    }
    return false;
}

qint64 iteratorUnitSeconds(RecurrenceRule::Frequency frequency)
{
    switch (frequency) {
    case RecurrenceRule::Hourly:
        return 3600;
    case RecurrenceRule::Minutely:
        return 60;
    default:
        return 1;
    }
}

// The first value of sorted values above value, or -1.
int iteratorNextValue(const QVector<int>& values, int value)
{
    const auto found = std::upper_bound(values.begin(), values.end(), value);
    return found == values.end() ? -1 : *found;
}

} // namespace

RecurrenceRuleIterator::RecurrenceRuleIterator(const RecurrenceRule& rule, const QDateTime& start)
    : m_rule(rule)
{
    const RecurrenceRuleData* data = rule.operator->();
    m_interval = qMax(1, data->interval);
    m_count = qMax(0, data->count);
    m_weekStart = data->weekStart >= 1 && data->weekStart <= 7 ? data->weekStart : 1;
    m_weekdays = data->byDay;
    // A local wall-clock value in the hour skipped by summer time is no valid QDateTime, yet its
    // date and time are what the series means.
    if (!start.date().isValid() || !start.time().isValid() || data->frequency < RecurrenceRule::Secondly
        || data->frequency > RecurrenceRule::Yearly)
        return;
    m_frequency = data->frequency;

    const QTime startTime(start.time().hour(), start.time().minute(), start.time().second());
    m_startDate = start.date();
    m_start = iteratorWallSeconds(m_startDate, startTime);
    if (data->until.date().isValid() && data->until.time().isValid()) {
        // A floating or DATE UNTIL is a wall-clock value like the start; a UTC one is used as
        // written, an offset one as its UTC value.
        const QDateTime until = data->until.timeSpec() == Qt::LocalTime
                                    ? QDateTime(data->until.date(), data->until.time(), Qt::UTC)
                                    : data->until.toUTC();
        m_hasUntil = true;
        m_until = iteratorFloorDiv(until.toMSecsSinceEpoch(), 1000);
    }
    prepareDays(rule, m_startDate);
    // A yearly rule with week numbers runs over week-numbering years, so that every week, also
    // one that spans 1 January, lies in one period. Its INTERVAL counts from the start's calendar
    // year; every year is a period with INTERVAL 1, which then begins with the week-numbering year
    // that holds the start, so that none of its days is lost.
    m_weekYears = m_frequency == RecurrenceRule::Yearly && !m_weekNumbers.isEmpty();
    m_startYear = m_weekYears && m_interval == 1 ? weekYear(m_startDate.toJulianDay()) : m_startDate.year();
    prepareTimes(rule, startTime);
    m_setPositions = data->bySetPos.toVector();

    switch (m_frequency) {
    case RecurrenceRule::Weekly: {
        const int daysIntoWeek = (m_startDate.dayOfWeek() - m_weekStart + 7) % 7;
        m_firstPeriodStart = iteratorDateSeconds(m_startDate.addDays(-daysIntoWeek));
        break;
    }
    case RecurrenceRule::Yearly:
    case RecurrenceRule::Monthly:
    case RecurrenceRule::Daily:
        m_firstPeriodStart = periodStartSeconds(0);
        break;
    default: {
        const qint64 unit = iteratorUnitSeconds(m_frequency);
        m_firstPeriodStart = iteratorFloorDiv(m_start, unit) * unit;
        break;
    }
    }
    sortWeekdayList();
    if (!timesReachable())
        m_frequency = RecurrenceRule::None;
}

void RecurrenceRuleIterator::prepareDays(const RecurrenceRule& rule, const QDate& startDate)
{
    const RecurrenceRuleData* data = rule.operator->();
    for (int month : data->byMonth) {
        if (month >= 1 && month <= 12)
            m_monthMask |= quint16(1u << month);
    }
    m_hasMonths = !data->byMonth.isEmpty();
    // Values that name nothing (0, out of range) stay: a list holding only such values selects
    // no day at all, as the rule asks.
    m_weekNumbers = data->byWeekNo.toVector();
    m_yearDays = data->byYearDay.toVector();
    m_monthDays = data->byMonthDay.toVector();

    // What a rule does not name about its days comes from the start; a week number names a
    // week as BYMONTH names a month, so the day in it is the start's weekday.
    const bool namesDays = !data->byYearDay.isEmpty() || !data->byMonthDay.isEmpty() || !data->byDay.isEmpty();
    const bool namesWeeks = !data->byWeekNo.isEmpty();
    if (!namesDays) {
        const bool startWeekday = m_frequency == RecurrenceRule::Weekly
                                  || (namesWeeks
                                      && (m_frequency == RecurrenceRule::Yearly || m_frequency == RecurrenceRule::Monthly));
        if (startWeekday) {
            m_hasWeekdays = true;
            m_weekdayMask = quint8(1u << startDate.dayOfWeek());
        } else if (m_frequency == RecurrenceRule::Yearly && !namesWeeks) {
            if (!m_hasMonths) {
                m_hasMonths = true;
                m_monthMask = quint16(1u << startDate.month());
            }
            m_monthDays = { startDate.day() };
        } else if (m_frequency == RecurrenceRule::Monthly && !namesWeeks) {
            m_monthDays = { startDate.day() };
        }
    }

    // Ordinal weekdays exist only within months and years; other rules take the day alone.
    const bool ordinals = m_frequency == RecurrenceRule::Monthly || m_frequency == RecurrenceRule::Yearly;
    for (const RecurrenceRule::Weekday& weekday : data->byDay) {
        m_hasWeekdays = true;
        if (weekday.dayOfWeek < 1 || weekday.dayOfWeek > 7)
            continue;
        if (weekday.offset == 0 || !ordinals)
            m_weekdayMask |= quint8(1u << weekday.dayOfWeek);
        else
            m_nthWeekdays.append(weekday);
    }
    m_nthInYear = m_frequency == RecurrenceRule::Yearly && !m_hasMonths;
}

void RecurrenceRuleIterator::prepareTimes(const RecurrenceRule& rule, const QTime& startTime)
{
    const RecurrenceRuleData* data = rule.operator->();
    // A time part the rule does not name is the start's for coarser frequencies and free for the
    // frequency's own unit and finer ones: FREQ=HOURLY keeps the start's minute and second.
    if (!data->byHour.isEmpty())
        m_hours = iteratorSortedValues(data->byHour, 0, 23);
    else if (m_frequency >= RecurrenceRule::Daily)
        m_hours = { startTime.hour() };
    else
        m_hours = iteratorAllValues(0, 23);
    if (!data->byMinute.isEmpty())
        m_minutes = iteratorSortedValues(data->byMinute, 0, 59);
    else if (m_frequency >= RecurrenceRule::Hourly)
        m_minutes = { startTime.minute() };
    else
        m_minutes = iteratorAllValues(0, 59);
    if (!data->bySecond.isEmpty())
        m_seconds = iteratorSortedValues(data->bySecond, 0, 59);
    else if (m_frequency >= RecurrenceRule::Minutely)
        m_seconds = { startTime.second() };
    else
        m_seconds = iteratorAllValues(0, 59);

    for (int hour : m_hours)
        m_hourMask |= 1u << hour;
    for (int minute : m_minutes)
        m_minuteMask |= quint64(1) << minute;
    for (int second : m_seconds)
        m_secondMask |= quint64(1) << second;

    if (m_frequency >= RecurrenceRule::Daily) {
        for (int hour : m_hours) {
            for (int minute : m_minutes) {
                for (int second : m_seconds)
                    m_dayTimes.append(hour * 3600 + minute * 60 + second);
            }
        }
    }
}

// Every QDate accessor converts the Julian day again; this runs for every day of every period.
RecurrenceRuleIterator::Day RecurrenceRuleIterator::dayOf(qint64 julianDay)
{
    static constexpr int monthLengths[] = { 0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    Day day;
    day.julianDay = julianDay;
    QDate::fromJulianDay(julianDay).getDate(&day.year, &day.month, &day.day);
    const bool leap = QDate::isLeapYear(day.year);
    day.dayOfYear = int(julianDay - QDate(day.year, 1, 1).toJulianDay()) + 1;
    day.dayOfWeek = int(julianDay - iteratorFloorDiv(julianDay, 7) * 7) + 1;
    day.monthLength = monthLengths[day.month] + (leap && day.month == 2 ? 1 : 0);
    day.yearLength = leap ? 366 : 365;
    return day;
}

bool RecurrenceRuleIterator::dayMatches(const Day& day) const
{
    if (m_hasMonths && !(m_monthMask & (1u << day.month)))
        return false;
    if (!m_weekNumbers.isEmpty() && !weekNumberMatches(day.julianDay))
        return false;
    if (!m_yearDays.isEmpty() && !iteratorOrdinalMatches(m_yearDays, day.dayOfYear, day.yearLength))
        return false;
    if (!m_monthDays.isEmpty() && !iteratorOrdinalMatches(m_monthDays, day.day, day.monthLength))
        return false;
    return !m_hasWeekdays || weekdayMatches(day);
}

// Week 1 of a week-numbering year is the first week (beginning on WKST) with at least four days
// in that year, so it is the week that holds 4 January.
qint64 RecurrenceRuleIterator::weekOneStart(int year) const
{
    const QDate fourth(year, 1, 4);
    return fourth.toJulianDay() - (fourth.dayOfWeek() - m_weekStart + 7) % 7;
}

int RecurrenceRuleIterator::weekYear(qint64 julianDay) const
{
    const int year = QDate::fromJulianDay(julianDay).year();
    if (julianDay < weekOneStart(year))
        return year - 1;
    return julianDay >= weekOneStart(year + 1) ? year + 1 : year;
}

bool RecurrenceRuleIterator::weekNumberMatches(qint64 julianDay) const
{
    const int year = weekYear(julianDay);
    const qint64 first = weekOneStart(year);
    const int week = int((julianDay - first) / 7) + 1;
    const int weeks = int((weekOneStart(year + 1) - first) / 7);
    return iteratorOrdinalMatches(m_weekNumbers, week, weeks);
}

bool RecurrenceRuleIterator::weekdayMatches(const Day& day) const
{
    if (m_weekdayMask & (1u << day.dayOfWeek))
        return true;
    const int ordinal = m_nthInYear ? day.dayOfYear : day.day;
    const int length = m_nthInYear ? day.yearLength : day.monthLength;
    const int fromFront = (ordinal - 1) / 7 + 1;
    const int fromBack = -((length - ordinal) / 7 + 1);
    for (const RecurrenceRule::Weekday& weekday : m_nthWeekdays) {
        if (weekday.dayOfWeek == day.dayOfWeek
            && (weekday.offset == fromFront || weekday.offset == fromBack))
            return true;
    }
    return false;
}

qint64 RecurrenceRuleIterator::periodStartSeconds(qint64 period) const
{
    switch (m_frequency) {
    case RecurrenceRule::Yearly: {
        const int year = int(m_startYear + period * m_interval);
        if (m_weekYears)
            return (weekOneStart(year) - iteratorEpochJulianDay) * iteratorDaySeconds;
        return iteratorDateSeconds(QDate(year, 1, 1));
    }
    case RecurrenceRule::Monthly: {
        const qint64 index = m_startDate.year() * 12LL + m_startDate.month() - 1 + period * m_interval;
        const qint64 year = iteratorFloorDiv(index, 12);
        return iteratorDateSeconds(QDate(int(year), int(index - year * 12) + 1, 1));
    }
    case RecurrenceRule::Weekly:
        return m_firstPeriodStart + period * m_interval * 7 * iteratorDaySeconds;
    case RecurrenceRule::Daily:
        return iteratorDateSeconds(m_startDate) + period * m_interval * iteratorDaySeconds;
    default:
        return m_firstPeriodStart + period * m_interval * iteratorUnitSeconds(m_frequency);
    }
}

qint64 RecurrenceRuleIterator::periodContaining(qint64 seconds) const
{
    const QDate date = QDate::fromJulianDay(iteratorFloorDiv(seconds, iteratorDaySeconds) + iteratorEpochJulianDay);
    switch (m_frequency) {
    case RecurrenceRule::Yearly: {
        const int year = m_weekYears ? weekYear(date.toJulianDay()) : date.year();
        return iteratorFloorDiv(year - m_startYear, m_interval);
    }
    case RecurrenceRule::Monthly: {
        const qint64 months = (date.year() - m_startDate.year()) * 12LL + date.month() - m_startDate.month();
        return iteratorFloorDiv(months, m_interval);
    }
    case RecurrenceRule::Weekly:
        return iteratorFloorDiv(seconds - m_firstPeriodStart, m_interval * 7 * iteratorDaySeconds);
    case RecurrenceRule::Daily:
        return iteratorFloorDiv(seconds - m_firstPeriodStart, m_interval * iteratorDaySeconds);
    default:
        return iteratorFloorDiv(seconds - m_firstPeriodStart, m_interval * iteratorUnitSeconds(m_frequency));
    }
}

// A period's candidates depend only on where it lies in the 400-year calendar cycle (146097
// days, 20871 weeks, 4800 months); after cycle / gcd(INTERVAL, cycle) periods the positions
// repeat, so a search that long has seen every kind of period the rule has.
qint64 RecurrenceRuleIterator::horizonAfter(qint64 period) const
{
    qint64 cycle = 0;
    switch (m_frequency) {
    case RecurrenceRule::Yearly:
        cycle = 400;
        break;
    case RecurrenceRule::Monthly:
        cycle = 4800;
        break;
    case RecurrenceRule::Weekly:
        cycle = 20871;
        break;
    case RecurrenceRule::Daily:
        cycle = 146097;
        break;
    default: {
        const QDateTime from = iteratorDateTime(periodStartSeconds(period));
        return iteratorWallSeconds(from.date().addYears(horizonYears), from.time());
    }
    }
    return periodStartSeconds(period + cycle / std::gcd(qint64(m_interval), cycle));
}

// Whether any time of day on the rule's grid passes BYHOUR, BYMINUTE and BYSECOND: the grid's
// period starts fall on the times of day congruent to the first one modulo gcd(step, one day).
bool RecurrenceRuleIterator::timesReachable() const
{
    if (m_frequency >= RecurrenceRule::Daily)
        return !m_dayTimes.isEmpty();
    if (m_minutes.isEmpty() || m_seconds.isEmpty())
        return false;
    const qint64 step = m_interval * iteratorUnitSeconds(m_frequency);
    const qint64 spacing = std::gcd(step, iteratorDaySeconds);
    const qint64 first = m_firstPeriodStart - iteratorFloorDiv(m_firstPeriodStart, spacing) * spacing;
    for (qint64 secondOfDay = first; secondOfDay < iteratorDaySeconds; secondOfDay += spacing) {
        if (!(m_hourMask & (1u << (secondOfDay / 3600))))
            continue;
        if (m_frequency != RecurrenceRule::Hourly && !(m_minuteMask & (quint64(1) << (secondOfDay / 60 % 60))))
            continue;
        if (m_frequency == RecurrenceRule::Secondly && !(m_secondMask & (quint64(1) << (secondOfDay % 60))))
            continue;
        return true;
    }
    return false;
}

void RecurrenceRuleIterator::loadDays(const QDate& first, int dayCount)
{
    const qint64 firstDay = first.toJulianDay();
    for (int i = 0; i < dayCount; ++i) {
        const Day day = dayOf(firstDay + i);
        if (dayMatches(day))
            m_days.append(day.julianDay);
    }
}

void RecurrenceRuleIterator::skipTo(qint64 seconds)
{
    const qint64 step = m_interval * iteratorUnitSeconds(m_frequency);
    m_period = qMax(m_period, iteratorCeilDiv(seconds - m_firstPeriodStart, step));
}

// One hour, minute or second: it is a candidate day's time only when its day and its coarser
// time parts pass; otherwise the search jumps to the next day, hour or minute that can.
void RecurrenceRuleIterator::loadSubDailyPeriod(qint64 seconds)
{
    const qint64 dayStart = iteratorFloorDiv(seconds, iteratorDaySeconds) * iteratorDaySeconds;
    const int secondOfDay = int(seconds - dayStart);
    if (!dayMatches(dayOf(dayStart / iteratorDaySeconds + iteratorEpochJulianDay))) {
        skipTo(dayStart + iteratorDaySeconds);
        return;
    }
    const int hour = secondOfDay / 3600;
    const int minute = secondOfDay / 60 % 60;
    if (!(m_hourMask & (1u << hour))) {
        const int nextHour = iteratorNextValue(m_hours, hour);
        skipTo(dayStart + (nextHour < 0 ? iteratorDaySeconds : nextHour * 3600));
        return;
    }
    m_times.clear();
    if (m_frequency == RecurrenceRule::Hourly) {
        for (int minuteValue : m_minutes) {
            for (int second : m_seconds)
                m_times.append(hour * 3600 + minuteValue * 60 + second);
        }
    } else {
        if (!(m_minuteMask & (quint64(1) << minute))) {
            const int nextMinute = iteratorNextValue(m_minutes, minute);
            skipTo(dayStart + hour * 3600 + (nextMinute < 0 ? 3600 : nextMinute * 60));
            return;
        }
        if (m_frequency == RecurrenceRule::Minutely) {
            for (int second : m_seconds)
                m_times.append(hour * 3600 + minute * 60 + second);
        } else if (m_secondMask & (quint64(1) << (secondOfDay % 60))) {
            m_times.append(secondOfDay);
        }
    }
    m_days.append(dayStart / iteratorDaySeconds + iteratorEpochJulianDay);
}

void RecurrenceRuleIterator::loadPeriod()
{
    m_days.clear();
    m_selected.clear();
    m_cursor = 0;
    const qint64 period = m_period++;
    const qint64 start = periodStartSeconds(period);
    const QDate first = QDate::fromJulianDay(iteratorFloorDiv(start, iteratorDaySeconds) + iteratorEpochJulianDay);
    m_times = m_dayTimes;
    switch (m_frequency) {
    case RecurrenceRule::Yearly:
        if (m_weekYears) {
            const int year = int(m_startYear + period * m_interval);
            loadDays(first, int(weekOneStart(year + 1) - weekOneStart(year)));
            break;
        }
        for (int month = 1; month <= 12; ++month) {
            if (m_hasMonths && !(m_monthMask & (1u << month)))
                continue;
            const QDate firstOfMonth(first.year(), month, 1);
            loadDays(firstOfMonth, firstOfMonth.daysInMonth());
        }
        break;
    case RecurrenceRule::Monthly:
        if (!m_hasMonths || (m_monthMask & (1u << first.month())))
            loadDays(first, first.daysInMonth());
        break;
    case RecurrenceRule::Weekly:
        loadDays(first, 7);
        break;
    case RecurrenceRule::Daily:
        loadDays(first, 1);
        break;
    default:
        loadSubDailyPeriod(start);
        break;
    }

    if (m_setPositions.isEmpty())
        return;
    // BYSETPOS counts over all of the period's candidates, those before the start included.
    const qint64 total = qint64(m_days.size()) * m_times.size();
    for (int position : qAsConst(m_setPositions)) {
        const qint64 index = position > 0 ? position - 1 : total + position;
        if (position != 0 && index >= 0 && index < total)
            m_selected.append(index);
    }
    std::sort(m_selected.begin(), m_selected.end());
    m_selected.erase(std::unique(m_selected.begin(), m_selected.end()), m_selected.end());
}

qint64 RecurrenceRuleIterator::pendingCount() const
{
    if (!m_setPositions.isEmpty())
        return m_selected.size();
    return qint64(m_days.size()) * m_times.size();
}

qint64 RecurrenceRuleIterator::candidateSeconds(qint64 index) const
{
    const int times = m_times.size();
    return (m_days.at(int(index / times)) - iteratorEpochJulianDay) * iteratorDaySeconds
           + m_times.at(int(index % times));
}

QDateTime RecurrenceRuleIterator::next()
{
    if (m_frequency == RecurrenceRule::None)
        return {};
    bool haveHorizon = false;
    qint64 horizon = 0;
    for (;;) {
        if (m_count > 0 && m_returned >= m_count)
            return {};
        const qint64 pending = pendingCount();
        while (m_cursor < pending) {
            const qint64 index = m_setPositions.isEmpty() ? m_cursor : m_selected.at(int(m_cursor));
            ++m_cursor;
            const qint64 seconds = candidateSeconds(index);
            if (seconds < m_start)
                continue;
            if (m_hasUntil && seconds > m_until) {
                m_untilPassed = true;
                m_cursor = pending;
                return {};
            }
            ++m_returned;
            return iteratorDateTime(seconds);
        }
        if (m_untilPassed)
            return {};
        const qint64 periodStart = periodStartSeconds(m_period);
        if (m_hasUntil && periodStart > m_until) {
            m_untilPassed = true;
            return {};
        }
        if (!haveHorizon) {
            horizon = horizonAfter(m_period);
            haveHorizon = true;
        }
        if (periodStart > horizon)
            return {};
        loadPeriod();
    }
}

void RecurrenceRuleIterator::setCurrent(const QDateTime& dateTime)
{
    if (m_frequency == RecurrenceRule::None || !dateTime.date().isValid() || !dateTime.time().isValid())
        return;
    m_period = qMax<qint64>(0, periodContaining(iteratorWallSeconds(dateTime.date(), dateTime.time())));
    m_days.clear();
    m_selected.clear();
    m_cursor = 0;
    m_untilPassed = false;
}

QDate RecurrenceRuleIterator::makeWeekday(const QDate& reference, const RecurrenceRule::Weekday& weekday) const
{
    if (!reference.isValid() || weekday.dayOfWeek < 1 || weekday.dayOfWeek > 7)
        return {};
    if (weekday.offset == 0) {
        const int position = (weekday.dayOfWeek - m_weekStart + 7) % 7;
        const int referencePosition = (reference.dayOfWeek() - m_weekStart + 7) % 7;
        return reference.addDays(position - referencePosition);
    }
    const bool wholeYear = m_rule->frequency == RecurrenceRule::Yearly && m_rule->byMonth.isEmpty();
    if (weekday.offset > 0) {
        const QDate base = wholeYear ? QDate(reference.year(), 1, 1)
                                     : QDate(reference.year(), reference.month(), 1);
        const QDate first = base.addDays((weekday.dayOfWeek - base.dayOfWeek() + 7) % 7);
        return first.addDays(7LL * (weekday.offset - 1));
    }
    const QDate base = wholeYear ? QDate(reference.year(), 12, 31)
                                 : QDate(reference.year(), reference.month(), reference.daysInMonth());
    const QDate last = base.addDays(-((base.dayOfWeek() - weekday.dayOfWeek + 7) % 7));
    return last.addDays(7LL * (weekday.offset + 1));
}

QDateTime RecurrenceRuleIterator::addInterval(const QDateTime& dateTime, RecurrenceRule::Frequency frequency, int n)
{
    if (!dateTime.isValid())
        return dateTime;
    switch (frequency) {
    case RecurrenceRule::Secondly:
        return dateTime.addSecs(n);
    case RecurrenceRule::Minutely:
        return dateTime.addSecs(60LL * n);
    case RecurrenceRule::Hourly:
        return dateTime.addSecs(3600LL * n);
    case RecurrenceRule::Daily:
        return dateTime.addDays(n);
    case RecurrenceRule::Weekly:
        return dateTime.addDays(7LL * n);
    case RecurrenceRule::Monthly:
        return dateTime.addMonths(n);
    case RecurrenceRule::Yearly:
        return dateTime.addYears(n);
    default:
        return dateTime;
    }
}

void RecurrenceRuleIterator::sortWeekdayList()
{
    QDate reference = m_startDate;
    if (m_frequency != RecurrenceRule::None)
        reference = QDate::fromJulianDay(iteratorFloorDiv(periodStartSeconds(m_period), iteratorDaySeconds)
                                         + iteratorEpochJulianDay);
    QVector<QPair<QDate, RecurrenceRule::Weekday>> dated;
    for (const RecurrenceRule::Weekday& weekday : qAsConst(m_weekdays))
        dated.append({ makeWeekday(reference, weekday), weekday });
    std::stable_sort(dated.begin(), dated.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_weekdays.clear();
    for (int i = 0; i < dated.size(); ++i) {
        // Of entries naming the same date the last one stays.
        if (i + 1 < dated.size() && dated.at(i + 1).first == dated.at(i).first)
            continue;
        m_weekdays.append(dated.at(i).second);
    }
}
