#include "readonlysqltransaction.h"

#include "database.h"
#include "transactionstatement.h"

namespace AppServer {

ReadonlySqlTransaction::ReadonlySqlTransaction(Database* db)
{
    if (!db)
        return;
    Database::lock();
    if (runTransactionStatement(db, QStringLiteral("BEGIN IMMEDIATE"),
                                "AppServer::ReadonlySqlTransaction::ReadonlySqlTransaction(AppServer::Database *)",
                                true)) {
        m_database = db;
    } else {
        Database::unlock();
    }
}

ReadonlySqlTransaction::~ReadonlySqlTransaction()
{
    if (!m_database)
        return;
    const char* signature = "AppServer::ReadonlySqlTransaction::~ReadonlySqlTransaction()";
    if (!runTransactionStatement(m_database, QStringLiteral("COMMIT"), signature, true))
        runTransactionStatement(m_database, QStringLiteral("ROLLBACK"), signature, true);
    Database::unlock();
}

} // namespace AppServer
