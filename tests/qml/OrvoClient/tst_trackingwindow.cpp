// Time tracking as a user meets it in the window: started on an active task's row (a refused
// start says why there), the running effort shows in the shell's top bar and stops there; in the
// task editor the user's efforts are recorded by hand, corrected (a refused overlap shows its
// report and keeps what was typed), merged and deleted, while a colleague's efforts only show;
// input the editor cannot take is named at its field and never sent. Beside the list, the
// editor's recent activity groups the efforts by day, merges and deletes them, and its timeline
// shows a bar per effort, one of seconds too, that opens the effort when clicked. A stopped task's
// row shows the time booked today. The top bar names the running
// effort's task or project as it is named now: after a rename pushed from another client, and
// after one made while the connection was down.

#include "db/database.h"
#include "foundation/cryptoutil.h"
#include "projects/projectclient.h"
#include "support/connectedsession.h"
#include "support/sqlrows.h"
#include "support/taskaccount.h"
#include "support/testserver.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"
#include "tasks/taskclient.h"
#include "timetracking/timeeffortclient.h"

#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>

// Drives the program's window through WindowFixture against a real server and checks most steps
// twice: in what the window shows and in the rows read from the server's database. The account is
// filled before the server starts, and the test functions share that server and its data, so
// efforts one of them leaves behind are there for the next. They keep out of each other's way by
// recording on different days and tasks and by stopping or deleting what would disturb a later
// count. Most enter through openTaskEditor, which logs in and opens one task. The rename test
// instead starts its effort from a second session and renames either through another client or in
// the database of the stopped server.
class tst_TrackingWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void trackingStartsOnTaskRowAndStopsInShell();
    void effortsAreCorrectedInTaskEditor();
    void colleaguesEffortsOnlyShow();
    void unacceptableInputIsNamedAtField_data();
    void unacceptableInputIsNamedAtField();
    void recentActivityAndTimelineInTaskEditor();
    void windowClosesWithEffortEditorOpen();
    void runningEffortFollowsRename_data();
    void runningEffortFollowsRename();

private:
    // Logged in as aberg with the task's editor open; false when a step failed.
    bool openTaskEditor(WindowFixture& fixture, const QString& name, const QString& user = QStringLiteral("aberg"));
    // Scrolls the task editor until the item shows.
    void reveal(WindowFixture& fixture, const QString& objectName);
    // "begin-end" of every effort not deleted that begins on the local day (UTC texts of the
    // server), ordered by begin. Efforts are the entities of the type "timeEffort"; tasks have
    // start dates, too.
    QStringList storedSpans(const QDate& day) const;
    int storedEffortCount() const;
    // Efforts without an end.
    int storedRunningCount() const;
    // The server's UTC text of a local time on day.
    static QString utc(const QDate& day, const QString& time);
    static QString typed(const QDate& day, const QString& time);
    // Records a finished effort by hand in the open task editor; false when it did not close.
    bool record(WindowFixture& fixture, const QDate& day, const QString& begin, const QString& end);
    // The object names of the timeline's bars that show.
    static QStringList shownBars(const WindowFixture& fixture);
    // Starts Anna's tracking on label from a session of hers beside the window's.
    void startTrackingElsewhere(const QString& label);
    // The administrator's rename of the task or project label, answered.
    void renameElsewhere(const QString& label, const QString& name);
    // The server stopped and started again on its port, label renamed in its database meanwhile;
    // the window's session reconnects on its own.
    void renameWhileDisconnected(WindowFixture& fixture, const QString& label, const QString& name);

    // One server for all test functions; only renameWhileDisconnected stops it in between, and it
    // starts it again on the same port.
    TestServer m_server;
    // Gives the guid for a label used in initTestCase. The label stays the key even after the
    // entity has got another name on the server.
    TaskAccount m_account;
    // Taken once, so that what is recorded and what is queried mean the same day. A past day also
    // keeps times such as 11:00 out of the future at whatever hour the test runs, since the editor
    // refuses a begin that lies ahead.
    const QDate m_yesterday = QDate::currentDate().addDays(-1);
};

// Prepares the server, fills its database and only then starts it, so that the entities are there
// before the first client logs in.
void tst_TrackingWindow::initTestCase()
{
    // A skip here skips all the test functions, not just this one.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_server.prepare());
    const std::unique_ptr<AppServer::Database> db = TestServerSetup::accountDatabase(m_server, m_account);
    QVERIFY(db);
    // Estrich serves the tests of correcting, of a colleague's efforts and of refused input.
    // Dachstuhl stays apart from it because the activity test addresses days and rows by their
    // index, which efforts of other tests on the same task could shift.
    QVERIFY(m_account.addEntity(db.get(), QStringLiteral("Estrich"), TaskAccount::TaskType));
    QVERIFY(m_account.addChild(db.get(), QStringLiteral("P"), QStringLiteral("Estrich")));
    QVERIFY(m_account.addEntity(db.get(), QStringLiteral("Dachstuhl"), TaskAccount::TaskType));
    QVERIFY(m_account.addChild(db.get(), QStringLiteral("P"), QStringLiteral("Dachstuhl")));
    // One task for each way of renaming. The rename test first expects the top bar to show the
    // label itself, so a task that was renamed once cannot serve a second data row.
    for (const char* task : {"Schalung", "Bewehrung"}) {
        QVERIFY(m_account.addEntity(db.get(), QLatin1String(task), TaskAccount::TaskType));
        QVERIFY(m_account.addChild(db.get(), QStringLiteral("P"), QLatin1String(task)));
    }
    // An effort can run on a project directly, too; this one is for the data row that renames a
    // project.
    QVERIFY(m_account.addEntity(db.get(), QStringLiteral("Rohbau"), TaskAccount::ProjectType));
    QVERIFY(m_account.addChild(db.get(), QStringLiteral("P"), QStringLiteral("Rohbau")));
    QVERIFY(m_server.start());
}

// Finds the task by typing its name into the finder and opening the first hit. Each wait ends in
// false instead of a failed check, so the caller has to wrap the call in QVERIFY.
bool tst_TrackingWindow::openTaskEditor(WindowFixture& fixture, const QString& name, const QString& user)
{
    if (!fixture.open())
        return false;
    fixture.window()->resize(1400, 1000);
    if (!fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), user, TaskAccount::password())
        || !QTest::qWaitFor([&] { return fixture.item(QStringLiteral("tasks.page")) != nullptr; }))
        return false;
    fixture.click(QStringLiteral("tasks.tab.finder"));
    fixture.type(QStringLiteral("taskFinder.field"), name);
    // Row 0 has to show the wanted name before it is clicked; sooner it may be missing or belong
    // to an earlier state of the list.
    if (!QTest::qWaitFor([&] { return fixture.text(QStringLiteral("taskFinder.row.0.name")) == name; }, 10000))
        return false;
    fixture.click(QStringLiteral("taskFinder.row.0"));
    // The editor's own heading is the sign that the task has loaded, not merely that the row was
    // clicked.
    return QTest::qWaitFor([&] { return fixture.text(QStringLiteral("task.synopsis")) == name; }, 10000);
}

// Puts the item's upper edge at half the window's height, as far as the content can be scrolled. A
// failed check leaves only this helper: the test is marked as failed, but the caller goes on.
void tst_TrackingWindow::reveal(WindowFixture& fixture, const QString& objectName)
{
    QQuickItem* editor = fixture.item(QStringLiteral("openTasks.editor"));
    QVERIFY(editor);
    // The positions below are those of the moment, so the layout has to come to rest before they
    // are read.
    fixture.settle();
    QQuickItem* target = fixture.item(objectName);
    QVERIFY2(target, qPrintable(objectName));
    // How far the item lies below the middle: in a window 1000 high, an item at 1400 gives 900,
    // one at 300 gives -200 and scrolls back up.
    const qreal below = target->mapToScene(QPointF()).y() - fixture.window()->height() / 2;
    const qreal end = editor->property("contentHeight").toReal() - editor->height();
    // The target is held between the top and the last possible position. With contentY 200, 900 to
    // go and an end of 1000, the sum of 1100 becomes 1000. Content shorter than the editor gives a
    // negative end, which is raised to 0 so that the upper bound never falls below the lower one.
    editor->setProperty("contentY", qBound(0.0, editor->property("contentY").toReal() + below, qMax(0.0, end)));
    fixture.settle();
}

// Reads the database, not the window, and looks at the day alone: efforts of every user and task
// count. The start date is joined strictly and the finish date loosely, so an effort still running
// appears as its begin with a bare hyphen. The bounds are the local day in UTC; one hour ahead of
// UTC, 10 March runs from 9 March 23:00:00 to 10 March 22:59:00. Comparing and sorting as text
// works because the format goes from year down to second.
QStringList tst_TrackingWindow::storedSpans(const QDate& day) const
{
    // The date is the test's own ISO text.
    return SqlRows::shell(m_server.server()->config()->m_dbLocation,
                          QStringLiteral("SELECT s.field_value || '-' || IFNULL(f.field_value, '')"
                                         " FROM entity_data e JOIN field_startdate_data s ON s.entity_id = e.entity_id"
                                         " JOIN types_entity t ON t.id = e.entity_type AND t.entity_type = 'timeEffort'"
                                         " LEFT JOIN field_finishdate_data f ON f.entity_id = e.entity_id"
                                         " WHERE e.deleted = 0 AND s.field_value BETWEEN '%1' AND '%2'"
                                         " ORDER BY s.field_value;")
                              .arg(utc(day, QStringLiteral("00:00")), utc(day, QStringLiteral("23:59"))));
}

// Counts over all users, tasks and days, so callers compare it with a count taken before their own
// step. A query that yields no row reads as 0.
int tst_TrackingWindow::storedEffortCount() const
{
    return SqlRows::shell(m_server.server()->config()->m_dbLocation,
                          QStringLiteral("SELECT count(*) FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                                         " AND t.entity_type = 'timeEffort' WHERE e.deleted = 0;"))
        .value(0)
        .toInt();
}

// An effort counts as running both when it has no finish row and when that row holds an empty
// text. The count covers all users, so a test that expects exactly 1 needs every earlier test to
// have stopped its effort.
int tst_TrackingWindow::storedRunningCount() const
{
    return SqlRows::shell(m_server.server()->config()->m_dbLocation,
                          QStringLiteral("SELECT count(*) FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                                         " AND t.entity_type = 'timeEffort' LEFT JOIN field_finishdate_data f"
                                         " ON f.entity_id = e.entity_id WHERE e.deleted = 0"
                                         " AND IFNULL(f.field_value, '') = '';"))
        .value(0)
        .toInt();
}

// Reads the time as local on that day, with the day's own offset: one hour ahead of UTC, 08:00
// becomes 07:00:00. The text has to be hh:mm; anything else is no valid time, and QDateTime then
// takes midnight.
QString tst_TrackingWindow::utc(const QDate& day, const QString& time)
{
    return QDateTime(day, QTime::fromString(time, QStringLiteral("hh:mm")))
        .toUTC()
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The form the editor's fields take, such as 16.12.2026 09:30, in local time. The time is appended
// unread, so that an impossible one such as 25:00 reaches the field as it is.
QString tst_TrackingWindow::typed(const QDate& day, const QString& time)
{
    return day.toString(QStringLiteral("dd.MM.yyyy ")) + time;
}

void tst_TrackingWindow::trackingStartsOnTaskRowAndStopsInShell()
{
    WindowFixture fixture;
    QVERIFY(openTaskEditor(fixture, QStringLiteral("TP2")));
    // Efforts of other tests may be stored already, so everything below is measured against this
    // count.
    const int before = storedEffortCount();
    // Marking the task as active puts it in the list of the other tab, where its row is awaited
    // before anything on it is used.
    fixture.click(QStringLiteral("task.active"));
    fixture.click(QStringLiteral("tasks.tab.active"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("activeTasks.row.0.name")), QStringLiteral("TP2"), 10000);
    QVERIFY(!fixture.isOpen(QStringLiteral("runningEffort.stop")));

    // A tag no tag has is refused, and the row says so; nothing is tracked.
    fixture.click(QStringLiteral("activeTasks.row.0.tracking.options"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("activeTasks.row.0.tracking.popup")));
    fixture.type(QStringLiteral("activeTasks.row.0.tracking.comment"), QStringLiteral("Entwurf"));
    fixture.type(QStringLiteral("activeTasks.row.0.tracking.tag"), QStringLiteral("unbekannt"));
    fixture.click(QStringLiteral("activeTasks.row.0.tracking.submit"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("activeTasks.row.0.tracking.error"))
                                 .startsWith(QStringLiteral("Zeiterfassung nicht umgeschaltet: ")),
                             10000);
    // The refusal has been shown by now, so an effort stored despite it would be counted here.
    QCOMPARE(storedEffortCount(), before);
    QVERIFY(!fixture.isOpen(QStringLiteral("runningEffort.stop")));

    fixture.click(QStringLiteral("activeTasks.row.0.tracking.toggle"));
    // The name in the top bar is the sign that the start went through; the counts below are read
    // at once and rely on it.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("runningEffort.name")), QStringLiteral("TP2"), 10000);
    QVERIFY(fixture.isOpen(QStringLiteral("runningEffort.clock")));
    // Two digits each for hours, minutes and seconds; the booked time in the row is held to the
    // same form further down.
    const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY2(clock.match(fixture.text(QStringLiteral("runningEffort.clock"))).hasMatch(),
             qPrintable(fixture.text(QStringLiteral("runningEffort.clock"))));
    // The clock counts up without the server.
    const QString started = fixture.text(QStringLiteral("runningEffort.clock"));
    // The text carries seconds, so a running clock changes about once a second; 3 seconds leave
    // room for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("runningEffort.clock")) != started, 3000);
    QCOMPARE(storedEffortCount(), before + 1);
    QCOMPARE(storedRunningCount(), 1);
    QVERIFY(fixture.isOpen(QStringLiteral("activeTasks.row.0.tracking.clock")));

    // Asked while the effort runs, so that the controls which show only then are looked at, too.
    QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));

    fixture.click(QStringLiteral("runningEffort.stop"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("runningEffort.stop")), 10000);
    // Stopping ends the effort that was started: the total stays one above the beginning, and none
    // is left without an end.
    QCOMPARE(storedEffortCount(), before + 1);
    QCOMPARE(storedRunningCount(), 0);
    // Stopped, the row shows the time booked today, no longer counting.
    QTRY_VERIFY(!fixture.item(QStringLiteral("activeTasks.row.0.tracking.toggle"))
                     ->property("text").toString().contains(QChar(0x25A0)));
    // The square in the toggle's text stands for a running effort. Its absence shows that the row
    // has taken in the stop; a clock read earlier might still be counting.
    QVERIFY(fixture.isOpen(QStringLiteral("activeTasks.row.0.tracking.clock")));
    const QString booked = fixture.text(QStringLiteral("activeTasks.row.0.tracking.clock"));
    // Waiting for the top bar's clock to move let some time pass while the effort ran, so the
    // booked time must not be zero.
    QVERIFY2(clock.match(booked).hasMatch() && booked != QStringLiteral("00:00:00"), qPrintable(booked));
    // Longer than the clock's step of one second, so a clock that still counted would show another
    // text afterwards.
    QTest::qWait(1100);
    QCOMPARE(fixture.text(QStringLiteral("activeTasks.row.0.tracking.clock")), booked);
    QVERIFY(fixture.logOut());
}

// One chain of steps on a single day, each building on the spans the last one left: 08:00-09:00
// and 10:00-11:00 are recorded, the second is moved to 09:30-11:00, both are merged, and the
// result is deleted.
void tst_TrackingWindow::effortsAreCorrectedInTaskEditor()
{
    const QDate day = m_yesterday;
    WindowFixture fixture;
    QVERIFY(openTaskEditor(fixture, QStringLiteral("Estrich")));
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("task.efforts.create")));

    // Two efforts recorded by hand; the second is saved with Enter.
    reveal(fixture, QStringLiteral("task.efforts.create"));
    fixture.click(QStringLiteral("task.efforts.create"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("effortEditor")));
    fixture.type(QStringLiteral("effortEditor.begin"), typed(day, QStringLiteral("08:00")));
    fixture.type(QStringLiteral("effortEditor.end"), typed(day, QStringLiteral("09:00")));
    fixture.type(QStringLiteral("effortEditor.description"), QStringLiteral("Aufmass"));
    fixture.click(QStringLiteral("effortEditor.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("effortEditor")), 10000);
    // Compared once, without retrying: this counts on the editor closing only after the server has
    // stored the effort.
    QCOMPARE(storedSpans(day), QStringList{utc(day, "08:00") + '-' + utc(day, "09:00")});

    fixture.click(QStringLiteral("task.efforts.create"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("effortEditor")));
    fixture.type(QStringLiteral("effortEditor.begin"), typed(day, QStringLiteral("10:00")));
    fixture.type(QStringLiteral("effortEditor.end"), typed(day, QStringLiteral("11:00")));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("effortEditor")), 10000);
    const QStringList recorded{utc(day, "08:00") + '-' + utc(day, "09:00"), utc(day, "10:00") + '-' + utc(day, "11:00")};
    QCOMPARE(storedSpans(day), recorded);
    // The steps below address rows by index, so the list has to hold both efforts first.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("task.efforts.row.1")), 10000);

    // Moved into the first one's span: refused, the report above the editor, the typed times
    // kept, the server unchanged.
    reveal(fixture, QStringLiteral("task.efforts.row.0.edit"));
    fixture.click(QStringLiteral("task.efforts.row.0.edit"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("effortEditor")));
    // Row 0 is the later effort, since the list puts the latest first.
    QCOMPARE(fixture.text(QStringLiteral("effortEditor.begin")), typed(day, QStringLiteral("10:00")));
    // 08:30-11:00 would share the half hour until 09:00 with the first effort.
    fixture.type(QStringLiteral("effortEditor.begin"), typed(day, QStringLiteral("08:30")));
    fixture.click(QStringLiteral("effortEditor.save"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("overlap.dialog"), 10000));
    QCOMPARE(fixture.object(QStringLiteral("overlap.dialog"))->property("title").toString(),
             QStringLiteral("Fehler: Zeit kann nicht überlappend erfasst werden!"));
    // The report's tasks and efforts may fill in after the dialog has opened, hence the waits.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("overlap.task.0.name")), QStringLiteral("Estrich"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("overlap.task.0.effort.0")), 10000);
    QVERIFY(fixture.isOpen(QStringLiteral("effortEditor")));
    QCOMPARE(fixture.text(QStringLiteral("effortEditor.begin")), typed(day, QStringLiteral("08:30")));
    QCOMPARE(fixture.text(QStringLiteral("effortEditor.end")), typed(day, QStringLiteral("11:00")));
    QVERIFY(!fixture.text(QStringLiteral("effortEditor.error")).isEmpty());
    QCOMPARE(storedSpans(day), recorded);
    QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));

    // Corrected after the report, saved with Enter in the field.
    fixture.click(QStringLiteral("overlap.close"));
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("overlap.dialog")));
    // Only the begin is typed anew; the end of 11:00 is still in its field from before the
    // refusal. The span 09:30-11:00 now starts after the first one has ended at 09:00.
    fixture.type(QStringLiteral("effortEditor.begin"), typed(day, QStringLiteral("09:30")));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("effortEditor")), 10000);
    const QStringList corrected{utc(day, "08:00") + '-' + utc(day, "09:00"), utc(day, "09:30") + '-' + utc(day, "11:00")};
    QCOMPARE(storedSpans(day), corrected);

    // Escape drops what was typed.
    fixture.click(QStringLiteral("task.efforts.row.0.edit"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("effortEditor")));
    fixture.type(QStringLiteral("effortEditor.begin"), typed(day, QStringLiteral("09:45")));
    QTest::keyClick(fixture.window(), Qt::Key_Escape);
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("effortEditor")));
    // Still 09:30, not the 09:45 typed before Escape.
    QCOMPARE(storedSpans(day), corrected);

    // The two become one, which is then deleted after the question.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("task.efforts.row.0.merge")), 10000);
    // The merge belongs to the later effort's row and joins it with the earlier one.
    fixture.click(QStringLiteral("task.efforts.row.0.merge"));
    QTRY_COMPARE_WITH_TIMEOUT(storedSpans(day).size(), 1, 10000);
    // The merged effort has to begin with the earlier of the two; its end is not checked here.
    QVERIFY2(storedSpans(day).first().startsWith(utc(day, "08:00")), qPrintable(storedSpans(day).first()));
    // The server has merged already, but the list may lag behind. Deleting only once the second
    // row is gone makes sure that row 0 is the merged effort.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("task.efforts.row.1")), 10000);
    fixture.click(QStringLiteral("task.efforts.row.0.delete"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("task.efforts.deleteDialog")));
    fixture.click(QStringLiteral("task.efforts.deleteDialog.confirm"));
    // Efforts marked as deleted are left out of the spans. The day has to end up empty for later
    // tests as well: recentActivityAndTimelineInTaskEditor uses the same day, and storedSpans does
    // not tell tasks apart.
    QTRY_COMPARE_WITH_TIMEOUT(storedSpans(day), QStringList(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("task.efforts.row.0")), 10000);
    QVERIFY(fixture.logOut());
}

void tst_TrackingWindow::colleaguesEffortsOnlyShow()
{
    // No other test records on this day, so a count of exactly one is the colleague's effort. It
    // is left in the database afterwards.
    const QDate day = QDate::currentDate().addDays(-3);
    {
        // The colleague's window lives only in this block, so it is gone before the second user's
        // window opens.
        WindowFixture colleague;
        QVERIFY(openTaskEditor(colleague, QStringLiteral("Estrich"), QStringLiteral("gina")));
        QTRY_VERIFY(colleague.isOpen(QStringLiteral("task.efforts.create")));
        reveal(colleague, QStringLiteral("task.efforts.create"));
        colleague.click(QStringLiteral("task.efforts.create"));
        QVERIFY(colleague.waitUntilOpened(QStringLiteral("effortEditor")));
        colleague.type(QStringLiteral("effortEditor.begin"), typed(day, QStringLiteral("14:00")));
        colleague.type(QStringLiteral("effortEditor.end"), typed(day, QStringLiteral("15:00")));
        colleague.click(QStringLiteral("effortEditor.save"));
        QTRY_VERIFY_WITH_TIMEOUT(!colleague.isOpen(QStringLiteral("effortEditor")), 10000);
        // Her own row is hers to change.
        QTRY_VERIFY_WITH_TIMEOUT(colleague.isOpen(QStringLiteral("task.efforts.row.0.edit")), 10000);
        QVERIFY(colleague.logOut());
    }
    QCOMPARE(storedSpans(day).size(), 1);

    WindowFixture fixture;
    QVERIFY(openTaskEditor(fixture, QStringLiteral("Estrich")));
    // The row has to be there before its buttons are looked for, or their absence would prove
    // nothing. Row 0 is the colleague's because the correction test has deleted the other user's
    // efforts on this task.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("task.efforts.row.0.range")), 10000);
    for (const char* control : {"edit", "delete", "merge"})
        QVERIFY2(!fixture.isOpen(QStringLiteral("task.efforts.row.0.") + QLatin1String(control)), control);
    QVERIFY(fixture.logOut());
}

// Each row names the one field that must carry the message. The end has no day of its own: it is
// typed with the begin's day.
void tst_TrackingWindow::unacceptableInputIsNamedAtField_data()
{
    QTest::addColumn<QDate>("beginDay");
    QTest::addColumn<QString>("beginTime");
    QTest::addColumn<QString>("endTime");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    const QDate day = QDate::currentDate().addDays(-2);
    const QString unreadable = QStringLiteral("Bitte Datum und Uhrzeit wie 16.12.2026 09:30 eingeben.");
    // Without a colon the text is typed as it stands, with no date before it.
    QTest::newRow("begin unreadable") << day << "8 Uhr" << "09:00" << "effortEditor.begin" << unreadable;
    QTest::newRow("end unreadable") << day << "08:00" << "25:00" << "effortEditor.end" << unreadable;
    // Begin and end both lie ahead here, yet the message is expected at the begin.
    QTest::newRow("begin in the future") << QDate::currentDate().addDays(1) << "08:00" << "09:00"
                                         << "effortEditor.begin"
                                         << "Der Beginn darf nicht in der Zukunft liegen.";
    QTest::newRow("end before begin") << day << "09:00" << "08:00" << "effortEditor.end"
                                      << "Das Ende muss nach dem Beginn liegen.";
    // The limit itself: an effort of no length is refused like one that ends too early.
    QTest::newRow("end at begin") << day << "09:00" << "09:00" << "effortEditor.end"
                                  << "Das Ende muss nach dem Beginn liegen.";
}

void tst_TrackingWindow::unacceptableInputIsNamedAtField()
{
    QFETCH(QDate, beginDay);
    QFETCH(QString, beginTime);
    QFETCH(QString, endTime);
    QFETCH(QString, field);
    QFETCH(QString, message);
    WindowFixture fixture;
    QVERIFY(openTaskEditor(fixture, QStringLiteral("Estrich")));
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("task.efforts.create")));
    // The colleague's effort may be stored already, so the count is compared and not expected to
    // be zero.
    const int before = storedEffortCount();
    reveal(fixture, QStringLiteral("task.efforts.create"));
    fixture.click(QStringLiteral("task.efforts.create"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("effortEditor")));
    // The colon tells a time from free text: 08:00 gets the day put before it, while "8 Uhr" goes
    // into the field alone.
    const QString begin = beginTime.contains(QLatin1Char(':')) ? typed(beginDay, beginTime) : beginTime;
    fixture.type(QStringLiteral("effortEditor.begin"), begin);
    fixture.type(QStringLiteral("effortEditor.end"), typed(beginDay, endTime));
    fixture.click(QStringLiteral("effortEditor.save"));
    // The message's object name is the field's with a suffix, such as effortEditor.begin.message,
    // so this checks the place as well as the text.
    QTRY_COMPARE(fixture.text(field + QStringLiteral(".message")), message);
    QVERIFY(fixture.isOpen(QStringLiteral("effortEditor")));
    QCOMPARE(fixture.text(QStringLiteral("effortEditor.begin")), begin);
    // Nothing was sent: a create would have been stored by now or refused with its text.
    QCOMPARE(fixture.text(QStringLiteral("effortEditor.error")), QString());
    QCOMPARE(storedEffortCount(), before);
    // The modal editor is closed first, so that logging out can reach the shell.
    QTest::keyClick(fixture.window(), Qt::Key_Escape);
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("effortEditor")));
    QVERIFY(fixture.logOut());
}

// Needs the task editor open on a task. A refused effort leaves the effort editor showing, so a
// refusal comes back as false once the 10 seconds are over.
bool tst_TrackingWindow::record(WindowFixture& fixture, const QDate& day, const QString& begin, const QString& end)
{
    reveal(fixture, QStringLiteral("task.efforts.create"));
    fixture.click(QStringLiteral("task.efforts.create"));
    if (!fixture.waitUntilOpened(QStringLiteral("effortEditor")))
        return false;
    fixture.type(QStringLiteral("effortEditor.begin"), typed(day, begin));
    fixture.type(QStringLiteral("effortEditor.end"), typed(day, end));
    fixture.click(QStringLiteral("effortEditor.save"));
    return QTest::qWaitFor([&] { return !fixture.isOpen(QStringLiteral("effortEditor")); }, 10000);
}

// Walks the whole window for names that begin with the bars' prefix, which is followed by the
// effort's guid. A bar counts when it and its parents are visible; whether it is scrolled into
// view plays no part.
QStringList tst_TrackingWindow::shownBars(const WindowFixture& fixture)
{
    QStringList bars;
    fixture.walk([&bars](QQuickItem* item) {
        if (item->objectName().startsWith(QLatin1String("timeline.bar.")) && item->isVisible())
            bars << item->objectName();
    });
    return bars;
}

void tst_TrackingWindow::recentActivityAndTimelineInTaskEditor()
{
    const QDate day = m_yesterday;
    WindowFixture fixture;
    QVERIFY(openTaskEditor(fixture, QStringLiteral("Dachstuhl")));
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("task.efforts.create")));
    // The two efforts differ in length, so that the durations shown below tell their rows apart.
    QVERIFY(record(fixture, day, QStringLiteral("08:00"), QStringLiteral("09:00")));
    QVERIFY(record(fixture, day, QStringLiteral("09:30"), QStringLiteral("10:32")));
    // One of today, tracked for a moment.
    reveal(fixture, QStringLiteral("task.tracking.toggle"));
    fixture.click(QStringLiteral("task.tracking.toggle"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("runningEffort.stop")), 10000);
    fixture.click(QStringLiteral("runningEffort.stop"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("runningEffort.stop")), 10000);

    // Today above yesterday, the latest effort first.
    const QString today = QStringLiteral("task.activity.recent.day.0");
    const QString yesterday = QStringLiteral("task.activity.recent.day.1");
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(today + ".head").startsWith(QStringLiteral("Heute - ")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(yesterday + ".head").startsWith(QStringLiteral("Gestern - ")), 10000);
    // 09:30 to 10:32 is 62 minutes, and as the later effort it stands in row 0; the full hour from
    // 08:00 follows in row 1.
    QTRY_COMPARE(fixture.text(yesterday + ".row.0.duration"), QStringLiteral("01 h 02 m 00 s"));
    QCOMPARE(fixture.text(yesterday + ".row.1.duration"), QStringLiteral("01 h 00 m 00 s"));
    QVERIFY(!fixture.text(yesterday + ".row.0.user").isEmpty());
    QVERIFY(!fixture.isOpen(QStringLiteral("task.activity.recent.more")));

    // A bar per effort; a click on one opens it in the editor.
    reveal(fixture, QStringLiteral("timeline"));
    // The guid links an effort's row in the activity with its bar in the timeline. The row has to
    // exist when this is called, as its property is read right away.
    const auto barOf = [&](const QString& row) {
        return QStringLiteral("timeline.bar.") + fixture.object(row)->property("guid").toString();
    };
    const QString bar = barOf(yesterday + ".row.0");
    QTRY_VERIFY_WITH_TIMEOUT(shownBars(fixture).contains(bar), 10000);
    QVERIFY2(shownBars(fixture).contains(barOf(yesterday + ".row.1")),
             qPrintable(shownBars(fixture).join(QLatin1String(", "))));
    // Today's effort of seconds still leaves a mark to see.
    const QString moment = barOf(today + ".row.0");
    QTRY_VERIFY2_WITH_TIMEOUT(shownBars(fixture).contains(moment),
                              qPrintable(moment + QLatin1String(" among ") + shownBars(fixture).join(QLatin1String(", "))),
                              10000);
    // Drawn to scale, such an effort would vanish: with one day across the window's 1400 pixels, 5
    // seconds would be 0.08 pixels wide. The bar therefore needs a least width.
    QVERIFY2(fixture.item(moment)->width() >= 6, qPrintable(QString::number(fixture.item(moment)->width())));
    fixture.click(bar);
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("effortEditor")));
    // The begin shows that the click opened the effort whose bar was chosen, and not its neighbour
    // of 08:00.
    QCOMPARE(fixture.text(QStringLiteral("effortEditor.begin")), typed(day, QStringLiteral("09:30")));
    fixture.click(QStringLiteral("effortEditor.cancel"));
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("effortEditor")));
    QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));

    // Yesterday's two become one, which is then deleted after the question.
    reveal(fixture, yesterday + ".row.0.merge");
    fixture.click(yesterday + ".row.0.merge");
    QTRY_COMPARE_WITH_TIMEOUT(storedSpans(day).size(), 1, 10000);
    QVERIFY2(storedSpans(day).first().startsWith(utc(day, "08:00")), qPrintable(storedSpans(day).first()));
    // As in the correction test, the list has to catch up before row 0 is sure to be the merged
    // effort.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(yesterday + ".row.1"), 10000);
    reveal(fixture, yesterday + ".row.0.delete");
    fixture.click(yesterday + ".row.0.delete");
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("task.efforts.deleteDialog")));
    fixture.click(QStringLiteral("task.efforts.deleteDialog.confirm"));
    QTRY_COMPARE_WITH_TIMEOUT(storedSpans(day), QStringList(), 10000);
    // With its last effort the day's whole group goes, heading included, and not just the row.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(yesterday), 10000);
    QVERIFY(fixture.logOut());
}

void tst_TrackingWindow::windowClosesWithEffortEditorOpen()
{
    // The program ends with the editor open: the window and its page go while the modal
    // editor still shows.
    auto fixture = std::make_unique<WindowFixture>();
    QVERIFY(openTaskEditor(*fixture, QStringLiteral("Estrich")));
    reveal(*fixture, QStringLiteral("task.efforts.create"));
    fixture->click(QStringLiteral("task.efforts.create"));
    QVERIFY(fixture->waitUntilOpened(QStringLiteral("effortEditor")));
    // Destroyed at this point and without logging out. Nothing is checked afterwards: the test
    // passes when taking the window down does not crash.
    fixture.reset();
}

// Tracks in a session that ends with this function, while the effort runs on at the server. A
// failed check returns only from here, so the caller has to ask whether the test has failed.
void tst_TrackingWindow::startTrackingElsewhere(const QString& label)
{
    OrvoSession anna;
    QVERIFY(ConnectedSession::connect(anna, m_server,
                                      AppServer::AuthData(QStringLiteral("aberg"),
                                                          CryptoUtil::makePassHash(TaskAccount::password()))));
    auto* efforts = anna.createClient<AppServer::TimeEffortClient>(OrvoSession::Main);
    QVERIFY(efforts);
    // Listening starts before the request goes out, so the answer cannot slip by; the same order
    // is kept in the renames below.
    QSignalSpy toggled(efforts, &AppServer::TimeEffortClient::sigTimeEffortToggled);
    efforts->toggleTimeEffort(m_account.guid(label), QString(), QString());
    QVERIFY(toggled.wait());
    efforts->setDone();
    // Exactly one: an effort left running by an earlier test would show up here and not as a
    // puzzling name in the top bar.
    QCOMPARE(storedRunningCount(), 1);
}

// Changes the name through a client of its own, so the window under test can learn of it only from
// the server. As with the start, the caller has to ask whether a check in here failed.
void tst_TrackingWindow::renameElsewhere(const QString& label, const QString& name)
{
    OrvoSession admin;
    QVERIFY(ConnectedSession::connect(admin, m_server,
                                      AppServer::AuthData(TestServer::adminName(), TestServer::adminPassForm())));
    const QList<AppServer::EventData> properties{AppServer::EventData(QStringLiteral("name"), name)};
    // Projects and tasks are renamed through different clients, and the label decides which. A
    // further project in the data rows would have to be added to this condition.
    if (label == QLatin1String("Rohbau")) {
        auto* projects = admin.createClient<AppServer::ProjectClient>(OrvoSession::Main);
        QVERIFY(projects);
        QSignalSpy answered(projects, &AppServer::ProjectClient::sigSetProjectProperties);
        projects->setProjectProperties(m_account.guid(label), properties);
        QVERIFY(answered.wait());
        projects->setDone();
    } else {
        auto* tasks = admin.createClient<AppServer::TaskClient>(OrvoSession::Main);
        QVERIFY(tasks);
        QSignalSpy answered(tasks, &AppServer::TaskClient::sigSetTaskProperties);
        tasks->setTaskProperties(m_account.guid(label), properties);
        QVERIFY(answered.wait());
        tasks->setDone();
    }
}

// The name is written straight into the database while no server runs, so no client is told of the
// change. The window can show it only if it asks again after reconnecting.
void tst_TrackingWindow::renameWhileDisconnected(WindowFixture& fixture, const QString& label, const QString& name)
{
    // Set up before the server stops, so that the reconnection is recorded whenever it comes.
    QSignalSpy reconnected(&fixture.session(), &OrvoSession::sigReconnected);
    // The port in use is written into the configuration before the restart, since the window's
    // session goes on trying the address it logged in to.
    m_server.server()->config()->m_port = m_server.port();
    QVERIFY(m_server.stop());
    // The session has to have noticed the loss before the server returns; otherwise the test might
    // not cover a reconnection at all.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.session().property("reconnecting").toBool(), 10000);
    {
        // Opened and closed within the block, so the test has let go of the database by the time
        // the server opens it again.
        AppServer::Database db;
        db.init(m_server.server()->config()->m_dbLocation);
        QVERIFY(m_account.setText(&db, QStringLiteral("field_name_data"), label, name));
        db.close();
    }
    QVERIFY(m_server.start());
    // Generous, because the session tries again in its own time.
    QVERIFY(reconnected.wait(20000));
}

// The flag chooses the way of renaming: true goes through the stopped server's database, false
// through the administrator's client.
void tst_TrackingWindow::runningEffortFollowsRename_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("whileDisconnected");
    QTest::newRow("task renamed by another client") << "Schalung" << false;
    QTest::newRow("project renamed by another client") << "Rohbau" << false;
    QTest::newRow("task renamed while the connection was down") << "Bewehrung" << true;
}

void tst_TrackingWindow::runningEffortFollowsRename()
{
    QFETCH(QString, label);
    QFETCH(bool, whileDisconnected);
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("aberg"),
                                 TaskAccount::password()));
    // The login has to be complete first, so that the effort starts while the window is already
    // connected and has to reach it as news.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("tasks.page")), 10000);
    startTrackingElsewhere(label);
    // A failed check inside a helper returns only from the helper. Without this question the test
    // would go on to wait for a name that cannot come.
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("runningEffort.name")), label, 10000);

    // Keeps the label as its beginning, as in "Schalung (umbenannt)". The comparison below is of
    // the whole text, so the old name does not pass for the new one.
    const QString renamed = label + QStringLiteral(" (umbenannt)");
    if (whileDisconnected)
        renameWhileDisconnected(fixture, label, renamed);
    else
        renameElsewhere(label, renamed);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("runningEffort.name")), renamed, 10000);

    // The window stops an effort it did not start, since both sessions belong to the same user.
    // The next data row relies on this: startTrackingElsewhere expects its own effort to be the
    // only one running.
    fixture.click(QStringLiteral("runningEffort.stop"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("runningEffort.stop")), 10000);
    QCOMPARE(storedRunningCount(), 0);
    QVERIFY(fixture.logOut());
}

QTEST_MAIN(tst_TrackingWindow)
#include "tst_trackingwindow.moc"
