#include "querycache.h"

#include "foundation/textutils.h"

namespace AppServer {

OrvoSqlQuery QueryCache::preparedQuery(const QString& sql, Database* db) const
{
    const auto found = m_queries.find(sql);
    if (found != m_queries.end())
        return found->second;
    OrvoSqlQuery query(db);
    // Failures stay silent here: the statement is cached anyway and Database::exec logs the
    // error with the bound values when it is run.
    query.prepare(sql);
    m_queries.emplace(sql, query);
    return query;
}

OrvoSqlQuery QueryCache::preparedQuery(const QString& sql, const QMap<QString, QString>& tokens,
                                       Database* db) const
{
    return preparedQuery(replaceTokens(sql, tokens), db);
}

} // namespace AppServer
