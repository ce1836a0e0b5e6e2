#include "preparedquery.h"

#include "querycache.h"

namespace AppServer {

PreparedQuery::PreparedQuery(Database* db)
    : OrvoSqlQuery(db)
{
}

PreparedQuery::PreparedQuery(Database* db, QueryCache& cache, const QString& sql)
    : OrvoSqlQuery(cache.preparedQuery(sql, db))
{
}

PreparedQuery::PreparedQuery(Database* db, QueryCache& cache, const QString& sql,
                             const QMap<QString, QString>& tokens)
    : OrvoSqlQuery(cache.preparedQuery(sql, tokens, db))
{
}

PreparedQuery::~PreparedQuery()
{
    // The statement is shared with the cache entry; dropping its result here releases
    // SQLite's read state so the cache hands out a fresh one next time.
    finish();
}

} // namespace AppServer
