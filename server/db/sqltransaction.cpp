/*
 * Begins an immediate transaction on construction and ends it once, in commit() or else in the
 * destructor. m_database doubles as the state: it is set only after a successful begin, and while
 * it is set the object owes the database one leaveTransactionScope() and one unlock.
 */
#include "sqltransaction.h"

#include "database.h"
#include "transactionstatement.h"

namespace AppServer {

SqlTransaction::SqlTransaction(Database* db)
{
    if (!db)
        return;
    Database::lock();
    db->expectNoActiveStatement(QStringLiteral("BEGIN IMMEDIATE"));
    if (runTransactionStatement(db, QStringLiteral("BEGIN IMMEDIATE"),
                                "AppServer::SqlTransaction::SqlTransaction(AppServer::Database *)", true)) {
        m_database = db;
        db->enterTransactionScope();
    } else {
        // After a failed begin m_database stays null, so commit() returns false and the destructor
        // does not unlock again.
        Database::unlock();
    }
}

SqlTransaction::~SqlTransaction()
{
    if (!m_database)
        return;
    runTransactionStatement(m_database, QStringLiteral("ROLLBACK"), "AppServer::SqlTransaction::~SqlTransaction()", true);
    m_database->leaveTransactionScope(false);
    Database::unlock();
}

bool SqlTransaction::commit()
{
    if (!m_database)
        return false;
    const bool committed = runTransactionStatement(m_database, QStringLiteral("COMMIT"),
                                                   "void AppServer::SqlTransaction::commit()", true);
    if (!committed) {
        runTransactionStatement(m_database, QStringLiteral("ROLLBACK"), "void AppServer::SqlTransaction::commit()",
                                true);
    }
    m_database->leaveTransactionScope(committed);
    // Keeps the destructor from sending a ROLLBACK and unlocking a second time.
    m_database = nullptr;
    Database::unlock();
    return committed;
}

} // namespace AppServer
