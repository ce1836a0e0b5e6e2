/*
 * Checks that recurrence rules written as RRULE text expand to the right dates, both through a
 * rule set and through the iterator alone. The data functions fill tables of start, rule text and
 * expected dates; the matching test functions fetch one row at a time, build the rule with
 * RecurrenceRule::fromString() and compare what comes out. Small helpers build the expected lists,
 * walk() draws occurrences from an iterator, and texts() turns both sides into strings before they
 * are compared. The later tests cover the end of a search, seeking with setCurrent(), a local
 * start time and the date arithmetic of makeWeekday() and addInterval().
 */
#include "recurrence/recurrenceruleiterator.h"
#include "recurrence/recurrenceruleset.h"

#include <QElapsedTimer>
#include <QTest>

#include <initializer_list>

namespace {

using DateTimes = QList<QDateTime>;

// 9:00 is the default because most rows start at that time. The values are UTC, where no hour is
// skipped or repeated, so a time such as 02:30 on 31 March stays a valid value whatever the local
// zone does.
QDateTime at(int year, int month, int day, int hour = 9, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Serves as the upper bound of rules without an end. walk() drops what is later than the bound, so
// the last second of the day keeps the 9:00 occurrence of that day, and a 16:40 one too.
QDateTime endOfDay(int year, int month, int day)
{
    return at(year, month, day, 23, 59, 59);
}

// The listed days of one month at one wall-clock time.
DateTimes on(int year, int month, std::initializer_list<int> days, QTime time = QTime(9, 0))
{
    // The days are taken in the order given, and the lists are compared position by position, so
    // callers must name them in ascending order. A day that the month lacks would give an invalid
    // date-time and an empty text.
    DateTimes list;
    for (int day : days)
        list.append(QDateTime(QDate(year, month, day), time, Qt::UTC));
    return list;
}

// The RFC's abbreviated runs ("2,4,6...28,30"): first to last in steps.
DateTimes run(int year, int month, int first, int last, int step = 1, QTime time = QTime(9, 0))
{
    DateTimes list;
    // The last day is included only if the steps land on it, and the step must be positive or the
    // loop would not end. Nothing carries over between months, so the caller picks the next first
    // day: with step 2, a run ending on 30 October goes on with 1 November, and one ending on 29
    // November with 1 December.
    for (int day = first; day <= last; day += step)
        list.append(QDateTime(QDate(year, month, day), time, Qt::UTC));
    return list;
}

// The listed times of one day.
DateTimes times(const QDate& date, std::initializer_list<QTime> list)
{
    DateTimes result;
    for (const QTime& time : list)
        result.append(QDateTime(date, time, Qt::UTC));
    return result;
}

// Every 20 minutes from 9:00 to 16:40 of one day.
DateTimes twentyMinutes(const QDate& date)
{
    DateTimes list;
    // Eight hours with three times in each make 24 occurrences a day, the last at 16:40; 17:00 is
    // already outside.
    for (int hour = 9; hour <= 16; ++hour) {
        for (int minute = 0; minute < 60; minute += 20)
            list.append(QDateTime(date, QTime(hour, minute), Qt::UTC));
    }
    return list;
}

// ISO texts show both the value and its time kind ("Z" for UTC) on a failure.
QStringList texts(const DateTimes& list)
{
    // Comparing the QDateTime values themselves would be weaker: two values of different time
    // kinds are equal when they mean the same instant. The ISO format used here has no
    // milliseconds, so lists are compared to the second.
    QStringList result;
    for (const QDateTime& dateTime : list)
        result.append(dateTime.toString(Qt::ISODate));
    return result;
}

// The first occurrences of the iterator: up to limit, or up to the first after to.
DateTimes walk(RecurrenceRuleIterator& iterator, int limit, const QDateTime& to = {})
{
    // The limit is what stops a rule without an end when no bound is given. Callers that want to
    // prove that a series is over pass one more than the expected number: a surplus occurrence
    // then makes the list too long and the comparison fails.
    DateTimes list;
    while (list.size() < limit) {
        const QDateTime occurrence = iterator.next();
        // The null check comes first because null is how the iterator reports its end. An
        // occurrence after the bound has already been taken from the iterator, so it is lost to
        // later calls on the same iterator.
        if (occurrence.isNull() || (to.isValid() && occurrence > to))
            break;
        list.append(occurrence);
    }
    return list;
}

} // namespace

// Qt Test runs the private slots as tests and pairs them by name: a slot ending in _data fills the
// table for the slot without that ending, which then runs once per row. Renaming one of a pair
// without the other breaks the link.
class TestRecurrenceRuleIterator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rfcExamples_data();
    void rfcExamples();
    void edgeCases_data();
    void edgeCases();
    void endedSearchStaysEnded();
    void setCurrentGivesTheFullWalk_data();
    void setCurrentGivesTheFullWalk();
    void setCurrentSkipsThePeriodsBefore();
    void startIsTakenAsWallClock();
    void makeWeekday_data();
    void makeWeekday();
    void addInterval_data();
    void addInterval();
};

// RFC 5545, section 3.8.5.3, every RRULE example: DTSTART's wall-clock time (TZID dropped), the
// rule, and the occurrences the RFC lists. Rules without an end are compared up to the last
// date the RFC lists (to).
void TestRecurrenceRuleIterator::rfcExamples_data()
{
    // The values streamed into a row must follow the order and types of these columns, and QFETCH
    // later asks for them by the same names and types. A plain string literal is stored as a
    // QString, so the rule texts fit their column.
    QTest::addColumn<QDateTime>("dtstart");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QStringList>("exdates");
    QTest::addColumn<DateTimes>("expected");

    // A null bound means no upper limit in walk(). The rows that use it have a COUNT or an UNTIL
    // in their rule, so they end by themselves.
    const QDateTime none;
    const QDateTime sep2 = at(1997, 9, 2);
    QTest::newRow("daily, 10 occurrences") << sep2 << "FREQ=DAILY;COUNT=10" << none << QStringList()
                                           << run(1997, 9, 2, 11);
    // UNTIL is midnight at the start of 24 December, nine hours before that day's occurrence, so
    // the last one is on the 23rd.
    QTest::newRow("daily until 24 December 1997")
        << sep2 << "FREQ=DAILY;UNTIL=19971224T000000Z" << none << QStringList()
        << run(1997, 9, 2, 30) + run(1997, 10, 1, 31) + run(1997, 11, 1, 30) + run(1997, 12, 1, 23);
    QTest::newRow("every other day") << sep2 << "FREQ=DAILY;INTERVAL=2" << endOfDay(1997, 12, 3) << QStringList()
                                     << run(1997, 9, 2, 30, 2) + run(1997, 10, 2, 30, 2)
                                            + run(1997, 11, 1, 29, 2) + run(1997, 12, 1, 3, 2);
    QTest::newRow("every 10 days, 5 occurrences")
        << sep2 << "FREQ=DAILY;INTERVAL=10;COUNT=5" << none << QStringList()
        << on(1997, 9, { 2, 12, 22 }) + on(1997, 10, { 2, 12 });
    // Two rules share this list of 93 days. The yearly one has to expand January into its days,
    // the daily one has to drop the days outside January. UNTIL is 14:00 on the last day, after
    // the 9:00 occurrence, so 31 January 2000 still belongs to the series.
    const DateTimes januaries = run(1998, 1, 1, 31) + run(1999, 1, 1, 31) + run(2000, 1, 1, 31);
    QTest::newRow("every day in January for 3 years, yearly")
        << at(1998, 1, 1) << "FREQ=YEARLY;UNTIL=20000131T140000Z;BYMONTH=1;BYDAY=SU,MO,TU,WE,TH,FR,SA"
        << none << QStringList() << januaries;
    QTest::newRow("every day in January for 3 years, daily")
        << at(1998, 1, 1) << "FREQ=DAILY;UNTIL=20000131T140000Z;BYMONTH=1" << none << QStringList()
        << januaries;
    QTest::newRow("weekly, 10 occurrences")
        << sep2 << "FREQ=WEEKLY;COUNT=10" << none << QStringList()
        << on(1997, 9, { 2, 9, 16, 23, 30 }) + on(1997, 10, { 7, 14, 21, 28 }) + on(1997, 11, { 4 });
    QTest::newRow("weekly until 24 December 1997")
        << sep2 << "FREQ=WEEKLY;UNTIL=19971224T000000Z" << none << QStringList()
        << on(1997, 9, { 2, 9, 16, 23, 30 }) + on(1997, 10, { 7, 14, 21, 28 })
               + on(1997, 11, { 4, 11, 18, 25 }) + on(1997, 12, { 2, 9, 16, 23 });
    QTest::newRow("every other week")
        << sep2 << "FREQ=WEEKLY;INTERVAL=2;WKST=SU" << endOfDay(1998, 2, 17) << QStringList()
        << on(1997, 9, { 2, 16, 30 }) + on(1997, 10, { 14, 28 }) + on(1997, 11, { 11, 25 })
               + on(1997, 12, { 9, 23 }) + on(1998, 1, { 6, 20 }) + on(1998, 2, { 3, 17 });
    // Ten dates serve both an UNTIL and a COUNT rule. Tuesday 7 October at 9:00 is later than the
    // UNTIL at midnight of that day, so Thursday 2 October is the last, which is also the tenth.
    const DateTimes tuesdaysThursdays = on(1997, 9, { 2, 4, 9, 11, 16, 18, 23, 25, 30 }) + on(1997, 10, { 2 });
    QTest::newRow("Tuesday and Thursday for five weeks, until")
        << sep2 << "FREQ=WEEKLY;UNTIL=19971007T000000Z;WKST=SU;BYDAY=TU,TH" << none << QStringList()
        << tuesdaysThursdays;
    QTest::newRow("Tuesday and Thursday for five weeks, count")
        << sep2 << "FREQ=WEEKLY;COUNT=10;WKST=SU;BYDAY=TU,TH" << none << QStringList() << tuesdaysThursdays;
    // Weeks run from Sunday here. The first one, 31 August to 6 September, gives the 1st, 3rd and
    // 5th; the next is skipped; the one from 14 September gives the 15th, 17th and 19th. In the
    // last week 24 December is cut off by UNTIL at midnight, which leaves the 22nd alone.
    QTest::newRow("every other week on Monday, Wednesday and Friday until 24 December")
        << at(1997, 9, 1) << "FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000Z;WKST=SU;BYDAY=MO,WE,FR" << none
        << QStringList()
        << on(1997, 9, { 1, 3, 5, 15, 17, 19, 29 }) + on(1997, 10, { 1, 3, 13, 15, 17, 27, 29, 31 })
               + on(1997, 11, { 10, 12, 14, 24, 26, 28 }) + on(1997, 12, { 8, 10, 12, 22 });
    QTest::newRow("every other week on Tuesday and Thursday, 8 occurrences")
        << sep2 << "FREQ=WEEKLY;INTERVAL=2;COUNT=8;WKST=SU;BYDAY=TU,TH" << none << QStringList()
        << on(1997, 9, { 2, 4, 16, 18, 30 }) + on(1997, 10, { 2, 14, 16 });
    QTest::newRow("monthly on the first Friday, 10 occurrences")
        << at(1997, 9, 5) << "FREQ=MONTHLY;COUNT=10;BYDAY=1FR" << none << QStringList()
        << on(1997, 9, { 5 }) + on(1997, 10, { 3 }) + on(1997, 11, { 7 }) + on(1997, 12, { 5 })
               + on(1998, 1, { 2 }) + on(1998, 2, { 6 }) + on(1998, 3, { 6 }) + on(1998, 4, { 3 })
               + on(1998, 5, { 1 }) + on(1998, 6, { 5 });
    QTest::newRow("monthly on the first Friday until 24 December")
        << at(1997, 9, 5) << "FREQ=MONTHLY;UNTIL=19971224T000000Z;BYDAY=1FR" << none << QStringList()
        << on(1997, 9, { 5 }) + on(1997, 10, { 3 }) + on(1997, 11, { 7 }) + on(1997, 12, { 5 });
    QTest::newRow("every other month on the first and last Sunday, 10 occurrences")
        << at(1997, 9, 7) << "FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU" << none << QStringList()
        << on(1997, 9, { 7, 28 }) + on(1997, 11, { 2, 30 }) + on(1998, 1, { 4, 25 }) + on(1998, 3, { 1, 29 })
               + on(1998, 5, { 3, 31 });
    QTest::newRow("monthly on the second-to-last Monday, 6 occurrences")
        << at(1997, 9, 22) << "FREQ=MONTHLY;COUNT=6;BYDAY=-2MO" << none << QStringList()
        << on(1997, 9, { 22 }) + on(1997, 10, { 20 }) + on(1997, 11, { 17 }) + on(1997, 12, { 22 })
               + on(1998, 1, { 19 }) + on(1998, 2, { 16 });
    QTest::newRow("monthly on the third-to-last day")
        << at(1997, 9, 28) << "FREQ=MONTHLY;BYMONTHDAY=-3" << endOfDay(1998, 2, 26) << QStringList()
        << on(1997, 9, { 28 }) + on(1997, 10, { 29 }) + on(1997, 11, { 28 }) + on(1997, 12, { 29 })
               + on(1998, 1, { 29 }) + on(1998, 2, { 26 });
    QTest::newRow("monthly on the 2nd and 15th, 10 occurrences")
        << sep2 << "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=2,15" << none << QStringList()
        << on(1997, 9, { 2, 15 }) + on(1997, 10, { 2, 15 }) + on(1997, 11, { 2, 15 }) + on(1997, 12, { 2, 15 })
               + on(1998, 1, { 2, 15 });
    // The 1st of September lies before the start and neither appears nor uses up the count, so
    // September gives one date and the tenth occurrence is 1 February.
    QTest::newRow("monthly on the first and last day, 10 occurrences")
        << at(1997, 9, 30) << "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=1,-1" << none << QStringList()
        << on(1997, 9, { 30 }) + on(1997, 10, { 1, 31 }) + on(1997, 11, { 1, 30 }) + on(1997, 12, { 1, 31 })
               + on(1998, 1, { 1, 31 }) + on(1998, 2, { 1 });
    // Eighteen months after September 1997 is March 1999. The first period gives six days, so
    // COUNT stops the second one after four, on the 13th.
    QTest::newRow("every 18 months on the 10th to 15th, 10 occurrences")
        << at(1997, 9, 10) << "FREQ=MONTHLY;INTERVAL=18;COUNT=10;BYMONTHDAY=10,11,12,13,14,15" << none
        << QStringList() << run(1997, 9, 10, 15) + run(1999, 3, 10, 13);
    QTest::newRow("every Tuesday, every other month")
        << sep2 << "FREQ=MONTHLY;INTERVAL=2;BYDAY=TU" << endOfDay(1998, 3, 31) << QStringList()
        << on(1997, 9, { 2, 9, 16, 23, 30 }) + on(1997, 11, { 4, 11, 18, 25 }) + on(1998, 1, { 6, 13, 20, 27 })
               + on(1998, 3, { 3, 10, 17, 24, 31 });
    DateTimes juneJuly;
    for (int year = 1997; year <= 2001; ++year)
        juneJuly += on(year, 6, { 10 }) + on(year, 7, { 10 });
    QTest::newRow("yearly in June and July, 10 occurrences")
        << at(1997, 6, 10) << "FREQ=YEARLY;COUNT=10;BYMONTH=6,7" << none << QStringList() << juneJuly;
    // January and February 1997 lie before the start, so the first year gives March alone. The
    // three later years give three dates each, which makes up the ten.
    DateTimes firstQuarters = on(1997, 3, { 10 });
    for (int year : { 1999, 2001, 2003 })
        firstQuarters += on(year, 1, { 10 }) + on(year, 2, { 10 }) + on(year, 3, { 10 });
    QTest::newRow("every other year in January, February and March, 10 occurrences")
        << at(1997, 3, 10) << "FREQ=YEARLY;INTERVAL=2;COUNT=10;BYMONTH=1,2,3" << none << QStringList()
        << firstQuarters;
    // Day numbers shift in a leap year: day 100 is 10 April in 1997 but 9 April in 2000, and day
    // 200 moves from 19 to 18 July.
    QTest::newRow("every third year on the 1st, 100th and 200th day, 10 occurrences")
        << at(1997, 1, 1) << "FREQ=YEARLY;INTERVAL=3;COUNT=10;BYYEARDAY=1,100,200" << none << QStringList()
        << on(1997, 1, { 1 }) + on(1997, 4, { 10 }) + on(1997, 7, { 19 }) + on(2000, 1, { 1 }) + on(2000, 4, { 9 })
               + on(2000, 7, { 18 }) + on(2003, 1, { 1 }) + on(2003, 4, { 10 }) + on(2003, 7, { 19 })
               + on(2006, 1, { 1 });
    QTest::newRow("every 20th Monday of the year")
        << at(1997, 5, 19) << "FREQ=YEARLY;BYDAY=20MO" << endOfDay(1999, 5, 17) << QStringList()
        << on(1997, 5, { 19 }) + on(1998, 5, { 18 }) + on(1999, 5, { 17 });
    QTest::newRow("Monday of week number 20")
        << at(1997, 5, 12) << "FREQ=YEARLY;BYWEEKNO=20;BYDAY=MO" << endOfDay(1999, 5, 17) << QStringList()
        << on(1997, 5, { 12 }) + on(1998, 5, { 11 }) + on(1999, 5, { 17 });
    QTest::newRow("every Thursday in March")
        << at(1997, 3, 13) << "FREQ=YEARLY;BYMONTH=3;BYDAY=TH" << endOfDay(1999, 3, 25) << QStringList()
        << on(1997, 3, { 13, 20, 27 }) + on(1998, 3, { 5, 12, 19, 26 }) + on(1999, 3, { 4, 11, 18, 25 });
    QTest::newRow("every Thursday in June, July and August")
        << at(1997, 6, 5) << "FREQ=YEARLY;BYDAY=TH;BYMONTH=6,7,8" << endOfDay(1999, 8, 26) << QStringList()
        << on(1997, 6, { 5, 12, 19, 26 }) + on(1997, 7, { 3, 10, 17, 24, 31 }) + on(1997, 8, { 7, 14, 21, 28 })
               + on(1998, 6, { 4, 11, 18, 25 }) + on(1998, 7, { 2, 9, 16, 23, 30 })
               + on(1998, 8, { 6, 13, 20, 27 }) + on(1999, 6, { 3, 10, 17, 24 })
               + on(1999, 7, { 1, 8, 15, 22, 29 }) + on(1999, 8, { 5, 12, 19, 26 });
    // The EXDATE removes DTSTART, which is no Friday the 13th.
    QTest::newRow("every Friday the 13th")
        << sep2 << "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13" << endOfDay(2000, 10, 13)
        << QStringList { QStringLiteral("19970902T090000") }
        << on(1998, 2, { 13 }) + on(1998, 3, { 13 }) + on(1998, 11, { 13 }) + on(1999, 8, { 13 })
               + on(2000, 10, { 13 });
    // A Saturday from the 7th to the 13th is six days after a Sunday from the 1st to the 7th,
    // which is the first Sunday of the month. In October 1997 that Sunday is the 5th and the
    // Saturday the 11th.
    QTest::newRow("the first Saturday after the first Sunday")
        << at(1997, 9, 13) << "FREQ=MONTHLY;BYDAY=SA;BYMONTHDAY=7,8,9,10,11,12,13" << endOfDay(1998, 6, 13)
        << QStringList()
        << on(1997, 9, { 13 }) + on(1997, 10, { 11 }) + on(1997, 11, { 8 }) + on(1997, 12, { 13 })
               + on(1998, 1, { 10 }) + on(1998, 2, { 7 }) + on(1998, 3, { 7 }) + on(1998, 4, { 11 })
               + on(1998, 5, { 9 }) + on(1998, 6, { 13 });
    QTest::newRow("U.S. presidential election day")
        << at(1996, 11, 5) << "FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8"
        << endOfDay(2004, 11, 2) << QStringList()
        << on(1996, 11, { 5 }) + on(2000, 11, { 7 }) + on(2004, 11, { 2 });
    // The position counts the month's matching days in date order, not in the order of the BYDAY
    // list. October 1997 has Wednesday the 1st, Thursday the 2nd and Tuesday the 7th, so the third
    // is the 7th.
    QTest::newRow("the third of Tuesday, Wednesday or Thursday, 3 months")
        << at(1997, 9, 4) << "FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3" << none << QStringList()
        << on(1997, 9, { 4 }) + on(1997, 10, { 7 }) + on(1997, 11, { 6 });
    QTest::newRow("the second-to-last weekday of the month")
        << at(1997, 9, 29) << "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2" << endOfDay(1998, 3, 30)
        << QStringList()
        << on(1997, 9, { 29 }) + on(1997, 10, { 30 }) + on(1997, 11, { 27 }) + on(1997, 12, { 30 })
               + on(1998, 1, { 29 }) + on(1998, 2, { 26 }) + on(1998, 3, { 30 });
    QTest::newRow("every 3 hours from 9:00 to 17:00")
        << sep2 << "FREQ=HOURLY;INTERVAL=3;UNTIL=19970902T170000Z" << none << QStringList()
        << times(QDate(1997, 9, 2), { QTime(9, 0), QTime(12, 0), QTime(15, 0) });
    QTest::newRow("every 15 minutes, 6 occurrences")
        << sep2 << "FREQ=MINUTELY;INTERVAL=15;COUNT=6" << none << QStringList()
        << times(QDate(1997, 9, 2),
                 { QTime(9, 0), QTime(9, 15), QTime(9, 30), QTime(9, 45), QTime(10, 0), QTime(10, 15) });
    QTest::newRow("every hour and a half, 4 occurrences")
        << sep2 << "FREQ=MINUTELY;INTERVAL=90;COUNT=4" << none << QStringList()
        << times(QDate(1997, 9, 2), { QTime(9, 0), QTime(10, 30), QTime(12, 0), QTime(13, 30) });
    // Both rules must give the same 48 times. The minutely one steps on through the night: a day
    // is 72 steps of 20 minutes, so it meets 9:00 again the next morning.
    const DateTimes everyTwentyMinutes = twentyMinutes(QDate(1997, 9, 2)) + twentyMinutes(QDate(1997, 9, 3));
    QTest::newRow("every 20 minutes from 9:00 to 16:40, daily")
        << sep2 << "FREQ=DAILY;BYHOUR=9,10,11,12,13,14,15,16;BYMINUTE=0,20,40" << endOfDay(1997, 9, 3)
        << QStringList() << everyTwentyMinutes;
    QTest::newRow("every 20 minutes from 9:00 to 16:40, minutely")
        << sep2 << "FREQ=MINUTELY;INTERVAL=20;BYHOUR=9,10,11,12,13,14,15,16" << endOfDay(1997, 9, 3)
        << QStringList() << everyTwentyMinutes;
    // 5 August 1997 is a Tuesday. With weeks from Monday, the first runs from the 4th to the 10th
    // and gives Tuesday the 5th and Sunday the 10th; the next one used starts on the 18th and
    // gives the 19th and the 24th.
    QTest::newRow("week start Monday")
        << at(1997, 8, 5) << "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO" << none << QStringList()
        << on(1997, 8, { 5, 10, 19, 24 });
    // The same rule with weeks from Sunday: the first runs from the 3rd to the 9th, and its Sunday
    // is before the start. The week from the 17th gives the 17th and the 19th, and the one from
    // the 31st gives the fourth occurrence.
    QTest::newRow("week start Sunday")
        << at(1997, 8, 5) << "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU" << none << QStringList()
        << on(1997, 8, { 5, 17, 19, 31 });
    QTest::newRow("invalid dates are skipped")
        << at(2007, 1, 15) << "FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=5" << none << QStringList()
        << on(2007, 1, { 15, 30 }) + on(2007, 2, { 15 }) + on(2007, 3, { 15, 30 });
}

// Compares one row's list with the rule set's result and with the iterator's own walk, so that a
// difference between the two ways shows up as well.
void TestRecurrenceRuleIterator::rfcExamples()
{
    QFETCH(QDateTime, dtstart);
    QFETCH(QString, rule);
    QFETCH(QDateTime, to);
    QFETCH(QStringList, exdates);
    QFETCH(DateTimes, expected);

    RecurrenceRuleSet ruleSet;
    ruleSet->rrules.append(RecurrenceRule::fromString(rule));
    for (const QString& exdate : exdates)
        ruleSet->exdates.append(RecurrenceDate::fromString(exdate));

    // Every DTSTART of the section is an occurrence or excluded, so adding it changes nothing.
    QCOMPARE(texts(ruleSet.parse(dtstart, {}, to, 1000, true).dateTimes), texts(expected));
    // In the Friday the 13th row the exclusion matters for one of the two calls: DTSTART, a
    // Tuesday, has to be taken out when it was added, and the rule never gives it by itself.
    QCOMPARE(texts(ruleSet.parse(dtstart, {}, to, 1000, false).dateTimes), texts(expected));

    // A window that begins in the middle gives the rest, whether the rule seeks or counts.
    const int middle = expected.size() / 2;
    // Occurrences before the window still use up COUNT. For ten occurrences the window opens at
    // the sixth, and five must follow, not ten. The list must not be empty, or at() would fail
    // here.
    QCOMPARE(texts(ruleSet.parse(dtstart, expected.at(middle), to, 1000, true).dateTimes),
             texts(expected.mid(middle)));

    if (exdates.isEmpty()) {
        // The iterator is built from one rule and the start and is given no exclusions, so rows
        // with EXDATE are left to the rule set. Asking for one more than expected also proves that
        // COUNT and UNTIL rules stop.
        RecurrenceRuleIterator iterator(ruleSet->rrules.first(), dtstart);
        QCOMPARE(texts(walk(iterator, expected.size() + 1, to)), texts(expected));
    }
}

// Rows for the cases where a simple expansion goes wrong: days before the start, periods without a
// match, set positions, week-numbering years, intervals finer than a day and the forms of UNTIL.
void TestRecurrenceRuleIterator::edgeCases_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<DateTimes>("expected");
    QTest::addColumn<bool>("ends");  // next() gives null after the expected occurrences

    QTest::newRow("daily count 3") << at(2024, 3, 1, 10) << "FREQ=DAILY;COUNT=3"
                                   << on(2024, 3, { 1, 2, 3 }, QTime(10, 0)) << true;
    QTest::newRow("weekly days before the start are passed over")
        << at(2024, 1, 3) << "FREQ=WEEKLY;BYDAY=MO,FR" << on(2024, 1, { 5, 8, 12, 15 }) << false;
    // With INTERVAL 2 the week start decides which Sunday and Monday share a period.
    QTest::newRow("week start Sunday pairs Sunday with the Monday after")
        << at(2024, 1, 7) << "FREQ=WEEKLY;INTERVAL=2;WKST=SU;BYDAY=SU,MO"
        << on(2024, 1, { 7, 8, 21, 22 }) + on(2024, 2, { 4 }) << false;
    // The start, Sunday 7 January, ends the week that began on the 1st, whose Monday is before the
    // start. The next week used is the 15th to the 21st, then the 29th to 4 February.
    QTest::newRow("week start Monday pairs Sunday with the Monday before")
        << at(2024, 1, 7) << "FREQ=WEEKLY;INTERVAL=2;WKST=MO;BYDAY=SU,MO"
        << on(2024, 1, { 7, 15, 21, 29 }) + on(2024, 2, { 4 }) << false;
    QTest::newRow("last Friday of the month")
        << at(2024, 1, 1) << "FREQ=MONTHLY;BYDAY=-1FR"
        << on(2024, 1, { 26 }) + on(2024, 2, { 23 }) + on(2024, 3, { 29 }) + on(2024, 4, { 26 }) << false;
    // A month with four Fridays must give nothing. makeWeekday() alone runs on into the next
    // month: its own rows expect 1 March for the fifth Friday of February 2024. That date must not
    // turn up in this walk.
    QTest::newRow("fifth Friday only in months that have one")
        << at(2024, 1, 1) << "FREQ=MONTHLY;BYDAY=5FR"
        << on(2024, 3, { 29 }) + on(2024, 5, { 31 }) + on(2024, 8, { 30 }) + on(2024, 11, { 29 }) << false;
    QTest::newRow("31st only in months that have it")
        << at(2024, 1, 1) << "FREQ=MONTHLY;BYMONTHDAY=31"
        << on(2024, 1, { 31 }) + on(2024, 3, { 31 }) + on(2024, 5, { 31 }) + on(2024, 7, { 31 })
               + on(2024, 8, { 31 }) + on(2024, 10, { 31 }) + on(2024, 12, { 31 })
        << false;
    QTest::newRow("last day of every month")
        << at(2024, 1, 1) << "FREQ=MONTHLY;BYMONTHDAY=-1"
        << on(2024, 1, { 31 }) + on(2024, 2, { 29 }) + on(2024, 3, { 31 }) + on(2024, 4, { 30 }) << false;
    QTest::newRow("yearly last Monday is in December")
        << at(2024, 1, 1) << "FREQ=YEARLY;BYDAY=-1MO"
        << on(2024, 12, { 30 }) + on(2025, 12, { 29 }) + on(2026, 12, { 28 }) << false;
    QTest::newRow("yearly first Monday is in January")
        << at(2024, 1, 1) << "FREQ=YEARLY;BYDAY=1MO"
        << on(2024, 1, { 1 }) + on(2025, 1, { 6 }) + on(2026, 1, { 5 }) << false;
    QTest::newRow("last day of the year") << at(2024, 1, 1) << "FREQ=YEARLY;BYYEARDAY=-1"
                                          << on(2024, 12, { 31 }) + on(2025, 12, { 31 }) << false;
    QTest::newRow("first and last day of the year")
        << at(2024, 1, 1) << "FREQ=YEARLY;BYYEARDAY=1,-1"
        << on(2024, 1, { 1 }) + on(2024, 12, { 31 }) + on(2025, 1, { 1 }) + on(2025, 12, { 31 }) << false;
    QTest::newRow("last weekday of the month")
        << at(2024, 1, 1) << "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"
        << on(2024, 1, { 31 }) + on(2024, 2, { 29 }) + on(2024, 3, { 29 }) + on(2024, 4, { 30 }) << false;
    // COUNT applies to what BYSETPOS leaves over, not to the candidate weekdays: two occurrences
    // are two months.
    QTest::newRow("last weekday of the month, count 2")
        << at(2024, 1, 1) << "FREQ=MONTHLY;COUNT=2;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"
        << on(2024, 1, { 31 }) + on(2024, 2, { 29 }) << true;
    // The positions count the month's candidates before the start too.
    QTest::newRow("set positions count candidates before the start")
        << at(2024, 1, 17) << "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1,-1"
        << on(2024, 1, { 31 }) + on(2024, 2, { 1, 29 }) << false;
    // The first week's candidates are the 1st to the 5th. Position 1 is Monday the 1st, before the
    // start, and is dropped; position 3 is the 3rd, the start itself. Counting from the start
    // instead would give the 3rd and the 5th.
    QTest::newRow("set positions of the first week count from its first day")
        << at(2024, 1, 3) << "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1,3" << on(2024, 1, { 3, 8, 10, 15 }) << false;
    QTest::newRow("every other day at 9 and 17, start before 9")
        << at(2024, 3, 1, 8) << "FREQ=DAILY;INTERVAL=2;BYHOUR=9,17"
        << times(QDate(2024, 3, 1), { QTime(9, 0), QTime(17, 0) })
               + times(QDate(2024, 3, 3), { QTime(9, 0), QTime(17, 0) })
        << false;
    // The interval counts from the day of the start even though its 9:00 is already past. 1 March
    // still gives 17:00, and the next day used is the 3rd.
    QTest::newRow("every other day at 9 and 17, start after 9")
        << at(2024, 3, 1, 10) << "FREQ=DAILY;INTERVAL=2;BYHOUR=9,17"
        << times(QDate(2024, 3, 1), { QTime(17, 0) }) + times(QDate(2024, 3, 3), { QTime(9, 0), QTime(17, 0) })
        << false;
    QTest::newRow("hourly crosses midnight")
        << at(2024, 3, 1, 22, 30) << "FREQ=HOURLY"
        << times(QDate(2024, 3, 1), { QTime(22, 30), QTime(23, 30) })
               + times(QDate(2024, 3, 2), { QTime(0, 30), QTime(1, 30) })
        << false;
    QTest::newRow("frequency none") << at(2024, 1, 1) << "FREQ=" << DateTimes() << true;
    // 30 February never comes, so next() has to give up and return null instead of searching on.
    // With an empty list and ends set, the test asks for exactly one occurrence.
    QTest::newRow("never matches") << at(2024, 1, 1) << "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30" << DateTimes()
                                   << true;
    // 1 January 2024 matches both MO and 1MO and must still come out once.
    QTest::newRow("every Monday and the first Monday once")
        << at(2024, 1, 1) << "FREQ=MONTHLY;BYDAY=MO,1MO" << on(2024, 1, { 1, 8, 15, 22, 29 }) + on(2024, 2, { 5 })
        << false;
    // A yearly BYMONTHDAY without BYMONTH expands to every month, as RFC 5545 has it.
    QTest::newRow("yearly 15th without month is every month's")
        << at(2024, 1, 15) << "FREQ=YEARLY;BYMONTHDAY=15"
        << on(2024, 1, { 15 }) + on(2024, 2, { 15 }) + on(2024, 3, { 15 }) << false;

    // Periods filter at every interval: a day is one occurrence once.
    QTest::newRow("work week counted once")
        << at(2024, 3, 4) << "FREQ=DAILY;COUNT=10;BYDAY=MO,TU,WE,TH,FR" << run(2024, 3, 4, 8) + run(2024, 3, 11, 15)
        << true;
    QTest::newRow("weekly with month limit")
        << at(2024, 1, 24) << "FREQ=WEEKLY;BYMONTH=1,3" << on(2024, 1, { 24, 31 }) + on(2024, 3, { 6 }) << false;
    // Months and years count from the start; dates that do not exist are skipped.
    QTest::newRow("monthly from the 31st")
        << at(2024, 1, 31) << "FREQ=MONTHLY"
        << on(2024, 1, { 31 }) + on(2024, 3, { 31 }) + on(2024, 5, { 31 }) + on(2024, 7, { 31 })
               + on(2024, 8, { 31 })
        << false;
    QTest::newRow("yearly from 29 February")
        << at(2024, 2, 29) << "FREQ=YEARLY" << on(2024, 2, { 29 }) + on(2028, 2, { 29 }) + on(2032, 2, { 29 })
        << false;
    // Steps of three years meet a multiple of four every twelve years: 2088, 2100, 2112. 2100 is
    // no leap year, so the series is silent for 24 years, and the search must not give up before
    // that.
    QTest::newRow("every third year from 29 February across a century")
        << at(2088, 2, 29) << "FREQ=YEARLY;INTERVAL=3;COUNT=2" << on(2088, 2, { 29 }) + on(2112, 2, { 29 })
        << true;
    // The 28th is a fourth Sunday and the last day of the month only in a February of 28 days that
    // ends on a Sunday. From 1999 to 2010 that means 132 monthly steps, nearly all without a
    // match, so a shorter search limit would lose occurrences.
    QTest::newRow("last day of February on its 4th Sunday, eleven years apart")
        << at(1998, 5, 30) << "FREQ=MONTHLY;COUNT=3;BYMONTHDAY=-1;BYDAY=4SU"
        << on(1999, 2, { 28 }) + on(2010, 2, { 28 }) + on(2021, 2, { 28 }) << true;
    // The start's day, the 31st, must not be applied to February before BYMONTHDAY has replaced
    // it; the month would otherwise be thrown out as a date that does not exist. The next row
    // checks the same for a monthly rule.
    QTest::newRow("yearly month level chooses the day")
        << at(2024, 1, 31) << "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=15" << on(2024, 2, { 15 }) + on(2025, 2, { 15 })
        << false;
    QTest::newRow("monthly month level chooses the day")
        << at(2024, 1, 31) << "FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=15" << on(2024, 2, { 15 }) + on(2025, 2, { 15 })
        << false;
    // Weeks: -1 is the real last week (2025 has 52, 2026 has 53); week 1 takes its December days.
    QTest::newRow("last week of the year")
        << at(2025, 1, 1) << "FREQ=YEARLY;BYWEEKNO=-1;BYDAY=MO" << on(2025, 12, { 22 }) + on(2026, 12, { 28 })
        << false;
    // Week 1 of 2025 begins on Monday 30 December 2024, before the start, so its Thursday comes
    // first. Week 1 of 2026 gives 29 December 2025 and 1 January 2026.
    QTest::newRow("week 1 reaches into December")
        << at(2025, 1, 1) << "FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO,TH"
        << on(2025, 1, { 2 }) + on(2025, 12, { 29 }) + on(2026, 1, { 1 }) + on(2027, 1, { 4, 7 }) << false;
    // With week numbers a year is a week-numbering year: every other one holds whole weeks.
    QTest::newRow("week 1 of every other week-numbering year")
        << at(2013, 1, 1) << "FREQ=YEARLY;INTERVAL=2;BYWEEKNO=1;BYDAY=MO"
        << on(2014, 12, { 29 }) + on(2017, 1, { 2 }) + on(2018, 12, { 31 }) << false;
    // The years used are 2020, 2022 and 2024. The last week of 2020 runs into January, so its
    // Saturday is 2 January 2021 and carries another calendar year than the week.
    QTest::newRow("last week of every other week-numbering year")
        << at(2020, 1, 1) << "FREQ=YEARLY;INTERVAL=2;BYWEEKNO=-1;BYDAY=SA"
        << on(2021, 1, { 2 }) + on(2022, 12, { 31 }) + on(2024, 12, { 28 }) << false;
    // 1 January 2027 lies in week 53 of 2026. The interval still counts from 2027, which gives
    // 2027 and 2029; counting from 2026 would give December 2028 first.
    QTest::newRow("every other week-numbering year counts from the start's calendar year")
        << at(2027, 1, 1) << "FREQ=YEARLY;INTERVAL=2;BYWEEKNO=50;BYDAY=MO"
        << on(2027, 12, { 13 }) + on(2029, 12, { 10 }) << false;
    // The start itself is the Friday of week 53 of 2026, so a search that began with
    // week-numbering year 2027 would miss it. The next year with 53 weeks is 2032.
    QTest::newRow("every year begins with the week-numbering year of the start")
        << at(2027, 1, 1) << "FREQ=YEARLY;BYWEEKNO=53;BYDAY=FR" << on(2027, 1, { 1 }) + on(2032, 12, { 31 }) << false;
    // Position -1 is the last candidate of the whole week-numbering year, not of each week. 2026
    // has 53 weeks, the last from 28 December to 3 January, so its last candidate is Friday 1
    // January 2027.
    QTest::newRow("set position within a week-numbering year")
        << at(2024, 1, 1) << "FREQ=YEARLY;BYWEEKNO=1,-1;BYDAY=MO,FR;BYSETPOS=-1"
        << on(2024, 12, { 27 }) + on(2025, 12, { 26 }) + on(2027, 1, { 1 }) << false;
    QTest::newRow("week number without a weekday takes the start's")
        << at(2024, 1, 3) << "FREQ=YEARLY;BYWEEKNO=20" << on(2024, 5, { 15 }) + on(2025, 5, { 14 }) << false;
    // Fortnights are counted in weeks, without a new start in January. The week of 15 December
    // gives Thursday the 18th, the week of the 29th gives the 29th and 1 January, and the week of
    // 12 January follows.
    QTest::newRow("fortnightly across the new year")
        << at(2025, 12, 18) << "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH"
        << on(2025, 12, { 18, 29 }) + on(2026, 1, { 1, 12, 15 }) << false;
    // Sub-daily rules step by their own interval and are limited by the finer lists.
    QTest::newRow("every second hour")
        << at(2024, 3, 1, 22) << "FREQ=HOURLY;INTERVAL=2"
        << times(QDate(2024, 3, 1), { QTime(22, 0) }) + times(QDate(2024, 3, 2), { QTime(0, 0), QTime(2, 0) })
        << false;
    QTest::newRow("hourly limited to two hours")
        << at(2024, 3, 1, 8, 15) << "FREQ=HOURLY;BYHOUR=9,17"
        << times(QDate(2024, 3, 1), { QTime(9, 15), QTime(17, 15) }) + times(QDate(2024, 3, 2), { QTime(9, 15) })
        << false;
    QTest::newRow("minutely limited by hour and minute")
        << at(2024, 3, 1, 9) << "FREQ=MINUTELY;INTERVAL=15;BYHOUR=10;BYMINUTE=0,30"
        << times(QDate(2024, 3, 1), { QTime(10, 0), QTime(10, 30) }) + times(QDate(2024, 3, 2), { QTime(10, 0) })
        << false;
    // From 9:00 in steps of two minutes the minute stays even, hour after hour, so 1 and 3 are
    // never met. The search must end with null here too.
    QTest::newRow("interval that never reaches the minute")
        << at(2024, 3, 1, 9) << "FREQ=MINUTELY;INTERVAL=2;BYMINUTE=1,3" << DateTimes() << true;
    // The first match is 2,592,003 seconds after the start. Stepping through them one by one would
    // be slow, so the search has to pass over the months, hours and minutes that cannot match.
    QTest::newRow("secondly jumps to the month it may use")
        << at(2024, 3, 1, 23, 59, 58) << "FREQ=SECONDLY;BYMONTH=4;BYHOUR=0;BYMINUTE=0;BYSECOND=1,2"
        << times(QDate(2024, 4, 1), { QTime(0, 0, 1), QTime(0, 0, 2) }) + times(QDate(2024, 4, 2), { QTime(0, 0, 1) })
        << false;
    // UNTIL keeps its time and is inclusive; without "Z" it is a wall-clock value.
    QTest::newRow("UTC until at an occurrence") << at(2024, 3, 1, 10) << "FREQ=DAILY;UNTIL=20240303T100000Z"
                                                << on(2024, 3, { 1, 2, 3 }, QTime(10, 0)) << true;
    // One second decides: UNTIL at 10:00:00 keeps the occurrence of 3 March, 09:59:59 drops it.
    QTest::newRow("UTC until a second before") << at(2024, 3, 1, 10) << "FREQ=DAILY;UNTIL=20240303T095959Z"
                                               << on(2024, 3, { 1, 2 }, QTime(10, 0)) << true;
    QTest::newRow("floating until") << at(2024, 3, 1, 10) << "FREQ=DAILY;UNTIL=20240303T100000"
                                    << on(2024, 3, { 1, 2, 3 }, QTime(10, 0)) << true;
    // 02:30 on 31 March 2024 does not exist in the test's local time; as a wall-clock value it does.
    QTest::newRow("floating until in the hour summer time skips")
        << at(2024, 3, 29, 2, 30) << "FREQ=DAILY;UNTIL=20240331T023000" << on(2024, 3, { 29, 30, 31 }, QTime(2, 30))
        << true;
    QTest::newRow("date until of a full-day series")
        << at(2024, 3, 1, 0) << "FREQ=DAILY;UNTIL=20240303" << on(2024, 3, { 1, 2, 3 }, QTime(0, 0)) << true;
    // There is no month 13, so the text gives no usable limit. The series then goes on as if UNTIL
    // were not there, instead of ending at once.
    QTest::newRow("unreadable until counts as absent")
        << at(2024, 3, 1, 10) << "FREQ=DAILY;UNTIL=20241399" << run(2024, 3, 1, 5, 1, QTime(10, 0)) << false;
}

// A row with ends set asks for one occurrence more than listed, so the walk must meet null.
// Without it the walk stops at the listed number and says nothing about what follows.
void TestRecurrenceRuleIterator::edgeCases()
{
    QFETCH(QDateTime, start);
    QFETCH(QString, rule);
    QFETCH(DateTimes, expected);
    QFETCH(bool, ends);

    RecurrenceRuleIterator iterator(RecurrenceRule::fromString(rule), start);
    QCOMPARE(texts(walk(iterator, expected.size() + (ends ? 1 : 0))), texts(expected));
}

// A caller may go on calling next() after the end. Null must come back again, whether the end was
// reached by COUNT, by a fruitless search or by UNTIL.
void TestRecurrenceRuleIterator::endedSearchStaysEnded()
{
    RecurrenceRuleIterator counted(RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY;COUNT=1")), at(2024, 3, 1));
    QCOMPARE(counted.next(), at(2024, 3, 1));
    QVERIFY(counted.next().isNull());
    QVERIFY(counted.next().isNull());

    // Without UNTIL every call searches its own horizon again and ends.
    RecurrenceRuleIterator impossible(RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30")),
                                      at(2024, 1, 1));
    QVERIFY(impossible.next().isNull());
    QVERIFY(impossible.next().isNull());

    RecurrenceRuleIterator bounded(RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY;UNTIL=20240302T090000Z")),
                                   at(2024, 3, 1));
    // The walk takes 1 and 2 March and then meets the null itself, so the call below is already
    // the second one past the end.
    QCOMPARE(walk(bounded, 5).size(), 2);
    QVERIFY(bounded.next().isNull());
}

void TestRecurrenceRuleIterator::setCurrentGivesTheFullWalk_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDateTime>("from");

    // The moment lies years after the start and falls on no occurrence of these series, so seeking
    // must find the right phase of each interval and not merely stop at a hit.
    const QDateTime from = at(2031, 7, 17, 13, 41, 7);
    QTest::newRow("every third day") << at(2024, 2, 29) << "FREQ=DAILY;INTERVAL=3" << from;
    QTest::newRow("fortnightly, week start Sunday")
        << at(2024, 1, 3) << "FREQ=WEEKLY;INTERVAL=2;WKST=SU;BYDAY=MO,FR,SU" << from;
    QTest::newRow("last weekday every fifth month")
        << at(2024, 1, 31) << "FREQ=MONTHLY;INTERVAL=5;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1" << from;
    QTest::newRow("every third year on 29 February") << at(2024, 2, 29) << "FREQ=YEARLY;INTERVAL=3" << from;
    QTest::newRow("first and last week") << at(2024, 1, 1) << "FREQ=YEARLY;BYWEEKNO=1,-1;BYDAY=MO,SU" << from;
    // Five-hour steps come back to the same hour after five days, so a seek that counted its steps
    // afresh from some later midnight would hit the three hours on the wrong days.
    QTest::newRow("every fifth hour at three hours")
        << at(2024, 1, 1, 0, 20) << "FREQ=HOURLY;INTERVAL=5;BYHOUR=1,7,13" << from;
    // The two finest rows use nearer moments of their own, since the full walk has to step there
    // from the start. This one is a Saturday, the next one falls inside the minute that matches.
    QTest::newRow("every 45 minutes on Saturdays") << at(2024, 1, 1) << "FREQ=MINUTELY;INTERVAL=45;BYDAY=SA"
                                                   << at(2026, 3, 14, 11, 50);
    QTest::newRow("every 7 seconds at noon")
        << at(2024, 1, 1, 11, 59, 3) << "FREQ=SECONDLY;INTERVAL=7;BYHOUR=12;BYMINUTE=0" << at(2025, 6, 3, 12, 0, 30);
    // Seeking to a time before the start must not bring out earlier dates: the first occurrence
    // stays Tuesday 7 May 2024.
    QTest::newRow("window before the start") << at(2024, 5, 5) << "FREQ=WEEKLY;BYDAY=TU" << at(2020, 1, 1);
    // Only 19, 23, 27 and 31 July 2031 are left before UNTIL, so the full walk ends by null and
    // not by its limit of 40.
    QTest::newRow("with until") << at(2024, 1, 1) << "FREQ=DAILY;INTERVAL=4;UNTIL=20310801T090000Z" << from;
}

// Seeking must not change what comes out: the same occurrences at and after from as a walk from
// the start.
void TestRecurrenceRuleIterator::setCurrentGivesTheFullWalk()
{
    QFETCH(QDateTime, start);
    QFETCH(QString, rule);
    QFETCH(QDateTime, from);

    const RecurrenceRule recurrenceRule = RecurrenceRule::fromString(rule);
    RecurrenceRuleIterator full(recurrenceRule, start);
    DateTimes expected;
    for (QDateTime occurrence = full.next(); !occurrence.isNull() && expected.size() < 40; occurrence = full.next()) {
        if (occurrence >= from)
            expected.append(occurrence);
    }
    // With an empty list the second loop would not run either, and two empty lists would compare
    // as equal without testing anything.
    QVERIFY(!expected.isEmpty());

    RecurrenceRuleIterator seeking(recurrenceRule, start);
    seeking.setCurrent(from);
    DateTimes sought;
    for (QDateTime occurrence = seeking.next(); !occurrence.isNull() && sought.size() < expected.size();
         occurrence = seeking.next()) {
        // Occurrences before the moment are allowed after a seek and are dropped here; what must
        // not happen is that one at or after it is lost, moved or repeated. That the seek really
        // saves steps is checked by setCurrentSkipsThePeriodsBefore().
        if (occurrence >= from)
            sought.append(occurrence);
    }
    QCOMPARE(texts(sought), texts(expected));
}

// The walk from the start would take hundreds of millions of steps here.
void TestRecurrenceRuleIterator::setCurrentSkipsThePeriodsBefore()
{
    RecurrenceRuleIterator iterator(RecurrenceRule::fromString(QStringLiteral("FREQ=SECONDLY")), at(2024, 1, 1));
    QElapsedTimer timer;
    timer.start();
    iterator.setCurrent(at(2034, 1, 1, 12, 0, 30));
    // The moment is itself an occurrence and must come out first: setCurrent() includes it, and
    // the next call goes on one second later.
    QCOMPARE(iterator.next(), at(2034, 1, 1, 12, 0, 30));
    QCOMPARE(iterator.next(), at(2034, 1, 1, 12, 0, 31));
    // The time covers the seek and both calls of next(), so putting the long walk off until next()
    // would fail as well. The message shows the milliseconds taken.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

void TestRecurrenceRuleIterator::startIsTakenAsWallClock()
{
    // 31 March 2024 is the change to summer time in the test's time zone; the series keeps 09:00.
    const QDateTime localStart(QDate(2024, 3, 30), QTime(9, 0, 0, 250), Qt::LocalTime);
    RecurrenceRuleIterator iterator(RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY")), localStart);
    // The expected texts are 09:00 with a "Z". The iterator has to take over the local date and
    // time as they stand and label them UTC; a conversion in a zone one hour ahead would give
    // 08:00Z, and another hour after the change.
    QCOMPARE(texts(walk(iterator, 3)), texts(on(2024, 3, { 30, 31 }) + on(2024, 4, { 1 })));
}

// The reference date picks the week, month or year, and the offset picks the weekday inside it: 0
// for the one in the week, positive from the beginning, negative from the end. Days run from 1 for
// Monday to 7 for Sunday, as in QDate.
void TestRecurrenceRuleIterator::makeWeekday_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDate>("reference");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("dayOfWeek");
    QTest::addColumn<QDate>("expected");

    // 17 January 2024 is a Wednesday.
    const QDate wednesday(2024, 1, 17);
    QTest::newRow("Monday of the week") << "FREQ=WEEKLY" << wednesday << 0 << 1 << QDate(2024, 1, 15);
    QTest::newRow("Sunday of a Monday week") << "FREQ=WEEKLY" << wednesday << 0 << 7 << QDate(2024, 1, 21);
    // The week from Sunday the 14th to Saturday the 20th holds the reference, so Sunday is its
    // first day; in a Monday week it is the 21st, the last.
    QTest::newRow("Sunday of a Sunday week") << "FREQ=WEEKLY;WKST=SU" << wednesday << 0 << 7 << QDate(2024, 1, 14);
    QTest::newRow("first Friday of the month") << "FREQ=MONTHLY" << wednesday << 1 << 5 << QDate(2024, 1, 5);
    QTest::newRow("third Monday of the month") << "FREQ=MONTHLY" << wednesday << 3 << 1 << QDate(2024, 1, 15);
    QTest::newRow("last Wednesday of the month") << "FREQ=MONTHLY" << wednesday << -1 << 3 << QDate(2024, 1, 31);
    // The first Friday of February 2024 is the 2nd, and four weeks later is 1 March. The result is
    // not checked against the month, so callers have to do that.
    QTest::newRow("fifth Friday runs past the month") << "FREQ=MONTHLY" << QDate(2024, 2, 10) << 5 << 5
                                                      << QDate(2024, 3, 1);
    // The reference in August is later than the result, as only its year counts. The first Monday
    // of 1997 is 6 January, and 19 weeks later is 19 May.
    QTest::newRow("20th Monday of the year") << "FREQ=YEARLY" << QDate(1997, 8, 1) << 20 << 1 << QDate(1997, 5, 19);
    QTest::newRow("last Monday of the year") << "FREQ=YEARLY" << wednesday << -1 << 1 << QDate(2024, 12, 30);
    // BYMONTH narrows a yearly offset to the reference's month: the last Monday is 29 January
    // here, against 30 December in the row above.
    QTest::newRow("yearly with month counts in the month") << "FREQ=YEARLY;BYMONTH=1" << wednesday << -1 << 1
                                                           << QDate(2024, 1, 29);
    QTest::newRow("unknown day") << "FREQ=MONTHLY" << wednesday << 1 << 0 << QDate();
}

void TestRecurrenceRuleIterator::makeWeekday()
{
    QFETCH(QString, rule);
    QFETCH(QDate, reference);
    QFETCH(int, offset);
    QFETCH(int, dayOfWeek);
    QFETCH(QDate, expected);

    // The start given here does not decide the result: the 1997 row expects a date in 1997, the
    // year of its reference.
    const RecurrenceRuleIterator iterator(RecurrenceRule::fromString(rule), at(2024, 1, 1));
    RecurrenceRule::Weekday weekday;
    weekday.offset = offset;
    weekday.dayOfWeek = dayOfWeek;
    QCOMPARE(iterator.makeWeekday(reference, weekday), expected);
}

void TestRecurrenceRuleIterator::addInterval_data()
{
    QTest::addColumn<QDateTime>("from");
    // The frequency travels through the table as an int, and the test casts it back to the enum.
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("n");
    QTest::addColumn<QDateTime>("expected");

    // Half a minute before midnight on the last day of a month, so that even a small step crosses
    // into the next minute, day and month.
    const QDateTime start = at(2024, 1, 31, 23, 59, 30);
    QTest::newRow("seconds") << start << int(RecurrenceRule::Secondly) << 45 << at(2024, 2, 1, 0, 0, 15);
    QTest::newRow("minutes") << start << int(RecurrenceRule::Minutely) << 2 << at(2024, 2, 1, 0, 1, 30);
    QTest::newRow("hours") << start << int(RecurrenceRule::Hourly) << 25 << at(2024, 2, 2, 0, 59, 30);
    QTest::newRow("days") << start << int(RecurrenceRule::Daily) << 29 << at(2024, 2, 29, 23, 59, 30);
    QTest::newRow("weeks backwards") << start << int(RecurrenceRule::Weekly) << -5 << at(2023, 12, 27, 23, 59, 30);
    // January has a 31st and February 2024 does not, so the day is cut to the 29th. This differs
    // from a walk: a monthly rule from the 31st skips February altogether.
    QTest::newRow("month to a shorter month") << start << int(RecurrenceRule::Monthly) << 1
                                              << at(2024, 2, 29, 23, 59, 30);
    // Two months in one step give 31 March. Two single steps would stop at 29 February and give 29
    // March, so repeated steps have to be counted from the first date and not from the last
    // result.
    QTest::newRow("two months") << start << int(RecurrenceRule::Monthly) << 2 << at(2024, 3, 31, 23, 59, 30);
    QTest::newRow("year from 29 February") << at(2024, 2, 29) << int(RecurrenceRule::Yearly) << 1 << at(2025, 2, 28);
    // Without a frequency there is no unit to add, so the date comes back unchanged whatever n is.
    QTest::newRow("none") << start << int(RecurrenceRule::None) << 3 << start;
}

void TestRecurrenceRuleIterator::addInterval()
{
    QFETCH(QDateTime, from);
    QFETCH(int, frequency);
    QFETCH(int, n);
    QFETCH(QDateTime, expected);

    QCOMPARE(RecurrenceRuleIterator::addInterval(from, RecurrenceRule::Frequency(frequency), n), expected);
}

// The program runs with a core application and needs no display.
QTEST_GUILESS_MAIN(TestRecurrenceRuleIterator)
#include "tst_recurrenceruleiterator.moc"
