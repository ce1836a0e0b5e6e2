// The editable core of a task against the real server. Anna Berg edits and saves tasks of P;
// Bert Kurz may write tasks but create no project; Carla Ott may only read P. Every field, the
// planning dates and the tags must come back from a fresh load as saved; a save succeeds only on
// what the server confirmed, and a failed one keeps the editor dirty with the typed values; the
// task's place in the work breakdown is sent only when it changed, and never below a task.

#include "calendar/datetimeevent.h"
#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "framework/responsetext.h"
#include "protocol/dispatchresult.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/requestcounter.h"
#include "support/serverpeer.h"
#include "support/taskeditorusers.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "tags/activetagsbackend.h"
#include "tasks/taskoverviewbackend.h"
#include "users/userreference.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
// The name joins two places: initTestCase registers the FailNextFunction module under it, and
// failedSaveKeepsTheEdits addresses its requests to it. A mismatch would leave the fault injection
// unreachable.
const QString Faults = QStringLiteral("OverviewTestFaults");

// The requests a save may send, as the server counts them.
const RequestCounter::Functions Counted{{"TagServer", "TagSave"},
                                        {"ControllingServer", "ControllingSetEstimatedStartDate"},
                                        {"ControllingServer", "ControllingSetDueDate"},
                                        {"TaskServer", "TaskSetProperties"},
                                        {"WbsServer", "WbsSaveTree"},
                                        {"ProjectServer", "ProjectCreate"}};

// The time is read in the zone of the test process. The UTC texts that everyFieldComesBack
// expects, 07:00 for 09:00 and 15:30 for 17:30, therefore hold only where local time is two hours
// ahead of UTC on these days.
QDateTime local(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

// What the typed values of an editor are, to compare before and after a save.
QStringList typedValues(const TaskOverviewBackend& backend)
{
    // Each value is turned into text so that one list comparison covers the editor and a mismatch
    // shows as a differing string. An unset date gives an empty text. Status, colour, durations
    // and users are not in the list, so a test that edits those has to compare them itself.
    return {backend.name(),
            backend.annotation(),
            QString::number(backend.priority()),
            backend.activeTags()->tagNames().join(QLatin1Char(',')),
            backend.estimatedStartDate()->dateTime().toString(Qt::ISODate),
            backend.dueDate()->dateTime().toString(Qt::ISODate),
            backend.projectGuid(),
            backend.newProjectName(),
            backend.branch().value(QStringLiteral("name")).toString()};
}

} // namespace

// The tests share one server, one database and one logged-in session per user, which initTestCase
// sets up. Tests that store changes add a task of their own first. TP and TP2 are only read or
// kept from being saved, so their names can be relied on whatever ran before.
class tst_TaskOverviewBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void everyFieldComesBack();
    void secondLoadReturnsTheFirst();
    void refusedLoadFails();
    void changesWhileBusyDoNotDirty();
    void blankNameSendsNothing();
    void failedSaveKeepsTheEdits_data();
    void failedSaveKeepsTheEdits();
    void placement_data();
    void placement();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    OrvoSession& sessionOf(const QString& user);
    // Loads label's task into backend; false when the load did not end well.
    static bool load(TaskOverviewBackend& backend, const QString& taskGuid);
    // The counts of the saving requests of user.
    QList<int> counts(const QString& user) const;
    QString stored(const QString& table, const QString& label) const;
    // The planning date of the labelled task, kept on its date event.
    QString storedDate(const QString& table, const QString& label) const;
    int projectCount() const;

    QTemporaryDir m_dir;
    // Declared before the fixture and so destroyed after it: the server's modules come from this
    // counter's factory. The counts keep growing over the whole run, which is why tests compare a
    // count before and after instead of an absolute number.
    RequestCounter m_counter{Counted};
    TaskServerFixture m_fixture;
    // The sessions are held by pointer, and sessionOf hands out references into them that backends
    // keep. They stay valid until cleanupTestCase clears the map.
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
    // Counts on over the data rows of both failedSaveKeepsTheEdits and placement, so no two rows
    // share a label: in a full run the seven failure rows use F1 to F7 and placement goes on with
    // W8 to W12.
    int m_serial = 0;
};

void tst_TaskOverviewBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    // The modules are set before start() below, which brings up the server. The lambda holds its
    // own copy of the counting factory and adds the fault module next to what that factory
    // contributes.
    m_fixture.setup.modules = [counting = m_counter.factory()](QList<AppServer::ServerModule*>& modules) {
        counting(modules);
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    QVERIFY(m_fixture.start(addTaskEditorUsers));
    // Only the administrator may make new tags; the users attach existing ones.
    const QVariantList tags{QVariantMap{{"name", "kunde"}}, QVariantMap{{"name", "eilig"}},
                            QVariantMap{{"name", "Planung"}}};
    // Saving the three tags on the marker task brings them into existence, so that a later save by
    // another user attaches a known tag and is not refused for making a new one.
    QCOMPARE(m_fixture.peer("admin").ask("TagServer", "TagSave", {{"guid", guid("marker")}, {"tags", tags}}).code, 0);
    for (const QString& user : {QStringLiteral("admin"), QStringLiteral("aberg"), QStringLiteral("bkurz"),
                                QStringLiteral("cott")}) {
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(m_fixture.server(), user,
                            user == QLatin1String("admin") ? QString() : TaskAccount::password());
        QVERIFY2(desktop->login(), qPrintable(user));
        // A session enters the map only after its login succeeded. A failed login leaves
        // initTestCase at the check above, with the user named in the message.
        m_sessions[user] = std::move(desktop);
    }
}

// The clients go first, while the server still runs, so that none of them is left with a
// connection to a stopped server.
void tst_TaskOverviewBackend::cleanupTestCase()
{
    m_sessions.clear();
    m_fixture.stop();
}

OrvoSession& tst_TaskOverviewBackend::sessionOf(const QString& user)
{
    // at() throws for a user without a session, where operator[] would insert a null pointer that
    // is then dereferenced.
    return m_sessions.at(user)->session;
}

bool tst_TaskOverviewBackend::load(TaskOverviewBackend& backend, const QString& taskGuid)
{
    // The spy exists before the load starts, so a signal that arrives while outcomeOf still waits
    // is counted. That makes the order of the result's end and the loaded signal irrelevant: one
    // already counted is accepted at once, otherwise wait() gives it time. A failed result returns
    // false without waiting for the signal. The busy state is checked without a further wait, so
    // the backend has to be idle by then.
    QSignalSpy loaded(&backend, &TaskOverviewBackend::loaded);
    const AsyncOutcome outcome = outcomeOf(backend.load(taskGuid));
    return outcome.success && (loaded.count() == 1 || loaded.wait(Wait)) && !backend.busyObject()->isBusy();
}

// The result follows the order of Counted: 0 tags, 1 start date, 2 due date, 3 properties, 4 work
// breakdown, 5 new project. The tests pick entries by these positions, so reordering Counted or
// inserting into it means adapting at() and mid() in failedSaveKeepsTheEdits and placement.
QList<int> tst_TaskOverviewBackend::counts(const QString& user) const
{
    QList<int> result;
    for (const auto& function : Counted)
        result << m_counter.count(guid(user), function.first, function.second);
    return result;
}

// Reads the database directly, past the client and the user's rights, so it shows what was really
// stored. The task is found by the guid kept for its label, hence the lookup still works after the
// task was renamed.
QString tst_TaskOverviewBackend::stored(const QString& table, const QString& label) const
{
    // Table names are the test's own, guids the server's braced UUID texts: safe in the statement.
    return m_fixture.cell(QStringLiteral("SELECT field_value FROM %1 JOIN entity_data USING (entity_id)"
                                         " WHERE guid = '%2'")
                              .arg(table, guid(label)));
}

// Takes one step more than stored(): field_relative_data leads from the task to the entity of the
// date, and the value is read from that entity's row. The start and due dates are told apart by
// the table passed in, since the relation itself is not filtered.
QString tst_TaskOverviewBackend::storedDate(const QString& table, const QString& label) const
{
    return m_fixture.cell(QStringLiteral("SELECT d.field_value FROM %1 d JOIN field_relative_data r"
                                         " ON r.field_value_id = d.entity_id JOIN entity_data t"
                                         " ON t.entity_id = r.entity_id WHERE t.guid = '%2'")
                              .arg(table, guid(label)));
}

// Counts in the database and not through a session, so a project that the saving user may not see
// would still be noticed.
int tst_TaskOverviewBackend::projectCount() const
{
    return m_fixture
        .cell(QStringLiteral("SELECT count(*) FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                             " WHERE t.entity_type = 'project'"))
        .toInt();
}

// Two backends are used on purpose: the first one edits and saves, and the second starts empty, so
// that what it shows can only have come from a load and not from values left in the editor.
void tst_TaskOverviewBackend::everyFieldComesBack()
{
    QVERIFY(m_fixture.addTask("RT", "P", "aberg"));
    TaskOverviewBackend backend;
    backend.setSession(&sessionOf("aberg"));
    QVERIFY(load(backend, guid("RT")));
    QCOMPARE(backend.name(), QStringLiteral("RT"));
    QCOMPARE(backend.projectGuid(), guid("P"));
    QCOMPARE(backend.status(), TaskSemantics::Open);
    QCOMPARE(backend.creatorUser()->userGuid(), guid("aberg"));
    // A task without an effort reports -1, which keeps "not estimated" apart from an estimate of
    // zero.
    QCOMPARE(backend.estimatedEffort(), -1);
    QVERIFY(!backend.estimatedStartDate()->valid());
    QVERIFY(!backend.dirtyObject()->dirty());
    // Clean and untouched are separate states: after a load the editor is neither dirty nor
    // untouched.
    QVERIFY(!backend.dirtyObject()->untouched());

    backend.setName(QStringLiteral("Angebot prüfen"));
    QVERIFY(backend.dirtyObject()->dirty());
    backend.setAnnotation(QStringLiteral("Erst **lesen**, dann rechnen."));
    backend.setStatus(TaskSemantics::InProgress);
    backend.setPriority(TaskSemantics::High);
    backend.setColor(QColor(QStringLiteral("#336699")));
    backend.setPrivateObject(true);
    backend.setEstimatedDuration(5400);
    backend.setEstimatedEffort(7200);
    backend.responsibleUser()->setUserGuid(guid("gina"));
    backend.setSubscribedUsers({guid("gina")});
    backend.activeTags()->addTag(QStringLiteral("kunde"));
    backend.activeTags()->addTag(QStringLiteral("eilig"));
    backend.estimatedStartDate()->setDateTime(local(2027, 4, 1, 9, 0));
    backend.dueDate()->setDateTime(local(2027, 4, 3, 17, 30));
    // Only the branch is set here. The project stays P, which the fresh load confirms further
    // down.
    backend.setBranch({{"name", "Planung"}});

    const AsyncOutcome saved = outcomeOf(backend.save());
    QVERIFY(saved.success);
    QVERIFY(!backend.dirtyObject()->dirty());

    // As the server holds it. Berlin is UTC+2 in April.
    QCOMPARE(stored("field_name_data", "RT"), QStringLiteral("Angebot prüfen"));
    QCOMPARE(stored("field_explanation_data", "RT"), QStringLiteral("Erst **lesen**, dann rechnen."));
    QCOMPARE(storedDate("field_startdateestimated_data", "RT"), QStringLiteral("2027-04-01 07:00:00"));
    QCOMPARE(storedDate("field_duedate_data", "RT"), QStringLiteral("2027-04-03 15:30:00"));

    TaskOverviewBackend fresh;
    fresh.setSession(&sessionOf("aberg"));
    QVERIFY(load(fresh, guid("RT")));
    QCOMPARE(fresh.name(), QStringLiteral("Angebot prüfen"));
    QCOMPARE(fresh.annotation(), QStringLiteral("Erst **lesen**, dann rechnen."));
    QCOMPARE(fresh.status(), TaskSemantics::InProgress);
    QCOMPARE(fresh.priority(), TaskSemantics::High);
    QCOMPARE(fresh.color(), QColor(QStringLiteral("#336699")));
    QVERIFY(fresh.privateObject());
    QCOMPARE(fresh.estimatedDuration(), 5400);
    QCOMPARE(fresh.estimatedEffort(), 7200);
    QCOMPARE(fresh.responsibleUser()->userGuid(), guid("gina"));
    QCOMPARE(fresh.subscribedUsers(), QJsonArray({guid("gina")}));
    // The tags are compared as a list, so their order counts too: they come back in the order they
    // were added.
    QCOMPARE(fresh.activeTags()->tagNames(), QStringList({"kunde", "eilig"}));
    QCOMPARE(fresh.estimatedStartDate()->dateTime(), local(2027, 4, 1, 9, 0));
    QCOMPARE(fresh.dueDate()->dateTime(), local(2027, 4, 3, 17, 30));
    QCOMPARE(fresh.projectGuid(), guid("P"));
    QCOMPARE(fresh.branch().value("name").toString(), QStringLiteral("Planung"));
    QVERIFY(!fresh.creationDate().isEmpty());
    QVERIFY(!fresh.dirtyObject()->dirty());
}

// A load asked for while another one runs starts nothing. The caller gets the running result, and
// the second guid is dropped: TP is loaded although TP2 was asked for last.
void tst_TaskOverviewBackend::secondLoadReturnsTheFirst()
{
    TaskOverviewBackend backend;
    backend.setSession(&sessionOf("aberg"));
    QSignalSpy loaded(&backend, &TaskOverviewBackend::loaded);
    AsyncResult* first = backend.load(guid("TP"));
    QCOMPARE(backend.load(guid("TP2")), first);
    QVERIFY(outcomeOf(first).success);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Wait);
    QCOMPARE(backend.loadedGuid(), guid("TP"));
    QCOMPARE(backend.name(), QStringLiteral("TP"));
    // Waiting for idle and counting again catches a second load that had merely been queued behind
    // the first.
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QCOMPARE(loaded.count(), 1);
}

// The loaded signal is sent for a refused load as well, so a receiver has to look at the result to
// tell success from failure. The load() helper returns false in this case, hence the result is
// examined directly here. Its error carries the code of the server's dispatch result.
void tst_TaskOverviewBackend::refusedLoadFails()
{
    // Carla reads P only; Q's task is not hers to see.
    TaskOverviewBackend backend;
    backend.setSession(&sessionOf("cott"));
    QSignalSpy loaded(&backend, &TaskOverviewBackend::loaded);
    const AsyncOutcome outcome = outcomeOf(backend.load(guid("TQ")));
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.error.toInt(), int(AppServer::DispatchResult::AccessDenied));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Wait);
    QVERIFY(backend.name().isEmpty());
    QVERIFY(!backend.dirtyObject()->dirty());
}

void tst_TaskOverviewBackend::changesWhileBusyDoNotDirty()
{
    QVERIFY(m_fixture.addTask("BT", "P", "aberg"));
    TaskOverviewBackend backend;
    backend.setSession(&sessionOf("aberg"));
    AsyncResult* loading = backend.load(guid("BT"));
    // The backend is busy as soon as load() returns, before the event loop has run. Without that,
    // the name set next would count as a user's edit.
    QVERIFY(backend.busyObject()->isBusy());
    backend.setName(QStringLiteral("während des Ladens"));
    QVERIFY(!backend.dirtyObject()->dirty());
    QVERIFY(outcomeOf(loading).success);
    // The result may finish before the busy state ends, so the test waits for idle before it goes
    // on; otherwise the check after save() could be met by what is left of the load.
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);

    // Nothing is dirty at this point, and the save still runs and succeeds. The annotation set
    // meanwhile has to leave the editor clean, just as the name did during the load.
    AsyncResult* saving = backend.save();
    QVERIFY(backend.busyObject()->isBusy());
    backend.setAnnotation(QStringLiteral("während des Speicherns"));
    QVERIFY(!backend.dirtyObject()->dirty());
    QVERIFY(outcomeOf(saving).success);
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);

    // The counterpart to the checks above: once the backend is idle, the same kind of change does
    // make it dirty.
    backend.setPriority(TaskSemantics::Low);
    QVERIFY(backend.dirtyObject()->dirty());
}

void tst_TaskOverviewBackend::blankNameSendsNothing()
{
    TaskOverviewBackend backend;
    backend.setSession(&sessionOf("aberg"));
    QVERIFY(load(backend, guid("TP")));
    backend.setName(QStringLiteral(" \t"));
    // The tag gives the save something valid to send besides the name. Were the name checked only
    // when the properties go out, the tag request would already be counted.
    backend.activeTags()->addTag(QStringLiteral("kunde"));
    const QList<int> before = counts("aberg");
    const AsyncOutcome outcome = outcomeOf(backend.save());
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.error.toString(), QStringLiteral("Die Aufgabe braucht einen Namen."));
    // Checked before the load below, which replaces the edits and leaves the editor clean.
    QVERIFY(backend.dirtyObject()->dirty());
    // Whatever was on its way has arrived once the next request of the connection has.
    QVERIFY(load(backend, guid("TP")));
    QCOMPARE(counts("aberg"), before);
    QCOMPARE(stored("field_name_data", "TP"), QStringLiteral("TP"));
}

void tst_TaskOverviewBackend::failedSaveKeepsTheEdits_data()
{
    // Who saves, the statement the server fails for them (none: a refusal of its own), the
    // project the task is moved to ("" keeps P, "new" names a new one), the error expected (0:
    // a worded refusal), whether the properties were stored all the same, and whether the same
    // edits then save.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("project");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("propertiesStored");
    QTest::addColumn<bool>("retry");
    const int exec = AppServer::DispatchResult::ExecError;
    const int denied = AppServer::DispatchResult::AccessDenied;
    // BEGIN names no table, so the request that fails is whichever opens a transaction first after
    // the fault is set. The properties are expected to be stored, so that must not be the property
    // request.
    QTest::newRow("tags") << "aberg" << "BEGIN" << "" << exec << true << true;
    // In this row and the next, a planning date that fails does not stop the save: the properties
    // are stored all the same, and the failure shows in the result.
    QTest::newRow("start date") << "aberg" << "INTO field_startdateestimated_data" << "" << exec << true << true;
    QTest::newRow("due date") << "aberg" << "INTO field_duedate_data" << "" << exec << true << true;
    // The failing statement writes the annotation, yet the name is expected to be unchanged as
    // well: the properties are stored together or not at all.
    QTest::newRow("properties") << "aberg" << "INTO field_explanation_data" << "" << exec << false << true;
    // The refusal concerns the move to Q and comes after the properties were stored. Saving the
    // same edits again would meet the same refusal, so there is no retry, and likewise in the two
    // rows that are denied for lack of rights.
    QTest::newRow("placement") << "aberg" << "" << "Q" << 0 << true << false;
    QTest::newRow("new project") << "bkurz" << "" << "new" << denied << false << false;
    QTest::newRow("read only") << "cott" << "" << "" << denied << false << false;
}

void tst_TaskOverviewBackend::failedSaveKeepsTheEdits()
{
    QFETCH(QString, user);
    QFETCH(QString, failing);
    QFETCH(QString, project);
    QFETCH(int, error);
    QFETCH(bool, propertiesStored);
    QFETCH(bool, retry);
    // The label is also the task's first name, which lets the check of the stored name below use
    // it as the value before the save.
    const QString label = QStringLiteral("F%1").arg(++m_serial);
    QVERIFY(m_fixture.addTask(label, "P"));
    const int projectsBefore = projectCount();

    TaskOverviewBackend backend;
    backend.setSession(&sessionOf(user));
    QVERIFY(load(backend, guid(label)));
    backend.setName(QStringLiteral("Angebot prüfen"));
    backend.setAnnotation(QStringLiteral("Bis Freitag."));
    backend.setPriority(TaskSemantics::Critical);
    backend.activeTags()->addTag(QStringLiteral("kunde"));
    // The two dates lie on either side of the change to summer time. In Berlin 08:00 on 1 March is
    // 07:00 UTC, while 12:00 on 3 April is 10:00 UTC, so a conversion with one fixed offset would
    // break one of them in the comparison after the retry.
    backend.estimatedStartDate()->setDateTime(local(2027, 3, 1, 8, 0));
    backend.dueDate()->setDateTime(local(2027, 4, 3, 12, 0));
    if (project == QLatin1String("new")) {
        // A new project is asked for by an empty project guid together with a name; placement does
        // the same.
        backend.setProjectGuid(QString());
        backend.setNewProjectName(QStringLiteral("Neu %1").arg(label));
    } else if (!project.isEmpty()) {
        backend.setProjectGuid(guid(project));
    }
    const QStringList typed = typedValues(backend);
    const QList<int> before = counts(user);
    // The fault is set on the saving user's own session and only after the load, so that the load
    // cannot use it up.
    if (!failing.isEmpty())
        QCOMPARE(ServerPeer::askOn(sessionOf(user), Faults, "FailNext", {{"fragment", failing}, {"count", 1}}).code, 0);

    const AsyncOutcome outcome = outcomeOf(backend.save());
    // Cleared before the first check, because a failing check leaves the function and a fault not
    // yet used would then hit a later row on the same session.
    if (!failing.isEmpty())
        QCOMPARE(ServerPeer::askOn(sessionOf(user), Faults, "FailNext", {{"count", 0}}).code, 0);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    // A code of 0 in the row stands for a refusal explained in words, so only the presence of a
    // text is required, not its wording.
    if (error)
        QCOMPARE(outcome.error.toInt(), error);
    else
        QVERIFY2(!outcome.error.toString().isEmpty(), qPrintable(outcome.error.toString()));
    QVERIFY(backend.dirtyObject()->dirty());
    QCOMPARE(typedValues(backend), typed);
    // For example, F1 in the tags row is stored as "Angebot prüfen", while F4 in the properties
    // row is still called "F4".
    QCOMPARE(stored("field_name_data", label), propertiesStored ? QStringLiteral("Angebot prüfen") : label);
    QCOMPARE(projectCount(), projectsBefore);
    if (project == QLatin1String("new")) {
        // A project that could not be made ends the save before anything else is sent.
        const QList<int> after = counts(user);
        QCOMPARE(after.mid(0, 5), before.mid(0, 5));
        // The server counts the request although it refuses it, so the count rises by one while
        // the number of projects stays the same.
        QCOMPARE(after.at(5), before.at(5) + 1);
    }

    if (!retry)
        return;
    // Nothing is typed again: the second save works from what the failed one left in the editor,
    // including parts that had already been stored.
    QVERIFY(outcomeOf(backend.save()).success);
    QVERIFY(!backend.dirtyObject()->dirty());
    TaskOverviewBackend fresh;
    fresh.setSession(&sessionOf(user));
    QVERIFY(load(fresh, guid(label)));
    // The snapshot from before the first save can be compared as a whole because the rows with a
    // retry leave the task in P and name no new project.
    QCOMPARE(typedValues(fresh), typed);
}

void tst_TaskOverviewBackend::placement_data()
{
    // The change made, whether a work-breakdown document goes out, and the project and branch
    // a fresh load then finds ("P", "", or "new" for the project named on save).
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("branch");
    QTest::newRow("name only") << "name" << false << "P" << "";
    QTest::newRow("branch in the same project") << "branch" << true << "P" << "Planung";
    // Leaving a project is a change of place too, so a document goes out although the task ends up
    // in no project.
    QTest::newRow("out of its project") << "remove" << true << "" << "";
    QTest::newRow("into a new project") << "new" << true << "new" << "Planung";
    // For a task whose parent is a task, the branch is dropped without an error: the save
    // succeeds, no document is sent, and a fresh load finds no branch.
    QTest::newRow("below a task") << "below task" << false << "P" << "";
}

void tst_TaskOverviewBackend::placement()
{
    QFETCH(QString, change);
    QFETCH(bool, sent);
    QFETCH(QString, project);
    QFETCH(QString, branch);
    const QString label = QStringLiteral("W%1").arg(++m_serial);
    // Below TP the task still reports P as its project, which is why that row expects "P" although
    // its parent is a task.
    QVERIFY(m_fixture.addTask(label, change == QLatin1String("below task") ? "TP" : "P"));

    TaskOverviewBackend backend;
    backend.setSession(&sessionOf("aberg"));
    QVERIFY(load(backend, guid(label)));
    // The name changes in each row, so exactly one property request is expected throughout, and
    // the work-breakdown count alone tells the rows apart.
    backend.setName(label + QStringLiteral(" neu"));
    if (change == QLatin1String("branch") || change == QLatin1String("below task")) {
        backend.setBranch({{"name", "Planung"}});
    } else if (change == QLatin1String("remove")) {
        backend.setProjectGuid(QString());
    } else if (change == QLatin1String("new")) {
        backend.setProjectGuid(QString());
        backend.setNewProjectName(QStringLiteral("Projekt %1").arg(label));
        backend.setBranch({{"name", "Planung"}});
    }
    const QList<int> before = counts("aberg");
    const AsyncOutcome outcome = outcomeOf(backend.save());
    QVERIFY(outcome.success);
    const QList<int> after = counts("aberg");
    // Index 4 is the work-breakdown document; the untouched planning dates (1, 2) send nothing.
    QCOMPARE(after.at(4), before.at(4) + (sent ? 1 : 0));
    QCOMPARE(after.mid(1, 2), before.mid(1, 2));
    QCOMPARE(after.at(3), before.at(3) + 1);

    // Stays empty for the row that takes the task out of its project.
    QString expectedProject = project == QLatin1String("P") ? guid("P") : QString();
    if (project == QLatin1String("new")) {
        const QStringList made = m_fixture.shell(
            QStringLiteral("SELECT e.guid FROM entity_data e JOIN field_name_data n USING (entity_id)"
                           " JOIN types_entity t ON t.id = e.entity_type"
                           " WHERE t.entity_type = 'project' AND n.field_value = 'Projekt %1'").arg(label));
        // The label in the project's name makes the name unique, so exactly one hit means that the
        // save made the project once. It also guards first() against an empty list.
        QCOMPARE(made.size(), 1);
        expectedProject = made.first();
        // After the save the editor refers to the project by its guid and has given up the typed
        // name, so it no longer describes a project yet to be made.
        QCOMPARE(backend.projectGuid(), expectedProject);
        QVERIFY(backend.newProjectName().isEmpty());
    }
    // The administrator still sees a task that left Anna's project.
    TaskOverviewBackend fresh;
    fresh.setSession(&sessionOf("admin"));
    QVERIFY(load(fresh, guid(label)));
    QCOMPARE(fresh.name(), label + QStringLiteral(" neu"));
    QCOMPARE(fresh.projectGuid(), expectedProject);
    QCOMPARE(fresh.branch().value("name").toString(), branch);
}

// Runs the slots in the order they are declared, between initTestCase and cleanupTestCase, and
// provides the application object whose event loop the waits depend on.
QTEST_MAIN(tst_TaskOverviewBackend)
#include "tst_taskoverviewbackend.moc"
