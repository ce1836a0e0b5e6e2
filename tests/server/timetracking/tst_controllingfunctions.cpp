// The module "ControllingServer" over the wire: a real server on 127.0.0.1 with the task
// account's users (no right, global rights only, a context right on P, the owner of a private
// task, the administrator), each session listening to both date pushes. Tasks are added per
// case below P; rows are read back with the sqlite3 shell, apart from the server.

#include "db/database.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"

#include <QTest>

using namespace AppServer;

namespace {

// Timeout in milliseconds for the qWaitFor calls below. It limits a failing wait; a push that
// arrives earlier ends the wait at once.
constexpr int Wait = TaskServerFixture::Wait;
const QString Module = QStringLiteral("ControllingServer");
const QString StartModified = QStringLiteral("ControllingServer;ControllingSetEstimatedStartDate;Modified");
const QString DueModified = QStringLiteral("ControllingServer;ControllingSetDueDate;Modified");
const QString SetDue = QStringLiteral("ControllingSetDueDate");
const QString SetStart = QStringLiteral("ControllingSetEstimatedStartDate");
const QString GetDue = QStringLiteral("ControllingGetDueDate");
const QString GetStart = QStringLiteral("ControllingGetEstimatedStartDate");
const QString List = QStringLiteral("ControllingListDateEvents");
// The session labels double as keys of the map marks() returns. A session missing here is neither
// waited for nor checked for stray pushes.
const QStringList Sessions{"admin", "aberg", "gina", "none", "owner"};

// Dates of the set cases.
const QString D0 = QStringLiteral("2027-02-01 10:00:00");
// The order rule cases rely on D0 < D1 < D2 < D3. The dates are compared as text with what the
// server answers and stores, so the format has to stay exactly "yyyy-MM-dd hh:mm:ss".
const QString D1 = QStringLiteral("2027-03-01 10:00:00");
const QString D2 = QStringLiteral("2027-04-01 10:00:00");
const QString D3 = QStringLiteral("2027-05-01 10:00:00");
// Marks an absent "eventName" in the tables.
const QString Absent = QStringLiteral("<absent>");

// Builds the parameters of both set functions. An empty event or date leaves its key out, which
// requests a set without a named event or the clearing of a date. The object and event may be
// labels as well as guids, since the fixture's ask() sends the guid of a known label.
QVariantMap setParams(const QString& object, const QString& event, const QString& date, const QString& name)
{
    QVariantMap params{{"srcObjGuid", object}};
    if (!event.isEmpty())
        params.insert(QStringLiteral("eventGuid"), event);
    if (!date.isEmpty())
        params.insert(QStringLiteral("dateTime"), date);
    // An empty name is a value of its own and is sent as "", so it can't stand for "no name".
    // setParams("P1", "", D1, "") carries srcObjGuid, dateTime and eventName, while with Absent it
    // carries the first two alone.
    if (name != Absent)
        params.insert(QStringLiteral("eventName"), name);
    return params;
}

} // namespace

// All cases share one server and database, and nothing is reset between them, so cases that need
// an untouched object add tasks under fresh labels. Preparation goes through set(), which returns
// after its pushes have reached all sessions. A case can then take marks(), send the request under
// test with ask() and attribute what arrives later to that request. Where nothing may be pushed,
// quietSince() uses one more change of the "marker" task as the end of the wait.
class TestControllingFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void setDateOutcomes_data();
    void setDateOutcomes();
    void orderRule_data();
    void orderRule();
    void refusedSetsChangeNothing_data();
    void refusedSetsChangeNothing();
    void failedWritesRollBack_data();
    void failedWritesRollBack();
    void getAnswers();
    void listByDay();
    void listByName_data();
    void listByName();
    void listParameters();
    void rights_data();
    void rights();
    void planningDateProperties();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    RawAnswer ask(const QString& session, const QString& function, const QVariantMap& params)
    {
        return m_fixture.ask(session, function, params);
    }
    QString cell(const QString& sql) const { return m_fixture.cell(sql); }
    // A new task below P, created by the administrator.
    QString addTask(const QString& label, const QString& parent = QStringLiteral("P"));
    // The administrator, or the owner for the owner's private task and project, which nobody
    // else reaches.
    static QString writerOf(const QString& object)
    {
        return object == QLatin1String("TX") || object == QLatin1String("PX") ? QStringLiteral("owner")
                                                                                : QStringLiteral("admin");
    }
    // Sets the labelled object's date with the function as writerOf(object); true on OK, once
    // the write's pushes have reached every session.
    bool set(const QString& function, const QString& object, const QString& event, const QString& date,
             const QString& name = Absent);
    // The labelled object's event as writerOf(object) reads it; empty without one.
    QVariantMap eventOf(const QString& function, const QString& object);
    // Asks the server, so it shows the event that is linked now. An event the object has left has
    // to be read with storedDue() instead.
    QString dueEventOf(const QString& object) { return eventOf(GetDue, object).value("eventGuid").toString(); }
    // The stored due date of the event guid; a null text without one.
    QString storedDue(const QString& event) const;
    int eventCount() const;
    // The push counts of every session now.
    QMap<QString, int> marks() const;
    // Whether a marker change the administrator causes now has reached every session after its
    // index in from: pushes of one session arrive in order, so every push before it has too.
    bool markerArrived(const QMap<QString, int>& from);
    // Whether, since from, no session received a date push but the marker's own one, which the
    // administrator causes now.
    bool quietSince(const QMap<QString, int>& from);

    // Declared before m_account, which is a reference into this object; members are initialized in
    // the order of their declaration.
    TaskServerFixture m_fixture;
    TaskAccount& m_account = m_fixture.account;
    // Counts up over all cases and data rows and is never reset. It keeps the labels of
    // setDateOutcomes(), orderRule() and failedWritesRollBack() apart and gives each row of
    // rights() its own day.
    int m_serial = 0;
    // Days added to 2040-01-01 for the marker's next due date, so that each marker change writes a
    // date the marker did not have before.
    int m_markerDay = 0;
};

// The setup has to be complete before start(), which is what uses it. The marker fields make
// "marker" a task below P whose change is a due date set, so its push is one that all sessions
// listen to.
void TestControllingFunctions::initTestCase()
{
    // QSKIP in initTestCase() skips the test functions of the whole class, so a machine without
    // the needed tools reports a skip and no failures.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    m_fixture.setup.module = Module;
    m_fixture.setup.markerType = TaskAccount::TaskType;
    m_fixture.setup.markerParent = QStringLiteral("P");
    m_fixture.setup.markerChange = SetDue;
    m_fixture.setup.markerPush = DueModified;
    m_fixture.setup.pushIds = QStringList{StartModified, DueModified};
    m_fixture.setup.sessions = Sessions;
    // Seeds the task "gone" for the "deleted task" row of the refused sets. It is added as a
    // normal task below P and then marked as deleted by SQL; the && chain stops at the first step
    // that fails.
    QVERIFY(m_fixture.start([](Database* db, TaskAccount& account) {
        return account.addEntity(db, QStringLiteral("gone"), TaskAccount::TaskType)
               && account.addChild(db, QStringLiteral("P"), QStringLiteral("gone"))
               && SqlRows::run(db, QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                               {account.guid(QStringLiteral("gone"))});
    }));
}

void TestControllingFunctions::cleanupTestCase()
{
    m_fixture.stop();
}

QString TestControllingFunctions::addTask(const QString& label, const QString& parent)
{
    // The label also serves as the task's name, which listByName() and planningDateProperties()
    // search for. An empty result means the task was not added, so callers check it with
    // isEmpty().
    return m_fixture.addTask(label, parent) ? guid(label) : QString();
}

bool TestControllingFunctions::set(const QString& function, const QString& object, const QString& event,
                                   const QString& date, const QString& name)
{
    // Writes as writerOf(object) and not as the user under test, so that preparing a case does not
    // depend on the rights the case is about.
    const RawAnswer answer = ask(writerOf(object), function, setParams(object, event, date, name));
    if (answer.code != 0)
        qWarning() << function << object << "answered" << answer.code << answer.message;
    // The answer may overtake the write's pushes to the other sessions: once a marker change
    // after it has reached every session, so have they, and marks() taken next count them.
    if (answer.code != 0 || object == QLatin1String("marker"))
        return answer.code == 0;
    // marks() is evaluated after the answer, so the wait is for a marker push that follows it. The
    // recursion is one level deep: markerArrived() calls set() for "marker", and that call returns
    // above before it gets here.
    if (!markerArrived(marks())) {
        qWarning() << "the marker change after" << function << object << "did not reach every session";
        return false;
    }
    return true;
}

QVariantMap TestControllingFunctions::eventOf(const QString& function, const QString& object)
{
    const RawAnswer answer = ask(writerOf(object), function, {{"srcObjGuid", object}});
    if (answer.code != 0)
        qWarning() << function << object << "answered" << answer.code;
    // Without an "event" in the data the result is an empty map. A refused request gives the same,
    // so the warning above is what tells the two apart in the log.
    return answer.data.value(QStringLiteral("event")).toMap();
}

QString TestControllingFunctions::storedDue(const QString& event) const
{
    // Finds the event by its own guid and not through a link. This way a case can check the date
    // of an event its object no longer links to, such as D0 after an owned date was cleared.
    return cell(QStringLiteral("SELECT field_value FROM field_duedate_data JOIN entity_data USING (entity_id)"
                               " WHERE guid = '%1'").arg(event));
}

int TestControllingFunctions::eventCount() const
{
    // Counts the event rows whether or not an object still links to them. Unlinking therefore
    // leaves the number unchanged, and a difference of 1 means one event was created.
    return cell(QStringLiteral("SELECT count(*) FROM entity_data JOIN types_entity ON types_entity.id ="
                               " entity_data.entity_type WHERE types_entity.entity_type = 'event'"))
        .toInt();
}

QMap<QString, int> TestControllingFunctions::marks() const
{
    // The sizes serve as start indexes into the push logs: what lies at or after the index arrived
    // later. Take them before the request under test, or its own pushes may already be counted in.
    QMap<QString, int> from;
    for (const QString& session : Sessions)
        from.insert(session, m_fixture.pushes(session).size());
    return from;
}

bool TestControllingFunctions::markerArrived(const QMap<QString, int>& from)
{
    const QString marker = guid(QStringLiteral("marker"));
    // The counter is raised before use, so the first marker date is 2040-01-02 12:00:00 and the
    // next one 2040-01-03 12:00:00. They lie far from the days the list cases ask for.
    const QString date = QDateTime(QDate(2040, 1, 1), QTime(12, 0), Qt::UTC).addDays(++m_markerDay)
                             .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // For "marker", set() returns right after the answer without waiting; the loop below does the
    // waiting.
    if (!set(SetDue, QStringLiteral("marker"), QString(), date))
        return false;
    for (const QString& session : Sessions) {
        const PushLog& log = m_fixture.pushes(session);
        const int start = from.value(session);
        const bool arrived = QTest::qWaitFor(
            [&] {
                // Matching the marker's guid matters because the same push id also announces the
                // due dates of other tasks. qWaitFor keeps the event loop running between two
                // calls of this lambda, so pushes can arrive while it waits.
                for (const QVariantMap& data : log.dataSince(start, DueModified)) {
                    if (data.value(QStringLiteral("srcObjGuid")).toString() == marker)
                        return true;
                }
                return false;
            },
            Wait);
        if (!arrived)
            return false;
    }
    return true;
}

bool TestControllingFunctions::quietSince(const QMap<QString, int>& from)
{
    // Has to come first. Without the marker as a fence, an empty log could just mean that a push
    // is still on its way.
    if (!markerArrived(from))
        return false;
    const QString marker = guid(QStringLiteral("marker"));
    for (const QString& session : Sessions) {
        const PushLog& log = m_fixture.pushes(session);
        const int start = from.value(session);
        // Walks through the log itself and not through dataSince(), so both push ids count. With a
        // start of 4 and a log of 5 entries, the one new entry has to be the marker's; an entry
        // for another object is logged and makes the result false.
        for (int i = start; i < log.size(); ++i) {
            if (log.at(i).data.value(QStringLiteral("srcObjGuid")).toString() != marker) {
                qWarning() << session << "received" << log.at(i).id << log.at(i).data;
                return false;
            }
        }
    }
    return true;
}

void TestControllingFunctions::setDateOutcomes_data()
{
    // Before the request: "undated" (no due date); "owned" (its own event, D0, "X's");
    // "shared" (linked to y's event, which y owns and still links to); "left" (linked to y's
    // event, which y has left since: no other object links to it, y still owns it).
    QTest::addColumn<QString>("before");
    // The request: "eventGuid" of "" (none), "current" (the event linked before) or "z" (z's
    // event, D3, "Z's"); "dateTime" and "eventName" (Absent for none).
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("name");
    // After: the object's link ("none", "new" event, "current" or "z"), that event's date, name
    // and owner ("x", "y", "z"), and the date the event linked before keeps.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("storedDate");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("previousDate");

    // Where nothing was linked before, the last column is empty and the check of the previous
    // event's date is skipped.
    QTest::newRow("undated: a new event with the name") << "undated" << "" << D2 << "Handover" << "new" << D2 << "Handover"
                                                        << "x" << "";
    QTest::newRow("undated: a new event without name") << "undated" << "" << D2 << Absent << "new" << D2 << ""
                                                       << "x" << "";
    // Compare with the next row: an absent "eventName" keeps "X's", an empty one replaces it.
    QTest::newRow("owned: the same event, the name kept") << "owned" << "" << D2 << Absent << "current" << D2
                                                          << "X's" << "x" << D2;
    QTest::newRow("owned: an empty name is stored") << "owned" << "" << D2 << "" << "current" << D2 << "" << "x"
                                                    << D2;
    // The linked event belongs to y, so x's new date may not change it. x gets an event dated D2,
    // and y's event keeps D1.
    QTest::newRow("shared: a date makes an event of its own") << "shared" << "" << D2 << Absent << "new" << D2 << ""
                                                              << "x" << D1;
    // Ownership and not the number of links decides here: nobody but x links to the event, yet y
    // still owns it, so the date goes into a new event.
    QTest::newRow("left: a date makes an event of its own") << "left" << "" << D2 << Absent << "new" << D2 << ""
                                                            << "x" << D1;
    // Clearing removes the link and not the event, whose row still holds D0 afterwards.
    QTest::newRow("owned: clearing unlinks, the event stays") << "owned" << "" << "" << Absent << "none" << "" << ""
                                                              << "" << D0;
    QTest::newRow("shared: clearing unlinks") << "shared" << "" << "" << Absent << "none" << "" << "" << "" << D1;
    QTest::newRow("undated: clearing changes nothing") << "undated" << "" << "" << Absent << "none" << "" << ""
                                                       << "" << "";
    QTest::newRow("owned: naming its own event writes it") << "owned" << "current" << D2 << "Renamed" << "current"
                                                           << D2 << "Renamed" << "x" << D2;
    // The date and name of the request are ignored, because x is not the owner of the event it
    // names and y still links to it: D1, "Y's" and owner y remain.
    QTest::newRow("shared: naming it writes nothing") << "shared" << "current" << D2 << "Renamed" << "current" << D1
                                                      << "Y's" << "y" << D1;
    // Naming an event that its owner has left passes the ownership to x. The date D2 sent along is
    // still not written, so D1 and "Y's" stay.
    QTest::newRow("left: naming it takes it over unwritten") << "left" << "current" << D2 << Absent << "current"
                                                             << D1 << "Y's" << "x" << D1;
    // Switches the link to z's event and ignores D2 and "Renamed". The event x had before keeps
    // D0, and z stays the owner of the one now linked.
    QTest::newRow("owned: naming another links it unwritten") << "owned" << "z" << D2 << "Renamed" << "z" << D3
                                                              << "Z's" << "z" << D0;
    // A request without a date clears only when it names no event; with one it links the event,
    // which brings its own date D3.
    QTest::newRow("undated: naming another without a date") << "undated" << "z" << "" << Absent << "z" << D3
                                                            << "Z's" << "z" << "";
}

void TestControllingFunctions::setDateOutcomes()
{
    QFETCH(QString, before);
    QFETCH(QString, named);
    QFETCH(QString, date);
    QFETCH(QString, name);
    QFETCH(QString, link);
    QFETCH(QString, storedDate);
    QFETCH(QString, storedName);
    QFETCH(QString, owner);
    QFETCH(QString, previousDate);

    // Each row works on three new tasks. With a serial of 7 they are "x7", "y7" and "z7", and the
    // map translates the letters of the "owner" column into these labels.
    const QString n = QString::number(++m_serial);
    const QMap<QString, QString> labels{{"x", "x" + n}, {"y", "y" + n}, {"z", "z" + n}};
    for (const QString& label : labels)
        QVERIFY(!addTask(label).isEmpty());
    const QString x = labels.value("x");
    // y and z get their events in every row, whether or not the row uses them, so the checks can
    // show that z's event stays as it was.
    QVERIFY(set(SetDue, labels.value("y"), QString(), D1, QStringLiteral("Y's")));
    QVERIFY(set(SetDue, labels.value("z"), QString(), D3, QStringLiteral("Z's")));
    const QString yEvent = dueEventOf(labels.value("y"));
    const QString zEvent = dueEventOf(labels.value("z"));
    if (before == QLatin1String("owned"))
        QVERIFY(set(SetDue, x, QString(), D0, QStringLiteral("X's")));
    // Names y's event without a date, which links x to it. y owns it and still links to it, so it
    // is not written or taken over.
    if (before == QLatin1String("shared") || before == QLatin1String("left"))
        QVERIFY(set(SetDue, x, yEvent, QString()));
    // Has to follow x's link. If y left the event first, x would take it over by naming it, as the
    // "left: naming it" row shows, and the row would start with x as the owner.
    if (before == QLatin1String("left"))
        QVERIFY(set(SetDue, labels.value("y"), QString(), QString()));
    // Read once the preparation is complete: empty for "undated", x's own event for "owned" and
    // y's event for "shared" and "left". The event count below is taken at the same point, so it
    // measures the request alone.
    const QString previous = dueEventOf(x);
    const int events = eventCount();

    const QString eventGuid = named == QLatin1String("current") ? previous : named == QLatin1String("z") ? zEvent : QString();
    const QMap<QString, int> from = marks();
    // Sent by "aberg", who did none of the preparation. The user guid in the push can therefore be
    // told from that of the administrator, who made the earlier changes.
    const RawAnswer answer = ask(QStringLiteral("aberg"), SetDue, setParams(x, eventGuid, date, name));
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data, QVariantMap());

    const QVariantMap event = eventOf(GetDue, x);
    const QString now = event.value(QStringLiteral("eventGuid")).toString();
    if (link == QLatin1String("none")) {
        QCOMPARE(event, QVariantMap());
    } else {
        // For "new" the guid can't be known in advance, so it is compared with itself here; the
        // checks in the branch below do the work for that case.
        const QString expected = link == QLatin1String("current") ? previous : link == QLatin1String("z") ? zEvent : now;
        QCOMPARE(now, expected);
        if (link == QLatin1String("new")) {
            // With an "undated" object the previous guid is empty, so the first comparison also
            // proves that an event is linked at all.
            QVERIFY(now != previous && now != yEvent && now != zEvent);
            QCOMPARE(eventCount(), events + 1);
        } else {
            // Linking or rewriting an existing event must not leave an additional one behind.
            QCOMPARE(eventCount(), events);
        }
        // The whole map is compared, so a missing or an additional key fails as well. For owner
        // "y" and serial 7 the owner guid is that of "y7".
        const QVariantMap expectedEvent{{"eventGuid", now}, {"dateTime", storedDate}, {"name", storedName},
                                        {"ownerGuid", guid(labels.value(owner))}, {"ownerType", "task"}};
        QCOMPARE(event, expectedEvent);
    }
    if (!previous.isEmpty())
        QCOMPARE(storedDue(previous), previousDate);
    // z's event never changes unless z sets it.
    QCOMPARE(storedDue(zEvent), D3);

    // The request pushed once to every session.
    const QVariantMap push{{"srcObjGuid", guid(x)}, {"requestUserGuid", guid("aberg")}};
    for (const QString& session : Sessions) {
        QVERIFY2(QTest::qWaitFor([&] { return !m_fixture.pushesSince(session, from.value(session), DueModified).isEmpty(); },
                                 Wait),
                 qPrintable(session));
        // Comparing the list with a single entry checks the number of pushes and their content
        // together: a second push that has arrived fails just like one with another user.
        QCOMPARE(m_fixture.pushesSince(session, from.value(session), DueModified), QList<QVariantMap>{push});
    }
}

void TestControllingFunctions::orderRule_data()
{
    // The dates before ("" for none), then the request: the function ("start" or "due"), the
    // event it names ("" none, "own" the object's own event of that kind, "other" another
    // task's due event dated D1) and the date. After: the object's start and due dates.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("startAfter");
    QTest::addColumn<QString>("dueAfter");

    // The rule under test is that a start may not lie after the due date. The date being set wins
    // and the other one is cleared: with the start at D2, setting the due date to D1 leaves no
    // start.
    QTest::newRow("a due date before the start clears the start") << D2 << "" << "due" << "" << D1 << "" << D1;
    QTest::newRow("a start after the due date clears the due date") << "" << D1 << "start" << "" << D2 << D2 << "";
    QTest::newRow("a due date after the start keeps both") << D1 << "" << "due" << "" << D2 << D1 << D2;
    QTest::newRow("a start before the due date keeps both") << "" << D2 << "start" << "" << D1 << D1 << D2;
    // Equal dates don't break the rule, whichever of the two is set last.
    QTest::newRow("equal dates keep both, due set") << D1 << "" << "due" << "" << D1 << D1 << D1;
    QTest::newRow("equal dates keep both, start set") << "" << D1 << "start" << "" << D1 << D1 << D1;
    // The smallest violation: the due date 09:59:59 lies one second before the start 10:00:00, so
    // comparing days alone would not be enough.
    QTest::newRow("one second apart clears") << "" << "2027-03-01 09:59:59" << "start" << "" << D1 << D1 << "";
    // Without a new date there is nothing to compare, so the start D2 stays.
    QTest::newRow("clearing the due date keeps the start") << D2 << D3 << "due" << "" << "" << D2 << "";
    // The object gets the other task's event with its D1, not the requested D0. D1 lies before the
    // start D2, but as the request wrote no date, the start stays and the object ends up with the
    // two out of order.
    QTest::newRow("a named event that was not written clears nothing") << D2 << "" << "due" << "other" << D0 << D2
                                                                        << D1;
    // Here the named event belongs to the object, so its date is moved from D3 to D1. This is a
    // real write, and the start D2 is cleared.
    QTest::newRow("its own named event is written and clears") << D2 << D3 << "due" << "own" << D1 << "" << D1;
}

void TestControllingFunctions::orderRule()
{
    QFETCH(QString, start);
    QFETCH(QString, due);
    QFETCH(QString, function);
    QFETCH(QString, named);
    QFETCH(QString, date);
    QFETCH(QString, startAfter);
    QFETCH(QString, dueAfter);

    const QString x = QStringLiteral("order%1").arg(++m_serial);
    const QString other = x + QStringLiteral(" other");
    QVERIFY(!addTask(x).isEmpty() && !addTask(other).isEmpty());
    QVERIFY(set(SetDue, other, QString(), D1));
    // Start and due date are set one after the other. Rows that give both use D2 and D3, which are
    // in order, so the preparation does not trigger the rule itself.
    if (!start.isEmpty())
        QVERIFY(set(SetStart, x, QString(), start));
    if (!due.isEmpty())
        QVERIFY(set(SetDue, x, QString(), due));
    const QString setter = function == QLatin1String("due") ? SetDue : SetStart;
    const QString getter = function == QLatin1String("due") ? GetDue : GetStart;
    // "own" means the event of the kind being set, hence the getter that belongs to the setter.
    // "other" is a due event even when a start is set.
    const QString eventGuid = named == QLatin1String("own") ? eventOf(getter, x).value("eventGuid").toString()
                              : named == QLatin1String("other") ? dueEventOf(other)
                                                                 : QString();
    QCOMPARE(ask(QStringLiteral("gina"), setter, setParams(x, eventGuid, date, Absent)).code, 0);
    // A cleared date reads as a null string here. It compares equal to the empty text in the
    // table, because QString's == does not distinguish null from empty.
    QCOMPARE(eventOf(GetStart, x).value("dateTime").toString(), startAfter);
    QCOMPARE(eventOf(GetDue, x).value("dateTime").toString(), dueAfter);
}

void TestControllingFunctions::refusedSetsChangeNothing_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("no srcObjGuid") << SetDue << QVariantMap{{"dateTime", D1}} << 3 << "Missing srcObjGuid";
    // The empty message is checked too: these rows expect the code without a text, unlike the
    // missing parameter above.
    QTest::newRow("unknown object") << SetStart << QVariantMap{{"srcObjGuid", TaskServerFixture::unknownGuid()}, {"dateTime", D1}}
                                    << 3 << "";
    QTest::newRow("deleted task") << SetDue << QVariantMap{{"srcObjGuid", "gone"}, {"dateTime", D1}} << 3 << "";
    QTest::newRow("a user is no task") << SetDue << QVariantMap{{"srcObjGuid", "gina"}, {"dateTime", D1}} << 3 << "";
    // Sends a guid that does exist but belongs to a task, so looking up the guid alone would not
    // be enough to refuse it.
    QTest::newRow("eventGuid of a task") << SetDue << QVariantMap{{"srcObjGuid", "TP"}, {"eventGuid", "TQ"}} << 3
                                         << "";
    QTest::newRow("unknown eventGuid")
        << SetStart << QVariantMap{{"srcObjGuid", "TP"}, {"eventGuid", TaskServerFixture::unknownGuid()}} << 3 << "";
    // The table holds a label and not a guid, because the event does not exist yet when the rows
    // are made. The test function registers the label before its first request.
    QTest::newRow("an event as object") << SetDue << QVariantMap{{"srcObjGuid", "an event"}, {"dateTime", D1}} << 3
                                        << "";
}

void TestControllingFunctions::refusedSetsChangeNothing()
{
    QFETCH(QString, function);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);

    // Runs for the first row alone, since the label stays registered afterwards. It has to precede
    // the snapshot and the marks, or the preparation would look like a change caused by the
    // refused request.
    if (!m_account.contains(QStringLiteral("an event"))) {
        QVERIFY(set(SetDue, QStringLiteral("TQ"), QString(), D1));
        m_account.insert(QStringLiteral("an event"), dueEventOf(QStringLiteral("TQ")));
    }
    const QString before = m_fixture.snapshot();
    const QMap<QString, int> from = marks();
    const RawAnswer answer = ask(QStringLiteral("admin"), function, params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    // Has to stay ahead of quietSince(), which changes the marker's due date and with it the
    // database.
    QCOMPARE(m_fixture.snapshot(), before);
    QVERIFY(quietSince(from));
}

void TestControllingFunctions::failedWritesRollBack_data()
{
    // What the object has before: "undated", "owned" (D0) or "free" (not linked; the event of
    // another task that has left it since, so the object takes it over by naming it).
    QTest::addColumn<QString>("before");
    // True sends the guid of the event the second task has left, false sends no "eventGuid".
    QTest::addColumn<bool>("nameFree");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("name");
    // A trigger of the test's own that makes one statement of the request fail.
    QTest::addColumn<QString>("trigger");
    // Whether the answer's message carries the failed statement's error.
    QTest::addColumn<bool>("reported");

    // A date used nowhere else, so the trigger's condition matches the insert of this request and
    // no other due date.
    const QString failDate = QStringLiteral("2099-01-01 00:00:00");
    QTest::newRow("the date of a new event") << "undated" << false << failDate << Absent
                                             << "BEFORE INSERT ON field_duedate_data WHEN NEW.field_value = '" + failDate + "'"
                                             << true;
    QTest::newRow("the name of an owned event") << "owned" << false << D2 << "fail me"
                                                << "BEFORE INSERT ON field_name_data WHEN NEW.field_value = 'fail me'"
                                                << true;
    // Taking over a left event changes its "creator", so this trigger hits the step that passes on
    // the ownership.
    QTest::newRow("the owner of a named event") << "undated" << true << "" << Absent
                                                << "BEFORE UPDATE OF creator ON entity_data" << true;
    // For the link and the unlink the request fails with the same code, but the error text of the
    // statement is not expected in the message.
    QTest::newRow("the link") << "undated" << false << D2 << Absent << "BEFORE INSERT ON field_relative_data" << false;
    QTest::newRow("the unlink") << "owned" << false << "" << Absent << "BEFORE DELETE ON field_relative_data" << false;
}

void TestControllingFunctions::failedWritesRollBack()
{
    QFETCH(QString, before);
    QFETCH(bool, nameFree);
    QFETCH(QString, date);
    QFETCH(QString, name);
    QFETCH(QString, trigger);
    QFETCH(bool, reported);

    const QString x = QStringLiteral("failing%1").arg(++m_serial);
    const QString left = x + QStringLiteral(" left");
    QVERIFY(!addTask(x).isEmpty() && !addTask(left).isEmpty());
    if (before == QLatin1String("owned"))
        QVERIFY(set(SetDue, x, QString(), D0));
    // Makes an event without a link: the second task gets a date, its event guid is remembered,
    // and the date is cleared again. The guid has to be read before the clearing, as dueEventOf()
    // finds nothing afterwards.
    QVERIFY(set(SetDue, left, QString(), D1));
    const QString free = dueEventOf(left);
    QVERIFY(set(SetDue, left, QString(), QString()));

    Database* db = m_fixture.database();
    // RAISE(ABORT) undoes the failing statement alone and leaves the transaction open with its
    // earlier changes. That the database is unchanged afterwards therefore depends on the server
    // rolling back. The trigger is created after the preparation, so that it can't hit those
    // writes.
    QVERIFY(SqlRows::run(db, QStringLiteral("CREATE TRIGGER injected_failure %1 BEGIN SELECT RAISE(ABORT, 'injected');"
                                            " END").arg(trigger)));
    const QString snapshot = m_fixture.snapshot();
    const QMap<QString, int> from = marks();
    const RawAnswer answer =
        ask(QStringLiteral("gina"), SetDue, setParams(guid(x), nameFree ? free : QString(), date, name));
    // Dropped before the first check on the answer: a failing QCOMPARE leaves the function at once
    // and would leave the trigger in place for the following rows. The marker change in
    // quietSince() also has to run without it.
    QVERIFY(SqlRows::run(db, QStringLiteral("DROP TRIGGER injected_failure")));
    QCOMPARE(answer.code, 5);
    QCOMPARE(answer.message.contains(QLatin1String("injected")), reported);
    // Compared before quietSince(), whose marker change alters the database.
    QCOMPARE(m_fixture.snapshot(), snapshot);
    QVERIFY(quietSince(from));
}

void TestControllingFunctions::getAnswers()
{
    const QString x = addTask(QStringLiteral("getter"));
    QVERIFY(!x.isEmpty());
    // Without a date: OK without data.
    RawAnswer answer = ask(QStringLiteral("gina"), GetDue, {{"srcObjGuid", x}});
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data, QVariantMap());
    QCOMPARE(ask(QStringLiteral("gina"), GetDue, {}).message, QStringLiteral("Missing srcObjGuid"));
    QCOMPARE(ask(QStringLiteral("gina"), GetStart, {}).code, 3);

    // The name "Begin" is no label, so it is sent as it stands. The start is set while the due
    // date stays empty, which lets the check further down show that the two kinds don't mix.
    QVERIFY(set(SetStart, QStringLiteral("getter"), QString(), D1, QStringLiteral("Begin")));
    answer = ask(QStringLiteral("gina"), GetStart, {{"srcObjGuid", x}});
    QCOMPARE(answer.code, 0);
    const QVariantMap event = answer.data.value(QStringLiteral("event")).toMap();
    QCOMPARE(event.value("dateTime").toString(), D1);
    QCOMPARE(event.value("name").toString(), QStringLiteral("Begin"));
    QCOMPARE(event.value("ownerGuid").toString(), x);
    QCOMPARE(event.value("ownerType").toString(), QStringLiteral("task"));
    // The due date is a kind of its own.
    QCOMPARE(ask(QStringLiteral("gina"), GetDue, {{"srcObjGuid", x}}).data, QVariantMap());

    // A project reads the same way.
    QVERIFY(set(SetDue, QStringLiteral("Q"), QString(), D2));
    // Read as the administrator through eventOf(). The owner type follows the owning object, so it
    // is "project" here and was "task" above.
    QCOMPARE(eventOf(GetDue, QStringLiteral("Q")).value("ownerType").toString(), QStringLiteral("project"));

    // An event linked from an object other than a task or project reads as an empty object.
    const QString tagged = eventOf(GetStart, x).value("eventGuid").toString();
    QVERIFY(m_fixture.account.addEntity(m_fixture.database(), QStringLiteral("a tag"), 3));
    m_account.insert(QStringLiteral("the getter event"), tagged);
    QVERIFY(m_fixture.addLink(QStringLiteral("begin"), QStringLiteral("a tag"), QStringLiteral("the getter event")));
    // The task leaves the event after the tag was linked to it, so that the tag remains as its
    // link. From here on, what is read about the event comes through an object that is neither
    // task nor project.
    QVERIFY(set(SetStart, QStringLiteral("getter"), QString(), QString()));
    answer = ask(QStringLiteral("admin"), GetStart, {{"srcObjGuid", guid(QStringLiteral("a tag"))}});
    QCOMPARE(answer.code, 0);
    // An object without a date answers with no "event" key at all, as checked at the start. Here
    // the key has to be present and its value empty, and toMap() alone would not show the
    // difference.
    QVERIFY(answer.data.contains(QStringLiteral("event")));
    QCOMPARE(answer.data.value(QStringLiteral("event")).toMap(), QVariantMap());
    // Nor is it listed for its day.
    answer = ask(QStringLiteral("admin"), List, {{"filterDateTime", "2027-03-01 00:00:00"}});
    QCOMPARE(answer.code, 0);
    // Other cases also use D1, so the day's list may hold events of theirs. The check looks for
    // the one guid and leaves the rest of the list open.
    for (const QVariant& listed : answer.data.value(QStringLiteral("eventList")).toList())
        QVERIFY(listed.toMap().value(QStringLiteral("eventGuid")).toString() != tagged);
}

void TestControllingFunctions::listByDay()
{
    // No other case sets a date near this day, which is what allows the lists to be compared as a
    // whole.
    const QString day = QStringLiteral("2031-07-14 00:00:00");
    const QString lastSecond = QStringLiteral("2031-07-14 23:59:59");
    // One second before the day, its first second, its last second and the first second of the
    // next day. Just the middle two, index 1 and 2, may be listed.
    const QStringList dates{QStringLiteral("2031-07-13 23:59:59"), day, lastSecond,
                            QStringLiteral("2031-07-15 00:00:00")};
    QStringList events;
    for (int i = 0; i < dates.size(); ++i) {
        const QString label = QStringLiteral("day%1").arg(i);
        QVERIFY(!addTask(label).isEmpty());
        // Names are no labels: the fixture would send the labelled guids.
        QVERIFY(set(i % 2 ? SetDue : SetStart, label, QString(), dates.at(i), QStringLiteral("on day %1").arg(i)));
        events << eventOf(i % 2 ? GetDue : GetStart, label).value("eventGuid").toString();
    }
    const auto listed = [this](const QVariantMap& params) {
        const RawAnswer answer = ask(QStringLiteral("gina"), List, params);
        // An error only warns here; the list is then empty and the comparison in the caller fails.
        if (answer.code != 0 || !answer.message.isEmpty())
            qWarning() << "list answered" << answer.code << answer.message;
        return answer.data.value(QStringLiteral("eventList")).toList();
    };
    // Builds an entry as the server lists it. An empty owner stands for an event without one, and
    // then both owner fields are expected as empty texts, not left out.
    const auto entry = [this](const QString& event, const QString& date, const QString& name, const QString& owner) {
        return QVariant(QVariantMap{{"eventGuid", event}, {"dateTime", date}, {"name", name},
                                    {"ownerGuid", owner.isEmpty() ? QString("") : guid(owner)},
                                    {"ownerType", owner.isEmpty() ? "" : "task"}});
    };
    // From the day's first second up to, not including, the next day; newest event first.
    const QVariantList expected{entry(events.at(2), lastSecond, "on day 2", "day2"), entry(events.at(1), day, "on day 1", "day1")};
    // The event of "day2" was created after that of "day1", so it comes first.
    QCOMPARE(listed({{"filterDateTime", day}}), expected);
    // With both filters the day decides.
    QCOMPARE(listed({{"filterDateTime", day}, {"filterName", "nothing like it"}}), expected);

    // A cleared date leaves its event listed, ownerless once nothing links to it.
    QVERIFY(set(SetStart, QStringLiteral("day2"), QString(), QString()));
    QCOMPARE(listed({{"filterDateTime", day}}),
             QVariantList({entry(events.at(2), lastSecond, "on day 2", ""), entry(events.at(1), day, "on day 1", "day1")}));
    // An event of a deleted task is gone from the list.
    QVERIFY(SqlRows::run(m_fixture.database(), QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                         {guid(QStringLiteral("day1"))}));
    // The deletion of "day1" removes its event, while the ownerless event of "day2" stays: having
    // no owner is not the same as having a deleted one.
    QCOMPARE(listed({{"filterDateTime", day}}), QVariantList({entry(events.at(2), lastSecond, "on day 2", "")}));
}

void TestControllingFunctions::listByName_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("found");

    // The expected labels are given in the order of creation; the test function reverses them
    // before it compares.
    QTest::newRow("the event's own name, as a prefix") << "kick" << QStringList{"kickoff"};
    // Both events belong to the task "Alpha launch", so a match on the task's name finds both,
    // whatever their own names are.
    QTest::newRow("the task's name") << "alpha lau" << QStringList{"kickoff", "review"};
    QTest::newRow("every word in one name") << "kick meet" << QStringList{"kickoff"};
    // "alpha" occurs in the task's name and "kick" in the event's. Words are not combined across
    // the two names, so nothing is found.
    QTest::newRow("words of two names") << "alpha kick" << QStringList();
    QTest::newRow("no match") << "omega" << QStringList();
    QTest::newRow("empty filter") << "" << QStringList();
    // Read as a search expression, this could match through "kick*". As plain words it finds
    // nothing, since no name contains all of them.
    QTest::newRow("query syntax is plain text") << "kick* OR \"alpha" << QStringList();
    QTest::newRow("punctuation only") << "\"*" << QStringList();
}

void TestControllingFunctions::listByName()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, found);

    // Prepares the data once, in the first row; the following rows find the label registered and
    // go straight to the request.
    if (!m_account.contains(QStringLiteral("Alpha launch"))) {
        QVERIFY(!addTask(QStringLiteral("Alpha launch")).isEmpty());
        QVERIFY(!addTask(QStringLiteral("Beta")).isEmpty());
        // The start is set before the due date, which makes the kickoff event the older one and
        // fixes the order of the answers. D1 lies before D2, so the order rule leaves both dates
        // in place.
        QVERIFY(set(SetStart, QStringLiteral("Alpha launch"), QString(), D1, QStringLiteral("Kickoff meeting")));
        QVERIFY(set(SetDue, QStringLiteral("Alpha launch"), QString(), D2, QStringLiteral("Review")));
        QVERIFY(set(SetDue, QStringLiteral("Beta"), QString(), D2, QStringLiteral("Kickoff later")));
        // Beta's event would match "kick": Beta is gone.
        QVERIFY(SqlRows::run(m_fixture.database(), QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                             {guid(QStringLiteral("Beta"))}));
        // Registers the two events under labels, so that the found guids can be translated back by
        // labelOf() and compared with the names in the table.
        m_account.insert(QStringLiteral("kickoff"), eventOf(GetStart, QStringLiteral("Alpha launch")).value("eventGuid").toString());
        m_account.insert(QStringLiteral("review"), eventOf(GetDue, QStringLiteral("Alpha launch")).value("eventGuid").toString());
    }
    const RawAnswer answer = ask(QStringLiteral("gina"), List, {{"filterName", filter}});
    QCOMPARE(answer.code, 0);
    QStringList listed;
    for (const QVariant& event : answer.data.value(QStringLiteral("eventList")).toList())
        listed << m_account.labelOf(event.toMap().value(QStringLiteral("eventGuid")).toString());
    // Newest first: the review was made after the kickoff.
    QStringList expected = found;
    // For the task's name the table says "kickoff", "review", and the newest first order of the
    // answer makes it "review", "kickoff".
    std::reverse(expected.begin(), expected.end());
    QCOMPARE(listed, expected);
}

void TestControllingFunctions::listParameters()
{
    RawAnswer answer = ask(QStringLiteral("gina"), List, {});
    QCOMPARE(answer.code, 3);
    // The message names filterName even though a filterDateTime would have done as well.
    QCOMPARE(answer.message, QStringLiteral("Missing filterName"));
    // An empty date text is no date.
    QCOMPARE(ask(QStringLiteral("gina"), List, {{"filterDateTime", ""}}).code, 3);
    // An unreadable one neither.
    answer = ask(QStringLiteral("gina"), List, {{"filterDateTime", "14.07.2031"}});
    // A date in another format is treated as if it were absent and not as an error of its own, so
    // code and message are the same as without parameters.
    QCOMPARE(answer.code, 3);
    QCOMPARE(answer.message, QStringLiteral("Missing filterName"));
}

void TestControllingFunctions::rights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("setCode");
    QTest::addColumn<int>("getCode");
    QTest::addColumn<bool>("listed");

    // Code 6 is the refusal, 0 is success. The user without a right is refused the set but can
    // still read and list TP, whereas "aberg" is refused both on objects outside P.
    QTest::newRow("no right") << "none" << "TP" << 6 << 0 << true;
    QTest::newRow("global rights") << "gina" << "TQ" << 0 << 0 << true;
    QTest::newRow("context right inside") << "aberg" << "TP2" << 0 << 0 << true;
    QTest::newRow("context right outside") << "aberg" << "TQ" << 6 << 6 << false;
    QTest::newRow("context right, project outside") << "aberg" << "Q" << 6 << 6 << false;
    QTest::newRow("administrator") << "admin" << "TQ" << 0 << 0 << true;
    // Even the administrator is refused here, which is why writerOf() lets the owner prepare the
    // private objects.
    QTest::newRow("administrator, another user's private task") << "admin" << "TX" << 6 << 6 << false;
    QTest::newRow("another user's private task") << "gina" << "TX" << 6 << 6 << false;
    QTest::newRow("its owner") << "owner" << "TX" << 0 << 0 << true;
    QTest::newRow("another user's private project") << "gina" << "PX" << 6 << 6 << false;
}

void TestControllingFunctions::rights()
{
    QFETCH(QString, user);
    QFETCH(QString, object);
    QFETCH(int, setCode);
    QFETCH(int, getCode);
    QFETCH(bool, listed);

    // Every object carries a due date on a day of its own.
    const QString day = QDateTime(QDate(2033, 1, 1), QTime(0, 0), Qt::UTC)
                            .addDays(++m_serial)
                            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Rows that share an object, such as the three on TQ, move its date to their own day. The list
    // for that day then holds one event at most.
    QVERIFY(set(SetDue, object, QString(), day, QStringLiteral("due")));

    const QString before = m_fixture.snapshot();
    const QMap<QString, int> from = marks();
    // Lies outside the days handed out above as long as the serial stays below 365, so the moved
    // date can't show up in the list of another row's day.
    const QString later = QStringLiteral("2034-01-01 00:00:00");
    const RawAnswer answer = ask(user, SetDue, setParams(guid(object), QString(), later, Absent));
    QCOMPARE(answer.code, setCode);
    if (setCode != 0) {
        // Taken before quietSince() changes the marker, as that would make the snapshots differ.
        QCOMPARE(m_fixture.snapshot(), before);
        QVERIFY(quietSince(from));
    } else {
        QCOMPARE(eventOf(GetDue, object).value("dateTime").toString(), later);
        // Puts the row's own day back, since the read and the list below expect it in the
        // successful rows too.
        QVERIFY(set(SetDue, object, QString(), day));
    }
    // Clearing is refused alike.
    if (setCode != 0)
        QCOMPARE(ask(user, SetDue, {{"srcObjGuid", guid(object)}}).code, setCode);

    const RawAnswer read = ask(user, GetDue, {{"srcObjGuid", guid(object)}});
    QCOMPARE(read.code, getCode);
    if (getCode == 0)
        QCOMPARE(read.data.value("event").toMap().value("dateTime").toString(), day);
    else
        QCOMPARE(read.data, QVariantMap());

    // A user who may not see the object gets a list without it, so the size tells both outcomes
    // apart: 1 for the row's own event, 0 where it is hidden.
    const QVariantList list = ask(user, List, {{"filterDateTime", day}}).data.value("eventList").toList();
    QCOMPARE(list.size(), listed ? 1 : 0);
}

void TestControllingFunctions::planningDateProperties()
{
    const QString task = addTask(QStringLiteral("Proptask"));
    const QString undated = addTask(QStringLiteral("Propnone"));
    QVERIFY(!task.isEmpty() && !undated.isEmpty());
    QVERIFY(set(SetStart, QStringLiteral("Proptask"), QString(), D1));
    QVERIFY(set(SetDue, QStringLiteral("Proptask"), QString(), D2));
    QVERIFY(set(SetDue, QStringLiteral("P1"), QString(), D3));
    // The property names cover the two kinds of dates: "dueDate" is what SetDue writes and
    // "startDateEstimated" what SetStart writes.
    const QStringList properties{"dueDate", "startDateEstimated"};
    const QString taskServer = QStringLiteral("TaskServer");

    // A task list carries both dates.
    const RawAnswer list = m_fixture.peer(QStringLiteral("gina")).ask(
        taskServer, QStringLiteral("TaskList"), {{"filterString", "proptask"},
                       {"filterStatus", QStringList{"open"}},
                       {"offsetCount", 10},
                       {"properties", properties}});
    QCOMPARE(list.code, 0);
    const QVariantList objects = list.data.value(QStringLiteral("objects")).toList();
    // The filter "proptask" matches "Proptask" without regard to case and leaves "Propnone" out,
    // so exactly one object is expected.
    QCOMPARE(objects.size(), 1);
    const QVariantMap object = objects.first().toMap();
    QCOMPARE(object.value("guid").toString(), task);
    QCOMPARE(object.value("dueDate").toString(), D2);
    QCOMPARE(object.value("startDateEstimated").toString(), D1);

    // An undated task reads no dates; a project reads its own.
    const RawAnswer read = m_fixture.peer(QStringLiteral("gina")).ask(
        taskServer, QStringLiteral("TaskGetProperties"), {{"guids", QStringList{undated}}, {"properties", properties}});
    QCOMPARE(read.code, 0);
    const QVariantMap none = read.data.value(QStringLiteral("objects")).toList().value(0).toMap();
    // Accepts a missing property as well as an empty one, since toString() gives an empty text for
    // both.
    QVERIFY(none.value("dueDate").toString().isEmpty());
    QVERIFY(none.value("startDateEstimated").toString().isEmpty());
    const RawAnswer project = m_fixture.peer(QStringLiteral("gina")).ask(
        QStringLiteral("ProjectServer"), QStringLiteral("ProjectGetProperties"),
        {{"guids", QStringList{guid(QStringLiteral("P1"))}}, {"properties", properties}});
    QCOMPARE(project.data.value(QStringLiteral("objects")).toList().value(0).toMap().value("dueDate").toString(), D3);

    // The property refuses a write on a task: the dates change through this module only.
    const QString before = m_fixture.snapshot();
    // Sent as the administrator, who may set this task's dates through the module. Code 5
    // therefore stands for the refused property and not for a missing right, which is answered
    // with 6.
    const RawAnswer write = m_fixture.peer(QStringLiteral("admin")).ask(
        taskServer, QStringLiteral("TaskSetProperties"),
        {{"objects", QVariantList{QVariantMap{{"guid", task}, {"dueDate", D0}}}}});
    QCOMPARE(write.code, 5);
    QCOMPARE(m_fixture.snapshot(), before);
    // The snapshot covers the stored rows; this also asks the server, so that a date changed in
    // its memory alone would be noticed.
    QCOMPARE(eventOf(GetDue, QStringLiteral("Proptask")).value("dateTime").toString(), D2);
}

// Runs the tests with a QCoreApplication, which provides the event loop for the sessions without
// needing a display. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestControllingFunctions)
#include "tst_controllingfunctions.moc"
