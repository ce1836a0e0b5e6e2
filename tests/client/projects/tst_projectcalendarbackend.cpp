// The project calendar against the real server (a TaskAccount; tasks of P with planning dates):
// the tasks' dates become events named "(id) name" with the start and due signs; moving one
// stores new dates, deleting one clears the dates it shows; an event saved with a task spawns
// the task into the project; an edit counts as done only on the server's confirmation.

#include "calendar/calendarcontroller.h"
#include "foundation/asyncresult.h"
#include "framework/responsetext.h"
#include "projects/openproject.h"
#include "projects/projectcalendarbackend.h"
#include "projects/wbslinetree.h"
#include "protocol/dispatchresult.h"
#include "support/asyncoutcome.h"
#include "support/calendaraccount.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
// The module is registered under this name in initTestCase, and refusedMoveKeepsTheStoredDates
// addresses it by the same name; the two have to agree.
const QString Faults = QStringLiteral("ProjectCalendarFaults");
const QString Rocket = QStringLiteral("\U0001F680");
const QString Flag = QStringLiteral("\U0001F3C1");

// The planning dates each task starts a test with (UTC wire texts; empty: none).
struct PlannedDates
{
    // Serves twice: as the fixture's key to the task's guid and as the name the event is expected
    // to show after the number.
    const char* label;
    // None is written as "", not as a null pointer, because setDates reads the first character to
    // decide whether to send a date.
    const char* start;
    const char* due;
};
// The server keeps no due date before the start; TBack's start is moved past it in the file.
const PlannedDates Planned[] = {{"TBoth", "2027-05-03 08:00:00", "2027-05-05 16:00:00"},
                                {"TStart", "2027-05-10 09:00:00", ""},
                                {"TDue", "", "2027-05-12 17:00:00"},
                                {"TBack", "2027-05-16 12:00:00", "2027-05-18 12:00:00"},
                                {"TNone", "", ""}};
// Two days after TBack's due date of 2027-05-18 12:00:00. The "due before start" row gets its
// duration of minus two days from this gap, so a change here has to be followed there.
const char* const BackStart = "2027-05-20 12:00:00";

// One calendar page of gina's: the controller in UTC over May 2027, P's editor and tree, the
// backend fed by them.
struct ShownCalendar
{
    explicit ShownCalendar(OrvoSession& session)
    {
        // With the page in UTC, a time entered in a test and the text stored for it agree without
        // an offset: 2027-05-04T08:00:00 is stored as 2027-05-04 08:00:00.
        controller.setTimezoneFromString(QStringLiteral("UTC"));
        controller.configureRangeAroundDate(QStringLiteral("2027-05-01"), QStringLiteral("month"));
        tree.setSession(&session);
        project.setSession(&session);
        backend.setSession(&session);
        backend.setController(&controller);
        backend.setWbsLineTree(&tree);
    }

    // Shows the project; true once its four dated tasks are events and nothing is pending.
    bool show(const QString& projectGuid)
    {
        // The project is given its guid before the backend receives it, and the tree is loaded
        // last, so that the backend already knows both when the tasks come in.
        project.setProjectGuid(projectGuid);
        backend.setProject(&project);
        // A successful outcome covers the tree itself, not the numbers and names of its tasks,
        // hence the second wait below. A failed load returns at once instead of using up that wait
        // as well.
        if (!outcomeOf(tree.load(projectGuid), Wait).success)
            return false;
        // The tasks' numbers and names arrive after the tree, and the events follow them.
        return QTest::qWaitFor(
            [this] {
                // Idle objects alone do not tell that the names have arrived, so the events are
                // counted too. Four stands for TBoth, TStart, TDue and TBack; TNone has no dates.
                // The count is exact: another dated task in P, or one of the four without its
                // dates, makes show() time out and return false.
                return !tree.busyObject()->isBusy() && !backend.busyObject()->isBusy() && namedEvents() == 4;
            },
            Wait);
    }

    // An event whose name begins with "(0)" belongs to a task whose number is still unknown. It is
    // left out, so the result climbs to the number of dated tasks as the numbers arrive.
    int namedEvents() const
    {
        int named = 0;
        for (const QString& guid : backend.taskDateEventGuids()) {
            if (!controller.eventFromGuid(guid).name().startsWith(QLatin1String("(0)")))
                ++named;
        }
        return named;
    }

    // The guid of the task-date event of the task; empty when none was built.
    QString eventOf(const QString& taskGuid) const
    {
        // The mapping leads from an event to its task, so the reverse direction is a search
        // through the task-date events. The tests ask again after a reload instead of keeping an
        // event guid from before it.
        for (const QString& guid : backend.taskDateEventGuids()) {
            if (backend.eventMapping(guid).value("guid").toString() == taskGuid)
                return guid;
        }
        return QString();
    }

    // Members are destroyed in reverse order, so the backend goes first, while the project, the
    // tree and the controller it was given pointers to still exist. Keep the backend last.
    CalendarController controller;
    WbsLineTree tree;
    OpenProject project;
    ProjectCalendarBackend backend;
};

} // namespace

// The test functions share one server, one database and gina's one login. Planning dates are put
// back before each test, but other data stays: the task spawned by
// eventWithTaskSpawnsItIntoTheProject is still in P for the tests after it. Each test builds its
// own calendar page, so no client-side events carry over.
class tst_ProjectCalendarBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls this before each test function and again before each data row, so a row that
    // moves or clears dates does not affect the next one.
    void init();
    void cleanupTestCase();

    void taskDatesAreEvents_data();
    void taskDatesAreEvents();
    void movedEventStoresTheDates_data();
    void movedEventStoresTheDates();
    void refusedMoveKeepsTheStoredDates();
    void deletedEventClearsTheDates_data();
    void deletedEventClearsTheDates();
    void eventWithTaskSpawnsItIntoTheProject();
    void refusedSaveIsReported();
    void dateEventTakesTheDisplayZone();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // Usable from the login in initTestCase until cleanupTestCase; outside that span m_gina is
    // null.
    OrvoSession& session() { return m_gina->session; }
    void setDates(const PlannedDates& dates);
    // The stored planning date of the labelled task ("startdateestimated" or "duedate"), as the
    // wire text; empty for none.
    QString storedDate(const QString& field, const QString& label) const;

    // Declared first and therefore destroyed last, so the directory outlives the fixture and the
    // session.
    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    // A pointer, because the session is created only once the server runs and has to be gone
    // before the server stops.
    std::unique_ptr<DesktopSession> m_gina;
};

void tst_ProjectCalendarBackend::initTestCase()
{
    // A null result means that nothing is missing; otherwise the text becomes the reason for
    // skipping. A skip in initTestCase skips the test functions too, and m_gina is then still null
    // when cleanupTestCase resets it, which does nothing.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    // The setup is filled in before start(). The admin session named here is the peer through
    // which setDates writes the planning dates.
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    // Adds a module with the FailNextFunction to the server's own, so that a test can make a
    // chosen database write fail while the real server code handles the request.
    m_fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    QVERIFY(m_fixture.start());
    // Only the tasks are created here; their dates come from init(), which has to set them again
    // for each test anyway.
    for (const PlannedDates& dates : Planned)
        QVERIFY(m_fixture.addTask(dates.label, QStringLiteral("P")));
    m_gina = std::make_unique<DesktopSession>();
    m_gina->useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    QVERIFY(m_gina->login());
}

void tst_ProjectCalendarBackend::init()
{
    // The dates go through the server first and the statement below comes second. It is an UPDATE,
    // so it needs the start date that setDates has stored for TBack, and in the other order
    // setDates would overwrite the moved start with 2027-05-16.
    for (const PlannedDates& dates : Planned)
        setDates(dates);
    // Guids of the server's and a date of the test's own: safe in the statement.
    QVERIFY(SqlRows::run(m_fixture.database(),
                         QStringLiteral("UPDATE field_startdateestimated_data SET field_value = ? WHERE entity_id IN"
                                        " (SELECT r.field_value_id FROM field_relative_data r JOIN entity_data t"
                                        " ON t.entity_id = r.entity_id WHERE t.guid = ?)"),
                         {QString::fromLatin1(BackStart), guid("TBack")}));
    // An UPDATE that matches no row is no SQL error, so the value is read back to prove that the
    // start was really moved.
    QCOMPARE(storedDate("startdateestimated", "TBack"), QString::fromLatin1(BackStart));
}

void tst_ProjectCalendarBackend::cleanupTestCase()
{
    // The client session ends while its server is still running; stopping the server first would
    // cut the connection under it.
    m_gina.reset();
    m_fixture.stop();
}

void tst_ProjectCalendarBackend::setDates(const PlannedDates& dates)
{
    // The start goes before the due date. From the second test on, TBack still has its start of
    // 2027-05-20 from the last init(); its due date of 2027-05-18 would lie before that, which the
    // server does not keep. Setting the start back to 2027-05-16 first makes room for it.
    const std::pair<const char*, const char*> functions[] = {{"ControllingSetEstimatedStartDate", dates.start},
                                                             {"ControllingSetDueDate", dates.due}};
    for (const auto& function : functions) {
        QVariantMap params{{"srcObjGuid", guid(dates.label)}};
        // Only the object's guid clears the date.
        if (*function.second)
            params.insert("dateTime", QString::fromLatin1(function.second));
        // QCOMPARE returns from setDates alone, so init() goes on with the next task. The failure
        // is recorded all the same, and Qt Test does not run a test function whose init() failed.
        QCOMPARE(m_fixture.peer("admin").ask("ControllingServer", function.first, params).code, 0);
    }
}

// Reads the database directly, so the result does not depend on what the client shows. A row in
// field_relative_data links the task's entity to the entity holding the value, and the field name
// selects the table: "duedate" reads field_duedate_data.
QString tst_ProjectCalendarBackend::storedDate(const QString& field, const QString& label) const
{
    // The field names and guids are the test's own: safe in the statement.
    return m_fixture.cell(QStringLiteral("SELECT d.field_value FROM field_%1_data d JOIN field_relative_data r"
                                         " ON r.field_value_id = d.entity_id JOIN entity_data t"
                                         " ON t.entity_id = r.entity_id WHERE t.guid = '%2'")
                              .arg(field, guid(label)));
}

void tst_ProjectCalendarBackend::taskDatesAreEvents_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("decorationStart");
    QTest::addColumn<QString>("decorationEnd");
    // The arrays are compared in order, so startDate has to come before dueDate.
    QTest::addColumn<QJsonArray>("flags");

    const auto at = [](const char* text) { return QDateTime::fromString(text, Qt::ISODate).toUTC(); };
    // From 2027-05-03 08:00 to 2027-05-05 16:00 is two days and eight hours, which makes 201600
    // seconds. The due date is the exact end here; the last-second rule applies when an event is
    // moved.
    QTest::newRow("both") << "TBoth" << at("2027-05-03T08:00:00Z") << qint64(2 * 86400 + 8 * 3600) << Rocket << Flag
                          << QJsonArray{"startDate", "dueDate"};
    // A single date has no length of its own, so the event gets half an hour, 1800 seconds, from
    // that date on.
    QTest::newRow("start only") << "TStart" << at("2027-05-10T09:00:00Z") << qint64(1800) << Rocket << ""
                                << QJsonArray{"startDate"};
    // The event begins at the due date and runs half an hour past it; it does not end there.
    QTest::newRow("due only") << "TDue" << at("2027-05-12T17:00:00Z") << qint64(1800) << "" << Flag
                              << QJsonArray{"dueDate"};
    // From 2027-05-20 12:00 back to 2027-05-18 12:00 is minus 172800 seconds. The event keeps its
    // start at the start date and takes the negative duration; the two dates are not swapped.
    QTest::newRow("due before start") << "TBack" << at("2027-05-20T12:00:00Z") << qint64(-2 * 86400) << Rocket
                                      << Flag << QJsonArray{"startDate", "dueDate"};
}

void tst_ProjectCalendarBackend::taskDatesAreEvents()
{
    QFETCH(QString, label);
    QFETCH(QDateTime, start);
    QFETCH(qint64, duration);
    QFETCH(QString, decorationStart);
    QFETCH(QString, decorationEnd);
    QFETCH(QJsonArray, flags);

    ShownCalendar shown(session());
    QVERIFY(shown.show(guid("P")));
    const QString eventGuid = shown.eventOf(guid(label));
    QVERIFY(!eventGuid.isEmpty());
    const AppServer::CalendarEvent event = shown.controller.eventFromGuid(eventGuid);
    // Takes "(id) name" apart. The id has to be above 0, since "(0)" is what an event shows before
    // the task's number has arrived.
    const QRegularExpressionMatch name = QRegularExpression("^\\((\\d+)\\) (.*)$").match(event.name());
    QVERIFY2(name.hasMatch() && name.captured(1).toInt() > 0, qPrintable(event.name()));
    QCOMPARE(name.captured(2), label);
    QCOMPARE(event.startDateTime(), start);
    QCOMPARE(event.duration(), duration);
    QCOMPARE(event.decorationStart(), decorationStart);
    QCOMPARE(event.decorationEnd(), decorationEnd);
    QCOMPARE(event.calendar().module(), QStringLiteral("wbs"));
    QCOMPARE(shown.backend.eventMapping(eventGuid).value("flags").toArray(), flags);
    // A task without dates gives no event; an ordinary event has no mapping.
    QVERIFY(shown.eventOf(guid("TNone")).isEmpty());
    // An unknown guid yields both keys with empty values, not an empty object, so a caller can
    // read them without checking for the keys.
    QCOMPARE(shown.backend.eventMapping(QStringLiteral("{unknown}")),
             (QJsonObject{{"guid", ""}, {"flags", QJsonArray()}}));
}

void tst_ProjectCalendarBackend::movedEventStoresTheDates_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("storedStart");
    QTest::addColumn<QString>("storedDue");

    // Both dates: the due date is the moved event's last second.
    QTest::newRow("both") << "TBoth" << "2027-05-04T08:00:00" << "2027-05-06T16:00:00" << "2027-05-04 08:00:00"
                          << "2027-05-06 15:59:59";
    // Only the start is stored; the event's end at 10:30 must not turn into a due date for a task
    // that had none.
    QTest::newRow("start only") << "TStart" << "2027-05-11T10:00:00" << "2027-05-11T10:30:00"
                                << "2027-05-11 10:00:00" << "";
    // The due date is taken from the event's start, 09:00, not from its end at 09:30, matching how
    // a due-only event is built. The start date stays empty.
    QTest::newRow("due only") << "TDue" << "2027-05-13T09:00:00" << "2027-05-13T09:30:00" << ""
                              << "2027-05-13 09:00:00";
}

void tst_ProjectCalendarBackend::movedEventStoresTheDates()
{
    QFETCH(QString, label);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, storedStart);
    QFETCH(QString, storedDue);

    ShownCalendar shown(session());
    QVERIFY(shown.show(guid("P")));
    QSignalSpy spawned(&shown.backend, &ProjectCalendarBackend::spawnedEvent);
    QSignalSpy failed(&shown.backend, &ProjectCalendarBackend::editFailed);
    // Created after show(), so the first load is not counted, and before the save, because the
    // reload may finish before or after spawnedEvent. The check below therefore accepts a load
    // already recorded or waits for one.
    QSignalSpy treeLoaded(&shown.tree, &LineTree::loaded);
    const QString eventGuid = shown.eventOf(guid(label));
    shown.controller.saveEvent(shown.controller.eventObject(eventGuid), {{"start", start}, {"end", end}}, {},
                               QStringLiteral("all"));
    // The signal comes with the server's confirmation, so the stored dates can be read right after
    // it without polling.
    QVERIFY(spawned.wait(Wait));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(storedDate("startdateestimated", label), storedStart);
    QCOMPARE(storedDate("duedate", label), storedDue);
    // The tree reads the stored dates again, and the events are built from them.
    QVERIFY(treeLoaded.count() > 0 || treeLoaded.wait(Wait));
    // The event is looked up again through its task, because the reload builds the events anew.
    // The entered text has no zone; the page is in UTC, hence the added Z.
    QCOMPARE(shown.controller.eventFromGuid(shown.eventOf(guid(label))).startDateTime(),
             QDateTime::fromString(start + "Z", Qt::ISODate));
}

void tst_ProjectCalendarBackend::refusedMoveKeepsTheStoredDates()
{
    ShownCalendar shown(session());
    QVERIFY(shown.show(guid("P")));
    QSignalSpy spawned(&shown.backend, &ProjectCalendarBackend::spawnedEvent);
    QSignalSpy failed(&shown.backend, &ProjectCalendarBackend::editFailed);
    // The due date's write fails on the server; the request changes nothing.
    QCOMPARE(ServerPeer::askOn(session(), Faults, "FailNext", {{"fragment", "field_duedate_data"}, {"count", 1}}).code,
             0);
    // The failure was armed after show() and just before this save, for one statement touching
    // field_duedate_data. The start date's write is not made to fail, so an unchanged start below
    // shows that the request is undone as a whole.
    const QString eventGuid = shown.eventOf(guid("TBoth"));
    shown.controller.saveEvent(shown.controller.eventObject(eventGuid),
                               {{"start", "2027-05-04T08:00:00"}, {"end", "2027-05-06T16:00:00"}}, {},
                               QStringLiteral("all"));
    QVERIFY(failed.wait(Wait));
    QCOMPARE(failed.first().first().toString(), ResponseText::forCode(AppServer::DispatchResult::ExecError));
    QCOMPARE(spawned.count(), 0);
    // Neither date moved, and the calendar shows them again, not the refused move.
    QCOMPARE(storedDate("startdateestimated", "TBoth"), QStringLiteral("2027-05-03 08:00:00"));
    QCOMPARE(storedDate("duedate", "TBoth"), QStringLiteral("2027-05-05 16:00:00"));
    // Polled, because editFailed may arrive before the calendar has put the event back to its
    // stored start.
    QTRY_COMPARE_WITH_TIMEOUT(shown.controller.eventFromGuid(shown.eventOf(guid("TBoth"))).startDateTime(),
                              QDateTime::fromString("2027-05-03T08:00:00Z", Qt::ISODate), Wait);
    // Sets the failure count back to 0, since the tests that follow use the same server.
    QCOMPARE(ServerPeer::askOn(session(), Faults, "FailNext", {{"count", 0}}).code, 0);
}

void tst_ProjectCalendarBackend::deletedEventClearsTheDates_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("storedStart");
    QTest::addColumn<QString>("storedDue");

    // The three rows cover the shapes of a task-date event: both dates, start alone and due alone.
    // Each must end with neither date stored.
    QTest::newRow("both") << "TBoth" << "" << "";
    QTest::newRow("start only") << "TStart" << "" << "";
    QTest::newRow("due only") << "TDue" << "" << "";
}

void tst_ProjectCalendarBackend::deletedEventClearsTheDates()
{
    QFETCH(QString, label);
    QFETCH(QString, storedStart);
    QFETCH(QString, storedDue);

    ShownCalendar shown(session());
    QVERIFY(shown.show(guid("P")));
    QSignalSpy deleted(&shown.backend, &ProjectCalendarBackend::deletedEvent);
    const QString eventGuid = shown.eventOf(guid(label));
    shown.controller.deleteEvent(shown.controller.eventObject(eventGuid), {}, QStringLiteral("all"));
    QVERIFY(deleted.wait(Wait));
    // The signal names the deleted event by the event's guid, not by the guid of the task whose
    // dates were cleared.
    QCOMPARE(deleted.first().first().toJsonObject().value("guid").toString(), eventGuid);
    QCOMPARE(storedDate("startdateestimated", label), storedStart);
    QCOMPARE(storedDate("duedate", label), storedDue);
    // The other tasks keep theirs.
    QCOMPARE(storedDate("duedate", "TBack"), QStringLiteral("2027-05-18 12:00:00"));
}

void tst_ProjectCalendarBackend::eventWithTaskSpawnsItIntoTheProject()
{
    ShownCalendar shown(session());
    QVERIFY(shown.show(guid("P")));
    QSignalSpy spawnedTask(&shown.backend, &ProjectCalendarBackend::spawnedTask);
    QSignalSpy spawnedEvent(&shown.backend, &ProjectCalendarBackend::spawnedEvent);
    const QString name = QStringLiteral("Abnahme vorbereiten");
    // The empty guid makes this a new event. With spawnTask set, taskProject names the project
    // that is to receive the new task.
    const QJsonObject event{{"guid", ""},
                            {"name", name},
                            {"annotation", "Mit dem Kunden"},
                            {"calendar", QJsonObject{{"guid", shown.backend.attachedCalendar().guid()}}},
                            {"spawnTask", true},
                            {"taskProject", guid("P")}};
    shown.controller.saveEvent(event, {{"start", "2027-05-07T10:00:00"}, {"end", "2027-05-07T11:00:00"}}, {},
                               QStringLiteral("all"));
    QVERIFY(spawnedTask.wait(Wait));
    // A save that spawns a task reports itself through spawnedTask alone; spawnedEvent is left to
    // saves without one.
    QCOMPARE(spawnedEvent.count(), 0);
    // The same key changes its meaning on the way back: in the request taskProject held the
    // project's guid, in the result it holds the guid of the new task.
    const QString taskGuid = spawnedTask.first().first().toJsonObject().value("taskProject").toString();
    QVERIFY(!taskGuid.isEmpty());
    // Guids of the server's and names of the test's own: safe in the statements.
    QCOMPARE(m_fixture.cell(QStringLiteral("SELECT n.field_value FROM field_name_data n JOIN entity_data e"
                                           " ON e.entity_id = n.entity_id WHERE e.guid = '%1'")
                                .arg(taskGuid)),
             name);
    // linksFrom answers with labels, so the new task needs one in the account before it can be
    // found among P's children.
    m_fixture.account.insert(QStringLiteral("spawned"), taskGuid);
    QVERIFY(m_fixture.linksFrom("P", "child").contains(QStringLiteral("spawned")));
    // The event is stored, linked to the task.
    const QString eventGuid = CalendarAccount(m_fixture).eventNamed(name);
    QVERIFY(!eventGuid.isEmpty());
    // Looks for a link in the direction from the event to the task. Any number above zero will do.
    QCOMPARE(m_fixture.cell(QStringLiteral("SELECT COUNT(*) FROM field_relative_data r JOIN entity_data a"
                                           " ON a.entity_id = r.entity_id JOIN entity_data b"
                                           " ON b.entity_id = r.field_value_id WHERE a.guid = '%1' AND b.guid = '%2'")
                                .arg(eventGuid, taskGuid))
                 .toInt()
                 > 0,
             true);

    // The project has its calendar now: another page finds it and shows the event in it.
    const QString calendarGuid = CalendarAccount(m_fixture).calendarOf("P");
    QVERIFY(!calendarGuid.isEmpty());
    // A second page starts without anything the first one held, so what it shows must come from
    // the server. Its show() still expects exactly four task-date events, so the spawned task must
    // not have brought a planning date with it.
    ShownCalendar again(session());
    QVERIFY(again.show(guid("P")));
    // show() waits for the task-date events and not for ordinary ones such as this, so its arrival
    // is polled separately.
    QTRY_COMPARE_WITH_TIMEOUT(again.controller.eventFromGuid(eventGuid).name(), name, Wait);
    QCOMPARE(again.backend.attachedCalendar().guid(), calendarGuid);
    QCOMPARE(again.controller.eventFromGuid(eventGuid).calendar().guid(), calendarGuid);

    // An ordinary event is deleted on the server, the task stays.
    QSignalSpy deleted(&again.backend, &ProjectCalendarBackend::deletedEvent);
    again.controller.deleteEvent(again.controller.eventObject(eventGuid), {}, QStringLiteral("all"));
    QVERIFY(deleted.wait(Wait));
    QVERIFY(CalendarAccount(m_fixture).eventNamed(name).isEmpty());
    QVERIFY(m_fixture.linksFrom("P", "child").contains(QStringLiteral("spawned")));
}

void tst_ProjectCalendarBackend::refusedSaveIsReported()
{
    ShownCalendar shown(session());
    QVERIFY(shown.show(guid("P")));
    QSignalSpy spawned(&shown.backend, &ProjectCalendarBackend::spawnedEvent);
    QSignalSpy failed(&shown.backend, &ProjectCalendarBackend::editFailed);
    // A participant who is nobody: the server refuses the whole event.
    const QString name = QStringLiteral("Besprechung mit niemandem");
    // Without spawnTask this is a plain save, which would report success through spawnedEvent;
    // that is why this signal is the one that must stay silent.
    const QJsonObject event{{"guid", ""},
                            {"name", name},
                            {"participants", QJsonArray{TaskServerFixture::unknownGuid()}},
                            {"calendar", QJsonObject{{"guid", shown.backend.attachedCalendar().guid()}}}};
    shown.controller.saveEvent(event, {{"start", "2027-05-08T10:00:00"}, {"end", "2027-05-08T11:00:00"}}, {},
                               QStringLiteral("all"));
    QVERIFY(failed.wait(Wait));
    // The refusal is reported as a parameter error, unlike the failed write in
    // refusedMoveKeepsTheStoredDates, which comes back as an execution error.
    QCOMPARE(failed.first().first().toString(), ResponseText::forCode(AppServer::DispatchResult::ParameterError));
    QCOMPARE(spawned.count(), 0);
    QVERIFY(CalendarAccount(m_fixture).eventNamed(name).isEmpty());
}

void tst_ProjectCalendarBackend::dateEventTakesTheDisplayZone()
{
    // The backend stands alone here, without tree, project or controller: the date functions take
    // the task's guid directly and need just the session and, for the zone, a controller.
    ProjectCalendarBackend backend;
    backend.setSession(&session());
    // The time carries no zone, so its meaning depends on the controller's. The same object is
    // used for the start and the due date.
    const QJsonObject date{{"guid", ""}, {"dateTime", "2027-05-25T10:00:00"}, {"name", "Start"}};
    const AsyncOutcome start = outcomeOf(backend.setEstimatedStartDateEvent(guid("TNone"), date), Wait);
    // The call has to complete with a failure instead of staying pending, so finished and success
    // are checked separately.
    QVERIFY(start.finished);
    QVERIFY(!start.success);
    const AsyncOutcome due = outcomeOf(backend.setDueDateEvent(guid("TNone"), date), Wait);
    QVERIFY(due.finished);
    QVERIFY(!due.success);
    // Without a controller no zone says what the entered time means: nothing is stored.
    QCOMPARE(storedDate("startdateestimated", "TNone"), QString());
    QCOMPARE(storedDate("duedate", "TNone"), QString());

    CalendarController controller;
    controller.setTimezoneFromString(QStringLiteral("Europe/Berlin"));
    backend.setController(&controller);
    QVERIFY(outcomeOf(backend.setDueDateEvent(guid("TNone"), date), Wait).success);
    // Berlin is on summer time in May, two hours ahead of UTC, so the entered 10:00 is stored as
    // 08:00.
    QCOMPARE(storedDate("duedate", "TNone"), QStringLiteral("2027-05-25 08:00:00"));
    const AsyncOutcome read = outcomeOf(backend.getDueDateEvent(guid("TNone")), Wait);
    QVERIFY(read.success);
}

QTEST_MAIN(tst_ProjectCalendarBackend)
#include "tst_projectcalendarbackend.moc"
