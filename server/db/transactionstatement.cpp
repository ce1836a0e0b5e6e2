/*
 * Gives the transaction guards one way to run their control statements: the result goes back to
 * the guard, which decides how to recover, while the failure is logged here.
 */
#include "transactionstatement.h"

#include "orvosqlquery.h"

#include <QDebug>
#include <QThread>

namespace AppServer {

bool runTransactionStatement(Database* db, const QString& sql, const char* signature, bool withThread)
{
    OrvoSqlQuery query(db);
    query.prepare(sql);
    if (query.exec())
        return true;
    if (withThread)
        qDebug().noquote() << signature << QThread::currentThreadId();
    else
        qDebug().noquote() << signature;
    query.debugDump();
    return false;
}

} // namespace AppServer
