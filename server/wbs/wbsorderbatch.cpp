#include "wbsorderbatch.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "relations/orderstore.h"
#include "schema/dbentitycache.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace AppServer {

namespace {
namespace WbsOrderRows {

// %1: the placeholders of the options. The element's guid is null for an entry without entity.
// The owners are a filter, not a join: a join on the JSON array can make SQLite scan the array
// for every stored row. They come as entity ids: a search of the guid index per owner jumps about
// the whole file and cost a large tree more than the rows themselves.
const QString ReadSql = QStringLiteral(
    "SELECT owner.guid, entry.field_relative_option_id, entry.field_subcontext_id, entry.entity_id,"
    " entry.field_value_id, entry.rowid, element.guid FROM field_order_data AS entry"
    " JOIN entity_data AS owner ON owner.entity_id = entry.field_context_id"
    " LEFT JOIN entity_data AS element ON element.entity_id = entry.entity_id"
    " WHERE entry.field_relative_option_id IN (%1) AND entry.field_context_id IN (SELECT value FROM"
    " json_each(:owners)) ORDER BY entry.rowid");

const QString DeleteSql =
    QStringLiteral("DELETE FROM field_order_data WHERE rowid IN (SELECT value FROM json_each(:rows))");

// Each row [entity id, position, owner id, option, subcontext] replaces the row of its entity.
const QString WriteSql = QStringLiteral(
    "INSERT OR REPLACE INTO field_order_data (entity_id, field_value_id, field_context_id,"
    " field_relative_option_id, field_subcontext_id) SELECT json_extract(value, '$[0]'),"
    " json_extract(value, '$[1]'), json_extract(value, '$[2]'), json_extract(value, '$[3]'),"
    " json_extract(value, '$[4]') FROM json_each(:rows)");

QString jsonText(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool run(Database* db, const QString& sql, const QString& rows)
{
    OrvoSqlQuery query(db);
    if (!query.prepare(sql))
        return false;
    query.bindValue(QStringLiteral(":rows"), rows);
    return query.exec();
}

} // namespace WbsOrderRows
} // namespace

WbsOrderBatch::WbsOrderBatch(Database* db)
    : m_db(db)
{
}

bool WbsOrderBatch::read(const QStringList& owners, const QList<qint32>& options)
{
    m_orderings.clear();
    // A guid of no entity owns no rows.
    QJsonArray ownerIds;
    for (const DbEntityCache::CachedProperties& record : DbEntityCache::instance()->recordsFromGuids(owners, m_db)) {
        if (record.entityId > 0)
            ownerIds.append(record.entityId);
    }
    OrvoSqlQuery query(m_db);
    query.prepare(WbsOrderRows::ReadSql.arg(Database::makePlaceholderSequence(QStringLiteral("option"),
                                                                             options.size())));
    query.bindValue(QStringLiteral(":owners"), WbsOrderRows::jsonText(ownerIds));
    bindIntPlaceholderSequence(QStringLiteral("option"), options, &query);
    if (!query.exec())
        return false;
    while (query.next()) {
        Ordering& ordering =
            m_orderings[query.value(0).toString()][Key(query.value(1).toInt(), query.value(2).toInt())];
        const qint32 entityId = query.value(3).toInt();
        const qint64 position = query.value(4).toLongLong();
        // As getOrderData reads them: a later row of the same position wins.
        ordering.storedGuids.insert(position, query.value(6).toString());
        ordering.stored.insert(entityId, {position, query.value(5).toLongLong()});
    }
    return true;
}

QStringList WbsOrderBatch::current(const Ordering& ordering)
{
    if (!ordering.merged)
        return OrderStore::fromPositions(ordering.storedGuids);
    QMap<qint64, QString> byPosition;
    for (const Place& place : ordering.places)
        byPosition.insert(place.position, place.guid);
    return OrderStore::fromPositions(byPosition);
}

// setOrderData of the merged list: each entity at its last position, an entry that names no
// entity under entity id 0.
void WbsOrderBatch::merge(const QString& owner, const QStringList& guids, qint32 option, qint32 subcontext)
{
    if (guids.isEmpty())
        return;
    Ordering& ordering = m_orderings[owner][Key(option, subcontext)];
    const QStringList merged = OrderStore::merged(current(ordering), guids);
    ordering.places.clear();
    const QHash<QString, DbEntityCache::CachedProperties> records =
        DbEntityCache::instance()->recordsFromGuids(merged, m_db);
    for (int position = 0; position < merged.size(); ++position) {
        const qint32 entityId = records.value(merged.at(position)).entityId;
        ordering.places.insert(entityId, {position, entityId == 0 ? QString() : merged.at(position)});
    }
    ordering.merged = true;
}

bool WbsOrderBatch::write()
{
    const QString deleted = rowsToDelete();
    const QString written = rowsToWrite();
    return (deleted.isEmpty() || WbsOrderRows::run(m_db, WbsOrderRows::DeleteSql, deleted))
           && (written.isEmpty() || WbsOrderRows::run(m_db, WbsOrderRows::WriteSql, written));
}

// The stored rows of merged orderings whose entity the merge left out; empty for none.
QString WbsOrderBatch::rowsToDelete() const
{
    QJsonArray rows;
    for (const auto& owner : m_orderings) {
        for (const Ordering& ordering : owner) {
            if (!ordering.merged)
                continue;
            for (auto it = ordering.stored.cbegin(); it != ordering.stored.cend(); ++it) {
                if (!ordering.places.contains(it.key()))
                    rows.append(it->row);
            }
        }
    }
    return rows.isEmpty() ? QString() : WbsOrderRows::jsonText(rows);
}

// The rows of merged orderings that are new or at another position than stored; empty for none.
QString WbsOrderBatch::rowsToWrite() const
{
    QJsonArray rows;
    DbEntityCache* entities = DbEntityCache::instance();
    for (auto owner = m_orderings.cbegin(); owner != m_orderings.cend(); ++owner) {
        const qint32 ownerId = entities->entityIdFromGuid(owner.key(), m_db);
        for (auto it = owner.value().cbegin(); it != owner.value().cend(); ++it) {
            const Ordering& ordering = it.value();
            if (!ordering.merged)
                continue;
            for (auto entry = ordering.places.cbegin(); entry != ordering.places.cend(); ++entry) {
                const auto stored = ordering.stored.constFind(entry.key());
                if (stored != ordering.stored.constEnd() && stored->position == entry->position)
                    continue;
                rows.append(QJsonArray{entry.key(), entry->position, ownerId, it.key().first, it.key().second});
            }
        }
    }
    return rows.isEmpty() ? QString() : WbsOrderRows::jsonText(rows);
}

} // namespace AppServer
