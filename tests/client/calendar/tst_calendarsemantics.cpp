// The calendar vocabulary under a German desktop: class identifiers, the recurrence menu and
// sentences, the snippet texts, clamping a snippet to the shown days and ISO date paging. Run in
// several time zones: none of these texts may move with the machine's zone.

#include "calendar/calendarsemantics.h"
#include "recurrence/recurrencerule.h"

#include <QJsonObject>
#include <QLocale>
#include <QTest>

namespace {

// Expected rules are written in RRULE text and pass through the real parser, so a change in
// RecurrenceRule::fromString() or toJson() shows up in the recurrence tests too. The text is read
// as Latin-1, which is enough for rule keywords.
QJsonObject rruleJson(const char* text)
{
    return RecurrenceRule::fromString(QString::fromLatin1(text)).toJson();
}

// Builds the JSON form of a snippet that the clamping and text tests pass in. The guid is "s1" in
// every result, and clampSnippetKeepsOtherKeys() relies on that. Start and end stay plain strings,
// so a row can give them with or without the trailing Z.
QJsonObject snippet(const QString& start, const QString& end, bool fullday, bool longPartial = false)
{
    return {{QStringLiteral("guid"), QStringLiteral("s1")},
            {QStringLiteral("start"), start},
            {QStringLiteral("end"), end},
            {QStringLiteral("fullday"), fullday},
            {QStringLiteral("longPartial"), longPartial}};
}

} // namespace

// Qt Test calls the private slots in the order declared. A slot whose name ends in _data fills the
// table for the slot of the same name, which then runs once per row, so the two names must be
// changed together. Helpers belong outside the slots section, or they would be run as tests.
class tst_CalendarSemantics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void classIdentifiers_data();
    void classIdentifiers();
    void recurrenceOptionsNameTheStartDay();
    void monthlyOptions_data();
    void monthlyOptions();
    void ordinalWords();
    void recurrenceModes_data();
    void recurrenceModes();
    void recurrenceSentence();
    void snippetTexts_data();
    void snippetTexts();
    void clampSnippetRange_data();
    void clampSnippetRange();
    void clampSnippetKeepsOtherKeys();
    void isoPaging_data();
    void isoPaging();

private:
    // The tests work on the object that instance() hands out, not on one of their own, so anything
    // a test changed in it would still be there for the next.
    CalendarSemantics& semantics() { return *CalendarSemantics::instance(); }
};

void tst_CalendarSemantics::initTestCase()
{
    // The expected texts are German, so the default locale is fixed once before the first test.
    // Without this the results would depend on the language settings of the machine running them.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// The enumeration value travels as int, a type that QTest columns and failure messages handle
// without any declaration for the enum.
void tst_CalendarSemantics::classIdentifiers_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("written");
    QTest::newRow("standard") << "standard" << int(CalendarSemantics::Standard) << "standard";
    QTest::newRow("current user") << "currentUser" << int(CalendarSemantics::UserCalendar) << "currentUser";
    QTest::newRow("all projects") << "allProjects" << int(CalendarSemantics::AllProjects) << "allProjects";
    // Reading is exact and case-sensitive. An empty, differently cased or unknown identifier
    // becomes Standard, so writing it back does not give the input again: "CurrentUser" comes out
    // as "standard".
    QTest::newRow("empty") << "" << int(CalendarSemantics::Standard) << "standard";
    QTest::newRow("other case") << "CurrentUser" << int(CalendarSemantics::Standard) << "standard";
    QTest::newRow("unknown") << "project" << int(CalendarSemantics::Standard) << "standard";
}

void tst_CalendarSemantics::classIdentifiers()
{
    QFETCH(QString, value);
    QFETCH(int, type);
    QFETCH(QString, written);
    QCOMPARE(int(semantics().typeFromValue(value)), type);
    QCOMPARE(semantics().valueFromType(semantics().typeFromValue(value)), written);
    // A value outside the enumeration falls back to the standard class.
    QCOMPARE(semantics().valueFromType(CalendarSemantics::Type(7)), QStringLiteral("standard"));
}

// 5 March 2024 is a Tuesday and the first one of its month, which is where "Dienstag" and "ersten"
// in the expected labels come from. A new start date means new weekly, monthly and yearly texts;
// the other four labels do not name a day.
void tst_CalendarSemantics::recurrenceOptionsNameTheStartDay()
{
    // Only "start" is given, so the menu has to be built without an end, a guid or a full-day
    // flag.
    const QJsonObject options =
        semantics().recurrenceOptions({{QStringLiteral("start"), QStringLiteral("2024-03-05T10:00:00Z")}});
    const QJsonObject expected{{QStringLiteral("once"), QStringLiteral("Einmalig")},
                               {QStringLiteral("daily"), QStringLiteral("Täglich")},
                               {QStringLiteral("weekly"), QStringLiteral("Wöchentlich am Dienstag")},
                               {QStringLiteral("monthly"), QStringLiteral("Monatlich am ersten Dienstag")},
                               {QStringLiteral("yearly"), QStringLiteral("Jährlich am 5. März")},
                               {QStringLiteral("workweek"), QStringLiteral("Jeden Montag bis Freitag")},
                               {QStringLiteral("custom"), QStringLiteral("Benutzerdefiniert...")}};
    // Comparing whole objects also fails on an extra key, so a new menu entry has to be added to
    // the expected object.
    QCOMPARE(options, expected);
}

// The ordinal counts how often the weekday has occurred in the month, not calendar weeks, and
// follows from the day number as (day - 1) / 7 + 1 in whole numbers. Day 7 gives 0 + 1 = 1, day 8
// gives 1 + 1 = 2 and day 29 gives 4 + 1 = 5.
void tst_CalendarSemantics::monthlyOptions_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("week");
    QTest::newRow("first week") << "2024-03-05" << "Monatlich am 5." << "Monatlich am ersten Dienstag";
    QTest::newRow("seventh is first week") << "2024-03-07" << "Monatlich am 7." << "Monatlich am ersten Donnerstag";
    QTest::newRow("eighth is second week") << "2024-03-08" << "Monatlich am 8." << "Monatlich am zweiten Freitag";
    // At 23:30 UTC it is already the 21st in zones east of Greenwich such as Berlin. The label
    // must still say the 20th, so the date has to be taken as written and not converted to local
    // time.
    QTest::newRow("date-time") << "2024-03-20T23:30:00Z" << "Monatlich am 20." << "Monatlich am dritten Mittwoch";
    QTest::newRow("29th") << "2024-02-29" << "Monatlich am 29." << "Monatlich am fünften Donnerstag";
    QTest::newRow("31st") << "2024-01-31T09:00:00" << "Monatlich am 31." << "Monatlich am fünften Mittwoch";
}

void tst_CalendarSemantics::monthlyOptions()
{
    QFETCH(QString, start);
    QFETCH(QString, day);
    QFETCH(QString, week);
    const QJsonObject options = semantics().monthlyOptions(start);
    QCOMPARE(options.value(QStringLiteral("day")).toString(), day);
    QCOMPARE(options.value(QStringLiteral("week")).toString(), week);
    // Together with the two texts above, this pins the result to "day" and "week" and nothing
    // else.
    QCOMPARE(options.size(), 2);
}

// The list position is the number passed in, so the question marks at both ends stand for 0 and 6,
// just outside the valid range. Five words are enough because a month of 31 days holds a weekday
// at most five times: 30 / 7 + 1 = 5.
void tst_CalendarSemantics::ordinalWords()
{
    const QStringList words{QStringLiteral("?"),       QStringLiteral("ersten"),  QStringLiteral("zweiten"),
                            QStringLiteral("dritten"), QStringLiteral("vierten"), QStringLiteral("fünften"),
                            QStringLiteral("?")};
    for (int n = 0; n < words.size(); ++n)
        QCOMPARE(CalendarSemantics::ocnumberToText(n), words.at(n));
    // A negative number has no place in the list above and is tried on its own; it must yield the
    // placeholder as well.
    QCOMPARE(CalendarSemantics::ocnumberToText(-1), QStringLiteral("?"));
}

// The rows depend on the date that recurrenceModes() passes in. The weekly rule matches the menu
// entry because its BYDAY names the weekday of that date, so date and row must change together.
void tst_CalendarSemantics::recurrenceModes_data()
{
    QTest::addColumn<QJsonObject>("rrule");
    QTest::addColumn<QString>("mode");
    // 2024-03-06 is a Wednesday.
    QTest::newRow("no rule") << QJsonObject() << "once";
    QTest::newRow("daily") << rruleJson("FREQ=DAILY") << "daily";
    // A daily rule limited to Monday to Friday has its own mode and must not be reported as plain
    // "daily".
    QTest::newRow("work week") << rruleJson("FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR") << "workweek";
    QTest::newRow("weekly on the start day") << rruleJson("FREQ=WEEKLY;BYDAY=WE") << "weekly";
    // The frequency alone does not decide the mode: an interval of 3 fits none of the fixed menu
    // entries and therefore becomes "custom".
    QTest::newRow("every third day") << rruleJson("FREQ=DAILY;INTERVAL=3") << "custom";
}

void tst_CalendarSemantics::recurrenceModes()
{
    QFETCH(QJsonObject, rrule);
    QFETCH(QString, mode);
    // Both overloads, the one taking JSON and the one taking a parsed rule, must agree. In the "no
    // rule" row the second gets a rule made from an empty object, which also has to read as
    // "once".
    QCOMPARE(semantics().recurrenceMode(rrule, QDate(2024, 3, 6)), mode);
    QCOMPARE(semantics().recurrenceMode(RecurrenceRule::fromJson(rrule), QDate(2024, 3, 6)), mode);
}

// The sentence joins the weekly text for the weekday with the end condition: COUNT=5 adds ", 5
// Mal". The start here is a bare date without a time.
void tst_CalendarSemantics::recurrenceSentence()
{
    QCOMPARE(semantics().humanReadableRecurrence(QStringLiteral("2024-03-06"),
                                                 rruleJson("FREQ=WEEKLY;BYDAY=WE;COUNT=5")),
             QStringLiteral("Wöchentlich am Mittwoch, 5 Mal"));
}

void tst_CalendarSemantics::snippetTexts_data()
{
    QTest::addColumn<QJsonObject>("snip");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("days");
    QTest::newRow("one full day") << snippet("2024-03-05T00:00:00Z", "2024-03-05T23:59:59Z", true)
                                  << "Dienstag, 5. März" << "";
    QTest::newRow("timed") << snippet("2024-03-05T10:00:00Z", "2024-03-05T11:30:00Z", false)
                           << "Dienstag, 5. März \u22C5 10:00 bis 11:30" << "";
    // Without the Z the text is the same as in the row before: the clock digits are shown as
    // written, whether or not a zone is given.
    QTest::newRow("timed without zone") << snippet("2024-03-05T10:00:00", "2024-03-05T11:30:00", false)
                                        << "Dienstag, 5. März \u22C5 10:00 bis 11:30" << "";
    // Berlin skips 02:00 to 03:00 that night; the snippet's clock is no time of the machine's.
    QTest::newRow("hour summer time skips") << snippet("2024-03-31T02:30:00", "2024-03-31T03:15:00", false)
                                            << "Sonntag, 31. März \u22C5 02:30 bis 03:15" << "";
    // Within one month the month is named once and the year is left out. As soon as the months
    // differ, both ends are written in full with the year, even when the year is the same, as the
    // next row shows.
    QTest::newRow("full days in one month") << snippet("2024-03-03T00:00:00Z", "2024-03-05T23:59:59Z", true)
                                            << "3. \u2014 5. März" << "3 Tage";
    QTest::newRow("full days over a month end") << snippet("2024-04-30T00:00:00Z", "2024-05-02T23:59:59Z", true)
                                                << "30. April 2024 \u2014 2. Mai 2024" << "3 Tage";
    QTest::newRow("full days over a year end") << snippet("2024-12-30T00:00:00Z", "2025-01-02T23:59:59Z", true)
                                               << "30. Dezember 2024 \u2014 2. Januar 2025" << "4 Tage";
    // Crossing midnight switches a timed snippet to the long form with date, year and time at both
    // ends. It touches two days but still gets no day count.
    QTest::newRow("timed into the next day") << snippet("2024-03-05T22:00:00Z", "2024-03-06T01:15:00Z", false)
                                             << "5. März 2024, 22:00 \u2014 6. März 2024, 01:15" << "";
}

void tst_CalendarSemantics::snippetTexts()
{
    QFETCH(QJsonObject, snip);
    QFETCH(QString, duration);
    QFETCH(QString, days);
    const QJsonObject texts = semantics().humanReadableSnippet(snip);
    QCOMPARE(texts.value(QStringLiteral("duration")).toString(), duration);
    // A missing key reads as an empty string, so rows with an empty "days" accept both an absent
    // key and an empty text.
    QCOMPARE(texts.value(QStringLiteral("days")).toString(), days);
}

// Durations are in seconds, and a cut end falls on 23:59:59, not on the next midnight. A whole day
// therefore lasts 86400 - 1 = 86399, and 10:00 to the end of the day 50400 - 1 = 50399.
void tst_CalendarSemantics::clampSnippetRange_data()
{
    QTest::addColumn<QJsonObject>("snip");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // Empty start: the snippet is cut away.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("duration");
    QTest::addColumn<bool>("clampedLeft");
    QTest::addColumn<bool>("clampedRight");

    const QJsonObject threeDays = snippet("2024-03-01T10:00:00Z", "2024-03-03T12:00:00Z", false);
    QTest::newRow("middle day of three") << threeDays << "2024-03-02" << "2024-03-02" << "2024-03-02T00:00:00Z"
                                         << "2024-03-02T23:59:59Z" << 86399 << true << true;
    QTest::newRow("first day of three") << threeDays << "2024-03-01" << "2024-03-01" << "2024-03-01T10:00:00Z"
                                        << "2024-03-01T23:59:59Z" << 50399 << false << true;
    QTest::newRow("last day of three") << threeDays << "2024-03-03" << "2024-03-03" << "2024-03-03T00:00:00Z"
                                       << "2024-03-03T12:00:00Z" << 43200 << true << false;
    // Nothing is cut here, so both flags stay false and the duration is the full 50 hours: 50 *
    // 3600 = 180000.
    QTest::newRow("range holds it") << threeDays << "2024-02-26" << "2024-03-10" << "2024-03-01T10:00:00Z"
                                    << "2024-03-03T12:00:00Z" << 180000 << false << false;
    // The input has no zone, yet the result carries a Z with the same digits. Arithmetic in Berlin
    // local time would go wrong, because 02:30 does not exist there on that day; the expected hour
    // is 3600 seconds.
    QTest::newRow("hour summer time skips") << snippet("2024-03-31T02:30:00", "2024-03-31T03:30:00", false)
                                            << "2024-03-31" << "2024-03-31" << "2024-03-31T02:30:00Z"
                                            << "2024-03-31T03:30:00Z" << 3600 << false << false;
    // This range ends the day before the snippet starts, and the next one begins the day after it
    // ends, so both sides are tried right at the boundary.
    QTest::newRow("entirely after") << threeDays << "2024-02-01" << "2024-02-29" << "" << "" << 0 << false << false;
    QTest::newRow("entirely before") << threeDays << "2024-03-04" << "2024-03-31" << "" << "" << 0 << false << false;
    QTest::newRow("unreadable day") << threeDays << "bald" << "2024-03-31" << "" << "" << 0 << false << false;
    // With longPartial set, the times give way to whole days: 22:00 becomes 00:00:00 and 23:00
    // becomes 23:59:59, which makes 2 * 86400 - 1 = 172799 seconds. Widening is not clamping, so
    // both flags stay false.
    QTest::newRow("long partial widened to whole days")
        << snippet("2024-03-01T22:00:00Z", "2024-03-02T23:00:00Z", false, true) << "2024-03-01" << "2024-03-02"
        << "2024-03-01T00:00:00Z" << "2024-03-02T23:59:59Z" << 172799 << false << false;
}

void tst_CalendarSemantics::clampSnippetRange()
{
    QFETCH(QJsonObject, snip);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, duration);
    QFETCH(bool, clampedLeft);
    QFETCH(bool, clampedRight);

    const QJsonObject clamped = semantics().clampSnippetRange(snip, first, last);
    // Presence is checked apart from the value, because a missing key and an empty string both
    // read as "". A snippet that is cut away must not carry the keys at all.
    QCOMPARE(clamped.contains(QStringLiteral("start")), !start.isEmpty());
    QCOMPARE(clamped.contains(QStringLiteral("end")), !end.isEmpty());
    QCOMPARE(clamped.value(QStringLiteral("start")).toString(), start);
    QCOMPARE(clamped.value(QStringLiteral("end")).toString(), end);
    QCOMPARE(clamped.value(QStringLiteral("duration")).toInt(), duration);
    QCOMPARE(clamped.value(QStringLiteral("clampedLeft")).toBool(), clampedLeft);
    QCOMPARE(clamped.value(QStringLiteral("clampedRight")).toBool(), clampedRight);
    // For a range of one day, clampSnippet() must return exactly the same object as
    // clampSnippetRange() with that day at both ends.
    if (first == last)
        QCOMPARE(semantics().clampSnippet(snip, first), clamped);
}

void tst_CalendarSemantics::clampSnippetKeepsOtherKeys()
{
    QJsonObject snip = snippet("2024-03-01T10:00:00Z", "2024-03-03T12:00:00Z", false);
    // The colour stands for data that clamping does not use; it has to come through unchanged
    // while start and end are rewritten.
    snip.insert(QStringLiteral("color"), QStringLiteral("#ff0000"));
    const QJsonObject clamped = semantics().clampSnippet(snip, QStringLiteral("2024-03-02"));
    QCOMPARE(clamped.value(QStringLiteral("guid")).toString(), QStringLiteral("s1"));
    QCOMPARE(clamped.value(QStringLiteral("color")).toString(), QStringLiteral("#ff0000"));
    QCOMPARE(clamped.value(QStringLiteral("longPartial")).toBool(), false);
}

// Months and years keep the day number where they can and otherwise fall back to the last day of
// the target month: 31 January plus one month is 29 February 2024, and 29 February plus one year
// is 28 February 2025. Days and weeks count straight on, so six weeks are 42 days.
void tst_CalendarSemantics::isoPaging_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::newRow("day over a month end") << "days" << "2024-02-28" << 2 << "2024-03-01";
    QTest::newRow("day back over a year end") << "days" << "2025-01-01" << -1 << "2024-12-31";
    QTest::newRow("week back") << "weeks" << "2024-03-05" << -1 << "2024-02-27";
    QTest::newRow("six weeks") << "weeks" << "2024-03-05" << 6 << "2024-04-16";
    QTest::newRow("month into February") << "months" << "2024-01-31" << 1 << "2024-02-29";
    QTest::newRow("month back into April") << "months" << "2024-05-31" << -1 << "2024-04-30";
    QTest::newRow("year from leap day") << "years" << "2024-02-29" << 1 << "2025-02-28";
    // There is no month 13. Input that is no date gives an empty string, not a date rolled over
    // into the next year.
    QTest::newRow("unreadable") << "days" << "2024-13-01" << 1 << "";
    QTest::newRow("empty") << "months" << "" << 1 << "";
}

void tst_CalendarSemantics::isoPaging()
{
    QFETCH(QString, unit);
    QFETCH(QString, date);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    QString shifted;
    // The unit column selects the method under test. Whatever is not days, weeks or months runs as
    // years, so a new unit needs its own branch here.
    if (unit == QLatin1String("days"))
        shifted = semantics().addISODays(date, offset);
    else if (unit == QLatin1String("weeks"))
        shifted = semantics().addISOWeeks(date, offset);
    else if (unit == QLatin1String("months"))
        shifted = semantics().addISOMonths(date, offset);
    else
        shifted = semantics().addISOYears(date, offset);
    QCOMPARE(shifted, expected);
}

// The guiless main creates a QCoreApplication, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_CalendarSemantics)
#include "tst_calendarsemantics.moc"
