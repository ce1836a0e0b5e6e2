#pragma once

#include <QtGlobal>

namespace AppServer {

class Database;

// A consistent read: "BEGIN IMMEDIATE" on construction, "COMMIT" on destruction (rolled back
// instead should the COMMIT fail). Holds Database::m_mutex meanwhile. Not copyable.
class ReadonlySqlTransaction
{
public:
    explicit ReadonlySqlTransaction(Database* db);
    ~ReadonlySqlTransaction();

    bool isActive() const { return m_database != nullptr; }

private:
    Q_DISABLE_COPY(ReadonlySqlTransaction)

    Database* m_database = nullptr;
};

} // namespace AppServer
