/*
 * Wraps a run of reads in an immediate transaction, so that they all see one state of the
 * database. The constructor takes the static database lock and keeps it only when the begin
 * succeeds; the destructor ends the transaction first and gives the lock back last.
 */
#include "readonlysqltransaction.h"

#include "database.h"
#include "transactionstatement.h"

namespace AppServer {

ReadonlySqlTransaction::ReadonlySqlTransaction(Database* db)
{
    if (!db)
        return;
    Database::lock();
    db->expectNoActiveStatement(QStringLiteral("BEGIN IMMEDIATE"));
    if (runTransactionStatement(db, QStringLiteral("BEGIN IMMEDIATE"),
                                "AppServer::ReadonlySqlTransaction::ReadonlySqlTransaction(AppServer::Database *)",
                                true)) {
        m_database = db;
        db->enterTransactionScope();
    } else {
        Database::unlock();
    }
}

ReadonlySqlTransaction::~ReadonlySqlTransaction()
{
    if (!m_database)
        return;
    const char* signature = "AppServer::ReadonlySqlTransaction::~ReadonlySqlTransaction()";
    const bool committed = runTransactionStatement(m_database, QStringLiteral("COMMIT"), signature, true);
    // A failed COMMIT can leave the transaction open, so it is closed here before anyone else gets
    // the lock.
    if (!committed)
        runTransactionStatement(m_database, QStringLiteral("ROLLBACK"), signature, true);
    m_database->leaveTransactionScope(committed);
    Database::unlock();
}

} // namespace AppServer
