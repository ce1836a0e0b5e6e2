#include "sqlsavepoint.h"

#include "database.h"
#include "transactionstatement.h"

#include <QUuid>

namespace AppServer {

SqlSavepoint::SqlSavepoint(Database* db)
    : SqlSavepoint(db, QUuid::createUuid().toString())
{
}

SqlSavepoint::SqlSavepoint(Database* db, const QString& name)
    : m_database(db)
    , m_name(name)
{
    init();
}

void SqlSavepoint::init()
{
    if (!m_database)
        return;
    Database::lock();
    const char* signature = "void AppServer::SqlSavepoint::init()";
    const QString savepoint = QStringLiteral("SAVEPOINT [%1]").arg(m_name);
    m_database->expectNoActiveStatement(savepoint);
    // A "SAVEPOINT" outside a transaction would begin a deferred one, which takes the write lock
    // only at its first write: if it has read by then and another program writes, SQLite cannot
    // wait for that writer and the write fails at once. "BEGIN IMMEDIATE" waits for it instead.
    m_ownsTransaction = !m_database->inTransaction();
    // A savepoint that begins the transaction is that transaction alone: its commit and rollback
    // are the transaction's anyway, and a "SAVEPOINT" around the whole of it would make SQLite keep
    // its in-memory statement journal for every savepoint nested inside until the end, copying
    // each page written again per nested savepoint and walking that journal at each statement end.
    if (m_ownsTransaction) {
        if (!runTransactionStatement(m_database, QStringLiteral("BEGIN IMMEDIATE"), signature, false)) {
            end();
            return;
        }
    } else if (!runTransactionStatement(m_database, savepoint, signature, false)) {
        end();
        return;
    }
    m_database->enterTransactionScope();
}

void SqlSavepoint::end()
{
    m_database = nullptr;
    Database::unlock();
}

SqlSavepoint::~SqlSavepoint()
{
    if (!m_database)
        return;
    rollback();
    m_database->leaveTransactionScope(false);
    end();
}

bool SqlSavepoint::commit()
{
    if (!m_database)
        return false;
    const char* signature = "void AppServer::SqlSavepoint::commit()";
    // Deferred checks (foreign keys) fail at the COMMIT.
    const bool released = runTransactionStatement(
        m_database, m_ownsTransaction ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE [%1]").arg(m_name),
        signature, false);
    if (!released)
        rollback();
    m_database->leaveTransactionScope(released);
    end();
    return released;
}

void SqlSavepoint::rollback()
{
    const char* signature = "AppServer::SqlSavepoint::~SqlSavepoint()";
    if (m_ownsTransaction) {
        runTransactionStatement(m_database, QStringLiteral("ROLLBACK"), signature, false);
        return;
    }
    runTransactionStatement(m_database, QStringLiteral("ROLLBACK TO [%1]").arg(m_name), signature, false);
    runTransactionStatement(m_database, QStringLiteral("RELEASE [%1]").arg(m_name), signature, false);
}

} // namespace AppServer
