// A board's "boardColumns" over the wire: written and read through the module "BoardServer" by
// a user holding write_task, one whose rights are bound to project P and the administrator, on
// a real server on 127.0.0.1; the column rows are read back with the sqlite3 shell. The
// property's own all-or-nothing write is called directly as well, outside any transaction of a
// server function.

#include "db/database.h"
#include "schema/propertyaccess.h"
#include "support/rightsaccount.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/testserversetup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <map>
#include <memory>

using namespace AppServer;

namespace {

// In milliseconds, the longest wait for one user's connection in initTestCase.
constexpr int Wait = 10000;
// Needed only where PropertyAccess is opened directly; the requests over the wire name just the
// board's guid.
constexpr qint32 BoardBundle = 20;
const QString Module = QStringLiteral("BoardServer");
const QString Columns = QStringLiteral("boardColumns");
const QString Items = QStringLiteral("boardColumnItems");
const QString UnknownGuid = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");

// Without a guid the map has no "guid" key at all, which asks the server for a new column. With
// one it stands for a column the board already has, and the name is written to that.
QVariantMap column(const QString& name, const QString& guid = QString())
{
    QVariantMap map{{"name", name}};
    if (!guid.isEmpty())
        map.insert(QStringLiteral("guid"), guid);
    return map;
}

// An object without the key yields an empty string instead of being passed over, so the result has
// one entry per object and position i belongs to object i.
QStringList valuesOf(const QVariantList& objects, const QString& key)
{
    QStringList values;
    for (const QVariant& object : objects)
        values << object.toMap().value(key).toString();
    return values;
}

} // namespace

// The server, its database and the logged-in peers are made once and shared by all tests. Each
// test therefore works on boards with labels of its own, and row counts are compared before and
// after a write, not with fixed numbers.
class TestBoardColumns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void writeCreatesColumnsAndKeepsTheirOrder();
    void omittedColumnIsUnlinkedAndDeleted();
    void columnReadsItsClientProperties();
    void onlyTheBoardsOwnColumnsAreAccepted_data();
    void onlyTheBoardsOwnColumnsAreAccepted();
    void refusedWriteLeavesTheBoardAsItWas();
    void itemsKeepTheirOrderAndTaskProperties();
    void unreadableItemsAreLeftOut();

private:
    QString guid(const QString& label) const { return m_account.guid(label); }
    RawAnswer ask(const QString& user, const QString& function, const QVariantMap& params);
    // A new board of the writer below parent (a label, empty for none).
    QString newBoard(const QString& label, const QString& parent = QString());
    // Writes the board's columns as user; the answer's code.
    int write(const QString& user, const QString& board, const QVariantList& columns);
    // The board's columns as user reads them.
    QVariantList read(const QString& user, const QString& board);
    QStringList shell(const QString& sql) const;
    // The live column entities and the child links from boards to columns, as counts.
    QString columnRows() const;

    std::unique_ptr<TestServer> m_server;
    std::map<QString, std::unique_ptr<ServerPeer>> m_peers;
    RightsAccount m_account;
};

void TestBoardColumns::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    {
        // The block closes the database before the server is started on the same file.
        const std::unique_ptr<Database> db = TestServerSetup::accountDatabase(*m_server, m_account);
        QVERIFY(db);
        for (const QString& label : QStringList{"TP", "TQ"}) {
            // The task's entity id is looked up by its guid, so the first placeholder takes the
            // name and the second the guid. The names "Task TP" and "Task TQ" let a later test
            // tell that a task's name is read along with an item.
            QVERIFY(SqlRows::run(db.get(),
                                 QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) SELECT"
                                                " entity_id, ? FROM entity_data WHERE guid = ?"),
                                 {QStringLiteral("Task %1").arg(label), guid(label)}));
        }
    }
    QVERIFY(m_server->start());
    for (const QString& user : RightsAccount::users()) {
        m_peers[user] = ServerPeer::forLogin(*m_server, user, RightsAccount::password());
        // Each login is awaited here, so the tests can send requests at once without checking the
        // connection again.
        QTRY_VERIFY_WITH_TIMEOUT(m_peers[user]->connected(), Wait);
    }
}

// The peers go first, as they are connected to the server. After a skipped initTestCase the map is
// empty and the pointer null, and both calls then do nothing.
void TestBoardColumns::cleanupTestCase()
{
    m_peers.clear();
    m_server.reset();
}

// Labels inside params, such as "TQ" or "writer", are replaced by their guids here, also within
// nested lists and maps, so the tests can write them as plain text. Real guids pass through. A
// user without a peer makes at() throw.
RawAnswer TestBoardColumns::ask(const QString& user, const QString& function, const QVariantMap& params)
{
    return m_peers.at(user)->ask(Module, function, m_account.resolved(params));
}

// The guid is stored under the label, so later calls can name the board by it. If the create is
// refused, the answer carries no guid and the returned string is empty.
QString TestBoardColumns::newBoard(const QString& label, const QString& parent)
{
    QVariantMap params{{"properties", QVariantMap{{"name", label}}}};
    if (!parent.isEmpty())
        params.insert(QStringLiteral("parentGuid"), parent);
    const RawAnswer answer = ask(QStringLiteral("writer"), QStringLiteral("BoardCreate"), params);
    const QString board = answer.data.value(QStringLiteral("guid")).toString();
    m_account.insert(label, board);
    return board;
}

// The columns given are the complete new list, not an addition: a column of the board that is
// missing from it gets deleted. The code is 0 on success.
int TestBoardColumns::write(const QString& user, const QString& board, const QVariantList& columns)
{
    const QVariantMap object{{"guid", board}, {Columns, columns}};
    return ask(user, QStringLiteral("BoardSetProperties"), {{"objects", QVariantList{object}}}).code;
}

// Each step of the chain falls back to an empty value, so a refused read and a board without
// columns both give an empty list.
QVariantList TestBoardColumns::read(const QString& user, const QString& board)
{
    const RawAnswer answer = ask(user, QStringLiteral("BoardGetProperties"),
                                 {{"guids", QStringList{board}}, {"properties", QStringList{Columns}}});
    return answer.data.value(QStringLiteral("objects")).toList().value(0).toMap().value(Columns).toList();
}

QStringList TestBoardColumns::shell(const QString& sql) const
{
    // The sqlite3 shell is a process of its own, so it sees what the server has committed and
    // nothing of an open transaction. A failure is only reported, together with the statement, and
    // the lines are returned as they are.
    bool ok = false;
    const QStringList lines = SqlRows::shell(m_server->server()->config()->m_dbLocation, sql, &ok);
    if (!ok)
        qWarning() << "shell failed for" << sql;
    return lines;
}

QString TestBoardColumns::columnRows() const
{
    // Gives one line such as "3|2": three live columns and two child links to columns. The link
    // count does not look at the deleted mark, so a link left behind to a deleted column would
    // still show as a difference between the two numbers.
    return shell(QStringLiteral(
                     "SELECT (SELECT count(*) FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                     "  WHERE t.entity_type = 'boardColumn' AND e.deleted = 0),"
                     " (SELECT count(*) FROM field_relative_data r JOIN field_relative_options o ON o.id ="
                     "  r.field_option_id JOIN entity_data c ON c.entity_id = r.field_value_id JOIN types_entity t"
                     "  ON t.id = c.entity_type WHERE o.field_value = 'child' AND t.entity_type = 'boardColumn')"))
        .value(0);
}

void TestBoardColumns::writeCreatesColumnsAndKeepsTheirOrder()
{
    const QString board = newBoard(QStringLiteral("ordered"));
    QVERIFY(!board.isEmpty());
    QCOMPARE(write(QStringLiteral("writer"), board, {column("To do"), column("Doing"), column("Done")}), 0);
    const QVariantList first = read(QStringLiteral("writer"), board);
    QCOMPARE(valuesOf(first, "name"), QStringList({"To do", "Doing", "Done"}));
    const QStringList guids = valuesOf(first, "guid");
    // New entities of the column type, made by the writer and linked as the board's children.
    const QString ofBoard = QStringLiteral(
        "SELECT c.guid || '|' || t.entity_type || '|' || w.guid FROM field_relative_data r"
        " JOIN field_relative_options o ON o.id = r.field_option_id JOIN entity_data b ON b.entity_id = r.entity_id"
        " JOIN entity_data c ON c.entity_id = r.field_value_id JOIN types_entity t ON t.id = c.entity_type"
        " JOIN entity_data w ON w.entity_id = c.creator WHERE o.field_value = 'child' AND b.guid = '%1'"
        " ORDER BY c.guid").arg(board);
    QStringList expected;
    for (const QString& made : guids)
        expected << QStringLiteral("%1|boardColumn|%2").arg(made, guid("writer"));
    // Sorted to match the query's ORDER BY; the list was built in the board's column order, which
    // is unrelated to that of the guids.
    expected.sort();
    QCOMPARE(shell(ofBoard), expected);

    // Written again in another order, by guid: the same columns, now in the new order.
    const QString rows = columnRows();
    // The old positions 2, 0, 1 become the new order: Done, To do, Doing. The unchanged row counts
    // below show that no column was made anew and no link was doubled.
    QCOMPARE(write(QStringLiteral("writer"), board,
                   {column("Done", guids.at(2)), column("To do", guids.at(0)), column("Doing", guids.at(1))}),
             0);
    const QVariantList second = read(QStringLiteral("writer"), board);
    QCOMPARE(valuesOf(second, "guid"), QStringList({guids.at(2), guids.at(0), guids.at(1)}));
    QCOMPARE(valuesOf(second, "name"), QStringList({"Done", "To do", "Doing"}));
    QCOMPARE(columnRows(), rows);
}

void TestBoardColumns::omittedColumnIsUnlinkedAndDeleted()
{
    const QString board = newBoard(QStringLiteral("shrinking"));
    QCOMPARE(write(QStringLiteral("writer"), board, {column("Kept"), column("Dropped")}), 0);
    const QStringList guids = valuesOf(read(QStringLiteral("writer"), board), "guid");
    QCOMPARE(guids.size(), 2);

    // A new column beside the kept one, the dropped one left out.
    QCOMPARE(write(QStringLiteral("writer"), board, {column("New"), column("Kept", guids.at(0))}), 0);
    const QVariantList now = read(QStringLiteral("writer"), board);
    QCOMPARE(valuesOf(now, "name"), QStringList({"New", "Kept"}));
    // The kept column moved from position 0 to 1 behind the new one and still has its old guid.
    QCOMPARE(valuesOf(now, "guid").at(1), guids.at(0));
    // Gives "deleted|links" for one column. The dropped one has to read "1|0": its row stays,
    // marked as deleted, but nothing links to it. The kept one reads "0|1", so writing it again
    // did not add a second link.
    const QString state = QStringLiteral(
        "SELECT c.deleted, (SELECT count(*) FROM field_relative_data r WHERE r.field_value_id = c.entity_id)"
        " FROM entity_data c WHERE c.guid = '%1'");
    QCOMPARE(shell(state.arg(guids.at(1))), QStringList{"1|0"});
    QCOMPARE(shell(state.arg(guids.at(0))), QStringList{"0|1"});
}

void TestBoardColumns::columnReadsItsClientProperties()
{
    const QString board = newBoard(QStringLiteral("described"));
    // The user names are labels that ask() turns into guids, which is why the expected object
    // below has guids in their place.
    const QVariantMap full{{"name", "Review"}, {"annotation", "look twice"}, {"color", "00ff00"}, {"icon", "eye"},
                           {"status", "review"}, {"responsibleUser", "writer"},
                           {"subscribedUsers", QStringList{"writer", "none"}},
                           // No client may write these; they are passed over, the rest is written.
                           {"creator", "none"}, {"creationDate", "2001-01-01 00:00:00"}};
    QCOMPARE(write(QStringLiteral("writer"), board, {full}), 0);
    const QVariantList columns = read(QStringLiteral("writer"), board);
    QCOMPARE(columns.size(), 1);
    const QString made = columns.first().toMap().value(QStringLiteral("guid")).toString();
    // The whole object is compared, so an extra key such as "creator" would fail too. The items
    // are expected as an empty array although none were written.
    const QJsonObject expected{{"guid", made},
                               {"name", "Review"},
                               {"annotation", "look twice"},
                               {"color", "00ff00"},
                               {"icon", "eye"},
                               {"status", "review"},
                               {"responsibleUser", guid("writer")},
                               {"subscribedUsers", QJsonArray{guid("writer"), guid("none")}},
                               {Items, QJsonArray()}};
    QCOMPARE(QJsonObject::fromVariantMap(columns.first().toMap()), expected);
    // The request named "none" as creator, yet the stored one is the user who sent it.
    QCOMPARE(shell(QStringLiteral("SELECT w.guid FROM entity_data c JOIN entity_data w ON w.entity_id = c.creator"
                                  " WHERE c.guid = '%1'").arg(made)),
             QStringList{guid("writer")});
}

void TestBoardColumns::onlyTheBoardsOwnColumnsAreAccepted_data()
{
    // The column holds labels, because most of these guids come into being only when the first row
    // runs, after all rows have been listed. The test resolves them.
    QTest::addColumn<QString>("intruder");

    QTest::newRow("another board's column") << "other column";
    QTest::newRow("a task") << "TQ";
    QTest::newRow("another board") << "other";
    QTest::newRow("unknown guid") << UnknownGuid;
    QTest::newRow("a column it dropped before") << "dropped column";
    // The list written by the test already names this column as "Renamed", so the intruder repeats
    // a guid within one request.
    QTest::newRow("its own column twice") << "own column";
}

void TestBoardColumns::onlyTheBoardsOwnColumnsAreAccepted()
{
    QFETCH(QString, intruder);

    // Only the first row builds the two boards; m_account keeps the labels and later rows find
    // them. This works because a refused write leaves both boards as they were, so no row changes
    // the starting point of the next.
    if (!m_account.contains(QStringLiteral("own"))) {
        newBoard(QStringLiteral("own"));
        newBoard(QStringLiteral("other"));
        QCOMPARE(write(QStringLiteral("writer"), guid("other"), {column("Theirs")}), 0);
        const QStringList theirs = valuesOf(read(QStringLiteral("writer"), guid("other")), "guid");
        m_account.insert(QStringLiteral("other column"), theirs.value(0));
        QCOMPARE(write(QStringLiteral("writer"), guid("own"), {column("Mine"), column("Gone")}), 0);
        const QStringList own = valuesOf(read(QStringLiteral("writer"), guid("own")), "guid");
        m_account.insert(QStringLiteral("own column"), own.value(0));
        // The write below leaves "Gone" out and so deletes it, while its label keeps the guid.
        // This is how a row can offer a column the board once owned.
        m_account.insert(QStringLiteral("dropped column"), own.value(1));
        QCOMPARE(write(QStringLiteral("writer"), guid("own"), {column("Mine", own.value(0))}), 0);
    }
    const QVariantList ownBefore = read(QStringLiteral("writer"), guid("own"));
    const QVariantList otherBefore = read(QStringLiteral("writer"), guid("other"));
    const QString rows = columnRows();
    // Joins all stored modification times into one line. If it is the same after the refusal, not
    // even the time of the board or of a column was touched.
    const QString stampsSql = QStringLiteral("SELECT group_concat(field_value) FROM field_lastmodifiedtime_data");
    const QStringList stamps = shell(stampsSql);

    // Before the intruder: a new column and a renamed own one, which must not stay either.
    const QVariantList columns{column("Extra"), column("Renamed", guid("own column")),
                               column("Intruder", guid(intruder))};
    // The refusal shows as code 5. The two valid columns stand before the intruder on purpose, so
    // that work may already be done when it is found.
    QCOMPARE(write(QStringLiteral("writer"), guid("own"), columns), 5);
    QCOMPARE(read(QStringLiteral("writer"), guid("own")), ownBefore);
    QCOMPARE(read(QStringLiteral("writer"), guid("other")), otherBefore);
    QCOMPARE(columnRows(), rows);
    // Looks through all names, not just those of the board, so a column that was made and then
    // left unlinked would be found as well.
    QCOMPARE(shell(QStringLiteral("SELECT count(*) FROM field_name_data WHERE field_value IN ('Extra', 'Renamed',"
                                  " 'Intruder')")),
             QStringList{"0"});
    QCOMPARE(shell(stampsSql), stamps);
}

void TestBoardColumns::refusedWriteLeavesTheBoardAsItWas()
{
    // The property called on its own, outside the transaction of a server function: its
    // savepoint alone takes back what was written before the refused guid.
    const QString board = newBoard(QStringLiteral("direct"));
    QCOMPARE(write(QStringLiteral("writer"), board, {column("First")}), 0);
    const QVariantList before = read(QStringLiteral("writer"), board);
    const QString first = valuesOf(before, "guid").value(0);
    const QString rows = columnRows();

    // A second connection to the file the running server uses. It has to be opened here because
    // the call below bypasses the server.
    Database db;
    db.init(m_server->server()->config()->m_dbLocation);
    QVERIFY(db.isOpen());
    {
        // PropertyAccess keeps a pointer to db, so the block ends its life before db is closed.
        // The entity is chosen first, then the property, and only then can a value be written.
        PropertyAccess access(&db, BoardBundle);
        QVERIFY(access.setEntityFromGuid(board));
        QVERIFY(access.setProperty(Columns));
        // No ask() is involved, so labels would not be resolved and guid() has to supply the real
        // value. TP is a task, not a column, which makes the third entry the refused one.
        QVERIFY(!access.writeValue(
            QVariantList{column("Extra"), column("Renamed", first), column("Foreign", guid("TP"))}));
        // Anything but a list of maps is refused as well, and deletes nothing.
        QVERIFY(!access.writeValue(QStringLiteral("none")));
        QVERIFY(!access.writeValue(QVariantList{QStringLiteral("not a map")}));
        QVERIFY(!access.writeValue(QVariant()));
    }
    db.close();
    QCOMPARE(read(QStringLiteral("writer"), board), before);
    QCOMPARE(columnRows(), rows);
}

void TestBoardColumns::itemsKeepTheirOrderAndTaskProperties()
{
    const QString board = newBoard(QStringLiteral("with items"));
    // Three items go in and two come back: the one with the empty guid is passed over without
    // refusing the write.
    const QVariantMap withItems{{"name", "Work"},
                                {Items, QVariantList{QVariantMap{{"guid", "P"}}, QVariantMap{{"guid", "TP"}},
                                                     QVariantMap{{"guid", ""}}}}};
    QCOMPARE(write(QStringLiteral("writer"), board, {withItems}), 0);
    const QVariantList items = read(QStringLiteral("writer"), board).value(0).toMap().value(Items).toList();
    QCOMPARE(valuesOf(items, "guid"), QStringList({guid("P"), guid("TP")}));
    QCOMPARE(valuesOf(items, "entityType"), QStringList({"project", "task"}));
    // A project reads without properties; a task with its name, tags, responsible user and root
    // project (only those it has).
    QCOMPARE(items.at(0).toMap().value(QStringLiteral("properties")).toMap(), QVariantMap());
    const QVariantMap task = items.at(1).toMap().value(QStringLiteral("properties")).toMap();
    // This is the name initTestCase wrote straight into the database.
    QCOMPARE(task.value(QStringLiteral("name")).toString(), QStringLiteral("Task TP"));
    QCOMPARE(task.value(QStringLiteral("rootProject")).toString(), guid("P"));
    // Not every key has to be present, but any key outside these four fails the test.
    for (const QString& key : task.keys())
        QVERIFY2(QStringList({"name", "tags", "responsibleUser", "rootProject"}).contains(key), qPrintable(key));

    // Items given again in another order, without the project.
    const QString columnGuid = valuesOf(read(QStringLiteral("writer"), board), "guid").value(0);
    // The items given replace the former list as a whole: P and TP become TQ and TP, so P is gone
    // and TQ comes first.
    const QVariantMap reordered{{"guid", columnGuid},
                                {Items, QVariantList{QVariantMap{{"guid", "TQ"}}, QVariantMap{{"guid", "TP"}}}}};
    QCOMPARE(write(QStringLiteral("writer"), board, {reordered}), 0);
    const QVariantList now = read(QStringLiteral("writer"), board).value(0).toMap().value(Items).toList();
    QCOMPARE(valuesOf(now, "guid"), QStringList({guid("TQ"), guid("TP")}));
    // A column written without "boardColumnItems" keeps its items.
    QCOMPARE(write(QStringLiteral("writer"), board, {column("Work", columnGuid)}), 0);
    QCOMPARE(valuesOf(read(QStringLiteral("writer"), board).value(0).toMap().value(Items).toList(), "guid"),
             QStringList({guid("TQ"), guid("TP")}));
}

void TestBoardColumns::unreadableItemsAreLeftOut()
{
    // Below TP, so inside the context P of "ctx", with items inside and outside it.
    const QString board = newBoard(QStringLiteral("mixed"), QStringLiteral("TP"));
    const QVariantMap mixed{{"name", "Mixed"},
                            {Items, QVariantList{QVariantMap{{"guid", "TQ"}}, QVariantMap{{"guid", "TP"}},
                                                 QVariantMap{{"guid", "Q"}}, QVariantMap{{"guid", "P"}}}}};
    QCOMPARE(write(QStringLiteral("writer"), board, {mixed}), 0);
    // Turns the guids back into labels, so the expected lists below can be read directly.
    const auto itemsOf = [this, board](const QString& user) {
        return m_account.labels(valuesOf(read(user, board).value(0).toMap().value(Items).toList(), "guid"));
    };
    QCOMPARE(itemsOf(QStringLiteral("writer")), QStringList({"TQ", "TP", "Q", "P"}));
    QCOMPARE(itemsOf(QStringLiteral("admin")), QStringList({"TQ", "TP", "Q", "P"}));
    // Of TQ, TP, Q, P only the project P and its task TP are left for the bound user, in their
    // stored order. The other two are dropped without failing the read, and the writer and the
    // administrator still get all four.
    QCOMPARE(itemsOf(QStringLiteral("ctx")), QStringList({"TP", "P"}));
}

QTEST_GUILESS_MAIN(TestBoardColumns)
#include "tst_boardcolumns.moc"
