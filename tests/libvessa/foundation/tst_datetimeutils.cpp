/*
 * Checks a library of date and time helpers against written-out German texts and epoch seconds
 * computed for Berlin local time. Most tests come in pairs: a _data slot fills a table, and the
 * slot of the same name runs once per row, fetches the columns by name and compares one call with
 * the expected value. The texts and ranges that depend on the current time read LocalClock, which
 * is pinned to Wednesday 17 June 2026, 10:15:30 before the first test and released after the last.
 * Rows for those texts are built from the same pinned date. Many test slots carry the name of the
 * free function they test, so the calls inside the class need a leading "::".
 */
#include "foundation/datetimeutils.h"
#include "foundation/localclock.h"

#include <QJsonObject>
#include <QLocale>
#include <QTest>

#include <functional>

using std::chrono::seconds;

using PeriodFunction = std::function<qint64(qint64, int)>;
// QTest stores each table cell through Qt's meta-type system, so the function type must be
// registered before it can be a column type in addColumn and QFETCH.
Q_DECLARE_METATYPE(PeriodFunction)

namespace {

// Runs with TZ=Europe/Berlin and a German system locale (see CMakeLists.txt). Names are written
// out here so that a wrong locale or format shows up as a wrong text.
const char* const germanWeekdays[] = {"", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
// Entry 0 is a filler because QDate counts months and weekdays from 1; date.month() can then index
// the table directly. For an invalid date Qt returns 0, which picks the filler instead of reading
// outside the array.
const char* const germanMonths[] = {"", "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli",
                                    "August", "September", "Oktober", "November", "Dezember"};
// Names of up to four letters (März, Mai, Juni, Juli) stay whole and carry no dot, while the
// shortened ones bring their own.
const char* const germanShortMonths[] = {"", "Jan.", "Feb.", "März", "Apr.", "Mai", "Juni", "Juli",
                                         "Aug.", "Sept.", "Okt.", "Nov.", "Dez."};

// Looks the name up by Qt's weekday number, Monday = 1 to Sunday = 7, without asking QLocale, so
// the expected text does not depend on the locale under test.
QString weekday(const QDate& date)
{
    return QString::fromUtf8(germanWeekdays[date.dayOfWeek()]);
}

QString weekdayDayMonth(const QDate& date)
{
    // The weekday goes in first and the later arg() calls fill the next lowest marker. This works
    // because none of the names contains a percent sign. For 9 June 2026 the result is "Dienstag
    // 9. Juni", without a comma and without a year.
    return QStringLiteral("%1 %2. %3").arg(weekday(date)).arg(date.day()).arg(QString::fromUtf8(germanMonths[date.month()]));
}

// The form expected for dates outside the current year: the year is added and the weekday dropped,
// as in "5. März 2025".
QString dayMonthYear(const QDate& date)
{
    return QStringLiteral("%1. %2 %3").arg(date.day()).arg(QString::fromUtf8(germanMonths[date.month()])).arg(date.year());
}

// Text without an offset is parsed as local time, so the result depends on the process running in
// the Berlin zone. "2026-03-29T00:00:00" is still winter time (UTC+1) and gives 1774738800.
qint64 localSeconds(const char* isoLocal)
{
    return QDateTime::fromString(QString::fromLatin1(isoLocal), Qt::ISODate).toSecsSinceEpoch();
}

// Pass text without a zone suffix; a trailing Z would produce a UTC value instead of a local one.
QDateTime local(const char* isoLocal)
{
    return QDateTime::fromString(QString::fromLatin1(isoLocal), Qt::ISODate);
}

// The text must end in Z. Without it the value would first be read as Berlin time and then shifted
// by one or two hours.
QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

// Needs both parts: the week number alone recurs every year, and the year alone says nothing about
// the week. Because the calendar year is compared, 31 December 2026 and 1 January 2027 do not
// match, although both lie in ISO week 53.
bool sameYearAndWeek(const QDate& a, const QDate& b)
{
    return a.year() == b.year() && a.weekNumber() == b.weekNumber();
}

// A date 2 to 6 days from today in today's week and year, trying the given direction; invalid
// when the week has none (such as on Mondays looking back).
QDate otherDayOfThisWeek(const QDate& today, int direction)
{
    // Starts at 2 because today and its direct neighbours have texts of their own (Heute, Morgen,
    // Gestern), and ends at 6, the distance from Monday to Sunday. From Wednesday 17 June 2026 it
    // finds Monday 15 June going back and Friday 19 June going forward.
    for (int k = 2; k <= 6; ++k) {
        const QDate candidate = today.addDays(direction * k);
        if (sameYearAndWeek(candidate, today))
            return candidate;
    }
    // Callers have to test isValid() before they build a row from the result.
    return QDate();
}

// A date in today's year but another week, at least two days away.
QDate otherWeekOfThisYear(const QDate& today)
{
    // Eight days is more than a week, so the candidate can share neither today's week nor its
    // neighbouring days.
    for (int k = 8; k <= 20; ++k) {
        // Looks back first and forward second, so a date close to either end of the year still
        // finds a match: from 3 January, eight days back is 26 December of the year before, but 11
        // January fits. From the pinned 17 June the result is 9 June.
        for (int direction : {-1, 1}) {
            const QDate candidate = today.addDays(direction * k);
            if (candidate.year() == today.year())
                return candidate;
        }
    }
    return QDate();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase before and
// cleanupTestCase after all others. A slot ending in _data is not a test itself; it is called
// before the slot whose name it extends, so both names must stay in step. Moving a declaration
// changes the run order.
class TestDateTimeUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void pinnedClockDrivesTheTexts();
    // First, before anything else in this test uses the library's locale.
    void localeIsTakenAtLoad();

    void utcTextFormWritesWallClock();
    void utcTextFormReadsUtc_data();
    void utcTextFormReadsUtc();
    void utcTextFormRejects_data();
    void utcTextFormRejects();

    void secondsUntilPeriods_data();
    void secondsUntilPeriods();
    void hoursOnEpochScale_data();
    void hoursOnEpochScale();
    void periodStarts();

    void roundSecondsToHours_data();
    void roundSecondsToHours();
    void weekInMonth_data();
    void weekInMonth();

    void dateFromUserInput_data();
    void dateFromUserInput();
    void timeFromISOString_data();
    void timeFromISOString();
    void isoTimeFromUserInput_data();
    void isoTimeFromUserInput();
    void timeToIsoString();
    void localShortDurationText_data();
    void localShortDurationText();

    void rangeFromFilterScales_data();
    void rangeFromFilterScales();
    void rangeFromFilterUser_data();
    void rangeFromFilterUser();
    void rangeFromFilterUnreadableUserRangeIsToday();

    void prettyPrintDate_data();
    void prettyPrintDate();
    void prettyPrintDaysSince_data();
    void prettyPrintDaysSince();
    void prettyPrintMailTimestamp_data();
    void prettyPrintMailTimestamp();
    void prettyPrintTimestampMinutes_data();
    void prettyPrintTimestampMinutes();
    void prettyPrintTimestampAt_data();
    void prettyPrintTimestampAt();
};

// Checks the environment that all expected texts rely on, then pins the clock. If a comparison
// fails here, Qt Test skips the test functions, so a wrong locale is reported once and not as a
// long series of wrong texts.
void TestDateTimeUtils::initTestCase()
{
    // Qt takes the system locale's name from LANG/LC_ALL; no installed glibc locale is needed.
    QCOMPARE(QLocale::system().name(), QStringLiteral("de_DE"));
    // The default locale is checked apart from the system locale, because code may use either and
    // QLocale::setDefault can make them differ.
    QCOMPARE(QLocale().name(), QStringLiteral("de_DE"));
    // Every relative text reads the one clock; pinned, no row flips at midnight or at a week's end.
    LocalClock::setNow(QDateTime(QDate(2026, 6, 17), QTime(10, 15, 30)));
}

void TestDateTimeUtils::cleanupTestCase()
{
    // Releases the time pinned in initTestCase, so the fixed date does not outlive this test
    // object.
    LocalClock::reset();
}

// Shows that the functions called without a "now" argument take the pinned time and not the
// machine's clock: with the real date these fixed inputs would give other texts.
void TestDateTimeUtils::pinnedClockDrivesTheTexts()
{
    QCOMPARE(::prettyPrintDate(QDate(2026, 6, 16)), QStringLiteral("Gestern"));
    // From 14 June 23:00 to 17 June 10:15:30 fewer than 60 hours pass, yet the expected count is
    // 3, because calendar days are counted and not full spans of 24 hours.
    QCOMPARE(::prettyPrintDaysSince(QDateTime(QDate(2026, 6, 14), QTime(23, 0))), QStringLiteral("vor 3 Tagen"));
    // From 10:13:00 to the pinned 10:15:30 are 150 seconds, which counts as two full minutes.
    QCOMPARE(::prettyPrintTimestamp(QDateTime(QDate(2026, 6, 17), QTime(10, 13, 0))), QStringLiteral("vor 2 Minuten"));
}

void TestDateTimeUtils::utcTextFormWritesWallClock()
{
    // The 999 milliseconds are cut off; rounding would have given second 54.
    QCOMPARE(utcDateTimeToString(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 999), Qt::UTC)),
             QStringLiteral("2026-03-14 09:26:53"));
    // A local value is written as its local wall-clock time, unconverted.
    QCOMPARE(utcDateTimeToString(QDateTime(QDate(2026, 3, 14), QTime(10, 26, 53), Qt::LocalTime)),
             QStringLiteral("2026-03-14 10:26:53"));
    // The year is padded to four digits, which keeps the text at a fixed width.
    QCOMPARE(utcDateTimeToString(QDateTime(QDate(987, 1, 2), QTime(3, 4, 5), Qt::UTC)),
             QStringLiteral("0987-01-02 03:04:05"));
    // An invalid value gives an empty text rather than a text with zeros in it.
    QCOMPARE(utcDateTimeToString(QDateTime()), QString());
}

void TestDateTimeUtils::utcTextFormReadsUtc_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("epoch");

    // Checks by hand: 09:00:00 UTC on this day is 1773478800, and 26 minutes 53 seconds add 1613.
    QTest::newRow("plain") << QStringLiteral("2026-03-14 09:26:53") << qint64(1773480413);
    // Around the Berlin clock changes: the instant of the change, a wall-clock time that does not
    // exist locally, and one that exists twice locally.
    QTest::newRow("spring change hour") << QStringLiteral("2026-03-29 01:30:00") << qint64(1774747800);
    // Berlin clocks jump from 02:00 to 03:00 on this day. The value must still be exactly 3600
    // seconds after the row above, which fails if the text passes through local time on the way.
    QTest::newRow("spring local gap") << QStringLiteral("2026-03-29 02:30:00") << qint64(1774751400);
    QTest::newRow("autumn change hour") << QStringLiteral("2026-10-25 01:30:00") << qint64(1792891800);
    // 02:30 occurs twice in Berlin on this day, but only once in UTC, so there is one right
    // answer: 3600 seconds after the row above.
    QTest::newRow("autumn local repeat") << QStringLiteral("2026-10-25 02:30:00") << qint64(1792895400);
}

void TestDateTimeUtils::utcTextFormReadsUtc()
{
    QFETCH(QString, text);
    QFETCH(qint64, epoch);

    const QDateTime value = utcDateTimeFromString(text);
    QVERIFY(value.isValid());
    // Checked separately, because a local value for the same instant would have the same epoch
    // seconds and pass the next comparison.
    QCOMPARE(value.timeSpec(), Qt::UTC);
    QCOMPARE(value.toSecsSinceEpoch(), epoch);
    // Writing the parsed value must give back the input exactly. The next line does the same from
    // a value built out of the epoch number, so the writer is also tested without the parser.
    QCOMPARE(utcDateTimeToString(value), text);
    QCOMPARE(utcDateTimeToString(QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC)), text);
}

// Accepted is one form only, four-digit year to two-digit second with a single blank in the
// middle. The rows break it in one way each: other order, other separator, something added, a
// digit missing, or fields that have the right shape but name no real date or time.
void TestDateTimeUtils::utcTextFormRejects_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("german date") << QStringLiteral("14.03.2026");
    QTest::newRow("iso T") << QStringLiteral("2026-03-14T09:26:53");
    QTest::newRow("zone suffix") << QStringLiteral("2026-03-14 09:26:53Z");
    QTest::newRow("short hour") << QStringLiteral("2026-03-14 9:26:53");
    QTest::newRow("leading blank") << QStringLiteral(" 2026-03-14 09:26:53");
    QTest::newRow("30 February") << QStringLiteral("2026-02-30 10:00:00");
    QTest::newRow("hour 24") << QStringLiteral("2026-03-14 24:00:00");
    // U+0663 is an Arabic-Indic digit. Unicode-aware digit tests accept it, so this row demands a
    // check for 0 to 9 only.
    QTest::newRow("non-ascii digit") << QStringLiteral("2026-03-14 09:26:5\u0663");
}

void TestDateTimeUtils::utcTextFormRejects()
{
    QFETCH(QString, text);
    QVERIFY(!utcDateTimeFromString(text).isValid());
    // isNull() asks for more than !isValid(): neither a date nor a time may be set in the result.
    QVERIFY(utcDateTimeFromString(QString()).isNull());
    QVERIFY(utcDateTimeFromString(QStringLiteral("")).isNull());
}

// The expected values are the seconds from t to the start of the n-th period after the one
// containing t. With n = 0 that is the start of the current period, so the result is zero or
// negative. Spans that cross 29 March 2026 are 3600 seconds shorter than their number of days
// suggests.
void TestDateTimeUtils::secondsUntilPeriods_data()
{
    using Fn = PeriodFunction;
    QTest::addColumn<Fn>("function");
    QTest::addColumn<qint64>("t");
    QTest::addColumn<int>("n");
    QTest::addColumn<qint64>("expected");

    // Wrapping the functions in one common type lets a single column hold them, and a single test
    // body call them.
    const Fn days = secondsUntilDays;
    const Fn weeks = secondsUntilWeeks;
    const Fn months = secondsUntilMonths;
    const Fn quarters = secondsUntilQuarters;
    const Fn years = secondsUntilYears;

    // 2026-03-29 has 23 hours in Berlin, 2026-10-25 has 25.
    QTest::newRow("day of 23 h") << days << localSeconds("2026-03-29T00:00:00") << 1 << qint64(82800);
    QTest::newRow("day of 25 h") << days << localSeconds("2026-10-25T00:00:00") << 1 << qint64(90000);
    // One normal day and one of 23 hours: 86400 + 82800 = 169200.
    QTest::newRow("two days over change") << days << localSeconds("2026-03-28T00:00:00") << 2 << qint64(169200);
    QTest::newRow("day n=0 at midnight") << days << localSeconds("2026-03-29T00:00:00") << 0 << qint64(0);
    // Only 11 hours lie between midnight and noon on this day, hence -39600 and not -43200.
    QTest::newRow("day n=0 at noon") << days << localSeconds("2026-03-29T12:00:00") << 0 << qint64(-39600);
    QTest::newRow("next midnight from noon") << days << localSeconds("2026-03-29T12:00:00") << 1 << qint64(43200);
    // Wednesday noon to Monday midnight is four and a half days, 388800 seconds, less the hour
    // lost on Sunday: 385200.
    QTest::newRow("week from Wednesday") << weeks << localSeconds("2026-03-25T12:00:00") << 1 << qint64(385200);
    QTest::newRow("week n=0 is Monday") << weeks << localSeconds("2026-03-25T12:00:00") << 0 << qint64(-216000);
    // Weeks start on Monday, so from Sunday noon the next one is 12 hours away.
    QTest::newRow("week from Sunday") << weeks << localSeconds("2026-03-29T12:00:00") << 1 << qint64(43200);
    QTest::newRow("month") << months << localSeconds("2026-03-15T12:00:00") << 1 << qint64(1422000);
    // Goes to 1 February: 42.5 days back, all in winter time, so no hour is missing.
    QTest::newRow("month back") << months << localSeconds("2026-03-15T12:00:00") << -1 << qint64(-3672000);
    // Counts months from November to January of the next year: 31.5 days. Starting on the 30th
    // must not matter, since the target is the first of a month.
    QTest::newRow("month over year") << months << localSeconds("2026-11-30T12:00:00") << 2 << qint64(2721600);
    // The quarter of 20 May starts on 1 April, 49.5 days earlier.
    QTest::newRow("quarter n=0") << quarters << localSeconds("2026-05-20T12:00:00") << 0 << qint64(-4276800);
    QTest::newRow("quarter") << quarters << localSeconds("2026-05-20T12:00:00") << 1 << qint64(3585600);
    QTest::newRow("quarter over year") << quarters << localSeconds("2026-12-31T23:59:59") << 1 << qint64(1);
    QTest::newRow("year last second") << years << localSeconds("2026-12-31T23:59:59") << 1 << qint64(1);
    // 165.5 days back to 1 January are 14299200 seconds, less the 3600 of the spring change.
    QTest::newRow("year n=0") << years << localSeconds("2026-06-15T12:00:00") << 0 << qint64(-14295600);
}

void TestDateTimeUtils::secondsUntilPeriods()
{
    QFETCH(PeriodFunction, function);
    QFETCH(qint64, t);
    QFETCH(int, n);
    QFETCH(qint64, expected);
    QCOMPARE(function(t, n), expected);
}

// Hours and minutes are fixed steps of 3600 and 60 seconds on the epoch scale, so no time zone
// enters here. A t that lies on a boundary is followed by a full step: the next hour after
// 09:00:00 is 3600 seconds away, not 0.
void TestDateTimeUtils::hoursOnEpochScale_data()
{
    QTest::addColumn<qint64>("t");
    QTest::addColumn<int>("n");
    QTest::addColumn<qint64>("hours");
    QTest::addColumn<qint64>("nextHour");
    QTest::addColumn<qint64>("nextMinute");

    const qint64 fullHour = 1773478800; // 2026-03-14 09:00:00 UTC
    QTest::newRow("full hour") << fullHour << 1 << qint64(3600) << qint64(3600) << qint64(60);
    QTest::newRow("full hour n=0") << fullHour << 0 << qint64(0) << qint64(3600) << qint64(60);
    // With n = -2 the result is 0, not a negative span as in the functions for days and longer
    // periods.
    QTest::newRow("negative n") << fullHour + 10 << -2 << qint64(0) << qint64(3590) << qint64(50);
    QTest::newRow("one past") << fullHour + 1 << 1 << qint64(3599) << qint64(3599) << qint64(59);
    // The third full hour from here: 3 * 3600 less the one second already gone.
    QTest::newRow("three hours") << fullHour + 1 << 3 << qint64(10799) << qint64(3599) << qint64(59);
    QTest::newRow("last second") << fullHour + 3599 << 1 << qint64(1) << qint64(1) << qint64(1);
    QTest::newRow("epoch") << qint64(0) << 1 << qint64(3600) << qint64(3600) << qint64(60);
}

void TestDateTimeUtils::hoursOnEpochScale()
{
    QFETCH(qint64, t);
    QFETCH(int, n);
    QFETCH(qint64, hours);
    QFETCH(qint64, nextHour);
    QFETCH(qint64, nextMinute);
    QCOMPARE(secondsUntilHours(t, n), hours);
    QCOMPARE(secondsUntilNextHour(t), nextHour);
    QCOMPARE(secondsUntilNextMinute(t), nextMinute);
}

// Tests the functions that return the start of a period as a date and time, then those that return
// it as epoch seconds. The inputs are chosen at edges: a Sunday, a Monday, the 31st, and the day
// of the spring clock change.
void TestDateTimeUtils::periodStarts()
{
    const QDate sunday(2026, 3, 29);
    QCOMPARE(nextDay(sunday, 1), QDateTime(QDate(2026, 3, 30), QTime(0, 0)));
    QCOMPARE(nextDay(sunday, -29), QDateTime(QDate(2026, 2, 28), QTime(0, 0)));
    QCOMPARE(nextWeek(sunday, 1), QDateTime(QDate(2026, 3, 30), QTime(0, 0)));
    QCOMPARE(nextWeek(sunday, 0), QDateTime(QDate(2026, 3, 23), QTime(0, 0)));
    // A Monday is the start of its own week, so n = 0 must not step back to the Monday before.
    QCOMPARE(nextWeek(QDate(2026, 3, 23), 0), QDateTime(QDate(2026, 3, 23), QTime(0, 0)));
    // The count runs over months and not over days: 31 January plus one gives 1 February, although
    // February has no 31st.
    QCOMPARE(nextMonth(QDate(2026, 1, 31), 1), QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
    QCOMPARE(nextMonth(QDate(2026, 1, 31), -1), QDateTime(QDate(2025, 12, 1), QTime(0, 0)));
    QCOMPARE(nextYear(QDate(2026, 8, 17), 1), QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
    QCOMPARE(nextYear(QDate(2026, 8, 17), -1), QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    // QDateTime compares instants, so a UTC value for the same moment would pass the comparisons
    // above; the time spec is therefore checked on its own.
    QCOMPARE(nextDay(sunday, 1).timeSpec(), Qt::LocalTime);

    // Sunday 2026-03-29 12:00 CEST; its week began on Monday 23 March (CET).
    const qint64 t = 1774778400;
    // t is noon on the 23-hour day, so its midnight is 11 hours or 39600 seconds earlier.
    QCOMPARE(beginOfDay(t), qint64(1774738800));
    // Six and a half days less the lost hour: 561600 - 3600 = 558000 seconds before t. Subtracting
    // whole days of 86400 seconds would miss it by that hour.
    QCOMPARE(beginOfWeek(t), qint64(1774220400));
    QCOMPARE(beginOfMonth(t), qint64(1772319600));
    QCOMPARE(beginOfWeek(1774220400), qint64(1774220400));
}

// The duration is first raised to a full multiple of the step, then converted to hours with two
// decimals. 901 seconds with a step of 900 become 1800, which is 0.5 hours. A step of zero or less
// leaves the duration as it is.
void TestDateTimeUtils::roundSecondsToHours_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<double>("hours");

    QTest::newRow("up to quarter hour") << qint64(100) << qint64(900) << 0.25;
    // 100 / 3600 is 0.0278, which rounds to 0.03.
    QTest::newRow("no step") << qint64(100) << qint64(0) << 0.03;
    QTest::newRow("exact multiple") << qint64(900) << qint64(900) << 0.25;
    QTest::newRow("one past multiple") << qint64(901) << qint64(900) << 0.5;
    // 18 seconds are exactly 0.005 hours and go up to 0.01; the 17 seconds in the next row are
    // just under the half and give 0.
    QTest::newRow("half rounds away") << qint64(18) << qint64(0) << 0.01;
    QTest::newRow("below half") << qint64(17) << qint64(0) << 0.0;
    QTest::newRow("negative step ignored") << qint64(5400) << qint64(-900) << 1.5;
    QTest::newRow("zero") << qint64(0) << qint64(900) << 0.0;
    // A negative duration counts as no time at all; it is not rounded towards or away from zero.
    QTest::newRow("negative") << qint64(-3600) << qint64(900) << 0.0;
}

void TestDateTimeUtils::roundSecondsToHours()
{
    QFETCH(qint64, duration);
    QFETCH(qint64, step);
    QFETCH(double, hours);
    // QCOMPARE compares doubles with a small tolerance, so values such as 0.03 need not match to
    // the last bit.
    QCOMPARE(::roundSecondsToHours(seconds(duration), seconds(step)), hours);
}

// The week is the block of seven days counted from the 1st, whatever the weekday: days 1 to 7 give
// 1, days 8 to 14 give 2. In March 2026 the 1st is a Sunday, so counting calendar weeks would
// already put the 7th in another week than the 1st.
void TestDateTimeUtils::weekInMonth_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("week");

    QTest::newRow("1st") << QDate(2026, 3, 1) << 1;
    QTest::newRow("7th") << QDate(2026, 3, 7) << 1;
    QTest::newRow("8th") << QDate(2026, 3, 8) << 2;
    QTest::newRow("second Tuesday") << QDate(2026, 3, 10) << 2;
    QTest::newRow("28th") << QDate(2026, 3, 28) << 4;
    QTest::newRow("29th") << QDate(2026, 3, 29) << 5;
    QTest::newRow("31st") << QDate(2026, 3, 31) << 5;
    QTest::newRow("invalid") << QDate() << 0;
}

void TestDateTimeUtils::weekInMonth()
{
    QFETCH(QDate, date);
    QFETCH(int, week);
    QCOMPARE(::weekInMonth(date), week);
}

// Input is read as day, month, year; parts left out come from the fallback date, and parts out of
// range are pulled to the nearest allowed value instead of being refused. The fallback itself is
// returned when there is nothing to read.
void TestDateTimeUtils::dateFromUserInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("fallback");
    QTest::addColumn<QDate>("expected");

    const QDate fallback(2025, 6, 15);
    QTest::newRow("day and month") << QStringLiteral("5.3.") << fallback << QDate(2025, 3, 5);
    QTest::newRow("day only") << QStringLiteral("5") << fallback << QDate(2025, 6, 5);
    // The day is limited to the length of the month that was typed: 2024 is a leap year, so 31
    // becomes 29. In the next row month and year come from the fallback, and February 2025 ends on
    // the 28th.
    QTest::newRow("31 February clamps") << QStringLiteral("31.2.24") << fallback << QDate(2024, 2, 29);
    QTest::newRow("day clamps to month") << QStringLiteral("31") << QDate(2025, 2, 10) << QDate(2025, 2, 28);
    QTest::newRow("month clamps") << QStringLiteral("13.13.") << fallback << QDate(2025, 12, 13);
    QTest::newRow("three-digit year") << QStringLiteral("1.1.150") << fallback << QDate(1950, 1, 1);
    // Two-digit years up to 49 belong to the 2000s; from 50 on they belong to the 1900s, as the
    // next row shows.
    QTest::newRow("year 49") << QStringLiteral("1.1.49") << fallback << QDate(2049, 1, 1);
    QTest::newRow("year 50") << QStringLiteral("1.1.50") << fallback << QDate(1950, 1, 1);
    QTest::newRow("year above range") << QStringLiteral("1.1.3000") << fallback << QDate(2100, 1, 1);
    QTest::newRow("four-digit year") << QStringLiteral("05.03.2024") << fallback << QDate(2024, 3, 5);
    // Full short-format input: two-digit years follow the same window, not 19yy.
    QTest::newRow("short format 49") << QStringLiteral("01.01.49") << fallback << QDate(2049, 1, 1);
    QTest::newRow("short format 24") << QStringLiteral("01.03.24") << fallback << QDate(2024, 3, 1);
    QTest::newRow("short format 75") << QStringLiteral("15.08.75") << fallback << QDate(1975, 8, 15);
    // The digits alone would be 5 and 2024, with no month between them, so the written month name
    // has to be understood as well.
    QTest::newRow("long form") << QStringLiteral("5. März 2024") << fallback << QDate(2024, 3, 5);
    QTest::newRow("fourth run ignored") << QStringLiteral("1.2.3.4") << fallback << QDate(2003, 2, 1);
    QTest::newRow("empty") << QString() << fallback << fallback;
    QTest::newRow("no digits") << QStringLiteral("abc") << fallback << fallback;
    // Day and month are given, but neither the text nor the fallback has a year, so the result is
    // invalid rather than guessed.
    QTest::newRow("no year anywhere") << QStringLiteral("5.3.") << QDate() << QDate();
    QTest::newRow("year typed, no fallback") << QStringLiteral("5.3.24") << QDate() << QDate(2024, 3, 5);
}

void TestDateTimeUtils::dateFromUserInput()
{
    QFETCH(QString, text);
    QFETCH(QDate, fallback);
    QFETCH(QDate, expected);
    QCOMPARE(::dateFromUserInput(text, fallback), expected);
}

// Valid are nine digits, HHmmss and three for the milliseconds, or twelve, where the last six hold
// the milliseconds as a number. All other lengths and characters give an invalid time.
void TestDateTimeUtils::timeFromISOString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("expected");

    QTest::newRow("nine digits") << QStringLiteral("093015250") << QTime(9, 30, 15, 250);
    QTest::newRow("six-digit millis") << QStringLiteral("093015000250") << QTime(9, 30, 15, 250);
    // The last six digits read as 250000 milliseconds, which is more than 999. They are not taken
    // as microseconds.
    QTest::newRow("six-digit too large") << QStringLiteral("093015250000") << QTime();
    QTest::newRow("last of day") << QStringLiteral("235959999") << QTime(23, 59, 59, 999);
    QTest::newRow("hour 24") << QStringLiteral("240000000") << QTime();
    QTest::newRow("seven digits") << QStringLiteral("0930152") << QTime();
    QTest::newRow("ten digits") << QStringLiteral("0930152500") << QTime();
    QTest::newRow("separators") << QStringLiteral("09:30:15.250") << QTime();
    QTest::newRow("letter") << QStringLiteral("09301525a") << QTime();
    // A regular expression ending in "$" would accept a final newline; this row requires the match
    // to cover the whole text.
    QTest::newRow("trailing newline") << QStringLiteral("093015250\n") << QTime();
    QTest::newRow("empty") << QString() << QTime();
}

void TestDateTimeUtils::timeFromISOString()
{
    QFETCH(QString, text);
    QFETCH(QTime, expected);
    QCOMPARE(::timeFromISOString(text), expected);
}

// One or two digits are the hour; with three or four, the last two are the minutes, so "930" is
// 09:30. The result is always in the nine-digit form or the unchanged fallback.
void TestDateTimeUtils::isoTimeFromUserInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("hour") << QStringLiteral("9") << QStringLiteral("090000000");
    QTest::newRow("two digits") << QStringLiteral("12") << QStringLiteral("120000000");
    QTest::newRow("three digits") << QStringLiteral("930") << QStringLiteral("093000000");
    QTest::newRow("four digits") << QStringLiteral("1230") << QStringLiteral("123000000");
    QTest::newRow("short format") << QStringLiteral("12:30") << QStringLiteral("123000000");
    QTest::newRow("nine-digit form") << QStringLiteral("093015250") << QStringLiteral("093015250");
    QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("fallback");
    QTest::newRow("empty") << QString() << QStringLiteral("fallback");
    // Minute 75 does not exist. It is neither limited to 59 nor carried into the next hour, unlike
    // the clamping of typed dates.
    QTest::newRow("bad minutes") << QStringLiteral("1275") << QStringLiteral("fallback");
}

void TestDateTimeUtils::isoTimeFromUserInput()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The fallback is a word that cannot be a time, so a row shows clearly whether it was
    // returned.
    QCOMPARE(::isoTimeFromUserInput(text, QStringLiteral("fallback")), expected);
}

void TestDateTimeUtils::timeToIsoString()
{
    QCOMPARE(::timeToIsoString(QTime(9, 30)), QStringLiteral("093000000"));
    // The milliseconds are padded to three digits; a plain 7 would make the text too short to be
    // read back.
    QCOMPARE(::timeToIsoString(QTime(23, 59, 59, 7)), QStringLiteral("235959007"));
    QCOMPARE(::timeToIsoString(QTime()), QString());
    // Reads back what was just written, so both directions are held to the same format, including
    // the leading zeros.
    QCOMPARE(::timeFromISOString(::timeToIsoString(QTime(0, 0, 1, 20))), QTime(0, 0, 1, 20));
}

// Below one hour the text has whole minutes, rounded down; from 3600 seconds on it has hours with
// at most two decimals, a German decimal comma and no trailing zeros.
void TestDateTimeUtils::localShortDurationText_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("expected");

    QTest::newRow("59 s") << qint64(59) << QStringLiteral("0 Min.");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0 Min.");
    // 3599 seconds stay at 59 minutes; rounding up would show "60 Min." just before the unit
    // changes.
    QTest::newRow("59 min") << qint64(3599) << QStringLiteral("59 Min.");
    QTest::newRow("one hour") << qint64(3600) << QStringLiteral("1 Std.");
    QTest::newRow("1.25 h") << qint64(4500) << QStringLiteral("1,25 Std.");
    QTest::newRow("1.5 h") << qint64(5400) << QStringLiteral("1,5 Std.");
    QTest::newRow("2 h") << qint64(7200) << QStringLiteral("2 Std.");
    // Dropping trailing zeros must stop at the decimal comma, otherwise 10 hours would turn into
    // 1.
    QTest::newRow("10 h keeps its zero") << qint64(36000) << QStringLiteral("10 Std.");
    QTest::newRow("rounds to two decimals") << qint64(3601) << QStringLiteral("1 Std.");
    QTest::newRow("1200 h grouped") << qint64(4320000) << QStringLiteral("1.200 Std.");
}

void TestDateTimeUtils::localShortDurationText()
{
    QFETCH(qint64, duration);
    QFETCH(QString, expected);
    QCOMPARE(::localShortDurationText(seconds(duration)), expected);
}

// Changes the application's default locale and expects the library to go on writing and reading
// German forms. With US settings the duration would have a decimal point.
void TestDateTimeUtils::localeIsTakenAtLoad()
{
    // A default-constructed QLocale is a copy of the current default, kept here to be put back.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString duration = ::localShortDurationText(seconds(5400));
    const QDate date = ::dateFromUserInput(QStringLiteral("5.3.24"), QDate());
    // Restored before the comparisons, because a failing QCOMPARE returns from the function at
    // once and would leave the US locale set for the tests that follow.
    QLocale::setDefault(previous);

    QCOMPARE(duration, QStringLiteral("1,5 Std."));
    QCOMPARE(date, QDate(2024, 3, 5));
}

// The last two columns do not repeat the result; they tell the test body which period to calculate
// and how many periods to shift it. "none" stands for a filter whose scale is missing or unknown.
void TestDateTimeUtils::rangeFromFilterScales_data()
{
    QTest::addColumn<QJsonObject>("filter");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<int>("n");

    // Builds a filter in which the offset sits under a key named like the scale, for example scale
    // = "week" and week = "-1".
    const auto filter = [](const char* scale, const QJsonValue& offset) {
        QJsonObject object{{QStringLiteral("scale"), QLatin1String(scale)}};
        // An undefined offset leaves the key out altogether, which tests the default of 0.
        if (!offset.isUndefined())
            object.insert(QLatin1String(scale), offset);
        return object;
    };
    QTest::newRow("today") << filter("day", QJsonValue::Undefined) << "day" << 0;
    QTest::newRow("yesterday") << filter("day", QStringLiteral("-1")) << "day" << -1;
    QTest::newRow("last week") << filter("week", QStringLiteral("-1")) << "week" << -1;
    // Offsets are read only from JSON strings; the number 2 is ignored and the current week comes
    // out.
    QTest::newRow("number is not text") << filter("week", 2) << "week" << 0;
    QTest::newRow("next month") << filter("month", QStringLiteral("1")) << "month" << 1;
    QTest::newRow("13 months back") << filter("month", QStringLiteral("-13")) << "month" << -13;
    QTest::newRow("last year") << filter("year", QStringLiteral("-1")) << "year" << -1;
    QTest::newRow("unknown scale") << filter("quarter", QStringLiteral("1")) << "none" << 0;
    QTest::newRow("no scale") << QJsonObject() << "none" << 0;
}

void TestDateTimeUtils::rangeFromFilterScales()
{
    QFETCH(QJsonObject, filter);
    QFETCH(QString, scale);
    QFETCH(int, n);

    QDate today;
    QDateTime begin;
    QDateTime end;
    today = LocalClock::today();
    makeDateTimeRangeFromFilter(filter, begin, end);

    // These values stay as they are for "none": begin and end are then both today's midnight, an
    // empty range.
    QDate first = today;
    QDate last = today;
    if (scale == QLatin1String("day")) {
        first = today.addDays(n);
        last = first.addDays(1);
    } else if (scale == QLatin1String("week")) {
        // Steps back to Monday first, then moves by whole weeks. For Wednesday 17 June (day 3) and
        // n = -1 this is 1 - 3 - 7 = -9 days, so Monday 8 June.
        first = today.addDays(1 - today.dayOfWeek() + 7 * n);
        last = first.addDays(7);
    } else if (scale == QLatin1String("month")) {
        // Goes to the first of the month before adding months, so a short month cannot shift the
        // day. From June 2026, -13 gives 1 May 2025.
        first = QDate(today.year(), today.month(), 1).addMonths(n);
        last = first.addMonths(1);
    } else if (scale == QLatin1String("year")) {
        first = QDate(today.year() + n, 1, 1);
        last = QDate(today.year() + n + 1, 1, 1);
    }

    // The limits are local midnights expressed in UTC: the range for the pinned day starts at
    // 22:00 UTC on 16 June.
    QCOMPARE(begin.timeSpec(), Qt::UTC);
    QCOMPARE(end.timeSpec(), Qt::UTC);
    QCOMPARE(begin.toLocalTime(), QDateTime(first, QTime(0, 0)));
    QCOMPARE(end.toLocalTime(), QDateTime(last, QTime(0, 0)));
}

// The end is exclusive and lies at the start of the day after rangeEnd; times of day in the input
// are dropped. Midnights are taken in the zone of the input, so the distance from UTC can differ
// between the two limits.
void TestDateTimeUtils::rangeFromFilterUser_data()
{
    QTest::addColumn<QString>("rangeBegin");
    QTest::addColumn<QString>("rangeEnd");
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");

    // Midnight on 30 March is in winter time, 23:00 UTC the evening before; midnight on 1 April is
    // in summer time, 22:00 UTC.
    QTest::newRow("local times over spring change")
        << QStringLiteral("2024-03-30T15:00:00") << QStringLiteral("2024-03-31T08:00:00")
        << utc("2024-03-29T23:00:00Z") << utc("2024-03-31T22:00:00Z");
    QTest::newRow("dates of the 25 h day")
        << QStringLiteral("2024-10-27") << QStringLiteral("2024-10-27")
        << utc("2024-10-26T22:00:00Z") << utc("2024-10-27T23:00:00Z");
    // 23:30 UTC is already 00:30 on 6 March in Berlin. The expected range is still 5 March from
    // midnight to midnight UTC, so the input must not be converted to local time first.
    QTest::newRow("UTC input keeps its UTC day")
        << QStringLiteral("2024-03-05T23:30:00Z") << QStringLiteral("2024-03-05T23:30:00Z")
        << utc("2024-03-05T00:00:00Z") << utc("2024-03-06T00:00:00Z");
}

void TestDateTimeUtils::rangeFromFilterUser()
{
    QFETCH(QString, rangeBegin);
    QFETCH(QString, rangeEnd);
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);

    QDateTime actualBegin;
    QDateTime actualEnd;
    makeDateTimeRangeFromFilter({{QStringLiteral("scale"), QStringLiteral("user")},
                                 {QStringLiteral("rangeBegin"), rangeBegin},
                                 {QStringLiteral("rangeEnd"), rangeEnd}},
                                actualBegin, actualEnd);
    QCOMPARE(actualBegin, begin);
    QCOMPARE(actualEnd, end);
    QCOMPARE(actualBegin.timeSpec(), Qt::UTC);
}

// The begin is a word and not a date, and the end is missing. The expected result is the whole
// current day, in contrast to the empty range for an unknown scale.
void TestDateTimeUtils::rangeFromFilterUnreadableUserRangeIsToday()
{
    QDate today;
    QDateTime begin;
    QDateTime end;
    today = LocalClock::today();
    makeDateTimeRangeFromFilter({{QStringLiteral("scale"), QStringLiteral("user")},
                                 {QStringLiteral("rangeBegin"), QStringLiteral("gestern")}},
                                begin, end);

    QCOMPARE(begin, QDateTime(today, QTime(0, 0)).toUTC());
    QCOMPARE(end, QDateTime(today.addDays(1), QTime(0, 0)).toUTC());
}

// The relative texts are checked against rows built from the pinned clock's date.
void TestDateTimeUtils::prettyPrintDate_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");

    const QDate today = LocalClock::today();
    QTest::newRow("today") << today << QStringLiteral("Heute");
    QTest::newRow("tomorrow") << today.addDays(1) << QStringLiteral("Morgen");
    QTest::newRow("yesterday") << today.addDays(-1) << QStringLiteral("Gestern");
    // With the pinned Wednesday both directions give a row, "Montag" and "Freitag". On a Monday or
    // Sunday one of them has no candidate, so the row is left out.
    for (int direction : {-1, 1}) {
        const QDate sameWeek = otherDayOfThisWeek(today, direction);
        if (sameWeek.isValid())
            QTest::addRow("same week %d", direction) << sameWeek << weekday(sameWeek);
    }
    // Same year but another week: weekday, day and month without the year, here "Dienstag 9.
    // Juni".
    const QDate sameYear = otherWeekOfThisYear(today);
    QTest::newRow("same year") << sameYear << weekdayDayMonth(sameYear);
    const QDate lastYear(today.year() - 1, 3, 5);
    QTest::newRow("last year") << lastYear << dayMonthYear(lastYear);
    const QDate nextYear(today.year() + 1, 12, 24);
    QTest::newRow("next year") << nextYear << dayMonthYear(nextYear);
    QTest::newRow("invalid") << QDate() << QString();
}

void TestDateTimeUtils::prettyPrintDate()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    const QString text = ::prettyPrintDate(date);
    QCOMPARE(text, expected);
}

void TestDateTimeUtils::prettyPrintDaysSince_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("expected");

    const QDate today = LocalClock::today();
    const QTime noon(12, 0);
    QTest::newRow("now") << LocalClock::now() << QStringLiteral("Heute");
    QTest::newRow("yesterday") << QDateTime(today.addDays(-1), noon) << QStringLiteral("vor einem Tag");
    // 00:30 local is still the previous day in UTC: the local day must count.
    QTest::newRow("yesterday given in UTC") << QDateTime(today.addDays(-1), QTime(0, 30)).toUTC()
                                            << QStringLiteral("vor einem Tag");
    QTest::newRow("five days") << QDateTime(today.addDays(-5), noon) << QStringLiteral("vor 5 Tagen");
    // The count keeps its sign, so a date two days ahead appears as -2 in the same sentence.
    QTest::newRow("future") << QDateTime(today.addDays(2), noon) << QStringLiteral("vor -2 Tagen");
    QTest::newRow("null") << QDateTime() << QString();
}

void TestDateTimeUtils::prettyPrintDaysSince()
{
    QFETCH(QDateTime, value);
    QFETCH(QString, expected);
    const QString text = ::prettyPrintDaysSince(value);
    QCOMPARE(text, expected);
}

void TestDateTimeUtils::prettyPrintMailTimestamp_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("expected");

    const QDate today = LocalClock::today();
    const QTime time(7, 5);
    // Today and yesterday both show only the time, without a word for the day; older and future
    // dates show the date without a time.
    QTest::newRow("today") << QDateTime(today, time) << QStringLiteral("07:05");
    QTest::newRow("yesterday") << QDateTime(today.addDays(-1), time) << QStringLiteral("07:05");
    QTest::newRow("yesterday given in UTC") << QDateTime(today.addDays(-1), QTime(0, 30)).toUTC()
                                            << QStringLiteral("00:30");
    const QDate sameYear = otherWeekOfThisYear(today);
    QTest::newRow("same year") << QDateTime(sameYear, time)
                               << QStringLiteral("%1. %2.").arg(sameYear.day()).arg(QString::fromUtf8(germanShortMonths[sameYear.month()]));
    QTest::newRow("other year") << QDateTime(QDate(today.year() - 1, 5, 5), time)
                                << QStringLiteral("5. Mai. %1").arg(today.year() - 1);
    const QDate tomorrow = today.addDays(1);
    const QString tomorrowText = QStringLiteral("%1. %2.").arg(tomorrow.day()).arg(QString::fromUtf8(germanShortMonths[tomorrow.month()]));
    // Tomorrow does not share the time-only form of yesterday. The year is added only if tomorrow
    // falls into the next one, which would matter if the pinned date were moved to 31 December.
    QTest::newRow("tomorrow takes the date form")
        << QDateTime(tomorrow, time)
        << (tomorrow.year() == today.year() ? tomorrowText : tomorrowText + QStringLiteral(" %1").arg(tomorrow.year()));
    QTest::newRow("null") << QDateTime() << QString();
}

void TestDateTimeUtils::prettyPrintMailTimestamp()
{
    QFETCH(QDateTime, value);
    QFETCH(QString, expected);
    const QString text = ::prettyPrintMailTimestamp(value);
    QCOMPARE(text, expected);
}

void TestDateTimeUtils::prettyPrintTimestampMinutes_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");

    // Offsets sit mid-minute, except at the 3539 boundary, so that the few milliseconds between
    // taking 'now' here and in the function cannot move a row into the next minute.
    QTest::newRow("just now") << -30 << QStringLiteral("Jetzt");
    QTest::newRow("right away") << 30 << QStringLiteral("Jetzt");
    QTest::newRow("a minute ago") << -90 << QStringLiteral("vor 1 Minute");
    QTest::newRow("in a minute") << 90 << QStringLiteral("in 1 Minute");
    QTest::newRow("two minutes ago") << -150 << QStringLiteral("vor 2 Minuten");
    QTest::newRow("ten minutes ago") << -630 << QStringLiteral("vor 10 Minuten");
    QTest::newRow("in ten minutes") << 630 << QStringLiteral("in 10 Minuten");
    // 3539 / 60 is 58.98 and is cut to 58. This is the last second before the text changes from
    // minutes to day and time.
    QTest::newRow("3539 s ago") << -3539 << QStringLiteral("vor 58 Minuten");
    QTest::newRow("in 58 minutes") << 3510 << QStringLiteral("in 58 Minuten");
}

void TestDateTimeUtils::prettyPrintTimestampMinutes()
{
    QFETCH(int, offset);
    QFETCH(QString, expected);
    // Uses the overload without "now", which has to ask the clock itself. The second call passes
    // the same instant in UTC and must give the same text.
    QCOMPARE(::prettyPrintTimestamp(LocalClock::now().addSecs(offset)), expected);
    QCOMPARE(::prettyPrintTimestamp(LocalClock::now().addSecs(offset).toUTC()), expected);
}

void TestDateTimeUtils::prettyPrintTimestampAt_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("expected");

    // Wednesday of the week Monday 14 to Sunday 20 December 2026, in the morning so that the
    // unpadded hour of future times shows.
    const QDateTime now = local("2026-12-16T08:00:00");
    // Adds a row with the fixed "now", so the rows below state only what differs.
    const auto row = [&](const char* tag, const QDateTime& value, const QString& expected) {
        QTest::newRow(tag) << now << value << expected;
    };
    row("null", QDateTime(), QString());
    row("same second", now, QStringLiteral("Jetzt"));
    row("59 s ago", now.addSecs(-59), QStringLiteral("Jetzt"));
    row("60 s ago", now.addSecs(-60), QStringLiteral("vor 1 Minute"));
    row("119 s ago", now.addSecs(-119), QStringLiteral("vor 1 Minute"));
    row("120 s ago", now.addSecs(-120), QStringLiteral("vor 2 Minuten"));
    row("3539 s ago", now.addSecs(-3539), QStringLiteral("vor 58 Minuten"));
    // At 59 minutes the relative form ends, and the day with the time takes over: 08:00 less 59
    // minutes is 07:01.
    row("3540 s ago", now.addSecs(-3540), QStringLiteral("Heute, 07:01"));
    row("59 s ahead", now.addSecs(59), QStringLiteral("Jetzt"));
    row("60 s ahead", now.addSecs(60), QStringLiteral("in 1 Minute"));
    row("119 s ahead", now.addSecs(119), QStringLiteral("in 1 Minute"));
    row("120 s ahead", now.addSecs(120), QStringLiteral("in 2 Minuten"));
    row("3539 s ahead", now.addSecs(3539), QStringLiteral("in 58 Minuten"));
    // Future times have no leading zero in the hour (8:59), while past times do (07:01). The rows
    // for tomorrow, next week and next year follow the same rule.
    row("3540 s ahead", now.addSecs(3540), QStringLiteral("Heute, 8:59"));
    row("value in UTC", now.addSecs(-150).toUTC(), QStringLiteral("vor 2 Minuten"));
    row("yesterday", local("2026-12-15T07:05:00"), QStringLiteral("Gestern, 07:05"));
    row("tomorrow", local("2026-12-17T07:05:00"), QStringLiteral("Morgen, 7:05"));
    row("tomorrow in UTC", local("2026-12-17T07:05:00").toUTC(), QStringLiteral("Morgen, 7:05"));
    row("Monday this week", local("2026-12-14T07:05:00"), QStringLiteral("Montag, 07:05"));
    row("Sunday this week", local("2026-12-20T17:45:00"), QStringLiteral("Sonntag, 17:45"));
    // Outside the current week the weekday alone would be ambiguous, so day and month are added.
    row("last week", local("2026-12-11T07:05:00"), QStringLiteral("Freitag 11. Dezember, 07:05"));
    row("next week", local("2026-12-21T07:05:00"), QStringLiteral("Montag 21. Dezember, 7:05"));
    row("1 January", local("2026-01-01T07:05:00"), QStringLiteral("Donnerstag 1. Januar, 07:05"));
    row("last year", local("2025-03-05T07:05:00"), QStringLiteral("5. März 2025, 07:05"));
    // Only 17 days ahead, but the calendar year differs: the year is shown and the weekday is
    // dropped.
    row("next year", local("2027-01-02T07:05:00"), QStringLiteral("2. Januar 2027, 7:05"));

    // Past midnight the calendar day counts, not the hours.
    const QDateTime afterMidnight = local("2026-12-16T00:30:00");
    QTest::newRow("70 minutes ago, other day") << afterMidnight << local("2026-12-15T23:20:00")
                                               << QStringLiteral("Gestern, 23:20");
    // As UTC this "now" is 15 December 23:30, the same calendar date as the value. Both must be
    // turned into local time before their days are compared, or the text would say "Heute".
    QTest::newRow("now given in UTC") << afterMidnight.toUTC() << local("2026-12-15T23:20:00")
                                      << QStringLiteral("Gestern, 23:20");
}

void TestDateTimeUtils::prettyPrintTimestampAt()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, value);
    QFETCH(QString, expected);
    QCOMPARE(::prettyPrintTimestamp(value, now), expected);
}

// The guiless variant starts a QCoreApplication, so the test runs without a display. The generated
// moc code is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDateTimeUtils)
#include "tst_datetimeutils.moc"
