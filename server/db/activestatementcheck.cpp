/*
 * Asks SQLite itself which prepared statements of a connection are still stepping, and logs them.
 * The checks before a begin and before a write first sort out the cases that cannot matter, then
 * share expectNone(); the check at a lock release goes through a set of handles that watch() and
 * forget() maintain. Findings end in report(), which decides whether the process goes on.
 */
#include "activestatementcheck.h"

#include <QDebug>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>

#include <sqlite3.h>

namespace AppServer {

namespace {
// Touched only under the process-wide lock.
QSet<sqlite3*>& watchedConnections()
{
    static QSet<sqlite3*> connections;
    return connections;
}
} // namespace

sqlite3* ActiveStatementCheck::nativeHandle(const QSqlDatabase& connection)
{
    // The type name is compared before the cast because a handle of another driver holds a
    // different pointer type. constData() points to the stored pointer, hence the extra
    // dereference.
    const QVariant handle = connection.isOpen() && connection.driver() ? connection.driver()->handle() : QVariant();
    return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
        ? *static_cast<sqlite3* const*>(handle.constData())
        : nullptr;
}

QStringList ActiveStatementCheck::activeStatements(sqlite3* db, sqlite3_stmt* except)
{
    QStringList statements;
    if (!db)
        return statements;
    for (sqlite3_stmt* statement = sqlite3_next_stmt(db, nullptr); statement;
         statement = sqlite3_next_stmt(db, statement)) {
        // The excepted statement is the one about to run, which must not be reported as its own
        // obstacle.
        if (statement != except && sqlite3_stmt_busy(statement))
            statements << QString::fromUtf8(sqlite3_sql(statement));
    }
    return statements;
}

bool ActiveStatementCheck::expectNoneBeforeBegin(const QSqlDatabase& connection, const QString& begin)
{
    sqlite3* db = nativeHandle(connection);
    // Autocommit is off inside a transaction, so a nested savepoint passes unchecked; so does a
    // connection without an SQLite handle.
    if (!db || !sqlite3_get_autocommit(db))
        return true;
    return expectNone(db, begin, nullptr);
}

bool ActiveStatementCheck::expectNoneBeforeWrite(const QSqlDatabase& connection, const QSqlQuery& query)
{
    sqlite3* db = nativeHandle(connection);
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    sqlite3_stmt* statement = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0
        ? *static_cast<sqlite3_stmt* const*>(handle.constData())
        : nullptr;
    // A query without a prepared statement has no handle to inspect and passes, as do reads and
    // writes inside a transaction.
    if (!db || !statement || sqlite3_stmt_readonly(statement) || !sqlite3_get_autocommit(db))
        return true;
    return expectNone(db, query.lastQuery(), statement);
}

bool ActiveStatementCheck::expectNone(sqlite3* db, const QString& before, sqlite3_stmt* except)
{
    const QStringList statements = activeStatements(db, except);
    if (statements.isEmpty())
        return true;
    report(QStringLiteral("\"%1\"").arg(before), statements);
    return false;
}

bool ActiveStatementCheck::isFatal()
{
    // Only the exact value "fatal" counts, and later changes of the environment have no effect.
    static const bool fatal = qgetenv("VELTRANE_SQL_STATEMENT_CHECK") == "fatal";
    return fatal;
}

void ActiveStatementCheck::watch(sqlite3* db)
{
    // Outside fatal mode the set stays empty, as the walk at a release would not use it.
    if (db && isFatal())
        watchedConnections().insert(db);
}

void ActiveStatementCheck::forget(sqlite3* db)
{
    // Removing a handle that was never added does nothing, so this call needs no check of the
    // mode.
    watchedConnections().remove(db);
}

void ActiveStatementCheck::expectNoneAtRelease()
{
    if (!isFatal())
        return;
    for (sqlite3* db : qAsConst(watchedConnections())) {
        QStringList statements = activeStatements(db);
        // An open transaction keeps its snapshot, or the write lock, past the lock as well.
        if (!sqlite3_get_autocommit(db))
            statements << QStringLiteral("(an open transaction)");
        // The walk gets here only in fatal mode, so the first connection with findings ends the
        // process and later ones are not examined.
        if (!statements.isEmpty())
            report(QStringLiteral("the release of the database lock"), statements);
    }
}

void ActiveStatementCheck::report(const QString& what, const QStringList& statements)
{
    // The whole list is logged before qFatal(), which does not return.
    for (const QString& sql : statements)
        qDebug().noquote() << "[SQL ERROR] statement still active before" << what << ":" << sql;
    if (isFatal())
        qFatal("A statement kept its read snapshot (see the [SQL ERROR] lines above)");
}

} // namespace AppServer
