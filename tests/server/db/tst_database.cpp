/*
 * Drives Database, OrvoSqlQuery and the scope guards SqlTransaction, ReadonlySqlTransaction and
 * SqlSavepoint against real SQLite files in a temporary directory. Each test starts from a fresh
 * file with the empty table t and must end with the process-wide lock released. Live queries and
 * active guards count towards that lock, so many tests put them in inner blocks and read
 * Database::lockDepth() around them. A second Database on the same path plays another connection
 * and shows what was really committed. MessageCapture collects the log where its text, or its
 * silence, is part of the result.
 */
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "db/sqlsavepoint.h"
#include "db/sqltransaction.h"
#include "support/messagecapture.h"
#include "support/processresources.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace AppServer;

namespace {

// intQuery also gives 0 when the statement cannot run, as openFailureLeavesStatementsFailing
// shows, so an expected 0 does not by itself tell an empty table from an unreadable one.
int rowCount(Database* db, const QString& table)
{
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(table));
    return db->intQuery(query);
}

// The query is a local, so by the time run returns it has given back its share of the lock and its
// statement is no longer on a row. A statement that fails to prepare is reported through exec,
// which then returns false as well.
bool run(Database* db, const QString& sql)
{
    OrvoSqlQuery query(db);
    query.prepare(sql);
    return query.exec();
}
// v of row id through a statement that prepareReused may take over; null when none.
QString reusedRead(Database* db, int id)
{
    // The query goes at the return, which resets the statement and leaves it to be taken over by
    // the next reusedRead on the same Database, because the text is the same for every id.
    OrvoSqlQuery query(db);
    if (!query.prepareReused(QStringLiteral("SELECT v FROM t WHERE id = ?")))
        return QString();
    query.addBindValue(id);
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}
} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void placeholderSequences_data();
    void placeholderSequences();
    void bindersMatchSequences();
    void reopenUsesNewConnection();
    void openFailureLeavesStatementsFailing();
    void deferredConnectionOpensOnlyAnExistingDatabase_data();
    void deferredConnectionOpensOnlyAnExistingDatabase();
    void singleValueHelpers();
    void tokensArePreparedVerbatim();
    void failedStatementIsLoggedInOrder();
    void secretsAreRedactedInLogs_data();
    void secretsAreRedactedInLogs();
    void queryCopiesBalanceTheLock();

    void transactionRollsBackUnlessCommitted();
    void readonlyTransactionCommits();
    void nestedTransactionStaysInactive();
    void savepointRollbackUndoesOnlyItsWork();
    void savepointOutsideTransactionCommits();
    void savepointsNestInOneBeginningTheTransaction();
    void failedCommitIsRolledBack();
    void failedReleaseIsRolledBack();
    void nullDatabaseGuardsDoNothing();
    void savepointNamesDiffer();
    void concurrentWriters();
    void closingWaitsForAnotherConnectionsTransaction();
    void singleValueHelpersFinishTheirStatement_data();
    void singleValueHelpersFinishTheirStatement();
    void outermostScopeWaitsForAnotherProgramsWriter_data();
    void outermostScopeWaitsForAnotherProgramsWriter();
    void idleConnectionsCloseWithTheDescriptorsKeptForOthers();

    void reusedStatements_data();
    void reusedStatements();
    void reusedStatementSeesOtherConnectionsCommits();
    void reusedStatementsGoWithTheConnection();
    void keptStatementsMakeRoomForNewOnes();
    void commitGenerationMovesWithCommitsOnly_data();
    void commitGenerationMovesWithCommitsOnly();

private:
    // The file behind m_db. Tests open it a second time through another Database to get an
    // independent connection to the same data.
    QString m_path;
    QTemporaryDir* m_dir = nullptr;
    // Owned by the test object and made anew for each test function and data row. Some tests call
    // init on it again, which replaces the connection but keeps the object.
    Database* m_db = nullptr;
};

// QTest calls this before each test function and each data row, so ids in t start at 1 again and
// no row depends on what another one wrote.
void TestDatabase::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("test.db3"));
    m_db = new Database;
    m_db->init(m_path);
    QVERIFY(m_db->isOpen());
    // In WAL mode a reader and a writer on different connections do not block each other, which
    // the tests with a second connection need. The mode is recorded in the file, so connections
    // opened later use it too.
    QVERIFY(run(m_db, QStringLiteral("PRAGMA journal_mode=WAL")));
    QVERIFY(run(m_db, QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)")));
}

// The connection goes before the directory that holds its file. The last check catches a test that
// leaves a query or guard behind: its share of the lock would otherwise burden the tests after it.
void TestDatabase::cleanup()
{
    delete m_db;
    m_db = nullptr;
    delete m_dir;
    m_dir = nullptr;
    QCOMPARE(Database::lockDepth(), 0);
}

void TestDatabase::placeholderSequences_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    QTest::newRow("positional 0") << QString() << 0 << QString();
    QTest::newRow("positional 3") << QString() << 3 << QStringLiteral("?,?,?");
    QTest::newRow("named 0") << QStringLiteral("p") << 0 << QString();
    // The index is written in hexadecimal: eleven names end at index 10, which is "a".
    QTest::newRow("named 11, hex index")
        << QStringLiteral("p") << 11 << QStringLiteral(":p_0,:p_1,:p_2,:p_3,:p_4,:p_5,:p_6,:p_7,:p_8,:p_9,:p_a");
    // Seventeen names end at index 16, written "10", so the step from one digit to two is covered.
    QTest::newRow("named 17") << QStringLiteral("ids") << 17
                              << QStringLiteral(":ids_0,:ids_1,:ids_2,:ids_3,:ids_4,:ids_5,:ids_6,:ids_7,:ids_8,"
                                                ":ids_9,:ids_a,:ids_b,:ids_c,:ids_d,:ids_e,:ids_f,:ids_10");
}

void TestDatabase::placeholderSequences()
{
    QFETCH(QString, prefix);
    QFETCH(int, count);
    QFETCH(QString, expected);
    // A null prefix, not merely an empty one, selects the positional form in this table of rows.
    const QString sequence = prefix.isNull() ? Database::makePlaceholderSequence(count)
                                             : Database::makePlaceholderSequence(prefix, count);
    QCOMPARE(sequence, expected);
}

void TestDatabase::bindersMatchSequences()
{
    QStringList texts;
    QList<int> ids;
    // Seventeen rows, ids 0 to 16 with the texts v0 to v16, so that the named placeholders below
    // reach the two-digit index :p_10.
    for (int i = 0; i < 17; ++i) {
        texts << QStringLiteral("v%1").arg(i);
        ids << i;
        OrvoSqlQuery insert(m_db);
        insert.prepare(QStringLiteral("INSERT INTO t (id, v) VALUES (?, ?)"));
        insert.addBindValue(i);
        insert.addBindValue(texts.last());
        QVERIFY(insert.exec());
    }

    OrvoSqlQuery byText(m_db);
    QVERIFY(byText.prepare(QStringLiteral("SELECT count(*) FROM t WHERE v IN (%1)")
                               .arg(Database::makePlaceholderSequence(QStringLiteral("p"), texts.size()))));
    // The binder has to build the same names as makePlaceholderSequence. If the two disagreed on
    // an index, for example by writing it in decimal, some placeholders would get no value and the
    // count would stay below 17.
    bindPlaceholderSequence(QStringLiteral("p"), texts, &byText);
    QCOMPARE(m_db->intQuery(byText), 17);

    OrvoSqlQuery byId(m_db);
    QVERIFY(byId.prepare(QStringLiteral("SELECT count(*) FROM t WHERE id IN (%1)")
                             .arg(Database::makePlaceholderSequence(QStringLiteral("ids"), 11))));
    // The first eleven ids, 0 to 10, match the eleven placeholders :ids_0 to :ids_a; the other six
    // rows must not be counted.
    bindIntPlaceholderSequence(QStringLiteral("ids"), ids.mid(0, 11), &byId);
    QCOMPARE(m_db->intQuery(byId), 11);
}

void TestDatabase::reopenUsesNewConnection()
{
    const QString first = m_db->connectionName();
    QVERIFY(QSqlDatabase::contains(first));
    QVERIFY(first.startsWith(QLatin1Char('{')));

    // Calling init on an open Database has to drop the old connection from Qt's registry and
    // register a new one under another name, or connections would pile up with every reopening.
    m_db->init(m_path);
    QVERIFY(m_db->isOpen());
    QVERIFY(m_db->connectionName() != first);
    QVERIFY(!QSqlDatabase::contains(first));
    QCOMPARE(rowCount(m_db, QStringLiteral("t")), 0);

    {
        // SQLite keeps these three settings per connection and not in the file, so init must apply
        // them again after a reopening: synchronous 1 is NORMAL, a negative cache_size is an
        // amount in KiB instead of pages, and temp_store 2 keeps temporary tables in memory. The
        // block ends the queries before close(), since Qt does not want a connection removed while
        // queries still use it.
        OrvoSqlQuery pragma(m_db);
        pragma.prepare(QStringLiteral("PRAGMA synchronous"));
        QCOMPARE(m_db->intQuery(pragma), 1);
        OrvoSqlQuery cache(m_db);
        cache.prepare(QStringLiteral("PRAGMA cache_size"));
        QCOMPARE(m_db->intQuery(cache), -10000);
        OrvoSqlQuery temp(m_db);
        temp.prepare(QStringLiteral("PRAGMA temp_store"));
        QCOMPARE(m_db->intQuery(temp), 2);
    }

    const QString second = m_db->connectionName();
    m_db->close();
    QVERIFY(!m_db->isOpen());
    QVERIFY(!QSqlDatabase::contains(second));
}

void TestDatabase::openFailureLeavesStatementsFailing()
{
    Database broken;
    MessageCapture capture;
    // SQLite creates a missing file but not the directories above it, so this open fails.
    broken.init(m_dir->filePath(QStringLiteral("missing/dir/x.db3")));
    QVERIFY(!broken.isOpen());
    QVERIFY(!capture.lines().isEmpty());

    // A query on a Database that did not open can still be built and prepared without harm. The
    // failure shows in exec, and intQuery falls back to 0.
    OrvoSqlQuery query(&broken);
    query.prepare(QStringLiteral("SELECT 1"));
    QVERIFY(!query.exec());
    QCOMPARE(broken.intQuery(query), 0);
}

void TestDatabase::deferredConnectionOpensOnlyAnExistingDatabase_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("opens");
    // The characters # and ? would end the path in a file URI if they were not escaped, so the
    // name also covers an open that goes through a URI.
    QTest::newRow("no file") << "missing #1?.db3" << false;
    QTest::newRow("not a database") << "other.db3" << false;
    QTest::newRow("the database") << "test.db3" << true;
}

// A deferred connection stands for a file that the server made: one gone must not come back
// empty, and one that reads as no database must not pass for open.
void TestDatabase::deferredConnectionOpensOnlyAnExistingDatabase()
{
    QFETCH(QString, file);
    QFETCH(bool, opens);
    const QString path = m_dir->filePath(file);
    {
        // 4096 bytes without SQLite's header: the file exists and can be read, but it is no
        // database.
        QFile other(m_dir->filePath(QStringLiteral("other.db3")));
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write(QByteArray(4096, 'x')) == 4096);
    }
    const bool existed = QFileInfo::exists(path);

    Database deferred;
    deferred.initDeferred(path);
    // After initDeferred, isOpen is true even for the missing file, so it says nothing about the
    // file. ensureOpen makes the connection and gives the verdict.
    QVERIFY(deferred.isOpen());
    MessageCapture capture;
    QCOMPARE(deferred.ensureOpen(), opens);
    QCOMPARE(capture.text().contains(QLatin1String("AppServer::Database::init")), !opens);
    // Compared with the state before the open: a failed attempt must not have created the missing
    // file, which a plain SQLite open would do.
    QCOMPARE(QFileInfo::exists(path), existed);
    if (opens)
        QCOMPARE(rowCount(&deferred, QStringLiteral("t")), 0);
}

void TestDatabase::singleValueHelpers()
{
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (id, v) VALUES (1, '2026-03-14 09:26:53'), (2, 'b')")));

    // One prepared query serves four helpers in turn, since each of them runs it again. Without a
    // row they give 0, a null string, an invalid date and an empty list.
    OrvoSqlQuery none(m_db);
    none.prepare(QStringLiteral("SELECT v FROM t WHERE id = 99"));
    QCOMPARE(m_db->intQuery(none), 0);
    QVERIFY(m_db->stringQuery(none).isNull());
    QVERIFY(!m_db->dateTimeQuery(none).isValid());
    QCOMPARE(m_db->stringListQuery(none), QStringList());

    OrvoSqlQuery date(m_db);
    date.prepare(QStringLiteral("SELECT v FROM t WHERE id = 1"));
    // The stored text carries no time zone, and the helper must read it as UTC.
    QCOMPARE(m_db->dateTimeQuery(date), QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC));

    OrvoSqlQuery all(m_db);
    all.prepare(QStringLiteral("SELECT v FROM t ORDER BY id"));
    QCOMPARE(m_db->stringListQuery(all), (QStringList { QStringLiteral("2026-03-14 09:26:53"), QStringLiteral("b") }));
    // The three queries none, date and all are still alive and hold one level each. The helpers
    // must leave the depth as they found it.
    QCOMPARE(Database::lockDepth(), 3);
}

void TestDatabase::tokensArePreparedVerbatim()
{
    OrvoSqlQuery query(m_db);
    // The token where has no value in the map, so it is replaced by nothing. That leaves the blank
    // after t in the expected text.
    QVERIFY(query.prepare(QStringLiteral("SELECT $cols FROM t $where"), { { QStringLiteral("cols"), QStringLiteral("id, v") } }));
    QCOMPARE(query.lastQuery(), QStringLiteral("SELECT id, v FROM t "));

    // A reused statement is kept by the text after replacement: another fragment, another one.
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (id, v) VALUES (1, 'a'), (2, 'b')")));
    const auto readWhere = [this](const QString& where) {
        OrvoSqlQuery reused(m_db);
        if (!reused.prepareReused(QStringLiteral("SELECT v FROM t $where"), {{QStringLiteral("where"), where}})
            || !reused.exec() || !reused.next())
            return QString();
        return reused.value(0).toString();
    };
    // The second pass is the telling one: it reads id 1 and then id 2 through the same template.
    // Were statements kept by the text before replacement, the second read would take over the
    // statement for id 1 and return "a" instead of "b".
    for (const QString& where : {QStringLiteral("WHERE id = 1"), QStringLiteral("WHERE id = 2")}) {
        QCOMPARE(readWhere(QStringLiteral("WHERE id = 1")), QStringLiteral("a"));
        QCOMPARE(readWhere(where), where.endsWith(QLatin1Char('1')) ? QStringLiteral("a") : QStringLiteral("b"));
    }

    OrvoSqlQuery empty(m_db);
    MessageCapture capture;
    // With cols replaced by nothing the statement has no column list, so SQLite refuses it while
    // preparing. That must give exactly one log line, with no second report from a later step.
    QVERIFY(!empty.prepare(QStringLiteral("SELECT $cols FROM t $where"), {}));
    QCOMPARE(empty.lastQuery(), QStringLiteral("SELECT  FROM t "));
    QCOMPARE(capture.lines().size(), 1);
    QVERIFY(capture.lines().first().startsWith(QStringLiteral("[SQL ERROR] OrvoSqlQuery::prepare failed")));
}

void TestDatabase::failedStatementIsLoggedInOrder()
{
    OrvoSqlQuery query(m_db);
    QVERIFY(query.prepare(QStringLiteral("INSERT INTO t (id, v) VALUES (:id, :v)")));
    query.bindValue(QStringLiteral(":id"), 1);
    query.bindValue(QStringLiteral(":v"), QStringLiteral("x"));
    QVERIFY(query.exec());

    MessageCapture capture;
    // Nothing is bound again: the second exec runs with the values still in place, so it inserts
    // id 1 once more.
    QVERIFY(!query.exec()); // the primary key refuses the second row
    const QStringList lines = capture.lines();
    QCOMPARE(lines.size(), 7);
    // The seven lines have a fixed order: three quoted lines about the error, of which the third
    // is SQLite's result code 19 for a violated constraint, then a single digit, the statement as
    // prepared, the bound values and the executed query. Where the text may vary between Qt or
    // SQLite releases, just its beginning or form is compared.
    QCOMPARE(lines.at(0), QStringLiteral("[SQL ERROR] \"UNIQUE constraint failed: t.id\""));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("[SQL ERROR] \"")));
    QCOMPARE(lines.at(2), QStringLiteral("[SQL ERROR] \"19\""));
    QVERIFY(QRegularExpression(QStringLiteral("^\\[SQL ERROR\\] \\d$")).match(lines.at(3)).hasMatch());
    QCOMPARE(lines.at(4), QStringLiteral("[SQL ERROR] in query \"INSERT INTO t (id, v) VALUES (:id, :v)\""));
    QVERIFY(lines.at(5).startsWith(QStringLiteral("[SQL ERROR] bound values QMap((\":id\", QVariant(int, 1))")));
    QVERIFY(lines.at(6).startsWith(QStringLiteral("[SQL ERROR] executed query")));
}

// The first five rows are redacted because of the table they write to, the last two because of the
// placeholder's name in the ordinary table t. The name in capitals shows that the table is
// recognised whatever its case.
void TestDatabase::secretsAreRedactedInLogs_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("placeholder");

    QTest::newRow("password table") << QStringLiteral("INSERT INTO field_password_data (entity_id, field_value) VALUES (:id, :value)")
                                    << QStringLiteral(":value");
    QTest::newRow("login token table") << QStringLiteral("INSERT INTO field_logintoken_data (entity_id, field_value) VALUES (:id, :value)")
                                       << QStringLiteral(":value");
    QTest::newRow("publish token table") << QStringLiteral("INSERT INTO FIELD_PUBLISHTOKEN_DATA (entity_id, field_value) VALUES (:id, :value)")
                                         << QStringLiteral(":value");
    QTest::newRow("message body") << QStringLiteral("INSERT INTO field_explanation_data (entity_id, field_value) VALUES (:id, :value)")
                                  << QStringLiteral(":value");
    QTest::newRow("settings document") << QStringLiteral("INSERT INTO field_settings_data (entity_id, field_value) VALUES (:id, :value)")
                                       << QStringLiteral(":value");
    QTest::newRow("placeholder named pin") << QStringLiteral("INSERT INTO t (id, v) VALUES (:id, :pinHash)")
                                           << QStringLiteral(":pinHash");
    QTest::newRow("placeholder named passHash") << QStringLiteral("INSERT INTO t (id, v) VALUES (:id, :passHash)")
                                                << QStringLiteral(":passHash");
}

void TestDatabase::secretsAreRedactedInLogs()
{
    QFETCH(QString, sql);
    QFETCH(QString, placeholder);
    const auto tables = {"field_password_data", "field_logintoken_data", "field_publishtoken_data",
                         "field_explanation_data", "field_settings_data"};
    // SQLite ignores case in table names, so the statement on FIELD_PUBLISHTOKEN_DATA reaches the
    // table created here in small letters.
    for (const char* table : tables)
        QVERIFY(run(m_db, QStringLiteral("CREATE TABLE %1 (entity_id INTEGER UNIQUE, field_value TEXT)").arg(QLatin1String(table))));
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (id, v) VALUES (1, 'x')")));
    // Each table already holds the key 1, so whichever statement the data row brings, its insert
    // with :id = 1 breaks a UNIQUE rule and gets logged.
    for (const char* table : tables)
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO %1 VALUES (1, 'x')").arg(QLatin1String(table))));

    const QString secret = QStringLiteral("s3cr3t-hash-value");
    OrvoSqlQuery query(m_db);
    QVERIFY(query.prepare(sql));
    query.bindValue(QStringLiteral(":id"), 1); // makes the statement fail on a UNIQUE index
    query.bindValue(placeholder, secret);

    MessageCapture capture;
    QVERIFY(!query.exec());
    query.debugDump();
    const QString description = query.errorDescription();
    // errorDescription hands its text back to the caller, so it is added to the captured output.
    // The search then covers the log of the failed exec, debugDump and the description.
    const QString log = capture.text() + description;
    QVERIFY2(!log.contains(secret), qPrintable(log));
    // The marker must be there too; otherwise the test would also pass if the bound values were
    // simply not printed.
    QVERIFY(log.contains(QStringLiteral("<redacted>")));
    QVERIFY(description.startsWith(QStringLiteral("[SQL ERROR] in query \"")));
}

void TestDatabase::queryCopiesBalanceTheLock()
{
    QCOMPARE(Database::lockDepth(), 0);
    {
        OrvoSqlQuery query(m_db);
        QCOMPARE(Database::lockDepth(), 1);
        query.prepare(QStringLiteral("SELECT count(*) FROM t"));
        OrvoSqlQuery copy(query);
        QCOMPARE(Database::lockDepth(), 2);
        OrvoSqlQuery other(m_db);
        // Assignment gives up the level other held for itself and takes one for the query it now
        // shares, so the depth stays 3. An implementation that skipped either half would end the
        // block above or below 0.
        other = copy;
        QCOMPARE(Database::lockDepth(), 3);
        QCOMPARE(other.database(), m_db);
        QCOMPARE(m_db->intQuery(other), 0);
        QCOMPARE(Database::lockDepth(), 3);
    }
    QCOMPARE(Database::lockDepth(), 0);
}

// The guard rolls back in its destructor unless commit came first, so leaving a scope early, for
// instance by a return on error, undoes its work.
void TestDatabase::transactionRollsBackUnlessCommitted()
{
    {
        SqlTransaction transaction(m_db);
        QVERIFY(transaction.isActive());
        QCOMPARE(Database::lockDepth(), 1);
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('dropped')")));
    }
    QCOMPARE(rowCount(m_db, QStringLiteral("t")), 0);
    {
        SqlTransaction transaction(m_db);
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('kept')")));
        QVERIFY(transaction.commit());
        QVERIFY(!transaction.isActive());
        // The lock is released by commit and not just by the destructor: the depth is 0 although
        // the guard still exists. A second commit has no transaction to end and returns false.
        QCOMPARE(Database::lockDepth(), 0);
        QVERIFY(!transaction.commit());
    }
    QCOMPARE(rowCount(m_db, QStringLiteral("t")), 1);
}

void TestDatabase::readonlyTransactionCommits()
{
    {
        // The guard does not stop writes. It ends its transaction with a commit where
        // SqlTransaction would roll back, and so the insert stays in the file.
        ReadonlySqlTransaction read(m_db);
        QVERIFY(read.isActive());
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('committed by the guard')")));
    }
    QCOMPARE(rowCount(m_db, QStringLiteral("t")), 1);
    // No transaction is left open: a new one begins.
    SqlTransaction next(m_db);
    QVERIFY(next.isActive());
}

void TestDatabase::nestedTransactionStaysInactive()
{
    SqlTransaction outer(m_db);
    QVERIFY(outer.isActive());
    {
        MessageCapture capture;
        // SQLite has no nested BEGIN, so the inner guard stays inactive, logs the refusal and
        // keeps no level of the lock. The depth of 1 belongs to outer.
        SqlTransaction inner(m_db);
        QVERIFY(!inner.isActive());
        QCOMPARE(Database::lockDepth(), 1);
        QVERIFY(capture.text()
                    .contains(QStringLiteral("AppServer::SqlTransaction::SqlTransaction(AppServer::Database *)")));
        ReadonlySqlTransaction innerRead(m_db);
        QVERIFY(!innerRead.isActive());
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('outer work')")));
    }
    QCOMPARE(Database::lockDepth(), 1);
    // Succeeds only if the destructors of the two inactive guards left the transaction alone. A
    // rollback by inner or a commit by innerRead would have ended it under outer's hands.
    QVERIFY(outer.commit());
    QCOMPARE(rowCount(m_db, QStringLiteral("t")), 1);
}

void TestDatabase::savepointRollbackUndoesOnlyItsWork()
{
    SqlTransaction transaction(m_db);
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('before')")));
    {
        SqlSavepoint outer(m_db, QStringLiteral("outer"));
        QVERIFY(outer.isActive());
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('outer')")));
        {
            SqlSavepoint inner(m_db);
            QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('inner')")));
            // One level each for the transaction, outer and inner; the query inside run has
            // already gone.
            QCOMPARE(Database::lockDepth(), 3);
        }
        // inner went without a commit, so just its own row is undone. "before" and "outer" remain,
        // which makes 2.
        QCOMPARE(rowCount(m_db, QStringLiteral("t")), 2);
        // Inside a transaction this just releases the savepoint: its work joins the transaction
        // and reaches the file with transaction.commit().
        QVERIFY(outer.commit());
    }
    QVERIFY(transaction.isActive());
    QVERIFY(transaction.commit());
    OrvoSqlQuery values(m_db);
    values.prepare(QStringLiteral("SELECT v FROM t ORDER BY id"));
    QCOMPARE(m_db->stringListQuery(values), (QStringList { QStringLiteral("before"), QStringLiteral("outer") }));
}

void TestDatabase::savepointOutsideTransactionCommits()
{
    {
        SqlSavepoint savepoint(m_db);
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('x')")));
        QVERIFY(savepoint.commit());
    }
    // Looked at from a second connection, because m_db would see its own row even if the commit
    // had not taken place.
    Database other;
    other.init(m_path);
    QCOMPARE(rowCount(&other, QStringLiteral("t")), 1);
}

// The outermost savepoint is a plain transaction; those inside it are SQLite savepoints that
// still roll back on their own.
void TestDatabase::savepointsNestInOneBeginningTheTransaction()
{
    {
        SqlSavepoint outer(m_db);
        QVERIFY(outer.isActive());
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('outer')")));
        {
            SqlSavepoint inner(m_db);
            QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('inner')")));
        }
        {
            SqlSavepoint kept(m_db);
            QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('kept')")));
            QVERIFY(kept.commit());
        }
        // kept.commit() released an inner savepoint and nothing more. The transaction that outer
        // began runs on until outer commits.
        QVERIFY(m_db->inTransaction());
        QVERIFY(outer.commit());
        QVERIFY(!m_db->inTransaction());
    }
    {
        SqlSavepoint dropped(m_db);
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('dropped')")));
    }
    // dropped was the outermost scope and had no commit, so its destructor must end the whole
    // transaction. Rolling back to a savepoint alone would leave the transaction open.
    QVERIFY(!m_db->inTransaction());
    QCOMPARE(Database::lockDepth(), 0);
    Database other;
    other.init(m_path);
    OrvoSqlQuery values(&other);
    values.prepare(QStringLiteral("SELECT v FROM t ORDER BY id"));
    QCOMPARE(other.stringListQuery(values), (QStringList { QStringLiteral("outer"), QStringLiteral("kept") }));
}

// A deferred foreign key is checked only at the end of the transaction, so COMMIT (that of an
// outermost savepoint too) fails while BEGIN and the INSERT succeed.
static void prepareDeferredViolation(Database* db)
{
    QVERIFY(run(db, QStringLiteral("PRAGMA foreign_keys = ON")));
    QVERIFY(run(db, QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY)")));
    QVERIFY(run(db, QStringLiteral("CREATE TABLE child (id INTEGER PRIMARY KEY, "
                                   "parent_id INTEGER REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)")));
}

void TestDatabase::failedCommitIsRolledBack()
{
    prepareDeferredViolation(m_db);
    {
        SqlTransaction transaction(m_db);
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('lost')")));
        // There is no parent 42, but the deferred check lets the insert pass and leaves the
        // violation to COMMIT.
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO child (parent_id) VALUES (42)")));
        MessageCapture capture;
        // SQLite keeps the transaction open when COMMIT fails on a deferred key. commit()
        // therefore has to roll back itself and release the lock before it returns false, or the
        // next BEGIN on this connection would be refused.
        QVERIFY(!transaction.commit());
        QVERIFY(!transaction.isActive());
        QCOMPARE(Database::lockDepth(), 0);
    }
    QCOMPARE(rowCount(m_db, QStringLiteral("t")), 0);
    // The connection is not left inside the dead transaction.
    SqlTransaction next(m_db);
    QVERIFY(next.isActive());
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('fine')")));
    QVERIFY(next.commit());
    QCOMPARE(rowCount(m_db, QStringLiteral("t")), 1);
}

void TestDatabase::failedReleaseIsRolledBack()
{
    prepareDeferredViolation(m_db);
    {
        SqlSavepoint savepoint(m_db);
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('lost')")));
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO child (parent_id) VALUES (42)")));
        MessageCapture capture;
        // The savepoint is the outermost scope, so its commit meets the deferred check just as a
        // transaction's does and must clean up in the same way.
        QVERIFY(!savepoint.commit());
        QCOMPARE(Database::lockDepth(), 0);
    }
    QCOMPARE(rowCount(m_db, QStringLiteral("child")), 0);
    SqlTransaction next(m_db);
    QVERIFY(next.isActive());
}

// A guard on a null Database is allowed: it stays inactive, its commit returns false, and it takes
// no lock, as the depth of 0 shows while all three still exist.
void TestDatabase::nullDatabaseGuardsDoNothing()
{
    SqlTransaction transaction(nullptr);
    ReadonlySqlTransaction read(nullptr);
    SqlSavepoint savepoint(nullptr);
    QVERIFY(!transaction.isActive());
    QVERIFY(!read.isActive());
    QVERIFY(!savepoint.isActive());
    QVERIFY(!transaction.commit());
    QCOMPARE(Database::lockDepth(), 0);
}

void TestDatabase::savepointNamesDiffer()
{
    // Both guards are alive together, b inside a. SQLite resolves a repeated savepoint name to the
    // innermost one, so a shared name could make a rollback meant for a act on b.
    SqlSavepoint a(m_db);
    SqlSavepoint b(m_db);
    QVERIFY(a.name() != b.name());
    QVERIFY(a.name().startsWith(QLatin1Char('{')));
}

// Each thread has its own connection to the same file; the process-wide lock keeps SQLite from
// ever seeing two writers at once.
void TestDatabase::concurrentWriters()
{
    const int perThread = 1000;
    std::atomic<int> failures { 0 };
    // The Database is created inside the thread because a Qt SQL connection may be used only by
    // the thread that made it. The lambda holds references to this function's locals, so the
    // function waits for both threads before it reads the results.
    auto writer = [&](const QString& name) {
        Database db;
        db.init(m_path);
        for (int i = 0; i < perThread; ++i) {
            SqlTransaction transaction(&db);
            OrvoSqlQuery insert(&db);
            insert.prepare(QStringLiteral("INSERT INTO t (v) VALUES (?)"));
            insert.addBindValue(QStringLiteral("%1-%2").arg(name).arg(i));
            if (!transaction.isActive() || !insert.exec() || !transaction.commit())
                ++failures;
        }
        // The queries and guards of the loop are gone, so the depth must be 0, even while the
        // other writer may be holding the lock. That makes lockDepth a figure of the calling
        // thread.
        if (Database::lockDepth() != 0)
            ++failures;
    };
    QThread* first = QThread::create(writer, QStringLiteral("a"));
    QThread* second = QThread::create(writer, QStringLiteral("b"));
    MessageCapture capture;
    first->start();
    second->start();
    QVERIFY(first->wait(120000));
    QVERIFY(second->wait(120000));
    delete first;
    delete second;

    QCOMPARE(failures.load(), 0);
    // A busy error would be logged even if the work succeeded later, so the log is checked as well
    // as the count of failures.
    QVERIFY2(!capture.text().contains(QStringLiteral("[SQL ERROR]")),
             qPrintable(capture.text()));
    QCOMPARE(rowCount(m_db, QStringLiteral("t")), 2 * perThread);
    OrvoSqlQuery distinct(m_db);
    distinct.prepare(QStringLiteral("SELECT count(DISTINCT v) FROM t"));
    // The values run from "a-0" to "a-999" and from "b-0" to "b-999". With the total and the
    // distinct count both at 2000, no insert was lost and none was written twice.
    QCOMPARE(m_db->intQuery(distinct), 2 * perThread);
}

// Closing runs "PRAGMA optimize", which may write statistics; beside another connection's open
// transaction that write made the other's next statement fail with "database is locked".
void TestDatabase::closingWaitsForAnotherConnectionsTransaction()
{
    // Two semaphores fix the order: opened says that the thread's connection is in use, and
    // mayClose holds back its close until the transaction below has begun.
    QSemaphore opened;
    QSemaphore mayClose;
    std::atomic<bool> closed { false };
    QThread* closer = QThread::create([&] {
        Database db;
        db.init(m_path);
        run(&db, QStringLiteral("SELECT count(*) FROM t WHERE v = 'x'"));
        opened.release();
        mayClose.acquire();
        db.close();
        closed = true;
    });
    closer->start();
    QVERIFY(opened.tryAcquire(1, 60000));
    {
        SqlTransaction transaction(m_db);
        QVERIFY(transaction.isActive());
        QVERIFY(run(m_db, QStringLiteral("SELECT count(*) FROM t")));
        mayClose.release();
        // Gives the thread time to reach close(), which must now be waiting for the lock that the
        // transaction holds.
        QTest::qWait(300);
        QVERIFY(!closed);
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('written')")));
        // The commit releases the lock, and with that the waiting close() can go on and the thread
        // can end.
        QVERIFY(transaction.commit());
    }
    QVERIFY(closer->wait(60000));
    delete closer;
    QVERIFY(closed);
    QCOMPARE(rowCount(m_db, QStringLiteral("t")), 1);
}

void TestDatabase::singleValueHelpersFinishTheirStatement_data()
{
    QTest::addColumn<QString>("helper");
    for (const char* helper : {"stringQuery", "intQuery", "dateTimeQuery"})
        QTest::newRow(helper) << QString::fromLatin1(helper);
}

// A helper that left its statement on the first of several rows kept the read snapshot for as
// long as the query lived: once another connection had committed, this connection's next write
// failed at once with "database is locked".
void TestDatabase::singleValueHelpersFinishTheirStatement()
{
    QFETCH(QString, helper);
    // Two rows are needed: after reading the first, a statement that is not finished stays active
    // and keeps its snapshot.
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('2026-03-01 10:00:00'), ('2026-03-02 10:00:00')")));
    Database other;
    other.init(m_path);

    OrvoSqlQuery read(m_db);
    read.prepare(helper == QLatin1String("intQuery") ? QStringLiteral("SELECT id FROM t ORDER BY id")
                                                      : QStringLiteral("SELECT v FROM t ORDER BY id"));
    if (helper == QLatin1String("stringQuery"))
        QCOMPARE(m_db->stringQuery(read), QStringLiteral("2026-03-01 10:00:00"));
    else if (helper == QLatin1String("intQuery"))
        QCOMPARE(m_db->intQuery(read), 1);
    else
        QVERIFY(m_db->dateTimeQuery(read).isValid());
    // read is still alive on purpose. The commit of other makes any snapshot it kept an old one,
    // so the write of m_db after it succeeds only if the helper finished its statement. Two rows
    // at the start and one from each connection make 4.
    QVERIFY(run(&other, QStringLiteral("INSERT INTO t (v) VALUES ('other')")));
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('own')")));
    QCOMPARE(rowCount(m_db, QStringLiteral("t")), 4);
}

void TestDatabase::outermostScopeWaitsForAnotherProgramsWriter_data()
{
    QTest::addColumn<bool>("savepoint");
    QTest::newRow("savepoint") << true;
    QTest::newRow("transaction") << false;
}

// Another program holds the write lock while the scope begins, reads and writes. A deferred
// begin would read at once and then fail its write at once, since a connection that holds a
// read snapshot cannot wait for a writer; the scope must wait for the writer at its begin.
void TestDatabase::outermostScopeWaitsForAnotherProgramsWriter()
{
    QFETCH(bool, savepoint);
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        QSKIP("the sqlite3 shell is needed as the other program");
    const QString locked = m_dir->filePath(QStringLiteral("locked"));
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), m_path});
    QVERIFY(shell.waitForStarted());
    // The moment it holds the lock is short of the busy time-out that the scope waits for.
    shell.write(QStringLiteral("BEGIN IMMEDIATE;\n"
                               "INSERT INTO t (v) VALUES ('other program');\n"
                               ".shell touch '%1'\n"
                               ".shell sleep 0.3\n"
                               "COMMIT;\n")
                    .arg(locked)
                    .toUtf8());
    // The end of its input lets the shell exit after the last command, which waitForFinished below
    // depends on.
    shell.closeWriteChannel();
    // The marker file is made after BEGIN IMMEDIATE and the insert, so once it exists the shell
    // holds the write lock.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(locked), 10000);

    // Exactly one of the two guards is created, and its constructor is where the waiting happens:
    // it returns after the shell has committed.
    std::unique_ptr<SqlSavepoint> point(savepoint ? new SqlSavepoint(m_db) : nullptr);
    std::unique_ptr<SqlTransaction> transaction(savepoint ? nullptr : new SqlTransaction(m_db));
    QVERIFY(savepoint ? point->isActive() : transaction->isActive());
    // This read comes before the write because it would fix an old snapshot. A seen of 1 means
    // that the scope began after the other program's commit; 0 would mean that it began beside it.
    const int seen = rowCount(m_db, QStringLiteral("t"));
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('own')")));
    QCOMPARE(seen, 1);
    QVERIFY(savepoint ? point->commit() : transaction->commit());

    QVERIFY(shell.waitForFinished(10000));
    QCOMPARE(shell.exitCode(), 0);
    QCOMPARE(rowCount(m_db, QStringLiteral("t")), 2);
}

void TestDatabase::idleConnectionsCloseWithTheDescriptorsKeptForOthers()
{
    // Set before init, so that the connection under test runs with the short interval. The setting
    // is static and reaches beyond this test, hence the guard that restores the default even when
    // a check returns early.
    Database::setIdleCloseInterval(100);
    const auto restore = qScopeGuard([] { Database::setIdleCloseInterval(Database::DefaultIdleCloseInterval); });
    m_db->init(m_path);
    const QString file = QFileInfo(m_path).canonicalFilePath();
    const auto onFile = [&file] { return ProcessResources::openDescriptors(file).onFile; };
    QCOMPARE(onFile(), 1);

    // A connection closed while another one holds its lock on the file (one in WAL mode holds
    // it for as long as it is open): SQLite keeps the closed one's descriptor.
    {
        Database other;
        other.init(m_path);
        QCOMPARE(rowCount(&other, QStringLiteral("t")), 0);
        QCOMPARE(onFile(), 2);
    }
    // On POSIX systems, closing any descriptor of a file drops the locks the process holds on it.
    // SQLite therefore puts off the close until the last lock on the file is gone, and the count
    // stays at 2.
    QCOMPARE(onFile(), 2);

    // A transaction kept open across the wait keeps its connection.
    {
        SqlTransaction transaction(m_db);
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('kept')")));
        // Three times the idle interval, so a close that took no notice of the open transaction
        // would have happened by now and the commit would fail.
        QTest::qWait(300);
        QVERIFY(transaction.commit());
    }
    QCOMPARE(rowCount(m_db, QStringLiteral("t")), 1);

    // Idle, the last connection closes, and both descriptors go; its next use opens it again.
    QTRY_COMPARE_WITH_TIMEOUT(onFile(), 0, 5000);
    // Closed for idleness is not closed for the caller: isOpen stays true, and the insert below
    // opens the connection again without a call to init.
    QVERIFY(m_db->isOpen());
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('again')")));
    QCOMPARE(rowCount(m_db, QStringLiteral("t")), 2);
    QCOMPARE(onFile(), 1);
    OrvoSqlQuery pragma(m_db);
    pragma.prepare(QStringLiteral("PRAGMA cache_size"));
    // The connection opened on demand must get the same settings as one opened by init.
    QCOMPARE(m_db->intQuery(pragma), -10000);
}

void TestDatabase::reusedStatements_data()
{
    // What the query that ran before the read did with the shared statement text.
    QTest::addColumn<QString>("before");
    QTest::newRow("nothing") << QString();
    QTest::newRow("read") << QStringLiteral("read");
    QTest::newRow("bound again after its exec") << QStringLiteral("bound");
    QTest::newRow("failed exec") << QStringLiteral("failed");
    QTest::newRow("still stepping beside the read") << QStringLiteral("nested");
}

// Whatever an earlier query left behind, a read through a reused statement binds only its own
// values and sees only its own row.
void TestDatabase::reusedStatements()
{
    QFETCH(QString, before);
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (id, v) VALUES (1, 'a'), (2, 'b'), (3, 'c')")));
    const QString sql = QStringLiteral("SELECT v FROM t WHERE id = ?");
    if (before == QLatin1String("read")) {
        QCOMPARE(reusedRead(m_db, 1), QStringLiteral("a"));
    } else if (before == QLatin1String("bound")) {
        OrvoSqlQuery query(m_db);
        QVERIFY(query.prepareReused(sql));
        query.addBindValue(1);
        QVERIFY(query.exec());
        // Bound after the exec and not run. The value stays behind in the statement when the query
        // goes at the end of this block, and the next reader must not run with it.
        query.addBindValue(2);
    } else if (before == QLatin1String("failed")) {
        OrvoSqlQuery query(m_db);
        QVERIFY(query.prepareReused(sql));
        query.addBindValue(1);
        // Two values for a single placeholder make exec fail. The statement must come back usable,
        // without the surplus value.
        query.addBindValue(2);
        MessageCapture capture;
        QVERIFY(!query.exec());
    } else if (before == QLatin1String("nested")) {
        OrvoSqlQuery outer(m_db);
        QVERIFY(outer.prepareReused(sql));
        outer.addBindValue(1);
        QVERIFY(outer.exec() && outer.next());
        // outer is still on its row, so the inner read may not take over that statement: it would
        // move outer away from its row. It needs one of its own, and outer must still show "a"
        // afterwards.
        QCOMPARE(reusedRead(m_db, 2), QStringLiteral("b"));
        QCOMPARE(outer.value(0).toString(), QStringLiteral("a"));
    }
    QCOMPARE(reusedRead(m_db, 3), QStringLiteral("c"));
    QCOMPARE(reusedRead(m_db, 2), QStringLiteral("b"));
    // No row has the id 4. The read must give a null string and not the row of the run before, and
    // the read of id 1 after it shows that a run without a row does no harm to the statement.
    QCOMPARE(reusedRead(m_db, 4), QString());
    QCOMPARE(reusedRead(m_db, 1), QStringLiteral("a"));
}

// A kept statement is reset when its query goes: it holds no snapshot of the file.
void TestDatabase::reusedStatementSeesOtherConnectionsCommits()
{
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (id, v) VALUES (1, 'a')")));
    QCOMPARE(reusedRead(m_db, 1), QStringLiteral("a"));
    Database other;
    other.init(m_path);
    QVERIFY(run(&other, QStringLiteral("UPDATE t SET v = 'changed' WHERE id = 1")));
    // The checkpoint copies the log into the database file and cuts the log to nothing, so the
    // next read has to find the new value in the file itself.
    QVERIFY(run(&other, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
    QCOMPARE(reusedRead(m_db, 1), QStringLiteral("changed"));
}

// Kept statements go with the connection that compiled them: after an idle close, a new
// connection or a schema change the same reads still answer right.
void TestDatabase::reusedStatementsGoWithTheConnection()
{
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (id, v) VALUES (1, 'a')")));
    QCOMPARE(reusedRead(m_db, 1), QStringLiteral("a"));

    Database::setIdleCloseInterval(50);
    const auto restore = qScopeGuard([] { Database::setIdleCloseInterval(Database::DefaultIdleCloseInterval); });
    m_db->init(m_path);
    QCOMPARE(reusedRead(m_db, 1), QStringLiteral("a"));
    // Four times the interval of 50 ms, enough for the idle connection to close. The next read
    // then needs a new connection and a newly compiled statement.
    QTest::qWait(200);
    QCOMPARE(reusedRead(m_db, 1), QStringLiteral("a"));

    m_db->init(m_path);
    QCOMPARE(reusedRead(m_db, 1), QStringLiteral("a"));
    // The kept statement was compiled before this change of the schema, so the last read shows
    // that it still answers right with the new column in place.
    QVERIFY(run(m_db, QStringLiteral("ALTER TABLE t ADD COLUMN w TEXT")));
    QVERIFY(run(m_db, QStringLiteral("UPDATE t SET v = 'b'")));
    QCOMPARE(reusedRead(m_db, 1), QStringLiteral("b"));
}

// Once as many statements are kept as may be, a read used now and again still gets its
// statement kept: the ones kept longest ago go. A taken-over statement still holds the value its
// last run was bound to, which tells it from a fresh one.
void TestDatabase::keptStatementsMakeRoomForNewOnes()
{
    QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (id, v) VALUES (1, 'a'), (2, 'b')")));
    // Fills the store: the added number makes every text different, so none of these queries takes
    // over the statement of another. The value 0 bound here serves as the mark that is looked for
    // at the end.
    for (int i = 0; i < Database::MaxKeptStatements; ++i) {
        OrvoSqlQuery once(m_db);
        QVERIFY(once.prepareReused(QStringLiteral("SELECT v FROM t WHERE id = ? + %1").arg(i)));
        once.addBindValue(0);
        QVERIFY(once.exec());
    }
    // One text more than may be kept. Keeping it has to push out the oldest, the one ending in "+
    // 0".
    QCOMPARE(reusedRead(m_db, 2), QStringLiteral("b"));
    {
        OrvoSqlQuery query(m_db);
        QVERIFY(query.prepareReused(QStringLiteral("SELECT v FROM t WHERE id = ?")));
        // Nothing has been bound in this query, so the 2 can only come from the run in reusedRead:
        // the statement was kept and taken over.
        QCOMPARE(query.boundValue(0), QVariant(2));
    }
    // The first of the others went for it; the last one is still kept.
    OrvoSqlQuery first(m_db);
    QVERIFY(first.prepareReused(QStringLiteral("SELECT v FROM t WHERE id = ? + 0")));
    // A freshly compiled statement has no bound value, so an invalid one here means that the kept
    // statement was gone. QVariant(0) below is valid and marks a statement that was taken over.
    QVERIFY(!first.boundValue(0).isValid());
    OrvoSqlQuery last(m_db);
    QVERIFY(last.prepareReused(QStringLiteral("SELECT v FROM t WHERE id = ? + %1").arg(Database::MaxKeptStatements - 1)));
    QCOMPARE(last.boundValue(0), QVariant(0));
}

void TestDatabase::commitGenerationMovesWithCommitsOnly_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("moves");

    QTest::newRow("read") << 0 << false;
    QTest::newRow("write outside a transaction") << 1 << true;
    QTest::newRow("transaction committed") << 2 << true;
    QTest::newRow("transaction rolled back") << 3 << false;
    QTest::newRow("write of another connection") << 4 << true;
}

void TestDatabase::commitGenerationMovesWithCommitsOnly()
{
    QFETCH(int, form);
    QFETCH(bool, moves);

    Database other;
    other.init(m_path);
    // Read after both connections are open, so nothing but the chosen form's work lies between the
    // two readings.
    const quint64 before = Database::commitGeneration();
    switch (form) {
    case 0:
        QVERIFY(run(m_db, QStringLiteral("SELECT count(*) FROM t")));
        break;
    case 1:
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('a')")));
        break;
    case 2: {
        SqlTransaction transaction(m_db);
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('a')")));
        // An insert inside a transaction is not yet visible to others, so the number may not move
        // before the commit.
        QCOMPARE(Database::commitGeneration(), before);
        QVERIFY(transaction.commit());
        break;
    }
    case 3: {
        // The guard goes at the end of this case without a commit, and that rollback must leave
        // the number alone.
        SqlTransaction transaction(m_db);
        QVERIFY(run(m_db, QStringLiteral("INSERT INTO t (v) VALUES ('a')")));
        break;
    }
    case 4:
        // The number is static and covers the whole process, so a commit through another Database
        // counts too.
        QVERIFY(run(&other, QStringLiteral("INSERT INTO t (v) VALUES ('a')")));
        break;
    }
    QCOMPARE(Database::commitGeneration() != before, moves);
}

// QTEST_GUILESS_MAIN supplies a QCoreApplication without a display; its event loop runs during
// qWait and the QTRY macros, on which the idle tests rely.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
