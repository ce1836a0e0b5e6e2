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
    const QString file = db ? databaseFileOf(db) : QString();
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        if (!file.isEmpty() && file != m_databaseFile) {
            m_types.clear();
            m_databaseFile = file;
        }
        if (!m_types.isEmpty() || file.isEmpty())
            return m_types.value(name, -1);
    }

    QHash<QString, qint32> types;
    if (!readTypes(db, &types))
        return -1;
    std::lock_guard<std::mutex> locker(m_mutex);
    // Another thread may have switched to another file meanwhile: its types win.
    if (m_databaseFile == file && m_types.isEmpty())
        m_types = types;
    return types.value(name, -1);
}

bool TemplatingServer::Cache::readTypes(Database* db, QHash<QString, qint32>* types)
{
    OrvoSqlQuery query(db);
    if (!query.prepare(TemplateTypesSql) || !query.exec())
        return false;
    while (query.next())
        types->insert(query.value(1).toString(), query.value(0).toInt());
    return true;
}

} // namespace AppServer
