#pragma once

#include <QtGlobal>

namespace AppServer {

class Database;

// Write transaction ("BEGIN IMMEDIATE"); rolled back by the destructor unless committed.
// Holds Database::m_mutex from a successful begin to its end. Transactions do not nest on one
// connection: an inner one fails to begin, logs, and stays inactive. Not copyable.
class SqlTransaction
{
public:
    explicit SqlTransaction(Database* db);
    ~SqlTransaction();

    bool isActive() const { return m_database != nullptr; }

    // Runs "COMMIT". When that fails the transaction is rolled back, so the connection never
    // stays inside a dead transaction, and false is returned. Either way the guard ends.
    bool commit();

private:
    Q_DISABLE_COPY(SqlTransaction)

    Database* m_database = nullptr;
};

} // namespace AppServer
