// The rules that run when a task changes, over the wire: start and finish stamps, the status
// notices to the subscribers of the task and of what lies above it, the pending walk over the
// projects above a task, the assignment notice, the subscription pushes and the notices of a
// task moving between projects; all of it only for objects that passed the request's checks,
// and none of it when the request fails. One test drives the rules in-process inside a caller's
// transaction, as other modules call them.
//
// Account (TaskAccount): P ⊃ P1 ⊃ P2 and Q; Anna Berg (aberg) acts, holding write_task and
// read/write_context on P. "ua", "ub" and "uc" read P (uc also Q); "ub" subscribes to P, "uc" to
// Q, aberg to both and gina (who reads everything) to Q, so that notices prove they leave out
// the actor and those who cannot read the task. Each test makes its own tasks; messages are read
// back from the database.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "functions/serverfunction.h"
#include "protocol/authtoken.h"
#include "protocol/pushevent.h"
#include "protocol/pushprotocol.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"
#include "tasks/taskserversharedfunctionality.h"

#include <QDateTime>
#include <QTest>

using namespace AppServer;

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Module = QStringLiteral("TaskServer");
// Push ids carry module, function and event, joined by semicolons, and the listeners' records are
// matched against the whole text. PushSink sees the bare event name instead, so the last test
// expects "ProjectModified" where the wire tests look for this longer form.
const QString Modified = QStringLiteral("TaskServer;TaskSetProperties;TaskModified");
const QString Subscription = QStringLiteral("TaskServer;TaskSetProperties;TaskModifiedSubscription");
const QString ProjectModified = QStringLiteral("ProjectServer;ProjectSetProperties;ProjectModified");
const QString MailCreated = QStringLiteral("MailServer;MailCreate;MailCreated");
// The users who listen to the pushes.
const QStringList Listeners{"aberg", "ua", "ub", "uc", "gina"};
// Their sessions and the administrator's, who changes the marker.
const QStringList Sessions = QStringList{"admin"} + Listeners;
// A stamp the rules did not write.
const QString OldStamp = QStringLiteral("2001-01-01 00:00:00");

// Year first and zero-padded, so comparing two such texts as strings also compares them in time.
// The clock is UTC, as the stamps are expected to be; local time would break the range check in
// statusRules wherever the zone differs from UTC.
QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString statusNotice(const QString& word)
{
    return word + QStringLiteral(" von Anna Berg (@aberg)");
}

// Collects the pushes that a caller's batch hands over.
class PushSink : public ServerFunction
{
public:
    // The sink listens to its own signal: whatever a batch hands to it is parsed, noted in order
    // of arrival and deleted here, since no other code in the test takes the push over. A push
    // that does not parse leaves no entry, so it would show up as a missing one in the final
    // comparison.
    PushSink()
    {
        connect(this, &ServerFunction::sigPush, this, [this](PushProtocol* push, int) {
            PushEvent event(push, nullptr);
            if (event.parse())
                pushes.append({event.eventName(), event.params().value(QStringLiteral("guid")).value.toString()});
            delete push;
        });
    }
    QString signature() const override { return QStringLiteral("PushSink"); }
    // Has nothing to do: the sink is used as the target of a PushBatch and is not asked to answer
    // a request.
    void onDoStuff(ProtocolEvent*) override {}

    // Event name and "guid" of each push handed over.
    QList<QPair<QString, QString>> pushes;
};

} // namespace

// One server and one database file serve the whole run. The projects and their subscriptions
// outlive each test, so a test that depends on a project's status sets it first, while tasks are
// made new for each data row and need no clearing up.
class TestTaskRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void statusRules_data();
    void statusRules();
    void pendingWalkSetsEveryProjectAbove();
    void assignmentNotice_data();
    void assignmentNotice();
    void subscriptionPushesReachOnlyTheChangedUsers_data();
    void subscriptionPushesReachOnlyTheChangedUsers();
    void failedRequestLeavesNothingOfEarlierObjects_data();
    void failedRequestLeavesNothingOfEarlierObjects();
    void objectsOutsideTheContextCauseNothing_data();
    void objectsOutsideTheContextCauseNothing();
    void projectNotices_data();
    void projectNotices();
    void rulesFollowTheCallersTransaction_data();
    void rulesFollowTheCallersTransaction();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    RawAnswer setProperties(const QString& user, const QVariantList& objects);
    // A new "open" task below parent (none when empty), with fresh labels per call.
    QString newTask(const QString& parent, const QString& status = QStringLiteral("open"));
    void subscribe(const QString& object, const QStringList& users);
    // One column of each row on the test's own connection, values bound in order.
    QStringList column(const QString& sql, const QVariantList& values = {}) const;
    // No row gives an empty string, because value(0) of an empty list is one. A query that fails
    // gives the marker text of column() instead, so the two cases stay apart.
    QString cell(const QString& sql, const QVariantList& values = {}) const { return column(sql, values).value(0); }
    QString statusOf(const QString& label) const;
    QString stampOf(const QString& label, const QString& table) const;
    // The messages created by the labelled entity, oldest first: "text" followed by " -> " and
    // the labels of their recipients, sorted.
    QStringList messagesBy(const QString& label) const;
    // The same for the messages stored after the one with entity id mark, with the creator's
    // label in front ("P: text -> ub").
    QStringList messagesAfter(const QString& mark) const;
    QString lastMailId() const;
    QStringList describeMessages(const QStringList& mailGuids, bool withCreator) const;
    // "<user>:<value's data, as a label>" of each listener's pushes of id about guid since from,
    // sorted.
    QStringList pushesSince(const QMap<QString, int>& from, const QString& id, const QString& guid,
                            const QString& value) const;

    // Has to stay ahead of m_account and m_db: members are initialised in the order of their
    // declaration, and both are taken from the fixture.
    TaskServerFixture m_fixture;
    TaskAccount& m_account = m_fixture.account;
    // The fixture's connection to the database file.
    Database* const m_db = m_fixture.database();
    // Counts on through all tests and data rows and is not reset, which keeps the task labels
    // distinct within the shared database.
    int m_serial = 0;
};

void TestTaskRules::initTestCase()
{
    // A skip in initTestCase keeps the test functions from running at all, so a machine without
    // the needed tools reports a skip and not a row of failures.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    // The settings go in before start(). The push ids are the four kinds the tests look at, and
    // the sessions include the administrator's besides those of the listeners.
    m_fixture.setup.markerParent = QStringLiteral("P");
    m_fixture.setup.pushIds = QStringList{Modified, Subscription, ProjectModified, MailCreated};
    m_fixture.setup.sessions = Sessions;
    // The callback adds the users this test needs on top of the account's own. The chain of &&
    // stops at the first user that cannot be added, and QVERIFY then reports it. Only "uc" gets a
    // second context, Q, which lets that user receive notices there.
    QVERIFY(m_fixture.start([this](Database* db, TaskAccount& account) {
        const QStringList login{QStringLiteral("login")};
        const QStringList read{QStringLiteral("read_context")};
        return account.addUser(db, "ua", {"Uta", "Amsel"}, login, {{guid("P"), read}})
               && account.addUser(db, "ub", {"Udo", "Bach"}, login, {{guid("P"), read}})
               && account.addUser(db, "uc", {"Ulf", "Cramer"}, login, {{guid("P"), read}, {guid("Q"), read}});
    }));
    // Needs the users and projects to exist, so it follows start(). These subscriptions stand for
    // the whole run: they are why "ub" turns up among the recipients of tasks to which the test
    // subscribed only others.
    subscribe("P", {"aberg", "ub"});
    subscribe("Q", {"aberg", "uc", "gina"});
}

void TestTaskRules::cleanupTestCase()
{
    m_fixture.stop();
}

RawAnswer TestTaskRules::setProperties(const QString& user, const QVariantList& objects)
{
    // All objects travel in a single request. The test of failed requests relies on this, as it
    // expects a bad second object to undo what the first would have done. Tasks and users are
    // given by label here.
    return m_fixture.ask(user, QStringLiteral("TaskSetProperties"), {{"objects", objects}});
}

QString TestTaskRules::newTask(const QString& parent, const QString& status)
{
    const QString label = QStringLiteral("task %1").arg(++m_serial);
    // Writes straight to the database and not through TaskSetProperties, so preparing a task sets
    // off no rule and leaves no message. Each step runs only if the one before succeeded. A
    // failure is just logged and the label is returned all the same, so it surfaces in the calling
    // test's own checks.
    if (!m_account.addEntity(m_db, label, TaskAccount::TaskType) || !m_account.setStatus(m_db, label, status)
        || (!parent.isEmpty() && !m_account.addChild(m_db, parent, label)))
        qWarning() << "task not made:" << label;
    return label;
}

void TestTaskRules::subscribe(const QString& object, const QStringList& users)
{
    // QVERIFY returns from this helper alone when it fails: the test is marked as failed, but the
    // calling function carries on with its next line.
    for (const QString& user : users)
        QVERIFY(m_fixture.addLink(QStringLiteral("subscription"), object, user));
}

QStringList TestTaskRules::column(const QString& sql, const QVariantList& values) const
{
    OrvoSqlQuery query(m_db);
    // Errors come back as marker texts, not as an empty list. Several tests expect nothing to be
    // found, and with an empty list a misspelt query would let them pass.
    if (!query.prepare(sql))
        return {QStringLiteral("<not prepared>")};
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        return {QStringLiteral("<failed>")};
    QStringList result;
    while (query.next())
        result << query.value(0).toString();
    return result;
}

QString TestTaskRules::statusOf(const QString& label) const
{
    // The task's row holds the id of a status option, so the name has to be fetched from the
    // options table.
    return cell(QStringLiteral("SELECT o.field_value FROM field_status_data s JOIN field_status_options o"
                               " ON o.id = s.field_value_id JOIN entity_data e USING (entity_id) WHERE e.guid = ?"),
                {guid(label)});
}

QString TestTaskRules::stampOf(const QString& label, const QString& table) const
{
    // The table names are this test's own constants.
    return cell(QStringLiteral("SELECT field_value FROM %1 JOIN entity_data USING (entity_id) WHERE guid = ?")
                    .arg(table),
                {guid(label)});
}

QStringList TestTaskRules::messagesBy(const QString& label) const
{
    // The status and assignment notices carry the task itself as creator, not the user who acted.
    // As each test has its own task, filtering by creator is enough to separate its messages from
    // those of earlier tests.
    return describeMessages(column(QStringLiteral("SELECT m.guid FROM entity_data m"
                                                  " JOIN types_entity t ON t.id = m.entity_type"
                                                  " JOIN entity_data c ON c.entity_id = m.creator"
                                                  " WHERE t.entity_type = 'mail' AND c.guid = ?"
                                                  " ORDER BY m.entity_id"),
                                   {guid(label)}),
                            false);
}

QStringList TestTaskRules::messagesAfter(const QString& mark) const
{
    // Used where the creator cannot tell old messages from new ones: the notices of a move are
    // created by P or Q, which are shared by all data rows. Entity ids serve as the order of
    // creation, so everything above the mark is new.
    return describeMessages(column(QStringLiteral("SELECT m.guid FROM entity_data m"
                                                  " JOIN types_entity t ON t.id = m.entity_type"
                                                  " WHERE t.entity_type = 'mail' AND m.entity_id > ?"
                                                  " ORDER BY m.entity_id"),
                                   {mark.toLongLong()}),
                            true);
}

QString TestTaskRules::lastMailId() const
{
    // The coalesce gives 0 when no message exists yet, so that every later message lies above the
    // mark.
    return cell(QStringLiteral("SELECT coalesce(max(m.entity_id), 0) FROM entity_data m"
                               " JOIN types_entity t ON t.id = m.entity_type WHERE t.entity_type = 'mail'"));
}

QStringList TestTaskRules::describeMessages(const QStringList& mailGuids, bool withCreator) const
{
    QStringList messages;
    // Builds one line for each message, such as "Gestartet von Anna Berg (@aberg) -> ua,ub". A
    // message that reached nobody would still appear, ending in " -> ", and so could not pass for
    // a message that was not created.
    for (const QString& mail : mailGuids) {
        QStringList recipients = m_account.labels(
            column(QStringLiteral("SELECT u.guid FROM field_relative_data l"
                                  " JOIN field_relative_options o ON o.id = l.field_option_id"
                                  " JOIN entity_data m ON m.entity_id = l.entity_id"
                                  " JOIN entity_data u ON u.entity_id = l.field_value_id"
                                  " WHERE o.field_value = 'notification' AND m.guid = ?"),
                   {mail}));
        // The query has no ORDER BY, so the names are sorted to make the joined text comparable.
        recipients.sort();
        QString message = cell(QStringLiteral("SELECT field_value FROM field_explanation_data"
                                              " JOIN entity_data USING (entity_id) WHERE guid = ?"),
                               {mail})
                          + QStringLiteral(" -> ") + recipients.join(QLatin1Char(','));
        if (withCreator) {
            const QString creator = cell(QStringLiteral("SELECT c.guid FROM entity_data m JOIN entity_data c"
                                                        " ON c.entity_id = m.creator WHERE m.guid = ?"),
                                         {mail});
            message.prepend(m_account.labelOf(creator) + QStringLiteral(": "));
        }
        messages << message;
    }
    return messages;
}

QStringList TestTaskRules::pushesSince(const QMap<QString, int>& from, const QString& id, const QString& guid,
                                       const QString& value) const
{
    QStringList found;
    for (const QString& user : Listeners) {
        // Starts at the position settle() gave for this user; a user absent from the map would
        // start at 0. Each matching push adds an entry, so one that is sent twice shows up twice
        // and fails the comparison.
        for (const QVariantMap& data : m_fixture.pushes(user).dataSince(from.value(user), id)) {
            // The value is either a guid, shown as its label, or plain data: the subscription
            // states pass through labelOf as "true" and "false".
            if (data.value(QStringLiteral("guid")).toString() == guid)
                found << user + QLatin1Char(':') + m_account.labelOf(data.value(value).toString());
        }
    }
    found.sort();
    return found;
}

// The rows pin down three rules. The start is stamped when an open task goes to pending or closed,
// but not from planned or paused. The finish is stamped whenever the new status is closed. Leaving
// closed brings the reopening notice and stamps nothing.
void TestTaskRules::statusRules_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QStringList>("words");

    // Skipping pending triggers both rules at once: two stamps and two notices, with the start's
    // notice stored first.
    QTest::newRow("open to closed") << "open" << "closed" << true << true
                                    << QStringList{"Gestartet", "Abgeschlossen"};
    QTest::newRow("open to pending") << "open" << "pending" << true << false << QStringList{"Gestartet"};
    QTest::newRow("open to review") << "open" << "review" << false << false << QStringList();
    QTest::newRow("open unchanged") << "open" << "open" << false << false << QStringList();
    // Setting closed on a closed task is not treated as unchanged: the finish stamp is renewed and
    // the notice goes out again, whereas open to open does nothing.
    QTest::newRow("closed again") << "closed" << "closed" << false << true << QStringList{"Abgeschlossen"};
    QTest::newRow("closed to open") << "closed" << "open" << false << false << QStringList{"Wieder geöffnet"};
    QTest::newRow("closed to pending") << "closed" << "pending" << false << false << QStringList{"Wieder geöffnet"};
    QTest::newRow("review to closed") << "review" << "closed" << false << true << QStringList{"Abgeschlossen"};
    QTest::newRow("planned to pending") << "planned" << "pending" << false << false << QStringList();
    QTest::newRow("paused to pending") << "paused" << "pending" << false << false << QStringList();
}

void TestTaskRules::statusRules()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, started);
    QFETCH(bool, finished);
    QFETCH(QStringList, words);

    // The task's subscribers and P's (two levels up) hear of it; Anna, among both, does not.
    const QString task = newTask(QStringLiteral("P1"), from);
    subscribe(task, {"aberg", "ua"});
    // Both fields get an old stamp beforehand. A rule that must not write is then proved by the
    // old value still being there, which would also reveal a stamp that was wrongly cleared.
    for (const char* table : {"field_startdate_data", "field_finishdate_data"})
        QVERIFY(m_account.setText(m_db, QLatin1String(table), task, OldStamp));

    // Taken right before and right after the request, so a new stamp must lie between the two.
    // Both ends count as inside, because with whole seconds all three texts are often equal.
    const QString before = nowText();
    QCOMPARE(setProperties(QStringLiteral("aberg"), {QVariantMap{{"guid", task}, {"status", to}}}).code, 0);
    const QString after = nowText();

    QCOMPARE(statusOf(task), to);
    for (const auto& stamp : {qMakePair(started, QStringLiteral("field_startdate_data")),
                              qMakePair(finished, QStringLiteral("field_finishdate_data"))}) {
        const QString value = stampOf(task, stamp.second);
        // For "review to closed", the start field must still read 2001-01-01 00:00:00 while the
        // finish field must fall between before and after.
        if (stamp.first)
            QVERIFY2(value >= before && value <= after, qPrintable(stamp.second + QLatin1Char(' ') + value));
        else
            QCOMPARE(value, OldStamp);
    }
    QStringList expected;
    // Each notice has the same recipients: "ua" from the task and "ub" from P. A row with two
    // words therefore expects two messages, in the order of the words.
    for (const QString& word : words)
        expected << statusNotice(word) + QStringLiteral(" -> ua,ub");
    QCOMPARE(messagesBy(task), expected);
}

void TestTaskRules::pendingWalkSetsEveryProjectAbove()
{
    // P2 ⊃ W ⊃ C: the walk passes the parent task, leaves P1 (already pending) unwritten and
    // goes on above it to the closed P.
    const QString parentTask = newTask(QStringLiteral("P2"));
    // Starts as planned because going from there to pending causes no start notice. That leaves
    // the walk as the one effect under test and allows the check for no messages at the end.
    const QString task = newTask(parentTask, QStringLiteral("planned"));
    const QStringList statuses{"P2:open", "P1:pending", "P:closed"};
    for (const QString& status : statuses)
        QVERIFY(m_account.setStatus(m_db, status.section(':', 0, 0), status.section(':', 1)));
    // With the old entries gone, a last-modified entry found later must come from this request.
    // For P1 the query must find no row at all, which shows it was passed over and not merely
    // rewritten with the same status.
    QVERIFY(SqlRows::run(m_db, QStringLiteral("DELETE FROM field_lastmodifiedtime_data WHERE entity_id IN"
                                              " (SELECT entity_id FROM entity_data WHERE guid IN (?, ?, ?))"),
                         {guid("P"), guid("P1"), guid("P2")}));
    // Notes how many pushes each listener has so far. It has to come after the preparations and
    // before the request, so that the later reading covers just what the request caused.
    const QMap<QString, int> from = m_fixture.settle();

    QCOMPARE(setProperties(QStringLiteral("aberg"), {QVariantMap{{"guid", task}, {"status", "pending"}}}).code, 0);

    for (const char* project : {"P2", "P1", "P"})
        QCOMPARE(statusOf(QLatin1String(project)), QStringLiteral("pending"));
    QCOMPARE(statusOf(parentTask), QStringLiteral("open"));
    // Touched by Anna: the written projects only.
    const QString writer = QStringLiteral("SELECT w.guid FROM field_lastmodifiedtime_data d JOIN entity_data e"
                                          " USING (entity_id) JOIN entity_data w ON w.entity_id = d.writer_id"
                                          " WHERE e.guid = ?");
    QCOMPARE(m_account.labelOf(cell(writer, {guid("P2")})), QStringLiteral("aberg"));
    QCOMPARE(m_account.labelOf(cell(writer, {guid("P")})), QStringLiteral("aberg"));
    QCOMPARE(cell(writer, {guid("P1")}), QString());

    // Every session hears of each written project, in the walk's order, after the commit.
    m_fixture.settle();
    for (const QString& user : Listeners) {
        QStringList projects;
        for (const QVariantMap& data : m_fixture.pushes(user).dataSince(from.value(user), ProjectModified)) {
            projects << m_account.labelOf(data.value(QStringLiteral("guid")).toString()) + QStringLiteral(" by ")
                            + m_account.labelOf(data.value(QStringLiteral("requestUserGuid")).toString());
        }
        // The comparison includes the order and the number of pushes: P2 first, then P, with none
        // for P1, whose status did not change.
        QCOMPARE(projects, (QStringList{"P2 by aberg", "P by aberg"}));
    }
    QCOMPARE(messagesBy(task), QStringList());
}

void TestTaskRules::assignmentNotice_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("expected");

    // The notice goes to the new assignee alone. "ub" is subscribed to P, above the task, and
    // still must not be among the recipients.
    const QStringList toUa{"Anna Berg (@aberg) hat dir eine Aufgabe zugewiesen. -> ua"};
    QTest::newRow("to another user") << "" << "ua" << toUa;
    QTest::newRow("from one user to another") << "ub" << "ua" << toUa;
    QTest::newRow("to oneself") << "" << "aberg" << QStringList();
    // An empty text stands for no user, on either side: as the state before it means no assignee
    // is stored, as the new value it asks for the assignee to be removed.
    QTest::newRow("cleared") << "ua" << "" << QStringList();
    QTest::newRow("same user again") << "ua" << "ua" << QStringList();
}

void TestTaskRules::assignmentNotice()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, expected);

    const QString task = newTask(QStringLiteral("P"));
    if (!before.isEmpty()) {
        // The earlier assignee is written directly to the table. Setting it by a request would
        // create a notice of its own, which messagesBy would then count.
        QVERIFY(SqlRows::run(m_db, QStringLiteral("INSERT INTO field_responsibleuser_data (entity_id, field_value_id)"
                                                  " SELECT t.entity_id, u.entity_id FROM entity_data t, entity_data u"
                                                  " WHERE t.guid = ? AND u.guid = ?"),
                             {guid(task), guid(before)}));
    }
    QCOMPARE(setProperties(QStringLiteral("aberg"), {QVariantMap{{"guid", task}, {"responsibleUser", after}}}).code,
             0);
    QCOMPARE(messagesBy(task), expected);
}

void TestTaskRules::subscriptionPushesReachOnlyTheChangedUsers_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    // "<user>:<subscriptionState>" of every push about the task, sorted.
    QTest::addColumn<QStringList>("expected");

    // "ub" is in both lists and gets no push; "ua" drops out and hears false, "uc" is new and
    // hears true. The pushes follow the difference between the lists, not their content.
    QTest::newRow("[A, B] to [B, C]") << QStringList{"ua", "ub"} << QStringList{"ub", "uc"}
                                      << QStringList{"ua:false", "uc:true"};
    QTest::newRow("[A] to [A, B]: no unsubscribe push") << QStringList{"ua"} << QStringList{"ua", "ub"}
                                                        << QStringList{"ub:true"};
    QTest::newRow("[A, B] to none: no subscribe push") << QStringList{"ua", "ub"} << QStringList()
                                                       << QStringList{"ua:false", "ub:false"};
    QTest::newRow("unchanged") << QStringList{"ua"} << QStringList{"ua"} << QStringList();
}

void TestTaskRules::subscriptionPushesReachOnlyTheChangedUsers()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, expected);

    const QString task = newTask(QStringLiteral("P"));
    subscribe(task, before);
    const QMap<QString, int> from = m_fixture.settle();
    // The request carries the complete new list, not additions to the old one, so an empty list
    // unsubscribes everyone. QVariant(after) passes the list on as a single value.
    QCOMPARE(setProperties(QStringLiteral("aberg"),
                           {QVariantMap{{"guid", task}, {"subscribedUsers", QVariant(after)}}})
                 .code,
             0);
    m_fixture.settle();
    // pushesSince looks at all listeners, so the expected list also rules out pushes to Anna and
    // gina, who are not affected by the change.
    QCOMPARE(pushesSince(from, Subscription, guid(task), QStringLiteral("subscriptionState")), expected);
}

void TestTaskRules::failedRequestLeavesNothingOfEarlierObjects_data()
{
    QTest::addColumn<QVariantMap>("second");
    QTest::addColumn<int>("code");

    // The two refusals have different codes. Comparing the code shows that the request failed for
    // the reason the row names and not because of a mistake in the first object.
    QTest::newRow("second names an unknown property") << QVariantMap{{"bogus", 1}} << 3;
    QTest::newRow("second's status is refused") << QVariantMap{{"status", "rejected"}} << 5;
}

void TestTaskRules::failedRequestLeavesNothingOfEarlierObjects()
{
    QFETCH(QVariantMap, second);
    QFETCH(int, code);

    // The first object would stamp, notify, walk, assign and subscribe.
    const QString first = newTask(QStringLiteral("P1"));
    // With "uc" subscribed and "ub" requested, the first object would cause both an unsubscription
    // and a subscription, so either one would be noticed if it slipped through.
    subscribe(first, {"uc"});
    const QString other = newTask(QStringLiteral("P"));
    // The data row cannot name the task, which is made only now, so its label is added here.
    second.insert(QStringLiteral("guid"), other);
    // Earlier tests may have left these projects pending. Without the reset the walk would have
    // nothing to write, and the checks on P1 and P would prove nothing.
    for (const char* project : {"P1", "P"})
        QVERIFY(m_account.setStatus(m_db, QLatin1String(project), QStringLiteral("open")));
    const QMap<QString, int> from = m_fixture.settle();

    const QVariantMap change{{"guid", first}, {"status", "pending"}, {"responsibleUser", "ua"},
                             {"subscribedUsers", QStringList{"ub"}}};
    // The order matters: the valid change comes first, so that its rules have their chance to act
    // before the second object is refused.
    QCOMPARE(setProperties(QStringLiteral("aberg"), {change, second}).code, code);

    QCOMPARE(statusOf(first), QStringLiteral("open"));
    QCOMPARE(stampOf(first, QStringLiteral("field_startdate_data")), QString());
    QCOMPARE(statusOf(QStringLiteral("P1")), QStringLiteral("open"));
    QCOMPARE(statusOf(QStringLiteral("P")), QStringLiteral("open"));
    QCOMPARE(messagesBy(first), QStringList());
    QCOMPARE(m_account.labels(column(QStringLiteral("SELECT u.guid FROM field_relative_data l"
                                                    " JOIN field_relative_options o ON o.id = l.field_option_id"
                                                    " JOIN entity_data t ON t.entity_id = l.entity_id"
                                                    " JOIN entity_data u ON u.entity_id = l.field_value_id"
                                                    " WHERE o.field_value = 'subscription' AND t.guid = ?"),
                                     {guid(first)})),
             QStringList{"uc"});
    const QMap<QString, int> to = m_fixture.settle();
    for (const QString& user : Listeners) {
        // Goes through every push between the two positions, the end excluded, and not just those
        // about the first task. Changes of the marker are the one kind allowed; a push about a
        // project, a message or a subscription fails the test.
        for (int i = from.value(user); i < to.value(user); ++i) {
            const PushListener::Push& push = m_fixture.pushes(user).at(i);
            QVERIFY2(push.id == Modified && push.data.value(QStringLiteral("guid")) == guid("marker"),
                     qPrintable(user + QLatin1Char(' ') + push.id));
        }
    }
}

void TestTaskRules::objectsOutsideTheContextCauseNothing_data()
{
    QTest::addColumn<QString>("task");
    QTest::newRow("task outside Anna's context") << "TQ";
    QTest::newRow("another user's private task") << "TX";
}

void TestTaskRules::objectsOutsideTheContextCauseNothing()
{
    QFETCH(QString, task);
    // Gives a notice somebody to go to. Without a subscriber, an empty list of messages could also
    // mean that there was no recipient.
    subscribe(task, {"uc"});
    // Open to closed is the change with the most effects, two stamps and two notices, so the
    // checks below cover as much as one status change can cause.
    QVERIFY(m_account.setStatus(m_db, task, QStringLiteral("open")));

    const QVariantMap change{{"guid", task}, {"status", "closed"}, {"responsibleUser", "uc"}};
    // Refused with the rights error, as every change of a task the writer may not write.
    QCOMPARE(setProperties(QStringLiteral("aberg"), {change}).code, 6);

    QCOMPARE(statusOf(task), QStringLiteral("open"));
    QCOMPARE(stampOf(task, QStringLiteral("field_startdate_data")), QString());
    QCOMPARE(stampOf(task, QStringLiteral("field_finishdate_data")), QString());
    QCOMPARE(messagesBy(task), QStringList());
}

void TestTaskRules::projectNotices_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // "<creator>: <text> -> <recipients>" of every new message, oldest first.
    QTest::addColumn<QStringList>("expected");

    const QString removed = QStringLiteral("P: Gina Rauch (@gina) hat eine Aufgabe aus dem Projekt \"P\" entfernt. -> aberg,ub");
    const QString addedP = QStringLiteral("P: Gina Rauch (@gina) hat eine Aufgabe dem Projekt \"P\" hinzugefügt. -> aberg,ub");
    // Q has three subscribers but one recipient: gina makes the move, and Anna is subscribed
    // without being able to read in Q. That leaves "uc". In P, gina is not a subscriber, so both
    // aberg and "ub" are told.
    const QString addedQ = QStringLiteral("Q: Gina Rauch (@gina) hat eine Aufgabe dem Projekt \"Q\" hinzugefügt. -> uc");
    QTest::newRow("into P") << "" << "P" << QStringList{addedP};
    // The project that loses the task is notified before the one that receives it.
    QTest::newRow("from P to Q") << "P" << "Q" << QStringList{removed, addedQ};
    QTest::newRow("out of P") << "P" << "" << QStringList{removed};
    QTest::newRow("same project") << "P" << "P" << QStringList();
}

void TestTaskRules::projectNotices()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);

    const QString task = newTask(from);
    // Read after the task is made and directly before the move, so that messages of earlier rows
    // with the same creator and text stay out of the comparison.
    const QString mark = lastMailId();
    // Goes through gina's own connection, which takes real guids; hence the guid() calls, unlike
    // in setProperties, where labels are enough.
    const RawAnswer answer = m_fixture.peer("gina").ask(Module, QStringLiteral("TaskSetProject"),
                                                        {{"taskGuid", guid(task)}, {"projectGuid", guid(to)}});
    QCOMPARE(answer.code, 0);
    QCOMPARE(messagesAfter(mark), expected);
    // Each of them is about the moved task.
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM field_relative_data l"
                                 " JOIN field_relative_options o ON o.id = l.field_option_id"
                                 " JOIN entity_data r ON r.entity_id = l.entity_id"
                                 " WHERE o.field_value = 'related' AND r.guid = ? AND l.field_value_id > ?"),
                  {guid(task), mark.toLongLong()})
                 .toInt(),
             expected.size());
}

void TestTaskRules::rulesFollowTheCallersTransaction_data()
{
    QTest::addColumn<bool>("commit");
    QTest::newRow("committed") << true;
    QTest::newRow("rolled back") << false;
}

void TestTaskRules::rulesFollowTheCallersTransaction()
{
    QFETCH(bool, commit);

    // As another module calls the rule: on a session of its own, inside its transaction, with
    // its batch collecting the pushes.
    const QString task = newTask(QStringLiteral("P1"));
    subscribe(task, {"ua"});
    for (const char* project : {"P1", "P"})
        QVERIFY(m_account.setStatus(m_db, QLatin1String(project), QStringLiteral("open")));
    Session session(m_db, nullptr);
    AuthToken token;
    // The rule takes the acting user from the session. With Anna's token in the cache, marked as
    // granted, the rule runs as if she had sent the request.
    token.setUserGuid(guid(QStringLiteral("aberg")));
    token.setAccessGranted();
    session.authCache()->setCachedToken(&token, QStringLiteral("digest"));
    // Declared outside the block so that it outlives the batch that points to it and can still be
    // read afterwards.
    PushSink sink;
    {
        ServerFunction::PushBatch batch(&sink);
        // Declared after the batch and so destroyed before it. In the "rolled back" row neither
        // commit() nor send() is called: leaving the block ends the transaction without storing
        // anything, and the collected pushes must not reach the sink.
        SqlTransaction transaction(m_db);
        QVERIFY(transaction.isActive());
        // The rule is told the coming status while the task is still stored as open, which makes
        // this a start: one stamp, one notice and the walk over P1 and P.
        QVERIFY(TaskServer::SharedFunctionality(&session).handleBeforeStatusChange(guid(task), QStringLiteral("pending")));
        if (commit) {
            // Commit comes first and the pushes follow, so that listeners are not told of changes
            // that might still be undone.
            QVERIFY(transaction.commit());
            batch.send();
        }
    }

    const QString pending = commit ? QStringLiteral("pending") : QStringLiteral("open");
    QCOMPARE(statusOf(QStringLiteral("P1")), pending);
    QCOMPARE(statusOf(QStringLiteral("P")), pending);
    QCOMPARE(stampOf(task, QStringLiteral("field_startdate_data")).isEmpty(), !commit);
    QCOMPARE(messagesBy(task).size(), commit ? 1 : 0);
    QStringList pushes;
    for (const auto& push : qAsConst(sink.pushes))
        pushes << push.first + QLatin1Char(' ') + m_account.labelOf(push.second);
    // The notice's guid is made during the call, so it is read back by its creator, the task.
    // After a rollback there is no such row and the text stays empty, but then the expected list
    // is not used either.
    const QString notice = column(QStringLiteral("SELECT m.guid FROM entity_data m JOIN entity_data c"
                                                 " ON c.entity_id = m.creator WHERE c.guid = ?"),
                                  {guid(task)})
                               .value(0);
    // The notice is announced before the projects, and the projects from the nearest upwards. The
    // message has no label, so its guid is expected as it is.
    const QStringList expected{"MailCreated " + notice, "ProjectModified P1", "ProjectModified P"};
    QCOMPARE(pushes, commit ? expected : QStringList());
}

// Runs with an application object that needs no display. The include after it is required because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTaskRules)
#include "tst_taskrules.moc"
