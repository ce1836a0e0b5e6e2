#pragma once

#include "templating/templatingserver.h"

#include <QHash>
#include <QString>

#include <mutex>

namespace AppServer {

class Database;

// The template types ("field_template_type_options") by name, read from the database on the
// first lookup that finds the table filled and then answered from memory; a type added later
// is not seen while the cache follows the same database file. Like the entity caches it drops
// what it knows when it is asked with a database of another file, so that the types of two
// accounts never mix.
//
// Lock order: the query runs without m_mutex (under the database's own lock only); the mutex is
// then taken just to store the rows. So the cache may be asked inside a transaction, and no
// thread ever waits for the database lock while holding m_mutex.
class TemplatingServer::Cache
{
public:
    // Created on first use; lives until program exit.
    static Cache* instance();

    // The id of the template type name; -1 when the name is unknown. With a null db only what
    // is already known answers.
    qint32 idFromTemplateTypename(const QString& name, Database* db);

private:
    Cache() = default;
    Q_DISABLE_COPY(Cache)

    // The types as db holds them; false when the query failed.
    static bool readTypes(Database* db, QHash<QString, qint32>* types);

    // Guards m_types and m_databaseFile.
    std::mutex m_mutex;
    QHash<QString, qint32> m_types;
    QString m_databaseFile;
};

} // namespace AppServer
