/*
 * Checks RecurrenceRule by reading rules from RRULE text or JSON, then comparing both the stored
 * members and the text written back. Most tests are tables: a slot ending in _data fills rows, and
 * the slot of the same name runs once for each row. The helper fields() turns the stored data into
 * one line, so a single comparison covers the whole rule, while toString() and toJson() show what
 * the writers make of it. Further tests cover the name maps, positions within the week, week
 * numbers against two independent sources, and how copies share or separate their data. The UNTIL
 * rows depend on the time zone that the test process runs in.
 */
#include "recurrence/recurrencerule.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

namespace {

// Runs with TZ=Europe/Berlin (see CMakeLists.txt), so a converted UNTIL would show.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The counterpart for floating values. The result is bound to the zone of the process, so the same
// call names another instant under another TZ.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Order and repeats stay as they are, because the rows also check that a reader keeps the order of
// its input. An empty list gives an empty text.
QString listText(const QList<int>& values)
{
    QStringList texts;
    for (int value : values)
        texts << QString::number(value);
    return texts.join(QLatin1Char(','));
}

// Prints date, time and kind separately and converts nothing, so 12:00 local stays "12:00:00
// local" instead of turning into an instant. A null value gives an empty text.
QString untilText(const QDateTime& until)
{
    if (until.isNull())
        return QString();
    // Anything that is neither UTC nor local time ends up as "offset". The size of the offset is
    // not printed; the JSON rows check it through the written text.
    const char* kind = until.timeSpec() == Qt::UTC ? "utc" : until.timeSpec() == Qt::LocalTime ? "local" : "offset";
    return until.date().toString(Qt::ISODate) + QLatin1Char(' ') + until.time().toString(Qt::ISODate)
        + QLatin1Char(' ') + QLatin1String(kind);
}

// Every member as stored, lists unfiltered, so that a reader that keeps what the writers would
// hide shows up. Empty lists and a null UNTIL are left out.
QString fields(const RecurrenceRule& rule)
{
    // The rule is const here, so this takes the const operator-> and reads the data without
    // separating it from other copies.
    const RecurrenceRuleData& d = *rule.operator->();
    // These four are printed even at their defaults. Frequencies run from 1 for SECONDLY to 7 for
    // YEARLY, weekdays from 1 for Monday to 7 for Sunday, and 0 stands for an unknown name. A
    // count of 0 means the rule has none.
    QStringList parts { QStringLiteral("freq=%1").arg(d.frequency), QStringLiteral("interval=%1").arg(d.interval),
                        QStringLiteral("count=%1").arg(d.count), QStringLiteral("wkst=%1").arg(d.weekStart) };
    if (!d.until.isNull())
        parts << QStringLiteral("until=") + untilText(d.until);
    // The order of this table is the order in the expected strings of the rows, and it differs
    // from the order toString() uses. Moving an entry breaks each row that has both lists.
    const std::pair<const char*, const QList<int>*> lists[] = {
        { "second", &d.bySecond }, { "minute", &d.byMinute }, { "hour", &d.byHour },
        { "monthday", &d.byMonthDay }, { "yearday", &d.byYearDay }, { "weekno", &d.byWeekNo },
        { "month", &d.byMonth }, { "setpos", &d.bySetPos } };
    for (const auto& list : lists) {
        if (!list.second->isEmpty())
            parts << QLatin1String(list.first) + QLatin1Char('=') + listText(*list.second);
    }
    // Weekdays need their own branch because each is a pair, printed as offset/day: -1FR becomes
    // -1/5 and a plain TU becomes 0/2.
    if (!d.byDay.isEmpty()) {
        QStringList days;
        for (const RecurrenceRule::Weekday& day : d.byDay)
            days << QStringLiteral("%1/%2").arg(day.offset).arg(day.dayOfWeek);
        parts << QStringLiteral("day=") + days.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char(' '));
}

// QJsonObject keeps its keys sorted, so expected JSON must list them alphabetically, BYDAY before
// FREQ before WKST, whatever order the input had.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Text that does not parse gives an empty object, not a failure. A typing slip in a row's input
// therefore behaves like "{}" and shows up only as unexpected default fields.
QJsonObject json(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The week number by definition: a week belongs to the year that holds its fourth day, and
// counts from the first such week of that year.
int referenceWeekNumber(const QDate& date, int weekStart)
{
    // Days since the week began, 0 to 6. Adding 7 keeps the left side of % from going negative: a
    // Friday in a week starting on Sunday gives (5 - 7 + 7) % 7 = 5.
    const int position = (date.dayOfWeek() - weekStart + 7) % 7;
    // The fourth day has position 3, so the step may go forward or back. For Friday 1 January 2021
    // with a Monday start the position is 4, which leads back to Thursday 31 December 2020.
    const QDate fourthDay = date.addDays(3 - position);
    // That Thursday is day 366 of 2020, and 365 / 7 + 1 = 53. Days 1 to 7 give week 1, since the
    // first week is the one whose fourth day falls in them.
    return (fourthDay.dayOfYear() - 1) / 7 + 1;
}

// Taking the rule by const reference selects the const operator->, so looking at a non-const rule
// does not detach it. The sharing test compares these pointers and would be meaningless otherwise.
// The pointer is borrowed and must not outlive the rule's hold on that data.
const RecurrenceRuleData* dataOf(const RecurrenceRule& rule)
{
    return rule.operator->();
}

} // namespace

// Qt Test finds the tests through the private slots, so a new test has to be declared there to
// run. A _data slot is matched to its test by name alone and is not run as a test itself.
class TestRecurrenceRule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromString_data();
    void fromString();
    void textRoundTrip_data();
    void textRoundTrip();
    void fromJson_data();
    void fromJson();
    void writersSkipValuesOutOfRange();
    void untilWithOffsetIsWrittenInUtc();
    void setUntilKeepsCount();
    void nameMaps();
    void dayOfWeek_data();
    void dayOfWeek();
    void weekNumberRows_data();
    void weekNumberRows();
    void weekNumberIsIsoWithMonday();
    void weekNumberForEveryWeekStart();
    void isWorkWeek_data();
    void isWorkWeek();
    void copiesShareUntilWritten();
    void copyIsDeep();
};

// Each row gives the input, the members expected after reading, and the text expected from
// toString(). The last two are separate because a writer can hide a value that the reader should
// not have stored.
void TestRecurrenceRule::fromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("written");

    QTest::newRow("daily") << "FREQ=DAILY" << "freq=4 interval=1 count=0 wkst=1" << "FREQ=DAILY;WKST=MO";
    QTest::newRow("full example") << "FREQ=WEEKLY;INTERVAL=2;WKST=MO;COUNT=10;BYDAY=MO,WE"
                                  << "freq=5 interval=2 count=10 wkst=1 day=0/1,0/3"
                                  << "FREQ=WEEKLY;INTERVAL=2;WKST=MO;COUNT=10;BYDAY=MO,WE";
    // UNTIL and COUNT exclude each other when read. This row and the next swap their order, so the
    // outcome must not depend on which comes first: the count stays 0 in both.
    QTest::newRow("until beats count") << "FREQ=DAILY;UNTIL=20240301T120000Z;COUNT=5"
                                       << "freq=4 interval=1 count=0 wkst=1 until=2024-03-01 12:00:00 utc"
                                       << "FREQ=DAILY;WKST=MO;UNTIL=20240301T120000Z";
    QTest::newRow("until beats earlier count") << "FREQ=DAILY;COUNT=5;UNTIL=20240301T120000Z"
                                               << "freq=4 interval=1 count=0 wkst=1 until=2024-03-01 12:00:00 utc"
                                               << "FREQ=DAILY;WKST=MO;UNTIL=20240301T120000Z";
    // Without a trailing Z the value is local time. A conversion to UTC would show as 11:00, since
    // Berlin is one hour ahead on 1 March.
    QTest::newRow("floating until not converted") << "FREQ=DAILY;UNTIL=20240301T120000"
                                                  << "freq=4 interval=1 count=0 wkst=1 until=2024-03-01 12:00:00 local"
                                                  << "FREQ=DAILY;WKST=MO;UNTIL=20240301T120000";
    QTest::newRow("date until is local midnight") << "FREQ=DAILY;UNTIL=20240301"
                                                  << "freq=4 interval=1 count=0 wkst=1 until=2024-03-01 00:00:00 local"
                                                  << "FREQ=DAILY;WKST=MO;UNTIL=20240301T000000";
    // In Berlin the clocks go from 02:00 to 03:00 on 31 March 2024, so 02:30 does not exist that
    // day. The stored date and time must still read 02:30 and be written back unchanged.
    QTest::newRow("floating until skipped by daylight saving")
        << "FREQ=HOURLY;UNTIL=20240331T023000" << "freq=3 interval=1 count=0 wkst=1 until=2024-03-31 02:30:00 local"
        << "FREQ=HOURLY;WKST=MO;UNTIL=20240331T023000";
    // The presence of UNTIL decides, not its success: its value is dropped, yet COUNT=3 is still
    // ignored, which leaves a rule without an end.
    QTest::newRow("unreadable until, count unread") << "FREQ=DAILY;UNTIL=2024;COUNT=3"
                                                    << "freq=4 interval=1 count=0 wkst=1"
                                                    << "FREQ=DAILY;WKST=MO";
    // A COUNT that is present but below 1 or not a number becomes 1, not 0, because 0 would mean
    // no count and turn the rule into an endless one.
    QTest::newRow("count 0") << "FREQ=DAILY;COUNT=0" << "freq=4 interval=1 count=1 wkst=1" << "FREQ=DAILY;WKST=MO;COUNT=1";
    QTest::newRow("count -3") << "FREQ=DAILY;COUNT=-3" << "freq=4 interval=1 count=1 wkst=1" << "FREQ=DAILY;WKST=MO;COUNT=1";
    QTest::newRow("count x") << "FREQ=DAILY;COUNT=x" << "freq=4 interval=1 count=1 wkst=1" << "FREQ=DAILY;WKST=MO;COUNT=1";
    // A bad interval falls back to 1, and since 1 is the default the writer leaves INTERVAL out.
    QTest::newRow("interval 0") << "FREQ=DAILY;INTERVAL=0" << "freq=4 interval=1 count=0 wkst=1" << "FREQ=DAILY;WKST=MO";
    QTest::newRow("interval x") << "FREQ=DAILY;INTERVAL=x" << "freq=4 interval=1 count=0 wkst=1" << "FREQ=DAILY;WKST=MO";
    // The item X has no equals sign, so the key is taken as "X;COUNT". That key is unknown, and
    // the 3 is lost with it.
    QTest::newRow("item without value joins next key") << "FREQ=DAILY;X;COUNT=3" << "freq=4 interval=1 count=0 wkst=1"
                                                       << "FREQ=DAILY;WKST=MO";
    // Keys and values are matched by exact case. FREQ is written even when the frequency is
    // unknown, as an empty value.
    QTest::newRow("small letters") << "freq=daily" << "freq=0 interval=1 count=0 wkst=1" << "FREQ=;WKST=MO";
    QTest::newRow("empty value dropped") << "FREQ=;COUNT=2" << "freq=0 interval=1 count=2 wkst=1" << "FREQ=;WKST=MO;COUNT=2";
    QTest::newRow("unknown frequency") << "FREQ=FORTNIGHTLY" << "freq=0 interval=1 count=0 wkst=1" << "FREQ=;WKST=MO";
    QTest::newRow("last of a repeated key") << "FREQ=DAILY;FREQ=YEARLY" << "freq=7 interval=1 count=0 wkst=1"
                                            << "FREQ=YEARLY;WKST=MO";
    QTest::newRow("unknown key ignored") << "FREQ=DAILY;X-NAME=1" << "freq=4 interval=1 count=0 wkst=1" << "FREQ=DAILY;WKST=MO";
    QTest::newRow("empty") << "" << "freq=0 interval=1 count=0 wkst=1" << "FREQ=;WKST=MO";
    // Months outside 1 to 12 are dropped on reading, so they are missing from the stored list and
    // not merely from the written text.
    QTest::newRow("month range") << "FREQ=YEARLY;BYMONTH=0,3,13" << "freq=7 interval=1 count=0 wkst=1 month=3"
                                 << "FREQ=YEARLY;WKST=MO;BYMONTH=3";
    QTest::newRow("month day order kept") << "FREQ=MONTHLY;BYMONTHDAY=-1,15"
                                          << "freq=6 interval=1 count=0 wkst=1 monthday=-1,15"
                                          << "FREQ=MONTHLY;WKST=MO;BYMONTHDAY=-1,15";
    // Each list pairs a value at the edge of its range with one just past an edge: 59 stays and 60
    // goes, -366 stays and 367 goes. The row would catch a limit moved by one at the edges it
    // names.
    QTest::newRow("range edges") << "FREQ=YEARLY;BYSECOND=59,60;BYMINUTE=-1,0;BYHOUR=23,24;BYMONTHDAY=-32,31"
                                    ";BYYEARDAY=-366,367;BYWEEKNO=-53,54;BYSETPOS=366,-367"
                                 << "freq=7 interval=1 count=0 wkst=1 second=59 minute=0 hour=23 monthday=31 "
                                    "yearday=-366 weekno=-53 setpos=366"
                                 << "FREQ=YEARLY;WKST=MO;BYSECOND=59;BYMINUTE=0;BYHOUR=23;BYMONTHDAY=31;BYYEARDAY=-366"
                                    ";BYWEEKNO=-53;BYSETPOS=366";
    // A whole item must be a number to count. "+17" is read as 17, while "1x" is dropped instead
    // of being cut down to 1.
    QTest::newRow("items that are no numbers") << "FREQ=DAILY;BYHOUR=9,x,+17,1x,5"
                                               << "freq=4 interval=1 count=0 wkst=1 hour=9,17,5"
                                               << "FREQ=DAILY;WKST=MO;BYHOUR=9,17,5";
    QTest::newRow("weekdays with offsets") << "FREQ=MONTHLY;BYDAY=1MO,-1FR,TU"
                                           << "freq=6 interval=1 count=0 wkst=1 day=1/1,-1/5,0/2"
                                           << "FREQ=MONTHLY;WKST=MO;BYDAY=1MO,-1FR,TU";
    // An unknown name in capitals is kept as 0/0 and written as an empty item, hence the comma at
    // the end of the expected text. The plus sign is accepted but not written back.
    QTest::newRow("plus sign and unknown day") << "FREQ=YEARLY;BYDAY=+20MO,XX"
                                               << "freq=7 interval=1 count=0 wkst=1 day=20/1,0/0"
                                               << "FREQ=YEARLY;WKST=MO;BYDAY=20MO,";
    // Unlike XX above, a name in small letters leaves no entry at all, so only FR remains.
    QTest::newRow("small-letter day passed over") << "FREQ=WEEKLY;BYDAY=mo,FR"
                                                  << "freq=5 interval=1 count=0 wkst=1 day=0/5"
                                                  << "FREQ=WEEKLY;WKST=MO;BYDAY=FR";
    QTest::newRow("week start sunday") << "FREQ=WEEKLY;WKST=SU" << "freq=5 interval=1 count=0 wkst=7"
                                       << "FREQ=WEEKLY;WKST=SU";
    // An unknown week start is stored as 0, and the writer then omits WKST. Reading that text
    // again gives Monday, so such a rule does not survive a round trip.
    QTest::newRow("unknown week start") << "FREQ=WEEKLY;WKST=XX" << "freq=5 interval=1 count=0 wkst=0" << "FREQ=WEEKLY";
    // The input is roughly the reverse of the written order, which shows that the writer follows
    // its own sequence and not that of the input.
    QTest::newRow("parts written in fixed order")
        << "BYSETPOS=-1;BYMONTH=1;BYWEEKNO=2;BYYEARDAY=3;BYMONTHDAY=4;BYDAY=MO;BYHOUR=9;BYMINUTE=5;BYSECOND=6"
           ";COUNT=2;WKST=SU;INTERVAL=3;FREQ=YEARLY"
        << "freq=7 interval=3 count=2 wkst=7 second=6 minute=5 hour=9 monthday=4 yearday=3 weekno=2 month=1 "
           "setpos=-1 day=0/1"
        << "FREQ=YEARLY;INTERVAL=3;WKST=SU;COUNT=2;BYSECOND=6;BYMINUTE=5;BYHOUR=9;BYDAY=MO;BYMONTHDAY=4"
           ";BYYEARDAY=3;BYWEEKNO=2;BYMONTH=1;BYSETPOS=-1";
}

void TestRecurrenceRule::fromString()
{
    QFETCH(QString, text);
    QFETCH(QString, fields);
    QFETCH(QString, written);

    const RecurrenceRule rule = RecurrenceRule::fromString(text);
    // The scope operator is needed because QFETCH has declared a local variable named fields,
    // which hides the helper function.
    QCOMPARE(::fields(rule), fields);
    QCOMPARE(rule.toString(), written);
}

void TestRecurrenceRule::textRoundTrip_data()
{
    QTest::addColumn<QString>("text");

    // Each text must already be in the form toString() produces, with WKST present and the parts
    // in written order, because it serves as both input and expected result.
    for (const char* text : { "FREQ=DAILY;WKST=MO", "FREQ=;WKST=MO", "FREQ=WEEKLY;WKST=SU",
                              "FREQ=WEEKLY;INTERVAL=2;WKST=MO;COUNT=10;BYDAY=MO,WE",
                              "FREQ=DAILY;WKST=MO;UNTIL=20240301T120000Z", "FREQ=DAILY;WKST=MO;UNTIL=20240301T120000",
                              "FREQ=MONTHLY;WKST=MO;BYDAY=1MO,-1FR,TU", "FREQ=MONTHLY;WKST=MO;BYMONTHDAY=-1,15",
                              "FREQ=MINUTELY;INTERVAL=15;WKST=MO;COUNT=6;BYHOUR=9,10,11,12,13,14,15,16",
                              "FREQ=YEARLY;INTERVAL=3;WKST=SU;COUNT=2;BYSECOND=6;BYMINUTE=5;BYHOUR=9;BYDAY=MO"
                              ";BYMONTHDAY=4;BYYEARDAY=3;BYWEEKNO=2;BYMONTH=1;BYSETPOS=-1",
                              "FREQ=YEARLY;WKST=MO;BYDAY=-53SU,53MO;BYYEARDAY=-366,366;BYWEEKNO=-53,53" })
        QTest::newRow(text) << QString::fromLatin1(text);
}

void TestRecurrenceRule::textRoundTrip()
{
    QFETCH(QString, text);
    const RecurrenceRule rule = RecurrenceRule::fromString(text);
    QCOMPARE(rule.toString(), text);
    // Going through JSON and back must give the same text, so the two formats are checked against
    // each other as well as each on its own.
    QCOMPARE(RecurrenceRule::fromJson(rule.toJson()).toString(), text);
}

// The columns match those of fromString_data(), except that the input and the written text are
// JSON. Inputs are parsed first, so their spacing and key order do not matter.
void TestRecurrenceRule::fromJson_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("written");

    QTest::newRow("last friday") << R"({"FREQ": "MONTHLY", "BYDAY": [{"offset": -1, "dayOfWeek": "FR"}]})"
                                 << "freq=6 interval=1 count=0 wkst=1 day=-1/5"
                                 << R"({"BYDAY":[{"dayOfWeek":"FR","offset":-1}],"FREQ":"MONTHLY","WKST":"MO"})";
    QTest::newRow("empty") << "{}" << "freq=0 interval=1 count=0 wkst=1" << R"({"FREQ":"","WKST":"MO"})";
    QTest::newRow("until date alone") << R"({"FREQ": "DAILY", "UNTIL": "2024-03-01"})"
                                      << "freq=4 interval=1 count=0 wkst=1 until=2024-03-01 00:00:00 local"
                                      << R"({"FREQ":"DAILY","UNTIL":"2024-03-01T00:00:00","WKST":"MO"})";
    QTest::newRow("until local") << R"({"FREQ": "DAILY", "UNTIL": "2024-03-01T12:30:00"})"
                                 << "freq=4 interval=1 count=0 wkst=1 until=2024-03-01 12:30:00 local"
                                 << R"({"FREQ":"DAILY","UNTIL":"2024-03-01T12:30:00","WKST":"MO"})";
    QTest::newRow("until utc") << R"({"FREQ": "DAILY", "UNTIL": "2024-03-01T12:30:00Z", "COUNT": 4})"
                               << "freq=4 interval=1 count=0 wkst=1 until=2024-03-01 12:30:00 utc"
                               << R"({"FREQ":"DAILY","UNTIL":"2024-03-01T12:30:00Z","WKST":"MO"})";
    // JSON keeps the offset as given, whereas the RRULE text has to convert such a value to UTC.
    QTest::newRow("until offset") << R"({"FREQ": "DAILY", "UNTIL": "2024-03-01T12:30:00+05:00"})"
                                  << "freq=4 interval=1 count=0 wkst=1 until=2024-03-01 12:30:00 offset"
                                  << R"({"FREQ":"DAILY","UNTIL":"2024-03-01T12:30:00+05:00","WKST":"MO"})";
    QTest::newRow("until skipped by daylight saving") << R"({"FREQ": "HOURLY", "UNTIL": "2024-03-31T02:30:00"})"
                                                     << "freq=3 interval=1 count=0 wkst=1 until=2024-03-31 02:30:00 local"
                                                     << R"({"FREQ":"HOURLY","UNTIL":"2024-03-31T02:30:00","WKST":"MO"})";
    // 30 February has the right form but is no date, so UNTIL stays null and is not written.
    QTest::newRow("until no calendar date") << R"({"FREQ": "DAILY", "UNTIL": "2024-02-30T10:00:00"})"
                                            << "freq=4 interval=1 count=0 wkst=1" << R"({"FREQ":"DAILY","WKST":"MO"})";
    QTest::newRow("until unreadable, count unread") << R"({"FREQ": "DAILY", "UNTIL": "March", "COUNT": 4})"
                                                    << "freq=4 interval=1 count=0 wkst=1"
                                                    << R"({"FREQ":"DAILY","WKST":"MO"})";
    QTest::newRow("count") << R"({"FREQ": "DAILY", "COUNT": 4})" << "freq=4 interval=1 count=4 wkst=1"
                           << R"({"COUNT":4,"FREQ":"DAILY","WKST":"MO"})";
    // A COUNT of the wrong type is not converted: the text "5" becomes 1, just like the fraction,
    // the negative number and null in the rows below. The key being present is enough.
    QTest::newRow("count text") << R"({"COUNT": "5"})" << "freq=0 interval=1 count=1 wkst=1"
                                << R"({"COUNT":1,"FREQ":"","WKST":"MO"})";
    QTest::newRow("count fraction") << R"({"COUNT": 2.5})" << "freq=0 interval=1 count=1 wkst=1"
                                    << R"({"COUNT":1,"FREQ":"","WKST":"MO"})";
    QTest::newRow("count negative") << R"({"COUNT": -2})" << "freq=0 interval=1 count=1 wkst=1"
                                    << R"({"COUNT":1,"FREQ":"","WKST":"MO"})";
    QTest::newRow("count null") << R"({"COUNT": null})" << "freq=0 interval=1 count=1 wkst=1"
                                << R"({"COUNT":1,"FREQ":"","WKST":"MO"})";
    QTest::newRow("interval") << R"({"FREQ": "WEEKLY", "INTERVAL": 3})" << "freq=5 interval=3 count=0 wkst=1"
                              << R"({"FREQ":"WEEKLY","INTERVAL":3,"WKST":"MO"})";
    QTest::newRow("interval 0") << R"({"INTERVAL": 0})" << "freq=0 interval=1 count=0 wkst=1"
                                << R"({"FREQ":"","WKST":"MO"})";
    QTest::newRow("frequency not text") << R"({"FREQ": 4})" << "freq=0 interval=1 count=0 wkst=1"
                                        << R"({"FREQ":"","WKST":"MO"})";
    QTest::newRow("frequency small letters") << R"({"FREQ": "weekly"})" << "freq=0 interval=1 count=0 wkst=1"
                                             << R"({"FREQ":"","WKST":"MO"})";
    QTest::newRow("week start sunday") << R"({"FREQ": "WEEKLY", "WKST": "SU"})" << "freq=5 interval=1 count=0 wkst=7"
                                       << R"({"FREQ":"WEEKLY","WKST":"SU"})";
    QTest::newRow("unknown week start") << R"({"WKST": "XX"})" << "freq=0 interval=1 count=0 wkst=0"
                                        << R"({"FREQ":""})";
    // An offset of 0 means every such weekday, and the writer leaves the offset key out for it.
    QTest::newRow("weekday without offset") << R"({"FREQ": "WEEKLY", "BYDAY": [{"dayOfWeek": "TU"}]})"
                                            << "freq=5 interval=1 count=0 wkst=1 day=0/2"
                                            << R"({"BYDAY":[{"dayOfWeek":"TU"}],"FREQ":"WEEKLY","WKST":"MO"})";
    // Entries are kept whatever is wrong with them, with 0 for each unusable part: 7 gives 0/0,
    // the offset 1.5 gives 0/1, the day 3 gives 2/0 and "mo" gives 0/0. The text reader differs
    // here, as it passes over "mo".
    QTest::newRow("odd weekday entries")
        << R"({"BYDAY": [7, {"offset": 1.5, "dayOfWeek": "MO"}, {"offset": 2, "dayOfWeek": 3}, {"dayOfWeek": "mo"}]})"
        << "freq=0 interval=1 count=0 wkst=1 day=0/0,0/1,2/0,0/0"
        << R"({"BYDAY":[{"dayOfWeek":""},{"dayOfWeek":"MO"},{"dayOfWeek":"","offset":2},{"dayOfWeek":""}],)"
           R"("FREQ":"","WKST":"MO"})";
    // An item that is no whole number is read as 0 and then meets the range check. BYMONTH drops
    // that 0, but 0 is a valid second, so "x" leaves a 0 in BYSECOND. A BYHOUR that is not an
    // array is ignored.
    QTest::newRow("list values") << R"({"BYMONTH": [0, 3, 13, "x", 2.5], "BYSECOND": ["x", 59, 60], "BYHOUR": 9,)"
                                    R"( "BYSETPOS": [-1, 1]})"
                                 << "freq=0 interval=1 count=0 wkst=1 second=0,59 month=3 setpos=-1,1"
                                 << R"({"BYMONTH":[3],"BYSECOND":[0,59],"BYSETPOS":[-1,1],"FREQ":"","WKST":"MO"})";
}

void TestRecurrenceRule::fromJson()
{
    QFETCH(QString, input);
    QFETCH(QString, fields);
    QFETCH(QString, written);

    const RecurrenceRule rule = RecurrenceRule::fromJson(json(input));
    QCOMPARE(::fields(rule), fields);
    QCOMPARE(compact(rule.toJson()), written);
    // An unknown week start is not written, so it reads back as Monday.
    if (dataOf(rule)->weekStart > 0)
        QCOMPARE(compact(RecurrenceRule::fromJson(json(written)).toJson()), written);
}

void TestRecurrenceRule::writersSkipValuesOutOfRange()
{
    RecurrenceRule rule = RecurrenceRule::fromString(QStringLiteral("FREQ=YEARLY"));
    // Assigning through operator-> goes around the readers and their range checks, so only the
    // writers can hold these values back.
    rule->byMonth = { 0, 5, 13 };
    rule->byHour = { 24, -1 };
    rule->byDay = { { -2, 3 }, { 0, 9 } };
    // Both hours are out of range, so BYHOUR disappears entirely instead of being written empty.
    // Day 9 has no name but keeps its place as an empty item after the comma.
    QCOMPARE(rule.toString(), QStringLiteral("FREQ=YEARLY;WKST=MO;BYDAY=-2WE,;BYMONTH=5"));
    QCOMPARE(compact(rule.toJson()),
             QStringLiteral(R"({"BYDAY":[{"dayOfWeek":"WE","offset":-2},{"dayOfWeek":""}],"BYMONTH":[5],)"
                            R"("FREQ":"YEARLY","WKST":"MO"})"));
}

void TestRecurrenceRule::untilWithOffsetIsWrittenInUtc()
{
    // The RRULE text knows only UTC and floating values; an offset UNTIL names an instant.
    RecurrenceRule rule = RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY"));
    // 12:00 at five hours ahead of UTC is 07:00 UTC, which is the time the written text must carry
    // together with its Z.
    rule.setUntil(QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::OffsetFromUTC, 5 * 3600));
    QCOMPARE(rule.toString(), QStringLiteral("FREQ=DAILY;WKST=MO;UNTIL=20240301T070000Z"));
    // A local value is written as it stands and without a Z, so the conversion applies to offset
    // values and not to floating ones.
    rule.setUntil(local(2024, 3, 1, 12));
    QCOMPARE(rule.toString(), QStringLiteral("FREQ=DAILY;WKST=MO;UNTIL=20240301T120000"));
}

void TestRecurrenceRule::setUntilKeepsCount()
{
    RecurrenceRule rule = RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY;COUNT=5"));
    // The setter leaves the count alone, so a rule can hold both ends at once, a state the readers
    // do not produce.
    rule.setUntil(utc(2024, 3, 1, 12));
    QCOMPARE(dataOf(rule)->count, 5);
    QCOMPARE(dataOf(rule)->until, utc(2024, 3, 1, 12));
    // With both set, the writers choose COUNT and leave UNTIL out, the opposite of the readers'
    // choice. Code that wants UNTIL written has to reset the count to 0 itself.
    QCOMPARE(rule.toString(), QStringLiteral("FREQ=DAILY;WKST=MO;COUNT=5"));
    QCOMPARE(compact(rule.toJson()), QStringLiteral(R"({"COUNT":5,"FREQ":"DAILY","WKST":"MO"})"));
}

void TestRecurrenceRule::nameMaps()
{
    const QStringList frequencies { "SECONDLY", "MINUTELY", "HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY" };
    const QStringList days { "MO", "TU", "WE", "TH", "FR", "SA", "SU" };
    // The sizes are checked as well as the entries, so an added alias or an entry for 0 would be
    // noticed.
    QCOMPARE(RecurrenceRule::string2frequency.size(), 7);
    QCOMPARE(RecurrenceRule::frequency2string.size(), 7);
    QCOMPARE(RecurrenceRule::string2weekday.size(), 7);
    QCOMPARE(RecurrenceRule::weekday2string.size(), 7);
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(RecurrenceRule::string2frequency.value(frequencies.at(i)), i + 1);
        QCOMPARE(RecurrenceRule::frequency2string.value(i + 1), frequencies.at(i));
        QCOMPARE(RecurrenceRule::string2weekday.value(days.at(i)), i + 1);
        QCOMPARE(RecurrenceRule::weekday2string.value(i + 1), days.at(i));
    }
    // A missing name gives 0, the same value the readers store for an unknown frequency or week
    // start.
    QCOMPARE(RecurrenceRule::string2frequency.value(QStringLiteral("daily")), 0);
    QCOMPARE(RecurrenceRule::weekday2string.value(0), QString());
}

void TestRecurrenceRule::dayOfWeek_data()
{
    QTest::addColumn<QString>("text");
    // Entry i is the expected place of weekday i in a week that begins on WKST. With WKST=WE,
    // Monday is (1 - 3 + 7) % 7 + 1 = 6. Indices 0 and 8 are no weekdays and give 0.
    QTest::addColumn<QList<int>>("positions"); // for indices 0..8

    QTest::newRow("default") << "FREQ=WEEKLY" << QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 0 };
    QTest::newRow("sunday") << "FREQ=WEEKLY;WKST=SU" << QList<int> { 0, 2, 3, 4, 5, 6, 7, 1, 0 };
    QTest::newRow("wednesday") << "FREQ=WEEKLY;WKST=WE" << QList<int> { 0, 6, 7, 1, 2, 3, 4, 5, 0 };
    // The second WKST must leave nothing of the Sunday order behind. The stored week start is 0,
    // yet the positions are those of a Monday week.
    QTest::newRow("unknown counts as monday") << "FREQ=WEEKLY;WKST=SU;WKST=XX" << QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 0 };
}

void TestRecurrenceRule::dayOfWeek()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, positions);

    const RecurrenceRule rule = RecurrenceRule::fromString(text);
    for (int day = 0; day <= 8; ++day)
        QCOMPARE(rule.dayOfWeek(day), positions.at(day));
    QCOMPARE(rule.dayOfWeek(-1), 0);
    // The positions are not part of the JSON, so the JSON reader has to build them from WKST, or
    // from the Monday default when WKST was left out.
    const RecurrenceRule fromJson = RecurrenceRule::fromJson(rule.toJson());
    for (int day = 0; day <= 7; ++day)
        QCOMPARE(fromJson.dayOfWeek(day), positions.at(day));
}

void TestRecurrenceRule::weekNumberRows_data()
{
    QTest::addColumn<QString>("weekStart");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("week");

    // The rows sit around New Year, where the week's year and the calendar year can differ: this
    // Friday still belongs to week 53 of 2020.
    QTest::newRow("1 Jan 2021 (Fri)") << "MO" << QDate(2021, 1, 1) << 53;
    QTest::newRow("31 Dec 2019 (Tue)") << "MO" << QDate(2019, 12, 31) << 1;
    QTest::newRow("31 Dec 2020 (Thu)") << "MO" << QDate(2020, 12, 31) << 53;
    QTest::newRow("1 Jan 2024 (Mon)") << "MO" << QDate(2024, 1, 1) << 1;
    // The Sunday week of 26 December 2021 has Wednesday 29 December as its fourth day. That is day
    // 363, and 362 / 7 + 1 = 52.
    QTest::newRow("sunday start: 1 Jan 2022 (Sat)") << "SU" << QDate(2022, 1, 1) << 52;
    QTest::newRow("sunday start: 2 Jan 2021 (Sat)") << "SU" << QDate(2021, 1, 2) << 53;
    QTest::newRow("sunday start: 3 Jan 2021 (Sun)") << "SU" << QDate(2021, 1, 3) << 1;
    QTest::newRow("sunday start: 29 Dec 2019 (Sun)") << "SU" << QDate(2019, 12, 29) << 1;
    QTest::newRow("sunday start: 1 Jan 2023 (Sun)") << "SU" << QDate(2023, 1, 1) << 1;
}

void TestRecurrenceRule::weekNumberRows()
{
    QFETCH(QString, weekStart);
    QFETCH(QDate, date);
    QFETCH(int, week);
    QCOMPARE(RecurrenceRule::fromString(QStringLiteral("FREQ=WEEKLY;WKST=") + weekStart).weekNumber(date), week);
}

void TestRecurrenceRule::weekNumberIsIsoWithMonday()
{
    const RecurrenceRule rule = RecurrenceRule::fromString(QStringLiteral("FREQ=WEEKLY;WKST=MO"));
    // A rule built without any text must count weeks from Monday too, so it is checked beside the
    // explicit one.
    const RecurrenceRule byDefault;
    // The range spans more than 28 years with no leap year skipped, so it contains every pairing
    // of first weekday and year length. QFAIL is used so that a failure names the date, which
    // comparing two numbers would not.
    for (QDate date(1990, 1, 1); date <= QDate(2040, 12, 31); date = date.addDays(1)) {
        const int iso = date.weekNumber();
        if (rule.weekNumber(date) != iso || byDefault.weekNumber(date) != iso)
            QFAIL(qPrintable(date.toString(Qt::ISODate)));
    }
}

void TestRecurrenceRule::weekNumberForEveryWeekStart()
{
    // QDate knows only weeks that start on Monday, so the other starts are compared with the
    // reference function above.
    for (int weekStart = 1; weekStart <= 7; ++weekStart) {
        const QString text = QStringLiteral("FREQ=WEEKLY;WKST=") + RecurrenceRule::weekday2string.value(weekStart);
        const RecurrenceRule rule = RecurrenceRule::fromString(text);
        for (QDate date(1990, 1, 1); date <= QDate(2040, 12, 31); date = date.addDays(1)) {
            if (rule.weekNumber(date) != referenceWeekNumber(date, weekStart))
                QFAIL(qPrintable(text + QLatin1Char(' ') + date.toString(Qt::ISODate)));
        }
    }
}

void TestRecurrenceRule::isWorkWeek_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("workWeek");

    // The answer is true for Monday to Friday, each once and without an offset, in any order.
    QTest::newRow("any order") << "FREQ=WEEKLY;BYDAY=FR,MO,TU,WE,TH" << true;
    QTest::newRow("frequency and interval not looked at") << "FREQ=MONTHLY;INTERVAL=3;BYDAY=MO,TU,WE,TH,FR" << true;
    // Five entries are not enough: Thursday appears twice and Friday is missing, so counting the
    // list alone would give the wrong answer.
    QTest::newRow("a day twice") << "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,TH" << false;
    QTest::newRow("with an offset") << "FREQ=WEEKLY;BYDAY=1MO,TU,WE,TH,FR" << false;
    QTest::newRow("four days") << "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH" << false;
    QTest::newRow("six days") << "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA" << false;
    QTest::newRow("saturday for friday") << "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,SA" << false;
    QTest::newRow("no days") << "FREQ=DAILY" << false;
}

void TestRecurrenceRule::isWorkWeek()
{
    QFETCH(QString, text);
    QFETCH(bool, workWeek);
    QCOMPARE(RecurrenceRule::fromString(text).isWorkWeek(), workWeek);
}

void TestRecurrenceRule::copiesShareUntilWritten()
{
    RecurrenceRule first = RecurrenceRule::fromString(QStringLiteral("FREQ=WEEKLY;COUNT=3;BYDAY=MO"));
    RecurrenceRule second(first);
    RecurrenceRule third;
    third = first;
    // Comparing addresses, not contents, proves that the copy constructor and the assignment share
    // one data block.
    QCOMPARE(dataOf(second), dataOf(first));
    QCOMPARE(dataOf(third), dataOf(first));

    // Non-const access through operator-> has to give second its own data before the append, or
    // Wednesday would appear in first as well. The setter in the third case must do the same.
    second->byDay.append({ 0, 3 });
    second->count = 7;
    third.setUntil(utc(2024, 1, 1));
    QCOMPARE(first.toString(), QStringLiteral("FREQ=WEEKLY;WKST=MO;COUNT=3;BYDAY=MO"));
    QCOMPARE(second.toString(), QStringLiteral("FREQ=WEEKLY;WKST=MO;COUNT=7;BYDAY=MO,WE"));
    QVERIFY(dataOf(first)->until.isNull());
    QCOMPARE(dataOf(third)->until, utc(2024, 1, 1));
}

void TestRecurrenceRule::copyIsDeep()
{
    const RecurrenceRule first = RecurrenceRule::fromString(QStringLiteral("FREQ=MONTHLY;WKST=SU;BYMONTHDAY=1,15"));
    RecurrenceRule second;
    // The return value must be the target itself, so that calls can be chained as with an
    // assignment.
    QCOMPARE(&second.copy(first), &second);
    // In contrast to the copy constructor, copy() separates the data at once, before anything is
    // written.
    QVERIFY(dataOf(second) != dataOf(first));
    QCOMPARE(second.toString(), first.toString());
    // Sunday is first in a week that starts on Sunday, so a 1 shows that the weekday positions
    // came across along with the lists.
    QCOMPARE(second.dayOfWeek(7), 1);

    // One list and one entry of the weekday table are changed in the copy. The original must keep
    // its text and still place Monday second.
    second->byMonthDay.append(-1);
    second->weekdayOrder[1] = 9;
    QCOMPARE(first.toString(), QStringLiteral("FREQ=MONTHLY;WKST=SU;BYMONTHDAY=1,15"));
    QCOMPARE(first.dayOfWeek(1), 2);
}

// Supplies a main() that uses QCoreApplication, so the tests need no display. The moc include
// below is required because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestRecurrenceRule)
#include "tst_recurrencerule.moc"
