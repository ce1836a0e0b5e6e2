/*
 * Tests the statement cache, the query type that hands its statement back on destruction, and the
 * runner for multi-statement scripts, against a real SQLite file. Before a test, init() opens a
 * new database and fills the three-row table t; afterwards cleanup() drops it and requires a lock
 * depth of zero, so a leaked hold fails the test that caused it. Sharing is observed from outside:
 * two queries share a statement when their result() pointers are equal, and lockDepth() counts the
 * cache entries and live queries. Caches and queries are locals of the tests, so they are gone
 * before the database is closed.
 */
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/preparedquery.h"
#include "db/querycache.h"
#include "db/sqlmultiquery.h"

#include <QSemaphore>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace AppServer;

using TokenMap = QMap<QString, QString>;

namespace {
// The result of prepare() is not looked at here: SQL that cannot be prepared shows up as exec()
// returning false.
bool run(Database* db, const QString& sql)
{
    OrvoSqlQuery query(db);
    query.prepare(sql);
    return query.exec();
}

QStringList strings(Database* db, const QString& sql)
{
    OrvoSqlQuery query(db);
    query.prepare(sql);
    return db->stringListQuery(query);
}
} // namespace

class TestQueryCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void sameTextSharesOneStatement();
    void entriesAreKeyedByResultingText_data();
    void entriesAreKeyedByResultingText();
    void eachEntryHoldsTheLockUntilCacheEnds();
    void failedPrepareIsCachedAndFailsOnExec();
    void preparedQueryFinishesOnDestruction();
    void preparedQueryCanBeReassigned();

    void multiQueryScripts_data();
    void multiQueryScripts();
    void multiQueryBackslashesFormOneTrigger();
    void multiQueryTakesNoLock();

private:
    // Declared before m_db so that implicit destruction also closes the database before its
    // directory is deleted.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

void TestQueryCache::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    m_db->init(m_dir->filePath(QStringLiteral("test.db3")));
    QVERIFY(m_db->isOpen());
    QVERIFY(run(m_db.get(), QStringLiteral("CREATE TABLE t (a INTEGER, b TEXT)")));
    QVERIFY(run(m_db.get(), QStringLiteral("INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three')")));
}

void TestQueryCache::cleanup()
{
    // The database goes first because its open file could keep the directory from being removed on
    // some platforms.
    m_db.reset();
    m_dir.reset();
    // The locals of the test are destroyed by now, so any depth left over is a hold that somebody
    // failed to give back.
    QCOMPARE(Database::lockDepth(), 0);
}

void TestQueryCache::sameTextSharesOneStatement()
{
    const QString sql = QStringLiteral("SELECT b FROM t WHERE a = ?");
    QueryCache cache;
    OrvoSqlQuery first = cache.preparedQuery(sql, m_db.get());
    OrvoSqlQuery second = cache.preparedQuery(sql, m_db.get());
    QCOMPARE(cache.size(), 1);
    // Preparing a shared statement again would detach it into a new result.
    QCOMPARE(first.result(), second.result());
    // One hold for the cache entry and one for each of the two live queries: 1 + 2 = 3.
    QCOMPARE(Database::lockDepth(), 3);

    // One set of bound values: what is bound on one runs on the other.
    first.addBindValue(2);
    QVERIFY(second.exec());
    QVERIFY(first.next());
    QCOMPARE(first.value(0).toString(), QStringLiteral("two"));
}

void TestQueryCache::entriesAreKeyedByResultingText_data()
{
    QTest::addColumn<QString>("sqlA");
    QTest::addColumn<TokenMap>("tokensA");
    QTest::addColumn<QString>("sqlB");
    QTest::addColumn<TokenMap>("tokensB");
    QTest::addColumn<QString>("textB");
    QTest::addColumn<int>("entries");

    const QString select = QStringLiteral("SELECT $cols FROM t");
    const TokenMap colsA{{QStringLiteral("cols"), QStringLiteral("a")}};
    QTest::newRow("same text from different maps")
        << select << colsA << QStringLiteral("SELECT $what FROM t") << TokenMap{{QStringLiteral("what"), QStringLiteral("a")}}
        << QStringLiteral("SELECT a FROM t") << 1;
    QTest::newRow("same text without tokens")
        << select << colsA << QStringLiteral("SELECT a FROM t") << TokenMap() << QStringLiteral("SELECT a FROM t") << 1;
    QTest::newRow("different substitutions")
        << select << colsA << select << TokenMap{{QStringLiteral("cols"), QStringLiteral("b")}}
        << QStringLiteral("SELECT b FROM t") << 2;
    // A token without a value becomes empty text, which leaves two spaces in a row. That text
    // differs from "SELECT a FROM t", hence two entries.
    QTest::newRow("missing token removed")
        << select << colsA << select << TokenMap() << QStringLiteral("SELECT  FROM t") << 2;
}

void TestQueryCache::entriesAreKeyedByResultingText()
{
    QFETCH(QString, sqlA);
    QFETCH(TokenMap, tokensA);
    QFETCH(QString, sqlB);
    QFETCH(TokenMap, tokensB);
    QFETCH(QString, textB);
    QFETCH(int, entries);

    QueryCache cache;
    OrvoSqlQuery a = cache.preparedQuery(sqlA, tokensA, m_db.get());
    OrvoSqlQuery b = cache.preparedQuery(sqlB, tokensB, m_db.get());
    QCOMPARE(a.lastQuery(), QStringLiteral("SELECT a FROM t"));
    QCOMPARE(b.lastQuery(), textB);
    QCOMPARE(cache.size(), entries);
    // The statement is shared exactly when both calls ended in one entry; with two entries the
    // results must differ.
    QCOMPARE(a.result() == b.result(), entries == 1);
}

void TestQueryCache::eachEntryHoldsTheLockUntilCacheEnds()
{
    {
        QueryCache cache;
        // The returned query is a temporary that dies at the end of the line, so only the hold of
        // the entry remains. Three entries therefore give a depth of 3.
        cache.preparedQuery(QStringLiteral("SELECT a FROM t"), m_db.get());
        cache.preparedQuery(QStringLiteral("SELECT b FROM t"), m_db.get());
        cache.preparedQuery(QStringLiteral("SELECT a, b FROM t"), m_db.get());
        QCOMPARE(Database::lockDepth(), 3);
        // A hit adds no entry and keeps no hold beyond the returned query's.
        cache.preparedQuery(QStringLiteral("SELECT b FROM t"), m_db.get());
        QCOMPARE(Database::lockDepth(), 3);
        QCOMPARE(cache.size(), 3);
    }
    QCOMPARE(Database::lockDepth(), 0);
}

void TestQueryCache::failedPrepareIsCachedAndFailsOnExec()
{
    QueryCache cache;
    const QString sql = QStringLiteral("SELECT x FROM missing_table");
    OrvoSqlQuery first = cache.preparedQuery(sql, m_db.get());
    // A statement that cannot be prepared is still handed out, and the caller learns of the
    // failure only here. The second request gets the same failed statement from the cache instead
    // of a new attempt.
    QVERIFY(!first.exec());
    OrvoSqlQuery again = cache.preparedQuery(sql, m_db.get());
    QCOMPARE(cache.size(), 1);
    QCOMPARE(again.result(), first.result());
    QVERIFY(!again.exec());
}

void TestQueryCache::preparedQueryFinishesOnDestruction()
{
    const QString sql = QStringLiteral("SELECT a FROM t ORDER BY a");
    QueryCache cache;

    // Control: a plain copy leaves the shared statement mid-result, which keeps t locked.
    {
        OrvoSqlQuery plain = cache.preparedQuery(sql, m_db.get());
        QVERIFY(plain.exec());
        QVERIFY(plain.next());
    }
    // The cache hands out the same shared result, so the state left behind by the destroyed copy
    // is visible through a new one.
    QVERIFY(cache.preparedQuery(sql, m_db.get()).isActive());

    {
        PreparedQuery query(m_db.get(), cache, sql);
        QCOMPARE(Database::lockDepth(), 2); // the cache entry and the query
        QVERIFY(query.exec());
        QVERIFY(query.next());
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 2);
    }
    // Only the hold of the cache entry is left; the query released its own on destruction.
    QCOMPARE(Database::lockDepth(), 1);
    // The statement stays cached but is no longer active, unlike after the plain copy above.
    QVERIFY(!cache.preparedQuery(sql, m_db.get()).isActive());

    // The next one of the same text starts from the first row.
    {
        PreparedQuery query(m_db.get(), cache, sql);
        QVERIFY(query.exec());
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 1);
    }
    // A pending read would refuse this with "database table is locked".
    QVERIFY(run(m_db.get(), QStringLiteral("DROP TABLE t")));
    // Dropping the table does not evict the statement that reads it.
    QCOMPARE(cache.size(), 1);
}

void TestQueryCache::preparedQueryCanBeReassigned()
{
    QueryCache cache;
    {
        PreparedQuery query(m_db.get());
        QCOMPARE(query.lastQuery(), QString());

        // The token is replaced by a question mark, so the cached text has a placeholder and one
        // entry can serve every id.
        query = PreparedQuery(m_db.get(), cache, QStringLiteral("SELECT b FROM t WHERE a = $id"),
                              {{QStringLiteral("id"), QStringLiteral("?")}});
        QCOMPARE(Database::lockDepth(), 2);
        query.addBindValue(3);
        QVERIFY(query.exec());
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("three"));

        query = PreparedQuery(m_db.get(), cache, QStringLiteral("SELECT count(*) FROM t"));
        // The query has not been executed yet: intQuery() runs it and returns the count of the
        // three rows.
        QCOMPARE(m_db->intQuery(query), 3);
        // Two cache entries plus one query. The first statement lost the query's hold on
        // reassignment, otherwise this would be 4.
        QCOMPARE(Database::lockDepth(), 3);
    }
    QCOMPARE(Database::lockDepth(), 2);
    QCOMPARE(cache.size(), 2);
}

void TestQueryCache::multiQueryScripts_data()
{
    QTest::addColumn<bool>("withConnection");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QStringList>("tables");

    QTest::newRow("empty statement between two")
        << true << QStringLiteral("CREATE TABLE x1 (v INTEGER);\n  ;\nCREATE TABLE x2 (v TEXT);") << true
        << QStringList{QStringLiteral("x1"), QStringLiteral("x2")};
    QTest::newRow("last statement without separator")
        << true << QStringLiteral("CREATE TABLE x1 (v);CREATE TABLE x2 (v)") << true
        << QStringList{QStringLiteral("x1"), QStringLiteral("x2")};
    // Execution stops at the first failure and nothing is rolled back: x1 stays, x3 is never
    // created.
    QTest::newRow("second fails, third not run")
        << true << QStringLiteral("CREATE TABLE x1 (v); INSERT INTO missing VALUES (1); CREATE TABLE x3 (v);") << false
        << QStringList{QStringLiteral("x1")};
    QTest::newRow("empty script") << true << QString() << true << QStringList();
    QTest::newRow("only separators and blanks") << true << QStringLiteral(" ;\n\t; ;") << true << QStringList();
    // Without a connection the script must be reported as failed rather than crash.
    QTest::newRow("null connection") << false << QStringLiteral("CREATE TABLE x1 (v);") << false << QStringList();
}

void TestQueryCache::multiQueryScripts()
{
    QFETCH(bool, withConnection);
    QFETCH(QString, script);
    QFETCH(bool, expected);
    QFETCH(QStringList, tables);

    const SqlMultiQuery multi(withConnection ? m_db->connection() : nullptr);
    QCOMPARE(multi.exec(script), expected);
    QCOMPARE(Database::lockDepth(), 0);
    // The name pattern leaves out t from init(), so only tables made by the script are compared.
    QCOMPARE(strings(m_db.get(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'x%' "
                                                "ORDER BY name")),
             tables);
}

void TestQueryCache::multiQueryBackslashesFormOneTrigger()
{
    // Inside the trigger body each statement ends in a backslash and a newline where SQL wants a
    // semicolon. A semicolon there would split the script in the middle of the trigger.
    const QString script = QStringLiteral(
        "CREATE TABLE audit (what TEXT);\n"
        "CREATE TRIGGER t_added AFTER INSERT ON t BEGIN\n"
        "  INSERT INTO audit (what) VALUES ('added ' || NEW.b)\\\n"
        "  INSERT INTO audit (what) VALUES ('rows ' || (SELECT count(*) FROM t))\\\n"
        "END;\n");
    QVERIFY(SqlMultiQuery(m_db->connection()).exec(script));

    QVERIFY(run(m_db.get(), QStringLiteral("INSERT INTO t VALUES (4, 'four')")));
    // The trigger runs after the insert, so its count already includes the new row: 3 + 1 = 4.
    QCOMPARE(strings(m_db.get(), QStringLiteral("SELECT what FROM audit ORDER BY rowid")),
             (QStringList{QStringLiteral("added four"), QStringLiteral("rows 4")}));
}

void TestQueryCache::multiQueryTakesNoLock()
{
    // A script runs on a thread's own connection even while another thread holds the lock.
    const QString path = m_dir->filePath(QStringLiteral("worker.db3"));
    // The semaphores start at zero and force the order: the worker opens its database, this thread
    // takes the lock, the worker runs the script.
    QSemaphore opened;
    QSemaphore go;
    QSemaphore ran;
    bool executed = false;
    std::unique_ptr<QThread> worker(QThread::create([&]() {
        // The connection is created inside the worker because a Qt SQL connection may only be used
        // by the thread that made it.
        Database db;
        db.init(path);
        opened.release();
        go.acquire();
        executed = SqlMultiQuery(db.connection()).exec(QStringLiteral("CREATE TABLE w (v); INSERT INTO w VALUES (1);"));
        ran.release();
        // Closing the connection waits for the lock like every other statement.
    }));
    worker->start();
    opened.acquire();

    Database::lock();
    go.release();
    // The time limit of ten seconds turns a script that waits for the lock into a failed test
    // instead of a hang.
    const bool finishedWhileLocked = ran.tryAcquire(1, 10000);
    Database::unlock();
    // The results are checked only after the unlock and the join: a failing QVERIFY returns at
    // once and would leave the lock held and the worker using dead locals. The join also makes
    // reading "executed" free of a race.
    worker->wait();
    QVERIFY(finishedWhileLocked);
    QVERIFY(executed);
}

QTEST_GUILESS_MAIN(TestQueryCache)
#include "tst_querycache.moc"
