// The project editor against the real server. Creating a project by name: the new project
// holds what the overview showed and reopens equal; a refused creation fails the save with the
// server's code and leaves no project; a creation whose values were refused keeps its guid, so
// saving again writes them into the same project. Editing one: the overview, the links and the
// subscribers are saved as one and reopen equal; a refused save keeps every typed value; pushes
// reload clean editors and parts, never typed values. The messages about the project load with
// it and follow new ones live. Anna Berg writes below P only, Gina Rauch everywhere.

#include "files/filelistbackend.h"
#include "session/transfers/orvofile.h"
#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "session/linetreenode.h"
#include "session/othermodify.h"
#include "links/linksbackend.h"
#include "links/linksitem.h"
#include "framework/responsetext.h"
#include "messaging/mailclient.h"
#include "messaging/mailitem.h"
#include "messaging/maillistbackend.h"
#include "projects/openproject.h"
#include "projects/projectoverviewbackend.h"
#include "projects/wbslinetree.h"
#include "projects/wbslinetreenode.h"
#include "protocol/dispatchresult.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/pushafterread.h"
#include "support/servercaughtup.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "timetracking/timeeffortbackend.h"
#include "session/userlistdataitem.h"
#include "users/userreference.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using AppServer::DispatchResult;

namespace {

// Limit in milliseconds for the qWaitFor, QSignalSpy and QTRY waits below, taken from the fixture
// so that the helpers and the tests give up after the same time.
constexpr int Wait = TaskServerFixture::Wait;
// Name under which initTestCase() registers the module holding FailNextFunction, and to which
// fail() sends its requests. Both must use this one constant, or the faults would never be armed.
const QString Faults = QStringLiteral("ProjectEditorFaults");

} // namespace

// The tests share one server, one database and three logged-in sessions, and no init() or
// cleanup() slot resets anything between them. A test therefore adds projects under labels of its
// own, or takes a snapshot or count first and compares against that. Qt Test runs the slots in the
// order of their declaration and calls a slot ending in _data first to get the rows of the test of
// that name.
class tst_OpenProject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void createdProjectReopensEqual();
    void refusedCreationLeavesNoProject_data();
    void refusedCreationLeavesNoProject();
    void refusedValuesAreSavedAgainIntoTheSameProject();
    void blankNameCreatesNothing();
    void loadWithoutGuidFails();
    void loadThatLostItsSessionFinishes();
    void editedPartsReopenEqualAndClean();
    void refusedSaveKeepsTypedValues();
    void failedPartStaysDirty_data();
    void failedPartStaysDirty();
    void stagedTreeOutlivesAnotherUsersMove();
    void failedLoadThenSaveCreatesNothing();
    void projectPushes();
    void changeDuringALoadIsReadToo();
    void wbsPushKeepsTypedName();
    void subscribing();
    void pickedSubscribersAreSavedWithTheProject();
    void effortsInTheTreeCount();
    void relatedMessagesFollowTheProject();
    void filesOfTheProjectAndItsTasks();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // A stored project below the labelled parent (none when empty).
    bool addProject(const QString& label, const QString& parent);
    // Loads the project into editor; false when the load did not end well.
    static bool load(OpenProject& editor, const QString& projectGuid);
    // Waits until the editor's busy object is free and returns false on timeout. The result of a
    // load or save alone is not enough for the checks that follow, since parts of the editor may
    // still be working when it finishes.
    static bool idle(OpenProject& editor);
    int projectCount() const;
    // at() throws for a name that initTestCase() did not log in, so only "aberg", "gina" and
    // "none" can be used here.
    OrvoSession& session(const QString& user) { return m_sessions.at(user)->session; }
    // Projects of that name the server holds. Names are the test's own literals.
    int storedProjects(const QString& name) const;
    // Makes the server fail the next count statements containing fragment. The tests call it again
    // with count 0 straight after the operation, so that a fault which was not used up cannot hit
    // a later request.
    void fail(const QString& user, const QString& fragment, int count);
    // The new message's guid, empty when none was created in time.
    QString send(const QString& user, const QString& text, const QStringList& receivers,
                 const QString& relatedObject = QString());
    static QStringList texts(const MailListBackend& list);
    // Section and name of each row of the editor's file list.
    static QStringList fileRows(const OpenProject& editor);
    // A file of these bytes saved onto the labelled object by user.
    bool attach(const QString& user, const QString& label, const QString& name, const QByteArray& bytes);

    // Holds both the private user folders and the files that attach() writes. It is declared first
    // and so destroyed last, after the fixture and the sessions.
    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    // Built from the read that sets it off, the write it stands in for and the event that is
    // pushed. It is part of the server for the whole run, but only changeDuringALoadIsReadToo()
    // arms it.
    PushAfterRead m_pushAfterRead{QStringLiteral("ProjectServer"), QStringLiteral("ProjectGetProperties"),
                                  QStringLiteral("ProjectServer"), QStringLiteral("ProjectSetProperties"),
                                  QStringLiteral("ProjectModified")};
    // One desktop per user name, filled in initTestCase(). Editors get a pointer to the session
    // inside, so an entry must outlive each editor that uses it; the editors are locals of the
    // tests, and the map is cleared only in cleanupTestCase().
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
};

// The order matters: the user folders are redirected before a session exists, the module hook is
// set before the server starts, and the logins need the running server.
void tst_OpenProject::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    // The factory's result is captured by value, so the hook stays usable after this statement. It
    // adds two things to the server's modules: the fault module that fail() talks to and the one
    // that pushes after a read.
    m_fixture.setup.modules = [pushAfterRead = m_pushAfterRead.factory()](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
        pushAfterRead(modules);
    };
    QVERIFY(m_fixture.start());
    for (const QString& user : {QStringLiteral("aberg"), QStringLiteral("gina"), QStringLiteral("none")}) {
        // The desktop moves into the map only after its login succeeded. When QVERIFY2 fails it
        // returns from the slot, and the unique_ptr disposes of the desktop that is not logged in.
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(m_fixture.server(), user, TaskAccount::password());
        QVERIFY2(desktop->login(), qPrintable(user));
        m_sessions[user] = std::move(desktop);
    }
}

// The sessions go first, while the server they are connected to still runs.
void tst_OpenProject::cleanupTestCase()
{
    m_sessions.clear();
    m_fixture.stop();
}

// Counts name rows that belong to entities of type project. A project that exists without a stored
// name counts as 0 here, which refusedValuesAreSavedAgainIntoTheSameProject() relies on;
// projectCount() counts such a project too.
int tst_OpenProject::storedProjects(const QString& name) const
{
    return m_fixture
        .cell(QStringLiteral("SELECT count(*) FROM field_name_data JOIN entity_data USING (entity_id)"
                             " JOIN types_entity t ON t.id = entity_data.entity_type"
                             " WHERE t.entity_type = 'project' AND field_value = '%1'")
                  .arg(name))
        .toInt();
}

// The request goes over the named user's own session, and its answer must carry code 0, meaning
// that the server accepted the order to fail.
void tst_OpenProject::fail(const QString& user, const QString& fragment, int count)
{
    QCOMPARE(ServerPeer::askOn(session(user), Faults, "FailNext", {{"fragment", fragment}, {"count", count}}).code, 0);
}

// Creates a message through the user's main connection and turns the signal that answers it into a
// return value. A missing client, a refusal and a timeout all give the empty string, so callers
// only test for isEmpty().
QString tst_OpenProject::send(const QString& user, const QString& text, const QStringList& receivers,
                              const QString& relatedObject)
{
    auto* client = session(user).createClient<AppServer::MailClient>(OrvoSession::Main);
    if (!client)
        return QString();
    QString created;
    bool answered = false;
    // The lambda below writes to locals by reference. This object is declared after them and so
    // destroyed before them, which cuts the connection: an answer arriving after the timeout can
    // no longer touch variables that are gone.
    QObject context;
    // The answered flag is kept apart from the guid, so that a refusal ends the wait at once
    // instead of running into the timeout with an empty guid.
    connect(client, &AppServer::MailClient::sigMailCreated, &context, [&](bool ok, const QString& mail) {
        answered = true;
        if (ok)
            created = mail;
    });
    client->createMail(text, QString(), relatedObject, receivers);
    client->setDone();
    return QTest::qWaitFor([&answered] { return answered; }, Wait) ? created : QString();
}

// Keeps the order of the list's model, so comparing the result checks the sorting as well as the
// content.
QStringList tst_OpenProject::texts(const MailListBackend& list)
{
    QStringList shown;
    for (const MailItem* item : list.items()->items())
        shown.append(item->text());
    return shown;
}

void tst_OpenProject::createdProjectReopensEqual()
{
    OpenProject editor;
    editor.setSession(&session("aberg"));
    ProjectOverviewBackend* overview = editor.overviewBackend();
    // A new project is the logged-in user's, without that counting as a change.
    QCOMPARE(overview->responsibleUser()->userGuid(), m_fixture.guid("aberg"));
    QCOMPARE(overview->creatorUser()->userGuid(), m_fixture.guid("aberg"));
    QVERIFY(!editor.dirtyObject()->dirty());
    // Dirty and untouched are not opposites. A new editor is clean and untouched, typing makes it
    // dirty, and only a creation that went through ends untouched, as the checks after the save
    // show.
    QVERIFY(editor.dirtyObject()->untouched());

    overview->setName(QStringLiteral("Umzug Lager"));
    overview->setStatus(ProjectSemantics::Paused);
    overview->setPriority(ProjectSemantics::High);
    overview->setAnnotation(QStringLiteral("Erst nach der Inventur"));
    overview->setPrivateObject(true);
    overview->setColor(QColor(0x12, 0x34, 0x56));
    overview->setEstimatedDuration(3600);
    overview->setEstimatedEffort(7200);
    // The responsible user is changed away from the default while the creator stays Anna, so the
    // reopened project shows whether the two are stored separately.
    overview->responsibleUser()->setUserGuid(m_fixture.guid("gina"));
    QVERIFY(editor.dirtyObject()->dirty());

    // Both spies exist before the save, because the point is which of the two signals comes: a
    // first save emits created once and modified not at all. The second save, further down, emits
    // modified.
    QSignalSpy created(&editor, &OpenProject::created);
    QSignalSpy modified(&editor, &OpenProject::modified);
    const AsyncOutcome saved = outcomeOf(editor.save());
    QVERIFY(saved.finished);
    QVERIFY(saved.success);
    QCOMPARE(created.count(), 1);
    QCOMPARE(modified.count(), 0);
    const QString guid = editor.projectGuid();
    QVERIFY(!guid.isEmpty());
    // The overview must carry the new guid as well. Otherwise the editor and its overview would
    // disagree on which project the next save is for.
    QCOMPARE(overview->loadedGuid(), guid);
    QVERIFY(!editor.dirtyObject()->dirty());
    QVERIFY(!editor.dirtyObject()->untouched());
    QCOMPARE(storedProjects("Umzug Lager"), 1);
    // Reads the status past the editor, following the option id to its text. This shows that the
    // enum value was stored as the option "paused" and not merely read back the same way it was
    // written.
    QCOMPARE(m_fixture.cell(QStringLiteral("SELECT o.field_value FROM field_status_data d"
                                           " JOIN field_status_options o ON o.id = d.field_value_id"
                                           " JOIN entity_data e USING (entity_id) WHERE e.guid = '%1'")
                                .arg(guid)),
             QStringLiteral("paused"));

    // A second editor starts without any of the typed values, so whatever it shows must have come
    // from the server.
    OpenProject reopened;
    reopened.setSession(&session("aberg"));
    QSignalSpy loaded(&reopened, &OpenProject::loaded);
    const AsyncOutcome load = outcomeOf(reopened.load(guid));
    QVERIFY(load.success);
    // The loaded signal is waited for separately, as it need not have been emitted by the time the
    // result of the load finishes.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Wait);
    ProjectOverviewBackend* shown = reopened.overviewBackend();
    QCOMPARE(shown->name(), QStringLiteral("Umzug Lager"));
    QCOMPARE(shown->status(), ProjectSemantics::Paused);
    QCOMPARE(shown->priority(), ProjectSemantics::High);
    QCOMPARE(shown->annotation(), QStringLiteral("Erst nach der Inventur"));
    QVERIFY(shown->privateObject());
    QCOMPARE(shown->color(), QColor(0x12, 0x34, 0x56));
    QCOMPARE(shown->estimatedDuration(), 3600);
    QCOMPARE(shown->estimatedEffort(), 7200);
    QCOMPARE(shown->responsibleUser()->userGuid(), m_fixture.guid("gina"));
    QCOMPARE(shown->creatorUser()->userGuid(), m_fixture.guid("aberg"));
    QVERIFY(shown->projectId() != 0);
    // The creation date is compared as the text the user sees. "Jetzt" means "now", so this check
    // holds only because the project was created moments before.
    QCOMPARE(shown->creationDate(), QStringLiteral("Jetzt"));
    QVERIFY(!reopened.dirtyObject()->dirty());

    // Saving the reopened project changes it, and makes no other.
    shown->setName(QStringLiteral("Umzug Lager 2"));
    QVERIFY(reopened.dirtyObject()->dirty());
    QSignalSpy changed(&reopened, &OpenProject::modified);
    QVERIFY(outcomeOf(reopened.save()).success);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(reopened.projectGuid(), guid);
    // The rename must replace the stored name: no project is left under the old name and one has
    // the new one. A save that created a second project would leave the old count at 1.
    QCOMPARE(storedProjects("Umzug Lager"), 0);
    QCOMPARE(storedProjects("Umzug Lager 2"), 1);
}

// Two ways to be refused. User "none" is turned down for lack of rights, with no fault armed; Anna
// may create projects, but the insert of the entity fails in the store. Each row also names the
// code the editor has to pass on.
void tst_OpenProject::refusedCreationLeavesNoProject_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::newRow("no right to create") << "none" << QString() << int(DispatchResult::AccessDenied);
    QTest::newRow("store fails") << "aberg" << "INSERT INTO entity_data" << int(DispatchResult::ExecError);
}

void tst_OpenProject::refusedCreationLeavesNoProject()
{
    QFETCH(QString, user);
    QFETCH(QString, fault);
    QFETCH(int, code);
    // The row's tag becomes part of the name, as in "Abgelehnt store fails", so that the count of
    // stored projects at the end concerns this row alone.
    const QString name = QStringLiteral("Abgelehnt %1").arg(QTest::currentDataTag());
    OpenProject editor;
    editor.setSession(&session(user));
    editor.overviewBackend()->setName(name);
    QSignalSpy created(&editor, &OpenProject::created);
    if (!fault.isEmpty())
        fail(user, fault, 1);
    const AsyncOutcome saved = outcomeOf(editor.save());
    // Disarmed before the first check, because a failing QVERIFY leaves the function and would
    // carry the fault into the next test.
    if (!fault.isEmpty())
        fail(user, QString(), 0);
    QVERIFY(saved.finished);
    QVERIFY(!saved.success);
    QCOMPARE(saved.error.toInt(), code);
    // The code must also have a text that can be shown to the user; a bare number would not
    // explain the refusal.
    QVERIFY(!ResponseText::forCode(saved.error.toInt()).isEmpty());
    QCOMPARE(created.count(), 0);
    // The guid must stay empty, since that is what makes a second attempt a creation again. With a
    // guid set, the editor would try to change a project that does not exist.
    QCOMPARE(editor.projectGuid(), QString());
    QCOMPARE(editor.overviewBackend()->name(), name);
    QVERIFY(editor.dirtyObject()->dirty());
    // Still untouched although dirty: the typed values are kept, but the editor has no stored
    // project behind it.
    QVERIFY(editor.dirtyObject()->untouched());
    QCOMPARE(storedProjects(name), 0);
}

// Creation takes two steps here, first the project and then its values. The fault hits the
// annotation's table, so the first step is through when the save fails, and the editor has to
// remember that.
void tst_OpenProject::refusedValuesAreSavedAgainIntoTheSameProject()
{
    OpenProject editor;
    editor.setSession(&session("aberg"));
    ProjectOverviewBackend* overview = editor.overviewBackend();
    overview->setName(QStringLiteral("Zweiter Versuch"));
    overview->setAnnotation(QStringLiteral("Notiz"));
    // The project is created; writing its values fails.
    fail("aberg", QStringLiteral("field_explanation_data"), 1);
    const AsyncOutcome first = outcomeOf(editor.save());
    fail("aberg", QString(), 0);
    QVERIFY(first.finished);
    QVERIFY(!first.success);
    QCOMPARE(first.error.toInt(), int(DispatchResult::ExecError));
    // The guid of the half-finished creation is kept. Without it the next save would create a
    // second project and leave the nameless one behind.
    const QString guid = editor.projectGuid();
    QVERIFY(!guid.isEmpty());
    QVERIFY(editor.dirtyObject()->dirty());
    QCOMPARE(overview->name(), QStringLiteral("Zweiter Versuch"));
    // The project exists, but its name was not stored either, although only the annotation's write
    // was made to fail. The count by name is therefore 0.
    QCOMPARE(storedProjects("Zweiter Versuch"), 0);

    // New spies for the second attempt: the project already exists, so this save has to report
    // modified and not created.
    QSignalSpy created(&editor, &OpenProject::created);
    QSignalSpy modified(&editor, &OpenProject::modified);
    QVERIFY(outcomeOf(editor.save()).success);
    QCOMPARE(editor.projectGuid(), guid);
    QCOMPARE(created.count(), 0);
    QCOMPARE(modified.count(), 1);
    QVERIFY(!editor.dirtyObject()->dirty());
    QCOMPARE(storedProjects("Zweiter Versuch"), 1);
    // Counts by guid as well as by name. A result of 1 shows that the name went into the project
    // of the first attempt and that it has only one such row.
    QCOMPARE(m_fixture.cell(QStringLiteral("SELECT count(*) FROM field_name_data JOIN entity_data USING (entity_id)"
                                           " WHERE guid = '%1' AND field_value = 'Zweiter Versuch'")
                                .arg(guid)),
             QStringLiteral("1"));
}

void tst_OpenProject::loadWithoutGuidFails()
{
    QVERIFY(addProject("PL", "P"));
    OpenProject editor;
    editor.setSession(&session("aberg"));
    // An empty guid must end in a finished, failed result. A result that never finished would
    // leave a caller waiting.
    const AsyncOutcome empty = outcomeOf(editor.load(QString()));
    QVERIFY(empty.finished);
    QVERIFY(!empty.success);

    // Nothing is left pending: a load of a project runs, and a second call for it while it
    // does returns the same result.
    AsyncResult* result = editor.load(m_fixture.guid("P"));
    // The same pointer has to come back, not just an equal outcome: a repeated request joins the
    // load under way instead of starting another.
    QCOMPARE(editor.load(m_fixture.guid("P")), result);
    // Another project asked for meanwhile (an editor reused while it reads its project again)
    // is the one the editor shows in the end.
    AsyncResult* next = editor.load(m_fixture.guid("PL"));
    QVERIFY(next != result);
    // Both results succeed, the overtaken one included, so neither caller is left hanging. Which
    // project the editor ends up showing is checked only once it is idle.
    QVERIFY(outcomeOf(result).success);
    QVERIFY(outcomeOf(next).success);
    QVERIFY(idle(editor));
    QCOMPARE(editor.projectGuid(), m_fixture.guid("PL"));
    QCOMPARE(editor.overviewBackend()->name(), QStringLiteral("PL"));
}

void tst_OpenProject::blankNameCreatesNothing()
{
    // The snapshot is taken before the editor exists and compared at the end, so it also catches
    // writes that a count of projects would miss.
    const QString stored = m_fixture.snapshot();
    OpenProject editor;
    editor.setSession(&session("aberg"));
    // Three spaces, not an empty string: a name made of blanks has to count as missing.
    editor.overviewBackend()->setName(QStringLiteral("   "));
    editor.overviewBackend()->setAnnotation(QStringLiteral("Ohne Namen"));
    QSignalSpy created(&editor, &OpenProject::created);
    const AsyncOutcome saved = outcomeOf(editor.save());
    QVERIFY(saved.finished);
    QVERIFY(!saved.success);
    // Here the error is a sentence for the user, whereas a refusal by the server in the tests
    // above arrives as a number to be passed to ResponseText::forCode().
    QCOMPARE(saved.error.toString(), QStringLiteral("Bitte einen Projektnamen eingeben."));
    QCOMPARE(created.count(), 0);
    QVERIFY(editor.projectGuid().isEmpty());
    QVERIFY(editor.dirtyObject()->dirty());
    QCOMPARE(m_fixture.snapshot(), stored);
}

void tst_OpenProject::loadThatLostItsSessionFinishes()
{
    OpenProject editor;
    editor.setSession(&session("aberg"));
    // The write-access question is out when the session goes; the parts' load then finds none.
    AsyncResult* pending = editor.load(m_fixture.guid("P"));
    // Taken away while the load is still pending. The result must then finish as failed; if it
    // stayed open, outcomeOf() below would not report it as finished.
    editor.setSession(nullptr);
    const AsyncOutcome lost = outcomeOf(pending);
    QVERIFY(lost.finished);
    QVERIFY(!lost.success);

    // The same editor is used again on purpose: the aborted load must not leave anything behind
    // that blocks or spoils the next one.
    editor.setSession(&session("aberg"));
    QVERIFY(outcomeOf(editor.load(m_fixture.guid("P"))).success);
    QCOMPARE(editor.overviewBackend()->name(), QStringLiteral("P"));
}

// Puts the project into the database through the fixture's account, without an editor or a save.
// The link to the parent is tried only if the entity was added, and an empty parent leaves the
// project at the top.
bool tst_OpenProject::addProject(const QString& label, const QString& parent)
{
    return m_fixture.account.addEntity(m_fixture.database(), label, TaskAccount::ProjectType)
           && (parent.isEmpty() || m_fixture.account.addChild(m_fixture.database(), parent, label));
}

bool tst_OpenProject::idle(OpenProject& editor)
{
    return QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, Wait);
}

// Succeeds only if the load itself did and the editor then came to rest. Tests that expect a
// refused or failed load call outcomeOf(editor.load()) themselves.
bool tst_OpenProject::load(OpenProject& editor, const QString& projectGuid)
{
    return outcomeOf(editor.load(projectGuid)).success && idle(editor);
}

// Counts entities by type without looking at names, so a project created by mistake shows up even
// when no name was written for it.
int tst_OpenProject::projectCount() const
{
    return m_fixture
        .cell(QStringLiteral("SELECT count(*) FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                             " WHERE t.entity_type = 'project'"))
        .toInt();
}

void tst_OpenProject::editedPartsReopenEqualAndClean()
{
    QVERIFY(addProject("PA", "P"));
    QVERIFY(addProject("PB", "P"));
    OpenProject editor;
    editor.setSession(&session("aberg"));
    QSignalSpy access(&editor, &OpenProject::writeAccessChanged);
    QVERIFY(load(editor, guid("PA")));
    // One load may announce the write access only once, although several parts of the editor
    // depend on it.
    QCOMPARE(access.count(), 1);
    QVERIFY(editor.writeAccess());
    QVERIFY(editor.wbsLineTree()->writeAccess());
    QVERIFY(editor.wbsLineTree()->rootNode());
    // The tree, like the time tracking below, has to follow the editor's guid. A part still
    // pointing at another project would show or save the wrong data.
    QCOMPARE(editor.wbsLineTree()->rootNode()->guid(), guid("PA"));
    QCOMPARE(editor.timeEffortBackend()->sourceObjectGuid(), guid("PA"));
    QVERIFY(!editor.dirtyObject()->dirty());
    const int id = editor.overviewBackend()->projectId();
    QVERIFY(id != 0);
    QCOMPARE(editor.title(), QStringLiteral("#%1 PA").arg(id));

    ProjectOverviewBackend* overview = editor.overviewBackend();
    overview->setName(QStringLiteral("Messe Köln"));
    overview->setAnnotation(QStringLiteral("Stand 4"));
    overview->setStatus(ProjectSemantics::Paused);
    // addLink() reports through this signal later, not in its return, so the spy has to be in
    // place before the call. Only then is the link in the list and the editor ready to be saved.
    QSignalSpy added(editor.blockingProjects(), &LinksBackend::addLinkSucceeded);
    editor.blockingProjects()->addLink(guid("PB"));
    QVERIFY(added.wait(Wait));
    QVERIFY(idle(editor));
    editor.subscribedUsers()->uncheckedAddLink(guid("gina"), true);
    QVERIFY(editor.dirtyObject()->dirty());
    // The title is built from the id and the name in the field, "#" plus the id, a space and the
    // name. It follows the typed name before anything is saved.
    QCOMPARE(editor.title(), QStringLiteral("#%1 Messe Köln").arg(id));

    QSignalSpy modified(&editor, &OpenProject::modified);
    QVERIFY(outcomeOf(editor.save()).success);
    QCOMPARE(modified.count(), 1);
    QVERIFY(idle(editor));
    QVERIFY(!editor.dirtyObject()->dirty());
    // These four checks ask the database, one for each thing the single save had to carry: two
    // values of the overview, a link and a subscriber.
    QCOMPARE(m_fixture.nameOf("PA"), QStringLiteral("Messe Köln"));
    QCOMPARE(m_fixture.statusOf("PA"), QStringLiteral("paused"));
    QCOMPARE(m_fixture.linksFrom("PA", "blocking"), QStringList({"PB"}));
    QCOMPARE(m_fixture.linksFrom("PA", "subscription"), QStringList({"gina"}));

    OpenProject reopened;
    reopened.setSession(&session("aberg"));
    QVERIFY(load(reopened, guid("PA")));
    QVERIFY(!reopened.dirtyObject()->dirty());
    QCOMPARE(reopened.overviewBackend()->name(), QStringLiteral("Messe Köln"));
    QCOMPARE(reopened.overviewBackend()->annotation(), QStringLiteral("Stand 4"));
    QCOMPARE(reopened.overviewBackend()->status(), ProjectSemantics::Paused);
    for (LinksBackend* links : {reopened.blockingProjects(), reopened.subscribedUsers()}) {
        QCOMPARE(links->items()->rowCount(), 1);
        // Attached is the status of a link that is stored. A link that still waits for its save
        // has StatusAdd, as refusedSaveKeepsTypedValues() shows.
        QCOMPARE(links->items()->item(0)->status(), LinkSemantics::StatusAttached);
    }
    QCOMPARE(reopened.blockingProjects()->items()->item(0)->guid(), guid("PB"));
    QCOMPARE(reopened.subscribedUsers()->items()->item(0)->guid(), guid("gina"));
}

void tst_OpenProject::refusedSaveKeepsTypedValues()
{
    const QString stored = m_fixture.snapshot();
    OpenProject editor;
    editor.setSession(&session("aberg"));
    // The outcome is left unchecked here; what counts is the state afterwards, an editor on Q
    // without write access.
    outcomeOf(editor.load(guid("Q")));
    QVERIFY(idle(editor));
    QVERIFY(!editor.writeAccess());
    QVERIFY(!editor.wbsLineTree()->writeAccess());

    // The values can be set without write access. The refusal has to come from the server when
    // saving, and it is the server's answer that the test is after.
    ProjectOverviewBackend* overview = editor.overviewBackend();
    overview->setName(QStringLiteral("Annas Q"));
    overview->setAnnotation(QStringLiteral("Nicht ihres"));
    overview->setPriority(ProjectSemantics::Critical);
    editor.addSubscriber(guid("aberg"));
    QVERIFY(editor.dirtyObject()->dirty());

    QSignalSpy modified(&editor, &OpenProject::modified);
    const AsyncOutcome saved = outcomeOf(editor.save());
    QVERIFY(saved.finished);
    QVERIFY(!saved.success);
    QCOMPARE(saved.error.toInt(), int(DispatchResult::AccessDenied));
    QVERIFY(!ResponseText::forCode(saved.error.toInt()).isEmpty());
    QCOMPARE(modified.count(), 0);
    QVERIFY(idle(editor));
    QVERIFY(editor.dirtyObject()->dirty());
    QCOMPARE(editor.projectGuid(), guid("Q"));
    QCOMPARE(overview->name(), QStringLiteral("Annas Q"));
    QCOMPARE(overview->annotation(), QStringLiteral("Nicht ihres"));
    QCOMPARE(overview->priority(), ProjectSemantics::Critical);
    QCOMPARE(editor.subscribedUsers()->items()->rowCount(), 1);
    // The subscriber must still be marked as to be added. Were it shown as attached, the editor
    // would claim something the server had refused, and a later save would leave it out.
    QCOMPARE(editor.subscribedUsers()->items()->item(0)->status(), LinkSemantics::StatusAdd);
    // Nothing at all may have been stored, neither the overview nor the list. A save that got one
    // part through would change the snapshot.
    QCOMPARE(m_fixture.snapshot(), stored);
}

void tst_OpenProject::failedPartStaysDirty_data()
{
    // The part whose write the server fails once, by the first statement of it that it runs
    // (the lists and the tree are sent before the overview).
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("failing");
    QTest::newRow("blocking link") << "link" << "INTO field_relative_data";
    QTest::newRow("work breakdown") << "tree" << "BEGIN";
}

void tst_OpenProject::failedPartStaysDirty()
{
    QFETCH(QString, part);
    QFETCH(QString, failing);
    // Each row builds its own set of labels: for "link" the project is PPlink, its task PPlinkT
    // and its blocker PPlinkB, for "tree" they are PPtree, PPtreeT and PPtreeB. The rows therefore
    // do not disturb each other's links.
    const QString label = QStringLiteral("PP%1").arg(part);
    const QString task = label + QStringLiteral("T");
    const QString blocker = label + QStringLiteral("B");
    QVERIFY(addProject(label, "P"));
    QVERIFY(addProject(blocker, "P"));
    QVERIFY(m_fixture.addTask(task, label));
    OpenProject editor;
    editor.setSession(&session("aberg"));
    QVERIFY(load(editor, guid(label)));
    editor.overviewBackend()->setName(QStringLiteral("Umbenannt"));
    LinksBackend* links = editor.blockingProjects();
    if (part == QLatin1String("link")) {
        QSignalSpy added(links, &LinksBackend::addLinkSucceeded);
        links->addLink(guid(blocker));
        QVERIFY(added.wait(Wait));
    } else {
        auto* root = qobject_cast<WbsLineTreeNode*>(editor.wbsLineTree()->rootNode());
        QVERIFY(root);
        // With false as second argument the detaching is only staged in the tree: the task is
        // still stored as a child after the failed save below and goes with the next successful
        // one.
        QVERIFY(outcomeOf(root->detachWbsEntity(guid(task), false)).success);
    }
    QVERIFY(idle(editor));
    DirtyObject* failingPart =
        part == QLatin1String("link") ? links->dirtyObject() : editor.wbsLineTree()->dirtyObject();
    QVERIFY(failingPart->dirty());

    // A count of 1 spares everything after the first matching statement. The name typed into the
    // overview can therefore still be stored in the same save, which is the mixed outcome wanted
    // here.
    fail("aberg", failing, 1);
    const AsyncOutcome saved = outcomeOf(editor.save());
    fail("aberg", QString(), 0);
    QVERIFY(saved.finished);
    QVERIFY(!saved.success);
    QCOMPARE(saved.error.toInt(), int(DispatchResult::ExecError));
    QVERIFY(idle(editor));
    // What was confirmed is stored and clean; the failed part waits with the user's change.
    QCOMPARE(m_fixture.nameOf(label), QStringLiteral("Umbenannt"));
    // The overview became clean by itself even though the save as a whole failed. The editor stays
    // dirty because one of its parts does.
    QVERIFY(!editor.overviewBackend()->dirtyObject()->dirty());
    QVERIFY(failingPart->dirty());
    QVERIFY(editor.dirtyObject()->dirty());
    // Neither staged change may have reached the store: no blocker is linked, and the task is
    // still a child of the project.
    QCOMPARE(m_fixture.linksFrom(label, "blocking"), QStringList());
    QCOMPARE(m_fixture.linksFrom(label, "child"), QStringList({task}));
    if (part == QLatin1String("link"))
        QCOMPARE(links->items()->item(0)->status(), LinkSemantics::StatusAdd);

    // No fault is armed any more and the user repeats nothing: the change still held by the failed
    // part is all this save needs to get through.
    QVERIFY(outcomeOf(editor.save()).success);
    QVERIFY(idle(editor));
    QVERIFY(!editor.dirtyObject()->dirty());
    if (part == QLatin1String("link")) {
        QCOMPARE(m_fixture.linksFrom(label, "blocking"), QStringList({blocker}));
    } else {
        QCOMPARE(m_fixture.linksFrom(label, "child"), QStringList());
        QVERIFY(!editor.wbsLineTree()->findNode(guid(task)));
    }
}

void tst_OpenProject::stagedTreeOutlivesAnotherUsersMove()
{
    QVERIFY(addProject("PC1", "P"));
    QVERIFY(addProject("PC2", "P"));
    OpenProject editor;
    editor.setSession(&session("aberg"));
    QVERIFY(load(editor, guid("PC1")));
    auto* root = qobject_cast<WbsLineTreeNode*>(editor.wbsLineTree()->rootNode());
    QVERIFY(root);
    // Staged only, because of the false. PC2 appears below PC1 in Anna's tree while the server
    // still knows nothing of it, which gives Gina the chance to store the opposite.
    QVERIFY(outcomeOf(root->attachWbsEntity(guid("PC2"), false)).success);
    QVERIFY(idle(editor));
    QVERIFY(editor.wbsLineTree()->dirtyObject()->dirty());

    // Meanwhile Gina puts PC1 below PC2: Anna's staged move now closes a circle.
    WbsLineTree gina;
    gina.setSession(&session("gina"));
    QVERIFY(outcomeOf(gina.load(guid("PC2"))).success);
    auto* ginaRoot = qobject_cast<WbsLineTreeNode*>(gina.rootNode());
    QVERIFY(ginaRoot);
    // With true the move is stored at once; no save follows, and PC1 is found below PC2 in the
    // database further down.
    QVERIFY(outcomeOf(ginaRoot->attachWbsEntity(guid("PC1"), true)).success);
    OtherModify* notice = editor.dirtyObject()->otherModify();
    QVERIFY(QTest::qWaitFor([&] { return notice->active(); }, Wait));
    // Waited for separately, since the notice can be active before the full name of the user who
    // made the change is known.
    QVERIFY(QTest::qWaitFor([&] { return notice->user()->userFullname() == QLatin1String("Gina Rauch"); }, Wait));
    QVERIFY(idle(editor));
    // The push did not reload the staged tree.
    QVERIFY(editor.wbsLineTree()->findNode(guid("PC2")));

    const AsyncOutcome saved = outcomeOf(editor.save());
    QVERIFY(saved.finished);
    QVERIFY(!saved.success);
    // The server's reason, naming both projects as the user knows them.
    QCOMPARE(saved.error.toString(),
             QStringLiteral("Verknüpfung von objekt (%1) PC1 zu (%2) PC2 konnte nicht erstellt werden")
                 .arg(m_fixture.displayId("PC1"))
                 .arg(m_fixture.displayId("PC2")));
    QVERIFY(idle(editor));
    QVERIFY(editor.wbsLineTree()->dirtyObject()->dirty());
    QVERIFY(editor.wbsLineTree()->findNode(guid("PC2")));
    // Gina's move stands and Anna's left no trace, so the store never holds both directions of the
    // circle.
    QCOMPARE(m_fixture.linksFrom("PC2", "child"), QStringList({"PC1"}));
    QCOMPARE(m_fixture.linksFrom("PC1", "child"), QStringList());

    // Dropping the edits shows what is stored.
    editor.discard();
    QVERIFY(QTest::qWaitFor([&] { return !editor.wbsLineTree()->findNode(guid("PC2")); }, Wait));
    QVERIFY(idle(editor));
    QVERIFY(!editor.dirtyObject()->dirty());
    QVERIFY(!notice->active());
}

void tst_OpenProject::failedLoadThenSaveCreatesNothing()
{
    QVERIFY(addProject("PF", "P"));
    // Counted after PF was added, so any rise by the end comes from the save under test.
    const int projects = projectCount();
    OpenProject editor;
    editor.setSession(&session("aberg"));
    fail("aberg", QStringLiteral("BEGIN"), 1);
    const AsyncOutcome loaded = outcomeOf(editor.load(guid("PF")));
    fail("aberg", QString(), 0);
    QVERIFY(loaded.finished);
    QVERIFY(!loaded.success);
    QVERIFY(idle(editor));
    // An id of 0 shows that the overview was never filled. To the user the editor looks like one
    // for a new project, and only the guid checked next tells them apart.
    QCOMPARE(editor.overviewBackend()->projectId(), 0);
    // This guid decides what the save below does: being set, it makes the save a change to PF
    // instead of a creation.
    QCOMPARE(editor.projectGuid(), guid("PF"));

    // The editor still edits that project: saving writes it and makes no other.
    editor.overviewBackend()->setName(QStringLiteral("Nach dem Fehler"));
    QSignalSpy created(&editor, &OpenProject::created);
    QVERIFY(outcomeOf(editor.save()).success);
    QCOMPARE(created.count(), 0);
    QCOMPARE(editor.projectGuid(), guid("PF"));
    QCOMPARE(projectCount(), projects);
    QCOMPARE(m_fixture.nameOf("PF"), QStringLiteral("Nach dem Fehler"));
}

// Three editors hold the same project. Two belong to Gina and share one session, one clean and one
// with a typed name, so the same push must reload the first and only raise a notice in the second.
// The third is Anna's, whose save sets off the push.
void tst_OpenProject::projectPushes()
{
    QVERIFY(addProject("PO", "P"));
    OpenProject clean;
    clean.setSession(&session("gina"));
    QVERIFY(load(clean, guid("PO")));
    OpenProject typing;
    typing.setSession(&session("gina"));
    QVERIFY(load(typing, guid("PO")));
    typing.overviewBackend()->setName(QStringLiteral("Ginas Name"));

    OpenProject anna;
    anna.setSession(&session("aberg"));
    QVERIFY(load(anna, guid("PO")));
    anna.overviewBackend()->setAnnotation(QStringLiteral("Von Anna"));
    QVERIFY(outcomeOf(anna.save()).success);

    QVERIFY(QTest::qWaitFor([&] { return clean.overviewBackend()->annotation() == QLatin1String("Von Anna"); }, Wait));
    QVERIFY(idle(clean));
    QVERIFY(!clean.dirtyObject()->dirty());
    // A clean editor simply takes over the new state, so there is nothing to warn about.
    QVERIFY(!clean.dirtyObject()->otherModify()->active());

    OtherModify* notice = typing.dirtyObject()->otherModify();
    QVERIFY(QTest::qWaitFor([&] { return notice->active(); }, Wait));
    QVERIFY(QTest::qWaitFor([&] { return notice->user()->userFullname() == QLatin1String("Anna Berg"); }, Wait));
    QVERIFY(typing.dirtyObject()->dirty());
    QCOMPARE(typing.overviewBackend()->name(), QStringLiteral("Ginas Name"));
    // Anna's annotation stays out although Gina typed only a name. The dirty overview is not
    // reloaded field by field; it is left alone as a whole.
    QCOMPARE(typing.overviewBackend()->annotation(), QString());
}

// Another user's change stored between the editor's read of the project and the end of its load:
// the load shows the values read before the change, so the change's push must lead to one more
// load, not be taken for the load under way.
void tst_OpenProject::changeDuringALoadIsReadToo()
{
    QVERIFY(addProject("DL", "P"));
    OpenProject editor;
    editor.setSession(&session("aberg"));
    QVERIFY(load(editor, guid("DL")));
    // Created after the first load, so its count starts at 0 and covers only the refresh and what
    // the push sets off.
    QSignalSpy loaded(&editor, &OpenProject::loaded);

    // The pushed event names Gina as the one who made the change, so the editor in Anna's session
    // sees it as another user's.
    m_pushAfterRead.arm({AppServer::EventData(QStringLiteral("guid"), guid("DL")),
                         AppServer::EventData(QStringLiteral("requestUserGuid"), guid("gina"))});
    editor.refresh();
    QVERIFY(QTest::qWaitFor([&] { return m_pushAfterRead.fired(); }, Wait));
    // One loaded signal comes from the refresh and one from the load that the push requests. If
    // the push were taken for part of the running load, the count would stop at 1 and the wait
    // would time out.
    QVERIFY(QTest::qWaitFor([&] { return loaded.count() == 2; }, Wait));
    QVERIFY(idle(editor));
    // Checked again once the editor is idle: the wait above ends as soon as the count reaches 2,
    // and a third load would show only now.
    QCOMPARE(loaded.count(), 2);
    QVERIFY(!editor.dirtyObject()->dirty());
}

void tst_OpenProject::wbsPushKeepsTypedName()
{
    QVERIFY(addProject("PW", "P"));
    OpenProject editor;
    editor.setSession(&session("aberg"));
    QVERIFY(load(editor, guid("PW")));
    editor.overviewBackend()->setName(QStringLiteral("Getippt"));

    // Gina files a new project below PW: its tree changes, not its overview.
    OpenProject gina;
    gina.setSession(&session("gina"));
    gina.overviewBackend()->setName(QStringLiteral("Unter PW"));
    // Setting the parent before the first save makes the creation file the new project below PW,
    // which is what changes the tree Anna has open.
    gina.overviewBackend()->setParentProjectGuid(guid("PW"));
    QVERIFY(outcomeOf(gina.save()).success);
    const QString added = gina.projectGuid();

    QVERIFY(QTest::qWaitFor([&] { return editor.wbsLineTree()->findNode(added) != nullptr; }, Wait));
    // The new project has to turn up in two parts, the tree and the list of child projects. Each
    // is waited for separately, since they may be reloaded at different times.
    QVERIFY(QTest::qWaitFor([&] { return editor.childProjects()->itemByGuid(added) != nullptr; }, Wait));
    QVERIFY(idle(editor));
    QCOMPARE(editor.overviewBackend()->name(), QStringLiteral("Getippt"));
    QVERIFY(editor.dirtyObject()->dirty());
    QVERIFY(editor.overviewBackend()->dirtyObject()->dirty());
    // The parts are judged one by one: the tree was clean and took over the new state, while the
    // overview keeps the typed name and stays dirty. The notice is active because the editor as a
    // whole has unsaved edits.
    QVERIFY(!editor.wbsLineTree()->dirtyObject()->dirty());
    QVERIFY(editor.dirtyObject()->otherModify()->active());
}

// setSubscription() writes straight to the server, without save(). Its result says only that the
// request went through; the flag and the list of subscribers change when the push arrives, so each
// step waits for the flag.
void tst_OpenProject::subscribing()
{
    QVERIFY(addProject("PS", "P"));
    OpenProject editor;
    editor.setSession(&session("gina"));
    QVERIFY(load(editor, guid("PS")));
    QVERIFY(!editor.overviewBackend()->subscribed());

    // The server's push brings the state; the editor stays clean.
    QVERIFY(outcomeOf(editor.setSubscription(true)).success);
    QVERIFY(QTest::qWaitFor([&] { return editor.overviewBackend()->subscribed(); }, Wait));
    QVERIFY(idle(editor));
    QCOMPARE(editor.subscribedUsers()->items()->rowCount(), 1);
    QCOMPARE(editor.subscribedUsers()->items()->item(0)->guid(), guid("gina"));
    QCOMPARE(editor.subscribedUsers()->items()->item(0)->status(), LinkSemantics::StatusAttached);
    QVERIFY(!editor.dirtyObject()->dirty());
    QCOMPARE(m_fixture.linksFrom("PS", "subscription"), QStringList({"gina"}));

    QVERIFY(outcomeOf(editor.setSubscription(false)).success);
    QVERIFY(QTest::qWaitFor([&] { return !editor.overviewBackend()->subscribed(); }, Wait));
    QCOMPARE(editor.subscribedUsers()->items()->rowCount(), 0);
    QVERIFY(!editor.dirtyObject()->dirty());
    QCOMPARE(m_fixture.linksFrom("PS", "subscription"), QStringList());

    // A refusal is reported and changes nothing.
    fail("gina", QStringLiteral("field_relative_data"), 1);
    const AsyncOutcome refused = outcomeOf(editor.setSubscription(true));
    // The wait for idle and the two checks that follow show that the refusal left the flag and the
    // store as they were, with no subscriber taken over in advance.
    fail("gina", QString(), 0);
    QVERIFY(refused.finished);
    QVERIFY(!refused.success);
    QVERIFY(idle(editor));
    QVERIFY(!editor.overviewBackend()->subscribed());
    QCOMPARE(m_fixture.linksFrom("PS", "subscription"), QStringList());

    // An editor that was never given a project has nothing to subscribe to, so the call must fail
    // and must not pretend to succeed.
    OpenProject fresh;
    fresh.setSession(&session("gina"));
    QVERIFY(!outcomeOf(fresh.setSubscription(true)).success);
}

void tst_OpenProject::pickedSubscribersAreSavedWithTheProject()
{
    QVERIFY(addProject("PU", "P"));
    OpenProject editor;
    editor.setSession(&session("aberg"));
    QVERIFY(load(editor, guid("PU")));
    // The list object stays the same through both saves, so the pointer can be kept; its rows are
    // looked up anew by guid each time.
    LinksBackend* users = editor.subscribedUsers();
    editor.addSubscriber(guid("gina"));
    QVERIFY(editor.dirtyObject()->dirty());
    QVERIFY(outcomeOf(editor.save()).success);
    QVERIFY(idle(editor));
    QCOMPARE(m_fixture.linksFrom("PU", "subscription"), QStringList({"gina"}));
    QVERIFY(!editor.dirtyObject()->dirty());

    // Gina flagged for removal and picked again stays; a user picked twice is listed once.
    users->itemByGuid(guid("gina"))->setStatus(LinkSemantics::StatusRemove);
    editor.addSubscriber(guid("gina"));
    // Picking a user again undoes the pending removal. The status returns to attached and not to
    // add, because her subscription is still stored and needs no second write.
    QCOMPARE(users->itemByGuid(guid("gina"))->status(), LinkSemantics::StatusAttached);
    editor.addSubscriber(guid("none"));
    editor.addSubscriber(guid("none"));
    editor.addSubscriber(QString());
    // Gina and "none" make two rows: the second pick of "none" and the empty guid added nothing.
    QCOMPARE(users->items()->rowCount(), 2);
    QCOMPARE(users->itemByGuid(guid("none"))->status(), LinkSemantics::StatusAdd);
    QVERIFY(outcomeOf(editor.save()).success);
    QVERIFY(idle(editor));
    QCOMPARE(m_fixture.linksFrom("PU", "subscription"), QStringList({"gina", "none"}));
    QVERIFY(!editor.dirtyObject()->dirty());
    QCOMPARE(users->items()->rowCount(), 2);
    for (const LinksItem* item : users->items()->items())
        QCOMPARE(item->status(), LinkSemantics::StatusAttached);
}

void tst_OpenProject::effortsInTheTreeCount()
{
    QVERIFY(addProject("PE", "P"));
    QVERIFY(m_fixture.addTask("TE", "PE"));
    OpenProject editor;
    editor.setSession(&session("aberg"));
    QVERIFY(load(editor, guid("PE")));
    // Starts at zero, so the one effort awaited below can only be the one Gina tracks.
    QVERIFY(editor.timeEffortBackend()->efforts.isEmpty());

    // Gina tracks time on the task: the push names the task, which the project's tree holds.
    TimeEffortBackend onTask;
    onTask.setSession(&session("gina"));
    onTask.setSourceObjectGuid(guid("TE"));
    // The first toggle starts the tracking and the second, below, ends it. Gina appears among the
    // active creators only in between.
    QVERIFY(outcomeOf(onTask.toggle()).success);
    QVERIFY(QTest::qWaitFor([&] { return editor.timeEffortBackend()->efforts.size() == 1; }, Wait));
    QCOMPARE(editor.timeEffortBackend()->activeCreators(), QStringList({guid("gina")}));
    QVERIFY(outcomeOf(onTask.toggle()).success);
    QVERIFY(QTest::qWaitFor([&] { return editor.timeEffortBackend()->activeCreators().isEmpty(); }, Wait));
    QVERIFY(!editor.dirtyObject()->dirty());
}

// The messages about the project load with it and a new one shows without a reload; messages
// about another project stay out, and none of it makes the editor dirty. A message linked in the
// editor joins them once saved.
void tst_OpenProject::relatedMessagesFollowTheProject()
{
    QVERIFY(addProject("PM", "P"));
    QVERIFY(addProject("PMO", "P"));
    const QStringList toAnna{guid("aberg")};
    // Sent before the editor exists, so this message can only appear through the load and not
    // through a push.
    QVERIFY(!send("gina", QStringLiteral("Stand von PM?"), toAnna, guid("PM")).isEmpty());

    OpenProject editor;
    editor.setSession(&session("aberg"));
    QVERIFY(load(editor, guid("PM")));
    MailListBackend* mails = editor.relatedMails();
    // The list of messages is tied to the project through the same field that otherwise names a
    // mail: it holds the project's guid.
    QCOMPARE(mails->srcMailGuid(), guid("PM"));
    QCOMPARE(texts(*mails), QStringList({"Stand von PM?"}));

    // Pushes of one session arrive in order: once the second message about PM shows, the one
    // about PMO has been seen and left out.
    QVERIFY(!send("gina", QStringLiteral("Anderes Projekt"), toAnna, guid("PMO")).isEmpty());
    QVERIFY(!send("gina", QStringLiteral("PM ist fertig"), toAnna, guid("PM")).isEmpty());
    // Newest first. The message sent second comes before the one that the load brought.
    const QStringList both{"PM ist fertig", "Stand von PM?"};
    QVERIFY(QTest::qWaitFor([&] { return texts(*mails) == both; }, Wait));
    QVERIFY(!editor.dirtyObject()->dirty());

    // Sent without a related object, so it belongs to no project until the link made below is
    // saved.
    const QString loose = send("gina", QStringLiteral("Gehört auch zu PM"), toAnna);
    QVERIFY(!loose.isEmpty());
    QSignalSpy added(editor.mailLinks(), &LinksBackend::addLinkSucceeded);
    editor.mailLinks()->addLink(loose);
    QVERIFY(added.wait(Wait));
    QVERIFY(editor.dirtyObject()->dirty());
    QVERIFY(outcomeOf(editor.save()).success);
    QVERIFY(QTest::qWaitFor([&] { return texts(*mails).contains(QStringLiteral("Gehört auch zu PM")); }, Wait));
    // Two messages sent about PM and the linked one make three; the one about PMO is still left
    // out.
    QCOMPARE(mails->items()->rowCount(), 3);
    QVERIFY(idle(editor));
    QVERIFY(!editor.dirtyObject()->dirty());

    // Emptied while its messages are on their way, the editor shows none of them.
    mails->loadMailList(true);
    // Makes sure the list is still being fetched when the editor is cleared. If it had finished
    // already, the checks below would not cover an answer arriving late.
    QVERIFY(mails->busyObject()->isBusy());
    editor.clear();
    QVERIFY(QTest::qWaitFor([&] { return !mails->busyObject()->isBusy(); }, Wait));
    QCOMPARE(mails->items()->rowCount(), 0);
    // The guid has to be gone too, since a list still tied to PM would go on taking in messages
    // about it.
    QVERIFY(mails->srcMailGuid().isEmpty());
}

// A file of the project itself has an empty section, giving "/p.txt"; one from a task carries the
// task's name, as in "Erste/e.txt". The order of the rows is the editor's own.
QStringList tst_OpenProject::fileRows(const OpenProject& editor)
{
    QStringList rows;
    for (const OrvoFile* file : editor.filesBackend()->files())
        rows << file->section() + QLatin1Char('/') + file->fileName();
    return rows;
}

// Writes the bytes to a file in the test's folder and saves it through a file list of its own,
// outside any editor. To an open editor the new file is thus a change made elsewhere.
bool tst_OpenProject::attach(const QString& user, const QString& label, const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closed before the list gets the path, so that the buffered bytes are on disk when the file
    // is read.
    file.close();
    FileListBackend list;
    list.setSession(&session(user));
    list.setLoadedGuid(guid(label));
    // The list is a local object, so the function waits until it is idle before letting it go. A
    // failed add, a failed save or a timeout each give false.
    return list.addFile(path) && outcomeOf(list.save(), Wait).success
           && QTest::qWaitFor([&list] { return !list.busyObject()->isBusy(); }, Wait);
}

// The project's own files come first, then the files of each task below it under the task's
// name; a file added to a task elsewhere shows without a reload.
void tst_OpenProject::filesOfTheProjectAndItsTasks()
{
    QVERIFY(addProject("PF", "P"));
    // Added as "Zweite" and then "Erste", with their files attached in that order too. The
    // expected rows have "Erste" first, so the sections cannot simply follow the order of
    // creation.
    QVERIFY(m_fixture.addTask("Zweite", "PF"));
    QVERIFY(m_fixture.addTask("Erste", "PF"));
    QVERIFY(attach("aberg", "Zweite", "z.txt", "z"));
    QVERIFY(attach("aberg", "Erste", "e.txt", "e"));
    QVERIFY(attach("aberg", "PF", "p.txt", "p"));
    OpenProject editor;
    editor.setSession(&session("aberg"));
    QVERIFY(load(editor, guid("PF")));
    QCOMPARE(fileRows(editor), QStringList({"/p.txt", "Erste/e.txt", "Zweite/z.txt"}));
    QVERIFY(!editor.dirtyObject()->dirty());
    QVERIFY(serverCaughtUp(session("aberg"), Wait));

    // Done by Gina while Anna's editor is open and without a reload there, so the new row must
    // come from a push. It has to appear within its section, after "e.txt", and not at the end of
    // the list.
    QVERIFY(attach("gina", "Erste", "e2.txt", "e2"));
    QTRY_COMPARE_WITH_TIMEOUT(fileRows(editor), QStringList({"/p.txt", "Erste/e.txt", "Erste/e2.txt", "Zweite/z.txt"}),
                              Wait);
    QVERIFY(!editor.dirtyObject()->dirty());
}

// Supplies main() and runs the slots. The include after it is needed because a class with Q_OBJECT
// is defined in a source file, so its moc output must be compiled into the same unit.
QTEST_MAIN(tst_OpenProject)
#include "tst_openproject.moc"
