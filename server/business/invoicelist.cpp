/*
 * Lists invoices or offers by assembling one SQL statement from fixed fragments and then loading
 * the properties of the guids found. listInvoices is the hub: it lets helpers add filters, range
 * and sorting to an InvoiceListStatement, stores the wanted status names in a temporary table that
 * the statement joins, and runs it. Fragments and bound values are collected side by side and meet
 * in guids(), so every helper must have run before it. Errors leave the helpers as thrown response
 * codes, which onDoStuff catches and sends.
 */
#include "invoicelist.h"

#include "access/accessvalidator.h"
#include "business/invoiceserver.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "db/sqlqueryfilter.h"
#include "db/temporaryvaluetable.h"
#include "foundation/datetimeutils.h"
#include "functions/sqlsorthelper.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/statusdb.h"
#include "session/session.h"

#include <QMap>
#include <QVariantMap>

namespace AppServer {

namespace InvoiceListDetail {

// %1: the table of wanted status names. Every $token is a fragment of this file; request
// values only ever reach the statement as bound values.
const QString InvoiceListSql = QStringLiteral(
    "SELECT entity_data.guid $sortColumn"
    " FROM entity_data"
    " JOIN field_status_data ON field_status_data.entity_id = entity_data.entity_id"
    " JOIN field_status_options ON field_status_options.id = field_status_data.field_value_id"
    " JOIN [%1] AS wanted_status ON wanted_status.v = field_status_options.field_value"
    " $sortJoin"
    " WHERE entity_data.entity_type = :entityType AND entity_data.deleted = 0"
    " $filters"
    " $orderBy LIMIT :limit OFFSET :offset");

// %1: the placeholders of the business and customer ids.
const QString RelatedFilter = QStringLiteral(
    "AND EXISTS (SELECT 1 FROM field_relative_data AS related WHERE related.entity_id = entity_data.entity_id"
    " AND related.field_option_id = :relatedOption AND related.field_value_id IN (%1))");
const QString NumberFilter = QStringLiteral(
    "AND entity_data.entity_id IN (SELECT entity_id FROM field_invoice_number_fts WHERE field_value MATCH :numberMatch)");
// Shares :numberMatch with NumberFilter; listInvoices adds only one of the two, so their bound
// values cannot overwrite each other.
const QString TextFilter = QStringLiteral(
    "AND entity_data.entity_id IN ("
    "SELECT entity_id FROM field_invoice_number_fts WHERE field_value MATCH :numberMatch"
    " UNION SELECT entity_id FROM field_name_fts WHERE field_value MATCH :nameMatch)");
// %1: the range property's table. Dates are stored as UTC text "yyyy-MM-dd hh:mm:ss", so text
// order is time order.
const QString RangeFilter = QStringLiteral(
    "AND entity_data.entity_id IN (SELECT entity_id FROM %1"
    " WHERE field_value >= :rangeBegin AND field_value < :rangeEnd)");

// The statement's tokens and bound values.
struct InvoiceListStatement
{
    // Appends a fragment to a token and records its values. Filters accumulate: a text filter
    // followed by a range filter gives "AND ... AND ...", each fragment bringing its own AND.
    // Placeholder names must be unique across the fragments of one statement, because a second
    // value under the same name replaces the first.
    void add(const QString& token, const QString& sql, const QVariantMap& values = {})
    {
        QString& text = tokens[token];
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += sql;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            bound.insert(it.key(), it.value());
    }

    // Runs the finished statement and returns the guids in its order, throwing ExecError when
    // preparing or executing fails. statusTable is put in by arg because a table name cannot be a
    // bound value.
    QStringList guids(Database* db, const QString& statusTable) const
    {
        OrvoSqlQuery query(db);
        if (!query.prepare(InvoiceListSql.arg(statusTable), tokens))
            throw DispatchResult::ExecError;
        for (auto it = bound.cbegin(); it != bound.cend(); ++it)
            query.bindValue(it.key(), it.value());
        // The ids are kept outside bound because their number varies; the shared prefix ties them
        // to the placeholders addRelatedFilter made.
        bindIntPlaceholderSequence(relatedPrefix(), relatedIds, &query);
        if (!query.exec())
            throw DispatchResult::ExecError;
        QStringList guids;
        while (query.next())
            guids.append(query.value(0).toString());
        return guids;
    }

    static QString relatedPrefix() { return QStringLiteral("bcf"); }

    QMap<QString, QString> tokens;
    QVariantMap bound;
    QList<int> relatedIds;
};

// The registry's names of the wanted statuses: every status for a number search, else the
// known names of "statusFilter". ParameterError when none is left.
QStringList wantedInvoiceStatuses(RequestEvent* request, bool everyStatus)
{
    QStringList names;
    if (everyStatus) {
        for (const StatusType* status : StatusDb::instance()->statusTypes())
            names.append(status->name);
    } else {
        const QStringList given = request->param(QStringLiteral("statusFilter")).value.toStringList();
        // Unknown names are skipped rather than refused: one known name among three still gives a
        // list, and only when none is known does the request fail.
        for (const QString& name : given) {
            if (const StatusType* status = StatusDb::instance()->statusFromName(name))
                names.append(status->name);
        }
    }
    // The names are joined as a table, where a repeated name could list its documents twice.
    names.removeDuplicates();
    if (names.isEmpty())
        throw DispatchResult::ParameterError;
    return names;
}

// The documents related to any business or customer given; nothing for an empty list.
void addRelatedFilter(InvoiceListStatement& statement, RequestEvent* request, Database* db)
{
    // Businesses and customers form one list, so a document related to any one of them passes, and
    // the limit counts both together.
    const QStringList guids = request->param(QStringLiteral("businessGuids")).value.toStringList()
                              + request->param(QStringLiteral("customerGuids")).value.toStringList();
    if (guids.size() > InvoiceList::MaxRelatedGuids)
        throw DispatchResult::ParameterError;
    if (guids.isEmpty())
        return;
    QList<int> ids;
    for (const QString& guid : guids) {
        const qint32 id = DbEntityCache::instance()->entityIdFromGuid(guid, db);
        // Unknown and repeated guids fall away: three guids, one of them unknown and two naming
        // the same entity, leave one id and one placeholder.
        if (id > 0 && !ids.contains(id))
            ids.append(id);
    }
    // Asked for, but none exists: nothing is related to them.
    if (ids.isEmpty()) {
        statement.add(QStringLiteral("filters"), QStringLiteral("AND 0"));
        return;
    }
    statement.add(QStringLiteral("filters"),
                  RelatedFilter.arg(Database::makePlaceholderSequence(InvoiceListStatement::relatedPrefix(), ids.size())),
                  {{QStringLiteral(":relatedOption"), DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Related, db)}});
    statement.relatedIds = ids;
}

void addRangeFilter(InvoiceListStatement& statement, RequestEvent* request)
{
    // Doubles as the list of permitted range properties: RangeFilter takes the table name as plain
    // text, so it has to come from this map and not from the request.
    static const QMap<QString, QString> rangeTables{
        {QStringLiteral("finishDate"), QStringLiteral("field_finishdate_data")},
        {QStringLiteral("payDate"), QStringLiteral("field_paydate_data")},
        {QStringLiteral("issueDate"), QStringLiteral("field_issuedate_data")},
    };
    const QString property = request->param(QStringLiteral("rangeProperty")).value.toString();
    if (property.isEmpty())
        return;
    const QString begin = request->param(QStringLiteral("rangeBegin")).value.toString();
    const QString end = request->param(QStringLiteral("rangeEnd")).value.toString();
    // Both bounds are checked before the table is looked up, so an unreadable date answers
    // ParameterError even for an unknown property; an empty one passes this check.
    for (const QString& text : {begin, end}) {
        if (!text.isEmpty() && !utcDateTimeFromString(text).isValid())
            throw DispatchResult::ParameterError;
    }
    const QString table = rangeTables.value(property);
    // The filter needs both ends and a known property; otherwise the list stays unrestricted by
    // date.
    if (begin.isEmpty() || end.isEmpty() || table.isEmpty())
        return;
    statement.add(QStringLiteral("filters"), RangeFilter.arg(table),
                  {{QStringLiteral(":rangeBegin"), begin}, {QStringLiteral(":rangeEnd"), end}});
}

// Documents have no priority: that role, like an unknown one, leaves creation order.
void addInvoiceSorting(InvoiceListStatement& statement, const Utility::SqlSortHelper& sort, RequestEvent* request,
                       Database* db)
{
    QString column;
    switch (sort.sortRole()) {
    case Utility::SqlSortHelper::NoSort:
    case Utility::SqlSortHelper::Priority:
        break;
    case Utility::SqlSortHelper::Status:
        // Statuses sort by the value the weight table gives each status name, not by the name
        // itself.
        statement.add(QStringLiteral("sortJoin"),
                      QStringLiteral("LEFT JOIN [%1] AS sort_value ON sort_value.id = field_status_options.field_value")
                          .arg(sort.weightTableName()));
        column = QStringLiteral("sort_value.field_value");
        break;
    // The time table is read for the requesting user's rows only. That condition stands in the
    // join, not in WHERE, so documents this user has no row for stay in the list with a null sort
    // value.
    case Utility::SqlSortHelper::LastModifiedTime:
        statement.add(QStringLiteral("sortJoin"),
                      QStringLiteral("LEFT JOIN %1 AS sort_value ON sort_value.entity_id = entity_data.entity_id"
                                     " AND sort_value.writer_id = :sessionUserId")
                          .arg(sort.sortTable()),
                      {{QStringLiteral(":sessionUserId"), DbEntityCache::instance()->entityIdFromGuid(
                                                              AccessValidator::requestUserGuid(request), db)}});
        column = QStringLiteral("sort_value.%1").arg(sort.sortColumn());
        break;
    default:
        // LEFT JOIN keeps documents that have no value for the sorted property; an inner join
        // would drop them from the list.
        statement.add(QStringLiteral("sortJoin"),
                      QStringLiteral("LEFT JOIN %1 AS sort_value ON sort_value.entity_id = entity_data.entity_id")
                          .arg(sort.sortTable()));
        column = QStringLiteral("sort_value.%1").arg(sort.sortColumn());
        break;
    }
    if (column.isEmpty()) {
        statement.add(QStringLiteral("orderBy"), QStringLiteral("ORDER BY entity_data.entity_id"));
        return;
    }
    statement.add(QStringLiteral("sortColumn"), QStringLiteral(", %1 AS v").arg(column));
    // entity_id settles ties; without it documents with equal values could change places between
    // two pages and be shown twice or missed.
    statement.add(QStringLiteral("orderBy"),
                  QStringLiteral("ORDER BY v COLLATE NOCASE %1, entity_data.entity_id").arg(sort.sortDir()));
}

// Sets up and runs the statement for one kind. A whole number above 0 as search text switches to
// the number search, which skips the business, customer and text filters and takes in every
// status, while range, sorting and page still apply. Throws ParameterError for refused parameters
// and ExecError for a failing statement.
QStringList listInvoices(RequestEvent* request, Database* db, const InvoiceServer::Kind& kind)
{
    const Utility::SqlQueryFilter filter = ServerFunction::listFilter(request);
    const bool byNumber = filter.numericFilter() > 0;

    InvoiceListStatement statement;
    statement.bound.insert(QStringLiteral(":entityType"), DbEntityCache::instance()->dbIdFromEntityType(kind.entityType, db));
    // A count of 0 lists everything from the position on.
    statement.bound.insert(QStringLiteral(":limit"), filter.offsetCount() > 0 ? filter.offsetCount() : -1);
    statement.bound.insert(QStringLiteral(":offset"), filter.offsetPosition());

    if (byNumber) {
        statement.add(QStringLiteral("filters"), NumberFilter,
                      {{QStringLiteral(":numberMatch"), QString::number(filter.numericFilter())}});
    } else {
        addRelatedFilter(statement, request, db);
        if (!filter.matchString().isEmpty())
            statement.add(QStringLiteral("filters"), TextFilter,
                          {{QStringLiteral(":numberMatch"), filter.matchString()},
                           {QStringLiteral(":nameMatch"), filter.matchString()}});
    }
    addRangeFilter(statement, request);
    const QStringList statuses = wantedInvoiceStatuses(request, byNumber);

    // statusTable and sort stay alive until guids() has run, because the statement can join tables
    // that they name.
    TemporaryValueTable statusTable(db);
    statusTable.insertValues(statuses);
    const Utility::SqlSortHelper sort(request, kind.entityType);
    addInvoiceSorting(statement, sort, request, db);
    return statement.guids(db, statusTable.name());
}

} // namespace InvoiceListDetail

QString InvoiceList::staticSignature()
{
    return QStringLiteral("InvoiceList");
}

QString InvoiceList::signature() const
{
    return staticSignature();
}

void InvoiceList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        if (!AccessValidator::instance()->validateAccess(event, InvoiceServer::WriteInvoiceAccess))
            throw DispatchResult::AccessDenied;
        Database* db = databaseOf(request->session());
        if (!db)
            throw DispatchResult::ExecError;
        const InvoiceServer::Kind kind = InvoiceServer::kindOf(request);

        // One read: the list and the properties see the same state.
        ReadonlySqlTransaction transaction(db);
        if (!transaction.isActive())
            throw DispatchResult::ExecError;
        // A throw from here also ends the transaction, as its object goes out of scope before the
        // catch block runs.
        const QStringList guids = InvoiceListDetail::listInvoices(request, db, kind);
        result->createData(QStringLiteral("objects"))
            .setValue(finalizeObjectArrayWithProperties(request, guids, kind.bundle).toVariantList());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
