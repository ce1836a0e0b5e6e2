#pragma once

#include <QStringList>

class QSqlDatabase;
class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

namespace AppServer {

// Finds statements that still step on a connection. Such a statement keeps the read snapshot
// the connection took when it began; once another connection has committed, the next write of
// this one fails at once with "database is locked" (SQLITE_BUSY_SNAPSHOT, for which SQLite
// never waits), and a write lock held by another program fails it at once as well (a
// connection that holds a read may not wait for the writer). Every statement must therefore be
// finished before the process-wide lock it ran under is released, and none may still step
// when a connection begins its outermost transaction or writes outside one.
//
// The checks at a transaction's begin and at a write outside one always run (they walk only
// that connection's statements) and log with "[SQL ERROR]". With VELTRANE_SQL_STATEMENT_CHECK
// set to "fatal", as every test runs, a finding ends the process, and each release of the
// process-wide lock also walks the statements of every open connection.
class ActiveStatementCheck
{
public:
    // The SQLite handle of an open Qt SQLite connection; null for any other.
    static sqlite3* nativeHandle(const QSqlDatabase& connection);

    // The SQL text of every statement of db that has stepped and is neither done nor reset,
    // except.
    static QStringList activeStatements(sqlite3* db, sqlite3_stmt* except = nullptr);

    // Before a transaction or savepoint begins on connection: when it is the outermost one,
    // reports every active statement. Whether nothing was found.
    static bool expectNoneBeforeBegin(const QSqlDatabase& connection, const QString& begin);
    // Before query runs: when it writes and connection is outside a transaction, reports every
    // other active statement. Whether nothing was found.
    static bool expectNoneBeforeWrite(const QSqlDatabase& connection, const QSqlQuery& query);

    // Whether findings end the process and the lock releases are walked (fixed at the first call).
    static bool isFatal();

    // Open connections that the walk at a lock release looks at. Both calls run under the
    // process-wide lock; a handle is forgotten before its connection closes.
    static void watch(sqlite3* db);
    static void forget(sqlite3* db);
    // Called while the process-wide lock is released by its last holder: every statement still
    // stepping, and every transaction still open, would keep its snapshot (or the write lock)
    // past the lock.
    static void expectNoneAtRelease();

private:
    static bool expectNone(sqlite3* db, const QString& before, sqlite3_stmt* except);
    static void report(const QString& what, const QStringList& statements);
};

} // namespace AppServer
