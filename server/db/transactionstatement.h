#pragma once

#include <QString>

namespace AppServer {

class Database;

// Runs one transaction-control statement through a short-lived query. On failure writes the
// caller's signature line (with the thread id when withThread is set) and a query dump.
bool runTransactionStatement(Database* db, const QString& sql, const char* signature, bool withThread);

} // namespace AppServer
