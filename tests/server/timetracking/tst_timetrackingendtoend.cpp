// TimeEffortClient and ControllingClient against the real modules "TimeEffortServer" and
// "ControllingServer": a server on 127.0.0.1 with the task account, the server clock fixed per
// case and moved by the test. "gina" (write rights everywhere) sends through her clients;
// the administrator's clients, another session, receive the pushes. The clients' signals are
// taken queued into the test thread; rows are read with the sqlite3 shell, apart from the server.

#include "db/database.h"
#include "functions/serverclock.h"
#include "protocol/dispatchresult.h"
#include "schema/applicationids.h"
#include "schema/sqlutil.h"
#include "support/sessionsignallog.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"
#include "timetracking/controllingclient.h"
#include "timetracking/timeeffortclient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaMethod>
#include <QTest>

#include <map>
#include <memory>

using namespace AppServer;

namespace {

// Each case makes its own tasks, lets gina act through her clients and then compares three views
// of the outcome: the signals logged for both sessions, the raw pushes the fixture kept, and the
// rows in the database. initTestCase starts the one server that the cases share, and init gives
// every case a fresh clock day, clients and signal log. Because rows and raw pushes outlive a
// case, the checks on them count from a position taken earlier or look up a guid made in the same
// case. The helpers toggle and listed turn an asynchronous request into a call that returns its
// answer, so a case reads as a sequence of steps.
constexpr int Wait = TaskServerFixture::Wait;
// The full id by which dueDateThroughTheClients picks its pushes from the fixture's raw record,
// where the requesting user can be read as well; the client's signal carries only the task.
const QString DueModified = QStringLiteral("ControllingServer;ControllingSetDueDate;Modified");
// Added to the fixture's push ids in initTestCase and read raw by taskStatusFollows; init records
// no client signal for it.
const QString TaskModified = QStringLiteral("TaskServer;TaskSetProperties;TaskModified");
// These names are the keys of m_clients and the session names in the signal log, so the literals
// "admin" and "gina" in the cases must match them.
const QStringList Sessions{"admin", "gina"};

QString text(const QDateTime& time)
{
    // Converted to UTC first, so that a time given in another zone compares equal to the stored
    // text. The pattern has whole seconds, which is enough because the cases move the clock in
    // whole seconds.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}


} // namespace

// The members below the slots serve every case: the fixture lives for the whole run, while
// m_clients and m_signals are filled in init and emptied in cleanup.
class TestTimeTrackingEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void toggleStopResumeAndRestart();
    void switchWithComment();
    // Qt Test pairs this with taskStatusFollows by the suffix _data and runs init and cleanup
    // around each row, so each row also gets a day of its own.
    void taskStatusFollows_data();
    void taskStatusFollows();
    void createCollisionNamesTheBlockers();
    void unknownTagNameKeepsTheTag();
    void dueDateThroughTheClients();

private:
    // Bare pointers to one session's two clients, obtained from the fixture; nothing in this class
    // deletes them.
    struct Clients
    {
        TimeEffortClient* efforts = nullptr;
        ControllingClient* dates = nullptr;
    };

    QString guid(const QString& label) const { return m_fixture.guid(label); }
    QString cell(const QString& sql) const { return m_fixture.cell(sql); }
    // A new task below P with that status, created by the administrator.
    QString addTask(const QString& label, const QString& status = QStringLiteral("open"));
    // gina toggles through her client; the answer's "guid", once the administrator's client
    // has received the push of it.
    QString toggle(const QString& source, const QString& tag = QString(), const QString& comment = QString());
    // gina's efforts of the source as her client lists them.
    QJsonArray listed(const QString& source);
    // The value of the effort in a one-value table (dates); a null text for none.
    QString valueOf(const QString& table, const QString& effort) const;
    // The name of the task's status, such as "paused", not the id of the option that the row
    // refers to.
    QString statusOf(const QString& label) const;

    TaskServerFixture m_fixture;
    std::map<QString, Clients> m_clients;
    // Made anew for every case, so indexes such as first() or at(1) count from the start of the
    // case or from the last clear().
    std::unique_ptr<SessionSignalLog> m_signals;
    // Days used so far, counted up in init and never set back; two cases on the same day could
    // collide with each other's efforts.
    int m_day = 0;
    // Numbers the task labels of taskStatusFollows, whose rows share one function and would
    // otherwise ask for the same label twice.
    int m_serial = 0;
};

void TestTimeTrackingEndToEnd::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    m_fixture.setup.module = QStringLiteral("TimeEffortServer");
    m_fixture.setup.markerModule = QStringLiteral("TaskServer");
    // The server's pushes that the fixture listens for: those of both clients, and the task change
    // that taskStatusFollows needs in addition.
    m_fixture.setup.pushIds = TimeEffortClient::pushIds() + ControllingClient::pushIds() + QStringList{TaskModified};
    m_fixture.setup.sessions = Sessions;
    QVERIFY(m_fixture.start([](Database* db, TaskAccount& account) {
        // A tag to track with.
        const QString tag = Utility::SqlUtil(db).createEntity(nullptr, EntityTypeIds::Tag, nullptr, nullptr,
                                                              TestServer::adminGuid());
        // Entered under the label "T", so that the cases can name the tag as guid("T").
        account.insert(QStringLiteral("T"), tag);
        return !tag.isEmpty()
               && account.setText(db, QStringLiteral("field_name_data"), QStringLiteral("T"),
                                  QStringLiteral("billing"));
    }));
}

void TestTimeTrackingEndToEnd::init()
{
    // Every case on a day of its own, with nothing of anyone running from the case before.
    QVERIFY(SqlRows::run(m_fixture.database(),
                         QStringLiteral("INSERT INTO field_finishdate_data (entity_id, field_value)"
                                        " SELECT entity_id, field_value FROM field_startdate_data s WHERE NOT EXISTS"
                                        " (SELECT 1 FROM field_finishdate_data f WHERE f.entity_id = s.entity_id)")));
    // The counter rises before it is used: the first case runs on 2026-05-05 at 09:00 UTC, the
    // second on 2026-05-06. The clock then moves only through ServerClock::advance, which lets the
    // cases expect exact times to the second.
    ServerClock::setNow(QDateTime(QDate(2026, 5, 4).addDays(++m_day), QTime(9, 0), Qt::UTC));
    m_signals = std::make_unique<SessionSignalLog>();
    for (const QString& session : Sessions) {
        Clients clients{m_fixture.client<TimeEffortClient>(session), m_fixture.client<ControllingClient>(session)};
        // Checked before the pair is stored, because the cases use the pointers from m_clients
        // without a check of their own.
        QVERIFY2(clients.efforts && clients.dates, qPrintable(session));
        m_clients[session] = clients;
        TimeEffortClient* efforts = clients.efforts;
        // A signal must be recorded here before a case can wait for it or count it. For one left
        // out, a check that its list is empty would pass without testing anything.
        m_signals->record(session, efforts, &TimeEffortClient::sigTimeEffortList);
        m_signals->record(session, efforts, &TimeEffortClient::sigTimeEffortCreated);
        m_signals->record(session, efforts, &TimeEffortClient::sigGetTimeEffortProperties);
        m_signals->record(session, efforts, &TimeEffortClient::sigTimeEffortToggled);
        m_signals->record(session, efforts, &TimeEffortClient::sigTimeEffortTagSet);
        m_signals->record(session, efforts, &TimeEffortClient::sigPushTimeEffortCreated);
        m_signals->record(session, efforts, &TimeEffortClient::sigPushTimeEffortToggled);
        m_signals->record(session, efforts, &TimeEffortClient::sigPushTimeEffortTagSet);
        m_signals->record(session, efforts, &TimeEffortClient::sigErrorBlockingEfforts);
        m_signals->recordFailures(session, efforts);
        ControllingClient* dates = clients.dates;
        m_signals->record(session, dates, &ControllingClient::sigGetDueDate);
        m_signals->record(session, dates, &ControllingClient::sigDueDateSet);
        m_signals->record(session, dates, &ControllingClient::sigPushDueDateModified);
        // Recorded for its absence: dueDateThroughTheClients expects that setting a due date does
        // not announce an estimated start date.
        m_signals->record(session, dates, &ControllingClient::sigPushEstimatedStartDateModified);
        m_signals->recordFailures(session, dates);
    }
}

void TestTimeTrackingEndToEnd::cleanup()
{
    // Back to the real clock even after a failed case, since Qt Test runs cleanup then too.
    ServerClock::reset();
    for (const auto& entry : m_clients) {
        if (entry.second.efforts)
            entry.second.efforts->setDone();
        if (entry.second.dates)
            entry.second.dates->setDone();
    }
    m_clients.clear();
    m_signals.reset();
}

void TestTimeTrackingEndToEnd::cleanupTestCase()
{
    ServerClock::reset();
    m_fixture.stop();
}

QString TestTimeTrackingEndToEnd::addTask(const QString& label, const QString& status)
{
    // A new task is taken to be open already, so the status is written only when another one is
    // asked for. A failure of either step gives an empty text, which the callers check with
    // QVERIFY.
    if (!m_fixture.addTask(label, QStringLiteral("P"))
        || (status != QLatin1String("open") && !m_fixture.account.setStatus(m_fixture.database(), label, status)))
        return QString();
    return guid(label);
}

QString TestTimeTrackingEndToEnd::toggle(const QString& source, const QString& tag, const QString& comment)
{
    // The log may hold answers of earlier toggles, so the new one is found by position: with two
    // already there, answers is 2, the wait is for a third, and at(2) reads it.
    const int answers = m_signals->of("gina", "sigTimeEffortToggled").size();
    // Counts the signals of all names and sessions, as since() needs a position in the whole log.
    // It is taken before the request, so a push that overtakes the answer is still found.
    const int pushesBefore = m_signals->size();
    m_clients.at("gina").efforts->toggleTimeEffort(source, tag, comment);
    if (!m_signals->wait("gina", "sigTimeEffortToggled", answers + 1)) {
        qWarning() << "no toggle answer; signals:" << m_signals->names();
        return QString();
    }
    const QVariantList answer = m_signals->of("gina", "sigTimeEffortToggled").at(answers);
    if (answer.value(1).toString() != source)
        qWarning() << "the toggle answered the source" << answer.value(1);
    // The push of the answered effort is the request's last; the same effort may have been
    // pushed by an earlier toggle, so only pushes since this one count.
    const QString effort = answer.value(0).toString();
    // Waiting for the answered effort also covers a switch, where the stop of the old effort is
    // pushed first. Without this wait the callers' counts of pushes would depend on timing.
    const bool pushed = QTest::qWaitFor(
        [&] {
            for (const QVariantList& push : m_signals->since(pushesBefore, "admin", "sigPushTimeEffortToggled")) {
                if (push.value(0).toString() == effort)
                    return true;
            }
            return false;
        },
        Wait);
    // A missing push is only warned about and the guid still returned; the cases that compare the
    // administrator's pushes then fail there.
    if (!pushed)
        qWarning() << "no push of" << effort;
    return effort;
}

QJsonArray TestTimeTrackingEndToEnd::listed(const QString& source)
{
    // The same counting as in toggle, so that a second listing in one case does not return the
    // first answer.
    const int answers = m_signals->of("gina", "sigTimeEffortList").size();
    // Only the source narrows the list; the other arguments are passed empty or as invalid times.
    m_clients.at("gina").efforts->listTimeEfforts(source, QString(), QString(), QDateTime(), QDateTime(), {},
                                                  QString(), QString(), {});
    // No answer gives an empty array, so callers compare the size before they look at an element.
    if (!m_signals->wait("gina", "sigTimeEffortList", answers + 1))
        return QJsonArray();
    return m_signals->of("gina", "sigTimeEffortList").at(answers).value(0).toJsonArray();
}

QString TestTimeTrackingEndToEnd::valueOf(const QString& table, const QString& effort) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    return cell(QStringLiteral("SELECT field_value FROM %1 JOIN entity_data USING (entity_id) WHERE guid = '%2'")
                    .arg(table, effort));
}

QString TestTimeTrackingEndToEnd::statusOf(const QString& label) const
{
    // The task's row holds only the id of an option, so a second join turns it into the name the
    // test rows use.
    return cell(QStringLiteral("SELECT o.field_value FROM field_status_data d JOIN field_status_options o"
                               " ON o.id = d.field_value_id JOIN entity_data e ON e.entity_id = d.entity_id"
                               " WHERE e.guid = '%1'").arg(guid(label)));
}

void TestTimeTrackingEndToEnd::toggleStopResumeAndRestart()
{
    const QString task = addTask(QStringLiteral("one click"));
    QVERIFY(!task.isEmpty());
    // Taken before the first toggle and kept, as all later times in this case are counted from it:
    // stop at 600 s, resume at 630, stop at 930, new effort at 991.
    const QDateTime start = ServerClock::nowUtc();

    const QString effort = toggle(task);
    QVERIFY(!effort.isEmpty());
    // Compares the whole list, so a second push for one start would fail as well. The arguments
    // are the effort, its source and the user who toggled.
    QCOMPARE(m_signals->of("admin", "sigPushTimeEffortToggled"),
             QList<QVariantList>({{effort, task, guid("gina")}}));
    QCOMPARE(valueOf("field_startdate_data", effort), text(start));
    QVERIFY(valueOf("field_finishdate_data", effort).isNull());

    // Again on the same task: it stops, and nothing starts.
    ServerClock::advance(600);
    QCOMPARE(toggle(task), effort);
    QCOMPARE(m_signals->of("admin", "sigPushTimeEffortToggled").size(), 2);
    QCOMPARE(valueOf("field_finishdate_data", effort), text(start.addSecs(600)));

    // 30 s later the same effort runs on from its old start.
    ServerClock::advance(30);
    QCOMPARE(toggle(task), effort);
    QCOMPARE(valueOf("field_startdate_data", effort), text(start));
    // Resuming takes the finish away again, so the 30 s pause becomes part of the effort.
    QVERIFY(valueOf("field_finishdate_data", effort).isNull());

    // Stopped again, 61 s later a new one starts.
    ServerClock::advance(300);
    QCOMPARE(toggle(task), effort);
    ServerClock::advance(61);
    const QString next = toggle(task);
    QVERIFY(!next.isEmpty() && next != effort);
    QCOMPARE(valueOf("field_startdate_data", next), text(ServerClock::nowUtc()));
    // The old effort keeps its second stop, 600 + 30 + 300 = 930 s after the start; the restart at
    // 991 s leaves it alone.
    QCOMPARE(valueOf("field_finishdate_data", effort), text(start.addSecs(930)));
    // Five toggles, five pushes: start, stop, resume, stop, start.
    QCOMPARE(m_signals->of("admin", "sigPushTimeEffortToggled").size(), 5);
    QCOMPARE(m_signals->of("admin", "sigPushTimeEffortToggled").last(), QVariantList({next, task, guid("gina")}));
    QVERIFY(m_signals->of("gina", "sigError").isEmpty());
}

void TestTimeTrackingEndToEnd::switchWithComment()
{
    const QString x = addTask(QStringLiteral("switch X"));
    const QString y = addTask(QStringLiteral("switch Y"));
    const QString onX = toggle(x);
    QVERIFY(!onX.isEmpty());
    ServerClock::advance(120);
    // Drops the start on X from the log, so that the comparison below sees only what the switch
    // caused.
    m_signals->clear();

    const QString onY = toggle(y, QString(), QStringLiteral("review notes"));
    QVERIFY(!onY.isEmpty() && onY != onX);
    // Two pushes: the stop with its own effort and object, then the start.
    QCOMPARE(m_signals->of("admin", "sigPushTimeEffortToggled"),
             QList<QVariantList>({{onX, x, guid("gina")}, {onY, y, guid("gina")}}));

    m_clients.at("gina").efforts->getTimeEffortProperties({onX, onY}, {"annotation"});
    QVERIFY(m_signals->wait("gina", "sigGetTimeEffortProperties"));
    // Keyed by guid, so the order in which the server lists the two objects does not matter.
    QMap<QString, QString> annotations;
    for (const QJsonValue& object : m_signals->of("gina", "sigGetTimeEffortProperties").first().value(0).toJsonArray())
        annotations.insert(object.toObject().value("guid").toString(),
                           object.toObject().value("annotation").toString());
    // The comment sent with the switch is expected on both efforts, the stopped and the started
    // one. The parentheses around the map keep the macro from splitting its arguments at the
    // commas inside the braces.
    QCOMPARE(annotations, (QMap<QString, QString>{{onX, "review notes"}, {onY, "review notes"}}));
}

void TestTimeTrackingEndToEnd::taskStatusFollows_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("whileRunning");
    QTest::addColumn<QString>("afterStop");

    // An open task is changed twice, by the start and by the stop, while one in review keeps its
    // status through both.
    QTest::newRow("open") << "open" << "pending" << "paused";
    QTest::newRow("review stays") << "review" << "review" << "review";
}

void TestTimeTrackingEndToEnd::taskStatusFollows()
{
    QFETCH(QString, status);
    QFETCH(QString, whileRunning);
    QFETCH(QString, afterStop);
    const QString label = QStringLiteral("status %1").arg(++m_serial);
    const QString task = addTask(label, status);
    QVERIFY(!task.isEmpty());

    // Taken after the task is made, so that what its creation pushed is not counted.
    const int from = m_fixture.pushes("admin").size();
    QVERIFY(!toggle(task).isEmpty());
    QCOMPARE(statusOf(label), whileRunning);
    ServerClock::advance(90);
    QVERIFY(!toggle(task).isEmpty());
    QCOMPARE(statusOf(label), afterStop);
    // Each change is pushed to the other session as gina's; a kept status pushes nothing.
    m_fixture.settle();
    QStringList changes;
    for (const QVariantMap& push : m_fixture.pushes("admin").dataSince(from, TaskModified)) {
        if (push.value("guid").toString() == task)
            changes << push.value("requestUserGuid").toString();
    }
    // Equal values in the first two columns mark a kept status. Otherwise two pushes are expected,
    // for open to pending and for pending to paused.
    const QStringList expected = whileRunning == status ? QStringList() : QStringList{guid("gina"), guid("gina")};
    QCOMPARE(changes, expected);
}

void TestTimeTrackingEndToEnd::createCollisionNamesTheBlockers()
{
    const QString task = addTask(QStringLiteral("entered"));
    QVERIFY(!task.isEmpty());
    // Yesterday at 10:00 may be the day of the case before, but toggled efforts there begin at
    // 09:00 and last some minutes, so the half hour from 10:00 is free for gina.
    const QDate day = ServerClock::nowUtc().date().addDays(-1);
    const QDateTime ten(day, QTime(10, 0), Qt::UTC);
    TimeEffortClient* efforts = m_clients.at("gina").efforts;

    efforts->createTimeEffort(ten, ten.addSecs(1800), task, QString(), guid("gina"));
    QVERIFY(m_signals->wait("gina", "sigTimeEffortCreated"));
    const QVariantList created = m_signals->of("gina", "sigTimeEffortCreated").first();
    QCOMPARE(created.value(0).toBool(), true);
    const QString first = created.value(1).toString();
    // The administrator's push is awaited before the log is cleared; arriving later, it would
    // spoil the exact list of names compared at the end.
    QVERIFY(m_signals->wait("admin", "sigPushTimeEffortCreated"));
    QCOMPARE(m_signals->of("admin", "sigPushTimeEffortCreated").first(), QVariantList({first, task, guid("gina")}));
    const QMap<QString, int> before = m_fixture.settle();
    // Taken after the first effort is stored, so the comparison at the end shows that the refused
    // request changed no row.
    const QString rows = m_fixture.snapshot();
    m_signals->clear();

    // Overlapping the first in its middle: refused, naming it and its task.
    efforts->createTimeEffort(ten.addSecs(900), ten.addSecs(2700), task, QString(), guid("gina"));
    QVERIFY(m_signals->wait("gina", "sigErrorBlockingEfforts"));
    // One entry per blocking effort, with its source object nested inside; the array as a whole is
    // the signal's single argument.
    const QJsonArray blockers{QJsonObject{{"guid", first}, {"srcObj", QJsonObject{{"guid", task}, {"type", "task"}}}}};
    QCOMPARE(m_signals->of("gina", "sigErrorBlockingEfforts").first(), QVariantList{blockers});
    // The list answer behind it shows that no sigError came in between, nor after.
    QCOMPARE(listed(task).size(), 1);
    QCOMPARE(m_signals->names(), (QStringList{"gina sigErrorBlockingEfforts", "gina sigTimeEffortList"}));
    QCOMPARE(m_fixture.snapshot(), rows);
    QVERIFY(m_fixture.nobodyReceivedSince(before));
}

void TestTimeTrackingEndToEnd::unknownTagNameKeepsTheTag()
{
    const QString task = addTask(QStringLiteral("tag kept"));
    QVERIFY(!task.isEmpty());
    // The tag is given by guid here, while setTimeEffortTag below takes a name and the list
    // answers with the name.
    const QString effort = toggle(task, guid("T"));
    QVERIFY(!effort.isEmpty());
    ServerClock::advance(60);
    // The same source and the same tag stop the running effort, hence the same guid. The effort is
    // finished before the tag request, so no toggle is pending when the counts are taken.
    QCOMPARE(toggle(task, guid("T")), effort);
    const QMap<QString, int> before = m_fixture.settle();
    m_signals->clear();

    m_clients.at("gina").efforts->setTimeEffortTag(effort, QStringLiteral("no such tag"));
    QVERIFY(m_signals->wait("gina", "sigError"));
    // Code and text are both compared, so a refusal for another reason, such as a missing right,
    // does not pass for the unknown name.
    QCOMPARE(m_signals->of("gina", "sigError").first(),
             QVariantList({int(DispatchResult::ExecError), QStringLiteral("Query for tag guid failed")}));
    QVERIFY(m_signals->of("gina", "sigTimeEffortTagSet").isEmpty());
    const QJsonArray efforts = listed(task);
    QCOMPARE(efforts.size(), 1);
    QCOMPARE(efforts.first().toObject().value("guid").toString(), effort);
    QCOMPARE(efforts.first().toObject().value("tag").toString(), QStringLiteral("billing"));
    QVERIFY(m_fixture.nobodyReceivedSince(before));
}

void TestTimeTrackingEndToEnd::dueDateThroughTheClients()
{
    const QString dated = addTask(QStringLiteral("dated"));
    const QString undated = addTask(QStringLiteral("undated"));
    QVERIFY(!dated.isEmpty() && !undated.isEmpty());
    ControllingClient* dates = m_clients.at("gina").dates;
    const int from = m_fixture.pushes("admin").size();
    // Given in another zone, stored and answered in UTC.
    const QDateTime due(QDate(2027, 3, 1), QTime(11, 0), Qt::OffsetFromUTC, 3600);

    dates->setDueDate(dated, QString(), due, QString());
    QVERIFY(m_signals->wait("gina", "sigDueDateSet"));
    // The answer and the push reach different sessions, so each is awaited by itself and neither
    // is taken as proof of the other.
    QVERIFY(m_signals->wait("admin", "sigPushDueDateModified"));
    QCOMPARE(m_signals->of("admin", "sigPushDueDateModified"), QList<QVariantList>{QVariantList{dated}});
    // Read from the raw pushes because the signal does not tell who made the change.
    const QList<QVariantMap> pushed = m_fixture.pushes("admin").dataSince(from, DueModified);
    QCOMPARE(pushed.size(), 1);
    QCOMPARE(pushed.first().value("srcObjGuid").toString(), dated);
    QCOMPARE(pushed.first().value("requestUserGuid").toString(), guid("gina"));

    dates->getDueDate(dated);
    QVERIFY(m_signals->wait("gina", "sigGetDueDate"));
    const QJsonObject event = m_signals->of("gina", "sigGetDueDate").first().value(0).toJsonObject();
    QCOMPARE(event.value("dateTime").toString(), QStringLiteral("2027-03-01 10:00:00"));
    QCOMPARE(event.value("ownerGuid").toString(), dated);

    dates->getDueDate(undated);
    // Waits for two answers, since the one for the dated task is still in the log and would
    // satisfy a wait for one.
    QVERIFY(m_signals->wait("gina", "sigGetDueDate", 2));
    // A task without a due date is answered with an empty object, not with an error.
    QCOMPARE(m_signals->of("gina", "sigGetDueDate").at(1), QVariantList{QJsonObject()});
    QVERIFY(m_signals->of("admin", "sigPushEstimatedStartDateModified").isEmpty());
    QVERIFY(m_signals->of("gina", "sigError").isEmpty());
}

QTEST_GUILESS_MAIN(TestTimeTrackingEndToEnd)
#include "tst_timetrackingendtoend.moc"
