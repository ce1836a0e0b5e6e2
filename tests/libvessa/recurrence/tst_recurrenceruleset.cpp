/*
 * Checks how a set of recurrence rules and single dates expands into concrete date-times. A
 * typical test builds a set from iCalendar text, calls parse() with a series start, an optional
 * from/to window, a max and a flag for including the start, and compares the resulting list as ISO
 * text. Other tests look at which rule or date gave an instant, at the JSON form, and at copies.
 * The bounds and seek tests run once per row of their _data slots. The seek test takes its
 * expected values from a plain RecurrenceRuleIterator walk instead of a written list. Sets are
 * built inside each test, so no state passes between them.
 */
#include "recurrence/recurrenceruleiterator.h"
#include "recurrence/recurrenceruleset.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <initializer_list>

namespace {

using DateTimes = QList<QDateTime>;

// The default of 09:00 UTC is the time of day of most series here. Rule occurrences take their
// time from the start, so expected values usually need just a date.
QDateTime at(int year, int month, int day, int hour = 9, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Days are kept in the order given. Comparisons are order-sensitive, so expected days must be
// listed in ascending order, as parse() delivers them.
DateTimes march2024(std::initializer_list<int> days, QTime time = QTime(9, 0))
{
    DateTimes list;
    for (int day : days)
        list.append(QDateTime(QDate(2024, 3, day), time, Qt::UTC));
    return list;
}

// ISO text ends in "Z" for UTC values and has no suffix for local ones, so comparing texts also
// catches a wrong time spec, which comparing QDateTime values as instants could hide.
QStringList texts(const DateTimes& list)
{
    QStringList result;
    for (const QDateTime& dateTime : list)
        result.append(dateTime.toString(Qt::ISODate));
    return result;
}

RecurrenceRule rule(const char* text)
{
    return RecurrenceRule::fromString(QString::fromLatin1(text));
}

RecurrenceDate date(const char* text)
{
    return RecurrenceDate::fromString(QString::fromLatin1(text));
}

// Inclusions and exclusions come in the order rrules, exrules, rdates, exdates. A test that needs
// just an EXDATE must pass {} for the lists before it.
RecurrenceRuleSet ruleSet(const QList<RecurrenceRule>& rrules, const QList<RecurrenceRule>& exrules = {},
                          const QList<RecurrenceDate>& rdates = {}, const QList<RecurrenceDate>& exdates = {})
{
    RecurrenceRuleSet set;
    set.set(rrules, exrules, rdates, exdates);
    return set;
}

// Text that is not valid JSON gives an empty object, because a null QJsonDocument has no object to
// return.
QJsonObject jsonObject(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

// QtTest runs the private slots as tests, except that a slot ending in _data fills the table for
// the test of the same name.
class TestRecurrenceRuleSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptySet();
    void exdateRemovesWithoutReplacement();
    void rdateAddsWithItsOrigin();
    void rulesGivingTheSameInstantShareAnEntry();
    void byDateKeepsTheLastOccurrenceOfADay();
    void exclusionsRemoveTheStart();
    void exruleRemovesItsOccurrences();
    void bounds_data();
    void bounds();
    void floatingDatesAreWallClock();
    void localValuesKeepTheirWallClock();
    void seekGivesTheFullWalk_data();
    void seekGivesTheFullWalk();
    void isEmpty();
    void jsonForm();
    void jsonRoundTrip();
    void malformedJson();
    void copyIsIndependent();
};

void TestRecurrenceRuleSet::emptySet()
{
    const RecurrenceRuleSet set;
    const QDateTime start = at(2024, 3, 1);
    QVERIFY(set.parse(start, {}, {}, 500, false).dateTimes.isEmpty());

    const RecurrenceParseResult withStart = set.parse(start, {}, {}, 500, true);
    QCOMPARE(texts(withStart.dateTimes), texts({ start }));
    // A start that came from the flag alone has an origin with neither rules nor dates. The byDate
    // key checked below shows that it still gets an entry.
    QVERIFY(withStart.byDateTime.value(start).rules.isEmpty());
    QVERIFY(withStart.byDateTime.value(start).dates.isEmpty());
    QCOMPARE(withStart.byDate.keys(), QList<QDate>({ QDate(2024, 3, 1) }));

    // The start outside the bounds is not added.
    QVERIFY(set.parse(start, at(2024, 3, 2), {}, 500, true).dateTimes.isEmpty());
    // The upper bound is 08:00 on the day of the start, one hour before it: bounds compare full
    // date-times, not days.
    QVERIFY(set.parse(start, {}, at(2024, 3, 1, 8), 500, true).dateTimes.isEmpty());
}

// COUNT=5 gives 1 to 5 March and the EXDATE drops the 3rd. The removed occurrence still uses up
// the count, so 6 March does not appear. The start, requested by the flag and also given by the
// rule, is listed once.
void TestRecurrenceRuleSet::exdateRemovesWithoutReplacement()
{
    const RecurrenceRuleSet set = ruleSet({ rule("FREQ=DAILY;COUNT=5") }, {}, {}, { date("20240303T090000Z") });
    QCOMPARE(texts(set.parse(at(2024, 3, 1), {}, {}, 500, true).dateTimes), texts(march2024({ 1, 2, 4, 5 })));
}

void TestRecurrenceRuleSet::rdateAddsWithItsOrigin()
{
    const RecurrenceRule daily = rule("FREQ=DAILY;COUNT=5");
    const RecurrenceDate extra = date("20240310T120000Z");
    const RecurrenceRuleSet set = ruleSet({ daily }, {}, { extra }, { date("20240303T090000Z") });
    const RecurrenceParseResult result = set.parse(at(2024, 3, 1), {}, {}, 500, true);

    // The RDATE comes on top of the rule's COUNT: five occurrences less one exclusion, plus 10
    // March at 12:00.
    QCOMPARE(texts(result.dateTimes), texts(march2024({ 1, 2, 4, 5 }) + march2024({ 10 }, QTime(12, 0))));
    const RecurrenceOrigin added = result.byDateTime.value(at(2024, 3, 10, 12));
    QVERIFY(added.rules.isEmpty());
    QCOMPARE(added.dates.size(), 1);
    QCOMPARE(added.dates.first().dateTime, extra.dateTime);
    const RecurrenceOrigin ruled = result.byDateTime.value(at(2024, 3, 4));
    QCOMPARE(ruled.rules.size(), 1);
    QCOMPARE(ruled.rules.first().toString(), daily.toString());
    QVERIFY(ruled.dates.isEmpty());
}

void TestRecurrenceRuleSet::rulesGivingTheSameInstantShareAnEntry()
{
    const RecurrenceRule daily = rule("FREQ=DAILY;COUNT=3");
    const RecurrenceRule weekly = rule("FREQ=WEEKLY;BYDAY=SA;COUNT=2");
    const RecurrenceDate again = date("20240302T090000Z");
    const RecurrenceRuleSet set = ruleSet({ daily, weekly }, {}, { again });
    const RecurrenceParseResult result = set.parse(at(2024, 3, 1), {}, {}, 500, false);

    // The daily rule gives 1, 2 and 3 March, the weekly one 2 and 9 March, and the RDATE 2 March
    // again. The merged list holds the shared instant once.
    QCOMPARE(texts(result.dateTimes), texts(march2024({ 1, 2, 3, 9 })));
    // 2 March 2024 is a Saturday: both rules and the RDATE gave it.
    const RecurrenceOrigin shared = result.byDateTime.value(at(2024, 3, 2));
    QCOMPARE(shared.rules.size(), 2);
    // Rules are listed in the order in which they were passed to the set.
    QCOMPARE(shared.rules.at(0).toString(), daily.toString());
    QCOMPARE(shared.rules.at(1).toString(), weekly.toString());
    QCOMPARE(shared.dates.size(), 1);
}

void TestRecurrenceRuleSet::byDateKeepsTheLastOccurrenceOfADay()
{
    const RecurrenceRuleSet set = ruleSet({ rule("FREQ=DAILY;COUNT=2") }, {}, { date("20240301T180000Z") });
    const RecurrenceParseResult result = set.parse(at(2024, 3, 1), {}, {}, 500, false);

    QCOMPARE(texts(result.dateTimes), texts({ at(2024, 3, 1), at(2024, 3, 1, 18), at(2024, 3, 2) }));
    QCOMPARE(result.byDate.keys(), QList<QDate>({ QDate(2024, 3, 1), QDate(2024, 3, 2) }));
    // 1 March has 09:00 from the rule and 18:00 from the RDATE. An origin with a date shows that
    // the 18:00 entry is the one kept for that day.
    QCOMPARE(result.byDate.value(QDate(2024, 3, 1)).dates.size(), 1);
    QCOMPARE(result.byDate.value(QDate(2024, 3, 2)).rules.size(), 1);
}

// The start that includeStart adds is an occurrence like the others: EXDATE and EXRULE remove it.
void TestRecurrenceRuleSet::exclusionsRemoveTheStart()
{
    // Wednesday 6 March 2024 is no Friday, so only includeStart gives it.
    const RecurrenceRule fridays = rule("FREQ=WEEKLY;BYDAY=FR;COUNT=2");
    const QDateTime start = at(2024, 3, 6);
    // The added start does not use up the rule's COUNT=2: both Fridays, 8 and 15 March, still
    // follow it.
    QCOMPARE(texts(ruleSet({ fridays }).parse(start, {}, {}, 500, true).dateTimes),
             texts(march2024({ 6, 8, 15 })));
    QCOMPARE(texts(ruleSet({ fridays }, {}, {}, { date("20240306T090000Z") }).parse(start, {}, {}, 500, true).dateTimes),
             texts(march2024({ 8, 15 })));
    // The EXRULE gives Wednesdays 6 and 13 March. The first removes the start, the second matches
    // nothing.
    QCOMPARE(texts(ruleSet({ fridays }, { rule("FREQ=WEEKLY;BYDAY=WE") }).parse(start, {}, {}, 500, true).dateTimes),
             texts(march2024({ 8, 15 })));
}

void TestRecurrenceRuleSet::exruleRemovesItsOccurrences()
{
    // Weekends out; the EXRULE has no end of its own and is bounded by what the rules gave.
    const RecurrenceRuleSet set = ruleSet({ rule("FREQ=DAILY") }, { rule("FREQ=WEEKLY;BYDAY=SA,SU") });
    // 4 March 2024 is a Monday, so the window covers two full weeks and loses 9, 10, 16 and 17
    // March.
    QCOMPARE(texts(set.parse(at(2024, 3, 4), {}, at(2024, 3, 17, 23), 500, true).dateTimes),
             texts(march2024({ 4, 5, 6, 7, 8, 11, 12, 13, 14, 15 })));
    // An EXRULE with COUNT counts from the start even when the window begins later.
    const RecurrenceRuleSet counted = ruleSet({ rule("FREQ=DAILY") }, { rule("FREQ=DAILY;INTERVAL=2;COUNT=3") });
    // From the series start the EXRULE gives 1, 3 and 5 March, so just the 5th falls out of the
    // window. Counted from 4 March it would wrongly remove 4, 6 and 8.
    QCOMPARE(texts(counted.parse(at(2024, 3, 1), at(2024, 3, 4), at(2024, 3, 8, 23), 500, true).dateTimes),
             texts(march2024({ 4, 6, 7, 8 })));
}

void TestRecurrenceRuleSet::bounds_data()
{
    // The values streamed into each row must follow this column order and these types.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<int>("max");
    QTest::addColumn<DateTimes>("expected");

    // A null QDateTime means that the window is open on that side.
    const QDateTime none;
    // max counts what is delivered: from 3 March the next three, not three from the start.
    QTest::newRow("endless rule, max from the window start")
        << "FREQ=DAILY" << at(2024, 3, 3) << none << 3 << march2024({ 3, 4, 5 });
    // The window begins one second after the occurrence of 3 March, so the first one delivered is
    // on the 4th.
    QTest::newRow("endless rule, max 1 after an occurrence")
        << "FREQ=DAILY" << at(2024, 3, 3, 9, 0, 1) << none << 1 << march2024({ 4 });
    QTest::newRow("endless rule, max 0") << "FREQ=DAILY" << none << none << 0 << DateTimes();
    // max limits a rule that would otherwise run without end. COUNT, UNTIL or an upper bound
    // already ends the expansion, so three occurrences come out although max is 1.
    QTest::newRow("count ignores max") << "FREQ=DAILY;COUNT=5" << at(2024, 3, 3) << none << 1
                                       << march2024({ 3, 4, 5 });
    QTest::newRow("count from the start, not from the window")
        << "FREQ=DAILY;COUNT=3" << at(2024, 3, 2) << none << 500 << march2024({ 2, 3 });
    QTest::newRow("to ignores max") << "FREQ=DAILY" << at(2024, 3, 2) << at(2024, 3, 6) << 1
                                    << march2024({ 2, 3, 4, 5, 6 });
    QTest::newRow("to is inclusive") << "FREQ=DAILY" << at(2024, 3, 2) << at(2024, 3, 4) << 500
                                     << march2024({ 2, 3, 4 });
    // Of UNTIL and the upper bound, the earlier one ends the series. This row and the next cover
    // both orders.
    QTest::newRow("until before to") << "FREQ=DAILY;UNTIL=20240302T235959Z" << none << at(2024, 3, 10) << 500
                                     << march2024({ 1, 2 });
    QTest::newRow("to before until") << "FREQ=DAILY;UNTIL=20240302T235959Z" << none << at(2024, 3, 1, 12) << 500
                                     << march2024({ 1 });
    // UNTIL is inclusive: the occurrence at exactly 09:00 on 4 March is kept.
    QTest::newRow("until ignores max") << "FREQ=DAILY;UNTIL=20240304T090000Z" << none << none << 1
                                       << march2024({ 1, 2, 3, 4 });
}

void TestRecurrenceRuleSet::bounds()
{
    QFETCH(QString, rule);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(int, max);
    QFETCH(DateTimes, expected);

    // The fetched variable hides the helper rule(), so the text is parsed by calling fromString()
    // directly.
    const RecurrenceRuleSet set = ruleSet({ RecurrenceRule::fromString(rule) });
    QCOMPARE(texts(set.parse(at(2024, 3, 1), from, to, max, false).dateTimes), texts(expected));
}

// RDATE and EXDATE text without "Z" holds the wall-clock time of the series, like DTSTART.
void TestRecurrenceRuleSet::floatingDatesAreWallClock()
{
    const RecurrenceRuleSet set = ruleSet({ rule("FREQ=DAILY;COUNT=3") }, {}, { date("20240310T120000") },
                                          { date("20240302T090000") });
    const RecurrenceParseResult result = set.parse(at(2024, 3, 1), {}, {}, 500, false);
    QCOMPARE(texts(result.dateTimes), texts(march2024({ 1, 3 }) + march2024({ 10 }, QTime(12, 0))));
    // The origin keeps the date as it was parsed, with a local time spec, while the lookup key is
    // the UTC value built from the same clock digits.
    QCOMPARE(result.byDateTime.value(at(2024, 3, 10, 12)).dates.first().dateTime.timeSpec(), Qt::LocalTime);
}

void TestRecurrenceRuleSet::localValuesKeepTheirWallClock()
{
    // Summer time begins on 31 March 2024 in the test's time zone.
    const RecurrenceRuleSet set = ruleSet({ rule("FREQ=DAILY") });
    const QDateTime start(QDate(2024, 3, 29), QTime(9, 0), Qt::LocalTime);
    const QDateTime from(QDate(2024, 3, 30), QTime(9, 0), Qt::LocalTime);
    const QDateTime to(QDate(2024, 4, 1), QTime(9, 0), Qt::LocalTime);
    // Inputs are local but the expected values are UTC with the same digits. Occurrences stay at
    // 09:00 on both sides of the clock change, and the bounds are read the same way, so 1 April is
    // still included.
    QCOMPARE(texts(set.parse(start, from, to, 500, true).dateTimes),
             texts({ at(2024, 3, 30), at(2024, 3, 31), at(2024, 4, 1) }));

    // 02:30 on 31 March does not exist locally, but is the series' time of day all the same.
    const QDateTime skipped(QDate(2024, 3, 31), QTime(2, 30), Qt::LocalTime);
    const RecurrenceRuleSet nightly = ruleSet({ rule("FREQ=DAILY;COUNT=2") }, {}, {}, { date("20240331T023000") });
    // COUNT=2 gives 02:30 on 31 March and on 1 April. The EXDATE names the same skipped time and
    // removes the first, and the start flag does not bring it back.
    QCOMPARE(texts(nightly.parse(skipped, {}, {}, 500, true).dateTimes), texts({ at(2024, 4, 1, 2, 30) }));
}

void TestRecurrenceRuleSet::seekGivesTheFullWalk_data()
{
    QTest::addColumn<QDateTime>("dtstart");
    QTest::addColumn<QString>("rule");

    // Expansion that begins far from the start must keep the interval's phase: here, whole
    // multiples of three days from 31 January 2024.
    QTest::newRow("daily") << at(2024, 1, 31) << "FREQ=DAILY;INTERVAL=3";
    QTest::newRow("weekly") << at(2024, 1, 4) << "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH";
    QTest::newRow("monthly set position") << at(2024, 1, 31) << "FREQ=MONTHLY;INTERVAL=4;BYDAY=MO,FR;BYSETPOS=2,-1";
    // Stepping three months from January reaches April, which has no 31st.
    QTest::newRow("monthly from the 31st") << at(2024, 1, 31, 18) << "FREQ=MONTHLY;INTERVAL=3";
    // 30 December 2024 is the Monday of ISO week 1 of 2025, so a week-numbered year can begin in
    // the previous calendar year.
    QTest::newRow("yearly week numbers") << at(2024, 12, 30) << "FREQ=YEARLY;BYWEEKNO=1,52,-1;BYDAY=MO";
    QTest::newRow("yearly leap day") << at(2024, 2, 29) << "FREQ=YEARLY;INTERVAL=2";
    // Seven does not divide 24, so the hours hit shift from day to day and must be worked out from
    // the series start.
    QTest::newRow("hourly") << at(2024, 1, 1, 5, 10) << "FREQ=HOURLY;INTERVAL=7;BYDAY=TU";
}

// A window ten years on gives what the walk from the series start gives there, with max and
// with to.
void TestRecurrenceRuleSet::seekGivesTheFullWalk()
{
    QFETCH(QDateTime, dtstart);
    QFETCH(QString, rule);

    const RecurrenceRule recurrenceRule = RecurrenceRule::fromString(rule);
    // For the leap day row, ten years on is 28 February 2034, and 20 days less gives 8 February
    // 2034. The nine-year window then holds 29 February 2036 and 2040, just enough for the two
    // occurrences required below.
    const QDateTime from = dtstart.addYears(10).addDays(-20);
    const QDateTime to = from.addYears(9);
    RecurrenceRuleIterator walk(recurrenceRule, dtstart);
    DateTimes inWindow;
    // The rows' rules have no COUNT or UNTIL, so passing the upper bound is what normally ends
    // this loop. It relies on next() giving ascending values, with null for the end.
    for (QDateTime occurrence = walk.next(); !occurrence.isNull() && occurrence <= to; occurrence = walk.next()) {
        if (occurrence >= from)
            inWindow.append(occurrence);
    }
    // Two empty lists would compare equal and prove nothing, and the max 2 check below needs two
    // occurrences.
    QVERIFY(inWindow.size() >= 2);

    const RecurrenceRuleSet set = ruleSet({ recurrenceRule });
    // With an upper bound, max 1 must not shorten the result. The next check leaves the bound out,
    // so max then applies, counted from the window start.
    QCOMPARE(texts(set.parse(dtstart, from, to, 1, false).dateTimes), texts(inWindow));
    QCOMPARE(texts(set.parse(dtstart, from, {}, 2, false).dateTimes), texts(inWindow.mid(0, 2)));
}

// Exclusions count as content: a set holding nothing but an EXDATE or EXRULE is not empty,
// although it yields no occurrences.
void TestRecurrenceRuleSet::isEmpty()
{
    QVERIFY(RecurrenceRuleSet().isEmpty());
    QVERIFY(!ruleSet({}, {}, {}, { date("20240303T090000Z") }).isEmpty());
    QVERIFY(!ruleSet({}, { rule("FREQ=DAILY") }).isEmpty());
}

void TestRecurrenceRuleSet::jsonForm()
{
    // WKST is written even when the rule text leaves it out, while an interval of 1 is omitted.
    // Lists without entries get no key at all.
    QCOMPARE(ruleSet({ rule("FREQ=DAILY;COUNT=5") }).toJson(),
             jsonObject(R"({"rrules": [{"FREQ": "DAILY", "WKST": "MO", "COUNT": 5}]})"));
    QCOMPARE(ruleSet({}, {}, { date("20240310T120000Z") }, { date("20240303T090000") }).toJson(),
             jsonObject(R"({"rdates": ["20240310T120000Z"], "exdates": ["20240303T090000"]})"));
    QVERIFY(RecurrenceRuleSet().toJson().isEmpty());
    QVERIFY(RecurrenceRuleSet::fromJson(QJsonObject()).isEmpty());
}

void TestRecurrenceRuleSet::jsonRoundTrip()
{
    const QJsonObject json = jsonObject(R"({
        "rrules": [{"FREQ": "WEEKLY", "INTERVAL": 2, "WKST": "SU", "BYDAY": [{"dayOfWeek": "MO"}]},
                   {"FREQ": "MONTHLY", "WKST": "MO", "COUNT": 3, "BYDAY": [{"offset": -1, "dayOfWeek": "FR"}]}],
        "exrules": [{"FREQ": "YEARLY", "WKST": "MO", "BYMONTH": [12]}],
        "rdates": ["20240310T120000Z", "20240311T080000"],
        "exdates": ["20240318T090000Z"]})");
    // The input is already in the form toJson() writes, with WKST present and defaults left out.
    // Otherwise the final comparison of whole objects could not hold.
    const RecurrenceRuleSet set = RecurrenceRuleSet::fromJson(json);
    QCOMPARE(set->rrules.size(), 2);
    QCOMPARE(set->rrules.at(1)->count, 3);
    QCOMPARE(set->exrules.first()->byMonth, QList<int>({ 12 }));
    QCOMPARE(set->rdates.at(0).dateTime, at(2024, 3, 10, 12));
    QCOMPARE(set->rdates.at(1).dateTime, QDateTime(QDate(2024, 3, 11), QTime(8, 0), Qt::LocalTime));
    QCOMPARE(set.toJson(), json);
}

void TestRecurrenceRuleSet::malformedJson()
{
    const RecurrenceRuleSet set = RecurrenceRuleSet::fromJson(
        jsonObject(R"({"rrules": [5, "FREQ=DAILY"], "exrules": "x", "rdates": [3, "nonsense"], "exdates": {}})"));
    // Bad elements keep their place as rules without a frequency or as invalid dates, while a
    // value that is not an array gives an empty list. Rule text such as "FREQ=DAILY" is not
    // accepted in place of an object.
    QCOMPARE(set->rrules.size(), 2);
    QCOMPARE(set->rrules.at(0)->frequency, RecurrenceRule::None);
    QCOMPARE(set->rrules.at(1)->frequency, RecurrenceRule::None);
    QVERIFY(set->exrules.isEmpty());
    QCOMPARE(set->rdates.size(), 2);
    QVERIFY(!set->rdates.at(0).dateTime.isValid());
    QVERIFY(!set->rdates.at(1).dateTime.isValid());
    QVERIFY(set->exdates.isEmpty());
    // Rules that yield nothing and dates that are no dates add nothing.
    QVERIFY(set.parse(at(2024, 3, 1), {}, {}, 500, false).dateTimes.isEmpty());
}

void TestRecurrenceRuleSet::copyIsIndependent()
{
    RecurrenceRuleSet original = ruleSet({ rule("FREQ=DAILY;COUNT=5") }, {}, { date("20240310T120000Z") });

    RecurrenceRuleSet deep;
    QCOMPARE(&deep.copy(original), &deep);
    // Rules are reached through a handle of their own, so a deep copy must separate them as well
    // as the lists. Changing the count here would otherwise show in the original.
    deep->rrules[0]->count = 2;
    deep->rdates[0].dateTime = at(2024, 3, 20);
    deep->exdates.append(date("20240302T090000Z"));
    QCOMPARE(original->rrules.first()->count, 5);
    QCOMPARE(original->rdates.first().dateTime, at(2024, 3, 10, 12));
    QVERIFY(original->exdates.isEmpty());
    // COUNT=2 gives 1 and 2 March, the new EXDATE drops the 2nd, and the moved RDATE adds the
    // 20th.
    QCOMPARE(texts(deep.parse(at(2024, 3, 1), {}, {}, 500, false).dateTimes),
             texts(march2024({ 1 }) + march2024({ 20 })));

    // A shared copy unshares on its first write.
    RecurrenceRuleSet shared = original;
    shared->rrules.clear();
    QCOMPARE(original->rrules.size(), 1);
    QCOMPARE(original.toJson().value(QStringLiteral("rrules")).toArray().size(), 1);
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestRecurrenceRuleSet)
#include "tst_recurrenceruleset.moc"
