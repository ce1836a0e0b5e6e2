#pragma once

#include <QBasicTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QRecursiveMutex>
#include <QSqlQuery>
#include <QStringList>

#include <functional>

class QSqlDatabase;

namespace AppServer {

class OrvoSqlQuery;

// One connection to the account's SQLite file.
//
// Every Database is its own named connection in Qt's connection registry, so each session
// thread can open its own. All database work of the process runs one at a time under the
// recursive Database::m_mutex: every live query object, transaction, savepoint and cached
// statement holds it (see lock()). A Database and its queries belong to the thread that
// opened it.
//
// Each connection has a cache of its own (Qt's driver knows no "=1" form of its shared-cache
// option, which the connections once gave and which left them private): in WAL mode a
// connection sees the last commit when it begins to read, and its write fails with
// SQLITE_BUSY when another connection committed after its read began (a read left open past
// the lock) or holds the write lock for longer than the busy time-out.
//
// An open connection that sits unused for idleCloseInterval() in a thread with an event loop
// closes itself and opens again at its next use. SQLite keeps the descriptor of a closed
// connection open for as long as any other connection of the process holds a lock on the same
// file, and a connection in WAL mode holds one for its whole life; only when every connection
// is closed for a moment do the descriptors of all the connections closed before go.
class Database : public QObject
{
    Q_OBJECT

public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    // The form for the server's own connection: like init(path), and its failures are also
    // logged with the function's signature.
    void initServerConnection(const QString& path);
    // Closes the present connection, then opens the file at path under a new connection name
    // with the connection settings of the server. Failures are logged, not reported; later
    // statements then fail.
    void init(const QString& path);
    // The form for a server session's connection, which may never be needed: remembers the
    // file, and the connection opens at its first use. Logged like initServerConnection. The
    // server made the file before any session could connect, so this form opens only an
    // existing, readable database: it never creates one in place of a file gone since.
    void initDeferred(const QString& path);
    // Runs "PRAGMA optimize" and closes the connection, if there is one. Waits for the database
    // lock: the optimisation may write.
    void close();

    // Whether the connection is open or opens at its next use (deferred, or closed while idle).
    bool isOpen() const;
    // Opens the connection now when it is deferred or was closed while idle; whether it is open
    // afterwards. False without init or when the open failed (logged); a deferred or idle
    // connection tries again at its next use.
    bool ensureOpen();
    // The Qt connection handle, opened again first when it was closed while idle or deferred;
    // null without init. Owned by this object.
    QSqlDatabase* connection();
    // The database file; empty without init.
    QString path() const { return m_path; }
    QString connectionName() const { return m_connectionName; }

    // Executes the prepared statement of query. A failure on an open connection is logged
    // with "[SQL ERROR]" lines; "2006" (server gone) and a closed connection are retried once.
    bool exec(OrvoSqlQuery& query);

    // exec, then column 0 of the first row; a null text, an empty list, an invalid date-time
    // (the column holds UTC text) or 0 when the statement fails or yields no row. The
    // single-value forms finish the statement after its first row: left there, it would keep
    // its read snapshot for as long as the query lives.
    QString stringQuery(OrvoSqlQuery& query);
    QStringList stringListQuery(OrvoSqlQuery& query);
    QDateTime dateTimeQuery(OrvoSqlQuery& query);
    int intQuery(OrvoSqlQuery& query);

    // "?,?,?" for count 3; empty for 0.
    static QString makePlaceholderSequence(int count);
    // ":ids_0,:ids_1,...,:ids_a" with the index in lower-case hex; empty for 0. The binders
    // beside OrvoSqlQuery use the same names.
    static QString makePlaceholderSequence(const QString& prefix, int count);

    // The process-wide lock of the database layer. Take it only through lock()/unlock() (or
    // DatabaseLocker), which also keep the calling thread's hold count.
    static QRecursiveMutex m_mutex;
    static void lock();
    static void unlock();
    // How often the calling thread holds m_mutex right now; 0 when it holds none.
    static int lockDepth();

    // A number that moves on with every commit of any connection of the process (and every
    // connection opened): read before a query, the same number later means that nothing the
    // query read has changed since. Should a connection's commits not be countable, every
    // call gives a new number.
    static quint64 commitGeneration();
    // SQLite's "PRAGMA data_version" on this connection: it changes once another connection
    // has committed to the file, one of another process included, and not with this
    // connection's own commits (commitGeneration() counts those). Only comparable while the
    // connection stays open, which commitGeneration() also tells. Opens a deferred or idle
    // connection; -1 when it cannot be read.
    qint64 dataVersion();

    // Work that must only follow committed rows (dropping caches built from them, say). Outside
    // a transaction it runs at once; inside one it waits until the outermost transaction or
    // savepoint of this connection commits, and is dropped when that rolls back. Work queued
    // again under the same key before then runs once.
    void runAfterCommit(const QString& key, std::function<void()> work);
    // Whether work queued under key waits for a commit on this connection.
    bool isAfterCommitPending(const QString& key) const;
    // Work that must follow any rollback of rows read now (forgetting what a cache took from
    // them, say). Outside a transaction nothing is queued; inside one it runs when any
    // transaction or savepoint scope of this connection ends without its commit, inner ones
    // included, and is dropped once the outermost scope commits. Queued again under the same
    // key before then, it runs once.
    void runAfterRollback(const QString& key, std::function<void()> work);
    // Whether the connection is inside a transaction, one begun outside the guards included.
    // Opens a deferred or idle connection; false when it is not open.
    bool inTransaction();
    // Called by the transaction and savepoint guards under the lock before begin runs: when it
    // opens the outermost transaction, no statement may still hold an older read snapshot
    // (see ActiveStatementCheck).
    void expectNoActiveStatement(const QString& begin);
    // Kept by the transaction and savepoint guards: a scope began, or ended with or without
    // its commit.
    void enterTransactionScope();
    void leaveTransactionScope(bool committed);

    // Statements kept for OrvoSqlQuery::prepareReused, idle between their queries. Both calls
    // run under the lock, from the query that takes or returns the statement. takeStatement
    // removes the statement of sql and gives it out (false when none is kept) and always
    // writes the connection's present generation; keepStatement keeps a finished statement
    // unless one of its text is kept already or the connection has closed since generation.
    // With MaxKeptStatements kept, the one kept longest ago makes room: statements once used
    // and never again (a list with an unusual filter) must not crowd out the hot reads for good.
    bool takeStatement(const QString& sql, QSqlQuery* statement, int* generation);
    void keepStatement(const QString& sql, const QSqlQuery& statement, int generation);
    static constexpr int MaxKeptStatements = 64;

    // Failure injection for tests: the next count statements that the calling thread runs
    // through exec() and whose text contains fragment fail as if SQLite had refused them
    // (logged like any failure). A count of 0 ends it.
    static void failStatements(const QString& fragment, int count = 1);

    // How long an open connection may sit unused before it closes itself; 0 or less: never.
    static void setIdleCloseInterval(int ms);
    static int idleCloseInterval();
    static constexpr int DefaultIdleCloseInterval = 5000;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // Opens m_connection with the connection settings; false (logged) when SQLite refuses, or
    // when a connection that must find an existing database cannot read it.
    bool openConnection();
    // Why the open file does not read as a database (SQLite opens any file and reads it only
    // at the first statement); null when it does.
    QString databaseReadError();
    // Lets every commit of connection move commitGeneration() on.
    static void countCommits(const QSqlDatabase& connection);
    void closeWhenIdle();
    // Lets go of every kept statement; a statement taken before comes back to nothing.
    void dropKeptStatements();

    enum class State { Closed, Open, Idle };
    bool m_serverConnection = false;
    bool m_existingFileOnly = false;
    QSqlDatabase* m_connection = nullptr;
    QString m_connectionName;
    QString m_path;
    State m_state = State::Closed;
    QBasicTimer m_idleTimer;
    QElapsedTimer m_sinceUse;
    int m_transactionDepth = 0;
    QHash<QString, std::function<void()>> m_afterCommit;
    QHash<QString, std::function<void()>> m_afterRollback;
    struct KeptStatement
    {
        QSqlQuery statement;
        // When it was kept, counted in keepStatement calls.
        quint64 keptAt = 0;
    };
    QHash<QString, KeptStatement> m_keptStatements;
    quint64 m_keptCount = 0;
    int m_statementGeneration = 0;
};

// The file db reads; empty without a database or before its init.
QString databaseFileOf(Database* db);

// Holds Database::m_mutex for a scope. Not copyable.
class DatabaseLocker
{
public:
    DatabaseLocker() { Database::lock(); }
    ~DatabaseLocker() { Database::unlock(); }

private:
    Q_DISABLE_COPY(DatabaseLocker)
};

} // namespace AppServer
