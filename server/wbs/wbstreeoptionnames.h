#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

namespace AppServer {

class Database;

// The names of the priority and status options by option id, as tree nodes show them. Read
// from the database on first use and kept for the life of the process, but only a read that
// succeeded is kept: after a failure the next call reads again (an empty table is answered
// meanwhile, so nodes show empty texts rather than stale ones).
//
// Threads: any session thread may call in. The statement runs without the table's lock; only
// storing and copying the table take it, so no thread waits for the database while holding it.
class WbsTreeOptionNames
{
public:
    // Only the known priority names "low", "normal", "high" and "critical"; options with other
    // names are left out, so nodes show them as the empty text.
    static QHash<qint32, QString> priorities(Database* db);
    // Every status option.
    static QHash<qint32, QString> statuses(Database* db);

private:
    WbsTreeOptionNames() = delete;
};

} // namespace AppServer
