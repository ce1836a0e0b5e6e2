/*
 * Reads the links of one type for a whole set of sources with one statement and sorts the rows
 * into a list per source. read completes LinkedSql with the columns and the type filter, and the
 * EntityBatch runs it over its id table; linkingTo only searches what read returns. Rows are
 * appended as they arrive, so the order within a list rests on the ORDER BY alone.
 */
#include "linkbatch.h"

#include "linkserverquerytype.h"
#include "db/orvosqlquery.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/entitybatch.h"
#include "schema/linktype.h"
#include "session/session.h"

namespace AppServer {

namespace {

// %1: the column of the source, %2: that of the linked entity, %3: the type filter, %4: the
// order of one source's rows. The id table leads, so each of its ids is one look-up in the
// index that the single statement uses too, which gives its rows in the same order.
const QString LinkedSql = QStringLiteral(
    "SELECT ids.v, linked.entity_id, linked.guid, types_entity.entity_type, link.field_context_id,"
    " context.guid FROM $ids AS ids"
    " CROSS JOIN field_relative_data AS link ON link.%1 = ids.v AND link.field_option_id = ?"
    " JOIN entity_data AS linked ON linked.entity_id = link.%2 AND linked.deleted = 0 %3"
    " JOIN types_entity ON types_entity.id = linked.entity_type"
    " LEFT JOIN entity_data AS context ON context.entity_id = link.field_context_id"
    " ORDER BY ids.v, %4");

// Writes the types as a JSON array of database ids, so that one bound value serves however many
// types there are. Two types with the database ids 3 and 7 give "[3,7]", which json_each takes
// apart in the statement.
QString typeList(const QList<qint32>& types, Database* db)
{
    QString list = QStringLiteral("[");
    for (int i = 0; i < types.size(); ++i) {
        if (i > 0)
            list.append(QLatin1Char(','));
        list.append(QString::number(DbEntityCache::instance()->dbIdFromEntityType(types.at(i), db)));
    }
    return list + QLatin1Char(']');
}

} // namespace

LinkBatch::LinkBatch(const EntityBatch& sources)
    : m_sources(sources)
{
}

LinkBatch::Lists LinkBatch::read(qint32 linkType, const QList<qint32>& types) const
{
    Lists lists;
    Database* db = databaseOf(m_sources.session());
    if (!db || m_sources.isEmpty())
        return lists;
    const LinkServerQueryType type(linkType);
    const QString sql = LinkedSql.arg(
        type.whereColumn(), type.joinColumn(),
        types.isEmpty() ? QString() : QStringLiteral("AND linked.entity_type IN (SELECT value FROM json_each(?))"),
        type.direction() == LinkType::Reverse ? QStringLiteral("link.rowid")
                         : QStringLiteral("link.field_value_id DESC, link.field_context_id DESC"));
    // The values follow the question marks in the text: first the option id of the link join, then
    // the type list, whose mark exists only when types were given.
    QVariantList values{DbRelationCache::instance()->dbIdFromType(linkType, db)};
    if (!types.isEmpty())
        values.append(typeList(types, db));
    DbEntityCache* entities = DbEntityCache::instance();
    m_sources.forEachRow(sql, values, [&](const OrvoSqlQuery& row) {
        // The column numbers follow the select list of LinkedSql and must change with it. A link
        // without a context entity has a null guid from the LEFT JOIN, which reads as an empty
        // text.
        Linked linked;
        linked.entityId = row.value(1).toInt();
        linked.guid = row.value(2).toString();
        linked.typeName = row.value(3).toString();
        linked.entityType = entities->entityTypeIdFromName(linked.typeName);
        linked.contextId = row.value(4).toInt();
        linked.contextGuid = row.value(5).toString();
        // The list of a source is made by its first row, which is why sources without links are
        // absent.
        lists[row.value(0).toInt()].append(linked);
    });
    return lists;
}

QSet<qint32> LinkBatch::linkingTo(const QString& guid, qint32 linkType, const QList<qint32>& types) const
{
    QSet<qint32> sources;
    if (guid.isEmpty())
        return sources;
    const Lists lists = read(linkType, types);
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        for (const Linked& linked : it.value()) {
            if (linked.guid == guid) {
                sources.insert(it.key());
                // One match settles the source; the same entity may follow again under another
                // context.
                break;
            }
        }
    }
    return sources;
}

} // namespace AppServer
