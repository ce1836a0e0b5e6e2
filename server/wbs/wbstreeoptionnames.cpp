/*
 * Maps option ids to their names through namesOf(), which answers from a filled table or runs the
 * SELECT through readNames(). Each public method brings its own static table, statement and
 * filter. The two lists therefore load and lock independently.
 */
#include "wbstreeoptionnames.h"

#include "db/orvosqlquery.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace AppServer {

namespace {
namespace WbsOptionTables {

struct Table
{
    QMutex mutex;
    // Kept apart from names being empty: a successful read that yields no names still counts and
    // is not repeated.
    bool loaded = false;
    QHash<qint32, QString> names;
};

// The rows of "SELECT field_value, id ..." whose names pass keep; false when the read failed.
bool readNames(Database* db, const QString& sql, const QSet<QString>& keep, QHash<qint32, QString>* names)
{
    if (!db)
        return false;
    OrvoSqlQuery query(db);
    if (!query.prepare(sql) || !query.exec())
        return false;
    while (query.next()) {
        // Column 0 must be the name and column 1 the id, so the statements select field_value
        // first.
        const QString name = query.value(0).toString();
        if (keep.isEmpty() || keep.contains(name))
            names->insert(query.value(1).toInt(), name);
    }
    return true;
}

QHash<qint32, QString> namesOf(Table& table, Database* db, const QString& sql, const QSet<QString>& keep)
{
    {
        QMutexLocker locker(&table.mutex);
        if (table.loaded)
            return table.names;
    }
    // Filled outside the shared table, so a failed read leaves names and loaded untouched.
    QHash<qint32, QString> names;
    if (!readNames(db, sql, keep, &names))
        return {};
    QMutexLocker locker(&table.mutex);
    // Another thread may have stored its read meanwhile; both read the same rows.
    table.names = names;
    table.loaded = true;
    return names;
}

} // namespace WbsOptionTables
} // namespace

QHash<qint32, QString> WbsTreeOptionNames::priorities(Database* db)
{
    // C++ initialises a function's static once, even when several threads arrive here first
    // together.
    static WbsOptionTables::Table table;
    static const QSet<QString> known{QStringLiteral("low"), QStringLiteral("normal"), QStringLiteral("high"),
                                     QStringLiteral("critical")};
    return WbsOptionTables::namesOf(table, db, QStringLiteral("SELECT field_value, id FROM field_priority_options"),
                                    known);
}

QHash<qint32, QString> WbsTreeOptionNames::statuses(Database* db)
{
    static WbsOptionTables::Table table;
    // The empty set turns the filter in readNames() off.
    return WbsOptionTables::namesOf(table, db, QStringLiteral("SELECT field_value, id FROM field_status_options"),
                                    {});
}

} // namespace AppServer
