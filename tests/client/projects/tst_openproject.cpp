// Creating a project by name through the project editor, against the real server: the new
// project holds what the overview showed and reopens equal; a refused creation fails the save
// with the server's code and leaves no project; a creation whose values were refused keeps its
// guid, so saving again writes them into the same project.

#include "foundation/asyncresult.h"
#include "framework/dirtyobject.h"
#include "framework/responsetext.h"
#include "projects/openproject.h"
#include "projects/projectoverviewbackend.h"
#include "protocol/dispatchresult.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "users/userreference.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using AppServer::DispatchResult;

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Faults = QStringLiteral("ProjectEditorFaults");

} // namespace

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
    void loadWithoutGuidFails();

private:
    OrvoSession& session(const QString& user) { return m_sessions.at(user)->session; }
    // Projects of that name the server holds. Names are the test's own literals.
    int storedProjects(const QString& name) const;
    void fail(const QString& user, const QString& fragment, int count);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
};

void tst_OpenProject::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    m_fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    QVERIFY(m_fixture.start());
    for (const QString& user : {QStringLiteral("aberg"), QStringLiteral("none")}) {
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(m_fixture.server(), user, TaskAccount::password());
        QVERIFY2(desktop->login(), qPrintable(user));
        m_sessions[user] = std::move(desktop);
    }
}

void tst_OpenProject::cleanupTestCase()
{
    m_sessions.clear();
    m_fixture.stop();
}

int tst_OpenProject::storedProjects(const QString& name) const
{
    return m_fixture
        .cell(QStringLiteral("SELECT count(*) FROM field_name_data JOIN entity_data USING (entity_id)"
                             " JOIN types_entity t ON t.id = entity_data.entity_type"
                             " WHERE t.entity_type = 'project' AND field_value = '%1'")
                  .arg(name))
        .toInt();
}

void tst_OpenProject::fail(const QString& user, const QString& fragment, int count)
{
    QCOMPARE(ServerPeer::askOn(session(user), Faults, "FailNext", {{"fragment", fragment}, {"count", count}}).code, 0);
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
    QVERIFY(editor.dirtyObject()->untouched());

    overview->setName(QStringLiteral("Umzug Lager"));
    overview->setStatus(ProjectSemantics::Paused);
    overview->setPriority(ProjectSemantics::High);
    overview->setAnnotation(QStringLiteral("Erst nach der Inventur"));
    overview->setPrivateObject(true);
    overview->setColor(QColor(0x12, 0x34, 0x56));
    overview->setEstimatedDuration(3600);
    overview->setEstimatedEffort(7200);
    overview->responsibleUser()->setUserGuid(m_fixture.guid("gina"));
    QVERIFY(editor.dirtyObject()->dirty());

    QSignalSpy created(&editor, &OpenProject::created);
    QSignalSpy modified(&editor, &OpenProject::modified);
    const AsyncOutcome saved = outcomeOf(editor.save());
    QVERIFY(saved.finished);
    QVERIFY(saved.success);
    QCOMPARE(created.count(), 1);
    QCOMPARE(modified.count(), 0);
    const QString guid = editor.projectGuid();
    QVERIFY(!guid.isEmpty());
    QCOMPARE(overview->loadedGuid(), guid);
    QVERIFY(!editor.dirtyObject()->dirty());
    QVERIFY(!editor.dirtyObject()->untouched());
    QCOMPARE(storedProjects("Umzug Lager"), 1);
    QCOMPARE(m_fixture.cell(QStringLiteral("SELECT o.field_value FROM field_status_data d"
                                           " JOIN field_status_options o ON o.id = d.field_value_id"
                                           " JOIN entity_data e USING (entity_id) WHERE e.guid = '%1'")
                                .arg(guid)),
             QStringLiteral("paused"));

    OpenProject reopened;
    reopened.setSession(&session("aberg"));
    QSignalSpy loaded(&reopened, &OpenProject::loaded);
    const AsyncOutcome load = outcomeOf(reopened.load(guid));
    QVERIFY(load.success);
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
    QCOMPARE(shown->creationDate(), QStringLiteral("Jetzt"));
    QVERIFY(!reopened.dirtyObject()->dirty());

    // Saving the reopened project changes it, and makes no other.
    shown->setName(QStringLiteral("Umzug Lager 2"));
    QVERIFY(reopened.dirtyObject()->dirty());
    QSignalSpy changed(&reopened, &OpenProject::modified);
    QVERIFY(outcomeOf(reopened.save()).success);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(reopened.projectGuid(), guid);
    QCOMPARE(storedProjects("Umzug Lager"), 0);
    QCOMPARE(storedProjects("Umzug Lager 2"), 1);
}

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
    const QString name = QStringLiteral("Abgelehnt %1").arg(QTest::currentDataTag());
    OpenProject editor;
    editor.setSession(&session(user));
    editor.overviewBackend()->setName(name);
    QSignalSpy created(&editor, &OpenProject::created);
    if (!fault.isEmpty())
        fail(user, fault, 1);
    const AsyncOutcome saved = outcomeOf(editor.save());
    if (!fault.isEmpty())
        fail(user, QString(), 0);
    QVERIFY(saved.finished);
    QVERIFY(!saved.success);
    QCOMPARE(saved.error.toInt(), code);
    QVERIFY(!ResponseText::forCode(saved.error.toInt()).isEmpty());
    QCOMPARE(created.count(), 0);
    QCOMPARE(editor.projectGuid(), QString());
    QCOMPARE(editor.overviewBackend()->name(), name);
    QVERIFY(editor.dirtyObject()->dirty());
    QVERIFY(editor.dirtyObject()->untouched());
    QCOMPARE(storedProjects(name), 0);
}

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
    const QString guid = editor.projectGuid();
    QVERIFY(!guid.isEmpty());
    QVERIFY(editor.dirtyObject()->dirty());
    QCOMPARE(overview->name(), QStringLiteral("Zweiter Versuch"));
    QCOMPARE(storedProjects("Zweiter Versuch"), 0);

    QSignalSpy created(&editor, &OpenProject::created);
    QSignalSpy modified(&editor, &OpenProject::modified);
    QVERIFY(outcomeOf(editor.save()).success);
    QCOMPARE(editor.projectGuid(), guid);
    QCOMPARE(created.count(), 0);
    QCOMPARE(modified.count(), 1);
    QVERIFY(!editor.dirtyObject()->dirty());
    QCOMPARE(storedProjects("Zweiter Versuch"), 1);
    QCOMPARE(m_fixture.cell(QStringLiteral("SELECT count(*) FROM field_name_data JOIN entity_data USING (entity_id)"
                                           " WHERE guid = '%1' AND field_value = 'Zweiter Versuch'")
                                .arg(guid)),
             QStringLiteral("1"));
}

void tst_OpenProject::loadWithoutGuidFails()
{
    OpenProject editor;
    editor.setSession(&session("aberg"));
    const AsyncOutcome empty = outcomeOf(editor.load(QString()));
    QVERIFY(empty.finished);
    QVERIFY(!empty.success);

    // Nothing is left pending: a load of a project runs, and a second call while it does
    // returns the same result.
    AsyncResult* result = editor.load(m_fixture.guid("P"));
    QCOMPARE(editor.load(m_fixture.guid("Q")), result);
    QVERIFY(outcomeOf(result).success);
    QCOMPARE(editor.projectGuid(), m_fixture.guid("P"));
    QCOMPARE(editor.overviewBackend()->name(), QStringLiteral("P"));
}

QTEST_MAIN(tst_OpenProject)
#include "tst_openproject.moc"
