#pragma once

#include <QMap>
#include <QSqlQuery>
#include <QStringList>

namespace AppServer {

class Database;

namespace Detail {
// Takes Database::m_mutex before the statement exists and releases it after the statement is
// gone, so that no statement is ever created or finalised outside the lock.
class DatabaseHold
{
public:
    DatabaseHold();
    DatabaseHold(const DatabaseHold&);
    DatabaseHold& operator=(const DatabaseHold&) { return *this; }
    ~DatabaseHold();
};
} // namespace Detail

// A forward-only statement on a Database. It holds Database::m_mutex from construction to
// destruction (copies hold it once more), so query objects must be function locals: while one
// lives, every other thread's database work waits.
class OrvoSqlQuery : private Detail::DatabaseHold, public QSqlQuery
{
public:
    explicit OrvoSqlQuery(Database* db);
    OrvoSqlQuery(const OrvoSqlQuery& other);
    // Replaces only the statement and its result by the other's (shared); the database and
    // the lock hold stay.
    OrvoSqlQuery& operator=(const OrvoSqlQuery& other);
    virtual ~OrvoSqlQuery();

    Database* database() const { return m_database; }

    // Executes through Database::exec (error log, retry rules).
    bool exec();

    using QSqlQuery::prepare;
    // prepare(sql), except that a statement of the same text that an earlier query of this
    // connection ran successfully is taken over instead of being compiled again. Such a query
    // hands its statement back to the connection when it goes, if its last step was a
    // successful exec(). Meant for the hot single-statement reads; a query prepared this way
    // must not be copied.
    bool prepareReused(const QString& sql);
    // prepareReused on the text that prepare(sql, tokens) compiles. Statements are kept by that
    // final text, so each choice of fragments (and each length of a placeholder sequence) has a
    // statement of its own; every placeholder of the text must be bound again before exec(),
    // since a taken-over statement still holds the values of its last run. A failure is logged.
    bool prepareReused(const QString& sql, const QMap<QString, QString>& tokens);

    // Bound values set after the last exec() keep the statement from being handed back.
    void addBindValue(const QVariant& value, QSql::ParamType type = QSql::In);
    void bindValue(const QString& placeholder, const QVariant& value, QSql::ParamType type = QSql::In);
    void bindValue(int pos, const QVariant& value, QSql::ParamType type = QSql::In);
    // Replaces the "$name" tokens of sql with the code-chosen SQL fragments of tokens
    // (verbatim, never rescanned; unknown names become empty), then prepares. Values from
    // outside never go into tokens: they are bound. A failure is logged.
    bool prepare(const QString& sql, const QMap<QString, QString>& tokens);

    // One line for error messages: the last query and its bound values (secrets redacted).
    QString errorDescription() const;
    // Writes the statement, its bound values (secrets redacted) and the affected-row count to
    // the debug log.
    void debugDump() const;

    // The bound values as the logs show them: values bound for password, PIN or token columns
    // (by the tables the statement names or by the placeholder's name), and every value of a
    // statement on the annotation (message and note bodies) or settings tables, read
    // "<redacted>".
    QMap<QString, QVariant> loggableBoundValues() const;

private:
    Database* m_database = nullptr;
    // The text given to prepareReused on a query with a database; null otherwise. Only a
    // successful exec() of it makes the statement reusable.
    QString m_reusedSql;
    int m_reusedGeneration = 0;
    bool m_reusable = false;
};

// Bind values to the named placeholders that Database::makePlaceholderSequence(prefix, n)
// wrote, one per element in list order.
void bindPlaceholderSequence(const QString& prefix, const QStringList& values, OrvoSqlQuery* query);
void bindIntPlaceholderSequence(const QString& prefix, const QList<int>& values, OrvoSqlQuery* query);

} // namespace AppServer
