/*
 * Exercises TemporaryValueTable against a real database file: list and select inserts, nesting
 * inside a caller's transaction, custom schemas, dropping on destruction, and the debug dump.
 * init() opens a fresh Database in its own temporary directory for each test function and data
 * row, and cleanup() tears both down and expects the lock depth to be back at zero. The tests
 * write through the table object and mostly read back through values(), a separate sorted SELECT,
 * so expected lists are in sort order, not insertion order. Where messages matter, a
 * MessageCapture is created before the calls it has to observe.
 */
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "db/temporaryvaluetable.h"
#include "support/messagecapture.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// Splices columns in as raw SQL, so a caller may pass an expression as well as a column name. The
// brackets are needed because table names contain braces, and ORDER BY 1 sorts by the first result
// column. Integers come back as text, such as "1".
QStringList values(Database* db, const TemporaryValueTable& table, const QString& columns = QStringLiteral("v"))
{
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT %1 FROM [%2] ORDER BY 1").arg(columns, table.name()));
    return db->stringListQuery(query);
}

// Temporary tables are listed in sqlite_temp_master, which belongs to one connection, so the
// lookup has to go through the same Database that created the table. The name is bound as a value
// and therefore carries no brackets.
bool tableExists(Database* db, const QString& name)
{
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE type = 'table' AND name = ?"));
    query.addBindValue(name);
    return db->intQuery(query) == 1;
}
} // namespace

class TestTemporaryValueTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void listsKeepDistinctValues_data();
    void listsKeepDistinctValues();
    void tablesAreIsolated();
    void insertsNestInCallerTransaction();
    void selectInsertsAllOrNothing_data();
    void selectInsertsAllOrNothing();
    void customRowUsesPositionalPlaceholders();
    void clearKeepsTableAndDestructionDrops();
    void defaultConstructedTableWithoutDatabaseDoesNothing();
    void customTableRunsEveryStatement();
    void debugDumpWritesRowsUpToFirstNull();

private:
    // Declared before m_db so that the database is destroyed first and its directory afterwards.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

void TestTemporaryValueTable::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    m_db->init(m_dir->filePath(QStringLiteral("test.db3")));
    QVERIFY(m_db->isOpen());
}

void TestTemporaryValueTable::cleanup()
{
    // The database has to let go of its file before the directory is deleted; some platforms
    // refuse to remove open files.
    m_db.reset();
    m_dir.reset();
    // Catches a lock level left behind by whichever test has just run, even if that test doesn't
    // check the depth itself.
    QCOMPARE(Database::lockDepth(), 0);
}

void TestTemporaryValueTable::listsKeepDistinctValues_data()
{
    QTest::addColumn<QString>("valueType");
    QTest::addColumn<bool>("asTexts");
    // One variant column carries both kinds of input; asTexts tells the test which insertValues()
    // overload to feed.
    QTest::addColumn<QVariantList>("input");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("texts") << QStringLiteral("TEXT") << true << QVariantList{QStringLiteral("b"), QStringLiteral("a")}
                           << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("texts with duplicate skipped")
        << QStringLiteral("TEXT") << true << QVariantList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}
        << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("empty text list") << QStringLiteral("TEXT") << true << QVariantList() << QStringList();
    // The input 3, 1, 3, 2 must come back as 1, 2, 3: the second 3 is skipped without losing the 2
    // that follows it.
    QTest::newRow("integers with duplicate skipped")
        << QStringLiteral("INTEGER") << false << QVariantList{3, 1, 3, 2}
        << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    QTest::newRow("empty variant list") << QStringLiteral("INTEGER") << false << QVariantList() << QStringList();
}

void TestTemporaryValueTable::listsKeepDistinctValues()
{
    QFETCH(QString, valueType);
    QFETCH(bool, asTexts);
    QFETCH(QVariantList, input);
    QFETCH(QStringList, expected);

    TemporaryValueTable table(m_db.get(), valueType);
    QVERIFY(tableExists(m_db.get(), table.name()));
    if (asTexts) {
        // The QStringList and QVariantList overloads are separate entry points, so the variants
        // are converted here to reach the first one.
        QStringList texts;
        for (const QVariant& value : input)
            texts.append(value.toString());
        table.insertValues(texts);
    } else {
        table.insertValues(input);
    }
    QCOMPARE(Database::lockDepth(), 0);
    QCOMPARE(values(m_db.get(), table), expected);
}

// Both tables live on the same connection at the same time, so only their differing names keep the
// rows apart.
void TestTemporaryValueTable::tablesAreIsolated()
{
    TemporaryValueTable first(m_db.get());
    TemporaryValueTable second(m_db.get());
    QVERIFY(first.name() != second.name());
    first.insertValues(QStringList{QStringLiteral("a")});
    second.insertValues(QStringList{QStringLiteral("b"), QStringLiteral("c")});
    QCOMPARE(values(m_db.get(), first), QStringList{QStringLiteral("a")});
    QCOMPARE(values(m_db.get(), second), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
}

void TestTemporaryValueTable::insertsNestInCallerTransaction()
{
    // Created before the transaction starts, so the rollback removes the rows but leaves the table
    // for the final check to read.
    TemporaryValueTable table(m_db.get());
    {
        SqlTransaction transaction(m_db.get());
        table.insertValues(QStringList{QStringLiteral("a")});
        table.insertCustomRow(QStringLiteral("v"), {QStringLiteral("b")});
        table.insertValues(QStringLiteral("SELECT 'c'"));
        // The read uses the same connection and so sees the rows before anything is committed.
        QCOMPARE(values(m_db.get(), table), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        // Each of the three inserts must have given back its own lock level, leaving just the one
        // held by transaction.
        QCOMPARE(Database::lockDepth(), 1);
    }
    // The caller's rollback takes the rows with it.
    QCOMPARE(values(m_db.get(), table), QStringList());
}

// The test puts 'a' into the table first, so each expected list is that row plus whatever the
// select managed to add.
void TestTemporaryValueTable::selectInsertsAllOrNothing_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("all rows") << QStringLiteral("SELECT 'c' UNION ALL SELECT 'b'")
                              << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("no rows") << QStringLiteral("SELECT 'x' WHERE 0") << QStringList{QStringLiteral("a")};
    QTest::newRow("missing table") << QStringLiteral("SELECT v FROM missing_table") << QStringList{QStringLiteral("a")};
    // 'b' would be accepted, but 'a' collides with the existing row, so 'b' must be undone too. A
    // list insert, by contrast, skips the duplicate and keeps the rest.
    QTest::newRow("duplicate after a new row")
        << QStringLiteral("SELECT 'b' UNION ALL SELECT 'a'") << QStringList{QStringLiteral("a")};
}

void TestTemporaryValueTable::selectInsertsAllOrNothing()
{
    QFETCH(QString, select);
    QFETCH(QStringList, expected);

    TemporaryValueTable table(m_db.get());
    table.insertValues(QStringList{QStringLiteral("a")});
    // A plain QString is run as a SELECT, whereas the QStringList one line up holds literal
    // values.
    table.insertValues(select);
    QCOMPARE(Database::lockDepth(), 0);
    QCOMPARE(values(m_db.get(), table), expected);
}

void TestTemporaryValueTable::customRowUsesPositionalPlaceholders()
{
    TemporaryValueTable table(m_db.get(), QStringLiteral("TEXT"),
                              QStringLiteral("id INTEGER PRIMARY KEY, label TEXT, weight INTEGER DEFAULT 5"));
    // Weight is not listed, so the column default applies and the row reads back as 7:seven:5. The
    // next call lists the columns in another order to show that values are matched by position in
    // that list, not by the table's column order.
    table.insertCustomRow(QStringLiteral("id, label"), {7, QStringLiteral("seven")});
    table.insertCustomRow(QStringLiteral("label, weight, id"), {QStringLiteral("nine"), 1, 9});
    QCOMPARE(values(m_db.get(), table, QStringLiteral("id || ':' || label || ':' || weight")),
             (QStringList{QStringLiteral("7:seven:5"), QStringLiteral("9:nine:1")}));

    // Started only now, so the captured lines stem from the failing insert: id 7 is already taken
    // as primary key. The row keeps the label "seven", and no lock level may remain after the
    // error.
    MessageCapture capture;
    table.insertCustomRow(QStringLiteral("id, label"), {7, QStringLiteral("again")});
    QVERIFY(capture.lines().contains(
        QStringLiteral("[SQL ERROR] in query \"INSERT INTO [%1] (id, label) VALUES (?,?)\"").arg(table.name())));
    QCOMPARE(values(m_db.get(), table, QStringLiteral("label")), (QStringList{QStringLiteral("nine"), QStringLiteral("seven")}));
    QCOMPARE(Database::lockDepth(), 0);
}

void TestTemporaryValueTable::clearKeepsTableAndDestructionDrops()
{
    QString name;
    {
        TemporaryValueTable table(m_db.get());
        // Copied out because the name is still needed once the table object is gone.
        name = table.name();
        QVERIFY(name.startsWith(QLatin1Char('{')) && name.endsWith(QLatin1Char('}')));
        table.insertValues(QStringList{QStringLiteral("a"), QStringLiteral("b")});
        table.clearValues();
        QVERIFY(tableExists(m_db.get(), name));
        QCOMPARE(values(m_db.get(), table), QStringList());
        table.insertValues(QStringList{QStringLiteral("c")});
        QCOMPARE(values(m_db.get(), table), QStringList{QStringLiteral("c")});
    }
    // The connection is still open here, so the table's absence is due to the destructor; closing
    // the connection would drop temporary tables anyway.
    QVERIFY(!tableExists(m_db.get(), name));
}

void TestTemporaryValueTable::defaultConstructedTableWithoutDatabaseDoesNothing()
{
    // Lives longer than the table, so a message from the destructor would be caught as well.
    MessageCapture capture;
    {
        TemporaryValueTable table;
        // The name exists before any table does, because callers need it to write their own CREATE
        // statements.
        QVERIFY(!table.name().isEmpty());
        table.createCustomTable(nullptr, {QStringLiteral("CREATE TEMP TABLE [%1] (v TEXT)").arg(table.name())});
        QCOMPARE(table.database(), nullptr);
        table.insertValues(QStringList{QStringLiteral("a")});
        table.insertCustomRow(QStringLiteral("v"), {QStringLiteral("a")});
        table.clearValues();
        QVERIFY(!tableExists(m_db.get(), table.name()));
    }
    QCOMPARE(capture.lines(), QStringList());
}

void TestTemporaryValueTable::customTableRunsEveryStatement()
{
    QString name;
    {
        TemporaryValueTable table;
        name = table.name();
        const QString quoted = QStringLiteral("[%1]").arg(name);
        // The second statement fails on a missing table, and the third must run regardless; the
        // index count of 1 below proves that it did.
        table.createCustomTable(m_db.get(),
                                {QStringLiteral("CREATE TEMP TABLE %1 (v TEXT, w INTEGER)").arg(quoted),
                                 QStringLiteral("CREATE INDEX no_such_table_idx ON missing_table (v)"),
                                 QStringLiteral("CREATE INDEX temp.[%1_w] ON %2 (w)").arg(name, quoted)});
        QCOMPARE(table.database(), m_db.get());
        OrvoSqlQuery index(m_db.get());
        index.prepare(QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE type = 'index' AND tbl_name = ?"));
        index.addBindValue(name);
        QCOMPARE(m_db->intQuery(index), 1);

        // This schema has no uniqueness rule, so both copies of "x" stay: insertValues() doesn't
        // filter the list itself. It fills column v and leaves w null.
        table.insertValues(QStringList{QStringLiteral("x"), QStringLiteral("x")});
        QCOMPARE(values(m_db.get(), table), (QStringList{QStringLiteral("x"), QStringLiteral("x")}));
    }
    QVERIFY(!tableExists(m_db.get(), name));
}

// Dumped rows begin with a number that is not among the declared columns, then list values until
// the first null. Row 1 holds x, null, 3 and prints just "x", so the 3 is lost from the dump; row
// 2 has no null and prints in full.
void TestTemporaryValueTable::debugDumpWritesRowsUpToFirstNull()
{
    TemporaryValueTable table(m_db.get(), QString(), QStringLiteral("a TEXT, b TEXT, c INTEGER"));
    table.insertCustomRow(QStringLiteral("a, b, c"), {QStringLiteral("x"), QVariant(), 3});
    table.insertCustomRow(QStringLiteral("a, b, c"), {QStringLiteral("y"), QStringLiteral("w"), 4});

    MessageCapture capture;
    table.debugDump();
    QCOMPARE(capture.lines(), (QStringList{QStringLiteral("[DUMP] Table \"%1\"").arg(table.name()),
                                           QStringLiteral("(\"1\", \"x\")"),
                                           QStringLiteral("(\"2\", \"y\", \"w\", \"4\")"),
                                           QStringLiteral("[/DUMP]")}));
}

// A core application without a GUI is enough here. The moc include below is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTemporaryValueTable)
#include "tst_temporaryvaluetable.moc"
