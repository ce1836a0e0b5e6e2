/*
 * Lists one page of users by filling the tokens of an SQL template and binding the values to its
 * placeholders. onDoStuff checks the sort role first, then derives the filter, the sort and the
 * archived flag from the request. userListTokens turns these into SQL fragments, and the query
 * yields the guids of the page. The properties are added to those guids afterwards, within the
 * same read transaction.
 */
#include "userlist.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "db/sqlqueryfilter.h"
#include "functions/sqlsorthelper.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "session/session.h"
#include "users/userserver.h"

#include <QMap>

namespace AppServer {

namespace {

// The $ tokens are replaced by userListTokens' entries when the query is prepared. Tokens without
// an entry, such as $sort_join for an unsorted list, have to end up empty for the statement to be
// valid. The guid must stay the first column, because the reader takes value(0).
const QString UserListSql = QStringLiteral(
    "SELECT guid       $sortColumn       $archived_select  FROM entity_data AS ed  $sort_join WHERE  entity_type = :type"
    "  AND deleted = 0  $fullTextSearch_where  $archived_where $orderBy LIMIT $limit OFFSET $offset");

// A match in one of the three fields is enough, and UNION drops the duplicates of a user who
// matches in several. The placeholders carry the field names as suffixes, which onDoStuff rebuilds
// when it binds them.
const QString UserListFullTextWhere = QStringLiteral(
    "AND ed.entity_id IN (  SELECT entity_id    FROM field_name_fts   WHERE field_value MATCH :fullTextFilter_name  UNION"
    "  SELECT entity_id    FROM field_firstname_fts   WHERE field_value MATCH :fullTextFilter_firstname  UNION  SELECT"
    " entity_id    FROM field_lastname_fts   WHERE field_value MATCH :fullTextFilter_lastname )");

// Gives NULL for a user without a row in field_archived_data. The condition in $archived_where
// refers to the alias "archived", so this column is needed even when nobody asks for the flag.
const QString UserListArchivedSelect =
    QStringLiteral(",( SELECT field_value   FROM field_archived_data  WHERE entity_id = ed.entity_id) AS archived");

// The sorts by a field that users have; the other known roles refer to tables users lack.
bool isUserSortRole(Utility::SqlSortHelper::SortRole role)
{
    using Sort = Utility::SqlSortHelper;
    return role == Sort::NoSort || role == Sort::Name || role == Sort::FirstName || role == Sort::LastName;
}

QMap<QString, QString> userListTokens(const Utility::SqlQueryFilter& filter, const Utility::SqlSortHelper& sort,
                                       bool archived)
{
    // IFNULL counts a user without an archived row as not archived. The limits are written into
    // the text as numbers: an offsetCount of 50 and an offsetPosition of 100 give "LIMIT 50 OFFSET
    // 100".
    QMap<QString, QString> tokens{
        {QStringLiteral("archived_select"), UserListArchivedSelect},
        {QStringLiteral("archived_where"), archived ? QStringLiteral("AND IFNULL(archived, 0) = 1")
                                                    : QStringLiteral("AND IFNULL(archived, 0) = 0")},
        {QStringLiteral("limit"), QString::number(filter.offsetCount())},
        {QStringLiteral("offset"), QString::number(filter.offsetPosition())},
    };
    if (!filter.matchString().isEmpty())
        tokens.insert(QStringLiteral("fullTextSearch_where"), UserListFullTextWhere);
    if (sort) {
        // A LEFT JOIN, because an inner join would drop the users who have no value in the sort
        // field. Their v is NULL, which SQLite sorts before other values when ascending and after
        // them when descending.
        tokens.insert(QStringLiteral("sort_join"), QStringLiteral("LEFT JOIN [%1] USING (entity_id)").arg(sort.sortTable()));
        tokens.insert(QStringLiteral("sortColumn"), QStringLiteral(", [%1].%2 AS v").arg(sort.sortTable(), sort.sortColumn()));
        tokens.insert(QStringLiteral("orderBy"), QStringLiteral("ORDER BY v COLLATE NOCASE %1").arg(sort.sortDir()));
    }
    return tokens;
}

} // namespace

QString UserList::staticSignature()
{
    return QStringLiteral("UserList");
}

QString UserList::signature() const
{
    return staticSignature();
}

void UserList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString sortRole = request->param(QStringLiteral("sortRole")).value.toString();
        // Tested before the session is looked at, so an unsuitable role gives ParameterError even
        // without a database.
        if (!isUserSortRole(Utility::SqlSortHelper::sortRoleOf(sortRole))) {
            result->message = QStringLiteral("Users cannot be sorted by '%1'").arg(sortRole);
            throw DispatchResult::ParameterError;
        }
        Session* session = event->session();
        Database* db = session ? session->database() : nullptr;
        if (!db)
            throw DispatchResult::ExecError;
        const Utility::SqlQueryFilter filter = listFilter(request);
        const Utility::SqlSortHelper sort(request, EntityTypeIds::User);
        const bool archived = request->param(QStringLiteral("optionFindArchived")).value.toBool();

        // One read: the page and the properties of its users see the same state.
        ReadonlySqlTransaction transaction(db);
        if (!transaction.isActive())
            throw DispatchResult::ExecError;
        QStringList guids;
        {
            // The query lives in its own block, so it is gone before the property reads start on
            // the same connection.
            OrvoSqlQuery query(db);
            if (!query.prepare(UserListSql, userListTokens(filter, sort, archived)))
                throw DispatchResult::ExecError;
            query.bindValue(QStringLiteral(":type"), DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::User, db));
            // The same condition as in userListTokens: the three placeholders exist only when the
            // full-text clause was inserted. Change both together.
            if (!filter.matchString().isEmpty()) {
                for (const char* field : {"name", "firstname", "lastname"})
                    query.bindValue(QStringLiteral(":fullTextFilter_") + QLatin1String(field), filter.matchString());
            }
            if (!query.exec())
                throw DispatchResult::ExecError;
            while (query.next())
                guids.append(query.value(0).toString());
        }
        // Still inside the read transaction; the guids go in as the query ordered them.
        const QJsonArray objects = finalizeObjectArrayWithProperties(request, guids, BundleIds::User);
        result->createData(QStringLiteral("objects")).setValue(objects.toVariantList());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
