// The projects area as a user reaches it from the window: "Projekte" in the navigation opens the
// finder, a found project opens in an editor, a blank name is refused at the field before
// anything is sent, a saved change is what the server holds, an editor with unsaved changes is
// listed beside the finder and asked about before the logout, and "Neues Projekt" creates a
// project from an empty editor, whose work breakdown and calendar follow it from its first save
// on. At the window's default size the work breakdown's hints, card names and menu read whole.
// The project's other parts: its tasks' status shown and changed
// from the links, "Abonnieren", a subscriber picked, the server's German reason for a refused
// status or subscription, and the work breakdown arranged by dragging a card and by the menu,
// zoomed and panned by keys and the wheel; "Öffnen" on a task card there opens the task in the
// tasks area. A tree of 1,001 nodes loads, draws its root card and fits the window; zoomed back
// and forth it keeps the cards it made, and a card panned into view from afar is the one of its
// node and moves that node at the server. Below the
// parts, the time booked on the project's tasks shows on the timeline and in the recent activity,
// beside the closed statistics section.

#include "session/linetree.h"
#include "session/linetreelayout.h"
#include "schema/dbentitycache.h"
#include "support/effortplanaccount.h"
#include "support/failnextfunction.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/taskaccount.h"
#include "support/wbsplanaccount.h"
#include "support/testserver.h"
#include "support/testmodule.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"
#include "framework/projectsemantics.h"
#include "framework/tasksemantics.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>
#include <QStyleHints>
#include <QWheelEvent>

namespace {
const QString Faults = QStringLiteral("ProjectsWindowFaults");
}

class tst_ProjectsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void foundProjectIsEditedAndSaved();
    void newProjectShowsItsPartsOnceSaved();
    void workBreakdownReadsWholeAtTheDefaultSize();
    void refusedSaveKeepsTheTypedNameUntilClosed();
    void readerSeesTheProjectReadOnly();
    void projectPartsChangeWhatTheServerHolds();
    void workBreakdownIsArrangedOnTheSurface();
    void refusalShowsTheServersReason_data();
    void refusalShowsTheServersReason();
    void pickedSubscriberIsStored();
    void taskOfTheWorkBreakdownOpensInTheTasksArea();
    void largeWorkBreakdownLoadsAndFits();
    void largeWorkBreakdownReusesCardsAndPans();
    void bookedTimeShowsBelowTheParts();

private:
    QString storedName(const QString& label) const;
    // "#<number> <name>" as an editor's tab names the stored project.
    QString title(const QString& label, const QString& name) const;
    int storedCount(const QString& name) const;
    static bool shows(const WindowFixture& fixture, const QString& objectName);
    // Waits until the finder's list was asked for text and answered: rows found before go when
    // that answer comes.
    static bool searched(const WindowFixture& fixture, const QString& text);
    // One query's rows, from the server's database.
    QStringList stored(const QString& statement) const;
    // The labels of the entities the labelled one links to by option ("child", "subscription").
    QStringList linksFrom(const QString& label, const QString& option) const;
    // The name of the branch the labelled entity is stored in; empty for the default branch.
    QString branchOf(const QString& label) const;
    QString branchOfGuid(const QString& guid) const;
    // Logs the administrator in, opens the 1,001-node tree's work breakdown and waits until its
    // root card shows and the layout settled; the layout, or null after a failed check.
    QObject* openLargeWorkBreakdown(WindowFixture& fixture) const;
    // The card items in and below the view, by name ("wbs.card.<guid>").
    static QHash<QString, QPointer<QQuickItem>> cardsOf(const WindowFixture& fixture);
    // Waits for the layout to settle and the window to draw it.
    static bool settled(const WindowFixture& fixture, QObject* layout);
    // Opens the window at that size, logs the user in and shows the projects area.
    void logInToProjects(WindowFixture& fixture, const QString& user, const QSize& size) const;
    // Logs the user in and opens the project of that label in its editor; the window is large
    // enough for the work breakdown's surface and the tabs below the editor's fields unless a
    // size is given.
    void openAs(WindowFixture& fixture, const QString& user, const QString& label,
                const QSize& size = QSize(1400, 1000)) const;
    // Clicks the editor's tab and waits until it is the current one.
    static void clickTab(WindowFixture& fixture, const QString& objectName);
    // Opens the status choice of the row (objectName of a task's row, or the project's form) and
    // picks the status (a TaskSemantics or ProjectSemantics value).
    static void chooseStatus(WindowFixture& fixture, const QString& row, int status);
    // The stored status value of the labelled task ("open", "closed", ...).
    QString statusOf(const QString& label) const;
    // Clicks the control's middle once the double-click interval of the last click has passed.
    static void clickApart(WindowFixture& fixture, const QString& objectName);
    // Drags the pointer in steps, as a hand does, from one scene point to another.
    static void drag(QQuickWindow* window, QPointF from, QPointF to);

    TestServer m_server{[](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    }};
    TaskAccount m_account;
    // A tree of 1,001 nodes: a root project with ten sub-projects of branches and tasks.
    WbsPlan m_large;
    // A task of P2 whose name is longer than its card.
    const QString m_longName = QStringLiteral("Fundament mit Bewehrung, Schalung, Betonage und Abnahme");
};

void tst_ProjectsWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_server.prepare());
    const std::unique_ptr<AppServer::Database> db = TestServerSetup::accountDatabase(m_server, m_account);
    QVERIFY(db);
    // Branches are tags: who names a new branch in the work breakdown needs the right to create tags.
    QVERIFY(m_account.addUser(db.get(), QStringLiteral("tilo"), {QStringLiteral("Tilo"), QStringLiteral("Zweig")},
                              {QStringLiteral("login"), QStringLiteral("write_task"), QStringLiteral("write_project"),
                               QStringLiteral("write_tags")}));
    WbsPlanAccount plans;
    QVERIFY(plans.prepare(db.get()));
    m_large = plans.planTree(1000);
    QVERIFY(plans.writeTrees(db.get(), {&m_large}));
    // Gina's hour and half hour of yesterday on TQ, the task of project Q.
    EffortPlanAccount efforts;
    QVERIFY(efforts.readIds(db.get()));
    const QDateTime morning(QDate::currentDate().addDays(-1), QTime(8, 0));
    const qint32 gina = AppServer::DbEntityCache::instance()->entityIdFromGuid(m_account.guid("gina"), db.get());
    QVERIFY(efforts.addEfforts(db.get(), gina,
                               {EffortPlanAccount::plannedEffort(m_account.guid("TQ"), morning, 3600),
                                EffortPlanAccount::plannedEffort(m_account.guid("TQ"), morning.addSecs(7200), 1800)}));
    QVERIFY(m_account.addEntity(db.get(), m_longName, TaskAccount::TaskType));
    QVERIFY(m_account.addChild(db.get(), QStringLiteral("P2"), m_longName));
    QVERIFY(m_server.start());
}

QString tst_ProjectsWindow::storedName(const QString& label) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    const QStringList rows = SqlRows::shell(m_server.server()->config()->m_dbLocation,
                                            QStringLiteral("SELECT n.field_value FROM field_name_data n JOIN entity_data e"
                                                           " USING (entity_id) WHERE e.guid = '%1';")
                                                .arg(m_account.guid(label)));
    return rows.value(0);
}

QString tst_ProjectsWindow::title(const QString& label, const QString& name) const
{
    const QStringList rows = SqlRows::shell(m_server.server()->config()->m_dbLocation,
                                            QStringLiteral("SELECT d.display_id FROM field_displayid_data d JOIN entity_data e"
                                                           " USING (entity_id) WHERE e.guid = '%1';")
                                                .arg(m_account.guid(label)));
    return QStringLiteral("#%1 %2").arg(rows.value(0), name);
}

int tst_ProjectsWindow::storedCount(const QString& name) const
{
    // The name is the test's own text without quotes.
    const QStringList rows = SqlRows::shell(m_server.server()->config()->m_dbLocation,
                                            QStringLiteral("SELECT count(*) FROM field_name_data WHERE field_value = '%1';")
                                                .arg(name));
    return rows.value(0).toInt();
}

bool tst_ProjectsWindow::searched(const WindowFixture& fixture, const QString& text)
{
    QObject* list = fixture.item(QStringLiteral("projectFinder"))->property("backend").value<QObject*>();
    return QTest::qWaitFor(
        [&] {
            return list->property("filter").toString() == text
                   && !list->property("busyObject").value<QObject*>()->property("isBusy").toBool();
        },
        10000);
}

bool tst_ProjectsWindow::shows(const WindowFixture& fixture, const QString& objectName)
{
    const QQuickItem* found = fixture.item(objectName);
    return found && found->isVisible();
}

QStringList tst_ProjectsWindow::stored(const QString& statement) const
{
    return SqlRows::shell(m_server.server()->config()->m_dbLocation, statement);
}

QStringList tst_ProjectsWindow::linksFrom(const QString& label, const QString& option) const
{
    // Guids and options are the test's own texts, safe inside the shell's statement.
    QStringList labels = m_account.labels(
        stored(QStringLiteral("SELECT b.guid FROM field_relative_data r JOIN entity_data a ON a.entity_id = r.entity_id"
                              " JOIN entity_data b ON b.entity_id = r.field_value_id"
                              " JOIN field_relative_options o ON o.id = r.field_option_id"
                              " WHERE a.guid = '%1' AND o.field_value = '%2';")
                   .arg(m_account.guid(label), option)));
    labels.sort();
    return labels;
}

QString tst_ProjectsWindow::branchOf(const QString& label) const
{
    return branchOfGuid(m_account.guid(label));
}

QString tst_ProjectsWindow::branchOfGuid(const QString& guid) const
{
    return stored(QStringLiteral("SELECT n.field_value FROM field_relative_data r"
                                 " JOIN field_relative_options o ON o.id = r.field_option_id"
                                 " JOIN entity_data c ON c.entity_id = r.field_value_id"
                                 " JOIN field_name_data n ON n.entity_id = r.field_context_id"
                                 " WHERE o.field_value = 'branch' AND c.guid = '%1';")
                      .arg(guid))
        .value(0);
}

void tst_ProjectsWindow::logInToProjects(WindowFixture& fixture, const QString& user, const QSize& size) const
{
    QVERIFY(fixture.open());
    fixture.window()->resize(size);
    QTRY_COMPARE(fixture.window()->size(), size);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), user, TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));
    fixture.click(QStringLiteral("nav.projects"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projects.page")));
}

void tst_ProjectsWindow::openAs(WindowFixture& fixture, const QString& user, const QString& label,
                                const QSize& size) const
{
    logInToProjects(fixture, user, size);
    if (QTest::currentTestFailed())
        return;
    fixture.type(QStringLiteral("projectFinder.field"), label);
    QVERIFY(searched(fixture, label));
    // The search finds P1 and P2 beside P: the row named exactly so is the one.
    int row = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int i = 0; fixture.item(QStringLiteral("projectFinder.row.%1").arg(i)); ++i) {
                if (fixture.text(QStringLiteral("projectFinder.row.%1.name").arg(i)) == label) {
                    row = i;
                    return true;
                }
            }
            return false;
        }(),
        10000);
    fixture.click(QStringLiteral("projectFinder.row.%1").arg(row));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name")), label);
    // Every part loaded: a list still filling replaces the rows a click would reach.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("projectEditor"))
                                  ->property("openProject")
                                  .value<QObject*>()
                                  ->property("busyObject")
                                  .value<QObject*>()
                                  ->property("isBusy")
                                  .toBool(),
                             10000);
}

void tst_ProjectsWindow::clickTab(WindowFixture& fixture, const QString& objectName)
{
    clickApart(fixture, objectName);
    QTRY_VERIFY(fixture.item(objectName)->property("checked").toBool());
}

void tst_ProjectsWindow::chooseStatus(WindowFixture& fixture, const QString& row, int status)
{
    const QString entry = row + QStringLiteral(".status.") + QString::number(status);
    // The keyboard opens the choice (Space on the focused box): a mouse click sent right after
    // the tab switched can hit the row's place before the new layout was polished.
    QQuickItem* choice = fixture.item(row + QStringLiteral(".status"));
    QVERIFY(choice);
    QVERIFY(choice->isEnabled());
    choice->forceActiveFocus();
    QTRY_VERIFY(choice->hasActiveFocus());
    QTest::keyClick(fixture.window(), Qt::Key_Space);
    QTRY_VERIFY(shows(fixture, entry));
    fixture.click(entry);
}

QString tst_ProjectsWindow::statusOf(const QString& label) const
{
    return m_account.statusOf(m_server.server()->config()->m_dbLocation, label);
}

void tst_ProjectsWindow::clickApart(WindowFixture& fixture, const QString& objectName)
{
    QQuickItem* target = fixture.item(objectName);
    QVERIFY2(target && target->isVisible() && target->isEnabled(), qPrintable(objectName));
    // The control opened or chosen before may lie near this one: a click within the
    // double-click interval would count as that one's second click, which no button takes.
    QTest::mouseClick(fixture.window(), Qt::LeftButton, Qt::NoModifier,
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint(),
                      QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1);
}

void tst_ProjectsWindow::drag(QQuickWindow* window, QPointF from, QPointF to)
{
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    const int steps = 12;
    for (int step = 1; step <= steps; ++step) {
        const QPointF at = from + (to - from) * step / steps;
        QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at.toPoint()), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to.toPoint());
}

void tst_ProjectsWindow::foundProjectIsEditedAndSaved()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("aberg"),
                                 TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));

    QCOMPARE(fixture.text(QStringLiteral("nav.projects")), QStringLiteral("Projekte"));
    fixture.click(QStringLiteral("nav.projects"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projects.page")));
    QCOMPARE(fixture.text(QStringLiteral("projects.tab.finder")), QStringLiteral("Projekte finden"));

    fixture.type(QStringLiteral("projectFinder.field"), QStringLiteral("P1"));
    QVERIFY(searched(fixture, QStringLiteral("P1")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("projectFinder.row.0.name")), QStringLiteral("P1"), 10000);
    fixture.click(QStringLiteral("projectFinder.row.0"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projectEditor")));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("P1"));
    QTRY_VERIFY(!fixture.item(QStringLiteral("projectEditor"))->property("readOnly").toBool());

    // A blank name is refused at the field; the server keeps the old one.
    fixture.type(QStringLiteral("project.name"), QString());
    QTRY_VERIFY(shows(fixture, QStringLiteral("projects.tab.0.unsaved")));
    fixture.click(QStringLiteral("projectEditor.save"));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name.message")),
                 QStringLiteral("Bitte einen Projektnamen eingeben."));
    QCOMPARE(fixture.text(QStringLiteral("projectEditor.error")), QString());
    QCOMPARE(storedName(QStringLiteral("P1")), QStringLiteral("P1"));

    fixture.type(QStringLiteral("project.name"), QStringLiteral("P1 geprüft"));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name.message")), QString());

    // Beside the finder, the editor with unsaved changes leads back to its work.
    fixture.click(QStringLiteral("projects.tab.finder"));
    QTRY_COMPARE(fixture.text(QStringLiteral("projects.modified.0")), title(QStringLiteral("P1"), QStringLiteral("P1 geprüft")));
    const QStringList finderFaults = fixture.accessibilityFaults();
    QVERIFY2(finderFaults.isEmpty(), qPrintable(finderFaults.join(QLatin1String(", "))));
    fixture.click(QStringLiteral("projects.modified.0"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projectEditor")));

    // Work in another area keeps the editor and what was typed into it.
    fixture.click(QStringLiteral("nav.tasks"));
    QTRY_VERIFY(!shows(fixture, QStringLiteral("projectEditor")));
    fixture.click(QStringLiteral("nav.projects"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projectEditor")));
    QCOMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("P1 geprüft"));
    QVERIFY(shows(fixture, QStringLiteral("projects.tab.0.unsaved")));

    // The logout asks about the unsaved editor; "Abbrechen" keeps it.
    fixture.click(QStringLiteral("shell.logout"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("unsaved.dialog")));
    QCOMPARE(fixture.text(QStringLiteral("unsaved.title0")), title(QStringLiteral("P1"), QStringLiteral("P1 geprüft")));
    fixture.click(QStringLiteral("unsaved.cancel"));
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("unsaved.dialog")));

    fixture.click(QStringLiteral("projectEditor.save"));
    QTRY_COMPARE_WITH_TIMEOUT(storedName(QStringLiteral("P1")), QStringLiteral("P1 geprüft"), 10000);
    QTRY_VERIFY(!shows(fixture, QStringLiteral("projects.tab.0.unsaved")));
    QCOMPARE(fixture.text(QStringLiteral("projectEditor.error")), QString());

    // "Neues Projekt" in the finder starts an empty editor; saving creates the project once.
    fixture.click(QStringLiteral("projects.tab.finder"));
    fixture.click(QStringLiteral("projectFinder.newProject"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projectEditor")));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name")), QString());
    fixture.type(QStringLiteral("project.name"), QStringLiteral("Neubau Halle"));
    // Its tab leads back to it while it is not created yet.
    fixture.click(QStringLiteral("projects.tab.0"));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("P1 geprüft"));
    fixture.click(QStringLiteral("projects.tab.1"));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("Neubau Halle"));
    QTRY_VERIFY(fixture.item(QStringLiteral("projectEditor.save"))->isEnabled());
    fixture.click(QStringLiteral("projectEditor.save"));
    QTRY_COMPARE_WITH_TIMEOUT(storedCount(QStringLiteral("Neubau Halle")), 1, 10000);
    QTRY_VERIFY(!fixture.item(QStringLiteral("projectEditor.save"))->isEnabled());

    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));

    // "Speichern" in the logout's dialog saves the changed editor, then logs out.
    fixture.type(QStringLiteral("project.name"), QStringLiteral("Neubau Halle 2"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projects.tab.1.unsaved")));
    fixture.click(QStringLiteral("shell.logout"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("unsaved.dialog")));
    QCOMPARE(fixture.text(QStringLiteral("unsaved.title0")), QStringLiteral("Neubau Halle 2"));
    fixture.click(QStringLiteral("unsaved.save"));
    QVERIFY(fixture.waitForState(OrvoSession::NotConnected));
    QCOMPARE(storedCount(QStringLiteral("Neubau Halle 2")), 1);
    QCOMPARE(storedCount(QStringLiteral("Neubau Halle")), 0);
}

void tst_ProjectsWindow::newProjectShowsItsPartsOnceSaved()
{
    WindowFixture fixture;
    // Room for the work breakdown's surface below the editor's fields.
    logInToProjects(fixture, QStringLiteral("aberg"), QSize(1400, 1000));
    if (QTest::currentTestFailed())
        return;
    // A search that finds nothing says so and offers the first project.
    fixture.type(QStringLiteral("projectFinder.field"), QStringLiteral("Nirgendwo"));
    QVERIFY(searched(fixture, QStringLiteral("Nirgendwo")));
    QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, QStringLiteral("projectFinder.empty")), 10000);
    QCOMPARE(fixture.text(QStringLiteral("projectFinder.empty.text")), QStringLiteral("Keine passenden Projekte"));
    fixture.click(QStringLiteral("projectFinder.empty.newProject"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projectEditor")));
    fixture.type(QStringLiteral("project.name"), QStringLiteral("Lagerhalle Nord"));
    QTRY_VERIFY(fixture.item(QStringLiteral("projectEditor.save"))->isEnabled());
    fixture.click(QStringLiteral("projectEditor.save"));
    QTRY_COMPARE_WITH_TIMEOUT(storedCount(QStringLiteral("Lagerhalle Nord")), 1, 10000);
    const QString guid = stored(QStringLiteral("SELECT e.guid FROM entity_data e JOIN field_name_data n USING (entity_id)"
                                               " WHERE n.field_value = 'Lagerhalle Nord';"))
                             .value(0);
    QVERIFY(!guid.isEmpty());

    // Without closing and opening it again: its work breakdown shows its root, and new events
    // have its calendar to go to.
    clickTab(fixture, QStringLiteral("projectEditor.tab.wbs"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, QStringLiteral("wbs.card.") + guid), 10000);
    clickTab(fixture, QStringLiteral("projectEditor.tab.calendar"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, QStringLiteral("projectCalendar.new"))
                                 && fixture.item(QStringLiteral("projectCalendar.new"))->isEnabled(),
                             10000);

    // A status set and saved joins the overview's history, with who set it.
    clickTab(fixture, QStringLiteral("projectEditor.tab.overview"));
    QTRY_VERIFY(!fixture.item(QStringLiteral("projectEditor.save"))->isEnabled());
    chooseStatus(fixture, QStringLiteral("project"), ProjectSemantics::Closed);
    QTRY_VERIFY(fixture.item(QStringLiteral("projectEditor.save"))->isEnabled());
    fixture.click(QStringLiteral("projectEditor.save"));
    const auto lastHistoryRow = [&] {
        int last = -1;
        while (fixture.item(QStringLiteral("project.history.row.%1.status").arg(last + 1)))
            ++last;
        return QStringLiteral("project.history.row.%1").arg(last);
    };
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(lastHistoryRow() + QStringLiteral(".status")), QStringLiteral("Abgeschlossen"),
                              10000);
    QTRY_COMPARE(fixture.text(lastHistoryRow() + QStringLiteral(".user")), QStringLiteral("Anna Berg"));
    QVERIFY(!fixture.text(lastHistoryRow() + QStringLiteral(".time")).isEmpty());

    QVERIFY(fixture.logOut());
}

void tst_ProjectsWindow::workBreakdownReadsWholeAtTheDefaultSize()
{
    WindowFixture fixture;
    openAs(fixture, QStringLiteral("aberg"), QStringLiteral("P2"), QSize(1152, 720));
    if (QTest::currentTestFailed())
        return;
    clickTab(fixture, QStringLiteral("projectEditor.tab.wbs"));
    const QString card = QStringLiteral("wbs.card.") + m_account.guid(m_longName);
    QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, card), 10000);
    QTRY_VERIFY(!fixture.item(QStringLiteral("wbs"))->property("busy").toBool());
    fixture.settle();
    // The filter's hint and every control above the surface read whole.
    QStringList faults = fixture.cutOffControls();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("\n"))));

    // The card cuts the long name short and shows it whole while the pointer rests on it.
    QQuickItem* name = fixture.item(card + QStringLiteral(".name"));
    QVERIFY(name->property("truncated").toBool());
    const QPoint onCard = fixture.item(card)->mapToScene(QPointF(40, 12)).toPoint();
    QTest::mouseMove(fixture.window(), onCard);
    const auto tipShown = [&] {
        bool shown = false;
        fixture.walk([&](QQuickItem* item) {
            shown = shown || (item->isVisible() && item->inherits("QQuickText")
                              && item->property("text").toString() == m_longName);
        });
        return shown;
    };
    QTRY_VERIFY_WITH_TIMEOUT(tipShown(), 5000);

    // The card's menu shows each entry whole.
    QTest::mouseClick(fixture.window(), Qt::RightButton, Qt::NoModifier, onCard);
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("wbs.menu")));
    fixture.settle();
    faults = fixture.cutOffControls();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("\n"))));
    QTest::keyClick(fixture.window(), Qt::Key_Escape);
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("wbs.menu")));
    QVERIFY(fixture.logOut());
}

void tst_ProjectsWindow::refusedSaveKeepsTheTypedNameUntilClosed()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("aberg"),
                                 TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));
    fixture.click(QStringLiteral("nav.projects"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projects.page")));

    fixture.type(QStringLiteral("projectFinder.field"), QStringLiteral("P2"));
    QVERIFY(searched(fixture, QStringLiteral("P2")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("projectFinder.row.0.name")), QStringLiteral("P2"), 10000);
    fixture.click(QStringLiteral("projectFinder.row.0"));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("P2"));
    fixture.type(QStringLiteral("project.name"), QStringLiteral("P2 neu"));
    QTRY_VERIFY(fixture.item(QStringLiteral("projectEditor.save"))->isEnabled());

    // The server fails to write the properties: the reason shows, the typed name stays unsaved.
    QCOMPARE(ServerPeer::askOn(fixture.session(), Faults, QStringLiteral("FailNext"),
                               {{QStringLiteral("fragment"), QStringLiteral("INTO field_explanation_data")},
                                {QStringLiteral("count"), 1}})
                 .code,
             0);
    fixture.click(QStringLiteral("projectEditor.save"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(QStringLiteral("projectEditor.error"))
                                 .startsWith(QStringLiteral("Das Projekt wurde nicht gespeichert: ")),
                             10000);
    QCOMPARE(ServerPeer::askOn(fixture.session(), Faults, QStringLiteral("FailNext"), {{QStringLiteral("count"), 0}})
                 .code,
             0);
    QCOMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("P2 neu"));
    QVERIFY(shows(fixture, QStringLiteral("projects.tab.0.unsaved")));
    QCOMPARE(storedName(QStringLiteral("P2")), QStringLiteral("P2"));

    // Closing the changed editor asks first; "Verwerfen" closes it without its changes.
    fixture.click(QStringLiteral("projectEditor.close"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("projects.closePrompt")));
    QCOMPARE(fixture.text(QStringLiteral("unsaved.title0")), title(QStringLiteral("P2"), QStringLiteral("P2 neu")));
    fixture.click(QStringLiteral("unsaved.discard"));
    QTRY_VERIFY(!fixture.item(QStringLiteral("projects.tab.0")));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projectFinder")));
    QCOMPARE(storedName(QStringLiteral("P2")), QStringLiteral("P2"));

    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("projects.closePrompt")));
    QVERIFY(fixture.logOut());
}

void tst_ProjectsWindow::readerSeesTheProjectReadOnly()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("none"),
                                 TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));
    fixture.click(QStringLiteral("nav.projects"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projects.page")));

    fixture.type(QStringLiteral("projectFinder.field"), QStringLiteral("Q"));
    QVERIFY(searched(fixture, QStringLiteral("Q")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("projectFinder.row.0.name")), QStringLiteral("Q"), 10000);
    fixture.click(QStringLiteral("projectFinder.row.0"));
    QTRY_COMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("Q"));
    QVERIFY(fixture.item(QStringLiteral("projectEditor"))->property("readOnly").toBool());
    QVERIFY(fixture.item(QStringLiteral("project.name"))->property("readOnly").toBool());
    QVERIFY(!fixture.item(QStringLiteral("project.status"))->isEnabled());
    QVERIFY(!fixture.item(QStringLiteral("projectEditor.save"))->isEnabled());

    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));
    QVERIFY(fixture.logOut());
}

void tst_ProjectsWindow::projectPartsChangeWhatTheServerHolds()
{
    WindowFixture fixture;
    openAs(fixture, QStringLiteral("aberg"), QStringLiteral("P"));
    if (QTest::currentTestFailed())
        return;

    // The links show P's task with its stored status; a status chosen there is the task's at
    // once, without "Speichern".
    clickTab(fixture, QStringLiteral("projectEditor.tab.links"));
    const QString row = QStringLiteral("projectEditor.tasks.row.") + m_account.guid(QStringLiteral("TP"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(row + QStringLiteral(".name")), QStringLiteral("TP"), 10000);
    QTRY_COMPARE(fixture.text(QStringLiteral("projectEditor.links.child.title")), QStringLiteral("Untergeordnet"));
    QCOMPARE(statusOf(QStringLiteral("TP")), QStringLiteral("open"));
    const auto shownStatus = [&] {
        return fixture.item(row + QStringLiteral(".status"))->property("displayText").toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(shownStatus(), QStringLiteral("Offen"), 10000);
    chooseStatus(fixture, row, TaskSemantics::Closed);
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(QStringLiteral("TP")), QStringLiteral("closed"), 10000);
    QTRY_COMPARE(shownStatus(), QStringLiteral("Abgeschlossen"));
    QCOMPARE(fixture.text(QStringLiteral("projectEditor.tasks.error")), QString());
    QVERIFY(!shows(fixture, QStringLiteral("projects.tab.0.unsaved")));

    // A change made elsewhere shows once the server announces it.
    const QVariantMap paused{{QStringLiteral("guid"), m_account.guid(QStringLiteral("TP"))},
                             {QStringLiteral("status"), TaskSemantics::valueFromStatus(TaskSemantics::Paused)}};
    QCOMPARE(ServerPeer::askOn(fixture.session(), QStringLiteral("TaskServer"), QStringLiteral("TaskSetProperties"),
                               {{QStringLiteral("objects"), QVariantList{paused}}})
                 .code,
             0);
    QTRY_COMPARE_WITH_TIMEOUT(shownStatus(), QStringLiteral("Pausiert"), 10000);
    QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));

    // "Abonnieren" is stored at once; the button then offers the way back.
    clickTab(fixture, QStringLiteral("projectEditor.tab.subscribers"));
    QTRY_COMPARE(fixture.text(QStringLiteral("projectEditor.subscribe")), QStringLiteral("Abonnieren"));
    fixture.click(QStringLiteral("projectEditor.subscribe"));
    QTRY_COMPARE_WITH_TIMEOUT(linksFrom(QStringLiteral("P"), QStringLiteral("subscription")),
                              QStringList{QStringLiteral("aberg")}, 10000);
    QTRY_COMPARE(fixture.text(QStringLiteral("projectEditor.subscribe")), QStringLiteral("Abbestellen"));
    QCOMPARE(fixture.text(QStringLiteral("projectEditor.subscribe.error")), QString());
    faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));

    fixture.click(QStringLiteral("projectEditor.subscribe"));
    QTRY_COMPARE_WITH_TIMEOUT(linksFrom(QStringLiteral("P"), QStringLiteral("subscription")), QStringList(), 10000);
    QTRY_COMPARE(fixture.text(QStringLiteral("projectEditor.subscribe")), QStringLiteral("Abonnieren"));
    QVERIFY(fixture.logOut());
}

void tst_ProjectsWindow::workBreakdownIsArrangedOnTheSurface()
{
    WindowFixture fixture;
    openAs(fixture, QStringLiteral("tilo"), QStringLiteral("P"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(fixture.text(QStringLiteral("projectEditor.tab.wbs")), QStringLiteral("Strukturplan"));
    clickTab(fixture, QStringLiteral("projectEditor.tab.wbs"));
    const QString tp2 = QStringLiteral("wbs.card.") + m_account.guid(QStringLiteral("TP2"));
    const QString p1 = QStringLiteral("wbs.card.") + m_account.guid(QStringLiteral("P1"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, tp2) && shows(fixture, p1), 10000);
    QTRY_VERIFY(!fixture.item(QStringLiteral("wbs"))->property("busy").toBool());
    QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));

    // TP2 dragged from P2 onto P1's card is stored below P1.
    QQuickItem* from = fixture.item(tp2);
    QQuickItem* to = fixture.item(p1);
    drag(fixture.window(), from->mapToScene(QPointF(30, 12)), to->mapToScene(QPointF(60, 40)));
    QTRY_VERIFY_WITH_TIMEOUT(linksFrom(QStringLiteral("P1"), QStringLiteral("child")).contains(QStringLiteral("TP2")),
                             10000);
    QVERIFY(!linksFrom(QStringLiteral("P2"), QStringLiteral("child")).contains(QStringLiteral("TP2")));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("wbs"))->property("busy").toBool(), 10000);
    QCOMPARE(fixture.item(QStringLiteral("wbs"))->property("message").toString(), QString());

    // "In Zweig verschieben …" on TP puts it into the named branch of P.
    const QString tp = QStringLiteral("wbs.card.") + m_account.guid(QStringLiteral("TP"));
    QTRY_VERIFY(shows(fixture, tp));
    QQuickItem* tpCard = fixture.item(tp);
    QTest::mouseClick(fixture.window(), Qt::RightButton, Qt::NoModifier,
                      tpCard->mapToScene(QPointF(20, 10)).toPoint());
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("wbs.menu")));
    QCOMPARE(fixture.text(QStringLiteral("wbs.menu.branch")), QStringLiteral("In Zweig verschieben …"));
    fixture.click(QStringLiteral("wbs.menu.branch"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("wbs.branchDialog")));
    fixture.type(QStringLiteral("wbs.branchDialog.name"), QStringLiteral("Entwurf"));
    fixture.click(QStringLiteral("wbs.branchDialog.ok"));
    QTRY_COMPARE_WITH_TIMEOUT(branchOf(QStringLiteral("TP")), QStringLiteral("Entwurf"), 10000);
    QVERIFY(linksFrom(QStringLiteral("P"), QStringLiteral("child")).contains(QStringLiteral("TP")));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("wbs"))->property("busy").toBool(), 10000);

    // Keys zoom and pan the surface that has the focus; the wheel pans, with Ctrl it zooms.
    QQuickItem* surface = fixture.item(QStringLiteral("wbs.surface"));
    surface->forceActiveFocus();
    QTRY_VERIFY(surface->hasActiveFocus());
    QTest::keyClick(fixture.window(), Qt::Key_Plus);
    QCOMPARE(surface->property("zoom").toReal(), 1.25);
    QTest::keyClick(fixture.window(), Qt::Key_Plus);
    QTest::keyClick(fixture.window(), Qt::Key_Plus);
    const qreal beforeRight = surface->property("contentX").toReal();
    QTest::keyClick(fixture.window(), Qt::Key_Right);
    QTRY_VERIFY(surface->property("contentX").toReal() > beforeRight);
    QTest::keyClick(fixture.window(), Qt::Key_Minus);
    QVERIFY(qAbs(surface->property("zoom").toReal() - 1.5625) < 0.0001);

    // Zoomed in far enough that the small tree overflows the view downwards, the wheel has room.
    QTest::keyClick(fixture.window(), Qt::Key_Plus);
    QTest::keyClick(fixture.window(), Qt::Key_Plus);
    QTest::keyClick(fixture.window(), Qt::Key_Plus);
    QTRY_VERIFY(surface->property("contentHeight").toReal() * surface->property("zoom").toReal()
                > surface->height() + 200);
    const QPointF middle = surface->mapToScene(QPointF(surface->width() / 2, surface->height() / 2));
    const qreal beforeWheel = surface->property("contentY").toReal();
    QWheelEvent down(middle, fixture.window()->mapToGlobal(middle.toPoint()), QPoint(), QPoint(0, -360),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(fixture.window(), &down);
    QTRY_VERIFY(surface->property("contentY").toReal() > beforeWheel);
    const qreal zoomBefore = surface->property("zoom").toReal();
    QWheelEvent zoomIn(middle, fixture.window()->mapToGlobal(middle.toPoint()), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(fixture.window(), &zoomIn);
    QTRY_VERIFY(qAbs(surface->property("zoom").toReal() - zoomBefore * 1.25) < 0.0001);

    faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));
    QVERIFY(fixture.logOut());
}

void tst_ProjectsWindow::refusalShowsTheServersReason_data()
{
    // The server fails the write once; the view shows its German reason.
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("task status") << "links" << "INTO field_status_data" << "projectEditor.tasks.error"
                                 << "Der Status wurde nicht geändert: Der Server konnte die Änderung nicht ausführen.";
    QTest::newRow("subscription") << "subscribers" << "INTO field_relative_data" << "projectEditor.subscribe.error"
                                  << "Das Abonnement wurde nicht geändert: Der Server konnte die Änderung nicht ausführen.";
}

void tst_ProjectsWindow::refusalShowsTheServersReason()
{
    QFETCH(QString, tab);
    QFETCH(QString, failing);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    WindowFixture fixture;
    openAs(fixture, QStringLiteral("aberg"), QStringLiteral("P"));
    if (QTest::currentTestFailed())
        return;
    clickTab(fixture, QStringLiteral("projectEditor.tab.") + tab);
    const QString row = QStringLiteral("projectEditor.tasks.row.") + m_account.guid(QStringLiteral("TP"));
    const QString status = statusOf(QStringLiteral("TP"));
    const QStringList subscribers = linksFrom(QStringLiteral("P"), QStringLiteral("subscription"));
    QString shown;
    if (tab == QLatin1String("links")) {
        QTRY_VERIFY_WITH_TIMEOUT(fixture.item(row + QStringLiteral(".status")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.item(row + QStringLiteral(".status"))->property("displayText").toString()
                                     != QStringLiteral("Status ändern …"),
                                 10000);
        shown = fixture.item(row + QStringLiteral(".status"))->property("displayText").toString();
    } else {
        QTRY_COMPARE(fixture.text(QStringLiteral("projectEditor.subscribe")), QStringLiteral("Abonnieren"));
    }

    QCOMPARE(ServerPeer::askOn(fixture.session(), Faults, QStringLiteral("FailNext"),
                               {{QStringLiteral("fragment"), failing}, {QStringLiteral("count"), 1}})
                 .code,
             0);
    if (tab == QLatin1String("links"))
        chooseStatus(fixture, row, TaskSemantics::Deferred);
    else
        fixture.click(QStringLiteral("projectEditor.subscribe"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(message), expected, 10000);
    QCOMPARE(ServerPeer::askOn(fixture.session(), Faults, QStringLiteral("FailNext"), {{QStringLiteral("count"), 0}})
                 .code,
             0);

    // Nothing changed, and the view says so.
    QCOMPARE(statusOf(QStringLiteral("TP")), status);
    QCOMPARE(linksFrom(QStringLiteral("P"), QStringLiteral("subscription")), subscribers);
    if (tab == QLatin1String("links"))
        QTRY_COMPARE(fixture.item(row + QStringLiteral(".status"))->property("displayText").toString(), shown);
    else
        QCOMPARE(fixture.text(QStringLiteral("projectEditor.subscribe")), QStringLiteral("Abonnieren"));
    QVERIFY(fixture.logOut());
}

void tst_ProjectsWindow::pickedSubscriberIsStored()
{
    WindowFixture fixture;
    openAs(fixture, QStringLiteral("aberg"), QStringLiteral("P2"));
    if (QTest::currentTestFailed())
        return;
    clickTab(fixture, QStringLiteral("projectEditor.tab.subscribers"));
    QCOMPARE(linksFrom(QStringLiteral("P2"), QStringLiteral("subscription")), QStringList());

    // Typing a name lists the matching users; picking Gina Rauch lists her as a new subscriber.
    fixture.type(QStringLiteral("projectEditor.subscribers.add.field"), QStringLiteral("Rauch"));
    const QString entry = QStringLiteral("projectEditor.subscribers.add.user.gina");
    QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, entry), 10000);
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("projectEditor.subscribers.add.popup")));
    fixture.click(entry);
    const QString row =
        QStringLiteral("projectEditor.subscribers.subscription.row.") + m_account.guid(QStringLiteral("gina"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(row + QStringLiteral(".name")), QStringLiteral("Gina Rauch"), 10000);
    QCOMPARE(fixture.item(QStringLiteral("projectEditor.subscribers.add"))->property("userGuid").toString(), QString());
    QTRY_VERIFY(shows(fixture, QStringLiteral("projects.tab.0.unsaved")));
    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));

    QTRY_VERIFY(fixture.item(QStringLiteral("projectEditor.save"))->isEnabled());
    fixture.click(QStringLiteral("projectEditor.save"));
    QTRY_COMPARE_WITH_TIMEOUT(linksFrom(QStringLiteral("P2"), QStringLiteral("subscription")),
                              QStringList{QStringLiteral("gina")}, 10000);
    QTRY_VERIFY(!shows(fixture, QStringLiteral("projects.tab.0.unsaved")));
    QCOMPARE(fixture.text(QStringLiteral("projectEditor.error")), QString());
    QVERIFY(fixture.logOut());
}

void tst_ProjectsWindow::taskOfTheWorkBreakdownOpensInTheTasksArea()
{
    WindowFixture fixture;
    openAs(fixture, QStringLiteral("aberg"), QStringLiteral("P"));
    if (QTest::currentTestFailed())
        return;
    clickTab(fixture, QStringLiteral("projectEditor.tab.wbs"));
    const QString tp = QStringLiteral("wbs.card.") + m_account.guid(QStringLiteral("TP"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, tp), 10000);
    QTRY_VERIFY(!fixture.item(QStringLiteral("wbs"))->property("busy").toBool());

    fixture.settle();
    QTest::mouseClick(fixture.window(), Qt::RightButton, Qt::NoModifier,
                      fixture.item(tp)->mapToScene(QPointF(20, 10)).toPoint());
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("wbs.menu")));
    QCOMPARE(fixture.text(QStringLiteral("wbs.menu.open")), QStringLiteral("Öffnen"));
    fixture.click(QStringLiteral("wbs.menu.open"));

    // The tasks area comes to the front, marked in the navigation, with the task's editor.
    QTRY_VERIFY(shows(fixture, QStringLiteral("tasks.page")));
    QVERIFY(!shows(fixture, QStringLiteral("projects.page")));
    QVERIFY(fixture.item(QStringLiteral("nav.tasks"))->property("highlighted").toBool());
    QVERIFY(!fixture.item(QStringLiteral("nav.projects"))->property("highlighted").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, QStringLiteral("openTasks.editor")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("task.synopsis")), QStringLiteral("TP"), 10000);

    // The project's editor waits in its area.
    fixture.click(QStringLiteral("nav.projects"));
    QTRY_VERIFY(shows(fixture, QStringLiteral("projectEditor")));
    QCOMPARE(fixture.text(QStringLiteral("project.name")), QStringLiteral("P"));
    QVERIFY(fixture.logOut());
}

QObject* tst_ProjectsWindow::openLargeWorkBreakdown(WindowFixture& fixture) const
{
    [&] {
        QVERIFY(fixture.open());
        fixture.window()->resize(1400, 1000);
        QTRY_COMPARE(fixture.window()->height(), 1000);
        // The planned trees are the administrator's.
        QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), TestServer::adminName(),
                                     TestServer::adminPassword()));
        QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));
        fixture.click(QStringLiteral("nav.projects"));
        QTRY_VERIFY(shows(fixture, QStringLiteral("projects.page")));
        // Straight from the page, as a link elsewhere in the window opens a project.
        QMetaObject::invokeMethod(fixture.item(QStringLiteral("projects.page")), "openProject",
                                  Q_ARG(QVariant, m_large.nodes.first().guid));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("project.name")), m_large.nodes.first().name, 10000);
        clickTab(fixture, QStringLiteral("projectEditor.tab.wbs"));
        const QString rootCard = QStringLiteral("wbs.card.") + m_large.nodes.first().guid;
        QTRY_VERIFY_WITH_TIMEOUT(shows(fixture, rootCard), 30000);
        auto* layout = fixture.item(QStringLiteral("wbs.tree"))->property("layout").value<QObject*>();
        QTRY_VERIFY_WITH_TIMEOUT(layout->property("settled").toBool(), 30000);
    }();
    if (QTest::currentTestFailed())
        return nullptr;
    return fixture.item(QStringLiteral("wbs.tree"))->property("layout").value<QObject*>();
}

QHash<QString, QPointer<QQuickItem>> tst_ProjectsWindow::cardsOf(const WindowFixture& fixture)
{
    static const QRegularExpression card(QStringLiteral("^wbs\\.card\\.\\{[^.]*\\}$"));
    QHash<QString, QPointer<QQuickItem>> cards;
    QList<QQuickItem*> open{fixture.item(QStringLiteral("wbs.tree"))};
    while (!open.isEmpty()) {
        QQuickItem* item = open.takeLast();
        if (card.match(item->objectName()).hasMatch())
            cards.insert(item->objectName(), item);
        open += item->childItems();
    }
    return cards;
}

bool tst_ProjectsWindow::settled(const WindowFixture& fixture, QObject* layout)
{
    if (!layout->property("settled").toBool())
        return false;
    fixture.settle();
    return layout->property("settled").toBool();
}

void tst_ProjectsWindow::largeWorkBreakdownLoadsAndFits()
{
    WindowFixture fixture;
    QObject* layout = openLargeWorkBreakdown(fixture);
    if (!layout)
        return;
    const QString rootCard = QStringLiteral("wbs.card.") + m_large.nodes.first().guid;

    // Only the cards in and near the window are made, and the root's is drawn: its part of a
    // grabbed frame is not one plain colour.
    const auto madeNames = [&fixture] {
        QSet<QString> names;
        QList<QQuickItem*> open{fixture.item(QStringLiteral("wbs.tree"))};
        while (!open.isEmpty()) {
            QQuickItem* item = open.takeLast();
            names.insert(item->objectName());
            open += item->childItems();
        }
        return names;
    };
    int cards = 0;
    for (const WbsPlanNode& node : qAsConst(m_large.nodes))
        cards += madeNames().contains(QStringLiteral("wbs.card.") + node.guid) ? 1 : 0;
    QVERIFY2(cards > 0 && cards < 300, qPrintable(QString::number(cards)));
    fixture.settle();
    QQuickItem* card = fixture.item(rootCard);
    const QRectF shown = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    const QImage frame = fixture.window()->grabWindow();
    const QImage part = frame.copy(shown.toRect().intersected(frame.rect()));
    QVERIFY2(!part.isNull(), qPrintable(QStringLiteral("card at %1,%2 %3x%4 of a %5x%6 frame").arg(shown.x()).arg(shown.y())
                                            .arg(shown.width()).arg(shown.height()).arg(frame.width()).arg(frame.height())));
    QSet<QRgb> colours;
    for (int y = 0; y < part.height(); y += 2)
        for (int x = 0; x < part.width(); x += 2)
            colours.insert(part.pixel(x, y));
    QVERIFY2(colours.size() > 2, "the root card is not drawn");

    // "Einpassen": the whole tree in the window, every node made (as a plain box this far out).
    fixture.click(QStringLiteral("wbs.surface.fit"));
    QQuickItem* surface = fixture.item(QStringLiteral("wbs.surface"));
    const double zoom = surface->property("zoom").toDouble();
    QVERIFY(zoom < 1);
    QVERIFY(surface->property("contentWidth").toDouble() * zoom <= surface->width() + 0.5);
    QVERIFY(surface->property("contentHeight").toDouble() * zoom <= surface->height() + 0.5);
    QTRY_VERIFY_WITH_TIMEOUT(layout->property("settled").toBool(), 60000);
    const QSet<QString> made = madeNames();
    const QRectF window = surface->mapRectToScene(QRectF(0, 0, surface->width(), surface->height()));
    for (const WbsPlanNode& node : qAsConst(m_large.nodes)) {
        const QString name = QStringLiteral("lineTree.node.") + node.guid;
        QVERIFY2(made.contains(name), qPrintable(node.name));
    }
    QQuickItem* last = fixture.item(QStringLiteral("lineTree.node.") + m_large.nodes.last().guid);
    const QRectF lastShown = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
    QVERIFY2(window.contains(lastShown), qPrintable(m_large.nodes.last().name));
    QVERIFY(fixture.logOut());
}

// Zoomed out, in and out again about the middle, the view keeps the cards it made (they wait
// hidden while away); every node wholly in the window shows its card. A node far away, panned
// into view, gets a card (one given up by a node left behind) that acts for it: its menu's
// branch move lands at the server.
void tst_ProjectsWindow::largeWorkBreakdownReusesCardsAndPans()
{
    WindowFixture fixture;
    QObject* layout = openLargeWorkBreakdown(fixture);
    if (!layout)
        return;
    QQuickItem* surface = fixture.item(QStringLiteral("wbs.surface"));
    QQuickItem* view = fixture.item(QStringLiteral("wbs.tree"));
    auto* tree = view->property("tree").value<LineTree*>();
    QVERIFY(tree);
    const QRectF window = surface->mapRectToScene(QRectF(0, 0, surface->width(), surface->height()));
    auto* places = qobject_cast<LineTreeLayout*>(layout);
    QVERIFY(places);
    const auto placeOf = [&](const QString& guid) { return view->mapRectToScene(places->nodeRect(tree->findNode(guid))); };
    // Every node wholly in the window shows its card there.
    const auto checkInView = [&] {
        const QHash<QString, QPointer<QQuickItem>> cards = cardsOf(fixture);
        int inWindow = 0;
        for (const WbsPlanNode& node : qAsConst(m_large.nodes)) {
            const QRectF place = placeOf(node.guid);
            if (place.isEmpty() || !window.contains(place))
                continue;
            ++inWindow;
            QQuickItem* card = cards.value(QStringLiteral("wbs.card.") + node.guid);
            QVERIFY2(card && card->isVisible(), qPrintable(node.name));
            const QRectF shown = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            QVERIFY2(window.contains(shown), qPrintable(node.name));
        }
        QVERIFY(inWindow > 0);
    };
    const auto zoom = [&](const char* step) {
        for (int i = 0; i < 4; ++i)
            QMetaObject::invokeMethod(surface, step);
        QTRY_VERIFY_WITH_TIMEOUT(settled(fixture, layout), 30000);
    };

    zoom("zoomOut");
    checkInView();
    const QHash<QString, QPointer<QQuickItem>> made = cardsOf(fixture);
    QVERIFY2(made.size() < 500, qPrintable(QString::number(made.size())));
    zoom("zoomIn");
    checkInView();
    zoom("zoomOut");
    checkInView();
    for (auto card = made.cbegin(); card != made.cend(); ++card)
        QVERIFY2(card.value(), qPrintable(card.key() + QStringLiteral(" was made again")));
    QCOMPARE(cardsOf(fixture).size(), made.size());

    // The first-level task of the last sub-project farthest from the window.
    const WbsPlanNode* far = nullptr;
    qreal distance = 0;
    for (const WbsPlanNode& node : qAsConst(m_large.nodes)) {
        if (node.project || node.parent <= 0 || !m_large.nodes.at(node.parent).project)
            continue;
        const QPointF offset = placeOf(node.guid).center() - window.center();
        if (offset.manhattanLength() > distance) {
            distance = offset.manhattanLength();
            far = &node;
        }
    }
    QVERIFY(far);
    const QString farCard = QStringLiteral("wbs.card.") + far->guid;
    QVERIFY(!made.contains(farCard));
    const QPointF offset = placeOf(far->guid).center() - window.center();
    QMetaObject::invokeMethod(surface, "panBy", Q_ARG(QVariant, offset.x()), Q_ARG(QVariant, offset.y()));
    QTRY_VERIFY_WITH_TIMEOUT(settled(fixture, layout), 30000);
    checkInView();
    QVERIFY(window.contains(placeOf(far->guid)));
    QVERIFY(shows(fixture, farCard));

    QQuickItem* card = fixture.item(farCard);
    QTest::mouseClick(fixture.window(), Qt::RightButton, Qt::NoModifier, card->mapToScene(QPointF(20, 10)).toPoint());
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("wbs.menu")));
    fixture.click(QStringLiteral("wbs.menu.branch"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("wbs.branchDialog")));
    fixture.type(QStringLiteral("wbs.branchDialog.name"), QStringLiteral("Entwurf"));
    fixture.click(QStringLiteral("wbs.branchDialog.ok"));
    QTRY_COMPARE_WITH_TIMEOUT(branchOfGuid(far->guid), QStringLiteral("Entwurf"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("wbs"))->property("busy").toBool(), 10000);
    QCOMPARE(fixture.item(QStringLiteral("wbs"))->property("message").toString(), QString());
    QVERIFY(fixture.logOut());
}

// The project's time below its parts: a timeline bar per effort on its task, the recent
// activity's day with the latest effort first, and the statistics section, which stays closed
// (no web view made) until opened.
void tst_ProjectsWindow::bookedTimeShowsBelowTheParts()
{
    WindowFixture fixture;
    openAs(fixture, QStringLiteral("gina"), QStringLiteral("Q"));
    const QString day = QStringLiteral("projectEditor.activity.recent.day.0");
    QTRY_VERIFY_WITH_TIMEOUT(fixture.text(day + ".head").startsWith(QStringLiteral("Gestern - ")), 10000);
    QCOMPARE(fixture.text(day + ".row.0.duration"), QStringLiteral("00 h 30 m 00 s"));
    QCOMPARE(fixture.text(day + ".row.1.duration"), QStringLiteral("01 h 00 m 00 s"));
    QVERIFY(!fixture.item(day + ".row.2"));

    QStringList expected;
    for (const QString& row : {day + ".row.0", day + ".row.1"})
        expected << QStringLiteral("timeline.bar.") + fixture.object(row)->property("guid").toString();
    const auto shownBars = [&fixture] {
        QStringList bars;
        fixture.walk([&bars](QQuickItem* item) {
            if (item->objectName().startsWith(QLatin1String("timeline.bar.")) && item->isVisible())
                bars << item->objectName();
        });
        bars.sort();
        return bars;
    };
    expected.sort();
    QTRY_COMPARE_WITH_TIMEOUT(shownBars(), expected, 10000);

    QVERIFY(shows(fixture, QStringLiteral("projectEditor.statistics.toggle")));
    QCOMPARE(fixture.item(QStringLiteral("projectEditor.statistics.toggle"))->property("text").toString(),
             QStringLiteral("▸ Statistik"));
    QVERIFY(!fixture.item(QStringLiteral("projectEditor.statistics.chart.view")));
    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));
    QVERIFY(fixture.logOut());
}

QTEST_MAIN(tst_ProjectsWindow)
#include "tst_projectswindow.moc"
