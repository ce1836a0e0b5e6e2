#pragma once

#include "templating/templatingserver.h"

#include <QHash>
#include <QString>

#include <mutex>

namespace AppServer {

class Database;

// The template types ("field_template_type_options") by name, read from the database on the
// first lookup that finds the table filled and then answered from memory; a type added later
// is not seen until the file's types are cleared. Like the entity caches it keeps the types
// by database file, so that the types of two accounts never mix and two servers of one
// process never drop each other's.
//
// Lock order: the query runs without m_mutex (under the database's own lock only); the mutex is
// then taken just to store the rows. So the cache may be asked inside a transaction, and no
// thread ever waits for the database lock while holding m_mutex.
class TemplatingServer::Cache
{
public:
    // Created on first use; lives until program exit.
    static Cache* instance();

    // The id of the template type name in db's file; -1 when the name is unknown or db is null
    // (no file to answer for).
    qint32 idFromTemplateTypename(const QString& name, Database* db);
    // Forgets the types of one file; whoever opens it, perhaps a new file under the same path,
    // calls it.
    void clearDatabaseState(const QString& file);

private:
    Cache() = default;
    Q_DISABLE_COPY(Cache)

    // The types as db holds them; false when the query failed.
    static bool readTypes(Database* db, QHash<QString, qint32>* types);

    // Database file to its types by name. Guarded by m_mutex.
    std::mutex m_mutex;
    QHash<QString, QHash<QString, qint32>> m_typesByFile;
};

} // namespace AppServer
