/*
 * Scans all meta_info rows in its constructor and takes the number from the dbVersion row; if that
 * row occurs twice, the one read last decides.
 */
#include "dbmetainfo.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace AppServer {

DbMetainfo::DbMetainfo(QSqlDatabase* connection)
{
    if (!connection)
        return;
    QSqlQuery query(*connection);
    if (!query.exec(QStringLiteral("SELECT property, value FROM meta_info")))
        return;
    while (query.next()) {
        if (query.value(0).toString() != QLatin1String("dbVersion"))
            continue;
        bool ok = false;
        const int version = query.value(1).toString().toInt(&ok, 10);
        m_dbVersion = ok ? version : 0;
    }
}

} // namespace AppServer
