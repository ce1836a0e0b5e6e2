/*
 * Keeps a list of values in a TEMP table that is dropped with the object. While m_database is
 * null, each operation returns without touching a database. Creating, emptying and dropping go
 * through execLogged(), which only logs a failure; the inserts open a savepoint first and then run
 * their own query inside it.
 */
#include "temporaryvaluetable.h"

#include "database.h"
#include "orvosqlquery.h"
#include "sqlsavepoint.h"

#include <QDebug>
#include <QSqlRecord>
#include <QUuid>

namespace AppServer {

namespace {
// Columns beyond this are left out of a dump row.
const int MaxDumpColumns = 100;

// The query lives only as long as this call, so no statement on the table is left open by it when
// the next operation starts.
void execLogged(Database* db, const QString& sql)
{
    OrvoSqlQuery query(db);
    query.prepare(sql);
    if (!query.exec())
        query.debugDump();
}
} // namespace

TemporaryValueTable::TemporaryValueTable()
    : m_name(QUuid::createUuid().toString())
{
}

TemporaryValueTable::TemporaryValueTable(Database* db, const QString& valueType, const QString& customColumns)
    : m_database(db)
    , m_name(QUuid::createUuid().toString())
{
    createStandardTable(valueType, customColumns);
}

TemporaryValueTable::~TemporaryValueTable()
{
    // Drops only the table called name(); any other TEMP table that a custom statement created
    // stays until the connection closes.
    if (m_database)
        execLogged(m_database, QStringLiteral("DROP TABLE %1;").arg(quotedName()));
}

QString TemporaryValueTable::quotedName() const
{
    // A braced UUID contains braces and hyphens, so SQLite accepts it as a table name only when
    // quoted.
    return QLatin1Char('[') + m_name + QLatin1Char(']');
}

void TemporaryValueTable::createStandardTable(const QString& valueType, const QString& customColumns)
{
    if (!m_database)
        return;
    // The custom form has a column "v" only if customColumns defines one, and the insertValues()
    // overloads need it.
    const QString sql = customColumns.isEmpty()
        ? QStringLiteral("CREATE TEMP TABLE %1 (  v %2 PRIMARY KEY ) WITHOUT ROWID;").arg(quotedName(), valueType)
        : QStringLiteral("CREATE TEMP TABLE %1 (  %2 )").arg(quotedName(), customColumns);
    execLogged(m_database, sql);
}

void TemporaryValueTable::createCustomTable(Database* db, const QStringList& statements)
{
    if (!db)
        return;
    m_database = db;
    for (const QString& statement : statements)
        execLogged(m_database, statement);
}

void TemporaryValueTable::insertValues(const QStringList& values)
{
    insertValues(QVariantList(values.cbegin(), values.cend()));
}

void TemporaryValueTable::insertValues(const QVariantList& values)
{
    if (!m_database)
        return;
    // One savepoint around the loop also spares a long list a separate transaction per row when
    // the caller has none open.
    SqlSavepoint savepoint(m_database, m_name);
    OrvoSqlQuery query(m_database);
    query.prepare(QStringLiteral("INSERT INTO %1 (v) VALUES (?)").arg(quotedName()));
    for (const QVariant& value : values) {
        query.addBindValue(value);
        // A refused row (a duplicate) is logged by exec and left out; the others stay.
        query.exec();
    }
    savepoint.commit();
}

void TemporaryValueTable::insertValues(const QString& select)
{
    insertValues(select, QVariantList());
}

bool TemporaryValueTable::insertValues(const QString& select, const QVariantList& values)
{
    if (!m_database)
        return false;
    // Declared before the query and so destroyed after it: when the insert fails, the query object
    // is gone before the savepoint rolls back.
    SqlSavepoint savepoint(m_database, m_name);
    OrvoSqlQuery query(m_database);
    // Both texts go into one arg() call, so a "%1" inside select, as in a LIKE pattern, is not
    // replaced.
    query.prepare(QStringLiteral("INSERT INTO %1 (v) %2").arg(quotedName(), select));
    for (const QVariant& value : values)
        query.addBindValue(value);
    // The commit is tried only after a successful insert; otherwise the savepoint's destructor
    // undoes the work. True therefore means inserted and committed.
    return query.exec() && savepoint.commit();
}

void TemporaryValueTable::insertCustomRow(const QString& columns, const QVariantList& values)
{
    if (!m_database)
        return;
    SqlSavepoint savepoint(m_database, m_name);
    OrvoSqlQuery query(m_database);
    // The placeholders follow the number of values, so columns must name exactly as many columns,
    // or SQLite refuses the statement and no row is added.
    query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quotedName(), columns, Database::makePlaceholderSequence(values.size())));
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (query.exec())
        savepoint.commit();
}

void TemporaryValueTable::clearValues()
{
    if (m_database)
        execLogged(m_database, QStringLiteral("DELETE FROM %1;").arg(quotedName()));
}

void TemporaryValueTable::debugDump() const
{
    if (!m_database)
        return;
    OrvoSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT * FROM %1;").arg(quotedName()));
    if (!query.exec())
        return;
    qDebug() << "[DUMP] Table" << m_name;
    const int columns = qMin(query.record().count(), MaxDumpColumns);
    int row = 0;
    while (query.next()) {
        QStringList line{QString::number(++row)};
        // A third row holding "a", null, "c" is logged as "3", "a": the null ends the line and
        // hides what follows.
        for (int column = 0; column < columns && !query.isNull(column); ++column)
            line.append(query.value(column).toString());
        qDebug() << line;
    }
    qDebug() << "[/DUMP]";
}

} // namespace AppServer
