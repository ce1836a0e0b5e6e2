#pragma once

#include <QString>

class QSqlDatabase;

namespace AppServer {

// Runs an SQL script of several statements separated by ";" on a connection, in order,
// stopping at the first failure. Inside one statement (a trigger body, for instance) a
// semicolon is written as "\"; every backslash of the script becomes ";" before execution, so
// scripts must not contain backslashes for any other purpose.
//
// Takes no lock and opens no transaction: a caller that needs either holds it around exec.
class SqlMultiQuery
{
public:
    // connection is not owned and may be null (see Database::connection()).
    explicit SqlMultiQuery(QSqlDatabase* connection);

    // True when every statement succeeded, also for a script without statements; false for a
    // null connection or at the first failing statement, whose error is logged. Statements
    // before the failing one stay executed.
    bool exec(const QString& script) const;

private:
    QSqlDatabase* m_connection = nullptr;
};

} // namespace AppServer
