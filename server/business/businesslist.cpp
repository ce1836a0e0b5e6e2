/*
 * Lists the live businesses in two steps under one read-only transaction: a query collects the
 * guids, then the requested properties are added to each. Failures are thrown as response codes
 * and caught in the same method, so success and failure both reach the one sigDone at the end.
 */
#include "businesslist.h"

#include "business/businessserver.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

#include <QJsonArray>

namespace AppServer {

QString BusinessList::staticSignature()
{
    return QStringLiteral("BusinessList");
}

QString BusinessList::signature() const
{
    return staticSignature();
}

void BusinessList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    // An event that is no request ends here, without a result and without sigDone.
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        Database* db = databaseOf(event->session());
        if (!db)
            throw DispatchResult::ExecError;
        QJsonArray objects;
        {
            ReadonlySqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            QStringList guids;
            {
                // The query lives in its own block, so it is destroyed before the properties are
                // read.
                OrvoSqlQuery query(db);
                query.prepare(QStringLiteral("SELECT guid FROM entity_data WHERE entity_type = :type AND deleted = 0"));
                query.bindValue(QStringLiteral(":type"), DbEntityCache::instance()->dbIdFromEntityType(
                                                             BusinessServer::BusinessEntityType, db));
                if (!query.exec())
                    throw DispatchResult::ExecError;
                // No rows is no failure: guids stays empty and the answer is still OK.
                while (query.next())
                    guids.append(query.value(0).toString());
            }
            objects = finalizeObjectArrayWithProperties(request, guids, BusinessServer::BusinessBundle);
        }
        result->createData(QStringLiteral("objects")).setValue(objects.toVariantList());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
