/*
 * Resolves template type names to ids from memory, reading the whole type table of a database file
 * on a miss. Lookups and clearing share one map under a mutex, which is released while the query
 * runs.
 */
#include "templatingservercache.h"

#include "db/database.h"
#include "db/orvosqlquery.h"

#include <QVariant>

namespace AppServer {

namespace {
const QString TemplateTypesSql = QStringLiteral("SELECT id,       field_value  FROM field_template_type_options");
} // namespace

TemplatingServer::Cache* TemplatingServer::Cache::instance()
{
    static Cache cache;
    return &cache;
}

qint32 TemplatingServer::Cache::idFromTemplateTypename(const QString& name, Database* db)
{
    const QString file = databaseFileOf(db);
    if (file.isEmpty())
        return -1;
    {
        // The inner block ends the lock before readTypes. A name missing from a cached file gives
        // -1 without a new query.
        std::lock_guard<std::mutex> locker(m_mutex);
        const auto known = m_typesByFile.constFind(file);
        if (known != m_typesByFile.constEnd())
            return known->value(name, -1);
    }

    QHash<QString, qint32> types;
    if (!readTypes(db, &types))
        return -1;
    // An empty table is asked again next time: the types may not be filled in yet.
    if (!types.isEmpty()) {
        // Two threads may both miss and read; the later insert simply replaces the earlier rows.
        std::lock_guard<std::mutex> locker(m_mutex);
        m_typesByFile.insert(file, types);
    }
    return types.value(name, -1);
}

void TemplatingServer::Cache::clearDatabaseState(const QString& file)
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_typesByFile.remove(file);
}

bool TemplatingServer::Cache::readTypes(Database* db, QHash<QString, qint32>* types)
{
    OrvoSqlQuery query(db);
    if (!query.prepare(TemplateTypesSql) || !query.exec())
        return false;
    // Should a name occur twice, the row read last wins.
    while (query.next())
        types->insert(query.value(1).toString(), query.value(0).toInt());
    return true;
}

} // namespace AppServer
