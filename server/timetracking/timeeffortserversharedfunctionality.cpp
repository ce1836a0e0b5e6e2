#include "timeeffortserversharedfunctionality.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/preparedquery.h"
#include "db/sqlqueryfilter.h"
#include "db/sqlsavepoint.h"
#include "db/temporaryvaluetable.h"
#include "functions/serverclock.h"
#include "links/linkserver.h"
#include "protocol/dispatchresult.h"
#include "relations/linkserverquerytype.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/entitybatch.h"
#include "schema/propertyaccess.h"
#include "foundation/datetimeutils.h"
#include "session/session.h"
#include "timetracking/timeeffortsourcetree.h"

#include <QDebug>
#include <QHash>
#include <QJsonDocument>
#include <QMap>
#include <QMultiHash>
#include <QSet>
#include <QVector>

namespace AppServer {

// What the details statement of the effort list reads of one effort (outside the unnamed
// namespace, as the list's collection holds it); 0 or a null value where it found nothing.
struct TimeEffortDetail
{
    qint32 source = 0;
    qint32 owner = 0;
    QString tag;
    QVariant start;
    QVariant finish;
};

namespace {

const QString EffortDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

const QString EffortGuidKey = QStringLiteral("guid");
const QString EffortEntityTypeKey = QStringLiteral("entityType");
const QString EffortStartDateKey = QStringLiteral("startDate");
const QString EffortFinishDateKey = QStringLiteral("finishDate");

// %1: the temporary table of the listed efforts.
const QString EffortCommentFilterSql = QStringLiteral(
    "SELECT DISTINCT v FROM [%1] "
    "JOIN field_explanation_fts ON field_value MATCH (:fts_filter_explanation) "
    "JOIN entity_data ON entity_data.entity_id = field_explanation_fts.entity_id AND entity_data.guid = [%1].v");

// %1: the temporary table of the source objects. The compound select inside IN reads
// (name UNION explanation) INTERSECT tags: SQLite joins compound operators from the left.
const QString EffortSourceFilterSql = QStringLiteral(
    "SELECT v AS contextGuid FROM [%1] "
    "JOIN entity_data ON entity_data.guid = [%1].v "
    "WHERE entity_data.entity_id IN ( $text_filter $intersect $tag_filter );");
const QString EffortTextFilterSql = QStringLiteral(
    "SELECT entity_id FROM field_name_fts WHERE field_value MATCH :fts_filter_name "
    "UNION SELECT entity_id FROM field_explanation_fts WHERE field_value MATCH :fts_filter_explanation");
// %1: the placeholders of the tag names. Counting distinct names lets two tag entities of one
// name count once, so an object carries "every named tag" only with each name present.
const QString EffortTagFilterSql = QStringLiteral(
    "SELECT field_tag_data.entity_id FROM field_tag_data "
    "JOIN field_name_data ON field_name_data.field_value IN (%1) "
    "WHERE field_tag_data.field_value_id = field_name_data.entity_id "
    "GROUP BY field_tag_data.entity_id HAVING COUNT(DISTINCT field_name_data.field_value) = :tag_count");
const QString EffortTagNamePrefix = QStringLiteral("tagName");

// What the answer needs of each listed effort, read with the effort itself instead of one
// statement per kind: its source object (the live entity of its effort link without context,
// the earliest stored first), its owner, the name of its context link's entity (the latest
// stored link that has one) and its stored start and finish. %1: the effort's entity id. Values:
// the effort link's option, twice. Every part is a scalar look-up by entity id. Joined instead,
// the account's statistics (the template's, far too small) let SQLite put Bloom filters before
// the joins, each built by reading every effort link and every entity of the account, which
// made the list grow with the account rather than with the efforts listed; and on an analysed
// account it scanned all names for each tag link instead of looking the one name up.
const QString EffortDetailColumnsSql = QStringLiteral(
    "(SELECT r.entity_id FROM field_relative_data AS r WHERE r.field_value_id = %1 AND r.field_option_id = ?"
    " AND r.field_context_id = 0 AND (SELECT deleted FROM entity_data WHERE entity_id = r.entity_id) = 0"
    " ORDER BY r.rowid LIMIT 1),"
    " (SELECT creator FROM entity_data WHERE entity_id = %1),"
    " (SELECT (SELECT field_value FROM field_name_data WHERE entity_id = t.entity_id) AS name"
    " FROM field_relative_data AS t WHERE t.field_value_id = %1 AND t.field_option_id = ? AND t.field_context_id <> 0"
    " AND name IS NOT NULL ORDER BY t.rowid DESC LIMIT 1),"
    " (SELECT field_value FROM field_startdate_data WHERE entity_id = %1),"
    " (SELECT field_value FROM field_finishdate_data WHERE entity_id = %1)");
// The details of the efforts of a batch (their ids in column 0).
const QString EffortDetailsSql = QStringLiteral("SELECT ids.v, %1 FROM $ids AS ids");
// The guid and type name of the sources and owners of a batch.
const QString EffortReferencesSql = QStringLiteral(
    "SELECT ids.v, (SELECT guid FROM entity_data WHERE entity_id = ids.v),"
    " (SELECT t.entity_type FROM entity_data AS e CROSS JOIN types_entity AS t ON t.id = e.entity_type"
    " WHERE e.entity_id = ids.v) FROM $ids AS ids");

// The efforts linked from the objects of a batch with their details, each object's by guid as
// the link store lists them; an effort linked twice from one object comes twice. The links drive
// the statement through the IN list and the effort's row is a scalar look-up, for the same
// reason as above. %1: the column of the object, %2: that of the effort, %3: the details, %4:
// the range restriction. Values in order: the details' values, the effort type, the owner (only
// with EffortsOfObjectsCreatorSql), the effort option, the context (only with
// EffortsOfObjectsContextSql), the range's values.
//
// "LIMIT -1 OFFSET 0" keeps SQLite from flattening the inner statement into the outer one: it
// would copy the guid's look-up into each place that names the column (the condition, the result
// and the order), so that every effort's entity was looked up three times.
const QString EffortsOfObjectsSql = QStringLiteral(
    "SELECT object, effort, guid, %3 FROM (SELECT link.%1 AS object, link.%2 AS effort,"
    " (SELECT guid FROM entity_data WHERE entity_id = link.%2 AND deleted = 0 AND entity_type = ? $creator) AS guid"
    " FROM field_relative_data AS link WHERE link.field_option_id = ? $context AND link.%1 IN (SELECT v FROM $ids)"
    " LIMIT -1 OFFSET 0)"
    " WHERE guid IS NOT NULL%4 ORDER BY object, guid COLLATE NOCASE");
const QString EffortsOfObjectsContextSql =
    QStringLiteral("AND link.field_context_id = (SELECT entity_id FROM entity_data WHERE guid = ?)");
const QString EffortsOfObjectsCreatorSql =
    QStringLiteral("AND creator = (SELECT entity_id FROM entity_data WHERE guid = ?)");
// Values: the range's end, now, the range's begin.
const QString EffortsOfObjectsMeetSql = QStringLiteral(
    " AND (SELECT field_value FROM field_startdate_data WHERE entity_id = effort) <= ?"
    " AND IFNULL((SELECT field_value FROM field_finishdate_data WHERE entity_id = effort), ?) >= ?");
const QString EffortsOfObjectsFromSql =
    QStringLiteral(" AND (SELECT field_value FROM field_startdate_data WHERE entity_id = effort) >= ?");
// Values: now, the range's end.
const QString EffortsOfObjectsUntilSql = QStringLiteral(
    " AND IFNULL((SELECT field_value FROM field_finishdate_data WHERE entity_id = effort), ?) <= ?");

// The efforts of any source in a date range, by guid as the link store lists them, under the
// same bounds (appendRangeCondition). The candidates come from a range of a date index: a
// running effort's end ("now") is no stored value, so an open end is not folded into the
// indexed column (IFNULL would make SQLite read every row of it) but handled on its own: the
// efforts without a finish row join the candidates only when now passes the bound. Those are
// no index range; the owner's entities or, for any owner, the effort links yield them. %1: the
// finished candidates, %2: the running ones or nothing, %3: the start bound or nothing, %4: the
// link's effort column; the context and owner restrictions follow only when asked for. Named
// values: :effortType, :effortOption, :context, :owner, :begin, :end, :now.
const QString EffortsInRangeSql = QStringLiteral(
    "WITH candidate(entity_id) AS (%1%2) "
    "SELECT eff.guid FROM candidate AS c"
    " CROSS JOIN entity_data AS eff ON eff.entity_id = c.entity_id AND eff.deleted = 0"
    " AND eff.entity_type = :effortType $owner"
    " WHERE EXISTS (SELECT 1 FROM field_relative_data AS link WHERE link.%4 = eff.entity_id"
    " AND link.field_option_id = :effortOption $context)%3"
    " ORDER BY eff.guid COLLATE NOCASE");
const QString EffortsInRangeOwnerSql =
    QStringLiteral("AND eff.creator = (SELECT entity_id FROM entity_data WHERE guid = :owner)");
const QString EffortsInRangeContextSql =
    QStringLiteral("AND link.field_context_id = (SELECT entity_id FROM entity_data WHERE guid = :context)");
const QString EffortsFinishingFromSql =
    QStringLiteral("SELECT entity_id FROM field_finishdate_data WHERE field_value >= :begin");
const QString EffortsFinishingUntilSql =
    QStringLiteral("SELECT entity_id FROM field_finishdate_data WHERE field_value <= :end");
const QString EffortsStartingFromSql =
    QStringLiteral("SELECT entity_id FROM field_startdate_data WHERE field_value >= :begin");
// %1: the condition on now.
const QString EffortsRunningOfOwnerSql = QStringLiteral(
    " UNION SELECT r.entity_id FROM entity_data AS r"
    " WHERE r.creator = (SELECT entity_id FROM entity_data WHERE guid = :owner) AND %1"
    " AND NOT EXISTS (SELECT 1 FROM field_finishdate_data WHERE entity_id = r.entity_id)");
// %1: the condition on now, %2: the link's effort column.
const QString EffortsRunningOfAnyOwnerSql = QStringLiteral(
    " UNION SELECT r.%2 FROM field_relative_data AS r WHERE r.field_option_id = :effortOption AND %1"
    " AND NOT EXISTS (SELECT 1 FROM field_finishdate_data WHERE entity_id = r.%2)");
const QString EffortsStartUntilSql = QStringLiteral(
    " AND (SELECT field_value FROM field_startdate_data WHERE entity_id = eff.entity_id) <= :end");

const QString EffortGuidRowsSql = QStringLiteral("SELECT value FROM json_each(?)");

const QString EffortBlockingSourcesSql = QStringLiteral(
    "SELECT types_entity.entity_type AS entityType, entity_data.guid AS guid FROM types_entity "
    "JOIN entity_data ON entity_data.entity_type = types_entity.id "
    "WHERE entity_data.guid IN ( $guidList ) ORDER BY entity_data.guid ASC LIMIT %1");
const QString EffortGuidListPrefix = QStringLiteral("guidList");

// The efforts of one owner that meet the closed span [:begin, :end], by guid as the effort query
// lists them, each with its start and finish (NULL while running, when it ends at :now).
//
// The candidates come from the date indexes alone, each a short range: what starts or
// finishes within the span, and the owner's effort that starts last before it. The last one
// stands for every effort that starts before the span and reaches into it: the efforts of one
// owner keep the overlap rule among themselves (this query is how create, move, toggle and
// merge keep it), so any other one would overlap that effort. Only the candidates are then
// compared with the span, a running one with :now as its end.
//
// Each candidate's entity, dates and link are looked up by scalar subqueries, not joins: on an
// analysed database SQLite may put a Bloom filter before a join, built by reading every entity
// of the owner, which is what this statement is there to avoid. The last one before is found by
// walking the start index downwards from :begin up to the owner's first effort.
const QString EffortOverlapSql = QStringLiteral(
    "WITH candidate(entity_id) AS ("
    " SELECT entity_id FROM field_startdate_data WHERE field_value BETWEEN :begin AND :end"
    " UNION SELECT entity_id FROM field_finishdate_data WHERE field_value BETWEEN :begin AND :end"
    " UNION SELECT * FROM (SELECT earlier.entity_id FROM field_startdate_data AS earlier"
    "  WHERE earlier.field_value < :begin"
    "  AND (SELECT creator FROM entity_data WHERE entity_id = earlier.entity_id"
    "   AND entity_type = :effortType AND deleted = 0) = :owner"
    "  AND EXISTS (SELECT 1 FROM field_relative_data WHERE field_value_id = earlier.entity_id"
    "   AND field_option_id = :effortOption)"
    "  ORDER BY earlier.field_value DESC LIMIT 1)) "
    "SELECT guid, start, finish FROM (SELECT c.entity_id AS id,"
    " (SELECT guid FROM entity_data WHERE entity_id = c.entity_id AND creator = :owner"
    "  AND entity_type = :effortType AND deleted = 0) AS guid,"
    " (SELECT field_value FROM field_startdate_data WHERE entity_id = c.entity_id) AS start,"
    " (SELECT field_value FROM field_finishdate_data WHERE entity_id = c.entity_id) AS finish"
    " FROM candidate AS c) "
    "WHERE guid IS NOT NULL AND start <= :end AND IFNULL(finish, :now) >= :begin"
    " AND EXISTS (SELECT 1 FROM field_relative_data WHERE field_value_id = id AND field_option_id = :effortOption) "
    "ORDER BY guid COLLATE NOCASE");

const QString EffortEntityIdSql = QStringLiteral("SELECT entity_id FROM entity_data WHERE guid = ?");
// In this order: links first, the entity row last, so that no statement leaves rows that point
// at a missing entity.
const QStringList EffortDeleteSqls{
    QStringLiteral("DELETE FROM field_relative_data WHERE entity_id = ? OR field_value_id = ?"),
    QStringLiteral("DELETE FROM field_startdate_data WHERE entity_id = ?"),
    QStringLiteral("DELETE FROM field_finishdate_data WHERE entity_id = ?"),
    QStringLiteral("DELETE FROM field_explanation_data WHERE entity_id = ?"),
    QStringLiteral("DELETE FROM entity_data WHERE entity_id = ?"),
};

QJsonObject effortFailedEnumeration()
{
    return QJsonObject{{QStringLiteral("success"), false}};
}

// {"guid", "entityType"} of an effort's source object or owner.
QVariantMap effortReference(const QString& guid, const QString& entityType)
{
    return QVariantMap{{EffortGuidKey, guid}, {EffortEntityTypeKey, entityType}};
}

QDateTime effortToSecond(const QDateTime& time)
{
    const QDateTime utc = time.toUTC();
    return utc.addMSecs(-utc.time().msec());
}

QDateTime effortNowSecond()
{
    return effortToSecond(ServerClock::nowUtc());
}

// Later than any stored date: the end up to which a running span is checked.
QDateTime effortOpenEnd()
{
    return QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
}

// Null for a null time: a null time equals no minute.
QDateTime effortMinuteOf(const QDateTime& time)
{
    if (!time.isValid())
        return QDateTime();
    const QDateTime utc = time.toUTC();
    return QDateTime(utc.date(), QTime(utc.time().hour(), utc.time().minute()), Qt::UTC);
}

QStringList effortGuidsOf(const QJsonArray& efforts)
{
    QStringList guids;
    for (const QJsonValue& effort : efforts)
        guids.append(effort.toObject().value(EffortGuidKey).toString());
    return guids;
}

// The guids as one JSON array, bound to EffortGuidRowsSql.
QString effortJsonList(const QStringList& guids)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(guids)).toJson(QJsonDocument::Compact));
}

QStringList effortDistinct(const QStringList& values)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString& value : values) {
        if (!seen.contains(value)) {
            seen.insert(value);
            result.append(value);
        }
    }
    return result;
}

// The detail columns of row from column first on.
TimeEffortDetail effortDetailOf(const OrvoSqlQuery& row, int first)
{
    return {row.value(first).toInt(), row.value(first + 1).toInt(), row.value(first + 2).toString(),
            row.value(first + 3), row.value(first + 4)};
}

// A stored date as the property read answers it: read as UTC and written again, so that a
// stored text of another form answers as that read would. Null when there is no stored date.
QVariant effortDateValue(const QVariant& stored)
{
    if (stored.isNull())
        return QVariant();
    const QString text = utcDateTimeToString(utcDateTimeFromString(stored.toString()));
    // An unreadable text answers an empty one, as the read's JSON route gives it.
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

// What the steps of one enumeration learn about the listed efforts.
struct TimeEffortServer::SharedFunctionality::Collection
{
    // The listed efforts' entity ids by guid, and the other way round.
    QHash<QString, qint32> effortIds;
    QHash<qint32, QString> effortGuids;
    // Effort -> {"guid", "entityType"} of its source object.
    QHash<QString, QVariantMap> contexts;
    // The source objects in the order first met.
    QStringList sources;
    // Source object -> its efforts; values() gives the most recently inserted first.
    QMultiHash<QString, QString> effortsBySource;
    // Effort -> {"guid", "entityType"} of its owner.
    QHash<QString, QVariantMap> creators;
    // Effort -> the name of its context link's entity.
    QHash<QString, QString> tags;
    // Effort (entity id) -> what the details statement read of it.
    QHash<qint32, TimeEffortDetail> details;
};

TimeEffortServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_session(session)
    , m_links(std::make_unique<LinkServer::SharedFunctionality>(session))
{
}

TimeEffortServer::SharedFunctionality::~SharedFunctionality() = default;

Database* TimeEffortServer::SharedFunctionality::db() const
{
    return m_session ? m_session->database() : nullptr;
}

QString TimeEffortServer::SharedFunctionality::dateText(const QDateTime& time)
{
    return time.isValid() ? time.toUTC().toString(EffortDateFormat) : QString();
}

QDateTime TimeEffortServer::SharedFunctionality::fromDateText(const QString& text)
{
    if (text.isEmpty())
        return QDateTime();
    // Date and time are read apart and joined as UTC: a local reading first could fall into a
    // daylight-saving gap of the machine's zone.
    // An unreadable text must not pass for "no date" (a running effort's end): its time part
    // keeps the value from being null.
    const QDateTime unreadable(QDate(), QTime(0, 0), Qt::UTC);
    if (text.size() != EffortDateFormat.size() || text.at(10) != QLatin1Char(' '))
        return unreadable;
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return unreadable;
    return QDateTime(date, time, Qt::UTC);
}

QJsonObject TimeEffortServer::SharedFunctionality::enumerateEfforts(const EnumerateEffortParameters& parameters)
{
    QVariantList objects;
    if (!listEfforts(parameters, objects))
        return effortFailedEnumeration();
    return QJsonObject{{QStringLiteral("success"), true},
                       {QStringLiteral("effortObjects"), QJsonArray::fromVariantList(objects)}};
}

bool TimeEffortServer::SharedFunctionality::listEfforts(const EnumerateEffortParameters& parameters,
                                                        QVariantList& objects)
{
    if (!db())
        return false;
    QStringList listed;
    QVector<qint32> listedIds;
    Collection collection;
    if (!collect(parameters, listed, listedIds, collection))
        return false;
    for (int i = 0; i < listed.size(); ++i) {
        collection.effortIds.insert(listed.at(i), listedIds.at(i));
        collection.effortGuids.insert(listedIds.at(i), listed.at(i));
    }
    if (!readDetails(listedIds, collection) || !resolveReferences(listed, parameters, collection))
        return false;

    QStringList kept = listed;
    QStringList commentKept;
    if (!parameters.commentFilter.isEmpty()) {
        commentKept = commentMatches(listed, parameters.commentFilter);
        kept = commentKept;
    }
    if (!parameters.fullTextFilter.isEmpty() || !parameters.tagFilter.isEmpty()) {
        // The union of both filters: the efforts of the passing source objects, then those that
        // only the comment filter kept.
        const QSet<QString> byComment(commentKept.cbegin(), commentKept.cend());
        kept.clear();
        for (const QString& source : passingSources(collection.sources, parameters)) {
            for (const QString& effort : collection.effortsBySource.values(source)) {
                if (!byComment.contains(effort))
                    kept.append(effort);
            }
        }
        kept.append(commentKept);
    }
    objects = effortObjects(kept, parameters, collection);
    return true;
}

bool TimeEffortServer::SharedFunctionality::collect(const EnumerateEffortParameters& parameters, QStringList& efforts,
                                                    QVector<qint32>& ids, Collection& collection)
{
    if (parameters.srcObjectGuid.isEmpty()) {
        if (parameters.rangeBegin.isValid() || parameters.rangeEnd.isValid()) {
            if (!collectInRange(parameters, efforts))
                return false;
        } else {
            QSet<QString> listed;
            if (!collectFrom(QString(), parameters, efforts, listed))
                return false;
        }
        ids = PropertyAccess(m_session, TimeEffortBundle, PropertyAccess::Local).entityIdsFromGuids(efforts);
        return true;
    }
    QVector<qint32> objects;
    return TimeEffortSourceTree(m_session).walk(parameters.srcObjectGuid, objects)
        && collectFromObjects(objects, parameters, efforts, ids, collection);
}

bool TimeEffortServer::SharedFunctionality::collectFromObjects(const QVector<qint32>& objects,
                                                               const EnumerateEffortParameters& parameters,
                                                               QStringList& efforts, QVector<qint32>& ids,
                                                               Collection& collection)
{
    if (objects.isEmpty())
        return true;
    Database* database = db();
    const LinkServerQueryType linkType(EffortLinkType);
    const qint32 option = DbRelationCache::instance()->dbIdFromType(EffortLinkType, database);
    // The details' values come first: their columns stand before the inner statement.
    QVariantList values{option, option, DbEntityCache::instance()->dbIdFromEntityType(TimeEffortEntityType, database)};
    QString sql = EffortsOfObjectsSql;
    sql.replace(QStringLiteral("$creator"), parameters.creatorGuid.isEmpty() ? QString() : EffortsOfObjectsCreatorSql);
    if (!parameters.creatorGuid.isEmpty())
        values.append(parameters.creatorGuid);
    values.append(option);
    sql.replace(QStringLiteral("$context"), parameters.contextGuid.isEmpty() ? QString() : EffortsOfObjectsContextSql);
    if (!parameters.contextGuid.isEmpty())
        values.append(parameters.contextGuid);
    QString range;
    appendRangeCondition(parameters, range, values);
    sql = sql.arg(linkType.whereColumn(), linkType.joinColumn(), EffortDetailColumnsSql.arg(QStringLiteral("effort")),
                  range);

    // Each object's efforts by guid, then object by object in the walk's order.
    struct Found
    {
        qint32 effort;
        QString guid;
    };
    QHash<qint32, QVector<Found>> byObject;
    const EntityBatch batch(m_session, objects);
    batch.forEachRow(sql, values, [&](const OrvoSqlQuery& row) {
        const qint32 effort = row.value(1).toInt();
        byObject[row.value(0).toInt()].append({effort, row.value(2).toString()});
        if (!collection.details.contains(effort))
            collection.details.insert(effort, effortDetailOf(row, 3));
    });
    if (batch.hasFailed())
        return false;
    QSet<qint32> listed;
    for (qint32 object : objects) {
        for (const Found& effort : byObject.value(object)) {
            if (!listed.contains(effort.effort)) {
                listed.insert(effort.effort);
                ids.append(effort.effort);
                efforts.append(effort.guid);
            }
        }
    }
    return true;
}

void TimeEffortServer::SharedFunctionality::appendRangeCondition(const EnumerateEffortParameters& parameters,
                                                                 QString& sql, QVariantList& values)
{
    // As the link store's range bounds: an effort without a start never passes a bound on its
    // start; a running effort (no finish row) ends now.
    const bool withBegin = parameters.rangeBegin.isValid();
    const bool withEnd = parameters.rangeEnd.isValid();
    if (withBegin && withEnd) {
        sql += EffortsOfObjectsMeetSql;
        values << dateText(parameters.rangeEnd) << dateText(effortNowSecond()) << dateText(parameters.rangeBegin);
    } else if (withBegin) {
        sql += EffortsOfObjectsFromSql;
        values << dateText(parameters.rangeBegin);
    } else if (withEnd) {
        sql += EffortsOfObjectsUntilSql;
        values << dateText(effortNowSecond()) << dateText(parameters.rangeEnd);
    }
}

bool TimeEffortServer::SharedFunctionality::collectInRange(const EnumerateEffortParameters& parameters,
                                                           QStringList& efforts)
{
    Database* database = db();
    const bool withBegin = parameters.rangeBegin.isValid();
    const bool withEnd = parameters.rangeEnd.isValid();
    const bool withOwner = !parameters.creatorGuid.isEmpty();
    const QString effortColumn = LinkServerQueryType(EffortLinkType).joinColumn();
    // A bound only on the start takes the running efforts from the start index like any other.
    QString finished = EffortsStartingFromSql;
    QString running;
    if (withEnd) {
        finished = withBegin ? EffortsFinishingFromSql : EffortsFinishingUntilSql;
        const QString nowPasses = withBegin ? QStringLiteral(":now >= :begin") : QStringLiteral(":now <= :end");
        running = withOwner ? EffortsRunningOfOwnerSql.arg(nowPasses)
                            : EffortsRunningOfAnyOwnerSql.arg(nowPasses, effortColumn);
    }
    const QString startBound = withBegin && withEnd ? EffortsStartUntilSql : QString();
    QMap<QString, QString> tokens;
    if (withOwner)
        tokens.insert(QStringLiteral("owner"), EffortsInRangeOwnerSql);
    if (!parameters.contextGuid.isEmpty())
        tokens.insert(QStringLiteral("context"), EffortsInRangeContextSql);

    PreparedQuery query(database, m_queryCache, EffortsInRangeSql.arg(finished, running, startBound, effortColumn),
                        tokens);
    query.bindValue(QStringLiteral(":effortType"),
                    DbEntityCache::instance()->dbIdFromEntityType(TimeEffortEntityType, database));
    query.bindValue(QStringLiteral(":effortOption"), DbRelationCache::instance()->dbIdFromType(EffortLinkType, database));
    if (withOwner)
        query.bindValue(QStringLiteral(":owner"), parameters.creatorGuid);
    if (!parameters.contextGuid.isEmpty())
        query.bindValue(QStringLiteral(":context"), parameters.contextGuid);
    if (withBegin)
        query.bindValue(QStringLiteral(":begin"), dateText(parameters.rangeBegin));
    if (withEnd) {
        query.bindValue(QStringLiteral(":end"), dateText(parameters.rangeEnd));
        query.bindValue(QStringLiteral(":now"), dateText(effortNowSecond()));
    }
    if (!query.exec())
        return false;
    while (query.next())
        efforts.append(query.value(0).toString());
    return true;
}

bool TimeEffortServer::SharedFunctionality::collectFrom(const QString& srcGuid,
                                                        const EnumerateEffortParameters& parameters,
                                                        QStringList& efforts, QSet<QString>& listed)
{
    LinkServer::SharedFunctionality::EnumerateLinksParameters links;
    links.linkType = EffortLinkType;
    links.srcGuid = srcGuid;
    links.filterEntityType = TimeEffortEntityType;
    links.filterContextGuid = parameters.contextGuid;
    links.filterCreatorGuid = parameters.creatorGuid;
    links.sortColumn = QStringLiteral("entity_data.guid");
    links.offsetCount = 0;
    const QJsonObject result = m_links->enumerateLinks(links);
    if (!result.value(QStringLiteral("success")).toBool())
        return false;
    for (const QString& effort : LinkServer::SharedFunctionality::linkedGuidsFromEnumerateResult(result)) {
        if (!listed.contains(effort)) {
            listed.insert(effort);
            efforts.append(effort);
        }
    }
    return true;
}

bool TimeEffortServer::SharedFunctionality::readDetails(const QVector<qint32>& ids, Collection& collection)
{
    QVector<qint32> missing;
    for (qint32 id : ids) {
        if (id != 0 && !collection.details.contains(id))
            missing.append(id);
    }
    if (missing.isEmpty())
        return true;
    const qint32 option = DbRelationCache::instance()->dbIdFromType(EffortLinkType, db());
    const EntityBatch batch(m_session, missing);
    return batch.forEachRow(EffortDetailsSql.arg(EffortDetailColumnsSql.arg(QStringLiteral("ids.v"))), {option, option},
                            [&collection](const OrvoSqlQuery& row) {
                                collection.details.insert(row.value(0).toInt(), effortDetailOf(row, 1));
                            });
}

bool TimeEffortServer::SharedFunctionality::resolveReferences(const QStringList& efforts,
                                                              const EnumerateEffortParameters& parameters,
                                                              Collection& collection)
{
    // The guids and type names of the sources and owners, once each: efforts of one source or
    // owner share its object (implicitly shared) instead of building one each.
    const bool anyOwner = parameters.creatorGuid.isEmpty();
    const bool withTags = parameters.contextGuid.isEmpty();
    QVector<qint32> referenced;
    QSet<qint32> seen;
    for (const TimeEffortDetail& detail : qAsConst(collection.details)) {
        for (qint32 id : {detail.source, anyOwner ? detail.owner : 0}) {
            if (id != 0 && !seen.contains(id)) {
                seen.insert(id);
                referenced.append(id);
            }
        }
    }
    QHash<qint32, QVariantMap> references;
    if (!referenced.isEmpty()) {
        const EntityBatch batch(m_session, referenced);
        const bool read = batch.forEachRow(EffortReferencesSql, {}, [&references](const OrvoSqlQuery& row) {
            const QString guid = row.value(1).toString();
            if (!guid.isEmpty())
                references.insert(row.value(0).toInt(), effortReference(guid, row.value(2).toString()));
        });
        if (!read)
            return false;
    }

    QSet<QString> known;
    for (const QString& effort : efforts) {
        const auto detail = collection.details.constFind(collection.effortIds.value(effort));
        if (detail == collection.details.cend())
            continue;
        if (anyOwner) {
            const auto owner = references.constFind(detail->owner);
            if (owner != references.cend())
                collection.creators.insert(effort, *owner);
        }
        if (withTags && !detail->tag.isEmpty())
            collection.tags.insert(effort, detail->tag);
        const auto context = references.constFind(detail->source);
        if (detail->source == 0 || context == references.cend())
            continue;
        collection.contexts.insert(effort, *context);
        const QString source = context->value(EffortGuidKey).toString();
        if (!known.contains(source)) {
            known.insert(source);
            collection.sources.append(source);
        }
        collection.effortsBySource.insert(source, effort);
    }
    return true;
}

QStringList TimeEffortServer::SharedFunctionality::commentMatches(const QStringList& efforts,
                                                                 const QString& commentFilter)
{
    const QString match = Utility::SqlQueryFilter::makeFTSMatchString(commentFilter);
    if (match.isEmpty())
        return {};
    TemporaryValueTable table(db());
    // One statement for the whole list instead of one insert per effort.
    table.insertValues(EffortGuidRowsSql, {effortJsonList(efforts)});
    OrvoSqlQuery query(db());
    query.prepare(EffortCommentFilterSql.arg(table.name()));
    query.bindValue(QStringLiteral(":fts_filter_explanation"), match);
    return db()->stringListQuery(query);
}

QStringList TimeEffortServer::SharedFunctionality::passingSources(const QStringList& sources,
                                                                  const EnumerateEffortParameters& parameters)
{
    if (sources.isEmpty())
        return {};
    const bool byText = !parameters.fullTextFilter.isEmpty();
    const bool byTags = !parameters.tagFilter.isEmpty();
    const QString match = Utility::SqlQueryFilter::makeFTSMatchString(parameters.fullTextFilter);
    if (byText && match.isEmpty())
        return {};
    const QStringList tagNames = effortDistinct(parameters.tagFilter);

    TemporaryValueTable candidates(db());
    candidates.insertValues(sources);
    QMap<QString, QString> tokens;
    if (byText)
        tokens.insert(QStringLiteral("text_filter"), EffortTextFilterSql);
    if (byText && byTags)
        tokens.insert(QStringLiteral("intersect"), QStringLiteral("INTERSECT"));
    if (byTags)
        tokens.insert(QStringLiteral("tag_filter"),
                      EffortTagFilterSql.arg(Database::makePlaceholderSequence(EffortTagNamePrefix, tagNames.size())));
    OrvoSqlQuery query(db());
    query.prepare(EffortSourceFilterSql.arg(candidates.name()), tokens);
    if (byText) {
        query.bindValue(QStringLiteral(":fts_filter_name"), match);
        query.bindValue(QStringLiteral(":fts_filter_explanation"), match);
    }
    if (byTags) {
        bindPlaceholderSequence(EffortTagNamePrefix, tagNames, &query);
        query.bindValue(QStringLiteral(":tag_count"), tagNames.size());
    }
    return db()->stringListQuery(query);
}

QVariantList TimeEffortServer::SharedFunctionality::effortObjects(const QStringList& efforts,
                                                                  const EnumerateEffortParameters& parameters,
                                                                  const Collection& collection)
{
    // The stored dates come with the details statement; the other properties asked for, or the
    // whole bundle when none is named, are read through the bundle.
    QStringList others = parameters.queryProperties;
    const bool withStart = others.removeAll(EffortStartDateKey) > 0;
    const bool withFinish = others.removeAll(EffortFinishDateKey) > 0;
    PropertyAccess properties(m_session, TimeEffortBundle, PropertyAccess::Local);
    if (!parameters.queryProperties.isEmpty())
        properties.setProperties(others);
    // The other properties of all efforts together, one statement per property; an id of 0
    // (no effort of that guid) reads nothing, as setEntityFromGuid would refuse it.
    QVector<qint32> ids;
    ids.reserve(efforts.size());
    for (const QString& effort : efforts)
        ids.append(collection.effortIds.value(effort));
    QVector<QJsonObject> values;
    if (!properties.selection().isEmpty())
        values = properties.readObjects(ids);
    // The objects are built as the maps that go on the wire, not as JSON that is converted for
    // it: on lists of thousands of efforts the conversion cost more than reading them. The
    // shared source and owner maps are only referenced. A read value still passes through JSON,
    // so that it keeps the type that JSON gives it (a number as a double, as before).
    const QString creatorKey = QStringLiteral("creator");
    const QString contextKey = QStringLiteral("context");
    const QString tagKey = QStringLiteral("tag");
    const QVariant noContext = QVariantMap();
    QVariantList objects;
    objects.reserve(efforts.size());
    for (int i = 0; i < efforts.size(); ++i) {
        const QString& effort = efforts.at(i);
        QVariantMap object;
        object.insert(EffortGuidKey, effort);
        const auto creator = collection.creators.constFind(effort);
        if (creator != collection.creators.cend())
            object.insert(creatorKey, *creator);
        const auto context = collection.contexts.constFind(effort);
        object.insert(contextKey, context != collection.contexts.cend() ? QVariant(*context) : noContext);
        if (i < values.size() && ids.at(i) != 0) {
            const QJsonObject& read = values.at(i);
            for (auto value = read.constBegin(); value != read.constEnd(); ++value)
                object.insert(value.key(), value.value().toVariant());
        }
        const auto detail = collection.details.constFind(ids.at(i));
        if (detail != collection.details.cend()) {
            const QVariant start = withStart ? effortDateValue(detail->start) : QVariant();
            const QVariant finish = withFinish ? effortDateValue(detail->finish) : QVariant();
            if (start.isValid())
                object.insert(EffortStartDateKey, start);
            if (finish.isValid())
                object.insert(EffortFinishDateKey, finish);
        }
        const QString tag = collection.tags.value(effort);
        if (!tag.isEmpty())
            object.insert(tagKey, tag);
        objects.append(QVariant(std::move(object)));
    }
    return objects;
}

QVector<bool> TimeEffortServer::SharedFunctionality::readableMask(const QString& requester, const QStringList& owners,
                                                                  const QStringList& sources)
{
    // One filter call for all foreign sources: it reads the requester's rights once.
    QStringList foreignSources;
    QSet<QString> seen;
    for (int i = 0; i < owners.size(); ++i) {
        const QString& source = sources.at(i);
        if (owners.at(i) != requester && !source.isEmpty() && !seen.contains(source)) {
            seen.insert(source);
            foreignSources.append(source);
        }
    }
    const QStringList readable = foreignSources.isEmpty()
        ? QStringList()
        : AccessValidator::instance()->contextAccessFilter(m_session, foreignSources, AccessTypeIds::ReadContext);
    const QSet<QString> readableSet(readable.cbegin(), readable.cend());

    QVector<bool> mask(owners.size(), false);
    if (requester.isEmpty())
        return mask;
    for (int i = 0; i < owners.size(); ++i)
        mask[i] = owners.at(i) == requester || readableSet.contains(sources.at(i));
    return mask;
}

QJsonArray TimeEffortServer::SharedFunctionality::readableEfforts(const QString& requester, const QJsonArray& efforts,
                                                                  const QString& ownerGuid)
{
    QStringList owners;
    QStringList sources;
    for (const QJsonValue& value : efforts) {
        const QJsonObject effort = value.toObject();
        owners.append(ownerGuid.isEmpty()
                          ? effort.value(QStringLiteral("creator")).toObject().value(EffortGuidKey).toString()
                          : ownerGuid);
        sources.append(effort.value(QStringLiteral("context")).toObject().value(EffortGuidKey).toString());
    }
    const QVector<bool> mask = readableMask(requester, owners, sources);
    QJsonArray kept;
    for (int i = 0; i < mask.size(); ++i) {
        if (mask.at(i))
            kept.append(efforts.at(i));
    }
    return kept;
}

QVariantList TimeEffortServer::SharedFunctionality::readableEfforts(const QString& requester,
                                                                    const QVariantList& efforts,
                                                                    const QString& ownerGuid)
{
    QStringList owners;
    QStringList sources;
    owners.reserve(efforts.size());
    sources.reserve(efforts.size());
    const QString creatorKey = QStringLiteral("creator");
    const QString contextKey = QStringLiteral("context");
    for (const QVariant& value : efforts) {
        const QVariantMap effort = value.toMap();
        owners.append(ownerGuid.isEmpty() ? effort.value(creatorKey).toMap().value(EffortGuidKey).toString()
                                          : ownerGuid);
        sources.append(effort.value(contextKey).toMap().value(EffortGuidKey).toString());
    }
    const QVector<bool> mask = readableMask(requester, owners, sources);
    QVariantList kept;
    kept.reserve(efforts.size());
    for (int i = 0; i < mask.size(); ++i) {
        if (mask.at(i))
            kept.append(efforts.at(i));
    }
    return kept;
}

bool TimeEffortServer::SharedFunctionality::deleteEffort(const QString& guid)
{
    Database* database = db();
    if (!database || DbEntityCache::instance()->entityTypeIdFromGuid(guid, database) != TimeEffortEntityType)
        return false;
    qint32 entityId = 0;
    {
        PreparedQuery lookup(database, m_queryCache, EffortEntityIdSql);
        lookup.bindValue(0, guid);
        if (!lookup.exec() || !lookup.next())
            return false;
        entityId = lookup.value(0).toInt();
    }

    // A savepoint, not a transaction: merge deletes inside the transaction that also writes the
    // kept effort, and transactions do not nest.
    SqlSavepoint savepoint(database);
    if (!savepoint.isActive())
        return false;
    for (const QString& sql : EffortDeleteSqls) {
        PreparedQuery statement(database, m_queryCache, sql);
        const int placeholders = sql.count(QLatin1Char('?'));
        for (int i = 0; i < placeholders; ++i)
            statement.bindValue(i, entityId);
        if (!statement.exec())
            return false;
    }
    return savepoint.commit();
}

QString TimeEffortServer::SharedFunctionality::determineSourceObject(const QString& effortGuid)
{
    LinkServer::SharedFunctionality::EnumerateLinksParameters links;
    links.linkType = RefByEffortLinkType;
    links.srcGuid = effortGuid;
    links.filterContextId = 0;
    links.offsetCount = 1;
    const QStringList found =
        LinkServer::SharedFunctionality::linkedGuidsFromEnumerateResult(m_links->enumerateLinks(links));
    return found.isEmpty() ? QString() : found.first();
}

QJsonArray TimeEffortServer::SharedFunctionality::resolveBlockingEfforts(const QString& ownGuid,
                                                                         const QStringList& effortGuids)
{
    QStringList others = effortGuids;
    if (!ownGuid.isEmpty())
        others.removeOne(ownGuid);

    QJsonArray entries;
    QStringList sources;
    QMultiHash<QString, QString> effortsBySource;
    for (const QString& effort : others) {
        const QString source = determineSourceObject(effort);
        if (source.isEmpty()) {
            entries.append(QJsonObject{{EffortGuidKey, effort}});
            continue;
        }
        if (!effortsBySource.contains(source))
            sources.append(source);
        effortsBySource.insert(source, effort);
    }
    if (sources.isEmpty())
        return entries;

    QMap<QString, QString> tokens;
    tokens.insert(QStringLiteral("guidList"), Database::makePlaceholderSequence(EffortGuidListPrefix, sources.size()));
    PreparedQuery query(db(), m_queryCache, EffortBlockingSourcesSql.arg(MaxBlockingSources), tokens);
    bindPlaceholderSequence(EffortGuidListPrefix, sources, &query);
    if (!query.exec())
        return entries;
    while (query.next()) {
        const QString source = query.value(QStringLiteral("guid")).toString();
        const QJsonObject srcObj{{EffortGuidKey, source}, {QStringLiteral("type"), query.value(QStringLiteral("entityType")).toString()}};
        for (const QString& effort : effortsBySource.values(source))
            entries.append(QJsonObject{{EffortGuidKey, effort}, {QStringLiteral("srcObj"), srcObj}});
    }
    return entries;
}

TimeEffortServer::SharedFunctionality::SpanDecision
TimeEffortServer::SharedFunctionality::clearSpanFor(DispatchResult* result, const QString& ownerGuid,
                                                    const QString& ownGuid, const QDateTime& reference,
                                                    const QDateTime& begin, const QDateTime& end)
{
    const SpanDecision decision = clearSpan(ownerGuid, ownGuid, reference, begin, end);
    if (decision.isBlocked())
        setBlockingEffortsResult(ownGuid, decision.blocking, result);
    return decision;
}

QString TimeEffortServer::SharedFunctionality::checkRequestedSpan(const QDateTime& begin, QDateTime& end,
                                                                  bool mayRun, const QString& futureMessage)
{
    if (!begin.isValid())
        return QStringLiteral("Begin datetime is not valid.");
    if (!end.isValid() && !(mayRun && end.isNull()))
        return QStringLiteral("End datetime is not valid.");
    if (end.isValid() && begin >= end)
        return QStringLiteral("End datetime must be after begin datetime.");
    const QDateTime now = effortNowSecond();
    if (begin >= now)
        return futureMessage;
    // A requested effort never reaches into the future.
    if (end.isValid() && now < end)
        end = now;
    return QString();
}

QDateTime TimeEffortServer::SharedFunctionality::nowSecond()
{
    return effortNowSecond();
}

void TimeEffortServer::SharedFunctionality::setBlockingEffortsResult(const QString& ownGuid,
                                                                     const QStringList& effortGuids,
                                                                     DispatchResult* result)
{
    if (!result)
        return;
    result->createData(QStringLiteral("blockingEfforts"))
        .setValue(resolveBlockingEfforts(ownGuid, effortGuids).toVariantList());
}

bool TimeEffortServer::SharedFunctionality::adjustTimes(const QString& ownGuid, const QDateTime& reference,
                                                        const QDateTime& begin, const QDateTime& end,
                                                        QDateTime& adjustedBegin, QDateTime& adjustedEnd,
                                                        const QJsonArray& efforts)
{
    const QDateTime beginMinute = effortMinuteOf(begin);
    const QDateTime endMinute = effortMinuteOf(end);
    adjustedBegin = begin;
    adjustedEnd = end;
    for (const QJsonValue& value : efforts) {
        const QJsonObject effort = value.toObject();
        if (!ownGuid.isEmpty() && effort.value(EffortGuidKey).toString() == ownGuid)
            continue;
        const QDateTime start = fromDateText(effort.value(EffortStartDateKey).toString());
        const QDateTime finish = fromDateText(effort.value(EffortFinishDateKey).toString());
        if (start.isValid() && reference < start) {
            if (endMinute.isValid() && effortMinuteOf(start) == endMinute)
                adjustedEnd = start.addSecs(-1);
        } else if (finish.isValid() && beginMinute.isValid() && effortMinuteOf(finish) == beginMinute) {
            adjustedBegin = finish.addSecs(1);
        }
    }
    return adjustedBegin != begin || adjustedEnd != end;
}

bool TimeEffortServer::SharedFunctionality::overlapping(const QString& ownerGuid, const QString& ownGuid,
                                                        const QDateTime& begin, const QDateTime& end,
                                                        QJsonArray& efforts)
{
    Database* database = db();
    if (!database)
        return false;
    PreparedQuery query(database, m_queryCache, EffortOverlapSql);
    query.bindValue(QStringLiteral(":begin"), dateText(begin));
    query.bindValue(QStringLiteral(":end"), dateText(end));
    query.bindValue(QStringLiteral(":now"), dateText(effortNowSecond()));
    query.bindValue(QStringLiteral(":owner"), DbEntityCache::instance()->entityIdFromGuid(ownerGuid, database));
    query.bindValue(QStringLiteral(":effortType"),
                    DbEntityCache::instance()->dbIdFromEntityType(TimeEffortEntityType, database));
    query.bindValue(QStringLiteral(":effortOption"), DbRelationCache::instance()->dbIdFromType(EffortLinkType, database));
    if (!query.exec())
        return false;
    while (query.next()) {
        const QString guid = query.value(0).toString();
        if (!ownGuid.isEmpty() && guid == ownGuid)
            continue;
        QJsonObject effort{{EffortGuidKey, guid}, {EffortStartDateKey, query.value(1).toString()}};
        // A running effort has no finish, as the effort objects of the effort query.
        if (!query.value(2).isNull())
            effort.insert(EffortFinishDateKey, query.value(2).toString());
        efforts.append(effort);
    }
    return true;
}

TimeEffortServer::SharedFunctionality::SpanDecision
TimeEffortServer::SharedFunctionality::clearSpan(const QString& ownerGuid, const QString& ownGuid,
                                                 const QDateTime& reference, const QDateTime& begin,
                                                 const QDateTime& end)
{
    SpanDecision decision;
    const bool running = end.isNull();
    if (ownerGuid.isEmpty() || !begin.isValid() || (!running && !end.isValid())) {
        decision.failed = true;
        return decision;
    }
    QDateTime spanBegin = effortToSecond(begin);
    QDateTime spanEnd = running ? QDateTime() : effortToSecond(end);
    if (!running && spanEnd <= spanBegin) {
        decision.failed = true;
        return decision;
    }
    const QDateTime compareWith = reference.isValid() ? effortToSecond(reference) : spanBegin;

    QJsonArray efforts;
    for (int pass = 0; pass < MaxSpanPasses; ++pass) {
        // A running span grows past now into whatever of the owner begins later (the toggle
        // starts an effort a second ahead of now when another stopped at now), so it is
        // checked without an end.
        const QDateTime checkedEnd = running ? effortOpenEnd() : spanEnd;
        efforts = QJsonArray();
        if (!overlapping(ownerGuid, ownGuid, spanBegin, checkedEnd, efforts)) {
            decision.failed = true;
            return decision;
        }
        if (efforts.isEmpty()) {
            decision.clear = true;
            decision.begin = spanBegin;
            decision.end = spanEnd;
            return decision;
        }
        QDateTime adjustedBegin;
        QDateTime adjustedEnd;
        const bool moved = adjustTimes(ownGuid, compareWith, spanBegin, checkedEnd, adjustedBegin, adjustedEnd, efforts);
        // A running effort cannot end before a neighbour; a finished one must keep some time.
        const bool unusable = running ? adjustedEnd != checkedEnd : adjustedEnd <= adjustedBegin;
        if (!moved || unusable)
            break;
        spanBegin = adjustedBegin;
        if (!running)
            spanEnd = adjustedEnd;
    }
    decision.blocking = effortGuidsOf(efforts);
    return decision;
}

} // namespace AppServer
