/*
 * Reads, adds, removes and replaces typed links between entities, kept as rows of
 * field_relative_data. enumerateLinks assembles its statement from optional parts,
 * enumerateLinksFast uses one of two nearly fixed texts, and getLinks puts the manual order on top
 * of the latter. addLinks, removeLinks and setLinks each open a savepoint, work through writeLinks
 * and deleteLinks, report the changed targets and commit last, so an early return undoes the rows
 * written so far. Each link to be added passes canLink first, which asks the installed rules and
 * then looks for a cycle.
 */
#include "linkstore.h"

#include "linkrestrictions.h"
#include "orderstore.h"
#include "db/database.h"
#include "db/preparedquery.h"
#include "db/sqlqueryfilter.h"
#include "db/sqlsavepoint.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/linktype.h"
#include "schema/relationchanges.h"
#include "session/session.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QVector>

#include <algorithm>

namespace AppServer {

namespace {

// enumerateOneType fills the $ names from its token map, which has entries only for the parts in
// use; the others must vanish from the text. DISTINCT covers the whole select list: an entity
// linked under two contexts is listed once, but twice when the context guids are selected as well.
const QString EnumerateSql = QStringLiteral(
    "SELECT DISTINCT entity_data.guid $sortColumn $entityType_select $linkType_select $context_guid_select "
    "FROM entity_data "
    "JOIN field_relative_data ON field_relative_data.$joinColumn = entity_data.entity_id "
    "JOIN field_relative_options ON field_relative_options.id = field_relative_data.field_option_id "
    "$filterFieldValue_join $sortTable_join $lowLimit_join $highLimit_join $entityType_join "
    "WHERE field_relative_options.field_value = :relationName AND entity_data.deleted = 0 "
    "$srcGuidFilter_where $contextIdFilter_where $creatorFilter_where $entityTypeFilter_where "
    "$filterFieldValue_where $lowLimit_where $highLimit_where $orderBy $limit $offset");

// %1: the filter text by the number of entity types. The order is the one in which the index
// of each statement holds its rows (UN_field_relative_data, ValueOption), stated so that it
// stays when SQLite's statistics would make it pick another index, and so that it is the order
// in which LinkBatch reads the links of many entities at once.
const QString FastForwardSql = QStringLiteral(
    "SELECT entity_data.guid FROM entity_data "
    "JOIN field_relative_data ON field_relative_data.field_value_id = entity_data.entity_id "
    "AND field_relative_data.field_option_id = :linkOption AND field_relative_data.entity_id = :srcEid %1 "
    "ORDER BY field_relative_data.field_value_id DESC, field_relative_data.field_context_id DESC");
// Here the source is matched with field_value_id and the holder of the row is listed: a row with
// entity_id 5 and field_value_id 9, read from entity 9, gives entity 5.
const QString FastReverseSql = QStringLiteral(
    "SELECT entity_data.guid FROM entity_data "
    "JOIN field_relative_data ON field_relative_data.entity_id = entity_data.entity_id "
    "AND field_relative_data.field_option_id = :linkOption AND field_relative_data.field_value_id = :srcEid %1 "
    "ORDER BY field_relative_data.rowid");

// %1: the column of the entity one step back, %2: the column of the entity walked from.
const QString WalkSql = QStringLiteral(
    "SELECT guid FROM entity_data "
    "INNER JOIN field_relative_data ON field_relative_data.%1 = entity_data.entity_id "
    "INNER JOIN field_relative_options ON field_relative_options.id = field_relative_data.field_option_id "
    "WHERE field_relative_data.%2 = (SELECT entity_id FROM entity_data WHERE entity_data.guid = :guid) "
    "AND field_relative_options.field_value = :keyword AND entity_data.deleted = 0;");

// The target is looked up by guid inside the INSERT, so a missing or deleted one selects no row
// and nothing is stored, without an error; writeLinks tells this by the number of affected rows. A
// context guid that names no entity is stored as 0, not refused.
const QString AddForwardSql = QStringLiteral(
    "INSERT OR REPLACE INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id) "
    "SELECT :eid, entity_data.entity_id, field_relative_options.id, "
    "(SELECT IFNULL((SELECT entity_id FROM entity_data WHERE guid = :contextGuid), 0)) "
    "FROM entity_data, field_relative_options "
    "WHERE entity_data.guid = :tgtGuid AND field_relative_options.field_value = :keyword "
    "AND entity_data.deleted = 0;");
// The two ends are swapped: the source id goes into field_value_id. Giving entity 5 the parent 9
// stores entity_id 9 and field_value_id 5, as adding 5 as a child of 9 does.
const QString AddReverseSql = QStringLiteral(
    "INSERT OR REPLACE INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id) "
    "SELECT entity_data.entity_id, :eid, field_relative_options.id, "
    "(SELECT IFNULL((SELECT entity_id FROM entity_data WHERE guid = :contextGuid), 0)) "
    "FROM entity_data, field_relative_options "
    "WHERE entity_data.guid = :tgtGuid AND field_relative_options.field_value = :keyword "
    "AND entity_data.deleted = 0;");

// The rows are picked by a subselect because a DELETE in SQLite cannot join. Without the context
// condition the links of the pair go under every context. A link to a deleted entity is not
// matched: its row stays and the target does not count as removed.
const QString RemoveSql = QStringLiteral(
    "DELETE FROM field_relative_data WHERE field_relative_data.ROWID IN ("
    " SELECT field_relative_data.ROWID FROM field_relative_data"
    " JOIN entity_data ON entity_data.guid = :tgtGuid"
    " JOIN field_relative_options ON field_relative_options.field_value = :linkTypeName"
    " WHERE field_relative_data.$whereColumn = :srcEntityId"
    " AND entity_data.entity_id = field_relative_data.$joinColumn"
    " AND field_relative_data.field_option_id = field_relative_options.id"
    " AND entity_data.deleted = 0 $contextCondition);");

// Used both to write the placeholders and to bind them; with two different prefixes the values
// would not find their places.
const QString FilterTypesPrefix = QStringLiteral("filterTypes");

// Binds only placeholders the prepared text really has: the statement is assembled from
// optional fragments, and a value bound to a name it lacks would upset the parameter count.
void bindIfUsed(OrvoSqlQuery& query, const QString& name, const QVariant& value)
{
    const QString sql = query.lastQuery();
    int at = sql.indexOf(name);
    while (at >= 0) {
        const int end = at + name.size();
        // A hit counts only where the name really ends. A search for ":lowLimit" passes over
        // ":lowLimit_left", because an underscore follows, and goes on behind it.
        if (end == sql.size() || !(sql.at(end).isLetterOrNumber() || sql.at(end) == QLatin1Char('_'))) {
            query.bindValue(name, value);
            return;
        }
        at = sql.indexOf(name, end);
    }
}

// Gives one id per type, in order and with duplicates kept, since the statement holds one
// placeholder for each entry of the list.
QList<int> dbEntityTypeIds(const QList<qint32>& entityTypes, Database* db)
{
    QList<int> ids;
    ids.reserve(entityTypes.size());
    for (qint32 type : entityTypes)
        ids.append(DbEntityCache::instance()->dbIdFromEntityType(type, db));
    return ids;
}

// Has no "links" entry, so linkedGuidsFromEnumerateResult makes an empty list of it, just as for
// an entity without links. A caller that must tell the two apart has to read "success".
QJsonObject failedListing()
{
    return QJsonObject{{QStringLiteral("success"), false}};
}

} // namespace

LinkStore::LinkStore(Database* db)
    : m_database(db)
{
}

// A null session leaves the database null as well; the reading calls then give a failed or empty
// result instead of running a statement.
LinkStore::LinkStore(Session* session)
    : m_database(session ? session->database() : nullptr)
    , m_session(session)
{
}

LinkStore::~LinkStore() = default;

QJsonObject LinkStore::enumerateLinks(const EnumerateLinksParameters& parameters)
{
    if (!m_database)
        return failedListing();
    const bool several = !parameters.linkTypes.isEmpty();
    // A list in linkTypes replaces linkType. Each type runs a statement of its own and its links
    // are appended, so order, count and offset hold per type: a count of 10 with two types can
    // give 20 links, and an entity linked by both types is listed twice.
    const QList<qint32> types = several ? parameters.linkTypes : QList<qint32>{parameters.linkType};
    QJsonArray links;
    for (qint32 type : types) {
        if (!enumerateOneType(LinkServerQueryType(type), parameters, links)) {
            if (several)
                qDebug() << "Enumerating links of type" << type << "failed";
            // One failing type fails the whole listing; links already gathered from earlier types
            // are dropped.
            return failedListing();
        }
    }
    return QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("links"), links}};
}

bool LinkStore::enumerateOneType(const LinkServerQueryType& linkType,
                                                       const EnumerateLinksParameters& p, QJsonArray& links)
{
    const Utility::SqlQueryFilter filter(p.filterFieldValue, p.offsetPosition, p.offsetCount);
    DbEntityCache* entities = DbEntityCache::instance();

    QString ftsTable = p.filterFieldTable;
    // entity_data is the main table of the statement already, so naming it as the filter table
    // switches the text search off instead of joining it again.
    if (ftsTable == QLatin1String("entity_data"))
        ftsTable.clear();
    // A bound takes part only when both its table and its value are given.
    const bool lowActive = !p.lowLimitTable.isEmpty() && !p.lowLimit.isNull();
    const bool highActive = !p.highLimitTable.isEmpty() && !p.highLimit.isNull();
    // The part before the dot names the table to join for sorting: "t.field_value" gives "t".
    // Table and column names cannot be bound in SQL, so they go into the text as given and must be
    // names of the schema.
    QString sortTable = p.sortColumn.section(QLatin1Char('.'), 0, 0);
    // A table joined for a range bound is not joined a second time for sorting: SQLite would
    // reject the statement for the ambiguous column.
    if (sortTable == QLatin1String("field_relative_data") || sortTable == QLatin1String("entity_data")
        || sortTable == p.filterFieldTable || (lowActive && sortTable == p.lowLimitTable)
        || (highActive && sortTable == p.highLimitTable))
        sortTable.clear();
    const bool contextActive = !p.filterContextGuid.isEmpty() || p.filterContextId != -1;

    QMap<QString, QString> tokens;
    tokens.insert(QStringLiteral("joinColumn"), linkType.joinColumn());
    // The sort value becomes a second result column, so the columns after the guid have no fixed
    // number and are read by name below. It also counts for DISTINCT.
    if (!p.sortColumn.isEmpty()) {
        tokens.insert(QStringLiteral("sortColumn"), QStringLiteral(", %1 AS v").arg(p.sortColumn));
        tokens.insert(QStringLiteral("orderBy"), QStringLiteral("ORDER BY v COLLATE NOCASE %1")
                                                     .arg(p.sortAscending ? QStringLiteral("ASC")
                                                                          : QStringLiteral("DESC")));
    }
    // Without a count there is no OFFSET either, so an offset position alone has no effect.
    if (filter.offsetCount() > 0) {
        tokens.insert(QStringLiteral("limit"), QStringLiteral("LIMIT %1").arg(filter.offsetCount()));
        tokens.insert(QStringLiteral("offset"), QStringLiteral("OFFSET %1").arg(filter.offsetPosition()));
    }
    if (!ftsTable.isEmpty()) {
        tokens.insert(QStringLiteral("filterFieldValue_join"),
                      QStringLiteral("JOIN %1 ON %1.field_value MATCH (:filterFieldValue)").arg(ftsTable));
        tokens.insert(QStringLiteral("filterFieldValue_where"),
                      QStringLiteral("AND entity_data.entity_id = %1.entity_id").arg(ftsTable));
    }
    // The LEFT JOIN keeps linked entities that have no value in the sort table. Their v is null,
    // which SQLite sorts first when ascending and last when descending.
    if (!sortTable.isEmpty() && sortTable != ftsTable)
        tokens.insert(QStringLiteral("sortTable_join"), QStringLiteral("LEFT JOIN %1 USING (entity_id)").arg(sortTable));
    // With both bounds active the limits are crossed, which tests whether two ranges overlap: for
    // the limits 15 to 30, an entity from 10 to 20 is listed, since 10 <= 30 and 20 >= 15, while
    // one from 1 to 5 is not, since 5 < 15. With only one bound active, its table is compared with
    // its own limit. The limits themselves count as inside.
    if (lowActive) {
        tokens.insert(QStringLiteral("lowLimit_join"),
                      QStringLiteral("LEFT JOIN %1 USING (entity_id)").arg(p.lowLimitTable));
        tokens.insert(QStringLiteral("lowLimit_where"),
                      highActive
                          ? QStringLiteral("AND IFNULL(%1.field_value, :lowNullValue) <= :highLimit_left").arg(p.lowLimitTable)
                          : QStringLiteral("AND IFNULL(%1.field_value, :lowNullValue) >= :lowLimit_left").arg(p.lowLimitTable));
    }
    if (highActive) {
        // If both bounds name the same table, it is joined once, and the two conditions then hold
        // its single value between the low and the high limit.
        if (!(lowActive && p.lowLimitTable == p.highLimitTable))
            tokens.insert(QStringLiteral("highLimit_join"),
                          QStringLiteral("LEFT JOIN %1 USING (entity_id)").arg(p.highLimitTable));
        // An entity without a value in the table is tested with the null value from the
        // parameters. If that is null too, the comparison gives null and the entity is left out.
        tokens.insert(QStringLiteral("highLimit_where"),
                      lowActive
                          ? QStringLiteral("AND IFNULL(%1.field_value, :highNullValue) >= :lowLimit_right").arg(p.highLimitTable)
                          : QStringLiteral("AND IFNULL(%1.field_value, :highNullValue) <= :highLimit_right").arg(p.highLimitTable));
    }
    // Without a source guid this condition is missing, and the listing covers the targets of all
    // links of the type.
    if (!p.srcGuid.isEmpty())
        tokens.insert(QStringLiteral("srcGuidFilter_where"),
                      QStringLiteral("AND field_relative_data.%1 = (SELECT entity_id FROM entity_data "
                                     "WHERE entity_data.guid = :srcGuid)").arg(linkType.whereColumn()));
    // Only -1 means no filter by id, so 0 can ask for the links stored without context. An id goes
    // before a context guid when both are given.
    if (p.filterContextId != -1)
        tokens.insert(QStringLiteral("contextIdFilter_where"),
                      QStringLiteral("AND field_relative_data.field_context_id = :filterContextId"));
    else if (contextActive)
        tokens.insert(QStringLiteral("contextIdFilter_where"),
                      QStringLiteral("AND field_relative_data.field_context_id = ( SELECT entity_id "
                                     "FROM entity_data WHERE entity_data.guid = :filterContextGuid )"));
    if (!p.filterCreatorGuid.isEmpty())
        tokens.insert(QStringLiteral("creatorFilter_where"),
                      QStringLiteral("AND entity_data.creator = ( SELECT entity_id FROM entity_data "
                                     "WHERE entity_data.guid = :filterCreatorGuid )"));
    // A wanted type that the database does not number filters by id 0, which matches nothing,
    // instead of dropping the filter.
    const bool singleTypeFilter = p.filterEntityTypes.isEmpty() && p.filterEntityType != 0;
    // A list of types goes before the single type, which is looked at only when the list is empty.
    if (!p.filterEntityTypes.isEmpty())
        tokens.insert(QStringLiteral("entityTypeFilter_where"),
                      QStringLiteral("AND entity_data.entity_type IN ( %1 )")
                          .arg(Database::makePlaceholderSequence(FilterTypesPrefix, p.filterEntityTypes.size())));
    else if (singleTypeFilter)
        tokens.insert(QStringLiteral("entityTypeFilter_where"), QStringLiteral("AND entity_data.entity_type = :filterTypeId"));
    // This is an inner join: asking for the type name drops an entity whose type has no row in
    // types_entity.
    if (p.flags & ResolveEntityType) {
        tokens.insert(QStringLiteral("entityType_select"), QStringLiteral(", types_entity.entity_type AS entityType"));
        tokens.insert(QStringLiteral("entityType_join"),
                      QStringLiteral("JOIN types_entity ON types_entity.id = entity_data.entity_type"));
    }
    if (p.flags & ResolveLinkType)
        tokens.insert(QStringLiteral("linkType_select"), QStringLiteral(", field_relative_options.field_value AS linkType"));
    // As a subselect this gives null for a link without a context entity, where an inner join
    // would lose the link.
    if (p.flags & ResolveContextGuid)
        tokens.insert(QStringLiteral("context_guid_select"),
                      QStringLiteral(", (SELECT guid FROM entity_data WHERE entity_id = "
                                     "field_relative_data.field_context_id) AS contextGuid"));

    // Read once per shown object (an agenda's events, a list's parents): compiled once per
    // connection, not once per store.
    OrvoSqlQuery query(m_database);
    if (!query.prepareReused(EnumerateSql, tokens))
        return false;
    // The relation name stands in the fixed part of the text and can be bound directly; the values
    // after it belong to optional parts and go through bindIfUsed.
    query.bindValue(QStringLiteral(":relationName"), linkType.dbOptionName());
    bindIfUsed(query, QStringLiteral(":filterFieldValue"), filter.matchString());
    bindIfUsed(query, QStringLiteral(":srcGuid"), p.srcGuid);
    if (singleTypeFilter)
        bindIfUsed(query, QStringLiteral(":filterTypeId"), entities->dbIdFromEntityType(p.filterEntityType, m_database));
    bindIfUsed(query, QStringLiteral(":filterContextGuid"), p.filterContextGuid);
    bindIfUsed(query, QStringLiteral(":filterContextId"), p.filterContextId);
    bindIfUsed(query, QStringLiteral(":filterCreatorGuid"), p.filterCreatorGuid);
    bindIfUsed(query, QStringLiteral(":lowLimit_left"), p.lowLimit);
    bindIfUsed(query, QStringLiteral(":lowLimit_right"), p.lowLimit);
    bindIfUsed(query, QStringLiteral(":highLimit_left"), p.highLimit);
    bindIfUsed(query, QStringLiteral(":highLimit_right"), p.highLimit);
    bindIfUsed(query, QStringLiteral(":lowNullValue"), p.lowNullValue);
    bindIfUsed(query, QStringLiteral(":highNullValue"), p.highNullValue);
    if (!p.filterEntityTypes.isEmpty())
        bindIntPlaceholderSequence(FilterTypesPrefix, dbEntityTypeIds(p.filterEntityTypes, m_database), &query);

    if (!query.exec()) {
        qDebug() << "Failed to execute link enumeration query";
        return false;
    }
    const bool withType = p.flags & ResolveEntityType;
    const bool withLinkType = p.flags & ResolveLinkType;
    const bool withContext = p.flags & ResolveContextGuid;
    while (query.next()) {
        // Only the guid has a fixed place, as column 0.
        QJsonObject link{{QStringLiteral("linkedGuid"), query.value(0).toString()}};
        if (withType) {
            const QVariant type = query.value(QStringLiteral("entityType"));
            if (type.isValid())
                link.insert(QStringLiteral("linkedType"), type.toString());
        }
        if (withLinkType)
            link.insert(QStringLiteral("linkType"), query.value(QStringLiteral("linkType")).toString());
        if (withContext)
            link.insert(QStringLiteral("contextGuid"), query.value(QStringLiteral("contextGuid")).toString());
        links.append(link);
    }
    return true;
}

// Keeps the order of the listing and its duplicates, and skips entries without a guid.
QStringList LinkStore::linkedGuidsFromEnumerateResult(const QJsonObject& result)
{
    QStringList guids;
    const QJsonArray links = result.value(QStringLiteral("links")).toArray();
    for (const QJsonValue& link : links) {
        const QString guid = link.toObject().value(QStringLiteral("linkedGuid")).toString();
        if (!guid.isEmpty())
            guids.append(guid);
    }
    return guids;
}

// Unlike enumerateLinks it has no DISTINCT, so an entity linked under two contexts comes twice. A
// failed statement gives an empty list, which the caller cannot tell from having no links.
QStringList LinkStore::enumerateLinksFast(const QString& srcGuid, qint32 linkType,
                                                                const QList<qint32>& entityTypes)
{
    if (!m_database)
        return {};
    const LinkServerQueryType type(linkType);
    // A single type is written into the text as a number. Several become numbered placeholders, so
    // that the text depends only on how many there are and a prepared statement serves other types
    // too.
    QString filter;
    if (entityTypes.isEmpty())
        filter = QStringLiteral("WHERE entity_data.deleted = 0");
    else if (entityTypes.size() == 1)
        filter = QStringLiteral("WHERE entity_data.entity_type = %1 AND entity_data.deleted = 0")
                     .arg(DbEntityCache::instance()->dbIdFromEntityType(entityTypes.first(), m_database));
    else
        filter = QStringLiteral("WHERE entity_data.entity_type IN ( %1 ) AND entity_data.deleted = 0")
                     .arg(Database::makePlaceholderSequence(FilterTypesPrefix, entityTypes.size()));
    const QString sql = (type.direction() == LinkType::Reverse ? FastReverseSql : FastForwardSql).arg(filter);

    OrvoSqlQuery query(m_database);
    if (!query.prepareReused(sql)) {
        query.debugDump();
        return {};
    }
    // Option and source are bound as ids from the caches, which spares the statement the look-ups
    // by name and guid that EnumerateSql makes.
    query.bindValue(QStringLiteral(":linkOption"), DbRelationCache::instance()->dbIdFromType(linkType, m_database));
    query.bindValue(QStringLiteral(":srcEid"), DbEntityCache::instance()->entityIdFromGuid(srcGuid, m_database));
    if (entityTypes.size() > 1)
        bindIntPlaceholderSequence(FilterTypesPrefix, dbEntityTypeIds(entityTypes, m_database), &query);
    if (!query.exec()) {
        query.debugDump();
        return {};
    }
    QStringList guids;
    while (query.next())
        guids.append(query.value(0).toString());
    return guids;
}

QStringList LinkStore::getLinks(const QString& srcGuid, qint32 linkType,
                                                      const QList<qint32>& entityTypes)
{
    QStringList links = enumerateLinksFast(srcGuid, linkType, entityTypes);
    // Fewer than two links need no order, so the order is not read for them.
    if (links.size() < 2)
        return links;
    const qint32 option = DbRelationCache::instance()->dbIdFromType(linkType, m_database);
    if (option == 0)
        return links;
    OrderStore order(m_database);
    // The order is read with the same option and the same last argument as writeOrder stores it
    // with; both places must change together.
    OrderStore::sorted(links, order.getOrderData(srcGuid, option, 0));
    return links;
}

// Brings the stored links to the wanted list by difference and leaves the links found in both
// alone. With A and B stored and B and C wanted, A is deleted, C is added, and the order B, C is
// written.
bool LinkStore::setLinks(qint32 linkType, const QString& srcGuid,
                                               const QList<qint32>& entityTypes, const QStringList& guids)
{
    if (!m_database)
        return false;
    const LinkServerQueryType type(linkType);
    DbEntityCache* entities = DbEntityCache::instance();
    const qint32 srcId = entities->entityIdFromGuid(srcGuid, m_database);
    if (!type.isValid() || srcId == 0)
        return false;

    const QStringList current = enumerateLinksFast(srcGuid, linkType, entityTypes);
    QStringList accepted;
    for (const QString& guid : guids) {
        // A guid of another type is passed over without failing. As current is read with the same
        // types, existing links to entities of other types are not touched either.
        if (entityTypes.isEmpty() || entityTypes.contains(entities->entityTypeIdFromGuid(guid, m_database)))
            accepted.append(guid);
    }
    const QSet<QString> currentSet(current.cbegin(), current.cend());
    const QSet<QString> acceptedSet(accepted.cbegin(), accepted.cend());
    QStringList gone;
    // Drops repeated guids in both loops: current may name an entity once per context, and the
    // caller's list may hold duplicates. Sharing the set is harmless, because a guid in gone is
    // not in accepted and so cannot hold back a fresh one.
    QSet<QString> seen;
    for (const QString& guid : current) {
        if (!acceptedSet.contains(guid) && !seen.contains(guid)) {
            seen.insert(guid);
            gone.append(guid);
        }
    }
    QStringList fresh;
    for (const QString& guid : accepted) {
        if (!currentSet.contains(guid) && !seen.contains(guid)) {
            seen.insert(guid);
            fresh.append(guid);
        }
    }

    // Removing first lets a new link pass that only the old ones would have refused (a task
    // moving to another parent); a refused or failed addition then takes the removal back.
    SqlSavepoint savepoint(m_database);
    if (!savepoint.isActive())
        return false;
    // The empty context removes the links to these targets under every context, while the new
    // links below are stored without one.
    if (!gone.isEmpty() && !deleteLinks(type, srcId, gone, QString()).first)
        return false;
    const AddOutcome outcome = writeLinks(type, srcId, srcGuid, fresh, QString());
    // One refused target fails the whole replacement here, whereas addLinks leaves it out and goes
    // on.
    if (!outcome.ok || outcome.refused)
        return false;
    // The order is written even when no link came or went, since the caller may have changed only
    // the sequence: A, B turned into B, A leaves gone and fresh empty. A store without a session
    // skips this step.
    if (m_session && !writeOrder(linkType, srcGuid, accepted))
        return false;
    reportChanged(linkType, srcGuid, gone + outcome.added);
    return savepoint.commit();
}

// Answers whether the link may be made, cheapest test first: self-link, the installed rules, then
// the walk for cycles. Without a database, or when the walk's statement fails, the answer is false
// as well, but conflictingGuid is not set for that reason.
bool LinkStore::canLink(const QString& srcGuid, const QString& tgtGuid,
                                              const LinkServerQueryType& linkType, QString& conflictingGuid)
{
    if (srcGuid == tgtGuid) {
        conflictingGuid = srcGuid;
        return false;
    }
    if (!m_database)
        return false;
    const LinkRestrictions::RuleFactory& factory = LinkRestrictions::instance()->ruleFactory;
    if (factory) {
        const QList<LinkRestrictions::Rule> rules = factory(m_database, linkType, srcGuid, tgtGuid);
        for (const LinkRestrictions::Rule& rule : rules) {
            // A rule answers true to refuse, the opposite sense of this method. Empty rules are
            // skipped, because calling an empty std::function throws.
            if (rule && rule(m_database, srcGuid, tgtGuid, linkType, conflictingGuid, m_queryCache))
                return false;
        }
    }
    return walkIsClear(srcGuid, tgtGuid, linkType, conflictingGuid);
}

// Walks from the source back along links of the same type; meeting the target there means that the
// new link would close a cycle. With A linking to B and B to C, the link from C to A is refused:
// the walk from C finds B, then A, which is the target.
bool LinkStore::walkIsClear(const QString& srcGuid, const QString& tgtGuid,
                                                  const LinkServerQueryType& linkType, QString& conflictingGuid)
{
    // Depth first, in row order, like a recursive walk, but on an explicit stack so that a
    // long chain cannot exhaust the thread's stack. One statement serves every step; each
    // step's rows are read out before the statement runs again.
    PreparedQuery query(m_database, m_queryCache, WalkSql.arg(linkType.reverseJoinColumn(), linkType.reverseWhereColumn()));
    const QString keyword = linkType.dbOptionName();
    const auto step = [&query, &keyword](const QString& guid, QStringList& next) {
        query.bindValue(QStringLiteral(":guid"), guid);
        query.bindValue(QStringLiteral(":keyword"), keyword);
        if (!query.exec())
            return false;
        while (query.next())
            next.append(query.value(0).toString());
        query.finish();
        return true;
    };

    struct Pending
    {
        QStringList guids;
        // Index of the next guid to visit; those before it are done, so the walk can resume here
        // after the deeper level is taken off.
        int next = 0;
    };
    // The first level holds the entities one step back from the source; the source itself is not
    // marked as visited.
    QVector<Pending> stack(1);
    if (!step(srcGuid, stack.first().guids))
        return false;
    QSet<QString> visited;
    while (!stack.isEmpty()) {
        Pending& top = stack.last();
        if (top.next == top.guids.size()) {
            stack.removeLast();
            continue;
        }
        // The guid is copied and the index moved on before the append below, which may move the
        // stack's elements and leave top dangling.
        const QString guid = top.guids.at(top.next++);
        // A guid met a second time also ends the walk with a refusal, which keeps it finite when
        // the stored links hold a cycle; an entity reached over two branches counts as well. The
        // guid reported is that of the source, not the one met.
        if (guid == tgtGuid || visited.contains(guid)) {
            conflictingGuid = srcGuid;
            return false;
        }
        visited.insert(guid);
        Pending deeper;
        if (!step(guid, deeper.guids))
            return false;
        stack.append(std::move(deeper));
    }
    return true;
}

// Adds what may be added: refused, missing and deleted targets are left out and the call still
// succeeds, so a caller learns of them only by comparing the returned list with its own. A failing
// statement gives false and undoes the links added before it. An empty list succeeds without
// touching the database.
QPair<bool, QStringList> LinkStore::addLinks(qint32 linkType, const QString& srcGuid,
                                                                   const QStringList& tgtGuids,
                                                                   const QString& contextGuid)
{
    if (tgtGuids.isEmpty())
        return {true, {}};
    if (!m_database)
        return {false, {}};
    const LinkServerQueryType type(linkType);
    const qint32 srcId = DbEntityCache::instance()->entityIdFromGuid(srcGuid, m_database);
    if (!type.isValid() || srcId == 0)
        return {false, {}};

    SqlSavepoint savepoint(m_database);
    if (!savepoint.isActive())
        return {false, {}};
    const AddOutcome outcome = writeLinks(type, srcId, srcGuid, tgtGuids, contextGuid);
    if (!outcome.ok)
        return {false, {}};
    reportChanged(linkType, srcGuid, outcome.added);
    if (!savepoint.commit())
        return {false, {}};
    return {true, outcome.added};
}

// Must run inside the caller's savepoint, because a failure part-way leaves the earlier rows for
// the caller to undo. Targets are checked and inserted one by one, so the check of each sees the
// links just made for those before it.
LinkStore::AddOutcome
LinkStore::writeLinks(const LinkServerQueryType& linkType, qint32 srcId, const QString& srcGuid,
                                            const QStringList& tgtGuids, const QString& contextGuid)
{
    AddOutcome outcome;
    const QString& sql = linkType.direction() == LinkType::Reverse ? AddReverseSql : AddForwardSql;
    const QString option = linkType.dbOptionName();
    for (const QString& target : tgtGuids) {
        QString conflict;
        if (!canLink(srcGuid, target, linkType, conflict)) {
            // A refusal is only noted and the remaining targets are still tried; setLinks and
            // addLinks judge it differently.
            outcome.refused = true;
            continue;
        }
        PreparedQuery insert(m_database, m_queryCache, sql);
        insert.bindValue(QStringLiteral(":eid"), srcId);
        insert.bindValue(QStringLiteral(":tgtGuid"), target);
        insert.bindValue(QStringLiteral(":keyword"), option);
        insert.bindValue(QStringLiteral(":contextGuid"), contextGuid);
        if (!insert.exec()) {
            outcome.ok = false;
            // The caller rolls back on failure, so no target may be named as added.
            outcome.added.clear();
            return outcome;
        }
        // No row for a target that names no entity or a deleted one.
        if (insert.numRowsAffected() > 0)
            outcome.added.append(target);
    }
    return outcome;
}

// An empty context removes the links to the targets under every context, a given one only those
// made under it. A target that was not linked is no failure; it is missing from the returned list.
QPair<bool, QStringList> LinkStore::removeLinks(qint32 linkType, const QString& srcGuid,
                                                                      const QStringList& tgtGuids,
                                                                      const QString& contextGuid)
{
    if (tgtGuids.isEmpty())
        return {true, {}};
    if (!m_database)
        return {false, {}};
    const LinkServerQueryType type(linkType);
    const qint32 srcId = DbEntityCache::instance()->entityIdFromGuid(srcGuid, m_database);
    if (!type.isValid() || srcId == 0)
        return {false, {}};

    SqlSavepoint savepoint(m_database);
    if (!savepoint.isActive())
        return {false, {}};
    const QPair<bool, QStringList> removed = deleteLinks(type, srcId, tgtGuids, contextGuid);
    if (!removed.first)
        return {false, {}};
    reportChanged(linkType, srcGuid, removed.second);
    if (!savepoint.commit())
        return {false, {}};
    return removed;
}

// The common end of the three writing calls, reached after their rows are written and before the
// commit. The list may be empty, for instance when only the order changed.
void LinkStore::reportChanged(qint32 linkType, const QString& srcGuid, const QStringList& targets)
{
    RelationChanges::instance()->reportLinks(m_database, linkType, srcGuid, targets);
}

// Like writeLinks it relies on the caller's savepoint: a failure at the third target leaves the
// first two deleted until the caller rolls back.
QPair<bool, QStringList> LinkStore::deleteLinks(const LinkServerQueryType& linkType,
                                                                      qint32 srcId, const QStringList& tgtGuids,
                                                                      const QString& contextGuid)
{
    QMap<QString, QString> tokens;
    tokens.insert(QStringLiteral("whereColumn"), linkType.whereColumn());
    tokens.insert(QStringLiteral("joinColumn"), linkType.joinColumn());
    // A context guid that names no entity makes the subselect null, which equals nothing, so no
    // row is deleted and the call still succeeds.
    if (!contextGuid.isEmpty())
        tokens.insert(QStringLiteral("contextCondition"),
                      QStringLiteral("AND field_relative_data.field_context_id = "
                                     "(SELECT entity_id FROM entity_data WHERE guid = :contextGuid)"));
    const QString option = linkType.dbOptionName();
    QStringList removed;
    for (const QString& target : tgtGuids) {
        PreparedQuery remove(m_database, m_queryCache, RemoveSql, tokens);
        remove.bindValue(QStringLiteral(":tgtGuid"), target);
        remove.bindValue(QStringLiteral(":linkTypeName"), option);
        remove.bindValue(QStringLiteral(":srcEntityId"), srcId);
        if (!contextGuid.isEmpty())
            remove.bindValue(QStringLiteral(":contextGuid"), contextGuid);
        if (!remove.exec())
            return {false, {}};
        // One target may lose several rows, one per context, but is listed once.
        if (remove.numRowsAffected() > 0)
            removed.append(target);
    }
    return {true, removed};
}

// Stores the sequence that getLinks reads back. A false answer makes setLinks give up the whole
// replacement, links included.
bool LinkStore::writeOrder(qint32 linkType, const QString& srcGuid, const QStringList& guids)
{
    const qint32 option = DbRelationCache::instance()->dbIdFromType(linkType, m_database);
    if (option == 0)
        return false;
    // Entries that name no entity would be kept under entity 0 and read back as gaps.
    DbEntityCache* entities = DbEntityCache::instance();
    QStringList known;
    for (const QString& guid : guids) {
        if (entities->entityIdFromGuid(guid, m_database) != 0)
            known.append(guid);
    }
    OrderStore order(m_session);
    return order.setOrderData(srcGuid, known, option, 0);
}

} // namespace AppServer
