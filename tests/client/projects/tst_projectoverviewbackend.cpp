// The overview of a project against the real server. Anna Berg writes everything below P and
// nothing of Q. Every field, the planning dates, the tags and an attachment below P in a branch
// must reach the server in one save and come back from a fresh load; the attachment is sent
// once; a refused save keeps every typed value dirty with the server's reason, and a blank name
// sends nothing.

#include "calendar/datetimeevent.h"
#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "projects/openproject.h"
#include "projects/projectoverviewbackend.h"
#include "protocol/dispatchresult.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/requestcounter.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "tags/activetagsbackend.h"
#include "users/userreference.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using AppServer::DispatchResult;

namespace {

constexpr int Wait = TaskServerFixture::Wait;
// The failing module is registered under this name and every FailNext request names it, so both
// sides have to use the same constant.
const QString Faults = QStringLiteral("ProjectOverviewFaults");

// The requests a save may send, as the server counts them.
const RequestCounter::Functions Counted{{"TagServer", "TagSave"},
                                        {"ControllingServer", "ControllingSetEstimatedStartDate"},
                                        {"ControllingServer", "ControllingSetDueDate"},
                                        {"ProjectServer", "ProjectSetProperties"},
                                        {"WbsServer", "WbsSaveTree"},
                                        {"ProjectServer", "ProjectCreate"}};
// Positions in Counted, and so in the lists counts() returns. An entry added to or moved in one
// has to be added or moved in the other. StartDate and DueDate must stay neighbours, because a
// test takes both with mid(StartDate, 2), which are entries 1 and 2.
enum CountedIndex
{
    Tags,
    StartDate,
    DueDate,
    Properties,
    Tree,
    Creation
};

// Local time on purpose: a user types wall clock times, while the server's texts are compared in
// UTC. Those comparisons hold only when the test process runs in Berlin time.
QDateTime local(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime);
}

// What the user typed into an overview, to compare before and after a save.
QStringList typedValues(const ProjectOverviewBackend& backend)
{
    // Everything becomes text, so that one QCOMPARE covers all fields and a failure names the
    // first position that differs. The colour is compared without its alpha value, the dates to
    // the second, and the branch by its name alone. A field left out here is not guarded by the
    // refused save test.
    return {backend.name(),
            backend.annotation(),
            QString::number(backend.status()),
            QString::number(backend.priority()),
            backend.color().name(),
            QString::number(backend.estimatedDuration()),
            QString::number(backend.estimatedEffort()),
            backend.responsibleUser()->userGuid(),
            backend.activeTags()->tagNames().join(QLatin1Char(',')),
            backend.estimatedStartDate()->dateTime().toString(Qt::ISODate),
            backend.dueDate()->dateTime().toString(Qt::ISODate),
            backend.parentProjectGuid(),
            backend.branch().value(QStringLiteral("name")).toString()};
}

} // namespace

// The tests share one server and its database, and what one of them stores stays there for the
// next. Each therefore makes its own project where it needs untouched values, and compares request
// counts as differences, since the counters run on from test to test.
class tst_ProjectOverviewBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void everyFieldIsSavedAndAttachedOnce();
    void onlyUserEditsDirty();
    void refusedSaveKeepsTheTypedValues_data();
    void refusedSaveKeepsTheTypedValues();
    void blankNameSendsNothing_data();
    void blankNameSendsNothing();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // Only the users logged in by initTestCase() have an entry; at() throws for another name
    // instead of adding an empty session.
    OrvoSession& sessionOf(const QString& user) { return m_sessions.at(user)->session; }
    static bool load(ProjectOverviewBackend& backend, const QString& projectGuid);
    // A new project of aberg's by this name; its guid, empty when not created.
    QString createProject(const QString& name);
    // Makes the next count statements containing fragment fail for this user. The refused save
    // test passes an empty fragment and 0 once its save has ended. A failed comparison inside
    // returns from this helper only, and the calling test goes on.
    void fail(const QString& user, const QString& fragment, int count);
    QList<int> counts(const QString& user) const;
    // Guids and table names are the test's own or the server's braced UUID texts: safe in the
    // statements.
    QString stored(const QString& table, const QString& projectGuid) const;
    QString storedDate(const QString& table, const QString& projectGuid) const;
    // "<link> <branch name>" rows from parentGuid to projectGuid.
    QStringList storedLinks(const QString& parentGuid, const QString& projectGuid) const;
    // Projects of all users, whoever may read them, so one made by mistake shows up here even if
    // no session lists it.
    int projectCount() const;

    QTemporaryDir m_dir;
    // Declared before the fixture and so destroyed after it: the modules its factory adds to the
    // server do not outlive the counter.
    RequestCounter m_counter{Counted};
    TaskServerFixture m_fixture;
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
    // Raised before each use and put into project names, so that every data row writes and expects
    // a text of its own, such as "Versuch 2" renamed to "Umbenannt 2".
    int m_serial = 0;
};

void tst_ProjectOverviewBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    // The modules have to be set before start(), which builds the server with them. The counter's
    // factory is made here, once, and kept in the lambda.
    m_fixture.setup.modules = [counting = m_counter.factory()](QList<AppServer::ServerModule*>& modules) {
        counting(modules);
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    QVERIFY(m_fixture.start());
    // Only the administrator may make new tags; the users attach existing ones.
    const QVariantList tags{QVariantMap{{"name", "kunde"}}, QVariantMap{{"name", "eilig"}},
                            QVariantMap{{"name", "Planung"}}};
    QCOMPARE(m_fixture.peer("admin").ask("TagServer", "TagSave", {{"guid", guid("marker")}, {"tags", tags}}).code, 0);
    for (const QString& user : {QStringLiteral("aberg"), QStringLiteral("gina")}) {
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(m_fixture.server(), user, TaskAccount::password());
        QVERIFY2(desktop->login(), qPrintable(user));
        m_sessions[user] = std::move(desktop);
    }
}

void tst_ProjectOverviewBackend::cleanupTestCase()
{
    // The sessions go while their server still runs; the other way round they would see their
    // connections break.
    m_sessions.clear();
    m_fixture.stop();
}

bool tst_ProjectOverviewBackend::load(ProjectOverviewBackend& backend, const QString& projectGuid)
{
    // The spy exists before the request, because loaded() may come before the result is finished
    // or only afterwards. One signal already counted is accepted at once, otherwise it is waited
    // for. The backend must then be idle too, so that no late answer overwrites what a test sets
    // next.
    QSignalSpy loaded(&backend, &ProjectOverviewBackend::loaded);
    const AsyncOutcome outcome = outcomeOf(backend.load(projectGuid));
    return outcome.success && (loaded.count() == 1 || loaded.wait(Wait)) && !backend.busyObject()->isBusy();
}

QString tst_ProjectOverviewBackend::createProject(const QString& name)
{
    // The editor has loaded nothing, so its save creates a project instead of changing one. It is
    // gone on return, and the tests load the project into a backend of their own.
    OpenProject editor;
    editor.setSession(&sessionOf("aberg"));
    editor.overviewBackend()->setName(name);
    return outcomeOf(editor.save()).success ? editor.projectGuid() : QString();
}

void tst_ProjectOverviewBackend::fail(const QString& user, const QString& fragment, int count)
{
    QCOMPARE(ServerPeer::askOn(sessionOf(user), Faults, "FailNext", {{"fragment", fragment}, {"count", count}}).code,
             0);
}

QList<int> tst_ProjectOverviewBackend::counts(const QString& user) const
{
    // One number for each entry of Counted, in that order: all requests of this user since the
    // server started, those of createProject() included.
    QList<int> result;
    for (const auto& function : Counted)
        result << m_counter.count(guid(user), function.first, function.second);
    return result;
}

QString tst_ProjectOverviewBackend::stored(const QString& table, const QString& projectGuid) const
{
    // Each field has a table of its own, with the value in field_value; the guid is found in
    // entity_data, which shares the entity_id.
    return m_fixture.cell(QStringLiteral("SELECT field_value FROM %1 JOIN entity_data USING (entity_id)"
                                         " WHERE guid = '%2'")
                              .arg(table, projectGuid));
}

QString tst_ProjectOverviewBackend::storedDate(const QString& table, const QString& projectGuid) const
{
    // A planning date is an entity of its own, linked to the project. The project p leads over the
    // link r to the date d, and the table asked for decides which of the linked entities counts.
    return m_fixture.cell(QStringLiteral("SELECT d.field_value FROM %1 d JOIN field_relative_data r"
                                         " ON r.field_value_id = d.entity_id JOIN entity_data p"
                                         " ON p.entity_id = r.entity_id WHERE p.guid = '%2'")
                              .arg(table, projectGuid));
}

QStringList tst_ProjectOverviewBackend::storedLinks(const QString& parentGuid, const QString& projectGuid) const
{
    // The link's kind is in its option and the branch in its context. The name is joined with LEFT
    // JOIN, so a link without a branch still gives a row, "child|". The sorting puts "branch"
    // before "child", the order the expected list has.
    return m_fixture.shell(QStringLiteral("SELECT o.field_value, IFNULL(n.field_value, '') FROM field_relative_data r"
                                          " JOIN entity_data a ON a.entity_id = r.entity_id"
                                          " JOIN entity_data b ON b.entity_id = r.field_value_id"
                                          " JOIN field_relative_options o ON o.id = r.field_option_id"
                                          " LEFT JOIN field_name_data n ON n.entity_id = r.field_context_id"
                                          " WHERE o.field_value IN ('child', 'branch') AND a.guid = '%1'"
                                          " AND b.guid = '%2' ORDER BY o.field_value")
                               .arg(parentGuid, projectGuid));
}

int tst_ProjectOverviewBackend::projectCount() const
{
    return m_fixture
        .cell(QStringLiteral("SELECT count(*) FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                             " WHERE t.entity_type = 'project'"))
        .toInt();
}

// Saves once with everything changed and once with a single change, checking requests and stored
// rows after each, then reads all of it back through a second backend.
void tst_ProjectOverviewBackend::everyFieldIsSavedAndAttachedOnce()
{
    const QString project = createProject(QStringLiteral("Lagerumbau"));
    QVERIFY(!project.isEmpty());
    ProjectOverviewBackend backend;
    backend.setSession(&sessionOf("aberg"));
    QVERIFY(load(backend, project));
    QCOMPARE(backend.name(), QStringLiteral("Lagerumbau"));
    QCOMPARE(backend.creatorUser()->userGuid(), guid("aberg"));
    // -1 stands for an effort nobody has entered, which keeps it apart from an entered 0.
    QCOMPARE(backend.estimatedEffort(), -1);
    QVERIFY(!backend.estimatedStartDate()->valid());
    QVERIFY(!backend.dirtyObject()->dirty());

    backend.setName(QStringLiteral("Lagerumbau Nord"));
    backend.setAnnotation(QStringLiteral("Erst **räumen**, dann bauen."));
    backend.setStatus(ProjectSemantics::Paused);
    backend.setPriority(ProjectSemantics::Critical);
    backend.setColor(QColor(QStringLiteral("#336699")));
    backend.setPrivateObject(true);
    backend.setEstimatedDuration(5400);
    backend.setEstimatedEffort(7200);
    // Negative estimates are no values: the fields keep theirs.
    backend.setEstimatedDuration(-60);
    backend.setEstimatedEffort(-60);
    QCOMPARE(backend.estimatedDuration(), 5400);
    QCOMPARE(backend.estimatedEffort(), 7200);
    backend.responsibleUser()->setUserGuid(guid("gina"));
    // Replaces the whole list instead of adding to it, so the creator drops out; subscribed() of
    // the fresh backend relies on that.
    backend.setSubscribedUsers({guid("gina")});
    backend.activeTags()->addTag(QStringLiteral("kunde"));
    backend.activeTags()->addTag(QStringLiteral("eilig"));
    backend.estimatedStartDate()->setDateTime(local(2027, 4, 1, 9, 0));
    backend.dueDate()->setDateTime(local(2027, 4, 3, 17, 30));
    // The parent is a request to attach with the next save, and the branch says below which branch
    // of P. Together they give the two link rows expected further down.
    backend.setParentProjectGuid(guid("P"));
    backend.setBranch({{"name", "Planung"}});
    QVERIFY(backend.dirtyObject()->dirty());

    // Taken right before the save, because creating and loading the project sent requests of the
    // same user.
    const QList<int> before = counts("aberg");
    const AsyncOutcome saved = outcomeOf(backend.save());
    QVERIFY(saved.finished);
    QVERIFY2(saved.success, qPrintable(saved.error.toString()));
    QVERIFY(!backend.dirtyObject()->dirty());
    // A successful save clears the parent. That is what keeps the next save from attaching the
    // project again.
    QVERIFY(backend.parentProjectGuid().isEmpty());
    const QList<int> after = counts("aberg");
    // Exactly one more of each: a count that stayed equal means a part was left out, and one two
    // higher means it was sent twice.
    for (int index : {Tags, StartDate, DueDate, Properties, Tree})
        QCOMPARE(after.at(index), before.at(index) + 1);

    // As the server holds it. Berlin is UTC+2 in April.
    QCOMPARE(stored("field_name_data", project), QStringLiteral("Lagerumbau Nord"));
    QCOMPARE(stored("field_explanation_data", project), QStringLiteral("Erst **räumen**, dann bauen."));
    // 09:00 less the two hours gives 07:00:00, and 17:30 below gives 15:30:00.
    QCOMPARE(storedDate("field_startdateestimated_data", project), QStringLiteral("2027-04-01 07:00:00"));
    QCOMPARE(storedDate("field_duedate_data", project), QStringLiteral("2027-04-03 15:30:00"));
    const QStringList attached{QStringLiteral("branch|Planung"), QStringLiteral("child|")};
    QCOMPARE(storedLinks(guid("P"), project), attached);

    // A second save writes the change and sends no second attachment.
    backend.setAnnotation(QStringLiteral("Bauen erst im Mai."));
    QVERIFY(outcomeOf(backend.save()).success);
    const QList<int> again = counts("aberg");
    QCOMPARE(again.at(Properties), after.at(Properties) + 1);
    QCOMPARE(again.at(Tree), after.at(Tree));
    // Both date counts at once: dates that did not change are not sent again.
    QCOMPARE(again.mid(StartDate, 2), after.mid(StartDate, 2));
    QCOMPARE(stored("field_explanation_data", project), QStringLiteral("Bauen erst im Mai."));
    QCOMPARE(storedLinks(guid("P"), project), attached);

    // Private: only its creator sees it.
    ProjectOverviewBackend fresh;
    fresh.setSession(&sessionOf("aberg"));
    QVERIFY(load(fresh, project));
    QCOMPARE(fresh.name(), QStringLiteral("Lagerumbau Nord"));
    QCOMPARE(fresh.annotation(), QStringLiteral("Bauen erst im Mai."));
    QCOMPARE(fresh.status(), ProjectSemantics::Paused);
    QCOMPARE(fresh.priority(), ProjectSemantics::Critical);
    QCOMPARE(fresh.color(), QColor(QStringLiteral("#336699")));
    QVERIFY(fresh.privateObject());
    QCOMPARE(fresh.estimatedDuration(), 5400);
    QCOMPARE(fresh.estimatedEffort(), 7200);
    QCOMPARE(fresh.responsibleUser()->userGuid(), guid("gina"));
    QCOMPARE(fresh.creatorUser()->userGuid(), guid("aberg"));
    QCOMPARE(fresh.subscribedUsers(), QJsonArray({guid("gina")}));
    // Anna herself is no longer among the subscribers.
    QVERIFY(!fresh.subscribed());
    QCOMPARE(fresh.activeTags()->tagNames(), QStringList({"kunde", "eilig"}));
    QCOMPARE(fresh.estimatedStartDate()->dateTime(), local(2027, 4, 1, 9, 0));
    QCOMPARE(fresh.dueDate()->dateTime(), local(2027, 4, 3, 17, 30));
    // The branch comes back from the stored attachment, while the parent checked below stays
    // empty: it holds only an attachment still to be made, not the place the project already has.
    QCOMPARE(fresh.branch().value("name").toString(), QStringLiteral("Planung"));
    QVERIFY(fresh.projectId() != 0);
    // A text relative to the present, so it fits only because the project was made moments ago in
    // this test.
    QCOMPARE(fresh.creationDate(), QStringLiteral("Jetzt"));
    QVERIFY(fresh.invoiceGuids().isEmpty());
    QVERIFY(fresh.offerGuids().isEmpty());
    QVERIFY(fresh.parentProjectGuid().isEmpty());
    QVERIFY(!fresh.dirtyObject()->dirty());
}

void tst_ProjectOverviewBackend::onlyUserEditsDirty()
{
    ProjectOverviewBackend backend;
    backend.setSession(&sessionOf("aberg"));
    AsyncResult* loading = backend.load(guid("P1"));
    // A load asked for while another runs returns the running one and drops the new guid. That is
    // why P1 is the loaded project below, not P2.
    QCOMPARE(backend.load(guid("P2")), loading);
    // Typed before the answer is there: the loaded name replaces it, and the backend must not stay
    // dirty for a value it no longer holds.
    backend.setName(QStringLiteral("während des Ladens"));
    QVERIFY(outcomeOf(loading).success);
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QCOMPARE(backend.loadedGuid(), guid("P1"));
    QCOMPARE(backend.name(), QStringLiteral("P1"));
    QVERIFY(!backend.dirtyObject()->dirty());

    // The branch goes only with an attachment, the subscription through the editor.
    backend.setSubscription(!backend.subscribed());
    backend.setBranch({{"name", "Planung"}});
    QVERIFY(!backend.dirtyObject()->dirty());
    // Nothing is saved here, so it does not matter that Anna may not write Q; asking for a parent
    // is enough to make the overview dirty.
    backend.setParentProjectGuid(guid("Q"));
    QVERIFY(backend.dirtyObject()->dirty());
}

void tst_ProjectOverviewBackend::refusedSaveKeepsTheTypedValues_data()
{
    // The project saved ("new": one of aberg's), the statement the server fails (none: a refusal
    // of its own), the parent asked for, the response code, whether the values were stored all
    // the same, and whether the same edits then save.
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("propertiesStored");
    QTest::addColumn<bool>("retry");
    const int exec = DispatchResult::ExecError;
    QTest::newRow("no write right") << "Q" << "" << "" << int(DispatchResult::AccessDenied) << false << false;
    // Only the annotation's statement fails, yet the new name must not be stored either: the
    // properties are written all or not at all.
    QTest::newRow("properties fail") << "new" << "INTO field_explanation_data" << "P" << exec << false << true;
    // The properties are already stored when the due date fails. The save still counts as failed
    // as a whole, and saving again completes it.
    QTest::newRow("due date fails") << "new" << "INTO field_duedate_data" << "" << exec << true << true;
    // The project itself may be written but Q may not, so only the attachment is refused. The same
    // edits would be refused again, hence no retry.
    QTest::newRow("attachment refused") << "new" << "" << "Q" << int(DispatchResult::AccessDenied) << true << false;
    // P2 lies below P, so this would close a circle, which the server refuses without an injected
    // failure. The properties are stored first, which leaves P renamed in the database for
    // whatever runs later.
    QTest::newRow("attachment below itself") << "P" << "" << "P2" << exec << true << false;
}

void tst_ProjectOverviewBackend::refusedSaveKeepsTheTypedValues()
{
    QFETCH(QString, project);
    QFETCH(QString, failing);
    QFETCH(QString, parent);
    QFETCH(int, error);
    QFETCH(bool, propertiesStored);
    QFETCH(bool, retry);
    const QString name = QStringLiteral("Versuch %1").arg(++m_serial);
    const QString projectGuid = project == QLatin1String("new") ? createProject(name) : guid(project);
    QVERIFY(!projectGuid.isEmpty());
    const QString storedName = stored("field_name_data", projectGuid);

    ProjectOverviewBackend backend;
    backend.setSession(&sessionOf("aberg"));
    // Q and P are only named by their guid and not loaded, so the save has nothing but the typed
    // values to send.
    if (project == QLatin1String("new"))
        QVERIFY(load(backend, projectGuid));
    else
        backend.setLoadedGuid(projectGuid);
    backend.setName(QStringLiteral("Umbenannt %1").arg(m_serial));
    backend.setAnnotation(QStringLiteral("Bis Freitag."));
    backend.setPriority(ProjectSemantics::High);
    backend.setEstimatedEffort(3600);
    backend.activeTags()->addTag(QStringLiteral("kunde"));
    // Berlin is at UTC+1 on this day and at UTC+2 on the due date, so the comparison after the
    // retry also covers the clock change.
    backend.estimatedStartDate()->setDateTime(local(2027, 3, 1, 8, 0));
    backend.dueDate()->setDateTime(local(2027, 4, 3, 12, 0));
    if (!parent.isEmpty())
        backend.setParentProjectGuid(guid(parent));
    backend.setBranch({{"name", "Planung"}});
    QVERIFY(backend.dirtyObject()->dirty());
    const QStringList typed = typedValues(backend);

    // Armed only now, so that creating and loading the project cannot use up the one failure. It
    // is cleared right after the save, before the retry sends the same statements.
    if (!failing.isEmpty())
        fail("aberg", failing, 1);
    const AsyncOutcome outcome = outcomeOf(backend.save());
    if (!failing.isEmpty())
        fail("aberg", QString(), 0);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.error.toInt(), error);
    QVERIFY(backend.dirtyObject()->dirty());
    // Holds for every row, also where the server kept the properties: the user sees all edits as
    // unsaved, not just the part that failed.
    QCOMPARE(typedValues(backend), typed);
    // Read from the database, since the backend shows the typed name either way. In the third row
    // "Umbenannt 3" is stored; in the second it is still "Versuch 2".
    QCOMPARE(stored("field_name_data", projectGuid),
             propertiesStored ? QStringLiteral("Umbenannt %1").arg(m_serial) : storedName);
    if (!parent.isEmpty())
        QVERIFY(storedLinks(guid(parent), projectGuid).isEmpty());

    if (!retry)
        return;
    // The same backend with no further edit, so what it kept after the refusal must be enough for
    // a complete save.
    QVERIFY(outcomeOf(backend.save()).success);
    QVERIFY(!backend.dirtyObject()->dirty());
    QVERIFY(backend.parentProjectGuid().isEmpty());
    ProjectOverviewBackend fresh;
    fresh.setSession(&sessionOf("aberg"));
    QVERIFY(load(fresh, projectGuid));
    if (parent.isEmpty()) {
        // The branch goes only with an attachment.
        fresh.setBranch({{"name", "Planung"}});
    } else {
        // The attachment brought the branch back with the load, but the parent was cleared by the
        // save. It is set again only to match the list taken before.
        fresh.setParentProjectGuid(guid(parent));
    }
    QCOMPARE(typedValues(fresh), typed);
}

void tst_ProjectOverviewBackend::blankNameSendsNothing_data()
{
    QTest::addColumn<bool>("created");
    QTest::newRow("new project") << false;
    QTest::newRow("stored project") << true;
}

void tst_ProjectOverviewBackend::blankNameSendsNothing()
{
    QFETCH(bool, created);
    const QString projectGuid = created ? createProject(QStringLiteral("Benannt %1").arg(++m_serial)) : QString();
    const int projectsBefore = projectCount();
    OpenProject editor;
    editor.setSession(&sessionOf("aberg"));
    if (created)
        QVERIFY(outcomeOf(editor.load(projectGuid)).success);
    ProjectOverviewBackend* overview = editor.overviewBackend();
    // A space and a tab: a name of nothing but white space counts as blank. The edits below give
    // the save something it could otherwise send.
    overview->setName(QStringLiteral(" \t"));
    overview->setAnnotation(QStringLiteral("ohne Namen"));
    overview->activeTags()->addTag(QStringLiteral("kunde"));
    const QList<int> before = counts("aberg");

    // One at a time: a finished result is gone once the event loop ran.
    const QList<std::function<AsyncResult*()>> saves{[&editor] { return editor.save(); },
                                                      [overview] { return overview->save(); }};
    // The editor's save and the overview's own must both refuse. The error is a text for the user
    // here, not a response code as after a refusal by the server.
    for (const auto& save : saves) {
        const AsyncOutcome outcome = outcomeOf(save());
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.success);
        QCOMPARE(outcome.error.toString(), QStringLiteral("Bitte einen Projektnamen eingeben."));
    }
    QVERIFY(editor.dirtyObject()->dirty());
    QCOMPARE(overview->annotation(), QStringLiteral("ohne Namen"));
    // Whatever was on its way has arrived once the next request of the connection has.
    QCOMPARE(ServerPeer::askOn(sessionOf("aberg"), Faults, "FailNext", {{"count", 0}}).code, 0);
    // Compares all six counts, creation included, so not even the tags or a new empty project may
    // have gone out ahead of the name check.
    QCOMPARE(counts("aberg"), before);
    QCOMPARE(projectCount(), projectsBefore);
    if (created)
        QCOMPARE(stored("field_name_data", projectGuid), QStringLiteral("Benannt %1").arg(m_serial));
}

QTEST_MAIN(tst_ProjectOverviewBackend)
#include "tst_projectoverviewbackend.moc"
