/*
 * Stores a manual order of entities per source entity, option and subcontext as rows of
 * field_order_data, and applies such an order to guid lists. Guids become entity ids through
 * DbEntityCache on the way in and guids again on the way out, while the position travels as a
 * number. A full write puts in the listed entities first and then deletes the leftovers; a merge
 * reads the stored order, splices the new guids in and hands the result to the full write. Reads
 * collect rows in a map keyed by position, so the statements need no ORDER BY.
 */
#include "orderstore.h"

#include "db/database.h"
#include "db/preparedquery.h"
#include "db/temporaryvaluetable.h"
#include "db/orvosqlquery.h"
#include "schema/dbentitycache.h"
#include "schema/entitybatch.h"
#include "session/session.h"

#include <QMap>
#include <QSet>
#include <QVector>
#include <QVariantList>

#include <algorithm>

namespace AppServer {

namespace {

// The position goes into field_value_id and the source's id into field_context_id. A row that
// collides on a unique key of the table is replaced instead of failing the statement.
const QString InsertSql = QStringLiteral(
    "INSERT OR REPLACE INTO field_order_data (  entity_id,  field_value_id,  field_context_id,  "
    "field_relative_option_id,  field_subcontext_id ) VALUES (     :eid,     :value,     :context,     "
    ":option,     :subcontext )");
const QString DeleteRestSql = QStringLiteral(
    "DELETE FROM field_order_data      WHERE field_context_id = :context AND            "
    "field_relative_option_id = :option AND            field_subcontext_id = :subcontext AND            "
    "entity_id NOT IN (                SELECT v                  FROM [%1]            )");
const QString ReadSql = QStringLiteral(
    "SELECT field_value_id,       entity_id  FROM field_order_data WHERE field_relative_option_id = :option "
    "AND       field_subcontext_id = :subcontext AND       field_context_id = :srcObjId");
const QString BatchReadSql = QStringLiteral(
    "SELECT field_context_id, field_value_id, entity_id FROM field_order_data"
    " WHERE field_relative_option_id = ? AND field_subcontext_id = ? AND field_context_id IN (SELECT v FROM $ids)");
const QString SubcontextsSql = QStringLiteral(
    "SELECT field_subcontext_id,       (        SELECT guid          FROM entity_data         WHERE "
    "entity_id = field_subcontext_id       )  FROM field_order_data       JOIN       entity_data ON guid = "
    ":srcObjGuid AND                       entity_data.entity_id = field_order_data.field_context_id WHERE "
    "field_relative_option_id = :option GROUP BY field_subcontext_id");

} // namespace

OrderStore::OrderStore(Session* session)
    : m_session(session)
    , m_database(databaseOf(session))
{
}

OrderStore::OrderStore(Database* db)
    : m_database(db)
{
}

OrderStore::~OrderStore() = default;

// Makes guids the whole order: each gets its list index as position, then rows of the same source,
// option and subcontext whose entity isn't listed are deleted. An empty list therefore clears the
// order, since NOT IN an empty set holds for every row. No transaction is opened here, so after a
// false return earlier inserts stay unless the caller rolls them back.
bool OrderStore::setOrderData(const QString& srcGuid, const QStringList& guids, int option,
                                                      int subcontext)
{
    if (!m_database)
        return false;
    DbEntityCache* entities = DbEntityCache::instance();
    const qint32 context = entities->entityIdFromGuid(srcGuid, m_database);
    QVariantList distinctIds;
    QSet<qint32> seen;
    for (int position = 0; position < guids.size(); ++position) {
        const qint32 entityId = entities->entityIdFromGuid(guids.at(position), m_database);
        PreparedQuery insert(m_database, m_queryCache, InsertSql);
        insert.bindValue(QStringLiteral(":eid"), entityId);
        insert.bindValue(QStringLiteral(":value"), position);
        insert.bindValue(QStringLiteral(":context"), context);
        insert.bindValue(QStringLiteral(":option"), option);
        insert.bindValue(QStringLiteral(":subcontext"), subcontext);
        if (!insert.exec())
            return false;
        if (!seen.contains(entityId)) {
            seen.insert(entityId);
            distinctIds.append(entityId);
        }
    }

    // Membership goes to SQL as a table: a list of thousands would not fit a literal IN list.
    TemporaryValueTable kept(m_database, QStringLiteral("INTEGER"));
    kept.insertValues(distinctIds);
    // Prepared outside m_queryCache because the text contains the name of the temporary table.
    // Declared after kept, so it is destroyed before the table object.
    PreparedQuery remove(m_database);
    remove.prepare(DeleteRestSql.arg(kept.name()));
    remove.bindValue(QStringLiteral(":context"), context);
    remove.bindValue(QStringLiteral(":option"), option);
    remove.bindValue(QStringLiteral(":subcontext"), subcontext);
    return remove.exec();
}

bool OrderStore::mergeOrderData(const QString& srcGuid, const QStringList& guids, int option,
                                                        int subcontext)
{
    // Nothing to merge must stop here: passing an empty list on to a source without a stored order
    // would run the delete for nothing.
    if (guids.isEmpty())
        return true;
    const OrderData stored = getOrderData(srcGuid, option, subcontext);
    // A failed read also carries an empty list; going on with it would make the write delete every
    // stored entity that isn't in guids.
    if (!stored.first)
        return false;
    return setOrderData(srcGuid, merged(stored.second, guids), option, subcontext);
}

// Takes the moved guids out of the stored order and puts them back as one block, in their given
// order, where the first of them stood. Stored A, B, C, D with guids D, B leaves A, C and insertAt
// 1, giving A, D, B, C. When none of them was stored, the block goes to the end.
QStringList OrderStore::merged(const QStringList& stored, const QStringList& guids)
{
    const QSet<QString> moved(guids.cbegin(), guids.cend());
    QStringList result;
    int insertAt = -1;
    for (const QString& guid : stored) {
        if (!moved.contains(guid)) {
            result.append(guid);
        } else if (insertAt < 0) {
            insertAt = result.size();
        }
    }
    if (insertAt < 0)
        result.append(guids);
    else
        for (int i = 0; i < guids.size(); ++i)
            result.insert(insertAt + i, guids.at(i));
    return result;
}

// A source without rows gives true with an empty list, which callers can tell from a failure.
// Should two rows share a position, the one read last stays.
OrderStore::OrderData
OrderStore::getOrderData(const QString& srcGuid, int option, int subcontext)
{
    if (!m_database)
        return {false, {}};
    DbEntityCache* entities = DbEntityCache::instance();
    PreparedQuery read(m_database, m_queryCache, ReadSql);
    read.bindValue(QStringLiteral(":srcObjId"), entities->entityIdFromGuid(srcGuid, m_database));
    read.bindValue(QStringLiteral(":option"), option);
    read.bindValue(QStringLiteral(":subcontext"), subcontext);
    if (!read.exec())
        return {false, {}};
    QMap<qint64, qint32> byPosition;
    while (read.next())
        byPosition.insert(read.value(0).toLongLong(), read.value(1).toInt());
    // The rows are already copied, so the cached statement is released before the guid lookups,
    // which may need the database themselves.
    read.finish();
    return {true, orderedGuids(byPosition)};
}

QStringList OrderStore::orderedGuids(const QMap<qint64, qint32>& byPosition)
{
    DbEntityCache* entities = DbEntityCache::instance();
    QMap<qint64, QString> guids;
    for (auto row = byPosition.cbegin(); row != byPosition.cend(); ++row)
        guids.insert(row.key(), entities->guidFromEntityId(row.value(), m_database));
    return fromPositions(guids);
}

// Keeps list index and stored position equal by filling gaps with empty strings: positions 0 and 2
// holding A and B give A, empty, B. The variable expected always equals the length of the list so
// far; std::max keeps that true for a negative position, which is appended without filling.
QStringList OrderStore::fromPositions(const QMap<qint64, QString>& byPosition)
{
    QStringList ordered;
    qint64 expected = 0;
    for (auto row = byPosition.cbegin(); row != byPosition.cend(); ++row) {
        for (; expected < row.key(); ++expected)
            ordered.append(QString());
        ordered.append(row.value());
        expected = std::max(expected + 1, row.key() + 1);
    }
    return ordered;
}

// Reads the orders of many owners in one go, keyed by owner id. An owner without rows has no
// entry, and a failed batch gives an empty hash rather than partial orders.
QHash<qint32, OrderStore::OrderData> OrderStore::getOrderDataOf(const EntityBatch& owners, int option,
                                                                int subcontext)
{
    QHash<qint32, OrderData> orders;
    if (!m_database)
        return orders;
    QHash<qint32, QMap<qint64, qint32>> byOwner;
    QVector<qint32> ordered;
    // The table has no index that leads with the owner: one pass over it serves all owners.
    owners.forEachRow(BatchReadSql, {option, subcontext}, [&](const OrvoSqlQuery& row) {
        byOwner[row.value(0).toInt()].insert(row.value(1).toLongLong(), row.value(2).toInt());
        ordered.append(row.value(2).toInt());
    });
    if (owners.hasFailed())
        return orders;
    // The guids of the ordered entities with one statement rather than one each.
    DbEntityCache::instance()->recordsFromEntityIds(ordered, m_database);
    for (auto it = byOwner.cbegin(); it != byOwner.cend(); ++it)
        orders.insert(it.key(), {true, orderedGuids(it.value())});
    return orders;
}

// Lists each subcontext once with its guid, which is empty when no entity has that id. An empty
// list means either no order or a failed statement.
QList<QPair<int, QString>> OrderStore::getOrderSubcontexts(const QString& srcGuid,
                                                                                  int option)
{
    QList<QPair<int, QString>> subcontexts;
    if (!m_database)
        return subcontexts;
    PreparedQuery read(m_database, m_queryCache, SubcontextsSql);
    read.bindValue(QStringLiteral(":srcObjGuid"), srcGuid);
    read.bindValue(QStringLiteral(":option"), option);
    if (!read.exec())
        return subcontexts;
    while (read.next())
        subcontexts.append({read.value(0).toInt(), read.value(1).toString()});
    return subcontexts;
}

QHash<QString, int> OrderStore::makeHash(const OrderData& order)
{
    QHash<QString, int> indexes;
    for (const QString& guid : order.second)
        indexes.insert(guid, indexes.size());
    return indexes;
}

void OrderStore::sorted(QStringList& list, const OrderData& order)
{
    const QHash<QString, int> indexes = makeHash(order);
    // A guid missing from the order gets 0 and so ties with the first ordered one; the stable sort
    // keeps tied guids in their existing sequence. With order A, B, C the list C, X, A, B has keys
    // 2, 0, 0, 1 and becomes X, A, B, C. An empty order, as after a failed read, leaves the list
    // as it was.
    std::stable_sort(list.begin(), list.end(), [&indexes](const QString& a, const QString& b) {
        return indexes.value(a, 0) < indexes.value(b, 0);
    });
}

} // namespace AppServer
