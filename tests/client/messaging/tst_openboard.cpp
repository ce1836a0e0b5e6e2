// Kanban boards of two users on one real server: Gina Rauch (A) and Olga Eigen (B) may write
// everywhere, Anna Berg only below the project P, so not on boards. A's edits reach B's open board and B's board list through
// the pushes; the server's tables, read with the sqlite3 shell, show what a save wrote; a save
// the server refuses reports its notice and the board shows the server's state again.

#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "session/boardcache.h"
#include "messaging/boardcolumn.h"
#include "messaging/boarditem.h"
#include "messaging/boardlistbackend.h"
#include "messaging/boardlistitem.h"
#include "messaging/openboard.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/servercaughtup.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
// The name under which initTestCase() registers the fault module and fail() addresses it; both
// have to use the same one.
const QString Faults = QStringLiteral("BoardFaults");

// Whether every result succeeded. Waited for together: a result deletes itself once finished.
bool allSucceed(const QList<AsyncResult*>& results)
{
    // Receiver of the connections below. It goes with the function, so a result that finishes
    // after the wait has timed out no longer writes to the counters, which are locals captured by
    // reference.
    QObject context;
    int succeeded = 0;
    int finished = 0;
    for (AsyncResult* result : results) {
        QObject::connect(result, &AsyncResult::finished, &context, [&, result] {
            ++finished;
            succeeded += result->isSuccess() ? 1 : 0;
        });
    }
    // The outcome of the wait needs no check of its own: a result still pending is not counted as
    // succeeded. With two results, one good and one pending at the timeout, 1 == 2 gives false. An
    // empty list gives true at once.
    static_cast<void>(QTest::qWaitFor([&] { return finished == results.size(); }, Wait));
    return succeeded == results.size();
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one server, its tasks and
// the logged-in sessions. A test therefore makes its own board, but a change to a task such as
// TP's status or tags is still there for the tests after it.
class tst_OpenBoard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void cacheSharesOneRecordPerBoard();
    void renameReachesOtherListThroughTheCache();
    void listReloadKeepsItsRows();
    void draggedCardMovesOnTheOtherBoard();
    void newColumnWithCardBeforeReloadIsMadeOnce();
    void editsDuringASaveAreSavedTogetherAfterTheReload();
    void editDuringAPushedReloadKeepsTheOtherUsersChange();
    void refusedSaveShowsTheServersBoard_data();
    void refusedSaveShowsTheServersBoard();
    void readerMayNotEdit();
    // Before the tests that end the administrator's connection, whose peer sets the cards' values.
    void filterChoicesAreWhatTheCardsCarry();
    void pushModulesAreRenewedAtLogin();
    void reconnectReloadsTheOpenBoardAndList();

private:
    // The user must be one that initTestCase() logged in: at() throws on another name instead of
    // adding an empty entry.
    OrvoSession& session(const QString& user) { return m_sessions.at(user)->session; }
    // A new board of A with the columns "Offen" (status open, holding TP) and "Review" (status
    // review, holding TQ); its guid, empty on failure.
    QString makeBoard(const QString& name);
    static bool opened(OpenBoard& board, const QString& guid);
    // Waits in the event loop, so answers and pushes are handled meanwhile; false when the board
    // is still busy after Wait.
    static bool idle(OpenBoard& board) { return QTest::qWaitFor([&] { return !board.busyObject()->isBusy(); }, Wait); }
    static QStringList itemsOf(const OpenBoard& board, int column);
    // The board's live columns as the server holds them: "name: item labels" per column, both
    // sorted (the stored order is the order store's; a fresh load shows it).
    QStringList storedColumns(const QString& boardGuid) const;
    void fail(const QString& user, const QString& fragment, int count);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    // Keyed by login name. The sessions are held by unique_ptr, which std::map can take and QMap,
    // needing copyable values, cannot. "admin" is not among them: that connection belongs to the
    // fixture.
    std::map<QString, std::unique_ptr<DesktopSession>> m_sessions;
};

// The user folders are redirected before the first session is made, and the fixture's setup is
// filled in before start(). A check that fails here leaves the function, and Qt Test then runs
// none of the tests.
void tst_OpenBoard::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    // The administrator's connection is opened by the fixture; filterChoicesAreWhatTheCardsCarry()
    // sets the tasks' values and tags through it.
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    m_fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
    };
    QVERIFY(m_fixture.start());
    for (const QString& user : {QStringLiteral("gina"), QStringLiteral("owner"), QStringLiteral("aberg")}) {
        auto desktop = std::make_unique<DesktopSession>();
        desktop->useAccount(m_fixture.server(), user, TaskAccount::password());
        QVERIFY2(desktop->login(), qPrintable(user));
        m_sessions[user] = std::move(desktop);
    }
}

// The sessions go while their server still runs, then the server is stopped.
void tst_OpenBoard::cleanupTestCase()
{
    m_sessions.clear();
    m_fixture.stop();
}

// Makes the board through a list backend of its own that lives as long as the call. Callers have
// to check the guid, since no other sign of a failed create reaches them.
QString tst_OpenBoard::makeBoard(const QString& name)
{
    const auto column = [this](const QString& columnName, const QString& status, const QString& task) {
        // A new column has no guid yet and sends an empty one; the card names an existing task by
        // its real guid, looked up from the fixture's short name.
        return QJsonObject{{"guid", ""},
                           {"name", columnName},
                           {"status", status},
                           {"boardColumnItems", QJsonArray{QJsonObject{{"guid", m_fixture.guid(task)}, {"entityType", "task"}}}}};
    };
    BoardListBackend list;
    list.setSession(&session("gina"));
    AsyncResult* created = list.createBoard(QString(), {{"name", name},
                                                        {"boardColumns", QJsonArray{column("Offen", "open", "TP"),
                                                                                    column("Review", "review", "TQ")}}});
    QString guid;
    // Connected before the wait, because the result deletes itself once finished and its JSON can
    // be read no later than in this handler. An answer without "boardGuid" leaves the guid empty.
    connect(created, &AsyncResult::finished, this,
            [&guid, created] { guid = created->jsonResult().toObject().value("boardGuid").toString(); });
    static_cast<void>(outcomeOf(created, Wait));
    return guid;
}

// The board needs its session before this is called. True means that the load succeeded and that
// nothing is under way on the board any more, so a test can start its edits from a settled state;
// a failed load returns without the second wait.
bool tst_OpenBoard::opened(OpenBoard& board, const QString& guid)
{
    const AsyncOutcome loaded = outcomeOf(board.load(guid), Wait);
    return loaded.success && idle(board);
}

QStringList tst_OpenBoard::itemsOf(const OpenBoard& board, int column)
{
    QStringList guids;
    // A column that does not exist gives an empty list, just like a column without cards. Where
    // the difference matters, the test has to look at the column count too.
    if (BoardColumn* c = board.columnModel()->item(column)) {
        for (const BoardItem* item : c->itemModel()->items())
            guids.append(item->guid());
    }
    return guids;
}

// Reads the tables in two steps with one statement: the board's "child" links give its columns, a
// column's "related" links give its cards. Deleted entities are left out. A board fresh from
// makeBoard() reads as "Offen: TP" and "Review: TQ".
QStringList tst_OpenBoard::storedColumns(const QString& boardGuid) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    const QString linked = QStringLiteral(
        "SELECT b.guid FROM field_relative_data r JOIN entity_data a ON a.entity_id = r.entity_id"
        " JOIN entity_data b ON b.entity_id = r.field_value_id JOIN field_relative_options o ON o.id = r.field_option_id"
        " WHERE a.guid = '%1' AND o.field_value = '%2' AND b.deleted = 0 ORDER BY r.rowid");
    QStringList columns;
    // Both values go in with a single arg() call, which fills %1 and %2 in one pass and leaves the
    // template unchanged for use with each column below.
    for (const QString& column : m_fixture.shell(linked.arg(boardGuid, "child"))) {
        const QString name = m_fixture.cell(QStringLiteral("SELECT field_value FROM field_name_data JOIN entity_data"
                                                           " USING (entity_id) WHERE guid = '%1'").arg(column));
        QStringList items = m_fixture.shell(linked.arg(column, "related"));
        for (QString& item : items)
            item = m_fixture.account.labelOf(item);
        // Sorted after the guids have become labels: guids differ from run to run, so sorting them
        // would give no order a test could expect.
        items.sort();
        // A column without cards keeps the separator and its blank, so the expected text is
        // "Offen: " and not "Offen".
        columns.append(name + ": " + items.join(','));
    }
    columns.sort();
    return columns;
}

// Asks the fault module on the user's own session to fail statements containing the fragment. A
// QCOMPARE that fails in here leaves this helper alone; the calling test runs on with the failure
// recorded.
void tst_OpenBoard::fail(const QString& user, const QString& fragment, int count)
{
    QCOMPARE(ServerPeer::askOn(session(user), Faults, "FailNext", {{"fragment", fragment}, {"count", count}}).code, 0);
}

void tst_OpenBoard::cacheSharesOneRecordPerBoard()
{
    const QString guid = makeBoard("Geteilt");
    QVERIFY(!guid.isEmpty());
    BoardCache* cache = session("owner").boardCache();
    // The record can be had before its name is known, so the name is waited for below, while the
    // second aquire() must give the very same record at once.
    const QSharedPointer<SharedBoardData> first = cache->aquire(guid, true);
    QCOMPARE(cache->aquire(guid, false), first);
    QTRY_COMPARE_WITH_TIMEOUT(first->name(), QStringLiteral("Geteilt"), Wait);
    // Private records are neither stored nor shared.
    const QSharedPointer<SharedBoardData> own = cache->aquire(QString(), true);
    // The first private record is still held by "own", so the two pointers differ because there
    // are two records, not by chance of memory reuse.
    QVERIFY(own != cache->aquire(QString(), true));
    QVERIFY(own->name().isEmpty());

    // A logout detaches the records that holders keep; the next login makes new ones.
    QVERIFY(m_sessions.at("owner")->logout());
    QVERIFY(!cache->contains(guid));
    QCOMPARE(first->name(), QStringLiteral("Geteilt"));
    QVERIFY(m_sessions.at("owner")->login());
    // "first" keeps the old record alive, so a new one cannot come to lie at its address and the
    // comparison really tells old from new.
    QVERIFY(cache->aquire(guid, true) != first);
}

void tst_OpenBoard::renameReachesOtherListThroughTheCache()
{
    const QString guid = makeBoard("Planung");
    QVERIFY(!guid.isEmpty());
    BoardListBackend listB;
    listB.setSession(&session("owner"));
    QVERIFY(outcomeOf(listB.load(), Wait).success);
    BoardListItem* row = nullptr;
    // The row is looked up by guid because the boards of earlier tests are in the list too. The
    // pointer is kept: the rename must show on this same row object.
    for (BoardListItem* item : listB.model()->items()) {
        if (item->guid() == guid)
            row = item;
    }
    QVERIFY(row);
    QTRY_COMPARE_WITH_TIMEOUT(row->name(), QStringLiteral("Planung"), Wait);
    BoardListBackend listA;
    listA.setSession(&session("gina"));
    QVERIFY(outcomeOf(listA.load(), Wait).success);
    // Both sessions first take in the pushes of making the board; otherwise a reload caused by
    // those would be counted by the spies below.
    QVERIFY(serverCaughtUp(session("owner"), Wait));
    QVERIFY(serverCaughtUp(session("gina"), Wait));

    QSignalSpy loadedA(&listA, &BoardListBackend::loaded);
    QSignalSpy loadedB(&listB, &BoardListBackend::loaded);
    OpenBoard board;
    board.setSession(&session("gina"));
    QVERIFY(opened(board, guid));
    // Setting the name changes the open board alone; save() is what sends it to the server, whose
    // push then reaches B.
    board.boardItem()->setName("Planung 2027");
    QVERIFY(outcomeOf(board.save(), Wait).success);

    // B's row takes the new name and B's list is marked dirty, both without a reload: loadedB is
    // still 0 once the server's pushes to B have been handled.
    QTRY_COMPARE_WITH_TIMEOUT(row->name(), QStringLiteral("Planung 2027"), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(listB.dirtyObject()->dirty(), Wait);
    // The user's own change reloads the own list (it moves the board in the user's order).
    QTRY_VERIFY_WITH_TIMEOUT(loadedA.count() >= 1, Wait);
    QVERIFY(serverCaughtUp(session("owner"), Wait));
    QCOMPARE(loadedB.count(), 0);
    // The row found before the rename is still in the model, exactly once.
    QCOMPARE(listB.model()->items().count(row), 1);
}

void tst_OpenBoard::listReloadKeepsItsRows()
{
    QVERIFY(!makeBoard("Bleibt").isEmpty());
    // A session of its own, since the test ends with a logout that the shared session of "gina"
    // should not go through.
    DesktopSession desktop;
    desktop.useAccount(m_fixture.server(), "gina", TaskAccount::password());
    QVERIFY(desktop.login());
    BoardListBackend list;
    list.setSession(&desktop.session);
    QVERIFY(outcomeOf(list.load(), Wait).success);
    // A copy of the row pointers, so the comparison after the reload proves that the same objects
    // are still there in the same order.
    const QVector<BoardListItem*> rows = list.model()->items();
    QVERIFY(!rows.isEmpty());
    QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(list.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy dataChanged(list.model(), &QAbstractItemModel::dataChanged);
    QVERIFY(outcomeOf(list.load(), Wait).success);
    QCOMPARE(list.model()->items(), rows);
    QCOMPARE(inserted.count() + removed.count(), 0);
    // The reload updates each row in place and announces it by itself: three boards give three
    // signals, with no row inserted or removed.
    QCOMPARE(dataChanged.count(), rows.size());

    // Archived boards are listed apart.
    list.setArchived(true);
    QVERIFY(outcomeOf(list.load(), Wait).success);
    // None of the tests archives a board, so the archived list is empty.
    QCOMPARE(list.model()->rowCount(), 0);
    list.setArchived(false);
    QVERIFY(outcomeOf(list.load(), Wait).success);

    // A logout empties the list quietly: an emptied parent must not reload it.
    list.setParentGuid(m_fixture.guid("P"));
    // Setting the parent may start a load; it has to be over before the logout, which is the step
    // under test.
    QVERIFY(QTest::qWaitFor([&] { return !list.busyObject()->isBusy(); }, Wait));
    // Made after setParentGuid(), so it would count a signal from the logout alone. The parent is
    // empty afterwards although no change was announced.
    QSignalSpy parentChanged(&list, &BoardListBackend::parentGuidChanged);
    QVERIFY(desktop.logout());
    QCOMPARE(list.model()->rowCount(), 0);
    QVERIFY(list.parentGuid().isEmpty());
    QCOMPARE(parentChanged.count(), 0);
}

void tst_OpenBoard::draggedCardMovesOnTheOtherBoard()
{
    const QString guid = makeBoard("Sprint");
    QVERIFY(!guid.isEmpty());
    OpenBoard boardA, boardB;
    boardA.setSession(&session("gina"));
    boardB.setSession(&session("owner"));
    QVERIFY(opened(boardA, guid));
    QVERIFY(opened(boardB, guid));
    // B has taken in the pushes of making the board, so the change seen later comes from A's move.
    QVERIFY(serverCaughtUp(session("owner"), Wait));
    QCOMPARE(itemsOf(boardB, 0), QStringList{m_fixture.guid("TP")});
    QCOMPARE(boardB.columnModel()->item(0)->itemModel()->item(0)->refProps().value("name").toString(),
             QStringLiteral("TP"));

    BoardColumn* open = boardA.columnModel()->item(0);
    BoardColumn* review = boardA.columnModel()->item(1);
    // Row 0 of "Offen" goes to row 0 of "Review", in front of the card already there: TP, TQ.
    AsyncResult* moved = boardA.moveBoardItem(open, review, 0, 0);
    // Shown at once, before the server answers.
    QCOMPARE(itemsOf(boardA, 1), QStringList({m_fixture.guid("TP"), m_fixture.guid("TQ")}));
    QVERIFY(outcomeOf(moved, Wait).success);
    // The move and the task's status are two requests. The task takes the status of the column it
    // now lies in, here "review", through this second call.
    QVERIFY(outcomeOf(review->syncTaskStatus(m_fixture.guid("TP")), Wait).success);

    QTRY_COMPARE_WITH_TIMEOUT(itemsOf(boardB, 1), QStringList({m_fixture.guid("TP"), m_fixture.guid("TQ")}), Wait);
    QCOMPARE(itemsOf(boardB, 0), QStringList());
    QCOMPARE(m_fixture.statusOf("TP"), QStringLiteral("review"));
    QCOMPARE(storedColumns(guid), QStringList({"Offen: ", "Review: TP,TQ"}));
    QVERIFY(serverCaughtUp(session("owner"), Wait));
    // A board loaded anew shows the stored order of the cards, which storedColumns() sorts away.
    OpenBoard fresh;
    fresh.setSession(&session("owner"));
    QVERIFY(opened(fresh, guid));
    QCOMPARE(itemsOf(fresh, 1), QStringList({m_fixture.guid("TP"), m_fixture.guid("TQ")}));

    // A column without status leaves the task as it is.
    review->setTaskStatus(TaskSemantics::None);
    QVERIFY(outcomeOf(review->syncTaskStatus(m_fixture.guid("TQ")), Wait).success);
    // TQ has lain in "Review" since the board was made but was not synced while that column had a
    // status, so it is still open.
    QCOMPARE(m_fixture.statusOf("TQ"), QStringLiteral("open"));
    // A guid the server does not know.
    QVERIFY(!outcomeOf(open->syncTaskStatus(TaskServerFixture::unknownGuid()), Wait).success);
}

void tst_OpenBoard::newColumnWithCardBeforeReloadIsMadeOnce()
{
    const QString guid = makeBoard("Neue Spalte");
    QVERIFY(!guid.isEmpty());
    OpenBoard board;
    board.setSession(&session("gina"));
    QVERIFY(opened(board, guid));

    // The new column goes behind the two existing ones, so it is column 2. Its status is given as
    // the text "closed" and read back as TaskSemantics::Closed.
    AsyncResult* added = board.addBoardColumn({{"name", "Fertig"}, {"taskStatusString", "closed"}});
    BoardColumn* done = board.columnModel()->item(2);
    QVERIFY(done->guid().isEmpty());
    QCOMPARE(done->taskStatus(), TaskSemantics::Closed);
    // Dropped while the column's save is under way and before the reload gave it a guid.
    AsyncResult* dropped = board.moveBoardItem(board.columnModel()->item(1), done, 0, -1);
    QCOMPARE(itemsOf(board, 2), QStringList{m_fixture.guid("TQ")});
    // Both results are waited for together; waiting for one first could let the other finish and
    // delete itself unseen.
    QVERIFY(allSucceed({added, dropped}));
    QVERIFY(idle(board));

    // One "Fertig" with the card in it: the save for the drop must not make the column a second
    // time, nor lose the card dropped on a column without a guid.
    QCOMPARE(storedColumns(guid), QStringList({"Fertig: TQ", "Offen: TP", "Review: "}));
    QCOMPARE(board.columnModel()->rowCount(), 3);
    // The column is asked for anew, so the test does not depend on "done" outliving the reload.
    QVERIFY(!board.columnModel()->item(2)->guid().isEmpty());
    QCOMPARE(itemsOf(board, 2), QStringList{m_fixture.guid("TQ")});
    QVERIFY(board.isReferencedGuidKnown(m_fixture.guid("TQ")));
}

void tst_OpenBoard::editsDuringASaveAreSavedTogetherAfterTheReload()
{
    const QString guid = makeBoard("Viele");
    QVERIFY(!guid.isEmpty());
    OpenBoard board;
    board.setSession(&session("gina"));
    QVERIFY(opened(board, guid));
    QSignalSpy loaded(&board, &OpenBoard::loaded);

    // The first leaves at once; the others wait for it and its reload, and leave as one save.
    AsyncResult* first = board.moveBoardColumn(0, 1);
    AsyncResult* second = board.addBoardItem(board.columnModel()->item(0), m_fixture.guid("TP2"), 0);
    AsyncResult* third = board.removeBoardItem(board.columnModel()->item(1),
                                               board.columnModel()->item(1)->itemModel()->item(0));
    QCOMPARE(itemsOf(board, 0), QStringList({m_fixture.guid("TP2"), m_fixture.guid("TQ")}));
    QCOMPARE(itemsOf(board, 1), QStringList());
    QVERIFY(allSucceed({first, second, third}));
    QVERIFY(idle(board));
    QCOMPARE(storedColumns(guid), QStringList({"Offen: ", "Review: TP2,TQ"}));
    OpenBoard fresh;
    fresh.setSession(&session("owner"));
    QVERIFY(opened(fresh, guid));
    // The order of the columns is checked on a fresh board, because storedColumns() sorts them.
    QCOMPARE(fresh.columnModel()->item(0)->name(), QStringLiteral("Review"));
    QCOMPARE(itemsOf(fresh, 0), QStringList({m_fixture.guid("TP2"), m_fixture.guid("TQ")}));
    // Counted since the board was opened: at least the reload after the first save and the one
    // after the joint save.
    QVERIFY(loaded.count() >= 2);
    QCOMPARE(itemsOf(board, 0), QStringList({m_fixture.guid("TP2"), m_fixture.guid("TQ")}));

    // Putting a card that is on the board already moves it: one card per task.
    QVERIFY(outcomeOf(board.addBoardItem(board.columnModel()->item(1), m_fixture.guid("TQ")), Wait).success);
    QVERIFY(idle(board));
    QCOMPARE(storedColumns(guid), QStringList({"Offen: TQ", "Review: TP2"}));
    // Neither column may be null.
    QVERIFY(!outcomeOf(board.moveBoardItem(nullptr, board.columnModel()->item(0), 0, 0), Wait).success);
}

void tst_OpenBoard::editDuringAPushedReloadKeepsTheOtherUsersChange()
{
    const QString guid = makeBoard("Zwei Hände");
    QVERIFY(!guid.isEmpty());
    OpenBoard boardA, boardB;
    boardA.setSession(&session("gina"));
    boardB.setSession(&session("owner"));
    QVERIFY(opened(boardA, guid));
    QVERIFY(opened(boardB, guid));
    // B's move of TP to "Review" is finished on the server before A does anything.
    QVERIFY(outcomeOf(boardB.moveBoardItem(boardB.columnModel()->item(0), boardB.columnModel()->item(1), 0, -1), Wait)
                .success);

    // A's edit comes while the reload for B's change is under way: it waits for the reload and
    // is applied to the board the server holds, so B's move survives A's save.
    boardA.onPushBoardModified(guid, m_fixture.guid("owner"));
    BoardColumn* review = boardA.columnModel()->item(1);
    // Row 0 of "Review" on A's board is TQ. Had A's save written the board as A saw it, TP would
    // be back in "Offen" and "Review" empty; the stored "Review: TP" shows both changes kept.
    QVERIFY(allSucceed({boardA.removeBoardItem(review, review->itemModel()->item(0))}));
    QVERIFY(idle(boardA));
    QCOMPARE(storedColumns(guid), QStringList({"Offen: ", "Review: TP"}));
    QCOMPARE(itemsOf(boardA, 1), QStringList{m_fixture.guid("TP")});
}

// "edit" picks the branch in the test; "notice" is the exact text that editFailed must carry for
// it.
void tst_OpenBoard::refusedSaveShowsTheServersBoard_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("notice");
    QTest::newRow("move") << "move" << "Verschieben fehlgeschlagen";
    QTest::newRow("add") << "add" << "Hinzufügen fehlgeschlagen";
    QTest::newRow("remove") << "remove" << "Entfernen fehlgeschlagen";
}

void tst_OpenBoard::refusedSaveShowsTheServersBoard()
{
    QFETCH(QString, edit);
    QFETCH(QString, notice);
    const QString guid = makeBoard("Abgelehnt " + edit);
    QVERIFY(!guid.isEmpty());
    OpenBoard board;
    board.setSession(&session("gina"));
    QVERIFY(opened(board, guid));
    QSignalSpy failed(&board, &OpenBoard::editFailed);
    BoardColumn* open = board.columnModel()->item(0);
    BoardColumn* review = board.columnModel()->item(1);

    // Armed after the board has been made and opened, so that the failure meets the edit and is
    // not used up by the preparation.
    fail("gina", "INSERT", 1);
    AsyncResult* result = nullptr;
    if (edit == "move")
        result = board.moveBoardItem(open, review, 0, 0);
    else if (edit == "add")
        result = board.addBoardItem(open, m_fixture.guid("TP2"));
    else
        result = board.removeBoardItem(review, review->itemModel()->item(0));
    const AsyncOutcome outcome = outcomeOf(result, Wait);
    // Taken back before the checks, since a failed check leaves the test at once and a failure
    // still armed could then hit a later test.
    fail("gina", QString(), 0);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), notice);

    // The edit was shown before the refusal; after "move", for example, "Offen" was empty. Once
    // the board is idle it must again agree with the tables, which still hold TP and TQ in their
    // old columns.
    QVERIFY(idle(board));
    QCOMPARE(storedColumns(guid), QStringList({"Offen: TP", "Review: TQ"}));
    QCOMPARE(itemsOf(board, 0), QStringList{m_fixture.guid("TP")});
    QCOMPARE(itemsOf(board, 1), QStringList{m_fixture.guid("TQ")});
}

void tst_OpenBoard::readerMayNotEdit()
{
    const QString guid = makeBoard("Nur lesen");
    QVERIFY(!guid.isEmpty());
    OpenBoard board;
    board.setSession(&session("aberg"));
    QSignalSpy access(&board, &OpenBoard::writeAccessChanged);
    // The outcome of the load is not what is tested, so it is dropped; the wait is needed because
    // the access is known after the load.
    static_cast<void>(outcomeOf(board.load(guid), Wait));
    QVERIFY(idle(board));
    QVERIFY(access.count() >= 1);
    QVERIFY(!board.writeAccess());

    // The same board opened by a user who may write, to show that the refusal above comes from the
    // user and not from the board.
    OpenBoard writer;
    writer.setSession(&session("gina"));
    QVERIFY(opened(writer, guid));
    QVERIFY(writer.writeAccess());
}

void tst_OpenBoard::pushModulesAreRenewedAtLogin()
{
    // A session of its own that can log in and out freely. The list and the board are attached
    // before the first login, so they go through both logins.
    DesktopSession desktop;
    desktop.useAccount(m_fixture.server(), "owner", TaskAccount::password());
    BoardListBackend list;
    list.setSession(&desktop.session);
    OpenBoard board;
    board.setSession(&desktop.session);
    QVERIFY(desktop.login());
    QVERIFY(desktop.logout());
    QVERIFY(desktop.login());
    QVERIFY(serverCaughtUp(desktop.session, Wait));

    // One push, one reload: the first login's module was released.
    QSignalSpy loaded(&list, &BoardListBackend::loaded);
    const QString guid = makeBoard("Nach dem Login");
    QVERIFY(!guid.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Wait);
    QVERIFY(serverCaughtUp(desktop.session, Wait));
    // After the first reload both sessions catch up once more before the count is checked again; a
    // second reload that comes late would otherwise go unnoticed.
    QVERIFY(serverCaughtUp(session("gina"), Wait));
    QCOMPARE(loaded.count(), 1);

    QVERIFY(opened(board, guid));
    QSignalSpy deleted(&board, &OpenBoard::wasDeleted);
    BoardListBackend listA;
    listA.setSession(&session("gina"));
    QVERIFY(outcomeOf(listA.deleteBoard(guid), Wait).success);
    QTRY_COMPARE_WITH_TIMEOUT(deleted.count(), 1, Wait);
    // The deletion is announced, but the open board keeps showing its two columns.
    QCOMPARE(board.columnModel()->rowCount(), 2);
}

// The server goes away and comes back on its port. A change written meanwhile reaches no push;
// B's open board and list reload once, and later pushes arrive again. Last: every session
// reconnects.
void tst_OpenBoard::reconnectReloadsTheOpenBoardAndList()
{
    const QString guid = makeBoard("Unterbrochen");
    QVERIFY(!guid.isEmpty());
    OpenBoard board;
    board.setSession(&session("owner"));
    QVERIFY(opened(board, guid));
    BoardListBackend list;
    list.setSession(&session("owner"));
    QVERIFY(outcomeOf(list.load(), Wait).success);
    // The guid identifies the column later on, when its name and its place have both changed.
    const QString column = board.columnModel()->item(0)->guid();
    QSignalSpy boardLoaded(&board, &OpenBoard::loaded);
    QSignalSpy listLoaded(&list, &BoardListBackend::loaded);
    std::map<QString, int> reconnects;
    for (const auto& [user, desktop] : m_sessions) {
        // A copy, because a structured binding cannot be captured by a lambda in C++17.
        const QString name = user;
        connect(&desktop->session, &OrvoSession::sigReconnected, &desktop->context, [&reconnects, name] { ++reconnects[name]; });
    }

    TestServer& server = m_fixture.server();
    // The port is read while the server runs and put into its config, so that start() opens the
    // same one again, where the sessions try to reconnect.
    server.server()->config()->m_port = server.port();
    QVERIFY(server.stop());
    // The change is written after B's session has noticed the loss; it goes straight into the
    // database, past the stopped server.
    QTRY_VERIFY_WITH_TIMEOUT(session("owner").reconnecting(), Wait);
    QVERIFY(SqlRows::run(m_fixture.database(),
                         QStringLiteral("UPDATE field_name_data SET field_value = 'Offen offline' WHERE entity_id ="
                                        " (SELECT entity_id FROM entity_data WHERE guid = ?)"),
                         {column}));
    QVERIFY(server.start());
    for (const auto& [user, desktop] : m_sessions)
        QTRY_COMPARE_WITH_TIMEOUT(reconnects[user], 1, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(board.columnModel()->item(0)->name(), QStringLiteral("Offen offline"), Wait);
    QVERIFY(idle(board));
    // One reload for the reconnect, not several.
    QCOMPARE(boardLoaded.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(listLoaded.count(), 1, Wait);

    // Subscribed again: A's next change reaches B's open board.
    QVERIFY(serverCaughtUp(session("owner"), Wait));
    OpenBoard boardA;
    boardA.setSession(&session("gina"));
    QVERIFY(opened(boardA, guid));
    QVERIFY(outcomeOf(boardA.moveBoardColumn(0, 1), Wait).success);
    // A moved column 0 to place 1, so the remembered column must turn up there on B's board.
    QTRY_COMPARE_WITH_TIMEOUT(board.columnModel()->item(1)->guid(), column, Wait);
    // The handlers write to "reconnects", a local of this test, while the sessions live on until
    // cleanupTestCase(); so the connections are cut here.
    for (const auto& [user, desktop] : m_sessions)
        disconnect(&desktop->session, &OrvoSession::sigReconnected, &desktop->context, nullptr);
}

// The filter bar's choices are what the cards carry, gathered with the load: the tags sorted,
// the responsible users and the root projects in the order the columns first name them, each
// once. A reload of the same cards announces nothing.
void tst_OpenBoard::filterChoicesAreWhatTheCardsCarry()
{
    const QVariantMap responsible{{"guid", "TP"}, {"responsibleUser", "gina"}};
    QCOMPARE(m_fixture.ask("admin", "TaskSetProperties", {{"objects", QVariantList{responsible}}}).code, 0);
    // Replaces a card's tags over the administrator's connection and returns the answer's code, 0
    // for success.
    const auto tag = [this](const QString& task, const QStringList& names) {
        QVariantList tags;
        for (const QString& name : names)
            tags << QVariantMap{{"name", name}};
        return m_fixture.peer("admin").ask("TagServer", "TagSave", {{"guid", m_fixture.guid(task)}, {"tags", tags}}).code;
    };
    QCOMPARE(tag("TP", {"beta"}), 0);
    // "beta" is on both tasks and must be offered once; "alpha" is met after it and must still
    // come first.
    QCOMPARE(tag("TQ", {"beta", "alpha"}), 0);
    const QString guid = makeBoard("Auswahl");
    QVERIFY(!guid.isEmpty());
    OpenBoard board;
    board.setSession(&session("gina"));
    // Made before the first load, which must announce the choices once; the second load finds the
    // same cards and leaves the count at 1.
    QSignalSpy announced(&board, &OpenBoard::choicesChanged);
    QVERIFY(opened(board, guid));
    QCOMPARE(board.tagChoices(), QStringList({"alpha", "beta"}));
    QCOMPARE(board.userChoices(), QStringList{m_fixture.guid("gina")});
    // P before Q, because the first column holds TP and the second TQ.
    QCOMPARE(board.projectChoices(), QStringList({m_fixture.guid("P"), m_fixture.guid("Q")}));
    QCOMPARE(announced.count(), 1);
    QVERIFY(opened(board, guid));
    QCOMPARE(announced.count(), 1);
}

QTEST_MAIN(tst_OpenBoard)
#include "tst_openboard.moc"
