#pragma once

#include <QString>

namespace AppServer {

class Database;

// A named savepoint; rolled back ("ROLLBACK TO" then "RELEASE") by the destructor unless
// committed. Savepoints nest inside transactions and each other; one opened outside any
// transaction is that transaction: it begins with "BEGIN IMMEDIATE" and ends with "COMMIT" or
// "ROLLBACK", without a SQLite savepoint. Holds Database::m_mutex from a successful begin to its
// end. Not copyable.
class SqlSavepoint
{
public:
    // Without a name the savepoint is named by a new braced UUID.
    explicit SqlSavepoint(Database* db);
    SqlSavepoint(Database* db, const QString& name);
    ~SqlSavepoint();

    bool isActive() const { return m_database != nullptr; }
    QString name() const { return m_name; }

    // Runs "RELEASE". When that fails the savepoint's work is rolled back and released, and
    // false is returned. Either way the guard ends.
    bool commit();

private:
    Q_DISABLE_COPY(SqlSavepoint)

    void init();
    void rollback();
    // Lets go of the database and the lock.
    void end();

    Database* m_database = nullptr;
    QString m_name;
    // Whether this savepoint began the transaction it runs in.
    bool m_ownsTransaction = false;
};

} // namespace AppServer
