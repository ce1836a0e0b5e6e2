// "TimeEffortToggle" and its task status follow-up over the wire: a real server on 127.0.0.1
// with the task account, the server clock fixed and moved by the test. Sessions: "gina" toggles (write rights everywhere), "admin" listens as
// another session, "aberg" (context right on P only) and "none" (login only) meet the rights.
// Rows are read with the sqlite3 shell, apart from the server.

#include "db/database.h"
#include "functions/serverclock.h"
#include "links/linkserver.h"
#include "schema/sqlutil.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"
#include "support/testserversetup.h"
#include "timetracking/timeeffortserver.h"

#include <QTest>

#include <map>
#include <memory>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;
const QString Module = QStringLiteral("TimeEffortServer");
const QString Toggle = QStringLiteral("TimeEffortToggle");
// Push ids have the form module;request;event. This one marks both a start and a stop, so a test
// tells them apart by the effort's guid and by the order of arrival.
const QString Toggled = QStringLiteral("TimeEffortServer;TimeEffortToggle;TimeEffortToggled");
// The push that tells other sessions about the task's changed status. It is waited for only where
// a toggle is expected to change the status.
const QString TaskModified = QStringLiteral("TaskServer;TaskSetProperties;TaskModified");
const QStringList Sessions{"admin", "gina", "aberg", "none"};
// Has the shape of a real guid but is meant to match no entity, so a request with it gets past the
// checks for a missing or empty value.
const QString Unknown = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");

QString text(const QDateTime& time)
{
    // Cuts the time to whole UTC seconds in the form the date tables hold, for example "2026-03-03
    // 09:00:00", so times can be compared as plain strings.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

// The cases share one server and one database, so rows pile up from case to case. What keeps them
// apart is that each case makes tasks of its own, init() moves the clock to a new day, and pushes
// are counted from an index taken within the case.
class TestTimeEffortToggle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void toggleStartsAndStops();
    void resumeWindow_data();
    void resumeWindow();
    void switchWithComment();
    void stopsEveryRunningEffort();
    void failedStartUndoesTheStop();
    void taggedEfforts();
    void taskStatusFollows_data();
    void taskStatusFollows();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();

private:
    QString guid(const QString& label) const { return m_account.guid(label); }
    // The toggle by session, returning once "admin" has received the push of the answered effort.
    RawAnswer toggle(const QString& session, const QString& source, const QVariantMap& more = {});
    // A new task below P with that status, created by the administrator.
    QString addTask(const QString& label, const QString& status = QStringLiteral("open"));
    // A running effort of the user on the source, written as rows.
    QString addRunningEffort(const QString& user, const QString& source, const QDateTime& start);
    QStringList shell(const QString& sql) const;
    // The first output line, or an empty text when the query yields no row, so an absent value
    // shows up as a failed comparison and not as a crash.
    QString cell(const QString& sql) const { return shell(sql).value(0); }
    // The value of the effort in a one-value table (dates, annotation).
    QString dateOf(const QString& table, const QString& effort) const;
    QString statusOf(const QString& label) const;
    // Every effort of gina that runs now.
    QStringList running() const;
    // The "TimeEffortToggled" data the session received from index from on.
    QList<QVariantMap> toggledSince(const QString& session, int from) const
    {
        return m_fixture.pushes(session).dataSince(from, Toggled);
    }

    // The two references below are bound to this member while the test object is constructed, and
    // members are initialised in the order of their declaration, so it has to stay above them.
    TaskServerFixture m_fixture;
    TaskAccount& m_account = m_fixture.account;
    Database& m_db = *m_fixture.database();
    // Counts the runs of init(), which Qt Test calls before each data row as well as before each
    // plain test function.
    int m_day = 0;
    // Keeps labels unique across data rows. Several helpers and tests draw from it, so the numbers
    // under one prefix may have gaps, which does no harm.
    int m_serial = 0;
};

void TestTimeEffortToggle::initTestCase()
{
    // A null result means the needed tools are there. A skip in initTestCase() skips all the test
    // functions, not just this one.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    m_fixture.setup.module = Module;
    m_fixture.setup.markerModule = TaskServerFixture::module();
    // Both ids are listed before start() because the tests wait for both kinds of push.
    m_fixture.setup.pushIds = QStringList{Toggled, TaskModified};
    m_fixture.setup.sessions = Sessions;
    // The callback fills the database with what the cases expect to find, and returns false at the
    // first row it cannot write.
    QVERIFY(m_fixture.start([this](Database* db, TaskAccount& account) {
        // Two tags of one name, and a task that is gone.
        for (const QString& label : {QStringLiteral("T"), QStringLiteral("T2")}) {
            const QString tag = Utility::SqlUtil(db).createEntity(nullptr, EntityTypeIds::Tag, nullptr, nullptr,
                                                                  TestServer::adminGuid());
            if (tag.isEmpty())
                return false;
            // The label has to be known to the account first, because setText() on the next line
            // addresses the entity by its label.
            account.insert(label, tag);
            // Both tags get the same name on purpose: taggedEfforts() starts an effort under T and
            // resumes it under T2.
            if (!account.setText(db, QStringLiteral("field_name_data"), label, QStringLiteral("billing")))
                return false;
        }
        // The entity is created first and then only marked as deleted. Its row and guid remain,
        // which makes the "deleted source" case different from the "unknown source" one.
        return account.addEntity(db, QStringLiteral("gone"), TaskAccount::TaskType)
            && SqlRows::run(db, QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                            {guid(QStringLiteral("gone"))});
    }));
}

// An effort counts as running while it has no finish row. The statement gives each such effort its
// own start as finish, whoever owns it, so leftovers of a failed case end with zero length and
// cannot be stopped by the next one.
void TestTimeEffortToggle::init()
{
    // Every case on a day of its own, with nothing of gina's running from the case before.
    QVERIFY(SqlRows::run(&m_db,
                         QStringLiteral("INSERT INTO field_finishdate_data (entity_id, field_value)"
                                        " SELECT entity_id, field_value FROM field_startdate_data s WHERE NOT EXISTS"
                                        " (SELECT 1 FROM field_finishdate_data f WHERE f.entity_id = s.entity_id)")));
    // The counter is raised before use, so the first run stands at 09:00 UTC on 3 March 2026 and
    // the second on 4 March. The tests go back an hour at most and forward by minutes, so efforts
    // of different runs never meet.
    ServerClock::setNow(QDateTime(QDate(2026, 3, 2).addDays(++m_day), QTime(9, 0), Qt::UTC));
}

void TestTimeEffortToggle::cleanup()
{
    // Qt Test calls this after a failed case too, so a fixed clock does not outlive the case that
    // moved it.
    ServerClock::reset();
}

void TestTimeEffortToggle::cleanupTestCase()
{
    ServerClock::reset();
    m_fixture.stop();
}

// Sends one toggle and leaves the judgement to the caller: a refused request returns its code at
// once, without waiting for a push.
RawAnswer TestTimeEffortToggle::toggle(const QString& session, const QString& source, const QVariantMap& more)
{
    QVariantMap params = more;
    // Set after the copy, so the source argument wins over a srcObjGuid that more might hold.
    params.insert(QStringLiteral("srcObjGuid"), source);
    // Taken before the request is sent, because the push may reach the administrator's session
    // before the answer has been read here.
    const int from = m_fixture.pushes("admin").size();
    const RawAnswer answer = m_fixture.peer(session).ask(Module, Toggle, params);
    // The push of the answered effort is the request's last: once it is here, a count taken
    // afterwards starts after every push of this request.
    const QString effort = answer.data.value("guid").toString();
    // A push that does not come only causes a warning here. Tests that depend on it repeat the
    // wait under QVERIFY or count the pushes.
    if (answer.code == 0 && !m_fixture.pushes("admin").waitForGuid(from, Toggled, effort))
        qWarning() << "no push of" << effort;
    return answer;
}

QString TestTimeEffortToggle::addTask(const QString& label, const QString& status)
{
    // The order matters, since the child link and the status both need the entity to exist. The
    // first step that fails ends the chain, and the caller gets an empty guid.
    if (!m_account.addEntity(&m_db, label, TaskAccount::TaskType) || !m_account.addChild(&m_db, "P", label)
        || !m_account.setStatus(&m_db, label, status))
        return QString();
    return guid(label);
}

// Writes straight to the database and sends no request, so it neither stops other efforts nor
// makes a push. That is how a test can give one user two running efforts at once.
QString TestTimeEffortToggle::addRunningEffort(const QString& user, const QString& source, const QDateTime& start)
{
    // The user is passed as creator because running() finds a user's efforts through the creator
    // column.
    const QString effort = Utility::SqlUtil(&m_db).createEntity(nullptr, TimeEffortServer::TimeEffortEntityType,
                                                                nullptr, nullptr, guid(user));
    const QString label = QStringLiteral("effort %1").arg(++m_serial);
    m_account.insert(label, effort);
    // No finish row is written, which is what makes the effort run. The link counts as made only
    // if addLinks() reports exactly this effort in return.
    if (effort.isEmpty() || !m_account.setText(&m_db, QStringLiteral("field_startdate_data"), label, text(start))
        || LinkServer::SharedFunctionality(&m_db).addLinks(TimeEffortServer::EffortLinkType, source, {effort}).second
               != QStringList{effort})
        return QString();
    return effort;
}

// The shell is a process with its own connection, so it sees only committed rows. A failure is
// logged and then surfaces as a mismatch in the caller's comparison.
QStringList TestTimeEffortToggle::shell(const QString& sql) const
{
    bool ok = false;
    const QStringList lines = SqlRows::shell(m_fixture.path(), sql, &ok);
    if (!ok)
        qWarning() << "shell failed for" << sql;
    return lines;
}

QString TestTimeEffortToggle::dateOf(const QString& table, const QString& effort) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    return cell(QStringLiteral("SELECT field_value FROM %1 JOIN entity_data USING (entity_id) WHERE guid = '%2'")
                    .arg(table, effort));
}

// The status row holds the id of an option, so the text comes from the options table. A task
// without a status gives an empty text.
QString TestTimeEffortToggle::statusOf(const QString& label) const
{
    return cell(QStringLiteral("SELECT o.field_value FROM field_status_data d JOIN field_status_options o"
                               " ON o.id = d.field_value_id JOIN entity_data e ON e.entity_id = d.entity_id"
                               " WHERE e.guid = '%1'").arg(guid(label)));
}

QStringList TestTimeEffortToggle::running() const
{
    QStringList guids = shell(QStringLiteral(
        "SELECT e.guid FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
        " JOIN entity_data c ON c.entity_id = e.creator WHERE t.entity_type = 'timeEffort' AND c.guid = '%1'"
        " AND NOT EXISTS (SELECT 1 FROM field_finishdate_data f WHERE f.entity_id = e.entity_id)")
                                  .arg(guid(QStringLiteral("gina"))));
    // The query sets no order, so the guids are sorted to make comparisons with a list repeatable.
    guids.sort();
    return guids;
}

void TestTimeEffortToggle::toggleStartsAndStops()
{
    const QString task = addTask(QStringLiteral("start stop"));
    const QDateTime start = ServerClock::nowUtc();
    const int from = m_fixture.pushes("admin").size();

    const RawAnswer started = toggle("gina", task);
    QCOMPARE(started.code, 0);
    const QString effort = started.data.value("guid").toString();
    QVERIFY(!effort.isEmpty());
    QCOMPARE(started.data.value("srcObjGuid").toString(), task);
    // toggle() has already waited for this push but would only warn. Repeating the wait turns a
    // missing push into a failure before its data is read.
    QVERIFY(m_fixture.pushes("admin").waitForGuid(from, Toggled, effort));
    const QVariantMap push = toggledSince("admin", from).value(0);
    QCOMPARE(push.value("srcObjGuid").toString(), task);
    QCOMPARE(push.value("requestUserGuid").toString(), guid("gina"));
    // The clock stands still during the request, so the stored start must equal the time read
    // before it, to the second.
    QCOMPARE(dateOf("field_startdate_data", effort), text(start));
    QCOMPARE(running(), QStringList{effort});
    // The source link, of context 0, from the task.
    QCOMPARE(cell(QStringLiteral("SELECT COUNT(*) FROM field_relative_data r JOIN entity_data s ON s.entity_id ="
                                 " r.entity_id JOIN entity_data e ON e.entity_id = r.field_value_id WHERE s.guid ="
                                 " '%1' AND e.guid = '%2' AND r.field_context_id = 0").arg(task, effort)),
             QStringLiteral("1"));

    ServerClock::advance(600);
    const int beforeStop = m_fixture.pushes("admin").size();
    // The same request as before, now with an effort running on the task: it stops at 09:10:00,
    // and the answer names that same effort.
    const RawAnswer stopped = toggle("gina", task);
    QCOMPARE(stopped.code, 0);
    QCOMPARE(stopped.data.value("guid").toString(), effort);
    QVERIFY(m_fixture.pushes("admin").waitForGuid(beforeStop, Toggled, effort));
    QCOMPARE(dateOf("field_finishdate_data", effort), text(ServerClock::nowUtc()));
    QVERIFY(running().isEmpty());
    // Exactly one push shows that the stop did not start anything new.
    QCOMPARE(toggledSince("admin", beforeStop).size(), 1);
    QCOMPARE(toggledSince("admin", beforeStop).value(0).value("srcObjGuid").toString(), task);
}

// The gap runs from the stop to the next toggle, in seconds.
void TestTimeEffortToggle::resumeWindow_data()
{
    QTest::addColumn<int>("gap");
    QTest::addColumn<QString>("stopComment");
    QTest::addColumn<bool>("resumes");

    QTest::newRow("30 s later") << 30 << QString() << true;
    // The limit is inclusive: 60 still resumes, 61 does not.
    QTest::newRow("60 s later, the window's edge") << 60 << QString() << true;
    QTest::newRow("61 s later") << 61 << QString() << false;
    // A gap of 10 lies well within the window, so only the comment given at the stop can prevent
    // the resume here.
    QTest::newRow("stopped with a comment") << 10 << QStringLiteral("done") << false;
}

void TestTimeEffortToggle::resumeWindow()
{
    QFETCH(int, gap);
    QFETCH(QString, stopComment);
    QFETCH(bool, resumes);
    const QString task = addTask(QStringLiteral("resume %1").arg(++m_serial));
    const QDateTime start = ServerClock::nowUtc();
    const QString first = toggle("gina", task).data.value("guid").toString();
    QVERIFY(!first.isEmpty());
    ServerClock::advance(300);
    QVariantMap stopParams;
    // The key is left out when there is no comment, so the other rows send a plain stop and not
    // one with an empty comment.
    if (!stopComment.isEmpty())
        stopParams.insert("comment", stopComment);
    QCOMPARE(toggle("gina", task, stopParams).data.value("guid").toString(), first);
    // The effort ran from 09:00:00 to 09:05:00. With a gap of 60 the next toggle comes at
    // 09:06:00, with 61 at 09:06:01.
    ServerClock::advance(gap);

    const int from = m_fixture.pushes("admin").size();
    const RawAnswer again = toggle("gina", task);
    QCOMPARE(again.code, 0);
    const QString effort = again.data.value("guid").toString();
    QVERIFY(m_fixture.pushes("admin").waitForGuid(from, Toggled, effort));
    QCOMPARE(toggledSince("admin", from).size(), 1);
    // Holds in both outcomes. For a resumed effort it also proves that the finish row written by
    // the stop is gone again.
    QCOMPARE(running(), QStringList{effort});
    if (resumes) {
        // The same effort runs on from its old start; the pause counts as tracked.
        QCOMPARE(effort, first);
        QCOMPARE(dateOf("field_startdate_data", effort), text(start));
    } else {
        QVERIFY(effort != first);
        // With a gap of 61 the new effort starts at 09:06:01, while the first one keeps its finish
        // of 09:05:00.
        QCOMPARE(dateOf("field_startdate_data", effort), text(ServerClock::nowUtc()));
        QCOMPARE(dateOf("field_finishdate_data", first), text(start.addSecs(300)));
    }
}

void TestTimeEffortToggle::switchWithComment()
{
    const QString x = addTask(QStringLiteral("switch X"));
    const QString y = addTask(QStringLiteral("switch Y"));
    const QString onX = toggle("gina", x).data.value("guid").toString();
    QVERIFY(!onX.isEmpty());
    ServerClock::advance(120);
    const QDateTime stop = ServerClock::nowUtc();

    const int from = m_fixture.pushes("admin").size();
    const RawAnswer answer = toggle("gina", y, {{"comment", QStringLiteral("review notes")}});
    QCOMPARE(answer.code, 0);
    const QString onY = answer.data.value("guid").toString();
    QVERIFY(!onY.isEmpty() && onY != onX);
    // The start's push comes last, so once it is here the stop's push can be counted as well.
    QVERIFY(m_fixture.pushes("admin").waitForGuid(from, Toggled, onY));
    const QList<QVariantMap> pushes = toggledSince("admin", from);
    QCOMPARE(pushes.size(), 2);
    // The stop names the stopped effort and its own object, although another object starts.
    QCOMPARE(pushes.at(0).value("guid").toString(), onX);
    QCOMPARE(pushes.at(0).value("srcObjGuid").toString(), x);
    QCOMPARE(pushes.at(1).value("guid").toString(), onY);
    QCOMPARE(pushes.at(1).value("srcObjGuid").toString(), y);
    // The one comment of the request is stored on both the stopped and the started effort.
    for (const QString& effort : {onX, onY})
        QCOMPARE(dateOf("field_explanation_data", effort), QStringLiteral("review notes"));
    // The stop falls on 09:02:00, so the new effort is expected to start at 09:02:01.
    QCOMPARE(dateOf("field_finishdate_data", onX), text(stop));
    // The stopped effort holds the stop's second; the new one starts right after it.
    QCOMPARE(dateOf("field_startdate_data", onY), text(stop.addSecs(1)));
    QCOMPARE(running(), QStringList{onY});
}

void TestTimeEffortToggle::stopsEveryRunningEffort()
{
    const QString a = addTask(QStringLiteral("running A"));
    const QString b = addTask(QStringLiteral("running B"));
    const QString c = addTask(QStringLiteral("running C"));
    const QDateTime now = ServerClock::nowUtc();
    // Written as rows because a toggle stops what is already running. The two efforts overlap, one
    // from 08:00 and one from 08:30, and both must end at 09:00.
    const QString onA = addRunningEffort("gina", a, now.addSecs(-3600));
    const QString onB = addRunningEffort("gina", b, now.addSecs(-1800));
    QVERIFY(!onA.isEmpty() && !onB.isEmpty());

    const int from = m_fixture.pushes("admin").size();
    const RawAnswer answer = toggle("gina", c);
    QCOMPARE(answer.code, 0);
    const QString onC = answer.data.value("guid").toString();
    QVERIFY(m_fixture.pushes("admin").waitForGuid(from, Toggled, onC));
    QCOMPARE(running(), QStringList{onC});
    QCOMPARE(dateOf("field_finishdate_data", onA), text(now));
    QCOMPARE(dateOf("field_finishdate_data", onB), text(now));
    QStringList stopped;
    for (const QVariantMap& push : toggledSince("admin", from))
        stopped << push.value("guid").toString() + " " + push.value("srcObjGuid").toString();
    // Two stops and one start. The stops may come in either order, so only the start has a fixed
    // place, at the end.
    QCOMPARE(stopped.size(), 3);
    QVERIFY(stopped.contains(onA + " " + a));
    QVERIFY(stopped.contains(onB + " " + b));
    QCOMPARE(stopped.last(), onC + " " + c);
}

void TestTimeEffortToggle::failedStartUndoesTheStop()
{
    const QString a = addTask(QStringLiteral("undo A"));
    const QString doomed = addTask(QStringLiteral("undo doomed"));
    const QString onA = addRunningEffort("gina", a, ServerClock::nowUtc().addSecs(-600));
    QVERIFY(!onA.isEmpty());
    // The link store cannot write any link from the doomed task.
    QVERIFY(SqlRows::run(&m_db, QStringLiteral("CREATE TRIGGER toggle_doomed BEFORE INSERT ON field_relative_data"
                                               " WHEN NEW.entity_id = (SELECT entity_id FROM entity_data WHERE"
                                               " guid = '%1') BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                    .arg(doomed)));
    // The shell's hash of the table contents. By default it leaves the schema out, so dropping the
    // trigger before the second reading does not change it.
    const QString before = cell(QStringLiteral(".sha3sum"));
    const int from = m_fixture.pushes("admin").size();

    const RawAnswer answer = toggle("gina", doomed);
    // Dropped before the first check, because a failed check leaves the function at once and would
    // leave the trigger behind for later cases.
    QVERIFY(SqlRows::run(&m_db, QStringLiteral("DROP TRIGGER toggle_doomed")));
    // A write that fails midway is answered with 5, unlike the 3 and 6 of requests refused
    // beforehand.
    QCOMPARE(answer.code, 5);
    QCOMPARE(cell(QStringLiteral(".sha3sum")), before);
    // The toggle had to stop this effort before starting the doomed one. That it still runs shows
    // that stop and start are undone together.
    QCOMPARE(running(), QStringList{onA});
    // Nothing was pushed: the next toggle's stop push is the first since.
    QCOMPARE(toggle("gina", a).data.value("guid").toString(), onA);
    // Pushes arrive in order, so one sent by the failed request would be here too and make this 2.
    QCOMPARE(toggledSince("admin", from).size(), 1);
}

void TestTimeEffortToggle::taggedEfforts()
{
    const QString task = addTask(QStringLiteral("tagged"));
    // Tagged tracking of the task: linked from the tag in the task's context.
    const QString tagged = toggle("gina", task, {{"tagGuid", guid("T")}}).data.value("guid").toString();
    QVERIFY(!tagged.isEmpty());
    // Here the tag is the source of the link and the task its context. An untagged effort is
    // linked from the task itself with context 0.
    QCOMPARE(cell(QStringLiteral("SELECT c.guid FROM field_relative_data r JOIN entity_data s ON s.entity_id ="
                                 " r.entity_id JOIN entity_data e ON e.entity_id = r.field_value_id JOIN entity_data"
                                 " c ON c.entity_id = r.field_context_id WHERE s.guid = '%1' AND e.guid = '%2'")
                      .arg(guid("T"), tagged)),
             task);
    ServerClock::advance(60);
    // Untagged, the task is the key: the tagged effort stops and nothing starts.
    const RawAnswer stop = toggle("gina", task);
    QCOMPARE(stop.code, 0);
    QCOMPARE(stop.data.value("guid").toString(), tagged);
    QVERIFY(running().isEmpty());
    // The stop was at 09:01:00 and the clock now shows 09:01:20, well within the 60 seconds in
    // which an effort can be resumed.
    ServerClock::advance(20);
    // Another tag entity of the same name resumes the effort.
    QCOMPARE(toggle("gina", task, {{"tagGuid", guid("T2")}}).data.value("guid").toString(), tagged);
    QCOMPARE(running(), QStringList{tagged});
}

void TestTimeEffortToggle::taskStatusFollows_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("whileRunning");
    QTest::addColumn<QString>("afterStop");

    QTest::newRow("open") << "gina" << "open" << "pending" << "paused";
    // A closed task takes the same path as an open one: tracking makes it pending, and stopping
    // leaves it paused, not closed again.
    QTest::newRow("closed reopens") << "gina" << "closed" << "pending" << "paused";
    QTest::newRow("review stays") << "gina" << "review" << "review" << "review";
    // "none" may track it, but not write the task.
    QTest::newRow("reader without write right") << "none" << "open" << "open" << "open";
}

void TestTimeEffortToggle::taskStatusFollows()
{
    QFETCH(QString, user);
    QFETCH(QString, status);
    QFETCH(QString, whileRunning);
    QFETCH(QString, afterStop);
    const QString label = QStringLiteral("status %1").arg(++m_serial);
    const QString task = addTask(label, status);
    QVERIFY(!task.isEmpty());

    const int from = m_fixture.pushes("admin").size();
    QCOMPARE(toggle(user, task).code, 0);
    // Read as soon as toggle() returns, so the new status has to be committed by the time the
    // effort's push arrives.
    QCOMPARE(statusOf(label), whileRunning);
    // Only a changed status is announced. Where it stays the same there is nothing to wait for,
    // and the wait would fail.
    if (whileRunning != status)
        QVERIFY(m_fixture.pushes("admin").waitForGuid(from, TaskModified, task));
    ServerClock::advance(90);
    QCOMPARE(toggle(user, task).code, 0);
    QCOMPARE(statusOf(label), afterStop);
    // Another user's effort still running keeps the task pending when this one stops.
    if (whileRunning == QLatin1String("pending")) {
        // The pause of 90 seconds is longer than the resume window, so a new effort starts. The
        // user and the administrator both start at 09:03:00; the user stops at 09:03:30, and the
        // task turns paused only when the administrator stops too.
        ServerClock::advance(90);
        QCOMPARE(toggle(user, task).code, 0);
        QCOMPARE(toggle("admin", task).code, 0);
        ServerClock::advance(30);
        QCOMPARE(toggle(user, task).code, 0);
        QCOMPARE(statusOf(label), QStringLiteral("pending"));
        QCOMPARE(toggle("admin", task).code, 0);
        QCOMPARE(statusOf(label), QStringLiteral("paused"));
    }
}

void TestTimeEffortToggle::refusalsChangeNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    // 3 answers a source or tag that is missing or cannot be used, 6 a user who lacks the right to
    // the task.
    QTest::addColumn<int>("code");

    const QString task = QStringLiteral("TP");
    QTest::newRow("no source") << "gina" << QVariantMap{} << 3;
    QTest::newRow("empty source") << "gina" << QVariantMap{{"srcObjGuid", ""}} << 3;
    QTest::newRow("unknown source") << "gina" << QVariantMap{{"srcObjGuid", Unknown}} << 3;
    QTest::newRow("deleted source") << "gina" << QVariantMap{{"srcObjGuid", "gone"}} << 3;
    QTest::newRow("unknown tag") << "gina" << QVariantMap{{"srcObjGuid", task}, {"tagGuid", Unknown}} << 3;
    // TQ exists, so this row checks the kind of the entity and not just whether it can be found.
    QTest::newRow("a task as tag") << "gina" << QVariantMap{{"srcObjGuid", task}, {"tagGuid", "TQ"}} << 3;
    QTest::newRow("outside the context right") << "aberg" << QVariantMap{{"srcObjGuid", "TQ"}} << 6;
    QTest::newRow("another user's private task") << "gina" << QVariantMap{{"srcObjGuid", "TX"}} << 6;
}

void TestTimeEffortToggle::refusalsChangeNothing()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    // Something of the user runs, which a refused toggle must not stop.
    const QString marker = addTask(QStringLiteral("refusal %1").arg(++m_serial));
    QVERIFY(!addRunningEffort(user, marker, ServerClock::nowUtc().addSecs(-600)).isEmpty());
    ServerClock::advance(5);
    // Taken once the running effort is in place, so a finish wrongly written to it would change
    // the hash.
    const QString before = cell(QStringLiteral(".sha3sum"));
    const int from = m_fixture.pushes("admin").size();

    // Asked directly and not through toggle(), since the parameters may lack a source and no push
    // is expected.
    const RawAnswer answer = m_fixture.ask(user, Toggle, params);
    QCOMPARE(answer.code, code);
    QCOMPARE(cell(QStringLiteral(".sha3sum")), before);
    // Pushes of one session arrive in order: once the administrator's own toggle has arrived,
    // a push of the refused request would have too.
    const QString own = toggle("admin", marker).data.value("guid").toString();
    QVERIFY(m_fixture.pushes("admin").waitForGuid(from, Toggled, own));
    // The single push is the administrator's own start. A second one would have come from the
    // refused request.
    QCOMPARE(toggledSince("admin", from).size(), 1);
    QCOMPARE(toggle("admin", marker).code, 0);
}

QTEST_MAIN(TestTimeEffortToggle)
#include "tst_timeefforttoggle.moc"
