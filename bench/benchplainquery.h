#pragma once

// The hand-written side of a benchmark that sets a server function beside one SQL statement
// giving the same rows.

#include "db/database.h"
#include "db/orvosqlquery.h"

#include <QSqlRecord>
#include <QStringList>
#include <QVariantMap>

#include <benchmark/benchmark.h>

// A statement with its values; the first keyColumns columns of a row name it (joined by "/").
struct PlainStatement
{
    QString sql;
    QVariantMap values;
    int keyColumns = 1;
    // The answer has no order: keys are compared sorted.
    bool unordered = false;
};

// One prepared statement, run again and again. It holds the database lock while it lives: keep
// it away from the requests to the server.
class PlainQuery
{
public:
    PlainQuery(AppServer::Database* db, const PlainStatement& statement)
        : m_statement(statement)
        , m_query(db)
    {
        m_ok = m_query.prepare(statement.sql);
    }

    // Reads every column of every row; false when the statement failed.
    bool run(QStringList* keys)
    {
        for (auto it = m_statement.values.cbegin(); it != m_statement.values.cend(); ++it)
            m_query.bindValue(it.key(), it.value());
        if (!m_ok || !m_query.exec())
            return false;
        const int columns = m_query.record().count();
        keys->clear();
        QVariantList row;
        while (m_query.next()) {
            row.clear();
            for (int column = 0; column < columns; ++column)
                row.append(m_query.value(column));
            QStringList key;
            for (int column = 0; column < m_statement.keyColumns; ++column)
                key.append(row.at(column).toString());
            keys->append(key.join(QLatin1Char('/')));
        }
        if (m_statement.unordered)
            keys->sort();
        return true;
    }

private:
    PlainStatement m_statement;
    AppServer::OrvoSqlQuery m_query;
    bool m_ok = false;
};

// The statement's keys on db, or an empty list (with ok false) when it failed.
inline QStringList readPlainKeys(AppServer::Database* db, const PlainStatement& statement, bool* ok)
{
    PlainQuery query(db, statement);
    QStringList keys;
    *ok = query.run(&keys);
    return keys;
}

// Times the statement on db, prepared once; the rows of its answer go to the counter "rows".
inline void timePlainStatement(benchmark::State& state, AppServer::Database* db, const PlainStatement& statement)
{
    PlainQuery query(db, statement);
    QStringList keys;
    for (auto _ : state) {
        if (!query.run(&keys)) {
            state.SkipWithError("the statement failed");
            break;
        }
    }
    state.counters["rows"] = keys.size();
}
