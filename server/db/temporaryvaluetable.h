#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace AppServer {

class Database;

// A TEMP table on one connection that holds a list from a request, for joins and sub-selects
// instead of long IN lists. Its name is a new braced UUID, always written as "[" + name() + "]"
// in SQL. The standard shape is one primary-key column "v" in a table WITHOUT ROWID, so a
// list is stored as its distinct values.
//
// The destructor drops the table (RAII). The Database must outlive the table, which belongs
// to the thread of its connection. No operation reports an outcome: failures are logged, and
// each insert runs inside a savepoint named after the table, so it nests in the caller's
// transaction. The object holds Database::m_mutex only while an operation runs. Not copyable.
class TemporaryValueTable
{
public:
    // Only a name: no database and no table until createCustomTable.
    TemporaryValueTable();
    // Creates the table at once: "v <valueType> PRIMARY KEY" WITHOUT ROWID, or, when
    // customColumns is not empty, those column definitions. Both are SQL written by the code.
    explicit TemporaryValueTable(Database* db, const QString& valueType = QStringLiteral("TEXT"),
                                 const QString& customColumns = QString());
    ~TemporaryValueTable();

    QString name() const { return m_name; }
    Database* database() const { return m_database; }

    // With a non-null db: adopts it and runs each statement in order (written by the caller
    // with name()); a failing statement is logged and the next one still runs. A null db does
    // nothing.
    void createCustomTable(Database* db, const QStringList& statements);

    // One row per element into "v"; elements the table refuses (duplicates) are logged and
    // skipped, the rest stay.
    void insertValues(const QStringList& values);
    void insertValues(const QVariantList& values);
    // Inserts the rows of the code-written select into "v": all of them, or none when the
    // statement fails. The second form binds values to the select's positional parameters in
    // order, so a long list arrives as one bound JSON array ("SELECT value FROM json_each(?)")
    // and fills the table with one statement; it answers whether the statement ran.
    void insertValues(const QString& select);
    bool insertValues(const QString& select, const QVariantList& values);
    // One row; columns is the code-written column list, values are bound in order.
    void insertCustomRow(const QString& columns, const QVariantList& values);

    // Empties the table; it stays in place.
    void clearValues();
    // Writes the rows to the debug log, each as the row number and its column texts up to the
    // first null column (at most 100).
    void debugDump() const;

private:
    Q_DISABLE_COPY(TemporaryValueTable)

    void createStandardTable(const QString& valueType, const QString& customColumns);
    QString quotedName() const;

    Database* m_database = nullptr;
    QString m_name;
};

} // namespace AppServer
