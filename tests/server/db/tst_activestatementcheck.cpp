// The check for statements that keep an old read snapshot, run where it only logs (the other
// tests run where a finding ends them): what it reports, that the refused write or begin it
// warns of is reported as a failure, and, in a child process where findings are fatal, that a
// statement left active past the release of the process-wide lock ends the process.

#include "db/activestatementcheck.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlsavepoint.h"
#include "db/sqltransaction.h"
#include "support/messagecapture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

bool run(Database* db, const QString& sql)
{
    OrvoSqlQuery query(db);
    query.prepare(sql);
    return query.exec();
}

QStringList activeStatementsOf(Database* db)
{
    return ActiveStatementCheck::activeStatements(ActiveStatementCheck::nativeHandle(*db->connection()));
}

const char LeaveActiveArgument[] = "--leave-a-statement-active";

// Run as a child process where findings are fatal: a statement still on its row when the
// process-wide lock is released must end the process.
int leaveStatementActive(const QString& path)
{
    Database db;
    db.init(path);
    if (!run(&db, QStringLiteral("CREATE TABLE t (v TEXT)")) || !run(&db, QStringLiteral("INSERT INTO t VALUES ('a')")))
        return 2;
    QSqlQuery read(*db.connection());
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("SELECT v FROM t")) || !read.next())
        return 2;
    {
        DatabaseLocker locker;
    }
    return 0;
}

} // namespace

class TestActiveStatementCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void staleReadIsReportedAndRefused_data();
    void staleReadIsReportedAndRefused();
    void statementActiveAtLockReleaseIsFatal();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Database> m_other;
};

void TestActiveStatementCheck::init()
{
    QVERIFY(!ActiveStatementCheck::isFatal());
    m_dir = std::make_unique<QTemporaryDir>();
    const QString path = m_dir->filePath(QStringLiteral("test.db3"));
    m_db = std::make_unique<Database>();
    m_db->init(path);
    QVERIFY(run(m_db.get(), QStringLiteral("PRAGMA journal_mode=WAL")));
    QVERIFY(run(m_db.get(), QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)")));
    QVERIFY(run(m_db.get(), QStringLiteral("INSERT INTO t (v) VALUES ('a'), ('b')")));
    m_other = std::make_unique<Database>();
    m_other->init(path);
}

void TestActiveStatementCheck::cleanup()
{
    m_other.reset();
    m_db.reset();
    m_dir.reset();
}

void TestActiveStatementCheck::staleReadIsReportedAndRefused_data()
{
    QTest::addColumn<QString>("begin");
    QTest::newRow("write outside a transaction") << QStringLiteral("INSERT INTO t (v) VALUES ('own')");
    QTest::newRow("transaction") << QStringLiteral("BEGIN IMMEDIATE");
    QTest::newRow("savepoint") << QStringLiteral("SAVEPOINT [outer]");
}

// A statement left on its first row, then another connection's commit: the begin or write of
// the first connection fails at once ("database is locked" without waiting), and the check
// names the statement that held the snapshot.
void TestActiveStatementCheck::staleReadIsReportedAndRefused()
{
    QFETCH(QString, begin);
    QSqlQuery read(*m_db->connection());
    read.setForwardOnly(true);
    QVERIFY(read.exec(QStringLiteral("SELECT v FROM t")) && read.next());
    QCOMPARE(activeStatementsOf(m_db.get()), QStringList{QStringLiteral("SELECT v FROM t")});
    QVERIFY(run(m_other.get(), QStringLiteral("INSERT INTO t (v) VALUES ('other')")));

    MessageCapture capture;
    bool done = false;
    if (begin.startsWith(QLatin1String("INSERT"))) {
        done = run(m_db.get(), begin);
    } else if (begin.startsWith(QLatin1String("BEGIN"))) {
        done = SqlTransaction(m_db.get()).isActive();
    } else {
        done = SqlSavepoint(m_db.get(), QStringLiteral("outer")).isActive();
    }
    QVERIFY(!done);
    QVERIFY2(capture.text().contains(
                 QStringLiteral("[SQL ERROR] statement still active before \"%1\" : SELECT v FROM t").arg(begin)),
             qPrintable(capture.text()));
    QVERIFY(capture.text().contains(QLatin1String("database is locked")));
    // SQLITE_BUSY_SNAPSHOT: refused without waiting for the busy time-out.
    QVERIFY(capture.text().contains(QLatin1String("[SQL ERROR] extended code 517")));

    // Finished, the statement holds nothing, and the connection writes again.
    read.finish();
    QCOMPARE(activeStatementsOf(m_db.get()), QStringList());
    QVERIFY(run(m_db.get(), QStringLiteral("INSERT INTO t (v) VALUES ('own')")));
    QCOMPARE(Database::lockDepth(), 0);
}

void TestActiveStatementCheck::statementActiveAtLockReleaseIsFatal()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELTRANE_SQL_STATEMENT_CHECK"), QStringLiteral("fatal"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(LeaveActiveArgument), m_dir->filePath(QStringLiteral("child.db3"))});
    QVERIFY(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::CrashExit, qPrintable(output));
    QVERIFY2(output.contains(
                 QLatin1String("statement still active before the release of the database lock : SELECT v FROM t")),
             qPrintable(output));
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], LeaveActiveArgument) == 0)
        return leaveStatementActive(QString::fromLocal8Bit(argv[2]));
    TestActiveStatementCheck test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_activestatementcheck.moc"
