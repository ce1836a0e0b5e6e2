#include "recurrence/recurrencedate.h"
#include "recurrence/recurrenceparseresult.h"
#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

// Seeded random recurrence sets, each expanded by RecurrenceRuleSet::parse and by python3-dateutil
// (recurrence_oracle.py in one child python for the whole batch) over a window at DTSTART and one
// ten years later, and compared occurrence by occurrence. RECURRENCE_ORACLE_SEED and
// RECURRENCE_ORACLE_CASES in the environment change the seed and the number of sets.
//
// Corners where dateutil and RFC 5545 part ways, or where the RFC leaves the answer open, are not
// generated; each is named again where it is left out:
//  - A BYDAY list never mixes days with and without an ordinal (BYDAY=TH,-1FR): dateutil yields
//    the days that match both kinds, the RFC those that match either.
//  - dateutil's first week of a WEEKLY rule begins at DTSTART, not at WKST, so BYSETPOS counts
//    other positions there: a WEEKLY rule with BYSETPOS has no COUNT and is compared from its
//    second week on.
//  - BYWEEKNO stays within weeks 2 to 51 from either end, and comes with a BYDAY list (see
//    weekNumber() and dayLists()). Weeks that reach into a neighbouring year get rules of their
//    own (drawBoundaryWeeks()), which recurrence_oracle.py expands by week-numbering years
//    itself instead of with dateutil.
//  - RDATE values lie at or after DTSTART: RFC 5545 makes DTSTART the first instance of the set,
//    so parse leaves earlier ones out, where dateutil keeps them.
//  - No BYSETPOS without another BY list (RFC 5545 forbids it) and no DATE-valued UNTIL with a
//    DATE-TIME DTSTART (the RFC demands the same value type).
// dateutil refuses an HOURLY rule whose INTERVAL never reaches its BYHOUR values; the oracle
// counts such a rule as empty, as the RFC has it.

namespace
{

constexpr quint32 DefaultSeed = 20261214;
constexpr int DefaultCaseCount = 300;
constexpr int OracleTimeoutMs = 120000;
constexpr int NoMaximum = 1000000; // every window has a `to`, which bounds the expansion
constexpr char Python[] = "/usr/bin/python3";
const QString TextFormat = QStringLiteral("yyyyMMddTHHmmss");

QString writeDateTime(const QDateTime& value)
{
    return value.toString(TextFormat);
}

// Both bounds belong to the window; wall-clock values labelled UTC. With a count, the window
// holds the first count occurrences at or after from, as far as they reach up to to: parse is
// then called without `to`, with count as its maximum.
struct OracleWindow
{
    QDateTime from;
    QDateTime to;
    int count = 0;
};

// One recurrence set with the windows to compare.
struct OracleCase
{
    int number = 0;
    QDateTime dtstart; // Qt::UTC in UTC cases, Qt::LocalTime for a floating series
    bool utc = false; // UNTIL in the rules ends in "Z" exactly when this is set
    QStringList rrules;
    QStringList exrules;
    QList<QDateTime> rdates; // wall-clock values labelled UTC, as the calendar stores them
    QList<QDateTime> exdates;
    bool includeStart = false;
    QList<OracleWindow> windows;
    bool weekYearReference = false; // expanded by the script's own week-year reference, not dateutil

    QString referenceName() const
    {
        return weekYearReference ? QStringLiteral("week-year reference") : QStringLiteral("dateutil");
    }

    QString dateTimeText(const QDateTime& value) const
    {
        return writeDateTime(value) + (utc ? QStringLiteral("Z") : QString());
    }

    QJsonObject toJson() const
    {
        const auto texts = [this](const QList<QDateTime>& values) {
            QJsonArray array;
            for (const QDateTime& value : values)
                array.append(writeDateTime(value));
            return array;
        };
        QJsonArray windowArray;
        for (const OracleWindow& window : windows)
            windowArray.append(QJsonArray{ writeDateTime(window.from), writeDateTime(window.to), window.count });
        return QJsonObject{ { QStringLiteral("dtstart"), writeDateTime(dtstart) },
                            { QStringLiteral("utc"), utc },
                            { QStringLiteral("rrules"), QJsonArray::fromStringList(rrules) },
                            { QStringLiteral("exrules"), QJsonArray::fromStringList(exrules) },
                            { QStringLiteral("rdates"), texts(rdates) },
                            { QStringLiteral("exdates"), texts(exdates) },
                            { QStringLiteral("includeStart"), includeStart },
                            { QStringLiteral("windows"), windowArray },
                            { QStringLiteral("reference"), weekYearReference ? QStringLiteral("weekYear") : QString() } };
    }

    // The set as iCalendar lines, ready to paste into dateutil's rrulestr.
    QString describe() const
    {
        QStringList lines{ QStringLiteral("DTSTART:") + dateTimeText(dtstart) };
        for (const QString& rule : rrules)
            lines.append(QStringLiteral("RRULE:") + rule);
        for (const QString& rule : exrules)
            lines.append(QStringLiteral("EXRULE:") + rule);
        for (const QDateTime& value : rdates)
            lines.append(QStringLiteral("RDATE:") + dateTimeText(value));
        for (const QDateTime& value : exdates)
            lines.append(QStringLiteral("EXDATE:") + dateTimeText(value));
        if (includeStart)
            lines.append(QStringLiteral("(includeStart)"));
        return lines.join(QLatin1Char('\n'));
    }

    // Odd-numbered cases read their dates from the iCalendar text (a floating one then holds
    // local time), the others hold them as the calendar stores them, labelled UTC. Floating
    // values in the hour from 2:00 stay labelled UTC: a change to summer time leaves that hour
    // out of local time.
    RecurrenceDate recurrenceDate(const QDateTime& value) const
    {
        if (number % 2 == 0 || (!utc && value.time().hour() == 2))
            return RecurrenceDate(value);
        return RecurrenceDate::fromString(dateTimeText(value));
    }

    QStringList expand(const OracleWindow& window) const
    {
        QList<RecurrenceRule> rules;
        for (const QString& text : rrules)
            rules.append(RecurrenceRule::fromString(text));
        QList<RecurrenceRule> exclusions;
        for (const QString& text : exrules)
            exclusions.append(RecurrenceRule::fromString(text));
        QList<RecurrenceDate> dates;
        for (const QDateTime& value : rdates)
            dates.append(recurrenceDate(value));
        QList<RecurrenceDate> removed;
        for (const QDateTime& value : exdates)
            removed.append(recurrenceDate(value));
        RecurrenceRuleSet set;
        set.set(rules, exclusions, dates, removed);
        const RecurrenceParseResult result = window.count > 0
            ? set.parse(dtstart, window.from, QDateTime(), window.count, includeStart)
            : set.parse(dtstart, window.from, window.to, NoMaximum, includeStart);
        QStringList occurrences;
        for (const QDateTime& value : result.dateTimes) {
            if (value <= window.to)
                occurrences.append(writeDateTime(value));
        }
        return occurrences;
    }
};

// Rules that RFC 5545 allows, drawn with a bias towards the edges of every range: the ends of
// months and years, 29 February, day 366, the 5th and 53rd weekday, BYSETPOS from both ends.
class OracleCaseGenerator
{
public:
    explicit OracleCaseGenerator(quint32 seed)
        : m_random(seed)
    {
    }

    OracleCase next(int number)
    {
        OracleCase result;
        result.number = number;
        result.utc = chance(50);
        const QDateTime start(startDate(), startTime(), Qt::UTC);
        result.dtstart = result.utc ? start : QDateTime(start.date(), start.time(), Qt::LocalTime);
        if (chance(6))
            drawBoundaryWeeks(result, start);
        else
            drawSet(result, start);
        if (isEndless(result))
            result.windows.append({ result.windows.last().from, result.windows.last().to, between(1, 5) });
        return result;
    }

private:
    void drawSet(OracleCase& result, const QDateTime& start)
    {
        const RecurrenceRule::Frequency frequency = mainFrequency();
        const bool twoRules = chance(10);
        const RecurrenceRule::Frequency companion = companionFrequency(frequency);
        // Windows as long as the finer rule allows.
        result.windows = windows(start, twoRules ? std::min(frequency, companion) : frequency);
        result.rrules.append(rule(frequency, start, result.utc, result.windows));
        if (twoRules)
            result.rrules.append(rule(companion, start, result.utc, result.windows));
        if (chance(10))
            result.exrules.append(exclusionRule(frequency, start, result.utc, result.windows));
        if (m_partialFirstWeek)
            result.windows.first().from = start.addDays(7);
        m_partialFirstWeek = false;
        if (chance(15))
            result.rdates = extraDates(start, frequency, result.windows);
        if (chance(15))
            result.exdates = removedDates(start, frequency, result.rdates);
        result.includeStart = chance(30);
    }

    // One YEARLY rule of BYWEEKNO and BYDAY alone on the weeks that reach into a neighbouring
    // calendar year, which dateutil cuts (see weekNumber()); the oracle script expands it by
    // week-numbering years itself.
    void drawBoundaryWeeks(OracleCase& result, const QDateTime& start)
    {
        result.weekYearReference = true;
        result.windows = windows(start, RecurrenceRule::Yearly);
        const auto week = [this] { return pick({ 1, 52, 53, -1, -52, -53, 2, -2 }); };
        const QStringList lists{ QStringLiteral("BYWEEKNO=") + values(between(1, 2), week),
                                 QStringLiteral("BYDAY=") + weekdays(false, 0) };
        result.rrules.append(ruleText(RecurrenceRule::Yearly, lists, true, start, result.utc, result.windows));
    }

    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }
    int between(int low, int high) { return low + int(m_random.bounded(quint32(high - low + 1))); }
    int signedBetween(int low, int high) { return chance(50) ? between(low, high) : -between(low, high); }
    template<typename T>
    T pick(std::initializer_list<T> values)
    {
        return *(values.begin() + m_random.bounded(int(values.size())));
    }

    // The 29th to 31st, 29 February, and a few first days of January for the turn of the
    // week-numbering year.
    QDate startDate()
    {
        const int year = between(1996, 2030);
        if (chance(15)) {
            int leapYear = year;
            while (!QDate::isLeapYear(leapYear))
                ++leapYear;
            return QDate(leapYear, 2, 29);
        }
        if (chance(10))
            return QDate(year, 1, between(1, 3));
        for (;;) {
            const QDate date(year, between(1, 12), between(29, 31));
            if (date.isValid())
                return date;
        }
    }

    // Never in the hour from 2:00, which a change to summer time leaves out of local time.
    QTime startTime()
    {
        int hour = pick({ 0, 9, 12, 23, between(0, 23) });
        if (hour == 2)
            hour = 3;
        const int second = chance(10) ? between(0, 59) : 0;
        return QTime(hour, pick({ 0, 0, 30, between(0, 59) }), second);
    }

    RecurrenceRule::Frequency mainFrequency()
    {
        const int value = between(0, 99);
        if (value < 20)
            return RecurrenceRule::Daily;
        if (value < 40)
            return RecurrenceRule::Weekly;
        if (value < 65)
            return RecurrenceRule::Monthly;
        if (value < 90)
            return RecurrenceRule::Yearly;
        return value < 95 ? RecurrenceRule::Hourly : RecurrenceRule::Minutely;
    }

    // The second rule of a set keeps to the same side of a day, so that the oracle's shortcut for
    // sub-daily rules (see recurrence_oracle.py) applies to whole sets.
    RecurrenceRule::Frequency companionFrequency(RecurrenceRule::Frequency frequency)
    {
        if (isSubDaily(frequency))
            return pick({ RecurrenceRule::Hourly, RecurrenceRule::Minutely });
        return pick({ RecurrenceRule::Daily, RecurrenceRule::Weekly, RecurrenceRule::Monthly, RecurrenceRule::Yearly });
    }

    static bool isSubDaily(RecurrenceRule::Frequency frequency) { return frequency < RecurrenceRule::Daily; }

    // One rule without COUNT and UNTIL and nothing else: without `to` the maximum of parse alone
    // bounds it, and gives the first occurrences from `from` on, as dateutil's xafter does. (Of a
    // larger set each rule delivers its own maximum, and removed dates are not made up for.)
    static bool isEndless(const OracleCase& oracleCase)
    {
        const QString& text = oracleCase.rrules.first();
        return oracleCase.rrules.size() == 1 && oracleCase.exrules.isEmpty() && oracleCase.rdates.isEmpty()
            && oracleCase.exdates.isEmpty() && !text.contains(QStringLiteral("COUNT="))
            && !text.contains(QStringLiteral("UNTIL="));
    }

    // Long enough to hold several periods at INTERVAL=4, short enough for the 10-year search
    // horizon of a rule without UNTIL to reach past the window's end from any period start.
    static QDateTime windowEnd(const QDateTime& from, RecurrenceRule::Frequency frequency)
    {
        switch (frequency) {
        case RecurrenceRule::Yearly:
            return from.addYears(5);
        case RecurrenceRule::Monthly:
            return from.addYears(3);
        case RecurrenceRule::Weekly:
            return from.addYears(2);
        case RecurrenceRule::Daily:
            return from.addYears(1);
        case RecurrenceRule::Hourly:
            return from.addDays(45);
        default:
            return from.addDays(2);
        }
    }

    // One window at DTSTART and one ten years on, the latter starting at the same wall-clock time
    // or somewhere inside a period, so that a seek has to find the period's grid.
    QList<OracleWindow> windows(const QDateTime& start, RecurrenceRule::Frequency frequency)
    {
        QDateTime later = start.addYears(10);
        if (chance(50))
            later = later.addSecs(isSubDaily(frequency) ? between(0, 3599) : between(0, 40 * 86400));
        return { { start, windowEnd(start, frequency) }, { later, windowEnd(later, frequency) } };
    }

    QString rule(RecurrenceRule::Frequency frequency, const QDateTime& start, bool utc, const QList<OracleWindow>& windows)
    {
        QStringList lists = isSubDaily(frequency) ? subDailyLists(frequency) : dayLists(frequency);
        const bool bySetPos = !lists.isEmpty() && chance(20);
        if (bySetPos)
            lists.append(QStringLiteral("BYSETPOS=")
                         + values(between(1, 2), [this, frequency] { return setPosition(frequency); }));
        // dateutil's first week starts at DTSTART instead of WKST, so BYSETPOS counts other
        // positions there; such a rule is compared from its second week on, without COUNT (which
        // would carry the difference on).
        const bool weeklySetPos = bySetPos && frequency == RecurrenceRule::Weekly;
        m_partialFirstWeek = m_partialFirstWeek || weeklySetPos;
        return ruleText(frequency, lists, !weeklySetPos, start, utc, windows);
    }

    // The rule with INTERVAL, WKST and an end drawn around its BY lists, parts in any order.
    QString ruleText(RecurrenceRule::Frequency frequency, const QStringList& lists, bool withCount,
                     const QDateTime& start, bool utc, const QList<OracleWindow>& windows)
    {
        QStringList parts{ QStringLiteral("FREQ=") + RecurrenceRule::frequency2string.value(frequency) };
        if (chance(50))
            parts.append(QStringLiteral("INTERVAL=%1").arg(between(2, 4)));
        else if (chance(10))
            parts.append(QStringLiteral("INTERVAL=1"));
        if (chance(50))
            parts.append(QStringLiteral("WKST=") + pick({ QStringLiteral("MO"), QStringLiteral("SU") }));
        parts.append(lists);
        const int end = between(0, 9);
        if (end < 3 && withCount)
            parts.append(QStringLiteral("COUNT=%1").arg(between(1, 40)));
        else if (end < 6)
            parts.append(QStringLiteral("UNTIL=") + writeDateTime(until(start, windows, utc)) + (utc ? "Z" : ""));
        std::shuffle(parts.begin() + 1, parts.end(), m_random);
        return parts.join(QLatin1Char(';'));
    }

    // Inside the first window, inside the second or beyond both; at DTSTART's wall-clock time
    // (an UNTIL on an occurrence, which the series keeps) or at any time. Now and then a floating
    // one lies in the hour that the change to summer time leaves out of local time (the tests run
    // in Europe/Berlin): a wall-clock bound all the same.
    QDateTime until(const QDateTime& start, const QList<OracleWindow>& windows, bool utc)
    {
        const OracleWindow& window = windows.at(between(0, 1));
        const qint64 span = window.from.secsTo(window.to);
        QDateTime value = chance(30) ? windows.last().to.addYears(between(1, 5))
                                     : window.from.addSecs(qint64(m_random.bounded(double(span))));
        if (!utc && chance(10)) {
            QDate lastSundayOfMarch(value.date().year(), 3, 31);
            lastSundayOfMarch = lastSundayOfMarch.addDays(-(lastSundayOfMarch.dayOfWeek() % 7));
            return QDateTime(lastSundayOfMarch, QTime(2, between(0, 59)), Qt::UTC);
        }
        if (chance(50))
            value.setTime(start.time());
        return value;
    }

    // BY lists for DAILY and coarser rules.
    QStringList dayLists(RecurrenceRule::Frequency frequency)
    {
        QStringList lists;
        const bool byMonth = chance(20);
        if (byMonth)
            lists.append(QStringLiteral("BYMONTH=") + values(between(1, 3), [this] { return between(1, 12); }));
        // Always with a BYDAY list: without one dateutil takes every day of the week, where RFC
        // 5545 derives the day the rule does not name from DTSTART's weekday.
        const bool byWeekNo = frequency == RecurrenceRule::Yearly && chance(15);
        if (byWeekNo)
            lists.append(QStringLiteral("BYWEEKNO=") + values(between(1, 3), [this] { return weekNumber(); }));
        if (frequency == RecurrenceRule::Yearly && chance(15))
            lists.append(QStringLiteral("BYYEARDAY=") + values(between(1, 3), [this] { return yearDay(); }));
        if (frequency != RecurrenceRule::Weekly && chance(30))
            lists.append(QStringLiteral("BYMONTHDAY=") + values(between(1, 3), [this] { return monthDay(31); }));
        if (byWeekNo || chance(40)) {
            // Ordinal days only with MONTHLY and YEARLY, and not beside BYWEEKNO (RFC 5545).
            const bool ordinals = (frequency == RecurrenceRule::Monthly || frequency == RecurrenceRule::Yearly) && !byWeekNo;
            const int ordinalLimit = frequency == RecurrenceRule::Monthly || byMonth ? 5 : 53;
            lists.append(QStringLiteral("BYDAY=") + weekdays(ordinals, ordinalLimit));
        }
        if (chance(10))
            lists.append(QStringLiteral("BYHOUR=") + values(between(1, 2), [this] { return between(0, 23); }));
        if (chance(5))
            lists.append(QStringLiteral("BYMINUTE=") + values(between(1, 2), [this] { return between(0, 59); }));
        if (chance(5))
            lists.append(QStringLiteral("BYSECOND=") + values(between(1, 2), [this] { return between(0, 59); }));
        return lists;
    }

    // BY lists for HOURLY and MINUTELY rules. The date lists are combined so that every year has
    // matches: the engine searches up to ten years for the next one, minute by minute.
    QStringList subDailyLists(RecurrenceRule::Frequency frequency)
    {
        QStringList lists;
        if (chance(15)) {
            lists.append(QStringLiteral("BYYEARDAY=") + values(between(1, 3), [this] { return signedBetween(1, 365); }));
        } else {
            // At most two of month, month day and weekday: all three can miss a decade.
            const bool byMonth = chance(20);
            const bool byMonthDay = chance(25);
            if (byMonth)
                lists.append(QStringLiteral("BYMONTH=") + values(between(1, 3), [this] { return between(1, 12); }));
            if (byMonthDay)
                lists.append(QStringLiteral("BYMONTHDAY=") + values(between(1, 3), [this] { return monthDay(28); }));
            if (!(byMonth && byMonthDay) && chance(30))
                lists.append(QStringLiteral("BYDAY=") + weekdays(false, 0));
        }
        if (chance(30))
            lists.append(QStringLiteral("BYHOUR=") + values(between(1, 4), [this] { return between(0, 23); }));
        if (chance(frequency == RecurrenceRule::Minutely ? 30 : 40))
            lists.append(QStringLiteral("BYMINUTE=") + values(between(1, 4), [this] { return between(0, 59); }));
        if (chance(10))
            lists.append(QStringLiteral("BYSECOND=") + values(between(1, 2), [this] { return between(0, 59); }));
        return lists;
    }

    // An EXRULE: a rule drawn like the others, or a common pattern.
    QString exclusionRule(RecurrenceRule::Frequency frequency, const QDateTime& start, bool utc,
                          const QList<OracleWindow>& windows)
    {
        if (isSubDaily(frequency) || chance(50))
            return rule(companionFrequency(frequency), start, utc, windows);
        return pick({ QStringLiteral("FREQ=WEEKLY;BYDAY=SA,SU"), QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=1,-1"),
                      QStringLiteral("FREQ=YEARLY;BYMONTH=2,12"), QStringLiteral("FREQ=MONTHLY;BYDAY=-1FR"),
                      QStringLiteral("FREQ=DAILY;INTERVAL=3") });
    }

    // RDATE values at or after DTSTART (see above), in either window.
    QList<QDateTime> extraDates(const QDateTime& start, RecurrenceRule::Frequency frequency,
                                const QList<OracleWindow>& windows)
    {
        QList<QDateTime> dates;
        for (int i = between(1, 3); i > 0; --i) {
            const OracleWindow& window = windows.at(between(0, 1));
            QDateTime value = window.from.addSecs(qint64(m_random.bounded(double(window.from.secsTo(window.to)))));
            if (!isSubDaily(frequency) && chance(50))
                value.setTime(start.time());
            dates.append(value);
        }
        return dates;
    }

    // EXDATE values where the series likely has occurrences: DTSTART itself, whole steps of the
    // frequency after it, and the set's own RDATE values.
    QList<QDateTime> removedDates(const QDateTime& start, RecurrenceRule::Frequency frequency,
                                  const QList<QDateTime>& extra)
    {
        QList<QDateTime> dates;
        for (int i = between(1, 3); i > 0; --i) {
            const int kind = between(0, 9);
            if (kind < 3)
                dates.append(start);
            else if (kind < 5 && !extra.isEmpty())
                dates.append(extra.at(between(0, extra.size() - 1)));
            else
                dates.append(step(start, frequency, between(1, 30)));
        }
        return dates;
    }

    static QDateTime step(const QDateTime& start, RecurrenceRule::Frequency frequency, int n)
    {
        switch (frequency) {
        case RecurrenceRule::Yearly:
            return start.addYears(n);
        case RecurrenceRule::Monthly:
            return start.addMonths(n);
        case RecurrenceRule::Weekly:
            return start.addDays(7 * n);
        case RecurrenceRule::Daily:
            return start.addDays(n);
        case RecurrenceRule::Hourly:
            return start.addSecs(3600 * n);
        default:
            return start.addSecs(60 * n);
        }
    }

    // A sub-daily period has few candidates, often one: a position past them picks nothing in
    // any period, and dateutil then looks for one minute by minute to the end of the year after
    // the window (see recurrence_oracle.py). The first and the last always pick one.
    int setPosition(RecurrenceRule::Frequency frequency)
    {
        if (isSubDaily(frequency))
            return pick({ 1, -1 });
        return chance(70) ? pick({ 1, 2, 3, -1, -2, -3 }) : signedBetween(1, 10);
    }

    int monthDay(int limit)
    {
        if (limit == 31 && chance(60))
            return pick({ 1, 28, 29, 30, 31, -1, -2, -3, -28, -29, -30, -31 });
        return signedBetween(1, limit);
    }

    int yearDay()
    {
        if (chance(60))
            return pick({ 1, 59, 60, 365, 366, -1, -59, -60, -365, -366 });
        return signedBetween(1, 366);
    }

    // Weeks 2 to 51 from either end, which never reach into another calendar year. dateutil
    // takes the days of a period from its calendar year alone: it leaves out the days of week 1
    // (and of a negative week that is week 1) that fall in December, keeps those of the next
    // year's week 1 in this year's period, and so differs wherever a period or BYSETPOS depends
    // on them.
    int weekNumber()
    {
        if (chance(50))
            return pick({ 2, 3, 50, 51, -2, -3, -50, -51 });
        return signedBetween(2, 51);
    }

    // One to four days, now and then one twice; with ordinals each carries one, up to limit from
    // either end (5 in a month, 53 in a year). A list never mixes days with and without an
    // ordinal: dateutil takes such a list as the days that match both kinds, not either.
    QString weekdays(bool ordinals, int limit)
    {
        static const QStringList names{ "MO", "TU", "WE", "TH", "FR", "SA", "SU" };
        const bool withOrdinals = ordinals && chance(50);
        QStringList days;
        for (int i = between(1, 4); i > 0; --i) {
            QString day = names.at(between(0, 6));
            if (withOrdinals) {
                const int ordinal = limit == 53 && chance(30) ? pick({ 52, 53, -52, -53 })
                                                               : signedBetween(1, chance(80) ? std::min(limit, 4) : limit);
                day.prepend(QString::number(ordinal));
            }
            days.append(day);
        }
        return days.join(QLatin1Char(','));
    }

    // count values drawn by draw, comma-separated in the order drawn.
    template<typename Draw>
    QString values(int count, Draw draw)
    {
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts.append(QString::number(draw()));
        return texts.join(QLatin1Char(','));
    }

    QRandomGenerator m_random;
    bool m_partialFirstWeek = false; // a rule of the case being drawn needs it (see rule())
};

// The occurrences of every window of every case by python3-dateutil, or the reason there are
// none (python3-dateutil missing, the script failing).
QJsonArray runOracle(const QList<OracleCase>& cases, QString* failure)
{
    QJsonArray input;
    for (const OracleCase& oracleCase : cases)
        input.append(oracleCase.toJson());
    QProcess process;
    process.start(QString::fromLatin1(Python), { QStringLiteral("-I"), QStringLiteral(RECURRENCE_ORACLE_SCRIPT) });
    if (!process.waitForStarted()) {
        *failure = QStringLiteral("%1 does not start: %2").arg(QLatin1String(Python), process.errorString());
        return {};
    }
    process.write(QJsonDocument(QJsonObject{ { QStringLiteral("cases"), input } }).toJson(QJsonDocument::Compact));
    process.closeWriteChannel();
    if (!process.waitForFinished(OracleTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        *failure = QStringLiteral("the oracle did not finish in time");
        return {};
    }
    const QByteArray errors = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *failure = QStringLiteral("the oracle failed (exit code %1): %2")
                       .arg(process.exitCode())
                       .arg(QString::fromUtf8(errors));
        return {};
    }
    const QJsonObject output = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    const QJsonArray results = output.value(QStringLiteral("cases")).toArray();
    if (results.size() != cases.size())
        *failure = QStringLiteral("the oracle answered %1 of %2 cases").arg(results.size()).arg(cases.size());
    return results;
}

QStringList toStringList(const QJsonValue& value)
{
    QStringList texts;
    for (const QJsonValue& item : value.toArray())
        texts.append(item.toString());
    return texts;
}

// "" when both agree, else where they first part.
QString firstDifference(const QStringList& ours, const QStringList& theirs, const QString& theirName)
{
    const int size = int(std::min(ours.size(), theirs.size()));
    int i = 0;
    while (i < size && ours.at(i) == theirs.at(i))
        ++i;
    if (i == ours.size() && i == theirs.size())
        return {};
    const auto at = [i](const QStringList& list) { return i < list.size() ? list.at(i) : QStringLiteral("(none)"); };
    return QStringLiteral("first difference at occurrence %1: ours %2, %3 %4 (ours %5 occurrences, %3 %6)")
        .arg(i + 1)
        .arg(at(ours), theirName, at(theirs))
        .arg(ours.size())
        .arg(theirs.size());
}

quint32 environmentNumber(const char* name, quint32 fallback)
{
    bool ok = false;
    const quint32 value = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? value : fallback;
}

} // namespace

class TestRecurrenceOracle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void expansionMatchesDateutil();
};

void TestRecurrenceOracle::expansionMatchesDateutil()
{
    const quint32 seed = environmentNumber("RECURRENCE_ORACLE_SEED", DefaultSeed);
    const int caseCount = int(environmentNumber("RECURRENCE_ORACLE_CASES", DefaultCaseCount));
    OracleCaseGenerator generator(seed);
    QList<OracleCase> cases;
    for (int i = 0; i < caseCount; ++i)
        cases.append(generator.next(i));

    QString failure;
    const QJsonArray results = runOracle(cases, &failure);
    if (!failure.isEmpty())
        QFAIL(qPrintable(failure));

    int differences = 0;
    for (const OracleCase& oracleCase : cases) {
        const QJsonObject result = results.at(oracleCase.number).toObject();
        const QString error = result.value(QStringLiteral("error")).toString();
        QString report;
        if (!error.isEmpty()) {
            report = QStringLiteral("the oracle rejects the set: ") + error;
        } else {
            const QJsonArray windows = result.value(QStringLiteral("windows")).toArray();
            for (int w = 0; w < oracleCase.windows.size() && report.isEmpty(); ++w) {
                const OracleWindow& window = oracleCase.windows.at(w);
                const QString difference = firstDifference(oracleCase.expand(window), toStringList(windows.at(w)),
                                                           oracleCase.referenceName());
                if (difference.isEmpty())
                    continue;
                report = QStringLiteral("window %1 .. %2").arg(writeDateTime(window.from), writeDateTime(window.to));
                if (window.count > 0)
                    report += QStringLiteral(" (the first %1 from its start, parse without `to`)").arg(window.count);
                report += QStringLiteral(": ") + difference;
            }
        }
        if (report.isEmpty())
            continue;
        ++differences;
        qWarning().noquote() << QStringLiteral("seed %1 case %2\n%3\n%4\n")
                                    .arg(seed)
                                    .arg(oracleCase.number)
                                    .arg(oracleCase.describe(), report);
    }
    QVERIFY2(differences == 0, qPrintable(QStringLiteral("%1 of %2 sets differ from dateutil (seed %3)")
                                              .arg(differences)
                                              .arg(caseCount)
                                              .arg(seed)));
}

QTEST_GUILESS_MAIN(TestRecurrenceOracle)
#include "tst_recurrenceoracle.moc"
