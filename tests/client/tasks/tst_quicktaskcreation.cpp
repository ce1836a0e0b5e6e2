// Creating a task from the active tasks page's quick input against the real server: Anna Berg
// writes tasks and projects in P, Bert Kurz writes tasks but creates no project, Carla Ott only
// reads P, and nobody but the administrator writes in Q. Each case checks what the server then
// holds, the new task's row in the active list and its running effort under the first tag.

#include "foundation/asyncresult.h"
#include "foundation/palette.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/messagecapture.h"
#include "support/privateuserfolders.h"
#include "support/requestcounter.h"
#include "support/taskeditorusers.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "files/filelistbackend.h"
#include "session/transfers/orvofile.h"
#include "tasks/activetaskitem.h"
#include "tasks/activetaskslistbackend.h"
#include "tasks/taskoverviewbackend.h"
#include "timetracking/timeeffortbackend.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Faults = QStringLiteral("QuickCreationFaults");
const RequestCounter::Functions Counted{{"ProjectServer", "ProjectCreate"},
                                        {"TaskServer", "TaskCreate"},
                                        {"WbsServer", "WbsSaveTree"},
                                        {"TaskServer", "TaskSetActive"}};

} // namespace

class tst_QuickTaskCreation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void createsPlacedActiveTrackedTask_data();
    void createsPlacedActiveTrackedTask();
    void unreadableAttachmentCreatesNothing();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    OrvoSession& sessionOf(const QString& user) { return m_sessions.at(user)->session; }
    QList<int> counts(const QString& user) const;
    // The guids of the stored tasks of that name.
    QStringList tasksNamed(const QString& name) const;
    // The stored project of that name; empty when none.
    QString projectNamed(const QString& name) const;
    // The names of the tags under which the task's efforts run ("-" for none).
    QStringList runningEffortTags(const QString& taskGuid) const;

    QTemporaryDir m_dir;
    RequestCounter m_counter{Counted};
    TaskServerFixture m_fixture;
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
    int m_serial = 0;
};

void tst_QuickTaskCreation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    m_fixture.setup.modules = [counting = m_counter.factory()](QList<AppServer::ServerModule*>& modules) {
        counting(modules);
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    QVERIFY(m_fixture.start(addTaskEditorUsers));
    // Only the administrator makes tags; the users attach existing ones, and a branch is named
    // by one.
    const QVariantList tags{QVariantMap{{"name", "kunde"}}, QVariantMap{{"name", "eilig"}},
                            QVariantMap{{"name", "Planung"}}};
    QCOMPARE(m_fixture.peer("admin").ask("TagServer", "TagSave", {{"guid", guid("marker")}, {"tags", tags}}).code, 0);
    for (const QString& user : {QStringLiteral("admin"), QStringLiteral("aberg"), QStringLiteral("bkurz"),
                                QStringLiteral("cott")}) {
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(m_fixture.server(), user,
                            user == QLatin1String("admin") ? QString() : TaskAccount::password());
        QVERIFY2(desktop->login(), qPrintable(user));
        m_sessions[user] = std::move(desktop);
    }
}

void tst_QuickTaskCreation::cleanupTestCase()
{
    m_sessions.clear();
    m_fixture.stop();
}

QList<int> tst_QuickTaskCreation::counts(const QString& user) const
{
    QList<int> result;
    for (const auto& function : Counted)
        result << m_counter.count(guid(user), function.first, function.second);
    return result;
}

QStringList tst_QuickTaskCreation::tasksNamed(const QString& name) const
{
    // The names are the test's own, without quotes.
    return m_fixture.shell(QStringLiteral("SELECT e.guid FROM entity_data e JOIN field_name_data n USING (entity_id)"
                                          " JOIN types_entity t ON t.id = e.entity_type"
                                          " WHERE t.entity_type = 'task' AND n.field_value = '%1'")
                               .arg(name));
}

QString tst_QuickTaskCreation::projectNamed(const QString& name) const
{
    return m_fixture.cell(QStringLiteral("SELECT e.guid FROM entity_data e JOIN field_name_data n USING (entity_id)"
                                         " JOIN types_entity t ON t.id = e.entity_type"
                                         " WHERE t.entity_type = 'project' AND n.field_value = '%1'")
                              .arg(name));
}

QStringList tst_QuickTaskCreation::runningEffortTags(const QString& taskGuid) const
{
    // An effort hangs below its task (context 0) and, tracked under a tag, below that tag in the
    // task's context.
    return m_fixture.shell(
        QStringLiteral("SELECT coalesce((SELECT n.field_value FROM field_relative_data g"
                       " JOIN field_name_data n ON n.entity_id = g.entity_id"
                       " WHERE g.field_value_id = e.entity_id AND g.field_context_id = s.entity_id), '-')"
                       " FROM field_relative_data r"
                       " JOIN entity_data s ON s.entity_id = r.entity_id"
                       " JOIN entity_data e ON e.entity_id = r.field_value_id"
                       " JOIN types_entity t ON t.id = e.entity_type"
                       " WHERE s.guid = '%1' AND r.field_context_id = 0 AND t.entity_type = 'timeEffort'"
                       " AND NOT EXISTS (SELECT 1 FROM field_finishdate_data f WHERE f.entity_id = e.entity_id)")
            .arg(taskGuid));
}

void tst_QuickTaskCreation::createsPlacedActiveTrackedTask_data()
{
    // Who creates (the administrator where the new project must be readable afterwards: only
    // the rights given on P are Anna's), the project ("P", "Q", "new" for a name of its own, "" for none), the branch,
    // the tags, the error expected (an empty text for success), whether a task then exists, the
    // project and branch a fresh load finds ("new" for the created one), and the tag its effort
    // runs under. The requests counted: project creations, task creations, placements,
    // activations.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QVariant>("error");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QString>("storedProject");
    QTest::addColumn<QString>("storedBranch");
    QTest::addColumn<QString>("trackedTag");
    QTest::addColumn<QList<int>>("requests");
    // Users to subscribe, as labels.
    QTest::addColumn<QStringList>("subscribers");
    // The colour given; without one the task is the palette's blue.
    QTest::addColumn<QString>("color");
    const QVariant none;
    const QVariant denied = int(AppServer::DispatchResult::AccessDenied);
    QTest::newRow("existing project with branch")
        << "aberg" << "P" << "Planung" << QStringList{"kunde"} << none << true << "P" << "Planung" << "kunde"
        << QList<int>{0, 1, 1, 1} << QStringList{"bkurz"} << "#e53935";
    QTest::newRow("new project") << "admin" << "new" << "" << QStringList{"eilig"} << none << true << "new" << ""
                                 << "eilig" << QList<int>{1, 1, 1, 1} << QStringList() << QString();
    // Without a project there is no tree to place the task in.
    QTest::newRow("neither, with a branch") << "aberg" << "" << "Planung" << QStringList() << none << true << ""
                                            << "" << "-" << QList<int>{0, 1, 0, 1} << QStringList() << QString();
    QTest::newRow("first tag empty") << "aberg" << "P" << "" << QStringList{"", "eilig", "kunde"} << none << true
                                     << "P" << "" << "eilig" << QList<int>{0, 1, 1, 1} << QStringList() << QString();
    QTest::newRow("refused project") << "bkurz" << "new" << "" << QStringList{"kunde"} << denied << false << ""
                                     << "" << "" << QList<int>{1, 0, 0, 0} << QStringList() << QString();
    QTest::newRow("reader") << "cott" << "P" << "Planung" << QStringList{"kunde"}
                            << QVariant(QStringLiteral("Access denied")) << false << "" << "" << ""
                            << QList<int>{0, 0, 0, 0} << QStringList() << QString();
    // The task stays, neither placed nor active.
    QTest::newRow("refused placement") << "aberg" << "Q" << "Planung" << QStringList{"kunde"} << denied
                                       << true << "" << "" << "" << QList<int>{0, 1, 1, 0} << QStringList() << QString();
}

void tst_QuickTaskCreation::createsPlacedActiveTrackedTask()
{
    QFETCH(QString, user);
    QFETCH(QString, project);
    QFETCH(QString, branch);
    QFETCH(QStringList, tags);
    QFETCH(QVariant, error);
    QFETCH(bool, created);
    QFETCH(QString, storedProject);
    QFETCH(QString, storedBranch);
    QFETCH(QString, trackedTag);
    QFETCH(QList<int>, requests);
    QFETCH(QStringList, subscribers);
    QFETCH(QString, color);
    const QString name = QStringLiteral("Schnell %1").arg(++m_serial);
    const QString projectName = QStringLiteral("Projekt %1").arg(m_serial);

    ActiveTasksListBackend backend;
    QAbstractItemModelTester tester(backend.model());
    QSignalSpy refreshed(&backend, &ActiveTasksListBackend::refreshDone);
    backend.setSession(&sessionOf(user));
    QVERIFY(refreshed.count() > 0 || refreshed.wait(Wait));
    QVERIFY(QTest::qWaitFor([&] { return !backend.busyObject()->isBusy(); }, Wait));

    QJsonObject props{{"name", name},
                      {"projectGuid", project == QLatin1String("new") ? QString() : guid(project)},
                      {"projectName", project == QLatin1String("new") ? projectName : QString()},
                      {"branch", QJsonObject{{"name", branch}}},
                      {"tags", QJsonArray::fromStringList(tags)},
                      {"users", QJsonArray()}};
    QJsonArray users;
    for (const QString& label : subscribers)
        users.append(guid(label));
    props.insert("users", users);
    // The file goes up with the task; the failure lines name it without its bytes.
    props.insert("attachments", QJsonArray{QJsonObject{{"type", "inline"}, {"name", "angebot.pdf"},
                                                       {"content", "R0VIRUlNRVMgQU5HRUJPVA=="}}});
    if (!color.isEmpty())
        props.insert("color", color);
    if (project.isEmpty())
        props.insert("projectGuid", QString());
    const QList<int> before = counts(user);
    AsyncOutcome outcome;
    QStringList failLines;
    {
        const MessageCapture capture;
        outcome = outcomeOf(backend.createTask(props));
        failLines = capture.lines().filter(QRegularExpression(QStringLiteral("^FAIL (replySave|No active)")));
    }
    QVERIFY(outcome.finished);
    QCOMPARE(failLines.size(), outcome.success || user == QLatin1String("cott") ? 0 : 1);
    for (const QString& line : qAsConst(failLines)) {
        QVERIFY2(line.contains(QLatin1String("angebot.pdf")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("R0VIRUlNRVMgQU5HRUJPVA==")), qPrintable(line));
    }
    QCOMPARE(outcome.success, error.isNull());
    if (error.type() == QVariant::Int)
        QCOMPARE(outcome.error.toInt(), error.toInt());
    else if (!error.isNull())
        QCOMPARE(outcome.error.toString(), error.toString());
    QVERIFY(QTest::qWaitFor([&] { return !backend.busyObject()->isBusy(); }, Wait));

    QList<int> sent = counts(user);
    for (int i = 0; i < sent.size(); ++i)
        sent[i] -= before.at(i);
    QCOMPARE(sent, requests);

    const QStringList stored = tasksNamed(name);
    QCOMPARE(stored.size(), created ? 1 : 0);
    if (project == QLatin1String("new"))
        QCOMPARE(projectNamed(projectName).isEmpty(), !outcome.success);
    if (!created)
        return;
    const QString taskGuid = stored.first();

    TaskOverviewBackend fresh;
    fresh.setSession(&sessionOf("admin"));
    QVERIFY(outcomeOf(fresh.load(taskGuid)).success);
    QVERIFY(QTest::qWaitFor([&] { return !fresh.busyObject()->isBusy(); }, Wait));
    const QString expectedProject = storedProject == QLatin1String("new")
                                        ? projectNamed(projectName)
                                        : (storedProject.isEmpty() ? QString() : guid(storedProject));
    QCOMPARE(fresh.projectGuid(), expectedProject);
    QCOMPARE(fresh.branch().value("name").toString(), storedBranch);
    QCOMPARE(fresh.color(),
             color.isEmpty() ? Palette::instance()->color(Palette::Blue, Palette::Shade500) : QColor(color));

    FileListBackend files;
    files.setSession(&sessionOf("admin"));
    QVERIFY(outcomeOf(files.load(taskGuid)).success);
    QCOMPARE(files.files().size(), 1);
    QCOMPARE(files.files().first()->fileName(), QStringLiteral("angebot.pdf"));
    QCOMPARE(files.files().first()->fileSize(), qlonglong(QByteArray("GEHEIMES ANGEBOT").size()));

    QStringList subscribed = m_fixture.account.labels(m_fixture.shell(
        QStringLiteral("SELECT u.guid FROM field_relative_data r JOIN entity_data t ON t.entity_id = r.entity_id"
                       " JOIN entity_data u ON u.entity_id = r.field_value_id"
                       " JOIN field_relative_options o ON o.id = r.field_option_id"
                       " WHERE t.guid = '%1' AND o.field_value = 'subscription'")
            .arg(taskGuid)));
    subscribed.sort();
    QCOMPARE(subscribed, subscribers);

    ActiveTaskItem* row = backend.findActiveTask(taskGuid);
    QCOMPARE(row != nullptr, outcome.success);
    QCOMPARE(runningEffortTags(taskGuid), outcome.success ? QStringList{trackedTag} : QStringList());
    if (row)
        QVERIFY(QTest::qWaitFor([&] { return row->timeEfforts()->active(); }, Wait));
}

// A file that cannot be attached stops the creation before anything is sent.
void tst_QuickTaskCreation::unreadableAttachmentCreatesNothing()
{
    ActiveTasksListBackend backend;
    QSignalSpy refreshed(&backend, &ActiveTasksListBackend::refreshDone);
    backend.setSession(&sessionOf("aberg"));
    QVERIFY(refreshed.count() > 0 || refreshed.wait(Wait));
    QVERIFY(QTest::qWaitFor([&] { return !backend.busyObject()->isBusy(); }, Wait));
    const QString name = QStringLiteral("Schnell %1").arg(++m_serial);
    const QString missing = QDir::temp().filePath(QStringLiteral("veltrane-fehlt-%1.pdf").arg(m_serial));
    const QJsonObject props{{"name", name},
                            {"projectGuid", guid("P")},
                            {"attachments", QJsonArray{QJsonObject{{"type", "url"}, {"content", missing}}}}};
    const QList<int> before = counts("aberg");
    const AsyncOutcome outcome = outcomeOf(backend.createTask(props));
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QVERIFY2(outcome.error.toString().contains(QStringLiteral("kann nicht gelesen werden")),
             qPrintable(outcome.error.toString()));
    QCOMPARE(counts("aberg"), before);
    QVERIFY(tasksNamed(name).isEmpty());
}

QTEST_MAIN(tst_QuickTaskCreation)
#include "tst_quicktaskcreation.moc"
