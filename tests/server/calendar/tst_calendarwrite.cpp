// The write side of the calendar module over the wire: saves, splits, deletes, calendar
// property writes and the two follow-ups (a calendar's colour, a user's name), with every
// session listening to "SavedEvent" and "CalendarModified". Users of the task account: Anna
// Berg (aberg, write_project, contexts on P), Gina Rauch (gina, write_project everywhere), Nils
// Ohne (none, login only), Olga Eigen (owner) and the administrator. Rows are read with the
// sqlite3 shell, apart from the server.

#include "db/database.h"
#include "support/calendaraccount.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"

#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"

#include <QJsonObject>
#include <QTest>

using namespace AppServer;
using CalendarRecords::projectCalendar;

namespace {

// Upper bound for the condition wait in the delete test, shared with the fixture's own waits.
constexpr int Wait = TaskServerFixture::Wait;
const QString SavedEvent = CalendarAccount::savedEvent();
const QString CalendarModified = CalendarAccount::calendarModified();
// The order matters: receivers() walks this list, so its result comes in this order and an
// expected list must be written the same way, for instance admin, aberg, owner. The same list
// decides which sessions the fixture is set up with.
const QStringList Sessions{"admin", "aberg", "gina", "none", "owner"};

// The user's own calendar in an event's record form, in that colour.
QVariantMap ownCalendar(const QString& colour = QStringLiteral("0000ff"))
{
    // The record is a copy, and insert() replaces a colour that is already there, so the argument
    // decides.
    QVariantMap calendar = CalendarRecords::ownCalendar();
    calendar.insert("color", colour);
    return calendar;
}

// A blue event in record form; an empty guid makes a new one.
QVariantMap eventRecord(const QVariantMap& calendar, const QString& name, const QString& start = "2100-01-04T09:00:00Z",
                        const QString& end = "2100-01-04T10:00:00Z", const QString& guid = QString())
{
    QVariantMap event = CalendarRecords::eventRecord(calendar, name, start, end, guid);
    // The recolour test depends on this value: it first gives its calendar the same blue, so that
    // an event from here counts as one in the calendar's colour.
    event.insert("color", "0000ff");
    return event;
}

// Returns the event repeated weekly, count times including its own start. With a start of
// 2100-01-04, a count of 10 ends on 2100-03-08 and a count of 3 on 2100-01-18. The event is taken
// by value, so the caller's record keeps its single date.
QVariantMap weekly(QVariantMap event, int count)
{
    RecurrenceRuleSet set;
    set->rrules << RecurrenceRule::fromString(QStringLiteral("FREQ=WEEKLY;COUNT=%1").arg(count));
    event.insert(QStringLiteral("rset"), set.toJson().toVariantMap());
    return event;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and here they share one server and one
// database, so rows written by one test are still there for the next.
// firstSaveAnnouncesTheNewCalendar() must come first because it needs aberg without a calendar,
// and projectEventIsShownInTheAllProjectsCalendar() must precede the delete test, which uses the
// labels it registers. Most tests follow one pattern: prepare the data, take the push positions
// with settle(), send the request, then check the answer, the rows and the pushes made since those
// positions.
class TestCalendarWrite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void firstSaveAnnouncesTheNewCalendar();
    void projectEventIsShownInTheAllProjectsCalendar();
    void splitCommitsBoth();
    void splitFailureKeepsNothing_data();
    void splitFailureKeepsNothing();
    void savesOfInvalidTargetsKeepNothing_data();
    void savesOfInvalidTargetsKeepNothing();
    void saveThatCannotWriteATagKeepsNothing();
    void deleteReachesSubscribersAndRequester_data();
    void deleteReachesSubscribersAndRequester();
    void deleteRefusals_data();
    void deleteRefusals();
    void setPropertiesWritesAndAnnounces();
    void colourChangeRecoloursUpcomingEvents();
    void colourChangeFollowsOnlyACommittedWrite_data();
    void colourChangeFollowsOnlyACommittedWrite();
    void userRenameFollowsACommittedWrite_data();
    void userRenameFollowsACommittedWrite();

private:
    // Looks up the guid behind a label. A label made during the run, such as "calendar Q",
    // resolves only after it was inserted into m_account.
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    RawAnswer ask(const QString& session, const QString& function, const QVariantMap& params)
    {
        return m_fixture.ask(session, function, params);
    }
    // With an empty source this is a plain save. A source that is filled in makes it a split,
    // where source is the shortened series and target the tail.
    RawAnswer save(const QString& session, const QVariantMap& target, const QVariantMap& source = {})
    {
        return m_calendars.save(session, target, source);
    }
    QString cell(const QString& sql) const { return m_fixture.cell(sql); }
    QString eventNamed(const QString& name) const { return m_calendars.eventNamed(name); }
    QString calendarOf(const QString& label) const { return m_calendars.calendarOf(label); }
    // The user's calendar, made by a first save when the user has none yet.
    QString ensureUserCalendar(const QString& user);
    QString colourOf(const QString& guid) const;
    bool setSubscribers(const QString& calendarGuid, const QStringList& users);
    // The sessions that received a push of id since from (after settling).
    QStringList receivers(const QMap<QString, int>& from, const QString& id);

    // Must stay the first member: the three below are initialised from it, and members are built
    // in the order of their declaration.
    TaskServerFixture m_fixture;
    CalendarAccount m_calendars{m_fixture};
    // A reference to the fixture's own account, so a label inserted through it is seen by the
    // fixture's lookups too.
    TaskAccount& m_account = m_fixture.account;
    Database* const m_db = m_fixture.database();
};

// Runs once before the tests. A skip here skips them all, so a machine without the needed tools
// reports no failures.
void TestCalendarWrite::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    // The marker is a calendar without owner, which the administrator may write.
    CalendarAccount::serve(m_fixture.setup);
    // The setup has to be complete before start(), which is what brings the sessions up.
    m_fixture.setup.sessions = Sessions;
    QVERIFY(m_fixture.start());
}

void TestCalendarWrite::cleanupTestCase()
{
    m_fixture.stop();
}

// Saves only if there is no calendar yet, and that first save adds an event and announces the
// calendar. Call it before taking push positions or a snapshot, otherwise its own effects are
// counted as those of the request under test. A failed save is only logged; the result is then an
// empty guid, and the calling test fails at its own checks.
QString TestCalendarWrite::ensureUserCalendar(const QString& user)
{
    if (calendarOf(user).isEmpty()) {
        const RawAnswer answer = save(user, eventRecord(ownCalendar(), QStringLiteral("first of %1").arg(user)));
        if (answer.code != 0)
            qWarning() << "first save of" << user << "answered" << answer.code;
    }
    return calendarOf(user);
}

// The colour is stored as a number and returned as six lower-case hex digits. The padding matters
// for the comparisons: 255 reads as "0000ff", not "ff".
QString TestCalendarWrite::colourOf(const QString& entityGuid) const
{
    return cell(QStringLiteral("SELECT printf('%06x', field_value) FROM field_color_data JOIN entity_data"
                               " USING (entity_id) WHERE guid = '%1'").arg(entityGuid));
}

// Replaces the subscribers of the calendar by writing the link rows directly, without a request to
// the server. The old rows go first, so an empty list leaves the calendar with no subscribers and
// a repeated call adds no duplicates.
bool TestCalendarWrite::setSubscribers(const QString& calendarGuid, const QStringList& users)
{
    const QString option = QStringLiteral("(SELECT id FROM field_relative_options WHERE field_value = 'subscription')");
    bool ok = SqlRows::run(m_db,
                           QStringLiteral("DELETE FROM field_relative_data WHERE field_option_id = %1 AND entity_id ="
                                          " (SELECT entity_id FROM entity_data WHERE guid = ?)").arg(option),
                           {calendarGuid});
    // Each insert picks one calendar row and one user row by guid and links them. After a failed
    // statement ok stays false and the remaining inserts are not run.
    for (const QString& user : users) {
        ok = ok && SqlRows::run(m_db,
                                QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id,"
                                               " field_option_id, field_context_id) SELECT c.entity_id, u.entity_id,"
                                               " %1, 0 FROM entity_data c, entity_data u WHERE c.guid = ?"
                                               " AND u.guid = ?").arg(option),
                                {calendarGuid, guid(user)});
    }
    return ok;
}

// Goes through the sessions and keeps those with at least one push of that id after their position
// in from. A session is listed once however many pushes it got, so tests that care about the
// number check pushesSince() themselves.
QStringList TestCalendarWrite::receivers(const QMap<QString, int>& from, const QString& id)
{
    // Settling first lets late pushes arrive. Without it a session that should have stayed silent
    // could be missed.
    m_fixture.settle();
    QStringList sessions;
    for (const QString& session : Sessions) {
        if (!m_fixture.pushesSince(session, from.value(session), id).isEmpty())
            sessions << session;
    }
    return sessions;
}

void TestCalendarWrite::firstSaveAnnouncesTheNewCalendar()
{
    // The precondition of the whole test: if an earlier slot had saved for aberg, the calendar
    // would exist and nothing new would be announced.
    QVERIFY(calendarOf("aberg").isEmpty());
    QMap<QString, int> from = m_fixture.settle();
    QCOMPARE(save("aberg", eventRecord(ownCalendar(), "anna one")).code, 0);
    const QString calendar = calendarOf("aberg");
    QVERIFY(!calendar.isEmpty());
    // This wait also ensures that the list read on the next line has a first element.
    QVERIFY(m_fixture.waitForGuid("gina", from.value("gina"), CalendarModified, calendar));
    QCOMPARE(m_fixture.pushesSince("gina", from.value("gina"), CalendarModified).constFirst().value("requestUserGuid"),
             QVariant(guid("aberg")));
    // When the save creates the calendar, CalendarModified stands in for SavedEvent, so no session
    // may get the latter, although the event itself is stored.
    QCOMPARE(receivers(from, SavedEvent), QStringList());
    QVERIFY(!eventNamed("anna one").isEmpty());

    // The next save finds the calendar: the event is announced, no calendar.
    from = m_fixture.settle();
    // The record carries no calendar guid, so this also shows that a second save in the own
    // calendar reuses the existing one instead of making another.
    QCOMPARE(save("aberg", eventRecord(ownCalendar(), "anna two")).code, 0);
    QCOMPARE(calendarOf("aberg"), calendar);
    QCOMPARE(receivers(from, SavedEvent), Sessions);
    for (const QString& session : Sessions) {
        const QList<QVariantMap> pushes = m_fixture.pushesSince(session, from.value(session), SavedEvent);
        // receivers() only proves that something came; this rules out a session being told twice
        // of one save.
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes.constFirst().value("requestUserGuid"), QVariant(guid("aberg")));
    }
    QVERIFY(m_fixture.nobodyReceivedSince(m_fixture.settle()));
}

// Saves the first event of project Q and follows its links in both directions. It has to run
// before other tests save into Q, because the list of children is compared exactly and may hold
// only this event.
void TestCalendarWrite::projectEventIsShownInTheAllProjectsCalendar()
{
    const QMap<QString, int> from = m_fixture.settle();
    QCOMPARE(save("gina", eventRecord(projectCalendar("Q"), "in Q")).code, 0);
    const QString calendar = calendarOf("Q");
    QVERIFY(!calendar.isEmpty());
    QVERIFY(m_fixture.waitForGuid("aberg", from.value("aberg"), CalendarModified, calendar));
    // Links are compared by label, so the calendars and the event need labels first. The delete
    // test later reads "calendar Q" and "all projects" from here.
    m_account.insert("calendar Q", calendar);
    // The calendar is found by its class, as no project or user leads to it.
    m_account.insert("all projects",
                     cell("SELECT e.guid FROM entity_data e JOIN field_class_data d ON d.entity_id = e.entity_id"
                          " JOIN field_class_options o ON o.id = d.field_value_id WHERE o.field_value ="
                          " 'allProjects' AND e.deleted = 0"));
    m_account.insert("in Q", eventNamed("in Q"));
    // The event points to both calendars, while the project's calendar lists it as its child.
    QCOMPARE(m_fixture.linksFrom("in Q", "related"), QStringList({"all projects", "calendar Q"}));
    QCOMPARE(m_fixture.linksFrom("calendar Q", "child"), QStringList({"in Q"}));
}

// Splits a series of ten into three and seven. Ten weekly dates from 4 January end on 8 March
// 2100, three end on 18 January, and seven from 25 January end on 8 March again, so no date is
// lost or doubled.
void TestCalendarWrite::splitCommitsBoth()
{
    const QVariantMap calendar{{"guid", ensureUserCalendar("owner")}};
    QCOMPARE(save("owner", weekly(eventRecord(calendar, "series"), 10)).code, 0);
    const QString series = eventNamed("series");
    QVERIFY(!series.isEmpty());
    // The expiry date holds the end of the last occurrence, which is why 10:00 is expected and not
    // 09:00. The query is kept in a variable because it is read before and after the split.
    const QString seriesEnd = QStringLiteral("SELECT field_value FROM field_expirydate_data JOIN entity_data USING"
                                             " (entity_id) WHERE guid = '%1'").arg(series);
    QCOMPARE(cell(seriesEnd), QStringLiteral("2100-03-08 10:00:00"));

    // The edit of the fourth occurrence onwards: the series keeps three, the tail takes the rest.
    const QMap<QString, int> from = m_fixture.settle();
    // The source carries the guid of the stored series and so changes it; the target has none and
    // becomes a new event.
    const QVariantMap source = weekly(eventRecord(calendar, "series", "2100-01-04T09:00:00Z", "2100-01-04T10:00:00Z",
                                                  series), 3);
    const QVariantMap target = weekly(eventRecord(calendar, "tail", "2100-01-25T09:00:00Z", "2100-01-25T10:00:00Z"), 7);
    QCOMPARE(save("owner", target, source).code, 0);
    QCOMPARE(cell(seriesEnd), QStringLiteral("2100-01-18 10:00:00"));
    QVERIFY(!eventNamed("tail").isEmpty());
    QCOMPARE(receivers(from, SavedEvent), Sessions);
    // Two events were written, yet each session gets a single push for the request.
    for (const QString& session : Sessions)
        QCOMPARE(m_fixture.pushesSince(session, from.value(session), SavedEvent).size(), 1);

    // The same guid on both sides is one save: the target's.
    QCOMPARE(save("owner", eventRecord(calendar, "tail renamed", "2100-01-25T09:00:00Z", "2100-01-25T10:00:00Z",
                                       eventNamed("tail")),
                  eventRecord(calendar, "source ignored", "2100-01-25T09:00:00Z", "2100-01-25T10:00:00Z",
                              eventNamed("tail")))
                 .code,
             0);
    QVERIFY(!eventNamed("tail renamed").isEmpty());
    QVERIFY(eventNamed("source ignored").isEmpty());
}

// Each row makes one half of the split fail while the other could be stored alone, so a half that
// was kept would show up in the snapshot.
void TestCalendarWrite::splitFailureKeepsNothing_data()
{
    QTest::addColumn<bool>("failingTail");
    QTest::addColumn<bool>("sourceCalendar");
    // No new event can be made while the trigger stands, so the tail's save stores nothing
    // after the series was shortened.
    QTest::newRow("tail stores nothing") << true << true;
    // A source without calendar stores nothing; the tail must not stand beside the old series.
    QTest::newRow("source stores nothing") << false << false;
}

void TestCalendarWrite::splitFailureKeepsNothing()
{
    QFETCH(bool, failingTail);
    QFETCH(bool, sourceCalendar);
    const QVariantMap calendar{{"guid", ensureUserCalendar("owner")}};
    // The row's tag makes the name unique, since the series of the previous row is still in the
    // database when this one is looked up.
    const QString name = QStringLiteral("series %1").arg(QTest::currentDataTag());
    QCOMPARE(save("owner", weekly(eventRecord(calendar, name), 10)).code, 0);
    const QString series = eventNamed(name);
    // The trigger is made only now because saving the series above is itself an insert of an
    // event. Shortening the series updates an existing entity and is not stopped by it.
    if (failingTail)
        QVERIFY(SqlRows::run(m_db, "CREATE TRIGGER calendarwrite_no_event BEFORE INSERT ON entity_data WHEN"
                                   " NEW.entity_type = (SELECT id FROM types_entity WHERE entity_type = 'event')"
                                   " BEGIN SELECT RAISE(ABORT, 'no event'); END"));
    const QMap<QString, int> from = m_fixture.settle();
    // Taken while the trigger stands, as is the one after the request, so the two differ only by
    // what the split wrote.
    const QString before = m_fixture.snapshot();
    const RawAnswer answer =
        save("owner", weekly(eventRecord(calendar, "tail " + name, "2100-01-25T09:00:00Z", "2100-01-25T10:00:00Z"), 7),
             weekly(eventRecord(sourceCalendar ? calendar : QVariantMap(), name + " shortened", "2100-01-04T09:00:00Z",
                                "2100-01-04T10:00:00Z", series),
                    3));
    const QString after = m_fixture.snapshot();
    // Dropped before any comparison: a failing QCOMPARE returns from the function at once, and a
    // trigger left behind would break every later save of a new event.
    if (failingTail)
        QVERIFY(SqlRows::run(m_db, "DROP TRIGGER calendarwrite_no_event"));
    QCOMPARE(answer.code, 5);
    QCOMPARE(after, before);
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

// An empty event guid means a new event, so in the last three rows the only thing wrong is the
// participant or the work item. The first two rows give the guid of something that exists but is
// no event.
void TestCalendarWrite::savesOfInvalidTargetsKeepNothing_data()
{
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QString>("eventGuid");
    QTest::addColumn<QVariantList>("participants");
    QTest::addColumn<QVariantList>("workItems");
    QTest::newRow("guid of a task") << "gina" << "TP" << QVariantList() << QVariantList();
    QTest::newRow("guid of a calendar") << "gina" << "marker" << QVariantList() << QVariantList();
    QTest::newRow("participant not a user") << "gina" << QString() << QVariantList{"TP"} << QVariantList();
    QTest::newRow("work item not a task")
        << "gina" << QString() << QVariantList() << QVariantList{QVariantMap{{"guid", "marker"}}};
    // Anna Berg reads P only.
    QTest::newRow("work item not readable")
        << "aberg" << QString() << QVariantList() << QVariantList{QVariantMap{{"guid", "TQ"}}};
}

void TestCalendarWrite::savesOfInvalidTargetsKeepNothing()
{
    QFETCH(QString, requester);
    QFETCH(QString, eventGuid);
    QFETCH(QVariantList, participants);
    QFETCH(QVariantList, workItems);
    // Made before the positions and the snapshot are taken, because a first save for this
    // requester would change both.
    const QVariantMap calendar{{"guid", ensureUserCalendar(requester)}};
    QVariantMap event = eventRecord(calendar, "invalid target", "2100-01-04T09:00:00Z", "2100-01-04T10:00:00Z",
                                    eventGuid);
    event.insert("participants", participants);
    event.insert("workItems", workItems);
    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    // All rows expect the same answer, 3, whether the target is of the wrong kind or merely not
    // readable for the requester.
    QCOMPARE(save(requester, event).code, 3);
    QCOMPARE(m_fixture.snapshot(), before);
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

// A property that cannot be written fails the save as a whole: gina may not create tags, so a
// new tag name refuses her save (5) and keeps nothing, where the administrator's is stored.
void TestCalendarWrite::saveThatCannotWriteATagKeepsNothing()
{
    const QVariantMap calendar{{"guid", ensureUserCalendar("gina")}};
    QVariantMap event = eventRecord(calendar, "tagged", "2100-01-05T09:00:00Z", "2100-01-05T10:00:00Z");
    event.insert("tags", QStringList{QStringLiteral("brand new tag")});
    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    QCOMPARE(save("gina", event).code, 5);
    QCOMPARE(m_fixture.snapshot(), before);
    QVERIFY(m_fixture.nobodyReceivedSince(from));

    // The administrator's calendar is made only after the checks on gina's refusal, since its
    // first save may add rows and pushes.
    const QVariantMap adminCalendar{{"guid", ensureUserCalendar("admin")}};
    // Only the calendar is exchanged; the tag and the empty guid stay, so the administrator sends
    // the same new event that was refused to gina.
    event.insert("calendar", adminCalendar);
    QCOMPARE(save("admin", event).code, 0);
    // A count of one shows both that the tag was made now and that the refused save had not left
    // one behind.
    QCOMPARE(m_fixture.cell(QStringLiteral("SELECT COUNT(*) FROM entity_data e JOIN field_name_data n ON"
                                           " n.entity_id = e.entity_id JOIN types_entity t ON t.id = e.entity_type"
                                           " WHERE t.entity_type = 'tag' AND n.field_value = 'brand new tag'")),
             QStringLiteral("1"));
}

// The expected lists follow the order of Sessions. In the first row aberg subscribes to the
// project's calendar, owner to the all-projects calendar, and admin is added as the requester. In
// the second gina is both subscriber and requester and appears once. With no subscriber on either
// calendar all five sessions are told.
void TestCalendarWrite::deleteReachesSubscribersAndRequester_data()
{
    QTest::addColumn<QString>("deleter");
    // Subscribers of the project's calendar and of the all-projects calendar.
    QTest::addColumn<QStringList>("projectSubscribers");
    QTest::addColumn<QStringList>("allProjectsSubscribers");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("subscribers and requester") << "admin" << QStringList{"aberg"} << QStringList{"owner"}
                                               << QStringList{"admin", "aberg", "owner"};
    QTest::newRow("requester among them") << "gina" << QStringList{"gina"} << QStringList() << QStringList{"gina"};
    QTest::newRow("no subscribers: everyone") << "admin" << QStringList() << QStringList() << Sessions;
}

void TestCalendarWrite::deleteReachesSubscribersAndRequester()
{
    QFETCH(QString, deleter);
    QFETCH(QStringList, projectSubscribers);
    QFETCH(QStringList, allProjectsSubscribers);
    QFETCH(QStringList, expected);
    const QString name = QStringLiteral("to delete %1").arg(QTest::currentDataTag());
    QCOMPARE(save("admin", eventRecord(projectCalendar("Q"), name)).code, 0);
    const QString event = eventNamed(name);
    QVERIFY(!event.isEmpty());
    // Both calendars are set in each row, also to an empty list, because the subscribers of the
    // previous row are still stored.
    QVERIFY(setSubscribers(guid("calendar Q"), projectSubscribers));
    QVERIFY(setSubscribers(guid("all projects"), allProjectsSubscribers));

    // Taken after the save, so its own SavedEvent pushes are not mistaken for those of the delete.
    const QMap<QString, int> from = m_fixture.settle();
    QCOMPARE(ask(deleter, "CalendarDeleteEvent", {{"guid", event}}).code, 0);
    // A delete marks the row and keeps it, so the event can still be found by its guid.
    QCOMPARE(cell(QStringLiteral("SELECT deleted FROM entity_data WHERE guid = '%1'").arg(event)), QStringLiteral("1"));
    // Waits until the expected sessions have their push. The exact comparison below then also
    // fails if a session outside the list got one.
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const QString& session : expected) {
                if (m_fixture.pushesSince(session, from.value(session), SavedEvent).isEmpty())
                    return false;
            }
            return true;
        },
        Wait));
    QCOMPARE(receivers(from, SavedEvent), expected);
    QCOMPARE(m_fixture.pushesSince(expected.constFirst(), from.value(expected.constFirst()), SavedEvent)
                 .constFirst()
                 .value("requestUserGuid"),
             QVariant(guid(deleter)));
}

// A missing guid is answered with 3 and a message. A guid that names no event, be it a calendar, a
// task or nothing known, is answered with 5.
void TestCalendarWrite::deleteRefusals_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no guid") << QVariantMap() << 3 << "Missing guid";
    QTest::newRow("a calendar") << QVariantMap{{"guid", "marker"}} << 5 << QString();
    QTest::newRow("a task") << QVariantMap{{"guid", "TP"}} << 5 << QString();
    QTest::newRow("unknown") << QVariantMap{{"guid", TaskServerFixture::unknownGuid()}} << 5 << QString();
}

void TestCalendarWrite::deleteRefusals()
{
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);
    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    const RawAnswer answer = ask("admin", "CalendarDeleteEvent", params);
    QCOMPARE(answer.code, code);
    // An empty message in the row means that only the code is checked.
    if (!message.isEmpty())
        QCOMPARE(answer.message, message);
    QCOMPARE(m_fixture.snapshot(), before);
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

// Covers a write that succeeds, one that is refused for a read-only property and one without its
// list of objects.
void TestCalendarWrite::setPropertiesWritesAndAnnounces()
{
    const QString calendar = ensureUserCalendar("gina");
    const QMap<QString, int> from = m_fixture.settle();
    QCOMPARE(ask("gina", "CalendarSetProperties",
                 {{"objects", QVariantList{QVariantMap{{"guid", calendar}, {"name", "Gina's days"},
                                                       {"annotation", "mine"}}}}})
                 .code,
             0);
    QCOMPARE(cell(QStringLiteral("SELECT field_value FROM field_name_data JOIN entity_data USING (entity_id) WHERE"
                                 " guid = '%1'").arg(calendar)),
             QStringLiteral("Gina's days"));
    // Unlike the delete of an event, this reaches all sessions, even that of the user who can only
    // log in.
    for (const QString& session : Sessions)
        QVERIFY(m_fixture.waitForGuid(session, from.value(session), CalendarModified, calendar));
    QCOMPARE(m_fixture.pushesSince("none", from.value("none"), CalendarModified).constFirst().value("requestUserGuid"),
             QVariant(guid("gina")));
    // A read-only property of the calendar fails the request.
    const QString before = m_fixture.snapshot();
    // Only the failure is required here, not a certain code; the snapshot shows that nothing was
    // written.
    QVERIFY(ask("gina", "CalendarSetProperties",
                {{"objects", QVariantList{QVariantMap{{"guid", calendar}, {"class", "public"}}}}})
                .code
            != 0);
    QCOMPARE(m_fixture.snapshot(), before);
    // "objects" missing.
    QCOMPARE(ask("gina", "CalendarSetProperties", {}).code, 3);
}

// A new calendar colour is passed on to an event only if it is still to come and had the
// calendar's old colour. Going from 0000ff to ff0000, the blue event of 2100 turns red, the green
// one of 2100 stays 00ff00 and the blue one of 2000 stays 0000ff.
void TestCalendarWrite::colourChangeRecoloursUpcomingEvents()
{
    const QString calendar = ensureUserCalendar("aberg");
    const QVariantMap target{{"guid", calendar}};
    // Sets the old colour explicitly, so the test does not depend on what the calendar had before.
    // The events saved below match it unless they are given another.
    QCOMPARE(ask("aberg", "CalendarSetProperties",
                 {{"objects", QVariantList{QVariantMap{{"guid", calendar}, {"color", "0000ff"}}}}})
                 .code,
             0);
    QVariantMap ownColour = eventRecord(target, "upcoming own colour", "2100-02-01T09:00:00Z", "2100-02-01T10:00:00Z");
    ownColour.insert("color", "00ff00");
    QCOMPARE(save("aberg", eventRecord(target, "upcoming", "2100-02-01T09:00:00Z", "2100-02-01T10:00:00Z")).code, 0);
    QCOMPARE(save("aberg", ownColour).code, 0);
    QCOMPARE(save("aberg", eventRecord(target, "past", "2000-02-01T09:00:00Z", "2000-02-01T10:00:00Z")).code, 0);

    QCOMPARE(ask("aberg", "CalendarSetProperties",
                 {{"objects", QVariantList{QVariantMap{{"guid", calendar}, {"color", "ff0000"}}}}})
                 .code,
             0);
    QCOMPARE(colourOf(calendar), QStringLiteral("ff0000"));
    QCOMPARE(colourOf(eventNamed("upcoming")), QStringLiteral("ff0000"));
    QCOMPARE(colourOf(eventNamed("upcoming own colour")), QStringLiteral("00ff00"));
    QCOMPARE(colourOf(eventNamed("past")), QStringLiteral("0000ff"));
}

// In the first row gina writes to a calendar that is not hers. In the other two aberg may write
// the first object, but a second one fails and must take the first down with it. A negative code
// stands for a failure whose exact number is left open.
void TestCalendarWrite::colourChangeFollowsOnlyACommittedWrite_data()
{
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QVariantMap>("companion");
    QTest::addColumn<int>("code");
    QTest::newRow("another user calendar") << "gina" << QVariantMap() << 6;
    QTest::newRow("refused companion") << "aberg" << QVariantMap{{"guid", "gina calendar"}, {"name", "taken"}} << 6;
    QTest::newRow("read-only companion") << "aberg" << QVariantMap{{"guid", "marker"}, {"class", "public"}} << -2;
}

void TestCalendarWrite::colourChangeFollowsOnlyACommittedWrite()
{
    QFETCH(QString, requester);
    QFETCH(QVariantMap, companion);
    QFETCH(int, code);
    // The rows are built before this body runs and name the calendar by this label, so it has to
    // be registered before the request is sent.
    m_account.insert("gina calendar", ensureUserCalendar("gina"));
    const QString calendar = ensureUserCalendar("aberg");
    const QString event = QStringLiteral("kept colour %1").arg(QTest::currentDataTag());
    const QVariantMap record = eventRecord({{"guid", calendar}}, event, "2100-03-01T09:00:00Z", "2100-03-01T10:00:00Z");
    QCOMPARE(save("aberg", record).code, 0);
    const QString colour = colourOf(calendar);
    // Gives the event the calendar's present colour, whatever earlier tests made of it; ff0000 is
    // stored as 16711680. Only an event in the calendar's colour would be recoloured, so without
    // this step the check at the end would pass even if the follow-up had run.
    QVERIFY(SqlRows::run(m_db, "UPDATE field_color_data SET field_value = ? WHERE entity_id = (SELECT entity_id FROM"
                               " entity_data WHERE guid = ?)", {colour.toInt(nullptr, 16), eventNamed(event)}));

    // The permitted change comes first in the list, so the refused companion is met after it.
    QVariantList objects{QVariantMap{{"guid", calendar}, {"color", "123456"}}};
    if (!companion.isEmpty())
        objects << companion;
    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    const int answer = ask(requester, "CalendarSetProperties", {{"objects", objects}}).code;
    // For the open case any answer other than 0 and -1 will do.
    if (code >= 0)
        QCOMPARE(answer, code);
    else
        QVERIFY(answer != 0 && answer != -1);
    QCOMPARE(m_fixture.snapshot(), before);
    QCOMPARE(colourOf(eventNamed(event)), colour);
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

// The calendar's new name is made of first and last name, or of the one that is left, without a
// stray space. With both empty the user name takes their place. Writing the names already stored,
// or being refused, leaves the calendar as it was.
void TestCalendarWrite::userRenameFollowsACommittedWrite_data()
{
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QVariantMap>("object");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("calendarName");
    const QString unchanged = QStringLiteral("Calendar of Anna");
    QTest::newRow("first name") << "aberg" << QVariantMap{{"firstname", "Anja"}} << 0 << "Anja Berg";
    QTest::newRow("last name, by the administrator") << "admin" << QVariantMap{{"lastname", "Neu"}} << 0 << "Anna Neu";
    QTest::newRow("no last name") << "aberg" << QVariantMap{{"lastname", ""}} << 0 << "Anna";
    QTest::newRow("no names: user name") << "aberg" << QVariantMap{{"firstname", ""}, {"lastname", ""}} << 0 << "aberg";
    QTest::newRow("names as stored") << "aberg" << QVariantMap{{"firstname", "Anna"}, {"lastname", "Berg"}} << 0
                                     << unchanged;
    QTest::newRow("refused write") << "none" << QVariantMap{{"firstname", "Nina"}} << 6 << unchanged;
}

void TestCalendarWrite::userRenameFollowsACommittedWrite()
{
    QFETCH(QString, requester);
    QFETCH(QVariantMap, object);
    QFETCH(int, code);
    QFETCH(QString, calendarName);
    const QString calendar = ensureUserCalendar("aberg");
    // Each row starts again from Anna Berg, since the rows before it have changed the same user.
    QVERIFY(m_account.setText(m_db, "field_firstname_data", "aberg", "Anna"));
    QVERIFY(m_account.setText(m_db, "field_lastname_data", "aberg", "Berg"));
    // This name is one the follow-up would not produce from Anna Berg. If it is still there
    // afterwards, the calendar was not renamed, not even to "Anna Berg".
    QVERIFY(SqlRows::run(m_db, "UPDATE field_name_data SET field_value = 'Calendar of Anna' WHERE entity_id ="
                               " (SELECT entity_id FROM entity_data WHERE guid = ?)", {calendar}));

    // The user written to is aberg in each row; only the requester and the fields differ.
    object.insert("guid", guid("aberg"));
    const QMap<QString, int> from = m_fixture.settle();
    // The request goes to the user module, not the calendar module, so the rename of the calendar
    // seen below is purely a consequence of it.
    QCOMPARE(m_fixture.peer(requester)
                 .ask(QStringLiteral("UserServer"), QStringLiteral("UserSetProperties"),
                      {{"objects", QVariantList{object}}})
                 .code,
             code);
    QCOMPARE(cell(QStringLiteral("SELECT field_value FROM field_name_data JOIN entity_data USING (entity_id) WHERE"
                                 " guid = '%1'").arg(calendar)),
             calendarName);
    // The rows that expect no rename end here: nothing may be announced, even where the write
    // itself was answered with 0.
    if (calendarName == QLatin1String("Calendar of Anna")) {
        QVERIFY(m_fixture.nobodyReceivedSince(from));
        return;
    }
    QVERIFY(m_fixture.waitForGuid("gina", from.value("gina"), CalendarModified, calendar));
    // The push names whoever sent the request, which is the administrator in the row for the last
    // name and not the calendar's user.
    QCOMPARE(m_fixture.pushesSince("gina", from.value("gina"), CalendarModified).constFirst().value("requestUserGuid"),
             QVariant(guid(requester)));
}

QTEST_MAIN(TestCalendarWrite)
#include "tst_calendarwrite.moc"
