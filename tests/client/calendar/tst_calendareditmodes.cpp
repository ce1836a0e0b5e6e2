// How far an edit of a recurring event reaches: only this occurrence, this and the following
// ones, or the whole series, for saves from the editor, drags and deletes.
//
// Without a server, on a controller in UTC: the stored event sees every change of its series,
// the editor's recurrence modes give their rules, a save keeps the exclusions that still fall on
// the series, a drop where it started is no edit, a series dragged as a whole keeps its length
// and its end.
//
// With the server (in-process on 127.0.0.1): one table of series (daily without end, weekly with
// COUNT, with UNTIL, with an EXDATE, full-day), occurrences, modes, operations and display time
// zones. The backend stores the edit, the calendar's iCalendar export is read
// over the wire, expanded by python3-icalendar and python3-dateutil (icaldocument_reader.py),
// and must hold exactly the occurrences expected, none doubled and none lost; the controller's
// store, reloaded from the server, gives the same.

#include "calendar/calendarbackend.h"
#include "calendar/calendarcontroller.h"
#include "foundation/busyobject.h"
#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"
#include "support/calendaraccount.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using AppServer::Calendar;
using AppServer::CalendarEvent;
using AppServer::CalendarEventSnippet;

namespace {

// The fixture's own time limit in milliseconds, so that waits for the backend here last as long as
// the fixture's.
constexpr int Wait = TaskServerFixture::Wait;
// Milliseconds granted to the python process, a minute, counted apart from the waits for the
// server.
constexpr int ReaderTimeout = 60000;
// UTC times without a zone suffix, as the expected, exported and stored occurrences are all
// written. The width is fixed, so sorting the texts sorts the times.
const QString IcalFormat = QStringLiteral("yyyyMMddTHHmmss");

// The text should carry its zone, as in "2024-01-01T09:00:00Z": without one Qt reads it as local
// time, and toUTC would shift it by the offset of the machine.
QDateTime utc(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

// A UTC value ends in Z and parses back to the same instant. Milliseconds are dropped.
QString iso(const QDateTime& value)
{
    return value.toString(Qt::ISODate);
}

// The guid doubles as the name. Events and the controller's calendar list must use the same guid
// to belong together, here "{own}".
Calendar calendarNamed(const QString& guid)
{
    Calendar calendar;
    calendar.setGuid(guid);
    calendar.setName(guid);
    return calendar;
}

// A series in true UTC: rule text, start, length; a null time makes it full-day.
CalendarEvent seriesEvent(const QString& name, const QString& rule, const QDateTime& start, qint64 seconds,
                          const QStringList& exdates = {}, bool fullDay = false)
{
    // Each event gets a fresh guid, by which the local tests look it up in the controller after an
    // edit. The server test takes only the recurrence from here and asks the server for the guid
    // of what it stored.
    CalendarEvent made;
    made.autoGuid();
    made.setName(name);
    made.setCalendar(calendarNamed(QStringLiteral("{own}")));
    made.setStartDate(start.date());
    if (!fullDay)
        made.setStartTime(start.time());
    // Length in seconds. One full day is 86400 here, while a full-day snippet ends on the last
    // second of its day and spans 86399.
    made.setDuration(seconds);
    QList<RecurrenceDate> excluded;
    for (const QString& text : exdates)
        excluded << RecurrenceDate::fromString(text);
    RecurrenceRuleSet set;
    // An empty rule text gives a set without rules, not a set with one rule parsed from nothing,
    // so ruleOf returns an empty string for a single event.
    set.set(rule.isEmpty() ? QList<RecurrenceRule>() : QList<RecurrenceRule>{RecurrenceRule::fromString(rule)}, {},
            {}, excluded);
    made.setRecurrence(set);
    return made;
}

// Reads the first rule only, and gives an empty string for an event that does not recur. The texts
// compared against it hold WKST=MO although the rules are written here without it, so an expected
// text has to spell it out.
QString ruleOf(const CalendarEvent& event)
{
    const RecurrenceRuleSet set = event.recurrence();
    const RecurrenceRuleSet& read = set;
    return read->rrules.isEmpty() ? QString() : read->rrules.constFirst().toString();
}

// The exclusions come in the order the set holds them, unsorted, so comparisons also depend on
// that order.
QStringList exdatesOf(const CalendarEvent& event)
{
    const RecurrenceRuleSet set = event.recurrence();
    const RecurrenceRuleSet& read = set;
    QStringList texts;
    for (const RecurrenceDate& date : read->exdates)
        texts << date.toString();
    return texts;
}

// The starts of the event's occurrences up to limit, as the recurrence engine expands them.
QStringList occurrencesOf(const CalendarEvent& event, const QDateTime& limit)
{
    QStringList starts;
    // The limit is what bounds a series such as FREQ=DAILY, which has no end. For a series with an
    // end it only has to lie after the last expected occurrence, so that one too many would show
    // up.
    for (const QDateTime& start : event.recurrence().parse(event.startDateTime(), {}, limit, 500, true).dateTimes)
        starts << iso(start);
    return starts;
}

// A snippet of the event, the one at start when the controller lays out that occurrence.
QString snippetGuidOf(CalendarController& controller, const QString& eventGuid, const QDateTime& start)
{
    QString any;
    // Searches the whole range of the controller, so the range has to be set and has to cover the
    // event before this is called.
    const auto snippets =
        controller.snippetsInRange(controller.rangeStart().date(), controller.rangeEnd().date(), false);
    for (const CalendarEventSnippet& snippet : *snippets) {
        if (snippet.event().guid() != eventGuid)
            continue;
        // An exact match of the start wins at once, even when a fallback has been noted before.
        if (snippet.start() == start)
            return snippet.guid();
        // Fallback: the first snippet of the event that turns up. It still leads to the right
        // event, and the callers put the times of the occurrence into the snippet object next to
        // the guid.
        if (any.isEmpty())
            any = snippet.guid();
    }
    // Empty when the event has no snippet in the range at all.
    return any;
}

// The form in which a drag describes its source and its target. A drop target gets an empty guid,
// and tests of full-day events overwrite "fullday" afterwards.
QJsonObject timedSnippet(const QString& guid, const QDateTime& start, qint64 seconds)
{
    return {{"guid", guid}, {"start", iso(start)}, {"end", iso(start.addSecs(seconds))}, {"fullday", false}};
}

} // namespace

// Qt Test runs the slots in the order they are declared. The tests up to the server table each
// build a controller of their own and share nothing; the rows of editModesReachTheServer share the
// server, the login and whatever earlier rows stored there.
class tst_CalendarEditModes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void storeSeesEachSeriesChange();
    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills the
    // table, the test then runs once per row and fetches its columns.
    void recurrenceModesGiveTheirRules_data();
    void recurrenceModesGiveTheirRules();
    void saveKeepsExclusionsOnTheSeries();
    void singleOccurrenceSplitOffDoesNotRecur();
    void dropWhereItStartedIsNoEdit_data();
    void dropWhereItStartedIsNoEdit();
    void wholeSeriesDragged();
    void followingMoveContinuesTheSeriesOnTheNewDay();

    void editModesReachTheServer_data();
    void editModesReachTheServer();

private:
    // A controller in UTC holding events of module "m", its range over 2024 to 2027.
    std::unique_ptr<CalendarController> localController(const QList<CalendarEvent>& events);
    // The occurrence starts ("yyyyMMddTHHmmss", UTC) of the export's events named name, within
    // the window.
    QStringList exportedOccurrences(const QString& calendarGuid, const QString& name, const QStringList& window);
    // The same from the controller's store: its series of that name, expanded in display time and
    // converted back to UTC.
    QStringList controllerOccurrences(const QString& name, const QDateTime& windowEnd);
    // False when the range has not finished loading within Wait.
    bool showRange(const QDate& first, const QDate& last);

    // Destruction runs against the order of declaration: backend, controller, session, server, and
    // last the directory that holds the user folders.
    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_gina;
    // Controller and backend of the server test, made anew for each of its rows.
    std::unique_ptr<CalendarController> m_controller;
    std::unique_ptr<CalendarBackend> m_backend;
};

void tst_CalendarEditModes::initTestCase()
{
    // The spies record CalendarEvent arguments as QVariant. The type is registered under the
    // qualified name used in the signals, otherwise the spies could not keep the events that the
    // tests read back.
    qRegisterMetaType<CalendarEvent>("AppServer::CalendarEvent");
    QVERIFY(m_dir.isValid());
    // The folders are redirected before the session is created and logs in.
    usePrivateUserFolders(m_dir.path());
    CalendarAccount::serve(m_fixture.setup);
    // Sessions and calendar records belong to the setup and are filled in before the fixture
    // starts.
    m_fixture.setup.sessions = QStringList{"gina"};
    QVERIFY(m_fixture.start());
    m_gina = std::make_unique<DesktopSession>();
    m_gina->useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    // One login serves every row of the server test. If it fails, Qt Test runs none of the tests.
    QVERIFY(m_gina->login());
}

void tst_CalendarEditModes::cleanupTestCase()
{
    // The backend was handed plain pointers to the controller and to Gina's session, so it goes
    // first, and the server stops only when no client is left.
    m_backend.reset();
    m_controller.reset();
    m_gina.reset();
    m_fixture.stop();
}

// No backend is attached: the edits end in the controller's store and in its signals, which is
// what the local tests look at.
std::unique_ptr<CalendarController> tst_CalendarEditModes::localController(const QList<CalendarEvent>& events)
{
    auto controller = std::make_unique<CalendarController>();
    controller->setTimezoneFromString(QStringLiteral("UTC"));
    // The range has to include each date the local tests use, because snippetGuidOf looks for
    // occurrences only between its two ends.
    controller->setRange(utc("2024-01-01T00:00:00Z"), utc("2027-12-31T23:59:59Z"));
    // The calendar carries the guid that seriesEvent gives its events, and calendars and events
    // are registered under the same module name.
    controller->setModuleCalendars(QStringLiteral("m"), {calendarNamed(QStringLiteral("{own}"))});
    controller->setModuleEvents(QStringLiteral("m"), events);
    return controller;
}

// Every change of a series is written back onto the stored event: what the controller holds
// after the edit, and what it hands to the backend, is the changed series.
void tst_CalendarEditModes::storeSeesEachSeriesChange()
{
    // The steps below build on each other: each one edits what the step before has left in the
    // same controller.
    const CalendarEvent daily = seriesEvent("Daily", "FREQ=DAILY", utc("2024-01-01T09:00:00Z"), 1800);
    const CalendarEvent weekly = seriesEvent("Weekly", "FREQ=WEEKLY;COUNT=5", utc("2024-01-01T09:00:00Z"), 3600);
    auto controller = localController({daily, weekly});
    QSignalSpy saved(controller.get(), &CalendarController::savedEvent);

    // The occurrence of 3 January and all after it.
    controller->deleteEvent(controller->eventObject(daily.guid()), {{"start", "2024-01-03T09:00:00Z"}}, "following");
    // UNTIL includes its own instant, so it lies one second before the deleted occurrence:
    // 09:00:00 on the 3rd becomes 08:59:59, and the 1st and 2nd of January remain.
    QCOMPARE(ruleOf(controller->eventFromGuid(daily.guid())), QString("FREQ=DAILY;WKST=MO;UNTIL=20240103T085959Z"));
    QCOMPARE(saved.count(), 1);
    // The signal carries two events, the saved one and the one it came from. When a series is
    // changed in place both have the same guid; when a copy is split off, the second is still the
    // series.
    QCOMPARE(saved.at(0).at(0).value<CalendarEvent>().guid(), daily.guid());
    QCOMPARE(saved.at(0).at(1).value<CalendarEvent>().guid(), daily.guid());
    // The event in the signal and the one in the store must agree, otherwise the backend would
    // save something other than what is displayed.
    QCOMPARE(ruleOf(saved.at(0).at(0).value<CalendarEvent>()), ruleOf(controller->eventFromGuid(daily.guid())));

    // The first occurrence alone: an EXDATE on the series' start.
    controller->deleteEvent(controller->eventObject(daily.guid()), {{"start", "2024-01-01T09:00:00Z"}}, "single");
    QCOMPARE(exdatesOf(controller->eventFromGuid(daily.guid())), QStringList{"20240101T090000Z"});
    // The step before left the 1st and 2nd. With the 1st excluded only the 2nd remains, which also
    // shows that the end set earlier has survived this edit.
    QCOMPARE(occurrencesOf(controller->eventFromGuid(daily.guid()), utc("2024-02-01T00:00:00Z")),
             QStringList{"2024-01-02T09:00:00Z"});

    // The first occurrence moved alone: the series begins at its second and ends where it did.
    const QDateTime first = utc("2024-01-01T09:00:00Z");
    controller->moveSnippet(timedSnippet(snippetGuidOf(*controller, weekly.guid(), first), first, 3600),
                            timedSnippet(QString(), utc("2024-01-02T11:00:00Z"), 3600), "single");
    const CalendarEvent series = controller->eventFromGuid(weekly.guid());
    // The five Mondays were 1, 8, 15, 22 and 29 January. Starting on the 8th with COUNT=4 still
    // ends on the 29th; with COUNT left at 5 the series would run on to 5 February.
    QCOMPARE(series.startDateTime(), utc("2024-01-08T09:00:00Z"));
    QCOMPARE(ruleOf(series), QString("FREQ=WEEKLY;WKST=MO;COUNT=4"));
    // The split-off event is the one reported last, after the change of the series.
    const auto single = saved.last().at(0).value<CalendarEvent>();
    // A guid of its own keeps the moved occurrence from replacing the series in the store.
    QVERIFY(single.guid() != weekly.guid());
    QCOMPARE(controller->eventFromGuid(single.guid()).startDateTime(), utc("2024-01-02T11:00:00Z"));
    QCOMPARE(ruleOf(controller->eventFromGuid(single.guid())), QString());

    // A later occurrence and the following ones: the series stops before it, a copy with the
    // rest of its count goes on from the new place.
    const QDateTime third = utc("2024-01-22T09:00:00Z");
    controller->moveSnippet(timedSnippet(snippetGuidOf(*controller, weekly.guid(), third), third, 3600),
                            timedSnippet(QString(), third.addSecs(3600), 3600), "following");
    // A series with COUNT is shortened by its count, not by an UNTIL. Of its four occurrences the
    // 8th and 15th stay here, and the other two go to the copy: 2 + 2 = 4.
    QCOMPARE(ruleOf(controller->eventFromGuid(weekly.guid())), QString("FREQ=WEEKLY;WKST=MO;COUNT=2"));
    const auto rest = saved.last().at(0).value<CalendarEvent>();
    QCOMPARE(saved.last().at(1).value<CalendarEvent>().guid(), weekly.guid());
    // The copy also names its weekday. The 22nd is a Monday and the move stays within that day,
    // hence BYDAY=MO.
    QCOMPARE(ruleOf(controller->eventFromGuid(rest.guid())), QString("FREQ=WEEKLY;WKST=MO;COUNT=2;BYDAY=MO"));
    QCOMPARE(occurrencesOf(controller->eventFromGuid(rest.guid()), utc("2024-03-01T00:00:00Z")),
             QStringList({"2024-01-22T10:00:00Z", "2024-01-29T10:00:00Z"}));

    // The whole series deleted at its first occurrence with "following".
    QSignalSpy deleted(controller.get(), &CalendarController::deletedEvent);
    // Nothing lies before the first occurrence, so no shortened series could remain. The
    // controller has to report a deletion instead of saving a series without occurrences.
    controller->deleteEvent(controller->eventObject(rest.guid()), {{"start", "2024-01-22T10:00:00Z"}}, "following");
    QCOMPARE(deleted.count(), 1);
    // For a guid it does not hold, the controller returns an event with an empty guid. The tests
    // use this to ask whether an event is gone.
    QVERIFY(controller->eventFromGuid(rest.guid()).guid().isEmpty());
}

void tst_CalendarEditModes::recurrenceModesGiveTheirRules_data()
{
    // "rrule" is the rule as the editor sends it and is filled only for the custom mode. The other
    // modes derive their rule from "start" alone.
    QTest::addColumn<QString>("rmode");
    QTest::addColumn<QJsonObject>("rrule");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("savedStart");

    QTest::newRow("weekly on a Wednesday") << "weekly" << QJsonObject() << "2024-05-15T09:30:00Z"
                                           << "FREQ=WEEKLY;WKST=MO;BYDAY=WE" << "2024-05-15T09:30:00Z";
    // 16 May 2024 is the third Thursday of its month, after the 2nd and the 9th, so the rule names
    // 3TH and not the day of the month.
    QTest::newRow("monthly on the third Thursday") << "monthly" << QJsonObject() << "2024-05-16T09:30:00Z"
                                                   << "FREQ=MONTHLY;WKST=MO;BYDAY=3TH" << "2024-05-16T09:30:00Z";
    QTest::newRow("work week from a Saturday: moved to Monday")
        << "workweek" << QJsonObject() << "2024-05-18T09:30:00Z" << "FREQ=DAILY;WKST=MO;BYDAY=MO,TU,WE,TH,FR"
        << "2024-05-20T09:30:00Z";
    // The 15th is a Wednesday and not on the rule. The start moves to Friday the 17th, so that the
    // series begins with a real occurrence and COUNT=3 counts three Fridays.
    QTest::newRow("custom, first on the Friday after")
        << "custom"
        << QJsonObject{{"FREQ", "WEEKLY"}, {"COUNT", 3}, {"BYDAY", QJsonArray{QJsonObject{{"dayOfWeek", "FR"}}}}}
        << "2024-05-15T09:30:00Z" << "FREQ=WEEKLY;WKST=MO;COUNT=3;BYDAY=FR" << "2024-05-17T09:30:00Z";
    QTest::newRow("once") << "once" << QJsonObject() << "2024-05-15T09:30:00Z" << QString() << "2024-05-15T09:30:00Z";
}

void tst_CalendarEditModes::recurrenceModesGiveTheirRules()
{
    QFETCH(QString, rmode);
    QFETCH(QJsonObject, rrule);
    QFETCH(QString, start);
    QFETCH(QString, rule);
    QFETCH(QString, savedStart);
    auto controller = localController({});
    QSignalSpy saved(controller.get(), &CalendarController::savedEvent);

    // 90 minutes long. The same object serves as the new and the previous place, so any change of
    // the start comes from the recurrence mode and not from a move.
    const QJsonObject snippet{{"start", start}, {"end", iso(utc(start).addSecs(5400))}};
    // The event object has no guid: this is a new event, which the test then looks up by the guid
    // found in the signal.
    controller->saveEvent({{"name", "Neu"}, {"calendar", QJsonObject{{"guid", "{own}"}}}, {"rmode", rmode},
                           {"rrule", rrule}},
                          snippet, snippet, "all");
    QCOMPARE(saved.count(), 1);
    const auto event = saved.at(0).at(0).value<CalendarEvent>();
    QCOMPARE(ruleOf(event), rule);
    QCOMPARE(event.startDateTime(), utc(savedStart));
    // When the start moves to the first occurrence the end moves with it: Saturday 09:30 to 11:00
    // becomes Monday 09:30 to 11:00.
    QCOMPARE(event.duration(), qint64(5400));
    QCOMPARE(ruleOf(controller->eventFromGuid(event.guid())), rule);
}

// A rename keeps every exclusion; a start moved within the day keeps those it carries along; a
// new rule keeps only those still on it.
void tst_CalendarEditModes::saveKeepsExclusionsOnTheSeries()
{
    // The second and third Monday of the series are excluded.
    const CalendarEvent weekly = seriesEvent("Jour fixe", "FREQ=WEEKLY;BYDAY=MO", utc("2024-01-01T09:00:00Z"), 3600,
                                             {"20240108T090000Z", "20240115T090000Z"});
    auto controller = localController({weekly});
    // Saves the whole series with the given mode, rule and start, and returns the exclusions left.
    // Each call edits the result of the one before, so the order of the calls below matters.
    const auto save = [&](const QString& rmode, const QJsonObject& rule, const QString& start) {
        // Starting from the stored event keeps its guid, so the save changes this series and does
        // not create another.
        QJsonObject edited = controller->eventObject(weekly.guid());
        edited.insert("name", "Jour fixe, neu");
        edited.insert("rmode", rmode);
        edited.insert("rrule", rule);
        // The previous start is read from the store each time, because an earlier call may have
        // moved it. The distance between it and the new start is the shift that the exclusions
        // have to follow.
        controller->saveEvent(edited, {{"start", start}, {"end", iso(utc(start).addSecs(3600))}},
                              {{"start", iso(controller->eventFromGuid(weekly.guid()).startDateTime())}}, "all");
        return exdatesOf(controller->eventFromGuid(weekly.guid()));
    };
    // The rule in the editor's own form, sent back unchanged by the first two saves, so that these
    // test the name and the start alone.
    const QJsonObject mondays = controller->eventObject(weekly.guid()).value("rrule").toObject();
    QCOMPARE(save("custom", mondays, "2024-01-01T09:00:00Z"), QStringList({"20240108T090000Z", "20240115T090000Z"}));
    QCOMPARE(controller->eventFromGuid(weekly.guid()).name(), QString("Jour fixe, neu"));
    // The start goes from 09:00 to 10:30, and so does each exclusion. Left at 09:00 they would
    // match no occurrence, and the 8th and 15th would reappear.
    QCOMPARE(save("custom", mondays, "2024-01-01T10:30:00Z"), QStringList({"20240108T103000Z", "20240115T103000Z"}));
    // Every other Monday from 1 January: the 8th is no longer an occurrence, the 15th is.
    QJsonObject fortnightly = mondays;
    fortnightly.insert("INTERVAL", 2);
    // The start stays at 10:30, only the interval changes: the series now falls on 1, 15 and 29
    // January, so the exclusion of the 8th has nothing left to exclude.
    QCOMPARE(save("custom", fortnightly, "2024-01-01T10:30:00Z"), QStringList{"20240115T103000Z"});
    // Without a rule there is no series, and no exclusion may stay behind on the single event.
    QCOMPARE(save("once", {}, "2024-01-01T10:30:00Z"), QStringList());
}

// The occurrence edited alone leaves the series; it does not become a second series, whatever
// recurrence the editor still shows. A series of one has no other occurrences to keep.
void tst_CalendarEditModes::singleOccurrenceSplitOffDoesNotRecur()
{
    const CalendarEvent daily = seriesEvent("Daily", "FREQ=DAILY;COUNT=3", utc("2024-01-01T09:00:00Z"), 1800);
    // Has a rule, and so counts as recurring, yet yields one occurrence only.
    const CalendarEvent once = seriesEvent("Einmal", "FREQ=DAILY;COUNT=1", utc("2024-01-05T09:00:00Z"), 1800);
    auto controller = localController({daily, once});
    QSignalSpy saved(controller.get(), &CalendarController::savedEvent);

    const QJsonObject later{{"start", "2024-01-02T09:00:00Z"}};
    // The event object goes in as the editor got it, still with the daily recurrence. The mode
    // "single" has to win over it.
    controller->saveEvent(controller->eventObject(daily.guid()),
                          {{"start", "2024-01-02T14:00:00Z"}, {"end", "2024-01-02T14:30:00Z"}}, later, "single");
    const auto single = saved.last().at(0).value<CalendarEvent>();
    QVERIFY(single.guid() != daily.guid());
    QCOMPARE(ruleOf(single), QString());
    QCOMPARE(single.startDateTime(), utc("2024-01-02T14:00:00Z"));
    // The gap is on the 2nd, and the series still ends on the 3rd: taking one occurrence out must
    // not push the end to the 4th.
    QCOMPARE(occurrencesOf(controller->eventFromGuid(daily.guid()), utc("2024-02-01T00:00:00Z")),
             QStringList({"2024-01-01T09:00:00Z", "2024-01-03T09:00:00Z"}));

    // A series of one: its only occurrence is the whole series, nothing is split off.
    const int events = controller->snippetsInRange(QDate(2024, 1, 1), QDate(2024, 12, 31), false)->size();
    controller->saveEvent(controller->eventObject(once.guid()),
                          {{"start", "2024-01-05T11:00:00Z"}, {"end", "2024-01-05T11:30:00Z"}},
                          {{"start", "2024-01-05T09:00:00Z"}}, "single");
    QCOMPARE(saved.last().at(0).value<CalendarEvent>().guid(), once.guid());
    QCOMPARE(controller->eventFromGuid(once.guid()).startDateTime(), utc("2024-01-05T11:00:00Z"));
    QCOMPARE(controller->snippetsInRange(QDate(2024, 1, 1), QDate(2024, 12, 31), false)->size(), events);

    // Deleted alone, that occurrence leaves nothing of the series: the event goes.
    QSignalSpy deleted(controller.get(), &CalendarController::deletedEvent);
    // Named by its new start of 11:00, since the save above has moved the only occurrence there.
    controller->deleteEvent(controller->eventObject(once.guid()), {{"start", "2024-01-05T11:00:00Z"}}, "single");
    QCOMPARE(deleted.count(), 1);
    QVERIFY(controller->eventFromGuid(once.guid()).guid().isEmpty());
}

void tst_CalendarEditModes::dropWhereItStartedIsNoEdit_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("fullDay");
    // True when the drop goes from the timed area to the full-day row.
    QTest::addColumn<bool>("toOtherArea");

    QTest::newRow("single event") << QString() << "all" << false << false;
    QTest::newRow("series, single") << "FREQ=DAILY" << "single" << false << false;
    QTest::newRow("series, following") << "FREQ=DAILY" << "following" << false << false;
    QTest::newRow("full-day series, single") << "FREQ=DAILY" << "single" << true << false;
    QTest::newRow("series into the full-day row") << "FREQ=DAILY" << "single" << false << true;
}

void tst_CalendarEditModes::dropWhereItStartedIsNoEdit()
{
    QFETCH(QString, rule);
    QFETCH(QString, mode);
    QFETCH(bool, fullDay);
    QFETCH(bool, toOtherArea);
    // A full-day series starts at midnight, so that the second day below falls on one of its
    // occurrences.
    const QDateTime start = fullDay ? utc("2024-01-01T00:00:00Z") : utc("2024-01-01T09:00:00Z");
    const CalendarEvent event = seriesEvent("Bleibt", rule, start, fullDay ? 86400 : 1800, {}, fullDay);
    auto controller = localController({event});
    // The spies are created after the events are loaded, so they count only what the drop itself
    // sets off.
    QSignalSpy saved(controller.get(), &CalendarController::savedEvent);
    QSignalSpy updates(controller.get(), &CalendarController::update);

    // The occurrence of the second day where it was (a full-day one with another end text).
    const QDateTime second = start.addDays(1);
    // The single event has no occurrence on the second day, so snippetGuidOf falls back to its
    // only snippet. Source and target still agree, which is what makes the drop no edit.
    QJsonObject from = timedSnippet(snippetGuidOf(*controller, event.guid(), second), second, 1800);
    from.insert("fullday", fullDay);
    QJsonObject to = from;
    // The end moves from 00:30 to 01:00 on the same day. For a full-day event only the day
    // matters, so the differing text must not pass for a change.
    if (fullDay)
        to.insert("end", iso(second.addSecs(3600)));
    // Here the start differs as well, by a day. A drop into the other area still has to leave the
    // series as it is.
    if (toOtherArea) {
        to.insert("fullday", !fullDay);
        to.insert("start", iso(second.addDays(1)));
    }
    controller->moveSnippet(from, to, mode);
    QCOMPARE(saved.count(), 0);
    // Not even an update is signalled: an unchanged store gives the views no reason to lay out
    // again.
    QCOMPARE(updates.count(), 0);
    QVERIFY(exdatesOf(controller->eventFromGuid(event.guid())).isEmpty());
    // The mode "following" would otherwise have ended the series before the second day, and
    // "single" would have added an exclusion.
    QCOMPARE(ruleOf(controller->eventFromGuid(event.guid())), ruleOf(event));
}

// Dragged as a whole: a full-day series two days later, a timed one 90 minutes later with the
// dropped length; its exclusions and its end move along, so it keeps every occurrence.
void tst_CalendarEditModes::wholeSeriesDragged()
{
    // Occurs on 1, 8 and 15 January. As a full-day series it has an UNTIL without Z, a date that
    // belongs to no zone.
    const CalendarEvent days = seriesEvent("Messe", "FREQ=WEEKLY;UNTIL=20240115T000000", utc("2024-01-01T00:00:00Z"),
                                           86400, {}, true);
    // Occurs on the 1st, 2nd, 4th and 5th, its last occurrence being exactly at UNTIL.
    const CalendarEvent timed = seriesEvent("Runde", "FREQ=DAILY;UNTIL=20240105T090000Z", utc("2024-01-01T09:00:00Z"),
                                            3600, {"20240103T090000Z"});
    auto controller = localController({days, timed});
    QSignalSpy saved(controller.get(), &CalendarController::savedEvent);

    const QDateTime dayStart = utc("2024-01-08T00:00:00Z");
    // The second occurrence is the one dragged, not the first, so the shift has to be carried back
    // to the start of the series.
    QJsonObject from = timedSnippet(snippetGuidOf(*controller, days.guid(), dayStart), dayStart, 86399);
    from.insert("fullday", true);
    QJsonObject to = timedSnippet(QString(), dayStart.addDays(2), 86399);
    to.insert("fullday", true);
    controller->moveSnippet(from, to, "all");
    QCOMPARE(saved.count(), 1);
    const CalendarEvent movedDays = controller->eventFromGuid(days.guid());
    // Dragging the 8th to the 10th shifts by two days, which takes the start from the 1st to the
    // 3rd. Using the drop date itself as the start would lose the first week.
    QCOMPARE(movedDays.startDate(), QDate(2024, 1, 3));
    // The snippet spans 86399 seconds, but the event keeps its full 86400.
    QCOMPARE(movedDays.duration(), qint64(86400));
    // UNTIL has moved from the 15th to the 17th. Left in place it would cut off the last
    // occurrence.
    QCOMPARE(occurrencesOf(movedDays, utc("2024-03-01T00:00:00Z")),
             QStringList({"2024-01-03T00:00:00Z", "2024-01-10T00:00:00Z", "2024-01-17T00:00:00Z"}));

    const QDateTime second = utc("2024-01-02T09:00:00Z");
    // Drops the second occurrence 90 minutes later and with half its length, so shift and length
    // are both taken from the drop.
    controller->moveSnippet(timedSnippet(snippetGuidOf(*controller, timed.guid(), second), second, 3600),
                            timedSnippet(QString(), second.addSecs(5400), 1800), "all");
    const CalendarEvent movedTimed = controller->eventFromGuid(timed.guid());
    QCOMPARE(movedTimed.startDateTime(), utc("2024-01-01T10:30:00Z"));
    QCOMPARE(movedTimed.duration(), qint64(1800));
    // The exclusion moves to 10:30 on the 3rd and UNTIL to 10:30 on the 5th. Without the first the
    // 3rd would reappear, without the second the 5th would be missing.
    QCOMPARE(occurrencesOf(movedTimed, utc("2024-03-01T00:00:00Z")),
             QStringList({"2024-01-01T10:30:00Z", "2024-01-02T10:30:00Z", "2024-01-04T10:30:00Z",
                          "2024-01-05T10:30:00Z"}));
}

// A later occurrence of a weekly series dragged to another weekday with its following ones: the
// series ends a second before it, the copy goes on on the new weekday with a new guid.
void tst_CalendarEditModes::followingMoveContinuesTheSeriesOnTheNewDay()
{
    const CalendarEvent weekly = seriesEvent("Weekly", "FREQ=WEEKLY;BYDAY=MO", utc("2024-01-01T09:00:00Z"), 3600);
    auto controller = localController({weekly});
    QSignalSpy saved(controller.get(), &CalendarController::savedEvent);

    // The third Monday; the drop below is on Wednesday the 17th.
    const QDateTime third = utc("2024-01-15T09:00:00Z");
    controller->moveSnippet(timedSnippet(snippetGuidOf(*controller, weekly.guid(), third), third, 3600),
                            timedSnippet(QString(), utc("2024-01-17T09:00:00Z"), 3600), "following");
    // Two events change, but one signal reports both, so that they can be stored as one edit.
    QCOMPARE(saved.count(), 1);
    const auto copy = saved.at(0).at(0).value<CalendarEvent>();
    QVERIFY(copy.guid() != weekly.guid());
    // The weekday follows the drop. With BYDAY=MO the copy would start on a Wednesday and then
    // continue on Monday the 22nd.
    QCOMPARE(ruleOf(controller->eventFromGuid(copy.guid())), QString("FREQ=WEEKLY;WKST=MO;BYDAY=WE"));
    QCOMPARE(controller->eventFromGuid(copy.guid()).startDateTime(), utc("2024-01-17T09:00:00Z"));
    // The old series has no COUNT, so it is ended by time, at 08:59:59 on the 15th, and keeps its
    // own weekday.
    QCOMPARE(ruleOf(controller->eventFromGuid(weekly.guid())),
             QString("FREQ=WEEKLY;WKST=MO;UNTIL=20240115T085959Z;BYDAY=MO"));
}

void tst_CalendarEditModes::editModesReachTheServer_data()
{
    QTest::addColumn<QString>("series");
    // Index into the occurrences that are shown, excluded ones not counted. For "exdate", 0 is 5
    // April and 1 is 19 April, because the 12th is excluded.
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("operation");
    // Seconds by which a move or save shifts the start; zero for deletions.
    QTest::addColumn<qint64>("shift");
    QTest::addColumn<QString>("zone");

    const QString berlin = QStringLiteral("Europe/Berlin");
    // Two of the zones are off UTC by a part of an hour: 07:00 UTC is 12:45 in Kathmandu and 04:30
    // in St John's in April, against 09:00 in Berlin. A mistake in converting rules or exclusions
    // shows up there.
    const QString kathmandu = QStringLiteral("Asia/Kathmandu");
    const QString stJohns = QStringLiteral("America/St_Johns");
    const QString utcZone = QStringLiteral("UTC");
    // Typed constants, because Qt Test compares the type of each value with its column: a plain
    // int would not fit a qint64 column.
    const qint64 none = 0;
    const qint64 later = 90 * 60;
    // A shift by a whole day changes the weekday, so a weekly rule has to change with it, unlike
    // with a shift of 90 minutes.
    const qint64 nextDay = 86400;
    // Daily without end.
    QTest::newRow("daily, first, single, move") << "daily" << 0 << "single" << "move" << later << berlin;
    QTest::newRow("daily, first, following, move") << "daily" << 0 << "following" << "move" << later << kathmandu;
    QTest::newRow("daily, later, single, move") << "daily" << 2 << "single" << "move" << later << stJohns;
    QTest::newRow("daily, later, following, move") << "daily" << 2 << "following" << "move" << later << kathmandu;
    QTest::newRow("daily, later, all, move") << "daily" << 2 << "all" << "move" << later << berlin;
    QTest::newRow("daily, first, single, delete") << "daily" << 0 << "single" << "delete" << none << stJohns;
    QTest::newRow("daily, first, following, delete") << "daily" << 0 << "following" << "delete" << none << utcZone;
    QTest::newRow("daily, later, following, delete") << "daily" << 3 << "following" << "delete" << none << kathmandu;
    QTest::newRow("daily, later, single, save") << "daily" << 2 << "single" << "save" << later << berlin;
    // Weekly with COUNT 5.
    QTest::newRow("count, first, single, move") << "count" << 0 << "single" << "move" << later << kathmandu;
    QTest::newRow("count, later, following, move to the next day") << "count" << 2 << "following" << "move" << nextDay
                                                                   << stJohns;
    // Takes 19 April out of the middle: 5, 12 and 26 April and 3 May remain, and the count must
    // not be filled up with a further week.
    QTest::newRow("count, later, single, delete") << "count" << 2 << "single" << "delete" << none << berlin;
    QTest::newRow("count, later, following, delete") << "count" << 2 << "following" << "delete" << none
                                                     << stJohns;
    QTest::newRow("count, first, single, save") << "count" << 0 << "single" << "save" << later << berlin;
    QTest::newRow("count, later, following, save") << "count" << 3 << "following" << "save" << later << kathmandu;
    QTest::newRow("count, later, all, save") << "count" << 2 << "all" << "save" << later << stJohns;
    // Weekly with UNTIL.
    QTest::newRow("until, first, single, move") << "until" << 0 << "single" << "move" << later << stJohns;
    QTest::newRow("until, later, following, move") << "until" << 2 << "following" << "move" << later << kathmandu;
    QTest::newRow("until, later, following, delete") << "until" << 2 << "following" << "delete" << none
                                                     << berlin;
    QTest::newRow("until, later, all, move to the next day") << "until" << 1 << "all" << "move" << nextDay
                                                             << kathmandu;
    // Index 4 is the last occurrence, 3 May, which falls exactly on UNTIL and is moved beyond it.
    // As an event of its own it has to survive there.
    QTest::newRow("until, later, single, save") << "until" << 4 << "single" << "save" << later << stJohns;
    // Weekly with an exdate on its second occurrence.
    QTest::newRow("exdate, later, single, move") << "exdate" << 2 << "single" << "move" << later << berlin;
    QTest::newRow("exdate, later, following, move") << "exdate" << 1 << "following" << "move" << later
                                                    << stJohns;
    // No shift: only the location changes, and the exclusion has to come through the save
    // untouched.
    QTest::newRow("exdate, first, all, save") << "exdate" << 0 << "all" << "save" << none << kathmandu;
    QTest::newRow("exdate, later, all, save") << "exdate" << 1 << "all" << "save" << later << berlin;
    QTest::newRow("exdate, first, single, delete") << "exdate" << 0 << "single" << "delete" << none
                                                   << stJohns;
    // A full-day weekly series: its dates stay the same in every zone.
    QTest::newRow("full-day, later, following, delete") << "fullday" << 2 << "following" << "delete" << none
                                                        << kathmandu;
    QTest::newRow("full-day, later, following, move to the next day") << "fullday" << 2 << "following" << "move"
                                                                      << nextDay << stJohns;
    QTest::newRow("full-day, first, single, move to the next day") << "fullday" << 0 << "single" << "move" << nextDay
                                                                   << berlin;
    QTest::newRow("full-day, later, single, save") << "fullday" << 1 << "single" << "save" << nextDay << kathmandu;
    // The whole series goes, so the expected list is empty.
    QTest::newRow("exdate, later, all, delete") << "exdate" << 2 << "all" << "delete" << none << kathmandu;
}

void tst_CalendarEditModes::editModesReachTheServer()
{
    QFETCH(QString, series);
    QFETCH(int, occurrence);
    QFETCH(QString, mode);
    QFETCH(QString, operation);
    QFETCH(qint64, shift);
    QFETCH(QString, zone);

    // Monday 5 April 2027, 07:00 UTC, an hour long; no change of summer time until the window
    // closes in any of the zones.
    const bool fullDay = series == QLatin1String("fullday");
    const QDateTime start = fullDay ? utc("2027-04-05T00:00:00Z") : utc("2027-04-05T07:00:00Z");
    const qint64 length = fullDay ? 86400 : 3600;
    const QDateTime windowEnd = utc("2027-05-31T23:59:59Z");
    // UNTIL is the fifth Monday at the hour of the series, so "until" and "count" show the same
    // five dates, 5 April to 3 May, by different rules.
    const QHash<QString, QString> rules{{"daily", "FREQ=DAILY"},
                                        {"count", "FREQ=WEEKLY;COUNT=5"},
                                        {"until", "FREQ=WEEKLY;UNTIL=20270503T070000Z"},
                                        {"exdate", "FREQ=WEEKLY"},
                                        {"fullday", "FREQ=WEEKLY"}};
    const QStringList exdates = series == QLatin1String("exdate") ? QStringList{"20270412T070000Z"} : QStringList();

    // What the series shows, and what the edit should leave of it.
    QList<QDateTime> shown;
    // The expected dates are counted out by hand in steps of days and not taken from the
    // recurrence engine, so an error in the engine cannot hide itself.
    const int step = series == QLatin1String("daily") ? 1 : 7;
    for (QDateTime at = start; at <= windowEnd.addDays(2); at = at.addDays(step)) {
        if (series == QLatin1String("count") && shown.size() == 5)
            break;
        if (series == QLatin1String("until") && at > utc("2027-05-03T07:00:00Z"))
            break;
        if (!exdates.contains(at.toString(IcalFormat + "Z")))
            shown << at;
    }
    // The table must not name an index beyond the last occurrence shown; at() does not accept one.
    const QDateTime edited = shown.at(occurrence);
    QList<QDateTime> expected;
    for (int i = 0; i < shown.size(); ++i) {
        // Whether the edit touches this occurrence. For "daily", occurrence 2, "following", moved
        // by 90 minutes: 5 and 6 April stay at 07:00, and from the 7th on they are expected at
        // 08:30.
        const bool reached = mode == QLatin1String("all") || i == occurrence
                             || (mode == QLatin1String("following") && i > occurrence);
        if (!reached)
            expected << shown.at(i);
        else if (operation != QLatin1String("delete"))
            expected << shown.at(i).addSecs(shift);
    }
    QStringList expectedTexts;
    for (const QDateTime& at : qAsConst(expected)) {
        // A shift can push an occurrence out of the window. The full-day Monday 31 May, moved by a
        // day, lands on 1 June and is not expected any more.
        if (at <= windowEnd)
            expectedTexts << at.toString(IcalFormat);
    }
    std::sort(expectedTexts.begin(), expectedTexts.end());

    // The series on the server, in Gina's calendar.
    const QString name = QStringLiteral("Serie %1").arg(QTest::currentDataTag());
    const CalendarAccount calendars(m_fixture);
    // A full-day event ends on the last second of its day.
    QVariantMap record = CalendarRecords::eventRecord(CalendarRecords::ownCalendar(), name, iso(start),
                                                      iso(start.addSecs(fullDay ? length - 1 : length)));
    record.insert("fullday", fullDay);
    const CalendarEvent made = seriesEvent(name, rules.value(series), start, length, exdates, fullDay);
    // The recurrence goes to the server in the JSON form of the rule set, exclusions included.
    record.insert("rset", made.recurrence().toJson().toVariantMap());
    QVERIFY(calendars.saved("gina", record));
    const QString guid = calendars.eventNamed(name);
    QVERIFY(!guid.isEmpty());

    m_controller = std::make_unique<CalendarController>();
    m_controller->setTimezoneFromString(zone);
    m_backend = std::make_unique<CalendarBackend>();
    m_backend->setController(m_controller.get());
    m_backend->setSession(&m_gina->session);
    // The backend loads on its own once it has controller and session. This has to be over before
    // the range is set, so that the two loads do not mix.
    QVERIFY(QTest::qWaitFor([this] { return !m_backend->busyObject()->isBusy(); }, Wait));
    // Reaches past the end of the window, because 31 May 23:59 UTC is already 1 June in Kathmandu.
    QVERIFY(showRange(QDate(2027, 4, 1), QDate(2027, 6, 2)));
    QVERIFY(!m_controller->eventFromGuid(guid).guid().isEmpty());

    // Created after loading and before the edit, so they catch the outcome of this edit, however
    // fast it comes.
    QSignalSpy spawned(m_backend.get(), &CalendarBackend::spawnedEvent);
    QSignalSpy deleted(m_backend.get(), &CalendarBackend::deletedEvent);
    QSignalSpy failed(m_backend.get(), &CalendarBackend::editFailed);
    // Full-day events keep their dates in every zone.
    const QDateTime at = fullDay ? edited : m_controller->toDisplayTimezone(edited);
    // The edit is given in display time, as a view would give it: in Berlin 09:00 becomes 10:30.
    // The expected list stays in UTC.
    const QDateTime to = at.addSecs(shift);
    const qint64 span = fullDay ? length - 1 : length;
    const QJsonObject calEvent = m_controller->eventObject(guid);
    if (operation == QLatin1String("move")) {
        QJsonObject from = timedSnippet(snippetGuidOf(*m_controller, guid, at), at, span);
        QJsonObject dropped = timedSnippet(QString(), to, span);
        from.insert("fullday", fullDay);
        dropped.insert("fullday", fullDay);
        m_controller->moveSnippet(from, dropped, mode);
    } else if (operation == QLatin1String("save")) {
        // The location changes in any case, so a save without a shift is still an edit that
        // reaches the server.
        QJsonObject changed = calEvent;
        changed.insert("location", "Raum 2");
        m_controller->saveEvent(changed, {{"start", iso(to)}, {"end", iso(to.addSecs(span))}}, {{"start", iso(at)}},
                                mode);
    } else {
        m_controller->deleteEvent(calEvent, {{"start", iso(at)}}, mode);
    }
    // Waits for any of the three outcomes, so a failed edit ends the wait at once and is reported
    // by the next check instead of by a timeout.
    QVERIFY(QTest::qWaitFor([&] { return spawned.count() + deleted.count() + failed.count() > 0; }, Wait));
    QCOMPARE(failed.count(), 0);

    const QStringList window{"20270401T000000", windowEnd.toString(IcalFormat)};
    const QStringList exported = exportedOccurrences(calendars.calendarOf("gina"), name, window);
    // Both lists are sorted and keep duplicates, so an occurrence that exists twice fails the
    // comparison just like a missing one.
    QCOMPARE(exported, expectedTexts);
    // The backend reloads on the server's push; the store then holds the server's series.
    QTRY_COMPARE_WITH_TIMEOUT(controllerOccurrences(name, windowEnd), expectedTexts, Wait);
}

QStringList tst_CalendarEditModes::controllerOccurrences(const QString& name, const QDateTime& windowEnd)
{
    // Each event has a snippet per occurrence, but its rule is to be expanded once. Events are
    // told apart by guid: a split-off part has the same name as its series and must be counted
    // too.
    QSet<QString> seen;
    QStringList starts;
    const auto snippets = m_controller->snippetsInRange(m_controller->rangeStart().date(),
                                                        m_controller->rangeEnd().date(), false);
    for (const CalendarEventSnippet& snippet : *snippets) {
        const CalendarEvent event = snippet.event();
        if (event.name() != name || seen.contains(event.guid()))
            continue;
        seen.insert(event.guid());
        const bool fullDay = event.fullDayEvent();
        // The controller holds timed events in display time, so the limit is converted before the
        // expansion and the results are converted back after it. Full-day dates are left
        // unconverted on both ways; shifted by an offset they could land on a neighbouring day.
        const QDateTime limit = fullDay ? windowEnd : m_controller->toDisplayTimezone(windowEnd);
        for (const QDateTime& start : event.recurrence().parse(event.startDateTime(), {}, limit, 500, true).dateTimes)
            starts << (fullDay ? start : m_controller->toUtcTimezone(start)).toString(IcalFormat);
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

bool tst_CalendarEditModes::showRange(const QDate& first, const QDate& last)
{
    // The spy has to exist before setRange, otherwise updates sent from within that call would be
    // missed.
    QSignalSpy updates(m_controller.get(), &CalendarController::update);
    m_controller->setRange(QDateTime(first, QTime(0, 0)), QDateTime(last, QTime(23, 59, 59)));
    // An idle backend alone would not do as a sign, since it may still be idle from before the new
    // range. The updates have to have arrived as well.
    return QTest::qWaitFor([&] { return updates.count() >= 2 && !m_backend->busyObject()->isBusy(); }, Wait);
}

QStringList tst_CalendarEditModes::exportedOccurrences(const QString& calendarGuid, const QString& name,
                                                       const QStringList& window)
{
    const RawAnswer answer = m_fixture.ask(QStringLiteral("gina"), QStringLiteral("CalendarGetProperties"),
                                           {{"guids", QStringList{calendarGuid}}, {"properties", QStringList{"ical"}}});
    const QVariantList objects = answer.data.value(QStringLiteral("objects")).toList();
    // A failure comes back as a text in the list, not as an empty list. The row that deletes a
    // whole series expects an empty list and would otherwise pass without an export.
    if (answer.code != 0 || objects.isEmpty())
        return {QStringLiteral("no export: %1").arg(answer.code)};
    const QString ical = objects.constFirst().toMap().value(QStringLiteral("ical")).toString();
    // Base64 carries the UTF-8 bytes of the export through JSON exactly as they are, line endings
    // included.
    const QJsonObject document{{"id", "calendar"},
                               {"ical", QString::fromLatin1(ical.toUtf8().toBase64())},
                               {"window", QJsonArray::fromStringList(window)}};
    QProcess reader;
    // With -I python runs isolated, ignoring PYTHON variables and the user's own packages, so the
    // result does not depend on the environment of whoever runs the test.
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-I"), QStringLiteral(ICALDOCUMENT_READER_SCRIPT)});
    reader.write(QJsonDocument(QJsonObject{{"documents", QJsonArray{document}}}).toJson(QJsonDocument::Compact));
    // Marks the end of the input; a reader that takes in everything up to the end would otherwise
    // wait for more.
    reader.closeWriteChannel();
    // Events are still processed while waiting. A process that could not be started is not running
    // either, so it ends the wait at once and shows up below as missing output.
    if (!QTest::qWaitFor([&reader] { return reader.state() == QProcess::NotRunning; }, ReaderTimeout))
        reader.kill();
    // Output that is empty or no JSON turns into an empty object step by step, without a crash,
    // and is then caught by the missing "events".
    const QJsonObject read =
        QJsonDocument::fromJson(reader.readAllStandardOutput()).object().value("documents").toArray().at(0).toObject();
    // Again a text instead of an empty list, here with the reader's error and whatever it wrote to
    // its error output.
    if (read.contains(QStringLiteral("error")) || !read.contains(QStringLiteral("events")))
        return {QStringLiteral("unreadable: %1 %2").arg(read.value("error").toString(),
                                                        QString::fromUtf8(reader.readAllStandardError()))};
    QStringList starts;
    // Several entries can bear the name, the series and the parts split off from it. Their
    // occurrences are put together in one list, with no duplicates removed.
    for (const QJsonValue& event : read.value(QStringLiteral("events")).toArray()) {
        if (event[QStringLiteral("summary")].toString() != name)
            continue;
        for (const QJsonValue& start : event[QStringLiteral("occurrences")].toArray())
            starts << start.toString();
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_CalendarEditModes)
#include "tst_calendareditmodes.moc"
