// The kanban boards as a user meets them in the window, against the real server, with Olga
// Eigen (B) beside Gina Rauch (A) as a session of its own: the list creates a board (an empty
// name is refused at the field), filters and deletes only after the confirmation. On an open
// board A drags a card to another column and B's board shows it there with the task's status
// following the column; A renames the board and B's list row follows; a column added in the
// dialog takes a card dropped before the reload, and the server holds it once. Lena Leser, who
// may only read the board, sees no edit action, and a save the server refuses shows its notice
// and the server's state. A column of two hundred cards makes the cards in view and a margin,
// none drawn through a layer, and scrolled shows its last cards; opening a board asks for it
// once.

#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "messaging/boardcolumn.h"
#include "messaging/boarditem.h"
#include "messaging/boardlistbackend.h"
#include "messaging/boardlistitem.h"
#include "messaging/mailitem.h"
#include "messaging/maillistbackend.h"
#include "messaging/openboard.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/requestcounter.h"
#include "support/requestgate.h"
#include "support/servercaughtup.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "support/viewdelegates.h"
#include "support/windowfixture.h"

#include <QJsonArray>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Faults = QStringLiteral("BoardsWindowFaults");

} // namespace

class tst_BoardsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void listCreatesFiltersAndDeletes();
    void draggedCardMovesOnTheOtherBoard();
    void renamedBoardFollowsInTheOtherList();
    void newColumnTakesACardDroppedBeforeTheReload();
    void readerSeesNoEditAction();
    void refusedMoveShowsTheNoticeAndTheServersBoard();
    void noteIsAttachedToTheBoard();
    void deletedBoardLeavesForTheList();
    void longColumnMakesTheCardsInView();
    void liftedCardShowsAboveTheOtherColumns();
    void twoUsersSavingOneBoardKeepBothChanges();
    void boardFitsTheDefaultWindow();
    void keyboardPutsOnAndMovesCards();
    void dialogsNameTheirFieldsAndEndWithTheirAction_data();
    void dialogsNameTheirFieldsAndEndWithTheirAction();

private:
    // A new board of B with the columns "Offen" (status open, holding TP) and "Review" (status
    // review, holding TQ); its guid, empty on failure.
    QString makeBoard(const QString& name, const QString& parent = QString());
    // A new board of B with these columns (the board's "boardColumns"); its guid, empty on failure.
    QString makeBoard(const QString& name, const QJsonArray& columns, const QString& parent);
    // The objectName of the list's row of that name; empty when none shows it.
    static QString rowNamed(const WindowFixture& fixture, const QString& name);
    // Logs the user in and shows the list of boards until it lists the board of that name.
    void showBoardList(WindowFixture& fixture, const QString& user, const QString& name);
    // Logs the user in and opens the board of that name from the list.
    void openBoard(WindowFixture& fixture, const QString& user, const QString& name);
    // Opens the board of that name from the list shown.
    void openListedBoard(WindowFixture& fixture, const QString& name);
    // What the page's notice says last.
    static QString notice(const WindowFixture& fixture);
    // The board the window shows.
    static OpenBoard* shownBoard(const WindowFixture& fixture);
    // The labels of a column's cards, in order.
    QStringList cardsOf(const OpenBoard* board, int column) const;
    // The board's live columns as the server holds them: "name: item labels" per column, both
    // sorted.
    QStringList storedColumns(const QString& boardGuid) const;
    int storedBoards(const QString& name) const;
    // Drags the pointer in steps, as a hand does, from the middle of one item to a point of another
    // (a card is taken by its name: its buttons take a press of their own).
    static void drag(WindowFixture& fixture, const QString& from, const QString& to, QPointF toPoint);
    // The same, the button still held at the end; the point reached, in the window.
    static QPointF pressAndMove(WindowFixture& fixture, const QString& from, const QString& to, QPointF toPoint);
    // A board of B with the columns of these names, the first holding TP and the second TQ.
    QString makeBoardWithColumns(const QString& name, const QStringList& columns);
    // The part of the item a person sees: its scene rectangle cut by every clipping item above it.
    static QRectF shownPart(const QQuickItem* item);
    // A wheel turn of one notch (vertical; horizontal with across) at a point of the window.
    static void turnWheel(QQuickWindow* window, QPointF at, Qt::KeyboardModifiers modifiers, bool across = false);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    DesktopSession m_olga;
    // The reads of a board's values and columns.
    RequestCounter m_boardReads{{{QStringLiteral("BoardServer"), QStringLiteral("BoardGetProperties")}}};
    // Holds board saves at the server, open but while a test closes it.
    RequestGate m_saves{QStringLiteral("BoardServer"), QStringLiteral("BoardSetProperties")};
};

void tst_BoardsWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    m_fixture.setup.modules = [counter = m_boardReads.factory(),
                               gate = m_saves.factory()](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
        counter(modules);
        gate(modules);
    };
    // Lena may read what lies below P, and change nothing there.
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        return account.addUser(db, QStringLiteral("leser"), {QStringLiteral("Lena"), QStringLiteral("Leser")},
                               {QStringLiteral("login")},
                               {{account.guid(QStringLiteral("P")), {QStringLiteral("read_context")}}});
    }));
    m_olga.useAccount(m_fixture.server(), QStringLiteral("owner"), TaskAccount::password());
    QVERIFY(m_olga.login());
}

void tst_BoardsWindow::cleanupTestCase()
{
    if (m_olga.session.state() == OrvoSession::LoggedIn)
        QVERIFY(m_olga.logout());
    m_fixture.stop();
}

QString tst_BoardsWindow::makeBoard(const QString& name, const QString& parent)
{
    const auto column = [this](const QString& columnName, const QString& status, const QString& task) {
        return QJsonObject{{"guid", ""},
                           {"name", columnName},
                           {"status", status},
                           {"boardColumnItems", QJsonArray{QJsonObject{{"guid", m_fixture.guid(task)}, {"entityType", "task"}}}}};
    };
    return makeBoard(name, QJsonArray{column("Offen", "open", "TP"), column("Review", "review", "TQ")}, parent);
}

QString tst_BoardsWindow::makeBoard(const QString& name, const QJsonArray& columns, const QString& parent)
{
    BoardListBackend list;
    list.setSession(&m_olga.session);
    AsyncResult* created = list.createBoard(parent, {{"name", name}, {"boardColumns", columns}});
    QString guid;
    connect(created, &AsyncResult::finished, this,
            [&guid, created] { guid = created->jsonResult().toObject().value("boardGuid").toString(); });
    static_cast<void>(outcomeOf(created, Wait));
    return guid;
}

void tst_BoardsWindow::showBoardList(WindowFixture& fixture, const QString& user, const QString& name)
{
    QVERIFY(fixture.open());
    fixture.window()->resize(1600, 900);
    QVERIFY(fixture.logInNetwork(m_fixture.server().port(), m_fixture.server().certificate().certificate(), user,
                                 TaskAccount::password()));
    fixture.click(QStringLiteral("nav.boards"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("boards.page")), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!rowNamed(fixture, name).isEmpty(), Wait);
}

void tst_BoardsWindow::openBoard(WindowFixture& fixture, const QString& user, const QString& name)
{
    showBoardList(fixture, user, name);
    if (!QTest::currentTestFailed())
        openListedBoard(fixture, name);
}

void tst_BoardsWindow::openListedBoard(WindowFixture& fixture, const QString& name)
{
    // Found by its name as a person finds it among many: the row then shows at the top.
    fixture.type(QStringLiteral("boards.filter"), name);
    QTRY_VERIFY_WITH_TIMEOUT(rowNamed(fixture, name) == QStringLiteral("boards.row.0"), Wait);
    fixture.click(rowNamed(fixture, name));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("boards.board.name")), name, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("boards.column.0.card.0")), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!shownBoard(fixture)->busyObject()->isBusy(), Wait);
}

QString tst_BoardsWindow::rowNamed(const WindowFixture& fixture, const QString& name)
{
    for (int i = 0; fixture.item(QStringLiteral("boards.row.%1").arg(i)); ++i) {
        if (fixture.text(QStringLiteral("boards.row.%1").arg(i)) == name)
            return QStringLiteral("boards.row.%1").arg(i);
    }
    return QString();
}

QString tst_BoardsWindow::notice(const WindowFixture& fixture)
{
    const QObject* toast = fixture.object(QStringLiteral("boards.notice"));
    return toast ? toast->property("text").toString() : QString();
}

OpenBoard* tst_BoardsWindow::shownBoard(const WindowFixture& fixture)
{
    QObject* view = fixture.object(QStringLiteral("boards.board"));
    return view ? view->property("board").value<OpenBoard*>() : nullptr;
}

QStringList tst_BoardsWindow::cardsOf(const OpenBoard* board, int column) const
{
    QStringList labels;
    if (BoardColumn* c = board->columnModel()->item(column)) {
        for (const BoardItem* item : c->itemModel()->items())
            labels.append(m_fixture.account.labelOf(item->guid()));
    }
    return labels;
}

QStringList tst_BoardsWindow::storedColumns(const QString& boardGuid) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    const QString linked = QStringLiteral(
        "SELECT b.guid FROM field_relative_data r JOIN entity_data a ON a.entity_id = r.entity_id"
        " JOIN entity_data b ON b.entity_id = r.field_value_id JOIN field_relative_options o ON o.id = r.field_option_id"
        " WHERE a.guid = '%1' AND o.field_value = '%2' AND b.deleted = 0 ORDER BY r.rowid");
    QStringList columns;
    for (const QString& column : m_fixture.shell(linked.arg(boardGuid, "child"))) {
        const QString name = m_fixture.cell(QStringLiteral("SELECT field_value FROM field_name_data JOIN entity_data"
                                                           " USING (entity_id) WHERE guid = '%1'").arg(column));
        QStringList items = m_fixture.shell(linked.arg(column, "related"));
        for (QString& item : items)
            item = m_fixture.account.labelOf(item);
        items.sort();
        columns.append(name + ": " + items.join(','));
    }
    columns.sort();
    return columns;
}

int tst_BoardsWindow::storedBoards(const QString& name) const
{
    // The names are the test's own, without quotes.
    return m_fixture
        .cell(QStringLiteral("SELECT count(*) FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                             " AND t.entity_type = 'board' JOIN field_name_data n ON n.entity_id = e.entity_id"
                             " WHERE e.deleted = 0 AND n.field_value = '%1'").arg(name))
        .toInt();
}

void tst_BoardsWindow::drag(WindowFixture& fixture, const QString& from, const QString& to, QPointF toPoint)
{
    const QPointF end = pressAndMove(fixture, from, to, toPoint);
    QTest::mouseRelease(fixture.window(), Qt::LeftButton, Qt::NoModifier, end.toPoint());
}

QPointF tst_BoardsWindow::pressAndMove(WindowFixture& fixture, const QString& from, const QString& to, QPointF toPoint)
{
    fixture.settle();
    QQuickItem* source = fixture.item(from);
    QQuickItem* target = fixture.item(to);
    if (!source || !target) {
        qWarning("no %s or %s", qPrintable(from), qPrintable(to));
        return QPointF();
    }
    const QPointF start = source->mapToScene(QPointF(source->width() / 2, source->height() / 2));
    const QPointF end = target->mapToScene(toPoint);
    QQuickWindow* window = fixture.window();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start.toPoint());
    const int steps = 12;
    for (int step = 1; step <= steps; ++step) {
        const QPointF at = start + (end - start) * step / steps;
        QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at.toPoint()), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
    }
    return end;
}

QString tst_BoardsWindow::makeBoardWithColumns(const QString& name, const QStringList& columns)
{
    QJsonArray made;
    for (int i = 0; i < columns.size(); ++i) {
        QJsonArray items;
        if (i < 2)
            items.append(QJsonObject{{"guid", m_fixture.guid(i == 0 ? "TP" : "TQ")}, {"entityType", "task"}});
        made.append(QJsonObject{{"guid", ""}, {"name", columns.at(i)}, {"status", ""}, {"boardColumnItems", items}});
    }
    return makeBoard(name, made, QString());
}

QRectF tst_BoardsWindow::shownPart(const QQuickItem* item)
{
    QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem* above = item->parentItem(); above; above = above->parentItem()) {
        if (above->clip())
            shown &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
    }
    return shown;
}

void tst_BoardsWindow::turnWheel(QQuickWindow* window, QPointF at, Qt::KeyboardModifiers modifiers, bool across)
{
    const QPoint notch = across ? QPoint(-120, 0) : QPoint(0, -120);
    QWheelEvent wheel(at, window->mapToGlobal(at.toPoint()), QPoint(), notch, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &wheel);
}

void tst_BoardsWindow::listCreatesFiltersAndDeletes()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    fixture.window()->resize(1600, 900);
    QVERIFY(fixture.logInNetwork(m_fixture.server().port(), m_fixture.server().certificate().certificate(),
                                 QStringLiteral("gina"), TaskAccount::password()));
    QCOMPARE(fixture.text(QStringLiteral("nav.boards")), QStringLiteral("Boards"));
    fixture.click(QStringLiteral("nav.boards"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("boards.page")), Wait);
    QCOMPARE(fixture.text(QStringLiteral("boards.create")), QStringLiteral("Neues Board"));
    QCOMPARE(fixture.text(QStringLiteral("boards.tab.active")), QStringLiteral("Aktiv"));
    QCOMPARE(fixture.text(QStringLiteral("boards.tab.archived")), QStringLiteral("Archiviert"));

    // Without a name nothing is sent; Escape leaves, Enter creates.
    fixture.click(QStringLiteral("boards.create"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("boards.boardDialog")));
    fixture.click(QStringLiteral("boards.boardDialog.save"));
    QCOMPARE(fixture.text(QStringLiteral("boards.boardDialog.name.message")),
             QStringLiteral("Bitte gib dem Board einen Namen."));
    QTest::keyClick(fixture.window(), Qt::Key_Escape);
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("boards.boardDialog")));
    fixture.click(QStringLiteral("boards.create"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("boards.boardDialog")));
    QVERIFY(fixture.text(QStringLiteral("boards.boardDialog.name.message")).isEmpty());
    fixture.type(QStringLiteral("boards.boardDialog.name"), QStringLiteral("Roadmap"));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(storedBoards(QStringLiteral("Roadmap")), 1, Wait);
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("boards.boardDialog")));
    QTRY_COMPARE_WITH_TIMEOUT(notice(fixture),
                              QStringLiteral("Neues Kanban-Board \"Roadmap\" erstellt"), Wait);
    QCOMPARE(storedBoards(QString()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!rowNamed(fixture, QStringLiteral("Roadmap")).isEmpty(), Wait);
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));

    // The server filters by the typed text.
    QVERIFY(!makeBoard(QStringLiteral("Einkauf")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!rowNamed(fixture, QStringLiteral("Einkauf")).isEmpty(), Wait);
    fixture.type(QStringLiteral("boards.filter"), QStringLiteral("Road"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("boards.row.1")), Wait);
    QCOMPARE(fixture.text(QStringLiteral("boards.row.0")), QStringLiteral("Roadmap"));
    fixture.type(QStringLiteral("boards.filter"), QString());
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("boards.row.1")), Wait);
    fixture.type(QStringLiteral("boards.filter"), QStringLiteral("Roadmap"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("boards.row.1")), Wait);

    // Deleted only once confirmed: Escape keeps the board. Asked again at once, while the first
    // question still fades out, the click waits for the window to take it, as a person's would.
    fixture.click(QStringLiteral("boards.delete.0"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("boards.deleteDialog")));
    QCOMPARE(fixture.text(QStringLiteral("boards.deleteDialog.question")),
             QStringLiteral("Soll das Board \"Roadmap\" mit seinen Spalten gelöscht werden?"));
    QTest::keyClick(fixture.window(), Qt::Key_Escape);
    fixture.click(QStringLiteral("boards.delete.0"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("boards.deleteDialog")));
    QVERIFY(serverCaughtUp(fixture.session(), Wait));
    QCOMPARE(storedBoards(QStringLiteral("Roadmap")), 1);
    fixture.click(QStringLiteral("boards.deleteDialog.confirm"));
    QTRY_COMPARE_WITH_TIMEOUT(storedBoards(QStringLiteral("Roadmap")), 0, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(notice(fixture), QStringLiteral("Kanban-Board gelöscht"),
                              Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("boards.row.0")), Wait);
    QVERIFY(fixture.logOut());
}

void tst_BoardsWindow::draggedCardMovesOnTheOtherBoard()
{
    const QString guid = makeBoard(QStringLiteral("Sprint"));
    QVERIFY(!guid.isEmpty());
    OpenBoard boardB;
    boardB.setSession(&m_olga.session);
    QVERIFY(outcomeOf(boardB.load(guid), Wait).success);
    WindowFixture fixture;
    openBoard(fixture, QStringLiteral("gina"), QStringLiteral("Sprint"));
    QCOMPARE(fixture.text(QStringLiteral("boards.column.0.title")), QStringLiteral("Offen"));
    QCOMPARE(fixture.text(QStringLiteral("boards.column.1.status")), QStringLiteral("Zur Ansicht"));
    QCOMPARE(fixture.text(QStringLiteral("boards.column.0.card.0.title")), QStringLiteral("TP"));
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));

    // The filter bar's text hides the cards whose names lack it, in any letter case.
    fixture.type(QStringLiteral("boards.board.filter.text"), QStringLiteral("tq"));
    QTRY_VERIFY(!fixture.item(QStringLiteral("boards.column.0.card.0")));
    QCOMPARE(fixture.text(QStringLiteral("boards.column.1.card.0.title")), QStringLiteral("TQ"));
    QCOMPARE(shownBoard(fixture)->filter().value("text").toString(), QStringLiteral("tq"));
    fixture.type(QStringLiteral("boards.board.filter.text"), QString());
    QTRY_VERIFY(fixture.item(QStringLiteral("boards.column.0.card.0")));

    // Dropped below the last card of "Review": at its end.
    QQuickItem* target = fixture.item(QStringLiteral("boards.column.1.cards"));
    QVERIFY(target);
    drag(fixture, QStringLiteral("boards.column.0.card.0.title"), QStringLiteral("boards.column.1.cards"),
         QPointF(target->width() / 2, target->height() - 10));
    QTRY_COMPARE_WITH_TIMEOUT(cardsOf(&boardB, 1), QStringList({"TQ", "TP"}), Wait);
    QCOMPARE(cardsOf(&boardB, 0), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.statusOf(QStringLiteral("TP")), QStringLiteral("review"), Wait);
    QCOMPARE(storedColumns(guid), QStringList({"Offen: ", "Review: TP,TQ"}));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("boards.column.1.card.1.title")), QStringLiteral("TP"), Wait);
    QVERIFY(!fixture.item(QStringLiteral("boards.column.0.card.0")));

    // Within a column: dropped onto the first card, the card takes its place.
    drag(fixture, QStringLiteral("boards.column.1.card.1.title"), QStringLiteral("boards.column.1.card.0"),
         QPointF(20, 10));
    QTRY_COMPARE_WITH_TIMEOUT(cardsOf(&boardB, 1), QStringList({"TP", "TQ"}), Wait);

    // A column header dropped on another column moves the column there.
    drag(fixture, QStringLiteral("boards.column.1.title"), QStringLiteral("boards.column.0.cards"), QPointF(40, 40));
    QTRY_COMPARE_WITH_TIMEOUT(boardB.columnModel()->item(0)->name(), QStringLiteral("Review"), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("boards.column.0.title")), QStringLiteral("Review"), Wait);

    // Taken off the board, the task may be closed right away.
    fixture.click(QStringLiteral("boards.column.0.card.0.remove"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("boards.closeTaskDialog"), Wait));
    QCOMPARE(fixture.text(QStringLiteral("boards.closeTaskDialog.question")),
             QStringLiteral("\"TP\" ist nicht mehr auf dem Board. Soll die Aufgabe abgeschlossen werden?"));
    QCOMPARE(storedColumns(guid), QStringList({"Offen: ", "Review: TQ"}));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.statusOf(QStringLiteral("TP")), QStringLiteral("closed"), Wait);

    // Put on the board from a column's search, a task takes the column's status.
    fixture.type(QStringLiteral("boards.column.0.search"), QStringLiteral("TP2"));
    const QString result = QStringLiteral("boards.column.0.result.") + m_fixture.guid(QStringLiteral("TP2"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(result), Wait);
    fixture.click(result);
    QTRY_COMPARE_WITH_TIMEOUT(storedColumns(guid), QStringList({"Offen: ", "Review: TP2,TQ"}), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.statusOf(QStringLiteral("TP2")), QStringLiteral("review"), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(cardsOf(&boardB, 0), QStringList({"TQ", "TP2"}), Wait);
}

void tst_BoardsWindow::renamedBoardFollowsInTheOtherList()
{
    const QString guid = makeBoard(QStringLiteral("Planung"));
    QVERIFY(!guid.isEmpty());
    BoardListBackend listB;
    listB.setSession(&m_olga.session);
    QVERIFY(outcomeOf(listB.load(), Wait).success);
    BoardListItem* row = nullptr;
    for (BoardListItem* item : listB.model()->items()) {
        if (item->guid() == guid)
            row = item;
    }
    QVERIFY(row);
    QTRY_COMPARE_WITH_TIMEOUT(row->name(), QStringLiteral("Planung"), Wait);
    QVERIFY(serverCaughtUp(m_olga.session, Wait));
    QSignalSpy loadedB(&listB, &BoardListBackend::loaded);

    WindowFixture fixture;
    openBoard(fixture, QStringLiteral("gina"), QStringLiteral("Planung"));
    fixture.click(QStringLiteral("boards.board.edit"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("boards.board.dialog")));
    QCOMPARE(fixture.text(QStringLiteral("boards.board.dialog.name")), QStringLiteral("Planung"));
    fixture.type(QStringLiteral("boards.board.dialog.name"), QString());
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QCOMPARE(fixture.text(QStringLiteral("boards.board.dialog.name.message")),
             QStringLiteral("Bitte gib dem Board einen Namen."));
    QVERIFY(fixture.isOpen(QStringLiteral("boards.board.dialog")));
    fixture.type(QStringLiteral("boards.board.dialog.name"), QStringLiteral("Planung 2027"));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("boards.board.dialog")), Wait);

    QTRY_COMPARE_WITH_TIMEOUT(row->name(), QStringLiteral("Planung 2027"), Wait);
    QCOMPARE(fixture.text(QStringLiteral("boards.board.name")), QStringLiteral("Planung 2027"));
    QTRY_VERIFY_WITH_TIMEOUT(listB.dirtyObject()->dirty(), Wait);
    QVERIFY(serverCaughtUp(m_olga.session, Wait));
    QCOMPARE(loadedB.count(), 0);
    QCOMPARE(storedBoards(QStringLiteral("Planung 2027")), 1);
    QCOMPARE(storedBoards(QStringLiteral("Planung")), 0);

    // A refused save keeps the dialog and its text, to be saved again.
    fixture.click(QStringLiteral("boards.board.edit"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("boards.board.dialog")));
    QCOMPARE(ServerPeer::askOn(fixture.session(), Faults, "FailNext", {{"fragment", "INSERT"}, {"count", 1}}).code, 0);
    fixture.type(QStringLiteral("boards.board.dialog.name"), QStringLiteral("Planung 2028"));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("boards.board.dialog.failure")),
                              QStringLiteral("Speichern fehlgeschlagen"), Wait);
    QCOMPARE(ServerPeer::askOn(fixture.session(), Faults, "FailNext", {{"fragment", QString()}, {"count", 0}}).code, 0);
    QVERIFY(fixture.isOpen(QStringLiteral("boards.board.dialog")));
    QCOMPARE(fixture.text(QStringLiteral("boards.board.dialog.name")), QStringLiteral("Planung 2028"));
    QCOMPARE(storedBoards(QStringLiteral("Planung 2027")), 1);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("boards.board.name")), QStringLiteral("Planung 2027"), Wait);
    fixture.click(QStringLiteral("boards.board.dialog.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("boards.board.dialog")), Wait);
    QCOMPARE(storedBoards(QStringLiteral("Planung 2028")), 1);
}

void tst_BoardsWindow::newColumnTakesACardDroppedBeforeTheReload()
{
    const QString guid = makeBoard(QStringLiteral("Neue Spalte"));
    QVERIFY(!guid.isEmpty());
    WindowFixture fixture;
    openBoard(fixture, QStringLiteral("gina"), QStringLiteral("Neue Spalte"));
    OpenBoard* board = shownBoard(fixture);
    QVERIFY(board);

    fixture.click(QStringLiteral("boards.board.addColumn"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("boards.columnDialog")));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QCOMPARE(fixture.text(QStringLiteral("boards.columnDialog.name.message")),
             QStringLiteral("Bitte gib der Spalte einen Namen."));
    QCOMPARE(board->columnModel()->rowCount(), 2);
    fixture.type(QStringLiteral("boards.columnDialog.name"), QStringLiteral("Fertig"));
    QQuickItem* status = fixture.item(QStringLiteral("boards.columnDialog.status"));
    QVERIFY(status);
    // "closed" in the dialog's list of statuses.
    status->setProperty("currentIndex", 5);
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    // Shown at once; the card is dropped into it while the server has not made it yet.
    QCOMPARE(board->columnModel()->rowCount(), 3);
    BoardColumn* done = board->columnModel()->item(2);
    QVERIFY(done->guid().isEmpty());
    QVERIFY(QMetaObject::invokeMethod(fixture.object(QStringLiteral("boards.board")), "dropCard",
                                      Q_ARG(QVariant, QVariant::fromValue(board->columnModel()->item(1))),
                                      Q_ARG(QVariant, m_fixture.guid(QStringLiteral("TQ"))),
                                      Q_ARG(QVariant, QVariant::fromValue(done)), Q_ARG(QVariant, -1)));
    QCOMPARE(cardsOf(board, 2), QStringList{"TQ"});
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("boards.columnDialog")), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!board->columnModel()->item(2)->guid().isEmpty(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!board->busyObject()->isBusy(), Wait);
    QCOMPARE(storedColumns(guid), QStringList({"Fertig: TQ", "Offen: TP", "Review: "}));
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.statusOf(QStringLiteral("TQ")), QStringLiteral("closed"), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("boards.column.2.card.0.title")), QStringLiteral("TQ"), Wait);

    // Edited and removed through the same dialog.
    fixture.click(QStringLiteral("boards.column.1.edit"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("boards.columnDialog")));
    QCOMPARE(fixture.text(QStringLiteral("boards.columnDialog.name")), QStringLiteral("Review"));
    fixture.type(QStringLiteral("boards.columnDialog.name"), QStringLiteral("Prüfung"));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("boards.columnDialog")), Wait);
    QCOMPARE(storedColumns(guid), QStringList({"Fertig: TQ", "Offen: TP", "Prüfung: "}));
    // Escape leaves the column as it was.
    fixture.click(QStringLiteral("boards.column.1.edit"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("boards.columnDialog")));
    fixture.type(QStringLiteral("boards.columnDialog.name"), QStringLiteral("Verworfen"));
    QTest::keyClick(fixture.window(), Qt::Key_Escape);
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("boards.columnDialog")));
    QCOMPARE(fixture.text(QStringLiteral("boards.column.1.title")), QStringLiteral("Prüfung"));
    fixture.click(QStringLiteral("boards.column.1.edit"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("boards.columnDialog")));
    QCOMPARE(fixture.text(QStringLiteral("boards.columnDialog.name")), QStringLiteral("Prüfung"));
    fixture.click(QStringLiteral("boards.columnDialog.remove"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("boards.columnDialog")), Wait);
    QCOMPARE(storedColumns(guid), QStringList({"Fertig: TQ", "Offen: TP"}));
}

void tst_BoardsWindow::readerSeesNoEditAction()
{
    const QString guid = makeBoard(QStringLiteral("Nur lesen"), m_fixture.guid(QStringLiteral("P")));
    QVERIFY(!guid.isEmpty());
    WindowFixture fixture;
    openBoard(fixture, QStringLiteral("leser"), QStringLiteral("Nur lesen"));
    QTRY_VERIFY_WITH_TIMEOUT(!shownBoard(fixture)->writeAccess(), Wait);
    QTRY_VERIFY(fixture.item(QStringLiteral("boards.board.readOnly"))->isVisible());
    QVERIFY(fixture.item(QStringLiteral("boards.column.0.card.0"))->isVisible());
    for (const char* action : {"boards.board.addColumn", "boards.board.edit", "boards.column.0.edit",
                               "boards.column.0.search", "boards.column.0.card.0.remove"})
        QVERIFY2(!fixture.item(QLatin1String(action))->isVisible(), action);
    QVERIFY(fixture.item(QStringLiteral("boards.column.0.card.0.open"))->isVisible());

    // A drag moves nothing.
    QQuickItem* target = fixture.item(QStringLiteral("boards.column.1.cards"));
    drag(fixture, QStringLiteral("boards.column.0.card.0.title"), QStringLiteral("boards.column.1.cards"),
         QPointF(target->width() / 2, target->height() - 10));
    QVERIFY(serverCaughtUp(fixture.session(), Wait));
    QCOMPARE(storedColumns(guid), QStringList({"Offen: TP", "Review: TQ"}));
    QCOMPARE(cardsOf(shownBoard(fixture), 0), QStringList{"TP"});
}

void tst_BoardsWindow::refusedMoveShowsTheNoticeAndTheServersBoard()
{
    const QString guid = makeBoard(QStringLiteral("Abgelehnt"));
    QVERIFY(!guid.isEmpty());
    WindowFixture fixture;
    openBoard(fixture, QStringLiteral("gina"), QStringLiteral("Abgelehnt"));
    const QString statusBefore = m_fixture.statusOf(QStringLiteral("TP"));
    QCOMPARE(ServerPeer::askOn(fixture.session(), Faults, "FailNext", {{"fragment", "INSERT"}, {"count", 1}})
                 .code,
             0);
    QQuickItem* target = fixture.item(QStringLiteral("boards.column.1.cards"));
    drag(fixture, QStringLiteral("boards.column.0.card.0.title"), QStringLiteral("boards.column.1.cards"),
         QPointF(target->width() / 2, target->height() - 10));
    QTRY_COMPARE_WITH_TIMEOUT(notice(fixture), QStringLiteral("Verschieben fehlgeschlagen"),
                              Wait);
    QCOMPARE(ServerPeer::askOn(fixture.session(), Faults, "FailNext", {{"fragment", QString()}, {"count", 0}}).code, 0);
    OpenBoard* board = shownBoard(fixture);
    QTRY_VERIFY_WITH_TIMEOUT(!board->busyObject()->isBusy(), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(cardsOf(board, 0), QStringList{"TP"}, Wait);
    QCOMPARE(cardsOf(board, 1), QStringList{"TQ"});
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("boards.column.0.card.0.title")), QStringLiteral("TP"), Wait);
    QCOMPARE(storedColumns(guid), QStringList({"Offen: TP", "Review: TQ"}));
    QCOMPARE(m_fixture.statusOf(QStringLiteral("TP")), statusBefore);
}

void tst_BoardsWindow::noteIsAttachedToTheBoard()
{
    const QString guid = makeBoard(QStringLiteral("Notizen"));
    QVERIFY(!guid.isEmpty());
    WindowFixture fixture;
    openBoard(fixture, QStringLiteral("gina"), QStringLiteral("Notizen"));
    QCOMPARE(fixture.text(QStringLiteral("boards.note.send")), QStringLiteral("Senden"));
    QVERIFY(!fixture.item(QStringLiteral("boards.note.send"))->isEnabled());

    fixture.type(QStringLiteral("boards.note.text"), QStringLiteral("Bitte bis Freitag #release"));
    fixture.click(QStringLiteral("boards.note.send"));
    // Shown on the board once the server made it, and the field is emptied.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.object(QStringLiteral("boards.message.0")), Wait);
    const auto* shown = fixture.object(QStringLiteral("boards.message.0"))->property("mail").value<MailItem*>();
    QVERIFY(shown);
    QTRY_COMPARE_WITH_TIMEOUT(shown->text(), QStringLiteral("Bitte bis Freitag #release"), Wait);
    QTRY_COMPARE(fixture.text(QStringLiteral("boards.note.text")), QString());

    // The server holds it as the board's message, for everyone who reads the board.
    MailListBackend related;
    related.setSession(&m_olga.session);
    related.setType(MailSemantics::Related);
    related.setSrcMailGuid(guid);
    QSignalSpy refreshed(&related, &MailListBackend::refreshDone);
    related.loadMailList();
    QVERIFY(refreshed.wait(Wait));
    QCOMPARE(related.items()->rowCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(related.items()->item(0)->text(), QStringLiteral("Bitte bis Freitag #release"), Wait);
}

void tst_BoardsWindow::deletedBoardLeavesForTheList()
{
    const QString guid = makeBoard(QStringLiteral("Weg damit"));
    QVERIFY(!guid.isEmpty());
    WindowFixture fixture;
    openBoard(fixture, QStringLiteral("gina"), QStringLiteral("Weg damit"));
    BoardListBackend listB;
    listB.setSession(&m_olga.session);
    QVERIFY(outcomeOf(listB.deleteBoard(guid), Wait).success);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.object(QStringLiteral("boards.board")), Wait);
    QTRY_VERIFY(fixture.item(QStringLiteral("boards.list"))->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(rowNamed(fixture, QStringLiteral("Weg damit")).isEmpty(), Wait);
}

// Two hundred cards in one column: the column makes the cards in view and its list's margin, not
// two hundred, and neither the column nor a card is drawn through a layer of its own; scrolled to
// its end the column shows the last cards with their names. Opening the board reads its values
// and its columns once each.
void tst_BoardsWindow::longColumnMakesTheCardsInView()
{
    constexpr int Cards = 200;
    QJsonArray items;
    for (int i = 0; i < Cards; ++i) {
        const QString label = QStringLiteral("Karte %1").arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY(m_fixture.addTask(label, QStringLiteral("P")));
        items.append(QJsonObject{{"guid", m_fixture.guid(label)}, {"entityType", "task"}});
    }
    const QJsonObject column{{"guid", ""}, {"name", "Stapel"}, {"status", "open"}, {"boardColumnItems", items}};
    QVERIFY(!makeBoard(QStringLiteral("Lange Spalte"), QJsonArray{column}, QString()).isEmpty());
    WindowFixture fixture;
    showBoardList(fixture, QStringLiteral("gina"), QStringLiteral("Lange Spalte"));
    QVERIFY(serverCaughtUp(fixture.session(), Wait));
    const auto reads = [this] {
        return m_boardReads.total(QStringLiteral("BoardServer"), QStringLiteral("BoardGetProperties"));
    };
    const int readsBefore = reads();
    openListedBoard(fixture, QStringLiteral("Lange Spalte"));
    QVERIFY(serverCaughtUp(fixture.session(), Wait));
    QCOMPARE(reads() - readsBefore, 2);

    const QString card = QStringLiteral("boards.column.0.card.");
    QQuickItem* list = fixture.item(QStringLiteral("boards.column.0.cards"));
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), Cards);
    fixture.settle();
    const qreal margin = list->property("cacheBuffer").toReal();
    QMap<int, QQuickItem*> made = delegatesOf(list, card);
    QVERIFY(made.contains(0));
    QVERIFY2(made.size() < Cards / 4, qPrintable(QString::number(made.size())));
    QCOMPARE(delegatesBeyond(made, list, margin), QList<int>());
    QCOMPARE(layeredItems(fixture.item(QStringLiteral("boards.column.0"))), QStringList());

    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
    fixture.settle();
    QTRY_COMPARE(fixture.text(card + QStringLiteral("199.title")), QStringLiteral("Karte 199"));
    QCOMPARE(fixture.text(card + QStringLiteral("198.title")), QStringLiteral("Karte 198"));
    QVERIFY(sceneBounds(list).intersects(sceneBounds(fixture.item(card + QStringLiteral("199")))));
    // The view keeps its current row made wherever it scrolls; every other row made is in view.
    made = delegatesOf(list, card);
    made.remove(list->property("currentIndex").toInt());
    QVERIFY2(made.size() < Cards / 4, qPrintable(QString::number(made.size())));
    QCOMPARE(delegatesBeyond(made, list, margin), QList<int>());
    QVERIFY(fixture.logOut());
}

// The card lifted by the pointer and carried over the next column shows there whole, above the
// columns, and is dropped there.
void tst_BoardsWindow::liftedCardShowsAboveTheOtherColumns()
{
    const QString guid = makeBoard(QStringLiteral("Heben"));
    QVERIFY(!guid.isEmpty());
    WindowFixture fixture;
    openBoard(fixture, QStringLiteral("gina"), QStringLiteral("Heben"));
    QQuickItem* target = fixture.item(QStringLiteral("boards.column.1.cards"));
    QVERIFY(target);
    const QPointF at = pressAndMove(fixture, QStringLiteral("boards.column.0.card.0.title"),
                                    QStringLiteral("boards.column.1.cards"), QPointF(target->width() / 2, 60));
    fixture.settle();
    QQuickItem* tile = fixture.item(QStringLiteral("boards.column.0.card.0.tile"));
    QVERIFY(tile && tile->isVisible());
    const QRectF tileRect = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()));
    QVERIFY2(tileRect.contains(at), qPrintable(QStringLiteral("the card is not under the pointer")));
    // Nothing cuts it: all of it shows over the other column.
    QCOMPARE(shownPart(tile), tileRect);
    QVERIFY(shownPart(fixture.item(QStringLiteral("boards.column.1"))).contains(at));
    QTest::mouseRelease(fixture.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(storedColumns(guid), QStringList({"Offen: ", "Review: TP,TQ"}), Wait);
}

// Gina (the window) and Olga save one board while neither has seen the other's change: both
// saves reach the server before either's push. Whichever the server takes first, the other is
// refused, reads the board again and saves its own change onto it: Olga's new column name and
// Gina's moved card both stay.
void tst_BoardsWindow::twoUsersSavingOneBoardKeepBothChanges()
{
    const QString guid = makeBoard(QStringLiteral("Zwei Hände"));
    QVERIFY(!guid.isEmpty());
    OpenBoard boardB;
    boardB.setSession(&m_olga.session);
    QVERIFY(outcomeOf(boardB.load(guid), Wait).success);
    WindowFixture fixture;
    openBoard(fixture, QStringLiteral("gina"), QStringLiteral("Zwei Hände"));

    m_saves.close();
    // Open again however the test ends: a held request would hold the logout at the end.
    const auto reopen = qScopeGuard([this] { m_saves.open(); });
    AsyncResult* renamed = boardB.setColumnValues(boardB.columnModel()->item(1), {{"name", "Prüfung"}});
    QTRY_COMPARE_WITH_TIMEOUT(m_saves.held(), 1, Wait);
    QQuickItem* target = fixture.item(QStringLiteral("boards.column.1.cards"));
    drag(fixture, QStringLiteral("boards.column.0.card.0.title"), QStringLiteral("boards.column.1.cards"),
         QPointF(target->width() / 2, target->height() - 10));
    QTRY_COMPARE_WITH_TIMEOUT(m_saves.held(), 2, Wait);
    m_saves.open();

    QVERIFY(outcomeOf(renamed, Wait).success);
    QTRY_COMPARE_WITH_TIMEOUT(storedColumns(guid), QStringList({"Offen: ", "Prüfung: TP,TQ"}), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!shownBoard(fixture)->busyObject()->isBusy() && !boardB.busyObject()->isBusy(), Wait);
    QCOMPARE(storedColumns(guid), QStringList({"Offen: ", "Prüfung: TP,TQ"}));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("boards.column.1.title")), QStringLiteral("Prüfung"), Wait);
    QCOMPARE(cardsOf(shownBoard(fixture), 1), QStringList({"TQ", "TP"}));
    QTRY_COMPARE_WITH_TIMEOUT(cardsOf(&boardB, 1), QStringList({"TQ", "TP"}), Wait);
    QCOMPARE(notice(fixture), QString());
}

// At the default size a board of three columns shows every column's head and buttons; one of
// six shows its scroll bar, and the wheel with Shift (over a card list too) or turned sideways
// brings the last column into view.
void tst_BoardsWindow::boardFitsTheDefaultWindow()
{
    QVERIFY(!makeBoardWithColumns(QStringLiteral("Drei"), {"Offen", "In Arbeit", "Fertig"}).isEmpty());
    QVERIFY(!makeBoardWithColumns(QStringLiteral("Sechs"), {"Eins", "Zwei", "Drei", "Vier", "Fünf", "Sechs"}).isEmpty());
    WindowFixture fixture;
    openBoard(fixture, QStringLiteral("gina"), QStringLiteral("Drei"));
    fixture.window()->resize(1152, 720);
    fixture.settle();
    QQuickItem* columns = fixture.item(QStringLiteral("boards.columns"));
    const QRectF view = shownPart(columns);
    for (int i = 0; i < 3; ++i) {
        for (const QString& part : {QStringLiteral("title"), QStringLiteral("edit")}) {
            const QString name = QStringLiteral("boards.column.%1.%2").arg(i).arg(part);
            QQuickItem* item = fixture.item(name);
            QVERIFY2(item, qPrintable(name));
            const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(view.contains(rect), qPrintable(name));
        }
    }
    QCOMPARE(fixture.text(QStringLiteral("boards.column.2.title")), QStringLiteral("Fertig"));
    QVERIFY2(fixture.cutOffControls().isEmpty(), qPrintable(fixture.cutOffControls().join(", ")));

    fixture.click(QStringLiteral("boards.back"));
    QTRY_VERIFY(fixture.item(QStringLiteral("boards.list"))->isVisible());
    openListedBoard(fixture, QStringLiteral("Sechs"));
    fixture.settle();
    columns = fixture.item(QStringLiteral("boards.columns"));
    QQuickItem* bar = fixture.item(QStringLiteral("boards.columns.scrollBar"));
    QVERIFY(bar && bar->isVisible());
    QTRY_COMPARE(bar->property("policy").toInt(), int(Qt::ScrollBarAlwaysOn));
    QVERIFY(bar->property("size").toReal() < 1.0);
    // The last column's head shows once the board is scrolled to its end.
    const auto lastShown = [&] {
        QQuickItem* last = fixture.item(QStringLiteral("boards.column.5.edit"));
        return columns->property("atXEnd").toBool() && last
               && shownPart(columns).contains(last->mapRectToScene(QRectF(0, 0, last->width(), last->height())));
    };
    QVERIFY(!lastShown());
    // Over a card list, Shift turns the wheel sideways.
    QQuickItem* cards = fixture.item(QStringLiteral("boards.column.0.card.0"));
    const QPointF overCards = cards->mapToScene(QPointF(cards->width() / 2, cards->height() / 2));
    const qreal before = columns->property("contentX").toReal();
    turnWheel(fixture.window(), overCards, Qt::ShiftModifier);
    QTRY_VERIFY(columns->property("contentX").toReal() > before);
    // Turned sideways (a touchpad), without a key.
    for (int i = 0; i < 40 && !columns->property("atXEnd").toBool(); ++i)
        turnWheel(fixture.window(), overCards, Qt::NoModifier, true);
    fixture.settle();
    QVERIFY(lastShown());
}

// By keyboard alone: Enter puts the marked search result on the board (Down marks the next), and
// a card's menu moves it to another column, which the server holds.
void tst_BoardsWindow::keyboardPutsOnAndMovesCards()
{
    const QString guid = makeBoardWithColumns(QStringLiteral("Tasten"), {"Offen", "Review", "Fertig"});
    QVERIFY(!guid.isEmpty());
    WindowFixture fixture;
    openBoard(fixture, QStringLiteral("gina"), QStringLiteral("Tasten"));
    fixture.type(QStringLiteral("boards.column.2.search"), QStringLiteral("TP2"));
    const QString result = QStringLiteral("boards.column.2.result.") + m_fixture.guid(QStringLiteral("TP2"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(result), Wait);
    QTRY_VERIFY(fixture.item(result)->property("highlighted").toBool());
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(storedColumns(guid), QStringList({"Fertig: TP2", "Offen: TP", "Review: TQ"}), Wait);
    QCOMPARE(fixture.text(QStringLiteral("boards.column.2.search")), QString());

    // The menu offers the other columns; the card goes to the end of the chosen one.
    fixture.click(QStringLiteral("boards.column.0.card.0.menu"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("boards.cardMenu")));
    QVERIFY(!fixture.item(QStringLiteral("boards.cardMenu.moveTo.0"))->isVisible());
    QCOMPARE(fixture.text(QStringLiteral("boards.cardMenu.moveTo.1")), QStringLiteral("Verschieben nach Review"));
    QCOMPARE(fixture.text(QStringLiteral("boards.cardMenu.moveTo.2")), QStringLiteral("Verschieben nach Fertig"));
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));
    // Its entries read whole.
    QVERIFY2(fixture.cutOffControls().isEmpty(), qPrintable(fixture.cutOffControls().join(", ")));
    // Down to the second entry shown, and Enter.
    QTest::keyClick(fixture.window(), Qt::Key_Down);
    QTest::keyClick(fixture.window(), Qt::Key_Down);
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(storedColumns(guid), QStringList({"Fertig: TP,TP2", "Offen: ", "Review: TQ"}), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("boards.column.2.card.1.title")), QStringLiteral("TP"), Wait);
    // Saved and read again, the columns without a colour still show none (no black stripe).
    for (const char* stripe : {"boards.column.0.color", "boards.column.1.color", "boards.column.2.color"})
        QVERIFY2(!fixture.item(QLatin1String(stripe))->isVisible(), stripe);
}

void tst_BoardsWindow::dialogsNameTheirFieldsAndEndWithTheirAction_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("description");
    QTest::newRow("column") << "boards.column.0.edit" << "boards.columnDialog" << "boards.columnDialog.save"
                            << "boards.columnDialog.description";
    QTest::newRow("new column") << "boards.board.addColumn" << "boards.columnDialog" << "boards.columnDialog.save"
                                << "boards.columnDialog.description";
    QTest::newRow("board") << "boards.board.edit" << "boards.board.dialog" << "boards.board.dialog.save"
                           << "boards.board.dialog.description";
    QTest::newRow("close task") << "boards.column.0.card.0.remove" << "boards.closeTaskDialog"
                                << "boards.closeTaskDialog.close" << "";
}

// Every dialog of the boards ends with its action, highlighted, cancelling before it; its
// description field says what it takes. A board without a colour shows no colour dot in the list.
void tst_BoardsWindow::dialogsNameTheirFieldsAndEndWithTheirAction()
{
    QFETCH(QString, opener);
    QFETCH(QString, dialog);
    QFETCH(QString, action);
    QFETCH(QString, description);
    const QString name = QStringLiteral("Dialoge ") + QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(!makeBoard(name).isEmpty());
    WindowFixture fixture;
    showBoardList(fixture, QStringLiteral("gina"), name);
    const QString row = rowNamed(fixture, name);
    QVERIFY(!fixture.item(row + QStringLiteral(".color"))->isVisible());
    openListedBoard(fixture, name);

    fixture.click(opener);
    QVERIFY(fixture.waitUntilOpened(dialog, Wait));
    QQuickItem* affirmative = fixture.item(action);
    QVERIFY(affirmative->property("highlighted").toBool());
    const qreal actionX = affirmative->mapToScene(QPointF(0, 0)).x();
    QStringList later;
    fixture.walk([&](QQuickItem* item) {
        if (item != affirmative && item->isVisible() && item->inherits("QQuickAbstractButton")
            && item->parentItem() == affirmative->parentItem() && item->mapToScene(QPointF(0, 0)).x() > actionX)
            later << item->objectName();
    });
    QCOMPARE(later, QStringList());
    if (!description.isEmpty()) {
        QQuickItem* field = fixture.item(description + QStringLiteral(".text"));
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("Beschreibung (optional)"));
    }
    QTest::keyClick(fixture.window(), Qt::Key_Escape);
    QTRY_VERIFY(!fixture.isOpen(dialog));
}

QTEST_MAIN(tst_BoardsWindow)
#include "tst_boardswindow.moc"
