#include "orvosqlquery.h"

#include "database.h"

#include "foundation/textutils.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>

namespace AppServer {

namespace Detail {
DatabaseHold::DatabaseHold()
{
    Database::lock();
}

DatabaseHold::DatabaseHold(const DatabaseHold&)
{
    Database::lock();
}

DatabaseHold::~DatabaseHold()
{
    Database::unlock();
}
} // namespace Detail

namespace {
QSqlDatabase connectionOf(Database* db)
{
    return db && db->connection() ? *db->connection() : QSqlDatabase();
}

// Tables whose values are secrets: everything bound in a statement that names one is kept out
// of the log.
// Tables whose values stay out of logs: secrets, and the users' own texts (message and note
// bodies and other annotations, settings documents), which are data and may be private.
bool namesSecretTable(const QString& sql)
{
    static const QRegularExpression tables(
        QStringLiteral("field_(password|logintoken|publishtoken|explanation|settings)_data"),
        QRegularExpression::CaseInsensitiveOption);
    return tables.match(sql).hasMatch();
}

bool namesSecretValue(const QString& placeholder)
{
    static const QRegularExpression words(QStringLiteral("pass|pin|token"),
                                          QRegularExpression::CaseInsensitiveOption);
    return words.match(placeholder).hasMatch();
}

QString debugText(const QMap<QString, QVariant>& values)
{
    QString text;
    QDebug(&text) << values;
    return text;
}
} // namespace

OrvoSqlQuery::OrvoSqlQuery(Database* db)
    : QSqlQuery(connectionOf(db))
    , m_database(db)
{
    setForwardOnly(true);
}

// A copy shares the statement but never hands it back: only the query that took it does.
OrvoSqlQuery::OrvoSqlQuery(const OrvoSqlQuery& other)
    : Detail::DatabaseHold(other)
    , QSqlQuery(other)
    , m_database(other.m_database)
{
}

OrvoSqlQuery& OrvoSqlQuery::operator=(const OrvoSqlQuery& other)
{
    QSqlQuery::operator=(other);
    return *this;
}

OrvoSqlQuery::~OrvoSqlQuery()
{
    // Still under the lock: the base that holds it goes after this body.
    if (m_reusable && lastQuery() == m_reusedSql) {
        finish();
        m_database->keepStatement(m_reusedSql, *this, m_reusedGeneration);
    }
}

bool OrvoSqlQuery::exec()
{
    const bool done = m_database ? m_database->exec(*this) : QSqlQuery::exec();
    // A statement whose exec failed may keep half-bound values: it is not handed on.
    m_reusable = done && !m_reusedSql.isNull();
    return done;
}

bool OrvoSqlQuery::prepareReused(const QString& sql)
{
    m_reusable = false;
    m_reusedSql = QString();
    QSqlQuery statement;
    if (m_database && m_database->takeStatement(sql, &statement, &m_reusedGeneration)) {
        QSqlQuery::operator=(statement);
        m_reusedSql = sql;
        return true;
    }
    if (!QSqlQuery::prepare(sql))
        return false;
    if (m_database)
        m_reusedSql = sql;
    return true;
}

bool OrvoSqlQuery::prepareReused(const QString& sql, const QMap<QString, QString>& tokens)
{
    const bool prepared = prepareReused(replaceTokens(sql, tokens));
    if (!prepared)
        qDebug() << "[SQL ERROR] OrvoSqlQuery::prepareReused failed" << lastError();
    return prepared;
}

void OrvoSqlQuery::addBindValue(const QVariant& value, QSql::ParamType type)
{
    m_reusable = false;
    QSqlQuery::addBindValue(value, type);
}

void OrvoSqlQuery::bindValue(const QString& placeholder, const QVariant& value, QSql::ParamType type)
{
    m_reusable = false;
    QSqlQuery::bindValue(placeholder, value, type);
}

void OrvoSqlQuery::bindValue(int pos, const QVariant& value, QSql::ParamType type)
{
    m_reusable = false;
    QSqlQuery::bindValue(pos, value, type);
}

bool OrvoSqlQuery::prepare(const QString& sql, const QMap<QString, QString>& tokens)
{
    const bool prepared = QSqlQuery::prepare(replaceTokens(sql, tokens));
    if (!prepared)
        qDebug() << "[SQL ERROR] OrvoSqlQuery::prepare failed" << lastError();
    return prepared;
}

QMap<QString, QVariant> OrvoSqlQuery::loggableBoundValues() const
{
    QMap<QString, QVariant> values = boundValues();
    const bool allSecret = namesSecretTable(lastQuery());
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (allSecret || namesSecretValue(it.key()))
            it.value() = QStringLiteral("<redacted>");
    }
    return values;
}

QString OrvoSqlQuery::errorDescription() const
{
    return QStringLiteral("[SQL ERROR] in query \"%1\" | Bound values \"%2\"")
        .arg(lastQuery(), debugText(loggableBoundValues()));
}

void OrvoSqlQuery::debugDump() const
{
    qDebug() << "<QUERY>";
    qDebug() << lastQuery();
    qDebug() << loggableBoundValues();
    qDebug() << "NumRowsAffected:" << numRowsAffected();
    qDebug() << "</QUERY>";
}

void bindPlaceholderSequence(const QString& prefix, const QStringList& values, OrvoSqlQuery* query)
{
    for (int i = 0; i < values.size(); ++i)
        query->bindValue(QStringLiteral(":%1_%2").arg(prefix, QString::number(i, 16)), values.at(i));
}

void bindIntPlaceholderSequence(const QString& prefix, const QList<int>& values, OrvoSqlQuery* query)
{
    for (int i = 0; i < values.size(); ++i)
        query->bindValue(QStringLiteral(":%1_%2").arg(prefix, QString::number(i, 16)), values.at(i));
}

} // namespace AppServer
