#pragma once

#include "orvosqlquery.h"

#include <QMap>
#include <QString>

#include <map>

namespace AppServer {

class Database;

// Prepared statements of one request, keyed by their final SQL text (after token
// substitution), so that a statement run once per touched entity is prepared only once.
//
// Every entry keeps one hold on Database::m_mutex until the cache is destroyed, which keeps
// every other thread's database work waiting: a cache belongs to an object that lives for one
// request on one thread, and must be destroyed before the Database its entries run on.
// Entries are never removed or refreshed. Not copyable.
class QueryCache
{
public:
    QueryCache() = default;
    ~QueryCache() = default;

    // A query on db that shares the cached statement for sql (one prepared statement, one set
    // of bound values, one result). The first request for a text prepares it; a failed prepare
    // is cached as well and reports its error when executed.
    OrvoSqlQuery preparedQuery(const QString& sql, Database* db) const;
    // The same after replacing the "$name" tokens of sql by the code-written SQL fragments of
    // tokens (see OrvoSqlQuery::prepare); the key is the resulting text.
    OrvoSqlQuery preparedQuery(const QString& sql, const QMap<QString, QString>& tokens, Database* db) const;

    // Number of distinct statements held.
    int size() const { return static_cast<int>(m_queries.size()); }

private:
    Q_DISABLE_COPY(QueryCache)

    mutable std::map<QString, OrvoSqlQuery> m_queries;
};

} // namespace AppServer
