/*
 * Runs SQL on one SQLite connection that moves between closed, open and idle: ensureOpen() reopens
 * an idle connection, a timer turns an unused one idle, and close() ends it. A query gets its
 * handle through connection(), which restarts the idle clock, and then runs in exec() under the
 * process-wide recursive lock. Transaction scopes are counted, and work queued inside them runs or
 * is dropped as they end. Lock depth and injected failures are kept per thread, while the commit
 * counter is shared by the connections of the process.
 */
#include "database.h"

#include "activestatementcheck.h"
#include "orvosqlquery.h"

#include "foundation/datetimeutils.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>
#include <QTimerEvent>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <atomic>

#include <sqlite3.h>

namespace AppServer {

QRecursiveMutex Database::m_mutex;

namespace {
std::atomic<int> s_idleCloseInterval{Database::DefaultIdleCloseInterval};

std::atomic<quint64> s_commitGeneration{0};
// Set when a connection could not be watched: no generation can be trusted from then on.
std::atomic<bool> s_commitsUncounted{false};

// SQLite calls this in the committing thread, whichever that is, so the counter is atomic. A
// non-zero result would turn the commit into a rollback.
int countCommit(void*)
{
    s_commitGeneration.fetch_add(1);
    return 0; // the commit goes ahead
}
} // namespace

void Database::countCommits(const QSqlDatabase& connection)
{
    // Opening counts as a change too: while this connection was closed, another process may have
    // written without moving the counter.
    s_commitGeneration.fetch_add(1);
    if (sqlite3* db = ActiveStatementCheck::nativeHandle(connection)) {
        sqlite3_commit_hook(db, countCommit, nullptr);
        return;
    }
    qDebug() << "FAIL Commits of connection" << connection.connectionName() << "cannot be counted";
    s_commitsUncounted = true;
}

quint64 Database::commitGeneration()
{
    // fetch_add returns the old value, so with the counter at 7 this call gives 8 and the next 9:
    // two readings never match, and a caller comparing them reads again.
    if (s_commitsUncounted)
        return s_commitGeneration.fetch_add(1) + 1;
    return s_commitGeneration.load();
}

qint64 Database::dataVersion()
{
    OrvoSqlQuery query(this);
    if (!query.prepareReused(QStringLiteral("PRAGMA data_version")) || !exec(query) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

namespace {
thread_local int t_lockDepth = 0;
thread_local QString t_failingFragment;
thread_local int t_failingCount = 0;

bool injectedFailure(const OrvoSqlQuery& query)
{
    // Only a matching statement uses up the count; others pass and leave it for later.
    if (t_failingCount <= 0 || !query.lastQuery().contains(t_failingFragment))
        return false;
    --t_failingCount;
    qDebug() << "[SQL ERROR] injected failure in query" << query.lastQuery();
    return true;
}

// Native error code of a lost connection; such a statement is worth one more try.
const QString ServerGoneErrorCode = QStringLiteral("2006");
} // namespace

void Database::lock()
{
    m_mutex.lock();
    ++t_lockDepth;
}

void Database::unlock()
{
    // The check belongs to the outermost release, while the mutex is still held; at depth 2 the
    // thread keeps the lock after this call.
    if (t_lockDepth == 1)
        ActiveStatementCheck::expectNoneAtRelease();
    --t_lockDepth;
    m_mutex.unlock();
}

int Database::lockDepth()
{
    return t_lockDepth;
}

Database::Database(QObject* parent)
    : QObject(parent)
{
}

Database::~Database()
{
    close();
}

bool Database::isOpen() const
{
    return m_state == State::Idle || (m_connection && m_connection->isOpen());
}

void Database::initServerConnection(const QString& path)
{
    // Set before init(), because openConnection() already reads it when it logs a failure.
    m_serverConnection = true;
    init(path);
}

void Database::initDeferred(const QString& path)
{
    DatabaseLocker locker;
    close();
    m_serverConnection = true;
    m_existingFileOnly = true;
    m_path = path;
    m_connectionName = QUuid::createUuid().toString();
    m_connection = new QSqlDatabase(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName));
    // "mode=rw" opens for reading and writing but never creates the file.
    QUrl uri = QUrl::fromLocalFile(m_path);
    uri.setQuery(QStringLiteral("mode=rw"));
    // Full encoding keeps a "?" or "#" in the file name from ending the path part: "a?b.db"
    // becomes "a%3Fb.db".
    m_connection->setDatabaseName(uri.toString(QUrl::FullyEncoded));
    // Without this option the driver does not ask SQLite to read the name as a URI, and "mode=rw"
    // would not take effect.
    m_connection->setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    // Must follow close(), which sets Closed; Idle is what makes ensureOpen() open the connection
    // later.
    m_state = State::Idle;
}

void Database::init(const QString& path)
{
    DatabaseLocker locker;
    close();

    m_existingFileOnly = false;
    m_path = path;
    // A fresh name keeps addDatabase() from replacing a connection that is already registered
    // under the same one.
    m_connectionName = QUuid::createUuid().toString();
    m_connection = new QSqlDatabase(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName));
    m_connection->setDatabaseName(path);
    openConnection();
}

QSqlDatabase* Database::connection()
{
    if (ensureOpen())
        m_sinceUse.start();
    return m_connection;
}

// A failed open leaves the state Idle, so the next call tries again. After a failed init() the
// state is Closed, and nothing is retried here.
bool Database::ensureOpen()
{
    if (m_state == State::Idle) {
        DatabaseLocker locker;
        openConnection();
    }
    return m_state == State::Open;
}

bool Database::openConnection()
{
    bool opened = m_connection->open();
    QString error = m_connection->lastError().text();
    if (opened && m_existingFileOnly) {
        error = databaseReadError();
        opened = error.isNull();
    }
    if (!opened) {
        m_connection->close();
        qDebug() << error;
        if (m_serverConnection)
            qDebug() << "void AppServer::Database::init(QString)" << error;
        return false;
    }
    m_state = State::Open;
    // Needs the native handle, so it comes after open(), and is repeated at each reopening because
    // the hook belongs to that handle.
    countCommits(*m_connection);
    ActiveStatementCheck::watch(ActiveStatementCheck::nativeHandle(*m_connection));
    m_sinceUse.start();
    // Checking at half the interval closes a connection between one and one and a half intervals
    // after its last use: for 5000 ms, a check every 2500 ms. The minimum of 1 keeps an interval
    // of 1 from becoming a zero timer that fires without pause. A QBasicTimer can only be started
    // in its object's own thread.
    const int interval = idleCloseInterval();
    if (interval > 0 && QThread::currentThread() == thread())
        m_idleTimer.start(std::max(interval / 2, 1), this);

    // These settings last only as long as the connection, so each reopening applies them again. A
    // negative cache_size counts KiB, here about 10 MB, not pages.
    QSqlQuery pragmas(*m_connection);
    pragmas.exec(QStringLiteral("PRAGMA synchronous=1;"));
    pragmas.exec(QStringLiteral("PRAGMA cache_size=-10000;"));
    pragmas.exec(QStringLiteral("PRAGMA temp_store = MEMORY;"));

    QSqlQuery version(*m_connection);
    if (version.exec(QStringLiteral("SELECT sqlite_version()")) && version.next())
        qDebug() << "SQLite Version " << version.value(0).toString();
    qDebug() << "Opened database at" << m_path;
    return true;
}

QString Database::databaseReadError()
{
    QSqlQuery header(*m_connection);
    // Reading the schema version forces SQLite to look at the file's header, which open() alone
    // does not do.
    if (header.exec(QStringLiteral("PRAGMA schema_version")))
        return QString();
    return header.lastError().text();
}

// closeWhenIdle() reads the new value at its next check, but a running timer keeps its old period,
// and a connection opened with 0 gets no timer until it is opened again.
void Database::setIdleCloseInterval(int ms)
{
    s_idleCloseInterval = ms;
}

int Database::idleCloseInterval()
{
    return s_idleCloseInterval;
}

void Database::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_idleTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    closeWhenIdle();
}

void Database::closeWhenIdle()
{
    // The depth is tested before locking because the mutex is recursive: this thread would get it
    // again at once, even in the middle of its own work.
    const int interval = idleCloseInterval();
    // This thread's own database work may be waiting in a nested event loop: its statements
    // and transactions still need the connection.
    if (lockDepth() > 0)
        return;
    DatabaseLocker locker;
    if (m_state != State::Open || interval <= 0 || m_transactionDepth > 0 || m_sinceUse.elapsed() < interval)
        return;
    m_idleTimer.stop();
    dropKeptStatements();
    ActiveStatementCheck::forget(ActiveStatementCheck::nativeHandle(*m_connection));
    m_connection->close();
    // The QSqlDatabase object and its name stay, so reopening needs only open().
    m_state = State::Idle;
}

void Database::dropKeptStatements()
{
    m_keptStatements.clear();
    // A statement that is out with a query during the close carries the old number, and
    // keepStatement() then turns it away.
    ++m_statementGeneration;
}

// The generation is written even when nothing is found, so that a newly compiled statement can be
// offered to keepStatement() later.
bool Database::takeStatement(const QString& sql, QSqlQuery* statement, int* generation)
{
    *generation = m_statementGeneration;
    const auto found = m_keptStatements.find(sql);
    if (found == m_keptStatements.end())
        return false;
    *statement = found.value().statement;
    m_keptStatements.erase(found);
    return true;
}

void Database::keepStatement(const QString& sql, const QSqlQuery& statement, int generation)
{
    if (generation != m_statementGeneration || m_state != State::Open || m_keptStatements.contains(sql))
        return;
    // Taking a statement removes it and keeping it again gives a new keptAt, so the smallest
    // number marks the one unused for longest.
    if (m_keptStatements.size() >= MaxKeptStatements) {
        auto oldest = m_keptStatements.begin();
        for (auto it = m_keptStatements.begin(); it != m_keptStatements.end(); ++it) {
            if (it.value().keptAt < oldest.value().keptAt)
                oldest = it;
        }
        m_keptStatements.erase(oldest);
    }
    m_keptStatements.insert(sql, {statement, ++m_keptCount});
}

void Database::close()
{
    m_idleTimer.stop();
    m_state = State::Closed;
    if (!m_connection)
        return;
    // "PRAGMA optimize" may analyse and so write: like every other statement it must not run
    // beside another connection's transaction, which would then fail with "database is locked".
    DatabaseLocker locker;
    dropKeptStatements();
    if (m_connection->isOpen()) {
        QSqlQuery optimize(*m_connection);
        optimize.exec(QStringLiteral("PRAGMA optimize"));
    }
    ActiveStatementCheck::forget(ActiveStatementCheck::nativeHandle(*m_connection));
    m_connection->close();
    // The handle must be gone before removeDatabase(), which warns about a connection still in
    // use.
    delete m_connection;
    m_connection = nullptr;
    QSqlDatabase::removeDatabase(m_connectionName);
}

void Database::failStatements(const QString& fragment, int count)
{
    t_failingFragment = fragment;
    t_failingCount = count;
}

// A second call under the same key replaces the first, so the latest work is what runs.
void Database::runAfterCommit(const QString& key, std::function<void()> work)
{
    if (m_transactionDepth == 0) {
        work();
        return;
    }
    m_afterCommit.insert(key, std::move(work));
}

bool Database::isAfterCommitPending(const QString& key) const
{
    return m_afterCommit.contains(key);
}

void Database::runAfterRollback(const QString& key, std::function<void()> work)
{
    if (m_transactionDepth > 0)
        m_afterRollback.insert(key, std::move(work));
}

bool Database::inTransaction()
{
    sqlite3* db = ensureOpen() ? ActiveStatementCheck::nativeHandle(*m_connection) : nullptr;
    // SQLite turns autocommit off from BEGIN until the transaction ends, so this also sees
    // transactions that m_transactionDepth does not count.
    return db && !sqlite3_get_autocommit(db);
}

void Database::expectNoActiveStatement(const QString& begin)
{
    if (m_state == State::Open)
        ActiveStatementCheck::expectNoneBeforeBegin(*m_connection, begin);
}

void Database::enterTransactionScope()
{
    ++m_transactionDepth;
}

void Database::leaveTransactionScope(bool committed)
{
    if (m_transactionDepth == 0)
        return;
    --m_transactionDepth;
    if (!committed) {
        // Moved to a local first, so that an entry may queue new work without changing the hash
        // being walked. The hash has no fixed order, so entries must not rely on one another.
        const QHash<QString, std::function<void()>> undo = std::move(m_afterRollback);
        m_afterRollback.clear();
        for (const auto& entry : undo)
            entry();
    }
    // When an inner scope rolls back at depth 2, the undo work has run by now, but commit work
    // stays queued for the outermost scope to decide.
    if (m_transactionDepth > 0)
        return;
    m_afterRollback.clear();
    const QHash<QString, std::function<void()>> work = std::move(m_afterCommit);
    m_afterCommit.clear();
    if (!committed)
        return;
    for (const auto& entry : work)
        entry();
}

bool Database::exec(OrvoSqlQuery& query)
{
    DatabaseLocker locker;
    if (injectedFailure(query))
        return false;
    if (m_connection)
        ActiveStatementCheck::expectNoneBeforeWrite(*m_connection, query);
    // The qualified call is needed: OrvoSqlQuery::exec() comes back to this function and would
    // recurse.
    if (query.QSqlQuery::exec())
        return true;

    if (!isOpen())
        return query.QSqlQuery::exec();

    const QSqlError error = query.lastError();
    if (m_serverConnection) {
        qDebug() << "bool AppServer::Database::exec(AppServer::OrvoSqlQuery &)"
                 << QStringLiteral("[SQL ERROR] %1").arg(error.databaseText());
    }
    qDebug() << "[SQL ERROR]" << error.databaseText();
    qDebug() << "[SQL ERROR]" << error.driverText();
    qDebug() << "[SQL ERROR]" << error.nativeErrorCode();
    qDebug() << "[SQL ERROR]" << static_cast<int>(error.type());
    qDebug() << "[SQL ERROR] in query" << query.lastQuery();
    qDebug() << "[SQL ERROR] bound values" << query.loggableBoundValues();
    qDebug() << "[SQL ERROR] executed query" << query.executedQuery();
    // "database is locked" alone does not tell a busy time-out that ran out (5) from a refusal
    // without waiting because this connection still read an older snapshot (517).
    if (error.nativeErrorCode() == QLatin1String("5") || error.nativeErrorCode() == QLatin1String("6")) {
        // Read before another statement runs on this connection, since SQLite keeps only the code
        // of the latest failure.
        if (sqlite3* db = ActiveStatementCheck::nativeHandle(*m_connection))
            qDebug() << "[SQL ERROR] extended code" << sqlite3_extended_errcode(db);
    }

    if (error.nativeErrorCode() == ServerGoneErrorCode)
        return query.QSqlQuery::exec();
    return false;
}

QString Database::stringQuery(OrvoSqlQuery& query)
{
    QString value;
    if (exec(query) && query.next())
        value = query.value(0).toString();
    query.finish();
    return value;
}

QStringList Database::stringListQuery(OrvoSqlQuery& query)
{
    QStringList values;
    if (!exec(query))
        return values;
    // Reading to the last row ends the statement's read, so finish() is not needed as in the
    // single-value forms.
    while (query.next())
        values.append(query.value(0).toString());
    return values;
}

QDateTime Database::dateTimeQuery(OrvoSqlQuery& query)
{
    QDateTime value;
    if (exec(query) && query.next())
        value = utcDateTimeFromString(query.value(0).toString());
    query.finish();
    return value;
}

// A result of 0 may be a stored 0, a null, text that is no number, no row or a failure; callers
// cannot tell them apart.
int Database::intQuery(OrvoSqlQuery& query)
{
    int value = 0;
    if (exec(query) && query.next())
        value = query.value(0).toInt();
    query.finish();
    return value;
}

QString Database::makePlaceholderSequence(int count)
{
    if (count <= 0)
        return QString();
    QString sequence = QStringLiteral("?,").repeated(count);
    sequence.chop(1);
    return sequence;
}

QString Database::makePlaceholderSequence(const QString& prefix, int count)
{
    QString sequence;
    // Index 10 gives "a" and 16 gives "10", and binders must format it the same way. For a count
    // of 0, chop() leaves the empty text alone.
    for (int i = 0; i < count; ++i)
        sequence += QStringLiteral(":%1_%2,").arg(prefix, QString::number(i, 16));
    sequence.chop(1);
    return sequence;
}

QString databaseFileOf(Database* db)
{
    return db ? db->path() : QString();
}

} // namespace AppServer
