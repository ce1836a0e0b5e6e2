/*
 * Splits a script at its semicolons and runs the pieces one after another through a single query
 * object on the borrowed connection.
 */
#include "sqlmultiquery.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace AppServer {

SqlMultiQuery::SqlMultiQuery(QSqlDatabase* connection)
    : m_connection(connection)
{
}

bool SqlMultiQuery::exec(const QString& script) const
{
    if (!m_connection)
        return false;

    QSqlQuery query(*m_connection);
    const QStringList parts = script.split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (const QString& part : parts) {
        QString statement = part.trimmed();
        if (statement.isEmpty())
            continue;
        statement.replace(QLatin1Char('\\'), QLatin1Char(';'));
        qDebug() << statement;
        if (!query.exec(statement)) {
            const QSqlError error = query.lastError();
            qDebug() << "[SQL ERROR]" << error.databaseText();
            qDebug() << "[SQL ERROR]" << error.driverText();
            return false;
        }
    }
    return true;
}

} // namespace AppServer
