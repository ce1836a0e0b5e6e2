// The calendar store in-process: CalendarServer::SharedFunctionality on sessions of the task
// account's users over a copy of the template database. Series ends are read back from the
// file with the sqlite3 shell, apart from the store's own connection.

#include "calendar/calendarserver.h"
#include "calendar/calendarserversharedfunctionality.h"
#include "db/database.h"
#include "db/sqltransaction.h"
#include "functions/serverclock.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/session.h"
#include "support/inprocessaccount.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"

#include "recurrence/recurrencedate.h"
#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <memory>

using namespace AppServer;
using Store = CalendarServer::SharedFunctionality;
using SaveError = Store::SaveError;

// QFETCH and addColumn carry SaveError through QVariant, which needs the type declared to the
// meta-type system. The macro has to stand at global scope and ahead of the first data function
// that uses the type.
Q_DECLARE_METATYPE(SaveError)

namespace {

// Takes its list by value, so the caller's list keeps its order. Several tests sort only the
// stored or listed side, so the expected lists in their data rows must already be written in plain
// string order, such as "counted", "early", "endless", "mid".
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// A recurrence set in its JSON form from RRULE texts and RDATE texts ("yyyyMMddTHHmmssZ").
QJsonObject rset(const QStringList& rrules, const QStringList& rdates = {})
{
    // Each text is parsed on its own, so a set may hold several rules and dates at once. With both
    // lists empty the result is the JSON of an empty set, which is how the single event row of
    // seriesEndStored_data reaches the store, unlike the empty object that event() uses by
    // default.
    QList<RecurrenceRule> rules;
    for (const QString& text : rrules)
        rules << RecurrenceRule::fromString(text);
    QList<RecurrenceDate> dates;
    for (const QString& text : rdates)
        dates << RecurrenceDate::fromString(text);
    RecurrenceRuleSet set;
    set.set(rules, {}, dates, {});
    return set.toJson();
}

QJsonObject ownCalendar()
{
    return {{"guid", "{00000000-0000-0000-0000-00000000c001}"}, {"class", "currentUser"}};
}

} // namespace

// Tests name entities by label: a save stores the new guid under a label in the fixture's account,
// and later lookups, listings and expectations go through that label. Qt Test runs init() and
// cleanup() around every data row, so each row starts from a newly opened account and has to make
// the calendars and events it needs.
class TestCalendarStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void seriesEndStored_data();
    void seriesEndStored();

    void enumerateRanges_data();
    void enumerateRanges();
    void enumerateListsEveryEvent();
    void enumerateSubProjectCalendars_data();
    void enumerateSubProjectCalendars();
    void enumerateSubProjectCycleEnds();

    void saveCreatesUserCalendarOnce();
    void saveIntoProjectCalendarRelatesAllProjects();
    void saveIntoExistingCalendar();
    void saveOverwritesOnlyLiveEvents_data();
    void saveOverwritesOnlyLiveEvents();
    void saveChecksParticipantsAndWorkItems_data();
    void saveChecksParticipantsAndWorkItems();
    void saveRefusals_data();
    void saveRefusals();

    void accessRules_data();
    void accessRules();

    void deleteEvent();
    void touchWalksUpProjectCalendars();
    void recolourUpcomingEventsOnly();

private:
    // A session of the user labelled user.
    Session* as(const QString& user);
    // Saves an event as user; the event guid is labelled label when given and the save stored.
    Store::SaveEventResult save(const QString& user, const QJsonObject& event, const QString& label = QString());
    // An event in the record form: calendar, times as ISO text, optional recurrence.
    static QJsonObject event(const QJsonObject& calendar, const QString& start, const QString& end,
                             const QJsonObject& recurrence = {});
    QJsonObject projectCalendar(const QString& projectLabel) const;
    // The calendar labels cal<user> / cal<project> and "all", made by one save each.
    void makeCalendars();
    QStringList labelsOf(const QJsonArray& events) const;
    QString expiryFromFile(const QString& eventLabel);
    QVariant read(qint32 bundle, const QString& label, qint32 property);
    // Entity rows: unchanged by a refused save.
    int entityRows() { return m_fixture.count(QStringLiteral("entity_data")); }

    // Declared before the sessions, so that on destruction the sessions it made go first.
    // cleanup() keeps the same order for each row.
    InProcessAccount m_fixture;
    // One session per user label, filled on demand by as() and emptied by cleanup(). The map owns
    // the sessions; the tests only borrow raw pointers.
    std::map<QString, std::unique_ptr<Session>> m_sessions;
};

void TestCalendarStore::initTestCase()
{
    OrvoAccount::installApplication();
}

void TestCalendarStore::init()
{
    // The database is opened anew for each row, so labels, calendars and row counts of one row do
    // not reach the next.
    QVERIFY(m_fixture.open());
    // The store sees a fixed time, 15 June 2024 12:00 UTC. Tests that need a later modification
    // time move the clock after their setup, and recolourUpcomingEventsOnly places its events
    // around this very moment.
    ServerClock::setNow(QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC));
}

void TestCalendarStore::cleanup()
{
    // The sessions came from the fixture, so they are released while its database is still open.
    // Closing first would leave them pointing at a closed database.
    m_sessions.clear();
    ServerClock::reset();
    m_fixture.close();
    // A database lock still held after a row fails that row here instead of disturbing a later
    // one. The check comes last because a failing QCOMPARE returns at once and would skip the
    // steps after it.
    QCOMPARE(Database::lockDepth(), 0);
}

Session* TestCalendarStore::as(const QString& user)
{
    // The reference is to the map's own slot, which operator[] creates empty on first use, so the
    // assignment below fills the map itself. Later calls for the same user return the same
    // session, and the pointer stays valid until cleanup() clears the map.
    auto& session = m_sessions[user];
    if (!session)
        session = m_fixture.session(user);
    return session.get();
}

Store::SaveEventResult TestCalendarStore::save(const QString& user, const QJsonObject& event, const QString& label)
{
    // A new Store is built for each save, so nothing kept inside a Store object carries over from
    // one save to the next; only the session and the database do.
    const Store::SaveEventResult result = Store(as(user)).saveEvent(event);
    // A refused save returns an empty event guid, and then the label keeps whatever it named
    // before. A save that overwrites an event returns the same guid, so labelling it again changes
    // nothing.
    if (!label.isEmpty() && !result.eventGuid.isEmpty())
        m_fixture.account.insert(label, result.eventGuid);
    return result;
}

QJsonObject TestCalendarStore::event(const QJsonObject& calendar, const QString& start, const QString& end,
                                     const QJsonObject& recurrence)
{
    // Without a "guid" the record asks for a new event; tests that overwrite insert one
    // afterwards. The fixed name "event" matters too: refused overwrites are checked by reading
    // the name back and finding it unchanged.
    return {{"calendar", calendar}, {"start", start}, {"end", end}, {"name", "event"}, {"rset", recurrence}};
}

QJsonObject TestCalendarStore::projectCalendar(const QString& projectLabel) const
{
    // The same guid is sent for every project and names no calendar, so the parent project alone
    // decides where the event goes. The first save for a project makes its calendar with this name
    // and colour, and later ones land in the calendar attached to the project.
    return {{"guid", "{00000000-0000-0000-0000-00000000c0de}"},
            {"parent", QJsonObject{{"guid", m_fixture.account.guid(projectLabel)}, {"type", "project"}}},
            {"name", projectLabel},
            {"color", "2196f3"}};
}

void TestCalendarStore::makeCalendars()
{
    // Each user saves into the own calendar, giving the labels "calaberg" and "calgina". A user
    // calendar cannot be made on behalf of someone else, since even the administrator is refused
    // in one.
    for (const QString& user : {QStringLiteral("aberg"), QStringLiteral("gina")}) {
        const auto made = save(user, event(ownCalendar(), "2024-01-01T09:00:00Z", "2024-01-01T10:00:00Z"));
        QVERIFY(made.ok());
        m_fixture.account.insert("cal" + user, made.calendarGuid);
    }
    // All project calendars are made by gina because she may write in each of these projects,
    // while aberg would be refused for Q. The labels become "calP", "calP1", "calP2" and "calQ".
    for (const QString& project : {QStringLiteral("P"), QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("Q")}) {
        const auto made = save("gina", event(projectCalendar(project), "2024-01-01T09:00:00Z", "2024-01-01T10:00:00Z"));
        QVERIFY(made.ok());
        m_fixture.account.insert("cal" + project, made.calendarGuid);
    }
    // Looked up only after the project saves, which relate their events to the all-projects
    // calendar and so guarantee that it exists.
    m_fixture.account.insert("all", Store(as("admin")).findAllProjectsCalendar());
    // The second half rules out that the lookup merely handed the label text back in place of a
    // guid.
    QVERIFY(!m_fixture.account.guid("all").isEmpty() && m_fixture.account.guid("all") != "all");
}

QStringList TestCalendarStore::labelsOf(const QJsonArray& events) const
{
    // The labels keep the order of the listing, and an event listed twice appears twice, so
    // comparisons against the expected list also catch duplicates. For events saved without a
    // label, enumerateListsEveryEvent relies on each still giving a text of its own.
    QStringList labels;
    for (const QJsonValue& value : events)
        labels << m_fixture.account.labelOf(value.toObject().value("guid").toString());
    return labels;
}

QString TestCalendarStore::expiryFromFile(const QString& eventLabel)
{
    bool ok = false;
    // Goes through the file by way of the entity's guid, so the value checked is what was
    // committed and not something held by the store's session.
    const QStringList rows = SqlRows::shell(
        m_fixture.db()->path(),
        QStringLiteral("SELECT field_value FROM field_expirydate_data JOIN entity_data USING (entity_id)"
                       " WHERE guid = '%1'")
            .arg(m_fixture.account.guid(eventLabel)),
        &ok);
    // A failed shell call gets a text of its own. An empty string would look like an endless
    // series and let those rows pass without having read anything.
    if (!ok)
        return QStringLiteral("<sqlite3 failed>");
    // With no expiry row the list is empty and value(0) gives an empty string, which is what the
    // endless rows expect.
    return rows.value(0);
}

QVariant TestCalendarStore::read(qint32 bundle, const QString& label, qint32 property)
{
    // Reads with the administrator's session whichever user made the save, so a check on stored
    // values does not depend on the user the test is about.
    PropertyAccess access(as("admin"), bundle, m_fixture.account.guid(label), PropertyAccess::Local);
    return access.readValue(property);
}

// ---------------------------------------------------------------------------------------------

// Most rows start on Monday 1 July 2024, 09:00 UTC; expiry "" means no row (an endless series).
// The test runs in Europe/Berlin, where a series keeps its local time across the changes of
// 31 March and 27 October 2024: those rows start at 00:30 local time, whose UTC date is the day
// before, so a series computed on the UTC clock ends an hour off.
void TestCalendarStore::seriesEndStored_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("rrules");
    QTest::addColumn<QStringList>("rdates");
    QTest::addColumn<QString>("expiry");

    const QString july = QStringLiteral("2024-07-01T09:00:00Z");
    const QString hour = QStringLiteral("2024-07-01T10:00:00Z");
    QTest::newRow("single event: its end") << july << hour << QStringList() << QStringList() << "2024-07-01 10:00:00";
    // The occurrences are 1, 8 and 15 July. The last one starts at 09:00 and lasts an hour, so the
    // series ends on 15 July at 10:00.
    QTest::newRow("weekly COUNT 3: end of the third")
        << july << hour << QStringList{"FREQ=WEEKLY;COUNT=3"} << QStringList() << "2024-07-15 10:00:00";
    // UNTIL is inclusive: the occurrence on 29 July starts exactly at it and still counts. The
    // stored end adds the event's hour, because UNTIL limits the start of an occurrence and not
    // its end.
    QTest::newRow("UNTIL: until plus duration")
        << july << hour << QStringList{"FREQ=WEEKLY;UNTIL=20240729T090000Z"} << QStringList() << "2024-07-29 10:00:00";
    QTest::newRow("endless") << july << hour << QStringList{"FREQ=WEEKLY"} << QStringList() << "";
    // One endless rule makes the whole set endless. This row and the next put it second and first,
    // so code that looks at a single rule, or lets the last one win, fails one of them.
    QTest::newRow("endless second RRULE")
        << july << hour << QStringList{"FREQ=WEEKLY;COUNT=3", "FREQ=MONTHLY"} << QStringList() << "";
    QTest::newRow("endless first RRULE, counted second")
        << july << hour << QStringList{"FREQ=MONTHLY", "FREQ=WEEKLY;COUNT=3"} << QStringList() << "";
    // The latest end of all rules counts. The weekly rule stops on 15 July, while the monthly one
    // gives 1 July, 1 August and 1 September.
    QTest::newRow("later second RRULE")
        << july << hour << QStringList{"FREQ=WEEKLY;COUNT=3", "FREQ=MONTHLY;COUNT=3"} << QStringList()
        << "2024-09-01 10:00:00";
    // Dates compete with the rules for the last occurrence: 1 October lies after the weekly rule's
    // 15 July, so it decides the end.
    QTest::newRow("later RDATE")
        << july << hour << QStringList{"FREQ=WEEKLY;COUNT=3"} << QStringList{"20241001T090000Z"} << "2024-10-01 10:00:00";
    QTest::newRow("RDATE without RRULE")
        << july << hour << QStringList() << QStringList{"20240801T090000Z"} << "2024-08-01 10:00:00";
    // The counterpart of the later date: 2 July comes before the third weekly occurrence, so the
    // end stays at 15 July.
    QTest::newRow("earlier RDATE changes nothing")
        << july << hour << QStringList{"FREQ=WEEKLY;COUNT=3"} << QStringList{"20240702T090000Z"} << "2024-07-15 10:00:00";
    // The duration is three days and the second occurrence starts on 1 August at 09:00, so the
    // series ends on 4 August at 09:00, well after the day its last occurrence starts.
    QTest::newRow("multi-day last occurrence")
        << july << "2024-07-04T09:00:00Z" << QStringList{"FREQ=MONTHLY;COUNT=2"} << QStringList() << "2024-08-04 09:00:00";

    // Mondays 00:30 to 01:30 local time: 14 October (summer time) is 2024-10-13 22:30 UTC.
    const QString october = QStringLiteral("2024-10-13T22:30:00Z");
    const QString octoberEnd = QStringLiteral("2024-10-13T23:30:00Z");
    // The occurrences are 14, 21 and 28 October at 00:30 local time. By the last one the offset
    // has dropped from two hours to one, so it starts on 27 October at 23:30 UTC and ends an hour
    // later. Adding 14 days on the UTC clock would give 23:30 as the end.
    QTest::newRow("COUNT into winter time: the last Monday 00:30 local is 23:30 UTC")
        << october << octoberEnd << QStringList{"FREQ=WEEKLY;COUNT=3"} << QStringList() << "2024-10-28 00:30:00";
    // Without a trailing Z the UNTIL is local time. 28 October 00:30 is then exactly the start of
    // the third occurrence, which is kept.
    QTest::newRow("local UNTIL in winter time")
        << october << octoberEnd << QStringList{"FREQ=WEEKLY;UNTIL=20241028T003000"} << QStringList()
        << "2024-10-28 00:30:00";
    // 27 October 23:30 UTC is 28 October 00:30 local time, so the occurrence of the 28th still
    // counts. Comparing the UNTIL's date with local dates would stop the series a day early.
    QTest::newRow("UTC UNTIL on the UTC day before the local one")
        << october << octoberEnd << QStringList{"FREQ=DAILY;UNTIL=20241027T233000Z"} << QStringList()
        << "2024-10-28 00:30:00";
    // A date without Z is local as well: 4 November 00:30 in winter time is 3 November 23:30 UTC,
    // and the hour's duration leads to 00:30 UTC on the 4th.
    QTest::newRow("local RDATE in winter time")
        << october << octoberEnd << QStringList() << QStringList{"20241104T003000"} << "2024-11-04 00:30:00";
    // The event covers 14 October from 00:00:00 to 23:59:59 local time. Its third occurrence
    // begins on 28 October at 00:00 local, which is 27 October 23:00 UTC, and 23 hours, 59 minutes
    // and 59 seconds later it is 22:59:59 UTC.
    QTest::newRow("full days into winter time")
        << "2024-10-13T22:00:00Z" << "2024-10-14T21:59:59Z" << QStringList{"FREQ=WEEKLY;COUNT=3"} << QStringList()
        << "2024-10-28 22:59:59";
    // 18 March (winter time) 00:30 local is 2024-03-17 23:30 UTC.
    QTest::newRow("COUNT into summer time: the last Monday 00:30 local is 22:30 UTC")
        << "2024-03-17T23:30:00Z" << "2024-03-18T00:30:00Z" << QStringList{"FREQ=WEEKLY;COUNT=3"} << QStringList()
        << "2024-03-31 23:30:00";
    // The event runs from 01:30 to 02:30 local time. On 31 March the clock jumps from 02:00 to
    // 03:00, so 02:30 does not exist that day. The third occurrence starts at 00:30 UTC and its
    // real hour of duration ends it at 01:30 UTC.
    QTest::newRow("ending in the hour summer time skips")
        << "2024-03-29T00:30:00Z" << "2024-03-29T01:30:00Z" << QStringList{"FREQ=DAILY;COUNT=3"} << QStringList()
        << "2024-03-31 01:30:00";
}

void TestCalendarStore::seriesEndStored()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QStringList, rrules);
    QFETCH(QStringList, rdates);
    QFETCH(QString, expiry);

    // Every row saves into the own calendar of aberg, which this save also makes; the calendar
    // plays no part in the series end.
    const auto saved = save("aberg", event(ownCalendar(), start, end, rset(rrules, rdates)), "e");
    QVERIFY(saved.ok());
    QCOMPARE(expiryFromFile("e"), expiry);
}

// ---------------------------------------------------------------------------------------------

// In aberg's calendar: "early" 1 July, "mid" 10 July (single, 09:00-10:00), "endless" weekly
// from 1 June, "counted" daily COUNT 5 from 20 July (ends 24 July 10:00).
void TestCalendarStore::enumerateRanges_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected");

    // "early" ended before the range and "counted" starts after it. "endless" started before the
    // range and has no end, so it is listed.
    QTest::newRow("both bounds") << "2024-07-05 00:00:00" << "2024-07-15 23:59:59" << QStringList{"endless", "mid"};
    // The weekly series runs on Saturdays and 1 July is a Monday, yet it is listed. The range is
    // compared with the span of the whole series, not with its single occurrences.
    QTest::newRow("both bounds, one day")
        << "2024-07-01 00:00:00" << "2024-07-01 23:59:59" << QStringList{"early", "endless"};
    // The five daily occurrences are 20 to 24 July, so the stored series end of 24 July 10:00
    // still falls into this day. Comparing only the first occurrence with the range would lose it.
    QTest::newRow("both bounds, last day of a series")
        << "2024-07-24 00:00:00" << "2024-07-24 23:59:59" << QStringList{"counted", "endless"};
    // With a lower bound alone the endless series is expected to be absent, although rows with
    // both bounds list it. Code that treats a missing end as the far future in this case fails
    // here.
    QTest::newRow("start only") << "2024-07-05 00:00:00" << "" << QStringList{"counted", "mid"};
    QTest::newRow("end only") << "" << "2024-07-15 23:59:59" << QStringList{"early", "endless", "mid"};
    QTest::newRow("neither") << "" << "" << QStringList{"counted", "early", "endless", "mid"};
    // The range closes one second before 1 June, the day the earliest event starts, so even the
    // endless series is left out.
    QTest::newRow("before everything") << "2024-01-01 00:00:00" << "2024-05-31 23:59:59" << QStringList();
}

void TestCalendarStore::enumerateRanges()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);

    QVERIFY(save("aberg", event(ownCalendar(), "2024-07-01T09:00:00Z", "2024-07-01T10:00:00Z"), "early").ok());
    // The result is kept for its calendar guid. All four events go into the same calendar, so any
    // of these saves could supply it.
    const auto mid = save("aberg", event(ownCalendar(), "2024-07-10T09:00:00Z", "2024-07-10T10:00:00Z"), "mid");
    QVERIFY(mid.ok());
    QVERIFY(save("aberg", event(ownCalendar(), "2024-06-01T09:00:00Z", "2024-06-01T10:00:00Z", rset({"FREQ=WEEKLY"})),
                 "endless")
                .ok());
    QVERIFY(save("aberg",
                 event(ownCalendar(), "2024-07-20T09:00:00Z", "2024-07-20T10:00:00Z", rset({"FREQ=DAILY;COUNT=5"})),
                 "counted")
                .ok());

    // Empty text parses to an invalid QDateTime, which is how the rows leave a bound open. The
    // parsed value is first taken as local time; setTimeSpec then relabels the same clock reading
    // as UTC without shifting it, which matters because the test runs in Europe/Berlin.
    const auto utc = [](const QString& text) {
        QDateTime parsed = QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss");
        parsed.setTimeSpec(Qt::UTC);
        return parsed;
    };
    const QJsonArray events = Store(as("aberg")).enumerateEvents(mid.calendarGuid, utc(from), utc(to), {},
                                                                 Store::RelatedEvents | Store::SubProjectCalendars);
    QCOMPARE(sorted(labelsOf(events)), expected);
}

// No cap per calendar: 1,200 events in one calendar are all listed, each once even when both
// link types reach it, with the default property form.
void TestCalendarStore::enumerateListsEveryEvent()
{
    QString calendar;
    {
        // The saves share one outer transaction, committed at the end of this block, so that the
        // listings below read committed events.
        SqlTransaction transaction(m_fixture.db());
        for (int i = 0; i < 1200; ++i) {
            // Event i starts i hours after midnight of 1 July and lasts half an hour, so no two
            // overlap. The last one, i = 1199, starts on 19 August at 23:00, and the day checked
            // below lies well inside the span.
            const QDateTime start = QDateTime(QDate(2024, 7, 1), QTime(0, 0), Qt::UTC).addSecs(i * 3600);
            const auto saved = save("aberg", event(ownCalendar(), start.toString(Qt::ISODate),
                                                   start.addSecs(1800).toString(Qt::ISODate)));
            QVERIFY(saved.ok());
            calendar = saved.calendarGuid;
        }
        QVERIFY(transaction.commit());
    }
    Store store(as("aberg"));
    // Two invalid times mean no bounds, and the empty property list asks for the default form
    // checked below. Both link flags are set so that an event reachable as related and as child
    // would show up twice if the store did not merge the two.
    const QJsonArray all = store.enumerateEvents(calendar, QDateTime(), QDateTime(), {},
                                                 Store::RelatedEvents | Store::ChildEvents);
    QCOMPARE(all.size(), 1200);
    // The size alone would not notice one event listed twice and another missing; the count of
    // distinct entries does.
    QStringList guids = labelsOf(all);
    guids.removeDuplicates();
    QCOMPARE(guids.size(), 1200);
    const QJsonObject first = all.first().toObject();
    for (const char* key : {"guid", "creator", "name", "startDate", "finishDate", "recurrence", "parent",
                            "creationDate", "lastModifiedTime", "fullday"})
        QVERIFY2(first.contains(key), key);

    // A range inside: 2024-07-20 00:00 .. 23:59:59 holds the events of hours 456 to 479.
    const QJsonArray day = store.enumerateEvents(calendar, QDateTime(QDate(2024, 7, 20), QTime(0, 0), Qt::UTC),
                                                 QDateTime(QDate(2024, 7, 20), QTime(23, 59, 59), Qt::UTC), {},
                                                 Store::RelatedEvents);
    // 20 July is 19 days after the start, so its first event is number 19 * 24 = 456. Event 455
    // ends at 23:30 the evening before and event 480 starts at the next midnight, so both stay
    // out.
    QCOMPARE(day.size(), 24);
}

// Events "eP", "eP1", "eP2", "eQ" in the calendars of P (with P1 below, P2 below P1) and Q.
void TestCalendarStore::enumerateSubProjectCalendars_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("calendar");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("expected");

    const int sub = Store::RelatedEvents | Store::SubProjectCalendars;
    // Adds the filter by the requesting user's read rights. Without this flag a listing is not
    // narrowed, so the same calendar is listed with and without it below.
    const int readable = sub | Store::ReadableEventsOnly;
    QTest::newRow("project calendar with sub-projects")
        << "gina" << "calP" << sub << QStringList{"eP", "eP1", "eP2"};
    QTest::newRow("project calendar alone") << "gina" << "calP" << int(Store::RelatedEvents) << QStringList{"eP"};
    QTest::newRow("middle project's calendar") << "gina" << "calP1" << sub << QStringList{"eP1", "eP2"};
    // A project's guid stands for the projects below it: the events of P's own calendar are not
    // listed, unlike in the row that names the calendar itself.
    QTest::newRow("a project's guid: sub-projects only") << "gina" << "P" << sub << QStringList{"eP1", "eP2"};
    QTest::newRow("all-projects calendar") << "gina" << "all" << sub << QStringList{"eP", "eP1", "eP2", "eQ"};
    // The all-projects calendar relates to events of every project, so the filter has to judge
    // each event by its project: eQ drops out for aberg, while gina in the next row keeps it.
    QTest::newRow("all-projects, readable for aberg")
        << "aberg" << "all" << readable << QStringList{"eP", "eP1", "eP2"};
    QTest::newRow("all-projects, readable for gina")
        << "gina" << "all" << readable << QStringList{"eP", "eP1", "eP2", "eQ"};
    QTest::newRow("Q's calendar, not readable for aberg") << "aberg" << "calQ" << readable << QStringList();
    // The label names a task. A guid that is neither calendar nor project gives an empty list, not
    // an error.
    QTest::newRow("no calendar") << "gina" << "TP" << sub << QStringList();
}

void TestCalendarStore::enumerateSubProjectCalendars()
{
    QFETCH(QString, user);
    QFETCH(QString, calendar);
    QFETCH(int, flags);
    QFETCH(QStringList, expected);

    for (const QString& project : {QStringLiteral("P"), QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("Q")})
        QVERIFY(save("gina", event(projectCalendar(project), "2024-07-01T09:00:00Z", "2024-07-01T10:00:00Z"),
                     "e" + project)
                    .ok());
    m_fixture.account.insert("all", Store(as("gina")).findAllProjectsCalendar());
    // The calendars are read back from the projects, since the loop above kept only the event
    // labels. P2 is left out because no row names its calendar.
    for (const QString& project : {QStringLiteral("P"), QStringLiteral("P1"), QStringLiteral("Q")})
        m_fixture.account.insert("cal" + project,
                                 read(BundleIds::Project, project, PropertyIds::AttachedCalendar).toString());

    const QJsonArray events =
        Store(as(user)).enumerateEvents(m_fixture.account.guid(calendar), QDateTime(), QDateTime(), {}, flags);
    QCOMPARE(sorted(labelsOf(events)), expected);
}

// A cycle in the project tree (P2 -> P) ends the walk; every event is still listed once.
void TestCalendarStore::enumerateSubProjectCycleEnds()
{
    // P1 lies between these two and gets no event here, so the walk has to pass through it to
    // reach eP2.
    for (const QString& project : {QStringLiteral("P"), QStringLiteral("P2")})
        QVERIFY(save("gina", event(projectCalendar(project), "2024-07-01T09:00:00Z", "2024-07-01T10:00:00Z"),
                     "e" + project)
                    .ok());
    // Makes P a child of P2, which closes the ring P, P1, P2, P. A walk that does not remember the
    // projects it has visited would never return.
    QVERIFY(m_fixture.account.addChild(m_fixture.db(), "P2", "P"));
    const QString calendar = read(BundleIds::Project, "P", PropertyIds::AttachedCalendar).toString();
    const QJsonArray events = Store(as("gina")).enumerateEvents(calendar, QDateTime(), QDateTime(), {},
                                                                Store::RelatedEvents | Store::SubProjectCalendars);
    QCOMPARE(sorted(labelsOf(events)), (QStringList{"eP", "eP2"}));
}

// ---------------------------------------------------------------------------------------------

void TestCalendarStore::saveCreatesUserCalendarOnce()
{
    const QJsonObject requested = ownCalendar();
    const auto first = save("aberg", event(requested, "2024-07-01T09:00:00Z", "2024-07-01T10:00:00Z"), "e1");
    QVERIFY(first.ok());
    QVERIFY(first.calendarCreated);
    // The guid sent for a new calendar is not adopted, in contrast to a new event's guid, which
    // saveIntoExistingCalendar shows being kept.
    QVERIFY(first.calendarGuid != requested.value("guid").toString());
    m_fixture.account.insert("calA", first.calendarGuid);
    // The link is stored on both sides: the user names the calendar as attached, and the calendar
    // names the user as parent and subscriber. The attached calendar is what lets the second save
    // find it again.
    QCOMPARE(read(BundleIds::User, "aberg", PropertyIds::AttachedCalendar).toString(), first.calendarGuid);
    QCOMPARE(read(BundleIds::Calendar, "calA", PropertyIds::Parent).toJsonObject().value("guid").toString(),
             m_fixture.account.guid("aberg"));
    QCOMPARE(read(BundleIds::Calendar, "calA", PropertyIds::Class).toString(), QStringLiteral("currentUser"));
    QCOMPARE(read(BundleIds::Calendar, "calA", PropertyIds::SubscribedUsers).toJsonArray(),
             QJsonArray{m_fixture.account.guid("aberg")});

    QJsonObject another = requested;
    another.insert("guid", "{00000000-0000-0000-0000-00000000c002}");
    const auto second = save("aberg", event(another, "2024-07-02T09:00:00Z", "2024-07-02T10:00:00Z"), "e2");
    QVERIFY(second.ok());
    QVERIFY(!second.calendarCreated);
    QCOMPARE(second.calendarGuid, first.calendarGuid);
    // An event of a user calendar relates to that calendar only. The all-projects calendar is
    // added for project calendars alone, as the next test checks.
    QCOMPARE(read(BundleIds::Event, "e2", PropertyIds::RelatedCalendars).toStringList(),
             QStringList{first.calendarGuid});

    // Another user's first save makes that user's own calendar.
    const auto gina = save("gina", event(requested, "2024-07-01T09:00:00Z", "2024-07-01T10:00:00Z"));
    // The request is the same as in aberg's first save, guid included, so only the session's user
    // can make the difference.
    QVERIFY(gina.calendarCreated);
    QVERIFY(gina.calendarGuid != first.calendarGuid);
}

void TestCalendarStore::saveIntoProjectCalendarRelatesAllProjects()
{
    const auto first = save("aberg", event(projectCalendar("P"), "2024-07-01T09:00:00Z", "2024-07-01T10:00:00Z"), "e1");
    QVERIFY(first.ok());
    QVERIFY(first.calendarCreated);
    const QString all = Store(as("aberg")).findAllProjectsCalendar();
    QVERIFY(!all.isEmpty());
    QVERIFY(all != first.calendarGuid);
    QCOMPARE(read(BundleIds::Project, "P", PropertyIds::AttachedCalendar).toString(), first.calendarGuid);
    // The event is related to both calendars but has the project's calendar as its only parent,
    // which the next check confirms. Listings of the all-projects calendar depend on this second
    // relation.
    QCOMPARE(sorted(read(BundleIds::Event, "e1", PropertyIds::RelatedCalendars).toStringList()),
             sorted({all, first.calendarGuid}));
    QCOMPARE(read(BundleIds::Event, "e1", PropertyIds::Parent).toJsonObject().value("guid").toString(),
             first.calendarGuid);
    m_fixture.account.insert("calP", first.calendarGuid);
    QCOMPARE(read(BundleIds::Calendar, "calP", PropertyIds::Name).toString(), QStringLiteral("P"));
    m_fixture.account.insert("all", all);
    QCOMPARE(read(BundleIds::Calendar, "all", PropertyIds::Class).toString(), QStringLiteral("allProjects"));

    // The next save with some other calendar guid under P lands in P's calendar; nothing is made.
    const int rows = entityRows();
    const auto second = save("aberg", event(projectCalendar("P"), "2024-07-02T09:00:00Z", "2024-07-02T10:00:00Z"));
    QVERIFY(second.ok());
    QVERIFY(!second.calendarCreated);
    QCOMPARE(second.calendarGuid, first.calendarGuid);
    // Exactly one new row, the event itself. A second project calendar or all-projects calendar
    // made by mistake would raise the count further.
    QCOMPARE(entityRows(), rows + 1);

    // A project calendar named by its guid: related to the all-projects calendar from what is
    // stored, whatever the request claims about its parent.
    const auto third = save("aberg", event({{"guid", first.calendarGuid}}, "2024-07-03T09:00:00Z",
                                           "2024-07-03T10:00:00Z"),
                            "e3");
    QVERIFY(third.ok());
    QCOMPARE(sorted(read(BundleIds::Event, "e3", PropertyIds::RelatedCalendars).toStringList()),
             sorted({all, first.calendarGuid}));
}

void TestCalendarStore::saveIntoExistingCalendar()
{
    const auto made = save("aberg", event(ownCalendar(), "2024-07-01T09:00:00Z", "2024-07-01T10:00:00Z"));
    const QString sent = QStringLiteral("{00000000-0000-0000-0000-0000000e0001}");
    // The request names the calendar by its stored guid but claims the class "public". The event
    // must still land in aberg's existing calendar.
    QJsonObject record = event({{"guid", made.calendarGuid}, {"class", "public"}}, "2024-07-05T09:00:00Z",
                               "2024-07-05T10:30:00Z");
    record.insert("guid", sent);
    record.insert("name", "Review");
    record.insert("location", "Room 2");
    record.insert("fullday", false);
    const auto saved = save("aberg", record, "e");
    QVERIFY(saved.ok());
    QVERIFY(!saved.calendarCreated);
    QCOMPARE(saved.calendarGuid, made.calendarGuid);
    // A new event keeps the guid the client showed it under, so that a second save of it before
    // the client reloaded changes it instead of storing it again.
    QCOMPARE(saved.eventGuid, sent);

    // The lower bound of 5 July leaves out the event of 1 July that made the calendar, so a single
    // entry is expected and first() is the saved one.
    const QJsonArray listed = Store(as("aberg")).enumerateEvents(made.calendarGuid, QDateTime(QDate(2024, 7, 5), QTime(0, 0), Qt::UTC),
                                                                 QDateTime(), {}, Store::RelatedEvents);
    QCOMPARE(listed.size(), 1);
    const QJsonObject stored = listed.first().toObject();
    QCOMPARE(stored.value("name").toString(), QStringLiteral("Review"));
    QCOMPARE(stored.value("location").toString(), QStringLiteral("Room 2"));
    // The ISO texts of the request come back in the database's form, with a space instead of T and
    // no zone mark, still in UTC.
    QCOMPARE(stored.value("startDate").toString(), QStringLiteral("2024-07-05 09:00:00"));
    QCOMPARE(stored.value("finishDate").toString(), QStringLiteral("2024-07-05 10:30:00"));
    QCOMPARE(stored.value("creator").toString(), m_fixture.account.guid("aberg"));
    // Text of another form names no entity the client may make: the server makes the guid.
    for (const QString& odd : {QStringLiteral("e-2"), QStringLiteral("{00000000-0000-0000-0000-0000000E0002}")}) {
        QJsonObject other = record;
        other.insert("guid", odd);
        const auto kept = save("aberg", other);
        QVERIFY(kept.ok());
        // The first half demands the canonical form, braces and lower-case digits, which QUuid's
        // text has. The comparison ignores case so that turning the upper-case guid into lower
        // case does not pass as making a new one.
        QVERIFY2(QUuid(kept.eventGuid).toString() == kept.eventGuid && kept.eventGuid.compare(odd, Qt::CaseInsensitive) != 0,
                 qPrintable(kept.eventGuid));
    }
}

// An existing "guid" is overwritten in place only when it names a live event.
void TestCalendarStore::saveOverwritesOnlyLiveEvents_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<SaveError>("error");

    QTest::newRow("live event: overwritten") << "e" << SaveError::None;
    // A deleted event's guid is refused and neither revives the event nor counts as free for a new
    // one.
    QTest::newRow("deleted event") << "deleted" << SaveError::NotAnEvent;
    QTest::newRow("a task") << "TP" << SaveError::NotAnEvent;
    QTest::newRow("a user") << "gina" << SaveError::NotAnEvent;
    QTest::newRow("a calendar") << "calA" << SaveError::NotAnEvent;
}

void TestCalendarStore::saveOverwritesOnlyLiveEvents()
{
    QFETCH(QString, target);
    QFETCH(SaveError, error);

    const auto made = save("aberg", event(ownCalendar(), "2024-07-01T09:00:00Z", "2024-07-01T10:00:00Z"), "e");
    m_fixture.account.insert("calA", made.calendarGuid);
    QVERIFY(save("aberg", event(ownCalendar(), "2024-07-02T09:00:00Z", "2024-07-02T10:00:00Z"), "deleted").ok());
    QVERIFY(Store(as("aberg")).deleteEvent(m_fixture.account.guid("deleted")));

    QJsonObject record = event(ownCalendar(), "2024-07-03T09:00:00Z", "2024-07-03T10:00:00Z");
    record.insert("guid", m_fixture.account.guid(target));
    record.insert("name", "changed");
    // Counted after the setup saves. The count must hold for both outcomes, because a successful
    // overwrite changes the existing event and adds no entity.
    const int rows = entityRows();
    const auto saved = save("aberg", record);
    QCOMPARE(saved.error, error);
    QCOMPARE(entityRows(), rows);
    if (error == SaveError::None) {
        QCOMPARE(saved.eventGuid, m_fixture.account.guid(target));
        QCOMPARE(read(BundleIds::Event, target, PropertyIds::Name).toString(), QStringLiteral("changed"));
    } else {
        QVERIFY(saved.eventGuid.isEmpty());
        QVERIFY(saved.calendarGuid.isEmpty());
        // Read for every refused row, whichever target was named. In the "deleted event" row it is
        // the target itself, whose name must still be the original one.
        QCOMPARE(read(BundleIds::Event, "deleted", PropertyIds::Name).toString(), QStringLiteral("event"));
    }
}

// aberg reads the tasks and projects of P's tree only.
void TestCalendarStore::saveChecksParticipantsAndWorkItems_data()
{
    QTest::addColumn<QStringList>("participants");
    QTest::addColumn<QStringList>("workItems");
    QTest::addColumn<SaveError>("error");

    QTest::newRow("users and readable work items")
        << QStringList{"gina", "none"} << QStringList{"TP", "P2"} << SaveError::None;
    QTest::newRow("a task as participant") << QStringList{"gina", "TP"} << QStringList() << SaveError::InvalidParticipant;
    QTest::newRow("unknown participant")
        << QStringList{"{00000000-0000-0000-0000-0000000000aa}"} << QStringList() << SaveError::InvalidParticipant;
    QTest::newRow("a user as work item") << QStringList() << QStringList{"gina"} << SaveError::InvalidWorkItem;
    // TP is readable for aberg and TQ is not. One bad item refuses the whole save; it is not
    // dropped with the rest stored.
    QTest::newRow("unreadable task") << QStringList() << QStringList{"TP", "TQ"} << SaveError::InvalidWorkItem;
    QTest::newRow("another's private project") << QStringList() << QStringList{"PX"} << SaveError::InvalidWorkItem;
}

void TestCalendarStore::saveChecksParticipantsAndWorkItems()
{
    QFETCH(QStringList, participants);
    QFETCH(QStringList, workItems);
    QFETCH(SaveError, error);

    QJsonObject record = event(ownCalendar(), "2024-07-03T09:00:00Z", "2024-07-03T10:00:00Z");
    record.insert("participants", QJsonArray::fromStringList(m_fixture.account.guids(participants)));
    QJsonArray items;
    // Every item claims the type "task", even the project P2, which is accepted, and the user
    // gina, who is refused. The stored entity decides, not the claimed type.
    for (const QString& item : workItems)
        items.append(QJsonObject{{"guid", m_fixture.account.guid(item)}, {"type", "task"}});
    record.insert("workItems", items);
    const int rows = entityRows();
    const auto saved = save("aberg", record, "e");
    QCOMPARE(saved.error, error);
    if (error != SaveError::None) {
        // Comparing the entity count shows that participants and work items are checked before an
        // entity for the event, or for aberg's calendar, remains in the database.
        QCOMPARE(entityRows(), rows);
        return;
    }
    QCOMPARE(sorted(m_fixture.account.labels(read(BundleIds::Event, "e", PropertyIds::Participants).toStringList())),
             sorted(participants));
    QStringList stored;
    // The stored form differs from the requested one: the item's guid is sent as "guid" and comes
    // back as "linkedGuid".
    for (const QJsonValue& link : read(BundleIds::Event, "e", PropertyIds::WorkItems).toJsonArray())
        stored << m_fixture.account.labelOf(link.toObject().value("linkedGuid").toString());
    QCOMPARE(sorted(stored), sorted(workItems));
}

// Refused saves write nothing. Calendars: calaberg, calgina (own calendars), calP, calP1, calP2,
// calQ (made by gina), all.
void TestCalendarStore::saveRefusals_data()
{
    QTest::addColumn<QString>("user");
    // A calendar label; "new:<class>:<parent label>" for one the save would make;
    // "forged:<calendar>:<project>" for a calendar claiming another parent; "-" for none.
    QTest::addColumn<QString>("calendar");
    QTest::addColumn<QString>("target");   // label of an existing event to overwrite, or empty
    QTest::addColumn<SaveError>("error");

    QTest::newRow("own calendar") << "aberg" << "calaberg" << "" << SaveError::None;
    QTest::newRow("another user's calendar") << "aberg" << "calgina" << "" << SaveError::AccessDenied;
    // The administrator may write project calendars but not another user's calendar, so being
    // administrator does not override ownership.
    QTest::newRow("admin into a user's calendar") << "admin" << "calaberg" << "" << SaveError::AccessDenied;
    // The right aberg holds on P reaches down the tree, through P1 to P2.
    QTest::newRow("project calendar with context right") << "aberg" << "calP2" << "" << SaveError::None;
    QTest::newRow("project calendar outside context") << "aberg" << "calQ" << "" << SaveError::AccessDenied;
    QTest::newRow("project calendar without write_project") << "none" << "calP" << "" << SaveError::AccessDenied;
    QTest::newRow("all-projects with write_project") << "gina" << "all" << "" << SaveError::None;
    QTest::newRow("all-projects without write_project") << "none" << "all" << "" << SaveError::AccessDenied;
    QTest::newRow("forged parent claim: stored parent decides")
        << "aberg" << "forged:calQ:P" << "" << SaveError::AccessDenied;
    QTest::newRow("new calendar of an unreachable project") << "aberg" << "new::PX" << "" << SaveError::AccessDenied;
    QTest::newRow("new public calendar without parent") << "gina" << "new:public:" << "" << SaveError::AccessDenied;
    // Refused even though gina names herself as the parent. An own calendar comes about only
    // through the class "currentUser", as the row for the user without rights shows.
    QTest::newRow("new calendar under a user") << "gina" << "new::gina" << "" << SaveError::AccessDenied;
    QTest::newRow("class allProjects without write_project")
        << "none" << "new:allProjects:" << "" << SaveError::AccessDenied;
    QTest::newRow("class allProjects with write_project") << "gina" << "new:allProjects:" << "" << SaveError::None;
    QTest::newRow("class currentUser, no rights") << "none" << "new:currentUser:" << "" << SaveError::None;
    // Overwriting an event needs the right on the calendars it is stored in as well as on the
    // requested one. Here, and in the next row, aberg may write the requested calendar but not the
    // stored one; gina may write both P and Q, so her move succeeds.
    QTest::newRow("moving gina's event into aberg's calendar")
        << "aberg" << "calaberg" << "eGina" << SaveError::AccessDenied;
    QTest::newRow("moving a Q event into P's calendar") << "aberg" << "calP" << "eQ" << SaveError::AccessDenied;
    QTest::newRow("moving a P event into Q's calendar") << "gina" << "calQ" << "eP" << SaveError::None;
    QTest::newRow("no calendar guid") << "aberg" << "-" << "" << SaveError::NoCalendar;
}

void TestCalendarStore::saveRefusals()
{
    QFETCH(QString, user);
    QFETCH(QString, calendar);
    QFETCH(QString, target);
    QFETCH(SaveError, error);

    // Runs before the events below, which name their calendars by the guids it labels.
    makeCalendars();
    QVERIFY(save("gina", event({{"guid", m_fixture.account.guid("calgina")}}, "2024-07-01T09:00:00Z",
                               "2024-07-01T10:00:00Z"),
                 "eGina")
                .ok());
    QVERIFY(save("gina", event({{"guid", m_fixture.account.guid("calQ")}}, "2024-07-01T09:00:00Z",
                               "2024-07-01T10:00:00Z"),
                 "eQ")
                .ok());
    QVERIFY(save("gina", event({{"guid", m_fixture.account.guid("calP")}}, "2024-07-01T09:00:00Z",
                               "2024-07-01T10:00:00Z"),
                 "eP")
                .ok());

    QJsonObject requested;
    // The pieces are read by position: "new::PX" gives "new", an empty class and "PX", while
    // "new:public:" ends in an empty parent label. A plain calendar label has no colon and stays
    // whole as the first piece.
    const QStringList parts = calendar.split(':');
    if (parts.first() == "new") {
        // No calendar has this guid, so the store has to treat the request as one for a new
        // calendar and judge it by class and parent.
        requested = {{"guid", "{00000000-0000-0000-0000-00000000c0ff}"},
                     {"class", parts.value(1)},
                     {"parent", QJsonObject{{"guid", m_fixture.account.guid(parts.value(2))}}}};
    } else if (parts.first() == "forged") {
        // The guid is that of a stored calendar and only the parent is made up, so the row shows
        // which of the two the store believes.
        requested = {{"guid", m_fixture.account.guid(parts.value(1))},
                     {"parent", QJsonObject{{"guid", m_fixture.account.guid(parts.value(2))}, {"type", "project"}}}};
    } else if (calendar != "-") {
        // For "-" nothing is assigned, and the record goes out with an empty calendar object,
        // which must end in NoCalendar.
        requested = {{"guid", m_fixture.account.guid(calendar)}};
    }
    QJsonObject record = event(requested, "2024-07-03T09:00:00Z", "2024-07-03T10:00:00Z");
    if (!target.isEmpty())
        record.insert("guid", m_fixture.account.guid(target));
    record.insert("name", "written");

    // Taken after makeCalendars() and the three events, so it counts only what the save under test
    // adds.
    const int rows = entityRows();
    const auto saved = save(user, record);
    QCOMPARE(saved.error, error);
    if (error == SaveError::None) {
        QVERIFY(!saved.eventGuid.isEmpty());
        // No row count is compared on success, because the number of new entities varies: an
        // overwrite adds none, and a save that makes a calendar adds more than the event.
        return;
    }
    QVERIFY(saved.eventGuid.isEmpty());
    QCOMPARE(entityRows(), rows);
    if (!target.isEmpty())
        QCOMPARE(read(BundleIds::Event, target, PropertyIds::Name).toString(), QStringLiteral("event"));
}

// ---------------------------------------------------------------------------------------------

void TestCalendarStore::accessRules_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("calendar");
    QTest::addColumn<bool>("mayWrite");
    QTest::addColumn<bool>("mayRead");

    // Points to keep when changing the rules: user calendars are readable by everyone but writable
    // by their owner alone, aberg can neither read nor write Q's calendar, and a guid that names a
    // project or a task instead of a calendar gives false for both questions, even for gina, who
    // may write in all projects.
    const struct { const char* user; const char* calendar; bool write; bool read; } rows[] = {
        {"aberg", "calaberg", true, true},   {"gina", "calaberg", false, true},  {"none", "calaberg", false, true},
        {"admin", "calaberg", false, true},  {"aberg", "calP", true, true},      {"aberg", "calP2", true, true},
        {"aberg", "calQ", false, false},     {"gina", "calQ", true, true},       {"none", "calP", false, true},
        {"admin", "calQ", true, true},       {"aberg", "all", true, true},       {"none", "all", false, true},
        {"gina", "P", false, false},         {"gina", "TP", false, false},
    };
    for (const auto& row : rows)
        QTest::addRow("%s, %s", row.user, row.calendar) << row.user << row.calendar << row.write << row.read;
}

void TestCalendarStore::accessRules()
{
    QFETCH(QString, user);
    QFETCH(QString, calendar);
    QFETCH(bool, mayWrite);
    QFETCH(bool, mayRead);

    // The calendars are made by aberg and gina, so for the other users the answer cannot rest on
    // having made the calendar.
    makeCalendars();
    Store store(as(user));
    QCOMPARE(store.mayWriteCalendar(m_fixture.account.guid(calendar)), mayWrite);
    QCOMPARE(store.mayReadCalendar(m_fixture.account.guid(calendar)), mayRead);
}

// ---------------------------------------------------------------------------------------------

void TestCalendarStore::deleteEvent()
{
    const auto saved = save("aberg", event(projectCalendar("P"), "2024-07-01T09:00:00Z", "2024-07-01T10:00:00Z"), "e");
    QVERIFY(saved.ok());
    const QString all = Store(as("aberg")).findAllProjectsCalendar();
    m_fixture.account.insert("calP", saved.calendarGuid);
    m_fixture.account.insert("all", all);

    // Moved only after the save, which stamped its changes with 15 June. Finding 20 June in the
    // calendars below therefore proves that the delete touched them.
    ServerClock::setNow(QDateTime(QDate(2024, 6, 20), QTime(8, 0), Qt::UTC));
    Store store(as("aberg"));
    QVERIFY(store.deleteEvent(saved.eventGuid));
    const QStringList deleted = SqlRows::shell(
        m_fixture.db()->path(), QStringLiteral("SELECT deleted FROM entity_data WHERE guid = '%1'").arg(saved.eventGuid));
    QCOMPARE(deleted, QStringList{"1"});
    // Both calendars the event relates to are touched, the project's and the all-projects one.
    for (const QString& label : {QStringLiteral("calP"), QStringLiteral("all")})
        QCOMPARE(read(BundleIds::Calendar, label, PropertyIds::LastModifiedTime).toDateTime(),
                 QDateTime(QDate(2024, 6, 20), QTime(8, 0), Qt::UTC));
    // Properties and links stay; listings drop it.
    QCOMPARE(sorted(read(BundleIds::Event, "e", PropertyIds::RelatedCalendars).toStringList()),
             sorted({all, saved.calendarGuid}));
    QVERIFY(store.enumerateEvents(all, QDateTime(), QDateTime(), {}, Store::RelatedEvents).isEmpty());

    // Only a live event can be deleted: a second delete, a calendar, a task and an empty guid all
    // return false.
    QVERIFY(!store.deleteEvent(saved.eventGuid));
    QVERIFY(!store.deleteEvent(saved.calendarGuid));
    QVERIFY(!store.deleteEvent(m_fixture.account.guid("TP")));
    QVERIFY(!store.deleteEvent(QString()));
    // The false result alone would not show whether the calendar had been marked anyway, so its
    // row is read from the file.
    QCOMPARE(SqlRows::shell(m_fixture.db()->path(),
                            QStringLiteral("SELECT deleted FROM entity_data WHERE guid = '%1'").arg(saved.calendarGuid)),
             QStringList{"0"});
}

// A change in P2's calendar touches the calendars of P2, P1 and P (ancestors), not Q's.
void TestCalendarStore::touchWalksUpProjectCalendars()
{
    makeCalendars();
    const QDateTime later(QDate(2024, 6, 30), QTime(7, 0), Qt::UTC);
    // makeCalendars() ran under the clock of 15 June, so a calendar the walk leaves alone still
    // has a time before this one.
    ServerClock::setNow(later);
    Store(as("aberg")).touchCalendar(m_fixture.account.guid("calP2"));
    for (const QString& label : {QStringLiteral("calP2"), QStringLiteral("calP1"), QStringLiteral("calP")})
        QCOMPARE(read(BundleIds::Calendar, label, PropertyIds::LastModifiedTime).toDateTime(), later);
    QVERIFY(read(BundleIds::Calendar, "calQ", PropertyIds::LastModifiedTime).toDateTime() < later);
    // Touching a calendar directly leaves the all-projects calendar alone, whereas deleteEvent()
    // reaches it because the event itself is related to it.
    QVERIFY(read(BundleIds::Calendar, "all", PropertyIds::LastModifiedTime).toDateTime() < later);

    // A cycle of project parents ends the walk.
    QVERIFY(m_fixture.account.addChild(m_fixture.db(), "P2", "P"));
    // Nothing is compared here. The call passes by returning at all, now that P2, P1 and P form a
    // ring.
    Store(as("aberg")).touchCalendar(m_fixture.account.guid("calP2"));
}

// Now is 15 June 2024 12:00 UTC (ServerClock): upcoming events of the calendar's colour change
// with it; earlier ones and those of a colour of their own keep theirs.
void TestCalendarStore::recolourUpcomingEventsOnly()
{
    const QString blue = QStringLiteral("2196f3");
    const QString green = QStringLiteral("4caf50");
    QJsonObject calendar = projectCalendar("P");
    // This save makes P's calendar, whose guid the loop below needs. The event is saved again
    // there with an explicit colour.
    const auto first = save("gina", event(calendar, "2024-06-20T09:00:00Z", "2024-06-20T10:00:00Z"), "upcoming");
    m_fixture.account.insert("calP", first.calendarGuid);
    QCOMPARE(read(BundleIds::Calendar, "calP", PropertyIds::Color).toString(), blue);
    const QJsonObject existing{{"guid", first.calendarGuid}};
    const struct { const char* label; const char* start; const char* color; } events[] = {
        {"upcoming", "2024-06-20T09:00:00Z", "2196f3"},
        {"past", "2024-06-10T09:00:00Z", "2196f3"},
        {"own", "2024-06-21T09:00:00Z", "ff0000"},
        {"laterToday", "2024-06-15T12:30:00Z", "2196f3"},
    };
    for (const auto& row : events) {
        // Start and end are the same moment, so an event lies wholly before or after the clock.
        // "laterToday" at 12:30 is half an hour ahead and counts as upcoming, which a comparison
        // by date alone could get wrong.
        QJsonObject record = event(existing, row.start, row.start);
        // Only "upcoming" has a label already, so it is overwritten in place while the other three
        // are stored as new events.
        if (m_fixture.account.contains(row.label))
            record.insert("guid", m_fixture.account.guid(row.label));
        record.insert("color", row.color);
        QVERIFY(save("gina", record, row.label).ok());
    }

    Store store(as("gina"));
    QVERIFY(store.handleBeforeColorChange(first.calendarGuid, blue)); // same colour: nothing
    QCOMPARE(read(BundleIds::Event, "upcoming", PropertyIds::Color).toString(), blue);
    // Called while the calendar still has its old colour stored, since the store tells the events
    // that follow the calendar by comparing their colour with it. "own" is upcoming too, but its
    // ff0000 differs from the calendar's blue, so it is left alone.
    QVERIFY(store.handleBeforeColorChange(first.calendarGuid, green));
    QCOMPARE(read(BundleIds::Event, "upcoming", PropertyIds::Color).toString(), green);
    QCOMPARE(read(BundleIds::Event, "laterToday", PropertyIds::Color).toString(), green);
    QCOMPARE(read(BundleIds::Event, "past", PropertyIds::Color).toString(), blue);
    QCOMPARE(read(BundleIds::Event, "own", PropertyIds::Color).toString(), QStringLiteral("ff0000"));
}

QTEST_GUILESS_MAIN(TestCalendarStore)
#include "tst_calendarstore.moc"
