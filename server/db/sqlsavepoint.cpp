#include "sqlsavepoint.h"

#include "database.h"
#include "transactionstatement.h"

#include <QUuid>

namespace AppServer {

SqlSavepoint::SqlSavepoint(Database* db)
    : SqlSavepoint(db, QUuid::createUuid().toString())
{
}

SqlSavepoint::SqlSavepoint(Database* db, const QString& name)
    : m_database(db)
    , m_name(name)
{
    init();
}

void SqlSavepoint::init()
{
    if (!m_database)
        return;
    Database::lock();
    const QString savepoint = QStringLiteral("SAVEPOINT [%1]").arg(m_name);
    m_database->expectNoActiveStatement(savepoint);
    if (!runTransactionStatement(m_database, savepoint, "void AppServer::SqlSavepoint::init()", false)) {
        m_database = nullptr;
        Database::unlock();
        return;
    }
    m_database->enterTransactionScope();
}

SqlSavepoint::~SqlSavepoint()
{
    if (!m_database)
        return;
    rollback();
    m_database->leaveTransactionScope(false);
    Database::unlock();
}

bool SqlSavepoint::commit()
{
    if (!m_database)
        return false;
    const bool released = runTransactionStatement(m_database, QStringLiteral("RELEASE [%1]").arg(m_name),
                                                  "void AppServer::SqlSavepoint::commit()", false);
    if (!released)
        rollback();
    m_database->leaveTransactionScope(released);
    m_database = nullptr;
    Database::unlock();
    return released;
}

void SqlSavepoint::rollback()
{
    const char* signature = "AppServer::SqlSavepoint::~SqlSavepoint()";
    runTransactionStatement(m_database, QStringLiteral("ROLLBACK TO [%1]").arg(m_name), signature, false);
    runTransactionStatement(m_database, QStringLiteral("RELEASE [%1]").arg(m_name), signature, false);
}

} // namespace AppServer
