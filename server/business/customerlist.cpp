/*
 * Answers one page of customers in two stages: customerListPage selects the matching guids in name
 * order, then finalizeObjectArrayWithProperties turns them into objects carrying the requested
 * properties. Both stages run inside one read-only transaction, so they see the same state.
 * Failures travel as thrown response codes into one catch, and success and failure alike leave
 * through the same sigDone.
 */
#include "customerlist.h"

#include "business/customerserver.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "db/sqlqueryfilter.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

#include <QJsonArray>

namespace AppServer {

namespace {

// The page of customer guids; the search text goes in as a bound value only.
bool customerListPage(Database* db, const Utility::SqlQueryFilter& filter, QStringList* guids)
{
    const QString match = filter.matchString();
    // The inner join on the name table leaves out customers without a name row, and it supplies
    // the value that the ORDER BY added below sorts by.
    QString sql = QStringLiteral(
        "SELECT DISTINCT guid FROM entity_data JOIN field_name_data USING (entity_id)"
        " WHERE entity_data.entity_type = :typeCustomer AND entity_data.deleted = 0");
    if (!match.isEmpty()) {
        // UNION accepts a hit in either table. Each MATCH has its own placeholder, so the same
        // text is bound twice below, and only when this clause was added.
        sql += QStringLiteral(
            " AND entity_data.entity_id IN (SELECT entity_id FROM field_name_fts WHERE field_value MATCH :matchName"
            " UNION SELECT entity_id FROM field_firm_fts WHERE field_value MATCH :matchFirm)");
    }
    sql += QStringLiteral(" ORDER BY field_name_data.field_value COLLATE NOCASE ASC LIMIT :limit OFFSET :offset");

    OrvoSqlQuery query(db);
    if (!query.prepare(sql))
        return false;
    query.bindValue(QStringLiteral(":typeCustomer"),
                    DbEntityCache::instance()->dbIdFromEntityType(CustomerServer::CustomerEntityType, db));
    if (!match.isEmpty()) {
        query.bindValue(QStringLiteral(":matchName"), match);
        query.bindValue(QStringLiteral(":matchFirm"), match);
    }
    // A count of 0 is bound as it stands, so LIMIT 0 returns no rows; InvoiceList turns the same 0
    // into an unlimited list.
    query.bindValue(QStringLiteral(":limit"), filter.offsetCount());
    query.bindValue(QStringLiteral(":offset"), filter.offsetPosition());
    if (!query.exec())
        return false;
    while (query.next())
        guids->append(query.value(0).toString());
    return true;
}

} // namespace

QString CustomerList::staticSignature()
{
    return QStringLiteral("CustomerList");
}

QString CustomerList::signature() const
{
    return staticSignature();
}

void CustomerList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    // Created only after the cast, so an event that is no request gets neither a result nor
    // sigDone.
    auto* result = new DispatchResult(event);
    try {
        Database* db = databaseOf(event->session());
        if (!db)
            throw DispatchResult::ExecError;
        const Utility::SqlQueryFilter filter = listFilter(request);
        QJsonArray objects;
        {
            ReadonlySqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            QStringList guids;
            if (!customerListPage(db, filter, &guids))
                throw DispatchResult::ExecError;
            objects = finalizeObjectArrayWithProperties(request, guids, CustomerServer::CustomerBundle);
        }
        result->createData(QStringLiteral("objects")).setValue(objects.toVariantList());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
