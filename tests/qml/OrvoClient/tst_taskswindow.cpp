// The tasks area as a user reaches it from the window: "Aufgaben" in the navigation opens the
// The tasks area as a user reaches it from the window: "Aufgaben" in the navigation opens the
// active tasks (the other tabs are made when first shown), the finder finds a task that opens in
// an editor, a saved change is what the server holds, "Aktiv" puts the task into the active list,
// the quick input above it creates an active task, an editor with unsaved changes is asked about
// before the logout, and "Neue Aufgabe" creates a task from an empty editor. "Öffnen" in a task's
// work breakdown opens a task among the task editors and a project in the projects area. The
// project a field shows, on the quick line after a task was made and in a new editor after work
// on another task, is the one the next task is stored in; the filled field keeps its label, and
// "Speichern" stays in sight while the long editor scrolls. A reader's status change in the
// active list is refused: the row says so and keeps showing the stored status.

#include "framework/responsetext.h"
#include "protocol/dispatchresult.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "framework/tasksemantics.h"
#include "support/taskaccount.h"
#include "support/testserver.h"
#include "support/testserversetup.h"
#include "framework/entitysemantics.h"
#include "support/windowfixture.h"

#include <QQuickItem>

#include <functional>

class tst_TasksWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void foundTaskIsEditedAndSaved();
    void workBreakdownOpensTasksAndProjects();
    void shownProjectIsStoredProject();
    void readersStatusChangeIsRefused();

private:
    QString storedName(const QString& label) const;
    // The label of the project the task of that name is stored in; empty for none.
    QString storedProjectOf(const QString& name) const;
    // Types text into the project picker of that name and picks its first match with Enter.
    static void pickProject(WindowFixture& fixture, const QString& picker, const QString& text);
    int storedCount(const QString& name) const;

    TestServer m_server;
    TaskAccount m_account;
};

void tst_TasksWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_server.prepare());
    const std::unique_ptr<AppServer::Database> db = TestServerSetup::accountDatabase(m_server, m_account);
    QVERIFY(db);
    // A task of P with a subtask, for the task's work breakdown.
    QVERIFY(m_account.addEntity(db.get(), QStringLiteral("Rohbau"), TaskAccount::TaskType));
    QVERIFY(m_account.addEntity(db.get(), QStringLiteral("Dachstuhl"), TaskAccount::TaskType));
    QVERIFY(m_account.addChild(db.get(), QStringLiteral("P"), QStringLiteral("Rohbau")));
    QVERIFY(m_account.addChild(db.get(), QStringLiteral("Rohbau"), QStringLiteral("Dachstuhl")));
    // "leser" may write tasks and reads P's, but writes none of them.
    QVERIFY(m_account.addUser(db.get(), QStringLiteral("leser"), {QStringLiteral("Lea"), QStringLiteral("Leser")},
                              {QStringLiteral("login"), QStringLiteral("write_task")},
                              {{m_account.guid(QStringLiteral("P")), {QStringLiteral("read_context")}}}));
    QVERIFY(m_server.start());
}

QString tst_TasksWindow::storedName(const QString& label) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    const QStringList rows = SqlRows::shell(m_server.server()->config()->m_dbLocation,
                                            QStringLiteral("SELECT n.field_value FROM field_name_data n JOIN entity_data e"
                                                           " USING (entity_id) WHERE e.guid = '%1';")
                                                .arg(m_account.guid(label)));
    return rows.value(0);
}

QString tst_TasksWindow::storedProjectOf(const QString& name) const
{
    // The name is the test's own text without quotes.
    const QStringList rows = SqlRows::shell(
        m_server.server()->config()->m_dbLocation,
        QStringLiteral("SELECT p.guid FROM field_relative_data r JOIN entity_data p ON p.entity_id = r.entity_id"
                       " JOIN types_entity t ON t.id = p.entity_type AND t.entity_type = 'project'"
                       " JOIN field_relative_options o ON o.id = r.field_option_id AND o.field_value = 'child'"
                       " JOIN field_name_data n ON n.entity_id = r.field_value_id WHERE n.field_value = '%1';")
            .arg(name));
    return rows.isEmpty() ? QString() : m_account.labelOf(rows.constFirst());
}

void tst_TasksWindow::pickProject(WindowFixture& fixture, const QString& picker, const QString& text)
{
    fixture.type(picker + QStringLiteral(".field"), text);
    // The list is asked 200 ms after the last key; Enter takes its first row.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(picker + QStringLiteral(".project.0")), text, 10000);
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_VERIFY(!fixture.isOpen(picker + QStringLiteral(".popup")));
    QCOMPARE(fixture.text(picker + QStringLiteral(".field")), text);
}

int tst_TasksWindow::storedCount(const QString& name) const
{
    // The name is the test's own text without quotes.
    const QStringList rows = SqlRows::shell(m_server.server()->config()->m_dbLocation,
                                            QStringLiteral("SELECT count(*) FROM field_name_data WHERE field_value = '%1';")
                                                .arg(name));
    return rows.value(0).toInt();
}

void tst_TasksWindow::foundTaskIsEditedAndSaved()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("aberg"),
                                 TaskAccount::password()));
    // The tasks area is the first page after the login, with the active tasks in front. Only
    // they are made: the finder, the subscriptions and the editors, each with its loads, wait
    // until their tab is first shown.
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("activeTasks.empty")));
    for (const char* part : {"taskFinder", "subscriptions.page", "openTasks"})
        QVERIFY2(!fixture.item(QLatin1String(part)), part);

    fixture.click(QStringLiteral("tasks.tab.finder"));

    fixture.type(QStringLiteral("taskFinder.field"), QStringLiteral("TP2"));
    QTRY_COMPARE(fixture.text(QStringLiteral("taskFinder.row.0.name")), QStringLiteral("TP2"));
    fixture.click(QStringLiteral("taskFinder.row.0"));
    QTRY_VERIFY(fixture.item(QStringLiteral("openTasks.editor"))
                && fixture.item(QStringLiteral("openTasks.editor"))->isVisible());
    QTRY_COMPARE(fixture.text(QStringLiteral("task.synopsis")), QStringLiteral("TP2"));

    fixture.type(QStringLiteral("task.synopsis"), QStringLiteral("TP2 geprüft"));
    QTRY_VERIFY(fixture.item(QStringLiteral("openTasks.tab.0.unsaved"))
                && fixture.item(QStringLiteral("openTasks.tab.0.unsaved"))->isVisible());

    // Beside the finder, the editor with unsaved changes leads back to its work.
    fixture.click(QStringLiteral("tasks.tab.finder"));
    QTRY_COMPARE(fixture.text(QStringLiteral("tasks.modified.0")), QStringLiteral("TP2 geprüft"));
    fixture.click(QStringLiteral("tasks.modified.0"));
    QTRY_VERIFY(fixture.item(QStringLiteral("openTasks.editor"))->isVisible());

    // The logout asks about the unsaved editor; "Abbrechen" keeps it.
    fixture.click(QStringLiteral("shell.logout"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("unsaved.dialog")));
    QCOMPARE(fixture.text(QStringLiteral("unsaved.title0")), QStringLiteral("TP2 geprüft"));
    fixture.click(QStringLiteral("unsaved.cancel"));
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("unsaved.dialog")));

    fixture.click(QStringLiteral("task.save"));
    QTRY_COMPARE_WITH_TIMEOUT(storedName(QStringLiteral("TP2")), QStringLiteral("TP2 geprüft"), 10000);
    QTRY_VERIFY(!fixture.item(QStringLiteral("openTasks.tab.0.unsaved"))
                || !fixture.item(QStringLiteral("openTasks.tab.0.unsaved"))->isVisible());

    fixture.click(QStringLiteral("task.active"));
    fixture.click(QStringLiteral("tasks.tab.active"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("activeTasks.row.0.name")), QStringLiteral("TP2 geprüft"),
                              10000);

    // One line above the list creates an active task; one outside every project comes first.
    fixture.type(QStringLiteral("quickCreate.name.input"), QStringLiteral("Angebot prüfen"));
    fixture.click(QStringLiteral("quickCreate.create"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("activeTasks.row.0.name")), QStringLiteral("Angebot prüfen"),
                              10000);
    QTRY_COMPARE(fixture.text(QStringLiteral("quickCreate.name.input")), QString());
    QCOMPARE(storedCount(QStringLiteral("Angebot prüfen")), 1);

    // "Neue Aufgabe" beside the open editors starts an empty one; its tab leads back to it while
    // it is not created yet, and saving creates the task once.
    fixture.click(QStringLiteral("tasks.tab.editors"));
    // Offered once the editor's save and its reload are done.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("openTasks.new"))->isEnabled(), 10000);
    fixture.click(QStringLiteral("openTasks.new"));
    QTRY_COMPARE(fixture.text(QStringLiteral("task.synopsis")), QString());
    fixture.type(QStringLiteral("task.synopsis"), QStringLiteral("Rechnung schreiben"));
    fixture.click(QStringLiteral("openTasks.tab.0"));
    QTRY_COMPARE(fixture.text(QStringLiteral("task.synopsis")), QStringLiteral("TP2 geprüft"));
    fixture.click(QStringLiteral("openTasks.tab.1"));
    QTRY_COMPARE(fixture.text(QStringLiteral("task.synopsis")), QStringLiteral("Rechnung schreiben"));
    fixture.click(QStringLiteral("task.save"));
    QTRY_COMPARE_WITH_TIMEOUT(storedCount(QStringLiteral("Rechnung schreiben")), 1, 10000);
    // Once stored, the task shows its work breakdown, editable for a writer.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("wbs")) && fixture.item(QStringLiteral("wbs"))->isVisible()
                                 && fixture.item(QStringLiteral("wbs"))->property("editable").toBool(),
                             10000);

    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));
    QVERIFY(fixture.logOut());
}

void tst_TasksWindow::workBreakdownOpensTasksAndProjects()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    // Room for the work breakdown below the editor's fields.
    fixture.window()->resize(1400, 1000);
    QTRY_COMPARE(fixture.window()->height(), 1000);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("aberg"),
                                 TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));
    fixture.click(QStringLiteral("tasks.tab.finder"));
    fixture.type(QStringLiteral("taskFinder.field"), QStringLiteral("Rohbau"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("taskFinder.row.0.name")), QStringLiteral("Rohbau"), 10000);
    fixture.click(QStringLiteral("taskFinder.row.0"));
    QTRY_COMPARE(fixture.text(QStringLiteral("task.synopsis")), QStringLiteral("Rohbau"));

    // "Öffnen" on the subtask's card shows the subtask's editor.
    const QString card = QStringLiteral("wbs.card.") + m_account.guid(QStringLiteral("Dachstuhl"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(card) && fixture.item(card)->isVisible(), 10000);
    QQuickItem* wbs = fixture.item(QStringLiteral("wbs"));
    QTRY_VERIFY(!wbs->property("busy").toBool());
    // Scrolled down to the tree, as a user would before reaching for the card.
    QQuickItem* editor = fixture.item(QStringLiteral("openTasks.editor"));
    fixture.settle();
    const qreal below = fixture.item(card)->mapToScene(QPointF()).y() - fixture.window()->height() / 2;
    const qreal end = editor->property("contentHeight").toReal() - editor->height();
    editor->setProperty("contentY", qBound(0.0, editor->property("contentY").toReal() + below, end));
    fixture.settle();
    QTest::mouseClick(fixture.window(), Qt::RightButton, Qt::NoModifier,
                      fixture.item(card)->mapToScene(QPointF(20, 10)).toPoint());
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("wbs.menu")));
    fixture.click(QStringLiteral("wbs.menu.open"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("task.synopsis")), QStringLiteral("Dachstuhl"), 10000);
    QVERIFY(fixture.item(QStringLiteral("nav.tasks"))->property("highlighted").toBool());

    // A task's own tree holds tasks only; a project card asks the same way, and its project opens
    // in the projects area, whose page is made for it.
    QVERIFY(!fixture.item(QStringLiteral("projects.page")));
    QVERIFY(QMetaObject::invokeMethod(fixture.item(QStringLiteral("wbs")), "openRequested",
                                      Q_ARG(QString, m_account.guid(QStringLiteral("P"))),
                                      Q_ARG(int, EntitySemantics::EntityProject)));
    QTRY_VERIFY(fixture.item(QStringLiteral("projects.page")) && fixture.item(QStringLiteral("projects.page"))->isVisible());
    QVERIFY(fixture.item(QStringLiteral("nav.projects"))->property("highlighted").toBool());
    QVERIFY(!fixture.item(QStringLiteral("tasks.page"))->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("project.name")), QStringLiteral("P"), 10000);
    QVERIFY(fixture.item(QStringLiteral("projectEditor"))->isVisible());
    QVERIFY(fixture.logOut());
}

void tst_TasksWindow::shownProjectIsStoredProject()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    fixture.window()->resize(1152, 720);
    QTRY_COMPARE(fixture.window()->height(), 720);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("aberg"),
                                 TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));
    // The active list has loaded (it takes the focus once it has).
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("activeTasks.empty")) || fixture.item(QStringLiteral("activeTasks.row.0")),
                             10000);
    fixture.settle();

    // The quick line: a task in P1, then the next one as the line shows itself after "Anlegen".
    fixture.type(QStringLiteral("quickCreate.name.input"), QStringLiteral("Regal bestellen"));
    pickProject(fixture, QStringLiteral("quickCreate.project"), QStringLiteral("P1"));
    fixture.click(QStringLiteral("quickCreate.create"));
    QTRY_COMPARE_WITH_TIMEOUT(storedCount(QStringLiteral("Regal bestellen")), 1, 10000);
    QTRY_COMPARE(fixture.text(QStringLiteral("quickCreate.name.input")), QString());
    QCOMPARE(storedProjectOf(QStringLiteral("Regal bestellen")), QStringLiteral("P1"));
    fixture.type(QStringLiteral("quickCreate.name.input"), QStringLiteral("Regal aufbauen"));
    fixture.click(QStringLiteral("quickCreate.create"));
    QTRY_COMPARE_WITH_TIMEOUT(storedCount(QStringLiteral("Regal aufbauen")), 1, 10000);
    QTRY_COMPARE(fixture.text(QStringLiteral("quickCreate.name.input")), QString());
    QCOMPARE(fixture.text(QStringLiteral("quickCreate.project.field")), storedProjectOf(QStringLiteral("Regal aufbauen")));

    // An editor: Rohbau moved to P2 by a pick, then a new task as its editor shows itself.
    fixture.click(QStringLiteral("tasks.tab.finder"));
    fixture.type(QStringLiteral("taskFinder.field"), QStringLiteral("Rohbau"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("taskFinder.row.0.name")), QStringLiteral("Rohbau"), 10000);
    fixture.click(QStringLiteral("taskFinder.row.0"));
    QTRY_COMPARE(fixture.text(QStringLiteral("task.synopsis")), QStringLiteral("Rohbau"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("task.project.field")), QStringLiteral("P"), 10000);
    // The filled field keeps its label.
    bool labelled = false;
    std::function<void(QQuickItem*)> findLabel = [&](QQuickItem* item) {
        labelled = labelled
                   || (item->isVisible() && item->inherits("QQuickText")
                       && item->property("text").toString() == QStringLiteral("Projekt"));
        for (QQuickItem* child : item->childItems())
            findLabel(child);
    };
    findLabel(fixture.item(QStringLiteral("task.project")));
    QVERIFY(labelled);
    // Scrolled to the end of the long form, "Speichern" is still in sight.
    QQuickItem* editor = fixture.item(QStringLiteral("openTasks.editor"));
    fixture.settle();
    editor->setProperty("contentY", editor->property("contentHeight").toReal() - editor->height());
    fixture.settle();
    QVERIFY(editor->property("contentY").toReal() > 0);
    const QRectF inSight = editor->mapRectToScene(QRectF(0, 0, editor->width(), editor->height()));
    QQuickItem* save = fixture.item(QStringLiteral("task.save"));
    QVERIFY2(inSight.contains(save->mapRectToScene(QRectF(0, 0, save->width(), save->height()))),
             qPrintable(QStringLiteral("task.save at %1").arg(save->mapToScene(QPointF()).y())));
    pickProject(fixture, QStringLiteral("task.project"), QStringLiteral("P2"));
    fixture.click(QStringLiteral("task.save"));
    QTRY_COMPARE_WITH_TIMEOUT(storedProjectOf(QStringLiteral("Rohbau")), QStringLiteral("P2"), 10000);
    QTRY_VERIFY(!fixture.item(QStringLiteral("task.save"))->isEnabled());

    fixture.click(QStringLiteral("tasks.tab.editors"));
    // Offered once the editor's save and its reload are done.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("openTasks.new"))->isEnabled(), 10000);
    fixture.click(QStringLiteral("openTasks.new"));
    QTRY_COMPARE(fixture.text(QStringLiteral("task.synopsis")), QString());
    fixture.type(QStringLiteral("task.synopsis"), QStringLiteral("Lager zählen"));
    fixture.click(QStringLiteral("task.save"));
    QTRY_COMPARE_WITH_TIMEOUT(storedCount(QStringLiteral("Lager zählen")), 1, 10000);
    QCOMPARE(fixture.text(QStringLiteral("task.project.field")), storedProjectOf(QStringLiteral("Lager zählen")));
    QCOMPARE(storedProjectOf(QStringLiteral("Lager zählen")), QString());
    QVERIFY(fixture.logOut());
}

void tst_TasksWindow::readersStatusChangeIsRefused()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("leser"),
                                 TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));
    // Readers may put a task into their active list.
    QCOMPARE(ServerPeer::askOn(fixture.session(), QStringLiteral("TaskServer"), QStringLiteral("TaskSetActive"),
                               {{QStringLiteral("guid"), m_account.guid(QStringLiteral("TP"))},
                                {QStringLiteral("activeState"), true}})
                 .code,
             0);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("activeTasks.row.0.name")), QStringLiteral("TP"), 10000);
    QTRY_COMPARE(fixture.text(QStringLiteral("activeTasks.row.0.status")), QStringLiteral("Offen"));

    const QString closed = QStringLiteral("activeTasks.row.0.status.%1").arg(int(TaskSemantics::Closed));
    const QString open = QStringLiteral("activeTasks.row.0.status.%1").arg(int(TaskSemantics::Open));
    fixture.click(QStringLiteral("activeTasks.row.0.status"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("activeTasks.row.0.statusMenu")));
    fixture.click(closed);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("activeTasks.row.0.error")),
                              ResponseText::forCode(AppServer::DispatchResult::AccessDenied), 10000);
    QCOMPARE(fixture.text(QStringLiteral("activeTasks.row.0.status")), QStringLiteral("Offen"));
    QCOMPARE(m_account.statusOf(m_server.server()->config()->m_dbLocation, QStringLiteral("TP")), QStringLiteral("open"));
    // Opened again, the menu marks the stored status, not the refused one.
    fixture.click(QStringLiteral("activeTasks.row.0.status"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("activeTasks.row.0.statusMenu")));
    QVERIFY(!fixture.item(closed)->property("checked").toBool());
    QVERIFY(fixture.item(open)->property("checked").toBool());
    QTest::keyClick(fixture.window(), Qt::Key_Escape);
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("activeTasks.row.0.statusMenu")));
    QVERIFY(fixture.logOut());
}

QTEST_MAIN(tst_TasksWindow)
#include "tst_taskswindow.moc"
