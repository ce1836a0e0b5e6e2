#pragma once

#include "db/querycache.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace AppServer {

class Database;
class EntityBatch;
class Session;

// The manual orderings of objects, kept in "field_order_data". An ordering belongs to an owner
// object (the source), is qualified by an option (the stored option id of a link type, as
// DbRelationCache::dbIdFromType gives it; 0 for none) and a subcontext (an integer that splits
// one owner's orderings of an option into independent lists), and holds the ordered objects
// at positions 0, 1, 2, ... An object has at most one position per ordering.
//
// Link lists, line items, actions, tags, work-breakdown trees and the export of projects and
// tasks keep their orders here, each with its own option and subcontext.
//
// A guid that names no entity is stored under entity id 0 and reads back as an empty text at
// its position; positions nobody holds (gaps) read back as empty texts too. Callers that take
// requests from clients drop such entries before they store a list.
//
// Lifetime and locks: short-lived, one per operation on the session's thread. Statements are
// prepared once per text into the instance's own cache and hold Database::m_mutex until the
// instance is destroyed. Opens no transaction: callers that need all-or-nothing wrap
// setOrderData and mergeOrderData in one and commit only on true.
class OrderStore
{
public:
    // A read ordering: whether the read succeeded, and the guids by position.
    using OrderData = QPair<bool, QStringList>;

    // Works on the session's database. session may be null (or have no database); every
    // operation then fails.
    explicit OrderStore(Session* session);
    // Works on db without a session, for stores that have none (db may be null).
    explicit OrderStore(Database* db);
    ~OrderStore();

    // Replaces the ordering by guids: entry i at position i. A guid listed twice keeps only its
    // last position, leaving a gap at the earlier one. False when a statement failed; rows
    // written up to then stay (the caller's transaction decides).
    bool setOrderData(const QString& srcGuid, const QStringList& guids, int option, int subcontext);
    // Moves guids as one block into the stored ordering: to where the first of them stood, or
    // to the end when none was stored. Nothing is read or written for an empty list.
    bool mergeOrderData(const QString& srcGuid, const QStringList& guids, int option, int subcontext);
    // The ordering by ascending position, an empty text for each position nobody holds.
    // (true, empty) for an ordering without rows; (false, empty) when the read failed.
    OrderData getOrderData(const QString& srcGuid, int option, int subcontext);
    // getOrderData of every owner of the batch, keyed by owner id, read with one statement;
    // owners without rows are absent. Empty, and the batch marked failed, when it fails.
    QHash<qint32, OrderData> getOrderDataOf(const EntityBatch& owners, int option, int subcontext);
    // The subcontexts of the owner's orderings of this option, each once, with the guid of the
    // entity of that id (empty when there is none). Empty also when the read failed.
    QList<QPair<int, QString>> getOrderSubcontexts(const QString& srcGuid, int option);

    // What mergeOrderData stores for an ordering that reads as stored: guids moved as one block
    // to where the first of them stood, or appended when none stood there. guids not empty.
    static QStringList merged(const QStringList& stored, const QStringList& guids);
    // The ordering as getOrderData gives it from its guids by position (an empty text for an
    // entry without entity): by ascending position, an empty text for each position nobody holds.
    static QStringList fromPositions(const QMap<qint64, QString>& byPosition);

    // Each guid of the ordering with its index; a repeated entry keeps its last index.
    static QHash<QString, int> makeHash(const OrderData& order);
    // Sorts list by the ordering, stably: guids the ordering lacks rank with its first entry
    // and keep their relative order, so a list never reshuffles between reads.
    static void sorted(QStringList& list, const OrderData& order);

private:
    Q_DISABLE_COPY(OrderStore)

    // The guids by ascending position, an empty text for each gap.
    QStringList orderedGuids(const QMap<qint64, qint32>& byPosition);

    Session* m_session = nullptr;
    Database* m_database = nullptr;
    QueryCache m_queryCache;
};

} // namespace AppServer
