/*
 * Checks the JSON forms and the handle behaviour of Calendar, CalendarEvent and
 * CalendarEventSnippet. Events have two forms: toJson writes the record form ("start", "end",
 * "rmode"), while fromJson reads the property form ("startDate", "finishDate", "recurrence"), so
 * events are parsed from one and compared in the other. Calendars use one form both ways. Records
 * are handles on shared blocks, and only copy() separates them. The clock is fixed for the whole
 * run, since an event read without a modification time takes the current one.
 */
#include "calendar/calendar.h"
#include "calendar/calendarevent.h"
#include "calendar/calendareventsnippet.h"
#include "functions/serverclock.h"
#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace AppServer;

namespace {

// Runs with TZ=Europe/Berlin, so a local "now" or a converted time would show in the texts.
const QDateTime FixedNow(QDate(2024, 7, 1), QTime(12, 0, 0), Qt::UTC);

// Text that does not parse gives an empty object and no error. A typo in a row of
// propertyForm_data would thus leave nothing to compare, and the row would pass.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Key order is sorted, so the compact text is canonical and prints well in a failed compare.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The keys of expected, taken from actual (a missing key reads as undefined and so differs).
QJsonObject subset(const QJsonObject& actual, const QJsonObject& expected)
{
    // Further keys of actual are dropped, so a row needs to list only the keys it is about.
    QJsonObject picked;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (actual.contains(it.key()))
            picked.insert(it.key(), actual.value(it.key()));
    }
    return picked;
}

// Builds a set from RRULE texts and exception dates; the two lists between them stay empty.
RecurrenceRuleSet ruleSet(const QStringList& rrules, const QStringList& exdates = {})
{
    QList<RecurrenceRule> rules;
    for (const QString& text : rrules)
        rules << RecurrenceRule::fromString(text);
    QList<RecurrenceDate> dates;
    for (const QString& text : exdates)
        dates << RecurrenceDate::fromString(text);
    RecurrenceRuleSet set;
    set.set(rules, {}, {}, dates);
    return set;
}

// Written by a calendar with nothing set: each key is present, and only the colour has a value,
// the fallback 2196f3. The order of keys in this text is free, as it is parsed before comparing.
const char* const DefaultCalendarJson =
    R"({"guid":"","parent":{},"name":"","annotation":"","creator":"","color":"2196f3","class":"",)"
    R"("module":"","publishedBy":[],"subscribed":false})";

// Guid sharing, autoGuid and copy() behave alike for all three records.
template<typename Record>
void checkSharingAndCopy()
{
    // One handle is made by copy construction, one by assignment, both before the guid is set.
    // Seeing the new guid through them proves a shared block, not just equal values. A failing
    // check returns from this helper only; the caller goes on with the next record type.
    Record first;
    Record second(first);
    Record third;
    third = first;
    first.autoGuid();
    QVERIFY(first.guid().startsWith(QLatin1Char('{')) && first.guid().endsWith(QLatin1Char('}')));
    QCOMPARE(second.guid(), first.guid());
    QCOMPARE(third.guid(), first.guid());
    // The other direction: a change through a later handle reaches the first one.
    second.setGuid(QStringLiteral("{set-through-second}"));
    QCOMPARE(first.guid(), QStringLiteral("{set-through-second}"));

    // copy() gives the new record a fresh guid instead of an empty one or the original's.
    Record copied = Record::copy(first);
    QVERIFY(!copied.guid().isEmpty());
    QVERIFY(copied.guid() != first.guid());
    copied.setGuid(QStringLiteral("{copy}"));
    QCOMPARE(first.guid(), QStringLiteral("{set-through-second}"));
}

} // namespace

// The tests share no records. What they have in common is the server clock, set before the first
// test and reset after the last.
class TestCalendarRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void calendarJson_data();
    void calendarJson();
    void defaultEventRecordForm();
    void fullEventRecordForm();
    void eventTimes_data();
    void eventTimes();
    void colourFallbacks_data();
    void colourFallbacks();
    void recurrenceKeys_data();
    void recurrenceKeys();
    void recurrenceMode_data();
    void recurrenceMode();
    void propertyForm_data();
    void propertyForm();
    void recordFormReadAsPropertyForm();
    void sharingAndCopy();
    void eventCopyKeepsCalendarAndSeparatesSeries();
    void snippetJson_data();
    void snippetJson();
    void snippetCacheAndCopy();
};

void TestCalendarRecords::initTestCase()
{
    // The propertyForm rows without a readable "lastModifiedTime" and recordFormReadAsPropertyForm
    // expect exactly this time.
    ServerClock::setNow(FixedNow);
}

void TestCalendarRecords::cleanupTestCase()
{
    // The clock is static, so the fixed time would otherwise outlive the tests.
    ServerClock::reset();
}

void TestCalendarRecords::calendarJson_data()
{
    QTest::addColumn<QJsonObject>("input");
    QTest::addColumn<QJsonObject>("written");

    QTest::newRow("empty object gives the default") << QJsonObject() << json(DefaultCalendarJson);
    QTest::newRow("all keys round-trip")
        << json(R"({"guid":"{c}","parent":{"guid":"{p}","type":"project"},"name":"N","annotation":"A",)"
                R"("creator":"{u}","color":"336699","class":"allProjects","module":"wbs",)"
                R"("publishedBy":["{x}","{y}"],"subscribed":true})")
        << json(R"({"guid":"{c}","parent":{"guid":"{p}","type":"project"},"name":"N","annotation":"A",)"
                R"("creator":"{u}","color":"336699","class":"allProjects","module":"wbs",)"
                R"("publishedBy":["{x}","{y}"],"subscribed":true})");
    // A value of the wrong type counts as missing, and nothing is converted: the number 3368601
    // equals hex 336699 but is not taken as a colour, nor is the text "true" taken as a flag.
    QTest::newRow("wrong types give the defaults")
        << json(R"({"guid":5,"parent":"{p}","name":[],"annotation":{},"creator":true,"color":3368601,)"
                R"("class":null,"module":1,"publishedBy":"{x}","subscribed":"true"})")
        << json(DefaultCalendarJson);
    // Inside a list, wrong elements are not dropped but turned into empty texts, so the number of
    // elements and their positions stay.
    QTest::newRow("non-text publishers become empty texts")
        << json(R"({"publishedBy":["{x}",7,null]})")
        << json(R"({"guid":"","parent":{},"name":"","annotation":"","creator":"","color":"2196f3","class":"",)"
                R"("module":"","publishedBy":["{x}","",""],"subscribed":false})");
    // Three digits are not accepted, although QColor itself knows that short form.
    QTest::newRow("malformed colour falls back to blue 500")
        << json(R"({"color":"f00"})") << json(DefaultCalendarJson);
    // The alpha value comes first: 80 is the alpha, 336699 the colour.
    QTest::newRow("colour with alpha keeps eight digits")
        << json(R"({"color":"80336699"})")
        << json(R"({"guid":"","parent":{},"name":"","annotation":"","creator":"","color":"80336699","class":"",)"
                R"("module":"","publishedBy":[],"subscribed":false})");
    // Alpha 0 is lost in writing: six digits come out, and they read back as opaque.
    QTest::newRow("colour with alpha 0 is written opaque")
        << json(R"({"color":"00336699"})")
        << json(R"({"guid":"","parent":{},"name":"","annotation":"","creator":"","color":"336699","class":"",)"
                R"("module":"","publishedBy":[],"subscribed":false})");
}

void TestCalendarRecords::calendarJson()
{
    QFETCH(QJsonObject, input);
    QFETCH(QJsonObject, written);

    const QJsonObject output = Calendar::fromJson(input).toJson();
    QCOMPARE(compact(output), compact(written));
    // What was written reads back to itself; a six-digit colour reads back opaque.
    QCOMPARE(compact(Calendar::fromJson(output).toJson()), compact(written));
    // Only six digits imply full opacity; an eight-digit text brings its own alpha value.
    if (written.value(QStringLiteral("color")).toString().size() == 6)
        QCOMPARE(Calendar::fromJson(output).ownColor().alpha(), 255);
}

void TestCalendarRecords::defaultEventRecordForm()
{
    const QJsonObject expected = json(
        R"({"guid":"","start":"","end":"","fullday":false,"name":"","annotation":"","creator":"",)"
        R"("location":"","participants":[],"tags":[],"workItems":[],"color":"2196f3","rset":{},"timezone":"",)"
        R"("creationDateTime":"","lastModifiedDateTime":"","decorationStart":"","decorationEnd":"",)"
        R"("writeAccess":true})");
    // take() removes the nested calendar from the object, so this compare has to run before the
    // next one, whose expected text has no "calendar" key.
    QJsonObject written = CalendarEvent().toJson();
    QCOMPARE(compact(written.take(QStringLiteral("calendar")).toObject()), compact(json(DefaultCalendarJson)));
    // Without a rule there is neither "rmode" nor "rrule", only an empty "rset". Write access is
    // on by default.
    QCOMPARE(compact(written), compact(expected));
}

void TestCalendarRecords::fullEventRecordForm()
{
    Calendar calendar;
    calendar.setGuid(QStringLiteral("{cal}"));
    // The event gets no colour of its own, so this one must show up as the event's "color" as
    // well.
    calendar.setColor(QColor(0x33, 0x66, 0x99));
    CalendarEvent event;
    event.setGuid(QStringLiteral("{ev}"));
    event.setName(QStringLiteral("Planung"));
    event.setAnnotation(QStringLiteral("Notiz"));
    event.setCreator(QStringLiteral("{u}"));
    event.setLocation(QStringLiteral("Raum 4"));
    event.setParticipants({ QStringLiteral("{a}"), QStringLiteral("{b}") });
    event.setTags({ QStringLiteral("rot") });
    event.setWorkItems(QJsonArray { json(R"({"type":"task","guid":"{t}"})") });
    event.setCalendar(calendar);
    event.setStartDate(QDate(2024, 3, 5));
    event.setStartTime(QTime(10, 30));
    // 5400 seconds are 1:30 hours, which puts the end at 12:00.
    event.setDuration(5400);
    // 5 March 2024 is a Tuesday, so BYDAY=TU names just the start's own weekday and the mode is
    // the plain "weekly". The exception is the next Tuesday.
    const RecurrenceRuleSet set = ruleSet({ QStringLiteral("FREQ=WEEKLY;BYDAY=TU") }, { QStringLiteral("20240312T103000Z") });
    event.setRecurrence(set);
    // The zone is only carried along as text; start and end keep their UTC times.
    event.setTimeZone(QStringLiteral("Europe/Berlin"));
    event.setCreationDateTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC));
    // The 500 milliseconds are there to be cut off: the written time ends in 30Z.
    event.setLastModifiedDateTime(QDateTime(QDate(2024, 3, 2), QTime(9, 15, 30, 500), Qt::UTC));
    event.setDecorationStart(QStringLiteral("★"));
    event.setDecorationEnd(QStringLiteral("†"));
    // Set to false because true is the default and would prove nothing.
    event.setWriteAccess(false);

    QJsonObject expected = json(
        R"({"guid":"{ev}","start":"2024-03-05T10:30:00Z","end":"2024-03-05T12:00:00Z","fullday":false,)"
        R"("name":"Planung","annotation":"Notiz","creator":"{u}","location":"Raum 4",)"
        R"("participants":["{a}","{b}"],"tags":["rot"],"workItems":[{"type":"task","guid":"{t}"}],)"
        R"("color":"336699","rmode":"weekly","timezone":"Europe/Berlin","creationDateTime":"2024-03-01T08:00:00Z",)"
        R"("lastModifiedDateTime":"2024-03-02T09:15:30Z","writeAccess":false})");
    expected.insert(QStringLiteral("decorationStart"), QStringLiteral("★"));
    expected.insert(QStringLiteral("decorationEnd"), QStringLiteral("†"));
    expected.insert(QStringLiteral("calendar"), calendar.toJson());
    // "rrule" repeats the only rule of the set, which "rset" holds as well.
    expected.insert(QStringLiteral("rrule"), set->rrules.constFirst().toJson());
    expected.insert(QStringLiteral("rset"), set.toJson());
    QCOMPARE(compact(event.toJson()), compact(expected));
}

// A null start time together with a valid date makes a full-day event. Its end is start plus
// duration minus one second, while a timed event ends at start plus duration. A long partial event
// is one that is not full-day and lasts at least 86400 seconds.
void TestCalendarRecords::eventTimes_data()
{
    QTest::addColumn<QDate>("startDate");
    QTest::addColumn<QTime>("startTime");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("fullDay");
    QTest::addColumn<bool>("longPartial");

    const QDate day(2024, 3, 5);
    QTest::newRow("no start date, duration 0") << QDate() << QTime() << qint64(0) << "" << "" << false << false;
    // Not full-day without a start date, so a day's length makes it a long partial event.
    QTest::newRow("no start date, a day long") << QDate() << QTime(10, 0) << qint64(86400) << "" << "" << false << true;
    // 86400 seconds minus one lead to 23:59:59 of the same day.
    QTest::newRow("full day, one day") << day << QTime() << qint64(86400) << "2024-03-05T00:00:00Z"
                                       << "2024-03-05T23:59:59Z" << true << false;
    // 172800 seconds are two days, so the last second belongs to 6 March.
    QTest::newRow("full day, two days") << day << QTime() << qint64(172800) << "2024-03-05T00:00:00Z"
                                        << "2024-03-06T23:59:59Z" << true << false;
    // With duration 0 only the minus one second is left, and the end falls before the start.
    QTest::newRow("full day, duration 0 ends the day before") << day << QTime() << qint64(0) << "2024-03-05T00:00:00Z"
                                                              << "2024-03-04T23:59:59Z" << true << false;
    // QTime(0, 0) is valid and not null, so this is an event of one hour at midnight and not a
    // full day.
    QTest::newRow("midnight start time is timed") << day << QTime(0, 0) << qint64(3600) << "2024-03-05T00:00:00Z"
                                                  << "2024-03-05T01:00:00Z" << false << false;
    // One second short of a day: it ends on the next date at 10:29:59 but is not yet long.
    QTest::newRow("timed, 86399 s") << day << QTime(10, 30) << qint64(86399) << "2024-03-05T10:30:00Z"
                                    << "2024-03-06T10:29:59Z" << false << false;
    // Exactly a day already counts as long.
    QTest::newRow("timed, 86400 s") << day << QTime(10, 30) << qint64(86400) << "2024-03-05T10:30:00Z"
                                    << "2024-03-06T10:30:00Z" << false << true;
    // A spring-forward wall-clock time stays as it is: the times are UTC.
    QTest::newRow("daylight-saving gap") << QDate(2024, 3, 31) << QTime(2, 30) << qint64(1800)
                                         << "2024-03-31T02:30:00Z" << "2024-03-31T03:00:00Z" << false << false;
}

void TestCalendarRecords::eventTimes()
{
    QFETCH(QDate, startDate);
    QFETCH(QTime, startTime);
    QFETCH(qint64, duration);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(bool, fullDay);
    QFETCH(bool, longPartial);

    CalendarEvent event;
    event.setStartDate(startDate);
    event.setStartTime(startTime);
    event.setDuration(duration);
    QCOMPARE(event.fullDayEvent(), fullDay);
    QCOMPARE(event.longPartialEvent(), longPartial);
    // Without a start date there is no start time whose spec could be checked.
    if (!start.isEmpty())
        QCOMPARE(event.startDateTime().timeSpec(), Qt::UTC);
    const QJsonObject written = event.toJson();
    QCOMPARE(written.value(QStringLiteral("start")).toString(), start);
    QCOMPARE(written.value(QStringLiteral("end")).toString(), end);
    QCOMPARE(written.value(QStringLiteral("fullday")).toBool(), fullDay);
}

// An invalid QColor stands for "not set". The event uses its own colour, then its calendar's, then
// 2196f3; the calendar uses its own, then 2196f3.
void TestCalendarRecords::colourFallbacks_data()
{
    QTest::addColumn<QColor>("eventColor");
    QTest::addColumn<QColor>("calendarColor");
    QTest::addColumn<QString>("eventText");
    QTest::addColumn<QString>("calendarText");

    const QColor teal(0x00, 0x96, 0x88);
    QTest::newRow("neither has a colour") << QColor() << QColor() << "2196f3" << "2196f3";
    QTest::newRow("calendar colour only") << QColor() << teal << "009688" << "009688";
    QTest::newRow("own colour equal to the calendar's") << teal << teal << "009688" << "009688";
    // The event's colour does not rub off on the calendar, which still falls back by itself.
    QTest::newRow("own colour over the palette") << QColor(0x12, 0x34, 0x56) << QColor() << "123456" << "2196f3";
    // The alpha value 0x80 goes in front, giving eight digits.
    QTest::newRow("own colour with alpha") << QColor(0x12, 0x34, 0x56, 0x80) << teal << "80123456" << "009688";
    // Alpha 0 is still a valid own colour; it is written with six digits.
    QTest::newRow("own colour with alpha 0") << QColor(0x12, 0x34, 0x56, 0) << teal << "123456" << "009688";
}

void TestCalendarRecords::colourFallbacks()
{
    QFETCH(QColor, eventColor);
    QFETCH(QColor, calendarColor);
    QFETCH(QString, eventText);
    QFETCH(QString, calendarText);

    CalendarEvent event;
    event.setColor(eventColor);
    // calendar() returns a handle on the event's own calendar block, so the colour set here
    // reaches the event.
    event.calendar().setColor(calendarColor);
    const QJsonObject written = event.toJson();
    QCOMPARE(written.value(QStringLiteral("color")).toString(), eventText);
    QCOMPARE(written.value(QStringLiteral("calendar")).toObject().value(QStringLiteral("color")).toString(),
             calendarText);

    // A snippet has no colour set here; it writes the one its event resolves to.
    CalendarEventSnippet snippet;
    snippet.setEvent(event);
    QCOMPARE(snippet.toJson().value(QStringLiteral("color")).toString(), eventText);

    // Read back through the property form, six digits give an opaque colour.
    const QColor reread = CalendarEvent::fromJson({ { QStringLiteral("color"), eventText } }).ownColor();
    // rgb() leaves the alpha value out, so the colour can match even where the alpha is lost; that
    // is checked separately below.
    QCOMPARE(reread.rgb(), event.color().rgb());
    // In the alpha 0 row the event has alpha 0, but its six-digit text reads back as 255.
    QCOMPARE(reread.alpha(), eventText.size() == 6 ? 255 : event.color().alpha());
}

// "rmode" and "rrule" can describe one rule only, so they are written just for a set with exactly
// one. "rset" is written in each case.
void TestCalendarRecords::recurrenceKeys_data()
{
    QTest::addColumn<QStringList>("rrules");
    QTest::addColumn<QStringList>("exdates");
    QTest::addColumn<QString>("rmode");   // empty: neither "rmode" nor "rrule"

    QTest::newRow("empty set") << QStringList() << QStringList() << "";
    QTest::newRow("one rule") << QStringList { "FREQ=DAILY" } << QStringList() << "daily";
    // Exceptions do not change the mode; they appear in "rset" only.
    QTest::newRow("one rule with exceptions") << QStringList { "FREQ=MONTHLY" } << QStringList { "20240405T103000Z" }
                                              << "monthly";
    // Two rules have no common mode, so both keys are left out although the set is not empty.
    QTest::newRow("two rules") << QStringList { "FREQ=DAILY", "FREQ=WEEKLY" } << QStringList() << "";
    QTest::newRow("exception dates only") << QStringList() << QStringList { "20240405T103000Z" } << "";
}

void TestCalendarRecords::recurrenceKeys()
{
    QFETCH(QStringList, rrules);
    QFETCH(QStringList, exdates);
    QFETCH(QString, rmode);

    CalendarEvent event;
    event.setStartDate(QDate(2024, 3, 5));
    event.setStartTime(QTime(10, 30));
    const RecurrenceRuleSet set = ruleSet(rrules, exdates);
    event.setRecurrence(set);
    const QJsonObject written = event.toJson();
    // Both sides go through the set's own toJson, so this checks that the event passes the set on
    // unchanged.
    QCOMPARE(compact(written.value(QStringLiteral("rset")).toObject()), compact(set.toJson()));
    QCOMPARE(written.contains(QStringLiteral("rmode")), !rmode.isEmpty());
    QCOMPARE(written.contains(QStringLiteral("rrule")), !rmode.isEmpty());
    if (!rmode.isEmpty()) {
        QCOMPARE(written.value(QStringLiteral("rmode")).toString(), rmode);
        QCOMPARE(compact(written.value(QStringLiteral("rrule")).toObject()), compact(set->rrules.constFirst().toJson()));
    }
}

// A named mode needs a rule that is nothing more than its frequency. Any further part that narrows
// it gives "custom", with three exceptions: an interval of 1, the Monday to Friday list on a daily
// rule, and the start's own weekday on a weekly one.
void TestCalendarRecords::recurrenceMode_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QDate>("startDate");
    QTest::addColumn<QString>("mode");

    const QDate tuesday(2024, 3, 5);
    const QDate wednesday(2024, 3, 6);
    QTest::newRow("no frequency") << "" << tuesday << "once";
    // Without FREQ the other parts do not matter.
    QTest::newRow("no frequency with a count") << "COUNT=3;INTERVAL=2" << tuesday << "once";
    QTest::newRow("daily") << "FREQ=DAILY" << tuesday << "daily";
    // An interval of 1 is the default, so writing it out changes nothing.
    QTest::newRow("daily, interval 1 written") << "FREQ=DAILY;INTERVAL=1" << tuesday << "daily";
    QTest::newRow("daily, work week") << "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR" << tuesday << "workweek";
    // The five days are compared as a set, and the start weekday plays no part.
    QTest::newRow("daily, work week in other order") << "FREQ=DAILY;BYDAY=FR,TH,WE,TU,MO" << wednesday << "workweek";
    // Fewer days than Monday to Friday, or more as in the next row, are no work week.
    QTest::newRow("daily, two days") << "FREQ=DAILY;BYDAY=MO,TU" << tuesday << "custom";
    QTest::newRow("daily, six days") << "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR,SA" << tuesday << "custom";
    QTest::newRow("daily, count") << "FREQ=DAILY;COUNT=5" << tuesday << "custom";
    QTest::newRow("daily, by hour") << "FREQ=DAILY;BYHOUR=9" << tuesday << "custom";
    QTest::newRow("weekly") << "FREQ=WEEKLY" << wednesday << "weekly";
    // The rule repeats on the weekday of the start anyway, so BYDAY adds nothing. With a start on
    // Wednesday the same rule is "custom", as the next row shows.
    QTest::newRow("weekly, start weekday") << "FREQ=WEEKLY;BYDAY=TU" << tuesday << "weekly";
    QTest::newRow("weekly, other weekday") << "FREQ=WEEKLY;BYDAY=TU" << wednesday << "custom";
    // Tuesday is the start's weekday, but the ordinal before it already makes the rule "custom".
    QTest::newRow("weekly, ordinal") << "FREQ=WEEKLY;BYDAY=1TU" << tuesday << "custom";
    QTest::newRow("weekly, two days") << "FREQ=WEEKLY;BYDAY=TU,TH" << tuesday << "custom";
    // Without a start date there is no weekday the rule could agree with.
    QTest::newRow("weekly, day without start date") << "FREQ=WEEKLY;BYDAY=TU" << QDate() << "custom";
    // WKST only tells where a week begins, which makes no difference when every week counts.
    QTest::newRow("weekly, week start only") << "FREQ=WEEKLY;WKST=SU" << tuesday << "weekly";
    QTest::newRow("weekly, interval 2") << "FREQ=WEEKLY;INTERVAL=2" << tuesday << "custom";
    QTest::newRow("monthly") << "FREQ=MONTHLY" << tuesday << "monthly";
    // An end makes the rule "custom", whether it is given as UTC time, as a date or as a local
    // time.
    QTest::newRow("monthly, until UTC") << "FREQ=MONTHLY;UNTIL=20241231T000000Z" << tuesday << "custom";
    QTest::newRow("monthly, until date") << "FREQ=MONTHLY;UNTIL=20241231" << tuesday << "custom";
    // 02:30 on that day does not exist in Berlin; the bound is there all the same.
    QTest::newRow("monthly, until in the daylight-saving gap") << "FREQ=MONTHLY;UNTIL=20250330T023000" << tuesday
                                                               << "custom";
    // 5 March 2024 is the first Tuesday and the fifth day of its month, yet this row and the next
    // are "custom": agreement with the start is honoured for weekly rules only.
    QTest::newRow("monthly, first Tuesday") << "FREQ=MONTHLY;BYDAY=1TU" << tuesday << "custom";
    QTest::newRow("monthly, by month day") << "FREQ=MONTHLY;BYMONTHDAY=5" << tuesday << "custom";
    QTest::newRow("yearly") << "FREQ=YEARLY" << tuesday << "yearly";
    QTest::newRow("yearly, by month") << "FREQ=YEARLY;BYMONTH=3" << tuesday << "custom";
    QTest::newRow("yearly, by day") << "FREQ=YEARLY;BYDAY=TU" << tuesday << "custom";
    QTest::newRow("yearly, by set position") << "FREQ=YEARLY;BYSETPOS=1" << tuesday << "custom";
    // Frequencies below a day have no mode of their own.
    QTest::newRow("hourly") << "FREQ=HOURLY" << tuesday << "custom";
    QTest::newRow("minutely") << "FREQ=MINUTELY" << tuesday << "custom";
    QTest::newRow("secondly") << "FREQ=SECONDLY" << tuesday << "custom";
}

void TestCalendarRecords::recurrenceMode()
{
    QFETCH(QString, rule);
    QFETCH(QDate, startDate);
    QFETCH(QString, mode);

    // The function is static and needs only rule and start date, so no event has to be built.
    QCOMPARE(CalendarEvent::recurrenceMode(RecurrenceRule::fromString(rule), startDate), mode);
}

void TestCalendarRecords::propertyForm_data()
{
    QTest::addColumn<QJsonObject>("input");
    // The keys to compare of the event's toJson; without a readable "lastModifiedTime" the
    // modification time is the clock's now (FixedNow).
    QTest::addColumn<QJsonObject>("recordForm");
    QTest::addColumn<qint64>("duration");

    // The forms differ in more than key names. Tag objects shrink to their names, "linkedType" and
    // "linkedGuid" become "type" and "guid" and the extra "context" is dropped. Times change from
    // a blank between date and time to ISO text with Z. The finish is not kept as such but as a
    // duration: 10:30 to 12:00 gives 5400.
    QTest::newRow("every key")
        << json(R"({"guid":"{ev}","name":"N","creator":"{u}","annotation":"A","location":"L","color":"80123456",)"
                R"("tags":[{"guid":"{g1}","name":"rot"},{"name":"blau"}],"participants":["{a}","{b}"],)"
                R"("startDate":"2024-03-05 10:30:00","finishDate":"2024-03-05 12:00:00","fullday":false,)"
                R"("creationDate":"2024-03-01 08:00:00","lastModifiedTime":"2024-03-02 09:15:30",)"
                R"("recurrence":{"rrules":[{"FREQ":"WEEKLY"}]},)"
                R"("workItems":[{"linkedType":"task","linkedGuid":"{t}","context":"x"}],)"
                R"("decorationStart":"S","decorationEnd":"E","writeAccess":false})")
        << json(R"({"guid":"{ev}","name":"N","creator":"{u}","annotation":"A","location":"L","color":"80123456",)"
                R"("tags":["rot","blau"],"participants":["{a}","{b}"],"start":"2024-03-05T10:30:00Z",)"
                R"("end":"2024-03-05T12:00:00Z","fullday":false,"creationDateTime":"2024-03-01T08:00:00Z",)"
                R"("lastModifiedDateTime":"2024-03-02T09:15:30Z","rmode":"weekly",)"
                R"("workItems":[{"type":"task","guid":"{t}"}],"decorationStart":"S","decorationEnd":"E",)"
                R"("writeAccess":false})")
        << qint64(5400);
    // The duration is still taken from the given times, 10:30 to 10:30 the next day, so 86400.
    // Only then is the time of day dropped, and the end becomes 23:59:59 of the first day.
    QTest::newRow("full day ignores the start time")
        << json(R"({"startDate":"2024-03-05 10:30:00","finishDate":"2024-03-06 10:30:00","fullday":true})")
        << json(R"({"start":"2024-03-05T00:00:00Z","end":"2024-03-05T23:59:59Z","fullday":true})")
        << qint64(86400);
    // The two dates are treated differently: a missing creation time stays empty, a missing
    // modification time becomes now.
    QTest::newRow("missing keys")
        << QJsonObject()
        << json(R"({"guid":"","start":"","end":"","fullday":false,"tags":[],"participants":[],"workItems":[],)"
                R"("color":"2196f3","rset":{},"creationDateTime":"","lastModifiedDateTime":"2024-07-01T12:00:00Z",)"
                R"("writeAccess":true})")
        << qint64(0);
    // Only a full date and time with a blank between them is read. The ISO form with "T", a month
    // 13, a word and a date without time all count as missing.
    QTest::newRow("unreadable dates")
        << json(R"({"startDate":"2024-03-05T10:30:00","finishDate":"2024-13-01 00:00:00",)"
                R"("creationDate":"gestern","lastModifiedTime":"2024-03-02"})")
        << json(R"({"start":"","end":"","creationDateTime":"","lastModifiedDateTime":"2024-07-01T12:00:00Z"})")
        << qint64(0);
    // A missing finish gives duration 0, so the end equals the start.
    QTest::newRow("start without finish")
        << json(R"({"startDate":"2024-03-05 10:30:00"})")
        << json(R"({"start":"2024-03-05T10:30:00Z","end":"2024-03-05T10:30:00Z"})")
        << qint64(0);
    // A negative duration is kept, not cut to 0, and so the end is written as it was read.
    QTest::newRow("finish before start")
        << json(R"({"startDate":"2024-03-05 10:30:00","finishDate":"2024-03-05 10:00:00"})")
        << json(R"({"start":"2024-03-05T10:30:00Z","end":"2024-03-05T10:00:00Z"})")
        << qint64(-1800);
    // As with calendars, nothing is converted: 1 is not true, and the text "false" leaves write
    // access at its default.
    QTest::newRow("wrong types")
        << json(R"({"guid":7,"color":3368601,"fullday":1,"writeAccess":"false","tags":{"name":"rot"},)"
                R"("recurrence":[{"FREQ":"DAILY"}],"workItems":{"linkedType":"task"},"startDate":20240305})")
        << json(R"({"guid":"","color":"2196f3","fullday":false,"writeAccess":true,"tags":[],"rset":{},)"
                R"("workItems":[],"start":""})")
        << qint64(0);
    // Wrong elements keep their places: a plain text as tag and a number as participant become
    // empty texts, the number 5 an empty work item. A missing "linkedType" is left out instead of
    // being written empty.
    QTest::newRow("odd elements")
        << json(R"({"tags":["rot",{"name":"blau"}],"participants":["{a}",3],"workItems":[{"linkedGuid":"{t}"},5]})")
        << json(R"({"tags":["","blau"],"participants":["{a}",""],"workItems":[{"guid":"{t}"},{}]})")
        << qint64(0);
}

void TestCalendarRecords::propertyForm()
{
    QFETCH(QJsonObject, input);
    QFETCH(QJsonObject, recordForm);
    QFETCH(qint64, duration);

    const CalendarEvent event = CalendarEvent::fromJson(input);
    // Checked on the event itself, since the record form has no duration key.
    QCOMPARE(event.duration(), duration);
    const QJsonObject written = event.toJson();
    QCOMPARE(compact(subset(written, recordForm)), compact(recordForm));
    // The calendar is the caller's business: a default one.
    QCOMPARE(compact(written.value(QStringLiteral("calendar")).toObject()), compact(json(DefaultCalendarJson)));
    QCOMPARE(event.lastModifiedDateTime().timeSpec(), Qt::UTC);
}

// Feeds an event its own toJson output. Only keys that both forms name alike survive, here guid
// and name; "start", "end" and "lastModifiedDateTime" are unknown to fromJson and act as missing.
void TestCalendarRecords::recordFormReadAsPropertyForm()
{
    CalendarEvent event;
    event.setGuid(QStringLiteral("{ev}"));
    event.setName(QStringLiteral("N"));
    event.setTags({ QStringLiteral("rot"), QStringLiteral("blau") });
    event.setStartDate(QDate(2024, 3, 5));
    event.setStartTime(QTime(10, 30));
    event.setDuration(3600);
    event.setLastModifiedDateTime(QDateTime(QDate(2024, 3, 2), QTime(9, 0), Qt::UTC));

    const CalendarEvent reread = CalendarEvent::fromJson(event.toJson());
    QCOMPARE(reread.guid(), event.guid());
    QCOMPARE(reread.name(), event.name());
    // Tag texts are no tag objects: the names are lost, one empty name per tag.
    QCOMPARE(reread.tags(), QStringList({ QString(), QString() }));
    QVERIFY(!reread.startDate().isValid());
    QCOMPARE(reread.duration(), qint64(0));
    // The event was modified on 2 March, but that key is not read, so the fixed clock steps in.
    QCOMPARE(reread.lastModifiedDateTime(), FixedNow);
    // Comparing two QDateTime values compares the moment only, so the UTC spec needs its own
    // check.
    QCOMPARE(reread.lastModifiedDateTime().timeSpec(), Qt::UTC);
}

void TestCalendarRecords::sharingAndCopy()
{
    // The template runs once per record type; what follows covers fields other than the guid.
    checkSharingAndCopy<Calendar>();
    checkSharingAndCopy<CalendarEvent>();
    checkSharingAndCopy<CalendarEventSnippet>();

    // Any field change, not only the guid, is seen through every handle; copies keep the values.
    Calendar calendar;
    // Taken before any field is set, so what calendar shows later can only come through the shared
    // block.
    Calendar sharing = calendar;
    sharing.setName(QStringLiteral("Team"));
    sharing.setColor(QColor(0x12, 0x34, 0x56));
    sharing.setPublishedBy({ QStringLiteral("{p}") });
    QCOMPARE(compact(calendar.toJson()), compact(sharing.toJson()));
    const Calendar copied = Calendar::copy(calendar);
    QJsonObject copiedJson = copied.toJson();
    QJsonObject originalJson = calendar.toJson();
    // Besides comparing, take() removes the guid from both objects. The next compare depends on
    // that, as the guid is the one key that must differ.
    QVERIFY(copiedJson.take(QStringLiteral("guid")) != originalJson.take(QStringLiteral("guid")));
    QCOMPARE(compact(copiedJson), compact(originalJson));
}

// copy() splits an event only in part: name, tags and series become the copy's own, while the
// calendar remains one block for both.
void TestCalendarRecords::eventCopyKeepsCalendarAndSeparatesSeries()
{
    CalendarEvent original;
    original.setName(QStringLiteral("Serie"));
    original.setStartDate(QDate(2024, 3, 5));
    original.setTags({ QStringLiteral("rot") });
    original.setRecurrence(ruleSet({ QStringLiteral("FREQ=DAILY") }));
    // A plain handle next to the copy made below, so that both kinds can be compared after the
    // same sort of change.
    CalendarEvent sharing = original;

    CalendarEvent copied = CalendarEvent::copy(original);
    QCOMPARE(copied.name(), original.name());
    QCOMPARE(copied.tags(), original.tags());
    QCOMPARE(compact(copied.recurrence().toJson()), compact(original.recurrence().toJson()));
    // The set and its rules are copies, not the same implicitly shared data.
    const RecurrenceRuleSet originalSet = original.recurrence();
    // Equal JSON cannot tell a real copy from shared data, so the addresses behind operator-> are
    // compared.
    const RecurrenceRuleSet copiedSet = copied.recurrence();
    QVERIFY(originalSet.operator->() != copiedSet.operator->());
    // The rules inside the set must be separate as well. constFirst() reads them without detaching
    // the list, which could itself create the difference.
    QVERIFY(originalSet->rrules.constFirst().operator->() != copiedSet->rrules.constFirst().operator->());

    // A new series set on the copy stays there; one set through a sharing handle reaches all.
    copied.setRecurrence(ruleSet({ QStringLiteral("FREQ=YEARLY") }));
    copied.setTags({ QStringLiteral("blau") });
    // The original keeps "daily", so the yearly rule set on the copy did not reach it.
    QCOMPARE(original.toJson().value(QStringLiteral("rmode")).toString(), QStringLiteral("daily"));
    QCOMPARE(original.tags(), QStringList { QStringLiteral("rot") });
    sharing.setRecurrence(ruleSet({ QStringLiteral("FREQ=MONTHLY") }));
    QCOMPARE(original.toJson().value(QStringLiteral("rmode")).toString(), QStringLiteral("monthly"));
    // The copy is not touched by the change through the sharing handle either.
    QCOMPARE(copied.toJson().value(QStringLiteral("rmode")).toString(), QStringLiteral("yearly"));

    // Both copies still show the one calendar block.
    copied.calendar().setName(QStringLiteral("Gemeinsam"));
    QCOMPARE(original.calendar().name(), QStringLiteral("Gemeinsam"));
    // The same from the original's side: a guid given here shows in the copy too.
    original.calendar().autoGuid();
    QCOMPARE(copied.calendar().guid(), original.calendar().guid());
}

// A snippet has its own start and end, and its duration is the distance between them. "fullday",
// "longPartial" and the colour come from its event.
void TestCalendarRecords::snippetJson_data()
{
    QTest::addColumn<QTime>("eventTime");      // null: a full-day event
    QTest::addColumn<qint64>("eventDuration");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QJsonObject>("expected");

    // All moments lie in March 2024 and are UTC; the event itself starts on the 5th.
    const auto at = [](int day, int hour, int minute = 0, int second = 0) {
        return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second), Qt::UTC);
    };
    // The event lasts an hour on 5 March, the snippet two hours on the 12th: 7200 is written, not
    // 3600.
    QTest::newRow("own span, not the event's duration")
        << QTime(10, 0) << qint64(3600) << at(12, 10) << at(12, 12)
        << json(R"({"fullday":false,"longPartial":false,"start":"2024-03-12T10:00:00Z",)"
                R"("end":"2024-03-12T12:00:00Z","duration":7200})");
    // The snippet ends at 23:59:59, so it counts 86399 seconds although the event's duration is
    // 86400.
    QTest::newRow("full-day event, one day")
        << QTime() << qint64(86400) << at(5, 0) << at(5, 23, 59, 59)
        << json(R"({"fullday":true,"longPartial":false,"start":"2024-03-05T00:00:00Z",)"
                R"("end":"2024-03-05T23:59:59Z","duration":86399})");
    // 100000 seconds are 27:46:40 hours, which lead from 22:00 on the 5th to 01:46:40 on the 7th.
    QTest::newRow("long partial event")
        << QTime(22, 0) << qint64(100000) << at(5, 22) << at(7, 1, 46, 40)
        << json(R"({"fullday":false,"longPartial":true,"start":"2024-03-05T22:00:00Z",)"
                R"("end":"2024-03-07T01:46:40Z","duration":100000})");
    // Without times the duration is 0 and does not fall back on the event's 3600.
    QTest::newRow("no times")
        << QTime(10, 0) << qint64(3600) << QDateTime() << QDateTime()
        << json(R"({"fullday":false,"longPartial":false,"start":"","end":"","duration":0})");
}

void TestCalendarRecords::snippetJson()
{
    QFETCH(QTime, eventTime);
    QFETCH(qint64, eventDuration);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QJsonObject, expected);

    CalendarEvent event;
    event.setGuid(QStringLiteral("{ev}"));
    event.setStartDate(QDate(2024, 3, 5));
    event.setStartTime(eventTime);
    event.setDuration(eventDuration);
    CalendarEventSnippet snippet;
    snippet.setGuid(QStringLiteral("{sn}"));
    snippet.setEvent(event);
    snippet.setStart(start);
    snippet.setEnd(end);
    // The series is an arbitrary object here; it must come out just as it was put in.
    const QJsonObject series = json(R"({"2024-03-05":1,"2024-03-06":2})");
    snippet.setSeries(series);

    // These four values are the same in every row, so they are added here instead of being
    // repeated in each text.
    expected.insert(QStringLiteral("guid"), QStringLiteral("{sn}"));
    expected.insert(QStringLiteral("eventGuid"), QStringLiteral("{ev}"));
    expected.insert(QStringLiteral("color"), QStringLiteral("2196f3"));
    expected.insert(QStringLiteral("series"), series);
    QCOMPARE(compact(snippet.toJson()), compact(expected));
}

// The cache is filled by refreshJsonCache() alone. A setter neither updates nor clears it, so
// whoever changes a snippet has to refresh it before reading the cache.
void TestCalendarRecords::snippetCacheAndCopy()
{
    CalendarEventSnippet snippet;
    QVERIFY(snippet.jsonCache().isEmpty());
    snippet.setStart(QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC));
    snippet.refreshJsonCache();
    QCOMPARE(compact(snippet.jsonCache()), compact(snippet.toJson()));

    // The cache keeps what it had until the next refresh.
    snippet.setEnd(QDateTime(QDate(2024, 3, 5), QTime(11, 0), Qt::UTC));
    // The end was set after the refresh, so the cache still holds the empty text.
    QCOMPARE(snippet.jsonCache().value(QStringLiteral("end")).toString(), QString());
    snippet.refreshJsonCache();
    // 10:00 to 11:00 gives 3600 once the cache is refreshed.
    QCOMPARE(snippet.jsonCache().value(QStringLiteral("duration")).toInt(), 3600);

    // A copy has its own block but still shows the same event.
    CalendarEventSnippet copied = CalendarEventSnippet::copy(snippet);
    QCOMPARE(copied.start(), snippet.start());
    // Start is a field of the snippet's own block, so the original keeps 10:00.
    copied.setStart(QDateTime(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC));
    QCOMPARE(snippet.start().time(), QTime(10, 0));
    // The event is only a handle inside the snippet and is not copied with it, so renaming it
    // through the copy also renames it for the original.
    copied.event().setName(QStringLiteral("Geteilt"));
    QCOMPARE(snippet.event().name(), QStringLiteral("Geteilt"));
}

// QColor is a plain value type, so the tests do without a GUI application.
QTEST_GUILESS_MAIN(TestCalendarRecords)
#include "tst_calendarrecords.moc"
