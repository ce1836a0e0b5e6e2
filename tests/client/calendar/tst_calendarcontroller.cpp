// The calendar model without a server: display time in and out (rows in Europe/Berlin across
// both changes of summer time, and zones with odd offsets), the module store, the snippets an
// event gives and their order, the ranges a view asks for, and the edits that must not happen.

#include "calendar/calendarcontroller.h"
#include "foundation/localclock.h"
#include "session/orvosession.h"
#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"

#include <QSignalSpy>
#include <QTest>

using AppServer::Calendar;
using AppServer::CalendarEvent;

namespace {

// Reads ISO text; the trailing Z makes the result Qt::UTC. Display times are written the same way:
// they carry the wall clock of the zone but are labelled UTC, so 13:00 in Berlin is "13:00:00Z".
// Malformed text gives an invalid QDateTime, not an error.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// The guid doubles as the name, so two calls with the same guid give separate objects that stand
// for the same calendar.
Calendar calendarNamed(const QString& guid)
{
    Calendar calendar;
    calendar.setGuid(guid);
    calendar.setName(guid);
    return calendar;
}

// A timed event (seconds long) or, for a null time, a full-day one, in true UTC.
CalendarEvent makeEvent(const QString& name, const Calendar& calendar, const QDateTime& start, qint64 seconds,
                    bool fullDay = false)
{
    CalendarEvent made;
    // The guid is set here, before the event is handed over, so a test can look up the stored copy
    // by the guid of its own event.
    made.autoGuid();
    made.setName(name);
    made.setCalendar(calendar);
    made.setStartDate(start.date());
    // Without a start time the event is a full-day one, whatever time of day the start carries;
    // only its date is kept.
    if (!fullDay)
        made.setStartTime(start.time());
    made.setDuration(seconds);
    return made;
}

// "name start..end" of the snippets touching the dates, in their order.
QStringList listed(CalendarController& controller, const QDate& from, const QDate& to)
{
    // Both dates must be valid: for an invalid one snippetsInRange() returns null, which the loop
    // would dereference.
    QStringList lines;
    for (const AppServer::CalendarEventSnippet& snippet : *controller.snippetsInRange(from, to, false)) {
        lines << QStringLiteral("%1 %2..%3")
                     .arg(snippet.event().name(), snippet.start().toString(Qt::ISODate),
                          snippet.end().toString(Qt::ISODate));
    }
    return lines;
}

// The starts of the snippets touching the dates, in their order.
QStringList starts(CalendarController& controller, const QDate& from, const QDate& to)
{
    QStringList texts;
    for (const AppServer::CalendarEventSnippet& snippet : *controller.snippetsInRange(from, to, false))
        texts << snippet.start().toString(Qt::ISODate);
    return texts;
}

// Builds the rule set through JSON. Each exdate, and an UNTIL in the rule, must be in the form the
// server sends: an instant with Z for timed events, a date or a time without Z for full-day ones.
RecurrenceRuleSet ruleSet(const QString& rrule, const QStringList& exdates = {})
{
    QJsonArray exdateTexts;
    for (const QString& exdate : exdates)
        exdateTexts.append(exdate);
    QJsonObject json{{"rrules", QJsonArray{RecurrenceRule::fromString(rrule).toJson()}}};
    if (!exdates.isEmpty())
        json.insert("exdates", exdateTexts);
    return RecurrenceRuleSet::fromJson(json);
}

// Start and rules are both in true UTC. Every series gets a calendar with the guid "{own}" that no
// module has claimed; a test that loads series repeatedly has to use a calendar of its module
// instead, as untilMovesWithTheZone() does.
CalendarEvent makeSeries(const QString& name, const QDateTime& start, qint64 seconds, const RecurrenceRuleSet& rules,
                         bool fullDay = false)
{
    CalendarEvent series = makeEvent(name, calendarNamed("{own}"), start, seconds, fullDay);
    series.setRecurrence(rules);
    return series;
}

// The guid is the name in braces, while the owner is stored as the guid of the parent. An empty
// name therefore still gives the non-empty guid "{}".
Calendar calendarOf(const QString& name, const QString& calendarClass, const QString& owner)
{
    Calendar calendar = calendarNamed("{" + name + "}");
    // Replaces the braced guid that calendarNamed() has set as the name.
    calendar.setName(name);
    calendar.setCalendarClass(calendarClass);
    calendar.setParent({{"guid", owner}});
    return calendar;
}

} // namespace

// QTest runs a slot with a matching _data slot once for each row. Each test builds its own
// controller, so the tests share no events, zone or range; what they do share is the clock and the
// meta type set up in initTestCase().
class tst_CalendarController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void displayTime_data();
    void displayTime();
    void eventsEnterAndLeaveInUtc();
    void modulesReplaceOnlyTheirOwn();
    void snippetsOfAnEvent();
    void rangeAroundDate_data();
    void rangeAroundDate();
    void newEventIsSavedOnce();
    void editsThatChangeNothing();
    void defaultSnippetStartsAtTheNextHour();
    void seriesKeepsItsLocalTime_data();
    void seriesKeepsItsLocalTime();
    void fullDayLength_data();
    void fullDayLength();
    void occurrencesReachingIntoTheRange();
    void untilMovesWithTheZone_data();
    void untilMovesWithTheZone();
    void fullDaySeriesKeepsItsDateUntil_data();
    void fullDaySeriesKeepsItsDateUntil();
    void openSeriesWithoutRange();
    void offsetTexts_data();
    void offsetTexts();
    void availableCalendars();
    void timeZonesGroupedByRegion();
};

void tst_CalendarController::initTestCase()
{
    // QSignalSpy can record an event argument only if its type is known to the meta type system;
    // the tests on saved events read it back with value<CalendarEvent>().
    qRegisterMetaType<CalendarEvent>("AppServer::CalendarEvent");
    // Fixes the present at 10:00 local time on a Wednesday, so results that depend on the current
    // time do not vary with the day or the machine.
    LocalClock::setNow(QDateTime(QDate(2027, 3, 10), QTime(10, 0), Qt::LocalTime));
}

void tst_CalendarController::cleanupTestCase()
{
    LocalClock::setNow(QDateTime());
}

// The column "display" is the wall clock of the zone labelled as UTC, and "offset" is the text
// expected for a range that begins at that display time.
void tst_CalendarController::displayTime_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDateTime>("trueUtc");
    QTest::addColumn<QDateTime>("display");
    QTest::addColumn<QString>("offset");

    QTest::newRow("Berlin, winter") << "Europe/Berlin" << utc("2027-01-15T12:00:00Z") << utc("2027-01-15T13:00:00Z")
                                    << "UTC+01";
    // The clock changes at 01:00 UTC. One second before, the offset is still one hour: 00:59:59
    // becomes 01:59:59.
    QTest::newRow("Berlin, last second of winter time")
        << "Europe/Berlin" << utc("2027-03-28T00:59:59Z") << utc("2027-03-28T01:59:59Z") << "UTC+01";
    // One second after the row above, the display jumps from 01:59:59 to 03:00:00. The times
    // between do not exist in Berlin on that day, so no row converts one back.
    QTest::newRow("Berlin, first second of summer time")
        << "Europe/Berlin" << utc("2027-03-28T01:00:00Z") << utc("2027-03-28T03:00:00Z") << "UTC+02";
    // 22:30 plus two hours is 00:30 on the day of the change, which comes only at 01:00 UTC, so
    // the offset is still that of summer.
    QTest::newRow("Berlin, summer, the day before") << "Europe/Berlin" << utc("2027-10-30T22:30:00Z")
                                                    << utc("2027-10-31T00:30:00Z") << "UTC+02";
    // Display times from 02:00 up to 03:00 occur twice on this day and have no single way back to
    // UTC. 03:00 is the first that is unambiguous again, which the return conversion in
    // displayTime() needs.
    QTest::newRow("Berlin, winter again after the hour repeated")
        << "Europe/Berlin" << utc("2027-10-31T02:00:00Z") << utc("2027-10-31T03:00:00Z") << "UTC+01";
    QTest::newRow("Berlin, midnight moves the date back")
        << "Europe/Berlin" << utc("2027-07-01T22:00:00Z") << utc("2027-07-02T00:00:00Z") << "UTC+02";
    QTest::newRow("UTC: unchanged") << "UTC" << utc("2027-03-28T01:30:00Z") << utc("2027-03-28T01:30:00Z")
                                    << "UTC+00";
    QTest::newRow("Kathmandu, quarter hour") << "Asia/Kathmandu" << utc("2027-03-01T00:00:00Z")
                                             << utc("2027-03-01T05:45:00Z") << "UTC+05:45";
    // 00:00 less nine and a half hours is 14:30 of the day before, here also in the month before.
    // The offset text must keep its sign and its minutes.
    QTest::newRow("Marquesas, half hour behind") << "Pacific/Marquesas" << utc("2027-03-01T00:00:00Z")
                                                 << utc("2027-02-28T14:30:00Z") << "UTC-09:30";
}

void tst_CalendarController::displayTime()
{
    QFETCH(QString, zone);
    QFETCH(QDateTime, trueUtc);
    QFETCH(QDateTime, display);
    QFETCH(QString, offset);

    CalendarController controller;
    controller.setTimezoneFromString(zone);
    QCOMPARE(controller.timezoneAsString(), zone);
    QCOMPARE(controller.toDisplayTimezone(trueUtc), display);
    // Comparing two QDateTime values compares the instants only, so the check above would pass for
    // another time spec too. The label itself has to be checked separately.
    QCOMPARE(controller.toDisplayTimezone(trueUtc).timeSpec(), Qt::UTC);
    QCOMPARE(controller.toUtcTimezone(display), trueUtc);
    // The text depends on the range, not only on the zone. In the row for the last second of
    // winter time the range runs on into summer time and "UTC+01" is still expected, so the start
    // of the range decides.
    controller.setRange(display, display.addDays(1));
    QCOMPARE(controller.timezoneDisplayName(), offset);
}

void tst_CalendarController::eventsEnterAndLeaveInUtc()
{
    CalendarController controller;
    controller.setTimezoneFromString("Europe/Berlin");
    // The spy comes after the zone is first set, so it sees only the two calls that must leave the
    // zone alone: the same zone again and an id that does not exist.
    QSignalSpy zones(&controller, &CalendarController::timezoneChanged);
    controller.setTimezoneFromString("Europe/Berlin");
    controller.setTimezoneFromString("Nowhere/Atlantis");
    QCOMPARE(zones.count(), 0);

    const Calendar own = calendarNamed("{own}");
    // 00:30 UTC is 01:30 in Berlin, half an hour before the clock changes. The end is the display
    // start plus 3600 seconds, 02:30, counted on the display clock without regard to the change.
    const CalendarEvent timed = makeEvent("Übergang", own, utc("2027-03-28T00:30:00Z"), 3600);
    // A full-day event is bound to its date, not to an instant. Its 86400 seconds end at 23:59:59
    // of the same day, so it does not touch the next one.
    const CalendarEvent fullDay = makeEvent("Feiertag", own, utc("2027-03-28T00:00:00Z"), 86400, true);
    controller.setModuleEvents("m", {timed, fullDay});
    QCOMPARE(listed(controller, QDate(2027, 3, 28), QDate(2027, 3, 28)),
             QStringList({"Feiertag 2027-03-28T00:00:00Z..2027-03-28T23:59:59Z",
                          "Übergang 2027-03-28T01:30:00Z..2027-03-28T02:30:00Z"}));
    // What a backend gets back is the event as the server holds it.
    const CalendarEvent back = controller.toUtcTimezone(controller.eventFromGuid(timed.guid()));
    // The guid must survive the conversion, since it is what ties the returned event to the one on
    // the server.
    QCOMPARE(back.guid(), timed.guid());
    QCOMPARE(back.startDateTime(), utc("2027-03-28T00:30:00Z"));
    // A full-day event passes through both conversions unshifted. Taking off the Berlin hour would
    // give 23:00 on March 27 and move it to another day.
    QCOMPARE(controller.toUtcTimezone(controller.eventFromGuid(fullDay.guid())).startDateTime(),
             utc("2027-03-28T00:00:00Z"));
    // The stored event is a copy: the caller's stays in UTC.
    QCOMPARE(timed.startDateTime(), utc("2027-03-28T00:30:00Z"));
}

void tst_CalendarController::modulesReplaceOnlyTheirOwn()
{
    CalendarController controller;
    controller.setTimezoneFromString("UTC");
    const Calendar a = calendarNamed("{a}");
    const Calendar b = calendarNamed("{b}");
    controller.setModuleCalendars("A", {a});
    controller.setModuleCalendars("B", {b});
    // The calendar was passed as a copy, yet the module shows in the constant "a": copies of a
    // Calendar share their data. The events made from "a" and "b" below therefore carry calendars
    // that already name their module.
    QCOMPARE(a.module(), QString("A"));
    const QDateTime day = utc("2027-03-10T09:00:00Z");
    const CalendarEvent first = makeEvent("A1", a, day, 600);
    // Two events with the same times but different guids are both kept; only the guid decides what
    // counts as a duplicate.
    controller.setModuleEvents("A", {first, makeEvent("A1 again", a, day, 600)});
    controller.setModuleEvents("B", {makeEvent("B1", b, day.addSecs(60), 600)});
    // The same guid twice keeps the first.
    CalendarEvent twin = makeEvent("twin", a, day, 600);
    // From here on the twin differs from the first event in its name only, which is how the check
    // below can tell which of the two was kept.
    twin.setGuid(first.guid());
    controller.push(twin, CalendarController::Module);
    // Three are left: two of module A and one of module B. The pushed twin adds none.
    QCOMPARE(listed(controller, day.date(), day.date()).size(), 3);
    QCOMPARE(controller.eventFromGuid(first.guid()).name(), QString("A1"));

    // The layouts share one vector per dates until the events change.
    const auto shared = controller.snippetsInRange(day.date(), day.date(), false);
    // The third argument differs between the two calls, yet the same vector comes back: only the
    // dates decide which one is shared.
    QCOMPARE(controller.snippetsInRange(day.date(), day.date(), true), shared);
    QSignalSpy updates(&controller, &CalendarController::update);
    controller.setModuleEvents("A", {});
    // "shared" still holds the old vector, so its memory cannot be reused and a different pointer
    // really means a newly built vector.
    QVERIFY(controller.snippetsInRange(day.date(), day.date(), false) != shared);
    // Replacing the events of a module is announced once as a whole, not once for each of the two
    // events that go.
    QCOMPARE(updates.count(), 1);
    QCOMPARE(listed(controller, day.date(), day.date()), QStringList{"B1 2027-03-10T09:01:00Z..2027-03-10T09:11:00Z"});
    // An unknown guid gives an event with an empty guid, and callers have to test for that.
    QVERIFY(controller.eventFromGuid(first.guid()).guid().isEmpty());
    // An empty list removes the calendars of module A only; the one that module B supplied is
    // still found by its guid.
    controller.setModuleCalendars("A", {});
    QCOMPARE(controller.calendars().size(), 1);
    QCOMPARE(controller.calendarObject("{b}").value("guid").toString(), QString("{b}"));
}

void tst_CalendarController::snippetsOfAnEvent()
{
    CalendarController controller;
    controller.setTimezoneFromString("UTC");
    const Calendar own = calendarNamed("{own}");
    CalendarEvent series = makeEvent("Täglich", own, utc("2027-03-02T07:00:00Z"), 900);
    series.setRecurrence(RecurrenceRuleSet::fromJson(
        {{"rrules", QJsonArray{RecurrenceRule::fromString("FREQ=DAILY;COUNT=2").toJson()}}}));
    // Set before the events are loaded. The dates passed to listed() only select from what is laid
    // out; how far a series is laid out depends on the range.
    controller.setRange(utc("2027-03-01T00:00:00Z"), utc("2027-03-07T23:59:59Z"));
    // The events are passed out of order, and "Kurz" comes before "Lang" at the same start, so the
    // expected order can only come from sorting.
    controller.setModuleEvents(
        "m", {series, makeEvent("Nacht", own, utc("2027-03-03T22:00:00Z"), 7200),
              makeEvent("Zwei Tage", own, utc("2027-03-04T00:00:00Z"), 172800, true),
              makeEvent("Kurz", own, utc("2027-03-04T08:00:00Z"), 600), makeEvent("Lang", own, utc("2027-03-04T08:00:00Z"), 3600),
              makeEvent("Außerhalb", own, utc("2027-05-01T08:00:00Z"), 600)});

    // A series shows at each occurrence; full-day events first, then by start, the longer one
    // first; a snippet over midnight is listed on both days once.
    QCOMPARE(listed(controller, QDate(2027, 3, 1), QDate(2027, 3, 7)),
             QStringList({"Zwei Tage 2027-03-04T00:00:00Z..2027-03-05T23:59:59Z",
                          "Täglich 2027-03-02T07:00:00Z..2027-03-02T07:15:00Z",
                          "Täglich 2027-03-03T07:00:00Z..2027-03-03T07:15:00Z",
                          "Nacht 2027-03-03T22:00:00Z..2027-03-04T00:00:00Z",
                          "Lang 2027-03-04T08:00:00Z..2027-03-04T09:00:00Z",
                          "Kurz 2027-03-04T08:00:00Z..2027-03-04T08:10:00Z"}));
    // The daily event at 07:00 and "Nacht", which starts at 22:00. The second and last occurrence
    // of the daily event falls on this day.
    QCOMPARE(listed(controller, QDate(2027, 3, 3), QDate(2027, 3, 3)).size(), 2);
    const QJsonArray days = controller.agendaDays();
    // Days without a snippet are left out: of the seven days in the range, March 2 to 5 remain.
    // March 5 is there only because "Zwei Tage" lasts into it.
    QCOMPARE(days.size(), 4);
    QCOMPARE(days.at(1)["date"].toString(), QString("2027-03-03"));
    // Index 2 is March 4, where the full-day event comes first and "Nacht" second. "series" maps
    // each date a snippet touches to its number, counted from 1. "Nacht" ends at exactly 00:00 on
    // March 4 and that day still counts as its second.
    QCOMPARE(days.at(2)["snippets"].toArray().at(1)["series"].toObject(),
             QJsonObject({{"2027-03-03", 1}, {"2027-03-04", 2}}));
    // Outside the range, yet shown where it lies; reversed dates give nothing, invalid ones null.
    QCOMPARE(listed(controller, QDate(2027, 5, 1), QDate(2027, 5, 1)).size(), 1);
    QVERIFY(controller.snippetsInRange(QDate(2027, 3, 7), QDate(2027, 3, 1), false)->isEmpty());
    // Null and empty are different answers: a reversed pair of valid dates gives an empty vector
    // that can be dereferenced, an invalid date gives no vector at all.
    QVERIFY(controller.snippetsInRange(QDate(), QDate(2027, 3, 1), false).isNull());
}

void tst_CalendarController::rangeAroundDate_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");

    QTest::newRow("day") << "2027-03-28" << "day" << "2027-03-28T00:00:00Z" << "2027-03-28T23:59:59Z";
    // Weeks run from Monday to Sunday. March 28, 2027 is a Sunday, so its week begins six days
    // earlier, not on the day itself.
    QTest::newRow("week from a Sunday") << "2027-03-28" << "week" << "2027-03-22T00:00:00Z" << "2027-03-28T23:59:59Z";
    // September 1, 2024 is a Sunday, so the first week shown begins on Monday, August 26. Six
    // weeks are 42 days, which ends on October 6.
    QTest::newRow("month, six weeks") << "2024-09-15" << "month" << "2024-08-26T00:00:00Z" << "2024-10-06T23:59:59Z";
    QTest::newRow("year") << "2027-06-01" << "year" << "2027-01-01T00:00:00Z" << "2027-12-31T23:59:59Z";
    // One month back and three months on from the date, by calendar months: February 29 gives
    // January 29 and May 29. Unlike the other scales, this one ends at 00:00:00 and not at the
    // last second of a day.
    QTest::newRow("agenda from a leap day") << "2024-02-29" << "agenda" << "2024-01-29T00:00:00Z"
                                            << "2024-05-29T00:00:00Z";
    // A scale with no rule of its own begins on the date itself and covers four days, here March
    // 30 to April 2.
    QTest::newRow("four days otherwise") << "2027-03-30" << "custom" << "2027-03-30T00:00:00Z"
                                         << "2027-04-02T23:59:59Z";
}

void tst_CalendarController::rangeAroundDate()
{
    QFETCH(QString, date);
    QFETCH(QString, scale);
    QFETCH(QString, begin);
    QFETCH(QString, end);

    CalendarController controller;
    // Before a range is set there is nothing visible, so today cannot be either.
    QVERIFY(!controller.todayVisible());
    QSignalSpy ranges(&controller, &CalendarController::rangeChanged);
    controller.configureRangeAroundDate(date, scale);
    controller.configureRangeAroundDate(date, scale);
    // The second call computes the same range and must stay silent, or views would reload for
    // nothing.
    QCOMPARE(ranges.count(), 1);
    QCOMPARE(controller.range(), QJsonObject({{"begin", begin}, {"end", end}}));
}

void tst_CalendarController::newEventIsSavedOnce()
{
    CalendarController controller;
    controller.setTimezoneFromString("Europe/Berlin");
    controller.setModuleCalendars("m", {calendarNamed("{own}")});
    QSignalSpy saved(&controller, &CalendarController::savedEvent);

    // Snippets come from the view and are in display time. Their times of day, 09:00 and 08:00,
    // must not matter once the event is a full-day one.
    const QJsonObject snippet{{"start", "2027-03-29T09:00:00Z"}, {"end", "2027-03-31T08:00:00Z"}};
    // No guid is given, which makes this a new event. The empty participant is there to be
    // dropped, and "spawnTask" belongs to the saving, not to the event.
    controller.saveEvent({{"name", "Messe"}, {"fullday", true}, {"calendar", QJsonObject{{"guid", "{own}"}}},
                          {"participants", QJsonArray{"", "{u}"}}, {"spawnTask", true}},
                         snippet, snippet, "all");
    QCOMPARE(saved.count(), 1);
    const auto target = saved.at(0).at(0).value<CalendarEvent>();
    const auto source = saved.at(0).at(1).value<CalendarEvent>();
    QVERIFY(!target.guid().isEmpty());
    // For a new event there is no earlier state, so the source that goes with the signal has the
    // same guid as the target.
    QCOMPARE(source.guid(), target.guid());
    QCOMPARE(target.calendar().guid(), QString("{own}"));
    QCOMPARE(target.participants(), QStringList{"{u}"});
    // Monday to Wednesday, whole days.
    QCOMPARE(target.duration(), qint64(259200));
    // Midnight of the date as it stands; a full-day start is not shifted by the Berlin offset.
    QCOMPARE(target.startDateTime(), utc("2027-03-29T00:00:00Z"));
    // The options are passed on beside the event, with an empty project filled in where none was
    // given.
    QCOMPARE(saved.at(0).at(2).toJsonObject(), QJsonObject({{"spawnTask", true}, {"taskProject", ""}}));

    // A timed edit of it: the end before the start falls back to the duration.
    const QJsonObject moved{{"start", "2027-03-29T09:00:00Z"}, {"end", "2027-03-29T08:00:00Z"}, {"duration", 1800}};
    // The guid makes this an edit of the stored event. "fullday" is absent, so the event becomes a
    // timed one, and the calendar is absent too, so the stored one has to be kept.
    controller.saveEvent({{"guid", target.guid()}, {"name", "Messe"}}, moved, moved, "all");
    QCOMPARE(saved.count(), 2);
    const auto timed = saved.at(1).at(0).value<CalendarEvent>();
    QCOMPARE(timed.guid(), target.guid());
    // The signal carries true UTC: 09:00 in Berlin on the day after the change to summer time is
    // 07:00 UTC.
    QCOMPARE(timed.startDateTime(), utc("2027-03-29T07:00:00Z"));
    // End minus start would be -3600 seconds; the 1800 of the snippet is taken instead.
    QCOMPARE(timed.duration(), qint64(1800));
    QCOMPARE(timed.calendar().guid(), QString("{own}"));
    // The edit has replaced the stored event. If saving had added a second one, or left the
    // full-day one in place, there would be two snippets on this day.
    QCOMPARE(controller.snippetsInRange(QDate(2027, 3, 29), QDate(2027, 3, 29), false)->size(), 1);
}

// Requests that cannot be met must neither emit a signal nor touch the store, as a backend would
// otherwise be told to save or delete something that does not exist.
void tst_CalendarController::editsThatChangeNothing()
{
    CalendarController controller;
    const Calendar own = calendarNamed("{own}");
    const CalendarEvent stored = makeEvent("Bleibt", own, utc("2027-03-10T09:00:00Z"), 600);
    controller.setModuleEvents("m", {stored});
    QSignalSpy saved(&controller, &CalendarController::savedEvent);
    QSignalSpy deleted(&controller, &CalendarController::deletedEvent);
    const QJsonObject snippet{{"start", "2027-03-11T09:00:00Z"}, {"end", "2027-03-11T10:00:00Z"}};

    controller.saveEvent({{"guid", "{unknown}"}, {"name", "x"}}, snippet, snippet, "all");
    controller.moveSnippet({{"guid", "{unknown}"}, {"start", "2027-03-10T09:00:00Z"}}, snippet, "all");
    controller.deleteEvent({{"guid", "{unknown}"}}, snippet, "all");
    controller.deleteEvent({}, snippet, "all");
    // The guid is known here, but the event does not recur, so there are no following occurrences
    // to delete and the event itself must stay.
    controller.deleteEvent({{"guid", stored.guid()}}, snippet, "following");
    // Neither count can be negative, so a sum of zero shows that both signals stayed silent.
    QCOMPARE(saved.count() + deleted.count(), 0);
    QCOMPARE(controller.eventFromGuid(stored.guid()).name(), QString("Bleibt"));

    // The same call with "all" does delete, which shows that the scope, and not the snippet, held
    // back the one before.
    controller.deleteEvent({{"guid", stored.guid()}}, snippet, "all");
    QCOMPARE(deleted.count(), 1);
    QVERIFY(controller.eventFromGuid(stored.guid()).guid().isEmpty());
}

void tst_CalendarController::defaultSnippetStartsAtTheNextHour()
{
    CalendarController controller;
    // The present is local time relabelled as UTC, in the manner of display times: 10:00 local
    // reads 10:00Z, whatever zone the machine is in.
    QCOMPARE(controller.nowDateTime(), utc("2027-03-10T10:00:00Z"));
    const QJsonObject snippet = controller.makeDefaultSnippet();
    // At exactly 10:00 the next hour is 11:00; a full hour is not taken as its own next one.
    QCOMPARE(snippet.value("start").toString(), QString("2027-03-10T11:00:00Z"));
    QCOMPARE(snippet.value("end").toString(), QString("2027-03-10T12:00:00Z"));
    QCOMPARE(snippet.value("duration").toInt(), 3601);
    QCOMPARE(snippet.value("fullday").toBool(), false);
}

// "first" and "exdate" are true UTC, while "rangeStart" and "expected" are display time. An empty
// exdate stands for none.
void tst_CalendarController::seriesKeepsItsLocalTime_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QString>("exdate");
    QTest::addColumn<QDateTime>("rangeStart");
    QTest::addColumn<QStringList>("expected");

    // Every Wednesday at 09:00 of the display zone, the first before the change of summer time.
    QTest::newRow("Berlin, into summer time")
        << "Europe/Berlin" << utc("2027-03-17T08:00:00Z") << "" << utc("2027-03-15T00:00:00Z")
        << QStringList{"2027-03-17T09:00:00Z", "2027-03-24T09:00:00Z", "2027-03-31T09:00:00Z", "2027-04-07T09:00:00Z"};
    // The series starts at 07:00 UTC in summer time, but the removed week is at 08:00 UTC because
    // the offset has dropped to one hour by then. Shifting the exdate by the offset of the first
    // occurrence would give 10:00 and remove nothing.
    QTest::newRow("Berlin, into winter time, the first week after it removed")
        << "Europe/Berlin" << utc("2027-10-20T07:00:00Z") << "20271103T080000Z" << utc("2027-10-18T00:00:00Z")
        << QStringList{"2027-10-20T09:00:00Z", "2027-10-27T09:00:00Z", "2027-11-10T09:00:00Z"};
    // 03:15 UTC plus 5:45 is 09:00. The offset never changes here, so the row tests the exdate
    // apart from any change of the clock.
    QTest::newRow("Kathmandu, no summer time, one week removed")
        << "Asia/Kathmandu" << utc("2027-03-17T03:15:00Z") << "20270324T031500Z" << utc("2027-03-15T00:00:00Z")
        << QStringList{"2027-03-17T09:00:00Z", "2027-03-31T09:00:00Z", "2027-04-07T09:00:00Z"};
    // The clock goes forward on March 14: 09:00 is 12:30 UTC before it and 11:30 UTC after it, so
    // the exdate again needs the offset of its own date.
    QTest::newRow("St. John's, into summer time, the first week after it removed")
        << "America/St_Johns" << utc("2027-03-03T12:30:00Z") << "20270317T113000Z" << utc("2027-03-01T00:00:00Z")
        << QStringList{"2027-03-03T09:00:00Z", "2027-03-10T09:00:00Z", "2027-03-24T09:00:00Z"};
}

void tst_CalendarController::seriesKeepsItsLocalTime()
{
    QFETCH(QString, zone);
    QFETCH(QDateTime, first);
    QFETCH(QString, exdate);
    QFETCH(QDateTime, rangeStart);
    QFETCH(QStringList, expected);

    CalendarController controller;
    controller.setTimezoneFromString(zone);
    // The end of a range is its last second, not the first moment after it. Four whole weeks hold
    // exactly four Wednesdays.
    const QDateTime rangeEnd = rangeStart.addDays(28).addSecs(-1);
    controller.setRange(rangeStart, rangeEnd);
    const CalendarEvent series =
        makeSeries("Jour fixe", first, 3600,
                   ruleSet("FREQ=WEEKLY;BYDAY=WE", exdate.isEmpty() ? QStringList() : QStringList{exdate}));
    controller.setModuleEvents("m", {series});
    QCOMPARE(starts(controller, rangeStart.date(), rangeEnd.date()), expected);

    // A month later the series is laid out afresh at the same local time.
    controller.setRange(rangeStart.addDays(28), rangeEnd.addDays(28));
    const QStringList later = starts(controller, rangeStart.date().addDays(28), rangeEnd.date().addDays(28));
    // The removed week lies in the first four weeks, so all four occurrences are present here.
    QCOMPARE(later.size(), 4);
    for (const QString& start : later)
        QVERIFY2(start.endsWith("T09:00:00Z"), qPrintable(start));

    // The removed occurrence goes back to the server as the instant it came as.
    const CalendarEvent back = controller.toUtcTimezone(controller.eventFromGuid(series.guid()));
    QCOMPARE(back.startDateTime(), first);
    // "series" was never converted, so it is the reference. Each exdate must go back with the
    // offset of its own date; for Berlin in November 09:00 has to become 08:00 UTC again, not
    // 07:00.
    QCOMPARE(back.recurrence().toJson(), series.recurrence().toJson());
}

// A full-day event covers whole days and never less than one: 0 and 3,600 seconds show as one day,
// and a length one second short of two or three days shows as two or three.
void tst_CalendarController::fullDayLength_data()
{
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<int>("days");

    QTest::newRow("0") << qint64(0) << 1;
    QTest::newRow("3,600") << qint64(3600) << 1;
    QTest::newRow("86,399") << qint64(86399) << 1;
    QTest::newRow("86,400") << qint64(86400) << 1;
    QTest::newRow("172,799") << qint64(172799) << 2;
    QTest::newRow("172,800") << qint64(172800) << 2;
    QTest::newRow("259,199") << qint64(259199) << 3;
}

void tst_CalendarController::fullDayLength()
{
    QFETCH(qint64, duration);
    QFETCH(int, days);

    // West of UTC: a full-day event that were converted would slip to the day before.
    CalendarController controller;
    controller.setTimezoneFromString("America/St_Johns");
    controller.setRange(utc("2027-03-01T00:00:00Z"), utc("2027-03-31T23:59:59Z"));
    const QDateTime single = utc("2027-03-03T00:00:00Z");
    const QDateTime seriesStart = utc("2027-03-10T00:00:00Z");
    // One event by itself and one series, since the length has to come out the same for a single
    // snippet and for each occurrence.
    controller.setModuleEvents("m", {makeEvent("Tag", calendarNamed("{own}"), single, duration, true),
                                     makeSeries("Woche", seriesStart, duration, ruleSet("FREQ=WEEKLY;COUNT=2"), true)});

    const QStringList lines = listed(controller, QDate(2027, 3, 1), QDate(2027, 3, 31));
    // The end is the last second of the last day: with two days, March 3 gives
    // 2027-03-04T23:59:59Z.
    const auto line = [days](const char* name, const QDateTime& start) {
        return QStringLiteral("%1 %2..%3")
            .arg(name, start.toString(Qt::ISODate), start.addDays(days).addSecs(-1).toString(Qt::ISODate));
    };
    QCOMPARE(lines, QStringList({line("Tag", single), line("Woche", seriesStart), line("Woche", seriesStart.addDays(7))}));
    const auto snippets = controller.snippetsInRange(single.date(), single.date(), false);
    QCOMPARE(snippets->size(), 1);
    // The full snippet is looked up by the guid of the snippet, which is not the guid of the
    // event. "series" here means the days the snippet covers, not the recurrence.
    const QJsonObject series = controller.snippetObject(snippets->first().guid()).value("series").toObject();
    QCOMPARE(series.size(), days);
    // The numbers count from 1, so the last day carries the number of days itself: with three
    // days, March 5 maps to 3.
    QCOMPARE(series.value(single.date().addDays(days - 1).toString(Qt::ISODate)).toInt(), days);
}

void tst_CalendarController::occurrencesReachingIntoTheRange()
{
    CalendarController controller;
    controller.setTimezoneFromString("UTC");
    controller.setRange(utc("2027-03-08T00:00:00Z"), utc("2027-03-14T23:59:59Z"));
    // Weekly from Saturday, 2027-02-27; the range is the week from Monday, 2027-03-08.
    const QDateTime saturday = utc("2027-02-27T22:00:00Z");
    // The occurrence of March 6 starts two days before the range. Finding it means looking back
    // from the range by the length of the event, which is 48 hours for "Schicht" and three days
    // for "Messe".
    controller.setModuleEvents("m", {makeSeries("Schicht", saturday, 172800, ruleSet("FREQ=WEEKLY")),
                                     makeSeries("Messe", utc("2027-02-27T00:00:00Z"), 259200, ruleSet("FREQ=WEEKLY"), true),
                                     makeSeries("Bis Mitternacht", utc("2027-02-27T00:00:00Z"), 172800, ruleSet("FREQ=WEEKLY")),
                                     makeSeries("Abend", saturday, 5400, ruleSet("FREQ=WEEKLY"))});

    // The occurrences of Saturday, March 6, that last into Monday are shown; the evening that
    // ends on Saturday is not.
    QCOMPARE(listed(controller, QDate(2027, 3, 8), QDate(2027, 3, 8)),
             QStringList({"Messe 2027-03-06T00:00:00Z..2027-03-08T23:59:59Z",
                          "Bis Mitternacht 2027-03-06T00:00:00Z..2027-03-08T00:00:00Z",
                          "Schicht 2027-03-06T22:00:00Z..2027-03-08T22:00:00Z"}));
    // The three that last into the range are laid out whole, so they also appear on their first
    // day before it. "Abend" of the same Saturday ended at 23:30, outside the range, and is not
    // laid out at all.
    QCOMPARE(listed(controller, QDate(2027, 3, 6), QDate(2027, 3, 6)).size(), 3);
    // Sorting puts "Schicht" last on Monday, since it has the latest start of the three.
    const auto monday = controller.snippetsInRange(QDate(2027, 3, 8), QDate(2027, 3, 8), false);
    QCOMPARE(controller.snippetObject(monday->last().guid()).value("series").toObject(),
             QJsonObject({{"2027-03-06", 1}, {"2027-03-07", 2}, {"2027-03-08", 3}}));
    // Inside the range "Abend" is listed as well, and occurrences that start before the end of the
    // range run past it uncut, up to Monday, March 15.
    QCOMPARE(listed(controller, QDate(2027, 3, 13), QDate(2027, 3, 13)),
             QStringList({"Messe 2027-03-13T00:00:00Z..2027-03-15T23:59:59Z",
                          "Bis Mitternacht 2027-03-13T00:00:00Z..2027-03-15T00:00:00Z",
                          "Schicht 2027-03-13T22:00:00Z..2027-03-15T22:00:00Z",
                          "Abend 2027-03-13T22:00:00Z..2027-03-13T23:30:00Z"}));
    // Nothing is laid out after the range.
    QVERIFY(controller.snippetsInRange(QDate(2027, 3, 16), QDate(2027, 3, 31), false)->isEmpty());
}

// UNTIL is inclusive. 03:15 UTC is 09:00 in Kathmandu, so March 5 is still shown; in St. John's
// 12:29:59 UTC is 08:59:59, one second too early for March 5, so March 4 is the last.
void tst_CalendarController::untilMovesWithTheZone_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("serverRule");
    QTest::addColumn<QString>("lastShown");
    QTest::addColumn<QString>("splitRule");

    // A daily series at 09:00 of the display zone, ended by the server; then split before the
    // occurrence of March 10, which ends the old series one second before it.
    QTest::newRow("Kathmandu, ends on an occurrence") << "Asia/Kathmandu" << "FREQ=DAILY;UNTIL=20270305T031500Z"
                                                     << "2027-03-05T09:00:00Z" << "FREQ=DAILY;WKST=MO;UNTIL=20270310T031459Z";
    QTest::newRow("St. John's, ends before an occurrence")
        << "America/St_Johns" << "FREQ=DAILY;UNTIL=20270305T122959Z" << "2027-03-04T09:00:00Z"
        << "FREQ=DAILY;WKST=MO;UNTIL=20270310T122959Z";
    QTest::newRow("Berlin, ends on an occurrence") << "Europe/Berlin" << "FREQ=DAILY;UNTIL=20270305T080000Z"
                                                  << "2027-03-05T09:00:00Z" << "FREQ=DAILY;WKST=MO;UNTIL=20270310T075959Z";
}

void tst_CalendarController::untilMovesWithTheZone()
{
    QFETCH(QString, zone);
    QFETCH(QString, serverRule);
    QFETCH(QString, lastShown);
    QFETCH(QString, splitRule);

    CalendarController controller;
    controller.setTimezoneFromString(zone);
    controller.setRange(utc("2027-03-01T00:00:00Z"), utc("2027-03-31T23:59:59Z"));
    // Starts from 09:00 in display time and converts back, so one line serves all zones; for
    // Kathmandu it gives 03:15 UTC.
    const QDateTime first = controller.toUtcTimezone(utc("2027-03-01T09:00:00Z"));
    // The module's own calendar, so that each load replaces the one before.
    const Calendar own = calendarNamed("{own}");
    // Sets the module on the data that "own" shares with its copies, so the events made below
    // belong to module "m".
    controller.setModuleCalendars("m", {own});
    const auto series = [&own, &first](const char* name, const QString& rule) {
        CalendarEvent made = makeEvent(name, own, first, 1800);
        made.setRecurrence(ruleSet(rule));
        return made;
    };
    const CalendarEvent ended = series("Ende", serverRule);
    controller.setModuleEvents("m", {ended});
    QCOMPARE(starts(controller, QDate(2027, 3, 1), QDate(2027, 3, 31)).last(), lastShown);
    // The expected text also goes through the parser, because toString() writes WKST=MO even where
    // the rule did not name it; the raw text would never match.
    QCOMPARE(controller.toUtcTimezone(controller.eventFromGuid(ended.guid())).recurrence()->rrules.first().toString(),
             RecurrenceRule::fromString(serverRule).toString());

    // The split as an edit makes it: UNTIL is set in display time on the stored series.
    const CalendarEvent open = series("Offen", "FREQ=DAILY");
    controller.setModuleEvents("m", {open});
    // A copy in display time. The rule set is taken out, changed and put back, and nothing reaches
    // the store until the event is loaded again.
    CalendarEvent cut = controller.eventFromGuid(open.guid());
    RecurrenceRuleSet rules = cut.recurrence();
    rules->rrules.first().setUntil(utc("2027-03-10T08:59:59Z"));
    cut.setRecurrence(rules);
    const CalendarEvent sent = controller.toUtcTimezone(cut);
    // 08:59:59 on March 10 goes back by the offset of the zone: less 5:45 in Kathmandu is 03:14:59
    // UTC, plus 3:30 in St. John's is 12:29:59 UTC.
    QCOMPARE(sent.recurrence()->rrules.first().toString(), splitRule);
    // The shortened series has the guid of the open one. It takes effect only because this load
    // first drops the events of the module; otherwise the first with that guid would be kept.
    controller.setModuleEvents("m", {sent});
    const QStringList shown = starts(controller, QDate(2027, 3, 1), QDate(2027, 3, 31));
    // March 1 to 9: the occurrence of March 10 at 09:00 lies one second after UNTIL.
    QCOMPARE(shown.size(), 9);
    QCOMPARE(shown.last(), QString("2027-03-09T09:00:00Z"));
}

// One zone on each side of UTC, because a wrong conversion would move midnight forward within the
// day in one and into the day before in the other.
void tst_CalendarController::fullDaySeriesKeepsItsDateUntil_data()
{
    QTest::addColumn<QString>("zone");
    QTest::newRow("east") << "Asia/Kathmandu";
    QTest::newRow("west") << "America/St_Johns";
}

void tst_CalendarController::fullDaySeriesKeepsItsDateUntil()
{
    QFETCH(QString, zone);

    CalendarController controller;
    controller.setTimezoneFromString(zone);
    controller.setRange(utc("2027-03-01T00:00:00Z"), utc("2027-03-31T23:59:59Z"));
    // UNTIL is a bare date and the exdate a midnight without Z, matching the full-day occurrences.
    // Shifted by any offset, the exdate would no longer meet the start on March 10, and the last
    // day could be lost.
    const CalendarEvent series = makeSeries("Urlaub", utc("2027-03-08T00:00:00Z"), 86400,
                                            ruleSet("FREQ=DAILY;UNTIL=20270312", {"20270310T000000"}), true);
    controller.setModuleEvents("m", {series});
    QCOMPARE(starts(controller, QDate(2027, 3, 1), QDate(2027, 3, 31)),
             QStringList({"2027-03-08T00:00:00Z", "2027-03-09T00:00:00Z", "2027-03-11T00:00:00Z",
                          "2027-03-12T00:00:00Z"}));
    // Neither value may gain a time or a Z on the way back, so the JSON has to be equal as a
    // whole.
    QCOMPARE(controller.toUtcTimezone(controller.eventFromGuid(series.guid())).recurrence().toJson(),
             series.recurrence().toJson());
}

void tst_CalendarController::openSeriesWithoutRange()
{
    CalendarController controller;
    controller.setTimezoneFromString("UTC");
    const QDateTime start = utc("2027-01-01T07:00:00Z");
    const CalendarEvent open = makeSeries("Offen", start, 600, ruleSet("FREQ=DAILY"));
    // An hour after the open series, so the two can be told apart by their starts where both fall
    // on the same day.
    const CalendarEvent counted = makeSeries("Gezählt", start.addSecs(3600), 600, ruleSet("FREQ=DAILY;COUNT=600"));
    controller.setModuleEvents("m", {open, counted});

    // Without a range an endless series stops after 500 occurrences; a counted one does not.
    const QDate from = start.date();
    const QDate to = from.addYears(3);
    // Three years are far more than 600 days, so the number found is limited by the layout and not
    // by the dates asked for.
    QCOMPARE(listed(controller, from, to).filter("Offen").size(), 500);
    // The first occurrence is on day 0, so day 499 holds the 500th of each series.
    QCOMPARE(starts(controller, from.addDays(499), from.addDays(499)).size(), 2);
    // Day 500 is May 15, 2028, and only the counted series at 08:00 is left.
    QCOMPARE(starts(controller, from.addDays(500), from.addDays(500)), QStringList{"2028-05-15T08:00:00Z"});
    QCOMPARE(listed(controller, from, to).filter("Gezählt").size(), 600);

    // A range bounds both.
    controller.setRange(utc("2027-06-01T00:00:00Z"), utc("2027-06-07T23:59:59Z"));
    // Seven days with one occurrence of each series, although three years are asked for: the range
    // limits the layout, not the query.
    QCOMPARE(listed(controller, from, to).size(), 14);
}

// Minutes are written only when there are any: 20700 seconds are 5 hours and 2700 seconds, thus 45
// minutes, while 3600 gives no minutes part.
void tst_CalendarController::offsetTexts_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("quarter hour east") << 20700 << "UTC+05:45";
    QTest::newRow("half hour west") << -34200 << "UTC-09:30";
    QTest::newRow("whole hour") << 3600 << "UTC+01";
    QTest::newRow("half hour east") << 19800 << "UTC+05:30";
    QTest::newRow("whole hours west") << -10800 << "UTC-03";
    QTest::newRow("none") << 0 << "UTC+00";
    // The hour is 0 and cannot carry a sign, so the sign has to come from the whole offset;
    // otherwise this would read "UTC+00:30".
    QTest::newRow("half hour west of UTC") << -1800 << "UTC-00:30";
    // 3659 seconds are one hour and 59 seconds; the seconds are cut off, not rounded up to a
    // minute.
    QTest::newRow("seconds alone are no minute") << 3659 << "UTC+01";
    QTest::newRow("one minute") << 3660 << "UTC+01:01";
}

void tst_CalendarController::offsetTexts()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);

    QTimeZone::OffsetData offset;
    offset.offsetFromUtc = seconds;
    QCOMPARE(CalendarController::timezoneDisplayName(offset), text);
}

void tst_CalendarController::availableCalendars()
{
    // Declared before the controller, which is given its address, so that it is destroyed after
    // it.
    OrvoSession session;
    session.setLoggedInUserGuid("{me}");
    CalendarController controller;
    controller.setSession(&session);
    // Both personal calendars have the class "currentUser"; only the owner tells whether one
    // belongs to the user who is logged in.
    const Calendar mine = calendarOf("Meiner", "currentUser", "{me}");
    const Calendar colleagues = calendarOf("Kollege", "currentUser", "{colleague}");
    // Besides the two personal ones: a project calendar, one without a name that must never be
    // offered, and one of the class "allProjects" that has no owner.
    controller.setModuleCalendars("m", {mine, colleagues, calendarOf("Projekt", "", "{project}"),
                                        calendarOf("", "", "{project}"), calendarOf("Projekte", "allProjects", "")});
    const CalendarEvent inMine = makeEvent("a", mine, utc("2027-03-10T09:00:00Z"), 600);
    const CalendarEvent inColleagues = makeEvent("b", colleagues, utc("2027-03-10T09:00:00Z"), 600);
    controller.setModuleEvents("m", {inMine, inColleagues});

    const auto names = [&controller](const QString& eventGuid) {
        QStringList list;
        for (const QJsonValue& calendar : controller.availableCalendars(eventGuid))
            list << calendar["name"].toString();
        return list;
    };
    // "Kollege" is missing because it belongs to someone else and the event does not lie in it.
    QCOMPARE(names(inMine.guid()), QStringList({"Meiner", "Projekt", "Projekte"}));
    // The calendar an event lies in is offered even if it belongs to someone else, at its usual
    // place in the order.
    QCOMPARE(names(inColleagues.guid()), QStringList({"Meiner", "Kollege", "Projekt", "Projekte"}));
    // An unknown event adds no calendar of its own, so only those open to the user are left.
    QCOMPARE(names("{unknown}"), QStringList({"Meiner", "Projekt", "Projekte"}));
    QCOMPARE(controller.availableCalendars(inMine.guid()).first(), mine.toJson());

    // Another user logs in: the first calendar is no longer theirs.
    session.setLoggedInUserGuid("{colleague}");
    // "Meiner" stays in the list only because the event lies in it, while "Kollege" now belongs to
    // the user. The list follows the session at the time of the call, without loading the
    // calendars again.
    QCOMPARE(names(inMine.guid()), QStringList({"Meiner", "Kollege", "Projekt", "Projekte"}));
    QCOMPARE(names("{unknown}"), QStringList({"Kollege", "Projekt", "Projekte"}));
}

void tst_CalendarController::timeZonesGroupedByRegion()
{
    // The controller lives only for this statement; the array is a value of its own and remains.
    const QJsonArray sections = CalendarController().availableTimeZones();
    QStringList regions;
    QHash<QString, QStringList> places;
    for (const QJsonValue& section : sections) {
        // The region has to be appended before its places are read, as the inner loop uses the
        // last region as its key.
        regions << section["section"].toString();
        for (const QJsonValue& item : section["items"].toArray())
            places[regions.constLast()] << item.toString();
    }
    // Each region once, in ascending order, each place in the order of the ids.
    QStringList sorted = regions;
    sorted.sort();
    sorted.removeDuplicates();
    // Equal only if the regions were already ascending and without repeats; a region split over
    // two sections would fail here.
    QCOMPARE(regions, sorted);
    QVERIFY(places["Europe"].contains("Berlin"));
    QVERIFY(places["America"].contains("St_Johns"));
    QVERIFY(places["Asia"].indexOf("Kathmandu") > places["Asia"].indexOf("Kabul"));
    // Ids that are not exactly region/place are not offered.
    QVERIFY(!regions.contains("UTC"));
    // The id America/Argentina/Buenos_Aires has three parts. Neither its middle part nor its last
    // may turn up as a place of America.
    QVERIFY(!places["America"].contains("Argentina"));
    QVERIFY(!places["America"].contains("Buenos_Aires"));
    for (const QStringList& list : qAsConst(places)) {
        for (const QString& place : list)
            QVERIFY2(!place.isEmpty() && !place.contains('/'), qPrintable(place));
    }
}

// Runs the tests on a QCoreApplication, so they need no display. The moc file has to be included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_CalendarController)
#include "tst_calendarcontroller.moc"
