#pragma once

#include "vessa_export.h"

#include "recurrencerule.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QVector>

// Expands one recurrence rule from a start date-time into its occurrences after RFC 5545, one per
// next() call, in ascending order.
//
// The rule is walked period by period (a year, month, week, day, hour, minute or second, as FREQ
// says, every INTERVAL periods counted from the period of the start). Weeks begin on WKST and are
// numbered as ISO 8601 numbers them, with WKST as their first day; BYWEEKNO=-1 is the last week
// of the year. A YEARLY rule with BYWEEKNO runs over week-numbering years (the one of 2015 begins
// on 29 December 2014), so every week lies in one period; INTERVAL counts them from the start's
// calendar year.
//
// A period's candidates are its days that pass every BY list naming days (BYMONTH, BYWEEKNO,
// BYYEARDAY, BYMONTHDAY, BYDAY: each one expands or limits as the RFC's table has it, which comes
// to keeping the days that pass all of them) combined with its times (BYHOUR, BYMINUTE,
// BYSECOND); what the rule does not name comes from the start (a WEEKLY rule without BYDAY takes
// the start's weekday, a MONTHLY one without days its day of the month, a YEARLY one with only
// BYWEEKNO the start's weekday in those weeks, and so on). BYDAY
// entries with and without an ordinal add up (BYDAY=MO,1MO is every Monday). BYSETPOS picks from
// the period's sorted candidates, those before the start included (the month's first weekday is
// counted from the 1st even if the series starts on the 17th). Candidates before the start, after
// UNTIL or past COUNT are not returned; dates that do not exist (30 February) are never
// candidates.
//
// Time: the start's wall-clock value is used as if it were UTC (no conversion) and so are the
// results, so a series keeps its local time of day across daylight-saving changes when the
// caller re-labels them back. An UNTIL in local time (floating or a DATE) is a wall-clock bound in
// the same frame; a UTC or offset UNTIL is taken as its UTC value. UNTIL is inclusive; an invalid
// UNTIL counts as absent. Milliseconds of the start are dropped.
//
// Horizon: the calendar repeats every 400 years (146097 days, 20871 weeks, 4800 months), so a
// daily or coarser rule that yields nothing until its periods' calendar positions repeat yields
// nothing ever: one next() call searches that far past the period it begins in (or to UNTIL, if
// sooner) and then returns a null date-time (BYMONTH=2;BYMONTHDAY=30).
// Sparse rules (the last day of February when it is the 4th Sunday, eleven years apart) are thus
// found. A sub-daily rule searches horizonYears years per call; one whose INTERVAL never reaches
// its BYHOUR, BYMINUTE or BYSECOND values yields nothing at all. A further call searches on from
// where the last ended.
//
// An iterator is used by one thread; it only reads the rule's shared data.
class VESSA_EXPORT RecurrenceRuleIterator
{
public:
    static constexpr int horizonYears = 10;

    RecurrenceRuleIterator(const RecurrenceRule& rule, const QDateTime& start);

    // The next occurrence (UTC-labelled), or a null date-time when there are no more: COUNT
    // reached, UNTIL passed, frequency None, an invalid start, or nothing within the horizon.
    QDateTime next();

    // Continues the search at the period of the INTERVAL grid that contains dateTime's wall-clock
    // value (the start's period when it lies before it), skipping the periods in between; whatever
    // that period holds before dateTime is still returned. COUNT keeps counting only what was
    // returned, so this is meant for rules without COUNT.
    void setCurrent(const QDateTime& dateTime);

    // The date that a BYDAY entry names relative to reference: offset 0 gives that day in the
    // week of reference (weeks begin on WKST; it can lie before reference); n > 0 the n-th such
    // day counted from the first day of reference's month (of its year for a YEARLY rule without
    // BYMONTH), n < 0 counted back from the last day. The result may lie outside that month.
    QDate makeWeekday(const QDate& reference, const RecurrenceRule::Weekday& weekday) const;

    // dateTime advanced by n periods of frequency; months and years keep the day of the month or
    // take the target month's last day (31 January + 1 month = 29 February 2024). None and
    // an invalid dateTime give dateTime unchanged.
    static QDateTime addInterval(const QDateTime& dateTime, RecurrenceRule::Frequency frequency, int n);

    // Orders the BYDAY entries the iterator holds by the dates they name in the current period
    // (see makeWeekday), dropping entries that name the same date. The occurrences do not depend
    // on this order: every period's candidates are sorted by date.
    void sortWeekdayList();

private:
    struct Day
    {
        qint64 julianDay = 0;
        int year = 0;
        int month = 0;
        int day = 0;
        int dayOfYear = 0;
        int dayOfWeek = 0;
        int monthLength = 0;
        int yearLength = 0;
    };

    static Day dayOf(qint64 julianDay);
    void prepareDays(const RecurrenceRule& rule, const QDate& startDate);
    void prepareTimes(const RecurrenceRule& rule, const QTime& startTime);
    bool dayMatches(const Day& day) const;
    bool weekNumberMatches(qint64 julianDay) const;
    bool weekdayMatches(const Day& day) const;
    qint64 weekOneStart(int year) const;
    int weekYear(qint64 julianDay) const;

    qint64 periodStartSeconds(qint64 period) const;
    qint64 periodContaining(qint64 seconds) const;
    qint64 horizonAfter(qint64 period) const;
    bool timesReachable() const;
    void loadPeriod();
    void loadDays(const QDate& first, int dayCount);
    void loadSubDailyPeriod(qint64 seconds);
    void skipTo(qint64 seconds);
    qint64 candidateSeconds(qint64 index) const;
    qint64 pendingCount() const;

    RecurrenceRule m_rule;
    RecurrenceRule::Frequency m_frequency = RecurrenceRule::None;
    int m_interval = 1;
    int m_count = 0;
    int m_weekStart = 1;
    QDate m_startDate;
    int m_startYear = 0;            // calendar year, or week-numbering year when m_weekYears
    bool m_weekYears = false;
    qint64 m_start = 0;             // wall-clock seconds since 1970 of the start
    qint64 m_firstPeriodStart = 0;  // start of the start's period, in the same seconds
    bool m_hasUntil = false;
    qint64 m_until = 0;

    // Day selection; a has-flag says the rule (or its default from the start) names the list.
    bool m_hasMonths = false;
    quint16 m_monthMask = 0;
    QVector<int> m_weekNumbers;
    QVector<int> m_yearDays;
    QVector<int> m_monthDays;
    bool m_hasWeekdays = false;
    quint8 m_weekdayMask = 0;
    QList<RecurrenceRule::Weekday> m_weekdays;      // as the rule names them (sortWeekdayList)
    QVector<RecurrenceRule::Weekday> m_nthWeekdays;
    bool m_nthInYear = false;

    // Time selection: the hours, minutes and seconds a candidate may have (sorted), and for
    // daily and coarser rules all their combinations as seconds of the day.
    QVector<int> m_hours;
    QVector<int> m_minutes;
    QVector<int> m_seconds;
    quint32 m_hourMask = 0;
    quint64 m_minuteMask = 0;
    quint64 m_secondMask = 0;
    QVector<int> m_dayTimes;
    QVector<int> m_setPositions;

    // The loaded period: candidate i is day m_days[i / times] at time m_times[i % times].
    qint64 m_period = 0;            // index of the next period to load
    QVector<qint64> m_days;
    QVector<int> m_times;
    QVector<qint64> m_selected;     // BYSETPOS picks, ascending indices
    qint64 m_cursor = 0;
    int m_returned = 0;
    bool m_untilPassed = false;
};
