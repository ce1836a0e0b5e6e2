#pragma once

#include "orvosqlquery.h"

#include <QMap>
#include <QString>

namespace AppServer {

class Database;
class QueryCache;

// A statement taken from a QueryCache (or a plain unprepared one). It holds Database::m_mutex
// once for its life, like any OrvoSqlQuery, and finishes its statement when destroyed, so the
// next PreparedQuery of the same text starts from a fresh execution.
//
// Two PreparedQuery objects of the same text from the same cache share one statement: binding
// or executing one disturbs the other, so finish with one before taking the next. Assigning
// another PreparedQuery replaces only the statement.
class PreparedQuery : public OrvoSqlQuery
{
public:
    // An unprepared statement on db, outside any cache.
    explicit PreparedQuery(Database* db);
    PreparedQuery(Database* db, QueryCache& cache, const QString& sql);
    // Tokens as in QueryCache::preparedQuery.
    PreparedQuery(Database* db, QueryCache& cache, const QString& sql, const QMap<QString, QString>& tokens);
    PreparedQuery(const PreparedQuery& other) = default;
    PreparedQuery& operator=(const PreparedQuery& other) = default;
    ~PreparedQuery() override;
};

} // namespace AppServer
