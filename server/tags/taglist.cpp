/*
 * Answers tag lists in two steps, guids first and properties second. onDoStuff() runs the
 * exact-name query when "tagName" was sent and the recency query otherwise; both go through
 * tagGuidsOf(), which collects the guids in row order. objectListWithProperties() then builds the
 * answer from them. Failures are thrown as response codes and caught once before sigDone.
 */
#include "taglist.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlqueryfilter.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "session/session.h"
#include "tags/tagserver.h"


namespace AppServer {

namespace {

// The join to types_entity finds the id of the type 'tag' inside the statement, where
// RecentTagsSql has it bound from DbEntityCache. Tags that share the name all come back, ordered
// by entity id.
const QString TagsOfNameSql = QStringLiteral(
    "SELECT guid, fnd.field_value AS name FROM entity_data ed"
    " INNER JOIN types_entity te ON te.entity_type = 'tag'"
    " INNER JOIN field_name_data fnd ON fnd.field_value = :tagName"
    " WHERE ed.entity_type = te.id AND ed.deleted = '0' AND fnd.entity_id = ed.entity_id"
    " ORDER BY name ASC, ed.entity_id ASC");

// $match_join: the full-text restriction, or nothing; $limit: a LIMIT clause, or nothing.
const QString RecentTagsSql = QStringLiteral(
    "SELECT entity_data.guid FROM entity_data"
    " JOIN field_name_data ON field_name_data.entity_id = entity_data.entity_id"
    " $match_join"
    " LEFT JOIN field_lastmodifiedtime_private_data"
    "  ON field_lastmodifiedtime_private_data.entity_id = entity_data.entity_id"
    "  AND field_lastmodifiedtime_private_data.writer_id = :sessionUserId"
    " WHERE entity_data.entity_type = :tagType AND entity_data.deleted = 0"
    " ORDER BY field_lastmodifiedtime_private_data.field_value DESC, entity_data.entity_id ASC"
    " $limit");

// An inner join, so tags without a matching full-text row drop out of the list.
const QString TagNameMatchJoin = QStringLiteral(
    "JOIN field_name_fts ON field_name_fts.entity_id = entity_data.entity_id"
    " AND field_name_fts.field_value MATCH :filter");

// The guids of the query's first column, or false when it fails.
bool tagGuidsOf(OrvoSqlQuery& query, QStringList* guids)
{
    // False stands for a failed statement only. A query without rows returns true and adds nothing
    // to guids.
    if (!query.exec())
        return false;
    while (query.next())
        guids->append(query.value(0).toString());
    return true;
}

bool listTagsByName(Database* db, const QString& name, QStringList* guids)
{
    OrvoSqlQuery query(db);
    query.prepare(TagsOfNameSql);
    query.bindValue(QStringLiteral(":tagName"), name);
    return tagGuidsOf(query, guids);
}

// match empty: the recent list.
bool listTagsByRecency(Session* session, const QString& match, QStringList* guids)
{
    Database* db = session->database();
    DbEntityCache* entities = DbEntityCache::instance();
    // Exactly one token is set. An empty match gives "LIMIT 100" and no full-text join; any other
    // match gives the join and no limit.
    QMap<QString, QString> tokens;
    if (match.isEmpty())
        tokens.insert(QStringLiteral("limit"), QStringLiteral("LIMIT %1").arg(TagList::RecentLimit));
    else
        tokens.insert(QStringLiteral("match_join"), TagNameMatchJoin);
    OrvoSqlQuery query(db);
    if (!query.prepare(RecentTagsSql, tokens))
        return false;
    // The placeholder :filter is in the statement only when the match join was inserted, so it is
    // bound under the same condition.
    if (!match.isEmpty())
        query.bindValue(QStringLiteral(":filter"), match);
    // The writer is compared in the LEFT JOIN's condition, not in WHERE. Tags this user never
    // saved therefore stay in the list with a NULL time, which SQLite sorts last in descending
    // order.
    query.bindValue(QStringLiteral(":sessionUserId"), entities->entityIdFromGuid(session->userGuid(), db));
    query.bindValue(QStringLiteral(":tagType"), entities->dbIdFromEntityType(TagServer::TagEntityType, db));
    return tagGuidsOf(query, guids);
}

} // namespace

QString TagList::staticSignature()
{
    return QStringLiteral("TagList");
}

QString TagList::signature() const
{
    return staticSignature();
}

void TagList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        Session* session = event->session();
        if (!databaseOf(session))
            throw DispatchResult::ExecError;
        const EventData& tagName = request->param(QStringLiteral("tagName"));
        QStringList guids;
        bool listed = false;
        // isValid() tests whether the parameter was sent, not whether it has text: an empty
        // "tagName" still searches for the empty name. A "filter" sent along with it is ignored.
        if (tagName.value.isValid()) {
            listed = listTagsByName(session->database(), tagName.value.toString(), &guids);
        } else {
            // A filter without a word filters nothing.
            const QString match = Utility::SqlQueryFilter::makeFTSMatchString(
                request->param(QStringLiteral("filter")).value.toString());
            listed = listTagsByRecency(session, match, &guids);
        }
        if (!listed)
            throw DispatchResult::ExecError;
        // Also reached with an empty guid list, since finding no tag does not count as a failure.
        result->createData(QStringLiteral("objects"))
            .setValue(objectListWithProperties(request, guids, TagServer::TagBundle));
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
