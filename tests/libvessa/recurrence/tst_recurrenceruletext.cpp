/*
 * Checks the German sentence that RecurrenceRule::toText() builds from a rule string and a start
 * date. A data row carries the rule, the start and the expected text; toText() compares the plain
 * result, and everyWordIsTranslated() does the same with MarkingTranslator installed, so that
 * translated words stand in brackets and the locale's names do not. Both depend on initTestCase()
 * finding the German locale first. The start date matters where the rule names no single day of
 * its own: its weekday, week of the month or date then fills the gap.
 */
#include "recurrence/recurrencerule.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>
#include <QTranslator>

namespace {

// Marks every text asked for in the context "RecurrenceRule" as "[source|disambiguation]", so a
// word that bypasses translation, or is translated after its number was filled in, shows.
class MarkingTranslator : public QTranslator
{
public:
    // A null QString for a foreign context makes QCoreApplication go on to the next translator and
    // in the end to the source text, so those texts stay unmarked.
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(n)
        if (qstrcmp(context, "RecurrenceRule") != 0)
            return QString();
        QString marked = QLatin1Char('[') + QString::fromUtf8(sourceText);
        if (disambiguation)
            marked += QLatin1Char('|') + QString::fromUtf8(disambiguation);
        return marked + QLatin1Char(']');
    }
    // A QTranslator without loaded data reports itself empty, and installTranslator() returns
    // false for an empty one, which would fail the QVERIFY in everyWordIsTranslated().
    bool isEmpty() const override { return false; }
};

} // namespace

// Runs with a German system locale (see CMakeLists.txt): day and month names and the short date
// are the locale's, the fixed words the German sources.
class TestRecurrenceRuleText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void toText_data();
    void toText();
    void everyWordIsTranslated_data();
    void everyWordIsTranslated();
};

void TestRecurrenceRuleText::initTestCase()
{
    // When this fails, QTest runs none of the other test functions, so a wrong locale shows as one
    // clear failure.
    QCOMPARE(QLocale().name(), QStringLiteral("de_DE"));
}

void TestRecurrenceRuleText::toText_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("text");

    const QDate thursday(2024, 1, 4);
    QTest::newRow("daily") << "FREQ=DAILY" << thursday << "Täglich";
    QTest::newRow("every 3 days") << "FREQ=DAILY;INTERVAL=3" << thursday << "Alle 3 Tage";
    // Two or more neighbouring weekdays in a daily rule form a run, written as first "bis" last
    // after "Jeden". The run replaces the interval as well, so INTERVAL=2 in the next row changes
    // nothing.
    QTest::newRow("work week") << "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR" << thursday << "Jeden Montag bis Freitag";
    QTest::newRow("work week, interval not shown") << "FREQ=DAILY;INTERVAL=2;BYDAY=MO,TU,WE,TH,FR" << thursday
                                                   << "Jeden Montag bis Freitag";
    QTest::newRow("two days apart") << "FREQ=DAILY;BYDAY=MO,WE" << thursday << "Täglich am Montag und Mittwoch";
    QTest::newRow("weekend") << "FREQ=DAILY;BYDAY=SA,SU" << thursday << "Jeden Samstag bis Sonntag";
    // The week goes from Monday to Sunday, so these two days are its opposite ends and are listed
    // singly, whereas Saturday and Sunday above make a run.
    QTest::newRow("no run across the week end") << "FREQ=DAILY;BYDAY=SU,MO" << thursday
                                                << "Täglich am Sonntag und Montag";
    // Order and duplicates do not count: FR, WE, TH, WE comes down to Wednesday, Thursday, Friday,
    // which is a run.
    QTest::newRow("run out of order, a day twice") << "FREQ=DAILY;BYDAY=FR,WE,TH,WE" << thursday
                                                   << "Jeden Mittwoch bis Freitag";
    QTest::newRow("one day is no run") << "FREQ=DAILY;BYDAY=TU" << thursday << "Täglich am Dienstag";
    QTest::newRow("every 2 days on two days") << "FREQ=DAILY;INTERVAL=2;BYDAY=MO,WE" << thursday
                                              << "Alle 2 Tage am Montag und Mittwoch";
    QTest::newRow("weekly on the start's day") << "FREQ=WEEKLY" << thursday << "Wöchentlich am Donnerstag";
    QTest::newRow("every 2 weeks, three days") << "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR" << thursday
                                               << "Alle 2 Wochen am Montag, Mittwoch und Freitag";
    QTest::newRow("weekly, offsets not shown") << "FREQ=WEEKLY;BYDAY=1SA,SU" << thursday
                                               << "Wöchentlich am Samstag und Sonntag";
    // 23:00 UTC on 31 December is already midnight of 1 January in German winter time, but the
    // expected date is the one written in the rule.
    QTest::newRow("every 2 weeks until") << "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH;UNTIL=20241231T230000Z"
                                         << thursday << "Alle 2 Wochen am Montag und Donnerstag, bis 31.12.24";
    QTest::newRow("monthly on a day") << "FREQ=MONTHLY;BYMONTHDAY=15" << thursday << "Monatlich am 15.";
    QTest::newRow("monthly on the last day") << "FREQ=MONTHLY;BYMONTHDAY=-1" << thursday << "Monatlich am -1.";
    QTest::newRow("second tuesday") << "FREQ=MONTHLY;BYDAY=2TU" << thursday << "Monatlich am 2. Dienstag";
    QTest::newRow("last friday") << "FREQ=MONTHLY;BYDAY=-1FR" << thursday << "Monatlich am -1. Freitag";
    QTest::newRow("weekday without offset") << "FREQ=MONTHLY;BYDAY=TU" << thursday << "Monatlich am 0. Dienstag";
    QTest::newRow("month day before weekday") << "FREQ=MONTHLY;BYMONTHDAY=3;BYDAY=2TU" << thursday
                                              << "Monatlich am 3.";
    // With no day in the rule, the start supplies its weekday and its week, counted in blocks of
    // seven days from the 1st: 9 January lies in 8 to 14, hence "zweiten".
    QTest::newRow("from the start, second week") << "FREQ=MONTHLY" << QDate(2024, 1, 9)
                                                 << "Monatlich am zweiten Dienstag";
    // Day 7 still belongs to the first block; 7 / 7 + 1 would wrongly give 2. Several month days
    // are not listed, the start takes their place, as it does for several weekdays in the next
    // row.
    QTest::newRow("from the start, first week") << "FREQ=MONTHLY;BYMONTHDAY=1,15" << QDate(2024, 1, 7)
                                                << "Monatlich am ersten Sonntag";
    QTest::newRow("from the start, third week") << "FREQ=MONTHLY;BYDAY=MO,TU" << QDate(2024, 1, 21)
                                                << "Monatlich am dritten Sonntag";
    QTest::newRow("from the start, fourth week") << "FREQ=MONTHLY" << QDate(2024, 2, 22)
                                                 << "Monatlich am vierten Donnerstag";
    QTest::newRow("every 3 months, fifth week") << "FREQ=MONTHLY;INTERVAL=3" << QDate(2024, 1, 31)
                                                << "Alle 3 Monate am fünften Mittwoch";
    QTest::newRow("yearly") << "FREQ=YEARLY" << QDate(2024, 12, 24) << "Jährlich am 24. Dezember";
    QTest::newRow("every 2 years") << "FREQ=YEARLY;INTERVAL=2" << QDate(2024, 3, 3) << "Alle 2 Jahre am 3. März";
    QTest::newRow("until, short date") << "FREQ=DAILY;UNTIL=20241231" << thursday << "Täglich, bis 31.12.24";
    // German clocks jump from 02:00 to 03:00 on this day, so 02:30 does not exist there, yet the
    // date has to come out unchanged. HOURLY adds no words, which leaves the comma in front.
    QTest::newRow("until in the hour skipped by daylight saving") << "FREQ=HOURLY;UNTIL=20240331T023000" << thursday
                                                                  << ", bis 31.03.24";
    QTest::newRow("once") << "FREQ=DAILY;COUNT=1" << thursday << "Täglich, 1 Mal";
    QTest::newRow("five times") << "FREQ=DAILY;COUNT=5" << thursday << "Täglich, 5 Mal";
    QTest::newRow("hourly has only the count") << "FREQ=HOURLY;COUNT=3" << thursday << ", 3 Mal";
    QTest::newRow("no frequency") << "FREQ=" << thursday << "";
}

void TestRecurrenceRuleText::toText()
{
    QFETCH(QString, rule);
    QFETCH(QDate, start);
    QFETCH(QString, text);
    QCOMPARE(RecurrenceRule::fromString(rule).toText(start), text);
}

void TestRecurrenceRuleText::everyWordIsTranslated_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("text");

    const QDate thursday(2024, 1, 4);
    // This row needs "bis" twice, inside the run and before the end date, and both must be marked;
    // weekday names and the date come from the locale and stay bare.
    QTest::newRow("run") << "FREQ=DAILY;BYDAY=MO,TU,WE;UNTIL=20241231" << thursday
                         << "[Jeden] Montag [bis] Mittwoch, [bis] 31.12.24";
    QTest::newRow("daily") << "FREQ=DAILY;COUNT=1" << thursday << "[Täglich], 1 [Mal|singular]";
    QTest::newRow("days") << "FREQ=DAILY;INTERVAL=4;BYDAY=MO,WE;COUNT=2" << thursday
                          << "[Alle 4 Tage] [am] Montag [und] Mittwoch, 2 [Mal|plural]";
    QTest::newRow("weekly") << "FREQ=WEEKLY" << thursday << "[Wöchentlich] [am] Donnerstag";
    QTest::newRow("weeks") << "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR" << thursday
                           << "[Alle 2 Wochen] [am] Montag, Mittwoch [und] Freitag";
    QTest::newRow("monthly") << "FREQ=MONTHLY" << thursday << "[Monatlich am] [ersten] Donnerstag";
    QTest::newRow("months") << "FREQ=MONTHLY;INTERVAL=6" << QDate(2024, 1, 11) << "[Alle 6 Monate am] [zweiten] Donnerstag";
    QTest::newRow("third") << "FREQ=MONTHLY" << QDate(2024, 1, 18) << "[Monatlich am] [dritten] Donnerstag";
    QTest::newRow("fourth") << "FREQ=MONTHLY" << QDate(2024, 1, 25) << "[Monatlich am] [vierten] Donnerstag";
    QTest::newRow("fifth") << "FREQ=MONTHLY" << QDate(2024, 2, 29) << "[Monatlich am] [fünften] Donnerstag";
    QTest::newRow("yearly") << "FREQ=YEARLY" << thursday << "[Jährlich am] 4. Januar";
    QTest::newRow("years") << "FREQ=YEARLY;INTERVAL=10" << thursday << "[Alle 10 Jahre am] 4. Januar";
}

void TestRecurrenceRuleText::everyWordIsTranslated()
{
    QFETCH(QString, rule);
    QFETCH(QDate, start);
    QFETCH(QString, text);

    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // The text is built while the translator is installed, which is removed before the compare
    // because a failing QCOMPARE leaves the function at once.
    const QString actual = RecurrenceRule::fromString(rule).toText(start);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(actual, text);
}

QTEST_GUILESS_MAIN(TestRecurrenceRuleText)
#include "tst_recurrenceruletext.moc"
